/*
 * Builds the capture editor's window in GTK and links its controls to the on... callbacks, which
 * hold the decisions. The constructor lays out a tool row, a source line, a drawing area and a
 * button row, then adds the keyboard shortcuts. Presses, drags and keys go out through the
 * callbacks, and pixels come back through onPaint whenever GTK draws the canvas. Each callback is
 * tested for being set at the moment it is needed, so the owner may fill them in after
 * construction. The handlers are tied to this object, through either connections_ or alive_,
 * because they use its members.
 */
#include "gtk/capture/CaptureWindowAdapter.h"

#include "gtk/app/ClickHandler.h"
#include "gtk/capture/CaptureWindowParts.h"

namespace vantu::gtkui {

using namespace CaptureWindowParts;

namespace {

// The tools' icons in the picker's order: select, rectangle, ellipse, arrow, line, brush, text,
// tag, mosaic, redact.
constexpr const char* toolIcons[] = {"input-mouse-symbolic",  "media-playback-stop-symbolic", "media-record-symbolic",
                                     "mail-forward-symbolic", "list-remove-symbolic",         "document-edit-symbolic",
                                     "insert-text-symbolic",  "view-list-ordered-symbolic",   "view-grid-symbolic",
                                     "view-conceal-symbolic"};

// An icon with the label as its tooltip and accessible name; the label itself where the icon
// theme lacks the icon.
void showAs(GtkWidget* button, const std::string& label, const char* icon) {
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(gtk_widget_get_display(button));
    // A null icon takes the label branch too, so a button never ends up blank. With an icon the
    // text would otherwise be lost, so it moves to the tooltip and the accessible name.
    if (icon && gtk_icon_theme_has_icon(theme, icon)) {
        gtk_button_set_icon_name(GTK_BUTTON(button), icon);
        gtk_widget_set_tooltip_text(button, label.c_str());
        // The property list is variadic and must end with -1.
        gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    } else {
        gtk_button_set_label(GTK_BUTTON(button), label.c_str());
    }
}

}  // namespace

// Builds the widget tree from top to bottom and hands it to window_ last. The buttons and
// shortcuts keep pointers to the callback members or to this object, not copies of the callbacks,
// so a callback assigned later still takes effect and the adapter must stay at one address.
CaptureWindowAdapter::CaptureWindowAdapter(GtkApplication* application, const platform::CaptureWindowSpec& windowSpec)
    : window_(application, nullptr) {
    describe(window_, windowSpec.title, windowSpec.contentSize, windowSpec.minimumSize);
    GtkWidget* root = column(12);

    // Tool row: icon buttons named by their labels, so the row fits the window at its narrowest.
    GtkWidget* toolRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_add_css_class(toolRow, "vantu-capture-tools");
    // The style sheet applies to the whole display, so the static initializer installs it once,
    // however many capture windows are made. The provider is kept for the life of the process.
    static GtkCssProvider* compact = [] {
        GtkCssProvider* provider = gtk_css_provider_new();
        loadStyleSheet(provider,
                       ".vantu-capture-tools button { padding: 2px 9px; min-height: 26px; font-size: 11pt; }");
        gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider),
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        return provider;
    }();
    (void)compact;
    gtk_widget_set_size_request(toolRow, -1, 38);
    gtk_widget_set_valign(toolRow, GTK_ALIGN_CENTER);
    GtkWidget* picker = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(picker, "linked");
    for (std::size_t i = 0; i < windowSpec.tools.size(); ++i) {
        GtkWidget* segment = gtk_toggle_button_new();
        // Icons pair with tools by position. The table has ten, so an eleventh tool (i = 10) gets
        // null and shows its label as text.
        showAs(segment, windowSpec.tools[i], i < std::size(toolIcons) ? toolIcons[i] : nullptr);
        // Every later segment joins the group of the first, which makes the choice exclusive. The
        // first has nothing to join yet.
        if (!tools_.empty()) gtk_toggle_button_set_group(GTK_TOGGLE_BUTTON(segment), GTK_TOGGLE_BUTTON(tools_[0]));
        // A selectedTool that matches no index, such as -1, leaves every segment off.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(segment), static_cast<int>(i) == windowSpec.selectedTool);
        gtk_box_append(GTK_BOX(picker), segment);
        tools_.push_back(segment);
    }
    // The handlers are connected only after the starting segment has been set, so building the
    // picker reports no selection.
    for (std::size_t i = 0; i < tools_.size(); ++i) {
        connections_.emplace_back(tools_[i], "toggled", G_CALLBACK(+[](GtkToggleButton* segment, gpointer data) {
                                      auto* self = static_cast<CaptureWindowAdapter*>(data);
                                      // Moving from one tool to another toggles two segments, one
                                      // off and one on. Only the one that turned on is reported,
                                      // so a change calls onSelectTool once.
                                      if (!gtk_toggle_button_get_active(segment) || !self->onSelectTool) return;
                                      self->onSelectTool(self->selectedTool());
                                  }),
                                  this);
    }
    gtk_box_append(GTK_BOX(toolRow), picker);
    GtkWidget* history = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(history, "linked");
    undo_ = addButton(history, windowSpec.undoTitle, &onUndo, "edit-undo-symbolic");
    redo_ = addButton(history, windowSpec.redoTitle, &onRedo, "edit-redo-symbolic");
    gtk_box_append(GTK_BOX(toolRow), history);
    clear_ = addButton(toolRow, windowSpec.clearTitle, &onClear, "edit-clear-all-symbolic");
    gtk_box_append(GTK_BOX(root), toolRow);

