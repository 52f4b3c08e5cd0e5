#pragma once

#include <memory>

#include "agent/AgentBridgeController.h"
#include "app/WorkspaceWindow.h"
#include "editors/EditorReview.h"
#include "editors/EditorWindows.h"

namespace vantu::app {

// The windows a command or the application's life acts on: the workspace's, the popup and editor
// windows with the review over them, and the agent bridge that lives with the studio.
struct WindowPeers {
    std::shared_ptr<WorkspaceWindow> workspace;
    std::shared_ptr<editors::EditorWindows> popups;
    std::shared_ptr<editors::EditorReview> review;
    // None when the platform starts no child.
    std::shared_ptr<agent::AgentBridgeController> bridge;
};

}  // namespace vantu::app
