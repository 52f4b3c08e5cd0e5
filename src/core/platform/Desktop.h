#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/Error.h"
#include "platform/WebView.h"
#include "platform/Window.h"

namespace vantu::platform {

// What the desktop offers around the application: default handlers, the file manager,
// the clipboard and file dialogs.
class Desktop {
public:
    virtual ~Desktop() = default;
    // Opens the address with the system's default handler (browser, mail, telephone); false
    // when the system refused (no handler, or it could not be started).
    virtual bool openURL(const std::string& url) = 0;
    // Shows the file in the file manager; `done` answers false when no file manager could
    // show it (nor its folder).
    virtual void revealFile(const std::string& path, std::function<void(bool shown)> done) = 0;
    virtual void copyText(const std::string& text) = 0;
    virtual void copyImage(const Image& image) = 0;

    struct SaveOptions {
        std::string proposedName;
        bool canCreateDirectories = true;
        // When not empty, only files of these content types are offered ("image/png").
        std::vector<std::string> contentTypes = {};
        // The folder the dialog opens in; none leaves the platform's own choice.
        std::optional<std::string> folder = std::nullopt;
    };
    // Answers the chosen path, or none when the user cancelled.
    virtual void chooseSaveLocation(Window* parent, const SaveOptions& options,
                                    std::function<void(std::optional<std::string>)> done) = 0;

    struct OpenOptions {
        bool allowsMultipleSelection = false;
        bool canChooseFiles = true;
        bool canChooseDirectories = false;
        // The chooser's title, and a line saying what to choose; empty leaves the platform's own.
        std::string title = {};
        std::string message = {};
    };
    virtual void chooseFiles(Window* parent, const OpenOptions& options,
                             std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
    // Writes `bytes` to `path` atomically (a temporary file moved into place); the error
    // carries the system's own sentence.
    virtual std::optional<common::Error> writeFileAtomically(const std::string& path,
                                                             const std::vector<std::uint8_t>& bytes) = 0;
    enum class UserFolder { home, downloads, pictures };
    // The user's folder of that kind when it is set and exists.
    virtual std::optional<std::string> userFolder(UserFolder folder) const = 0;
    // Where a save dialog opens: the user's folder of that kind, else home, never the folder the
    // application happened to start in.
    std::optional<std::string> saveFolder(UserFolder folder) const {
        if (auto found = userFolder(folder)) return found;
        return userFolder(UserFolder::home);
    }
    // Whether the desktop settings turn animations off.
    virtual bool reduceMotion() const = 0;
};

}  // namespace vantu::platform
