#pragma once

#include <functional>
#include <memory>

#include "agent/AgentBridgeController.h"
#include "app/CommandRouter.h"
#include "app/ErrorPresenter.h"
#include "app/WorkspaceNavigation.h"
#include "app/WorkspaceWindow.h"
#include "browser/BrowserPanel.h"
#include "capture/CaptureLink.h"
#include "editors/EditorReview.h"
#include "editors/EditorWindows.h"
#include "folder/LocalFolder.h"
#include "page/PageEvents.h"
#include "platform/Application.h"
#include "platform/CookieParser.h"
#include "platform/Desktop.h"
#include "platform/HttpClient.h"
#include "platform/MainLoop.h"
#include "platform/SettingsStore.h"
#include "platform/SheetPresenter.h"
#include "platform/Updater.h"
#include "shell/DesktopShell.h"
#include "signin/SignInFlow.h"
#include "workspace/Backend.h"

namespace vantu::app {

// What the launch wires: the system's services and the long-lived objects the composition root
// built before the application ran.
struct LaunchServices {
    platform::Application& application;
    platform::MainLoop& loop;
    platform::SettingsStore& settings;
    platform::SheetPresenter& sheets;
    // The desktop every part opens addresses through.
    platform::Desktop& desktop;
    // The same desktop as it tells of an address no browser opened; none tells of none, and sign-in
    // then opens through `desktop`.
    OpeningDesktop* opening;
    platform::HttpClient& http;
    const platform::CookieParser* cookieParser;
    platform::Updater* updater;
    std::shared_ptr<browser::BrowserPanel> browser;
    std::shared_ptr<folder::LocalFolder> localFolder;
    std::shared_ptr<capture::CaptureLink> captures;
    std::shared_ptr<workspace::Backend> backend;
    // Told the name of each start-up step as it ends, for the start-up's measurement.
    std::function<void(const char*)> onStep = nullptr;
};

struct LaunchPeers {
    std::shared_ptr<ErrorPresenter> errors;
    std::shared_ptr<editors::EditorReview> review;
    std::shared_ptr<editors::EditorWindows> popups;
    // None offers no bridge.
    std::shared_ptr<agent::AgentBridgeController> agentBridge;
    std::shared_ptr<WorkspaceWindow> workspace;
    std::shared_ptr<WorkspaceNavigation> navigation;
    std::shared_ptr<CommandRouter> router;
};

// What the launch makes, with the main window and the workspace web view.
struct Launched {
    std::shared_ptr<page::PageEvents> pageEvents;
    std::shared_ptr<signin::SignInFlow> signIn;
    std::shared_ptr<shell::DesktopShell> shell;
};

// The application's start-up, run once the toolkit is up: the workspace's view and load, the main
// window, sign-in and the shell, and the callbacks that tie them to the parts built before.
Launched launch(const LaunchServices& s, const LaunchPeers& p);

}  // namespace vantu::app
