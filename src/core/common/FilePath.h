#pragma once

#include <string_view>

namespace vantu::common::FilePath {

// The last component of a "/"-separated name, as a file path reads: trailing separators do not
// count ("folder/" is "folder"), a name of separators only is "/", and an empty name stays empty.
std::string_view lastComponent(std::string_view name);

}  // namespace vantu::common::FilePath
