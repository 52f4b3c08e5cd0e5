/*
 * Implements the test actions that evaluate scripts, report the application's state as one JSON
 * object, answer dialogs and run named commands. Each handler parses its string argument, locks
 * the weak targets it needs and returns early when a required one is missing. Apart from dialog
 * responses, results go out through answer under the request's id, either at once or from a
 * callback that first checks the alive token. The free functions turn widgets, surfaces and menus
 * into JSON for the state report, and a process-wide emission hook counts layout messages for it.
 */
#include "gtk/testing/TestHooks.h"

#include <gdk/x11/gdkx.h>
#include <glib/gstdio.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "agent/AgentBridgeController.h"
#include "app/CommandRouter.h"
#include "app/WorkspaceNavigation.h"
#include "app/WorkspaceWindow.h"
#include "editors/EditorReview.h"
#include "editors/EditorWindows.h"
#include "gtk/app/AdwWindowAdapter.h"
#include "gtk/shell/ShellRoot.h"
#include "gtk/testing/StartupTrace.h"
#include "gtk/testing/TestAnswers.h"
#include "gtk/webview/ExtensionVariants.h"
#include "gtk/webview/WebKitWebViewAdapter.h"
#include "navigation/NavigationPolicy.h"
#include "page/PageScripts.h"
#include "protocol/ExtensionProtocol.h"

namespace vantu::gtkui {
namespace {

using nlohmann::json;

// Where the toplevel holding `widget` lies on the X screen, as the X server has it: with no window
// manager, nothing but the application places it. None while it is not on screen.
json screenFrame(GtkWidget* widget) {
    GtkNative* native = widget ? gtk_widget_get_native(widget) : nullptr;
    GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
    // Only X11 can be asked for a position on the root window, so under Wayland the frame is JSON
    // null, as it is for an unmapped toplevel.
    if (!surface || !GDK_IS_X11_SURFACE(surface) || !gtk_widget_get_mapped(GTK_WIDGET(native))) return nullptr;
    GdkDisplay* display = gdk_surface_get_display(surface);
    int x = 0, y = 0;
    ::Window child = 0;
    // Translates the surface's own corner 0,0 into root window coordinates; the size needs no
    // round trip and comes from GDK.
    XTranslateCoordinates(gdk_x11_display_get_xdisplay(display), gdk_x11_surface_get_xid(surface),
                          gdk_x11_display_get_xrootwindow(display), 0, 0, &x, &y, &child);
    return {{"x", x}, {"y", y}, {"width", gdk_surface_get_width(surface)}, {"height", gdk_surface_get_height(surface)}};
}

// The mapped window titled `title` drawn by the toolkit itself into a PNG at `path`, surface and
// all as a screen grab of it would be: a Wayland compositor hands no client a grab of the screen.
bool writeWindowPng(const std::string& title, const std::string& path) {
    GListModel* toplevels = gtk_window_get_toplevels();
    // Goes from the end of the list, so of several mapped windows with one title the last listed
    // is drawn. With three toplevels i is 2, 1, 0; the test comes before the decrement, so an
    // empty list never enters the loop.
    for (guint i = g_list_model_get_n_items(toplevels); i-- > 0;) {
        auto window = adopt(GTK_WIDGET(g_list_model_get_item(toplevels, i)));
        GtkWidget* widget = window.get();
        if (!gtk_widget_get_mapped(widget) || text(gtk_window_get_title(GTK_WINDOW(widget))) != title) continue;
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
        GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(widget));
        const int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
        // The first window that matches decides the result: when it cannot be drawn the search
        // ends with false and no other window of that title is tried.
        if (!surface || !renderer || width <= 0 || height <= 0) return false;
        double dx = 0, dy = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(widget), &dx, &dy);
        auto paintable = adopt(gtk_widget_paintable_new(widget));
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(GDK_PAINTABLE(paintable.get()), snapshot, width, height);
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        // A snapshot into which nothing was drawn yields no node, so there is nothing to render.
        if (!node) return false;
        // The snapshot's origin is the widget's corner, while the shadow round it lies at negative
        // coordinates. With a transform of 20,16 and a surface of 840 by 640 the area starts at
        // -20,-16 and spans 840 by 640, which takes in the shadow on all sides.
        const graphene_rect_t area = GRAPHENE_RECT_INIT(static_cast<float>(-dx), static_cast<float>(-dy),
                                                        static_cast<float>(gdk_surface_get_width(surface)),
                                                        static_cast<float>(gdk_surface_get_height(surface)));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &area);
        // The texture no longer needs the node once it is rendered, so the node is released before
        // the save and on both outcomes.
        gsk_render_node_unref(node);
        const bool saved = texture && gdk_texture_save_to_png(texture, path.c_str());
        if (texture) g_object_unref(texture);
        return saved;
    }
    return false;
}

// Gives an empty string for a null window and for one that is transient for no other.
std::string ownerTitle(GtkWindow* window) {
    GtkWindow* owner = window ? gtk_window_get_transient_for(window) : nullptr;
    return owner ? text(gtk_window_get_title(owner)) : "";
}

