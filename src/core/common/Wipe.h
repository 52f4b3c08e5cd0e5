#pragma once

#include <map>
#include <string>

namespace vantu::common {

// Overwrites a secret's bytes before letting it go, so a freed buffer does not keep it.
inline void wipe(std::string& secret) {
    // Volatile stores, which the compiler may not drop as dead.
    volatile char* bytes = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i) bytes[i] = 0;
    secret.clear();
}

inline void wipe(std::map<std::string, std::string>& values) {
    for (auto& [name, value] : values) wipe(value);
    values.clear();
}

}  // namespace vantu::common
