/*
 * Answers two questions about the machine by reading outside state on each call and keeping none
 * of it. One scans the device directory for GPU nodes; the other tries the GSettings store first
 * and falls back to GTK settings files. A source that is absent or unreadable counts as no answer,
 * not as a failure.
 */
#include "gtk/app/DesktopRendering.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gio/gio.h>

namespace vantu::gtkui::DesktopRendering {

// Only the start of the name is compared, so "renderD128" counts and "card0" does not. With the
// error_code, a directory that cannot be opened gives an empty loop and so false.
bool hasRenderNode() {
    std::error_code error;
    for (auto& entry : std::filesystem::directory_iterator("/dev/dri", error))
        if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
    return false;
}

std::optional<bool> overlayScrolling() {
    std::optional<bool> answer;
    if (GSettingsSchemaSource* source = g_settings_schema_source_get_default()) {
        // Looked up first because creating a GSettings for a schema that is not installed aborts
        // the process.
        if (GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE)) {
            if (g_settings_schema_has_key(schema, "overlay-scrolling")) {
                GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
                // Null unless the user has set the key, so a schema default never passes for a
                // preference.
                if (GVariant* value = g_settings_get_user_value(settings, "overlay-scrolling")) {
                    answer = g_variant_get_boolean(value);
                    g_variant_unref(value);
                }
                g_object_unref(settings);
            }
            g_settings_schema_unref(schema);
        }
    }
    if (answer) return answer;
    std::vector<std::string> directories{g_get_user_config_dir()};
    for (const char* const* directory = g_get_system_config_dirs(); *directory; ++directory)
        directories.emplace_back(*directory);
    directories.emplace_back("/etc");
    // The user's file comes before the system ones and /etc; the first that holds a valid boolean
    // ends the search.
    for (const auto& directory : directories) {
        GKeyFile* file = g_key_file_new();
        const std::string path = directory + "/gtk-4.0/settings.ini";
        if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
            GError* error = nullptr;
            gboolean value = g_key_file_get_boolean(file, "Settings", "gtk-overlay-scrolling", &error);
            // A missing or malformed key also returns FALSE, so only the error tells it from a
            // real "false".
            if (error)
                g_error_free(error);
            else
                answer = value;
        }
        g_key_file_free(file);
        if (answer) return answer;
    }
    return std::nullopt;
}

}  // namespace vantu::gtkui::DesktopRendering
