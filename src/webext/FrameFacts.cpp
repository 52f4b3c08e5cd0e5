/*
 * Gives natively bound functions a binding that holds page and frame weakly, helpers that call
 * page script, and the frame facts sent to the UI process. addFrameFacts gets the document's
 * origin from readOrigin, which evaluates one cached script in one cached private world and falls
 * back to empty parts and port 0. Frame addresses and origin parts pass through validUTF8 before
 * they enter a variant. The helpers that run script clear the context's exception before they
 * return, so a failure does not linger into later calls.
 */
#include "FrameFacts.h"
#include "page-scripts/PageScripts.h"
#include "protocol/ExtensionProtocol.h"

namespace vantu::webext {
namespace {

namespace key = protocol::key;

// frame-origin.js, evaluated in a private world, where page script cannot have replaced `URL` or
// `self.origin`. The document's security origin, not its address: opaque origins (sandboxed
// frames, data:) give empty parts, inherited ones (about:blank, srcdoc, blob:) give the origin
// they inherited.
const std::string& originScript() {
    static const std::string script = pagescripts::text("frame-origin.js");
    return script;
}

// The script holds no state, so one world serves every feature.
WebKitScriptWorld* originWorld() {
    static WebKitScriptWorld* world = webkit_script_world_new_with_name("vantu-origin");
    return world;
}

struct Origin {
    std::string protocol;
    std::string host;
    gint32 port = 0;
};

Origin readOrigin(WebKitFrame* frame) {
    Origin origin;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, originWorld());
    if (!context) return origin;
    JSCValue* parts = jsc_context_evaluate(context, originScript().c_str(), -1);
    // A script that throws yields no array, so the origin then keeps its defaults: empty strings
    // and port 0.
    if (parts && jsc_value_is_array(parts)) {
        auto part = [&](guint index) {
            JSCValue* value = jsc_value_object_get_property_at_index(parts, index);
            char* text = value ? jsc_value_to_string(value) : nullptr;
            std::string result = validUTF8(text);
            g_free(text);
            if (value) g_object_unref(value);
            return result;
        };
        origin.protocol = part(0);
        // "https:" becomes "https", the form without a colon that the UI process expects.
        if (!origin.protocol.empty() && origin.protocol.back() == ':') origin.protocol.pop_back();
        origin.host = part(1);
        std::string port = part(2);
        guint64 number = 0;
        // Only plain digits from 1 to 65535 count: "8443" gives 8443, while "", "0" and "70000"
        // leave the port at 0, meaning no explicit port.
        if (!port.empty() && g_ascii_string_to_unsigned(port.c_str(), 10, 1, 65535, &number, nullptr))
            origin.port = static_cast<gint32>(number);
    }
    if (parts) g_object_unref(parts);
    jsc_context_clear_exception(context);
    g_object_unref(context);
    return origin;
}

}  // namespace

FrameBinding* newFrameBinding(WebKitWebPage* page, WebKitFrame* frame, const FrameDocument& document) {
    // GLib tracks a GWeakRef by its address, so both are initialised inside the heap object, which
    // must not be copied or moved afterwards.
    auto* binding = new FrameBinding{{}, {}, document};
    g_weak_ref_init(&binding->page, page);
    g_weak_ref_init(&binding->frame, frame);
    return binding;
}

void destroyFrameBinding(gpointer data) {
    auto* binding = static_cast<FrameBinding*>(data);
    // The references are cleared before the delete, since GLib would otherwise write into freed
    // memory when the page or frame goes.
    g_weak_ref_clear(&binding->page);
    g_weak_ref_clear(&binding->frame);
    delete binding;
}

// g_variant_new_string demands valid UTF-8, so broken bytes are replaced with U+FFFD; null gives
// an empty string.
std::string validUTF8(const char* text) {
    if (!text) return {};
    gchar* valid = g_utf8_make_valid(text, -1);
    std::string copy = valid;
    g_free(valid);
    return copy;
}

void callWith(JSCValue* function, const char* text) {
    JSCValue* result = text ? jsc_value_function_call(function, G_TYPE_STRING, text, G_TYPE_NONE)
                            : jsc_value_function_call(function, G_TYPE_NONE);
    if (result) g_object_unref(result);
    jsc_context_clear_exception(jsc_value_get_context(function));
}

void runInstaller(JSCContext* context, const std::string& script, std::initializer_list<JSCValue*> arguments,
                  const char* what) {
    JSCValue* installer = jsc_context_evaluate(context, script.c_str(), static_cast<gssize>(script.size()));
    if (installer && jsc_value_is_function(installer)) {
        std::vector<JSCValue*> parameters(arguments);
        if (JSCValue* done = jsc_value_function_callv(installer, parameters.size(), parameters.data()))
            g_object_unref(done);
    }
    // Catches both steps: a script that fails to evaluate and an installer that throws each leave
    // their exception in the context.
    if (JSCException* failure = jsc_context_get_exception(context))
        // A page can make this happen at will: a diagnostic for developers, not a user's error.
        g_debug("%s: %s", what, jsc_exception_get_message(failure));
    jsc_context_clear_exception(context);
    if (installer) g_object_unref(installer);
}

void prepareOriginWorld() {
    originWorld();
    originScript();
}

void addFrameFacts(GVariantBuilder* fields, WebKitFrame* frame) {
    const Origin origin = readOrigin(frame);
    g_variant_builder_add(fields, "{sv}", key::isMainFrame, g_variant_new_boolean(webkit_frame_is_main_frame(frame)));
    g_variant_builder_add(fields, "{sv}", key::frameURI,
                          g_variant_new_string(validUTF8(webkit_frame_get_uri(frame)).c_str()));
    g_variant_builder_add(fields, "{sv}", key::protocol, g_variant_new_string(origin.protocol.c_str()));
    g_variant_builder_add(fields, "{sv}", key::host, g_variant_new_string(origin.host.c_str()));
    g_variant_builder_add(fields, "{sv}", key::port, g_variant_new_int32(origin.port));
}

}  // namespace vantu::webext
