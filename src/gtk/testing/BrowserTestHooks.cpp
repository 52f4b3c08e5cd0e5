/*
 * Registers named actions on the application through which tests drive the browser panel and read
 * back what it shows. A request is a JSON object whose "id" is handed to the test channel with the
 * answer, so that a caller can match the two. One action puts the panel in a window of its own,
 * one describes the panel, tabs, menus and capture windows as JSON, one runs a script in a page
 * and answers when the result arrives, and one carries out a named command on the widgets or the
 * controller. Controller, view and captures are held weakly and locked for each request, so a
 * request can find them gone. Positions relative to the test window exist only after that window
 * has been made.
 */
#include "gtk/testing/BrowserTestHooks.h"

#include "common/Translate.h"

#include <glib/gstdio.h>

#include <nlohmann/json.hpp>

#include "capture/BrowserCapture.h"
#include "gtk/app/AdwApplicationAdapter.h"
#include "gtk/app/AdwWindowAdapter.h"
#include "gtk/browser/BrowserView.h"
#include "gtk/capture/CaptureWindowAdapter.h"
#include "gtk/capture/PageTextWindowAdapter.h"
#include "gtk/testing/TestAnswers.h"
#include "gtk/webview/WebKitWebViewAdapter.h"

namespace vantu::gtkui {
namespace {

using nlohmann::json;

constexpr const char* windowTitle = "Vantu Browser";
// The constructor pairs these names with handlers by index and the destructor removes them by
// walking the array. Changing the order here without changing the constructor would attach a name
// to another handler.
constexpr const char* actionNames[] = {"test-browser-window", "test-browser-state", "test-browser-eval",
                                       "test-browser-command"};

// Turns a menu into a JSON array in the same order, calling itself for submenus. Optional keys
// appear only where they apply: an item without "checked" is one that cannot be checked, while
// false means it can be and is not.
json menuJSON(const platform::Menu& menu) {
    json items = json::array();
    for (const auto& item : menu) {
        if (item.separator) {
            items.push_back({{"separator", true}});
            continue;
        }
        // An item counts as enabled when it has an action to run.
        json entry = {{"title", item.title}, {"enabled", static_cast<bool>(item.action)}};
        if (item.heading) entry["heading"] = true;
        if (item.checkable) entry["checked"] = item.checked;
        if (item.onRemove) entry["remove"] = item.removeName;
        if (!item.submenu.empty()) {
            entry["submenu"] = menuJSON(item.submenu);
            // A parent item may have no action of its own, which gave false above; its submenu
            // makes it usable, so the value is overwritten.
            entry["enabled"] = true;
        }
        items.push_back(entry);
    }
    return items;
}

// Gives a widget's rectangle in the coordinates of the window's surface, or JSON null if either is
// missing or the two share no common ancestor. The surface transform is added because the window
// widget can start inside its surface, for instance within a drawn shadow: a widget at 10, 20 with
// a transform of 14, 12 is reported at 24, 32.
json pointIn(GtkWidget* widget, GtkWindow* window) {
    if (!widget || !window) return nullptr;
    graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), inWindow;
    double dx = 0, dy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window), &dx, &dy);
    if (!gtk_widget_compute_point(widget, GTK_WIDGET(window), &origin, &inWindow)) return nullptr;
    return {{"x", inWindow.x + dx},
            {"y", inWindow.y + dy},
            {"width", gtk_widget_get_width(widget)},
            {"height", gtk_widget_get_height(widget)}};
}

// Finds the window of the running image capture. The pointer form of dynamic_cast yields null
// instead of throwing when the window is of another class, so callers have one null check for no
// captures, no capture under way and a different window. The pointer is borrowed.
CaptureWindowAdapter* captureWindowOf(const capture::BrowserCapture* captures) {
    if (!captures || !captures->capture) return nullptr;
    return dynamic_cast<CaptureWindowAdapter*>(&captures->capture->window());
}

