#include "app/AppDelegate.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <boost/url.hpp>

#include "app/MainMenu.h"
#include "app/WorkspaceRequest.h"
#include "browser/BrowserDelegatePolicy.h"
#include "common/Configuration.h"
#include "common/FilePath.h"
#include "common/Text.h"
#include "common/UrlPath.h"
#include "platform/MenuBar.h"
#include "policy/MediaPermissionPrompt.h"
#include "policy/NavigationPolicy.h"
#include "common/Translate.h"

namespace vantu::app {

using policy::NavigationDestination;
namespace NavigationPolicy = policy::NavigationPolicy;

namespace {

constexpr auto workspaceLoadTimeout = std::chrono::seconds(45);

platform::Duration workspaceLoadLimit() {
    if (auto own = common::configuration().workspaceLoadTimeout) return *own;
    return workspaceLoadTimeout;
}
constexpr auto editorLoadTimeout = std::chrono::seconds(60);

// Whether a refused address may still be a subframe's, to be judged once the engine says which
// frame it is for: HTTPS without credentials, or a document that needs no network at all.
// Plain HTTP, credentials, mail and telephone addresses and other schemes never get that far.
bool judgedAtResponse(std::string_view url) {
    auto parsed = boost::urls::parse_uri(url);
    if (!parsed) return false;
    const auto scheme = common::Text::asciiLowercase(parsed->scheme());
    if (scheme == "https") return !parsed->has_userinfo();
    return scheme == "data" || scheme == "blob" || scheme == "about";
}

}  // namespace

AppDelegate::AppDelegate(AppServices services) : services_(std::move(services)) {
    errors = ErrorPresenter::create({services_.sheets, services_.desktop});
    editorReview = editors::EditorReview::create({services_.application, services_.loop, services_.sheets});
    if (auto wait = common::configuration().editorAnswerWait) editorReview->answerWait = *wait;
    popups = editors::EditorWindows::create(
        {services_.application, services_.loop, services_.sheets, services_.desktop}, editorReview);
    if (services_.processLauncher)
        agentBridge = bridge::AgentBridgeController::create({services_.loop, *services_.processLauncher,
                                                             services_.desktop, services_.sheets,
                                                             services_.application.menuBar()});
}

void AppDelegate::wireEditorWindows() {
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    popups->workspace = webView;
    popups->mainWindow = window;
    popups->onWebViewCreated = [weak](platform::WebView& view) {
        if (auto self = weak.lock()) self->wireWebView(view);
    };
    popups->onSignIn = [weak](bool registering) {
        if (auto self = weak.lock())
            self->beginSignIn(registering ? signin::SignInMode::signUp : signin::SignInMode::signIn);
    };
    editorReview->onDefaultParent = [weak]() -> std::shared_ptr<platform::Window> {
        auto self = weak.lock();
        return self ? self->keyOrMainWindow() : nullptr;
    };
    editorReview->mainWindow = window;
    editorReview->onPageName = [weak](const platform::WebView& page) -> std::string {
        auto self = weak.lock();
        if (!self) return {};
        if (&page == self->webView.get()) return self->window ? self->window->title() : std::string();
        return self->popups->nameOf(page);
    };
}

std::shared_ptr<platform::Window> AppDelegate::keyOrMainWindow() const {
    auto* key = services_.application.keyWindow();
    if (key && key != window.get())
        if (auto* popup = popups->find(key)) return popup->window;
    return window;
}

void AppDelegate::attach() {
    auto& app = services_.application;
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    app.onFinishLaunching = [weak] {
        if (auto self = weak.lock()) self->applicationDidFinishLaunching();
    };
    app.onReopen = [weak] {
        if (auto self = weak.lock()) self->applicationShouldHandleReopen();
    };
    app.onResignActive = [weak] {
        if (auto self = weak.lock()) self->applicationDidResignActive();
    };
    app.onBecomeActive = [weak] {
        if (auto self = weak.lock()) self->applicationDidBecomeActive();
    };
    app.onShouldTerminate = [weak] {
        auto self = weak.lock();
        return self ? self->applicationShouldTerminate() : platform::TerminateReply::now;
    };
    app.onWillTerminate = [weak] {
        if (auto self = weak.lock()) self->applicationWillTerminate();
    };
}

void AppDelegate::applicationDidFinishLaunching() {
    // The workspace's load starts as soon as its web view can take it, so that the engine's web
    // and network processes start while the window and the shell are built. The page cannot
    // observe the difference: its navigation delegate and bridge script are on the view before
    // the load is asked for, and everything up to the window's presentation runs in this one
    // main-loop dispatch, so the engine's first answer (a navigation decision, a commit, a page
    // message) is handled only once the window and the shell exist.

    // The workspace web view, its navigation delegate and the bridge script.
    platform::WebViewConfiguration configuration;
    configuration.store = platform::WebViewConfiguration::Store::workspace;
    configuration.audioNeedsUserAction = true;
    configuration.videoNeedsUserAction = false;
    configuration.elementFullscreen = true;
    configuration.scriptsOpenWindowsWithoutGesture = false;
    configuration.applicationName = applicationName;
    configuration.userScripts.push_back(
        {editorWindowsScript, platform::UserScript::Injection::documentStart, true});
    webView = services_.application.createWebView(configuration);
    wireWebView(*webView);
    const bool checksForUpdates = services_.updater != nullptr;
    shell::DesktopShell::installBridgeScript(*webView, {checksForUpdates, services_.localFolder != nullptr});

    // The workspace.
    webView->load({NavigationPolicy::landingURL(), platform::CachePolicy::reloadRevalidatingCacheData,
                   workspaceLoadLimit()});

    // The main menu; the studio's items wait for the studio, updates for an updater.
    auto& menu = services_.application.menuBar();
    menu.install(MainMenu::bar());
    menu.setEnabled(MainMenu::action::checkForUpdates, checksForUpdates);
    for (const char* name : MainMenu::browserMenuActions()) menu.setEnabled(name, false);
    menu.setEnabled(MainMenu::action::cancelSignIn, false);
    if (!agentBridge)
        for (const char* name : {MainMenu::action::startAgentBridge, MainMenu::action::stopAgentBridge,
                                 MainMenu::action::agentBridgeStatus})
            menu.setEnabled(name, false);

    // The main window.
    window = services_.application.createWindow({"Vantu", mainWindowSize, mainWindowMinimumSize}, *webView);
    menu.showIn(*window);

    // Failures are told on the main window, and so is any web address no application opened.
    errors->window = window;
    if (services_.opening) {
        std::weak_ptr<ErrorPresenter> weakErrors = errors;
        services_.opening->onNoBrowser = [weakErrors](const std::string& url) {
            if (auto presenter = weakErrors.lock()) presenter->offerAddress(url);
        };
    }

    // Sign-in lives with the main window and the workspace web view it reports to. It offers its
    // own address when no browser opens it, so that the attempt can go on from the copy.
    {
        std::weak_ptr<AppDelegate> weak = weak_from_this();
        signin::SignInFlow::Host host{window, webView,
                                      [weak](const common::Error& error) {
                                          if (auto self = weak.lock()) self->showError(ErrorKind::signIn, error);
                                      },
                                      [weak](const std::string& url) {
                                          auto self = weak.lock();
                                          if (!self) return;
                                          if (self->shell) self->shell->signedIn();
                                          self->load(url);
                                      }};
        host.offerAddress = [weak](const std::string& url, std::function<void(bool)> done) {
            auto self = weak.lock();
            if (!self) return done(false);
            self->errors->offerAddress(url, std::move(done));
        };
        signIn = signin::SignInFlow::create(
            {services_.loop, services_.http, services_.sheets,
             services_.opening ? services_.opening->inner() : services_.desktop,
             services_.application.workspaceCookieStore(), services_.cookieParser},
            std::move(host));
        signIn->onSigningInChange = [weak](bool signingIn) {
            if (auto self = weak.lock())
                self->services_.application.menuBar().setEnabled(MainMenu::action::cancelSignIn, signingIn);
        };
    }
    window->onFullScreenChange = [weak = std::weak_ptr<AppDelegate>(weak_from_this())](bool fullScreen) {
        if (auto self = weak.lock())
            self->services_.application.menuBar().setTitle(MainMenu::action::toggleFullScreen,
                                                           MainMenu::fullScreenTitle(fullScreen));
    };

    // The shell over the window's content; the bridge script is already on the workspace.
    root_ = services_.application.createShellView(*window, *webView);
    shell = shell::DesktopShell::create({services_.loop, services_.settings, services_.sheets,
                                         services_.desktop.reduceMotion(), checksForUpdates, true},
                                        window, webView, root_,
                                        services_.browser, services_.localFolder);

    // Callbacks, each holding this delegate weakly.
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    shell->onStudioChange = [weak](bool studio) {
        auto self = weak.lock();
        if (!self) return;
        auto& menu = self->services_.application.menuBar();
        for (const char* name : MainMenu::browserMenuActions()) menu.setEnabled(name, studio);
        if (!self->agentBridge) return;
        // The bridge runs only for the studio.
        if (!studio) self->agentBridge->studioLeft();
        self->agentBridge->updateBridgeMenu();
    };
    if (agentBridge) {
        agentBridge->window = window;
        agentBridge->canBrowse = [weak] {
            auto self = weak.lock();
            return self && self->shell && self->shell->canBrowse();
        };
        agentBridge->onError = [weak](ErrorKind kind, const common::Error& error) {
            if (auto self = weak.lock()) self->showError(kind, error);
        };
        agentBridge->updateBridgeMenu();
    }
    shell->onCheckUpdates = [weak] {
        auto self = weak.lock();
        if (self && self->updater) self->updater->checkForUpdates();
    };
    shell->setApi(api());

    wireEditorWindows();

    // The window, remembered size, centred, in front. With no dock to bring a hidden window back
    // from, closing it quits, through the quit review.
    window->onCloseRequest = [weak] {
        if (auto self = weak.lock()) self->quit();
        return false;
    };
    window->onResize = [weak](platform::Size size) {
        if (auto self = weak.lock()) self->rememberFrame(size);
    };
    restoreFrame();
    window->center();
    window->present();
    services_.application.activate();

    // The updater, whose first check is a minute away: nothing of it is needed for the first paint.
    updater = std::move(services_.updater);
    if (updater) updater->startAutomaticChecks();
    if (agentBridge) agentBridge->updateBridgeMenu();
}

void AppDelegate::wireWebView(platform::WebView& view) {
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    platform::WebView* raw = &view;
    view.onNavigationAction = [weak, raw](const platform::NavigationAction& action) {
        auto self = weak.lock();
        return self ? self->decideNavigation(*raw, action) : platform::NavigationDecision::cancel;
    };
    view.onNavigationResponse = [weak, raw](const platform::NavigationResponse& response) {
        auto self = weak.lock();
        return self ? self->decideResponse(*raw, response) : platform::ResponseDecision::ignore;
    };
    view.onProvisionalStart = [weak, raw] {
        auto self = weak.lock();
        if (self && self->shell && raw == self->webView.get()) self->shell->startupLoading();
    };
    view.onCommit = [weak, raw] {
        auto self = weak.lock();
        if (self && self->shell && raw == self->webView.get()) self->shell->finishStartup();
    };
    view.onFinish = [weak, raw] {
        auto self = weak.lock();
        if (!self) return;
        if (raw != self->webView.get()) return self->popups->loadFinished(*raw);
        if (self->shell) self->shell->finishStartup();
    };
    view.onCreateWebView = [weak, raw](const platform::NavigationAction& action) -> std::shared_ptr<platform::WebView> {
        auto self = weak.lock();
        return self ? self->createWebView(*raw, action) : nullptr;
    };
    view.onFail = [weak, raw](const common::Error& error, const std::string&) {
        if (auto self = weak.lock()) self->navigationFailed(*raw, error);
    };
    view.onContentProcessTerminated = [weak, raw] {
        if (auto self = weak.lock()) self->contentProcessTerminated(*raw);
    };
    view.onScriptDialog = [weak, raw](const platform::ScriptDialog& dialog,
                                      std::function<void(platform::ScriptDialogAnswer)> answer) {
        auto self = weak.lock();
        if (!self) return answer({});
        self->runScriptDialog(*raw, dialog, std::move(answer));
    };
    view.onMediaPermissionRequest = [weak, raw](const platform::MediaPermissionRequest& request,
                                                std::function<void(platform::PermissionDecision)> answer) {
        auto self = weak.lock();
        if (!self) return answer(platform::PermissionDecision::deny);
        self->askForMedia(*raw, request, std::move(answer));
    };
    view.onMediaRequestTagged = [weak](const platform::MediaPermissionRequest& request) {
        auto self = weak.lock();
        return self && self->mediaPermission(request) != platform::PermissionDecision::deny;
    };
    view.onFileChooser = [weak, raw](const platform::FileChooserRequest& request,
                                     std::function<void(std::optional<std::vector<std::string>>)> answer) {
        auto self = weak.lock();
        if (!self) return answer(std::nullopt);
        platform::Desktop::OpenOptions options;
        options.allowsMultipleSelection = request.allowsMultipleSelection;
        options.canChooseDirectories = request.allowsDirectories;
        options.canChooseFiles = true;
        self->services_.desktop.chooseFiles(self->sheetWindowFor(*raw), options, std::move(answer));
    };
    view.onUserInput = [weak, raw] {
        auto self = weak.lock();
        if (!self) return;
        ++self->userInputs_;
        self->outsideOpens_.personInput();
        if (raw == self->webView.get() && self->services_.localFolder) self->services_.localFolder->personInput();
    };
    view.onClose = [weak, raw] {
        auto self = weak.lock();
        if (!self) return;
        // As if its close button were pressed, so the window's close review applies.
        if (auto* host = raw->window()) host->performClose();
    };
    view.onDownloadStarted = [weak, raw](std::shared_ptr<platform::Download> download) {
        auto self = weak.lock();
        if (!self) return download->cancel();
        self->adoptDownload(*raw, *download);
    };
}

void AppDelegate::adoptDownload(platform::WebView& view, platform::Download& download) {
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    platform::WebView* raw = &view;
    // A save panel the user cancelled ends the download silently: the engine reports that end
    // as a failure, which is not one.
    auto declined = std::make_shared<bool>(false);
    download.onDecideDestination = [weak, raw, declined](const std::string& suggested,
                                                         std::function<void(std::optional<std::string>)> answer) {
        auto self = weak.lock();
        if (!self) {
            *declined = true;
            return answer(std::nullopt);
        }
        // Only the last path component is proposed, so a suggested name never picks a folder.
        const std::string name(common::FilePath::lastComponent(suggested));
        platform::Window* parent = self->sheetWindowFor(*raw);
        auto chosen = [declined, answer = std::move(answer)](std::optional<std::string> path) {
            if (!path) *declined = true;
            answer(std::move(path));
        };
        platform::Desktop::SaveOptions options{name, true};
        options.folder = self->services_.desktop.saveFolder(platform::Desktop::UserFolder::downloads);
        self->services_.desktop.chooseSaveLocation(parent, options, std::move(chosen));
    };
    download.onFailed = [weak, declined](const common::Error& error) {
        auto self = weak.lock();
        if (self && !*declined) self->showError(ErrorKind::download, error);
    };
}

platform::Window* AppDelegate::sheetWindowFor(platform::WebView& view) {
    if (auto* w = view.window()) return w;
    return window.get();
}

void AppDelegate::restoreFrame() {
    auto stored = services_.settings.text(frameAutosaveName);
    if (!stored) return;
    double width = 0, height = 0;
    if (std::sscanf(stored->c_str(), "%lfx%lf", &width, &height) != 2) return;
    width = std::max(width, mainWindowMinimumSize.width);
    height = std::max(height, mainWindowMinimumSize.height);
    window->setContentSize({width, height});
}

void AppDelegate::rememberFrame(platform::Size size) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0fx%.0f", size.width, size.height);
    services_.settings.setText(frameAutosaveName, text);
}

