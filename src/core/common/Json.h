#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vantu::common::Json {

// How many arrays and objects an answer may nest. Copying, comparing, dumping and handing a
// value to a page all recurse once per level, so a bound at the parse keeps every one of them
// on a shallow stack; real answers nest a handful of levels.
inline constexpr std::size_t depthLimit = 64;

// `text` as one JSON value, or a discarded value (as nlohmann's parse without exceptions gives)
// when it is not JSON or nests deeper than `depthLimit`. Every answer from the network or from a
// page is read through here.
nlohmann::json read(std::string_view text);

}  // namespace vantu::common::Json
