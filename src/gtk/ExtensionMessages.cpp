#include "gtk/ExtensionMessages.h"

#include "protocol/ExtensionProtocol.h"

namespace vantu::gtkui::ExtensionMessages {
namespace {

namespace key = protocol::key;

bool isDictionary(GVariant* parameters) {
    return parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_VARDICT);
}

std::optional<std::string> textField(GVariant* parameters, const char* name) {
    const char* value = nullptr;
    if (!g_variant_lookup(parameters, name, "&s", &value) || !value) return std::nullopt;
    return std::string(value);
}

}  // namespace

std::optional<platform::FrameOrigin> readFrameOrigin(GVariant* parameters) {
    if (!isDictionary(parameters)) return std::nullopt;
    gboolean isMainFrame = FALSE;
    gint32 port = -1;
    auto frameURL = textField(parameters, key::frameURI);
    auto scheme = textField(parameters, key::protocol);
    auto host = textField(parameters, key::host);
    // A lookup with a type string fails for a value of another type.
    if (!g_variant_lookup(parameters, key::isMainFrame, "b", &isMainFrame) ||
        !g_variant_lookup(parameters, key::port, "i", &port) || !frameURL || !scheme || !host || port < 0 ||
        port > 65535)
        return std::nullopt;
    return platform::FrameOrigin{static_cast<bool>(isMainFrame), *frameURL, *scheme, *host, port};
}

std::optional<platform::ScriptMessage> readScriptMessage(GVariant* parameters) {
    auto frame = readFrameOrigin(parameters);
    if (!frame) return std::nullopt;
    auto body = textField(parameters, key::body);
    if (!body || body->size() > protocol::pageMessageLimit) return std::nullopt;
    auto parsed = nlohmann::json::parse(*body, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return platform::ScriptMessage{std::move(parsed), std::move(*frame)};
}

std::optional<MediaTag> readMediaTag(GVariant* parameters) {
    auto frame = readFrameOrigin(parameters);
    auto id = frame ? textField(parameters, key::id) : std::nullopt;
    if (!id) return std::nullopt;
    return MediaTag{std::move(*id), std::move(*frame)};
}

std::optional<WindowOpenTag> readWindowOpen(GVariant* parameters) {
    auto frame = readFrameOrigin(parameters);
    auto url = frame ? textField(parameters, key::url) : std::nullopt;
    if (!url) return std::nullopt;
    return WindowOpenTag{std::move(*url), std::move(*frame)};
}

std::optional<std::string> readMediaDone(GVariant* parameters) {
    if (!isDictionary(parameters)) return std::nullopt;
    return textField(parameters, key::id);
}

}  // namespace vantu::gtkui::ExtensionMessages