    GtkWidget* source = smallLabel(windowSpec.sourceLine, PANGO_ELLIPSIZE_END);
    gtk_label_set_selectable(GTK_LABEL(source), TRUE);
    gtk_widget_set_tooltip_text(source, windowSpec.sourceTooltip.c_str());
    gtk_widget_add_css_class(source, "dim-label");
    gtk_widget_set_margin_top(source, 8);
    gtk_box_append(GTK_BOX(root), source);

    // The canvas: the core paints it; pointer positions go up as they are.
    canvas_ = gtk_drawing_area_new();
    gtk_widget_set_hexpand(canvas_, TRUE);
    gtk_widget_set_vexpand(canvas_, TRUE);
    gtk_widget_set_margin_top(canvas_, 10);
    gtk_widget_set_margin_bottom(canvas_, 12);
    gtk_widget_set_focusable(canvas_, TRUE);
    gtk_accessible_update_property(GTK_ACCESSIBLE(canvas_), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   windowSpec.canvasLabel.c_str(), -1);
    // GTK keeps the bare this pointer for paint, so the destructor has to take the draw function
    // away again.
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(canvas_), paint, this, nullptr);
    connections_.emplace_back(canvas_, "resize", G_CALLBACK(+[](GtkDrawingArea*, int width, int height, gpointer data) {
                                  auto* self = static_cast<CaptureWindowAdapter*>(data);
                                  if (self->onCanvasResize) self->onCanvasResize({double(width), double(height)});
                              }),
                              this);
    GtkGesture* drag = gtk_gesture_drag_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(drag), GDK_BUTTON_PRIMARY);
    connections_.emplace_back(drag, "drag-begin", G_CALLBACK(+[](GtkGestureDrag*, double x, double y, gpointer data) {
                                  auto* self = static_cast<CaptureWindowAdapter*>(data);
                                  // The start point is stored because later drag signals carry
                                  // only offsets from it.
                                  self->dragX_ = x;
                                  self->dragY_ = y;
                                  if (self->onPress) self->onPress({x, y});
                              }),
                              this);
    connections_.emplace_back(drag, "drag-update",
                              G_CALLBACK(+[](GtkGestureDrag*, double dx, double dy, gpointer data) {
                                  auto* self = static_cast<CaptureWindowAdapter*>(data);
                                  // Turns the offset back into a canvas position: a drag begun at
                                  // (40, 30) with an offset of (15, -5) reports (55, 25).
                                  if (self->onDrag) self->onDrag({self->dragX_ + dx, self->dragY_ + dy});
                              }),
                              this);
    connections_.emplace_back(drag, "drag-end", G_CALLBACK(+[](GtkGestureDrag*, double, double, gpointer data) {
                                  auto* self = static_cast<CaptureWindowAdapter*>(data);
                                  // The release carries no position; the last point the receiver
                                  // has is the one from onPress or the latest onDrag.
                                  if (self->onRelease) self->onRelease();
                              }),
                              this);
    gtk_widget_add_controller(canvas_, GTK_EVENT_CONTROLLER(drag));
    GtkEventController* keys = gtk_event_controller_key_new();
    connections_.emplace_back(
        keys, "key-pressed",
        G_CALLBACK(+[](GtkEventControllerKey*, guint key, guint, GdkModifierType, gpointer data) -> gboolean {
            auto* self = static_cast<CaptureWindowAdapter*>(data);
            // The platform's Delete is BackSpace here; Forward Delete is Delete.
            platform::CanvasKey which = platform::CanvasKey::other;
            if (key == GDK_KEY_BackSpace)
                which = platform::CanvasKey::deleteBackward;
            else if (key == GDK_KEY_Delete || key == GDK_KEY_KP_Delete)
                which = platform::CanvasKey::deleteForward;
            // The key counts as handled only when onKey accepts it. Other keys, a missing callback
            // or a refusal return false, and GTK passes the event on.
            return which != platform::CanvasKey::other && self->onKey && self->onKey(which);
        }),
        this);
    gtk_widget_add_controller(canvas_, keys);
    gtk_box_append(GTK_BOX(root), canvas_);

    GtkWidget* buttonRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
    gtk_widget_set_size_request(buttonRow, -1, 28);
    feedback_ = smallLabel("", PANGO_ELLIPSIZE_END);
    gtk_widget_add_css_class(feedback_, "dim-label");
    gtk_widget_set_hexpand(feedback_, TRUE);
    gtk_box_append(GTK_BOX(buttonRow), feedback_);
    addButton(buttonRow, windowSpec.copyTitle, &onCopy);
    addButton(buttonRow, windowSpec.exportTitle, &onExport);
    canvasButton_ = addButton(buttonRow, windowSpec.canvasTitle, &onSaveToCanvas);
    promptButton_ = addButton(buttonRow, windowSpec.promptTitle, &onUseInPrompt);
    addButton(buttonRow, windowSpec.doneTitle, &onDone);
    // The prompt button is created even when it is not offered and is merely hidden, so
    // promptButton_ is valid for setSaveEnabled in both cases.
    gtk_widget_set_visible(promptButton_, windowSpec.promptAvailable);
    // Return acts for the highlighted button: the prompt button when it is available, otherwise
    // the canvas button. returnButton_ and returnAction_ must be chosen together, or the key would
    // do something other than the button it stands for.
    returnButton_ = windowSpec.promptAvailable ? promptButton_ : canvasButton_;
    returnAction_ = windowSpec.promptAvailable ? &onUseInPrompt : &onSaveToCanvas;
    gtk_widget_add_css_class(returnButton_, "suggested-action");
    gtk_box_append(GTK_BOX(root), buttonRow);

    addShortcut(window_.widget(), "Escape", alive_, [this] {
        if (onDone) onDone();
        return true;
    });
    addShortcut(window_.widget(), "<Control>z", alive_, [this] {
        if (onUndo) onUndo();
        return true;
    });
    addShortcut(window_.widget(), "<Control><Shift>z|<Control><Shift>Z", alive_, [this] {
        if (onRedo) onRedo();
        return true;
    });
    addShortcut(window_.widget(), "Return|KP_Enter", alive_, [this] {
        // Return gives false when the button can't be pressed or has no callback yet, unlike the
        // shortcuts above, which report true even without a callback.
        if (!pressable(returnButton_) || !*returnAction_) return false;
        (*returnAction_)();
        return true;
    });
    window_.setContent(root);
}

