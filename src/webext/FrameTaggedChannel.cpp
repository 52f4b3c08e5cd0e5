// The page-facing message channel, built inside the web process so that every message carries
// what the engine knows about its sending frame. A handler on the user content manager would be
// reachable from every frame and say nothing about the sender.
//
// Each frame's window gets `window.webkit.messageHandlers.lumaformWorkspace.postMessage(body)`,
// bound natively to that frame and to the document it was installed for. The message goes to the
// UI process as a "lumaformWorkspace" user message (see src/protocol/ExtensionProtocol.h).

#include "FrameFacts.h"
#include "MediaRequestTag.h"
#include "SubframeRequests.h"
#include "WindowOpenTag.h"
#include "protocol/ExtensionProtocol.h"
#include <webkit/webkit-web-process-extension.h>

#include <string>

namespace {

namespace protocol = vantu::protocol;
namespace key = vantu::protocol::key;

// Installs the handler; `send` stays private to this closure. Objects the engine already provides
// (window.webkit when some handler is registered) are kept and pinned, objects created here are
// frozen. Pinning a native accessor that is itself non-configurable fails harmlessly: the page
// cannot replace it either.
constexpr char kInstallScript[] = R"JS((function (send) {
  'use strict';
  var define = Object.defineProperty, freeze = Object.freeze, create = Object.create;
  var P = Promise, Failure = TypeError;
  function isObject(v) { return v !== null && (typeof v === 'object' || typeof v === 'function'); }
  function pin(owner, key, value) {
    define(owner, key, { value: value, writable: false, enumerable: true, configurable: false });
  }
  function postMessage(message) {
    return new P(function (resolve, reject) {
      send(message, resolve, function (why) { reject(new Failure(why)); });
    });
  }
  freeze(postMessage);
  var handler = freeze(create(null, { postMessage: { value: postMessage, enumerable: true } }));

  var ns = window.webkit, ownNs = !isObject(ns);
  if (ownNs) ns = {};
  var handlers = ns.messageHandlers, ownHandlers = !isObject(handlers);
  if (ownHandlers) handlers = {};
  pin(handlers, 'lumaformWorkspace', handler);
  if (ownHandlers) freeze(handlers);
  try { pin(ns, 'messageHandlers', handlers); } catch (e) { if (ownNs) throw e; }
  if (ownNs) freeze(ns);
  try { pin(window, 'webkit', ns); } catch (e) { if (ownNs) throw e; }
  if (window.webkit.messageHandlers.lumaformWorkspace !== handler) throw new Failure('not installed');
}))JS";

using namespace vantu::webext;

// The documents each frame's `postMessage` may speak for.
FrameGenerations generations;

struct PendingReply {
    JSCValue* resolve;
    JSCValue* reject;
};

void onReply(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* pending = static_cast<PendingReply*>(data);
    GError* error = nullptr;
    WebKitUserMessage* reply =
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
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
void post(JSCValue* message, JSCValue* resolve, JSCValue* reject, gpointer data)
{
    FrameBinding& sender = *static_cast<FrameBinding*>(data);
    if (!jsc_value_is_function(resolve) || !jsc_value_is_function(reject))
        return;

    const auto page = strongRef<WebKitWebPage>(sender.page);
    const auto frame = strongRef<WebKitFrame>(sender.frame);
    // A function kept after its document went away would otherwise speak for the frame's new
    // document.
    if (!page || !frame || !generations.isCurrent(sender.document)) {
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
    if (!generations.isCurrent(sender.document)) {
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

void install(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, const FrameDocument& document)
{
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    if (!context)
        return;
    JSCValue* send = jsc_value_new_function(context, nullptr, G_CALLBACK(post), newFrameBinding(page, frame, document),
                                            destroyFrameBinding, G_TYPE_NONE, 3, JSC_TYPE_VALUE, JSC_TYPE_VALUE,
                                            JSC_TYPE_VALUE);
    runInstaller(context, kInstallScript, {send}, "The page channel could not be installed");
    g_object_unref(send);
    g_object_unref(context);
}

// A new window object means a new document in this frame: older functions become stale.
void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer)
{
    install(world, page, frame, generations.advance(page, frame));
}

// User data: a{sv}; {"disabled": <true>} leaves this process without the channel.
bool disabledBy(const GVariant* userData)
{
    auto* data = const_cast<GVariant*>(userData);
    if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE_VARDICT))
        return false;
    GVariant* disabled = g_variant_lookup_value(data, key::disabled, G_VARIANT_TYPE_BOOLEAN);
    const bool answer = disabled && g_variant_get_boolean(disabled);
    if (disabled)
        g_variant_unref(disabled);
    return answer;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(
    WebKitWebProcessExtension* extension, const GVariant* userData)
{
    if (disabledBy(userData))
        return;
    installSubframeRequestRule(extension, userData);
    prepareOriginWorld();
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(onWindowObjectCleared), nullptr);
    installMediaRequestTags();
    installWindowOpenTags();
}