// The window a dialog belongs to and whether it holds that window's input: a dialog window is
// transient for it, a dialog drawn inside a window belongs to that window.
json attachment(GtkWidget* dialog) {
    GtkNative* native = gtk_widget_get_native(dialog);
    // A dialog outside any window gets the same three keys with empty and false values, so a
    // reader can rely on them being there.
    if (!native || !GTK_IS_WINDOW(native)) return {{"to", ""}, {"inside", false}, {"modal", false}};
    GtkWindow* window = GTK_WINDOW(native);
    if (GTK_WIDGET(window) == dialog)
        return {
            {"to", ownerTitle(window)}, {"inside", false}, {"modal", static_cast<bool>(gtk_window_get_modal(window))}};
    // Modality is fixed at true here rather than read, since a dialog drawn inside a window has no
    // window flag of its own to ask.
    return {{"to", text(gtk_window_get_title(window))}, {"inside", true}, {"modal", true}};
}

// Domain and code are the pair that common::reported gives for the error, while the description is
// taken from the error unchanged.
json errorJSON(const common::Error& error) {
    const auto seen = common::reported(error);
    return {{"domain", seen.domain}, {"code", seen.code}, {"description", error.description}};
}

// Layout reports that reached the UI over the page channel, per web view (bench/run.sh reads them).
std::map<WebKitWebView*, long>& layoutMessages() {
    // Built at first use. The pointers serve as identity alone: the map holds no reference to a
    // view and never reads through a key.
    static std::map<WebKitWebView*, long> counts;
    return counts;
}
// Both ids are kept for the removal in the destructor; a hook id of zero means that no hook is
// installed.
guint layoutSignal = 0;
gulong layoutHook = 0;

// Runs for emissions on every web view in the process, with the emitting view in the first value
// and the message in the second. Each path returns TRUE, because FALSE would make GLib remove the
// hook and end the counting.
gboolean countLayoutMessage(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 2) return TRUE;
    auto* view = WEBKIT_WEB_VIEW(g_value_get_object(&values[0]));
    auto* message = WEBKIT_USER_MESSAGE(g_value_get_object(&values[1]));
    // The signal carries other messages too; only those under the page channel's name are worth
    // decoding.
    if (!message || g_strcmp0(webkit_user_message_get_name(message), protocol::pageMessage) != 0) return TRUE;
    auto read = page::ExtensionMessageReader::readScriptMessage(
        ExtensionVariants::fields(webkit_user_message_get_parameters(message)));
    if (!read || !read->body.is_object()) return TRUE;
    auto kind = read->body.find("kind");
    // The subscript creates a missing entry with zero, so a view's first layout message brings its
    // count to 1.
    if (kind != read->body.end() && kind->is_string() && *kind == "layout") ++layoutMessages()[view];
    return TRUE;
}

// Null in gives JSON null out, so the report tells "no chooser open" apart from a chooser with
// nothing selected. The chooser interfaces are deprecated in GTK 4, hence the guarded region.
json fileChooserState(GtkWidget* dialog) {
    if (!dialog) return nullptr;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    json state = {{"title", text(gtk_window_get_title(GTK_WINDOW(dialog)))},
                  {"modal", static_cast<bool>(gtk_window_get_modal(GTK_WINDOW(dialog)))},
                  {"createFolders", static_cast<bool>(gtk_file_chooser_get_create_folders(GTK_FILE_CHOOSER(dialog)))},
                  {"message", ""},
                  {"selected", nullptr}};
    // Both the file and its path are handed over to the caller, so each is released here. Without
    // a selection "selected" keeps the null set above.
    if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
        char* path = g_file_get_path(file);
        state["selected"] = text(path);
        g_free(path);
        g_object_unref(file);
    }
    if (GTK_IS_DIALOG(dialog)) {
        // The message counts only when a label is the first child of the content area; otherwise
        // "message" stays empty.
        GtkWidget* first = gtk_widget_get_first_child(gtk_dialog_get_content_area(GTK_DIALOG(dialog)));
        if (first && GTK_IS_LABEL(first)) state["message"] = text(gtk_label_get_text(GTK_LABEL(first)));
        // Unlike the keys above, "accept" is added only when the dialog has a widget for that
        // response.
        if (GtkWidget* accept = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT))
            state["accept"] = text(gtk_button_get_label(GTK_BUTTON(accept)));
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    return state;
}

// The menu bar's command items as the window shows them: label, action and whether it can run.
// A menu label as the menu draws it: a doubled underscore is one, a single one marks a mnemonic.
std::string shownLabel(const std::string& label) {
    // The label "_Open a__b" comes out as "Open a_b": the first underscore has no twin and is
    // dropped, while the pair adds one.
    std::string shown;
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] != '_') {
            shown += label[i];
        } else if (i + 1 < label.size() && label[i + 1] == '_') {
            shown += '_';
            // Skips the second underscore of the pair; without this it would be looked at again as
            // a possible mnemonic or the start of another pair.
            ++i;
        }
    }
    return shown;
}

// Walks the model depth first and appends to one flat list, so sections and submenus leave no
// nesting behind. An entry without an action adds nothing itself, but its links are still
// followed.
void describeMenu(GMenuModel* model, GActionGroup* actions, json& items) {
    for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
        char* label = nullptr;
        char* action = nullptr;
        g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
        if (g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_ACTION, "s", &action)) {
            std::string name = action;
            // The menu refers to actions with the "app." prefix, while the application's action
            // group knows them without it, so "app.quit" has to be looked up as "quit". A name
            // with another prefix stays whole and is reported as disabled unless the group has it
            // in that form.
            if (name.rfind("app.", 0) == 0) name = name.substr(4);
            items.push_back({{"label", text(label)},
                             {"shown", shownLabel(text(label))},
                             {"action", name},
                             {"enabled", g_action_group_has_action(actions, name.c_str()) &&
                                             g_action_group_get_action_enabled(actions, name.c_str())}});
        }
        // The "s" format hands out copies, so both are freed here, also when the entry had no
        // action; g_free accepts null.
        g_free(label);
        g_free(action);
        // The section or submenu hangs on the entry as a link, and each link fetched is a new
        // reference, released after the recursion.
        for (const char* link : {G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU})
            if (GMenuModel* inner = g_menu_model_get_item_link(model, i, link)) {
                describeMenu(inner, actions, items);
                g_object_unref(inner);
            }
    }
}

