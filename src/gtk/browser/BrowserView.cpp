/*
 * Shows the browser panel with GTK widgets and reports what the user does to a delegate. Three
 * small widget classes lay out the panel, the page area and each tab; they reach the view through
 * an owner pointer that is cleared before the view goes. State comes in through the set methods,
 * which change widgets built once by the constructor. Work that must not run inside a layout pass
 * or while a menu is closing waits in an idle source. Menu callbacks, which may outlast the view,
 * check a WeakAlive first.
 */
#include "gtk/browser/BrowserView.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "browser/BrowserViewport.h"
#include "browser/ChromeLabels.h"
#include "common/Translate.h"
#include "gtk/app/ClickHandler.h"
#include "gtk/app/Compat.h"
#include "gtk/webview/WebKitWebViewAdapter.h"

// The panel's root: lays its one child over its whole area (never below the child's minimum,
// clipping instead) and reports each width it is given.
namespace {

// The window's focus within `widget`, itself included; none when it is not in a window.
GtkWidget* focusWithin(GtkWidget* widget) {
    GtkRoot* root = widget ? gtk_widget_get_root(widget) : nullptr;
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    // The focus may be anywhere in the window, so it counts only when it is the widget or lies
    // below it.
    return focus && (focus == widget || gtk_widget_is_ancestor(focus, widget)) ? focus : nullptr;
}

}  // namespace

// GObject allocates this instance, so the parent must be the first member and no C++ constructor
// runs. The init function clears the owner, and the view then sets it.
struct VantuBrowserPanelWidget {
    GtkWidget parent;
    vantu::gtkui::BrowserView* owner;
};
struct VantuBrowserPanelWidgetClass {
    GtkWidgetClass parent;
};
// Defines the get_type function and the parent_class pointer that the overrides below chain up
// through. It finds the init and class_init functions by their names.
G_DEFINE_TYPE(VantuBrowserPanelWidget, vantu_browser_panel_widget, GTK_TYPE_WIDGET)

static void vantu_browser_panel_widget_measure(GtkWidget* widget, GtkOrientation orientation, int forSize, int* minimum,
                                               int* natural, int* minimumBaseline, int* naturalBaseline) {
    *minimum = *natural = 0;
    *minimumBaseline = *naturalBaseline = -1;
    // The child's minimum is measured and dropped, so the panel may be made narrower than its
    // controls need. A child with minimum 300 and natural size 500 gives 0 and 500.
    if (GtkWidget* child = gtk_widget_get_first_child(widget)) {
        int childMinimum = 0;
        gtk_widget_measure(child, orientation, forSize, &childMinimum, natural, nullptr, nullptr);
    }
}

static void vantu_browser_panel_widget_size_allocate(GtkWidget* widget, int width, int height, int baseline) {
    if (GtkWidget* child = gtk_widget_get_first_child(widget)) {
        // GTK does not accept an allocation below a widget's minimum. A child that needs 300 in a
        // panel of 200 gets 300, and the last 100 are clipped. The height is measured for the
        // width the child really gets, as it can depend on it.
        int minimumWidth = 0, minimumHeight = 0;
        gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &minimumWidth, nullptr, nullptr, nullptr);
        const int childWidth = std::max(width, minimumWidth);
        gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, childWidth, &minimumHeight, nullptr, nullptr, nullptr);
        gtk_widget_allocate(child, childWidth, std::max(height, minimumHeight), baseline, nullptr);
    }
    auto* self = reinterpret_cast<VantuBrowserPanelWidget*>(widget);
    // The panel's own width is reported, 200 in that case, and not the widened one of the child.
    if (self->owner) self->owner->allocated(width);
}

// The page is the panel's last control. When it hands the focus on, it would take it straight back
// if asked: forward nothing here follows it, backward the toolbar's last control does.
static gboolean vantu_browser_panel_widget_focus(GtkWidget* widget, GtkDirectionType direction) {
    auto* self = reinterpret_cast<VantuBrowserPanelWidget*>(widget);
    if (self->owner && (direction == GTK_DIR_TAB_FORWARD || direction == GTK_DIR_TAB_BACKWARD)) {
        // With the focus in the page, a forward move answers FALSE, which lets GTK look beyond the
        // panel. A backward move goes to the toolbar and answers FALSE only if no control there
        // took it.
        if (focusWithin(self->owner->pageWidget()))
            return direction == GTK_DIR_TAB_BACKWARD && self->owner->focusLastControl();
        // TRUE tells GTK the move is done, so the second move of the same key press changes
        // nothing.
        if (self->owner->holdsFocusMove()) return TRUE;
    }
    return GTK_WIDGET_CLASS(vantu_browser_panel_widget_parent_class)->focus(widget, direction);
}

// In GTK 4 a widget must unparent its own children when it is disposed. Dispose can run more than
// once; the loop then finds no child and does nothing.
static void vantu_browser_panel_widget_dispose(GObject* object) {
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(object))) gtk_widget_unparent(child);
    G_OBJECT_CLASS(vantu_browser_panel_widget_parent_class)->dispose(object);
}

static void vantu_browser_panel_widget_class_init(VantuBrowserPanelWidgetClass* klass) {
    GTK_WIDGET_CLASS(klass)->measure = vantu_browser_panel_widget_measure;
    GTK_WIDGET_CLASS(klass)->size_allocate = vantu_browser_panel_widget_size_allocate;
    GTK_WIDGET_CLASS(klass)->focus = vantu_browser_panel_widget_focus;
    G_OBJECT_CLASS(klass)->dispose = vantu_browser_panel_widget_dispose;
}

static void vantu_browser_panel_widget_init(VantuBrowserPanelWidget* self) {
    self->owner = nullptr;
    // Clips the child, which size_allocate may make larger than the panel.
    gtk_widget_set_overflow(GTK_WIDGET(self), GTK_OVERFLOW_HIDDEN);
}

// The page area: places the page where the browser's viewport rule says.
struct VantuBrowserViewportWidget {
    GtkWidget parent;
    // Gives the device width at each allocation. Once the view has cleared it, the page is no
    // longer placed.
    vantu::gtkui::BrowserView* owner;
};
struct VantuBrowserViewportWidgetClass {
    GtkWidgetClass parent;
};
G_DEFINE_TYPE(VantuBrowserViewportWidget, vantu_browser_viewport_widget, GTK_TYPE_WIDGET)

static void vantu_browser_viewport_widget_measure(GtkWidget*, GtkOrientation, int, int* minimum, int* natural,
                                                  int* minimumBaseline, int* naturalBaseline) {
    *minimum = *natural = 0;
    *minimumBaseline = *naturalBaseline = -1;
}

static void vantu_browser_viewport_widget_size_allocate(GtkWidget* widget, int width, int height, int) {
    auto* self = reinterpret_cast<VantuBrowserViewportWidget*>(widget);
    GtkWidget* child = gtk_widget_get_first_child(widget);
    if (!child || !self->owner) return;
    // Only the frame's x and width are used. The page starts at the top and takes the full height
    // whatever the device width is.
    const auto frame = vantu::browser::BrowserViewport::pageFrame(
        {static_cast<double>(width), static_cast<double>(height)}, self->owner->deviceWidth());
    graphene_point_t origin = GRAPHENE_POINT_INIT(static_cast<float>(frame.x), 0.f);
    int childMinimum = 0;
    // The page is not made narrower than its minimum; what reaches beyond the viewport is clipped.
    gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &childMinimum, nullptr, nullptr, nullptr);
    // A frame at x 100 with width 375.6 places the page at 100 with width 375, since the fraction
    // is cut off. The allocation takes ownership of the transform, so it is not released here.
    gtk_widget_allocate(child, std::max(static_cast<int>(frame.width), childMinimum), height, -1,
                        gsk_transform_translate(nullptr, &origin));
}

// The keyboard enters the page as a whole: the engine's own hidden child of the web view would
// otherwise take the focus and keep it.
static gboolean vantu_browser_viewport_widget_focus(GtkWidget* widget, GtkDirectionType direction) {
    GtkWidget* page = gtk_widget_get_first_child(widget);
    if (!page || (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD))
        return GTK_WIDGET_CLASS(vantu_browser_viewport_widget_parent_class)->focus(widget, direction);
    // The page already has the focus, so the move must go on past it; grabbing again would hold
    // the keyboard there.
    if (focusWithin(page)) return FALSE;
    return gtk_widget_grab_focus(page);
}

