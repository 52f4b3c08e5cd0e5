/*
 * Queues tags in arrival order and answers each attribution from the front of the queue, once
 * expired tags are dropped.
 */
#include "media/MediaRequestLedger.h"

#include <algorithm>

namespace vantu::media {

void MediaRequestLedger::record(std::string id, platform::FrameOrigin frame, platform::Clock::time_point now) {
    tags_.push_back({std::move(id), std::move(frame), now});
}

// Does nothing when attribute() has already taken the tag.
void MediaRequestLedger::settle(const std::string& id) {
    std::erase_if(tags_, [&](const Tag& tag) { return tag.id == id; });
}

std::optional<platform::FrameOrigin> MediaRequestLedger::attribute(platform::Clock::time_point now) {
    std::erase_if(tags_, [now](const Tag& tag) { return now - tag.taggedAt > tagLifetime; });
    if (tags_.empty()) return std::nullopt;
    const Tag oldest = tags_.front();
    // The tag is spent even if the askers below differ, so the next call starts from the one after
    // it.
    tags_.pop_front();
    // Only the origin counts: two requests of one frame's document are the same asker.
    auto sameAsker = [&](const Tag& other) {
        return other.frame.isMainFrame == oldest.frame.isMainFrame && other.frame.protocol == oldest.frame.protocol &&
               other.frame.host == oldest.frame.host && other.frame.port == oldest.frame.port;
    };
    // True for an empty queue, so a lone tag is attributed.
    if (!std::all_of(tags_.begin(), tags_.end(), sameAsker)) return std::nullopt;
    return oldest.frame;
}

}  // namespace vantu::media
