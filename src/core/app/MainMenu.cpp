/*
 * Describes the menu bar as plain data and runs no command itself. Small helpers each fill one
 * MenuBarItem, and bar() arranges the results into menus. The action name ties an item to its
 * command and its key, while the two functions after bar() cover what varies later: the studio's
 * items and the full-screen title.
 */
#include "app/MainMenu.h"

#include "app/CommandRouter.h"
#include "common/Translate.h"

namespace vantu::app::MainMenu {
namespace {

using platform::MenuBarItem;
using Visibility = MenuBarItem::Visibility;
using Binding = MenuBarItem::Binding;

// A title already in the reader's language; the key is the action's own.
MenuBarItem titled(std::string title, const char* name, Visibility visibility = Visibility::always,
                   Binding binding = Binding::application) {
    MenuBarItem entry;
    entry.title = std::move(title);
    entry.action = name;
    // The key is looked up by action name, so it is never written in this table, and renaming an
    // action also changes which key is found.
    entry.shortcut = CommandRouter::keyOf(name);
    entry.visibility = visibility;
    entry.binding = binding;
    return entry;
}

MenuBarItem item(const char* title, const char* name, Visibility visibility = Visibility::always,
                 Binding binding = Binding::application) {
    // Translation happens here, so callers pass the source text marked with N_(), which only lets
    // the extraction tools find it. Text that is already translated goes to titled() instead.
    return titled(text::tr(title), name, visibility, binding);
}

MenuBarItem separator() {
    // Only the kind is set; title, action and shortcut keep their defaults.
    MenuBarItem entry;
    entry.kind = MenuBarItem::Kind::separator;
    return entry;
}

// Edit commands reach the focused field or page, which answers their keys itself: a page's own
// editor sees its undo key before the menu would.
MenuBarItem editing(const char* title, const char* name) {
    return item(title, name, Visibility::always, Binding::focusedView);
}

}  // namespace

std::vector<platform::MenuBarMenu> bar() {
    // Filled by hand because a submenu has a title and children but no action of its own, and
    // built first so it can be placed among the first menu's items below.
    MenuBarItem bridge;
    bridge.kind = MenuBarItem::Kind::submenu;
    bridge.title = text::tr("Agent bridge");
    // Their enabled states and the status line's title follow the bridge.
    bridge.items = {item(N_("Start local bridge…"), action::startAgentBridge),
                    item(N_("Stop local bridge"), action::stopAgentBridge),
                    item(N_("Stopped"), action::agentBridgeStatus)};

    // Titles are translated as the list is built, so a change of language needs a new call. The
    // full-screen item starts with the title for a window that is not full screen.
    return {
        {"Vantu",
         {item(N_("About Vantu"), action::about), item(N_("Settings…"), action::settings, Visibility::whileEnabled),
          item(N_("Keyboard Shortcuts"), action::keyboardShortcuts),
          item(N_("Check for Updates…"), action::checkForUpdates, Visibility::whileEnabled), bridge, separator(),
          item(N_("Quit Vantu"), action::quit)}},
        {text::tr("File"),
         {item(N_("Close Tab or Window"), action::close),
          item(N_("New Browser Tab"), action::newBrowserTab, Visibility::whileEnabled),
          // Shown, with its key, while a sign-in attempt runs.
          item(N_("Cancel Sign-in"), action::cancelSignIn, Visibility::whileEnabled)}},
        {text::tr("Edit"),
         {editing(N_("Undo"), action::undo), editing(N_("Redo"), action::redo), editing(N_("Cut"), action::cut),
          editing(N_("Copy"), action::copy), editing(N_("Paste"), action::paste),
          editing(N_("Select All"), action::selectAll)}},
        {text::tr("View"),
         {item(N_("Focus Browser Address"), action::focusBrowser, Visibility::whileEnabled),
          item(N_("Reload Vantu"), action::reload), separator(), item(N_("Zoom In"), action::zoomIn),
          item(N_("Zoom Out"), action::zoomOut), item(N_("Actual Size"), action::actualSize),
          titled(fullScreenTitle(false), action::toggleFullScreen)}},
        {text::tr("Window"), {item(N_("Minimize"), action::minimize)}, true},
    };
}

std::vector<const char*> browserMenuActions() {
    // Each of these is whileEnabled in bar(). The update check and the sign-in cancel are
    // whileEnabled too, but are not the studio's, so they stay out.
    return {action::newBrowserTab, action::focusBrowser, action::settings};
}

std::string fullScreenTitle(bool fullScreen) {
    return fullScreen ? text::tr("Exit Full Screen") : text::tr("Enter Full Screen");
}

}  // namespace vantu::app::MainMenu
