#pragma once

#include <string>

#include <glib.h>

#include "platform/SettingsStore.h"

namespace vantu::gtkui {

// The settings, kept in a key file under the user's configuration directory.
class KeyFileSettingsStore : public platform::SettingsStore {
public:
    explicit KeyFileSettingsStore(std::string path);
    ~KeyFileSettingsStore() override;
    std::optional<std::string> text(const std::string& key) const override;
    void setText(const std::string& key, const std::string& value) override;
    void remove(const std::string& key) override;

private:
    void save();
    std::string path_;
    GKeyFile* file_;
};

}  // namespace vantu::gtkui