// The same lookup for the page text capture, with null for the same three cases.
PageTextWindowAdapter* pageTextWindowOf(const capture::BrowserCapture* captures) {
    if (!captures || !captures->textCapture) return nullptr;
    return dynamic_cast<PageTextWindowAdapter*>(&captures->textCapture->window());
}

// Reports the button's own flags, not those of its parents. The click commands test
// gtk_widget_is_sensitive, which does count parents, so a button shown as sensitive here can still
// refuse a click while its container is insensitive.
json buttonState(GtkWidget* button) {
    if (!button) return nullptr;
    return {{"sensitive", gtk_widget_get_sensitive(button)},
            {"visible", gtk_widget_get_visible(button)},
            {"label", text(gtk_button_get_label(GTK_BUTTON(button)))}};
}

// Describes the image capture window, or gives null when there is none. Buttons are looked up by
// translated label but keyed by the English one, so tests read the same keys in whatever language
// the app runs.
json captureState(const capture::BrowserCapture* captures) {
    auto* window = captureWindowOf(captures);
    if (!window) return nullptr;
    auto& capture = *captures->capture;
    json buttons = json::object();
    for (const char* label :
         {"Undo", "Redo", "Clear marks", "Copy image", "Save PNG\u2026", "Add to canvas", "Use in prompt", "Done"})
        buttons[label] = buttonState(window->button(text::tr(label)));
    // Where each control of the tool row lies in the window, named as assistive technologies hear it.
    json toolRow = json::array();
    // The drawing tools come first, then the three editing buttons, and "toolRow" keeps that
    // order.
    std::vector<GtkWidget*> controls = window->toolButtons();
    for (const char* label : {"Undo", "Redo", "Clear marks"}) controls.push_back(window->button(text::tr(label)));
    for (GtkWidget* control : controls) {
        json place = pointIn(control, window->gtkWindow());
        toolRow.push_back({{"name", text(gtk_widget_get_tooltip_text(control))},
                           {"icon", text(gtk_button_get_icon_name(GTK_BUTTON(control)))},
                           {"mapped", static_cast<bool>(gtk_widget_get_mapped(control))},
                           {"place", place}});
    }
    const auto image = capture.drawing().imageRect();
    GtkWindow* owner = gtk_window_get_transient_for(window->gtkWindow());
    json marks = json::array();
    for (const auto& mark : capture.drawing().marks) {
        json points = json::array();
        // Two numbers in braces become a JSON array, so a point at 3, 4 is written as [3,4].
        for (const auto& p : mark.points) points.push_back({p.x, p.y});
        marks.push_back({{"tool", capture::rawValue(mark.tool)}, {"points", points}, {"text", mark.text}});
    }
    // "markList" holds the marks themselves and "marks" just their number. "visible" is the
    // window's own flag, whereas "shown" also asks that the canvas is mapped and has a size above
    // zero in both directions, which is the one to wait for before sending pointer input.
    return {{"title", text(gtk_window_get_title(window->gtkWindow()))},
            {"visible", gtk_widget_get_visible(GTK_WIDGET(window->gtkWindow()))},
            {"toolRow", toolRow},
            {"markList", marks},
            // The fitted image in the canvas's points.
            {"imageRect", {{"x", image.x}, {"y", image.y}, {"width", image.width}, {"height", image.height}}},
            {"canUndo", capture.drawing().canUndo()},
            {"canRedo", capture.drawing().canRedo()},
            // On screen and laid out: the canvas can take a pointer.
            {"shown", gtk_widget_get_mapped(window->canvas()) && gtk_widget_get_width(window->canvas()) > 0 &&
                          gtk_widget_get_height(window->canvas()) > 0},
            {"modal", static_cast<bool>(gtk_window_get_modal(window->gtkWindow()))},
            // The window it is transient for, over which a compositor opens it.
            {"owner", owner ? text(gtk_window_get_title(owner)) : ""},
            {"width", gtk_widget_get_width(GTK_WIDGET(window->gtkWindow()))},
            {"height", gtk_widget_get_height(GTK_WIDGET(window->gtkWindow()))},
            {"feedback", window->feedback()},
            {"tool", window->selectedTool()},
            {"marks", capture.drawing().marks.size()},
            {"saving", capture.saving()},
            {"buttons", buttons},
            {"canvas", pointIn(window->canvas(), window->gtkWindow())}};
}

