#pragma once

#include <deque>
#include <optional>
#include <string>

#include "platform/MainLoop.h"
#include "platform/WebView.h"

namespace vantu::navigation {

// Which frame asked for a new window. The engine's new-window request names no frame; the
// web-process extension tags each window.open call and each click on a link with a target with
// its frame and the resolved address, before the engine asks. A request takes the tag of its
// address. While tags of different frames are in flight for one address, which one asked cannot
// be told and the request stays unattributed.
//
// A page cannot stack tags. Each frame (its origin, and whether it is the main frame: a frame
// cannot become another by changing its own address) holds a few at most, so a flood pushes out
// only the flooding frame's own tags; all frames together hold a bounded number, past which new
// tags are not kept. A frame whose tag was dropped either way may have asked for any address, so
// until that tag would have expired no request is credited to another frame: a frame cannot
// flood away its own dispute.
class WindowOpenLedger {
public:
    // A tag no request took stops counting after this long.
    static constexpr auto tagLifetime = std::chrono::seconds(10);
    // The lifetime in force; development runs on a slow machine stretch it.
    platform::Duration lifetime = tagLifetime;
    // The most tags one frame holds; past it, that frame's oldest go.
    static constexpr std::size_t frameCapacity = 8;
    // The most tags all frames hold together; past it, a new tag is not kept.
    static constexpr std::size_t capacity = 32;

    void record(std::string url, platform::FrameOrigin frame, platform::Clock::time_point now);
    // Takes the oldest tag for `url`; none when there is none, the frames in flight disagree, or
    // another frame's tags were dropped too recently.
    std::optional<platform::FrameOrigin> attribute(const std::string& url, platform::Clock::time_point now);
    // The web process ended: none of its requests will come.
    void clear() {
        tags_.clear();
        doubts_.clear();
        everyoneDoubtedUntil_.reset();
    }
    std::size_t size() const { return tags_.size(); }

private:
    struct Tag {
        std::string url;
        platform::FrameOrigin frame;
        platform::Clock::time_point taggedAt;
    };
    // A frame a tag of which was dropped, and when the last such tag would have expired.
    struct Doubt {
        platform::FrameOrigin frame;
        platform::Clock::time_point until;
    };
    void expire(platform::Clock::time_point now);
    void dropped(const platform::FrameOrigin& frame, platform::Clock::time_point taggedAt);
    // Whether a frame other than `frame` may have asked for any address.
    bool doubted(const platform::FrameOrigin& frame) const;
    std::deque<Tag> tags_;
    // At most `capacity`; past that, every frame is doubted until the latest would have ended.
    std::deque<Doubt> doubts_;
    std::optional<platform::Clock::time_point> everyoneDoubtedUntil_;
};

}  // namespace vantu::navigation
