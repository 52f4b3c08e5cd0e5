#pragma once

#include <string>
#include <string_view>

namespace vantu::common::UrlPath {

// The path of an address the way the platform's URL accessor reads it: percent-decoded, "/"
// for a bare root, one trailing slash dropped otherwise. The path is found by its delimiters
// alone, so characters a strict URI grammar refuses elsewhere in the address (a bad port, a
// raw "|" in the query) cannot hide it. A "%" that starts no escape stays as it is.
std::string decoded(std::string_view url);

}  // namespace vantu::common::UrlPath