// Describes the page text window, or gives null when there is none.
json pageTextState(const capture::BrowserCapture* captures) {
    auto* window = pageTextWindowOf(captures);
    if (!window) return nullptr;
    // This local name hides the text() helper, which is why the title below is converted through
    // the fully qualified one.
    auto& text = *captures->textCapture;
    return {{"title", vantu::gtkui::text(gtk_window_get_title(window->gtkWindow()))},
            {"visible", gtk_widget_get_visible(GTK_WIDGET(window->gtkWindow()))},
            {"feedback", window->feedback()},
            {"text", window->shownText()},
            {"requestId", text.requestId()},
            {"source", text.source()},
            {"save", buttonState(window->saveButton())},
            {"done", buttonState(window->doneButton())}};
}

}  // namespace

// Keeps weak pointers, so the hooks do not prolong the life of the browser, its view or its
// captures. The application, its adapter and the channel are kept as a plain pointer or references
// and must outlive this object; the destructor still uses the first two.
BrowserTestHooks::BrowserTestHooks(GtkApplication* application, AdwApplicationAdapter& applicationAdapter,
                                   std::weak_ptr<browser::BrowserController> controller,
                                   std::weak_ptr<capture::BrowserCapture> captures, std::weak_ptr<BrowserView> view,
                                   TestChannel& channel)
    : application_(application),
      applicationAdapter_(applicationAdapter),
      controller_(std::move(controller)),
      captures_(std::move(captures)),
      view_(std::move(view)),
      channel_(channel) {
    add(actionNames[0], window);
    add(actionNames[1], state);
    add(actionNames[2], evaluate);
    add(actionNames[3], command);
}

// Takes the actions off the application, because their handlers hold a bare pointer to this
// object. The window is untracked here, while window_ still owns it: members are destroyed after
// this body has run.
BrowserTestHooks::~BrowserTestHooks() {
    for (const char* name : actionNames) g_action_map_remove_action(G_ACTION_MAP(application_), name);
    if (window_) applicationAdapter_.untrackWindow(*window_);
}

// Handlers are plain functions that take the object as their first argument, so this one lambda
// can bind any of them to this instance. alive_ is passed along with the action.
void BrowserTestHooks::add(const char* name, void (*handler)(BrowserTestHooks*, const std::string&)) {
    addTestAction(application_, name, alive_,
                  [this, handler](const std::string& argument) { handler(this, argument); });
}

void BrowserTestHooks::answer(const std::string& id, const std::string& text) { channel_.answer(id, text); }

// Puts the browser panel into the test window, then sizes and presents it. Calling it again reuses
// the window, which is how the "resize" command works. Nothing happens if the view is gone.
void BrowserTestHooks::showWindow(int width, int height) {
    auto view = view_.lock();
    if (!view) return;
    // Created on first use and tracked by the application adapter; the destructor undoes the
    // tracking.
    if (!window_) {
        window_ = std::make_unique<AdwWindowAdapter>(GTK_APPLICATION(application_), nullptr);
        window_->setTitle(windowTitle);
        applicationAdapter_.trackWindow(*window_);
    }
    // Three cases follow: a panel sitting in another window is moved here, one without a parent is
    // simply placed, and one already in this window is left where it is.
    GtkWidget* panel = view->widget();
    if (GtkWidget* parent = gtk_widget_get_parent(panel);
        parent && gtk_widget_get_root(panel) != GTK_ROOT(window_->widget())) {
        // Borrowed from wherever the shell placed it.
        g_object_ref(panel);
        // Leaving its parent drops the parent's reference, which might be the last one, so the
        // extra reference taken above keeps the panel alive until the window has received it. A
        // box has its own call for removing a child; other parents are handled by unparenting.
        if (GTK_IS_BOX(parent))
            gtk_box_remove(GTK_BOX(parent), panel);
        else
            gtk_widget_unparent(panel);
        window_->setContent(panel);
        g_object_unref(panel);
    } else if (!parent) {
        window_->setContent(panel);
    }
    window_->setContentSize({static_cast<double>(width), static_cast<double>(height)});
    window_->present();
}

