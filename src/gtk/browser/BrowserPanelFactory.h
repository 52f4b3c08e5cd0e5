#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "browser/BrowserController.h"
#include "gtk/AdwApplicationAdapter.h"
#include "gtk/browser/WebKitBrowserProfile.h"
#include "gtk/browser/BrowserView.h"

namespace vantu::gtkui {

class AdwWindowAdapter;

// Makes the native browser panel for the shell: the controller over its widgets and its own
// profile, with the widget handed to the shell's root view.
class BrowserPanelFactory {
public:
    BrowserPanelFactory(AdwApplicationAdapter& application, platform::MainLoop& loop, platform::Desktop& desktop,
                        platform::SheetPresenter& sheets, const RuntimeOptions& runtime);

    std::shared_ptr<browser::BrowserPanel> make();

    // The application's platform window for a toplevel, when it has one.
    std::function<platform::Window*(GtkWindow*)> windowFor;
    // Another window that may show the panel (development only).
    void addHostWindow(AdwWindowAdapter* window);
    void removeHostWindow(AdwWindowAdapter* window);

    std::shared_ptr<browser::BrowserController> controller() const { return controller_.lock(); }
    std::shared_ptr<BrowserView> view() const { return view_.lock(); }

private:
    AdwApplicationAdapter& application_;
    platform::MainLoop& loop_;
    platform::Desktop& desktop_;
    platform::SheetPresenter& sheets_;
    WebKitBrowserProfile profile_;
    std::vector<AdwWindowAdapter*> hosts_;
    std::weak_ptr<browser::BrowserController> controller_;
    std::weak_ptr<BrowserView> view_;
};

}  // namespace vantu::gtkui
