/*
 * Matches a new-window request to the frame that tagged its address. Tags are appended by record
 * and taken out by attribute, and both call expire first, so they work only on entries still in
 * force. The queue stays in arrival order, which makes the first match the oldest. When a bound
 * costs a frame a tag, dropped notes a doubt, and attribute credits no other frame while it lasts.
 */
#include "navigation/WindowOpenLedger.h"

#include <algorithm>

namespace vantu::navigation {
namespace {

// One frame as far as the bounds and doubts go: the frame's own address is left out, since the
// frame sets it at will (a fragment, pushState).
bool sameSource(const platform::FrameOrigin& a, const platform::FrameOrigin& b) {
    return a.isMainFrame == b.isMainFrame && a.protocol == b.protocol && a.host == b.host && a.port == b.port;
}

}  // namespace

void WindowOpenLedger::expire(platform::Clock::time_point now) {
    std::erase_if(tags_, [this, now](const Tag& tag) { return now - tag.taggedAt > lifetime; });
    std::erase_if(doubts_, [now](const Doubt& doubt) { return now > doubt.until; });
    if (everyoneDoubtedUntil_ && now > *everyoneDoubtedUntil_) everyoneDoubtedUntil_.reset();
}

void WindowOpenLedger::dropped(const platform::FrameOrigin& frame, platform::Clock::time_point taggedAt) {
    const auto until = taggedAt + lifetime;
    auto doubt = std::find_if(doubts_.begin(), doubts_.end(),
                              [&](const Doubt& known) { return sameSource(known.frame, frame); });
    if (doubt != doubts_.end()) {
        // Keeps the later end. Pushing out an old tag after a newer one was refused must not
        // shorten the doubt.
        doubt->until = std::max(doubt->until, until);
    } else if (doubts_.size() < capacity) {
        doubts_.push_back({frame, until});
    } else if (!everyoneDoubtedUntil_ || *everyoneDoubtedUntil_ < until) {
        // With no room to name another frame, the doubt covers all of them, including the one
        // asking.
        everyoneDoubtedUntil_ = until;
    }
}

// A frame's own lost tags do not count against it, only those of others.
bool WindowOpenLedger::doubted(const platform::FrameOrigin& frame) const {
    if (everyoneDoubtedUntil_) return true;
    return std::any_of(doubts_.begin(), doubts_.end(),
                       [&](const Doubt& doubt) { return !sameSource(doubt.frame, frame); });
}

void WindowOpenLedger::record(std::string url, platform::FrameOrigin frame, platform::Clock::time_point now) {
    expire(now);
    const auto own = [&](const Tag& tag) { return sameSource(tag.frame, frame); };
    // The frame's own bound is tested first: its ninth tag replaces its oldest, so the total does
    // not grow and the shared bound need not be checked.
    if (static_cast<std::size_t>(std::count_if(tags_.begin(), tags_.end(), own)) >= frameCapacity) {
        const auto oldest = std::find_if(tags_.begin(), tags_.end(), own);
        dropped(frame, oldest->taggedAt);
        tags_.erase(oldest);
    } else if (tags_.size() >= capacity) {
        // Every other frame's tags stay where they are.
        dropped(frame, now);
        return;
    }
    tags_.push_back({std::move(url), std::move(frame), now});
}

std::optional<platform::FrameOrigin> WindowOpenLedger::attribute(const std::string& url,
                                                                 platform::Clock::time_point now) {
    expire(now);
    auto first = std::find_if(tags_.begin(), tags_.end(), [&](const Tag& tag) { return tag.url == url; });
    if (first == tags_.end()) return std::nullopt;
    const bool agree = std::all_of(tags_.begin(), tags_.end(),
                                   [&](const Tag& tag) { return tag.url != url || tag.frame == first->frame; });
    if (!agree || doubted(first->frame)) {
        // A foreign frame tagging the workspace's address must not lend or borrow its standing.
        std::erase_if(tags_, [&](const Tag& tag) { return tag.url == url; });
        return std::nullopt;
    }
    // Copied before the erase, which invalidates `first`.
    auto frame = first->frame;
    tags_.erase(first);
    return frame;
}

}  // namespace vantu::navigation
