/*
 * Turns the platform's menu description into a GMenu model whose entries name actions on the
 * GtkApplication, and keeps that model current. Installing builds the model and records where each
 * command sits; later title changes use those records to replace entries in place. Window signals
 * feed a list of open windows, which fills the window section of a menu and remembers the last
 * field focused outside the menus. Editing commands wait for an idle turn and go to that field or
 * page. Menus must be installed before they can be shown in a window.
 */
#include "gtk/app/GMenuBarAdapter.h"

#include <cctype>
#include <functional>

#include "gtk/app/AdwWindowAdapter.h"

namespace vantu::gtkui {
namespace {

std::string detailed(const std::string& action) { return "app." + action; }

// "z" is Control+Z, "Z" adds Shift, other characters are their own key.
std::string accelerator(const std::string& key) {
    // A key of several bytes, such as a non-ASCII letter in UTF-8, has no accelerator, and callers
    // treat the empty string as no key.
    if (key.size() != 1) return {};
    const unsigned char c = static_cast<unsigned char>(key[0]);
    GdkModifierType modifiers = GDK_CONTROL_MASK;
    guint keyval = gdk_unicode_to_keyval(c);
    if (std::isupper(c)) {
        // For "Z" this gives the key value of "z" with Control and Shift; "1" is not upper case
        // and stays plain Control+1.
        modifiers = static_cast<GdkModifierType>(modifiers | GDK_SHIFT_MASK);
        keyval = gdk_unicode_to_keyval(std::tolower(c));
    }
    char* name = gtk_accelerator_name(keyval, modifiers);
    std::string result = name ? name : "";
    g_free(name);
    return result;
}

// The menus' own widgets take the focus while a person moves through them: the bar's titles and
// the items of its popovers.
bool insideMenus(GtkWidget* widget) {
    // The ancestor lookup counts the widget itself, so a focused popover is inside too.
    return widget && (gtk_widget_get_ancestor(widget, GTK_TYPE_POPOVER) ||
                      gtk_widget_get_ancestor(widget, GTK_TYPE_POPOVER_MENU_BAR));
}

std::string escaped(const std::string& text) {
    char* escaped = g_markup_escape_text(text.c_str(), -1);
    std::string result = escaped;
    g_free(escaped);
    return result;
}

std::vector<GtkWindow*> applicationWindows(GtkApplication* application) {
    std::vector<GtkWindow*> windows;
    // Copied because the list belongs to the application and may change under a caller's loop.
    for (GList* l = gtk_application_get_windows(application); l; l = l->next) windows.push_back(GTK_WINDOW(l->data));
    return windows;
}

}  // namespace

// Every menu bar popover of the application's windows closes.
static void closeMenus(GtkApplication* application) {
    for (GList* l = gtk_application_get_windows(application); l; l = l->next) {
        std::vector<GtkWidget*> pending{GTK_WIDGET(l->data)};
        // Walks the widget tree with its own stack until it meets a menu bar.
        while (!pending.empty()) {
            GtkWidget* widget = pending.back();
            pending.pop_back();
            if (GTK_IS_POPOVER_MENU_BAR(widget)) {
                // The popovers sit two levels down, each under its title's item; only those on
                // screen are closed. The bar's subtree is not searched further.
                for (GtkWidget* item = gtk_widget_get_first_child(widget); item;
                     item = gtk_widget_get_next_sibling(item))
                    for (GtkWidget* c = gtk_widget_get_first_child(item); c; c = gtk_widget_get_next_sibling(c))
                        if (GTK_IS_POPOVER(c) && gtk_widget_get_mapped(c)) gtk_popover_popdown(GTK_POPOVER(c));
                continue;
            }
            for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c))
                pending.push_back(c);
        }
    }
}

