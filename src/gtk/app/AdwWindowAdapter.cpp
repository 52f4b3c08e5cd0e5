/*
 * Wraps a libadwaita window in the platform's window interface: a vertical box holds the header
 * bar, an optional banner and one content widget. Sizes are given for the content, while GTK
 * counts header and frame as well, so a requested size is kept and applied again once the first
 * realize has measured the difference. Placement waits for realize in the same way. A close
 * request is passed to onCloseRequest and at most hides the window; the destructor is what
 * destroys it. Colours come from style sheets installed for the whole display, so a class of its
 * own ties the background rule to each window.
 */
#include "gtk/app/AdwWindowAdapter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "gtk/app/Compat.h"

namespace vantu::gtkui {

namespace {

// The title bar's symbols and menu titles in the colours libadwaita gives them on its own dark and
// light header bars, for a ground that is not the appearance's.
constexpr const char* controlsStyles =
    "headerbar.vantu-on-dark-ground { color: #ffffff; }"
    "headerbar.vantu-on-light-ground { color: rgba(0, 0, 0, 0.8); }"
    // A banner as libadwaita draws its own (which 1.2 lacks): the accent's tint across the window.
    ".vantu-banner { background-color: alpha(@accent_bg_color, 0.2); padding: 6px 12px; }"
    ".vantu-banner label { font-weight: bold; }";

void installControlsStyles(GdkDisplay* display) {
    static GtkCssProvider* provider = nullptr;
    // The sheet applies to the whole display, so it is loaded once and kept for the rest of the
    // run; later windows return here.
    if (provider) return;
    provider = gtk_css_provider_new();
    loadStyleSheet(provider, controlsStyles);
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

AdwWindowAdapter::AdwWindowAdapter(GtkApplication* application, GtkWidget* content, Chrome chrome)
    : window_(GTK_WINDOW(adw_application_window_new(application))), background_(gtk_css_provider_new()) {
    // This reference is the adapter's own, so window_ remains a valid object through
    // gtk_window_destroy until the destructor drops it.
    g_object_ref_sink(window_);
    gtk_window_set_hide_on_close(window_, FALSE);
    box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // The product name stays the window's title for the desktop; the bar itself shows none,
    // so the workspace starts right below it.
    GtkWidget* header = adw_header_bar_new();
    // A panel has no title buttons and cannot be resized, but it keeps the bar's default title.
    // Other windows get an empty label in the title's place, which showTitle takes away again.
    if (chrome == Chrome::panel) {
        adw_header_bar_set_show_end_title_buttons(ADW_HEADER_BAR(header), FALSE);
        adw_header_bar_set_show_start_title_buttons(ADW_HEADER_BAR(header), FALSE);
        gtk_window_set_deletable(window_, FALSE);
        gtk_window_set_resizable(window_, FALSE);
    } else {
        adw_header_bar_set_title_widget(ADW_HEADER_BAR(header), gtk_label_new(""));
    }
    gtk_widget_add_css_class(header, "flat");
    gtk_box_append(GTK_BOX(box_), header);
    header_ = header;
    installControlsStyles(gtk_widget_get_display(GTK_WIDGET(window_)));
    adw_application_window_set_content(ADW_APPLICATION_WINDOW(window_), box_);
    // The background rule names this window alone, through a class of its own.
    static unsigned lastWindow = 0;
    // The counter gives "vantu-window-1", "vantu-window-2" and so on. Since background_ is
    // registered for the whole display, a shared class would paint the other windows too.
    windowClass_ = "vantu-window-" + std::to_string(++lastWindow);
    gtk_widget_add_css_class(GTK_WIDGET(window_), "vantu-window");
    gtk_widget_add_css_class(GTK_WIDGET(window_), windowClass_.c_str());
    gtk_style_context_add_provider_for_display(gtk_widget_get_display(GTK_WIDGET(window_)),
                                               GTK_STYLE_PROVIDER(background_),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    if (content) setContent(content);

    connections_.emplace_back(window_, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer data) -> gboolean {
                                  auto* self = static_cast<AdwWindowAdapter*>(data);
                                  // Without a callback the window closes; with one, its answer
                                  // decides.
                                  bool close = !self->onCloseRequest || self->onCloseRequest();
                                  if (close) self->hide();
                                  // TRUE stops GTK's default handling, which would destroy the
                                  // window while the adapter still uses it. Closing therefore
                                  // means hiding, and present can show the window again.
                                  return TRUE;
                              }),
                              this);
    auto resized = +[](GObject*, GParamSpec*, gpointer data) {
        auto* self = static_cast<AdwWindowAdapter*>(data);
        if (self->onResize) self->onResize(self->contentSize());
    };
    // GTK keeps the default size in step when the user resizes the window, so these two properties
    // report resizing. A change of both dimensions can call onResize twice.
    connections_.emplace_back(window_, "notify::default-width", G_CALLBACK(resized), this);
    connections_.emplace_back(window_, "notify::default-height", G_CALLBACK(resized), this);
    connections_.emplace_back(window_, "notify::fullscreened", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                                  auto* self = static_cast<AdwWindowAdapter*>(data);
                                  if (self->onFullScreenChange) self->onFullScreenChange(self->isFullScreen());
                              }),
                              this);
    // The signal runs its class handler first, so the toolkit's realize has settled the frame's
    // style; the first map sizes the window after it.
    connections_.emplace_back(window_, "realize", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                                  auto* self = static_cast<AdwWindowAdapter*>(data);
                                  // Measuring comes first because it may change the window's size,
                                  // and the placement should follow the corrected one.
                                  self->measureChrome();
                                  self->place();
                              }),
                              this);
}

