#include "media/MediaRequestLedger.h"

#include <gtest/gtest.h>

namespace vantu::media {
namespace {

using platform::FrameOrigin;
using namespace std::chrono_literals;

const FrameOrigin studio{true, "https://workspace.vantu.example/studio", "https", "workspace.vantu.example", 0};
const FrameOrigin foreign{false, "https://outside.example/frame", "https", "outside.example", 0};

TEST(MediaRequestLedger, TheOldestTagAnswersTheEnginesRequest) {
    MediaRequestLedger ledger;
    const auto t0 = platform::Clock::time_point{} + 1h;
    EXPECT_EQ(ledger.attribute(t0), std::nullopt);

    ledger.record("1", studio, t0);
    ledger.record("2", studio, t0 + 1s);
    EXPECT_EQ(ledger.attribute(t0 + 2s), studio);
    // Taken once: the second engine request is the second tag's.
    EXPECT_EQ(ledger.size(), 1u);
    EXPECT_EQ(ledger.attribute(t0 + 2s), studio);
    EXPECT_EQ(ledger.attribute(t0 + 2s), std::nullopt);
}

TEST(MediaRequestLedger, RequestsOfDifferentAskersInFlightStayUnattributed) {
    struct Case {
        const char* name;
        FrameOrigin other;
        bool attributed;
    };
    auto with = [](auto change) {
        FrameOrigin frame = studio;
        change(frame);
        return frame;
    };
    const std::vector<Case> cases{
        {"same asker, other document address",
         with([](FrameOrigin& f) { f.frameURL = "https://workspace.vantu.example/other"; }), true},
        {"a foreign frame", foreign, false},
        {"a subframe of the same origin", with([](FrameOrigin& f) { f.isMainFrame = false; }), false},
        {"another port", with([](FrameOrigin& f) { f.port = 8443; }), false},
        {"another scheme", with([](FrameOrigin& f) { f.protocol = "http"; }), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MediaRequestLedger ledger;
        const auto now = platform::Clock::time_point{} + 1h;
        ledger.record("1", studio, now);
        ledger.record("2", c.other, now);
        EXPECT_EQ(ledger.attribute(now).has_value(), c.attributed);
    }
}

TEST(MediaRequestLedger, SettledExpiredAndClearedTagsNoLongerCount) {
    MediaRequestLedger ledger;
    const auto t0 = platform::Clock::time_point{} + 1h;
    ledger.record("foreign", foreign, t0);
    ledger.record("studio", studio, t0);
    ledger.settle("foreign");
    EXPECT_EQ(ledger.attribute(t0), studio);

    // A foreign tag that never reported its end stops blocking after its lifetime.
    ledger.record("stale", foreign, t0);
    ledger.record("studio", studio, t0 + 30s);
    EXPECT_EQ(ledger.attribute(t0 + MediaRequestLedger::tagLifetime), std::nullopt);
    ledger.record("stale", foreign, t0);
    ledger.record("studio", studio, t0 + 30s);
    EXPECT_EQ(ledger.attribute(t0 + MediaRequestLedger::tagLifetime + 1ms), studio);

    ledger.record("gone", studio, t0);
    ledger.clear();
    EXPECT_EQ(ledger.attribute(t0), std::nullopt);
}

}  // namespace
}  // namespace vantu::media
