#include "gtk/GMenuBarAdapter.h"

#include <cctype>

#include "gtk/AdwWindowAdapter.h"

namespace vantu::gtkui {
namespace {

std::string detailed(const std::string& action) { return "app." + action; }

// "z" is Control+Z, "Z" adds Shift, other characters are their own key.
std::string accelerator(const std::string& key) {
    if (key.size() != 1) return {};
    const unsigned char c = static_cast<unsigned char>(key[0]);
    GdkModifierType modifiers = GDK_CONTROL_MASK;
    guint keyval = gdk_unicode_to_keyval(c);
    if (std::isupper(c)) {
        modifiers = static_cast<GdkModifierType>(modifiers | GDK_SHIFT_MASK);
        keyval = gdk_unicode_to_keyval(std::tolower(c));
    }
    char* name = gtk_accelerator_name(keyval, modifiers);
    std::string result = name ? name : "";
    g_free(name);
    return result;
}

// The focused field or page of the key window, once the menu that asked has given the focus back.
void runEditing(GtkApplication* application, const char* engineCommand, const char* widgetAction) {
    struct Request {
        GtkApplication* application;
        const char* engineCommand;
        const char* widgetAction;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
            auto* request = static_cast<Request*>(data);
            GtkWindow* window = gtk_application_get_active_window(request->application);
            GtkWidget* focus = window ? gtk_window_get_focus(window) : nullptr;
            for (GtkWidget* w = focus; w; w = gtk_widget_get_parent(w))
                if (WEBKIT_IS_WEB_VIEW(w)) {
                    webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(w), request->engineCommand);
                    return G_SOURCE_REMOVE;
                }
            if (focus) gtk_widget_activate_action(focus, request->widgetAction, nullptr);
            return G_SOURCE_REMOVE;
        },
        new Request{application, engineCommand, widgetAction}, [](gpointer data) { delete static_cast<Request*>(data); });
}

std::vector<GtkWindow*> applicationWindows(GtkApplication* application) {
    std::vector<GtkWindow*> windows;
    for (GList* l = gtk_application_get_windows(application); l; l = l->next) windows.push_back(GTK_WINDOW(l->data));
    return windows;
}

}  // namespace

GMenuBarAdapter::GMenuBarAdapter(GtkApplication* application) : application_(application) {
    g_object_ref(application_);
    addStandardActions();
    connections_.emplace_back(application_, "window-added", G_CALLBACK(handleWindowAdded), this);
    connections_.emplace_back(application_, "window-removed", G_CALLBACK(handleWindowRemoved), this);
}

GMenuBarAdapter::~GMenuBarAdapter() {
    connections_.clear();
    windows_.clear();
    if (bar_) g_object_unref(bar_);
    g_object_unref(application_);
}

