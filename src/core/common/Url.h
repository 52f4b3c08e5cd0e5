#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantu::common::Url {

// Where the text of an address goes on after its "scheme:", 0 when it starts with none. The
// scheme is found by its own characters alone, so the rest of the text need not be a valid URI.
std::size_t afterScheme(std::string_view text);

// Whether text[at] is a "%" that starts an escape, two hexadecimal digits following it.
bool startsEscape(std::string_view text, std::size_t at);

// Every byte of `bytes` as "%XX", the hexadecimal digits in upper case.
std::string percentEncoded(std::string_view bytes);

}  // namespace vantu::common::Url
