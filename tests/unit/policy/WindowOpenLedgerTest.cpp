/*
 * Checks how the ledger ties a window request to the frame that announced its address. record
 * stores an address with a frame origin and a time; attribute looks the address up at a later time
 * and hands the origin out once. The tests pass the time in themselves, so expiry needs no
 * waiting.
 */
#include "policy/WindowOpenLedger.h"

#include <gtest/gtest.h>

namespace vantu::policy {
namespace {

using platform::FrameOrigin;

const FrameOrigin kMain{true, "https://workspace.example/studio", "https", "workspace.example", 0};
const FrameOrigin kForeign{false, "https://ads.example/frame", "https", "ads.example", 0};
constexpr const char* kEditor = "https://workspace.example/editor?id=1&version=1";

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
    // A second origin for the same address makes it ambiguous. The lookup then returns neither,
    // and the size of 0 shows that nothing stays behind.
    ledger.record(kEditor, kMain, now);
    EXPECT_EQ(ledger.attribute(kEditor, now), std::nullopt);
    EXPECT_EQ(ledger.size(), 0u);
}

TEST(WindowOpenLedgerTest, TagsExpireAndCannotPileUp) {
    WindowOpenLedger ledger;
    platform::Clock::time_point now{};
    ledger.record(kEditor, kMain, now);
    EXPECT_EQ(ledger.attribute(kEditor, now + WindowOpenLedger::tagLifetime + std::chrono::seconds(1)),
              std::nullopt);
    // Ten more than the capacity pushes out addresses 0 to 9, which makes 10 the oldest one left.
    for (std::size_t i = 0; i < WindowOpenLedger::capacity + 10; ++i)
        ledger.record("https://workspace.example/" + std::to_string(i), kForeign, now);
    EXPECT_EQ(ledger.size(), WindowOpenLedger::capacity);
    // The oldest went first.
    EXPECT_EQ(ledger.attribute("https://workspace.example/0", now), std::nullopt);
    EXPECT_EQ(ledger.attribute("https://workspace.example/10", now), kForeign);
}

}  // namespace
}  // namespace vantu::policy
