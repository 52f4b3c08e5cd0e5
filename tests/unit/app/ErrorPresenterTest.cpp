/*
 * Checks how failures turn into alert sheets: the text chosen for each kind, the order in which
 * sheets queue on a window, and the offer to copy an address when no browser takes it. The fixture
 * wires a presenter to fakes that hold the sheets, so a test raises a failure, reads the queue and
 * presses a button to let the next one through. The last test covers a desktop wrapper that hands
 * each open to an inner desktop and reports refused web addresses through a callback.
 */
#include "app/ErrorPresenter.h"

#include <gtest/gtest.h>

#include "fakes/FakeDesktop.h"
#include "fakes/FakeSheetPresenter.h"
#include "fakes/FakeWindow.h"

namespace vantu::app {
namespace {

// Kept apart from the expected texts so that other alerts can be searched for it and shown not to
// contain it.
constexpr const char* reloadAdvice = "Check your connection and use View → Reload Vantu.";

class ErrorPresenterTest : public ::testing::Test {
protected:
    // The presenter needs a window to attach its sheets to; with none it shows nothing, as a later
    // test checks by resetting it.
    void SetUp() override { presenter->window = window; }

    fakes::FakeDesktop desktop;
    fakes::FakeSheetPresenter sheets;
    std::shared_ptr<fakes::FakeWindow> window = std::make_shared<fakes::FakeWindow>();
    // Declared after the fakes because members are initialised in order and `create` is given
    // `sheets` and `desktop`; it is also released before them.
    std::shared_ptr<ErrorPresenter> presenter = ErrorPresenter::create({sheets, desktop});
};

TEST(ErrorAlerts, EachKindHasItsHeadingAndOnlyALoadCarriesTheReloadAdvice) {
    const common::Error error{common::ErrorKind::toolkit, 7, "What went wrong."};
    struct Case {
        ErrorKind kind;
        const char* heading;
        const char* body;
    };
    const Case cases[] = {
        {ErrorKind::load, "Vantu couldn’t finish loading",
         "Check your connection and use View → Reload Vantu. What went wrong."},
        {ErrorKind::agentKey, "This agent key can’t be used", "What went wrong."},
        {ErrorKind::agentBridge, "The agent bridge couldn’t start", "What went wrong."},
        {ErrorKind::signIn, "Sign-in didn’t finish", "What went wrong."},
        {ErrorKind::download, "The download didn’t finish", "What went wrong."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        const auto alert = alerts::ErrorAlerts::forFailure(c.kind, error);
        EXPECT_EQ(alert.message, c.heading);
        EXPECT_EQ(alert.informativeText, c.body);
        EXPECT_EQ(alert.buttons, (std::vector<std::string>{"OK"}));
        EXPECT_FALSE(alert.field.has_value());
        // The full text is compared above already; this search states the rule by itself, so it
        // still holds if someone edits the expected bodies.
        if (c.kind != ErrorKind::load) {
            EXPECT_EQ(alert.informativeText.find(reloadAdvice), std::string::npos);
        }
    }
}

TEST_F(ErrorPresenterTest, EachKindKeepsOneAlertUpAndItsNewestFailureWaiting) {
    // Load 1 goes up at once. Load 2 waits, and Load 3 then takes its place, so Load 2 is never
    // seen in the checks below.
    for (int n = 1; n <= 3; ++n)
        presenter->present(ErrorKind::load, {common::ErrorKind::toolkit, n, "Load " + std::to_string(n) + "."});
    for (int n = 1; n <= 2; ++n)
        presenter->present(ErrorKind::download, {common::ErrorKind::toolkit, n, "Download " + std::to_string(n) + "."});
    // One of each kind: a download failure is not lost behind the loads, nor they behind it.
    ASSERT_EQ(sheets.queue.size(), 2u);
    EXPECT_EQ(sheets.queue[0].alert.informativeText, std::string(reloadAdvice) + " Load 1.");
    EXPECT_EQ(sheets.queue[1].alert.informativeText, "Download 1.");
    // Answering Load 1 frees its kind, and the waiting Load 3 joins at the back of the queue,
    // behind Download 1, which was already there.
    sheets.press(*window, 0);
    ASSERT_EQ(sheets.queue.size(), 2u);
    EXPECT_EQ(sheets.queue[0].alert.informativeText, "Download 1.");
    EXPECT_EQ(sheets.queue[1].alert.informativeText, std::string(reloadAdvice) + " Load 3.");
    // The same step for the other kind: Download 1 goes, Load 3 moves to the front and Download 2
    // follows it.
    sheets.press(*window, 0);
    ASSERT_EQ(sheets.queue.size(), 2u);
    EXPECT_EQ(sheets.queue[1].alert.informativeText, "Download 2.");
    // Nothing waits for either kind now, so two presses empty the queue.
    sheets.press(*window, 0);
    sheets.press(*window, 0);
    EXPECT_TRUE(sheets.queue.empty());
}

TEST_F(ErrorPresenterTest, WithoutAWindowNothingIsShown) {
    presenter->window.reset();
    presenter->present(ErrorKind::signIn, {common::ErrorKind::toolkit, 1, "Expired."});
    // Both start at the opposite of what is expected, so the checks pass only if the callback ran
    // and said false. A caller waiting for an answer gets one even with no window.
    bool answered = false, copied = true;
    presenter->offerAddress("https://example.org/", [&](bool c) {
        answered = true;
        copied = c;
    });
    EXPECT_TRUE(sheets.queue.empty());
    EXPECT_TRUE(answered);
    EXPECT_FALSE(copied);
}

TEST_F(ErrorPresenterTest, TheNoBrowserAlertCopiesTheAddressOnlyWhenAsked) {
    const std::string url = "https://example.org/page?a=1";
    // Copy, then Cancel at index 1, then a sheet closed without any button.
    for (int button : {alerts::ErrorAlerts::copyAddressButton, 1, platform::AlertResponse::dismissed}) {
        SCOPED_TRACE(button);
        // The fake desktop serves all three rounds, so text copied in the first would otherwise
        // spoil the later checks.
        desktop.copiedText.clear();
        // Empty until the callback runs, which tells "never answered" apart from "answered with
        // false".
        std::optional<bool> copied;
        presenter->offerAddress(url, [&](bool c) { copied = c; });
        auto* sheet = sheets.attached(*window);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->alert.message, "No default browser");
        EXPECT_NE(sheet->alert.informativeText.find(url), std::string::npos);
        EXPECT_EQ(sheet->alert.informativeText.find(reloadAdvice), std::string::npos);
        EXPECT_EQ(sheet->alert.buttons, (std::vector<std::string>{"Copy Address", "Cancel"}));
        // Return and Escape both leave the clipboard alone.
        EXPECT_EQ(sheet->alert.defaultButton, 1);
        EXPECT_EQ(sheet->alert.cancelButton, 1);
        sheets.press(*window, button);
        const bool copy = button == alerts::ErrorAlerts::copyAddressButton;
        EXPECT_EQ(copied, std::optional<bool>(copy));
        EXPECT_EQ(desktop.copiedText, copy ? url : "");
    }
}

TEST(OpeningDesktopTest, OnlyARefusedWebAddressIsReported) {
    struct Case {
        const char* url;
        bool refused;
        bool reported;
    };
    const Case cases[] = {
        {"https://example.org/", false, false},
        {"https://example.org/", true, true},
        {"HTTP://example.org/", true, true},
        {"mailto:someone@example.org", true, false},
        {"file:///home/someone/Pictures", true, false},
        {"not an address", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        fakes::FakeDesktop inner;
        inner.refuseOpening = c.refused;
        OpeningDesktop desktop(inner);
        std::vector<std::string> reported;
        desktop.onNoBrowser = [&](const std::string& url) { reported.push_back(url); };
        EXPECT_EQ(desktop.openURL(c.url), !c.refused);
        // Comparing whole lists also catches a second report of the same address.
        EXPECT_EQ(reported, c.reported ? std::vector<std::string>{c.url} : std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace vantu::app
