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
// src/gtk/WebView.cpp for the UI half.

#include "MediaRequestTag.h"
#include <webkit/webkit-web-process-extension.h>

#include <unistd.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace {

constexpr char kRequestName[] = "vantuMediaRequest";
constexpr char kDoneName[] = "vantuMediaRequestDone";

// Runs in the frame's page world at window-object-cleared, before the page's own script. Every
// built-in it relies on later is taken now, so that a page replacing them cannot reach the
// original or skip the tag.
constexpr char kInstallScript[] = R"JS((function (tag, settle) {
  'use strict';
  var MD = window.MediaDevices, proto = MD && MD.prototype;
  if (!proto) return;
  var P = Promise, then = P.prototype.then, apply = Reflect.apply, define = Object.defineProperty;
  var own = Object.getOwnPropertyDescriptor, DE = DOMException;
  var d = own(proto, 'getUserMedia');
  if (!d || typeof d.value !== 'function') return;
  var original = d.value;
  var tagged = ({ getUserMedia: function (constraints) {
    var self = this, args = arguments;
    return new P(function (resolve, reject) {
      tag(function (id) {
        var pending;
        try { pending = apply(original, self, args); } catch (e) { settle(id); reject(e); return; }
        apply(then, pending, [function (v) { settle(id); resolve(v); }, function (e) { settle(id); reject(e); }]);
      }, function (why) { reject(new DE(why, 'NotAllowedError')); });
    });
  } }).getUserMedia;
  define(proto, 'getUserMedia', { value: tagged, writable: d.writable, enumerable: d.enumerable,
                                  configurable: d.configurable });
}))JS";

// Same as the page channel's: the document's security origin, read where page script cannot
// have replaced `URL` or `self.origin`.
constexpr char kOriginScript[] = R"JS((function () {
  var o = self.origin;
  if (typeof o !== 'string' || o === 'null') return ['', '', ''];
  try { var u = new URL(o); return [u.protocol, u.hostname, u.port]; } catch (e) { return ['', '', '']; }
})())JS";

WebKitScriptWorld* originWorld = nullptr;

using FrameKey = std::pair<guint64, guint64>;
std::map<FrameKey, std::uint64_t> currentGeneration;
std::uint64_t lastGeneration = 0;
std::uint64_t lastRequest = 0;

struct Binding {
    GWeakRef page;
    GWeakRef frame;
    FrameKey key;
    std::uint64_t generation;
};

struct PendingTag {
    JSCValue* proceed;
    JSCValue* refuse;
    std::string id;
};

template <typename T>
struct Unref {
    void operator()(T* p) const { if (p) g_object_unref(p); }
};

void destroyBinding(gpointer data)
{
    auto* binding = static_cast<Binding*>(data);
    g_weak_ref_clear(&binding->page);
    g_weak_ref_clear(&binding->frame);
    delete binding;
}

void forgetFrame(gpointer data, GObject*)
{
    auto* key = static_cast<FrameKey*>(data);
    currentGeneration.erase(*key);
    delete key;
}

bool isCurrent(const Binding& binding)
{
    auto found = currentGeneration.find(binding.key);
    return found != currentGeneration.end() && found->second == binding.generation;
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

void call(JSCValue* function, const char* argument)
{
    JSCValue* result = jsc_value_function_call(function, G_TYPE_STRING, argument, G_TYPE_NONE);
    if (result)
        g_object_unref(result);
    jsc_context_clear_exception(jsc_value_get_context(function));
}

void onRecorded(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<PendingTag> pending(static_cast<PendingTag*>(data));
    GError* error = nullptr;
    WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
    if (reply) {
        GVariant* parameters = webkit_user_message_get_parameters(reply);
        gboolean proceed = FALSE;
        if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_VARDICT))
            g_variant_lookup(parameters, "proceed", "b", &proceed);
        g_object_unref(reply);
        if (proceed)
            call(pending->proceed, pending->id.c_str());
        else
            call(pending->refuse, "Permission denied.");
    } else {
        g_error_free(error);
        call(pending->refuse, "The request could not be attributed to its frame.");
    }
    g_object_unref(pending->proceed);
    g_object_unref(pending->refuse);
}

