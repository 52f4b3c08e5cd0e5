#pragma once

#include <string>

namespace vantu::common {

// A new random (version 4) UUID in canonical lower-case form: 36 characters.
std::string randomUUID();

}  // namespace vantu::common