GMenuBarAdapter::GMenuBarAdapter(GtkApplication* application) : application_(application) {
    // This reference lasts until the end of the destructor, which still uses the application's
    // signals.
    g_object_ref(application_);
    addStandardActions();
    // An item of a nested menu closes only its own popover: the bar's menu stays open under the
    // window the command may open (a file chooser), and the pointer's next crossing of the bar
    // opens the neighbouring menu over it, which takes the keys. Every command of the menus closes
    // the bar's menus before it runs.
    activateSignal_ = g_signal_lookup("activate", G_TYPE_SIMPLE_ACTION);
    // The hook sees the activation of every GSimpleAction in the process, before the handlers
    // connected to it run.
    activateHook_ = g_signal_add_emission_hook(
        activateSignal_, 0,
        [](GSignalInvocationHint*, guint, const GValue* values, gpointer data) -> gboolean {
            auto* self = static_cast<GMenuBarAdapter*>(data);
            auto* action = G_ACTION(g_value_get_object(&values[0]));
            const char* name = g_action_get_name(action);
            // The name must belong to a menu command and the application must hold this very
            // action under it, so an action of the same name in another group closes nothing.
            if (self->placed_.count(name) &&
                g_action_map_lookup_action(G_ACTION_MAP(self->application_), name) == action)
                closeMenus(self->application_);
            // Returning FALSE would remove the hook after the first command.
            return TRUE;
        },
        this, nullptr);
    connections_.emplace_back(application_, "window-added", G_CALLBACK(handleWindowAdded), this);
    connections_.emplace_back(application_, "window-removed", G_CALLBACK(handleWindowRemoved), this);
}

GMenuBarAdapter::~GMenuBarAdapter() {
    // The hook carries a bare pointer to this object, so it goes before any member is torn down.
    g_signal_remove_emission_hook(activateSignal_, activateHook_);
    // Editing requests still queued hold only a weak reference to this token and return early once
    // it has expired.
    alive_.reset();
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
    // Static because the activate handler below searches the table long after this function has
    // returned.
    static const Standard standard[] = {
        {"undo", nullptr,
         [](GMenuBarAdapter* s, GVariant*) { s->runEditing(WEBKIT_EDITING_COMMAND_UNDO, "text.undo"); }},
        {"redo", nullptr,
         [](GMenuBarAdapter* s, GVariant*) { s->runEditing(WEBKIT_EDITING_COMMAND_REDO, "text.redo"); }},
        {"cut", nullptr,
         [](GMenuBarAdapter* s, GVariant*) { s->runEditing(WEBKIT_EDITING_COMMAND_CUT, "clipboard.cut"); }},
        {"copy", nullptr,
         [](GMenuBarAdapter* s, GVariant*) { s->runEditing(WEBKIT_EDITING_COMMAND_COPY, "clipboard.copy"); }},
        {"paste", nullptr,
         [](GMenuBarAdapter* s, GVariant*) { s->runEditing(WEBKIT_EDITING_COMMAND_PASTE, "clipboard.paste"); }},
        {"select-all", nullptr,
         [](GMenuBarAdapter* s, GVariant*) {
             s->runEditing(WEBKIT_EDITING_COMMAND_SELECT_ALL, "selection.select-all");
         }},
        {"keyboard-shortcuts", nullptr, [](GMenuBarAdapter* s, GVariant*) { s->showShortcuts(); }},
        {"minimize", nullptr,
         [](GMenuBarAdapter* s, GVariant*) {
             if (GtkWindow* w = gtk_application_get_active_window(s->application_)) gtk_window_minimize(w);
         }},
        {"present-window", G_VARIANT_TYPE_UINT32,
         [](GMenuBarAdapter* s, GVariant* parameter) {
             // The menu carries an id, not a pointer: an entry for a window that has gone matches
             // nothing.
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
        // The application takes its own reference, so the local one can be dropped.
        g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(action));
        g_object_unref(action);
    }
}

void GMenuBarAdapter::install(const std::vector<platform::MenuBarMenu>& menus) {
    menus_ = menus;
    if (bar_) g_object_unref(bar_);
    // The entries point into sections owned by the old model, so they must not outlive it.
    placed_.clear();
    bar_ = g_menu_new();
    for (const auto& menu : menus) {
        GMenu* built = buildMenu(menu.items);
        if (menu.listsWindows) {
            // Only borrowed after the release below: the menu it was appended to keeps the section
            // alive.
            windowsSection_ = g_menu_new();
            g_menu_append_section(built, nullptr, G_MENU_MODEL(windowsSection_));
            g_object_unref(windowsSection_);
        }
        g_menu_append_submenu(bar_, menu.title.c_str(), G_MENU_MODEL(built));
        g_object_unref(built);
    }
    // Covers windows opened before this adapter began listening; ones already watched are passed
    // over.
    for (GtkWindow* window : applicationWindows(application_)) watchWindow(window);
    refreshWindows();
}

// Separators divide a menu into sections, which is how the model draws them.
GMenu* GMenuBarAdapter::buildMenu(const std::vector<platform::MenuBarItem>& items) {
    GMenu* menu = g_menu_new();
    GMenu* section = g_menu_new();
    // Appends the section only when it holds something, so leading, trailing or doubled separators
    // leave no empty section. A separator, A, two separators, B gives the two sections A and B.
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
            // The index is the section's length before the append, so it is the item's own
            // position: 0 for the first, with submenus counted too. The section pointer is
            // borrowed, and stays valid because a section holding an item is appended to the menu.
            placed_[item.action].push_back({section, g_menu_model_get_n_items(G_MENU_MODEL(section)), item});
            bindShortcut(item);
        }
        g_menu_append_item(section, built);
        g_object_unref(built);
    }
    close();
    return menu;
}