void BrowserTestHooks::window(BrowserTestHooks* self, const std::string& argument) {
    // With exceptions turned off, malformed text parses to a discarded value, which is not an
    // object. Such a request is dropped without an answer, as there is no id to answer to.
    auto request = json::parse(argument, nullptr, false);
    if (!request.is_object()) return;
    self->showWindow(request.value("width", 1280), request.value("height", 800));
    // Showing the panel is what makes its first page.
    if (auto controller = self->controller_.lock()) controller->resumeSelectedPage();
    // "done" says whether the view still exists, since showWindow returns silently without it.
    self->answer(request.value("id", ""), json{{"done", static_cast<bool>(self->view_.lock())}}.dump());
}

// Collects a snapshot of the panel and answers at once. It changes nothing, so tests can poll it
// until a value they wait for appears.
void BrowserTestHooks::state(BrowserTestHooks* self, const std::string& argument) {
    auto request = json::parse(argument, nullptr, false);
    if (!request.is_object()) return;
    auto controller = self->controller_.lock();
    auto view = self->view_.lock();
    json state = json::object();
    // A missing browser still gets an answer here, with "exists" false and no other key. The
    // evaluate and command handlers give no answer in that case.
    if (!controller || !view) {
        state["exists"] = false;
        return self->answer(request.value("id", ""), state.dump());
    }
    state["exists"] = true;
    state["loaded"] = controller->isViewLoaded();
    json tabs = json::array();
    const auto& buttons = view->shownTabs();
    // Tabs come from the controller and button titles from the strip, which may hold fewer
    // entries: with three tabs and two buttons, the third tab gets an empty "button" title.
    for (std::size_t i = 0; i < controller->tabs().size(); ++i) {
        const auto& page = *controller->tabs()[i].page;
        tabs.push_back({{"button", i < buttons.size() ? buttons[i].title : ""},
                        {"title", page.title()},
                        {"url", page.url().value_or("")},
                        {"loading", page.isLoading()},
                        {"canGoBack", page.canGoBack()},
                        {"canGoForward", page.canGoForward()},
                        {"zoom", page.pageZoom()}});
    }
    state["tabs"] = tabs;
    state["selected"] = controller->selectedIndex();
    state["address"] = view->addressText();
    state["placeholder"] = text(gtk_entry_get_placeholder_text(GTK_ENTRY(view->addressEntry())));
    state["editingAddress"] = view->isEditingAddress();
    // The widget with the keyboard focus in the panel's window: its type and tooltip.
    GtkRoot* panelRoot = gtk_widget_get_root(view->widget());
    // A panel that is not inside a window has no root, and its focus is then reported as null.
    GtkWidget* focus = panelRoot ? gtk_root_get_focus(panelRoot) : nullptr;
    // In GTK 4 an entry's focus rests on its inner text widget, so the parent's type helps to
    // recognise the field. "page" is true for the page widget itself and "inPage" for widgets
    // below it; the two are not true together.
    state["focus"] =
        focus ? json{{"type", G_OBJECT_TYPE_NAME(focus)},
                     {"tooltip", text(gtk_widget_get_tooltip_text(focus))},
                     {"page", focus == view->pageWidget()},
                     {"parent", gtk_widget_get_parent(focus) ? G_OBJECT_TYPE_NAME(gtk_widget_get_parent(focus)) : ""},
                     {"inPage", view->pageWidget() && gtk_widget_is_ancestor(focus, view->pageWidget())}}
              : json(nullptr);
    // Positions count characters, not bytes. Without a selection both are the caret's position, so
    // a caret after the third character gives [3,3].
    if (focus && GTK_IS_EDITABLE(focus)) {
        int start = 0, end = 0;
        gtk_editable_get_selection_bounds(GTK_EDITABLE(focus), &start, &end);
        state["focus"]["selection"] = {start, end};
    }
    state["status"] = view->status();
    state["deviceWidth"] = controller->viewport().deviceWidth();
    state["tabStripShown"] = view->tabStripShown();
    state["secondaryShown"] = view->secondaryControlsShown();
    state["progressShown"] = view->progressShown();
    json buttonsState = json::object();
    // A button the view does not have is left out of the object instead of being listed as null.
    for (const char* label : {"New tab", "All tabs", "Back", "Forward", "Reload", "Add bookmark", "Screenshot",
                              "Annotate", "Downloads", "Browser options"}) {
        GtkWidget* button = view->button(text::tr(label));
        if (!button) continue;
        // The bounds are null until the test window has been made.
        buttonsState[label] = {{"sensitive", gtk_widget_get_sensitive(button)},
                               {"visible", gtk_widget_get_visible(button)},
                               {"tooltip", text(gtk_widget_get_tooltip_text(button))},
                               {"bounds", self->window_ ? pointIn(button, self->window_->widget()) : json(nullptr)}};
    }
    state["buttons"] = buttonsState;
    json downloads = json::array();
    for (const auto& record : controller->downloads())
        downloads.push_back({{"name", record.name},
                             {"status", record.status},
                             {"location", record.location ? json(*record.location) : json(nullptr)}});
    state["downloads"] = downloads;
    // A null menu means that none is open, as opposed to an empty array for an open menu without
    // items.
    const platform::Menu* menu = view->openMenu();
    state["menu"] = menu ? menuJSON(*menu) : json(nullptr);
    if (const platform::SearchList* list = view->openSearchList()) {
        GtkWidget* entry = view->searchEntry();
        // "text" is what the field holds and "query" what the view reports as its search. Reading
        // both lets a test see whether the list has caught up with the typing.
        state["searchList"] = {{"name", list->name},
                               {"placeholder", list->placeholder},
                               {"text", text(gtk_editable_get_text(GTK_EDITABLE(entry)))},
                               {"query", view->searchQuery()},
                               {"entries", menuJSON(view->searchResults().entries)},
                               {"note", view->searchResults().note}};
    } else {
        state["searchList"] = nullptr;
    }
    // One lock covers the reads below, so the captures cannot disappear between them. If they are
    // already gone, both flags are false and both window states null.
    auto captures = self->captures_.lock();
    state["captureBusy"] = captures && captures->busy();
    state["supportsPromptCapture"] = captures && captures->promptCaptureReady();
    state["capture"] = captureState(captures.get());
    state["pageText"] = pageTextState(captures.get());
    // The chooser is looked up only while a save request is on record, so a chooser opened for
    // something else is not reported as a save dialog.
    const auto& saving = FileDialog::openSaveRequest();
    if (GtkWidget* dialog = saving ? visibleFileChooser() : nullptr) {
        // What the application asked the dialog to propose: the toolkit's own chooser (without a
        // desktop portal) shows the folder only some time after it is up.
        state["saveDialog"] = {{"name", saving->name},
                               {"title", text(gtk_window_get_title(GTK_WINDOW(dialog)))},
                               {"folder", saving->folder ? json(*saving->folder) : json(nullptr)}};
    } else {
        state["saveDialog"] = nullptr;
    }
    // Before the test window exists, the keys set in this block are absent, not null.
    if (self->window_) {
        state["window"] = {{"visible", self->window_->isVisible()},
                           {"width", gtk_widget_get_width(GTK_WIDGET(self->window_->widget()))},
                           {"height", gtk_widget_get_height(GTK_WIDGET(self->window_->widget()))},
                           {"panelWidth", gtk_widget_get_width(view->widget())}};
        state["page"] = pointIn(view->pageWidget(), self->window_->widget());
        state["panel"] = pointIn(view->widget(), self->window_->widget());
        // Where the strip shows its tabs and whether each title had to end with an ellipsis.
        json strip = json::array();
        // Pango answers whether the text was really cut short, not merely whether ellipsizing is
        // switched on, so a title that fits reports false.
        for (const auto& parts : view->tabWidgets())
            strip.push_back({{"bounds", pointIn(parts.tab, self->window_->widget())},
                             {"close", pointIn(parts.close, self->window_->widget())},
                             {"ellipsized", static_cast<bool>(pango_layout_is_ellipsized(
                                                gtk_label_get_layout(GTK_LABEL(parts.label))))}});
        state["tabStrip"] = {{"bounds", pointIn(view->tabScroll(), self->window_->widget())}, {"tabs", strip}};
    }
    self->answer(request.value("id", ""), state.dump());
}

