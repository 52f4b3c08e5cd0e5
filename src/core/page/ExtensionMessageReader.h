#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/WebView.h"

namespace vantu::page {

// The parameters of one message from the web-process extension (src/protocol/ExtensionProtocol.h)
// as plain values: each field as sent, none when it is missing or of another type. The toolkit's
// side only unpacks them; what they may hold is decided here.
struct ExtensionFields {
    std::optional<bool> isMainFrame;
    std::optional<std::string> frameURI;
    std::optional<std::string> protocol;
    std::optional<std::string> host;
    std::optional<std::int64_t> port;
    std::optional<std::string> body;
    std::optional<std::string> id;
    std::optional<std::string> url;
};

// The UI side of the trust boundary with the web processes, read once. Any missing field, port
// outside 0…65535, or unreadable or oversized body refuses the whole message.
namespace ExtensionMessageReader {

std::optional<platform::FrameOrigin> readFrameOrigin(const ExtensionFields& fields);
// The body is JSON text of at most protocol::pageMessageLimit bytes.
std::optional<platform::ScriptMessage> readScriptMessage(const ExtensionFields& fields);

struct MediaTag {
    std::string id;
    platform::FrameOrigin frame;
};
std::optional<MediaTag> readMediaTag(const ExtensionFields& fields);

struct WindowOpenTag {
    std::string url;
    platform::FrameOrigin frame;
};
std::optional<WindowOpenTag> readWindowOpen(const ExtensionFields& fields);

// The id of a request that has ended.
std::optional<std::string> readMediaDone(const ExtensionFields& fields);

}  // namespace ExtensionMessageReader
}  // namespace vantu::page
