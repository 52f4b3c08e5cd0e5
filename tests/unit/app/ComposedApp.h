#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/CommandRouter.h"
#include "app/ErrorPresenter.h"
#include "app/Lifecycle.h"
#include "app/WorkspaceNavigation.h"
#include "app/WorkspaceWindow.h"
#include "agent/AgentBridgeController.h"
#include "app/MainMenu.h"
#include "capture/CaptureLink.h"
#include "page/PageEvents.h"
#include "platform/FileSystem.h"
#include "workspace/Backend.h"
#include "browser/BrowserPanel.h"
#include "common/Configuration.h"
#include "editors/EditorReview.h"
#include "editors/EditorWindows.h"
#include "folder/LocalFolder.h"
#include "platform/Application.h"
#include "platform/CookieParser.h"
#include "platform/Desktop.h"
#include "platform/HttpClient.h"
#include "platform/MainLoop.h"
#include "platform/ProcessLauncher.h"
#include "platform/SettingsStore.h"
#include "platform/SheetPresenter.h"
#include "platform/Updater.h"
#include "shell/DesktopShell.h"
#include "signin/SignInFlow.h"

namespace vantu::app::test {

// The application's objects on fakes, built and launched as the composition root builds and
// launches them.
class ComposedApp {
public:
    struct Services {
        platform::Application& application;
        platform::MainLoop& loop;
        platform::SettingsStore& settings;
        platform::SheetPresenter& sheets;
        platform::Desktop& desktop;
        platform::HttpClient& http;
        std::optional<std::string> version;
        std::unique_ptr<platform::Updater> updater;
        std::shared_ptr<browser::BrowserPanel> browser;
        std::shared_ptr<folder::LocalFolder> localFolder;
        const platform::CookieParser* cookieParser = nullptr;
        // None offers no bridge.
        platform::ProcessLauncher* processLauncher = nullptr;
        // The desktop above as the whole application shares it; none offers no refused address.
        OpeningDesktop* opening = nullptr;
        // What the agent bridge asks of the files chosen for it; none offers no bridge.
        const platform::FileSystem* fileSystem = nullptr;
        std::shared_ptr<capture::CaptureLink> captures = nullptr;
        std::shared_ptr<workspace::Backend> backend = nullptr;
    };

    explicit ComposedApp(Services services) : services_(std::move(services)) {
        auto& s = services_;
        errors = ErrorPresenter::create({s.sheets, s.desktop});
        review = editors::EditorReview::create({s.application, s.loop, s.sheets});
        if (auto wait = common::configuration().editorAnswerWait) review->answerWait = *wait;
        popups = editors::EditorWindows::create({s.application, s.loop, s.sheets, s.desktop}, review);
        if (s.processLauncher && s.fileSystem)
            bridge = agent::AgentBridgeController::create(
                {s.loop, *s.processLauncher, *s.fileSystem, s.desktop, s.sheets, s.application.menuBar(),
                 {MainMenu::action::startAgentBridge, MainMenu::action::stopAgentBridge,
                  MainMenu::action::agentBridgeStatus}});
        workspace = WorkspaceWindow::create({s.application, s.loop, s.settings, s.http});
        navigation = WorkspaceNavigation::create({s.loop, s.sheets, s.desktop},
                                                 {workspace, popups, review, errors, s.localFolder});
        router = CommandRouter::create({s.application, s.version, s.updater.get()}, {workspace, popups, review, bridge});
        lifecycle = Lifecycle::create({s.application, s.updater.get()}, {workspace, popups, review, bridge});
        s.application.onStartup = [this] { launch(); };
        lifecycle->attach();
    }