static void vantu_browser_viewport_widget_dispose(GObject* object) {
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(object))) gtk_widget_unparent(child);
    G_OBJECT_CLASS(vantu_browser_viewport_widget_parent_class)->dispose(object);
}

static void vantu_browser_viewport_widget_class_init(VantuBrowserViewportWidgetClass* klass) {
    GTK_WIDGET_CLASS(klass)->measure = vantu_browser_viewport_widget_measure;
    GTK_WIDGET_CLASS(klass)->size_allocate = vantu_browser_viewport_widget_size_allocate;
    GTK_WIDGET_CLASS(klass)->focus = vantu_browser_viewport_widget_focus;
    G_OBJECT_CLASS(klass)->dispose = vantu_browser_viewport_widget_dispose;
}

static void vantu_browser_viewport_widget_init(VantuBrowserViewportWidget* self) {
    self->owner = nullptr;
    gtk_widget_set_overflow(GTK_WIDGET(self), GTK_OVERFLOW_HIDDEN);
}

// One tab of the strip: its title button and, at its end, its close button. It asks for its full
// width but can shrink to a short title, so a crowded strip narrows its tabs (their titles end
// with an ellipsis) before it scrolls.
struct VantuBrowserTabWidget {
    GtkWidget parent;
    vantu::gtkui::BrowserView* owner;
    // Set by setTabs. Only the selected tab reports its allocation, which is what brings it into
    // view after a layout.
    gboolean selected;
};
struct VantuBrowserTabWidgetClass {
    GtkWidgetClass parent;
};
G_DEFINE_TYPE(VantuBrowserTabWidget, vantu_browser_tab_widget, GTK_TYPE_WIDGET)

namespace {
using Delegate = vantu::platform::BrowserChromeDelegate;

// With the close button's 22 added, a tab is at least 66 and by preference 142 wide.
constexpr int tabTitleWidth = 120;
constexpr int tabShortestTitle = 44;
constexpr int tabCloseWidth = 22;
}  // namespace

static void vantu_browser_tab_widget_measure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum,
                                             int* natural, int* minimumBaseline, int* naturalBaseline) {
    *minimumBaseline = *naturalBaseline = -1;
    // The width comes from the constants and not from the children, so a long title does not widen
    // its tab.
    if (orientation == GTK_ORIENTATION_HORIZONTAL) {
        *minimum = tabShortestTitle + tabCloseWidth;
        *natural = tabTitleWidth + tabCloseWidth;
        return;
    }
    *minimum = *natural = 0;
    // The two buttons stand side by side, so the taller one decides: heights of 24 and 22 give 24.
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        int childMinimum = 0, childNatural = 0;
        gtk_widget_measure(child, orientation, -1, &childMinimum, &childNatural, nullptr, nullptr);
        *minimum = std::max(*minimum, childMinimum);
        *natural = std::max(*natural, childNatural);
    }
}

static void vantu_browser_tab_widget_size_allocate(GtkWidget* widget, int width, int height, int) {
    // Relies on makeTab adding the title before the close button.
    GtkWidget* title = gtk_widget_get_first_child(widget);
    GtkWidget* close = title ? gtk_widget_get_next_sibling(title) : nullptr;
    // The title gets what the close button leaves: in a tab of 100 it is 78 wide and the close
    // button starts at 78. The lower bound keeps a tab narrower than 22 from giving a negative
    // width.
    const int titleWidth = std::max(0, width - tabCloseWidth);
    if (title) {
        GtkAllocation allocation{0, 0, titleWidth, height};
        gtk_widget_size_allocate(title, &allocation, -1);
    }
    if (close) {
        int closeHeight = 0;
        gtk_widget_measure(close, GTK_ORIENTATION_VERTICAL, tabCloseWidth, &closeHeight, nullptr, nullptr, nullptr);
        // At least 22 high but no higher than the tab, then centred: a button of 22 in a tab of 28
        // starts at 3.
        closeHeight = std::min(height, std::max(closeHeight, tabCloseWidth));
        GtkAllocation allocation{titleWidth, (height - closeHeight) / 2, tabCloseWidth, closeHeight};
        gtk_widget_size_allocate(close, &allocation, -1);
    }
    auto* self = reinterpret_cast<VantuBrowserTabWidget*>(widget);
    // This runs inside a layout pass, so the view only schedules the scrolling and does not do it
    // here.
    if (self->selected && self->owner) self->owner->selectedTabAllocated(widget);
}

static void vantu_browser_tab_widget_dispose(GObject* object) {
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(object))) gtk_widget_unparent(child);
    G_OBJECT_CLASS(vantu_browser_tab_widget_parent_class)->dispose(object);
}

static void vantu_browser_tab_widget_class_init(VantuBrowserTabWidgetClass* klass) {
    GTK_WIDGET_CLASS(klass)->measure = vantu_browser_tab_widget_measure;
    GTK_WIDGET_CLASS(klass)->size_allocate = vantu_browser_tab_widget_size_allocate;
    G_OBJECT_CLASS(klass)->dispose = vantu_browser_tab_widget_dispose;
}

static void vantu_browser_tab_widget_init(VantuBrowserTabWidget* self) {
    self->owner = nullptr;
    self->selected = FALSE;
    gtk_widget_set_overflow(GTK_WIDGET(self), GTK_OVERFLOW_HIDDEN);
}

namespace vantu::gtkui {
namespace {

// The platform's symbol names mapped to the Adwaita icon theme's symbolic icons.
constexpr const char* iconPlus = "list-add-symbolic";                    // plus
constexpr const char* iconChevronDown = "pan-down-symbolic";             // chevron.down
constexpr const char* iconArrowLeft = "go-previous-symbolic";            // arrow.left
constexpr const char* iconArrowRight = "go-next-symbolic";               // arrow.right
constexpr const char* iconArrowClockwise = "view-refresh-symbolic";      // arrow.clockwise
constexpr const char* iconXmark = "window-close-symbolic";               // xmark
constexpr const char* iconBookmark = "non-starred-symbolic";             // bookmark
constexpr const char* iconBookmarkFill = "starred-symbolic";             // bookmark.fill
constexpr const char* iconCamera = "camera-photo-symbolic";              // camera
constexpr const char* iconPencilTip = "document-edit-symbolic";          // pencil.tip
constexpr const char* iconArrowDownToLine = "folder-download-symbolic";  // arrow.down.to.line
constexpr const char* iconEllipsis = "view-more-symbolic";               // ellipsis
constexpr int iconSize = 14;

// The provider is added for the whole display, so each selector starts at .vantu-browser to leave
// other widgets alone.
constexpr const char* css = R"CSS(
.vantu-browser { background-color: @window_bg_color; }
.vantu-browser button.vantu-icon { min-width: 22px; min-height: 22px; padding: 0; margin: 0; }
.vantu-browser .vantu-tab { border-radius: 6px; }
.vantu-browser .vantu-tab.selected { background-color: @view_bg_color; }
.vantu-browser .vantu-tab button.vantu-tab-title { min-height: 24px; padding: 0 6px; font-size: 11px; }
.vantu-browser .vantu-tab.selected button.vantu-tab-title { font-weight: 500; }
.vantu-browser .vantu-tab:not(.selected) button.vantu-tab-title label { opacity: 0.62; }
.vantu-browser entry.vantu-address { min-height: 24px; font-size: 11px; }
.vantu-browser progressbar.vantu-progress, .vantu-browser progressbar.vantu-progress > trough,
.vantu-browser progressbar.vantu-progress > trough > progress { min-height: 2px; min-width: 0; border-radius: 0; }
.vantu-browser label.vantu-status { font-size: 11px; }
)CSS";

// Sets the name that assistive technologies read. Icon buttons show no text, so they depend on it.
// The -1 ends the list of properties.
void setLabel(GtkWidget* widget, const char* label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, label, -1);
}

void setIcon(GtkWidget* button, const char* icon) {
    // The image was stored on the button by iconButton. Changing its icon keeps the button itself,
    // and with it the focus and the handler.
    auto* image = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(button), "vantu-image"));
    if (image) gtk_image_set_from_icon_name(GTK_IMAGE(image), icon);
}

