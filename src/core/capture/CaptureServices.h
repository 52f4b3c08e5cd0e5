#pragma once

#include "platform/CaptureWindows.h"
#include "platform/Desktop.h"
#include "platform/MainLoop.h"
#include "platform/SheetPresenter.h"

namespace vantu::capture {

// What the capture windows and the capture flow need of the platform.
struct CaptureServices {
    platform::MainLoop& loop;
    platform::Desktop& desktop;
    platform::SheetPresenter& sheets;
    platform::CaptureWindows& windows;
};

}  // namespace vantu::capture