void AppDelegate::applicationShouldHandleReopen() {
    if (window) window->present();
}

void AppDelegate::applicationDidResignActive() { wasInactive = true; }

void AppDelegate::applicationDidBecomeActive() {
    if (wasInactive && updater) updater->checkInBackground();
    wasInactive = false;
}

platform::TerminateReply AppDelegate::applicationShouldTerminate() {
    editors::EditorReview::Pages pages;
    if (webView) pages.push_back(webView);
    for (auto& page : popups->pages()) pages.push_back(page);
    return editorReview->applicationShouldTerminate(std::move(pages));
}

void AppDelegate::applicationWillTerminate() {
    if (agentBridge) agentBridge->parentWillExit();
}

void AppDelegate::load(const std::string& url) {
    if (window) window->present();
    webView->load({url, platform::CachePolicy::reloadRevalidatingCacheData, workspaceLoadLimit()});
}

platform::WebView* AppDelegate::focusedWebView() const {
    auto* key = services_.application.keyWindow();
    if (!key || key == window.get()) return webView.get();
    if (auto* popup = popups->find(key); popup && popup->webView) return popup->webView.get();
    return webView.get();
}

void AppDelegate::reload() {
    auto* key = services_.application.keyWindow();
    if (key == window.get() && shell && shell->showingBrowser()) {
        shell->reload();
        return;
    }
    auto* focused = focusedWebView();
    if (!focused || editorReview->editorReviewInFlight()) return;
    // Before the workspace's first page there is nothing to reload and no work to review: a first
    // load that failed is tried again, under the cover.
    if (focused == webView.get() && shell && shell->startupPending()) {
        load(NavigationPolicy::landingURL());
        return;
    }
    std::shared_ptr<platform::WebView> view = webView;
    if (auto* popup = popups->find(key); popup && popup->webView.get() == focused) view = popup->webView;
    std::weak_ptr<platform::WebView> weakView = view;
    editorReview->reviewEditors({weakView}, editors::EditorReview::reloadPurpose, keyOrMainWindow(),
                                [weakView](bool approved) {
                                    auto view = weakView.lock();
                                    if (approved && view) view->reloadFromOrigin();
                                });
}

