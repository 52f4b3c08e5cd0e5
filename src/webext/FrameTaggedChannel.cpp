// The page-facing message channel, built inside the web process so that every message carries
// what the engine knows about its sending frame. A handler on the user content manager would be
// reachable from every frame and say nothing about the sender.
//
// Each frame's window gets `window.webkit.messageHandlers.lumaformWorkspace.postMessage(body)`,
// bound natively to that frame and to the document it was installed for. The message goes to the
// UI process as a "lumaformWorkspace" user message (see src/gtk/FrameTaggedChannel.h).

#include "MediaRequestTag.h"
#include <webkit/webkit-web-process-extension.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace {

constexpr char kMessageName[] = "lumaformWorkspace";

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

// Evaluated in a private world, where page script cannot have replaced `URL` or `self.origin`.
// The document's security origin, not its address: opaque origins (sandboxed frames, data:)
// give empty parts, inherited ones (about:blank, srcdoc, blob:) give the origin they inherited.
constexpr char kOriginScript[] = R"JS((function () {
  var o = self.origin;
  if (typeof o !== 'string' || o === 'null') return ['', '', ''];
  try { var u = new URL(o); return [u.protocol, u.hostname, u.port]; } catch (e) { return ['', '', '']; }
})())JS";

WebKitScriptWorld* originWorld = nullptr;

// The current generation of each frame's document. Frame ids are unique only within one web
// process, hence the page id in the key.
using FrameKey = std::pair<guint64, guint64>;
std::map<FrameKey, std::uint64_t> currentGeneration;
std::uint64_t lastGeneration = 0;

// What a document's `postMessage` is bound to.
struct Sender {
    GWeakRef page;
    GWeakRef frame;
    FrameKey key;
    std::uint64_t generation;
};

struct PendingReply {
    JSCValue* resolve;
    JSCValue* reject;
};

template <typename T>
struct Unref {
    void operator()(T* p) const { if (p) g_object_unref(p); }
};

void destroySender(gpointer data)
{
    auto* sender = static_cast<Sender*>(data);
    g_weak_ref_clear(&sender->page);
    g_weak_ref_clear(&sender->frame);
    delete sender;
}

void forgetFrame(gpointer data, GObject*)
{
    auto* key = static_cast<FrameKey*>(data);
    currentGeneration.erase(*key);
    delete key;
}

void callWith(JSCValue* function, const char* text)
{
    JSCValue* result = text ? jsc_value_function_call(function, G_TYPE_STRING, text, G_TYPE_NONE)
                            : jsc_value_function_call(function, G_TYPE_NONE);
    if (result)
        g_object_unref(result);
    jsc_context_clear_exception(jsc_value_get_context(function));
}

bool isCurrent(const Sender& sender)
{
    auto found = currentGeneration.find(sender.key);
    return found != currentGeneration.end() && found->second == sender.generation;
}

std::string validUTF8(const char* text)
{
    if (!text)
        return {};
    gchar* valid = g_utf8_make_valid(text, -1);
    std::string copy = valid;
    g_free(valid);
    return copy;
}

struct Origin {
    std::string protocol;
    std::string host;
    gint32 port = 0;
};

