/*
 * Builds the application's objects on the platform services a test hands in. The constructor
 * creates them in the order they depend on each other and installs launch() as the startup
 * callback, so nothing launches until that callback runs. launch() then passes services and
 * objects to app::launch and keeps the three objects it returns. Tests reach the objects through
 * the public members, while the services stay private.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "agent/AgentBridgeController.h"
#include "app/CommandRouter.h"
#include "app/ErrorPresenter.h"
#include "app/Launch.h"
#include "app/Lifecycle.h"
#include "app/MainMenu.h"
#include "app/WorkspaceNavigation.h"
#include "app/WorkspaceWindow.h"
#include "browser/BrowserPanel.h"
#include "capture/CaptureLink.h"
#include "common/Configuration.h"
#include "editors/EditorReview.h"
#include "editors/EditorWindows.h"
#include "folder/LocalFolder.h"
#include "page/PageEvents.h"
#include "platform/Application.h"
#include "platform/CookieParser.h"
#include "platform/Desktop.h"
#include "platform/FileSystem.h"
#include "platform/HttpClient.h"
#include "platform/MainLoop.h"
#include "platform/ProcessLauncher.h"
#include "platform/SettingsStore.h"
#include "platform/SheetPresenter.h"
#include "platform/Updater.h"
#include "shell/DesktopShell.h"
#include "signin/SignInFlow.h"
#include "workspace/Backend.h"

namespace vantu::app::test {

// The application's objects on fakes, built and launched as the composition root builds and
// launches them.
class ComposedApp {
public:
    // References and raw pointers are borrowed, so the test must keep what they refer to alive for
    // as long as this object uses it. Only the updater is solely owned here; others get its raw
    // pointer. Tests fill the first fields by position, so their order matters.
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

    // The updater's unique_ptr makes Services move-only, so callers move it in. Everything below
    // reads services_, because the parameter has been moved from.
    explicit ComposedApp(Services services) : services_(std::move(services)) {
        auto& s = services_;
        errors = ErrorPresenter::create({s.sheets, s.desktop});
        review = editors::EditorReview::create({s.application, s.loop, s.sheets});
        // Read once, during construction: a test that wants another wait must install its
        // configuration before building this object.
        if (auto wait = common::configuration().editorAnswerWait) review->answerWait = *wait;
        popups = editors::EditorWindows::create({s.application, s.loop, s.sheets, s.desktop}, review);
        // Takes both services. With either one absent, bridge stays null and is passed on as null
        // to the router, the lifecycle and the launch.
        if (s.processLauncher && s.fileSystem)
            bridge = agent::AgentBridgeController::create(
                {s.loop,
                 *s.processLauncher,
                 *s.fileSystem,
                 s.desktop,
                 s.sheets,
                 s.application.menuBar(),
                 {MainMenu::action::startAgentBridge, MainMenu::action::stopAgentBridge,
                  MainMenu::action::agentBridgeStatus}});
        // Must come before the navigation, router and lifecycle, which are handed the pointers as
        // they stand at that moment; one built earlier would be given a null workspace.
        workspace = WorkspaceWindow::create({s.application, s.loop, s.settings, s.http});
        navigation = WorkspaceNavigation::create({s.loop, s.sheets, s.desktop},
                                                 {workspace, popups, review, errors, s.localFolder});
        router =
            CommandRouter::create({s.application, s.version, s.updater.get()}, {workspace, popups, review, bridge});
        lifecycle = Lifecycle::create({s.application, s.updater.get()}, {workspace, popups, review, bridge});
        // The callback keeps this object's address, so the object must not be moved afterwards and
        // must exist whenever startup runs.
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
    // This and the next two stay null until launch() has run, so tests may use them only after
    // startup.
    std::shared_ptr<page::PageEvents> pageEvents;
    std::shared_ptr<signin::SignInFlow> signIn;
    std::shared_ptr<shell::DesktopShell> shell;

private:
    void launch() {
        auto& s = services_;
        // The optional services go in as given, null where the test left them out. The lifecycle
        // is not passed, since it was already attached in the constructor.
        auto launched = app::launch({s.application, s.loop, s.settings, s.sheets, s.desktop, s.opening, s.http,
                                     s.cookieParser, s.updater.get(), s.browser, s.localFolder, s.captures, s.backend},
                                    {errors, review, popups, bridge, workspace, navigation, router});
        pageEvents = launched.pageEvents;
        signIn = launched.signIn;
        shell = launched.shell;
    }

    Services services_;
};

}  // namespace vantu::app::test
