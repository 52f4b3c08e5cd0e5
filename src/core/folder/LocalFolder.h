#pragma once

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "folder/LocalFolderPolicy.h"

namespace vantu::platform {
class Window;
}

namespace vantu::folder {

// What the desktop shell asks of the local reference folder controller.
class LocalFolder {
public:
    virtual ~LocalFolder() = default;
    virtual void perform(LocalFolderAction action, platform::Window& window, std::function<bool()> stillAllowed) = 0;
    // Closes an open folder dialog.
    virtual void cancel() = 0;
    // The folder dialog is open on the window: it counts as the window's sheet.
    virtual bool busy() const = 0;
    // A person pressed a button or a key in the workspace.
    virtual void personInput() = 0;

    // Delivers a status record for the page.
    std::function<void(const nlohmann::json& status)> changed;
};

}  // namespace vantu::folder