// Where a widget's centre lies in the X window of its toplevel: a popover's surface is placed
// relative to the surface of the widget it points at, a nested one to its parent popover's.
std::optional<graphene_point_t> inToplevel(GtkWidget* widget, graphene_point_t point) {
    // Works upwards one surface at a time: the point is moved into the surface of its own native,
    // and for a popover the position of the parent's surface is found by the same function. The
    // result is empty as soon as one step has no native, no common ancestor or no popup surface.
    auto* native = GTK_WIDGET(gtk_widget_get_native(widget));
    if (!native) return std::nullopt;
    graphene_point_t inNative;
    if (!gtk_widget_compute_point(widget, native, &point, &inNative)) return std::nullopt;
    double dx = 0, dy = 0;
    // Widget coordinates start inside the native's shadow, surface coordinates at its outer
    // corner; adding the transform goes from the first to the second.
    gtk_native_get_surface_transform(GTK_NATIVE(native), &dx, &dy);
    graphene_point_t inSurface =
        GRAPHENE_POINT_INIT(static_cast<float>(inNative.x + dx), static_cast<float>(inNative.y + dy));
    // The window is the toplevel itself, so this point is the answer and the recursion ends.
    if (GTK_IS_WINDOW(native)) return inSurface;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(native));
    GtkWidget* parent = gtk_widget_get_parent(native);
    if (!surface || !GDK_IS_POPUP(surface) || !parent) return std::nullopt;
    auto* parentNative = GTK_WIDGET(gtk_widget_get_native(parent));
    double pdx = 0, pdy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(parentNative), &pdx, &pdy);
    // Stands for the outer corner of the parent's surface. The recursive call adds the parent's
    // transform again, so with a transform of 12 the value -12 becomes 0, and what comes back is
    // just the place of that corner in the toplevel.
    graphene_point_t parentOrigin = GRAPHENE_POINT_INIT(static_cast<float>(-pdx), static_cast<float>(-pdy));
    auto base = inToplevel(parentNative, parentOrigin);
    if (!base) return std::nullopt;
    // With the parent's corner at 0,0, a popup placed at 40,30 and a point at 10,5 inside its
    // surface, the result is 50,35. A popover nested in that popup would start from a base of
    // 40,30.
    return graphene_point_t{static_cast<float>(base->x + gdk_popup_get_position_x(GDK_POPUP(surface)) + inSurface.x),
                            static_cast<float>(base->y + gdk_popup_get_position_y(GDK_POPUP(surface)) + inSurface.y)};
}

// A widget of 100 by 30 is asked for its point 50,15. JSON null means that the point could not be
// followed up to a toplevel, so there is nowhere to click.
json centreJSON(GtkWidget* widget) {
    graphene_point_t centre =
        GRAPHENE_POINT_INIT(gtk_widget_get_width(widget) / 2.0f, gtk_widget_get_height(widget) / 2.0f);
    auto point = inToplevel(widget, centre);
    if (!point) return nullptr;
    return {{"x", point->x}, {"y", point->y}};
}

// Searches depth first and returns the first text that is not empty, so an empty label ahead of
// the real one does not end the search in its parent. A label's own children are not visited.
std::string labelWithin(GtkWidget* widget) {
    if (GTK_IS_LABEL(widget)) return text(gtk_label_get_text(GTK_LABEL(widget)));
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (auto label = labelWithin(child); !label.empty()) return label;
    return {};
}

// The menu bar's titles and the items of its open menus, each with its centre for a real click.
void describeMenuWidgets(GtkWidget* widget, bool inBar, json& bar, json& open) {
    // The widgets for bar titles and menu items are private GTK types with no cast macro, so they
    // are recognised by their CSS names.
    const std::string css = gtk_widget_get_css_name(widget);
    if (inBar && css == "item" && GTK_IS_POPOVER_MENU_BAR(gtk_widget_get_parent(widget)))
        bar.push_back({{"label", labelWithin(widget)}, {"centre", centreJSON(widget)}});
    // Ends the branch at a closed popover, which leaves the items of closed menus out of the list.
    if (GTK_IS_POPOVER(widget) && !gtk_widget_get_mapped(widget)) return;
    if (css == "modelbutton" && gtk_widget_get_mapped(widget)) {
        char* label = nullptr;
        // Read by property name, as the private type offers no getter; the string is a copy and is
        // freed below.
        g_object_get(widget, "text", &label, nullptr);
        open.push_back({{"label", text(label)},
                        {"sensitive", gtk_widget_is_sensitive(widget) != FALSE},
                        {"centre", centreJSON(widget)}});
        g_free(label);
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        describeMenuWidgets(child, inBar, bar, open);
}

// The toolkit's shortcuts window, when one is shown: its title and every key it lists.
json shortcutsWindowState() {
    // Stays null unless a visible shortcuts window is found. The loop does not stop at a match, so
    // with two of them the last one listed is reported.
    json found = nullptr;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = GTK_WIDGET(g_list_model_get_item(toplevels, i));
        // Compares the exact type name, which a window of a derived type would not match.
        if (g_strcmp0(G_OBJECT_TYPE_NAME(window), "GtkShortcutsWindow") == 0 && gtk_widget_get_visible(window)) {
            json shortcuts = json::array();
            // The lambda calls itself through this variable, which it captures by reference, so it
            // needs a named function type and cannot be declared with auto.
            std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
                if (g_strcmp0(G_OBJECT_TYPE_NAME(w), "GtkShortcutsShortcut") == 0) {
                    char* title = nullptr;
                    char* accelerator = nullptr;
                    // Both strings are copies, so each one is freed once it has gone into the
                    // JSON.
                    g_object_get(w, "title", &title, "accelerator", &accelerator, nullptr);
                    shortcuts.push_back({{"title", text(title)}, {"accelerator", text(accelerator)}});
                    g_free(title);
                    g_free(accelerator);
                }
                for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c)) walk(c);
            };
            walk(window);
            found = {{"title", text(gtk_window_get_title(GTK_WINDOW(window)))},
                     {"active", gtk_window_is_active(GTK_WINDOW(window)) != FALSE},
                     {"shortcuts", shortcuts}};
        }
        // The list model hands out a reference with each item, so it is dropped for windows that
        // match and for those that do not.
        g_object_unref(window);
    }
    return found;
}