// tag(proceed, refuse): tells the UI which frame asks; proceed(id) runs once it knows.
void tag(JSCValue* proceed, JSCValue* refuse, gpointer data)
{
    const Binding& binding = *static_cast<Binding*>(data);
    if (!jsc_value_is_function(proceed) || !jsc_value_is_function(refuse))
        return;
    std::unique_ptr<WebKitWebPage, Unref<WebKitWebPage>> page(
        static_cast<WebKitWebPage*>(g_weak_ref_get(const_cast<GWeakRef*>(&binding.page))));
    std::unique_ptr<WebKitFrame, Unref<WebKitFrame>> frame(
        static_cast<WebKitFrame*>(g_weak_ref_get(const_cast<GWeakRef*>(&binding.frame))));
    // A function kept after its document went away would otherwise speak for the next document.
    if (!page || !frame || !isCurrent(binding)) {
        call(refuse, "This document can no longer ask for media.");
        return;
    }
    // With the process id, ids stay apart when several web processes serve one view.
    const std::string id = std::to_string(getpid()) + "." + std::to_string(++lastRequest);
    const Origin origin = readOrigin(frame.get());
    GVariantBuilder fields;
    g_variant_builder_init(&fields, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&fields, "{sv}", "id", g_variant_new_string(id.c_str()));
    g_variant_builder_add(&fields, "{sv}", "isMainFrame",
                          g_variant_new_boolean(webkit_frame_is_main_frame(frame.get())));
    g_variant_builder_add(&fields, "{sv}", "frameURI",
                          g_variant_new_string(validUTF8(webkit_frame_get_uri(frame.get())).c_str()));
    g_variant_builder_add(&fields, "{sv}", "protocol", g_variant_new_string(origin.protocol.c_str()));
    g_variant_builder_add(&fields, "{sv}", "host", g_variant_new_string(origin.host.c_str()));
    g_variant_builder_add(&fields, "{sv}", "port", g_variant_new_int32(origin.port));
    auto* pending = new PendingTag{JSC_VALUE(g_object_ref(proceed)), JSC_VALUE(g_object_ref(refuse)), id};
    webkit_web_page_send_message_to_view(page.get(),
                                         webkit_user_message_new(kRequestName, g_variant_builder_end(&fields)),
                                         nullptr, onRecorded, pending);
}

// settle(id): the request has ended, whatever its answer.
void settle(const char* id, gpointer data)
{
    const Binding& binding = *static_cast<Binding*>(data);
    std::unique_ptr<WebKitWebPage, Unref<WebKitWebPage>> page(
        static_cast<WebKitWebPage*>(g_weak_ref_get(const_cast<GWeakRef*>(&binding.page))));
    if (!page || !id)
        return;
    GVariantBuilder fields;
    g_variant_builder_init(&fields, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&fields, "{sv}", "id", g_variant_new_string(validUTF8(id).c_str()));
    webkit_web_page_send_message_to_view(page.get(), webkit_user_message_new(kDoneName, g_variant_builder_end(&fields)),
                                         nullptr, nullptr, nullptr);
}

Binding* bind(WebKitWebPage* page, WebKitFrame* frame, const FrameKey& key, std::uint64_t generation)
{
    auto* binding = new Binding{{}, {}, key, generation};
    g_weak_ref_init(&binding->page, page);
    g_weak_ref_init(&binding->frame, frame);
    return binding;
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer)
{
    const FrameKey key{webkit_web_page_get_id(page), webkit_frame_get_id(frame)};
    auto [entry, added] = currentGeneration.try_emplace(key, 0);
    if (added)
        g_object_weak_ref(G_OBJECT(frame), forgetFrame, new FrameKey(key));
    entry->second = ++lastGeneration;

    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    if (!context)
        return;
    const std::uint64_t generation = entry->second;
    JSCValue* tagFunction = jsc_value_new_function(context, nullptr, G_CALLBACK(tag), bind(page, frame, key, generation),
                                                   destroyBinding, G_TYPE_NONE, 2, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
    JSCValue* settleFunction = jsc_value_new_function(context, nullptr, G_CALLBACK(settle),
                                                      bind(page, frame, key, generation), destroyBinding,
                                                      G_TYPE_NONE, 1, G_TYPE_STRING);
    JSCValue* installer = jsc_context_evaluate(context, kInstallScript, -1);
    if (installer && jsc_value_is_function(installer)) {
        JSCValue* done = jsc_value_function_call(installer, JSC_TYPE_VALUE, tagFunction, JSC_TYPE_VALUE, settleFunction,
                                                 G_TYPE_NONE);
        if (done)
            g_object_unref(done);
    }
    if (JSCException* failure = jsc_context_get_exception(context))
        g_warning("Media requests could not be tagged: %s", jsc_exception_get_message(failure));
    jsc_context_clear_exception(context);
    if (installer)
        g_object_unref(installer);
    g_object_unref(tagFunction);
    g_object_unref(settleFunction);
    g_object_unref(context);
}

}  // namespace

// Joins the engine's script world; called from the module's one entry point, before any page exists.
void installMediaRequestTags()
{
    originWorld = webkit_script_world_new_with_name("vantu-media-origin");
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(onWindowObjectCleared),
                     nullptr);
}
