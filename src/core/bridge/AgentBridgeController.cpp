/*
 * Leads the user through starting a local bridge process and keeps its menu items in step with the
 * process's state. Control passes from startAgentBridge to chooseScript to askForKey, each
 * continuing in the answer to a file chooser or a sheet, and ends in the start call of
 * AgentBridgeProcess. One pending flag covers the whole chain: it is raised at the first step and
 * dropped by finishSetup wherever the chain ends while the controller lives. Since the user can
 * leave the studio while a question is open, each answer checks for that again before going on.
 */
#include "bridge/AgentBridgeController.h"

#include "common/Translate.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <utility>

#include "app/MainMenu.h"
#include "common/Wipe.h"

namespace vantu::bridge {
namespace {

namespace action = app::MainMenu::action;
using State = AgentBridgeProcess::State;

// Trims white space and line breaks from both ends in place, so the key is never copied.
void trimInPlace(std::string& text) {
    // With " ab" followed by a space and a line break, five bytes, the first loop brings the end
    // to 3 and the second brings the start to 1. Two bytes are kept and moved to the front, the
    // other three are zeroed, and the text shrinks to "ab". A text of white space alone becomes
    // empty.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t end = length;
    while (end > 0) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, 0, previous, c);
        // ICU gives a negative code point for bytes that are not valid UTF-8. The trimming stops
        // there, so such bytes count as part of the text.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    int32_t begin = 0;
    while (begin < end) {
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(bytes, next, end, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = next;
    }
    // Moved to the front by hand, and every byte after the kept text overwritten, so no stale copy
    // of a part of the key stays behind in the buffer.
    const auto kept = static_cast<std::size_t>(end - begin);
    // Copying upwards is right for this overlap: the source index is at or past the target, so no
    // byte is overwritten before it has been read.
    for (std::size_t i = 0; i < kept; ++i) text[i] = text[static_cast<std::size_t>(begin) + i];
    for (std::size_t i = kept; i < text.size(); ++i) text[i] = '\0';
    text.resize(kept);
}

platform::Desktop::OpenOptions singleFile(const char* title, const char* message) {
    platform::Desktop::OpenOptions options;
    options.allowsMultipleSelection = false;
    options.canChooseFiles = true;
    options.canChooseDirectories = false;
    options.title = title;
    options.message = message;
    return options;
}

}  // namespace

std::shared_ptr<AgentBridgeController> AgentBridgeController::create(Services services) {
    // The change handler is attached after construction because it needs a weak pointer to the
    // finished object. The process is owned by the controller, so a strong one would keep both
    // alive.
    auto controller = std::shared_ptr<AgentBridgeController>(new AgentBridgeController(services));
    std::weak_ptr<AgentBridgeController> weak = controller;
    controller->agentBridge_->onChange = [weak](State) {
        if (auto self = weak.lock()) self->updateBridgeMenu();
    };
    return controller;
}

AgentBridgeController::AgentBridgeController(Services services)
    : services_(services), agentBridge_(AgentBridgeProcess::create({services.loop, services.launcher})) {}

const char* AgentBridgeController::statusTitle(State state) {
    switch (state) {
    case State::running: return "Process running · verify lumaform_connect";
    case State::stopping: return "Stopping · allowing accepted requests to settle";
    case State::failed: return "Stopped with an error · check Node and kit setup";
    case State::stopped: return "Stopped";
    }
    // Reached by a value outside the listed states, since the switch has no default.
    return "Stopped";
}

bool AgentBridgeController::mayStart() const {
    // Used both to enable the menu item and to guard the action, so the two cannot disagree. The
    // pending flag covers the time in which the user is still choosing files and no process is
    // active yet.
    return stillInStudio() && !agentBridge_->isActive() && !bridgeSetupPending_;
}

void AgentBridgeController::updateBridgeMenu() {
    auto& menu = services_.menu;
    menu.setEnabled(action::startAgentBridge, mayStart());
    // A process that is stopping may still be active, so its state is tested too; otherwise a stop
    // could be asked for twice.
    menu.setEnabled(action::stopAgentBridge, agentBridge_->isActive() && agentBridge_->state() != State::stopping);
    menu.setEnabled(action::agentBridgeStatus, false);
    // A menu item has no tooltip: the status line says why the start item is greyed.
    const bool waitsForStudio = agentBridge_->state() == State::stopped && !stillInStudio();
    menu.setTitle(action::agentBridgeStatus, waitsForStudio ? text::tr("Open a project's studio to start the bridge")
                                                            : std::string(statusTitle(agentBridge_->state())));
}

void AgentBridgeController::startAgentBridge() {
    if (!mayStart()) return;
    // Raised before the chooser opens, so choosing the command again meanwhile returns at the
    // guard above.
    bridgeSetupPending_ = true;
    updateBridgeMenu();
    std::weak_ptr<AgentBridgeController> weak = weak_from_this();
    auto parent = window.lock();
    services_.desktop.chooseFiles(
        parent.get(),
        singleFile("Choose Node 22.13 or newer",
                   "Choose your installed node executable. No runtime is downloaded or installed."),
        [weak](std::optional<std::vector<std::string>> chosen) {
            auto self = weak.lock();
            if (!self) return;
            // A cancelled chooser, an empty choice and a studio left meanwhile all end the set-up
            // here, which enables the start item again if the other conditions hold.
            if (!chosen || chosen->empty() || !self->stillInStudio()) return self->finishSetup();
            self->chooseScript(chosen->front());
        });
}

void AgentBridgeController::chooseScript(std::string node) {
    std::weak_ptr<AgentBridgeController> weak = weak_from_this();
    auto parent = window.lock();
    services_.desktop.chooseFiles(
        parent.get(),
        singleFile("Choose the Vantu agent kit bridge",
                   "Select mcp-http.mjs from your installed, reviewed Vantu kit. This runs local code with your "
                   "account key."),
        [weak, node = std::move(node)](std::optional<std::vector<std::string>> chosen) {
            auto self = weak.lock();
            if (!self) return;
            if (!chosen || chosen->empty() || !self->stillInStudio()) return self->finishSetup();
            // Checked before the key is asked for, so that a wrong file is reported without the
            // user having pasted anything.
            auto files = AgentBridgeProcess::checkedFiles(node, chosen->front());
            if (!files) {
                self->report(files.error());
                return self->finishSetup();
            }
            self->askForKey(node, chosen->front());
        });
}

void AgentBridgeController::askForKey(std::string node, std::string script) {
    auto parent = window.lock();
    // The choosers accept a null parent, but the sheet takes a reference to its window. With the
    // window gone the set-up ends without a question.
    if (!parent) return finishSetup();
    platform::Alert alert;
    alert.message = "Start your local agent bridge?";
    alert.informativeText =
        "Paste a named Vantu key from Rudevu Ruverov. Start with read-only access. The key stays in process memory "
        "and is not saved. The bridge listens on 127.0.0.1:18811 and stops when you leave Studio or quit. Your "
        "client must call lumaform_connect to verify account access. Paid work still requires exact approval.";
    alert.buttons = {"Start bridge", "Cancel"};
    platform::AccessoryField field;
    field.width = 380;
    field.height = 24;
    field.placeholder = "Vantu access key";
    field.accessibilityLabel = "Vantu access key";
    field.secure = true;
    alert.field = field;
    // The index of "Cancel" in the buttons above; index 0, "Start bridge", is the answer that
    // starts the process.
    alert.cancelButton = 1;
    std::weak_ptr<AgentBridgeController> weak = weak_from_this();
    services_.sheets.present(
        *parent, std::move(alert),
        [weak, node = std::move(node), script = std::move(script)](platform::AlertResponse response) {
            auto self = weak.lock();
            if (self && response.button == 0 && self->stillInStudio()) {
                trimInPlace(response.fieldText);
                // The supervisor validates and resolves the files again: they may have changed.
                if (auto error = self->agentBridge_->start(node, script, response.fieldText)) self->report(*error);
            }
            // Outside the condition on purpose: the typed key is wiped after a cancel, after a
            // failed start and even when the controller is gone. It comes after the start call,
            // which reads the text.
            common::wipe(response.fieldText);
            if (self) self->finishSetup();
        });
}

void AgentBridgeController::finishSetup() {
    bridgeSetupPending_ = false;
    updateBridgeMenu();
}

void AgentBridgeController::report(const common::Error& error) {
    if (onError) onError(error);
}

void AgentBridgeController::stopAgentBridge() { agentBridge_->stop(AgentBridgeProcess::gracePeriod, nullptr); }

void AgentBridgeController::studioLeft() {
    // The menu is updated at once as well as through the change handler, because leaving the
    // studio alters what mayStart answers even when no process was running.
    agentBridge_->stop();
    updateBridgeMenu();
}

void AgentBridgeController::parentWillExit() { agentBridge_->parentWillExit(); }

}  // namespace vantu::bridge
