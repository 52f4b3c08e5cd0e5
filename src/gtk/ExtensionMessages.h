#pragma once

#include <optional>
#include <string>

#include <glib.h>

#include "platform/WebView.h"

namespace vantu::gtkui::ExtensionMessages {

// The UI side of the trust boundary with the web processes: the parameters of a message from
// the extension (src/protocol/ExtensionProtocol.h), read once. Any missing field, wrong type,
// port outside 0…65535, or unreadable or oversized body refuses the whole message.

std::optional<platform::FrameOrigin> readFrameOrigin(GVariant* parameters);
std::optional<platform::ScriptMessage> readScriptMessage(GVariant* parameters);

struct MediaTag {
    std::string id;
    platform::FrameOrigin frame;
};
std::optional<MediaTag> readMediaTag(GVariant* parameters);
struct WindowOpenTag {
    std::string url;
    platform::FrameOrigin frame;
};
std::optional<WindowOpenTag> readWindowOpen(GVariant* parameters);

// The id of a request that has ended.
std::optional<std::string> readMediaDone(GVariant* parameters);

}  // namespace vantu::gtkui::ExtensionMessages