// Menu labels take mnemonics; a page's title must show as written.
std::string literal(const std::string& title) {
    std::string result;
    for (char c : title) {
        // GTK reads one underscore as a mnemonic mark and two as a plain underscore, so "a_b" is
        // passed as "a__b" and shown as "a_b".
        if (c == '_') result += '_';
        result += c;
    }
    return result;
}

// A callback to run for as long as the view lives. It serves as data for menu actions, remove
// buttons and idle sources, each with a copy of its own that it deletes. Only chooseEntry reads
// the popover, which is null in the other uses.
struct MenuEntry {
    WeakAlive alive;
    GtkWidget* popover;
    std::function<void()> action;
};

gboolean runEntry(gpointer data) {
    auto* run = static_cast<MenuEntry*>(data);
    // The view may have gone between the choice and this call; the choice is then dropped.
    if (run->alive.lock() && run->action) run->action();
    return G_SOURCE_REMOVE;
}

void chooseEntry(GSimpleAction*, GVariant*, gpointer data) {
    auto* entry = static_cast<MenuEntry*>(data);
    if (!entry->alive.lock()) return;
    // The menu closes first; the choice runs once it is gone.
    gtk_popover_popdown(GTK_POPOVER(entry->popover));
    // The idle source gets its own copy, because the entry passed in belongs to the action and
    // goes with it. Its priority is above that of the idle that unparents the closed popover.
    g_idle_add_full(G_PRIORITY_DEFAULT, runEntry, new MenuEntry{entry->alive, nullptr, entry->action},
                    [](gpointer data) { delete static_cast<MenuEntry*>(data); });
}

// Turns a platform menu into a GMenu with one action for each entry that is not a submenu. Items
// gather in a section until a separator, a heading or the end of the list flushes it. Submenus
// recurse with the same group and counter, so the names a0, a1, a2 stay unique across all levels.
void addItems(GMenu* menu, const platform::Menu& items, GSimpleActionGroup* group, int& counter, WeakAlive alive,
              GtkWidget* popover) {
    GMenu* section = g_menu_new();
    // A section's label shows as its title.
    std::string label;
    auto flush = [&] {
        // An empty section is left out, so doubled or trailing separators add nothing, and a
        // heading without items is dropped together with its label.
        if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0)
            g_menu_append_section(menu, label.empty() ? nullptr : label.c_str(), G_MENU_MODEL(section));
        // The menu holds its own reference to an appended section, so this one is given back and a
        // new section begun.
        g_object_unref(section);
        section = g_menu_new();
        label.clear();
    };
    for (const auto& item : items) {
        if (item.separator) {
            flush();
            continue;
        }
        if (item.heading) {
            flush();
            label = item.title;
            continue;
        }
        // An item with a submenu only opens it; an action set on such an item is not used.
        if (!item.submenu.empty()) {
            GMenu* submenu = g_menu_new();
            addItems(submenu, item.submenu, group, counter, alive, popover);
            g_menu_append_submenu(section, literal(item.title).c_str(), G_MENU_MODEL(submenu));
            g_object_unref(submenu);
            continue;
        }
        const std::string name = "a" + std::to_string(counter++);
        // A boolean state makes GTK draw a check mark. It shows the value at the time the menu was
        // built; choosing the item runs its callback, which is where the value changes, if at all.
        GSimpleAction* action =
            item.checkable ? g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(item.checked))
                           : g_simple_action_new(name.c_str(), nullptr);
        // An item without a callback still appears, but greyed out.
        g_simple_action_set_enabled(action, static_cast<bool>(item.action));
        if (item.action) {
            g_signal_connect_data(
                action, "activate", G_CALLBACK(chooseEntry), new MenuEntry{alive, popover, item.action},
                [](gpointer data, GClosure*) { delete static_cast<MenuEntry*>(data); }, GConnectFlags(0));
        }
        g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(action));
        g_object_unref(action);
        // The prefix must match the name under which popUpMenu inserts the action group, or GTK
        // would not find the action.
        GMenuItem* entry = g_menu_item_new(literal(item.title).c_str(), ("menu." + name).c_str());
        g_menu_append_item(section, entry);
        g_object_unref(entry);
    }
    flush();
    // The last flush left a new empty section behind, which is released here.
    g_object_unref(section);
}

}  // namespace

