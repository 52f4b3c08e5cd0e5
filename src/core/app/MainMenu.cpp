#include "app/MainMenu.h"

#include "common/Translate.h"

namespace vantu::app::MainMenu {
namespace {

using platform::MenuBarItem;
using Visibility = MenuBarItem::Visibility;
using Binding = MenuBarItem::Binding;

MenuBarItem item(std::string title, const char* name, std::optional<std::string> shortcut = std::nullopt,
              Visibility visibility = Visibility::always, Binding binding = Binding::application) {
    MenuBarItem entry;
    entry.title = std::move(title);
    entry.action = name;
    entry.shortcut = std::move(shortcut);
    entry.visibility = visibility;
    entry.binding = binding;
    return entry;
}

MenuBarItem separator() {
    MenuBarItem entry;
    entry.kind = MenuBarItem::Kind::separator;
    return entry;
}

// Edit commands reach the focused field or page, which answers their keys itself: a page's own
// editor sees its undo key before the menu would.
MenuBarItem editing(const char* title, const char* name, const char* shortcut) {
    return item(title, name, shortcut, Visibility::always, Binding::focusedView);
}

}  // namespace

std::vector<platform::MenuBarMenu> bar() {
    MenuBarItem bridge;
    bridge.kind = MenuBarItem::Kind::submenu;
    bridge.title = "Agent bridge";
    // Their enabled states and the status line's title follow the bridge.
    bridge.items = {item("Start local bridge…", action::startAgentBridge),
                    item("Stop local bridge", action::stopAgentBridge),
                    item("Stopped", action::agentBridgeStatus)};

    return {
        {"Vantu",
         {item("About Vantu", action::about), item("Settings…", action::settings, ",", Visibility::whileEnabled),
          item(text::tr("Keyboard Shortcuts"), action::keyboardShortcuts, "?"),
          item("Check for Updates…", action::checkForUpdates, std::nullopt, Visibility::whileEnabled), bridge,
          separator(), item("Hide Vantu", action::hide, "h"), item("Quit Vantu", action::quit, "q")}},
        {"File",
         {item("Close Tab or Window", action::close, "w"),
          item("New Browser Tab", action::newBrowserTab, "t", Visibility::whileEnabled),
          // Shown, with its key, while a sign-in attempt runs.
          item("Cancel Sign-in", action::cancelSignIn, ".", Visibility::whileEnabled)}},
        {"Edit",
         {editing("Undo", action::undo, "z"), editing("Redo", action::redo, "Z"), editing("Cut", action::cut, "x"),
          editing("Copy", action::copy, "c"), editing("Paste", action::paste, "v"),
          editing("Select All", action::selectAll, "a")}},
        {"View",
         {item("Focus Browser Address", action::focusBrowser, "l", Visibility::whileEnabled),
          item("Reload Vantu", action::reload, "r"), separator(), item("Zoom In", action::zoomIn, "+"),
          item("Zoom Out", action::zoomOut, "-"), item("Actual Size", action::actualSize, "0"),
          item(fullScreenTitle(false), action::toggleFullScreen)}},
        {"Window",
         {item("Minimize", action::minimize, "m"), item("Bring All to Front", action::bringAllToFront)},
         true},
    };
}

std::vector<const char*> browserMenuActions() {
    return {action::newBrowserTab, action::focusBrowser, action::settings};
}

std::string fullScreenTitle(bool fullScreen) {
    return fullScreen ? text::tr("Exit Full Screen") : text::tr("Enter Full Screen");
}

}  // namespace vantu::app::MainMenu
