// Desktop sign-in as the launch wires it: which navigations start it, the sheets on
// the main window, the forwarding of cancel and finish, and the workspace load at the end.

#include <gtest/gtest.h>

#include "LaunchedApp.h"
#include "workspace/Backend.h"

namespace vantu::app {
namespace {

using nlohmann::json;
using platform::NavigationAction;
using platform::NavigationDecision;
using platform::NavigationType;

// Reused in the id field and in the url query of startAnswer, so both name the same attempt.
constexpr const char* kId = "3f2c1a9e-8b7d-4c6e-9f01-23456789abcd";
// Compared as a whole string with what the view evaluated, so a change to the script the app runs,
// even in its quotes, has to be made here too.
constexpr const char* kFinished = "window.dispatchEvent(new Event('lumaform-auth-finished'))";

// Adds to the launched app the two engine callbacks of a link click and the two kinds of server
// answer, so a test reads as the person's steps. The helpers queue nothing themselves: a test runs
// the loop where a later turn is needed.
class SignInWiringTest : public test::LaunchedApp {
protected:
    void SetUp() override {
        LaunchedApp::SetUp();
        // Loads recorded while launching are dropped, so that a test can count the loads sign-in
        // causes from zero.
        workspace().loads.clear();
    }

    // Neither the target frame nor a user gesture is filled in, so the decision has to be made
    // without knowing whether the main frame is meant.
    NavigationDecision clickAction(const std::string& url) {
        NavigationAction action;
        action.url = url;
        action.type = NavigationType::linkActivated;
        return workspace().decideNavigation(action);
    }
    platform::ResponseDecision document(const std::string& url, bool mainFrame) {
        return workspace().decideResponse({url, "text/html", true, mainFrame});
    }
    // A click on a link in the main frame, as the engine reports it: the action, then the document.
    void click(const std::string& url) {
        // Both halves are checked: the action passes because its frame is unknown, and the main
        // frame's document is then ignored, which is the point where sign-in takes over.
        EXPECT_EQ(clickAction(url), NavigationDecision::allow);
        EXPECT_EQ(document(url, true), platform::ResponseDecision::ignore);
    }
    // Read from the loop's clock and not the system's, so that loop.advance can carry an attempt
    // past its expiry without waiting.
    double nowSeconds() const { return std::chrono::duration<double>(loop.wallNow().time_since_epoch()).count(); }
    // Answers the oldest pending request, so one must be pending: front() on an empty list is
    // undefined. The response repeats the request's own address, as if no redirect had happened.
    void answer(const json& body, platform::Headers headers = {}) {
        platform::HttpResponse response;
        response.status = 200;
        response.url = http.pending.front().request.url;
        response.body = body.dump();
        response.headers = std::move(headers);
        http.answer(response);
    }
    // A start answer the app accepts, expiring 300 seconds from the loop's present time. An empty
    // mode leaves the mode parameter out of the url altogether.
    json startAnswer(const std::string& mode = "") {
        return {{"id", kId},
                {"code", "C0FFEE"},
                {"url", "https://workspace.vantu.example/desktop/authorize?id=" + std::string(kId) +
                            "&transport=browser" + (mode.empty() ? "" : "&mode=" + mode)},
                {"expiresAt", nowSeconds() + 300}};
    }
};

TEST_F(SignInWiringTest, TheSignUpLinkStartsARegisteringAttemptAndTheOthersSignIn) {
    struct Case {
        const char* url;
        const char* mode;
    };
    // Only the sign-up address asks for registration; the other two workspace paths and the
    // authentication host all give the mode sign-in.
    for (const Case& c : {Case{"https://workspace.vantu.example/sign-up", "sign-up"},
                          Case{"https://workspace.vantu.example/sign-in", "sign-in"},
                          Case{"https://workspace.vantu.example/signin-with-chatgpt", "sign-in"},
                          Case{"https://auth.signin.example/authorize", "sign-in"}}) {
        SCOPED_TRACE(c.url);
        // Emptied on each pass, since the request is looked up as sent[0] and the count must be
        // exactly one.
        http.sent.clear();
        // The click's frame is told only by its document: an embedded frame's starts nothing.
        EXPECT_EQ(clickAction(c.url), NavigationDecision::allow);
        EXPECT_EQ(document(c.url, false), platform::ResponseDecision::allow);
        // The turn is run before the check, otherwise an attempt wrongly queued by the embedded
        // frame would go unnoticed.
        loop.runPending();
        EXPECT_TRUE(http.sent.empty());
        EXPECT_EQ(document(c.url, true), platform::ResponseDecision::ignore);
        EXPECT_TRUE(http.sent.empty());  // the attempt starts on a later turn
        loop.runPending();
        ASSERT_EQ(http.sent.size(), 1u);
        EXPECT_EQ(json::parse(*http.sent[0].body)["mode"], c.mode);
        // The attempt is ended before the next address, so that each case starts one of its own.
        composed->router->cancelSignIn();
        loop.runPending();
    }
    // Sign-in goes out as an HTTP request, so none of the four addresses was loaded in the view.
    EXPECT_TRUE(workspace().loads.empty());
}

TEST_F(SignInWiringTest, TheCodeDialogAndTheTitleBelongToTheMainWindow) {
    click("https://workspace.vantu.example/sign-up");
    loop.runPending();
    answer(startAnswer("sign-up"));
    // The title says "Sign-in code" for a registering attempt too; only the dialog's message
    // changes to "Sign-up code".
    EXPECT_EQ(mainWindow().title(), "Vantu · Sign-in code C0FFEE");
    const auto* dialog = sheets.attached(mainWindow());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->alert.message, "Sign-up code: C0FFEE");
    // Cancel Sign-in ends the dialog and the attempt without an alert.
    composed->router->cancelSignIn();
    EXPECT_TRUE(sheets.queue.empty());
    EXPECT_EQ(mainWindow().title(), "Vantu");
    EXPECT_FALSE(composed->signIn->signingIn());
    // Nothing in this test empties evaluated, so the exact count of 2 covers everything since the
    // click and not the cancel alone.
    EXPECT_EQ(std::count(workspace().evaluated.begin(), workspace().evaluated.end(), kFinished), 2);
}

TEST_F(SignInWiringTest, FailuresUseTheSignInAlertWithoutTheReloadAdvice) {
    click("https://workspace.vantu.example/sign-in");
    loop.runPending();
    // Differs from startAnswer in three ways: the code is in lower case, the url has no query and
    // expiresAt is absent. The test shows that the whole is refused, not which difference decides
    // it.
    answer(json{{"id", kId}, {"code", "c0ffee"}, {"url", "https://workspace.vantu.example/desktop/authorize"}});
    ASSERT_EQ(sheets.queue.size(), 1u);
    EXPECT_EQ(sheets.queue[0].window, &mainWindow());
    EXPECT_EQ(sheets.queue[0].alert.message, "Sign-in didn’t finish");
    // The error's text stands alone here; a failed page load puts the View → Reload Vantu advice
    // in front of it.
    EXPECT_EQ(sheets.queue[0].alert.informativeText, "Invalid sign-in response.");
}

TEST_F(SignInWiringTest, ApprovalInstallsTheCookieAndLoadsTheDesktopPath) {
    click("https://workspace.vantu.example/sign-in");
    loop.runPending();
    answer(startAnswer());
    // Button 0 of the code dialog goes on to the browser, which the next line sees as one opened
    // address.
    sheets.press(mainWindow(), 0);
    EXPECT_EQ(desktop.opened.size(), 1u);
    const std::string session(64, 'd');
    // The start request was answered above, so the pending one is now the poll for the outcome.
    // The session arrives in its Set-Cookie header, not in the body.
    answer({{"status", "approved"}},
           {{"Set-Cookie", "__Host-lumaform-desktop=" + session + "; Path=/; Secure; HttpOnly; SameSite=Lax"}});
    ASSERT_EQ(application.cookies.cookies.size(), 1u);
    // Only the value is kept as the cookie's value; the attributes after the first semicolon are
    // not part of it.
    EXPECT_EQ(application.cookies.cookies[0].value, session);
    ASSERT_EQ(workspace().loads.size(), 1u);
    EXPECT_EQ(workspace().loads[0].url, "https://workspace.vantu.example/desktop");
    EXPECT_EQ(workspace().evaluated.back(), kFinished);
    EXPECT_TRUE(sheets.queue.empty());
    EXPECT_FALSE(composed->signIn->signingIn());

    // The native requests now find the session.
    std::optional<workspace::Result> result;
    // Built on the same application and HTTP fakes as the app, so it can find the session only
    // where the sign-in stored it.
    workspace::SessionBackend backend({http, application, loop});
    backend.request("api/v1/desktop/bookmarks", "GET", std::nullopt, {"application/json"},
                    [&](workspace::Result r) { result = std::move(r); });
    loop.runPending();
    // Exactly one pending request also shows that the approved attempt left no poll behind.
    ASSERT_EQ(http.pending.size(), 1u);
    // The position is part of the check: Cookie must be the second header, and one added in front
    // of it would fail the test.
    EXPECT_EQ(http.pending[0].request.headers.at(1),
              (std::pair<std::string, std::string>{"Cookie", "__Host-lumaform-desktop=" + session}));
}

TEST_F(SignInWiringTest, TheCodeStaysInABannerWithACancelUntilTheAttemptEnds) {
    enum class End { approved, bannerCancel, menuCancel, expired, failed };
    // All five endings run one after another in the same app, so anything an attempt leaves behind
    // shows up in the next pass. The trace number is the position in the enum, from 0 for approved
    // to 4 for failed.
    for (End end : {End::approved, End::bannerCancel, End::menuCancel, End::expired, End::failed}) {
        SCOPED_TRACE(static_cast<int>(end));
        while (sheets.attached(mainWindow())) sheets.press(mainWindow(), 0);
        click("https://workspace.vantu.example/sign-in");
        loop.runPending();
        answer(startAnswer());
        // Only once the person goes on to the browser.
        EXPECT_FALSE(mainWindow().banner.has_value());
        sheets.press(mainWindow(), 0);
        ASSERT_TRUE(mainWindow().banner.has_value());
        EXPECT_EQ(mainWindow().banner->text, "Sign-in code C0FFEE · Confirm this code in your browser.");
        EXPECT_EQ(mainWindow().banner->button, "Cancel");
        ASSERT_TRUE(composed->signIn->signingIn());
        switch (end) {
        case End::approved:
            answer({{"status", "approved"}}, {{"Set-Cookie", "__Host-lumaform-desktop=" + std::string(64, 'd') +
                                                                 "; Path=/; Secure; HttpOnly; SameSite=Lax"}});
            break;
        case End::bannerCancel: mainWindow().pressBannerButton(); break;
        case End::menuCancel: composed->router->cancelSignIn(); break;
        // startAnswer allows 300 seconds, so 301 is just past the expiry.
        case End::expired: loop.advance(std::chrono::seconds(301)); break;
        // A refusal is checked only for the clean-up common to all endings; an alert it leaves is
        // pressed away at the top of the next pass.
        case End::failed: answer({{"status", "denied"}}); break;
        }
        loop.runPending();
        EXPECT_FALSE(composed->signIn->signingIn());
        EXPECT_FALSE(mainWindow().banner.has_value());
        EXPECT_EQ(mainWindow().title(), "Vantu");
        // Cancelling, either way, ends the attempt without an alert.
        if (end == End::bannerCancel || end == End::menuCancel) {
            EXPECT_TRUE(sheets.queue.empty());
        }
        if (end == End::expired) {
            ASSERT_NE(sheets.attached(mainWindow()), nullptr);
            EXPECT_EQ(sheets.attached(mainWindow())->alert.message, "Sign-in didn’t finish");
        }
        // A request left by an ended attempt would otherwise be at the front, and answer() would
        // reply to it in place of the next start request.
        http.pending.clear();
    }
}

TEST_F(SignInWiringTest, WithNoBrowserTheAddressIsOfferedAndACopyKeepsTheAttemptGoing) {
    desktop.refuseOpening = true;
    for (bool copy : {true, false}) {
        SCOPED_TRACE(copy);
        http.sent.clear();
        desktop.copiedText.clear();
        click("https://workspace.vantu.example/sign-in");
        loop.runPending();
        // Building the answer twice gives the same url, because only expiresAt depends on the
        // clock.
        const auto url = startAnswer()["url"].get<std::string>();
        answer(startAnswer());
        sheets.press(mainWindow(), 0);
        auto* offer = sheets.attached(mainWindow());
        ASSERT_NE(offer, nullptr);
        EXPECT_EQ(offer->alert.message, "No default browser");
        // One offer, not also an alert of its own.
        EXPECT_EQ(sheets.queue.size(), 1u);
        // The code stays in sight while the person decides.
        EXPECT_TRUE(mainWindow().banner.has_value());
        // Button 0 copies the address and button 1 declines, which ends the attempt.
        sheets.press(mainWindow(), copy ? 0 : 1);
        loop.runPending();
        EXPECT_EQ(desktop.copiedText, copy ? url : "");
        EXPECT_EQ(composed->signIn->signingIn(), copy);
        EXPECT_EQ(mainWindow().banner.has_value(), copy);
        // A copy goes on polling, for the address opened elsewhere.
        EXPECT_EQ(http.sent.size(), copy ? 2u : 1u);
        EXPECT_TRUE(sheets.queue.empty());
        // Ends the attempt a copy kept alive; after a decline none is running, and the call has to
        // be harmless.
        composed->router->cancelSignIn();
        http.pending.clear();
    }
}

TEST_F(SignInWiringTest, AnOutsideLinkWithNoBrowserOffersItsAddress) {
    desktop.refuseOpening = true;
    NavigationAction action;
    action.url = "https://outside.example/page";
    action.type = NavigationType::linkActivated;
    action.userGesture = true;
    // An outside link opens only with both the gesture flag and input seen in the view.
    workspace().userInput();
    EXPECT_EQ(workspace().decideNavigation(action), NavigationDecision::cancel);
    auto* offer = sheets.attached(mainWindow());
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->alert.message, "No default browser");
    sheets.press(mainWindow(), 0);
    EXPECT_EQ(desktop.copiedText, action.url);
}

TEST_F(SignInWiringTest, FinishSignInIsForwarded) {
    // No attempt was started, so finishing must reset the title and tell the page without one.
    composed->signIn->finish();
    EXPECT_EQ(mainWindow().title(), "Vantu");
    EXPECT_EQ(workspace().evaluated.back(), kFinished);
}

}  // namespace
}  // namespace vantu::app
