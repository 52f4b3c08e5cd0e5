#pragma once

#include <webkit/webkit-web-process-extension.h>

#include <cstdint>
#include <map>
#include <utility>

namespace vantu::webext {

// Frame ids are unique only within one web process, hence the page id in the key.
using FrameKey = std::pair<guint64, guint64>;

// One document shown in one frame.
struct FrameDocument {
    FrameKey key;
    std::uint64_t generation;
};

// The current generation of each frame's document. A new window object means a new document in
// that frame, and every function bound to an older generation becomes stale. Each feature counts
// its own generations: a frame's document advances once per feature.
class FrameGenerations {
public:
    FrameGenerations() = default;
    FrameGenerations(const FrameGenerations&) = delete;
    FrameGenerations& operator=(const FrameGenerations&) = delete;

    // Starts the frame's next document; the entry goes away with the frame. Lives as long as the
    // process, as the frames' weak references to it require.
    FrameDocument advance(WebKitWebPage* page, WebKitFrame* frame);
    bool isCurrent(const FrameDocument& document) const;

private:
    static void forget(gpointer data, GObject* frame);

    std::map<FrameKey, std::uint64_t> current_;
    std::uint64_t last_ = 0;
};

}  // namespace vantu::webext
