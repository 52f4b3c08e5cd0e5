/*
 * Turns the optional fields of an extension message into complete typed values, or none. Script
 * messages, media tags and window-open tags pass through readFrameOrigin first, so none is
 * produced without a full frame origin; readMediaDone needs just the id.
 */
#include "page/ExtensionMessageReader.h"

#include "common/Json.h"
#include "protocol/ExtensionProtocol.h"

namespace vantu::page::ExtensionMessageReader {

std::optional<platform::FrameOrigin> readFrameOrigin(const ExtensionFields& fields) {
    // The port is range-checked while still 64 bits wide, so the later narrowing to int cannot
    // change it: 65535 passes, 65536 is refused.
    if (!fields.isMainFrame || !fields.frameURI || !fields.protocol || !fields.host || !fields.port ||
        *fields.port < 0 || *fields.port > 65535)
        return std::nullopt;
    return platform::FrameOrigin{*fields.isMainFrame, *fields.frameURI, *fields.protocol, *fields.host,
                                 static_cast<int>(*fields.port)};
}

std::optional<platform::ScriptMessage> readScriptMessage(const ExtensionFields& fields) {
    auto frame = readFrameOrigin(fields);
    // The size is tested before parsing, so an oversized body never reaches the parser.
    if (!frame || !fields.body || fields.body->size() > protocol::pageMessageLimit) return std::nullopt;
    auto parsed = common::Json::read(*fields.body);
    if (parsed.is_discarded()) return std::nullopt;
    return platform::ScriptMessage{std::move(parsed), std::move(*frame)};
}

std::optional<MediaTag> readMediaTag(const ExtensionFields& fields) {
    auto frame = readFrameOrigin(fields);
    if (!frame || !fields.id) return std::nullopt;
    return MediaTag{*fields.id, std::move(*frame)};
}

std::optional<WindowOpenTag> readWindowOpen(const ExtensionFields& fields) {
    auto frame = readFrameOrigin(fields);
    if (!frame || !fields.url) return std::nullopt;
    return WindowOpenTag{*fields.url, std::move(*frame)};
}

std::optional<std::string> readMediaDone(const ExtensionFields& fields) { return fields.id; }

}  // namespace vantu::page::ExtensionMessageReader
