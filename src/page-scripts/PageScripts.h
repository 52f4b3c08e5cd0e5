#pragma once

// Reading the page scripts compiled into this process (page-scripts.gresource.xml).

#include <gio/gio.h>

#include <string>

extern "C" GResource* vantu_page_scripts_get_resource(void);

namespace vantu::pagescripts {

// The text of the script with this file name. Every name asked for is in the bundle the build
// made, so a missing one is a broken build, which ends the process.
inline std::string text(const char* name) {
    const std::string path = std::string("/org/vantu/Vantu/page-scripts/") + name;
    GBytes* bytes =
        g_resource_lookup_data(vantu_page_scripts_get_resource(), path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes) g_error("The page script %s is not in the build's bundle", name);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string script(data, size);
    g_bytes_unref(bytes);
    return script;
}

}  // namespace vantu::pagescripts
