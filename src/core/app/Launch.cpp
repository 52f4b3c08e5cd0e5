#include "app/Launch.h"

#include <string>
#include <utility>

#include "signin/SignInMode.h"

namespace vantu::app {

Launched launch(const LaunchServices& s, const LaunchPeers& p) {
    Launched out;
    const auto step = [&s](const char* name) {
        if (s.onStep) s.onStep(name);
    };
    const bool checksForUpdates = s.updater != nullptr;
    // The workspace's load starts as soon as its web view can take it, so that the engine's
    // web and network processes start while the window and the shell are built. The page
    // cannot observe the difference: its navigation delegate and bridge script are on the view
    // before the load is asked for, and everything up to the window's presentation runs in
    // this one main-loop dispatch, so the engine's first answer (a navigation decision, a
    // commit, a page message) is handled only once the window and the shell exist.
    auto& view = p.workspace->createView();
    step("view created");
    p.navigation->wire(view);
    // The workspace page's one sender, shared by the shell and sign-in.
    out.pageEvents = std::make_shared<page::PageEvents>(p.workspace->webView());
    out.pageEvents->installBridge({checksForUpdates, s.localFolder != nullptr});
    p.workspace->loadLanding();
    step("load requested");

    p.router->installMenu();
    auto& window = p.workspace->createWindow();
    p.router->showMenuIn(window);
    step("window and menu built");

    // Failures are told on the main window, and so is any web address no application opened.
    std::weak_ptr<ErrorPresenter> weakErrors = p.errors;
    p.errors->window = p.workspace->window();
    if (s.opening)
        s.opening->onNoBrowser = [weakErrors](const std::string& url) {
            if (auto presenter = weakErrors.lock()) presenter->offerAddress(url);
        };

    // Sign-in lives with the main window and the workspace web view it reports to. It offers
    // its own address when no browser opens it, so that the attempt can go on from the copy.
    std::weak_ptr<WorkspaceWindow> weakWorkspace = p.workspace;
    std::weak_ptr<CommandRouter> weakRouter = p.router;
    signin::SignInFlow::Host host{p.workspace->window(), out.pageEvents,
                                  [weakErrors](const common::Error& error) {
                                      if (auto presenter = weakErrors.lock())
                                          presenter->report(ErrorKind::signIn, error);
                                  },
                                  [weakWorkspace](const std::string& url) {
                                      if (auto owner = weakWorkspace.lock()) owner->load(url);
                                  }};
    host.offerAddress = [weakErrors](const std::string& url, std::function<void(bool)> done) {
        auto presenter = weakErrors.lock();
        if (!presenter) return done(false);
        presenter->offerAddress(url, std::move(done));
    };
    out.signIn = signin::SignInFlow::create({s.loop, s.http, s.sheets, s.opening ? s.opening->inner() : s.desktop,
                                             s.application.workspaceCookieStore(), s.cookieParser, s.backend.get()},
                                            std::move(host));
    p.navigation->signIn = out.signIn;
    p.router->signIn = out.signIn;
    out.signIn->onSigningInChange = [weakRouter](bool signingIn) {
        if (auto owner = weakRouter.lock()) owner->signingInChanged(signingIn);
    };
    window.onFullScreenChange = [weakRouter](bool fullScreen) {
        if (auto owner = weakRouter.lock()) owner->fullScreenChanged(fullScreen);
    };

    // The shell over the window's content; the bridge script is already on the workspace.
    out.shell = shell::DesktopShell::create(
        {s.loop, s.settings, s.sheets, s.desktop.reduceMotion(), checksForUpdates, true, out.pageEvents},
        p.workspace->window(), p.workspace->webView(), p.workspace->createShellView(), s.browser, s.localFolder,
        s.captures);
    p.workspace->shell = out.shell;
    step("shell built");
    p.router->shell = out.shell;
    std::weak_ptr<shell::DesktopShell> weakShell = out.shell;
    out.shell->onStudioChange = [weakRouter](bool studio) {
        if (auto owner = weakRouter.lock()) owner->studioChanged(studio);
    };
    if (p.agentBridge) {
        p.agentBridge->window = p.workspace->window();
        p.agentBridge->canBrowse = [weakShell] {
            auto owner = weakShell.lock();
            return owner && owner->canBrowse();
        };
        p.agentBridge->onError = [weakErrors](ErrorKind kind, const common::Error& error) {
            if (auto presenter = weakErrors.lock()) presenter->report(kind, error);
        };
        p.agentBridge->updateBridgeMenu();
    }
    out.shell->onCheckUpdates = [updates = s.updater] {
        if (updates) updates->checkForUpdates();
    };

    // The popup and editor windows, and the review over them and the workspace.
    std::weak_ptr<WorkspaceNavigation> weakNavigation = p.navigation;
    std::weak_ptr<signin::SignInFlow> weakSignIn = out.signIn;
    std::weak_ptr<editors::EditorWindows> weakPopups = p.popups;
    p.popups->workspace = p.workspace->webView();
    p.popups->mainWindow = p.workspace->window();
    p.popups->onWebViewCreated = [weakNavigation](platform::WebView& created) {
        if (auto owner = weakNavigation.lock()) owner->wire(created);
    };
    p.popups->onSignIn = [weakSignIn](bool registering) {
        if (auto flow = weakSignIn.lock())
            flow->begin(registering ? signin::SignInMode::signUp : signin::SignInMode::signIn);
    };
    p.review->onDefaultParent = [weakRouter]() -> std::shared_ptr<platform::Window> {
        auto owner = weakRouter.lock();
        return owner ? owner->frontWindow() : nullptr;
    };
    p.review->mainWindow = p.workspace->window();
    p.review->onPageName = [weakWorkspace, weakPopups](const platform::WebView& page) -> std::string {
        auto owner = weakWorkspace.lock();
        auto windows = weakPopups.lock();
        return owner && windows ? owner->nameOf(page, *windows) : std::string();
    };

    p.workspace->show();
    step("window shown");

    // The updater, whose first check is a minute away: nothing of it is needed for the first paint.
    if (s.updater) s.updater->startAutomaticChecks();
    if (p.agentBridge) p.agentBridge->updateBridgeMenu();
    return out;
}

}  // namespace vantu::app
