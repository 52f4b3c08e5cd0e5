/*
 * Takes the user from the menu's start item to a running local bridge process, and keeps the menu
 * in step with it. A start passes through two file choosers and a key prompt before the process is
 * launched; each step runs in the callback of the one before, holds the controller weakly and
 * checks again that the studio is still open. One pending flag covers the whole sequence, and each
 * way out of it has to go through finishSetup, or the start item would stay disabled. Files kept
 * after a failed try let the next start go straight to the key prompt.
 */
#include "agent/AgentBridgeController.h"

#include <utility>

#include "common/Text.h"
#include "common/Translate.h"
#include "common/Wipe.h"

namespace vantu::agent {
namespace {

using State = AgentBridgeProcess::State;

// Trims white space and line breaks from both ends in place, so the key is never copied.
void trimInPlace(std::string& text) {
    // The trimmed view has to point into text itself, since its offset is taken by subtracting the
    // two data pointers.
    const std::string_view trimmed = common::Text::whitespaceTrimmed(text);
    const auto begin = static_cast<std::size_t>(trimmed.data() - text.data());
    // Moved to the front by hand, and every byte after the kept text overwritten, so no stale copy
    // of a part of the key stays behind in the buffer.
    const std::size_t kept = trimmed.size();
    // Copying forwards is right because the source never lies before the target. For two spaces,
    // "key" and a line break, begin is 2 and kept is 3: the buffer becomes "keyey" and the break,
    // and the next loop zeroes the last three bytes.
    for (std::size_t i = 0; i < kept; ++i) text[i] = text[begin + i];
    for (std::size_t i = kept; i < text.size(); ++i) text[i] = '\0';
    // Shrinking comes last, as the leftover bytes can only be overwritten while they still belong
    // to the string.
    text.resize(kept);
}

// Takes untranslated texts and translates them here, so callers mark theirs with N_ for the
// catalogue.
platform::Desktop::OpenOptions singleFile(const char* title, const char* message) {
    platform::Desktop::OpenOptions options;
    options.allowsMultipleSelection = false;
    options.canChooseFiles = true;
    options.canChooseDirectories = false;
    options.title = text::tr(title);
    options.message = text::tr(message);
    return options;
}

}  // namespace

std::shared_ptr<AgentBridgeController> AgentBridgeController::create(Services services) {
    auto controller = std::shared_ptr<AgentBridgeController>(new AgentBridgeController(services));
    std::weak_ptr<AgentBridgeController> weak = controller;
    // Wired here and not in the constructor, because a weak pointer needs the finished shared one.
    // A strong capture would form a cycle, as the controller owns the process that holds this
    // callback.
    controller->agentBridge_->onChange = [weak](State) {
        if (auto self = weak.lock()) self->updateBridgeMenu();
    };
    return controller;
}

AgentBridgeController::AgentBridgeController(Services services)
    : services_(services),
      agentBridge_(AgentBridgeProcess::create({services.loop, services.launcher, services.files})) {}

// Gives the untranslated text, which updateBridgeMenu translates. The switch has no default, so a
// compiler can warn when a new state is left out.
const char* AgentBridgeController::statusTitle(State state) {
    switch (state) {
    case State::running: return N_("Process running · verify lumaform_connect");
    case State::stopping: return N_("Stopping · allowing accepted requests to settle");
    case State::failed: return N_("Stopped with an error · check Node and kit setup");
    case State::stopped: return N_("Stopped");
    }
    return N_("Stopped");
}

// The pending flag covers the time when dialogs are open but no process is active yet; without it
// a second start could open a second set of dialogs.
bool AgentBridgeController::mayStart() const {
    return stillInStudio() && !agentBridge_->isActive() && !bridgeSetupPending_;
}

void AgentBridgeController::updateBridgeMenu() {
    auto& menu = services_.menu;
    const auto& items = services_.items;
    menu.setEnabled(items.start, mayStart());
    // A process that is already stopping still counts as active, so the state is tested as well to
    // keep stop from being offered twice.
    menu.setEnabled(items.stop, agentBridge_->isActive() && agentBridge_->state() != State::stopping);
    menu.setEnabled(items.status, false);
    // A menu item has no tooltip: the status line says why the start item is greyed.
    const bool waitsForStudio = agentBridge_->state() == State::stopped && !stillInStudio();
    menu.setTitle(items.status, waitsForStudio ? text::tr("Open a project's studio to start the bridge")
                                               : text::tr(statusTitle(agentBridge_->state())));
}

void AgentBridgeController::startAgentBridge() {
    if (!mayStart()) return;
    bridgeSetupPending_ = true;
    updateBridgeMenu();
    // A setup that failed after both files were chosen goes on from them.
    if (keptFiles_) return askForKey(keptFiles_->node, keptFiles_->script);
    std::weak_ptr<AgentBridgeController> weak = weak_from_this();
    auto parent = window.lock();
    services_.desktop.chooseFiles(
        parent.get(),
        singleFile(N_("Choose Node 22.13 or newer"),
                   N_("Choose your installed node executable. No runtime is downloaded or installed.")),
        [weak](std::optional<std::vector<std::string>> chosen) {
            auto self = weak.lock();
            if (!self) return;
            // The studio may have been left while the dialog was open, so that ends the setup just
            // as a cancelled or empty choice does.
            if (!chosen || chosen->empty() || !self->stillInStudio()) return self->finishSetup();
            self->chooseScript(chosen->front());
        });
}

void AgentBridgeController::chooseScript(std::string node) {
    std::weak_ptr<AgentBridgeController> weak = weak_from_this();
    auto parent = window.lock();
    services_.desktop.chooseFiles(
        parent.get(),
        singleFile(N_("Choose the Vantu agent kit bridge"),
                   N_("Select mcp-http.mjs from your installed, reviewed Vantu kit. This runs local code with your "
                      "account key.")),
        [weak, node = std::move(node)](std::optional<std::vector<std::string>> chosen) {
            auto self = weak.lock();
            if (!self) return;
            if (!chosen || chosen->empty() || !self->stillInStudio()) return self->finishSetup();
            // Checked before the key is asked for, so that unsuitable files are reported without
            // the user having pasted a key.
            auto files = self->agentBridge_->checkedFiles(node, chosen->front());
            if (!files) {
                self->report(files.error());
                return self->finishSetup();
            }
            self->askForKey(node, chosen->front());
        });
}

void AgentBridgeController::askForKey(std::string node, std::string script) {
    auto parent = window.lock();
    // The key prompt needs a window to attach to; without one the setup ends here, and files kept
    // earlier stay kept.
    if (!parent) return finishSetup();
    platform::Alert alert;
    alert.message = text::tr("Start your local agent bridge?");
    alert.informativeText = text::tr(
        "Paste a named Vantu access key. Start with read-only access. The key stays in process memory "
        "and is not saved. The bridge listens on 127.0.0.1:18811 and stops when you leave Studio or quit. "
        "Your client must call lumaform_connect to verify account access. Paid work still requires exact "
        "approval.");
    if (keptFiles_)
        alert.informativeText += " " + text::fill(text::tr("The files chosen before are kept: {0} and {1}. Cancel "
                                                           "to choose others next time."),
                                                  {keptFiles_->node, keptFiles_->script});
    // The callback recognises a start by button 0 and cancelButton names 1, so the order here has
    // to change together with both.
    alert.buttons = {text::tr("Start bridge"), text::tr("Cancel")};
    platform::AccessoryField field;
    field.width = 380;
    field.height = 24;
    field.placeholder = text::tr("Vantu access key");
    field.accessibilityLabel = text::tr("Vantu access key");
    field.secure = true;
    alert.field = field;
    alert.cancelButton = 1;
    std::weak_ptr<AgentBridgeController> weak = weak_from_this();
    services_.sheets.present(
        *parent, std::move(alert),
        [weak, node = std::move(node), script = std::move(script)](platform::AlertResponse response) {
            auto self = weak.lock();
            if (self && response.button == 0 && self->stillInStudio()) {
                trimInPlace(response.fieldText);
                // The supervisor validates and resolves the files again: they may have changed.
                auto error = self->agentBridge_->start(node, script, response.fieldText);
                // A key or a start that failed keeps the files for the next try; files that no
                // longer pass are chosen again.
                const bool keep = error && error->kind == BridgeError::kind &&
                                  (error->code == BridgeError::badKeyCode || *error == BridgeError::launchFailed());
                // Cleared first, so a successful start also forgets the files and the next setup
                // begins with the choosers. After a bad key they are stored again, and the next
                // start asks only for the key.
                self->keptFiles_.reset();
                if (keep) self->keptFiles_ = BridgeFiles{node, script};
                if (error)
                    self->report(*error);
                else
                    self->started();
            } else if (self) {
                // Reached by cancelling, and also by confirming after the studio was left.
                self->keptFiles_.reset();
            }
            // Outside the branches so that the typed key is wiped even if the controller is gone
            // or the prompt was cancelled, and after start, which still reads it.
            common::wipe(response.fieldText);
            if (self) self->finishSetup();
        });
}

void AgentBridgeController::finishSetup() {
    // Cleared before the menu update, which reads it through mayStart; the other way round the
    // start item would stay disabled.
    bridgeSetupPending_ = false;
    updateBridgeMenu();
}

// A bad key is passed on under its own error kind, other failures under the bridge's. With no
// onError set, the error is dropped.
void AgentBridgeController::report(const common::Error& error) {
    const bool key = error.kind == BridgeError::kind && error.code == BridgeError::badKeyCode;
    if (onError) onError(key ? alerts::ErrorKind::agentKey : alerts::ErrorKind::agentBridge, error);
}

platform::Alert AgentBridgeController::startedAlert() {
    platform::Alert alert;
    alert.message = text::tr("The agent bridge started");
    alert.informativeText = text::fill(text::tr("It listens on 127.0.0.1:{0} until you stop it, leave Studio or "
                                                "quit. Your client must call lumaform_connect to verify account "
                                                "access."),
                                       {AgentBridgeProcess::port});
    alert.buttons = {text::tr("OK")};
    return alert;
}

void AgentBridgeController::started() {
    // Without a window the notice is skipped, and the bridge runs on regardless.
    if (auto parent = window.lock()) services_.sheets.present(*parent, startedAlert(), [](platform::AlertResponse) {});
}

void AgentBridgeController::stopAgentBridge() { agentBridge_->stop(AgentBridgeProcess::gracePeriod, nullptr); }

void AgentBridgeController::studioLeft() {
    agentBridge_->stop();
    // Called directly because leaving the studio changes the start item and the status hint even
    // when no process was running to report a change.
    updateBridgeMenu();
}

void AgentBridgeController::parentWillExit() { agentBridge_->parentWillExit(); }

}  // namespace vantu::agent
