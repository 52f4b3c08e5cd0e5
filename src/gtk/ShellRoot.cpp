/*
 * Builds the window content as a small custom GTK widget holding an overlay, with the workspace
 * below and a centred start-up cover above. GTK drives the widget's measure and allocate
 * functions; after each allocation the widget calls back into its ShellRoot, which forwards the
 * pass to onLayout. The widget's owner pointer links the two and is cleared before the ShellRoot
 * goes. Colours and cover fonts come from one style provider, reloaded whenever the ground colour
 * changes.
 */
#include "gtk/ShellRoot.h"

#include <cstdio>

// A widget that lays out its one child over its whole area and reports each layout pass.
struct VantuShellRootWidget {
    // Must stay the first member: GObject treats a pointer to the instance as a pointer to its
    // parent type.
    GtkWidget parent;
    vantu::gtkui::ShellRoot* owner;
};
struct VantuShellRootWidgetClass {
    GtkWidgetClass parent;
};

G_DEFINE_TYPE(VantuShellRootWidget, vantu_shell_root_widget, GTK_TYPE_WIDGET)

static void vantu_shell_root_widget_size_allocate(GtkWidget* widget, int width, int height, int baseline) {
    // The child is allocated before the owner hears of the pass, so a layout callback that reads
    // sizes sees the new ones.
    if (GtkWidget* child = gtk_widget_get_first_child(widget)) gtk_widget_allocate(child, width, height, baseline, nullptr);
    auto* self = reinterpret_cast<VantuShellRootWidget*>(widget);
    if (self->owner) self->owner->layoutPassed();
}

// Passes the child's size request through unchanged; without a child the request is 0. A baseline
// of -1 tells GTK there is none.
static void vantu_shell_root_widget_measure(GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum,
                                            int* natural, int* minimum_baseline, int* natural_baseline) {
    *minimum = *natural = 0;
    *minimum_baseline = *natural_baseline = -1;
    if (GtkWidget* child = gtk_widget_get_first_child(widget))
        gtk_widget_measure(child, orientation, for_size, minimum, natural, nullptr, nullptr);
}

// A plain GtkWidget subclass must unparent its children itself. Dispose may run more than once,
// and the loop then finds no child left.
static void vantu_shell_root_widget_dispose(GObject* object) {
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(object))) gtk_widget_unparent(child);
    G_OBJECT_CLASS(vantu_shell_root_widget_parent_class)->dispose(object);
}

static void vantu_shell_root_widget_class_init(VantuShellRootWidgetClass* klass) {
    GTK_WIDGET_CLASS(klass)->size_allocate = vantu_shell_root_widget_size_allocate;
    GTK_WIDGET_CLASS(klass)->measure = vantu_shell_root_widget_measure;
    G_OBJECT_CLASS(klass)->dispose = vantu_shell_root_widget_dispose;
}

static void vantu_shell_root_widget_init(VantuShellRootWidget* self) { self->owner = nullptr; }

