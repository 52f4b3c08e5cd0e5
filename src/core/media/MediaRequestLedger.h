#pragma once

#include <deque>
#include <optional>
#include <string>

#include "platform/MainLoop.h"
#include "platform/WebView.h"

namespace vantu::media {

// Which frame a camera or microphone request of the engine comes from. The engine's request
// names no frame; the web-process extension tags each request with its frame first, and the
// engine hears of a request only after its tag was recorded here. So the oldest tag still in
// flight is the request the engine asks about. While tags of different frames or origins are in
// flight together, which one it is cannot be told, and the request stays unattributed.
class MediaRequestLedger {
public:
    // A tag whose end was never reported stops counting after this long.
    static constexpr auto tagLifetime = std::chrono::seconds(60);

    void record(std::string id, platform::FrameOrigin frame, platform::Clock::time_point now);
    // The request with this id has ended, whatever its answer.
    void settle(const std::string& id);
    // Takes the oldest tag for the engine's request; none when it cannot be told.
    std::optional<platform::FrameOrigin> attribute(platform::Clock::time_point now);
    // The web process ended: its requests will never report their end.
    void clear() { tags_.clear(); }
    std::size_t size() const { return tags_.size(); }

private:
    struct Tag {
        std::string id;
        platform::FrameOrigin frame;
        platform::Clock::time_point taggedAt;
    };
    std::deque<Tag> tags_;
};

}  // namespace vantu::media
