#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vantu::platform {

class Window;

struct MenuBarItem {
    enum class Kind { command, separator, submenu };
    // Whether the item shows while its action cannot run.
    enum class Visibility {
        always,
        // Shown only while its action is enabled; hidden, it answers no shortcut either.
        whileEnabled,
        // Shown only once its action exists.
        whileAvailable,
    };
    // How the shortcut reaches the action.
    enum class Binding {
        // The application answers the shortcut with the item's action.
        application,
        // The focused field or page answers the shortcut itself; the menu only shows it.
        focusedView,
    };

    Kind kind = Kind::command;
    std::string title;
    // The application action the item runs; for a status line, one that never runs.
    std::string action;
    // The key pressed with the command modifier, as the menu table writes it: an upper-case
    // letter adds Shift ("Z"), others are the key's character (",", "+", "0").
    std::optional<std::string> shortcut;
    Visibility visibility = Visibility::always;
    Binding binding = Binding::application;
    std::vector<MenuBarItem> items;
};

struct MenuBarMenu {
    std::string title;
    std::vector<MenuBarItem> items;
    // The menu the platform lists the open windows in.
    bool listsWindows = false;
};

// The application's menu bar, built once.
class MenuBar {
public:
    virtual ~MenuBar() = default;

    virtual void install(const std::vector<MenuBarMenu>& menus) = 0;
    // Where the bar is shown, for platforms whose menus live in a window.
    virtual void showIn(Window& window) = 0;
    // An action that cannot run greys or hides its items and answers no shortcut.
    virtual void setEnabled(const std::string& action, bool enabled) = 0;
    virtual void setTitle(const std::string& action, const std::string& title) = 0;
};

}  // namespace vantu::platform
