#pragma once

#include <cstddef>

#include "common/Translate.h"

namespace vantu::capture::CaptureLimits {

// The largest PNG saved as a reference, whichever way it is saved, and what a person is told of it.
inline constexpr std::size_t byteLimit = 20 * 1024 * 1024;
inline constexpr const char* tooLargeText = N_("Capture is larger than 20 MB. Use a smaller browser view.");

inline bool fits(std::size_t bytes) { return bytes <= byteLimit; }

}  // namespace vantu::capture::CaptureLimits
