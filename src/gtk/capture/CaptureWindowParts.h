#pragma once

#include <functional>
#include <string>

#include "gtk/app/AdwWindowAdapter.h"
#include "gtk/app/Compat.h"

// The pieces both capture windows are built of.
namespace vantu::gtkui::CaptureWindowParts {

inline void describe(AdwWindowAdapter& window, const std::string& title, platform::Size content,
                     platform::Size minimum) {
    window.setTitle(title);
    window.setContentSize(content);
    window.setMinimumSize(minimum);
}

// The window's column, inset 16 points at the sides and 14 at the bottom.
inline GtkWidget* column(int top) {
    GtkWidget* root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_margin_start(root, 16);
    gtk_widget_set_margin_end(root, 16);
    gtk_widget_set_margin_top(root, top);
    gtk_widget_set_margin_bottom(root, 14);
    return root;
}

inline void setFontSize(GtkWidget* label, double points, PangoWeight weight = PANGO_WEIGHT_NORMAL) {
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_size_new(static_cast<int>(points * PANGO_SCALE)));
    if (weight != PANGO_WEIGHT_NORMAL) pango_attr_list_insert(attributes, pango_attr_weight_new(weight));
    gtk_label_set_attributes(GTK_LABEL(label), attributes);
    pango_attr_list_unref(attributes);
}

inline GtkWidget* smallLabel(const std::string& text, PangoEllipsizeMode ellipsis) {
    GtkWidget* label = gtk_label_new(text.c_str());
    setFontSize(label, 11);
    gtk_label_set_ellipsize(GTK_LABEL(label), ellipsis);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
    return label;
}

// Runs `action` for `trigger` anywhere in `window` while `alive` exists; the action answers
// whether it used the key.
inline void addShortcut(GtkWindow* window, const char* trigger, const AliveToken& alive, std::function<bool()> action) {
    struct Closure {
        WeakAlive alive;
        std::function<bool()> action;
    };
    GtkEventController* controller = gtk_shortcut_controller_new();
    gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(controller), GTK_SHORTCUT_SCOPE_LOCAL);
    GtkShortcutAction* callback = gtk_callback_action_new(
        +[](GtkWidget*, GVariant*, gpointer data) -> gboolean {
            auto* closure = static_cast<Closure*>(data);
            return closure->alive.lock() && closure->action && closure->action();
        },
        new Closure{alive, std::move(action)}, [](gpointer data) { delete static_cast<Closure*>(data); });
    gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(controller),
                                         gtk_shortcut_new(gtk_shortcut_trigger_parse_string(trigger), callback));
    gtk_widget_add_controller(GTK_WIDGET(window), controller);
}

inline bool pressable(GtkWidget* button) {
    return button && gtk_widget_get_visible(button) && gtk_widget_is_sensitive(button);
}

inline void attach(GtkWindow* window, platform::Window* parent) {
    auto* adapter = dynamic_cast<AdwWindowAdapter*>(parent);
    gtk_window_set_transient_for(window, adapter ? adapter->widget() : nullptr);
    // Like a sheet: the browser's own controls wait until the window closes.
    gtk_window_set_modal(window, adapter != nullptr);
    // Never destroyed with its parent: the toolkit would then keep pointing at the freed parent
    // while the adapter still holds the window, and reach for it when the window goes at last.
    // Its adapter closes it instead.
    gtk_window_set_destroy_with_parent(window, FALSE);
}

}  // namespace vantu::gtkui::CaptureWindowParts
