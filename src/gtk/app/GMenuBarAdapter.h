#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gtk/app/Compat.h"
#include "gtk/app/SignalConnection.h"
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
    // Where an editing command goes: the window's focus, or the field or page that had it before
    // a menu took it.
    GtkWidget* editingTarget(GtkWindow* window);
    void runEditing(const char* engineCommand, const char* widgetAction);
    void showShortcuts();
    static void handleWindowAdded(GtkApplication*, GtkWindow*, gpointer);
    static void handleWindowRemoved(GtkApplication*, GtkWindow*, gpointer);

    GtkApplication* application_;
    GMenu* bar_ = nullptr;
    GMenu* windowsSection_ = nullptr;
    std::map<std::string, std::vector<Placed>> placed_;
    struct WeakRefClear {
        void operator()(GWeakRef* ref) const {
            g_weak_ref_clear(ref);
            delete ref;
        }
    };
    struct Listed {
        guint id;
        GtkWindow* window;
        std::vector<SignalConnection> watches;
        // The last focus outside the menus, which take it while they are open.
        std::unique_ptr<GWeakRef, WeakRefClear> lastFocus;
    };
    std::vector<platform::MenuBarMenu> menus_;
    std::vector<Listed> windows_;
    guint nextWindowId_ = 1;
    std::vector<SignalConnection> connections_;
    // Dropped first on destruction, so that a command waiting for the menu to close does nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    guint activateSignal_ = 0;
    gulong activateHook_ = 0;
};

}  // namespace vantu::gtkui