namespace vantu::gtkui {

ShellRoot::ShellRoot(GtkWidget* workspace) : css_(gtk_css_provider_new()) {
    root_ = GTK_WIDGET(g_object_new(vantu_shell_root_widget_get_type(), nullptr));
    // Turns the floating reference into one this object owns, so the widget outlives its removal
    // from a window until the destructor releases it.
    g_object_ref_sink(root_);
    reinterpret_cast<VantuShellRootWidget*>(root_)->owner = this;
    gtk_widget_add_css_class(root_, "vantu-root");

    overlay_ = gtk_overlay_new();
    // The root has no container interface, so the overlay is parented directly; the widget's
    // dispose undoes this.
    gtk_widget_set_parent(overlay_, root_);
    gtk_overlay_set_child(GTK_OVERLAY(overlay_), workspace);

    cover_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_add_css_class(cover_, "vantu-cover");
    gtk_widget_set_halign(cover_, GTK_ALIGN_FILL);
    gtk_widget_set_valign(cover_, GTK_ALIGN_FILL);
    GtkWidget* stack = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_halign(stack, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(stack, GTK_ALIGN_CENTER);
    gtk_widget_set_vexpand(stack, TRUE);
    gtk_widget_set_margin_start(stack, 24);
    gtk_widget_set_margin_end(stack, 24);
    GtkWidget* icon = gtk_image_new_from_icon_name("org.vantu.Vantu");
    gtk_image_set_pixel_size(GTK_IMAGE(icon), 64);
    // The name label beside the icon already says what it shows, so assistive technology skips the
    // icon. The -1 ends the argument list.
    gtk_accessible_update_state(GTK_ACCESSIBLE(icon), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    GtkWidget* name = gtk_label_new("Vantu");
    gtk_widget_add_css_class(name, "vantu-cover-name");
    message_ = gtk_label_new("");
    gtk_label_set_wrap(GTK_LABEL(message_), TRUE);
    gtk_label_set_wrap_mode(GTK_LABEL(message_), PANGO_WRAP_WORD);
    gtk_label_set_lines(GTK_LABEL(message_), 3);
    gtk_label_set_justify(GTK_LABEL(message_), GTK_JUSTIFY_CENTER);
    gtk_widget_add_css_class(message_, "vantu-cover-message");
    gtk_widget_add_css_class(message_, "dim-label");
    gtk_box_append(GTK_BOX(stack), icon);
    gtk_box_append(GTK_BOX(stack), name);
    gtk_box_append(GTK_BOX(stack), message_);
    gtk_box_append(GTK_BOX(cover_), stack);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), cover_);

    // The provider applies to the whole display, not just this widget, so the destructor has to
    // remove it again.
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css_),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    setGroundColor({16 / 255.0, 27 / 255.0, 27 / 255.0, 1});
}

// The owner is cleared first: a window may still hold the widget, and a later layout pass would
// otherwise call into a destroyed object.
ShellRoot::~ShellRoot() {
    reinterpret_cast<VantuShellRootWidget*>(root_)->owner = nullptr;
    gtk_style_context_remove_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css_));
    g_object_unref(css_);
    g_object_unref(root_);
}

void ShellRoot::layoutPassed() {
    if (onLayout) onLayout();
}

platform::Size ShellRoot::rootSize() const {
    return {static_cast<double>(gtk_widget_get_width(root_)), static_cast<double>(gtk_widget_get_height(root_))};
}

// Once the cover is gone its label is gone too, so a late message is ignored.
void ShellRoot::setCoverMessage(const std::string& value) {
    if (message_) gtk_label_set_text(GTK_LABEL(message_), value.c_str());
}

std::string ShellRoot::coverMessage() const {
    return message_ ? text(gtk_label_get_text(GTK_LABEL(message_))) : std::string();
}

// Removing the overlay drops the reference that keeps the cover and its label alive, so both
// pointers are cleared. A second call does nothing.
void ShellRoot::removeCover() {
    if (!cover_) return;
    gtk_overlay_remove_overlay(GTK_OVERLAY(overlay_), cover_);
    cover_ = nullptr;
    message_ = nullptr;
}

// Loading replaces the provider's whole content, so the font rules are repeated with each colour.
// Channels from 0 to 1 are rounded to bytes: 0.5 gives 127.5 + 0.5, so 128. Alpha is not used.
void ShellRoot::setGroundColor(platform::Color color) {
    char css[400];
    std::snprintf(css, sizeof css,
                  ".vantu-root, .vantu-cover { background-color: rgb(%d,%d,%d); }"
                  ".vantu-cover-name { font-size: 20px; font-weight: 600; }"
                  ".vantu-cover-message { font-size: 13px; }",
                  static_cast<int>(color.red * 255 + 0.5), static_cast<int>(color.green * 255 + 0.5),
                  static_cast<int>(color.blue * 255 + 0.5));
    gtk_css_provider_load_from_data(css_, css, -1);
}

}  // namespace vantu::gtkui
