#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Window.h"

namespace vantu::platform {

struct AccessoryField {
    std::string text;
    double width = 320;
    double height = 26;
    std::string placeholder = {};
    // A secret: its characters are masked, and the field is emptied once the sheet ends.
    bool secure = false;
    // What assistive technologies name the field; empty leaves the placeholder to name it.
    std::string accessibilityLabel = {};
};

// A window-modal alert: a message, informative text and buttons, first button first.
struct Alert {
    std::string message;
    std::string informativeText;
    std::vector<std::string> buttons;
    std::optional<AccessoryField> field;
    // The button that Escape answers; the last one when none is named.
    std::optional<int> cancelButton = std::nullopt;
    // The button that Return answers and that holds the focus when the alert opens; the first
    // when none is named. An answer that discards or deletes something is never the default.
    std::optional<int> defaultButton = std::nullopt;
    // The answer that discards or deletes something, shown as such.
    std::optional<int> destructiveButton = std::nullopt;
};

struct AlertResponse {
    // Index of the button that ended the sheet; dismissed when the system ended it.
    int button = dismissed;
    std::string fieldText;
    static constexpr int dismissed = -1;
};

// Sheets attached to windows. A second sheet on a window waits
// until the attached one ends.
class SheetPresenter {
public:
    virtual ~SheetPresenter() = default;
    virtual void present(Window& window, Alert alert, std::function<void(AlertResponse)> done) = 0;
    virtual bool hasSheet(const Window& window) const = 0;
    // Ends the attached sheet with the abort response.
    virtual void abortSheet(Window& window) = 0;
};

}  // namespace vantu::platform
