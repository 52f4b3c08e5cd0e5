/*
 * Matches new-window requests to the frames that asked for them, through a short queue of tags.
 * Both record and attribute first drop old tags, judging age by the time the caller passes in.
 */
#include "policy/WindowOpenLedger.h"

#include <algorithm>

namespace vantu::policy {

void WindowOpenLedger::expire(platform::Clock::time_point now) {
    std::erase_if(tags_, [now](const Tag& tag) { return now - tag.taggedAt > tagLifetime; });
}

void WindowOpenLedger::record(std::string url, platform::FrameOrigin frame, platform::Clock::time_point now) {
    expire(now);
    tags_.push_back({std::move(url), std::move(frame), now});
    while (tags_.size() > capacity) tags_.pop_front();
}

std::optional<platform::FrameOrigin> WindowOpenLedger::attribute(const std::string& url,
                                                                 platform::Clock::time_point now) {
    expire(now);
    auto first = std::find_if(tags_.begin(), tags_.end(), [&](const Tag& tag) { return tag.url == url; });
    if (first == tags_.end()) return std::nullopt;
    // With tags A, B, A for one address the frames disagree, so all three go and nothing is
    // attributed.
    const bool agree = std::all_of(tags_.begin(), tags_.end(),
                                   [&](const Tag& tag) { return tag.url != url || tag.frame == first->frame; });
    if (!agree) {
        // A foreign frame tagging the workspace's address must not lend or borrow its standing.
        std::erase_if(tags_, [&](const Tag& tag) { return tag.url == url; });
        return std::nullopt;
    }
    // Copied out first, because erasing the tag invalidates the iterator.
    auto frame = first->frame;
    tags_.erase(first);
    return frame;
}

}  // namespace vantu::policy
