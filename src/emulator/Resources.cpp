/*
 * Looks up page texts among the GResources built into the program and keeps a copy of each in a
 * map that lasts as long as the process.
 */
#include "Resources.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include <gio/gio.h>

namespace vantu::emulator {

namespace {

constexpr std::string_view resourcePrefix = "/org/vantu/Vantu/emulator/pages/";

}  // namespace

const std::string& pageText(std::string_view name) {
    // Read once: every page is served many times over a test run.
    static std::map<std::string, std::string, std::less<>> texts;
    // The transparent std::less<> lets the string_view be looked up without building a
    // std::string.
    if (auto it = texts.find(name); it != texts.end()) return it->second;

    const std::string path = std::string(resourcePrefix) + std::string(name);
    GError* error = nullptr;
    GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &error);
    if (!bytes) {
        std::fprintf(stderr, "vantu-emulator: missing page %s: %s\n", path.c_str(), error->message);
        std::abort();
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // Map nodes stay put when others are added, so references handed out earlier remain valid.
    auto inserted = texts.emplace(std::string(name), std::string(data, size)).first;
    g_bytes_unref(bytes);
    return inserted->second;
}

}  // namespace vantu::emulator
