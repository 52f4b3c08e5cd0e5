#pragma once

#include <optional>
#include <string>

#include "platform/FileSystem.h"

namespace vantu::folder {

// The remembered folder as the settings store keeps it: where it was and which object it was.
// The identity makes the reference revocable by the file system itself: a folder deleted, or
// replaced by another of the same name, no longer matches and is never silently taken instead.
struct FolderBookmark {
    std::string path;
    platform::FileIdentity identity;

    // None for text this application did not write.
    static std::optional<FolderBookmark> read(const std::string& text);
    // Whether `now` is the remembered object. A creation time known on one side only does not
    // count: the file system may have begun or stopped reporting it since.
    bool matches(const platform::FileIdentity& now) const;
    // None when the path cannot be kept as text (it is no UTF-8).
    std::optional<std::string> text() const;

    bool operator==(const FolderBookmark&) const = default;
};

}  // namespace vantu::folder
