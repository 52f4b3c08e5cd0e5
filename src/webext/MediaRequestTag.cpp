// Tags every camera and microphone request with the frame that makes it.
//
// The engine's permission request names no frame and its permission query only the top-level
// page, so the UI process cannot tell a foreign iframe's getUserMedia from the workspace's own.
// Here each frame's `MediaDevices.prototype.getUserMedia` is replaced, before any page script
// runs, by one bound natively to that frame: it first tells the UI process who asks
// ("vantuMediaRequest" with the frame's main-frame flag and security origin). The UI answers
// whether to go on; only then is the engine called, and the call's end is reported
// ("vantuMediaRequestDone"). A refusal rejects with NotAllowedError without the engine. The
// original function stays inside the closure, out of every page's reach. See
// src/gtk/webview/WebKitWebViewAdapter.cpp for the UI half.

#include "MediaRequestTag.h"
#include <webkit/webkit-web-process-extension.h>
#include "FrameFacts.h"
#include "page-scripts/PageScripts.h"
#include "protocol/ExtensionProtocol.h"

#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

namespace protocol = vantu::protocol;
namespace key = vantu::protocol::key;

// Runs in the frame's page world at window-object-cleared, before the page's own script. Every
// built-in it relies on later is taken now, so that a page replacing them cannot reach the
// original or skip the tag.
const std::string& installScript() {
    static const std::string script = vantu::pagescripts::text("media-request-tag.js");
    return script;
}

using namespace vantu::webext;

std::uint64_t lastRequest = 0;

struct PendingTag {
    JSCValue* proceed;
    JSCValue* refuse;
    std::string id;
};

void onRecorded(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingTag> pending(static_cast<PendingTag*>(data));
    GError* error = nullptr;
    WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
    if (reply) {
        GVariant* parameters = webkit_user_message_get_parameters(reply);
        gboolean proceed = FALSE;
        if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_VARDICT))
            g_variant_lookup(parameters, key::proceed, "b", &proceed);
        g_object_unref(reply);
        if (proceed)
            callWith(pending->proceed, pending->id.c_str());
        else
            callWith(pending->refuse, "Permission denied.");
    } else {
        g_error_free(error);
        callWith(pending->refuse, "The request could not be attributed to its frame.");
    }
    g_object_unref(pending->proceed);
    g_object_unref(pending->refuse);
}

// tag(proceed, refuse): tells the UI which frame asks; proceed(id) runs once it knows.
void tag(JSCValue* proceed, JSCValue* refuse, gpointer data) {
    FrameBinding& binding = *static_cast<FrameBinding*>(data);
    if (!jsc_value_is_function(proceed) || !jsc_value_is_function(refuse)) return;
    const auto page = strongRef<WebKitWebPage>(binding.page);
    const auto frame = strongRef<WebKitFrame>(binding.frame);
    // A function kept after its document went away would otherwise speak for the next document.
    if (!page || !frame || !frames().isCurrent(binding.document)) {
        callWith(refuse, "This document can no longer ask for media.");
        return;
    }
    // With the process id, ids stay apart when several web processes serve one view.
    const std::string id = std::to_string(getpid()) + "." + std::to_string(++lastRequest);
    GVariantBuilder fields;
    g_variant_builder_init(&fields, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&fields, "{sv}", key::id, g_variant_new_string(id.c_str()));
    addFrameFacts(&fields, frame.get());
    auto* pending = new PendingTag{JSC_VALUE(g_object_ref(proceed)), JSC_VALUE(g_object_ref(refuse)), id};
    webkit_web_page_send_message_to_view(
        page.get(), webkit_user_message_new(protocol::mediaRequest, g_variant_builder_end(&fields)), nullptr,
        onRecorded, pending);
}

// settle(id): the request has ended, whatever its answer.
void settle(const char* id, gpointer data) {
    FrameBinding& binding = *static_cast<FrameBinding*>(data);
    const auto page = strongRef<WebKitWebPage>(binding.page);
    if (!page || !id) return;
    GVariantBuilder fields;
    g_variant_builder_init(&fields, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&fields, "{sv}", key::id, g_variant_new_string(validUTF8(id).c_str()));
    webkit_web_page_send_message_to_view(
        page.get(), webkit_user_message_new(protocol::mediaRequestDone, g_variant_builder_end(&fields)), nullptr,
        nullptr, nullptr);
}

void install(JSCContext* context, WebKitWebPage* page, WebKitFrame* frame, const FrameDocument& document) {
    JSCValue* tagFunction =
        jsc_value_new_function(context, nullptr, G_CALLBACK(tag), newFrameBinding(page, frame, document),
                               destroyFrameBinding, G_TYPE_NONE, 2, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
    JSCValue* settleFunction =
        jsc_value_new_function(context, nullptr, G_CALLBACK(settle), newFrameBinding(page, frame, document),
                               destroyFrameBinding, G_TYPE_NONE, 1, G_TYPE_STRING);
    runInstaller(context, installScript(), {tagFunction, settleFunction}, "Media requests could not be tagged");
    g_object_unref(tagFunction);
    g_object_unref(settleFunction);
}

}  // namespace

// Adds its installer to the frame registry; called from the module's one entry point, before any
// page exists.
void installMediaRequestTags() {
    prepareOriginWorld();
    installScript();
    frames().add(install);
}
