/*
 * Runs at most one child at a time: a start checks the key and both files, launches the runtime on
 * the script and holds the child until its exit is reported. The exit report and the forced kill
 * arrive later through the main loop, so both carry the generation of the start they belong to and
 * are dropped once another has replaced it. State changes go through setState, which tells the
 * listener, while callers of stop wait in a list that the exit report empties.
 */
#include "agent/AgentBridgeProcess.h"

#include <filesystem>
#include <regex>
#include <system_error>
#include <utility>

#include "common/Translate.h"
#include "common/Uuid.h"
#include "common/Wipe.h"
#include "navigation/NavigationPolicy.h"

namespace vantu::agent {

namespace fs = std::filesystem;

namespace BridgeError {
common::Error notLocalFiles() {
    return {kind, 1, text::tr("Choose a local Node executable and the installed kit’s mcp-http.mjs file.")};
}
common::Error wrongFiles() {
    return {kind, 2, text::tr("Choose Node 22.13 or newer and the installed kit’s mcp-http.mjs file.")};
}
common::Error alreadyRunning() { return {kind, 3, text::tr("Stop the current bridge before starting another.")}; }
common::Error badKey() {
    return {kind, badKeyCode,
            text::fill(text::tr("A Vantu agent key starts with “{0}”, followed by at least {1} letters, digits, "
                                "hyphens or underscores, and has at most {2} characters. Paste a named Vantu "
                                "access key."),
                       {AgentBridgeProcess::keyPrefix, std::to_string(AgentBridgeProcess::keyShortestTail),
                        std::to_string(AgentBridgeProcess::keyByteLimit)})};
}
common::Error launchFailed() {
    return {kind, 5,
            text::tr("The local bridge could not start. Check the selected Node executable and installed kit "
                     "dependencies.")};
}
}  // namespace BridgeError

namespace {

// The system's own account of a file it could not read, as one sentence.
common::Error systemError(const std::error_code& code) {
    std::string sentence = code.message();
    if (!sentence.empty() && sentence.back() != '.') sentence += '.';
    // A missing file gives ENOENT, whose value 2 is also the code of wrongFiles: the kind tells
    // the two apart.
    return {common::ErrorKind::system, code.value(), sentence};
}

struct Resolved {
    fs::path path;
    bool regularFile = false;
};

// The path with every symbolic link resolved, and whether it is a regular file; a relative
// name is no local file.
common::Result<Resolved> resolve(const std::string& name) {
    if (name.empty() || name.front() != '/') return BridgeError::notLocalFiles();
    std::error_code error;
    // canonical needs the file to exist; with an error code passed in, a missing file or a loop of
    // links comes back as an error instead of an exception.
    fs::path resolved = fs::canonical(fs::path(name), error);
    if (error) return systemError(error);
    const auto status = fs::status(resolved, error);
    if (error) return systemError(error);
    return Resolved{resolved, status.type() == fs::file_type::regular};
}

}  // namespace

std::shared_ptr<AgentBridgeProcess> AgentBridgeProcess::create(Services services) {
    return std::shared_ptr<AgentBridgeProcess>(new AgentBridgeProcess(services));
}

AgentBridgeProcess::AgentBridgeProcess(Services services) : services_(services), generation_(common::randomUUID()) {}

common::Result<BridgeFiles> AgentBridgeProcess::checkedFiles(const std::string& node, const std::string& script) const {
    auto resolvedNode = resolve(node);
    if (!resolvedNode) return resolvedNode.error();
    auto resolvedScript = resolve(script);
    if (!resolvedScript) return resolvedScript.error();
    // A folder resolves without error and is turned away only here.
    if (!resolvedNode.value().regularFile || !resolvedScript.value().regularFile) return BridgeError::notLocalFiles();
    const auto& nodePath = resolvedNode.value().path;
    const auto& scriptPath = resolvedScript.value().path;
    // No version is read: the runtime is the user's, named and executable as a runtime is.
    const auto nodeFacts = services_.files.facts(nodePath.string());
    // The names are compared after links are resolved: a link "node" leading to "/opt/run/node-22"
    // is refused, while "/opt/js" leading to "/opt/run/node" passes.
    if (!nodeFacts || !nodeFacts.value().executable || nodePath.filename() != nodeName ||
        scriptPath.filename() != scriptName)
        return BridgeError::wrongFiles();
    return BridgeFiles{nodePath.string(), scriptPath.string()};
}

bool AgentBridgeProcess::acceptsKey(const std::string& key) {
    // Built once, as "lmf_[a-zA-Z0-9_-]{40,}"; together with the byte limit it accepts lengths
    // from 44 to 200.
    static const std::regex pattern(std::string(keyPrefix) + "[a-zA-Z0-9_-]{" + std::to_string(keyShortestTail) + ",}");
    // The whole text must match: a line break after the key is no part of one.
    return key.size() <= keyByteLimit && std::regex_match(key, pattern);
}

std::optional<common::Error> AgentBridgeProcess::start(const std::string& node, const std::string& script,
                                                       const std::string& key) {
    if (child_ || state_ == State::stopping) return BridgeError::alreadyRunning();
    if (!acceptsKey(key)) return BridgeError::badKey();
    auto files = checkedFiles(node, script);
    if (!files) return files.error();

    // Renewed only after the checks, so a refused start leaves the state and the generation as
    // they were.
    generation_ = common::randomUUID();
    platform::ChildLaunch launch;
    launch.executable = files.value().node;
    launch.arguments = {files.value().script};
    launch.workingDirectory = fs::path(files.value().script).parent_path().string();
    launch.environment = {
        {"PATH", childPath},
        {"HOME", services_.launcher.homeDirectory()},
        {"LUMAFORM_URL", navigation::NavigationPolicy::productionURL()},
        {"LUMAFORM_API_KEY", key},
        {"LUMAFORM_MCP_PORT", port},
        {"LUMAFORM_MCP_NATIVE_LIFECYCLE", "1"},
    };

    // Held weakly, so that a running child does not keep its supervisor alive; the loop is
    // captured by reference and must outlive the callback.
    std::weak_ptr<AgentBridgeProcess> weak = weak_from_this();
    auto& loop = services_.loop;
    auto launched =
        services_.launcher.launch(launch, [weak, &loop, generation = generation_](platform::ChildExit exit) {
            // Whatever thread the end is reported on, the supervisor moves on the main loop.
            loop.post([weak, generation, exit] {
                if (auto self = weak.lock()) self->childExited(generation, exit);
            });
        });
    // The key goes no further than the child: this copy of it is wiped either way.
    common::wipe(launch.environment);
    if (!launched) {
        setState(State::failed);
        return BridgeError::launchFailed();
    }
    // Set before the state, so a listener told of the running state already finds isActive true.
    child_ = launched.value();
    setState(State::running);
    return std::nullopt;
}

void AgentBridgeProcess::childExited(const std::string& generation, platform::ChildExit exit) {
    if (generation != generation_) return;
    // Released before the state changes, so that a listener or a completion can start the next
    // child at once.
    child_.reset();
    // A child that was asked to stop counts as stopped however it ended, even by SIGKILL; an end
    // nobody asked for is a failure unless the child reports success.
    setState(state_ == State::stopping || exit == platform::ChildExit::success ? State::stopped : State::failed);
    // The list is emptied before the completions run, since one that starts a child and stops it
    // again would otherwise add to the vector being walked.
    auto waiting = std::exchange(completions_, {});
    for (auto& completion : waiting) completion();
}

void AgentBridgeProcess::stop(std::chrono::milliseconds forceAfter, std::function<void()> completion) {
    if (!child_) {
        if (completion) completion();
        return;
    }
    // Queued before the state is looked at, so a second request's completion also runs on the one
    // exit.
    if (completion) completions_.push_back(std::move(completion));
    // A second request waits for the first one's grace period.
    if (state_ == State::stopping) return;
    setState(State::stopping);
    child_->closeInput();
    // The child may have ended already while its exit report still waits on the loop.
    if (child_->isRunning()) child_->sendSignal(platform::ChildSignal::terminate);

    std::weak_ptr<AgentBridgeProcess> weak = weak_from_this();
    std::weak_ptr<platform::ChildProcess> weakChild = child_;
    services_.loop.startTimer(forceAfter, [weak, weakChild, generation = generation_] {
        auto self = weak.lock();
        auto child = weakChild.lock();
        // With a stop at 0 s, an exit at 2 s and a new start at 10 s, the timer at 185 s finds
        // another generation and leaves the new child alone.
        if (!self || !child || self->generation_ != generation || self->child_ != child) return;
        if (child->isRunning()) child->sendSignal(platform::ChildSignal::kill);
    });
}

// No signal is sent and no exit is waited for; the state stays as it is.
void AgentBridgeProcess::parentWillExit() {
    if (child_) child_->closeInput();
}

void AgentBridgeProcess::setState(State state) {
    state_ = state;
    if (onChange) onChange(state);
}

}  // namespace vantu::agent
