#pragma once

#include <webkit/webkit.h>

namespace vantu::gtkui {

// Makes the context's web processes load the extension (src/webext), which gives every frame
// the page channel `window.webkit.messageHandlers.lumaformWorkspace` and tags each message and
// camera or microphone request with its frame. Call right after creating the context, before
// any web view of it exists. Without the extension the channel stays closed (one line on
// stderr): nothing reaches the UI untagged.
void enableWebProcessExtension(WebKitWebContext* context);

}  // namespace vantu::gtkui
