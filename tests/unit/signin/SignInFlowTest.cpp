// The sign-in attempt and the polling exchange on fakes, in virtual time.

#include "signin/SignInFlow.h"

#include <gtest/gtest.h>

#include "common/Configuration.h"
#include "fakes/FakeBackend.h"
#include "fakes/FakeCookieParser.h"
#include "fakes/FakeCookieStore.h"
#include "fakes/FakeDesktop.h"
#include "fakes/FakeHttpClient.h"
#include "fakes/FakeMainLoop.h"
#include "fakes/FakeSheetPresenter.h"
#include "fakes/FakeWebView.h"
#include "fakes/FakeWindow.h"
#include "signin/AuthenticationRequest.h"
#include "signin/ProofKey.h"

namespace vantu::signin {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kId = "3f2c1a9e-8b7d-4c6e-9f01-23456789abcd";
constexpr const char* kOtherId = "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3";
constexpr const char* kSignInURL = "https://workspace.vantu.example/api/v1/desktop/sign-in";
constexpr const char* kFinished = "window.dispatchEvent(new Event('lumaform-auth-finished'))";
const std::string kSession = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kAttrs = "; Path=/; Secure; HttpOnly; SameSite=Lax";

const common::Error kSite{common::ErrorKind::signIn, 1,
                          "Desktop sign-in could not be completed on this site. Please try again."};
const common::Error kInvalid{common::ErrorKind::signIn, 2, "Invalid sign-in response."};
const common::Error kUnverified{common::ErrorKind::signIn, 3, "The sign-in session could not be verified."};
const common::Error kExpired{common::ErrorKind::signIn, 4,
                             "This sign-in expired. Choose Sign in to start a fresh attempt."};
const common::Error kBrowser{common::ErrorKind::signIn, 5,
                             "The sign-in browser could not open. Choose Sign in to try again."};

std::string authorizeURL(const std::string& id, SignInMode mode) {
    return "https://workspace.vantu.example/desktop/authorize?id=" + id + "&transport=browser" +
           (mode == SignInMode::signUp ? "&mode=sign-up" : "");
}

class SignInFlowTest : public ::testing::Test {
public:
    void SetUp() override {
        auto config = common::Configuration::builtIn();
        config.workspaceOrigin = "https://workspace.vantu.example/";
        ASSERT_FALSE(common::installConfiguration(config));
        window->setTitle("Vantu");
        backend.setSessionListener(sessions);
        flow = SignInFlow::create(
            {loop, http, sheets, desktop, cookies, &parser, &backend},
            {window, std::make_shared<page::PageEvents>(webView),
             [this](const common::Error& error) {
                 errors.push_back(error);
                 // The load-failure alert is a sheet on the main window.
                 sheets.present(*window, {"Vantu couldn’t finish loading", error.description, {"OK"}, std::nullopt},
                                [](platform::AlertResponse) {});
             },
             [this](const std::string& url) {
                 sessionsBeforeLoad.push_back(sessions->started);
                 loads.push_back(url);
                 eventsBeforeLoad.push_back(finishedEvents());
             }});
    }

    double nowSeconds() const { return std::chrono::duration<double>(loop.wallNow().time_since_epoch()).count(); }
    int finishedEvents() const {
        return static_cast<int>(std::count(webView->evaluated.begin(), webView->evaluated.end(), kFinished));
    }
    static json body(const platform::HttpRequest& request) { return json::parse(request.body.value_or("null")); }

