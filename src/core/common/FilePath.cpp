/*
 * Finds the last component as a view, copying nothing of the name.
 */
#include "common/FilePath.h"

namespace vantu::common::FilePath {

std::string_view lastComponent(std::string_view name) {
    const auto end = name.find_last_not_of('/');
    if (end == std::string_view::npos) return name.empty() ? std::string_view() : std::string_view("/");
    // For "a/b//" this is "a/b", whose last slash then leaves "b".
    const std::string_view trimmed = name.substr(0, end + 1);
    const auto slash = trimmed.rfind('/');
    return slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
}

}  // namespace vantu::common::FilePath
