#include "gtk/capture/CaptureWindowFactory.h"

#include "gtk/capture/CaptureWindowAdapter.h"
#include "gtk/capture/PageTextWindowAdapter.h"

namespace vantu::gtkui {

std::unique_ptr<platform::CaptureWindow> CaptureWindowFactory::createCaptureWindow(
    const platform::CaptureWindowSpec& spec) {
    return std::make_unique<CaptureWindowAdapter>(application_, spec);
}

std::unique_ptr<platform::PageTextWindow> CaptureWindowFactory::createPageTextWindow(
    const platform::PageTextWindowSpec& spec) {
    return std::make_unique<PageTextWindowAdapter>(application_, spec);
}

}  // namespace vantu::gtkui