    json startAnswer(SignInMode mode = SignInMode::signIn, std::string id = kId) {
        return json{{"id", id}, {"code", "A1B2C3"}, {"url", authorizeURL(id, mode)}, {"expiresAt", nowSeconds() + 300}};
    }
    void begin(SignInMode mode = SignInMode::signIn) {
        flow->begin(mode);
        loop.runPending();
    }
    void answer(const json& answer, std::vector<std::pair<std::string, std::string>> headers = {}) {
        platform::HttpResponse response;
        response.status = 200;
        response.url = http.pending.front().request.url;
        response.body = answer.dump();
        response.headers = std::move(headers);
        http.answer(response);
    }
    // An attempt whose code dialog is up.
    void confirming(SignInMode mode = SignInMode::signIn) {
        begin(mode);
        answer(startAnswer(mode));
        ASSERT_TRUE(sheets.attached(*window));
    }
    // An attempt whose first poll is in flight.
    void polling(SignInMode mode = SignInMode::signIn) {
        confirming(mode);
        sheets.press(*window, 0);
        ASSERT_EQ(http.pending.size(), 1u);
    }
    void approve(const std::string& setCookie) { answer({{"status", "approved"}}, {{"Set-Cookie", setCookie}}); }
    void expectIdle() {
        EXPECT_FALSE(flow->signingIn());
        EXPECT_FALSE(flow->attempt());
        EXPECT_FALSE(flow->hasTask());
        EXPECT_FALSE(flow->hasTimer());
        EXPECT_EQ(window->title(), "Vantu");
    }
    // The alerts shown through showError since the start.
    std::vector<common::Error> alerts() const { return errors; }

    fakes::FakeMainLoop loop;
    fakes::FakeHttpClient http;
    fakes::FakeSheetPresenter sheets;
    fakes::FakeDesktop desktop;
    fakes::FakeCookieStore cookies;
    fakes::FakeCookieParser parser{loop};
    std::shared_ptr<fakes::FakeWindow> window = std::make_shared<fakes::FakeWindow>();
    std::shared_ptr<fakes::FakeWebView> webView = std::make_shared<fakes::FakeWebView>();
    std::vector<common::Error> errors;
    std::vector<std::string> loads;
    std::vector<int> eventsBeforeLoad;
    // The sessions the backend heard of, in all and before each load.
    struct Sessions : workspace::SessionListener {
        void sessionStarted() override { ++started; }
        int started = 0;
    };
    std::shared_ptr<Sessions> sessions = std::make_shared<Sessions>();
    std::vector<int> sessionsBeforeLoad;
    fakes::FakeBackend backend;
    std::shared_ptr<SignInFlow> flow;
};

// ---- Starting ---------------------------------------------------------------------------------

TEST_F(SignInFlowTest, BeginSendsTheStartRequestOnALaterTurnWithTheChallengeOnly) {
    flow->begin(SignInMode::signIn);
    EXPECT_TRUE(flow->signingIn());
    EXPECT_TRUE(flow->hasTask());
    EXPECT_TRUE(http.sent.empty());
    loop.runPending();
    ASSERT_EQ(http.sent.size(), 1u);
    const auto& request = http.sent[0];
    EXPECT_EQ(request.url, kSignInURL);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.headers, (platform::Headers{{"Content-Type", "application/json"}}));
    const json start = body(request);
    EXPECT_EQ(start.size(), 4u);
    EXPECT_EQ(start["action"], "start");
    EXPECT_EQ(start["transport"], "browser");
    EXPECT_EQ(start["mode"], "sign-in");
    const std::string challenge = start["challenge"];
    EXPECT_EQ(challenge.size(), 64u);

    // The verifier travels only in the poll, and the challenge is its SHA-256.
    answer(startAnswer());
    sheets.press(*window, 0);
    const json poll = body(http.sent.at(1));
    EXPECT_EQ(poll, (json{{"action", "poll"}, {"id", kId}, {"verifier", poll["verifier"]}}));
    const std::string verifier = poll["verifier"];
    EXPECT_EQ(verifier.size(), 64u);
    EXPECT_EQ(verifier.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(ProofKeys::challengeFor(verifier), challenge);
    EXPECT_EQ(http.sent[0].body->find(verifier), std::string::npos);
}

TEST_F(SignInFlowTest, SignUpSendsItsMode) {
    begin(SignInMode::signUp);
    EXPECT_EQ(body(http.sent.at(0))["mode"], "sign-up");
}

TEST_F(SignInFlowTest, NoAttemptStartsWhileOneRuns) {
    begin();
    flow->begin(SignInMode::signUp);
    loop.runPending();
    EXPECT_EQ(http.sent.size(), 1u);
    answer(startAnswer());
    // A second navigation to the sign-in page while the code dialog is open does nothing.
    flow->begin(SignInMode::signIn);
    loop.runPending();
    EXPECT_EQ(http.sent.size(), 1u);
    EXPECT_EQ(sheets.queue.size(), 1u);
    sheets.press(*window, 0);
    flow->begin(SignInMode::signIn);
    loop.runPending();
    EXPECT_EQ(http.sent.size(), 2u);  // the poll only
    EXPECT_EQ(body(http.sent[1])["action"], "poll");
}

TEST_F(SignInFlowTest, AnAcceptedAnswerTitlesTheWindowAndShowsTheCodeDialog) {
    begin();
    answer(startAnswer());
    EXPECT_EQ(window->title(), "Vantu · Sign-in code A1B2C3");
    EXPECT_EQ(flow->attempt(), kId);
    EXPECT_TRUE(flow->hasTimer());
    const auto* dialog = sheets.attached(*window);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->alert.message, "Sign-in code: A1B2C3");
    EXPECT_EQ(dialog->alert.informativeText,
              "Sign in in your browser, then confirm this matching code. Your Vantu account and saved projects stay "
              "the same.");
    EXPECT_EQ(dialog->alert.buttons, (std::vector<std::string>{"Continue to sign in", "Cancel"}));
    EXPECT_TRUE(desktop.opened.empty());
}