void AppDelegate::zoomIn() {
    auto* view = focusedWebView();
    if (view && view != webView.get()) return view->setPageZoom(std::min(view->pageZoom() + 0.1, 2.0));
    if (shell) shell->zoom(0.1);
}

void AppDelegate::zoomOut() {
    auto* view = focusedWebView();
    if (view && view != webView.get()) return view->setPageZoom(std::max(view->pageZoom() - 0.1, 0.6));
    if (shell) shell->zoom(-0.1);
}

void AppDelegate::actualSize() {
    auto* view = focusedWebView();
    if (view && view != webView.get()) return view->setPageZoom(1.0);
    if (shell) shell->resetZoom();
}

void AppDelegate::closeSurface() {
    auto* key = services_.application.keyWindow();
    if (key && key != window.get())
        if (auto* popup = popups->find(key)) return popup->window->performClose();
    if (shell) shell->closeTabOrWindow();
}

void AppDelegate::openSettings() {
    if (shell) shell->openSettings();
}

void AppDelegate::toggleFullScreen() {
    platform::Window* target = window.get();
    if (auto* key = services_.application.keyWindow(); key && key != window.get())
        if (auto* popup = popups->find(key)) target = popup->window.get();
    if (target) target->setFullScreen(!target->isFullScreen());
}

