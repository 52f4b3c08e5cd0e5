#pragma once

#include <cerrno>
#include <map>
#include <string>

#include "platform/FileSystem.h"

namespace vantu::fakes {

// A file system of absolute paths: entries with their facts, and symbolic links from a path to
// another absolute path. Links are followed in any leading part of a path.
class FakeFileSystem : public platform::FileSystem {
public:
    common::Result<std::string> resolvedPath(const std::string& path) const override {
        ++lookups;
        std::string current = path;
        for (int hops = 0; hops < 40; ++hops) {
            bool replaced = false;
            for (std::size_t end = 1; end <= current.size() && !replaced; ++end) {
                if (end != current.size() && current[end] != '/') continue;
                auto link = links.find(current.substr(0, end));
                if (link == links.end()) continue;
                current = link->second + current.substr(end);
                replaced = true;
            }
            if (!replaced) {
                if (!entries.count(current)) return missing();
                return current;
            }
        }
        return common::Error{common::ErrorKind::system, ELOOP, "Too many levels of symbolic links"};
    }
    common::Result<platform::FileFacts> facts(const std::string& path) const override {
        ++lookups;
        auto resolved = resolvedPath(path);
        if (!resolved) return resolved.error();
        return entries.at(resolved.value());
    }

    void addFolder(const std::string& path) { entries[path] = {platform::FileKind::directory, true, nextIdentity()}; }
    void addFile(const std::string& path, bool executable = false) {
        entries[path] = {platform::FileKind::regularFile, executable, nextIdentity()};
    }
    platform::FileIdentity identityOf(const std::string& path) const { return entries.at(path).identity; }

    std::map<std::string, platform::FileFacts> entries;
    std::map<std::string, std::string> links;
    mutable int lookups = 0;

private:
    static common::Error missing() { return {common::ErrorKind::system, ENOENT, "No such file or directory"}; }
    platform::FileIdentity nextIdentity() {
        ++inodes;
        return {2049, inodes, inodes * 1000};
    }
    std::uint64_t inodes = 100;
};

}  // namespace vantu::fakes
