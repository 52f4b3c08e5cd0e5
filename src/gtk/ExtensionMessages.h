#pragma once

#include <glib.h>

#include "policy/ExtensionMessages.h"

namespace vantu::gtkui::ExtensionMessages {

// The parameters of a message from the extension, an a{sv}, unpacked into plain values for the
// core's reader (policy/ExtensionMessages.h). A field of another type than the protocol's is
// left out, and so is every field of parameters that are not a dictionary.
policy::ExtensionFields fields(GVariant* parameters);

}  // namespace vantu::gtkui::ExtensionMessages
