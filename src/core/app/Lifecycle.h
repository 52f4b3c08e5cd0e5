#pragma once

#include <functional>
#include <memory>

#include "app/WindowPeers.h"
#include "platform/Application.h"
#include "platform/Updater.h"

namespace vantu::app {

// The application's life after its launch: activations, focus coming back, the quit gate and
// the shutdown.
class Lifecycle : public std::enable_shared_from_this<Lifecycle> {
public:
    struct Services {
        platform::Application& application;
        // None when the build has no updater.
        platform::Updater* updater = nullptr;
    };
    using Peers = WindowPeers;

    static std::shared_ptr<Lifecycle> create(Services services, Peers peers);
    // Connects the application's events after its start-up to this object.
    void attach();

    // A later activation shows the main window again.
    void activated();
    // Coming back to the application looks for updates in the background.
    void activeChanged(bool active);
    // The quit gate: the unsaved-work review over the workspace and every popup and editor window.
    void quitRequested(std::function<void(bool quit)> answer);
    // The bridge's child learns that its parent goes.
    void shutdown();

private:
    Lifecycle(Services services, Peers peers) : services_(services), peers_(std::move(peers)) {}

    Services services_;
    Peers peers_;
    bool wasInactive_ = false;
};

}  // namespace vantu::app
