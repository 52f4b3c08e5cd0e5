#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "browser/BrowserController.h"
#include "gtk/Application.h"
#include "gtk/browser/BrowserProfile.h"
#include "gtk/browser/BrowserView.h"

namespace vantu::gtkui {

class Window;

// Makes the native browser panel for the shell: the controller over its widgets and its own
// profile, with the widget handed to the shell's root view.
class BrowserPanelFactory {
public:
    BrowserPanelFactory(Application& application, platform::MainLoop& loop, platform::Desktop& desktop,
                        platform::SheetPresenter& sheets, const RuntimeOptions& runtime);

    std::shared_ptr<browser::BrowserPanel> make();

    // The application's platform window for a toplevel, when it has one.
    std::function<platform::Window*(GtkWindow*)> windowFor;
    // Another window that may show the panel (development only).
    void addHostWindow(Window* window);
    void removeHostWindow(Window* window);

    std::shared_ptr<browser::BrowserController> controller() const { return controller_.lock(); }
    std::shared_ptr<BrowserView> view() const { return view_.lock(); }

private:
    Application& application_;
    platform::MainLoop& loop_;
    platform::Desktop& desktop_;
    platform::SheetPresenter& sheets_;
    BrowserProfile profile_;
    std::vector<Window*> hosts_;
    std::weak_ptr<browser::BrowserController> controller_;
    std::weak_ptr<BrowserView> view_;
};

}  // namespace vantu::gtkui
