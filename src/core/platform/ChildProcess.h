#pragma once

namespace vantu::platform {

// How a child process ended: exit status 0, or anything else (a non-zero status or a signal).
enum class ChildExit { success, failure };

enum class ChildSignal {
    // SIGTERM: asks the child to end.
    terminate,
    // SIGKILL: ends it.
    kill,
};

// A launched child process. Its end is reported through the callback given at launch, on the
// main loop.
class ChildProcess {
public:
    virtual ~ChildProcess() = default;
    // Until its end has been reported.
    virtual bool isRunning() const = 0;
    // Closes the write end of the child's standard input; closing it again does nothing.
    virtual void closeInput() = 0;
    // A child that has ended gets nothing, so a reused process identifier is never signalled.
    virtual void sendSignal(ChildSignal signal) = 0;
};

}  // namespace vantu::platform
