#pragma once

#include <glib.h>

#include "page/ExtensionMessageReader.h"

namespace vantu::gtkui::ExtensionVariants {

// The parameters of a message from the extension, an a{sv}, unpacked into plain values for the
// core's reader (page/ExtensionMessageReader.h). A field of another type than the protocol's is
// left out, and so is every field of parameters that are not a dictionary.
page::ExtensionFields fields(GVariant* parameters);

}  // namespace vantu::gtkui::ExtensionVariants