// Searches depth first and returns a borrowed pointer to the first menu bar in widget order, or
// null when the tree holds none.
GtkWidget* findMenuBar(GtkWidget* widget) {
    if (GTK_IS_POPOVER_MENU_BAR(widget)) return widget;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = findMenuBar(child)) return found;
    return nullptr;
}

}  // namespace

TestHooks::TestHooks(GtkApplication* application, Targets targets, TestChannel& channel)
    : application_(application), targets_(std::move(targets)), channel_(channel) {
    // The destructor removes the actions by these same names, so a new action has to be entered in
    // both places.
    add("test-eval", evaluate);
    add("test-state", state);
    add("test-respond", respond);
    add("test-command", command);
    // The engine's signals exist once GTK is up, before the first web view.
    g_signal_connect(application_, "startup", G_CALLBACK(+[](GApplication*, gpointer) {
                         // The hook covers the whole process: a second one, from another instance,
                         // would count each message twice.
                         if (layoutHook) return;
                         // A type's signals are registered when its class is set up. Holding the
                         // class makes sure of that before the lookup, which could otherwise find
                         // nothing as no web view has been created yet.
                         gpointer type = g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
                         layoutSignal = g_signal_lookup("user-message-received", WEBKIT_TYPE_WEB_VIEW);
                         layoutHook = g_signal_add_emission_hook(layoutSignal, 0, countLayoutMessage, nullptr, nullptr);
                         g_type_class_unref(type);
                     }),
                     nullptr);
}

TestHooks::~TestHooks() {
    // The actions' handlers point back to this object, so they leave the application with it;
    // callbacks already under way are held off by the alive token instead.
    for (const char* name : {"test-eval", "test-state", "test-respond", "test-command"})
        g_action_map_remove_action(G_ACTION_MAP(application_), name);
    if (layoutHook) g_signal_remove_emission_hook(layoutSignal, layoutHook);
    // Back to zero, so that a later instance can install the hook at its own startup.
    layoutHook = 0;
}

// The handlers are static methods, so the lambda supplies the object as their first argument. It
// may use the bare pointer because addTestAction checks the token before each call.
void TestHooks::add(const char* name, void (*handler)(TestHooks*, const std::string&)) {
    addTestAction(application_, name, alive_,
                  [this, handler](const std::string& argument) { handler(this, argument); });
}

void TestHooks::answer(const std::string& id, const std::string& text) { channel_.answer(id, text); }

// Runs a script in the workspace's page, or in a popup's when the request names one, and answers
// from the evaluation's callback.
void TestHooks::evaluate(TestHooks* self, const std::string& argument) {
    // With exceptions turned off, malformed JSON gives a discarded value, which the object test
    // below rejects along with arrays and plain values.
    auto request = json::parse(argument, nullptr, false);
    auto workspace = self->targets_.workspace.lock();
    auto popupWindows = self->targets_.popups.lock();
    if (!request.is_object() || !workspace || !workspace->webView() || !popupWindows) return;
    const std::string id = request.value("id", "");
    const std::string script = request.value("script", "");
    // The callbacks capture this weak copy next to the bare pointer, and must test it before they
    // touch the object.
    WeakAlive alive = self->alive_;
    // "popup": the index of a popup or editor window, whose page is asked instead.
    platform::WebView* target = workspace->webView().get();
    if (request.contains("popup") && request["popup"].is_number_integer()) {
        // Read as a signed number so that a negative index fails the range test instead of
        // wrapping to a large one. With two popups, 0 and 1 are accepted, provided that the popup
        // has a web view.
        const auto index = request["popup"].get<long>();
        auto& popups = popupWindows->popupWindows;
        if (index < 0 || index >= static_cast<long>(popups.size()) || !popups[index].webView) return;
        target = popups[index].webView.get();
    }
    // "input": the script stands for a person's action (the engine runs it with a gesture), so
    // it counts as that person's input too, as a click would, and may open the one window.
    if (request.value("input", false))
        if (auto navigation = self->targets_.navigation.lock()) navigation->userInput(*target);
    target->evaluateScript(script, [self, alive, id](platform::ScriptResult result) {
        if (!alive.lock()) return;
        json answer = json::object();
        // The key "value" is present in each answer, as null when the script gave nothing; "error"
        // is added only when there is one.
        answer["value"] = result.value ? *result.value : json(nullptr);
        if (result.error) answer["error"] = errorJSON(*result.error);
        self->answer(id, answer.dump());
    });
}