// Also used when a title changes, so the replacement gets the same action, visibility rule and
// shown key as the first item.
GMenuItem* GMenuBarAdapter::buildItem(const platform::MenuBarItem& item) {
    if (item.kind == platform::MenuBarItem::Kind::submenu) {
        GMenu* sub = buildMenu(item.items);
        GMenuItem* built = g_menu_item_new_submenu(item.title.c_str(), G_MENU_MODEL(sub));
        g_object_unref(sub);
        return built;
    }
    GMenuItem* built = g_menu_item_new(item.title.c_str(), detailed(item.action).c_str());
    using Visibility = platform::MenuBarItem::Visibility;
    // GTK itself hides the entry from this attribute: in one case while the action is disabled, in
    // the other while no such action exists. Otherwise the entry stays visible.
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
    // Setting accelerators replaces the whole list, so the present ones are read first and passed
    // back in.
    char** existing = gtk_application_get_accels_for_action(application_, name.c_str());
    // The menu's key goes first, as GTK shows the first accelerator beside the entry.
    std::vector<const char*> accels{accel.c_str()};
    // A key equal to the menu's is skipped, so installing the menus again does not list it twice.
    for (char** a = existing; a && *a; ++a)
        if (accel != *a) accels.push_back(*a);
    accels.push_back(nullptr);
    gtk_application_set_accels_for_action(application_, name.c_str(), accels.data());
    // Freed only after the call above, since the collected pointers refer to these strings.
    g_strfreev(existing);
}

void GMenuBarAdapter::showIn(platform::Window& window) {
    // Does nothing before the menus are installed, or for a window of another kind.
    if (auto* adw = dynamic_cast<AdwWindowAdapter*>(&window); adw && bar_) adw->showMenuBar(G_MENU_MODEL(bar_));
}

void GMenuBarAdapter::setEnabled(const std::string& action, bool enabled) {
    GAction* found = g_action_map_lookup_action(G_ACTION_MAP(application_), action.c_str());
    // An unknown name is ignored, as is an action that is not a GSimpleAction.
    if (found && G_IS_SIMPLE_ACTION(found)) g_simple_action_set_enabled(G_SIMPLE_ACTION(found), enabled);
}

// A model item cannot change: it is replaced in place. A changed title is literal text, so its
// underscores are doubled where the menu would read one as a mnemonic. A replacement inside an open
// menu rebuilds that menu under the pointer and the keyboard, which moves the menu bar on to
// another menu: an unchanged title leaves the item alone.
void GMenuBarAdapter::setTitle(const std::string& action, const std::string& title) {
    auto it = placed_.find(action);
    if (it == placed_.end()) return;
    // "my_file" becomes "my__file", which the menu shows with one underscore.
    std::string literal;
    for (char c : title) {
        literal += c;
        if (c == '_') literal += '_';
    }
    for (auto& placed : it->second) {
        // Compared in the doubled form, because that is what an earlier change stored.
        if (placed.item.title == literal) continue;
        placed.item.title = literal;
        GMenuItem* built = buildItem(placed.item);
        // Removing and inserting at one index keeps the section's length, so the positions
        // recorded for its other commands stay right.
        g_menu_remove(placed.section, placed.index);
        g_menu_insert_item(placed.section, placed.index, built);
        g_object_unref(built);
    }
}

