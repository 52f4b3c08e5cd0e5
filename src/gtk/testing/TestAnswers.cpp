/*
 * Ties string-taking application actions to C++ handlers through a heap-allocated hook owned by
 * the signal connection, finds the visible file chooser and writes answer files.
 */
#include "gtk/testing/TestAnswers.h"

namespace vantu::gtkui {
namespace {

struct Hook {
    WeakAlive alive;
    std::function<void(const std::string&)> handler;
};

}  // namespace

void addTestAction(GtkApplication* application, const char* name, WeakAlive alive,
                   std::function<void(const std::string& argument)> handler) {
    GSimpleAction* action = g_simple_action_new(name, G_VARIANT_TYPE_STRING);
    auto* hook = new Hook{std::move(alive), std::move(handler)};
    // The closure's destroy notify deletes the hook, so it lives just as long as the signal
    // connection.
    g_signal_connect_data(
        action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* parameter, gpointer data) {
            auto* h = static_cast<Hook*>(data);
            // An expired token means that what the handler captured may be gone, so the activation
            // is dropped.
            if (!h->alive.lock()) return;
            h->handler(g_variant_get_string(parameter, nullptr));
        }),
        hook, [](gpointer data, GClosure*) { delete static_cast<Hook*>(data); }, GConnectFlags(0));
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action));
    g_object_unref(action);
}

GtkWidget* visibleFileChooser() {
    GtkWidget* found = nullptr;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !found; ++i) {
        auto* window = GTK_WIDGET(g_list_model_get_item(toplevels, i));
        if (GTK_IS_FILE_CHOOSER(window) && gtk_widget_get_visible(window)) found = window;
        // The toolkit's own toplevel list keeps the window alive after this, so the caller gets a
        // borrowed pointer.
        g_object_unref(window);
    }
    return found;
}

void writeTestAnswer(const std::string& directory, const std::string& id, const std::string& json) {
    std::string safe;
    // An id such as "a/../b" becomes "ab", which keeps the file inside the directory.
    for (char c : id)
        if (g_ascii_isalnum(c) || c == '-' || c == '_') safe += c;
    if (safe.empty()) return;
    const std::string path = directory + "/" + safe + ".json";
    g_file_set_contents(path.c_str(), json.c_str(), static_cast<gssize>(json.size()), nullptr);
}

}  // namespace vantu::gtkui
