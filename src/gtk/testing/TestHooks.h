#pragma once

#include <memory>
#include <string>

#include "gtk/app/Compat.h"
#include "gtk/app/GLibMainLoop.h"
#include "gtk/testing/TestChannel.h"
#include "workspace/Backend.h"

namespace vantu::app {
class CommandRouter;
class WorkspaceNavigation;
class WorkspaceWindow;
}  // namespace vantu::app
namespace vantu::editors {
class EditorReview;
class EditorWindows;
}  // namespace vantu::editors
namespace vantu::agent {
class AgentBridgeController;
}

namespace vantu::gtkui {

// Development-only actions through which the end-to-end tests read and drive the running
// application over the session bus. They exist only when the development configuration names
// a directory for their answers; answers travel back through the test channel.
class TestHooks {
public:
    // The targets the hooks read and drive, held weakly.
    struct Targets {
        std::weak_ptr<app::WorkspaceWindow> workspace;
        std::weak_ptr<app::WorkspaceNavigation> navigation;
        std::weak_ptr<editors::EditorWindows> popups;
        std::weak_ptr<editors::EditorReview> review;
        // The shell and the sign-in flow, once the launch has made them.
        std::weak_ptr<app::CommandRouter> router;
        std::weak_ptr<agent::AgentBridgeController> bridge;
    };

    TestHooks(GtkApplication* application, Targets targets, TestChannel& channel);
    ~TestHooks();

    // The application's main loop, whose outstanding tasks and timers the state reports (a long
    // session must not pile them up).
    const GLibMainLoop* mainLoop = nullptr;
    // What the "api" command reaches.
    workspace::Backend* backend = nullptr;

private:
    void add(const char* name, void (*handler)(TestHooks*, const std::string& argument));
    void answer(const std::string& id, const std::string& json);
    static void evaluate(TestHooks*, const std::string& argument);
    static void state(TestHooks*, const std::string& argument);
    static void respond(TestHooks*, const std::string& argument);
    static void command(TestHooks*, const std::string& argument);

    GtkApplication* application_;
    Targets targets_;
    TestChannel& channel_;
    AliveToken alive_ = std::make_shared<bool>(true);
};

}  // namespace vantu::gtkui
