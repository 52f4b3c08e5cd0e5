#pragma once

#include <map>
#include <string>
#include <vector>

#include "gtk/Compat.h"
#include "gtk/SignalConnection.h"
#include "platform/MenuBar.h"

namespace vantu::gtkui {

// The menu bar as a GMenu model of application actions, shown in a window's header bar. It
// also provides the platform's standard commands the menus name (editing, hiding, window
// commands) and keeps the windows menu's list of open windows.
class GMenuBarAdapter : public platform::MenuBar {
public:
    explicit GMenuBarAdapter(GtkApplication* application);
    ~GMenuBarAdapter() override;
    GMenuBarAdapter(const GMenuBarAdapter&) = delete;
    GMenuBarAdapter& operator=(const GMenuBarAdapter&) = delete;

    void install(const std::vector<platform::MenuBarMenu>& menus) override;
    void showIn(platform::Window& window) override;
    void setEnabled(const std::string& action, bool enabled) override;
    void setTitle(const std::string& action, const std::string& title) override;

private:
    struct Placed {
        GMenu* section;
        int index;
        platform::MenuBarItem item;
    };
    GMenu* buildMenu(const std::vector<platform::MenuBarItem>& items);
    GMenuItem* buildItem(const platform::MenuBarItem& item);
    void bindShortcut(const platform::MenuBarItem& item);
    void addStandardActions();
    void watchWindow(GtkWindow* window);
    void refreshWindows();
    static void handleWindowAdded(GtkApplication*, GtkWindow*, gpointer);
    static void handleWindowRemoved(GtkApplication*, GtkWindow*, gpointer);

    GtkApplication* application_;
    GMenu* bar_ = nullptr;
    GMenu* windowsSection_ = nullptr;
    std::map<std::string, std::vector<Placed>> placed_;
    struct Listed {
        guint id;
        GtkWindow* window;
        std::vector<SignalConnection> watches;
    };
    std::vector<Listed> windows_;
    guint nextWindowId_ = 1;
    std::vector<SignalConnection> connections_;
};

}  // namespace vantu::gtkui
