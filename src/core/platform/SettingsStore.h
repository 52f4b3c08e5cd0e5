#pragma once

#include <optional>
#include <string>

namespace vantu::platform {

// The settings: a few small text values kept between runs.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual std::optional<std::string> text(const std::string& key) const = 0;
    virtual void setText(const std::string& key, const std::string& value) = 0;
    virtual void remove(const std::string& key) = 0;
};

}  // namespace vantu::platform