AdwWindowAdapter::~AdwWindowAdapter() {
    // Handlers are disconnected first, so that destroying the window cannot call back into an
    // adapter that is being taken apart.
    connections_.clear();
    bannerClicked_.disconnect();
    // Otherwise GObject would later write null into this object's freed memory when the anchor
    // goes away.
    setPlacementAnchor(nullptr);
    // The display holds the provider independently of the window, so it has to be taken off
    // explicitly or the rule would stay behind.
    gtk_style_context_remove_provider_for_display(gtk_widget_get_display(GTK_WIDGET(window_)),
                                                  GTK_STYLE_PROVIDER(background_));
    gtk_window_destroy(window_);
    g_object_unref(window_);
    g_object_unref(background_);
}

void AdwWindowAdapter::showBanner(const platform::Banner& banner, std::function<void()> onButton) {
    // The widgets are built on the first call and reused afterwards; later calls replace the text,
    // the button label and the callback.
    if (!banner_) {
        banner_ = gtk_revealer_new();
        gtk_revealer_set_transition_type(GTK_REVEALER(banner_), GTK_REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
        gtk_widget_add_css_class(row, "vantu-banner");
        bannerLabel_ = gtk_label_new("");
        gtk_label_set_wrap(GTK_LABEL(bannerLabel_), TRUE);
        gtk_label_set_xalign(GTK_LABEL(bannerLabel_), 0.0f);
        gtk_widget_set_hexpand(bannerLabel_, TRUE);
        bannerButton_ = gtk_button_new();
        gtk_widget_set_valign(bannerButton_, GTK_ALIGN_CENTER);
        gtk_box_append(GTK_BOX(row), bannerLabel_);
        gtk_box_append(GTK_BOX(row), bannerButton_);
        gtk_revealer_set_child(GTK_REVEALER(banner_), row);
        // Placed directly after the header. setContent appends at the end of the box, so the
        // banner stays above the content even when the content is replaced later.
        gtk_box_insert_child_after(GTK_BOX(box_), banner_, header_);
        bannerClicked_ = SignalConnection(bannerButton_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                                              auto* self = static_cast<AdwWindowAdapter*>(data);
                                              // A copy: the press may hide the banner, which drops the function.
                                              if (auto press = self->onBannerButton_) press();
                                          }),
                                          this);
    }
    gtk_label_set_text(GTK_LABEL(bannerLabel_), banner.text.c_str());
    gtk_button_set_label(GTK_BUTTON(bannerButton_), banner.button.c_str());
    onBannerButton_ = std::move(onButton);
    gtk_revealer_set_reveal_child(GTK_REVEALER(banner_), TRUE);
}

void AdwWindowAdapter::hideBanner() {
    // The callback is dropped at once, so a click while the banner slides away does nothing. The
    // widgets stay for the next showBanner.
    onBannerButton_ = nullptr;
    if (banner_) gtk_revealer_set_reveal_child(GTK_REVEALER(banner_), FALSE);
}