void AppDelegate::newBrowserTab() {
    if (shell) shell->newBrowserTab();
}

void AppDelegate::focusBrowser() {
    if (shell) shell->focusAddress();
}

void AppDelegate::about() {
    platform::AboutInfo info;
    info.name = "Vantu";
    info.version = services_.version && !services_.version->empty() ? *services_.version : "1.0.0";
    info.credits =
        text::tr("Your creative workspace for the Linux desktop.\nPublished Vantu changes appear on launch or reload.");
    services_.application.showAbout(info);
}

void AppDelegate::checkForUpdates() {
    if (updater) updater->checkForUpdates();
}

void AppDelegate::startAgentBridge() {
    if (agentBridge) agentBridge->startAgentBridge();
}

void AppDelegate::stopAgentBridge() {
    if (agentBridge) agentBridge->stopAgentBridge();
}

void AppDelegate::quit() { services_.application.terminate(); }

void AppDelegate::beginSignIn(signin::SignInMode mode) {
    if (signIn) signIn->begin(mode);
}

void AppDelegate::cancelSignIn() {
    if (signIn) signIn->cancel();
}

void AppDelegate::finishSignIn() {
    if (signIn) signIn->finish();
}

browser::Api AppDelegate::api() {
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    return [weak](const std::string& path, const std::string& method, const std::optional<std::string>& body,
                  const browser::ApiContent& content, std::function<void(browser::ApiResult)> done) {
        auto self = weak.lock();
        if (!self) return done(common::URLError::cancelled());
        self->workspaceRequest(path, method, body, content, std::move(done));
    };
}

