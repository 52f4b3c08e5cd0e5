#include "gtk/Commands.h"

#include <functional>
#include <string>
#include <vector>

#include "app/AppDelegate.h"

namespace vantu::gtkui {
namespace {

struct Command {
    const char* name;
    std::vector<const char*> accelerators;
    std::function<void(app::AppDelegate&)> run;
};

struct Bound {
    std::weak_ptr<app::AppDelegate> delegate;
    std::function<void(app::AppDelegate&)> run;
};

}  // namespace

void installCommands(AdwApplication* application, const std::shared_ptr<app::AppDelegate>& delegate) {
    const std::vector<Command> commands = {
        {"reload", {"<Control>r", "F5"}, [](app::AppDelegate& d) { d.reload(); }},
        {"zoom-in", {"<Control>plus", "<Control>equal"}, [](app::AppDelegate& d) { d.zoomIn(); }},
        {"zoom-out", {"<Control>minus"}, [](app::AppDelegate& d) { d.zoomOut(); }},
        {"actual-size", {"<Control>0"}, [](app::AppDelegate& d) { d.actualSize(); }},
        {"close", {"<Control>w"}, [](app::AppDelegate& d) { d.closeSurface(); }},
        {"settings", {"<Control>comma"}, [](app::AppDelegate& d) { d.openSettings(); }},
        {"about", {}, [](app::AppDelegate& d) { d.about(); }},
        {"cancel-sign-in", {"<Control>period"}, [](app::AppDelegate& d) { d.cancelSignIn(); }},
        {"new-browser-tab", {"<Control>t"}, [](app::AppDelegate& d) { d.newBrowserTab(); }},
        {"focus-browser", {"<Control>l"}, [](app::AppDelegate& d) { d.focusBrowser(); }},
        {"toggle-fullscreen", {"F11"}, [](app::AppDelegate& d) { d.toggleFullScreen(); }},
        {"check-for-updates", {}, [](app::AppDelegate& d) { d.checkForUpdates(); }},
        {"start-agent-bridge", {}, [](app::AppDelegate& d) { d.startAgentBridge(); }},
        {"stop-agent-bridge", {}, [](app::AppDelegate& d) { d.stopAgentBridge(); }},
        // The bridge's status line: kept disabled, it only shows its title.
        {"agent-bridge-status", {}, [](app::AppDelegate&) {}},
        {"quit", {"<Control>q"}, [](app::AppDelegate& d) { d.quit(); }},
    };
    for (const auto& command : commands) {
        GSimpleAction* action = g_simple_action_new(command.name, nullptr);
        // The action owns its binding, which holds the delegate weakly.
        g_signal_connect_data(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                                  auto* b = static_cast<Bound*>(data);
                                  if (auto d = b->delegate.lock()) b->run(*d);
                              }),
                              new Bound{delegate, command.run},
                              [](gpointer data, GClosure*) { delete static_cast<Bound*>(data); }, GConnectFlags(0));
        g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action));
        g_object_unref(action);
        if (!command.accelerators.empty()) {
            std::vector<const char*> accels = command.accelerators;
            accels.push_back(nullptr);
            gtk_application_set_accels_for_action(GTK_APPLICATION(application),
                                                  (std::string("app.") + command.name).c_str(), accels.data());
        }
    }
}

}  // namespace vantu::gtkui
