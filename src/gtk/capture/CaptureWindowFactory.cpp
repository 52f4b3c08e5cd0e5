/*
 * Builds the two kinds of capture window for one GTK application; each call makes a fresh adapter
 * from the given spec and passes its ownership to the caller, keeping no pointer to it.
 */
#include "gtk/capture/CaptureWindowFactory.h"

#include "gtk/capture/CaptureWindowAdapter.h"
#include "gtk/capture/PageTextWindowAdapter.h"

namespace vantu::gtkui {

std::unique_ptr<platform::CaptureWindow> CaptureWindowFactory::createCaptureWindow(
    const platform::CaptureWindowSpec& windowSpec) {
    return std::make_unique<CaptureWindowAdapter>(application_, windowSpec);
}

std::unique_ptr<platform::PageTextWindow> CaptureWindowFactory::createPageTextWindow(
    const platform::PageTextWindowSpec& windowSpec) {
    return std::make_unique<PageTextWindowAdapter>(application_, windowSpec);
}

}  // namespace vantu::gtkui