void GMenuBarAdapter::addStandardActions() {
    struct Standard {
        const char* name;
        const GVariantType* parameter;
        void (*run)(GMenuBarAdapter*, GVariant*);
    };
    static const Standard standard[] = {
        {"undo", nullptr, [](GMenuBarAdapter* s, GVariant*) { runEditing(s->application_, WEBKIT_EDITING_COMMAND_UNDO, "text.undo"); }},
        {"redo", nullptr, [](GMenuBarAdapter* s, GVariant*) { runEditing(s->application_, WEBKIT_EDITING_COMMAND_REDO, "text.redo"); }},
        {"cut", nullptr, [](GMenuBarAdapter* s, GVariant*) { runEditing(s->application_, WEBKIT_EDITING_COMMAND_CUT, "clipboard.cut"); }},
        {"copy", nullptr, [](GMenuBarAdapter* s, GVariant*) { runEditing(s->application_, WEBKIT_EDITING_COMMAND_COPY, "clipboard.copy"); }},
        {"paste", nullptr, [](GMenuBarAdapter* s, GVariant*) { runEditing(s->application_, WEBKIT_EDITING_COMMAND_PASTE, "clipboard.paste"); }},
        {"select-all", nullptr,
         [](GMenuBarAdapter* s, GVariant*) { runEditing(s->application_, WEBKIT_EDITING_COMMAND_SELECT_ALL, "selection.select-all"); }},
        {"minimize", nullptr,
         [](GMenuBarAdapter* s, GVariant*) {
             if (GtkWindow* w = gtk_application_get_active_window(s->application_)) gtk_window_minimize(w);
         }},
        {"toggle-fullscreen", nullptr,
         [](GMenuBarAdapter* s, GVariant*) {
             GtkWindow* w = gtk_application_get_active_window(s->application_);
             if (!w) return;
             if (gtk_window_is_fullscreen(w)) gtk_window_unfullscreen(w);
             else gtk_window_fullscreen(w);
         }},
        {"present-window", G_VARIANT_TYPE_UINT32,
         [](GMenuBarAdapter* s, GVariant* parameter) {
             const guint id = g_variant_get_uint32(parameter);
             for (auto& listed : s->windows_)
                 if (listed.id == id) gtk_window_present(listed.window);
         }},
    };
    for (const auto& entry : standard) {
        GSimpleAction* action = g_simple_action_new(entry.name, entry.parameter);
        connections_.emplace_back(action, "activate",
                                  G_CALLBACK(+[](GSimpleAction* action, GVariant* parameter, gpointer data) {
                                      auto* self = static_cast<GMenuBarAdapter*>(data);
                                      const char* name = g_action_get_name(G_ACTION(action));
                                      for (const auto& e : standard)
                                          if (g_strcmp0(e.name, name) == 0) e.run(self, parameter);
                                  }),
                                  this);
        g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(action));
        g_object_unref(action);
    }
}

void GMenuBarAdapter::install(const std::vector<platform::MenuBarMenu>& menus) {
    if (bar_) g_object_unref(bar_);
    placed_.clear();
    bar_ = g_menu_new();
    for (const auto& menu : menus) {
        GMenu* built = buildMenu(menu.items);
        if (menu.listsWindows) {
            windowsSection_ = g_menu_new();
            g_menu_append_section(built, nullptr, G_MENU_MODEL(windowsSection_));
            g_object_unref(windowsSection_);
        }
        g_menu_append_submenu(bar_, menu.title.c_str(), G_MENU_MODEL(built));
        g_object_unref(built);
    }
    for (GtkWindow* window : applicationWindows(application_)) watchWindow(window);
    refreshWindows();
}

// Separators divide a menu into sections, which is how the model draws them.
GMenu* GMenuBarAdapter::buildMenu(const std::vector<platform::MenuBarItem>& items) {
    GMenu* menu = g_menu_new();
    GMenu* section = g_menu_new();
    auto close = [&] {
        if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0)
            g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
        g_object_unref(section);
    };
    for (const auto& item : items) {
        if (item.kind == platform::MenuBarItem::Kind::separator) {
            close();
            section = g_menu_new();
            continue;
        }
        GMenuItem* built = buildItem(item);
        if (item.kind == platform::MenuBarItem::Kind::command) {
            placed_[item.action].push_back({section, g_menu_model_get_n_items(G_MENU_MODEL(section)), item});
            bindShortcut(item);
        }
        g_menu_append_item(section, built);
        g_object_unref(built);
    }
    close();
    return menu;
}

GMenuItem* GMenuBarAdapter::buildItem(const platform::MenuBarItem& item) {
    if (item.kind == platform::MenuBarItem::Kind::submenu) {
        GMenu* sub = buildMenu(item.items);
        GMenuItem* built = g_menu_item_new_submenu(item.title.c_str(), G_MENU_MODEL(sub));
        g_object_unref(sub);
        return built;
    }
    GMenuItem* built = g_menu_item_new(item.title.c_str(), detailed(item.action).c_str());
    using Visibility = platform::MenuBarItem::Visibility;
    if (item.visibility == Visibility::whileEnabled)
        g_menu_item_set_attribute(built, "hidden-when", "s", "action-disabled");
    else if (item.visibility == Visibility::whileAvailable)
        g_menu_item_set_attribute(built, "hidden-when", "s", "action-missing");
    // Keys the focused view answers itself are only shown.
    if (item.shortcut && item.binding == platform::MenuBarItem::Binding::focusedView) {
        auto accel = accelerator(*item.shortcut);
        if (!accel.empty()) g_menu_item_set_attribute(built, "accel", "s", accel.c_str());
    }
    return built;
}

