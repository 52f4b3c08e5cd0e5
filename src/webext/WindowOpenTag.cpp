// Tags every new-window request with the frame that makes it.
//
// The engine's request for a new window names neither the frame that asked nor its address, so
// the UI process could not tell the workspace's own window.open from an embedded frame's. Here
// each frame's `window.open` is replaced, before any page script runs, by one bound natively to
// that frame, and each click on a link with a target of its own is seen first: both tell the UI
// process the resolved address and the frame's facts ("vantuWindowOpen") before the engine asks
// for the window. The UI matches the two by address. The original `window.open` stays inside
// the closure; every built-in the wrapper relies on is taken before the page can replace it.
// See src/gtk/WebKitWebViewAdapter.cpp for the UI half.

#include "WindowOpenTag.h"
#include "FrameFacts.h"
#include "protocol/ExtensionProtocol.h"
#include <webkit/webkit-web-process-extension.h>

namespace {

namespace protocol = vantu::protocol;
namespace key = vantu::protocol::key;

constexpr char kInstallScript[] = R"JS((function (tag) {
  'use strict';
  var w = window, original = w.open;
  if (typeof original !== 'function') return;
  var apply = Reflect.apply, define = Object.defineProperty, own = Object.getOwnPropertyDescriptor;
  var U = URL, hrefOf = own(U.prototype, 'href').get, baseOf = own(Node.prototype, 'baseURI').get;
  var targetOf = own(Event.prototype, 'target').get, closest = Element.prototype.closest;
  var attribute = Element.prototype.getAttribute, lower = String.prototype.toLowerCase;
  var isElement = function (v) { return v instanceof Element; };
  var d = document;
  function resolve(text) {
    if (text === '') return 'about:blank';
    try { return apply(hrefOf, new U(text, apply(baseOf, d, [])), []); } catch (e) { return ''; }
  }
  function announce(text) { var url = resolve(text); if (url) tag(url); }
  var wrapped = ({ open: function (url) {
    var args = [];
    for (var i = 0; i < arguments.length; i++) args[i] = arguments[i];
    // Converted once, so that the address tagged is the address opened.
    var text = url === undefined ? '' : String(url);
    if (args.length > 0) args[0] = text;
    announce(text);
    return apply(original, this, args);
  } }).open;
  var o = own(w, 'open') || { writable: true, enumerable: true, configurable: true };
  define(w, 'open', { value: wrapped, writable: o.writable, enumerable: o.enumerable, configurable: o.configurable });
  function clicked(event) {
    var t = apply(targetOf, event, []);
    if (!isElement(t)) return;
    var link = apply(closest, t, ['a[href],area[href]']);
    if (!link) return;
    var target = apply(attribute, link, ['target']);
    if (!target) return;
    target = apply(lower, target, []);
    if (target === '_self' || target === '_parent' || target === '_top') return;
    announce(apply(attribute, link, ['href']));
  }
  w.addEventListener('click', clicked, true);
  w.addEventListener('auxclick', clicked, true);
}))JS";

using namespace vantu::webext;

FrameGenerations generations;

// tag(url): this frame is about to ask for a window showing `url`.
void tag(const char* url, gpointer data)
{
    FrameBinding& binding = *static_cast<FrameBinding*>(data);
    const auto page = strongRef<WebKitWebPage>(binding.page);
    const auto frame = strongRef<WebKitFrame>(binding.frame);
    if (!page || !frame || !url || !generations.isCurrent(binding.document))
        return;
    GVariantBuilder fields;
    g_variant_builder_init(&fields, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&fields, "{sv}", key::url, g_variant_new_string(validUTF8(url).c_str()));
    addFrameFacts(&fields, frame.get());
    webkit_web_page_send_message_to_view(page.get(),
                                         webkit_user_message_new(protocol::windowOpen, g_variant_builder_end(&fields)),
                                         nullptr, nullptr, nullptr);
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer)
{
    const FrameDocument document = generations.advance(page, frame);
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    if (!context)
        return;
    JSCValue* tagFunction = jsc_value_new_function(context, nullptr, G_CALLBACK(tag),
                                                   newFrameBinding(page, frame, document), destroyFrameBinding,
                                                   G_TYPE_NONE, 1, G_TYPE_STRING);
    runInstaller(context, kInstallScript, {tagFunction}, "New-window requests could not be tagged");
    g_object_unref(tagFunction);
    g_object_unref(context);
}

}  // namespace

void installWindowOpenTags()
{
    prepareOriginWorld();
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(onWindowObjectCleared),
                     nullptr);
}
