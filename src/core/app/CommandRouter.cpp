/*
 * Looks up an action's name in one static table and calls the method the row names, which then
 * picks its target: a popup or editor window in front, otherwise the workspace view or the shell.
 * The shell and the sign-in flow are held weakly and set after construction, so commands that need
 * them do nothing until then or once they are gone. installMenu() sets the menu's first state, and
 * the methods ending in Changed adjust it as the studio, sign-in and full screen come and go.
 */
#include "app/CommandRouter.h"

#include <algorithm>

#include "app/MainMenu.h"
#include "common/Translate.h"
#include "common/Zoom.h"
#include "navigation/NavigationPolicy.h"

namespace vantu::app {

namespace action = MainMenu::action;

const std::vector<CommandRouter::Command>& CommandRouter::commands() {
    // Each row gives the action, its menu key, further accelerators, the handler and whether the
    // application installs it. The table is built on the first call and lives as long as the
    // program, so references into it stay valid. A row with a null handler still carries its key
    // for keyOf(), but run() passes over it.
    static const std::vector<Command> table = {
        {action::about, std::nullopt, {}, &CommandRouter::about},
        {action::settings, ",", {}, &CommandRouter::openSettings},
        {action::keyboardShortcuts, "?", {}, nullptr, false},
        {action::checkForUpdates, std::nullopt, {}, &CommandRouter::checkForUpdates},
        {action::startAgentBridge, std::nullopt, {}, &CommandRouter::startAgentBridge},
        {action::stopAgentBridge, std::nullopt, {}, &CommandRouter::stopAgentBridge},
        {action::agentBridgeStatus, std::nullopt, {}, nullptr},
        {action::quit, "q", {}, &CommandRouter::quit},
        {action::close, "w", {}, &CommandRouter::closeSurface},
        {action::newBrowserTab, "t", {}, &CommandRouter::newBrowserTab},
        {action::cancelSignIn, ".", {}, &CommandRouter::cancelSignIn},
        {action::undo, "z", {}, nullptr, false},
        {action::redo, "Z", {}, nullptr, false},
        {action::cut, "x", {}, nullptr, false},
        {action::copy, "c", {}, nullptr, false},
        {action::paste, "v", {}, nullptr, false},
        {action::selectAll, "a", {}, nullptr, false},
        {action::focusBrowser, "l", {}, &CommandRouter::focusBrowser},
        {action::reload, "r", {"F5"}, &CommandRouter::reload},
        {action::zoomIn, "+", {"<Control>equal"}, &CommandRouter::zoomIn},
        {action::zoomOut, "-", {}, &CommandRouter::zoomOut},
        {action::actualSize, "0", {}, &CommandRouter::actualSize},
        {action::toggleFullScreen, std::nullopt, {"F11"}, &CommandRouter::toggleFullScreen},
        {action::minimize, "m", {}, nullptr, false},
    };
    return table;
}

// An empty result has two meanings: the name is unknown, or its row has no key, as with about.
// Names are compared by their characters, not by pointer.
std::optional<std::string> CommandRouter::keyOf(std::string_view name) {
    for (const auto& command : commands())
        if (name == command.action) return command.key;
    return std::nullopt;
}

std::shared_ptr<CommandRouter> CommandRouter::create(Services services, Peers peers) {
    // std::make_shared cannot reach the private constructor, so the object is allocated here,
    // inside a member.
    return std::shared_ptr<CommandRouter>(new CommandRouter(std::move(services), std::move(peers)));
}

// A row without a handler does not match, so for copy or agentBridgeStatus the loop runs to its
// end and nothing happens.
void CommandRouter::run(std::string_view name) {
    for (const auto& command : commands())
        if (name == command.action && command.run) return (this->*command.run)();
}

const editors::EditorWindows::PopupWindow* CommandRouter::frontPopup() const {
    auto* active = services_.application.activeWindow();
    // With no active window, or with the main one active, there is no popup in front, and callers
    // fall back to the workspace.
    if (!active || active == peers_.workspace->window().get()) return nullptr;
    return peers_.popups->find(active);
}

std::shared_ptr<platform::Window> CommandRouter::frontWindow() const {
    if (auto* popup = frontPopup()) return popup->window;
    return peers_.workspace->window();
}

platform::WebView* CommandRouter::focusedWebView() const {
    // A popup that has no web view falls through to the workspace's view. That one can be null
    // too, so callers check the result.
    if (auto* popup = frontPopup(); popup && popup->webView) return popup->webView.get();
    return peers_.workspace->webView().get();
}

void CommandRouter::reload() {
    const auto& workspace = peers_.workspace;
    auto* active = services_.application.activeWindow();
    auto shell = this->shell.lock();
    // A browser showing in the active main window takes the reload itself, and the editor review
    // below is not asked.
    if (active == workspace->window().get() && shell && shell->showingBrowser()) {
        shell->reload();
        return;
    }
    auto* focused = focusedWebView();
    // A reload asked for while a review is in flight is dropped, not queued.
    if (!focused || peers_.review->editorReviewInFlight()) return;
    // Before the workspace's first page there is nothing to reload and no work to review: a first
    // load that failed is tried again, under the cover.
    if (focused == workspace->webView().get() && shell && shell->startupPending()) {
        workspace->load(navigation::NavigationPolicy::landingURL());
        return;
    }
    // focusedWebView() gives a raw pointer, but the review needs a weak one, so the owning pointer
    // is found again: the popup's if its view is the focused one, otherwise the workspace's.
    std::shared_ptr<platform::WebView> view = workspace->webView();
    if (auto* popup = peers_.popups->find(active); popup && popup->webView.get() == focused) view = popup->webView;
    // The view may be gone by the time the review is answered. The callback must not keep it
    // alive, and it reloads only if the answer is yes and the view still exists.
    std::weak_ptr<platform::WebView> weakView = view;
    peers_.review->reviewEditors({weakView}, editors::EditorReview::reloadPurpose, frontWindow(),
                                 [weakView](bool approved) {
                                     auto view = weakView.lock();
                                     if (approved && view) view->reloadFromOrigin();
                                 });
}

void CommandRouter::zoomIn() {
    // A popup's view is stepped here, within the workspace's zoom bounds. The workspace's own
    // view, or none at all, goes to the shell instead.
    auto* view = focusedWebView();
    if (view && view != peers_.workspace->webView().get())
        return view->setPageZoom(common::Zoom::stepped(view->pageZoom(), common::Zoom::step, common::Zoom::workspace));
    if (auto shell = this->shell.lock()) shell->zoom(common::Zoom::step);
}

void CommandRouter::zoomOut() {
    // The route is zoomIn()'s with the step negated.
    auto* view = focusedWebView();
    if (view && view != peers_.workspace->webView().get())
        return view->setPageZoom(common::Zoom::stepped(view->pageZoom(), -common::Zoom::step, common::Zoom::workspace));
    if (auto shell = this->shell.lock()) shell->zoom(-common::Zoom::step);
}

void CommandRouter::actualSize() {
    auto* view = focusedWebView();
    if (view && view != peers_.workspace->webView().get()) return view->setPageZoom(1.0);
    if (auto shell = this->shell.lock()) shell->resetZoom();
}

void CommandRouter::closeSurface() {
    // A popup in front is closed before the shell is asked, so the main window's tabs stay
    // untouched while one is active.
    if (auto* popup = frontPopup()) return popup->window->performClose();
    if (auto shell = this->shell.lock()) shell->closeTabOrWindow();
}

void CommandRouter::openSettings() {
    if (auto shell = this->shell.lock()) shell->openSettings();
}

void CommandRouter::toggleFullScreen() {
    platform::Window* target = peers_.workspace->window().get();
    if (auto* popup = frontPopup()) target = popup->window.get();
    // The new state is the opposite of what the window itself reports, so no copy is kept here
    // that could go stale.
    if (target) target->setFullScreen(!target->isFullScreen());
}

void CommandRouter::newBrowserTab() {
    if (auto shell = this->shell.lock()) shell->newBrowserTab();
}

void CommandRouter::focusBrowser() {
    if (auto shell = this->shell.lock()) shell->focusAddress();
}

void CommandRouter::about() {
    platform::AboutInfo info;
    info.name = "Vantu";
    // A missing version and an empty one both show as 1.0.0.
    info.version = services_.version && !services_.version->empty() ? *services_.version : "1.0.0";
    info.credits =
        text::tr("Your creative workspace for the Linux desktop.\nPublished Vantu changes appear on launch or reload.");
    services_.application.showAbout(info);
}

void CommandRouter::checkForUpdates() {
    if (services_.updater) services_.updater->checkForUpdates();
}

void CommandRouter::startAgentBridge() {
    if (peers_.bridge) peers_.bridge->startAgentBridge();
}

void CommandRouter::stopAgentBridge() {
    if (peers_.bridge) peers_.bridge->stopAgentBridge();
}

void CommandRouter::quit() { services_.application.requestQuit(); }

void CommandRouter::cancelSignIn() {
    if (auto flow = signIn.lock()) flow->cancel();
}

void CommandRouter::installMenu() {
    auto& menu = services_.application.menuBar();
    // The bar is installed first, then its items are set. launch() calls this before the shell and
    // sign-in exist, so their items start disabled.
    menu.install(MainMenu::bar());
    menu.setEnabled(action::checkForUpdates, services_.updater != nullptr);
    for (const char* name : MainMenu::browserMenuActions()) menu.setEnabled(name, false);
    menu.setEnabled(action::cancelSignIn, false);
    // Without a bridge these three stay disabled, because studioChanged() returns before it
    // touches them.
    if (!peers_.bridge)
        for (const char* name : {action::startAgentBridge, action::stopAgentBridge, action::agentBridgeStatus})
            menu.setEnabled(name, false);
}

void CommandRouter::showMenuIn(platform::Window& window) { services_.application.menuBar().showIn(window); }

void CommandRouter::studioChanged(bool studio) {
    auto& menu = services_.application.menuBar();
    for (const char* name : MainMenu::browserMenuActions()) menu.setEnabled(name, studio);
    if (!peers_.bridge) return;
    // The bridge runs only for the studio.
    if (!studio) peers_.bridge->studioLeft();
    // The menu is refreshed after studioLeft(), so it follows whatever that call changed in the
    // bridge.
    peers_.bridge->updateBridgeMenu();
}

void CommandRouter::signingInChanged(bool signingIn) {
    services_.application.menuBar().setEnabled(action::cancelSignIn, signingIn);
}

void CommandRouter::fullScreenChanged(bool fullScreen) {
    // launch() ties this to the main window's own full-screen change, so the title also follows
    // changes that did not come from toggleFullScreen().
    services_.application.menuBar().setTitle(action::toggleFullScreen, MainMenu::fullScreenTitle(fullScreen));
}

}  // namespace vantu::app
