/*
 * Stacks the workspace, the browser panel, the panel bar and a removable cover in one custom GTK
 * widget and places them at frames set from outside. Setters store a frame and queue an
 * allocation; GTK then calls back into allocate(), which sizes the workspace, reports a new size
 * through onLayout and places the rest from the stored frames, including ones set during that
 * report. Child order matters: it decides what is drawn on top, and the first child alone sets the
 * measured size. Tab movement, the browser panel's fade and a JSON description of the state are
 * handled here too.
 */
#include "gtk/shell/ShellRoot.h"

#include "gtk/browser/BrowserView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

// The root widget: lays its children out at the frames the shell chose and reports each pass.
struct VantuShellRootWidget {
    // Must stay the first member: GObject and the casts in this file treat a pointer to the struct
    // as a pointer to its parent.
    GtkWidget parent;
    // Not owned. Null before the ShellRoot constructor sets it and after the destructor clears it,
    // so each callback that uses it tests it first.
    vantu::gtkui::ShellRoot* owner;
};
struct VantuShellRootWidgetClass {
    GtkWidgetClass parent;
};

G_DEFINE_TYPE(VantuShellRootWidget, vantu_shell_root_widget, GTK_TYPE_WIDGET)

static void vantu_shell_root_widget_size_allocate(GtkWidget* widget, int width, int height, int baseline) {
    auto* self = reinterpret_cast<VantuShellRootWidget*>(widget);
    if (self->owner) self->owner->allocate(width, height, baseline);
}

// Only the workspace web view asks for room; everything else lies over it.
static void vantu_shell_root_widget_measure(GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum,
                                            int* natural, int* minimum_baseline, int* natural_baseline) {
    *minimum = *natural = 0;
    *minimum_baseline = *natural_baseline = -1;
    // The first child is the workspace: the constructor parents it before the others, and the
    // browser slot is inserted after it. Putting another widget in front would make that one
    // decide the size.
    if (GtkWidget* child = gtk_widget_get_first_child(widget))
        gtk_widget_measure(child, orientation, for_size, minimum, natural, nullptr, nullptr);
}

// Tab and Shift+Tab follow the order built in moveFocus(); arrow keys and other directions keep
// GTK's own handling.
static gboolean vantu_shell_root_widget_focus(GtkWidget* widget, GtkDirectionType direction) {
    auto* self = reinterpret_cast<VantuShellRootWidget*>(widget);
    if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD)
        return GTK_WIDGET_CLASS(vantu_shell_root_widget_parent_class)->focus(widget, direction);
    return self->owner ? self->owner->moveFocus(direction) : FALSE;
}

// Children still attached, the workspace among them, are released here, because GTK expects a
// widget to have none left when it is finalized.
static void vantu_shell_root_widget_dispose(GObject* object) {
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(object))) gtk_widget_unparent(child);
    G_OBJECT_CLASS(vantu_shell_root_widget_parent_class)->dispose(object);
}

static void vantu_shell_root_widget_class_init(VantuShellRootWidgetClass* klass) {
    GTK_WIDGET_CLASS(klass)->size_allocate = vantu_shell_root_widget_size_allocate;
    GTK_WIDGET_CLASS(klass)->measure = vantu_shell_root_widget_measure;
    GTK_WIDGET_CLASS(klass)->focus = vantu_shell_root_widget_focus;
    G_OBJECT_CLASS(klass)->dispose = vantu_shell_root_widget_dispose;
}

static void vantu_shell_root_widget_init(VantuShellRootWidget* self) { self->owner = nullptr; }

