#pragma once

// What the web process knows about a frame and its document, for the functions the extension
// binds natively into each frame: which document a function was made for, whether the frame
// still shows it, and the facts the UI process receives about the frame.

#include <webkit/webkit-web-process-extension.h>

#include "FrameRegistry.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vantu::webext {

// What a natively bound function holds on to: its page and frame, weakly, and its document.
struct FrameBinding {
    GWeakRef page;
    GWeakRef frame;
    FrameDocument document;
};

FrameBinding* newFrameBinding(WebKitWebPage* page, WebKitFrame* frame, const FrameDocument& document);
// A GDestroyNotify for newFrameBinding's result.
void destroyFrameBinding(gpointer binding);

template <typename T>
struct Unref {
    void operator()(T* p) const {
        if (p) g_object_unref(p);
    }
};

template <typename T>
using Strong = std::unique_ptr<T, Unref<T>>;

// The object behind a weak reference, or nothing once it is gone.
template <typename T>
Strong<T> strongRef(GWeakRef& weak) {
    return Strong<T>(static_cast<T*>(g_weak_ref_get(&weak)));
}

std::string validUTF8(const char* text);

// Calls a page function with one string argument, or none for nullptr, and drops whatever it
// returns or throws.
void callWith(JSCValue* function, const char* text);

// Evaluates `script`, the text of an installer function, in `context` and calls it with
// `arguments`; a failure is logged as `what` with the page's exception and cleared.
void runInstaller(JSCContext* context, const std::string& script, std::initializer_list<JSCValue*> arguments,
                  const char* what);

// Creates the private world in which frames' origins are read, and reads its script, ahead of
// the first page; both are otherwise made on first use. Safe to call more than once.
void prepareOriginWorld();

// Adds what the UI process is told about a frame: "isMainFrame", "frameURI" and the document's
// security origin as "protocol", "host" and "port".
void addFrameFacts(GVariantBuilder* fields, WebKitFrame* frame);

}  // namespace vantu::webext
