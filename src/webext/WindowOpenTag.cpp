// Tags every new-window request with the frame that makes it.
//
// The engine's request for a new window names neither the frame that asked nor its address, so
// the UI process could not tell the workspace's own window.open from an embedded frame's. Here
// each frame's `window.open` is replaced, before any page script runs, by one bound natively to
// that frame, and each click on a link with a target of its own is seen first: both tell the UI
// process the resolved address and the frame's facts ("vantuWindowOpen") before the engine asks
// for the window. The UI matches the two by address. The original `window.open` stays inside
// the closure; every built-in the wrapper relies on is taken before the page can replace it.
// See src/gtk/webview/WebKitWebViewAdapter.cpp for the UI half.

#include "WindowOpenTag.h"
#include <webkit/webkit-web-process-extension.h>
#include "FrameFacts.h"
#include "page-scripts/PageScripts.h"
#include "protocol/ExtensionProtocol.h"

namespace {

namespace protocol = vantu::protocol;
namespace key = vantu::protocol::key;

const std::string& installScript() {
    static const std::string script = vantu::pagescripts::text("window-open-tag.js");
    return script;
}

using namespace vantu::webext;

// tag(url): this frame is about to ask for a window showing `url`.
void tag(const char* url, gpointer data) {
    FrameBinding& binding = *static_cast<FrameBinding*>(data);
    const auto page = strongRef<WebKitWebPage>(binding.page);
    const auto frame = strongRef<WebKitFrame>(binding.frame);
    if (!page || !frame || !url || !frames().isCurrent(binding.document)) return;
    GVariantBuilder fields;
    g_variant_builder_init(&fields, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&fields, "{sv}", key::url, g_variant_new_string(validUTF8(url).c_str()));
    addFrameFacts(&fields, frame.get());
    webkit_web_page_send_message_to_view(page.get(),
                                         webkit_user_message_new(protocol::windowOpen, g_variant_builder_end(&fields)),
                                         nullptr, nullptr, nullptr);
}

void install(JSCContext* context, WebKitWebPage* page, WebKitFrame* frame, const FrameDocument& document) {
    JSCValue* tagFunction =
        jsc_value_new_function(context, nullptr, G_CALLBACK(tag), newFrameBinding(page, frame, document),
                               destroyFrameBinding, G_TYPE_NONE, 1, G_TYPE_STRING);
    runInstaller(context, installScript(), {tagFunction}, "New-window requests could not be tagged");
    g_object_unref(tagFunction);
}

}  // namespace

void installWindowOpenTags() {
    prepareOriginWorld();
    installScript();
    frames().add(install);
}
