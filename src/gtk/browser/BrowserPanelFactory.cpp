/*
 * Builds the browser panel from a view and a controller and attaches its widget to the
 * application. Both are remembered weakly, so the panel lives only as long as others hold it. The
 * profile belongs to the factory and serves every panel it makes.
 */
#include "gtk/browser/BrowserPanelFactory.h"

#include <algorithm>

#include "gtk/AdwWindowAdapter.h"

namespace vantu::gtkui {

BrowserPanelFactory::BrowserPanelFactory(AdwApplicationAdapter& application, platform::MainLoop& loop,
                                         platform::Desktop& desktop, platform::SheetPresenter& sheets,
                                         const RuntimeOptions& runtime)
    : application_(application),
      loop_(loop),
      desktop_(desktop),
      sheets_(sheets),
      profile_(loop, {runtime.dataDirectory, runtime.cacheDirectory, application.trustedCertificate(),
                      runtime.cpuRendering}) {}

std::shared_ptr<browser::BrowserPanel> BrowserPanelFactory::make() {
    auto view = std::make_shared<BrowserView>();
    // Host windows are tried before windowFor, which is read at each call and so may be set after
    // make. The lambda holds a bare pointer to the factory.
    view->windowResolver = [this](GtkWindow* toplevel) -> platform::Window* {
        for (AdwWindowAdapter* host : hosts_)
            if (host->widget() == toplevel) return host;
        return windowFor ? windowFor(toplevel) : nullptr;
    };
    auto controller = browser::BrowserController::create({loop_, desktop_, sheets_, profile_}, view);
    controller_ = controller;
    view_ = view;
    application_.attachBrowserPanel(view->widget());
    return controller;
}

void BrowserPanelFactory::addHostWindow(AdwWindowAdapter* window) {
    // A window is listed once, however often it is added.
    if (std::find(hosts_.begin(), hosts_.end(), window) == hosts_.end()) hosts_.push_back(window);
}

void BrowserPanelFactory::removeHostWindow(AdwWindowAdapter* window) { std::erase(hosts_, window); }

}  // namespace vantu::gtkui
