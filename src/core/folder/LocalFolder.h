#pragma once

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace vantu::platform {
class Window;
}

namespace vantu::folder {

enum class LocalFolderAction { status, choose, reveal, forget };

namespace LocalFolderPolicy {
// The action a page message asks for: keys exactly "kind" and "action", kind
// "settings-local-folder", action one of the four. None for anything else.
std::optional<LocalFolderAction> action(const nlohmann::json& body);
}  // namespace LocalFolderPolicy

// What the desktop shell asks of the local reference folder controller.
class LocalFolder {
public:
    virtual ~LocalFolder() = default;
    virtual void perform(LocalFolderAction action, platform::Window& window,
                         std::function<bool()> stillAllowed) = 0;
    // Closes an open folder dialog.
    virtual void cancel() = 0;

    // Delivers a status record for the page.
    std::function<void(const nlohmann::json& status)> changed;
};

}  // namespace vantu::folder