namespace vantu::gtkui {
namespace {

// Colours come from the style manager's palette, so they follow the light or dark appearance.
constexpr const char* panelStyles =
    ".vantu-cover-name { font-size: 20px; font-weight: 600; }"
    ".vantu-cover-message { font-size: 13px; }"
    ".vantu-panel-bar { background-color: @view_bg_color; box-shadow: inset 0 0 0 0.5px alpha(@borders, 0.5);"
    "  border-radius: 8px; }"
    ".vantu-selection { background-color: alpha(@view_fg_color, 0.12); border-radius: 6px; }"
    "button.vantu-mode-button { padding: 0; margin: 0; min-width: 0; min-height: 0; border: none;"
    "  border-radius: 6px; background: none; box-shadow: none; outline: none; }"
    // The keyboard's place among the tabs: inset, as the bar clips what lies outside a button.
    "button.vantu-mode-button:focus-visible { box-shadow: inset 0 0 0 2px alpha(@accent_color, 0.8); }"
    "button.vantu-mode-button .vantu-mode-symbol { color: alpha(@view_fg_color, 0.55); }"
    "button.vantu-mode-button.selected .vantu-mode-symbol { color: @view_fg_color; }"
    "button.vantu-mode-button .vantu-mode-name { font-size: 11px; font-weight: 500;"
    "  color: alpha(@view_fg_color, 0.55); }"
    ".vantu-browser-placeholder { background-color: @view_bg_color; }";

// Compiled into the program as a resource under the application's path, which GtkApplication
// adds to the icon theme: the cover shows it installed or not.
constexpr const char* applicationIcon = "org.vantu.Vantu";

nlohmann::json rectJSON(const graphene_rect_t& r) {
    return {{"x", r.origin.x}, {"y", r.origin.y}, {"width", r.size.width}, {"height", r.size.height}};
}

// Uses the same keys as rectJSON, so a requested frame and the measured bounds can be compared
// field by field.
nlohmann::json coreRectJSON(const platform::Rect& r) {
    return {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
}

// Where `widget` lies relative to `reference`'s top-left corner; null when it is not laid out.
nlohmann::json boundsIn(GtkWidget* widget, GtkWidget* reference) {
    graphene_rect_t bounds;
    // The bounds call also fails when the two widgets share no ancestor, as with a slot not yet in
    // the root, and that gives null as well.
    if (!widget || !gtk_widget_get_mapped(widget) || !gtk_widget_compute_bounds(widget, reference, &bounds))
        return nullptr;
    return rectJSON(bounds);
}

GtkWidget* newBrowserSlot() {
    // The browser panel's place, kept outside the root until the first switch to the browser.
    GtkWidget* slot = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // Taking the floating reference lets the slot exist without a parent; the ShellRoot destructor
    // gives it back.
    g_object_ref_sink(slot);
    gtk_widget_add_css_class(slot, "vantu-browser-panel");
    gtk_widget_set_overflow(slot, GTK_OVERFLOW_HIDDEN);
    gtk_widget_set_opacity(slot, 0);
    return slot;
}

}  // namespace

// fade_ is built from browserSlot_, and members are initialised in the order the class declares
// them, so browserSlot_ has to be declared before fade_.
ShellRoot::ShellRoot(GtkWidget* workspace)
    : workspace_(workspace),
      browserSlot_(newBrowserSlot()),
      css_(gtk_css_provider_new()),
      ground_(gtk_css_provider_new()),
      fade_(browserSlot_) {
    root_ = GTK_WIDGET(g_object_new(vantu_shell_root_widget_get_type(), nullptr));
    g_object_ref_sink(root_);
    reinterpret_cast<VantuShellRootWidget*>(root_)->owner = this;
    gtk_widget_add_css_class(root_, "vantu-root");
    gtk_widget_set_overflow(root_, GTK_OVERFLOW_HIDDEN);
    // Later siblings are drawn over earlier ones, so the order of the set_parent calls below is
    // the stacking order: workspace, panel bar, cover.
    gtk_widget_set_parent(workspace_, root_);

    // Fills the slot with the placeholder until addBrowserPanel() brings a real view.
    setBrowserPanel(nullptr);

    // The lambdas look up the callbacks at click time, so onSelectCanvas and onSelectBrowser may
    // be assigned or replaced after construction.
    panelBar_ = std::make_unique<PanelBar>(
        [this] {
            if (onSelectCanvas) onSelectCanvas();
        },
        [this] {
            if (onSelectBrowser) onSelectBrowser();
        });
    gtk_widget_set_parent(panelBar_->widget(), root_);
    // Stays hidden until setPanelBarHidden(false), so allocate() and moveFocus() pass over it.
    gtk_widget_set_visible(panelBar_->widget(), FALSE);

    cover_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_add_css_class(cover_, "vantu-cover");
    GtkWidget* stack = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_halign(stack, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(stack, GTK_ALIGN_CENTER);
    // Expanding gives the stack the cover's whole height, within which the centre alignment can
    // then take effect.
    gtk_widget_set_vexpand(stack, TRUE);
    gtk_widget_set_margin_start(stack, 24);
    gtk_widget_set_margin_end(stack, 24);
    GtkWidget* icon = gtk_image_new_from_icon_name(applicationIcon);
    gtk_image_set_pixel_size(GTK_IMAGE(icon), 64);
    gtk_accessible_update_state(GTK_ACCESSIBLE(icon), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    GtkWidget* name = gtk_label_new("Vantu");
    gtk_label_set_justify(GTK_LABEL(name), GTK_JUSTIFY_CENTER);
    gtk_widget_add_css_class(name, "vantu-cover-name");
    // A borrowed pointer into the cover's tree: it is valid only as long as the cover, which is
    // why removeCover() clears both.
    message_ = gtk_label_new("");
    gtk_label_set_wrap(GTK_LABEL(message_), TRUE);
    gtk_label_set_wrap_mode(GTK_LABEL(message_), PANGO_WRAP_WORD);
    // Wrapped text stops at three lines and ends in an ellipsis, so a long message cannot push the
    // stack out of the cover.
    gtk_label_set_lines(GTK_LABEL(message_), 3);
    gtk_label_set_ellipsize(GTK_LABEL(message_), PANGO_ELLIPSIZE_END);
    gtk_label_set_justify(GTK_LABEL(message_), GTK_JUSTIFY_CENTER);
    gtk_label_set_max_width_chars(GTK_LABEL(message_), 60);
    gtk_widget_add_css_class(message_, "vantu-cover-message");
    gtk_widget_add_css_class(message_, "dim-label");
    gtk_box_append(GTK_BOX(stack), icon);
    gtk_box_append(GTK_BOX(stack), name);
    gtk_box_append(GTK_BOX(stack), message_);
    gtk_box_append(GTK_BOX(cover_), stack);
    gtk_widget_set_parent(cover_, root_);

    loadStyleSheet(css_, panelStyles);
    // Providers belong to the display, not to this widget, and would outlive it; the destructor
    // has to remove both.
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css_),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(ground_),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // Gives the root and the cover a background, rgb(16,27,27), before the first colour is set
    // from outside.
    setGroundColor({16 / 255.0, 27 / 255.0, 27 / 255.0, 1});
}

// The order matters: the fade stops while its slot still exists, and the owner pointer is cleared
// before any child leaves, so that a late GTK callback cannot reach a half-destroyed object. The
// root is released last.
ShellRoot::~ShellRoot() {
    fade_.stop();
    reinterpret_cast<VantuShellRootWidget*>(root_)->owner = nullptr;
    gtk_style_context_remove_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css_));
    gtk_style_context_remove_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(ground_));
    g_object_unref(css_);
    g_object_unref(ground_);
    panelBar_.reset();
    // Without an addBrowserPanel() call the slot never got a parent, and there is nothing to
    // detach.
    if (gtk_widget_get_parent(browserSlot_)) gtk_widget_unparent(browserSlot_);
    g_object_unref(browserSlot_);
    g_object_unref(root_);
}