    std::shared_ptr<ErrorPresenter> errors;
    std::shared_ptr<editors::EditorReview> review;
    std::shared_ptr<editors::EditorWindows> popups;
    std::shared_ptr<agent::AgentBridgeController> bridge;
    std::shared_ptr<WorkspaceWindow> workspace;
    std::shared_ptr<WorkspaceNavigation> navigation;
    std::shared_ptr<CommandRouter> router;
    std::shared_ptr<Lifecycle> lifecycle;
    std::shared_ptr<page::PageEvents> pageEvents;
    std::shared_ptr<signin::SignInFlow> signIn;
    std::shared_ptr<shell::DesktopShell> shell;

private:
    void launch() {
        auto& s = services_;
        platform::Updater* updates = s.updater.get();
        const bool checksForUpdates = updates != nullptr;
        auto& view = workspace->createView();
        navigation->wire(view);
        pageEvents = std::make_shared<page::PageEvents>(workspace->webView());
        pageEvents->installBridge({checksForUpdates, s.localFolder != nullptr});
        workspace->loadLanding();

        router->installMenu();
        auto& window = workspace->createWindow();
        router->showMenuIn(window);

        std::weak_ptr<ErrorPresenter> weakErrors = errors;
        errors->window = workspace->window();
        if (s.opening)
            s.opening->onNoBrowser = [weakErrors](const std::string& url) {
                if (auto presenter = weakErrors.lock()) presenter->offerAddress(url);
            };

        std::weak_ptr<WorkspaceWindow> weakWorkspace = workspace;
        std::weak_ptr<CommandRouter> weakRouter = router;
        signin::SignInFlow::Host host{workspace->window(), pageEvents,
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
        signIn = signin::SignInFlow::create({s.loop, s.http, s.sheets, s.opening ? s.opening->inner() : s.desktop,
                                             s.application.workspaceCookieStore(), s.cookieParser, s.backend.get()},
                                            std::move(host));
        navigation->signIn = signIn;
        router->signIn = signIn;
        signIn->onSigningInChange = [weakRouter](bool signingIn) {
            if (auto owner = weakRouter.lock()) owner->signingInChanged(signingIn);
        };
        window.onFullScreenChange = [weakRouter](bool fullScreen) {
            if (auto owner = weakRouter.lock()) owner->fullScreenChanged(fullScreen);
        };

        shell = shell::DesktopShell::create({s.loop, s.settings, s.sheets, s.desktop.reduceMotion(), checksForUpdates, true,
                                             pageEvents},
                                            workspace->window(), workspace->webView(), workspace->createShellView(),
                                            s.browser, s.localFolder, s.captures);
        workspace->shell = shell;
        router->shell = shell;
        std::weak_ptr<shell::DesktopShell> weakShell = shell;
        shell->onStudioChange = [weakRouter](bool studio) {
            if (auto owner = weakRouter.lock()) owner->studioChanged(studio);
        };
        if (bridge) {
            bridge->window = workspace->window();
            bridge->canBrowse = [weakShell] {
                auto owner = weakShell.lock();
                return owner && owner->canBrowse();
            };
            bridge->onError = [weakErrors](ErrorKind kind, const common::Error& error) {
                if (auto presenter = weakErrors.lock()) presenter->report(kind, error);
            };
            bridge->updateBridgeMenu();
        }
        shell->onCheckUpdates = [updates] {
            if (updates) updates->checkForUpdates();
        };

        std::weak_ptr<WorkspaceNavigation> weakNavigation = navigation;
        std::weak_ptr<signin::SignInFlow> weakSignIn = signIn;
        std::weak_ptr<editors::EditorWindows> weakPopups = popups;
        popups->workspace = workspace->webView();
        popups->mainWindow = workspace->window();
        popups->onWebViewCreated = [weakNavigation](platform::WebView& created) {
            if (auto owner = weakNavigation.lock()) owner->wire(created);
        };
        popups->onSignIn = [weakSignIn](bool registering) {
            if (auto flow = weakSignIn.lock())
                flow->begin(registering ? signin::SignInMode::signUp : signin::SignInMode::signIn);
        };
        review->onDefaultParent = [weakRouter]() -> std::shared_ptr<platform::Window> {
            auto owner = weakRouter.lock();
            return owner ? owner->frontWindow() : nullptr;
        };
        review->mainWindow = workspace->window();
        review->onPageName = [weakWorkspace, weakPopups](const platform::WebView& page) -> std::string {
            auto owner = weakWorkspace.lock();
            auto windows = weakPopups.lock();
            return owner && windows ? owner->nameOf(page, *windows) : std::string();
        };

        workspace->show();
        if (updates) updates->startAutomaticChecks();
        if (bridge) bridge->updateBridgeMenu();
    }

    Services services_;
};

}  // namespace vantu::app::test