void AppDelegate::workspaceRequest(const std::string& path, const std::string& method,
                                   const std::optional<std::string>& body, const browser::ApiContent& content,
                                   std::function<void(browser::ApiResult)> done) {
    app::workspaceRequest({services_.http, services_.application.workspaceCookieStore(), services_.loop}, path,
                          method, body, content, std::move(done));
}

// Which frame navigates.
//
// The engine (WebKitGTK 2.50) does not say at the action stage whether the main frame or a
// subframe navigates; a newer one that does fills `targetIsMainFrame`, and then the action
// stage alone decides, exactly as the rules say. Until then the decision is split in three:
//
// - At the action stage every address gets the rules that hold for any frame: no URL, the
//   default browser after a link click, downloads, and refusals of anything that would reach the
//   network unencrypted or with credentials in the address, or that the engine cannot show (plain
//   HTTP, mail and telephone by script, file and other schemes). A subframe getting these is the
//   price: a link clicked inside an iframe that leads outside opens in the default browser, and an
//   iframe cannot load plain HTTP (which the engine blocks in an HTTPS page anyway).
// - What only the workspace's own main frame may do, redirect the workspace (the production root,
//   sign-out) or start sign-in, is let through, and so are a refused HTTPS address (an outside
//   site, or a production address the rules keep from scripts) and data:, blob: and about:
//   documents. The web process stops a subframe's request for the redirect and sign-in addresses
//   before it leaves (NavigationPolicy::subframeMayRequest), so such a frame load fails inside its
//   frame and the server never sees it.
// - At the response stage the engine tells a main-frame document apart. A main-frame document
//   that redirects or starts sign-in is ignored and its rule applied; one that the rules do not
//   keep inside the application is ignored too, which keeps the current page and its script
//   state; a subframe's document loads.
//
// What reaches the network before such a refusal: the main frame's request itself, sent to the
// outside server with that site's cookies from the workspace's data store (those kept for
// top-level navigations included) and a form submission's body, and the response's headers and
// perhaps the start of its body coming back. Nothing of it is shown or run. No plain HTTP request
// and no address with credentials is ever sent. The same holds for the main frame's own request
// for a redirect or sign-in address: the server (or the sign-in provider) answers it as a browser's,
// sign-out included, before the application loads its own address instead.
platform::NavigationDecision AppDelegate::decideNavigation(platform::WebView& view,
                                                           const platform::NavigationAction& action) {
    using platform::NavigationDecision;
    if (&view == webView.get()) ++workspaceNavigationsDecided_;
    if (action.url.empty()) return NavigationDecision::cancel;
    if (action.targetIsMainFrame == false) return NavigationDecision::allow;
    const bool mainFrame = action.targetIsMainFrame.value_or(false);

    if (auto redirect = NavigationPolicy::desktopRedirect(action.url)) {
        if (!mainFrame) return NavigationDecision::allow;
        replaceMainFrame(view, *redirect);
        return NavigationDecision::cancel;
    }

    // A script's click on a link is reported as a link activation too, but without a gesture.
    const bool userInitiated = action.type == platform::NavigationType::linkActivated && action.userGesture;
    switch (NavigationPolicy::destination(action.url, userInitiated)) {
    case NavigationDestination::insideApp:
        return action.shouldPerformDownload ? NavigationDecision::download : NavigationDecision::allow;
    case NavigationDestination::authentication:
        if (!mainFrame) return NavigationDecision::allow;
        beginSignIn(signin::modeFor(action.url));
        return NavigationDecision::cancel;
    case NavigationDestination::systemBrowser:
        // One person's click opens one outside address: a click handler that clicks more links
        // in the same gesture opens nothing more.
        if (outsideOpens_.spend()) services_.desktop.openURL(action.url);
        return NavigationDecision::cancel;
    case NavigationDestination::blocked:
        if (!action.targetIsMainFrame.has_value() && judgedAtResponse(action.url)) return NavigationDecision::allow;
        return NavigationDecision::cancel;
    }
    return NavigationDecision::cancel;
}