// Builds the fixed part of the panel from top to bottom: tab bar, toolbar, progress bar, page area
// and status line. Tabs, pages and popovers come later through their own methods. A default
// display must exist by now, since the style sheet is attached to it.
BrowserView::BrowserView() : css_(gtk_css_provider_new()) {
    loadStyleSheet(css_, css);
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css_),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    root_ = GTK_WIDGET(g_object_new(vantu_browser_panel_widget_get_type(), nullptr));
    // Turns the floating reference into one the view owns, so the panel survives being taken out
    // of a window. The destructor gives it back.
    g_object_ref_sink(root_);
    reinterpret_cast<VantuBrowserPanelWidget*>(root_)->owner = this;
    gtk_widget_add_css_class(root_, "vantu-browser");
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_parent(column, root_);

    // Tab bar.
    GtkWidget* tabBar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_widget_set_size_request(tabBar, -1, 30);
    gtk_widget_set_margin_start(tabBar, 128);
    gtk_widget_set_margin_end(tabBar, 8);
    tabScroll_ = gtk_scrolled_window_new();
    // The external policy lets the strip be narrower than its tabs and scroll without showing a
    // scrollbar.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(tabScroll_), GTK_POLICY_EXTERNAL, GTK_POLICY_NEVER);
    gtk_scrolled_window_set_has_frame(GTK_SCROLLED_WINDOW(tabScroll_), FALSE);
    gtk_widget_set_size_request(tabScroll_, 100, 28);
    gtk_widget_set_hexpand(tabScroll_, TRUE);
    gtk_widget_set_valign(tabScroll_, GTK_ALIGN_CENTER);
    // The role is passed at construction because GTK does not let it change once set.
    tabStrip_ = GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "orientation", GTK_ORIENTATION_HORIZONTAL, "spacing", 4,
                                        "accessible-role", GTK_ACCESSIBLE_ROLE_TAB_LIST, nullptr));
    setLabel(tabStrip_, text::tr(browser::ChromeLabels::tabStrip).c_str());
    gtk_widget_set_margin_top(tabStrip_, 2);
    gtk_widget_set_margin_bottom(tabStrip_, 2);
    gtk_widget_set_margin_start(tabStrip_, 6);
    gtk_widget_set_margin_end(tabStrip_, 6);
    gtk_widget_set_halign(tabStrip_, GTK_ALIGN_FILL);
    // Sized to its minimum: tabs shrink towards their shortest titles before the strip scrolls.
    GtkWidget* tabViewport = gtk_viewport_new(nullptr, nullptr);
    gtk_scrollable_set_hscroll_policy(GTK_SCROLLABLE(tabViewport), GTK_SCROLL_MINIMUM);
    gtk_viewport_set_child(GTK_VIEWPORT(tabViewport), tabStrip_);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(tabScroll_), tabViewport);
    tabScrollChanged_ = SignalConnection(gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(tabScroll_)),
                                         "changed", G_CALLBACK(+[](GtkAdjustment*, gpointer data) {
                                             auto* self = static_cast<BrowserView*>(data);
                                             // The strip has grown or shrunk: the tab is revealed within
                                             // its new extent, once this layout is over.
                                             if (self->revealSelected_) self->scheduleReveal();
                                         }),
                                         this);
    allTabs_ = iconButton(iconChevronDown, text::tr(browser::ChromeLabels::allTabs).c_str(), &Delegate::allTabsPressed);
    newTab_ = iconButton(iconPlus, text::tr(browser::ChromeLabels::newTab).c_str(), &Delegate::newTabPressed);
    gtk_box_append(GTK_BOX(tabBar), tabScroll_);
    gtk_box_append(GTK_BOX(tabBar), newTab_);
    gtk_box_append(GTK_BOX(tabBar), allTabs_);

    // Toolbar.
    GtkWidget* toolbar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 3);
    gtk_widget_set_size_request(toolbar, -1, 32);
    gtk_widget_set_margin_top(toolbar, 2);
    gtk_widget_set_margin_bottom(toolbar, 2);
    gtk_widget_set_margin_start(toolbar, 6);
    gtk_widget_set_margin_end(toolbar, 6);
    back_ = iconButton(iconArrowLeft, text::tr(browser::ChromeLabels::back).c_str(), &Delegate::backPressed);
    forward_ = iconButton(iconArrowRight, text::tr(browser::ChromeLabels::forward).c_str(), &Delegate::forwardPressed);
    reload_ = iconButton(iconArrowClockwise, text::tr(browser::ChromeLabels::reload).c_str(), &Delegate::reloadPressed);
    address_ = gtk_entry_new();
    gtk_widget_add_css_class(address_, "vantu-address");
    gtk_entry_set_placeholder_text(GTK_ENTRY(address_), text::tr(browser::ChromeLabels::addressPlaceholder).c_str());
    gtk_entry_set_input_purpose(GTK_ENTRY(address_), GTK_INPUT_PURPOSE_URL);
    gtk_widget_set_hexpand(address_, TRUE);
    gtk_widget_set_size_request(address_, 80, -1);
    gtk_widget_set_valign(address_, GTK_ALIGN_CENTER);
    setLabel(address_, text::tr(browser::ChromeLabels::address).c_str());
    addressActivated_ = SignalConnection(address_, "activate", G_CALLBACK(+[](GtkEntry*, gpointer data) {
                                             auto* self = static_cast<BrowserView*>(data);
                                             self->report([](auto& delegate) { delegate.addressEntered(); });
                                         }),
                                         this);
    bookmark_ =
        iconButton(iconBookmark, text::tr(browser::ChromeLabels::addBookmark).c_str(), &Delegate::bookmarkPressed);
    // The order matters: setCaptureEnabled takes entries 0 and 1, and anchorWidget takes entry 2
    // for the downloads menu.
    secondary_ = {
        iconButton(iconCamera, text::tr(browser::ChromeLabels::screenshot).c_str(), &Delegate::screenshotPressed),
        iconButton(iconPencilTip, text::tr(browser::ChromeLabels::annotate).c_str(), &Delegate::annotatePressed),
        iconButton(iconArrowDownToLine, text::tr(browser::ChromeLabels::downloads).c_str(),
                   &Delegate::downloadsPressed)};
    options_ =
        iconButton(iconEllipsis, text::tr(browser::ChromeLabels::browserOptions).c_str(), &Delegate::optionsPressed);
    // focusLastControl lists the controls in this same order and walks it backwards, so a control
    // added here belongs there too.
    for (GtkWidget* w : {back_, forward_, reload_, address_, bookmark_}) gtk_box_append(GTK_BOX(toolbar), w);
    for (GtkWidget* w : secondary_) gtk_box_append(GTK_BOX(toolbar), w);
    gtk_box_append(GTK_BOX(toolbar), options_);

    // Progress bar: always in the layout, drawn only while loading.
    progress_ = gtk_progress_bar_new();
    gtk_widget_add_css_class(progress_, "vantu-progress");
    gtk_widget_set_size_request(progress_, -1, 2);
    gtk_widget_set_opacity(progress_, 0);

    viewport_ = GTK_WIDGET(g_object_new(vantu_browser_viewport_widget_get_type(), nullptr));
    reinterpret_cast<VantuBrowserViewportWidget*>(viewport_)->owner = this;
    // The viewport measures as 0 by 0, so expanding is what gives it the room the other rows
    // leave.
    gtk_widget_set_hexpand(viewport_, TRUE);
    gtk_widget_set_vexpand(viewport_, TRUE);

    GtkWidget* statusRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_size_request(statusRow, -1, 18);
    gtk_widget_set_margin_top(statusRow, 2);
    gtk_widget_set_margin_bottom(statusRow, 2);
    gtk_widget_set_margin_start(statusRow, 12);
    gtk_widget_set_margin_end(statusRow, 12);
    status_ = gtk_label_new("");
    gtk_widget_add_css_class(status_, "vantu-status");
    gtk_widget_add_css_class(status_, "dim-label");
    gtk_label_set_ellipsize(GTK_LABEL(status_), PANGO_ELLIPSIZE_MIDDLE);
    gtk_label_set_single_line_mode(GTK_LABEL(status_), TRUE);
    gtk_label_set_xalign(GTK_LABEL(status_), 0);
    gtk_widget_set_hexpand(status_, TRUE);
    setLabel(status_, text::tr(browser::ChromeLabels::statusLine).c_str());
    gtk_box_append(GTK_BOX(statusRow), status_);

    for (GtkWidget* w : {tabBar, toolbar, progress_, viewport_, statusRow}) gtk_box_append(GTK_BOX(column), w);

    // Which key press is being handled, to tell a key handed on twice from the next one.
    GtkEventController* keys = gtk_event_controller_key_new();
    // In the capture phase the panel sees a key before the focused widget, such as the page, can
    // consume it.
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    gtk_widget_add_controller(root_, keys);
    keyPressed_ = SignalConnection(
        keys, "key-pressed",
        G_CALLBACK(+[](GtkEventControllerKey* controller, guint, guint, GdkModifierType, gpointer data) -> gboolean {
            // The event's time serves as the identity of the key press, which holdsFocusMove
            // compares. The handler answers FALSE, so the key still reaches the focused widget.
            static_cast<BrowserView*>(data)->lastKeyTime_ =
                gtk_event_controller_get_current_event_time(GTK_EVENT_CONTROLLER(controller));
            return FALSE;
        }),
        this);
}

// Takes the view apart while its widgets may still be held elsewhere. The idle sources carry a
// bare pointer to the view, so they are removed first. Then every owner pointer is cleared, so
// that a later layout or focus move does not call into a view that is gone. The root's reference
// goes last, as the other widgets hang from it.
BrowserView::~BrowserView() {
    if (layoutIdle_) g_source_remove(layoutIdle_);
    if (revealIdle_) g_source_remove(revealIdle_);
    keyPressed_.disconnect();
    for (const auto& parts : tabWidgets_) reinterpret_cast<VantuBrowserTabWidget*>(parts.tab)->owner = nullptr;
    reinterpret_cast<VantuBrowserPanelWidget*>(root_)->owner = nullptr;
    reinterpret_cast<VantuBrowserViewportWidget*>(viewport_)->owner = nullptr;
    // A popover attached with gtk_widget_set_parent must be unparented by hand before its parent
    // goes.
    if (popover_) gtk_widget_unparent(popover_);
    // The page is only detached and the view's own reference dropped; whoever else holds the
    // widget keeps it.
    if (page_) {
        gtk_widget_unparent(page_);
        g_object_unref(page_);
    }
    addressActivated_.disconnect();
    // The display holds its own reference to the provider and would go on applying the rules
    // without this.
    gtk_style_context_remove_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css_));
    g_object_unref(css_);
    g_object_unref(root_);
}

// Makes a flat button of 22 by 22 whose press calls the given delegate method. The label becomes
// tooltip, accessible name and the stored "vantu-label" that button() searches for. That stored
// text stays as first given, so the reload button is found under its reload label even while it
// shows the stop icon.
GtkWidget* BrowserView::iconButton(const char* icon, const char* label,
                                   void (platform::BrowserChromeDelegate::*action)()) {
    GtkWidget* image = gtk_image_new_from_icon_name(icon);
    gtk_image_set_pixel_size(GTK_IMAGE(image), iconSize);
    GtkWidget* button = gtk_button_new();
    gtk_button_set_child(GTK_BUTTON(button), image);
    g_object_set_data(G_OBJECT(button), "vantu-image", image);
    gtk_widget_add_css_class(button, "flat");
    gtk_widget_add_css_class(button, "vantu-icon");
    gtk_widget_set_size_request(button, 22, 22);
    gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
    gtk_widget_set_halign(button, GTK_ALIGN_CENTER);
    // A click leaves the keyboard focus where it was, for instance in the page.
    gtk_widget_set_focus_on_click(button, FALSE);
    gtk_widget_set_tooltip_text(button, label);
    setLabel(button, label);
    g_object_set_data_full(G_OBJECT(button), "vantu-label", g_strdup(label), g_free);
    onClicked(button, alive_, [this, action] { report([action](auto& delegate) { (delegate.*action)(); }); });
    buttons_.push_back(button);
    return button;
}