// The canvas still exists here, since window_ is destroyed only after this body. Removing the draw
// function and the signal handlers first keeps teardown from calling into a half-destroyed
// adapter.
CaptureWindowAdapter::~CaptureWindowAdapter() {
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(canvas_), nullptr, nullptr, nullptr);
    connections_.clear();
}

// Appends a button to the box and records it under its label for button(). The action must point
// to a callback that lives as long as the adapter; it is read at each click, and an empty one
// makes the click do nothing. Two buttons with the same label would leave only the later one in
// buttons_.
GtkWidget* CaptureWindowAdapter::addButton(GtkWidget* box, const std::string& label, std::function<void()>* action,
                                           const char* icon) {
    GtkWidget* button = gtk_button_new();
    showAs(button, label, icon);
    gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
    onClicked(button, alive_, [action] {
        if (*action) (*action)();
    });
    gtk_box_append(GTK_BOX(box), button);
    buttons_[label] = button;
    return button;
}

// Asks onPaint for an image of the canvas and copies it to the screen. The size passed is in
// logical units, with the scale factor alongside, so the painter can return more pixels on a dense
// display. With no callback, or an empty size or image, nothing is drawn.
void CaptureWindowAdapter::paint(GtkDrawingArea* area, cairo_t* cr, int width, int height, gpointer data) {
    auto* self = static_cast<CaptureWindowAdapter*>(data);
    if (!self->onPaint || width <= 0 || height <= 0) return;
    const double scale = gtk_widget_get_scale_factor(GTK_WIDGET(area));
    // The result is kept in a member because cairo uses the buffer in place instead of copying it;
    // the pixels must outlive the surface made from them.
    self->painted_ = self->onPaint({double(width), double(height)}, scale);
    auto& pixels = self->painted_;
    if (pixels.width <= 0 || pixels.height <= 0) return;
    // CAIRO_FORMAT_ARGB32 means premultiplied alpha in native-endian 32-bit pixels, so onPaint has
    // to deliver that layout, with a matching stride.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels.data.data(), CAIRO_FORMAT_ARGB32,
                                                                   pixels.width, pixels.height, pixels.stride);
    // Maps device pixels back to logical units: at scale 2, an 800 by 600 image covers 400 by 300
    // units.
    cairo_surface_set_device_scale(surface, scale, scale);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_surface_destroy(surface);
}

