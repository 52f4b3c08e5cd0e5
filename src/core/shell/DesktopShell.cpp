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
    root_->onSelectCanvas = [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->selectCanvas();
    };
    root_->onSelectBrowser = [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->selectBrowser();
    };
    root_->setPanelBarHidden(true);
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

bool DesktopShell::reducesMotion() const { return services_.reduceMotion || root_->reducesMotion(); }

void DesktopShell::startupLoading() {
    if (root_->hasCover()) root_->setCoverMessage(loadingText);
}

void DesktopShell::startupFailed() {
    if (root_->hasCover()) root_->setCoverMessage(failureText);
}

void DesktopShell::finishStartup() {
    if (root_->hasCover()) root_->removeCover();
}

namespace {

// The overlap of two rectangles; an empty rectangle at the origin when they do not meet.
platform::Rect intersection(const platform::Rect& a, const platform::Rect& b) {
    const double left = std::max(a.x, b.x);
    const double bottom = std::max(a.y, b.y);
    const double right = std::min(a.x + a.width, b.x + b.width);
    const double top = std::min(a.y + a.height, b.y + b.height);
    if (!(right > left) || !(top > bottom)) return {};
    return {left, bottom, right - left, top - bottom};
}

bool isEmpty(const platform::Rect& r) { return !(r.width > 0) || !(r.height > 0); }

constexpr const char* removeActiveClassScript = "document.documentElement.classList.remove('lumaform-browser-active')";
constexpr const char* addActiveClassScript = "document.documentElement.classList.add('lumaform-browser-active')";

}  // namespace

void DesktopShell::positionBrowser() {
    auto workspace = workspace_.lock();
    const bool shown = studio && !editorPresented && workspace && canvasFrame &&
                       canvasFrame->width >= smallestCanvasWidth && canvasFrame->height > smallestCanvasHeight;
    if (!shown) {
        root_->setPanelBarHidden(true);
        if (root_->hasBrowserPanel()) root_->setBrowserPanelHidden(true);
        return;
    }
    const auto bounds = workspace->boundsSize();
    const auto r = intersection(*canvasFrame, {0, 0, bounds.width, bounds.height});
    // Bottom-left origin: the bar's top lies 2 points below the canvas's top, 8 in from its left.
    root_->setPanelBarFrame({r.x + 8, r.y + r.height - 30, panelBarSize.width, panelBarSize.height});
    root_->setPanelBarHidden(false);
    if (root_->hasBrowserPanel()) {
        root_->setBrowserPanelFrame(r);
        root_->setBrowserPanelHidden(!(browserActive || browserTransitioning));
    }
}

platform::PanelLayout DesktopShell::selectionLayout(bool browserSelected) {
    // The selected mode shows only its symbol inside the highlight; the other is widened with its name.
    if (browserSelected) return {{2, 2, 78, 24}, {82, 2, 28, 24}, {82, 2, 28, 24}, 1, 0};
    return {{2, 2, 28, 24}, {32, 2, 78, 24}, {2, 2, 28, 24}, 0, 1};
}

void DesktopShell::updateSelection(bool animated) {
    root_->setSelectedMode(browserActive ? platform::PanelMode::browser : platform::PanelMode::canvas);
    bool animate = false;
    if (animated) {
        animate = !reducesMotion();
    } else if (!isEmpty(root_->selectionFrame())) {
        // Frames are placed without animation only the first time.
        return;
    }
    layoutSelection(animate);
}

void DesktopShell::layoutSelection(bool animated) {
    root_->layoutPanel(selectionLayout(browserActive), {animated ? selectionDuration : 0, timingCurve});
}

void DesktopShell::setBrowserActiveClass(bool present, std::function<void()> done) {
    auto workspace = workspace_.lock();
    if (!workspace) return;
    if (!done) return workspace->evaluateScript(present ? addActiveClassScript : removeActiveClassScript);
    // Whatever the script answers, its completion only sequences the fade.
    workspace->evaluateScript(present ? addActiveClassScript : removeActiveClassScript,
                              [done = std::move(done)](platform::ScriptResult) { done(); });
}

void DesktopShell::showCanvas() {
    const int token = ++transition;
    const bool wasActive = browserActive;
    browserActive = false;
    // A fade-out runs only inside the studio.
    browserTransitioning = wasActive && studio;
    updateSelection(browserTransitioning);
    if (!studio) layoutSelection(false);

    if (root_->hasBrowserPanel()) {
        if (browser_) browser_->suspendPages();
        if (!browserTransitioning) {
            root_->stopBrowserPanelFade();
            root_->setBrowserPanelOpacity(0);
            root_->setBrowserPanelHidden(true);
        }
    }

    setBrowserActiveClass(false, [weak = weak_from_this(), token] {
        auto self = weak.lock();
        if (!self || self->transition != token || !self->browserTransitioning) return;
        self->fadeBrowser(0, token, [weak] {
            if (auto self = weak.lock()) self->root_->setBrowserPanelHidden(true);
        });
    });
}

void DesktopShell::showBrowser() {
    if (!studio || browserActive) return;
    const int token = ++transition;
    browserActive = true;
    browserTransitioning = true;
    updateSelection(true);

    if (!root_->hasBrowserPanel()) root_->addBrowserPanel();
    // The page shows its canvas, over which the browser panel lies.
    command("show-canvas");
    positionBrowser();
    if (browser_) {
        browser_->resumeSelectedPage();
        browser_->refreshBookmarks();
    }

    setBrowserActiveClass(false, [weak = weak_from_this(), token] {
        auto self = weak.lock();
        if (!self || !self->studio || self->transition != token) return;
        self->fadeBrowser(1, token, [weak] {
            if (auto self = weak.lock()) self->setBrowserActiveClass(true, {});
        });
    });
}

void DesktopShell::fadeBrowser(double target, int token, std::function<void()> completion) {
    if (!root_->hasBrowserPanel()) return;
    // A fade that reverses another starts where the screen is.
    const double start = root_->browserPanelOpacity();
    root_->stopBrowserPanelFade();
    root_->setBrowserPanelOpacity(start);
    const double duration = reducesMotion() ? 0 : (target >= 1 ? fadeInDuration : fadeOutDuration);
    root_->fadeBrowserPanel(target, {duration, timingCurve},
                            [weak = weak_from_this(), token, completion = std::move(completion)] {
                                auto self = weak.lock();
                                // A newer switch silently cancels an older one's completion.
                                if (!self || self->transition != token) return;
                                self->browserTransitioning = false;
                                if (completion) completion();
                            });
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
        workspace->setPageZoom(std::clamp(workspace->pageZoom() + step, smallestWorkspaceZoom, largestWorkspaceZoom));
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