// A redirect replaces the view's page with a load of the application's own, where the page's
// unsaved work would be lost without its word: the review asks first. An editor window keeps its
// redirects; every other view's go to the workspace.
void AppDelegate::replaceMainFrame(platform::WebView& view, const std::string& url) {
    std::shared_ptr<platform::WebView> target = webView;
    std::shared_ptr<platform::Window> parent = window;
    auto* host = view.window();
    const bool inEditor = host && popups->isEditorWindow(host);
    if (inEditor) {
        const auto* popup = popups->find(host);
        if (!popup) return;
        target = popup->webView;
        parent = popup->window;
    }
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    std::weak_ptr<platform::WebView> weakTarget = target;
    std::weak_ptr<platform::Window> weakParent = parent;
    // Deferred: asking the page or loading from inside the engine's decision would re-enter it.
    services_.loop.post([weak, weakTarget, weakParent, url, inEditor] {
        auto self = weak.lock();
        if (!self) return;
        self->editorReview->reviewEditors(
            {weakTarget}, editors::EditorReview::leavePurpose, weakParent.lock(),
            [weak, weakTarget, url, inEditor](bool approved) {
                auto self = weak.lock();
                auto target = weakTarget.lock();
                if (!approved || !self || !target) return;
                if (!inEditor) return self->load(url);
                target->load({url, platform::CachePolicy::protocolDefault, editorLoadTimeout});
            });
    });
}