// The menu's key joins whatever other keys the action already answers.
void GMenuBarAdapter::bindShortcut(const platform::MenuBarItem& item) {
    if (!item.shortcut || item.binding != platform::MenuBarItem::Binding::application) return;
    auto accel = accelerator(*item.shortcut);
    if (accel.empty()) return;
    const auto name = detailed(item.action);
    char** existing = gtk_application_get_accels_for_action(application_, name.c_str());
    std::vector<const char*> accels{accel.c_str()};
    for (char** a = existing; a && *a; ++a)
        if (accel != *a) accels.push_back(*a);
    accels.push_back(nullptr);
    gtk_application_set_accels_for_action(application_, name.c_str(), accels.data());
    g_strfreev(existing);
}

void GMenuBarAdapter::showIn(platform::Window& window) {
    if (auto* adw = dynamic_cast<AdwWindowAdapter*>(&window); adw && bar_) adw->showMenuBar(G_MENU_MODEL(bar_));
}

void GMenuBarAdapter::setEnabled(const std::string& action, bool enabled) {
    GAction* found = g_action_map_lookup_action(G_ACTION_MAP(application_), action.c_str());
    if (found && G_IS_SIMPLE_ACTION(found)) g_simple_action_set_enabled(G_SIMPLE_ACTION(found), enabled);
}

// A model item cannot change: it is replaced in place. A changed title is literal text, so its
// underscores are doubled where the menu would read one as a mnemonic.
void GMenuBarAdapter::setTitle(const std::string& action, const std::string& title) {
    auto it = placed_.find(action);
    if (it == placed_.end()) return;
    std::string literal;
    for (char c : title) {
        literal += c;
        if (c == '_') literal += '_';
    }
    for (auto& placed : it->second) {
        placed.item.title = literal;
        GMenuItem* built = buildItem(placed.item);
        g_menu_remove(placed.section, placed.index);
        g_menu_insert_item(placed.section, placed.index, built);
        g_object_unref(built);
    }
}

void GMenuBarAdapter::watchWindow(GtkWindow* window) {
    for (auto& listed : windows_)
        if (listed.window == window) return;
    Listed listed{nextWindowId_++, window, {}};
    auto changed = +[](GObject*, GParamSpec*, gpointer data) { static_cast<GMenuBarAdapter*>(data)->refreshWindows(); };
    listed.watches.emplace_back(window, "notify::title", G_CALLBACK(changed), this);
    listed.watches.emplace_back(window, "notify::visible", G_CALLBACK(changed), this);
    windows_.push_back(std::move(listed));
}

void GMenuBarAdapter::refreshWindows() {
    if (!windowsSection_) return;
    g_menu_remove_all(windowsSection_);
    for (auto& listed : windows_) {
        const char* title = gtk_window_get_title(listed.window);
        if (!title || !*title || !gtk_widget_get_visible(GTK_WIDGET(listed.window))) continue;
        GMenuItem* item = g_menu_item_new(title, nullptr);
        g_menu_item_set_action_and_target_value(item, "app.present-window", g_variant_new_uint32(listed.id));
        g_menu_append_item(windowsSection_, item);
        g_object_unref(item);
    }
}

void GMenuBarAdapter::handleWindowAdded(GtkApplication*, GtkWindow* window, gpointer data) {
    auto* self = static_cast<GMenuBarAdapter*>(data);
    self->watchWindow(window);
    self->refreshWindows();
}

void GMenuBarAdapter::handleWindowRemoved(GtkApplication*, GtkWindow* window, gpointer data) {
    auto* self = static_cast<GMenuBarAdapter*>(data);
    std::erase_if(self->windows_, [window](const Listed& listed) { return listed.window == window; });
    self->refreshWindows();
}

}  // namespace vantu::gtkui