// Runs a script in one tab and answers under the same id when the result arrives, which may be
// after this function has returned. Several scripts can be under way, and their ids tell the
// answers apart.
void BrowserTestHooks::evaluate(BrowserTestHooks* self, const std::string& argument) {
    auto request = json::parse(argument, nullptr, false);
    auto controller = self->controller_.lock();
    if (!request.is_object() || !controller) return;
    const std::string id = request.value("id", "");
    // Without a "tab" the selected one is used. The range check covers that default too: with
    // three tabs, -1 and 3 both get the error answer, and with no tabs every index does.
    const int index = request.value("tab", controller->selectedIndex());
    if (index < 0 || index >= static_cast<int>(controller->tabs().size()))
        return self->answer(id, json{{"error", {{"description", "No such tab."}}}}.dump());
    // The callback holds a bare pointer to the hooks and may run after they are destroyed. It
    // checks this weak token before touching that pointer.
    WeakAlive alive = self->alive_;
    controller->tabs()[static_cast<std::size_t>(index)].page->evaluateScript(
        request.value("script", ""), [self, alive, id](platform::ScriptResult result) {
            if (!alive.lock()) return;
            json reply = json::object();
            // "value" is present in each answer, null if there is no result, while "error" is
            // added only on failure. A test should therefore look for "error" to tell a failed
            // script from one that returned nothing.
            reply["value"] = result.value ? *result.value : json(nullptr);
            if (result.error)
                reply["error"] = {{"domain", common::reported(*result.error).domain},
                                  {"code", common::reported(*result.error).code},
                                  {"description", result.error->description}};
            self->answer(id, reply.dump());
        });
}