// Builds one JSON object section by section and answers at once. The five targets locked first are
// required, whereas sections such as the window, the page, the shell, the sign-in and the agent
// bridge appear only while their object exists, so a reader has to allow for missing keys.
void TestHooks::state(TestHooks* self, const std::string& argument) {
    auto request = json::parse(argument, nullptr, false);
    auto workspace = self->targets_.workspace.lock();
    auto navigation = self->targets_.navigation.lock();
    auto popupWindows = self->targets_.popups.lock();
    auto reviewer = self->targets_.review.lock();
    auto router = self->targets_.router.lock();
    if (!request.is_object() || !workspace || !navigation || !popupWindows || !reviewer || !router) return;
    json state = json::object();
    if (auto& window = workspace->window()) {
        state["window"] = {{"title", window->title()},
                           {"visible", window->isVisible()},
                           {"key", window->isActive()},
                           {"width", window->contentSize().width},
                           {"height", window->contentSize().height}};
    }
    if (auto& view = workspace->webView()) {
        state["workspace"] = {{"url", view->url().value_or("")},
                              {"zoom", view->pageZoom()},
                              {"loading", view->isLoading()},
                              {"navigationsDecided", navigation->workspaceNavigationsDecided()},
                              {"responsesDecided", navigation->workspaceResponsesDecided()},
                              {"width", view->viewSize().width},
                              {"height", view->viewSize().height}};
    }
    // Some of what follows needs GTK widgets, which are reached through the concrete adapters.
    // With no view or window, or one of another type, the cast gives null and those parts are left
    // out.
    auto* view = dynamic_cast<WebKitWebViewAdapter*>(workspace->webView().get());
    auto* window = dynamic_cast<AdwWindowAdapter*>(workspace->window().get());
    // The adapter is set only when the workspace has a window, so the section written above is
    // there and these lines add to it.
    if (window) {
        // The ground the title bar's controls are drawn for.
        state["window"]["controlsGround"] =
            window->controlsAppearance() == platform::Appearance::light ? "light" : "dark";
        // Where the window's frame ends and the header bar starts in the toplevel X window.
        double dx = 0, dy = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(window->widget()), &dx, &dy);
        state["window"]["frame"] = {{"x", dx}, {"y", dy}};
        // The key is written in either case, with null while no banner is shown.
        json banner = nullptr;
        if (auto shown = window->shownBanner()) banner = {{"text", shown->text}, {"button", shown->button}};
        state["window"]["banner"] = banner;
        state["window"]["screen"] = screenFrame(GTK_WIDGET(window->widget()));
        GtkWidget* focus = gtk_window_get_focus(window->widget());
        // Names the focused widget's type, or is empty when nothing in the window has the focus.
        state["window"]["focus"] = focus ? G_OBJECT_TYPE_NAME(focus) : "";
    }
    if (view && window) {
        // Where the web view's top-left lies in the toplevel X window, for real pointer clicks.
        graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), inWindow;
        double dx = 0, dy = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(window->widget()), &dx, &dy);
        // A view at 0,46 in the window with a surface transform of 14,12 is reported at 14,58. The
        // key is missing when the position cannot be computed.
        if (gtk_widget_compute_point(GTK_WIDGET(view->widget()), GTK_WIDGET(window->widget()), &origin, &inWindow))
            state["webViewOrigin"] = {{"x", inWindow.x + dx}, {"y", inWindow.y + dy}};
    }
    if (auto& root = workspace->root()) {
        state["cover"] = {{"present", root->hasCover()}, {"message", root->coverMessage()}};
        // Only a ShellRoot can describe itself; a root of another type is reported by its cover
        // alone.
        if (auto* shellRoot = dynamic_cast<ShellRoot*>(root.get())) state["shellView"] = shellRoot->describe();
    }
    if (auto shell = router->shell.lock()) {
        // Remains null while the shell has no canvas frame, so that a missing canvas is not taken
        // for one of zero size.
        json frame = nullptr;
        if (auto canvas = shell->canvasFrame())
            frame = {{"x", canvas->x}, {"y", canvas->y}, {"width", canvas->width}, {"height", canvas->height}};
        state["shell"] = {{"studio", shell->studio()},
                          {"browserActive", shell->browserActive()},
                          {"editorPresented", shell->editorPresented()},
                          {"canvasFrame", frame},
                          {"browserTransitioning", shell->browserTransitioning()},
                          {"transition", shell->transition()},
                          {"showingBrowser", shell->showingBrowser()}};
    }
    json dialogs = json::array();
    // The dialogs are walked three times for three separate lists. Each entry carries the heading,
    // so the lists can be matched, and the front dialog is the one that test-respond acts on.
    for (auto* dialog : AlertDialog::shown()) {
        GtkWindow* parent = AlertDialog::parent(dialog);
        json entry = {{"heading", AlertDialog::heading(dialog)},
                      {"body", AlertDialog::body(dialog)},
                      {"parent", parent ? text(gtk_window_get_title(parent)) : ""}};
        // Whether the keyboard focus is in the dialog's field, where it has one.
        if (GtkWidget* field = AlertDialog::extraChild(dialog)) {
            GtkRoot* root = gtk_widget_get_root(field);
            GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
            // A composite field such as GtkEntry passes the focus on to a text widget inside it,
            // so comparing with the field alone would miss it; a descendant counts as well.
            entry["fieldFocused"] = focus && (focus == field || gtk_widget_is_ancestor(focus, field));
        }
        dialogs.push_back(std::move(entry));
    }
    state["dialogs"] = dialogs;
    // Which window each dialog belongs to, and where it is on screen.
    json places = json::array();
    for (auto* dialog : AlertDialog::shown())
        places.push_back({{"heading", AlertDialog::heading(dialog)},
                          {"attached", attachment(dialog)},
                          {"screen", screenFrame(dialog)}});
    state["dialogPlaces"] = places;
    // Where a key press reaches each dialog: its X window and the button holding the focus.
    json keys = json::array();
    for (auto* dialog : AlertDialog::shown()) {
        json entry = {{"heading", AlertDialog::heading(dialog)}, {"focus", nullptr}, {"window", nullptr}};
        // The focus is filled in only for a button and the window only on X11; in other cases the
        // nulls set above remain.
        if (GtkNative* native = gtk_widget_get_native(dialog)) {
            if (GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(native)); focus && GTK_IS_BUTTON(focus))
                entry["focus"] = text(gtk_button_get_label(GTK_BUTTON(focus)));
            if (GdkSurface* surface = gtk_native_get_surface(native); surface && GDK_IS_X11_SURFACE(surface))
                entry["window"] = static_cast<unsigned long>(gdk_x11_surface_get_xid(surface));
        }
        keys.push_back(entry);
    }
    state["dialogKeys"] = keys;
    // Reports only that an attempt exists, not what it holds.
    if (auto signIn = router->signIn.lock())
        state["signIn"] = {{"signingIn", signIn->signingIn()},
                           {"attempt", signIn->attempt().has_value()},
                           {"task", signIn->hasTask()},
                           {"timer", signIn->hasTimer()}};
    json popups = json::array();
    // The entries keep the order of the popup list, so an entry's position is the index that
    // "popup" takes in test-eval and in the close-popup command.
    for (auto& popup : popupWindows->popupWindows) {
        auto& w = popup.window;
        // Title, size and visibility come from the platform window. Owner, title display and
        // screen position need the GTK adapter and fall back to an empty string, false and null
        // without it.
        auto* gtkWindow = dynamic_cast<AdwWindowAdapter*>(w.get());
        popups.push_back({{"title", w->title()},
                          {"visible", w->isVisible()},
                          {"key", w->isActive()},
                          {"width", w->contentSize().width},
                          {"height", w->contentSize().height},
                          {"editor", popupWindows->isEditorWindow(w.get())},
                          {"owner", gtkWindow ? ownerTitle(gtkWindow->widget()) : ""},
                          {"titleShown", gtkWindow && gtkWindow->showsTitle()},
                          {"screen", gtkWindow ? screenFrame(GTK_WIDGET(gtkWindow->widget())) : json()},
                          {"url", popup.webView ? popup.webView->url().value_or("") : ""}});
    }
    state["popups"] = popups;
    auto& review = *reviewer;
    state["review"] = {{"inFlight", review.editorReviewInFlight()},
                       {"terminationPending", review.terminationReviewPending},
                       {"panel", review.quitReviewWindow ? review.quitReviewWindow->title() : ""}};
    // Casting a null pointer gives null, so without a review window the "panelWindow" key is
    // simply not added.
    if (auto* panel = dynamic_cast<AdwWindowAdapter*>(review.quitReviewWindow.get()))
        state["review"]["panelWindow"] = {{"owner", ownerTitle(panel->widget())},
                                          {"modal", static_cast<bool>(gtk_window_get_modal(panel->widget()))},
                                          {"visible", panel->isVisible()},
                                          {"screen", screenFrame(GTK_WIDGET(panel->widget()))}};
    // Looking up a view that has sent no layout message creates its entry, so the report shows 0
    // instead of leaving the count out.
    if (view) state["bridge"] = {{"layoutMessages", layoutMessages()[view->widget()]}};
    const char* scheme = "default";
    // Only the two forced schemes get a name; a mere preference for light or dark is reported as
    // "default" too.
    switch (adw_style_manager_get_color_scheme(adw_style_manager_get_default())) {
    case ADW_COLOR_SCHEME_FORCE_LIGHT: scheme = "light"; break;
    case ADW_COLOR_SCHEME_FORCE_DARK: scheme = "dark"; break;
    default: break;
    }
    state["appearance"] = scheme;
    if (self->mainLoop) state["mainLoop"] = {{"outstanding", self->mainLoop->outstanding()}};
    json startup = json::array();
    for (const auto& [step, at] : startup::marks()) startup.push_back({{"step", step}, {"monotonicUs", at}});
    state["startup"] = startup;
    state["fileChooser"] = fileChooserState(visibleFileChooser());
    if (window)
        if (GtkWidget* bar = findMenuBar(GTK_WIDGET(window->widget()))) {
            json items = json::array();
            // The model gives each command with its action and whether it can run, even in closed
            // menus. The walk over the widgets further down gives what can be clicked right now,
            // with positions.
            describeMenu(gtk_popover_menu_bar_get_menu_model(GTK_POPOVER_MENU_BAR(bar)),
                         G_ACTION_GROUP(self->application_), items);
            state["menu"] = items;
            json barItems = json::array(), open = json::array();
            describeMenuWidgets(bar, true, barItems, open);
            state["menuBar"] = {{"items", barItems}, {"open", open}};
        }
    state["shortcutsWindow"] = shortcutsWindowState();
    state["windowing"] = {{"wayland", Windowing::onWayland()}, {"clipboardWaiting", Windowing::clipboardWaiting()}};
    if (window) {
        // Null under "asked" means that the window reports no request, which is kept apart from
        // the state actually shown.
        auto asked = window->fullScreenAsked();
        state["window"]["fullScreen"] = {{"shown", window->isFullScreen()},
                                         {"asked", asked ? json(*asked) : json(nullptr)}};
    }
    if (auto bridge = self->targets_.bridge.lock()) {
        // The bridge's state is used as an index, so these names must follow the order of that
        // enumeration and cover each of its values.
        static constexpr const char* names[] = {"stopped", "running", "stopping", "failed"};
        state["agentBridge"] = {{"state", names[static_cast<int>(bridge->agentBridge().state())]},
                                {"active", bridge->agentBridge().isActive()},
                                {"setupPending", bridge->bridgeSetupPending()}};
    }
    self->answer(request.value("id", ""), state.dump());
}