std::optional<platform::Banner> AdwWindowAdapter::shownBanner() const {
    // This reads the state the revealer is heading for, not the animation, so a banner counts as
    // hidden from the moment hideBanner is called.
    if (!banner_ || !gtk_revealer_get_reveal_child(GTK_REVEALER(banner_))) return std::nullopt;
    const char* button = gtk_button_get_label(GTK_BUTTON(bannerButton_));
    return platform::Banner{gtk_label_get_text(GTK_LABEL(bannerLabel_)), button ? button : ""};
}

bool AdwWindowAdapter::pressBannerButton() {
    if (!shownBanner()) return false;
    // Emitting the signal takes the same path as a real click, including the handler's copy of the
    // callback.
    g_signal_emit_by_name(bannerButton_, "clicked");
    return true;
}

void AdwWindowAdapter::withoutMinimizeButton() {
    gchar* layout = nullptr;
    // The property is returned as a copy that belongs to us and is freed below.
    g_object_get(gtk_settings_get_default(), "gtk-decoration-layout", &layout, nullptr);
    // "icon,minimize:maximize,close" keeps its sides and loses only the one button.
    std::string kept;
    std::string token;
    auto flush = [&] {
        if (!token.empty() && token != "minimize") {
            // A comma is needed only between two names on the same side. In the example, "icon" is
            // kept, "minimize" is dropped, ':' is added, "maximize" follows it without a comma and
            // "close" gets one: "icon:maximize,close".
            if (!kept.empty() && kept.back() != ':') kept += ',';
            kept += token;
        }
        token.clear();
    };
    // With no layout set, ":close" stands in: nothing on the left and a close button on the right.
    for (const char* c = layout ? layout : ":close"; *c; ++c) {
        if (*c == ',' || *c == ':') {
            flush();
            if (*c == ':') kept += ':';
        } else {
            token += *c;
        }
    }
    // The last name has no separator after it, so the loop leaves it in token.
    flush();
    g_free(layout);
    // From here on the bar uses this fixed string and no longer follows the desktop's layout
    // setting.
    adw_header_bar_set_decoration_layout(ADW_HEADER_BAR(header_), kept.c_str());
}

void AdwWindowAdapter::showMenuBar(GMenuModel* menus) {
    GtkWidget* bar = gtk_popover_menu_bar_new_from_model(menus);
    gtk_widget_add_css_class(bar, "vantu-menubar");
    nameMenuEntriesWhenShown(bar);
    // Each call packs another bar, so this is meant to be called once for a window.
    adw_header_bar_pack_start(ADW_HEADER_BAR(header_), bar);
}

void AdwWindowAdapter::releaseContent() {
    // Removing the widget drops the box's reference. A caller that wants to go on using it must
    // hold one of its own, as createShellView does.
    if (content_) gtk_box_remove(GTK_BOX(box_), content_);
    content_ = nullptr;
}

// The new widget must have no parent yet, since a box accepts only unparented children. The
// previous content is removed first, which may free it if nobody else holds it.
void AdwWindowAdapter::setContent(GtkWidget* content) {
    if (content_) gtk_box_remove(GTK_BOX(box_), content_);
    content_ = content;
    gtk_widget_set_vexpand(content_, TRUE);
    gtk_widget_set_hexpand(content_, TRUE);
    gtk_box_append(GTK_BOX(box_), content_);
}

void AdwWindowAdapter::setFullScreen(bool fullScreen) {
    // The wish is stored apart from the state: the window system carries out the change later, and
    // isFullScreen reports what GTK knows at the moment.
    fullScreenAsked_ = fullScreen;
    if (fullScreen)
        gtk_window_fullscreen(window_);
    else
        gtk_window_unfullscreen(window_);
}

bool AdwWindowAdapter::isFullScreen() const { return gtk_window_is_fullscreen(window_); }

void AdwWindowAdapter::setTitle(const std::string& title) { gtk_window_set_title(window_, title.c_str()); }
std::string AdwWindowAdapter::title() const { return text(gtk_window_get_title(window_)); }