Origin readOrigin(WebKitFrame* frame)
{
    Origin origin;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, originWorld);
    if (!context)
        return origin;
    JSCValue* parts = jsc_context_evaluate(context, kOriginScript, -1);
    if (parts && jsc_value_is_array(parts)) {
        auto part = [&](guint index) {
            JSCValue* value = jsc_value_object_get_property_at_index(parts, index);
            char* text = value ? jsc_value_to_string(value) : nullptr;
            std::string result = validUTF8(text);
            g_free(text);
            if (value)
                g_object_unref(value);
            return result;
        };
        origin.protocol = part(0);
        if (!origin.protocol.empty() && origin.protocol.back() == ':')
            origin.protocol.pop_back();
        origin.host = part(1);
        std::string port = part(2);
        guint64 number = 0;
        if (!port.empty() && g_ascii_string_to_unsigned(port.c_str(), 10, 1, 65535, &number, nullptr))
            origin.port = static_cast<gint32>(number);
    }
    if (parts)
        g_object_unref(parts);
    jsc_context_clear_exception(context);
    g_object_unref(context);
    return origin;
}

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
    Sender& sender = *static_cast<Sender*>(data);
    if (!jsc_value_is_function(resolve) || !jsc_value_is_function(reject))
        return;

    std::unique_ptr<WebKitWebPage, Unref<WebKitWebPage>> page(
        static_cast<WebKitWebPage*>(g_weak_ref_get(&sender.page)));
    std::unique_ptr<WebKitFrame, Unref<WebKitFrame>> frame(
        static_cast<WebKitFrame*>(g_weak_ref_get(&sender.frame)));
    // A function kept after its document went away would otherwise speak for the frame's new
    // document.
    if (!page || !frame || !isCurrent(sender)) {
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
    // Serialising may have run page script (toJSON, getters).
    if (!isCurrent(sender)) {
        callWith(reject, "This document can no longer post messages.");
        return;
    }

    const Origin origin = readOrigin(frame.get());
    GVariantBuilder fields;
    g_variant_builder_init(&fields, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&fields, "{sv}", "body", g_variant_new_string(body.c_str()));
    g_variant_builder_add(&fields, "{sv}", "isMainFrame",
                          g_variant_new_boolean(webkit_frame_is_main_frame(frame.get())));
    g_variant_builder_add(&fields, "{sv}", "frameURI",
                          g_variant_new_string(validUTF8(webkit_frame_get_uri(frame.get())).c_str()));
    g_variant_builder_add(&fields, "{sv}", "protocol", g_variant_new_string(origin.protocol.c_str()));
    g_variant_builder_add(&fields, "{sv}", "host", g_variant_new_string(origin.host.c_str()));
    g_variant_builder_add(&fields, "{sv}", "port", g_variant_new_int32(origin.port));

    auto* pending = new PendingReply{JSC_VALUE(g_object_ref(resolve)), JSC_VALUE(g_object_ref(reject))};
    webkit_web_page_send_message_to_view(page.get(),
                                         webkit_user_message_new(kMessageName, g_variant_builder_end(&fields)),
                                         nullptr, onReply, pending);
}

void install(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, std::uint64_t generation,
             const FrameKey& key)
{
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    if (!context)
        return;
    auto* sender = new Sender{{}, {}, key, generation};
    g_weak_ref_init(&sender->page, page);
    g_weak_ref_init(&sender->frame, frame);
    JSCValue* send = jsc_value_new_function(context, nullptr, G_CALLBACK(post), sender, destroySender,
                                            G_TYPE_NONE, 3, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
    JSCValue* installer = jsc_context_evaluate(context, kInstallScript, -1);
    if (installer && jsc_value_is_function(installer)) {
        JSCValue* done = jsc_value_function_call(installer, JSC_TYPE_VALUE, send, G_TYPE_NONE);
        if (done)
            g_object_unref(done);
    }
    if (JSCException* failure = jsc_context_get_exception(context))
        g_warning("The page channel could not be installed: %s", jsc_exception_get_message(failure));
    jsc_context_clear_exception(context);
    if (installer)
        g_object_unref(installer);
    g_object_unref(send);
    g_object_unref(context);
}

// A new window object means a new document in this frame: older functions become stale.
void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer)
{
    const FrameKey key{webkit_web_page_get_id(page), webkit_frame_get_id(frame)};
    auto [entry, added] = currentGeneration.try_emplace(key, 0);
    if (added)
        g_object_weak_ref(G_OBJECT(frame), forgetFrame, new FrameKey(key));
    entry->second = ++lastGeneration;
    install(world, page, frame, entry->second, key);
}

// User data: a{sv}; {"disabled": <true>} leaves this process without the channel.
bool disabledBy(const GVariant* userData)
{
    auto* data = const_cast<GVariant*>(userData);
    if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE_VARDICT))
        return false;
    GVariant* disabled = g_variant_lookup_value(data, "disabled", G_VARIANT_TYPE_BOOLEAN);
    const bool answer = disabled && g_variant_get_boolean(disabled);
    if (disabled)
        g_variant_unref(disabled);
    return answer;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(
    WebKitWebProcessExtension*, const GVariant* userData)
{
    if (disabledBy(userData))
        return;
    originWorld = webkit_script_world_new_with_name("vantu-origin");
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(onWindowObjectCleared), nullptr);
    installMediaRequestTags();
}
