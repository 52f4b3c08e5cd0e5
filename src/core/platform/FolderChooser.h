#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/Window.h"

namespace vantu::platform {

// The system's chooser of one existing folder: files cannot be chosen and no folder can be
// created from it.
class FolderChooser {
public:
    struct Options {
        std::string title;
        std::string message;
        std::string acceptLabel;
        // Where the chooser starts; none leaves the system's default.
        std::optional<std::string> startingFolder;
    };
    virtual ~FolderChooser() = default;
    // Shows the chooser modal on `parent`. `done` gets the chosen path, or none when the user
    // cancelled; it runs once, later, unless `close` came first.
    virtual void choose(Window& parent, const Options& options,
                        std::function<void(std::optional<std::string>)> done) = 0;
    // Closes an open chooser as cancelled, without an answer.
    virtual void close() = 0;
};

}  // namespace vantu::platform
