#pragma once

#include "platform/FileSystem.h"

namespace vantu::gtkui {

// File facts through GIO's file information; symbolic links through the C library's realpath,
// which GIO has no counterpart of.
class GioFileSystem : public platform::FileSystem {
public:
    common::Result<std::string> resolvedPath(const std::string& path) const override;
    common::Result<platform::FileFacts> facts(const std::string& path) const override;
};

}  // namespace vantu::gtkui
