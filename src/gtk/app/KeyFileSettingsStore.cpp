/*
 * Keeps text settings in one group of a key file, which is loaded once and written back whole
 * after a change. Reads are answered from memory.
 */
#include "gtk/app/KeyFileSettingsStore.h"

#include <glib/gstdio.h>

namespace vantu::gtkui {
namespace {
constexpr const char* group = "Settings";
}

KeyFileSettingsStore::KeyFileSettingsStore(std::string path) : path_(std::move(path)), file_(g_key_file_new()) {
    // A failed load is not reported; with no file yet, the store starts empty.
    g_key_file_load_from_file(file_, path_.c_str(), G_KEY_FILE_NONE, nullptr);
}

KeyFileSettingsStore::~KeyFileSettingsStore() { g_key_file_free(file_); }

std::optional<std::string> KeyFileSettingsStore::text(const std::string& key) const {
    char* value = g_key_file_get_string(file_, group, key.c_str(), nullptr);
    if (!value) return std::nullopt;
    std::string result(value);
    g_free(value);
    return result;
}

void KeyFileSettingsStore::setText(const std::string& key, const std::string& value) {
    // An unchanged value costs no write. A missing key differs even from an empty value, so that
    // is stored.
    if (text(key) == value) return;
    g_key_file_set_string(file_, group, key.c_str(), value.c_str());
    save();
}

void KeyFileSettingsStore::remove(const std::string& key) {
    if (g_key_file_remove_key(file_, group, key.c_str(), nullptr)) save();
}

void KeyFileSettingsStore::save() {
    char* dir = g_path_get_dirname(path_.c_str());
    g_mkdir_with_parents(dir, 0700);
    g_free(dir);
    g_key_file_save_to_file(file_, path_.c_str(), nullptr);
}

}  // namespace vantu::gtkui
