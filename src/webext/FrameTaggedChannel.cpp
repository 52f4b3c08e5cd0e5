// The page-facing message channel, built inside the web process so that every message carries
// what the engine knows about its sending frame. A handler on the user content manager would be
// reachable from every frame and say nothing about the sender.
//
// Each frame's window gets `window.webkit.messageHandlers.lumaformWorkspace.postMessage(body)`,
// bound natively to that frame and to the document it was installed for. The message goes to the
// UI process as a "lumaformWorkspace" user message (see src/protocol/ExtensionProtocol.h).

#include <webkit/webkit-web-process-extension.h>
#include "FrameFacts.h"
#include "MediaRequestTag.h"
#include "SubframeRequests.h"
#include "WindowOpenTag.h"
#include "page-scripts/PageScripts.h"
#include "protocol/ExtensionProtocol.h"

#include <string>

namespace {

namespace protocol = vantu::protocol;
namespace key = vantu::protocol::key;

// frame-channel.js installs the handler; `send` stays private to its closure. Objects the engine
// already provides (window.webkit when some handler is registered) are kept and pinned, objects
// created there are frozen. Pinning a native accessor that is itself non-configurable fails
// harmlessly: the page cannot replace it either.
const std::string& installScript() {
    static const std::string script = vantu::pagescripts::text("frame-channel.js");
    return script;
}

using namespace vantu::webext;

struct PendingReply {
    JSCValue* resolve;
    JSCValue* reject;
};

void onReply(GObject* source, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<PendingReply*>(data);
    GError* error = nullptr;
    WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
    if (reply) {
        // The reply carries nothing the page needs: the promise resolves with undefined.
        g_object_unref(reply);
        callWith(pending->resolve, nullptr);
    } else {
        g_error_free(error);
        callWith(pending->reject, "The message was not delivered.");
    }
    g_object_unref(pending->resolve);
    g_object_unref(pending->reject);
    delete pending;
}

// The native half of postMessage(message), called with the promise's resolve and reject.
void post(JSCValue* message, JSCValue* resolve, JSCValue* reject, gpointer data) {
    FrameBinding& sender = *static_cast<FrameBinding*>(data);
    if (!jsc_value_is_function(resolve) || !jsc_value_is_function(reject)) return;

    const auto page = strongRef<WebKitWebPage>(sender.page);
    const auto frame = strongRef<WebKitFrame>(sender.frame);
    // A function kept after its document went away would otherwise speak for the frame's new
    // document.
    if (!page || !frame || !frames().isCurrent(sender.document)) {
        callWith(reject, "This document can no longer post messages.");
        return;
    }

    char* json = jsc_value_to_json(message, 0);
    jsc_context_clear_exception(jsc_value_get_context(message));
    std::string body = json ? json : "";
    g_free(json);
    if (body.empty() || !g_utf8_validate(body.c_str(), -1, nullptr)) {
        callWith(reject, "The message cannot be serialised.");
        return;
    }
    if (body.size() > protocol::pageMessageLimit) {
        callWith(reject, "The message is too large.");
        return;
    }
    // Serialising may have run page script (toJSON, getters).
    if (!frames().isCurrent(sender.document)) {
        callWith(reject, "This document can no longer post messages.");
        return;
    }

    GVariantBuilder fields;
    g_variant_builder_init(&fields, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&fields, "{sv}", key::body, g_variant_new_string(body.c_str()));
    addFrameFacts(&fields, frame.get());

    auto* pending = new PendingReply{JSC_VALUE(g_object_ref(resolve)), JSC_VALUE(g_object_ref(reject))};
    webkit_web_page_send_message_to_view(page.get(),
                                         webkit_user_message_new(protocol::pageMessage, g_variant_builder_end(&fields)),
                                         nullptr, onReply, pending);
}

void install(JSCContext* context, WebKitWebPage* page, WebKitFrame* frame, const FrameDocument& document) {
    JSCValue* send =
        jsc_value_new_function(context, nullptr, G_CALLBACK(post), newFrameBinding(page, frame, document),
                               destroyFrameBinding, G_TYPE_NONE, 3, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
    runInstaller(context, installScript(), {send}, "The page channel could not be installed");
    g_object_unref(send);
}

// User data: a{sv}; {"disabled": <true>} leaves this process without the channel.
bool disabledBy(const GVariant* userData) {
    auto* data = const_cast<GVariant*>(userData);
    if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE_VARDICT)) return false;
    GVariant* disabled = g_variant_lookup_value(data, key::disabled, G_VARIANT_TYPE_BOOLEAN);
    const bool answer = disabled && g_variant_get_boolean(disabled);
    if (disabled) g_variant_unref(disabled);
    return answer;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(
    WebKitWebProcessExtension* extension, const GVariant* userData) {
    if (disabledBy(userData)) return;
    installSubframeRequestRule(extension, userData);
    prepareOriginWorld();
    installScript();
    frames().add(install);
    installMediaRequestTags();
    installWindowOpenTags();
}