// Prefers the present focus; when that is empty or within the menus, the field remembered for this
// window is taken. Null means there is nothing to edit.
GtkWidget* GMenuBarAdapter::editingTarget(GtkWindow* window) {
    GtkWidget* focus = gtk_window_get_focus(window);
    if (focus && !insideMenus(focus)) return focus;
    for (auto& listed : windows_)
        if (listed.window == window) {
            // The reference taken here is dropped at once: the window holds the widget while the
            // command runs on this same turn.
            auto* remembered = static_cast<GtkWidget*>(g_weak_ref_get(listed.lastFocus.get()));
            if (!remembered) return nullptr;
            g_object_unref(remembered);
            // A remembered widget that has since moved to another window or left the tree is not
            // used.
            return gtk_widget_get_root(remembered) == GTK_ROOT(window) ? remembered : nullptr;
        }
    return nullptr;
}

// Run on the key window's field or page once the menu that asked has closed. A menu item clicked
// with the pointer leaves the focus in the closing popover: the remembered field or page takes it
// back first.
void GMenuBarAdapter::runEditing(const char* engineCommand, const char* widgetAction) {
    // What the idle callback needs. The window is held weakly because it may close before the
    // callback runs.
    struct Request {
        GWeakRef adapterWindow;
        GMenuBarAdapter* self;
        std::weak_ptr<int> alive;
        const char* engineCommand;
        const char* widgetAction;
    };
    GtkWindow* active = gtk_application_get_active_window(application_);
    if (!active) return;
    auto* request = new Request{{}, this, alive_, engineCommand, widgetAction};
    // Initialised in place on the heap, since a GWeakRef must not move once it is set.
    g_weak_ref_init(&request->adapterWindow, active);
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
            auto* request = static_cast<Request*>(data);
            // Checked before anything reaches for the adapter pointer, which may dangle by now.
            if (request->alive.expired()) return G_SOURCE_REMOVE;
            auto* window = static_cast<GtkWindow*>(g_weak_ref_get(&request->adapterWindow));
            if (!window) return G_SOURCE_REMOVE;
            GtkWidget* target = request->self->editingTarget(window);
            g_object_unref(window);
            if (!target) return G_SOURCE_REMOVE;
            // A field keeps its selection and cursor: a paste replaces only what was selected.
            if (gtk_window_get_focus(window) != target) {
                if (GTK_IS_TEXT(target))
                    gtk_text_grab_focus_without_selecting(GTK_TEXT(target));
                else
                    gtk_widget_grab_focus(target);
            }
            // The target may be a widget within a web view, so its parents are searched as well. A
            // page gets the engine's command; anything else gets the widget action, such as
            // "clipboard.copy".
            for (GtkWidget* w = target; w; w = gtk_widget_get_parent(w))
                if (WEBKIT_IS_WEB_VIEW(w)) {
                    webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(w), request->engineCommand);
                    return G_SOURCE_REMOVE;
                }
            gtk_widget_activate_action(target, request->widgetAction, nullptr);
            return G_SOURCE_REMOVE;
        },
        request,
        [](gpointer data) {
            auto* request = static_cast<Request*>(data);
            g_weak_ref_clear(&request->adapterWindow);
            delete request;
        });
}

