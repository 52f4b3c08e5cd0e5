/*
 * Shows a two-button switch with a sliding highlight inside a custom GTK widget. layout() stores
 * the target and starts an animation whose steps blend the old and new frames. apply() keeps the
 * blend in current_ and queues an allocation, and GTK's next pass comes back through the widget's
 * size_allocate to allocate(), which places the three children. The widget and the C++ object
 * point at each other, so the owner pointer is cleared before the object goes.
 */
#include "gtk/shell/PanelBar.h"

#include <cmath>

#include "shell/PanelLabels.h"

struct VantuPanelBar {
    GtkWidget parent;
    vantu::gtkui::PanelBar* owner;
};
struct VantuPanelBarClass {
    GtkWidgetClass parent;
};

G_DEFINE_TYPE(VantuPanelBar, vantu_panel_bar, GTK_TYPE_WIDGET)

// The shell places the bar at an exact rectangle: it asks for no size of its own.
static void vantu_panel_bar_measure(GtkWidget*, GtkOrientation, int, int* minimum, int* natural, int* minimum_baseline,
                                    int* natural_baseline) {
    *minimum = *natural = 0;
    *minimum_baseline = *natural_baseline = -1;
}

// owner is null until the PanelBar constructor sets it and again once the destructor has begun; a
// pass at such a time places nothing.
static void vantu_panel_bar_size_allocate(GtkWidget* widget, int width, int height, int) {
    auto* self = reinterpret_cast<VantuPanelBar*>(widget);
    if (self->owner) self->owner->allocate(width, height);
}

// GTK expects a custom widget to unparent its children in dispose, before the parent class runs.
// The highlight is left to this loop.
static void vantu_panel_bar_dispose(GObject* object) {
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(object))) gtk_widget_unparent(child);
    G_OBJECT_CLASS(vantu_panel_bar_parent_class)->dispose(object);
}

static void vantu_panel_bar_class_init(VantuPanelBarClass* klass) {
    GTK_WIDGET_CLASS(klass)->measure = vantu_panel_bar_measure;
    GTK_WIDGET_CLASS(klass)->size_allocate = vantu_panel_bar_size_allocate;
    G_OBJECT_CLASS(klass)->dispose = vantu_panel_bar_dispose;
    gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "vantupanelbar");
    // A switch between two panels: a tab list whose tabs are the mode buttons.
    gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), GTK_ACCESSIBLE_ROLE_TAB_LIST);
}

static void vantu_panel_bar_init(VantuPanelBar* self) { self->owner = nullptr; }

namespace vantu::gtkui {
namespace {

// Linear blend of each component: x from 10 to 30 at t 0.25 gives 15. A t outside 0 to 1 carries
// on past the ends, so a width can turn negative.
platform::Rect mix(const platform::Rect& from, const platform::Rect& to, double t) {
    return {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, from.width + (to.width - from.width) * t,
            from.height + (to.height - from.height) * t};
}

void place(GtkWidget* child, const platform::Rect& frame) {
    // Whole points, so the highlight and the buttons stay crisp while they move.
    const int x = static_cast<int>(std::lround(frame.x));
    const int y = static_cast<int>(std::lround(frame.y));
    // A blended size below zero becomes 0, as GTK takes no negative allocation.
    const int width = std::max(0, static_cast<int>(std::lround(frame.width)));
    const int height = std::max(0, static_cast<int>(std::lround(frame.height)));
    GtkAllocation allocation{x, y, width, height};
    gtk_widget_size_allocate(child, &allocation, -1);
}

}  // namespace

PanelBar::PanelBar(std::function<void()> selectCanvas, std::function<void()> selectBrowser)
    : bar_(GTK_WIDGET(g_object_new(vantu_panel_bar_get_type(), nullptr))), animation_(bar_) {
    g_object_ref_sink(bar_);
    reinterpret_cast<VantuPanelBar*>(bar_)->owner = this;
    gtk_widget_add_css_class(bar_, "vantu-panel-bar");
    gtk_widget_set_overflow(bar_, GTK_OVERFLOW_HIDDEN);
    gtk_accessible_update_property(GTK_ACCESSIBLE(bar_), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   text::tr(shell::PanelLabels::panelBar).c_str(), -1);

    // The highlight comes first so that it lies behind the buttons.
    selection_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(selection_, "vantu-selection");
    gtk_widget_set_can_target(selection_, FALSE);
    gtk_accessible_update_state(GTK_ACCESSIBLE(selection_), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    gtk_widget_set_parent(selection_, bar_);

    canvas_ = std::make_unique<PanelModeButton>(text::tr(shell::PanelLabels::canvas), "view-dual-symbolic",
                                                std::move(selectCanvas));
    browser_ = std::make_unique<PanelModeButton>(text::tr(shell::PanelLabels::browser), "web-browser-symbolic",
                                                 std::move(selectBrowser));
    gtk_widget_set_parent(canvas_->widget(), bar_);
    gtk_widget_set_parent(browser_->widget(), bar_);
    // Brings the name opacities in line with the initial current_ before any layout() arrives.
    apply(current_);
}

PanelBar::~PanelBar() {
    // Stopped first, as a step would call apply() on buttons that are about to go. The member's
    // own destructor stops again later, but with no animation left it does not touch bar_.
    animation_.stop();
    reinterpret_cast<VantuPanelBar*>(bar_)->owner = nullptr;
    // The buttons' widgets stay referenced by their owners until those go.
    if (gtk_widget_get_parent(bar_)) gtk_widget_unparent(bar_);
    gtk_widget_unparent(canvas_->widget());
    gtk_widget_unparent(browser_->widget());
    canvas_.reset();
    browser_.reset();
    g_object_unref(bar_);
}

void PanelBar::setSelectedMode(platform::PanelMode mode) {
    canvas_->setSelected(mode == platform::PanelMode::canvas);
    browser_->setSelected(mode == platform::PanelMode::browser);
}

void PanelBar::layout(const platform::PanelLayout& layout, platform::Animation animation) {
    target_ = layout;
    // A copy of what is on screen, so an interrupted move continues from where it stands. Each
    // step overwrites current_, and blending from the live value would compound.
    const platform::PanelLayout from = current_;
    animation_.run(animation.duration, animation.curve, [this, from, layout](double t) {
        apply({mix(from.canvasButton, layout.canvasButton, t), mix(from.browserButton, layout.browserButton, t),
               mix(from.selection, layout.selection, t),
               from.canvasNameOpacity + (layout.canvasNameOpacity - from.canvasNameOpacity) * t,
               from.browserNameOpacity + (layout.browserNameOpacity - from.browserNameOpacity) * t});
    });
}

// Opacity is set right away, while the frames wait in current_ for the next allocation pass. The
// bar always measures as 0, so queueing an allocation is enough and no resize is needed.
void PanelBar::apply(const platform::PanelLayout& frames) {
    current_ = frames;
    canvas_->setNameOpacity(frames.canvasNameOpacity);
    browser_->setNameOpacity(frames.browserNameOpacity);
    gtk_widget_queue_allocate(bar_);
}

// The frames are already in the bar's own coordinates, so the size given is not used.
void PanelBar::allocate(int, int) {
    place(selection_, current_.selection);
    place(canvas_->widget(), current_.canvasButton);
    place(browser_->widget(), current_.browserButton);
}

}  // namespace vantu::gtkui
