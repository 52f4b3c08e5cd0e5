#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantu::common::Text {

// `text` with A-Z lowercased and every other byte as it is: schemes and host names compare
// this way whatever the locale, and UTF-8 sequences pass through untouched.
std::string asciiLowercase(std::string_view text);

// `text` on one line for a screen reader to say: runs of white space (line breaks included) are
// one space, none leads or trails, and beyond `longest` characters it ends with an ellipsis.
std::string oneLine(std::string_view text, std::size_t longest);

}  // namespace vantu::common::Text
