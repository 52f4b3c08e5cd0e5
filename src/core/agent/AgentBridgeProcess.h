#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Error.h"
#include "common/Result.h"
#include "platform/ChildProcess.h"
#include "platform/FileSystem.h"
#include "platform/MainLoop.h"
#include "platform/ProcessLauncher.h"

namespace vantu::agent {

// The chosen runtime and script, symbolic links resolved.
struct BridgeFiles {
    std::string node;
    std::string script;
};

// Supervises the one local agent bridge child: the user's Node runtime running the kit's
// "mcp-http.mjs", started only on request with a key that lives in the child's environment alone.
class AgentBridgeProcess : public std::enable_shared_from_this<AgentBridgeProcess> {
public:
    enum class State { stopped, running, stopping, failed };

    struct Services {
        platform::MainLoop& loop;
        platform::ProcessLauncher& launcher;
        const platform::FileSystem& files;
    };

    static std::shared_ptr<AgentBridgeProcess> create(Services services);

    // Both files resolved, each a local regular file, the runtime executable and named "node", the
    // script named "mcp-http.mjs"; a failure reading a file's properties is passed on unchanged.
    common::Result<BridgeFiles> checkedFiles(const std::string& node, const std::string& script) const;
    // Whether the key may be handed to a child: keyPrefix and at least keyShortestTail of
    // [a-zA-Z0-9_-], at most keyByteLimit bytes. The key is not trimmed.
    static bool acceptsKey(const std::string& key);

    std::optional<common::Error> start(const std::string& node, const std::string& script, const std::string& key);
    // Closes the child's input, sends SIGTERM and, after `forceAfter` with the child still
    // running, SIGKILL. `completion` runs once the child has exited, at once when there is none.
    void stop(std::chrono::milliseconds forceAfter = gracePeriod, std::function<void()> completion = nullptr);
    // The application is ending: the child's input closes, which tells it to finish by itself.
    void parentWillExit();

    State state() const { return state_; }
    bool isActive() const { return child_ != nullptr; }
    const std::string& generation() const { return generation_; }

    std::function<void(State)> onChange;

    static constexpr std::chrono::milliseconds gracePeriod = std::chrono::seconds(185);
    static constexpr const char* port = "18811";
    static constexpr const char* childPath = "/usr/bin:/bin:/usr/sbin:/sbin";
    static constexpr const char* nodeName = "node";
    static constexpr const char* scriptName = "mcp-http.mjs";
    static constexpr const char* keyPrefix = "lmf_";
    static constexpr std::size_t keyShortestTail = 40;
    static constexpr std::size_t keyByteLimit = 200;

private:
    explicit AgentBridgeProcess(Services services);
    void childExited(const std::string& generation, platform::ChildExit exit);
    void setState(State state);

    Services services_;
    State state_ = State::stopped;
    std::shared_ptr<platform::ChildProcess> child_;
    std::string generation_;
    std::vector<std::function<void()>> completions_;
};

namespace BridgeError {
inline constexpr common::ErrorKind kind = common::ErrorKind::bridge;
common::Error notLocalFiles();
common::Error wrongFiles();
common::Error alreadyRunning();
inline constexpr int badKeyCode = 4;
// States the form acceptsKey asks of a key.
common::Error badKey();
common::Error launchFailed();
}  // namespace BridgeError

}  // namespace vantu::agent
