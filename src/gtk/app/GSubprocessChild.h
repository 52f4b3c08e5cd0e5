#pragma once

#include <gio/gio.h>

#include <functional>

#include "gtk/app/Compat.h"
#include "platform/ChildProcess.h"

namespace vantu::gtkui {

// A child process started through GSubprocess, whose end GLib reports on the main context.
class GSubprocessChild : public platform::ChildProcess {
public:
    // Takes the reference and reports the child's end through `onExit` once.
    GSubprocessChild(GSubprocess* process, std::function<void(platform::ChildExit)> onExit);

    bool isRunning() const override { return !ended_; }
    void closeInput() override;
    void sendSignal(platform::ChildSignal signal) override;

private:
    static void handleExit(GObject* source, GAsyncResult* result, gpointer data);

    Owned<GSubprocess> process_;
    bool ended_ = false;
    AliveToken alive_ = std::make_shared<bool>(true);
};

}  // namespace vantu::gtkui
