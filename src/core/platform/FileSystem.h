#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/Result.h"

namespace vantu::platform {

enum class FileKind { directory, regularFile, other };

// What tells one file-system object from another: its device and inode, and, where the file
// system keeps it, its creation time, since a freed inode is soon given to a new file.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::optional<std::uint64_t> createdMicroseconds = std::nullopt;

    bool operator==(const FileIdentity&) const = default;
};

struct FileFacts {
    FileKind kind = FileKind::other;
    bool executable = false;
    FileIdentity identity;

    bool operator==(const FileFacts&) const = default;
};

// The few facts about files that the local folder and the agent bridge's chosen files need;
// nothing here reads, lists or opens a file's contents.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // The absolute form of `path` with ".", ".." and every symbolic link resolved; fails when
    // a part of it is missing or cannot be searched.
    virtual common::Result<std::string> resolvedPath(const std::string& path) const = 0;
    // What `path` names, a symbolic link followed to its target.
    virtual common::Result<FileFacts> facts(const std::string& path) const = 0;
};

}  // namespace vantu::platform
