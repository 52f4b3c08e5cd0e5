#pragma once

#include <memory>
#include <string>

#include "browser/BrowserController.h"
#include "capture/BrowserCapture.h"
#include "gtk/app/Compat.h"
#include "gtk/testing/TestChannel.h"

namespace vantu::gtkui {

class AdwApplicationAdapter;
class AdwWindowAdapter;
class BrowserView;

// Development-only actions through which the end-to-end tests show the browser panel in a
// window of its own, drive it and read its state over the session bus. They exist only when
// the development configuration names a directory for their answers; answers travel back
// through the test channel. The product shows the panel through the desktop shell.
class BrowserTestHooks {
public:
    BrowserTestHooks(GtkApplication* application, AdwApplicationAdapter& applicationAdapter,
                     std::weak_ptr<browser::BrowserController> controller,
                     std::weak_ptr<capture::BrowserCapture> captures, std::weak_ptr<BrowserView> view,
                     TestChannel& channel);
    ~BrowserTestHooks();
    BrowserTestHooks(const BrowserTestHooks&) = delete;
    BrowserTestHooks& operator=(const BrowserTestHooks&) = delete;

private:
    void add(const char* name, void (*handler)(BrowserTestHooks*, const std::string& argument));
    void answer(const std::string& id, const std::string& json);
    void showWindow(int width, int height);
    static void window(BrowserTestHooks*, const std::string& argument);
    static void state(BrowserTestHooks*, const std::string& argument);
    static void evaluate(BrowserTestHooks*, const std::string& argument);
    static void command(BrowserTestHooks*, const std::string& argument);

    GtkApplication* application_;
    AdwApplicationAdapter& applicationAdapter_;
    std::weak_ptr<browser::BrowserController> controller_;
    std::weak_ptr<capture::BrowserCapture> captures_;
    std::weak_ptr<BrowserView> view_;
    TestChannel& channel_;
    std::unique_ptr<AdwWindowAdapter> window_;
    AliveToken alive_ = std::make_shared<bool>(true);
};

}  // namespace vantu::gtkui
