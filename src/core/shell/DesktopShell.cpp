/*
 * Keeps the native window, the browser panel and the workspace page in step. The page's layout
 * reports arrive through didReceiveScriptMessage and set the studio flag, canvas frame and
 * scrollbar sizes, from which positionBrowser places the panel and its bar. Each switch between
 * canvas and browser takes a new transition_ number, and its page callback and fade act only while
 * that number is current, so the latest switch wins. Events for the page leave through page_, most
 * of them after a check that the workspace still shows a suitable page.
 */
#include "shell/DesktopShell.h"
#include "common/Translate.h"

#include <algorithm>
#include <cstddef>

#include "common/Translate.h"
#include "common/Zoom.h"
#include "navigation/NavigationPolicy.h"
#include "page/PageEvents.h"
#include "shell/GroundContrast.h"

namespace vantu::shell {

std::shared_ptr<DesktopShell> DesktopShell::create(ShellServices services, std::shared_ptr<platform::Window> window,
                                                   std::shared_ptr<platform::WebView> workspace,
                                                   std::shared_ptr<platform::ShellView> root,
                                                   std::shared_ptr<browser::BrowserPanel> browser,
                                                   std::shared_ptr<folder::LocalFolder> localFolder,
                                                   std::shared_ptr<capture::CaptureLink> captures) {
    std::shared_ptr<DesktopShell> shell(new DesktopShell(services, std::move(window), std::move(workspace),
                                                         std::move(root), std::move(browser), std::move(localFolder),
                                                         std::move(captures)));
    // build hands out weak_from_this, which is empty until a shared_ptr owns the object, so this
    // work cannot be done in the constructor.
    shell->build();
    return shell;
}

// The window and the workspace are stored as weak pointers: the shell does not keep them alive,
// and each use has to lock them and cope with their being gone.
DesktopShell::DesktopShell(ShellServices services, std::shared_ptr<platform::Window> window,
                           std::shared_ptr<platform::WebView> workspace, std::shared_ptr<platform::ShellView> root,
                           std::shared_ptr<browser::BrowserPanel> browser,
                           std::shared_ptr<folder::LocalFolder> localFolder,
                           std::shared_ptr<capture::CaptureLink> captures)
    : services_(services),
      window_(window),
      workspace_(workspace),
      page_(services.pageEvents ? services.pageEvents : std::make_shared<page::PageEvents>(workspace)),
      root_(std::move(root)),
      browser_(std::move(browser)),
      localFolder_(std::move(localFolder)),
      captures_(std::move(captures)) {}

platform::Color DesktopShell::workspaceGround(bool light) {
    if (light) return {247 / 255.0, 250 / 255.0, 248 / 255.0, 1};
    return {16 / 255.0, 27 / 255.0, 27 / 255.0, 1};
}

void DesktopShell::build() {
    auto stored = services_.settings.text(themeKey);
    // No stored theme, or any text other than "light", starts dark.
    const bool light = stored && *stored == "light";
    applyTheme(light);
    setWindowGround(workspaceGround(light), light);

    root_->setCoverMessage(text::tr(loadingText));
    // The shell owns root_, which holds these callbacks, so a strong pointer to the shell in them
    // would form a cycle and neither would be freed.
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
    // The bar stays hidden until a layout report brings a canvas large enough for the panel.
    root_->setPanelBarHidden(true);
    updateSelection(false);
    installBridge();
}

void DesktopShell::applyTheme(bool light) {
    auto window = window_.lock();
    if (window) window->setAppearance(light ? platform::Appearance::light : platform::Appearance::dark);
    const auto ground = workspaceGround(light);
    if (auto workspace = workspace_.lock()) workspace->setPageBackground(ground);
    root_->setGroundColor(ground);
}

void DesktopShell::setWindowGround(std::optional<platform::Color> ground, bool light) {
    auto window = window_.lock();
    if (!window) return;
    window->setBackgroundColor(ground);
    // The title bar shows the window's ground, which may be the studio's dark canvas under a
    // light page: its buttons follow that colour, not the page's theme.
    window->setControlsAppearance(ground  ? GroundContrast::appearanceOn(*ground)
                                  : light ? platform::Appearance::light
                                          : platform::Appearance::dark);
}

bool DesktopShell::reducesMotion() const { return services_.reduceMotion || root_->reducesMotion(); }

// This and the other start-up calls check for the cover first, so a late or repeated one changes
// nothing once the cover is gone.
void DesktopShell::startupLoading() {
    if (root_->hasCover()) root_->setCoverMessage(text::tr(loadingText));
}

void DesktopShell::startupFailed() {
    if (root_->hasCover()) root_->setCoverMessage(text::tr(failureText));
}

bool DesktopShell::startupPending() const { return root_->hasCover(); }

void DesktopShell::finishStartup() {
    if (root_->hasCover()) root_->removeCover();
}

namespace {

// The overlap of two rectangles; an empty rectangle at the origin when they do not meet.
platform::Rect intersection(const platform::Rect& a, const platform::Rect& b) {
    const double left = std::max(a.x, b.x);
    const double top = std::max(a.y, b.y);
    const double right = std::min(a.x + a.width, b.x + b.width);
    const double bottom = std::min(a.y + a.height, b.y + b.height);
    // Rectangles that only share an edge have right equal to left, or bottom equal to top, and
    // count as not meeting.
    if (!(right > left) || !(bottom > top)) return {};
    return {left, top, right - left, bottom - top};
}

// The negated comparisons make a NaN size count as empty too, which a plain "<= 0" would not.
bool isEmpty(const platform::Rect& r) { return !(r.width > 0) || !(r.height > 0); }

}  // namespace

// Runs after each layout report, on each layout of the root view and during a switch to the
// browser. It works from stored state alone, so it can be repeated at any time. Bar and panel are
// hidden together when the studio is left, an editor is presented or the canvas is missing or too
// small.
void DesktopShell::positionBrowser() {
    auto workspace = workspace_.lock();
    const bool shown = studio_ && !editorPresented_ && workspace && canvasFrame_ &&
                       holdsBrowser(canvasFrame_->width, canvasFrame_->height);
    if (!shown) {
        root_->setPanelBarHidden(true);
        if (root_->hasBrowserPanel()) root_->setBrowserPanelHidden(true);
        return;
    }
    // The part of the view the page shows: classic scrollbars take the right and bottom edges.
    const auto bounds = workspace->viewSize();
    // Capping the scrollbars at the view's size keeps the visible width and height from going
    // below zero.
    const double right = std::min(scrollbars_.width, bounds.width);
    const double bottom = std::min(scrollbars_.height, bounds.height);
    // In a 1000 by 700 view with a 15-point vertical scrollbar, a canvas at x 200 that is 800 wide
    // is cut at 985, which leaves the panel 785 wide.
    const auto r = intersection(*canvasFrame_, {0, 0, bounds.width - right, bounds.height - bottom});
    // The bar's top lies 2 points below the canvas's top, 8 in from its left.
    root_->setPanelBarFrame({r.x + 8, r.y + 2, panelBarSize.width, panelBarSize.height});
    root_->setPanelBarHidden(false);
    if (root_->hasBrowserPanel()) {
        root_->setBrowserPanelFrame(r);
        // During a fade-out browserActive_ is already false; the transition flag keeps the panel
        // visible until the fade ends.
        root_->setBrowserPanelHidden(!(browserActive_ || browserTransitioning_));
    }
}

// In both layouts the parts fill the bar exactly: 2 + 28 + 2 + 78 + 2 = 112 across and 2 + 24 + 2
// = 28 down. The third rectangle repeats that of the selected mode. A change to panelBarSize needs
// new numbers here.
platform::PanelLayout DesktopShell::selectionLayout(bool browserSelected) {
    // The selected mode shows only its symbol inside the highlight; the other is widened with its name.
    if (browserSelected) return {{2, 2, 78, 24}, {82, 2, 28, 24}, {82, 2, 28, 24}, 1, 0};
    return {{2, 2, 28, 24}, {32, 2, 78, 24}, {2, 2, 28, 24}, 0, 1};
}

// Without animation this lays the buttons out only while the selection frame is still empty. Later
// calls just set the mode, so a caller that needs the frames moved at once must also call
// layoutSelection.
void DesktopShell::updateSelection(bool animated) {
    root_->setSelectedMode(browserActive_ ? platform::PanelMode::browser : platform::PanelMode::canvas);
    bool animate = false;
    if (animated) {
        // Reduced motion still moves the frames to their new places, with a duration of zero.
        animate = !reducesMotion();
    } else if (!isEmpty(root_->selectionFrame())) {
        // Frames are placed without animation only the first time.
        return;
    }
    layoutSelection(animate);
}

void DesktopShell::layoutSelection(bool animated) {
    root_->layoutPanel(selectionLayout(browserActive_), {animated ? selectionDuration : 0, timingCurve});
}

void DesktopShell::setBrowserActiveClass(bool present, std::function<void()> done) {
    page_->setBrowserActive(present, std::move(done));
}

// Works in any state and always advances transition_, which cancels whatever an earlier switch
// still had to do. A second call during a fade-out finds wasActive false, so it stops the fade and
// hides the panel at once.
void DesktopShell::showCanvas() {
    const int token = ++transition_;
    const bool wasActive = browserActive_;
    browserActive_ = false;
    // A fade-out runs only inside the studio.
    browserTransitioning_ = wasActive && studio_;
    updateSelection(browserTransitioning_);
    // Outside the studio updateSelection was called without animation and may have returned early,
    // which would leave the highlight on the browser button.
    if (!studio_) layoutSelection(false);

    if (root_->hasBrowserPanel()) {
        if (browser_) browser_->suspendPages();
        if (!browserTransitioning_) {
            root_->stopBrowserPanelFade();
            root_->setBrowserPanelOpacity(0);
            root_->setBrowserPanelHidden(true);
        }
    }

    // The fade waits for the page's callback, by which time another switch may have begun. The
    // token check then leaves the panel to that newer switch.
    setBrowserActiveClass(false, [weak = weak_from_this(), token] {
        auto self = weak.lock();
        if (!self || self->transition_ != token || !self->browserTransitioning_) return;
        self->fadeBrowser(0, token, [weak] {
            if (auto self = weak.lock()) self->root_->setBrowserPanelHidden(true);
        });
    });
}

// Does nothing outside the studio or when the browser is already active, so newBrowserTab and
// focusAddress can call it first every time.
void DesktopShell::showBrowser() {
    if (!studio_ || browserActive_) return;
    const int token = ++transition_;
    browserActive_ = true;
    browserTransitioning_ = true;
    updateSelection(true);

    // The panel is added on the first switch to the browser and then kept; later switches only
    // hide, show and fade it.
    if (!root_->hasBrowserPanel()) root_->addBrowserPanel(browser_ ? browser_->shownChrome() : nullptr);
    // The page shows its canvas, over which the browser panel lies.
    command("show-canvas");
    // Must follow both flags and the adding of the panel, since positionBrowser unhides a panel
    // only if it exists and one of the flags is set.
    positionBrowser();
    if (browser_) {
        browser_->resumeSelectedPage();
        browser_->refreshAccountBookmarks();
    }

    // The page is told that the browser is active only when the fade-in has ended, so until then
    // it does not treat its canvas as covered.
    setBrowserActiveClass(false, [weak = weak_from_this(), token] {
        auto self = weak.lock();
        if (!self || !self->studio_ || self->transition_ != token) return;
        self->fadeBrowser(1, token, [weak] {
            if (auto self = weak.lock()) self->setBrowserActiveClass(true, {});
        });
    });
}

// Shared by both directions. The duration does not depend on the distance: a fade-in reversed at
// opacity 0.4 still takes the full 0.12 seconds to reach 0.
void DesktopShell::fadeBrowser(double target, int token, std::function<void()> completion) {
    if (!root_->hasBrowserPanel()) return;
    // A fade that reverses another starts where the screen is.
    const double start = root_->browserPanelOpacity();
    // The opacity has to be read before the running fade is stopped, then set again as the
    // starting point of the new one.
    root_->stopBrowserPanelFade();
    root_->setBrowserPanelOpacity(start);
    const double duration = reducesMotion() ? 0 : (target >= 1 ? fadeInDuration : fadeOutDuration);
    root_->fadeBrowserPanel(target, {duration, timingCurve},
                            [weak = weak_from_this(), token, completion = std::move(completion)] {
                                auto self = weak.lock();
                                // A newer switch silently cancels an older one's completion.
                                if (!self || self->transition_ != token) return;
                                // Only the current switch may clear this flag. If an outdated fade
                                // did so, positionBrowser could hide the panel in the middle of a
                                // newer fade-out.
                                self->browserTransitioning_ = false;
                                if (completion) completion();
                            });
}

void DesktopShell::newBrowserTab() {
    if (!studio_) return;
    showBrowser();
    if (browser_) browser_->newTab();
}

void DesktopShell::focusAddress() {
    if (!studio_) return;
    showBrowser();
    if (browser_) browser_->focusAddress();
}

void DesktopShell::openSettings() {
    if (!studio_) return;
    // The browser panel lies over the page, so the canvas comes forward before the page is asked
    // to show its settings.
    showCanvas();
    command("settings");
}

// While the browser is active in the studio, this command and the reload and zoom commands below
// go to the browser alone, and do nothing if there is none. Otherwise they go to the window or the
// workspace.
void DesktopShell::closeTabOrWindow() {
    if (browserActive_ && studio_) {
        if (browser_) browser_->closeSelectedTab();
        return;
    }
    if (auto window = window_.lock()) window->performClose();
}

void DesktopShell::reload() {
    if (browserActive_ && studio_) {
        if (browser_) browser_->reloadPage();
        return;
    }
    if (auto workspace = workspace_.lock()) workspace->reloadFromOrigin();
}

void DesktopShell::zoom(double step) {
    if (browserActive_ && studio_) {
        if (browser_) browser_->zoom(step);
        return;
    }
    if (auto workspace = workspace_.lock())
        workspace->setPageZoom(common::Zoom::stepped(workspace->pageZoom(), step, common::Zoom::workspace));
}

void DesktopShell::resetZoom() {
    if (browserActive_ && studio_) {
        if (browser_) browser_->resetZoom();
        return;
    }
    if (auto workspace = workspace_.lock()) workspace->setPageZoom(1.0);
}

// The page-to-native requests and the native-to-page events.

namespace {

using nlohmann::json;
namespace NavigationPolicy = navigation::NavigationPolicy;

constexpr std::size_t rememberedRequestLimit = 32;

constexpr const char* reviewMessage = N_("Open this address in Browser?");
constexpr const char* reviewNotice =
    N_("Agent has not read or verified this website. Opening sends a navigation request; saving page text is "
       "a separate action. Browser redirects and page behavior follow the normal browser policy.");
constexpr const char* openButton = N_("Open address");
constexpr const char* cancelButton = N_("Cancel");

}  // namespace

// The script is skipped when the launch has already installed it, so that the page does not get it
// twice. The folder and capture links are made in either case.
void DesktopShell::installBridge() {
    // The page's messages come from the workspace view's delegate, which passes them here.
    if (workspace_.lock() && !services_.bridgeScriptInstalled)
        page_->installBridge({services_.checksForUpdates, localFolder_ != nullptr});
    if (localFolder_) {
        localFolder_->changed = [weak = weak_from_this()](const nlohmann::json& status) {
            if (auto self = weak.lock()) self->forwardFolderStatus(status);
        };
    }
    if (captures_) captures_->setReceiver(weak_from_this());
}

page::MessageReader::Workspace DesktopShell::workspaceFacts() const {
    auto workspace = workspace_.lock();
    return {workspace ? workspace->url() : std::nullopt, studio_};
}

bool DesktopShell::onStudioPage() const { return page::MessageReader::onStudioPage(workspaceFacts()); }

void DesktopShell::didReceiveScriptMessage(const platform::WebView* sender, const platform::ScriptMessage& message) {
    // Messages from any web view other than the workspace are dropped before they are read.
    if (sender != workspace_.lock().get()) return;
    auto request = page::MessageReader::read(message, workspaceFacts());
    if (!request) return;
    // The type of the request that was read selects the matching apply overload; a new request
    // type needs an overload of its own.
    std::visit([this](const auto& typed) { apply(typed); }, *request);
}

void DesktopShell::apply(const page::MessageReader::LocalFolder& request) {
    auto window = window_.lock();
    if (!window || !localFolder_) return;
    // The folder controller asks again before it acts: the page may have moved on by then.
    auto stillAllowed = [weak = weak_from_this(), remembered = request.pageURL] {
        auto self = weak.lock();
        if (!self || !self->studio_) return false;
        auto current = self->workspace_.lock();
        if (!current) return false;
        auto now = current->url();
        // The whole address must be unchanged, so even a different query or fragment withdraws the
        // permission.
        return now && *now == remembered && NavigationPolicy::isProduction(remembered);
    };
    localFolder_->perform(request.action, *window, std::move(stillAllowed));
}

void DesktopShell::apply(const page::MessageReader::CheckUpdates&) {
    if (onCheckUpdates) onCheckUpdates();
}

void DesktopShell::apply(const page::MessageReader::BrowserOpen& request) {
    reviewBrowserNavigation(request.navigation);
}

// Takes over a full report from the page. studio_ is set early because showCanvas, the window's
// ground and the canvas frame all depend on it, and positionBrowser comes last, when all its
// inputs are new.
void DesktopShell::apply(const page::MessageReader::Layout& report) {
    editorPresented_ = report.editorPresented;

    const bool wasStudio = studio_;
    studio_ = report.studio;
    if (captures_) captures_->setPromptCaptureReady(studio_ && report.promptCaptureReady);
    if (studio_ != wasStudio && onStudioChange) onStudioChange(studio_);

    // With studio_ already false, showCanvas skips the fade and hides the panel immediately.
    if (!studio_) {
        if (localFolder_) localFolder_->cancel();
        showCanvas();
    }

    // Saved on every report, so that build can start the next launch in the same theme.
    services_.settings.setText(themeKey, report.light ? "light" : "dark");
    applyTheme(report.light);

    setWindowGround(studio_ ? report.canvasColor : std::nullopt, report.light);

    updateSelection(false);

    // Cleared first, so a report without a usable canvas hides the panel instead of leaving it at
    // its old place.
    canvasFrame_.reset();
    auto workspace = workspace_.lock();
    const double scale = workspace ? workspace->pageZoom() : 1;
    scrollbars_ = {report.scrollbars.width * scale, report.scrollbars.height * scale};
    const auto& canvas = report.canvas;
    // The size is tested here in CSS pixels and again in points by positionBrowser, and must pass
    // both. At zoom 0.8 a canvas 300 wide passes here, but becomes 240 points and stays without a
    // panel.
    if (studio_ && workspace && canvas && holdsBrowser(canvas->width, canvas->height)) {
        // Page rectangles are CSS pixels from the top left; the view's are points.
        const double zoom = workspace->pageZoom();
        // At zoom 1.5 a canvas at (100, 40) of 600 by 400 becomes (150, 60) and 900 by 600.
        canvasFrame_ = platform::Rect{canvas->x * zoom, canvas->y * zoom, canvas->width * zoom, canvas->height * zoom};
    }

    positionBrowser();
}

// Asks the user before an address the agent proposed is opened. Only one question can be pending,
// and a request that cannot be shown now is answered "unavailable" rather than queued.
void DesktopShell::reviewBrowserNavigation(const navigation::BrowserPolicy::AgentNavigation& record) {
    auto window = window_.lock();
    auto workspace = workspace_.lock();
    auto studioURL = workspace ? workspace->url() : std::nullopt;
    // The folder chooser is a sheet of the main window too, though not one of `sheets`.
    const bool folderSheet = localFolder_ && localFolder_->busy();
    if (browserNavigationPending_ || !window || services_.sheets.hasSheet(*window) || folderSheet || !studioURL) {
        navigationResult(record.requestId, "unavailable");
        return;
    }
    // Only requests that were opened are remembered, so a declined or failed one may be asked
    // again. With 32 remembered, the next one pushes out the oldest, whose id is then accepted
    // again.
    for (const auto& id : reviewedBrowserRequests_)
        if (id == record.requestId) {
            navigationResult(record.requestId, "already-requested");
            return;
        }

    platform::Alert alert;
    alert.message = text::tr(reviewMessage);
    alert.informativeText =
        record.title + "\n\n" + record.url + "\n\n" + record.reason + "\n\n" + text::tr(reviewNotice);
    alert.buttons = {text::tr(openButton), text::tr(cancelButton)};

    // Set before the sheet is presented, so a second request that arrives while it is open is
    // refused.
    browserNavigationPending_ = true;
    // Shared by all copies of the callback, so only the first answer counts even if it is called
    // twice.
    auto answered = std::make_shared<bool>(false);
    services_.sheets.present(
        *window, std::move(alert),
        [weak = weak_from_this(), record, studioURL = *studioURL, answered](platform::AlertResponse response) {
            auto self = weak.lock();
            if (!self || *answered) return;
            *answered = true;
            self->browserNavigationPending_ = false;

            // The page may have changed while the alert was open, so its address is compared with
            // the one from which the request came.
            auto current = self->workspace_.lock();
            auto currentURL = current ? current->url() : std::nullopt;
            const bool stillStudio = self->studio_ && currentURL && *currentURL == studioURL &&
                                     page::MessageReader::isProductionStudio(studioURL);
            std::string status = "unavailable";
            if (stillStudio) {
                // Button 0 is the open button, the first in the list; any other answer declines.
                if (response.button == 0) {
                    self->showBrowser();
                    // If the browser is missing or does not accept the address, the status stays
                    // "unavailable" and the id is not remembered.
                    if (self->browser_ && self->browser_->openReviewedAddress(record.url)) {
                        self->reviewedBrowserRequests_.push_back(record.requestId);
                        while (self->reviewedBrowserRequests_.size() > rememberedRequestLimit)
                            self->reviewedBrowserRequests_.pop_front();
                        status = "requested";
                    }
                } else {
                    status = "declined";
                }
            }
            self->navigationResult(record.requestId, status);
        });
}

void DesktopShell::navigationResult(const std::string& requestId, const std::string& status) {
    auto workspace = workspace_.lock();
    if (!workspace) return;
    auto url = workspace->url();
    // The result is dropped without notice when the workspace has left the production studio page,
    // so the page cannot count on an answer to each request.
    if (!url || !page::MessageReader::isProductionStudio(*url)) return;
    page_->navigationResult(requestId, status);
}

void DesktopShell::command(const std::string& action) {
    auto workspace = workspace_.lock();
    if (!studio_ || !workspace) return;
    page_->command(action);
}

void DesktopShell::dispatchLayoutEvent() { page_->layoutChanged(); }

void DesktopShell::forwardFolderStatus(const nlohmann::json& status) {
    if (!onStudioPage()) return;
    auto workspace = workspace_.lock();
    auto url = workspace ? workspace->url() : std::nullopt;
    if (!url || !NavigationPolicy::isProduction(*url)) return;
    page_->folderStatus(status);
}

void DesktopShell::forwardCapture(nlohmann::json resource, browser::CaptureDestination destination) {
    // Setting a key on a JSON array or string throws, so anything but an object is turned away
    // first.
    if (!studio_ || !resource.is_object()) return;
    // Only a capture meant for the canvas switches the view; for other destinations the browser
    // stays in front.
    if (destination == browser::CaptureDestination::canvas) showCanvas();
    resource["destination"] = browser::toString(destination);
    auto workspace = workspace_.lock();
    if (!studio_ || !workspace) return;
    page_->capture(resource);
}

}  // namespace vantu::shell