// The toolkit's default size is the window's, header bar and frame included; the core speaks of
// the content below the bar.
platform::Size AdwWindowAdapter::contentSize() const {
    // Before the frame has been measured the requested size is the best answer, since the default
    // size does not yet include header and frame.
    if (!chrome_ && requestedContent_) return *requestedContent_;
    int width = 0, height = 0;
    gtk_window_get_default_size(window_, &width, &height);
    const platform::Size chrome = chrome_.value_or(platform::Size{});
    // With a default size of 1000 by 747 and a chrome of 0 by 47, the content is 1000 by 700. The
    // clamp keeps the result from going below zero when the default size is unset or smaller than
    // the chrome.
    return {std::max(0.0, width - chrome.width), std::max(0.0, height - chrome.height)};
}

void AdwWindowAdapter::setContentSize(platform::Size size) {
    // The request is kept because the chrome may still be unknown; measureChrome applies it again
    // with the real numbers.
    requestedContent_ = size;
    applyContentSize();
}

void AdwWindowAdapter::applyContentSize() {
    if (!requestedContent_) return;
    const platform::Size chrome = chrome_.value_or(platform::Size{});
    // A content height of 700 sets 700 while chrome_ is empty and 747 once a chrome height of 47
    // is known. Fractions are rounded after the sum.
    gtk_window_set_default_size(window_, static_cast<int>(std::lround(requestedContent_->width + chrome.width)),
                                static_cast<int>(std::lround(requestedContent_->height + chrome.height)));
}

void AdwWindowAdapter::measureChrome() {
    // Measured once. A later realize returns here, so it does not put the requested size back over
    // one the user has chosen.
    if (chrome_) return;
    // The frame is what the window's measure adds to its child's. A minimum size set on the
    // window would hide it, so it is left out while measuring.
    int requestWidth = -1, requestHeight = -1;
    gtk_widget_get_size_request(GTK_WIDGET(window_), &requestWidth, &requestHeight);
    gtk_widget_set_size_request(GTK_WIDGET(window_), -1, -1);
    int windowWidth = 0, windowHeight = 0, boxWidth = 0, boxHeight = 0, headerHeight = 0;
    gtk_widget_measure(GTK_WIDGET(window_), GTK_ORIENTATION_HORIZONTAL, -1, &windowWidth, nullptr, nullptr, nullptr);
    gtk_widget_measure(GTK_WIDGET(window_), GTK_ORIENTATION_VERTICAL, -1, &windowHeight, nullptr, nullptr, nullptr);
    gtk_widget_measure(box_, GTK_ORIENTATION_HORIZONTAL, -1, &boxWidth, nullptr, nullptr, nullptr);
    gtk_widget_measure(box_, GTK_ORIENTATION_VERTICAL, -1, &boxHeight, nullptr, nullptr, nullptr);
    // The header's natural height is taken, while the window and the box are compared by their
    // minimum sizes.
    gtk_widget_measure(header_, GTK_ORIENTATION_VERTICAL, -1, nullptr, &headerHeight, nullptr, nullptr);
    gtk_widget_set_size_request(GTK_WIDGET(window_), requestWidth, requestHeight);
    // If the window's minimum is 380 by 320, the box's 360 by 300 and the header 47 high, the
    // chrome is 20 by 67. It is stored before applyContentSize, which reads it.
    chrome_ = platform::Size{static_cast<double>(std::max(0, windowWidth - boxWidth)),
                             static_cast<double>(std::max(0, windowHeight - boxHeight) + headerHeight)};
    applyContentSize();
}

void AdwWindowAdapter::setMinimumSize(platform::Size size) {
    // Fractions are cut off here. The request sits on the window itself, which is why
    // measureChrome lifts it while measuring.
    gtk_widget_set_size_request(GTK_WIDGET(window_), static_cast<int>(size.width), static_cast<int>(size.height));
}

void AdwWindowAdapter::setOwner(platform::Window* owner) {
    auto* window = dynamic_cast<AdwWindowAdapter*>(owner);
    // A null owner, one of another window type or the window itself clears the relation.
    gtk_window_set_transient_for(window_, window && window != this ? window->widget() : nullptr);
}

void AdwWindowAdapter::center() { centerOn(nullptr, {}); }

void AdwWindowAdapter::setPlacementAnchor(GtkWindow* anchor) {
    auto* slot = reinterpret_cast<gpointer*>(&placementAnchor_);
    // The weak pointer makes GObject set placementAnchor_ to null when the anchor dies. The old
    // registration must go before the field changes, or the old anchor's end would clear the new
    // value.
    if (placementAnchor_) g_object_remove_weak_pointer(G_OBJECT(placementAnchor_), slot);
    placementAnchor_ = anchor;
    if (placementAnchor_) g_object_add_weak_pointer(G_OBJECT(placementAnchor_), slot);
}

