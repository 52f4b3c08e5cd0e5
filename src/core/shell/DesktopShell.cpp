#include "shell/DesktopShell.h"

#include <algorithm>

namespace vantu::shell {

std::shared_ptr<DesktopShell> DesktopShell::create(ShellServices services, std::shared_ptr<platform::Window> window,
                                                   std::shared_ptr<platform::WebView> workspace,
                                                   std::shared_ptr<platform::ShellView> root,
                                                   std::shared_ptr<browser::BrowserPanel> browser,
                                                   std::shared_ptr<folder::LocalFolder> localFolder) {
    std::shared_ptr<DesktopShell> shell(new DesktopShell(services, std::move(window), std::move(workspace),
                                                         std::move(root), std::move(browser),
                                                         std::move(localFolder)));
    shell->build();
    return shell;
}

DesktopShell::DesktopShell(ShellServices services, std::shared_ptr<platform::Window> window,
                           std::shared_ptr<platform::WebView> workspace, std::shared_ptr<platform::ShellView> root,
                           std::shared_ptr<browser::BrowserPanel> browser,
                           std::shared_ptr<folder::LocalFolder> localFolder)
    : services_(services),
      window_(window),
      workspace_(workspace),
      root_(std::move(root)),
      browser_(std::move(browser)),
      localFolder_(std::move(localFolder)) {}

platform::Color DesktopShell::workspaceGround(bool light) {
    if (light) return {247 / 255.0, 250 / 255.0, 248 / 255.0, 1};
    return {16 / 255.0, 27 / 255.0, 27 / 255.0, 1};
}

void DesktopShell::build() {
    auto stored = services_.settings.text(themeKey);
    const bool light = stored && *stored == "light";
    applyTheme(light);
    if (auto window = window_.lock()) window->setBackgroundColor(workspaceGround(light));

    root_->setCoverMessage(loadingText);
    root_->onLayout = [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        self->positionBrowser();
        self->dispatchLayoutEvent();
    };
    updateSelection(false);
    installBridge();
}

void DesktopShell::applyTheme(bool light) {
    auto window = window_.lock();
    if (window) window->setAppearance(light ? platform::Appearance::light : platform::Appearance::dark);
    const auto ground = workspaceGround(light);
    if (auto workspace = workspace_.lock()) workspace->setUnderPageBackground(ground);
    root_->setGroundColor(ground);
}

void DesktopShell::startupLoading() {
    if (root_->hasCover()) root_->setCoverMessage(loadingText);
}

void DesktopShell::startupFailed() {
    if (root_->hasCover()) root_->setCoverMessage(failureText);
}

void DesktopShell::finishStartup() {
    if (root_->hasCover()) root_->removeCover();
}

// The panel bar and the browser panel's placement arrive with the panel switching; until then
// the canvas stays selected and nothing floats over the page.
void DesktopShell::positionBrowser() {}

void DesktopShell::updateSelection(bool) {}

void DesktopShell::showCanvas() {
    ++transition;
    browserActive = false;
    browserTransitioning = false;
    if (browser_) browser_->suspendPages();
}

void DesktopShell::showBrowser() {
    if (!studio) return;
    ++transition;
    browserActive = true;
    command("show-canvas");
    if (browser_) {
        browser_->resumeSelectedPage();
        browser_->refreshBookmarks();
    }
    positionBrowser();
}

void DesktopShell::newBrowserTab() {
    if (!studio) return;
    showBrowser();
    if (browser_) browser_->newTab();
}

void DesktopShell::focusAddress() {
    if (!studio) return;
    showBrowser();
    if (browser_) browser_->focusAddress();
}

void DesktopShell::openSettings() {
    if (!studio) return;
    showCanvas();
    command("settings");
}

void DesktopShell::closeTabOrWindow() {
    if (browserActive && studio) {
        if (browser_) browser_->closeSelectedTab();
        return;
    }
    if (auto window = window_.lock()) window->performClose();
}

void DesktopShell::reload() {
    if (browserActive && studio) {
        if (browser_) browser_->reloadPage();
        return;
    }
    if (auto workspace = workspace_.lock()) workspace->reloadFromOrigin();
}

void DesktopShell::zoom(double step) {
    if (browserActive && studio) {
        if (browser_) browser_->zoom(step);
        return;
    }
    if (auto workspace = workspace_.lock())
        workspace->setPageZoom(std::clamp(workspace->pageZoom() + step, 0.6, 2.0));
}

void DesktopShell::resetZoom() {
    if (browserActive && studio) {
        if (browser_) browser_->resetZoom();
        return;
    }
    if (auto workspace = workspace_.lock()) workspace->setPageZoom(1.0);
}

void DesktopShell::setApi(browser::Api api) {
    api_ = api;
    if (browser_) browser_->api = std::move(api);
}

}  // namespace vantu::shell