void ShellRoot::allocate(int width, int height, int baseline) {
    // While this is set, queueAllocate() does nothing. A frame that onLayout stores is picked up
    // further down in this same pass, so queueing another one would be wasted.
    allocating_ = true;
    // The web view first, so that the shell sees its new size while it places the rest.
    GtkAllocation full{0, 0, width, height};
    gtk_widget_size_allocate(workspace_, &full, baseline);
    // Only a new size is news to the shell. Placing the panel bar over a canvas that moved
    // allocates again at the same size; passing that on would have the page report the layout it
    // has just reported.
    const bool resized = width != laidOutWidth_ || height != laidOutHeight_;
    // Recorded before the callback, so the size already counts as reported while onLayout runs.
    laidOutWidth_ = width;
    laidOutHeight_ = height;
    if (resized && onLayout) onLayout();
    // A slot outside the root still counts as visible to GTK, so browserAdded_ is needed to avoid
    // allocating a widget without a parent.
    if (browserAdded_ && gtk_widget_get_visible(browserSlot_)) {
        GtkAllocation slot = allocation(browserFrame_);
        gtk_widget_size_allocate(browserSlot_, &slot, -1);
    }
    if (gtk_widget_get_visible(panelBar_->widget())) {
        GtkAllocation bar = allocation(panelBarFrame_);
        gtk_widget_size_allocate(panelBar_->widget(), &bar, -1);
    }
    // Tested after onLayout, so a cover removed during the callback is not touched.
    if (cover_) gtk_widget_size_allocate(cover_, &full, baseline);
    allocating_ = false;
}

