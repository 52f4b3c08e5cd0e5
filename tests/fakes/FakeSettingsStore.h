/*
 * Keeps settings as strings in a map in memory, open to tests for seeding and checking.
 */
#pragma once

#include <map>

#include "platform/SettingsStore.h"

namespace vantu::fakes {

class FakeSettingsStore : public platform::SettingsStore {
public:
    std::optional<std::string> text(const std::string& key) const override {
        auto it = values.find(key);
        // A missing key gives no value, which differs from a key stored with an empty string.
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    void setText(const std::string& key, const std::string& value) override { values[key] = value; }
    void remove(const std::string& key) override { values.erase(key); }

    std::map<std::string, std::string> values;
};

}  // namespace vantu::fakes
