/*
 * Publishes the router's installed commands as application actions, so menus and keys reach them
 * through GTK's action system. Activating an action calls `run` on the router with the action's
 * name, and does nothing once the router has gone.
 */
#include "gtk/app/Commands.h"

#include <string>
#include <vector>

#include "app/CommandRouter.h"

namespace vantu::gtkui {
namespace {

// One per action, freed by GLib along with the signal connection.
struct Bound {
    std::weak_ptr<app::CommandRouter> router;
    std::string action;
};

}  // namespace

void installCommands(GtkApplication* application, const std::shared_ptr<app::CommandRouter>& router) {
    for (const auto& command : app::CommandRouter::commands()) {
        if (!command.installed) continue;
        GSimpleAction* action = g_simple_action_new(command.action, nullptr);
        // The action owns its binding, which holds the router weakly.
        g_signal_connect_data(
            action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                auto* b = static_cast<Bound*>(data);
                if (auto r = b->router.lock()) r->run(b->action);
            }),
            new Bound{router, command.action}, [](gpointer data, GClosure*) { delete static_cast<Bound*>(data); },
            GConnectFlags(0));
        g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action));
        // The action map took its own reference, so the one from creation is given back.
        g_object_unref(action);
        // The menu adds the command's own key when it binds its item.
        if (!command.moreKeys.empty()) {
            // These pointers borrow from `command.moreKeys`, and the closing null marks the end of
            // the list for GTK.
            std::vector<const char*> accels;
            for (const auto& key : command.moreKeys) accels.push_back(key.c_str());
            accels.push_back(nullptr);
            gtk_application_set_accels_for_action(GTK_APPLICATION(application),
                                                  (std::string("app.") + command.action).c_str(), accels.data());
        }
    }
}

}  // namespace vantu::gtkui
