#pragma once

#include <webkit/webkit-web-process-extension.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace vantu::webext {

// Frame ids are unique only within one web process, hence the page id in the key.
using FrameKey = std::pair<guint64, guint64>;

// One document shown in one frame.
struct FrameDocument {
    FrameKey key;
    std::uint64_t generation;
};

// Puts what a feature binds natively into a frame's new document, in the given script world's
// context of that frame.
using FrameInstaller = void (*)(JSCContext* context, WebKitWebPage* page, WebKitFrame* frame,
                                const FrameDocument& document);

// Every frame's current document and what is installed into each new one. A new window object
// means a new document in that frame: the registry advances it once, runs every installer in the
// order they were added, and every function bound to an older document becomes stale.
class FrameRegistry {
public:
    FrameRegistry() = default;
    FrameRegistry(const FrameRegistry&) = delete;
    FrameRegistry& operator=(const FrameRegistry&) = delete;

    // Adds an installer for every document from now on; the first one added also joins the
    // engine's default script world.
    void add(FrameInstaller installer);
    bool isCurrent(const FrameDocument& document) const;

private:
    static void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                                      gpointer registry);
    static void forget(gpointer data, GObject* frame);
    // Starts the frame's next document; the entry goes away with the frame.
    FrameDocument advance(WebKitWebPage* page, WebKitFrame* frame);

    std::vector<FrameInstaller> installers_;
    std::map<FrameKey, std::uint64_t> current_;
    std::uint64_t last_ = 0;
};

// The process's one registry. It lives as long as the process, as the frames' weak references
// to it require.
FrameRegistry& frames();

}  // namespace vantu::webext
