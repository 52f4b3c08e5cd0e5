/*
 * Runs the added installers whenever the default script world reports a cleared window object.
 * onWindowObjectCleared first advances the frame to a new generation, then hands that document to
 * each installer, so what they bind can later ask isCurrent whether it is stale. A frame's entry
 * is erased through its weak reference.
 */
#include "FrameRegistry.h"

namespace vantu::webext {
namespace {

// The weak reference's data: which entry the frame leaves.
struct Departure {
    FrameRegistry* registry;
    FrameKey key;
};

}  // namespace

void FrameRegistry::add(FrameInstaller installer) {
    // Connected only for the first installer; a second connection would advance the frame twice
    // and run the installers twice per document.
    if (installers_.empty())
        g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(onWindowObjectCleared),
                         this);
    installers_.push_back(installer);
}

void FrameRegistry::onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                                          gpointer data) {
    auto* registry = static_cast<FrameRegistry*>(data);
    const FrameDocument document = registry->advance(page, frame);
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    if (!context) return;
    for (FrameInstaller install : registry->installers_) install(context, page, frame, document);
    g_object_unref(context);
}

FrameDocument FrameRegistry::advance(WebKitWebPage* page, WebKitFrame* frame) {
    const FrameKey key{webkit_web_page_get_id(page), webkit_frame_get_id(frame)};
    auto [entry, added] = current_.try_emplace(key, 0);
    if (added) g_object_weak_ref(G_OBJECT(frame), forget, new Departure{this, key});
    // The counter is shared by the frames and never restarts: frame A gets 1, B gets 2, A's next
    // document 3, and the document numbered 1 is then stale.
    entry->second = ++last_;
    return {key, entry->second};
}

bool FrameRegistry::isCurrent(const FrameDocument& document) const {
    auto found = current_.find(document.key);
    return found != current_.end() && found->second == document.generation;
}

void FrameRegistry::forget(gpointer data, GObject*) {
    auto* departure = static_cast<Departure*>(data);
    departure->registry->current_.erase(departure->key);
    delete departure;
}

FrameRegistry& frames() {
    static FrameRegistry* registry = new FrameRegistry;
    return *registry;
}

}  // namespace vantu::webext
