#pragma once

#include <memory>

#include "platform/CaptureWindow.h"
#include "platform/PageTextWindow.h"

namespace vantu::platform {

// Makes the capture windows; nothing is shown until present.
class CaptureWindows {
public:
    virtual ~CaptureWindows() = default;
    virtual std::unique_ptr<CaptureWindow> createCaptureWindow(const CaptureWindowSpec& windowSpec) = 0;
    virtual std::unique_ptr<PageTextWindow> createPageTextWindow(const PageTextWindowSpec& windowSpec) = 0;
};

}  // namespace vantu::platform
