// The requests an embedded frame may not make, stopped where the engine still says who makes them.
//
// The UI process cannot tell at a navigation's first decision whether the main frame or an
// embedded one navigates, and it lets production addresses through to the response stage, where
// only the main frame's document is told apart. An embedded frame's request would reach the
// server before that: a frame of another site going to sign-out would end the person's session.
// Here every request is seen before it leaves; the engine has marked a subframe's document with
// `Sec-Fetch-Dest: iframe` (or `frame`), and the core's rule decides. A main frame's request is
// never stopped here: the engine would leave its view on a blank page.

#include "SubframeRequests.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/Configuration.h"
#include "navigation/NavigationPolicy.h"
#include "protocol/ExtensionProtocol.h"

namespace {

namespace key = vantu::protocol::key;
namespace NavigationPolicy = vantu::navigation::NavigationPolicy;

bool isSubframeDocument(WebKitURIRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    const char* destination = headers ? soup_message_headers_get_one(headers, "Sec-Fetch-Dest") : nullptr;
    return destination && (std::strcmp(destination, "iframe") == 0 || std::strcmp(destination, "frame") == 0);
}

// Answers true to cancel; redirects of a request come here again with their new address.
gboolean onSendRequest(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
    if (!isSubframeDocument(request)) return FALSE;
    const char* uri = webkit_uri_request_get_uri(request);
    return !NavigationPolicy::subframeMayRequest(uri ? uri : "");
}

void onPageCreated(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "send-request", G_CALLBACK(onSendRequest), nullptr);
}

std::string lookupString(GVariant* data, const char* name) {
    GVariant* value = g_variant_lookup_value(data, name, G_VARIANT_TYPE_STRING);
    std::string text = value ? g_variant_get_string(value, nullptr) : "";
    if (value) g_variant_unref(value);
    return text;
}

std::vector<std::string> lookupStrings(GVariant* data, const char* name) {
    std::vector<std::string> list;
    GVariant* value = g_variant_lookup_value(data, name, G_VARIANT_TYPE_STRING_ARRAY);
    if (!value) return list;
    gsize count = 0;
    const gchar** items = g_variant_get_strv(value, &count);
    for (gsize i = 0; i < count; ++i) list.emplace_back(items[i]);
    g_free(items);
    g_variant_unref(value);
    return list;
}

}  // namespace

void installSubframeRequestRule(WebKitWebProcessExtension* extension, const GVariant* userData) {
    auto* data = const_cast<GVariant*>(userData);
    if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE_VARDICT)) return;
    // The rule reads the UI process's workspace origin and sign-in hosts.
    auto config = vantu::common::Configuration::builtIn();
    config.workspaceOrigin = lookupString(data, key::workspaceOrigin);
    config.authenticationHosts = lookupStrings(data, key::authenticationHosts);
    if (auto problem = vantu::common::installConfiguration(config)) {
        g_debug("Embedded frames' requests are not checked: %s", problem->c_str());
        return;
    }
    g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
}