// Compares with the translated label each button was made with, and answers null when none has it.
// Tab and search list buttons are not among them.
GtkWidget* BrowserView::button(const std::string& label) const {
    for (GtkWidget* b : buttons_)
        if (label == static_cast<const char*>(g_object_get_data(G_OBJECT(b), "vantu-label"))) return b;
    return nullptr;
}

bool BrowserView::holdsFocusMove() {
    // A press at time 5000 that went through focusLastControl leaves 5000 in both fields, so a
    // second move for it is held. After a new press at 5200 they differ and the move goes ahead.
    // Zero means that nothing is held.
    if (!heldKeyTime_ || heldKeyTime_ != lastKeyTime_) return false;
    // Cleared at once, so one press holds back a single move.
    heldKeyTime_ = 0;
    return true;
}

bool BrowserView::focusLastControl() {
    // The engine hands the Shift+Tab that left the page on to the window once more, which would
    // move the focus a second time: a move for that same key press is held.
    heldKeyTime_ = lastKeyTime_;
    std::vector<GtkWidget*> controls{newTab_, allTabs_, back_, forward_, reload_, address_, bookmark_};
    controls.insert(controls.end(), secondary_.begin(), secondary_.end());
    controls.push_back(options_);
    // Searches from the end for a control that can take the focus. With the options button
    // insensitive, the downloads button is tried next, then annotate, and so on; the result of the
    // first fitting one is the answer.
    for (auto it = controls.rbegin(); it != controls.rend(); ++it)
        if (gtk_widget_is_visible(*it) && gtk_widget_is_sensitive(*it) && gtk_widget_get_focusable(*it))
            return gtk_widget_grab_focus(*it);
    return false;
}

void BrowserView::allocated(int width) {
    // A change of height alone is not reported, and neither is the layout that follows when
    // controls are shown or hidden at the same width.
    if (width == lastWidth_) return;
    lastWidth_ = width;
    // Showing or hiding controls inside a layout pass would start another: do it after.
    if (layoutIdle_) return;
    WeakAlive alive = alive_;
    // The width is read when the idle runs, so allocations of 500, 480 and 460 in a row lead to
    // one report of 460. The source holds a bare pointer, which is why the destructor removes it
    // by its id.
    layoutIdle_ = g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<BrowserView*>(data);
            // Cleared before the report, so a layout it sets off can schedule the next one. The id
            // would be stale after this call anyway.
            self->layoutIdle_ = 0;
            self->report([width = self->lastWidth_](auto& delegate) { delegate.laidOut(width); });
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

// Brings the strip in line with the given tabs. Widgets are matched by position and not by tab:
// when the first of three tabs closes, the third widget is removed and the other two are rewritten
// with the remaining tabs.
void BrowserView::setTabs(const std::vector<platform::TabButton>& tabs) {
    // Stays -1 when no tab is selected, which revealSelectedTab takes as nothing to do. If several
    // are marked, the last one counts.
    int selected = -1;
    for (std::size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].selected) selected = static_cast<int>(i);
    // Only a new selection or a new number of tabs asks for scrolling. A changed title does not,
    // so it leaves the user's own scroll position alone.
    if (selected != shownSelected_ || tabs.size() != tabs_.size()) revealSelected_ = true;
    shownSelected_ = selected;
    tabs_ = tabs;

    // The tabs' widgets are kept and renamed, so the keyboard focus stays where it was; a tab
    // that goes hands its focus to the tab before it.
    while (tabWidgets_.size() > tabs.size()) {
        GtkWidget* gone = tabWidgets_.back().tab;
        // Noted before the removal, since the focus is lost together with the widget.
        GtkWidget* focus = focusWithin(gone);
        const bool hadFocus = focus != nullptr;
        const bool onClose = focus == tabWidgets_.back().close;
        // The widget may outlive its place in the strip for a moment and must not reach the view
        // any more.
        reinterpret_cast<VantuBrowserTabWidget*>(gone)->owner = nullptr;
        gtk_box_remove(GTK_BOX(tabStrip_), gone);
        tabWidgets_.pop_back();
        if (hadFocus) {
            // The focus moves to the same kind of button, title or close, on the tab that is now
            // last. With no tab left it goes to the New tab button.
            if (!tabWidgets_.empty())
                gtk_widget_grab_focus(onClose ? tabWidgets_.back().close : tabWidgets_.back().title);
            else
                gtk_widget_grab_focus(newTab_);
        }
    }
    while (tabWidgets_.size() < tabs.size()) tabWidgets_.push_back(makeTab(static_cast<int>(tabWidgets_.size())));

    for (std::size_t i = 0; i < tabs.size(); ++i) {
        const auto& tab = tabs[i];
        const TabWidgets& parts = tabWidgets_[i];
        // The tab's size_allocate reads this flag in the next layout pass to decide whether it
        // reports to the view.
        reinterpret_cast<VantuBrowserTabWidget*>(parts.tab)->selected = tab.selected;
        if (tab.selected)
            gtk_widget_add_css_class(parts.tab, "selected");
        else
            gtk_widget_remove_css_class(parts.tab, "selected");
        // Setting the same text again would ask for another layout, so only a changed title is
        // written.
        if (text(gtk_label_get_text(GTK_LABEL(parts.label))) != tab.title) {
            gtk_label_set_text(GTK_LABEL(parts.label), tab.title.c_str());
            gtk_widget_set_tooltip_text(parts.title, tab.title.c_str());
        }
        setLabel(parts.title, tab.name.c_str());
        gtk_accessible_update_state(GTK_ACCESSIBLE(parts.title), GTK_ACCESSIBLE_STATE_SELECTED, tab.selected, -1);
        setLabel(parts.close, tab.closeName.c_str());
    }
    if (revealSelected_) {
        // Tabs whose places did not change are not placed again, so the reveal does not wait for it.
        gtk_widget_queue_allocate(tabStrip_);
        scheduleReveal();
    }
}