// The toolkit's shortcuts window, built from the installed menus and the keys the application
// answers, so that it lists what the menus list.
void GMenuBarAdapter::showShortcuts() {
    using platform::MenuBarItem;
    std::string title;
    std::string groups;
    // A std::function so that it can call itself: a submenu's commands join the group of the menu
    // that holds it.
    std::function<void(const std::vector<MenuBarItem>&, std::string&)> collect =
        [&](const std::vector<MenuBarItem>& items, std::string& into) {
            for (const auto& item : items) {
                if (item.kind == MenuBarItem::Kind::submenu) collect(item.items, into);
                if (item.kind != MenuBarItem::Kind::command) continue;
                auto placed = placed_.find(item.action);
                // The placed copy carries any later title change, whereas menus_ keeps the titles
                // as installed.
                const std::string& label =
                    placed != placed_.end() && !placed->second.empty() ? placed->second.front().item.title : item.title;
                if (item.action == "keyboard-shortcuts") title = label;
                std::string keys;
                // Such a key is never registered with the application, so it is worked out from
                // the item. For other commands the application is asked, which also lists keys
                // bound elsewhere.
                if (item.binding == MenuBarItem::Binding::focusedView) {
                    if (item.shortcut) keys = accelerator(*item.shortcut);
                } else {
                    char** accels = gtk_application_get_accels_for_action(application_, detailed(item.action).c_str());
                    // Several keys are joined by spaces, which the shortcuts window reads as
                    // alternatives.
                    for (char** a = accels; a && *a; ++a) keys += (keys.empty() ? "" : " ") + std::string(*a);
                    g_strfreev(accels);
                }
                // A command without a key is left out, and below, so is a menu where no command
                // has one.
                if (keys.empty()) continue;
                into += "<child><object class=\"GtkShortcutsShortcut\"><property name=\"title\">" + escaped(label) +
                        "</property><property name=\"accelerator\">" + escaped(keys) + "</property></object></child>";
            }
        };
    for (const auto& menu : menus_) {
        std::string shortcuts;
        collect(menu.items, shortcuts);
        if (shortcuts.empty()) continue;
        groups += "<child><object class=\"GtkShortcutsGroup\"><property name=\"title\">" + escaped(menu.title) +
                  "</property>" + shortcuts + "</object></child>";
    }
    const std::string ui =
        "<interface><object class=\"GtkShortcutsWindow\" id=\"shortcuts\"><property name=\"modal\">1</property>"
        "<property name=\"title\">" +
        escaped(title) +
        "</property>"
        "<child><object class=\"GtkShortcutsSection\"><property name=\"section-name\">commands</property>"
        "<property name=\"title\">" +
        escaped(title) +
        "</property>"
        // Two columns of the menus in their order, on one page.
        "<property name=\"max-height\">16</property>" +
        groups + "</object></child></object></interface>";
    // Builder aborts on markup it cannot parse, which is why every title and key above is escaped.
    GtkBuilder* builder = gtk_builder_new_from_string(ui.c_str(), -1);
    auto* window = GTK_WINDOW(gtk_builder_get_object(builder, "shortcuts"));
    if (GtkWindow* active = gtk_application_get_active_window(application_))
        gtk_window_set_transient_for(window, active);
    gtk_window_present(window);
    // GTK keeps its own reference to a toplevel window until it is destroyed, so the window
    // outlives the builder.
    g_object_unref(builder);
}

void GMenuBarAdapter::watchWindow(GtkWindow* window) {
    // Both install() and the window-added signal come here, so a window may arrive twice; it keeps
    // its first id and its watches.
    for (auto& listed : windows_)
        if (listed.window == window) return;
    // The weak reference has its own allocation so that its address holds while the entry is moved
    // into and within the vector.
    Listed listed{nextWindowId_++, window, {}, std::unique_ptr<GWeakRef, WeakRefClear>(new GWeakRef)};
    g_weak_ref_init(listed.lastFocus.get(), nullptr);
    auto changed = +[](GObject*, GParamSpec*, gpointer data) { static_cast<GMenuBarAdapter*>(data)->refreshWindows(); };
    listed.watches.emplace_back(window, "notify::title", G_CALLBACK(changed), this);
    listed.watches.emplace_back(window, "notify::visible", G_CALLBACK(changed), this);
    listed.watches.emplace_back(window, "notify::focus-widget",
                                G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer data) {
                                    auto* self = static_cast<GMenuBarAdapter*>(data);
                                    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(object));
                                    // Losing the focus, or moving it into a menu, leaves the
                                    // earlier field remembered. That is what an editing command
                                    // chosen from a menu falls back on.
                                    if (!focus || insideMenus(focus)) return;
                                    for (auto& l : self->windows_)
                                        if (l.window == GTK_WINDOW(object)) g_weak_ref_set(l.lastFocus.get(), focus);
                                }),
                                this);
    windows_.push_back(std::move(listed));
}

// Rebuilds the section from scratch, in the order the windows were first seen, whenever a window
// comes, goes, or changes its title or visibility. Without a menu that lists windows there is no
// section to fill.
void GMenuBarAdapter::refreshWindows() {
    if (!windowsSection_) return;
    g_menu_remove_all(windowsSection_);
    for (auto& listed : windows_) {
        const char* title = gtk_window_get_title(listed.window);
        // Hidden windows and those without a title get no entry, but stay watched and appear once
        // that changes.
        if (!title || !*title || !gtk_widget_get_visible(GTK_WIDGET(listed.window))) continue;
        GMenuItem* item = g_menu_item_new(title, nullptr);
        // The target's type must match the uint32 parameter the action was created with, or the
        // entry could not activate it.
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
    // Dropped before the refresh, which reads the title of every window still listed.
    std::erase_if(self->windows_, [window](const Listed& listed) { return listed.window == window; });
    self->refreshWindows();
}

}  // namespace vantu::gtkui