void CaptureWindowAdapter::present(platform::Window* parent) {
    attach(window_.widget(), parent);
    window_.present();
    // The key handler sits on the canvas, so the canvas needs the focus for the delete keys to
    // work at once.
    gtk_widget_grab_focus(canvas_);
}

void CaptureWindowAdapter::close() { window_.hide(); }

void CaptureWindowAdapter::setFeedback(const std::string& text) {
    gtk_label_set_text(GTK_LABEL(feedback_), text.c_str());
}

std::string CaptureWindowAdapter::feedback() const { return text(gtk_label_get_text(GTK_LABEL(feedback_))); }

void CaptureWindowAdapter::setHistoryEnabled(bool undo, bool redo, bool clear) {
    gtk_widget_set_sensitive(undo_, undo);
    gtk_widget_set_sensitive(redo_, redo);
    gtk_widget_set_sensitive(clear_, clear);
}

void CaptureWindowAdapter::setSaveEnabled(bool enabled) {
    gtk_widget_set_sensitive(promptButton_, enabled);
    gtk_widget_set_sensitive(canvasButton_, enabled);
}

void CaptureWindowAdapter::redrawCanvas() { gtk_widget_queue_draw(canvas_); }

void CaptureWindowAdapter::focusCanvas() { gtk_widget_grab_focus(canvas_); }

// libadwaita's window background and accent for the scheme in force.
platform::Color CaptureWindowAdapter::backgroundColor() const {
    if (adw_style_manager_get_dark(adw_style_manager_get_default()))
        return {0x24 / 255.0, 0x24 / 255.0, 0x24 / 255.0, 1};
    return {0xfa / 255.0, 0xfa / 255.0, 0xfa / 255.0, 1};
}

// The accent is the same in the light and dark schemes, unlike the background.
platform::Color CaptureWindowAdapter::accentColor() const { return {0x35 / 255.0, 0x84 / 255.0, 0xe4 / 255.0, 1}; }

// Looks up by the exact label given to addButton; an unknown label gives null. The tool segments
// are not in this map.
GtkWidget* CaptureWindowAdapter::button(const std::string& label) const {
    auto it = buttons_.find(label);
    return it == buttons_.end() ? nullptr : it->second;
}

// The toggle buttons themselves hold the selection, so there is no separate index to keep in step.
// Gives -1 when none is active.
int CaptureWindowAdapter::selectedTool() const {
    for (std::size_t i = 0; i < tools_.size(); ++i)
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(tools_[i]))) return static_cast<int>(i);
    return -1;
}

// An index out of range is ignored. Activating a segment that was off emits "toggled", so
// onSelectTool is called just as for a click; choosing the current tool again reports nothing.
void CaptureWindowAdapter::selectTool(int index) {
    if (index >= 0 && index < static_cast<int>(tools_.size()))
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(tools_[static_cast<std::size_t>(index)]), TRUE);
}

}  // namespace vantu::gtkui
