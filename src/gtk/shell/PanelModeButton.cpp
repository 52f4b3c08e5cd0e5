#include "gtk/shell/PanelModeButton.h"

#include "shell/PanelLabels.h"

// The button's content: the symbol at x 7, y 5, 14 × 14 and the name at x 26, y 4, 49 × 16 in the
// button's points, whatever the button's width. It asks for no size, so the
// panel bar can collapse the button to its symbol; the button clips what lies outside.
struct VantuModeCell {
    GtkWidget parent;
};
struct VantuModeCellClass {
    GtkWidgetClass parent;
};

G_DEFINE_TYPE(VantuModeCell, vantu_mode_cell, GTK_TYPE_WIDGET)

static void vantu_mode_cell_measure(GtkWidget*, GtkOrientation, int, int* minimum, int* natural, int* minimum_baseline,
                                    int* natural_baseline) {
    *minimum = *natural = 0;
    *minimum_baseline = *natural_baseline = -1;
}

static void vantu_mode_cell_size_allocate(GtkWidget* widget, int, int, int) {
    struct Place {
        int x, y, width, height;
    };
    const Place places[] = {{7, 5, 14, 14}, {26, 4, 49, 16}};
    int index = 0;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child && index < 2;
         child = gtk_widget_get_next_sibling(child), ++index) {
        const Place& p = places[index];
        GtkAllocation allocation{p.x, p.y, p.width, p.height};
        gtk_widget_size_allocate(child, &allocation, -1);
    }
}

static void vantu_mode_cell_dispose(GObject* object) {
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(object))) gtk_widget_unparent(child);
    G_OBJECT_CLASS(vantu_mode_cell_parent_class)->dispose(object);
}

static void vantu_mode_cell_class_init(VantuModeCellClass* klass) {
    GTK_WIDGET_CLASS(klass)->measure = vantu_mode_cell_measure;
    GTK_WIDGET_CLASS(klass)->size_allocate = vantu_mode_cell_size_allocate;
    G_OBJECT_CLASS(klass)->dispose = vantu_mode_cell_dispose;
}

static void vantu_mode_cell_init(VantuModeCell*) {}

namespace vantu::gtkui {

PanelModeButton::PanelModeButton(const std::string& name, const char* symbol, std::function<void()> onClick)
    : name_(name), onClick_(std::move(onClick)) {
    // A tab of the panel bar's tab list, so its selection is a state screen readers announce.
    button_ = GTK_WIDGET(g_object_new(GTK_TYPE_BUTTON, "accessible-role", GTK_ACCESSIBLE_ROLE_TAB, nullptr));
    g_object_ref_sink(button_);
    gtk_widget_add_css_class(button_, "vantu-mode-button");
    gtk_widget_set_overflow(button_, GTK_OVERFLOW_HIDDEN);
    gtk_widget_set_focus_on_click(button_, FALSE);
    gtk_widget_set_tooltip_text(button_, name_.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(button_), GTK_ACCESSIBLE_PROPERTY_LABEL, name_.c_str(), -1);

    GtkWidget* cell = GTK_WIDGET(g_object_new(vantu_mode_cell_get_type(), nullptr));
    symbol_ = gtk_image_new_from_icon_name(symbol);
    gtk_image_set_pixel_size(GTK_IMAGE(symbol_), 12);
    gtk_widget_add_css_class(symbol_, "vantu-mode-symbol");
    label_ = gtk_label_new(name_.c_str());
    gtk_label_set_xalign(GTK_LABEL(label_), 0);
    gtk_label_set_ellipsize(GTK_LABEL(label_), PANGO_ELLIPSIZE_END);
    gtk_widget_add_css_class(label_, "vantu-mode-name");
    for (GtkWidget* part : {symbol_, label_}) {
        // Only the button is a target, so a click on the symbol or the name is the button's.
        gtk_widget_set_can_target(part, FALSE);
        gtk_accessible_update_state(GTK_ACCESSIBLE(part), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
        gtk_widget_set_parent(part, cell);
    }
    gtk_button_set_child(GTK_BUTTON(button_), cell);

    clicked_ = SignalConnection(button_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                                    auto* self = static_cast<PanelModeButton*>(data);
                                    // Copied: the action may replace this button's callback while it runs.
                                    auto action = self->onClick_;
                                    if (action) action();
                                }),
                                this);
    setSelected(false);
}

PanelModeButton::~PanelModeButton() {
    clicked_.disconnect();
    g_object_unref(button_);
}

void PanelModeButton::setSelected(bool selected) {
    selected_ = selected;
    if (selected)
        gtk_widget_add_css_class(button_, "selected");
    else
        gtk_widget_remove_css_class(button_, "selected");
    gtk_accessible_update_state(GTK_ACCESSIBLE(button_), GTK_ACCESSIBLE_STATE_SELECTED, selected, -1);
    if (selected)
        gtk_accessible_update_property(GTK_ACCESSIBLE(button_), GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT,
                                       text::tr(shell::PanelLabels::selectedValue).c_str(), -1);
    else
        gtk_accessible_reset_property(GTK_ACCESSIBLE(button_), GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT);
}

std::string PanelModeButton::accessibilityValue() const {
    return selected_ ? text::tr(shell::PanelLabels::selectedValue) : "";
}

void PanelModeButton::setNameOpacity(double opacity) { gtk_widget_set_opacity(label_, opacity); }

double PanelModeButton::nameOpacity() const { return gtk_widget_get_opacity(label_); }

}  // namespace vantu::gtkui