// Carries out one command chosen by "name" and sends one answer at the end. "done" starts as true
// and is replaced in branches that can tell the outcome; for the others, such as "select-tab" or
// "zoom", it means just that the name was recognised.
void BrowserTestHooks::command(BrowserTestHooks* self, const std::string& argument) {
    auto request = json::parse(argument, nullptr, false);
    auto controller = self->controller_.lock();
    auto view = self->view_.lock();
    if (!request.is_object() || !controller || !view) return;
    const std::string id = request.value("id", "");
    const std::string name = request.value("name", "");
    json reply = {{"done", true}};
    if (name == "resize") {
        self->showWindow(request.value("width", 1280), request.value("height", 800));
    } else if (name == "type-address") {
        GtkWidget* entry = view->addressEntry();
        view->focusAddress();
        gtk_editable_set_text(GTK_EDITABLE(entry), request.value("text", "").c_str());
        // "activate" is the signal the Enter key sends. With "submit" false the text stays in the
        // field without being entered.
        if (request.value("submit", true)) g_signal_emit_by_name(entry, "activate");
    } else if (name == "click") {
        // Journeys name the chrome's buttons in English, whatever language the app speaks.
        GtkWidget* button = view->button(text::tr(request.value("label", "").c_str()));
        // Emitting the signal directly would run the handlers even on an insensitive button, so
        // the conditions a real click depends on are tested first and reported as "done".
        const bool clickable = button && gtk_widget_is_sensitive(button) && gtk_widget_get_visible(button);
        if (clickable) g_signal_emit_by_name(button, "clicked");
        reply["done"] = clickable;
    } else if (name == "select-tab") {
        // A missing index means the first tab, here and in "close-tab".
        if (auto delegate = view->delegate()) delegate->tabPressed(request.value("index", 0));
    } else if (name == "close-tab") {
        if (auto delegate = view->delegate()) delegate->tabClosePressed(request.value("index", 0));
    } else if (name == "menu") {
        std::vector<std::string> path;
        // Parts are translated like button labels, and parts that are not strings are skipped.
        // Without a path the view receives an empty one.
        if (request.contains("path") && request["path"].is_array())
            for (const auto& part : request["path"])
                if (part.is_string()) path.push_back(text::tr(part.get<std::string>().c_str()));
        reply["done"] = view->chooseMenuItem(path);
    } else if (name == "search-list") {
        // Typed text: the list answers it once the field reports the change, as for a person.
        GtkWidget* entry = view->searchEntry();
        if (entry) gtk_editable_set_text(GTK_EDITABLE(entry), request.value("text", "").c_str());
        reply["done"] = entry != nullptr;
    } else if (name == "search-list-choose") {
        // The title is passed on untranslated, unlike a menu path, and so is the one for removal.
        reply["done"] = view->chooseSearchEntry(request.value("title", ""));
    } else if (name == "search-list-remove") {
        reply["done"] = view->removeSearchEntry(request.value("title", ""));
    } else if (name == "capture-button" || name == "capture-tool") {
        // Two commands share this branch. For "capture-tool" the button stays null, so nothing is
        // clicked and "done" depends on the window alone.
        auto* window = captureWindowOf(self->captures_.lock().get());
        GtkWidget* button =
            window && name == "capture-button" ? window->button(text::tr(request.value("label", "").c_str())) : nullptr;
        if (name == "capture-tool" && window) window->selectTool(request.value("index", -1));
        const bool clickable = button && gtk_widget_is_sensitive(button) && gtk_widget_get_visible(button);
        if (clickable) g_signal_emit_by_name(button, "clicked");
        reply["done"] = name == "capture-tool" ? window != nullptr : clickable;
    } else if (name == "capture-resize") {
        // As a person dragging the window's edge; the toolkit keeps it at least its minimum size.
        auto* window = captureWindowOf(self->captures_.lock().get());
        if (window)
            gtk_window_set_default_size(window->gtkWindow(), request.value("width", 1), request.value("height", 1));
        reply["done"] = window != nullptr;
    } else if (name == "capture-close") {
        // What the window's close button does: the window is asked to close.
        auto* window = captureWindowOf(self->captures_.lock().get());
        if (window) gtk_window_close(window->gtkWindow());
        reply["done"] = window != nullptr;
    } else if (name == "page-text-button") {
        auto* window = pageTextWindowOf(self->captures_.lock().get());
        GtkWidget* button = nullptr;
        // The label is compared in English, and anything other than "Done" picks the save button.
        if (window) button = request.value("label", "") == "Done" ? window->doneButton() : window->saveButton();
        const bool clickable = button && gtk_widget_is_sensitive(button) && gtk_widget_get_visible(button);
        if (clickable) g_signal_emit_by_name(button, "clicked");
        reply["done"] = clickable;
    } else if (name == "zoom") {
        controller->zoom(request.value("step", 0.0));
    } else if (name == "open-reviewed") {
        reply["done"] = controller->openReviewedAddress(request.value("url", ""));
    } else if (name == "suspend") {
        controller->suspendPages();
    } else if (name == "resume") {
        controller->resumeSelectedPage();
    } else if (name == "save-dialog") {
        // Answers the open file chooser: with a "path" it accepts that file, without one it
        // cancels. On acceptance the work goes on in a timer after the reply, so "done" just says
        // that a chooser was found, and a test must watch for the saved result itself.
        GtkWidget* dialog = visibleFileChooser();
        reply["done"] = dialog != nullptr;
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        if (dialog) {
            if (request.contains("path") && request["path"].is_string()) {
                const std::string path = request["path"].get<std::string>();
                // A path of /tmp/out/page.png is split into the folder /tmp/out and the name
                // page.png.
                char* folder = g_path_get_dirname(path.c_str());
                char* base = g_path_get_basename(path.c_str());
                // The chooser shows a folder asynchronously, its own first, then the one it is told;
                // told or answered while it is still filling one in, it tears down widgets it is
                // still building. So the folder is given once the chooser shows its own (or has
                // had a second for it), and the answer once it shows the one given (or gives up).
                struct Accept {
                    // Held weakly because the chooser may be closed while the timer is still
                    // waiting.
                    GWeakRef dialog;
                    std::string folder;
                    std::string name;
                    // False while waiting for the chooser's own folder, true once the requested
                    // folder and name have been set.
                    bool placed = false;
                    // Counts the ticks spent waiting in the current phase and starts again at zero
                    // for the second.
                    int tries = 0;
                };
                // The strings are copied, so the GLib originals can be freed at once. The object
                // lives on the heap because it outlasts this call and because GObject remembers
                // the address of an initialised weak reference, which must not move.
                auto* accept = new Accept{{}, folder, base};
                g_free(folder);
                g_free(base);
                g_weak_ref_init(&accept->dialog, dialog);
                g_timeout_add_full(
                    G_PRIORITY_DEFAULT, 50,
                    +[](gpointer data) -> gboolean {
                        auto* accept = static_cast<Accept*>(data);
                        // Yields a strong reference, or null once the chooser is gone, which ends
                        // the timer. The reference keeps the chooser valid through the rest of the
                        // tick, even if answering it closes it, and is released at the end.
                        auto* chooser = static_cast<GtkWidget*>(g_weak_ref_get(&accept->dialog));
                        if (!chooser) return G_SOURCE_REMOVE;
                        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                        GFile* shown = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
                        char* path = shown ? g_file_get_path(shown) : nullptr;
                        bool answer = false;
                        if (!accept->placed) {
                            // Only ticks without a folder are counted: 20 ticks of 50 ms make the
                            // one second of patience.
                            if (path || ++accept->tries >= 20) {
                                GFile* directory = g_file_new_for_path(accept->folder.c_str());
                                gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), directory, nullptr);
                                gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), accept->name.c_str());
                                g_object_unref(directory);
                                accept->placed = true;
                                accept->tries = 0;
                            }
                        } else {
                            // The match is an exact text comparison, so the path should be
                            // absolute: a relative folder does not equal the absolute one shown
                            // and is answered at the limit, 100 ticks of 50 ms or about five
                            // seconds.
                            const bool ready = path && accept->folder == path;
                            answer = ready || ++accept->tries >= 100;
                            if (answer) gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
                        }
                        g_free(path);
                        if (shown) g_object_unref(shown);
                        G_GNUC_END_IGNORE_DEPRECATIONS
                        g_object_unref(chooser);
                        // Removing the source also triggers the cleanup function below, so the
                        // state must not be freed here.
                        return answer ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
                    },
                    accept,
                    +[](gpointer data) {
                        // Runs however the timer ends. The weak reference is cleared before the
                        // memory goes, as GObject would otherwise write to it when the chooser is
                        // destroyed.
                        auto* accept = static_cast<Accept*>(data);
                        g_weak_ref_clear(&accept->dialog);
                        delete accept;
                    });
            } else {
                gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
            }
        }
        G_GNUC_END_IGNORE_DEPRECATIONS
    } else {
        // An unknown command still gets an answer, so a misspelt name shows up as "done" false
        // instead of a test waiting in vain.
        reply["done"] = false;
    }
    self->answer(id, reply.dump());
}

}  // namespace vantu::gtkui
