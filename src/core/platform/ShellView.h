#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/Geometry.h"

namespace vantu::platform {

// The views the desktop shell lays over the workspace web view: the start-up cover,
// the panel bar with its two mode buttons and selection, and the browser panel's place.
// Rectangles are in the root view's points with a bottom-left origin.
class ShellView {
public:
    virtual ~ShellView() = default;

    virtual Size rootSize() const = 0;
    virtual void setCoverMessage(const std::string& text) = 0;
    virtual std::string coverMessage() const = 0;
    // Removes the cover for good.
    virtual void removeCover() = 0;
    virtual bool hasCover() const = 0;
    virtual void setGroundColor(Color color) = 0;

    // Runs after every layout pass of the root view.
    std::function<void()> onLayout;
};

}  // namespace vantu::platform
