#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fakes/FakeFileSystem.h"

namespace vantu::agent::fixtures {

// A temporary tree with a runtime named "node" and a kit script, removed afterwards. Its file
// system answers for each file written, with the mode it was written with.
class BridgeFiles {
public:
    BridgeFiles() {
        std::string pattern = (std::filesystem::temp_directory_path() / "bridge-XXXXXX").string();
        root = mkdtemp(pattern.data());
        std::filesystem::create_directories(root / "bin");
        std::filesystem::create_directories(root / "kit");
        node = write("bin/node", "#!/bin/sh\nexit 0\n", 0755);
        script = write("kit/mcp-http.mjs", "// the kit\n", 0644);
    }
    ~BridgeFiles() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    std::string write(const std::string& name, const std::string& content, mode_t mode) {
        auto path = root / name;
        std::ofstream(path) << content;
        ::chmod(path.c_str(), mode);
        fileSystem.addFile(std::filesystem::canonical(path).string(), (mode & 0111) != 0);
        return path.string();
    }
    std::string link(const std::string& name, const std::string& target) {
        auto path = root / name;
        std::filesystem::create_symlink(target, path);
        return path.string();
    }

    fakes::FakeFileSystem fileSystem;
    std::filesystem::path root;
    std::string node;
    std::string script;
};

}  // namespace vantu::agent::fixtures
