#pragma once

#include <string>
#include <string_view>

namespace vantu::common::Text {

// `text` with A-Z lowercased and every other byte as it is: schemes and host names compare
// this way whatever the locale, and UTF-8 sequences pass through untouched.
std::string asciiLowercase(std::string_view text);

}  // namespace vantu::common::Text