// Builds the widgets for one position and appends them to the strip. Both handlers keep the index
// they are given here. That stays right because setTabs adds and removes widgets at the end only,
// so a widget does not change its position.
BrowserView::TabWidgets BrowserView::makeTab(int index) {
    TabWidgets parts;
    parts.tab = GTK_WIDGET(g_object_new(vantu_browser_tab_widget_get_type(), nullptr));
    reinterpret_cast<VantuBrowserTabWidget*>(parts.tab)->owner = this;
    gtk_widget_add_css_class(parts.tab, "vantu-tab");

    // The title is the tab itself for assistive technologies: a tab of the strip's tab list.
    parts.title = GTK_WIDGET(g_object_new(GTK_TYPE_BUTTON, "accessible-role", GTK_ACCESSIBLE_ROLE_TAB, nullptr));
    parts.label = gtk_label_new("");
    gtk_label_set_ellipsize(GTK_LABEL(parts.label), PANGO_ELLIPSIZE_END);
    // Keeps the label's natural width small, so the tab decides the width and the ellipsis covers
    // the rest.
    gtk_label_set_max_width_chars(GTK_LABEL(parts.label), 1);
    gtk_label_set_xalign(GTK_LABEL(parts.label), 0);
    // The title button already carries the tab's name, so its label is hidden from assistive
    // technologies to keep the title from being read twice.
    gtk_accessible_update_state(GTK_ACCESSIBLE(parts.label), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    gtk_button_set_child(GTK_BUTTON(parts.title), parts.label);
    gtk_widget_add_css_class(parts.title, "flat");
    gtk_widget_add_css_class(parts.title, "vantu-tab-title");
    gtk_widget_set_focus_on_click(parts.title, FALSE);
    onClicked(parts.title, alive_, [this, index] { report([index](auto& delegate) { delegate.tabPressed(index); }); });

    GtkWidget* image = gtk_image_new_from_icon_name(iconXmark);
    gtk_image_set_pixel_size(GTK_IMAGE(image), iconSize);
    parts.close = gtk_button_new();
    gtk_button_set_child(GTK_BUTTON(parts.close), image);
    gtk_widget_add_css_class(parts.close, "flat");
    gtk_widget_add_css_class(parts.close, "vantu-icon");
    gtk_widget_set_size_request(parts.close, 22, 22);
    gtk_widget_set_valign(parts.close, GTK_ALIGN_CENTER);
    gtk_widget_set_focus_on_click(parts.close, FALSE);
    gtk_widget_set_tooltip_text(parts.close, text::tr(browser::ChromeLabels::closeTab).c_str());
    onClicked(parts.close, alive_,
              [this, index] { report([index](auto& delegate) { delegate.tabClosePressed(index); }); });

    // The title must come first: the tab's size_allocate takes the first child as the title and
    // the next as the close button.
    gtk_widget_set_parent(parts.title, parts.tab);
    gtk_widget_set_parent(parts.close, parts.tab);
    gtk_box_append(GTK_BOX(tabStrip_), parts.tab);
    return parts;
}

void BrowserView::selectedTabAllocated(GtkWidget*) {
    // A strip that became narrower or wider shows the selected tab again.
    const int width = gtk_widget_get_width(tabScroll_);
    if (width != revealWidth_) revealSelected_ = true;
    // Remembered so that a later layout at the same width does not scroll back to the selected tab
    // after the user has scrolled away.
    revealWidth_ = width;
    if (revealSelected_) scheduleReveal();
}

// The scroll position is set once the pass that placed the tabs is over.
void BrowserView::scheduleReveal() {
    // One pending reveal is enough, since it reads the selection only when it runs.
    if (revealIdle_) return;
    revealIdle_ = g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<BrowserView*>(data);
            self->revealIdle_ = 0;
            self->revealSelectedTab();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void BrowserView::revealSelectedTab() {
    // No tab is selected, or the index does not match a widget.
    if (shownSelected_ < 0 || shownSelected_ >= static_cast<int>(tabWidgets_.size())) return;
    GtkWidget* tab = tabWidgets_[shownSelected_].tab;
    graphene_rect_t bounds;
    // A tab not yet placed is revealed when it is.
    if (gtk_widget_get_width(tab) <= 0 || !gtk_widget_compute_bounds(tab, tabStrip_, &bounds)) return;
    GtkAdjustment* scroll = gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(tabScroll_));
    const double page = gtk_adjustment_get_page_size(scroll);
    const double value = gtk_adjustment_get_value(scroll);
    if (page <= 0) return;
    // The strip's own margins belong to the first and last tabs' view.
    const double from = bounds.origin.x;
    // Bounds are counted from inside the strip's margins, so 12 covers its start margin of 6 and
    // its end margin of 6. A tab at 290 with width 142 ends at 444; with a page of 300 scrolled to
    // 0 the wanted value is 144. A tab already in full view leaves the value as it is.
    const double to = bounds.origin.x + bounds.size.width + 12;
    double wanted = value;
    if (from < value)
        wanted = from;
    else if (to > value + page)
        wanted = to - page;
    // The adjustment limits the value to its range. If 144 is wanted while the strip is still 400
    // wide and the page 300, it stops at 100. The difference of 44 keeps the request open, and the
    // adjustment's "changed" handler tries again.
    gtk_adjustment_set_value(scroll, wanted);
    // Kept asking while the strip has not yet grown to hold the tab.
    revealSelected_ = std::abs(gtk_adjustment_get_value(scroll) - wanted) > 0.5;
}

std::string BrowserView::addressText() const { return text(gtk_editable_get_text(GTK_EDITABLE(address_))); }

void BrowserView::setAddressText(const std::string& value) {
    // Writing the same text again would move the caret and drop the selection while the user is
    // typing.
    if (addressText() != value) gtk_editable_set_text(GTK_EDITABLE(address_), value.c_str());
}

// GtkEntry gives the focus to an inner text widget, so comparing the focus with the entry itself
// would not do.
bool BrowserView::isEditingAddress() const { return focusWithin(address_) != nullptr; }

void BrowserView::focusAddress() {
    gtk_widget_grab_focus(address_);
    // The end of -1 selects the whole text, so typing replaces the address.
    gtk_editable_select_region(GTK_EDITABLE(address_), 0, -1);
}

void BrowserView::focusPage() {
    if (page_) gtk_widget_grab_focus(page_);
}

void BrowserView::setNavigationEnabled(bool back, bool forward) {
    gtk_widget_set_sensitive(back_, back);
    gtk_widget_set_sensitive(forward_, forward);
}

void BrowserView::setProgress(bool visible, double value) {
    progressShown_ = visible;
    gtk_widget_set_opacity(progress_, visible ? 1 : 0);
    // The bar takes fractions from 0 to 1: a value of 1.2 is shown as full.
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progress_), std::clamp(value, 0.0, 1.0));
}

void BrowserView::setLoading(bool loading) {
    // One button serves both purposes. Its press is reported as reloadPressed in either state, so
    // the delegate has to tell stopping from reloading.
    setIcon(reload_, loading ? iconXmark : iconArrowClockwise);
    setLabel(reload_, text::tr(loading ? browser::ChromeLabels::stopLoading : browser::ChromeLabels::reload).c_str());
}

void BrowserView::setBookmark(bool enabled, bool bookmarked) {
    gtk_widget_set_sensitive(bookmark_, enabled);
    const std::string label =
        text::tr(bookmarked ? browser::ChromeLabels::removeBookmark : browser::ChromeLabels::addBookmark);
    setIcon(bookmark_, bookmarked ? iconBookmarkFill : iconBookmark);
    gtk_widget_set_tooltip_text(bookmark_, label.c_str());
    setLabel(bookmark_, label.c_str());
}

void BrowserView::setCaptureEnabled(bool enabled) {
    // These are the screenshot and annotate buttons; the downloads button keeps its state.
    gtk_widget_set_sensitive(secondary_[0], enabled);
    gtk_widget_set_sensitive(secondary_[1], enabled);
}

void BrowserView::setStatus(const std::string& value) {
    gtk_label_set_text(GTK_LABEL(status_), value.c_str());
    // A label names itself after its text; the line keeps its own name and reads its text.
    setLabel(status_, text::tr(browser::ChromeLabels::statusLine).c_str());
}

std::string BrowserView::status() const { return text(gtk_label_get_text(GTK_LABEL(status_))); }

// Puts the widget of another web view into the viewport in place of the present one. Null, or a
// web view that is not a WebKitWebViewAdapter, leaves the viewport empty.
void BrowserView::showPage(platform::WebView* page) {
    auto* view = dynamic_cast<WebKitWebViewAdapter*>(page);
    GtkWidget* next = view ? GTK_WIDGET(view->widget()) : nullptr;
    // Showing the same page again changes nothing, so it keeps its focus.
    if (next == page_) return;
    if (page_) {
        gtk_widget_unparent(page_);
        g_object_unref(page_);
        page_ = nullptr;
    }
    if (next) {
        // The reference is taken before the widget leaves its old parent, because that parent may
        // hold the last one.
        g_object_ref(next);
        if (gtk_widget_get_parent(next)) gtk_widget_unparent(next);
        gtk_widget_set_parent(next, viewport_);
        page_ = next;
    }
    gtk_widget_queue_allocate(viewport_);
}

void BrowserView::setDeviceWidth(double width) {
    deviceWidth_ = width;
    // The viewport's own size stays the same, so it is enough to place the page again; its
    // size_allocate reads the new width through deviceWidth().
    gtk_widget_queue_allocate(viewport_);
}

// Only the scrolled strip is hidden. The New tab and All tabs buttons stand beside it and stay.
void BrowserView::setTabStripHidden(bool hidden) { gtk_widget_set_visible(tabScroll_, !hidden); }

void BrowserView::setSecondaryControlsHidden(bool hidden) {
    for (GtkWidget* w : secondary_) gtk_widget_set_visible(w, !hidden);
}

bool BrowserView::tabStripShown() const { return gtk_widget_get_visible(tabScroll_); }

bool BrowserView::secondaryControlsShown() const {
    // Asks for each widget's own visible flag, so the answer holds even while the panel is not on
    // screen.
    return std::all_of(secondary_.begin(), secondary_.end(), [](GtkWidget* w) { return gtk_widget_get_visible(w); });
}

platform::Window* BrowserView::window() const {
    GtkRoot* root = gtk_widget_get_root(root_);
    // There is no window while the panel stands outside a toplevel or before windowResolver is
    // set.
    if (!root || !GTK_IS_WINDOW(root) || !windowResolver) return nullptr;
    return windowResolver(GTK_WINDOW(root));
}

