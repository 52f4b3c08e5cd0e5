#include "navigation/WindowOpenLedger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantu::navigation {
namespace {

using platform::FrameOrigin;

const FrameOrigin kMain{true, "https://workspace.example/studio", "https", "workspace.example", 0};
const FrameOrigin kForeign{false, "https://ads.example/frame", "https", "ads.example", 0};
constexpr const char* kEditor = "https://workspace.example/editor?id=1&version=1";

// An embedded frame of the `n`th other site.
FrameOrigin foreignFrame(std::size_t n) {
    FrameOrigin frame = kForeign;
    frame.host = "ads" + std::to_string(n) + ".example";
    frame.frameURL = "https://" + frame.host + "/frame";
    return frame;
}

TEST(WindowOpenLedgerTest, ARequestTakesTheTagOfItsAddress) {
    WindowOpenLedger ledger;
    platform::Clock::time_point now{};
    ledger.record("https://workspace.example/popup", kForeign, now);
    ledger.record(kEditor, kMain, now);
    EXPECT_EQ(ledger.attribute(kEditor, now), kMain);
    // Taken once.
    EXPECT_EQ(ledger.attribute(kEditor, now), std::nullopt);
    EXPECT_EQ(ledger.attribute("https://workspace.example/popup", now), kForeign);
}

TEST(WindowOpenLedgerTest, FramesThatDisagreeOnAnAddressLeaveItUnattributed) {
    WindowOpenLedger ledger;
    platform::Clock::time_point now{};
    ledger.record(kEditor, kForeign, now);
    ledger.record(kEditor, kMain, now);
    EXPECT_EQ(ledger.attribute(kEditor, now), std::nullopt);
    EXPECT_EQ(ledger.size(), 0u);
}

TEST(WindowOpenLedgerTest, TagsExpire) {
    WindowOpenLedger ledger;
    platform::Clock::time_point now{};
    ledger.record(kEditor, kMain, now);
    EXPECT_EQ(ledger.attribute(kEditor, now + WindowOpenLedger::tagLifetime + std::chrono::seconds(1)), std::nullopt);
}

// A frame tags the workspace's editor address, then floods the ledger with other addresses: the
// tag it floods away still disputes the workspace's request until it would have expired.
TEST(WindowOpenLedgerTest, AFrameCannotFloodAwayItsOwnDispute) {
    using std::chrono::seconds;
    struct Case {
        const char* name;
        std::size_t flood;
        // Whether the flood's frame changes its own address before each tag.
        bool movingFrame;
        seconds workspaceTagsAfter;
        std::optional<FrameOrigin> attributed;
    };
    const std::vector<Case> cases{
        {"no flood", 0, false, seconds(1), std::nullopt},
        {"a frame's share", WindowOpenLedger::frameCapacity, false, seconds(1), std::nullopt},
        {"all frames' share", WindowOpenLedger::capacity, false, seconds(1), std::nullopt},
        {"a moving frame", WindowOpenLedger::capacity, true, seconds(1), std::nullopt},
        {"after the flooded tags would have expired", WindowOpenLedger::capacity, false,
         WindowOpenLedger::tagLifetime + seconds(1), kMain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowOpenLedger ledger;
        const platform::Clock::time_point start{};
        ledger.record(kEditor, kForeign, start);
        for (std::size_t i = 0; i < c.flood; ++i) {
            FrameOrigin frame = kForeign;
            if (c.movingFrame) frame.frameURL += "#" + std::to_string(i);
            ledger.record("https://workspace.example/popup?" + std::to_string(i), frame, start);
        }
        const auto request = start + c.workspaceTagsAfter;
        ledger.record(kEditor, kMain, request);
        EXPECT_EQ(ledger.attribute(kEditor, request), c.attributed);
    }
}

TEST(WindowOpenLedgerTest, NoFramePushesOutAnotherFramesTags) {
    for (bool moving : {false, true}) {
        SCOPED_TRACE(moving ? "a frame changing its address before each tag" : "a frame");
        WindowOpenLedger ledger;
        platform::Clock::time_point now{};
        ledger.record(kEditor, kMain, now);
        for (std::size_t i = 0; i < 100; ++i) {
            FrameOrigin frame = kForeign;
            if (moving) frame.frameURL += "#" + std::to_string(i);
            ledger.record("https://workspace.example/" + std::to_string(i), frame, now);
        }
        // The flood keeps its frame's share, and the workspace's tag.
        EXPECT_EQ(ledger.size(), 1 + WindowOpenLedger::frameCapacity);
    }

    // Frames of many origins together keep no more than the bound.
    WindowOpenLedger ledger;
    platform::Clock::time_point now{};
    for (std::size_t origin = 0; origin < 20; ++origin) {
        const FrameOrigin frame = foreignFrame(origin);
        for (std::size_t i = 0; i < WindowOpenLedger::frameCapacity; ++i)
            ledger.record("https://workspace.example/" + frame.host + "/" + std::to_string(i), frame, now);
    }
    EXPECT_EQ(ledger.size(), WindowOpenLedger::capacity);
}

// A page whose own script calls window.open in a loop where the engine opens nothing (from a
// timer) floods only itself: its next request is still its own.
TEST(WindowOpenLedgerTest, AFramesOwnFloodLeavesItsRequestsItsOwn) {
    WindowOpenLedger ledger;
    const platform::Clock::time_point now{};
    for (std::size_t i = 0; i < 4 * WindowOpenLedger::capacity; ++i) ledger.record(kEditor, kMain, now);
    EXPECT_EQ(ledger.attribute(kEditor, now), kMain);
    // Another frame's request stays unattributed while the flooded tags would count.
    ledger.record("https://workspace.example/popup", kForeign, now);
    EXPECT_EQ(ledger.attribute("https://workspace.example/popup", now), std::nullopt);
}

// Frames of more origins than the ledger keeps doubts for: the last one dropped is doubted for
// as long as its own tag would have counted.
TEST(WindowOpenLedgerTest, DoubtsOutlastTheirBound) {
    using std::chrono::seconds;
    WindowOpenLedger ledger;
    const platform::Clock::time_point start{};
    std::size_t origin = 0;
    while (ledger.size() < WindowOpenLedger::capacity)
        ledger.record("https://workspace.example/fill", foreignFrame(origin++ / WindowOpenLedger::frameCapacity),
                      start);
    for (std::size_t i = 0; i < WindowOpenLedger::capacity; ++i)
        ledger.record("https://workspace.example/dropped", foreignFrame(origin++), start);
    ledger.record(kEditor, foreignFrame(origin++), start + seconds(5));

    const auto request = start + WindowOpenLedger::tagLifetime + seconds(1);
    ledger.record(kEditor, kMain, request);
    EXPECT_EQ(ledger.attribute(kEditor, request), std::nullopt);
}

}  // namespace
}  // namespace vantu::navigation
