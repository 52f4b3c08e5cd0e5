#include <array>
#include <string_view>
#include <utility>

#include "folder/LocalFolder.h"

namespace vantu::folder::LocalFolderPolicy {
namespace {

constexpr std::array<std::pair<std::string_view, LocalFolderAction>, 4> actions = {{
    {"status", LocalFolderAction::status},
    {"choose", LocalFolderAction::choose},
    {"reveal", LocalFolderAction::reveal},
    {"forget", LocalFolderAction::forget},
}};

}  // namespace

std::optional<LocalFolderAction> action(const nlohmann::json& body) {
    if (!body.is_object() || body.size() != 2) return std::nullopt;
    auto kind = body.find("kind");
    auto name = body.find("action");
    if (kind == body.end() || name == body.end()) return std::nullopt;
    if (!kind->is_string() || kind->get_ref<const std::string&>() != "settings-local-folder") return std::nullopt;
    if (!name->is_string()) return std::nullopt;
    const std::string& text = name->get_ref<const std::string&>();
    for (const auto& [known, value] : actions)
        if (text == known) return value;
    return std::nullopt;
}

}  // namespace vantu::folder::LocalFolderPolicy
