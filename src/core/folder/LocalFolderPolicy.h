#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/Result.h"
#include "platform/FileSystem.h"

namespace vantu::folder {

enum class LocalFolderAction { status, choose, reveal, forget };

// A folder the local reference folder may be: a directory that is no application bundle, named
// by its resolved path.
struct ValidFolder {
    std::string path;
    platform::FileIdentity identity;

    bool operator==(const ValidFolder&) const = default;
};

namespace LocalFolderPolicy {

inline constexpr common::ErrorKind errorKind = common::ErrorKind::folder;
inline constexpr int notAnOrdinaryFolderCode = 1;
inline constexpr int unreadableBookmarkCode = 2;
inline constexpr int movedFolderCode = 3;

// The action a page message asks for: keys exactly "kind" and "action", kind
// "settings-local-folder", action one of the four. None for anything else.
std::optional<LocalFolderAction> action(const nlohmann::json& body);

// The folder at `path` with its symbolic links resolved. An address that is no absolute path
// fails as a bad address; a file, a device or an application bundle fails as no ordinary folder;
// what the system cannot tell is passed on.
common::Result<ValidFolder> folder(const std::string& path, const platform::FileSystem& files);

// The folder's name as the page is shown it: the last path component without control and
// format characters, cut to at most 120 UTF-16 units at a character boundary.
std::string displayName(std::string_view path);

}  // namespace LocalFolderPolicy
}  // namespace vantu::folder