// The engine asks for a new window only when a gesture opened it (scripts cannot open windows by
// themselves), which is why every request counts as the user's. One click handler can still call
// window.open in a loop: the person's input answers the first request that shows something, and
// the rest are refused until the next input.
std::shared_ptr<platform::WebView> AppDelegate::createWebView(platform::WebView& opener,
                                                              const platform::NavigationAction& action) {
    if (userInputs_ == inputSpentOnNewWindow_) return nullptr;
    // An outside address goes to the default browser, which the same input may have reached by a
    // link already.
    if (NavigationPolicy::destination(action.url, true) == NavigationDestination::systemBrowser &&
        !outsideOpens_.spend())
        return nullptr;
    const auto answered = popups->answeredRequests();
    auto view = popups->createWebView(opener, action);
    if (popups->answeredRequests() != answered) inputSpentOnNewWindow_ = userInputs_;
    return view;
}

platform::ResponseDecision AppDelegate::decideResponse(platform::WebView& view,
                                                       const platform::NavigationResponse& response) {
    // Ignoring keeps the page the main frame shows. Only the main frame's document redirects or
    // starts sign-in; the web process has already refused a subframe's request for those addresses.
    if (response.isMainFrameDocument) {
        if (auto redirect = NavigationPolicy::desktopRedirect(response.url)) {
            replaceMainFrame(view, *redirect);
            return platform::ResponseDecision::ignore;
        }
        switch (NavigationPolicy::destination(response.url, false)) {
        case NavigationDestination::insideApp: break;
        case NavigationDestination::authentication:
            beginSignIn(signin::modeFor(response.url));
            return platform::ResponseDecision::ignore;
        case NavigationDestination::systemBrowser:
        case NavigationDestination::blocked: return platform::ResponseDecision::ignore;
        }
    }
    return response.canShowMimeType ? platform::ResponseDecision::allow : platform::ResponseDecision::download;
}

