/*
 * Copies a message's dictionary entries out of GLib's variant into plain fields, so the result
 * does not depend on the variant's lifetime. Each entry is looked up separately, and a missing or
 * mistyped one does not stop the rest.
 */
#include "gtk/webview/ExtensionVariants.h"

#include "protocol/ExtensionProtocol.h"

namespace vantu::gtkui::ExtensionVariants {
namespace {

// A lookup with a type string fails for a value of another type.
std::optional<std::string> textField(GVariant* parameters, const char* name) {
    const char* value = nullptr;
    // The & borrows the string from the variant, so nothing is freed here and the returned copy is
    // what outlives it.
    if (!g_variant_lookup(parameters, name, "&s", &value) || !value) return std::nullopt;
    return std::string(value);
}

}  // namespace

page::ExtensionFields fields(GVariant* parameters) {
    namespace key = protocol::key;
    page::ExtensionFields read;
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_VARDICT)) return read;
    gboolean isMainFrame = FALSE;
    if (g_variant_lookup(parameters, key::isMainFrame, "b", &isMainFrame)) read.isMainFrame = isMainFrame;
    gint32 port = 0;
    if (g_variant_lookup(parameters, key::port, "i", &port)) read.port = port;
    read.frameURI = textField(parameters, key::frameURI);
    read.protocol = textField(parameters, key::protocol);
    read.host = textField(parameters, key::host);
    read.body = textField(parameters, key::body);
    read.id = textField(parameters, key::id);
    read.url = textField(parameters, key::url);
    return read;
}

}  // namespace vantu::gtkui::ExtensionVariants