void AdwWindowAdapter::centerOn(const platform::Window* other, platform::Point offset) {
    auto* window = dynamic_cast<const AdwWindowAdapter*>(other);
    setPlacementAnchor(window && window != this ? window->widget() : nullptr);
    // The offset is stored even when the window is already realized, because place reads it from
    // there. An unrealized window keeps it until the realize handler runs.
    placement_ = offset;
    if (gtk_widget_get_realized(GTK_WIDGET(window_))) place();
}

void AdwWindowAdapter::place() {
    if (!placement_) return;
    const platform::Point offset = *placement_;
    // A placement is used up once, so realizing the window again does not move it.
    placement_.reset();
    // An explicit anchor wins; without one the owner set by setOwner is used, which may be null.
    GtkWindow* anchor = placementAnchor_ ? placementAnchor_ : gtk_window_get_transient_for(window_);
    centerOver(window_, anchor, offset);
    setPlacementAnchor(nullptr);
}

void centerOnOwner(GtkWindow* window, platform::Point offset) {
    centerOver(window, gtk_window_get_transient_for(window), offset);
}

void centerOver(GtkWindow* window, GtkWindow* owner, platform::Point offset) {
    // Offsets are cut toward zero, so 10.9 becomes 10.
    Windowing::centerOver(window, owner, static_cast<int>(offset.x), static_cast<int>(offset.y));
}

void AdwWindowAdapter::present() { gtk_window_present(window_); }
// The bar's own title, which follows the window's.
void AdwWindowAdapter::showTitle() { adw_header_bar_set_title_widget(ADW_HEADER_BAR(header_), nullptr); }

bool AdwWindowAdapter::showsTitle() const {
    // A null title widget is how the bar shows the window's title, so this holds for panels and
    // after showTitle.
    return adw_header_bar_get_title_widget(ADW_HEADER_BAR(header_)) == nullptr;
}

void AdwWindowAdapter::hide() { gtk_widget_set_visible(GTK_WIDGET(window_), FALSE); }
// Goes through the close request, so onCloseRequest is asked and may refuse; hide above does not
// ask.
void AdwWindowAdapter::performClose() { gtk_window_close(window_); }
bool AdwWindowAdapter::isVisible() const { return gtk_widget_get_visible(GTK_WIDGET(window_)); }
bool AdwWindowAdapter::isActive() const { return gtk_window_is_active(window_); }

void AdwWindowAdapter::setAppearance(platform::Appearance appearance) {
    // libadwaita keeps one colour scheme for the application, which is what the window follows.
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), appearance == platform::Appearance::light
                                                                            ? ADW_COLOR_SCHEME_FORCE_LIGHT
                                                                            : ADW_COLOR_SCHEME_FORCE_DARK);
}

void AdwWindowAdapter::setControlsAppearance(platform::Appearance appearance) {
    controls_ = appearance;
    const bool dark = appearance == platform::Appearance::dark;
    // The opposite class has to go: both rules weigh the same and the light one comes later in the
    // sheet, so it would win over a newly added dark class.
    gtk_widget_remove_css_class(header_, dark ? "vantu-on-light-ground" : "vantu-on-dark-ground");
    gtk_widget_add_css_class(header_, dark ? "vantu-on-dark-ground" : "vantu-on-light-ground");
}

void AdwWindowAdapter::setBackgroundColor(std::optional<platform::Color> color) {
    std::string css;
    if (color) {
        char rule[96];
        // Channels run from 0 to 1 and are rounded by adding a half: 0.5 * 255 + 0.5 = 128.
        std::snprintf(rule, sizeof rule, " { background-color: rgba(%d,%d,%d,%.3f); }",
                      static_cast<int>(color->red * 255 + 0.5), static_cast<int>(color->green * 255 + 0.5),
                      static_cast<int>(color->blue * 255 + 0.5), color->alpha);
        css = "window." + windowClass_ + rule;
    }
    // Every layout report sets the colour again; reloading the same style would restyle the window.
    if (css == backgroundCSS_) return;
    // Without a colour the string is empty, and loading it replaces the former rule with nothing.
    backgroundCSS_ = css;
    loadStyleSheet(background_, css);
}

}  // namespace vantu::gtkui