void BrowserView::closeMenu() {
    // The fields about the open menu are reset by the "closed" handler from showPopover, so
    // closing it with Escape or a click elsewhere ends the same way.
    if (popover_) gtk_popover_popdown(GTK_POPOVER(popover_));
}

GtkWidget* BrowserView::anchorWidget(platform::MenuAnchor anchor) const {
    GtkWidget* parent = allTabs_;
    switch (anchor) {
    case platform::MenuAnchor::allTabs: parent = allTabs_; break;
    case platform::MenuAnchor::options: parent = options_; break;
    case platform::MenuAnchor::downloads: parent = secondary_[2]; break;
    case platform::MenuAnchor::address: parent = gtk_widget_get_parent(address_); break;
    }
    // A control hidden by a narrow panel cannot hold a menu; the All tabs button always shows.
    return gtk_widget_get_mapped(parent) ? parent : allTabs_;
}

// Attaches a menu or search list to its anchor, opens it, and arranges the cleanup for when it
// closes. The caller has already closed the earlier popover and set the flag for the new one.
void BrowserView::showPopover(GtkWidget* popover, platform::MenuAnchor anchor) {
    GtkWidget* parent = anchorWidget(anchor);
    gtk_widget_set_parent(popover, parent);
    gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
    gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
    gtk_widget_set_halign(popover, GTK_ALIGN_START);
    // Below the anchor's left edge; the address field's menu hangs from the toolbar under it.
    GdkRectangle below{0, 0, 1, std::max(1, gtk_widget_get_height(parent))};
    graphene_rect_t bounds;
    if (anchor == platform::MenuAnchor::address && gtk_widget_compute_bounds(address_, parent, &bounds))
        below.x = static_cast<int>(bounds.origin.x);
    // The popover points at a strip one pixel wide along the anchor's left edge. For a button 22
    // high this is 0, 0, 1, 22, so the popover opens under its lower left corner.
    gtk_popover_set_pointing_to(GTK_POPOVER(popover), &below);
    struct Closed {
        BrowserView* view;
        WeakAlive alive;
    };
    g_signal_connect_data(
        popover, "closed", G_CALLBACK(+[](GtkPopover* closed, gpointer data) {
            auto* info = static_cast<Closed*>(data);
            // By the time this runs another popover may have taken its place; the fields then
            // describe that one and must stay.
            if (info->alive.lock() && info->view->popover_ == GTK_WIDGET(closed)) {
                info->view->popover_ = nullptr;
                info->view->menuOpen_ = false;
                info->view->searchOpen_ = false;
                info->view->searchEntry_ = nullptr;
                info->view->searchRows_ = nullptr;
                info->view->searchNote_ = nullptr;
            }
            // Unparented once its own signal is over.
            g_idle_add_full(
                G_PRIORITY_DEFAULT_IDLE,
                [](gpointer widget) -> gboolean {
                    // The idle holds a reference, so the widget still exists here. The view's
                    // destructor may have unparented it already, hence the test.
                    if (gtk_widget_get_parent(GTK_WIDGET(widget))) gtk_widget_unparent(GTK_WIDGET(widget));
                    return G_SOURCE_REMOVE;
                },
                g_object_ref(closed), g_object_unref);
        }),
        new Closed{this, alive_}, [](gpointer data, GClosure*) { delete static_cast<Closed*>(data); },
        GConnectFlags(0));
    // Set before the popover opens, so that the "closed" handler recognises it.
    popover_ = popover;
    gtk_popover_popup(GTK_POPOVER(popover));
}

// Opens a platform menu as a popover. The popover is made without a model because addItems stores
// its pointer in each entry; the model follows once it is filled.
void BrowserView::popUpMenu(platform::MenuAnchor anchor, platform::Menu menu) {
    closeMenu();
    // Kept for chooseMenuItem, which looks entries up by title while the menu is open.
    menu_ = std::move(menu);
    GMenu* model = g_menu_new();
    GSimpleActionGroup* group = g_simple_action_group_new();
    GtkWidget* popover = gtk_popover_menu_new_from_model(nullptr);
    int counter = 0;
    addItems(model, menu_, group, counter, alive_, popover);
    gtk_popover_menu_set_menu_model(GTK_POPOVER_MENU(popover), G_MENU_MODEL(model));
    gtk_widget_insert_action_group(popover, "menu", G_ACTION_GROUP(group));
    nameMenuEntriesWhenShown(popover);
    // The popover now holds its own references to the group and the model.
    g_object_unref(group);
    g_object_unref(model);
    // Set after closeMenu, because the closing of an earlier menu resets this flag.
    menuOpen_ = true;
    showPopover(popover, anchor);
}

// Opens a list with a title, a search field, the result rows and a note below them. The members
// for field, rows and note point into the popover, which owns them, and are cleared when it
// closes. Each change of the field goes through search, which replaces the rows.
void BrowserView::popUpSearchList(platform::MenuAnchor anchor, platform::SearchList list) {
    closeMenu();
    searchList_ = std::move(list);
    GtkWidget* popover = gtk_popover_new();
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_widget_set_margin_start(column, 6);
    gtk_widget_set_margin_end(column, 6);
    gtk_widget_set_margin_top(column, 6);
    gtk_widget_set_margin_bottom(column, 6);
    gtk_popover_set_child(GTK_POPOVER(popover), column);

    GtkWidget* title = gtk_label_new(searchList_.name.c_str());
    gtk_label_set_xalign(GTK_LABEL(title), 0);
    gtk_widget_add_css_class(title, "heading");
    gtk_widget_set_margin_start(title, 4);
    gtk_box_append(GTK_BOX(column), title);

    searchEntry_ = gtk_search_entry_new();
    g_object_set(searchEntry_, "placeholder-text", searchList_.placeholder.c_str(), nullptr);
    gtk_accessible_update_property(GTK_ACCESSIBLE(searchEntry_), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   searchList_.placeholder.c_str(), -1);
    gtk_box_append(GTK_BOX(column), searchEntry_);

    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_min_content_width(GTK_SCROLLED_WINDOW(scroller), 320);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), 360);
    // The list is as high as its rows up to 360 and scrolls beyond that.
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
    searchRows_ = gtk_list_box_new();
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(searchRows_), GTK_SELECTION_NONE);
    gtk_list_box_set_activate_on_single_click(GTK_LIST_BOX(searchRows_), TRUE);
    gtk_accessible_update_property(GTK_ACCESSIBLE(searchRows_), GTK_ACCESSIBLE_PROPERTY_LABEL, searchList_.name.c_str(),
                                   -1);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), searchRows_);
    gtk_box_append(GTK_BOX(column), scroller);

    searchNote_ = gtk_label_new(nullptr);
    gtk_label_set_wrap(GTK_LABEL(searchNote_), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(searchNote_), 40);
    gtk_label_set_xalign(GTK_LABEL(searchNote_), 0);
    gtk_widget_add_css_class(searchNote_, "dim-label");
    gtk_box_append(GTK_BOX(column), searchNote_);

    // The handlers reach this view only while it lives; the popover may outlast it by an idle.
    struct Reach {
        BrowserView* view;
        WeakAlive alive;
    };
    // Each handler gets a Reach of its own, deleted together with the handler.
    auto connect = [this](gpointer instance, const char* signal, GCallback handler) {
        g_signal_connect_data(
            instance, signal, handler, new Reach{this, alive_},
            [](gpointer data, GClosure*) { delete static_cast<Reach*>(data); }, GConnectFlags(0));
    };
    connect(searchEntry_, "search-changed", G_CALLBACK(+[](GtkSearchEntry* entry, gpointer data) {
                auto* reach = static_cast<Reach*>(data);
                // GtkSearchEntry sends this signal a little after the last key, so the list may
                // have closed or been replaced meanwhile. The comparison drops a signal from an
                // earlier field.
                if (reach->alive.lock() && reach->view->searchEntry_ == GTK_WIDGET(entry))
                    reach->view->search(text(gtk_editable_get_text(GTK_EDITABLE(entry))));
            }));
    // Return chooses the first entry that can be chosen.
    connect(searchEntry_, "activate", G_CALLBACK(+[](GtkSearchEntry* entry, gpointer data) {
                auto* reach = static_cast<Reach*>(data);
                if (!reach->alive.lock() || reach->view->searchEntry_ != GTK_WIDGET(entry)) return;
                const auto& entries = reach->view->searchResults_.entries;
                for (std::size_t i = 0; i < entries.size(); ++i)
                    if (entries[i].action) return reach->view->chooseSearchResult(i);
            }));
    connect(searchRows_, "row-activated", G_CALLBACK(+[](GtkListBox* rows, GtkListBoxRow* row, gpointer data) {
                auto* reach = static_cast<Reach*>(data);
                if (!reach->alive.lock() || reach->view->searchRows_ != GTK_WIDGET(rows)) return;
                // Rows are appended in the order of the entries, so a row's index is also the
                // index into searchResults_.
                const int index = gtk_list_box_row_get_index(row);
                if (index >= 0) reach->view->chooseSearchResult(static_cast<std::size_t>(index));
            }));
    // Fills the list before it is shown. The rows and the note must exist by now, since search
    // writes to both.
    search("");
    searchOpen_ = true;
    showPopover(popover, anchor);
}

