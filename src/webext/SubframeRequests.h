#pragma once

#include <webkit/webkit-web-process-extension.h>

// Stops the requests embedded frames may not make before they leave the web process; call once,
// from the module's entry point, with the initialisation data that names the workspace origin.
void installSubframeRequestRule(WebKitWebProcessExtension* extension, const GVariant* userData);
