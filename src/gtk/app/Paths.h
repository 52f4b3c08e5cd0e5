#pragma once

#include <glib.h>

#include <string>

namespace vantu::gtkui {

// `name` inside `directory`, spelled as the platform spells paths.
inline std::string joinPath(const std::string& directory, const std::string& name) {
    char* path = g_build_filename(directory.c_str(), name.c_str(), nullptr);
    std::string result(path);
    g_free(path);
    return result;
}

// `name` inside `directory`, created with any missing parents and open to the user alone.
// The path comes back even if it could not be made.
inline std::string makePrivateDirectory(const std::string& directory, const std::string& name) {
    std::string path = joinPath(directory, name);
    g_mkdir_with_parents(path.c_str(), 0700);
    return path;
}

// The folder of the running program, whose relatives the installed and the built layouts name;
// empty when the system does not say.
inline std::string executableDirectory() {
    gchar* executable = g_file_read_link("/proc/self/exe", nullptr);
    if (!executable) return {};
    gchar* directory = g_path_get_dirname(executable);
    std::string result = directory;
    g_free(directory);
    g_free(executable);
    return result;
}

}  // namespace vantu::gtkui
