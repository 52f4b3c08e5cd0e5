#pragma once

#include <functional>

#include <webkit/webkit.h>

#include "platform/WebView.h"

namespace vantu::gtkui {

// The page-facing channel `window.webkit.messageHandlers.lumaformWorkspace`, provided by the
// web-process extension libvantuwebext.so so that each message is tagged with its sending frame.
//
// Wire format, web process to UI: user message "lumaformWorkspace" with a{sv}
//   body: s (the posted value as JSON text), isMainFrame: b, frameURI: s,
//   protocol: s (without ':'), host: s, port: i (0 when the origin has no explicit port).
// The UI answers "lumaformWorkspace.reply" without parameters; the page's promise then resolves.

// Makes the context's web processes load the extension. Call right after creating the context,
// before any web view of it exists. Without the extension the channel stays closed (one line on
// stderr): nothing reaches the UI untagged.
void enableFrameTaggedChannel(WebKitWebContext* context);

// Delivers the channel's messages for `view` to `onMessage`; answers the signal handler id.
gulong connectFrameTaggedChannel(WebKitWebView* view,
                                 std::function<void(const vantu::platform::ScriptMessage&)> onMessage);

}  // namespace vantu::gtkui
