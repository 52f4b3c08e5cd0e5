/*
 * Ties the creation of capture windows to a single GTK application, so callers need only the
 * platform interfaces.
 */
#pragma once

#include <memory>

#include "gtk/app/Compat.h"
#include "platform/CaptureWindows.h"

namespace vantu::gtkui {

// Makes the capture windows as windows of the application.
class CaptureWindowFactory : public platform::CaptureWindows {
public:
    explicit CaptureWindowFactory(GtkApplication* application) : application_(application) {}
    std::unique_ptr<platform::CaptureWindow> createCaptureWindow(
        const platform::CaptureWindowSpec& windowSpec) override;
    std::unique_ptr<platform::PageTextWindow> createPageTextWindow(
        const platform::PageTextWindowSpec& windowSpec) override;

private:
    // Borrowed: the factory takes no reference of its own, so the application must still exist
    // whenever a window is created.
    GtkApplication* application_;
};

}  // namespace vantu::gtkui