// Acts on the front dialog: it fills the field first, so that whatever handles the response finds
// the new text, then sends the response. It gives no answer of its own; the effect can be read
// through test-state.
void TestHooks::respond(TestHooks*, const std::string& argument) {
    auto request = json::parse(argument, nullptr, false);
    if (!request.is_object()) return;
    auto dialogs = AlertDialog::shown();
    if (dialogs.empty()) return;
    GtkWidget* dialog = dialogs.front();
    if (request.contains("text") && request["text"].is_string())
        if (GtkWidget* field = AlertDialog::extraChild(dialog); field && GTK_IS_EDITABLE(field))
            gtk_editable_set_text(GTK_EDITABLE(field), request["text"].get<std::string>().c_str());
    // The number becomes part of the response's name: 2 sends "button-2", and a request without a
    // number sends "button-0".
    const int button = request.value("button", 0);
    AlertDialog::respond(dialog, ("button-" + std::to_string(button)).c_str());
}

// Picks one branch by the request's "name". Branches whose result is ready answer here; those that
// wait for the backend, the cookie store, the clipboard or the page carry the id and the alive
// token into their callback and answer there.
void TestHooks::command(TestHooks* self, const std::string& argument) {
    auto request = json::parse(argument, nullptr, false);
    auto workspace = self->targets_.workspace.lock();
    auto popupWindows = self->targets_.popups.lock();
    if (!request.is_object() || !workspace || !popupWindows) return;
    const std::string id = request.value("id", "");
    const std::string name = request.value("name", "");
    WeakAlive alive = self->alive_;
    if (name == "api") {
        if (!self->backend) return;
        std::optional<std::string> body;
        // A missing body, or one that is not a string, leaves the optional empty, which keeps "no
        // body" distinct from an empty one.
        if (request.contains("body") && request["body"].is_string()) body = request["body"].get<std::string>();
        workspace::Content content{request.value("mime", "application/json"), std::nullopt};
        if (request.contains("fileName") && request["fileName"].is_string())
            content.fileName = request["fileName"].get<std::string>();
        self->backend->request(
            request.value("path", ""), request.value("method", "GET"), body, content,
            [self, alive, id](workspace::Result result) {
                if (!alive.lock()) return;
                // The answer holds one key only, "value" on success and "error" on failure, so its
                // presence tells the outcome.
                json answer = result ? json{{"value", result.value()}} : json{{"error", errorJSON(result.error())}};
                self->answer(id, answer.dump());
            });
    } else if (name == "set-cookie") {
        platform::Cookie cookie;
        cookie.name = request.value("cookieName", "");
        cookie.value = request.value("value", "");
        cookie.domain = request.value("domain", "");
        cookie.path = request.value("path", "/");
        // Both flags default to true, so a test that wants a cookie readable by scripts or sent
        // over plain HTTP has to say so.
        cookie.secure = request.value("secure", true);
        cookie.httpOnly = request.value("httpOnly", true);
        // Counts seconds from now: 3600 expires in an hour and a negative number lies in the past
        // already. Without it no expiry is set on the cookie.
        if (request.contains("expiresIn") && request["expiresIn"].is_number())
            cookie.expires =
                std::chrono::system_clock::now() + std::chrono::seconds(request["expiresIn"].get<long long>());
        workspace->workspaceCookies().setCookie(cookie, [self, alive, id] {
            if (alive.lock()) self->answer(id, "{\"done\":true}");
        });
    } else if (name == "cookies") {
        // The workspace store's cookies as the native side reads them.
        workspace->workspaceCookies().allCookies([self, alive, id](std::vector<platform::Cookie> cookies) {
            if (!alive.lock()) return;
            json list = json::array();
            for (const auto& cookie : cookies) {
                // Null marks a cookie without an expiry. Otherwise the value is an absolute time
                // in whole seconds since the epoch, unlike the relative "expiresIn" of set-cookie.
                json expires = nullptr;
                if (cookie.expires)
                    expires =
                        std::chrono::duration_cast<std::chrono::seconds>(cookie.expires->time_since_epoch()).count();
                list.push_back({{"name", cookie.name},
                                {"value", cookie.value},
                                {"domain", cookie.domain},
                                {"path", cookie.path},
                                {"secure", cookie.secure},
                                {"httpOnly", cookie.httpOnly},
                                {"expires", expires}});
            }
            self->answer(id, json{{"cookies", list}}.dump());
        });
    } else if (name == "load") {
        // The answer says only that the load was asked for; whether it has finished is seen from
        // "loading" and "url" in test-state.
        workspace->load(request.value("url", ""));
        self->answer(id, "{\"done\":true}");
    } else if (name == "close-popup") {
        // As if the popup's close button were pressed.
        const long index = request.value("popup", -1L);
        auto& popups = popupWindows->popupWindows;
        // A request without an index arrives as -1 and fails this test, so nothing is closed. The
        // answer is the same in both cases.
        if (index >= 0 && index < static_cast<long>(popups.size())) popups[index].window->performClose();
        self->answer(id, "{\"done\":true}");
    } else if (name == "file-chooser") {
        // Drives the open chooser: "select" selects that path (the chooser's state shows it once
        // its folder has loaded), "accept" presses the accept button, neither cancels.
        GtkWidget* dialog = visibleFileChooser();
        // Responses can be sent only to a GtkDialog, so a chooser of another type is answered as
        // not found.
        const bool found = dialog && GTK_IS_DIALOG(dialog);
        // "select" comes first: a request that holds both only selects, and accepting takes a
        // second request. That leaves the chooser time to load the folder in between.
        if (found) {
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            if (request.contains("select") && request["select"].is_string()) {
                GFile* file = g_file_new_for_path(request["select"].get<std::string>().c_str());
                gtk_file_chooser_set_file(GTK_FILE_CHOOSER(dialog), file, nullptr);
                g_object_unref(file);
            } else if (request.value("accept", false)) {
                gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
            } else {
                gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
            }
            G_GNUC_END_IGNORE_DEPRECATIONS
        }
        self->answer(id, json{{"done", found}}.dump());
    } else if (name == "press-banner-button") {
        // The main window's banner button, as a click on it.
        auto* window = dynamic_cast<AdwWindowAdapter*>(workspace->window().get());
        // "done" is true only when the window is the GTK adapter and it reports the button as
        // pressed.
        self->answer(id, json{{"done", window && window->pressBannerButton()}}.dump());
    } else if (name == "clipboard") {
        // The text the desktop's clipboard holds, as a paste would read it.
        struct Read {
            // The C callback gets a single pointer, so the object, its token and the id travel
            // together in this struct.
            TestHooks* self;
            WeakAlive alive;
            std::string id;
        };
        GdkClipboard* clipboard = gdk_display_get_clipboard(gdk_display_get_default());
        gdk_clipboard_read_text_async(
            clipboard, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                // Takes over the struct before anything else, so it is freed also when the hooks
                // are gone.
                std::unique_ptr<Read> read(static_cast<Read*>(data));
                char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
                // The finish call gives null when the text cannot be read, and that is answered as
                // an empty string.
                json answer = {{"text", text ? text : ""}};
                g_free(text);
                // The token is tested last, because finishing the read and freeing its text are
                // due whether or not the hooks still exist.
                if (read->alive.lock()) read->self->answer(read->id, answer.dump());
            },
            new Read{self, alive, id});
    } else if (name == "clipboard-image") {
        // The size of the image the desktop's clipboard holds, as a paste would read it.
        struct Read {
            TestHooks* self;
            WeakAlive alive;
            std::string id;
        };
        GdkClipboard* clipboard = gdk_display_get_clipboard(gdk_display_get_default());
        gdk_clipboard_read_texture_async(
            clipboard, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Read> read(static_cast<Read*>(data));
                GdkTexture* texture = gdk_clipboard_read_texture_finish(GDK_CLIPBOARD(source), result, nullptr);
                // Without a readable image there is no texture, and the answer is 0 by 0.
                json answer = {{"width", texture ? gdk_texture_get_width(texture) : 0},
                               {"height", texture ? gdk_texture_get_height(texture) : 0}};
                if (texture) g_object_unref(texture);
                if (read->alive.lock()) read->self->answer(read->id, answer.dump());
            },
            new Read{self, alive, id});
    } else if (name == "window-png") {
        // The drawing and the save are done before the answer, so once "done" is true the file can
        // be read.
        const bool done = writeWindowPng(request.value("title", ""), request.value("path", ""));
        self->answer(id, json{{"done", done}}.dump());
    } else if (name == "stop-agent-bridge") {
        // The supervisor's stop with a grace period of "forceAfter" milliseconds before the kill.
        auto bridge = self->targets_.bridge.lock();
        // Without "forceAfter" the grace period is 185000 milliseconds, or 185 seconds. The answer
        // follows at once and says only that there was a bridge to stop, not that it has stopped.
        if (bridge)
            bridge->agentBridge().stop(std::chrono::milliseconds(request.value("forceAfter", 185000L)), nullptr);
        self->answer(id, json{{"done", static_cast<bool>(bridge)}}.dump());
    } else if (name == "editor-state" && workspace->webView()) {
        // What the close review would read of the workspace's page.
        workspace->webView()->evaluateScript(
            vantu::page::scripts().editorState, [self, alive, id](platform::ScriptResult result) {
                if (!alive.lock()) return;
                // The script's value is passed on as it came, so a page that returned nothing is
                // judged by the policy as well and still gets an answer.
                const auto state = navigation::NavigationPolicy::editorCloseState(result.value);
                self->answer(id, json{{"dirty", state.dirty}, {"blocked", state.blocked}}.dump());
            });
    }
}

}  // namespace vantu::gtkui
