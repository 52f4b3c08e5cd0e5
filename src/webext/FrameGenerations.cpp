/*
 * Numbers the documents frames show: advance stores a fresh number under the frame's key,
 * isCurrent compares a document's number with the stored one, and forget drops the entry when the
 * frame object is disposed.
 */
#include "FrameGenerations.h"

namespace vantu::webext {
namespace {

// The weak reference's data: which count the frame leaves.
struct Departure {
    FrameGenerations* generations;
    FrameKey key;
};

}  // namespace

FrameDocument FrameGenerations::advance(WebKitWebPage* page, WebKitFrame* frame)
{
    const FrameKey key{webkit_web_page_get_id(page), webkit_frame_get_id(frame)};
    auto [entry, added] = current_.try_emplace(key, 0);
    // One weak reference per entry is enough; later documents of the frame reuse it.
    if (added)
        g_object_weak_ref(G_OBJECT(frame), forget, new Departure{this, key});
    entry->second = ++last_;
    return {key, entry->second};
}

bool FrameGenerations::isCurrent(const FrameDocument& document) const
{
    auto found = current_.find(document.key);
    return found != current_.end() && found->second == document.generation;
}

void FrameGenerations::forget(gpointer data, GObject*)
{
    auto* departure = static_cast<Departure*>(data);
    departure->generations->current_.erase(departure->key);
    delete departure;
}

}  // namespace vantu::webext
