#pragma once

#include <deque>
#include <optional>
#include <string>

#include "platform/MainLoop.h"
#include "platform/WebView.h"

namespace vantu::policy {

// Which frame asked for a new window. The engine's new-window request names no frame; the
// web-process extension tags each window.open call and each click on a link with a target with
// its frame and the resolved address, before the engine asks. A request takes the tag of its
// address. While tags of different frames are in flight for one address, which one asked cannot
// be told and the request stays unattributed.
class WindowOpenLedger {
public:
    // A tag no request took stops counting after this long.
    static constexpr auto tagLifetime = std::chrono::seconds(10);
    // A page cannot stack tags: past this many, the oldest go.
    static constexpr std::size_t capacity = 32;

    void record(std::string url, platform::FrameOrigin frame, platform::Clock::time_point now);
    // Takes the oldest tag for `url`; none when there is none or the frames in flight disagree.
    std::optional<platform::FrameOrigin> attribute(const std::string& url, platform::Clock::time_point now);
    void clear() { tags_.clear(); }
    std::size_t size() const { return tags_.size(); }

private:
    struct Tag {
        std::string url;
        platform::FrameOrigin frame;
        platform::Clock::time_point taggedAt;
    };
    void expire(platform::Clock::time_point now);
    std::deque<Tag> tags_;
};

}  // namespace vantu::policy
