#pragma once

#include <string>
#include <vector>

#include "platform/MenuBar.h"

namespace vantu::app::MainMenu {

// The application actions the menu runs, by name.
namespace action {
inline constexpr char about[] = "about";
inline constexpr char settings[] = "settings";
inline constexpr char keyboardShortcuts[] = "keyboard-shortcuts";
inline constexpr char checkForUpdates[] = "check-for-updates";
inline constexpr char startAgentBridge[] = "start-agent-bridge";
inline constexpr char stopAgentBridge[] = "stop-agent-bridge";
// The bridge's status line: never runs.
inline constexpr char agentBridgeStatus[] = "agent-bridge-status";
inline constexpr char quit[] = "quit";
inline constexpr char close[] = "close";
inline constexpr char newBrowserTab[] = "new-browser-tab";
inline constexpr char cancelSignIn[] = "cancel-sign-in";
inline constexpr char undo[] = "undo";
inline constexpr char redo[] = "redo";
inline constexpr char cut[] = "cut";
inline constexpr char copy[] = "copy";
inline constexpr char paste[] = "paste";
inline constexpr char selectAll[] = "select-all";
inline constexpr char focusBrowser[] = "focus-browser";
inline constexpr char reload[] = "reload";
inline constexpr char zoomIn[] = "zoom-in";
inline constexpr char zoomOut[] = "zoom-out";
inline constexpr char actualSize[] = "actual-size";
inline constexpr char toggleFullScreen[] = "toggle-fullscreen";
inline constexpr char minimize[] = "minimize";
}  // namespace action

// The five menus, in order, with every item.
std::vector<platform::MenuBarMenu> bar();

// The items that exist only while the workspace shows Studio, by their actions: the browser's
// commands, and the settings, which only the studio's page has.
std::vector<const char*> browserMenuActions();

// The full-screen item's title for the window's state.
std::string fullScreenTitle(bool fullScreen);

}  // namespace vantu::app::MainMenu
