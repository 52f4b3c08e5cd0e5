#pragma once

// What the request ledgers promise, kept as plain lists of the tags in flight, for the targets
// that drive the ledgers to check each answer against.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "media/MediaRequestLedger.h"
#include "navigation/WindowOpenLedger.h"

namespace vantu::fuzz {

using Time = platform::Clock::time_point;

// The engine's camera or microphone request is the oldest tag in flight, taken by it; while
// tags of different askers are in flight, none. An asker is a frame's document, told by whether
// it is the main frame and by its origin.
class MediaLedgerModel {
public:
    void record(const std::string& id, const platform::FrameOrigin& frame, Time now) {
        tags_.push_back({id, frame, now});
    }
    void settle(const std::string& id) {
        std::erase_if(tags_, [&](const Tag& tag) { return tag.id == id; });
    }
    void checkAnswer(const std::optional<platform::FrameOrigin>& answer, Time now) {
        std::erase_if(tags_, [&](const Tag& tag) { return now - tag.at > media::MediaRequestLedger::tagLifetime; });
        if (tags_.empty()) return FUZZ_CHECK(!answer);
        const Tag oldest = tags_.front();
        tags_.erase(tags_.begin());
        const bool oneAsker = std::all_of(tags_.begin(), tags_.end(), [&](const Tag& tag) {
            return tag.frame.isMainFrame == oldest.frame.isMainFrame && tag.frame.protocol == oldest.frame.protocol &&
                   tag.frame.host == oldest.frame.host && tag.frame.port == oldest.frame.port;
        });
        FUZZ_CHECK(oneAsker ? answer == oldest.frame : !answer);
    }

private:
    struct Tag {
        std::string id;
        platform::FrameOrigin frame;
        Time at;
    };
    std::vector<Tag> tags_;
};

// A new-window request is honoured only for a frame that tagged its address and whose tag is in
// flight, and never while another frame's tag for that address is in flight too, whatever the
// ledger had to let go meanwhile. A tag is in flight until it expires or a request for its
// address settles it: an honoured request takes its frame's oldest tag, a refused one all of
// that address's.
class WindowOpenLedgerModel {
public:
    void record(const std::string& url, const platform::FrameOrigin& frame, Time now) {
        expire(now);
        tags_.push_back({url, frame, now});
        // Past a frame's share or the whole capacity the ledger lets tags go, and which it kept is
        // its own matter; until a let-go tag would have expired, it may refuse any request.
        const auto own =
            std::count_if(tags_.begin(), tags_.end(), [&](const Tag& tag) { return sameAsker(tag.frame, frame); });
        if (tags_.size() > navigation::WindowOpenLedger::capacity ||
            static_cast<std::size_t>(own) > navigation::WindowOpenLedger::frameCapacity)
            crowdedUntil_ = now + navigation::WindowOpenLedger::tagLifetime;
    }
    void checkAnswer(const std::string& url, const std::optional<platform::FrameOrigin>& answer, Time now) {
        expire(now);
        auto first = std::find_if(tags_.begin(), tags_.end(), [&](const Tag& tag) { return tag.url == url; });
        const bool disputed = first != tags_.end() && std::any_of(tags_.begin(), tags_.end(), [&](const Tag& tag) {
                                  return tag.url == url && !(tag.frame == first->frame);
                              });
        if (answer) {
            FUZZ_CHECK(first != tags_.end());
            if (!crowdedUntil_) {
                FUZZ_CHECK(!disputed);
                FUZZ_CHECK(*answer == first->frame);
                tags_.erase(first);
            } else {
                // Which of a frame's own tags the ledger let go is its own matter, but a tag of
                // another frame for the address, let go or not, is never outweighed.
                FUZZ_CHECK(std::none_of(tags_.begin(), tags_.end(), [&](const Tag& tag) {
                    return tag.url == url && !sameAsker(tag.frame, *answer);
                }));
                auto taken = std::find_if(tags_.begin(), tags_.end(),
                                          [&](const Tag& tag) { return tag.url == url && tag.frame == *answer; });
                FUZZ_CHECK(taken != tags_.end());
                tags_.erase(taken);
            }
        } else {
            // Uncrowded, a sole tagger's request is always honoured.
            if (!crowdedUntil_) FUZZ_CHECK(first == tags_.end() || disputed);
            std::erase_if(tags_, [&](const Tag& tag) { return tag.url == url; });
        }
    }

private:
    struct Tag {
        std::string url;
        platform::FrameOrigin frame;
        Time at;
    };
    // For the bounds a frame is its origin and whether it is the main frame: changing its own
    // address does not make it another. Tags for one address agree only when their frames are
    // the same in every part.
    static bool sameAsker(const platform::FrameOrigin& a, const platform::FrameOrigin& b) {
        return a.isMainFrame == b.isMainFrame && a.protocol == b.protocol && a.host == b.host && a.port == b.port;
    }
    void expire(Time now) {
        std::erase_if(tags_, [&](const Tag& tag) { return now - tag.at > navigation::WindowOpenLedger::tagLifetime; });
        if (crowdedUntil_ && now > *crowdedUntil_) crowdedUntil_.reset();
    }
    std::vector<Tag> tags_;
    std::optional<Time> crowdedUntil_;
};

}  // namespace vantu::fuzz