bool ShellRoot::moveFocus(GtkDirectionType direction) {
    // The keyboard goes round page, panel bar, browser panel and back to the page: the widgets
    // lie over one another, so the toolkit's order by position would not reach them all.
    std::vector<GtkWidget*> order{workspace_};
    if (gtk_widget_get_visible(panelBar_->widget())) order.push_back(panelBar_->widget());
    // A fully faded-out slot is still visible to GTK; without the opacity test the focus could
    // vanish into a panel nobody sees.
    if (browserAdded_ && gtk_widget_get_visible(browserSlot_) && gtk_widget_get_opacity(browserSlot_) > 0)
        order.push_back(browserSlot_);
    // Reversing the list lets the rest of the method walk forwards for both directions.
    if (direction == GTK_DIR_TAB_BACKWARD) std::reverse(order.begin(), order.end());

    GtkWidget* current = gtk_widget_get_focus_child(root_);
    auto at = std::find(order.begin(), order.end(), current);
    // The focus child is null when nothing inside has the focus, and may be a widget outside the
    // list such as the cover. Both cases start at the first entry.
    if (at != order.end()) {
        // The workspace's page asks to move on only once it has no control left in that
        // direction, and it would take the focus straight back: it is passed over, not asked.
        if (current != workspace_ && gtk_widget_child_focus(current, direction)) return TRUE;
        // May now equal end(); the modulo below wraps it. With three entries and the focus in the
        // last, start is 3 and 3 % 3 gives entry 0.
        ++at;
    } else {
        at = order.begin();
    }
    const std::size_t start = static_cast<std::size_t>(at - order.begin());
    // Tries each entry once, ending with the one that has the focus now. From the bar at index 1
    // of 3, start is 2 and the order is 2, 0, 1, so a lone panel can wrap round within itself.
    for (std::size_t step = 0; step < order.size(); ++step) {
        GtkWidget* next = order[(start + step) % order.size()];
        if (next == current && current == workspace_) continue;
        // The page is entered as a whole: the engine's own hidden child of the web view would
        // otherwise take the focus and keep it.
        if (next == workspace_ ? gtk_widget_grab_focus(workspace_) : gtk_widget_child_focus(next, direction))
            return TRUE;
    }
    // Tells GTK that nothing here took the focus, so it may move on outside the root.
    return FALSE;
}

// Rounds to whole pixels, halves away from zero: x 10.5 becomes 11 and x -2.5 becomes -3. A
// negative width or height becomes 0. Each value is rounded by itself, so the right edge can
// differ by a pixel from the rounded sum.
GtkAllocation ShellRoot::allocation(const platform::Rect& frame) const {
    const int x = static_cast<int>(std::lround(frame.x));
    const int y = static_cast<int>(std::lround(frame.y));
    const int w = std::max(0, static_cast<int>(std::lround(frame.width)));
    const int h = std::max(0, static_cast<int>(std::lround(frame.height)));
    return {x, y, w, h};
}

void ShellRoot::queueAllocate() {
    // Inside a pass the new frames are used by that pass itself.
    if (!allocating_) gtk_widget_queue_allocate(root_);
}

// Both sides are 0 until GTK has allocated the root for the first time.
platform::Size ShellRoot::rootSize() const {
    return {static_cast<double>(gtk_widget_get_width(root_)), static_cast<double>(gtk_widget_get_height(root_))};
}