TEST_F(SignInFlowTest, SignUpHasItsOwnTextsButTheSameWindowTitle) {
    begin(SignInMode::signUp);
    answer(startAnswer(SignInMode::signUp));
    EXPECT_EQ(window->title(), "Vantu · Sign-in code A1B2C3");
    const auto* dialog = sheets.attached(*window);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->alert.message, "Sign-up code: A1B2C3");
    EXPECT_EQ(dialog->alert.informativeText,
              "Create your Vantu account in your browser, then confirm this matching code to connect this "
              "computer. Studio access follows the current preview approval policy.");
    EXPECT_EQ(dialog->alert.buttons, (std::vector<std::string>{"Continue to sign up", "Cancel"}));
    sheets.press(*window, 0);
    EXPECT_EQ(desktop.opened, (std::vector<std::string>{authorizeURL(kId, SignInMode::signUp)}));
}

TEST_F(SignInFlowTest, StartFailuresEndTheAttemptWithOneAlert) {
    struct Case {
        const char* name;
        std::function<void(SignInFlowTest&)> answer;
        common::Error shown;
    };
    const std::vector<Case> cases{
        {"network", [](SignInFlowTest& t) { t.http.answer(common::URLError::cannotConnectToHost()); },
         common::URLError::cannotConnectToHost()},
        {"non-2xx", [](SignInFlowTest& t) { t.http.answer(500, "{}"); }, kSite},
        {"redirect", [](SignInFlowTest& t) { t.http.answer(302, ""); }, kSite},
        {"another address", [](SignInFlowTest& t) { t.http.answer(200, "{}", "https://workspace.vantu.example/x"); },
         kSite},
        {"not JSON",
         [](SignInFlowTest& t) { t.http.answer(200, "<html>"); },
         {common::ErrorKind::notJSON, 0, "The data couldn’t be read because it isn’t in the correct format."}},
        // The client stopped reading: no answer that long is a start answer.
        {"too large", [](SignInFlowTest& t) { t.http.answer(common::URLError::answerTooLarge()); }, kInvalid},
        {"past the limit", [](SignInFlowTest& t) { t.http.answer(200, std::string(largestAnswer + 1, ' ')); },
         kInvalid},
        {"lower-case code",
         [](SignInFlowTest& t) {
             auto a = t.startAnswer();
             a["code"] = "a1b2c3";
             t.answer(a);
         },
         kInvalid},
        {"mode sign-up on a sign-in attempt", [](SignInFlowTest& t) { t.answer(t.startAnswer(SignInMode::signUp)); },
         kInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        sheets.queue.clear();
        webView->evaluated.clear();
        begin();
        c.answer(*this);
        expectIdle();
        EXPECT_EQ(alerts(), (std::vector<common::Error>{c.shown}));
        EXPECT_EQ(finishedEvents(), 1);
        EXPECT_TRUE(desktop.opened.empty());
        EXPECT_TRUE(http.pending.empty());
    }
}

TEST_F(SignInFlowTest, CancellingWhileTheStartRequestRunsEndsSilently) {
    begin();
    ASSERT_EQ(http.pending.size(), 1u);
    flow->cancel();
    loop.runPending();
    expectIdle();
    EXPECT_TRUE(http.pending.empty());  // the request was cancelled
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(finishedEvents(), 1);
    EXPECT_EQ(sheets.presented, 0);
}

TEST_F(SignInFlowTest, CancellingBeforeTheTaskRanSendsNothing) {
    flow->begin(SignInMode::signIn);
    flow->cancel();
    loop.runPending();
    expectIdle();
    EXPECT_TRUE(http.sent.empty());
    EXPECT_TRUE(errors.empty());
}

TEST_F(SignInFlowTest, CancelWithNoAttemptDoesNothing) {
    sheets.present(*window, {"Some page dialog", "", {"OK"}, std::nullopt}, [](platform::AlertResponse) {});
    flow->cancel();
    EXPECT_EQ(sheets.queue.size(), 1u);
    EXPECT_TRUE(webView->evaluated.empty());
}

// ---- The code dialog and the browser ------------------------------------------------------------

TEST_F(SignInFlowTest, CancelInTheCodeDialogEndsWithoutAnAlert) {
    confirming();
    sheets.press(*window, 1);
    expectIdle();
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(desktop.opened.empty());
    EXPECT_EQ(finishedEvents(), 1);
    EXPECT_TRUE(http.pending.empty());
    // The timer went with the attempt.
    loop.advance(400s);
    EXPECT_TRUE(errors.empty());
}

TEST_F(SignInFlowTest, ContinueOpensTheAuthorisationURLAndPolls) {
    confirming();
    sheets.press(*window, 0);
    EXPECT_EQ(desktop.opened, (std::vector<std::string>{authorizeURL(kId, SignInMode::signIn)}));
    EXPECT_TRUE(flow->signingIn());
    EXPECT_EQ(flow->attempt(), kId);
    EXPECT_TRUE(flow->hasTask());
    ASSERT_EQ(http.pending.size(), 1u);
    EXPECT_EQ(body(http.pending[0].request)["action"], "poll");
    EXPECT_EQ(window->title(), "Vantu · Sign-in code A1B2C3");
}

TEST_F(SignInFlowTest, ARefusedBrowserIsCodeFive) {
    desktop.refuseOpening = true;
    confirming();
    sheets.press(*window, 0);
    expectIdle();
    EXPECT_EQ(alerts(), (std::vector<common::Error>{kBrowser}));
    EXPECT_TRUE(http.pending.empty());
}

TEST_F(SignInFlowTest, ACodeDialogThatOutlivesItsAttemptChangesNothing) {
    // A sheet was already up, so the code dialog waits behind it.
    sheets.present(*window, {"Earlier", "", {"OK"}, std::nullopt}, [](platform::AlertResponse) {});
    begin();
    answer(startAnswer());
    ASSERT_EQ(sheets.queue.size(), 2u);
    flow->cancel();  // ends the attached sheet (the earlier one) and the attempt
    ASSERT_EQ(sheets.queue.size(), 1u);
    EXPECT_EQ(sheets.queue.front().alert.message, "Sign-in code: A1B2C3");
    // A fresh attempt runs when the stale dialog is finally answered.
    begin();
    answer(startAnswer(SignInMode::signIn, kOtherId));
    EXPECT_EQ(flow->attempt(), kOtherId);
    sheets.press(*window, 1);  // "Cancel" on the stale dialog
    EXPECT_EQ(flow->attempt(), kOtherId);
    EXPECT_TRUE(flow->signingIn());
    sheets.press(*window, 0);  // "Continue" on the current one
    EXPECT_EQ(desktop.opened, (std::vector<std::string>{authorizeURL(kOtherId, SignInMode::signIn)}));
}

// ---- Expiry -----------------------------------------------------------------------------------

TEST_F(SignInFlowTest, ExpiresAtNowGivesOneSecond) {
    begin();
    auto a = startAnswer();
    a["expiresAt"] = nowSeconds();
    answer(a);
    loop.advance(999ms);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(flow->signingIn());
    loop.advance(1ms);
    EXPECT_EQ(alerts(), (std::vector<common::Error>{kExpired}));
    expectIdle();
}

TEST_F(SignInFlowTest, AnExpiryInThePastAlsoWaitsOneSecond) {
    begin();
    auto a = startAnswer();
    a["expiresAt"] = nowSeconds() - 1000;
    answer(a);
    loop.advance(999ms);
    EXPECT_TRUE(errors.empty());
    loop.advance(1ms);
    EXPECT_EQ(alerts(), (std::vector<common::Error>{kExpired}));
}

TEST_F(SignInFlowTest, AMissingOrNonNumericExpiresAtGivesThreeHundredSeconds) {
    for (json value : {json(), json("soon"), json(true)}) {
        SCOPED_TRACE(value.dump());
        errors.clear();
        sheets.queue.clear();
        begin();
        auto a = startAnswer();
        if (value.is_null())
            a.erase("expiresAt");
        else
            a["expiresAt"] = value;
        answer(a);
        loop.advance(299'999ms);
        EXPECT_TRUE(errors.empty());
        loop.advance(1ms);
        EXPECT_EQ(alerts(), (std::vector<common::Error>{kExpired}));
    }
}

TEST_F(SignInFlowTest, AFarFutureExpiryIsHeldToAnHour) {
    for (double far : {nowSeconds() + 7200, 1e18, 1e300}) {
        SCOPED_TRACE(far);
        errors.clear();
        sheets.queue.clear();
        begin();
        auto a = startAnswer();
        a["expiresAt"] = far;
        answer(a);
        loop.advance(3599s);
        EXPECT_TRUE(errors.empty());
        loop.advance(1s);
        EXPECT_EQ(alerts(), (std::vector<common::Error>{kExpired}));
        expectIdle();
    }
    EXPECT_EQ(SignInFlow::expiryDelay(1e300, loop.wallNow()), 3600s);
    EXPECT_EQ(SignInFlow::expiryDelay(nowSeconds() + 12.25, loop.wallNow()), 12250ms);
}

TEST_F(SignInFlowTest, ExpiryWhileTheCodeDialogIsOpenClosesItAndShowsOneAlert) {
    confirming();
    loop.advance(300s);
    // The dialog was ended with the abort response; the only sheet now is the expiry alert.
    ASSERT_EQ(sheets.queue.size(), 1u);
    EXPECT_EQ(sheets.queue.front().alert.informativeText, kExpired.description);
    EXPECT_EQ(alerts(), (std::vector<common::Error>{kExpired}));
    EXPECT_TRUE(desktop.opened.empty());
    expectIdle();
    // The dialog's end and the expiry each finished the attempt; the page hears both.
    EXPECT_EQ(finishedEvents(), 2);
}

TEST_F(SignInFlowTest, ExpiryDuringAPollInFlightShowsOnlyTheExpiryAlert) {
    polling();
    loop.advance(300s);
    EXPECT_TRUE(http.pending.empty());  // the poll was cancelled
    EXPECT_EQ(alerts(), (std::vector<common::Error>{kExpired}));
    expectIdle();
    loop.advance(10s);
    EXPECT_EQ(http.sent.size(), 2u);
    EXPECT_EQ(alerts().size(), 1u);
}

TEST_F(SignInFlowTest, ExpiryDuringTheWaitShowsOnlyTheExpiryAlert) {
    begin();
    auto a = startAnswer();
    a["expiresAt"] = nowSeconds() + 3;
    answer(a);
    sheets.press(*window, 0);
    answer({{"status", "pending"}});  // at 0 s; the next poll would go at 2 s
    loop.advance(2s);
    answer({{"status", "pending"}});  // at 2 s; the wait would end at 4 s
    loop.advance(1s);                 // expiry at 3 s
    EXPECT_EQ(alerts(), (std::vector<common::Error>{kExpired}));
    expectIdle();
    loop.advance(10s);
    EXPECT_EQ(http.sent.size(), 3u);
    EXPECT_EQ(alerts().size(), 1u);
}

TEST_F(SignInFlowTest, ALateAnswerOfAnExpiredPollIsIgnored) {
    // A client that cannot cancel synchronously answers the cancelled poll afterwards.
    polling();
    auto pending = std::move(http.pending.front());
    http.pending.clear();
    loop.advance(300s);
    platform::HttpResponse late;
    late.status = 200;
    late.url = kSignInURL;
    late.body = R"({"status":"approved"})";
    late.headers = {{"Set-Cookie", "__Host-lumaform-desktop=" + kSession + kAttrs}};
    pending.done(late);
    EXPECT_EQ(alerts(), (std::vector<common::Error>{kExpired}));
    EXPECT_TRUE(cookies.cookies.empty());
    EXPECT_TRUE(loads.empty());
}

// ---- Polling ----------------------------------------------------------------------------------

TEST_F(SignInFlowTest, PendingPollsAgainEveryTwoSeconds) {
    polling();
    for (int round = 0; round < 3; ++round) {
        answer({{"status", "pending"}});
        EXPECT_TRUE(http.pending.empty());
        loop.advance(1999ms);
        EXPECT_TRUE(http.pending.empty());
        loop.advance(1ms);
        ASSERT_EQ(http.pending.size(), 1u);
        EXPECT_EQ(body(http.pending[0].request)["action"], "poll");
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(SignInFlowTest, AnyOtherStatusFailsAtOnceWithCodeThree) {
    for (json answerBody : {json{{"status", "expired"}}, json{{"status", "PENDING"}}, json{{"status", 1}},
                            json::object(), json::array({"pending"}), json("pending")}) {
        SCOPED_TRACE(answerBody.dump());
        errors.clear();
        sheets.queue.clear();
        polling();
        answer(answerBody);
        EXPECT_EQ(alerts(), (std::vector<common::Error>{kUnverified}));
        expectIdle();
        loop.advance(10s);
        EXPECT_TRUE(http.pending.empty());
    }
}

TEST_F(SignInFlowTest, PollFailuresEndTheAttempt) {
    polling();
    http.answer(common::URLError::networkConnectionLost());
    EXPECT_EQ(alerts(), (std::vector<common::Error>{common::URLError::networkConnectionLost()}));
    expectIdle();

    errors.clear();
    sheets.queue.clear();
    polling();
    http.answer(403, R"({"error":"no"})");
    EXPECT_EQ(alerts(), (std::vector<common::Error>{kSite}));

    errors.clear();
    sheets.queue.clear();
    polling();
    http.answer(200, "not json");
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].kind, common::ErrorKind::notJSON);
    expectIdle();

    // An answer the client stopped reading verifies nothing.
    errors.clear();
    sheets.queue.clear();
    polling();
    http.answer(common::URLError::answerTooLarge());
    EXPECT_EQ(alerts(), (std::vector<common::Error>{kUnverified}));
    expectIdle();
}

TEST_F(SignInFlowTest, CancellingDuringPollingEndsSilently) {
    polling();
    flow->cancel();
    EXPECT_TRUE(http.pending.empty());
    expectIdle();
    EXPECT_TRUE(errors.empty());

    errors.clear();
    polling();
    answer({{"status", "pending"}});
    flow->cancel();
    loop.advance(10s);
    EXPECT_TRUE(http.pending.empty());
    EXPECT_TRUE(errors.empty());
    expectIdle();
}

TEST_F(SignInFlowTest, ANewAttemptIsUntouchedByTheOldOnesLateAnswer) {
    polling();
    auto old = std::move(http.pending.front());
    http.pending.clear();
    flow->cancel();
    begin();
    answer(startAnswer(SignInMode::signIn, kOtherId));
    sheets.press(*window, 0);
    platform::HttpResponse late;
    late.status = 200;
    late.url = kSignInURL;
    late.body = R"({"status":"expired"})";
    old.done(late);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(flow->attempt(), kOtherId);
}

// ---- Approval and the session cookie -------------------------------------------------------------

TEST_F(SignInFlowTest, ApprovalStoresTheCookieThenFinishesThenLoadsTheDesktop) {
    polling();
    approve("__Host-lumaform-desktop=" + kSession + kAttrs);
    ASSERT_EQ(parser.calls.size(), 1u);
    EXPECT_EQ(parser.calls[0].url, "https://workspace.vantu.example/");
    ASSERT_EQ(cookies.cookies.size(), 1u);
    const auto& stored = cookies.cookies[0];
    EXPECT_EQ(stored.name, "__Host-lumaform-desktop");
    EXPECT_EQ(stored.value, kSession);
    EXPECT_EQ(stored.domain, "workspace.vantu.example");
    EXPECT_EQ(stored.path, "/");
    EXPECT_TRUE(stored.secure);
    EXPECT_TRUE(stored.httpOnly);
    EXPECT_FALSE(stored.expires);
    // Read back to confirm, then the page hears the end before the desktop path loads.
    EXPECT_EQ(cookies.reads, 1);
    EXPECT_EQ(loads, (std::vector<std::string>{"https://workspace.vantu.example/desktop"}));
    EXPECT_EQ(eventsBeforeLoad, (std::vector<int>{1}));
    // The backend hears of the session before the workspace loads with it.
    EXPECT_EQ(sessionsBeforeLoad, (std::vector<int>{1}));
    expectIdle();
    EXPECT_TRUE(errors.empty());
    loop.advance(400s);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(http.sent.size(), 2u);
}

TEST_F(SignInFlowTest, AfterPendingTheApprovalStillCompletes) {
    polling();
    answer({{"status", "pending"}});
    loop.advance(2s);
    approve("__Host-lumaform-desktop=" + kSession + "; Secure; HttpOnly; Path=/; Max-Age=86400");
    ASSERT_EQ(cookies.cookies.size(), 1u);
    ASSERT_TRUE(cookies.cookies[0].expires);
    EXPECT_EQ(*cookies.cookies[0].expires, loop.wallNow() + 86400s);
    EXPECT_EQ(loads.size(), 1u);
}

TEST_F(SignInFlowTest, ACookieThatFailsAnyCheckIsNeverStored) {
    const std::string name = "__Host-lumaform-desktop=";
    struct Case {
        const char* name;
        std::optional<std::string> header;
    };
    const std::vector<Case> cases{
        {"63 digits", name + kSession.substr(1) + kAttrs},
        {"65 digits", name + kSession + "0" + kAttrs},
        {"upper-case digits", name + "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef" + kAttrs},
        {"a subdomain", name + kSession + kAttrs + "; Domain=sub.workspace.vantu.example"},
        {"a domain cookie of the host itself", name + kSession + kAttrs + "; Domain=workspace.vantu.example"},
        {"path /x", name + kSession + "; Path=/x; Secure; HttpOnly"},
        {"no HttpOnly", name + kSession + "; Path=/; Secure"},
        {"no Secure", name + kSession + "; Path=/; HttpOnly"},
        {"another name", "lumaform-desktop=" + kSession + kAttrs},
        {"no name", kSession + kAttrs},
        {"already expired (Max-Age=0)", name + kSession + kAttrs + "; Max-Age=0"},
        {"already expired (negative Max-Age)", name + kSession + kAttrs + "; Max-Age=-60"},
        {"two cookies, the first one bad", name + kSession.substr(1) + kAttrs + ", " + name + kSession + kAttrs},
        {"an empty field", std::string()},
        {"no Set-Cookie at all", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        sheets.queue.clear();
        polling();
        if (c.header)
            approve(*c.header);
        else
            answer({{"status", "approved"}});
        EXPECT_EQ(alerts(), (std::vector<common::Error>{kUnverified}));
        EXPECT_EQ(cookies.writes, 0);
        EXPECT_TRUE(loads.empty());
        EXPECT_EQ(sessions->started, 0);
        expectIdle();
    }
}

TEST_F(SignInFlowTest, OfTwoCookiesInOneHeaderOnlyTheFirstIsUsed) {
    const std::string other(64, 'f');
    polling();
    approve("__Host-lumaform-desktop=" + kSession + kAttrs + ", __Host-lumaform-desktop=" + other + kAttrs);
    ASSERT_EQ(cookies.cookies.size(), 1u);
    EXPECT_EQ(cookies.cookies[0].value, kSession);
    EXPECT_EQ(loads.size(), 1u);
}

TEST_F(SignInFlowTest, OnlyTheFirstSetCookieFieldIsRead) {
    polling();
    answer({{"status", "approved"}}, {{"set-cookie", "__Host-lumaform-desktop=" + kSession + kAttrs},
                                      {"Set-Cookie", "__Host-lumaform-desktop=" + std::string(64, 'e') + kAttrs}});
    ASSERT_EQ(parser.calls.size(), 1u);
    ASSERT_EQ(cookies.cookies.size(), 1u);
    EXPECT_EQ(cookies.cookies[0].value, kSession);
}

TEST_F(SignInFlowTest, ACookieTheStoreDoesNotKeepIsNoSuccess) {
    cookies.dropWrites = true;
    polling();
    approve("__Host-lumaform-desktop=" + kSession + kAttrs);
    EXPECT_EQ(cookies.writes, 1);
    EXPECT_EQ(alerts(), (std::vector<common::Error>{kUnverified}));
    EXPECT_TRUE(loads.empty());
    expectIdle();
}

// The store answers on a later turn here, so the attempt can end while it saves.
class SlowCookieStore : public platform::CookieStore {
public:
    explicit SlowCookieStore(platform::MainLoop& loop) : loop_(loop) {}
    void allCookies(std::function<void(std::vector<platform::Cookie>)> done) override {
        loop_.startTimer(100ms, [this, done] { done(cookies); });
    }
    void setCookie(const platform::Cookie& cookie, std::function<void()> done) override {
        loop_.startTimer(100ms, [this, cookie, done] {
            cookies.push_back(cookie);
            done();
        });
    }
    std::vector<platform::Cookie> cookies;

private:
    platform::MainLoop& loop_;
};

TEST_F(SignInFlowTest, ExpiryWhileTheStoreSavesShowsOnlyTheExpiryAlert) {
    SlowCookieStore slow(loop);
    flow = SignInFlow::create(
        {loop, http, sheets, desktop, slow, &parser},
        {window, std::make_shared<page::PageEvents>(webView), [this](const common::Error& e) { errors.push_back(e); },
         [this](const std::string& url) { loads.push_back(url); }});
    begin();
    auto a = startAnswer();
    a["expiresAt"] = nowSeconds() + 1;
    answer(a);
    sheets.press(*window, 0);
    loop.advance(950ms);
    approve("__Host-lumaform-desktop=" + kSession + kAttrs);  // saving ends at 1.05 s
    loop.advance(1s);
    EXPECT_EQ(errors, (std::vector<common::Error>{kExpired}));
    EXPECT_TRUE(loads.empty());
    expectIdle();
}

TEST_F(SignInFlowTest, WithoutAParserNoCookieIsAccepted) {
    flow = SignInFlow::create(
        {loop, http, sheets, desktop, cookies, nullptr},
        {window, std::make_shared<page::PageEvents>(webView), [this](const common::Error& e) { errors.push_back(e); },
         [this](const std::string& url) { loads.push_back(url); }});
    polling();
    approve("__Host-lumaform-desktop=" + kSession + kAttrs);
    EXPECT_EQ(errors, (std::vector<common::Error>{kUnverified}));
    EXPECT_EQ(cookies.writes, 0);
}

TEST_F(SignInFlowTest, TheHostsPortIsNotPartOfTheCookieDomain) {
    auto config = common::Configuration::builtIn();
    config.workspaceOrigin = "https://127.0.0.1:4443/";
    ASSERT_FALSE(common::installConfiguration(config));
    begin();
    answer(json{{"id", kId},
                {"code", "0F0F0F"},
                {"url", "https://127.0.0.1:4443/desktop/authorize?id=" + std::string(kId) + "&transport=browser"}});
    sheets.press(*window, 0);
    EXPECT_EQ(http.pending.at(0).request.url, "https://127.0.0.1:4443/api/v1/desktop/sign-in");
    approve("__Host-lumaform-desktop=" + kSession + kAttrs);
    ASSERT_EQ(cookies.cookies.size(), 1u);
    EXPECT_EQ(cookies.cookies[0].domain, "127.0.0.1");
    EXPECT_EQ(loads, (std::vector<std::string>{"https://127.0.0.1:4443/desktop"}));
}

TEST_F(SignInFlowTest, AFreshAttemptCanStartAfterEveryEnd) {
    confirming();
    sheets.press(*window, 1);
    polling();
    approve("__Host-lumaform-desktop=" + kSession + kAttrs);
    EXPECT_EQ(loads.size(), 1u);
    confirming();
    EXPECT_TRUE(flow->signingIn());
}

}  // namespace
}  // namespace vantu::signin
