#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/WindowPeers.h"
#include "platform/Application.h"
#include "platform/Updater.h"
#include "platform/WebView.h"
#include "platform/Window.h"
#include "shell/DesktopShell.h"
#include "signin/SignInFlow.h"

namespace vantu::app {

// The application's commands, from the menu or a key: each action with its keys, the window in
// front it acts on, and the menu's state as the workspace changes.
class CommandRouter : public std::enable_shared_from_this<CommandRouter> {
public:
    struct Services {
        platform::Application& application;
        // The application's version from the build; none when unknown.
        std::optional<std::string> version;
        // None when the build has no updater.
        platform::Updater* updater = nullptr;
    };
    using Peers = WindowPeers;

    // One application action.
    struct Command {
        const char* action;
        // The key the menu shows and binds, in the menu's notation (platform::MenuBarItem).
        std::optional<std::string> key;
        // Further keys in the toolkit's accelerator notation, bound with the menu's.
        std::vector<std::string> moreKeys;
        // What runs it; none for an action the menu bar or the focused view answers itself, and
        // for the bridge's status line, which exists only to be shown disabled.
        void (CommandRouter::*run)() = nullptr;
        // Whether the application installs the action; the menu bar installs the rest.
        bool installed = true;
    };
    // Every action, once.
    static const std::vector<Command>& commands();
    // The menu key of `action`, if it has one.
    static std::optional<std::string> keyOf(std::string_view action);

    static std::shared_ptr<CommandRouter> create(Services services, Peers peers);

    // Runs `action`; an action without a command does nothing.
    void run(std::string_view action);

    void reload();
    void zoomIn();
    void zoomOut();
    void actualSize();
    void closeSurface();
    void openSettings();
    // Full screen for the window in front, the main window when none of the application's is.
    void toggleFullScreen();
    void newBrowserTab();
    void focusBrowser();
    void about();
    void checkForUpdates();
    // The "Agent bridge" submenu's commands.
    void startAgentBridge();
    void stopAgentBridge();
    // Asks to quit; the quit gate may hold it back.
    void quit();
    void cancelSignIn();

    // The web view that Reload and Zoom act on.
    platform::WebView* focusedWebView() const;
    // The window a review's alerts attach to when none is named: the active one, else the main one.
    std::shared_ptr<platform::Window> frontWindow() const;

    // The main menu, its studio items waiting for the studio, updates for an updater.
    void installMenu();
    void showMenuIn(platform::Window& window);
    void studioChanged(bool studio);
    void signingInChanged(bool signingIn);
    void fullScreenChanged(bool fullScreen);

    // What the launch makes after this router.
    std::weak_ptr<shell::DesktopShell> shell;
    std::weak_ptr<signin::SignInFlow> signIn;

    // The workspace's zoom steps and bounds, which every zoomed page keeps to.

private:
    CommandRouter(Services services, Peers peers) : services_(std::move(services)), peers_(std::move(peers)) {}
    // The popup or editor window in front, if one is.
    const editors::EditorWindows::PopupWindow* frontPopup() const;

    Services services_;
    Peers peers_;
};

}  // namespace vantu::app