// Once the cover is removed the text is dropped, and coverMessage() returns an empty string.
void ShellRoot::setCoverMessage(const std::string& value) {
    if (message_) gtk_label_set_text(GTK_LABEL(message_), value.c_str());
}

std::string ShellRoot::coverMessage() const {
    return message_ ? text(gtk_label_get_text(GTK_LABEL(message_))) : std::string();
}

// Calling it again does nothing. Unparenting drops the root's reference to the cover, and the
// label goes with the tree, so both pointers are cleared for the null tests elsewhere.
void ShellRoot::removeCover() {
    if (!cover_) return;
    gtk_widget_unparent(cover_);
    cover_ = nullptr;
    message_ = nullptr;
}

void ShellRoot::setGroundColor(platform::Color color) {
    char css[200];
    // Adding 0.5 before the cast rounds to the nearest integer: 27 / 255.0 gives 27.5 and so 27,
    // and 1.0 gives 255. Alpha is left out, so the ground is always opaque. Integers also keep a
    // locale's decimal comma out of the CSS.
    std::snprintf(css, sizeof css, ".vantu-root, .vantu-cover { background-color: rgb(%d,%d,%d); }",
                  static_cast<int>(color.red * 255 + 0.5), static_cast<int>(color.green * 255 + 0.5),
                  static_cast<int>(color.blue * 255 + 0.5));
    // Set again by every layout report; the same style is not reloaded.
    if (groundCSS_ == css) return;
    // Holds the text last loaded. Colours that round to the same three integers compare equal and
    // cost no reload.
    groundCSS_ = css;
    loadStyleSheet(ground_, css);
}

void ShellRoot::setPanelBarFrame(platform::Rect frame) {
    // An unchanged frame queues nothing, so a shell that repeats its frames on every report does
    // not cause pass after pass.
    if (frame == panelBarFrame_) return;
    panelBarFrame_ = frame;
    queueAllocate();
}

void ShellRoot::setPanelBarHidden(bool hidden) { gtk_widget_set_visible(panelBar_->widget(), !hidden); }

void ShellRoot::setSelectedMode(platform::PanelMode mode) { panelBar_->setSelectedMode(mode); }

// The destination of the last layoutPanel(), not the place the moving highlight has reached, in
// the bar's own coordinates.
platform::Rect ShellRoot::selectionFrame() const { return panelBar_->selectionFrame(); }

void ShellRoot::layoutPanel(const platform::PanelLayout& layout, platform::Animation animation) {
    panelBar_->layout(layout, animation);
}

// Null puts the placeholder back. Removing the old child drops the slot's reference to it, so a
// caller that wants to keep or reinsert a panel must hold its own.
void ShellRoot::setBrowserPanel(GtkWidget* panel) {
    if (browserChild_) gtk_box_remove(GTK_BOX(browserSlot_), browserChild_);
    browserChild_ = panel;
    if (!browserChild_) {
        browserChild_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_widget_add_css_class(browserChild_, "vantu-browser-placeholder");
    }
    gtk_widget_set_hexpand(browserChild_, TRUE);
    gtk_widget_set_vexpand(browserChild_, TRUE);
    gtk_box_append(GTK_BOX(browserSlot_), browserChild_);
}

// Only the first call has an effect; a later one is ignored even with another chrome. The slot
// comes in transparent, so it has to be faded in or given an opacity to be seen.
void ShellRoot::addBrowserPanel(platform::BrowserChrome* chrome) {
    if (browserAdded_) return;
    browserAdded_ = true;
    // A null chrome or one of another type leaves the current content, such as the placeholder, in
    // place.
    if (auto* view = dynamic_cast<BrowserView*>(chrome)) setBrowserPanel(view->widget());
    gtk_widget_set_opacity(browserSlot_, 0);
    // Directly above the workspace, and so below the panel bar and the cover. The workspace stays
    // first child, as measuring requires.
    gtk_widget_insert_after(browserSlot_, root_, workspace_);
    queueAllocate();
}

void ShellRoot::setBrowserPanelFrame(platform::Rect frame) {
    if (frame == browserFrame_) return;
    browserFrame_ = frame;
    queueAllocate();
}