// Makes the button that removes one entry. The entry's title is stored on it so that
// removeSearchEntry can find it, and the callback is copied, because the results the entry belongs
// to are replaced by the next search.
GtkWidget* BrowserView::removeButton(const platform::MenuItem& entry) {
    GtkWidget* button = gtk_button_new_from_icon_name("user-trash-symbolic");
    gtk_widget_add_css_class(button, "flat");
    gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
    gtk_widget_set_tooltip_text(button, entry.removeName.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, entry.removeName.c_str(), -1);
    g_object_set_data_full(G_OBJECT(button), "vantu-title", g_strdup(entry.title.c_str()), g_free);
    // The list stays open: what remains is shown once the removal is done.
    g_signal_connect_data(
        button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
            auto* run = static_cast<MenuEntry*>(data);
            if (run->alive.lock() && run->action) run->action();
        }),
        new MenuEntry{alive_, nullptr, entry.onRemove},
        [](gpointer data, GClosure*) { delete static_cast<MenuEntry*>(data); }, GConnectFlags(0));
    return button;
}

void BrowserView::refreshSearchList() {
    // Runs the last query again, so the rows follow a change in what lies behind them. With the
    // list closed there are no rows to fill.
    if (searchOpen_) search(searchQuery_);
}

// Presses the remove button of the first row with this title that has one. False means that the
// list is closed or no such row exists.
bool BrowserView::removeSearchEntry(const std::string& title) {
    if (!searchOpen_) return false;
    for (GtkWidget* row = gtk_widget_get_first_child(searchRows_); row; row = gtk_widget_get_next_sibling(row)) {
        GtkWidget* line = gtk_list_box_row_get_child(GTK_LIST_BOX_ROW(row));
        GtkWidget* button = line ? gtk_widget_get_last_child(line) : nullptr;
        // A row without a remove button holds a bare label instead of a box, so no button is found
        // and the row is skipped.
        if (!button || !GTK_IS_BUTTON(button)) continue;
        const char* named = static_cast<const char*>(g_object_get_data(G_OBJECT(button), "vantu-title"));
        if (!named || title != named) continue;
        // Takes the same way as a user's click. The removal may rebuild the rows, so the loop must
        // end here and not go on to a next sibling.
        g_signal_emit_by_name(button, "clicked");
        return true;
    }
    return false;
}

// Asks the list's callback for results and rebuilds every row from them. It runs for typed text,
// for the empty query when the list opens, and for a refresh, which relies on the query stored
// here.
void BrowserView::search(const std::string& query) {
    GtkRoot* root = searchRows_ ? gtk_widget_get_root(searchRows_) : nullptr;
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    // Found out before the rows are removed, since the focus is lost with them.
    const bool refocus = focus && gtk_widget_is_ancestor(focus, searchRows_);
    searchQuery_ = query;
    searchResults_ = searchList_.onSearch ? searchList_.onSearch(query) : platform::SearchResults{};
    while (GtkWidget* row = gtk_widget_get_first_child(searchRows_))
        gtk_list_box_remove(GTK_LIST_BOX(searchRows_), row);
    for (const auto& entry : searchResults_.entries) {
        GtkWidget* label = gtk_label_new(entry.title.c_str());
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
        gtk_label_set_max_width_chars(GTK_LABEL(label), 48);
        gtk_widget_set_margin_start(label, 6);
        gtk_widget_set_margin_end(label, 6);
        gtk_widget_set_margin_top(label, 4);
        gtk_widget_set_margin_bottom(label, 4);
        GtkWidget* row = gtk_list_box_row_new();
        // The button must be the last child of the line, because removeSearchEntry looks for it
        // there. The label expands and so pushes it to the end.
        if (entry.onRemove) {
            gtk_widget_set_hexpand(label, TRUE);
            GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
            gtk_box_append(GTK_BOX(line), label);
            gtk_box_append(GTK_BOX(line), removeButton(entry));
            gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), line);
        } else {
            gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), label);
        }
        gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_LABEL, entry.title.c_str(), -1);
        // A row without an action does not send "row-activated" when it is clicked.
        gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), static_cast<bool>(entry.action));
        // An entry that cannot be opened may still be removed.
        gtk_widget_set_sensitive(label, static_cast<bool>(entry.action));
        // An insensitive row would disable its remove button too, so it stays sensitive while
        // either callback exists; the label alone is greyed out.
        gtk_widget_set_sensitive(row, entry.action || entry.onRemove);
        gtk_list_box_append(GTK_LIST_BOX(searchRows_), row);
    }
    // A removed row took the focus with it; the field keeps it in the list.
    if (refocus) gtk_widget_grab_focus(searchEntry_);
    gtk_label_set_text(GTK_LABEL(searchNote_), searchResults_.note.c_str());
    // Hidden when empty, so it takes no space under the rows.
    gtk_widget_set_visible(searchNote_, !searchResults_.note.empty());
}

void BrowserView::chooseSearchResult(std::size_t index) {
    // The index may come from a row, from Return or from a title, so it is checked here for all of
    // them, as is the presence of an action.
    if (!searchOpen_ || index >= searchResults_.entries.size() || !searchResults_.entries[index].action) return;
    // Copied, because the results may be replaced before the idle source runs it.
    auto action = searchResults_.entries[index].action;
    closeMenu();
    // The list closes first; the choice runs once it is gone.
    g_idle_add_full(G_PRIORITY_DEFAULT, runEntry, new MenuEntry{alive_, nullptr, std::move(action)},
                    [](gpointer data) { delete static_cast<MenuEntry*>(data); });
}

// Chooses an entry by its title, passing over entries of that title without an action. True means
// that the choice is scheduled; the action itself runs later from the idle source.
bool BrowserView::chooseSearchEntry(const std::string& title) {
    if (!searchOpen_) return false;
    const auto& entries = searchResults_.entries;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].title == title && entries[i].action) {
            chooseSearchResult(i);
            return true;
        }
    return false;
}

// Follows a path of titles through the open menu, such as a submenu's title and then the title of
// an entry in it, and runs what it finds. False means that the menu is closed, a title is missing
// or the last item has no action.
bool BrowserView::chooseMenuItem(const std::vector<std::string>& path) {
    if (!menuOpen_ || path.empty()) return false;
    const platform::Menu* items = &menu_;
    const platform::MenuItem* found = nullptr;
    for (std::size_t depth = 0; depth < path.size(); ++depth) {
        found = nullptr;
        // The search does not stop at a match, so of several items with one title the last is
        // taken.
        for (const auto& item : *items)
            if (!item.separator && !item.heading && item.title == path[depth]) found = &item;
        if (!found) return false;
        // An entry without a submenu gives an empty list here, so a path that goes on beyond it
        // fails in the next round.
        items = &found->submenu;
    }
    if (!found->action) return false;
    // Copied before it runs, because the action may open another menu. That would replace menu_
    // and destroy the function in the middle of its own call.
    auto action = found->action;
    closeMenu();
    // Runs before this method returns, unlike a choice made by the user, which waits for the idle
    // source.
    action();
    return true;
}

}  // namespace vantu::gtkui