void AppDelegate::navigationFailed(platform::WebView& view, const common::Error& error) {
    if (&view == webView.get() && error.kind != common::ErrorKind::cancelled && shell) shell->startupFailed();
    showError(error);
}

void AppDelegate::showError(ErrorKind kind, const common::Error& error) {
    if (error.kind == common::ErrorKind::cancelled) return;
    if (error.kind == common::ErrorKind::loadInterrupted) return;
    if (!window) return;
    errors->present(kind, error);
}

void AppDelegate::contentProcessTerminated(platform::WebView& view) {
    if (!window) return;
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    platform::WebView* raw = &view;
    services_.sheets.present(
        *window,
        {text::tr("Reload Vantu"), text::tr("The workspace stopped responding. Your saved work stays on Vantu."),
         {text::tr("Reload"), text::tr("Cancel")},
         std::nullopt},
        [weak, raw](platform::AlertResponse response) {
            auto self = weak.lock();
            if (!self || response.button != 0) return;
            // The view may have gone with its window while the sheet was up.
            if (raw == self->webView.get()) return raw->reloadFromOrigin();
            if (self->popups->find(raw)) raw->reloadFromOrigin();
        });
}

void AppDelegate::runScriptDialog(platform::WebView& view, const platform::ScriptDialog& dialog,
                                  std::function<void(platform::ScriptDialogAnswer)> answer) {
    platform::Window* parent = sheetWindowFor(view);
    // Without a window to ask on, the page gets the cancelled answer at once instead of waiting.
    if (!parent) return answer({});
    platform::Alert alert;
    alert.message = "Vantu";
    // A page's text is laid out whole by the dialog: a message of megabytes would hold the
    // application up, so only as much as a dialog can show is kept.
    alert.informativeText = browser::BrowserDelegatePolicy::prefixCharacters(
        dialog.message, browser::BrowserDelegatePolicy::longestDialogText);
    if (dialog.kind == platform::ScriptDialogKind::alert) {
        alert.buttons = {text::tr("OK")};
    } else {
        alert.buttons = {text::tr("Continue"), text::tr("Cancel")};
    }
    if (dialog.kind == platform::ScriptDialogKind::prompt) {
        alert.field = platform::AccessoryField{dialog.defaultText};
        alert.field->accessibilityLabel = browser::BrowserDelegatePolicy::promptFieldLabel(dialog.message);
    }
    const auto kind = dialog.kind;
    services_.sheets.present(*parent, alert, [kind, answer](platform::AlertResponse response) {
        platform::ScriptDialogAnswer result;
        result.confirmed = response.button == 0;
        // A prompt that was not continued answers nothing, not its default text.
        if (kind == platform::ScriptDialogKind::prompt && result.confirmed) result.text = response.fieldText;
        answer(result);
    });
}

void AppDelegate::askForMedia(platform::WebView& view, const platform::MediaPermissionRequest& request,
                              std::function<void(platform::PermissionDecision)> answer) {
    const auto decision = mediaPermission(request);
    platform::Window* parent = sheetWindowFor(view);
    if (decision != platform::PermissionDecision::prompt || !parent)
        return answer(decision == platform::PermissionDecision::grant ? decision : platform::PermissionDecision::deny);
    services_.sheets.present(*parent, policy::MediaPermissionPrompt::alert(request, view.url()),
                             [answer = std::move(answer)](platform::AlertResponse response) {
                                 answer(policy::MediaPermissionPrompt::decision(response));
                             });
}

platform::PermissionDecision AppDelegate::mediaPermission(const platform::MediaPermissionRequest& request) const {
    if (!request.frame || !request.frame->isMainFrame) return platform::PermissionDecision::deny;
    const auto& frame = *request.frame;
    const int port = frame.port == 0 ? 443 : frame.port;
    const auto origin = frame.protocol + "://" + frame.host + ":" + std::to_string(port);
    return NavigationPolicy::isProduction(origin) ? platform::PermissionDecision::prompt
                                                  : platform::PermissionDecision::deny;
}

}  // namespace vantu::app
