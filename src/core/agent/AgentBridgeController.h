#pragma once

#include <functional>
#include <memory>
#include <string>

#include "agent/AgentBridgeProcess.h"
#include "alerts/ErrorAlerts.h"
#include "common/Error.h"
#include "platform/Desktop.h"
#include "platform/FileSystem.h"
#include "platform/MainLoop.h"
#include "platform/MenuBar.h"
#include "platform/ProcessLauncher.h"
#include "platform/SheetPresenter.h"
#include "platform/Window.h"

namespace vantu::agent {

// The "Agent bridge" submenu's commands: the setup that chooses the runtime and the kit's script
// and asks for the key, the stop, and the three items' states.
class AgentBridgeController : public std::enable_shared_from_this<AgentBridgeController> {
public:
    // The menu bar's names of the submenu's three items.
    struct MenuItems {
        const char* start;
        const char* stop;
        const char* status;
    };

    struct Services {
        platform::MainLoop& loop;
        platform::ProcessLauncher& launcher;
        const platform::FileSystem& files;
        platform::Desktop& desktop;
        platform::SheetPresenter& sheets;
        platform::MenuBar& menu;
        MenuItems items;
    };

    static std::shared_ptr<AgentBridgeController> create(Services services);

    void startAgentBridge();
    void stopAgentBridge();
    void updateBridgeMenu();
    // The workspace left the studio: the bridge stops with the full grace period.
    void studioLeft();
    void parentWillExit();

    AgentBridgeProcess& agentBridge() { return *agentBridge_; }
    bool bridgeSetupPending() const { return bridgeSetupPending_; }

    static const char* statusTitle(AgentBridgeProcess::State state);

    // Set by the owner: whether the workspace shows the studio, the window the dialogs belong
    // to, and the alert errors are shown with.
    std::function<bool()> canBrowse;
    std::weak_ptr<platform::Window> window;
    std::function<void(alerts::ErrorKind, const common::Error&)> onError;

    // The files of a setup that failed at its key or its start, which the next setup starts from;
    // none once a bridge started or the key prompt was cancelled.
    const std::optional<BridgeFiles>& keptFiles() const { return keptFiles_; }
    // The notice that the bridge runs.
    static platform::Alert startedAlert();

private:
    explicit AgentBridgeController(Services services);
    bool mayStart() const;
    bool stillInStudio() const { return canBrowse && canBrowse(); }
    void chooseScript(std::string node);
    void askForKey(std::string node, std::string script);
    void finishSetup();
    void report(const common::Error& error);
    void started();

    Services services_;
    std::shared_ptr<AgentBridgeProcess> agentBridge_;
    bool bridgeSetupPending_ = false;
    std::optional<BridgeFiles> keptFiles_;
};

}  // namespace vantu::agent
