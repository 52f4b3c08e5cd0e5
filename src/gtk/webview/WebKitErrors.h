#pragma once

#include <glib.h>

#include "common/Error.h"

namespace vantu::gtkui {

// The core's error record for an engine error: cancellations as cancelled, the policy change
// that turns a response into a download as an interrupted load, the rest with the engine's sentence.
common::Error errorFromEngine(const GError* error);

}  // namespace vantu::gtkui