void ShellRoot::setBrowserPanelHidden(bool hidden) {
    // Also works before the slot is added: the flag is kept on the widget and applies once it
    // enters the root.
    if (gtk_widget_get_visible(browserSlot_) == !hidden) return;
    gtk_widget_set_visible(browserSlot_, !hidden);
    queueAllocate();
}

double ShellRoot::browserPanelOpacity() const { return gtk_widget_get_opacity(browserSlot_); }

// The fade's completion is dropped as well, and the opacity stays at the value last set.
void ShellRoot::stopBrowserPanelFade() { fade_.stop(); }

// Does not end a running fade, whose next step would overwrite the value; call
// stopBrowserPanelFade() first.
void ShellRoot::setBrowserPanelOpacity(double opacity) { gtk_widget_set_opacity(browserSlot_, opacity); }

void ShellRoot::fadeBrowserPanel(double target, platform::Animation animation, std::function<void()> completion) {
    // Starting from the present opacity avoids a jump when a fade is turned round halfway: from
    // 0.4 to 1, t 0.5 gives 0.7.
    const double from = gtk_widget_get_opacity(browserSlot_);
    GtkWidget* slot = browserSlot_;
    // Replaces any running fade, whose completion then never runs. With a zero duration the target
    // is set before this returns, yet the completion still waits for a later turn of the main
    // loop. The raw slot pointer holds because the destructor stops the fade before releasing the
    // slot.
    fade_.run(
        animation.duration, animation.curve,
        [slot, from, target](double t) { gtk_widget_set_opacity(slot, from + (target - from) * t); },
        std::move(completion));
}

bool ShellRoot::reducesMotion() const {
    // Starts as TRUE, so motion counts as allowed unless the setting says otherwise.
    gboolean animations = TRUE;
    g_object_get(gtk_settings_get_default(), "gtk-enable-animations", &animations, nullptr);
    return !animations;
}

// Reads state without changing it. "frame" is what was asked for and "bounds" what GTK laid out,
// relative to the workspace, which fills the root; bounds are null while a widget is not mapped.
nlohmann::json ShellRoot::describe() const {
    auto button = [&](const PanelModeButton& b) {
        return nlohmann::json{
            {"name", b.name()},
            {"bounds", boundsIn(b.widget(), workspace_)},
            {"selected", b.selected()},
            {"focused", gtk_widget_has_focus(b.widget()) != FALSE},
            {"focusRing", (gtk_widget_get_state_flags(b.widget()) & GTK_STATE_FLAG_FOCUS_VISIBLE) != 0},
            {"accessibilityValue", b.accessibilityValue()},
            {"nameOpacity", b.nameOpacity()},
            {"tooltip", text(gtk_widget_get_tooltip_text(b.widget()))}};
    };
    const bool barShown = gtk_widget_get_visible(panelBar_->widget());
    // The panel's "visible" also needs browserAdded_, since the slot's own flag is true before it
    // is in the root. The cover icon is looked up in the theme, so its entry remains after the
    // cover is gone.
    return {{"panelBar",
             {{"visible", barShown},
              {"frame", coreRectJSON(panelBarFrame_)},
              {"bounds", boundsIn(panelBar_->widget(), workspace_)},
              {"selection", boundsIn(panelBar_->selectionWidget(), workspace_)},
              {"canvasButton", button(panelBar_->canvasButton())},
              {"browserButton", button(panelBar_->browserButton())}}},
            {"browserPanel",
             {{"added", browserAdded_},
              {"visible", browserAdded_ && gtk_widget_get_visible(browserSlot_)},
              {"opacity", gtk_widget_get_opacity(browserSlot_)},
              {"fading", fade_.running()},
              {"placeholder", browserChild_ && gtk_widget_has_css_class(browserChild_, "vantu-browser-placeholder")},
              {"frame", coreRectJSON(browserFrame_)},
              {"bounds", boundsIn(browserSlot_, workspace_)}}},
            {"coverIcon",
             {{"name", applicationIcon},
              {"themed", gtk_icon_theme_has_icon(gtk_icon_theme_get_for_display(gtk_widget_get_display(root_)),
                                                 applicationIcon) == TRUE}}},
            {"reducesMotion", reducesMotion()}};
}

}  // namespace vantu::gtkui
