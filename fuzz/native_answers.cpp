// The answers to the native HTTPS requests, with any status, answering address, headers and body:
// the workspace's backend paths, the release feed and the sign-in endpoint, and the whole sign-in
// exchange with its polls and "Set-Cookie". Each request answers once; only a 2xx answer from
// the address asked succeeds; only a usable download page is offered; and the app is signed in
// only with an acceptable session cookie.
// Reads: src/core/workspace/Backend.cpp
// Reads: src/core/signin/AuthenticationRequest.cpp
// Reads: src/core/signin/SignInFlow.cpp
// Reads: src/core/update/FeedUpdater.cpp
// Reads: src/core/update/UpdateFeed.cpp
#include <memory>

#include "FuzzInput.h"
#include "fakes/FakeApplication.h"
#include "fakes/FakeCookieParser.h"
#include "fakes/FakeCookieStore.h"
#include "fakes/FakeDesktop.h"
#include "fakes/FakeHttpClient.h"
#include "fakes/FakeMainLoop.h"
#include "fakes/FakeSheetPresenter.h"
#include "fakes/FakeWebView.h"
#include "fakes/FakeWindow.h"
#include "navigation/NavigationPolicy.h"
#include "signin/AuthenticationRequest.h"
#include "signin/SessionCookie.h"
#include "signin/SignInFlow.h"
#include "signin/StartAnswer.h"
#include "update/FeedUpdater.h"
#include "workspace/Backend.h"

namespace target {

using namespace vantu;

// A new request goes before requestCount, which is just the bound layout hands to io.number. It
// also needs its own branch in layout and in check, because their default branches treat whatever
// they don't list as an exchange.
enum Request { workspace, feed, signIn, exchange, requestCount };

struct Header {
    std::string name, value;
};

// An answer, from the address asked unless `url` names another.
struct Answer {
    int status = 200;
    // When this is empty, response fills in the address that was asked, which is what makes the
    // answer count as coming from the right place.
    std::optional<std::string> url;
    std::vector<Header> headers;
    std::string body;
};

// One poll of the exchange, and what happens after it.
struct Poll {
    bool failed = false;
    std::string body;
    std::optional<Header> cookie;
    // The loop's clock moves 400 seconds after this poll instead of 2, which can carry the flow
    // past its expiry: an expiresIn of 50 allows just 200 seconds.
    bool longWait = false;
    bool cancel = false;
};

struct Case {
    // Decides which of the fields below matter. layout fills the fields of the chosen request and
    // leaves the rest at their defaults; the exchange uses polls and never looks at answer.
    int request = workspace;
    // The workspace request.
    bool session = true;
    std::string path;
    std::string mime = "application/json";
    // The feed's check: in the background or asked for.
    bool silent = false;
    // The sign-in requests.
    bool signUp = false;
    std::optional<std::string> start;  // none: a well-formed start answer
    // Counted in steps of four seconds from the fake clock's time when the start answer is built,
    // so 200 means 800 seconds and 0 means a start that expires at once.
    int expiresIn = 0;
    bool declined = false;
    std::vector<Poll> polls;
    Answer answer;
};

// Both sides of the upper edge of success are here, 299 and 300. Statuses outside the list are
// still reachable through the other branch of layout.
const std::vector<int> statuses = {200, 201, 204, 299, 300, 302, 304, 401, 404, 500};
const std::vector<std::string> headerNames = {"Set-Cookie", "set-cookie", "Content-Type", "Location"};
// seeds picks paths by position, as it does with pollBodies and cookieValues, so reordering these
// lists silently changes what the named seeds cover.
const std::vector<std::string> paths = {"api/v1/production/resources", "api/v1/production/web-sources",
                                        "api/v1/desktop/bookmarks"};
// The second entry is split by workspaceAnswer into the type "image/png" and the file name
// "Browser - A page.png".
const std::vector<std::string> mimes = {"application/json", "image/png;name=Browser - A page.png"};
const std::vector<std::string> pollBodies = {R"({"status":"pending"})", R"({"status":"approved"})",
                                             R"({"status":"denied"})"};
const std::vector<std::string> cookieNames = {"Set-Cookie", "set-cookie"};
// In order: a complete cookie, the same one expiring immediately through Max-Age=0, and one
// without Secure.
const std::vector<std::string> cookieValues = {
    "__Host-lumaform-desktop=" + std::string(64, 'a') + "; Path=/; Secure; HttpOnly",
    "__Host-lumaform-desktop=" + std::string(64, 'a') + "; Path=/; Secure; HttpOnly; Max-Age=0",
    "__Host-lumaform-desktop=" + std::string(64, 'a') + "; Path=/; HttpOnly"};

template <class Io>
void layout(Io& io, Header& h) {
    io.oneOf(h.name, headerNames, 16);
    io.text(h.value, 160);
}

template <class Io>
void layout(Io& io, Answer& a) {
    // Works in both directions. When a case is written out, the flag comes from the status already
    // held; when one is read in, io.flag replaces this value, and the branch below must follow the
    // replaced one.
    bool plausible = std::find(statuses.begin(), statuses.end(), a.status) != statuses.end();
    io.flag(plausible);
    if (plausible) {
        io.among(a.status, statuses);
    } else {
        // The shift lets an unsigned-looking number stand for negative statuses too: 1200 is
        // status 200, and 0 is status -1000. The line after io.number has to undo it, or a status
        // written and read back would drift by 1000.
        int shifted = a.status + 1000;
        io.number(shifted, 65536);
        a.status = shifted - 1000;
    }
    io.optional(a.url, [](auto& io, std::string& url) { io.text(url, 96); });
    io.counted(a.headers, 3, [](auto& io, Header& h) { layout(io, h); });
    // The body takes whatever input is left, so it has to stay the last field here, and an Answer
    // has to stay the last thing laid out in a Case.
    io.rest(a.body);
}

template <class Io>
void layout(Io& io, Poll& p) {
    io.flag(p.failed);
    io.oneOf(p.body, pollBodies, 64);
    io.optional(p.cookie, [](auto& io, Header& h) {
        io.oneOf(h.name, cookieNames, 16);
        io.oneOf(h.value, cookieValues, 160);
    });
    io.flag(p.longWait);
    io.flag(p.cancel);
}

template <class Io>
void layout(Io& io, Case& c) {
    // Must come first, since the switch needs the request to know which fields follow.
    io.number(c.request, requestCount);
    switch (c.request) {
    case workspace:
        io.flag(c.session);
        io.oneOf(c.path, paths, 40);
        io.oneOf(c.mime, mimes, 64);
        return layout(io, c.answer);
    case feed: io.flag(c.silent); return layout(io, c.answer);
    case signIn: io.flag(c.signUp); return layout(io, c.answer);
    default:
        io.flag(c.signUp);
        io.optional(c.start, [](auto& io, std::string& start) { io.text(start, 256); });
        io.number(c.expiresIn, 256);
        io.flag(c.declined);
        io.counted(c.polls, 8, [](auto& io, Poll& p) { layout(io, p); });
    }
}

// Headers keep their order and their duplicates, which signInAnswer relies on when it compares
// them one by one by index.
platform::HttpResponse response(const Answer& answer, const std::string& asked) {
    platform::HttpResponse out;
    out.status = answer.status;
    out.url = answer.url.value_or(asked);
    for (const auto& header : answer.headers) out.headers.emplace_back(header.name, header.value);
    out.body = answer.body;
    return out;
}

// Sends one request through SessionBackend, answers it if it reached the HTTP client, and compares
// the outcome with what the status and address alone call for.
void workspaceAnswer(const Case& c) {
    fakes::FakeMainLoop loop;
    fakes::FakeHttpClient http;
    fakes::FakeApplication application;
    // A reference to the application's own store, so the cookie pushed below is in place before
    // the backend is asked.
    fakes::FakeCookieStore& cookies = application.cookies;
    if (c.session)
        cookies.cookies.push_back(
            {workspace::Backend::sessionCookieName, "s", fuzz::productionHost, "/", true, true, std::nullopt});
    int answers = 0;
    // A Result needs a starting value, and this one is a failure. It can't hide a callback that
    // was never called, because answers must still be 1.
    common::Result<nlohmann::json> result = common::URLError::cancelled();
    // The case's type may carry a file name after ";name=", which travels as its own field.
    workspace::Content content{c.mime, std::nullopt};
    // The 6 is the length of ";name=". In "image/png;name=Browser - A page.png" the cut is at 9,
    // so the type is the first 9 characters and the name starts at 15.
    if (const auto cut = c.mime.find(";name="); cut != std::string::npos)
        content = {c.mime.substr(0, cut), c.mime.substr(cut + 6)};
    workspace::SessionBackend backend({http, application, loop});
    backend.request(c.path, "POST", std::string("{}"), content, [&](workspace::Result outcome) {
        ++answers;
        result = std::move(outcome);
    });
    loop.runPending();
    // Stays false when no HTTP request was sent, as may happen without a session. The callback
    // must then still have run once, with a failure.
    bool accepted = false;
    if (!http.pending.empty()) {
        // Copied while the request is still pending, because the reference from front() need not
        // outlive the call to http.answer.
        const std::string asked = http.pending.front().request.url;
        auto answer = response(c.answer, asked);
        // Worked out before the answer is moved into the client. The body plays no part: a 204
        // with an empty body must succeed as well, and still yield an object.
        accepted = answer.status >= 200 && answer.status <= 299 && answer.url == asked;
        http.answer(common::Result<platform::HttpResponse>(std::move(answer)));
    }
    loop.runPending();
    FUZZ_CHECK(answers == 1);
    // Only a 2xx answer from the address asked succeeds, and then always with an object.
    FUZZ_CHECK(result.ok() == accepted);
    if (result) FUZZ_CHECK(result.value().is_object());
}

void feedAnswer(const Case& c) {
    // Serves both as the updater's configured address and as the answering address when the case
    // names none.
    static const char* feedURL = "https://updates.vantu.example/linux/feed.json";
    fakes::FakeMainLoop loop;
    fakes::FakeHttpClient http;
    fakes::FakeSheetPresenter sheets;
    fakes::FakeDesktop desktop;
    auto window = std::make_shared<fakes::FakeWindow>();
    update::FeedUpdater updater({loop, http, sheets, desktop}, {update::UpdateSource::feed, feedURL, "0.1.0"});
    updater.onParentWindow = [window] { return window; };
    if (c.silent)
        updater.checkInBackground();
    else
        updater.checkForUpdates();
    loop.runPending();
    // Both kinds of check have to send a request, even the silent one.
    FUZZ_CHECK(!http.pending.empty());
    http.answer(common::Result<platform::HttpResponse>(response(c.answer, feedURL)));
    loop.runPending();
    // Presses the first button of whichever sheet the answer brought up, so that an offered page
    // gets opened and can be examined below.
    if (sheets.attached(*window)) sheets.press(*window, 0);
    loop.runPending();
    // Only a usable download page is ever offered.
    for (const auto& opened : desktop.opened) FUZZ_CHECK(update::UpdateFeed::usablePage(opened));
    // Whatever the answer was, the check has to be over by now.
    FUZZ_CHECK(!updater.checking());
}

void signInAnswer(const Case& c) {
    fakes::FakeMainLoop loop;
    fakes::FakeHttpClient http;
    // Has no effect on the request sent, which is the same for both modes; it matters when the
    // start answer is read at the end.
    const auto mode = c.signUp ? signin::SignInMode::signUp : signin::SignInMode::signIn;
    int answers = 0;
    // Filled on success alone, so its presence can be compared directly with accepted.
    std::optional<platform::HttpResponse> answered;
    auto request = signin::authenticationRequest(http, loop, {{"action", "start"}},
                                                 [&](common::Result<platform::HttpResponse> outcome) {
                                                     ++answers;
                                                     if (outcome) answered = outcome.value();
                                                 });
    FUZZ_CHECK(request && !http.pending.empty());
    const std::string asked = http.pending.front().request.url;
    auto answer = response(c.answer, asked);
    const bool accepted = answer.status >= 200 && answer.status <= 299 && answer.url == asked;
    http.answer(common::Result<platform::HttpResponse>(std::move(answer)));
    loop.runPending();
    FUZZ_CHECK(answers == 1 && answered.has_value() == accepted);
    if (!answered) return;
    // The sizes are compared first, which keeps the indexing in the loop below within both lists.
    FUZZ_CHECK(answered->body == c.answer.body && answered->headers.size() == c.answer.headers.size());
    for (std::size_t i = 0; i < c.answer.headers.size(); ++i)
        FUZZ_CHECK(answered->headers[i].first == c.answer.headers[i].name &&
                   answered->headers[i].second == c.answer.headers[i].value);
    // A body that read refuses is fine here; one it accepts must carry a well-formed id and code.
    if (auto start = signin::StartAnswers::read(answered->body, mode))
        FUZZ_CHECK(signin::StartAnswers::isUUID(start.value().id) && signin::StartAnswers::isCode(start.value().code));
}

// The tests' plain reading of "Set-Cookie", where a field it cannot read yields no cookie, as
// the real reading does.
class CookieParser : public fakes::FakeCookieParser {
public:
    using FakeCookieParser::FakeCookieParser;
    std::vector<platform::Cookie> parseSetCookie(const std::string& value, const std::string& url) const override {
        // Its Max-Age arithmetic is plain: ages past a billion seconds are left to the real reading.
        std::string lower = value;
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values, and fuzzed header bytes can be above 127.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (auto at = lower.find("max-age"); at != std::string::npos; at = lower.find("max-age", at + 1)) {
            const auto end = lower.find(';', at);
            // "max-age=" takes 8 characters, leaving room for 9 digits: "max-age=999999999" is 17
            // long and passes, while one more digit gives up the whole header. Spaces before the
            // semicolon count too.
            if ((end == std::string::npos ? lower.size() : end) - at > 17) return {};
        }
        try {
            return FakeCookieParser::parseSetCookie(value, url);
        } catch (...) {
            return {};
        }
    }
};

// A start answer, then the polls, each answered from the case.
void signInExchange(const Case& c) {
    fakes::FakeMainLoop loop;
    fakes::FakeHttpClient http;
    fakes::FakeSheetPresenter sheets;
    fakes::FakeDesktop desktop;
    fakes::FakeCookieStore cookies;
    CookieParser parser{loop};
    auto window = std::make_shared<fakes::FakeWindow>();
    auto webView = std::make_shared<fakes::FakeWebView>();
    // Addresses the flow asked to have loaded. A non-empty list is the sign below that the flow
    // reported a sign-in.
    std::vector<std::string> loads;
    std::chrono::system_clock::time_point signedInAt;
    auto flow =
        signin::SignInFlow::create({loop, http, sheets, desktop, cookies, &parser},
                                   {window, std::make_shared<page::PageEvents>(webView), [](const common::Error&) {},
                                    [&](const std::string& url) {
                                        loads.push_back(url);
                                        // The cookie is judged at this moment rather than at the
                                        // end, when two more hours have passed on the fake clock
                                        // and a short-lived cookie could have expired.
                                        signedInAt = loop.wallNow();
                                    }});
    const auto mode = c.signUp ? signin::SignInMode::signUp : signin::SignInMode::signIn;
    flow->begin(mode);
    loop.runPending();
    FUZZ_CHECK(!http.pending.empty());
    // Taken from the fake loop, so the expiry below agrees with the clock that loop.advance moves.
    const double now = std::chrono::duration<double>(loop.wallNow().time_since_epoch()).count();
    const nlohmann::json start{{"id", "3f2c1a9e-8b7d-4c6e-9f01-23456789abcd"},
                               {"code", "A1B2C3"},
                               {"url",
                                "https://workspace.vantu.example/desktop/authorize?id=3f2c1a9e-8b7d-4c6e-9f01-"
                                "23456789abcd&transport=browser" +
                                    std::string(c.signUp ? "&mode=sign-up" : "")},
                               {"expiresAt", now + c.expiresIn * 4}};
    http.answer(200, c.start.value_or(start.dump()));
    // Button 1 declines and button 0 goes ahead. A start answer from the case may leave no sheet
    // to press.
    if (sheets.attached(*window)) sheets.press(*window, c.declined ? 1 : 0);
    loop.runPending();
    for (const auto& poll : c.polls) {
        // With no request waiting there is nothing to answer, so the remaining polls go unused.
        if (http.pending.empty()) break;
        platform::HttpResponse answer;
        // A failed poll still carries its body and cookie, so an approval can arrive with a 500.
        answer.status = poll.failed ? 500 : 200;
        answer.url = http.pending.front().request.url;
        answer.body = poll.body;
        if (poll.cookie) answer.headers.emplace_back(poll.cookie->name, poll.cookie->value);
        http.answer(common::Result<platform::HttpResponse>(std::move(answer)));
        loop.advance(std::chrono::seconds(poll.longWait ? 400 : 2));
        // Comes after the clock has moved, so the flow has had time to act on the answer before it
        // is cancelled.
        if (poll.cancel) flow->cancel();
    }
    // Gives timers still waiting a chance to fire, so a late sign-in would also show up in loads.
    loop.advance(std::chrono::hours(2));
    // Signed in only with an acceptable session cookie in the store.
    if (!loads.empty()) {
        bool held = false;
        for (const auto& cookie : cookies.cookies) held = held || signin::SessionCookie::acceptable(cookie, signedInAt);
        FUZZ_CHECK(held);
    }
}

void check(const Case& c) {
    fuzz::installProduction();
    switch (c.request) {
    case workspace: return workspaceAnswer(c);
    case feed: return feedAnswer(c);
    case signIn: return signInAnswer(c);
    default: return signInExchange(c);
    }
}

std::vector<fuzz::Seed<Case>> seeds() {
    auto workspaceCase = [](std::string path, Answer answer) {
        Case c;
        c.request = workspace;
        c.path = std::move(path);
        c.answer = std::move(answer);
        return c;
    };
    auto answerCase = [](Request request, Answer answer) {
        Case c;
        c.request = request;
        c.answer = std::move(answer);
        return c;
    };
    const std::string startAnswer =
        R"({"id":"3f2c1a9e-8b7d-4c6e-9f01-23456789abcd","code":"C0FFEE","url":"https://workspace.vantu.example/)"
        R"(desktop/authorize?id=3f2c1a9e-8b7d-4c6e-9f01-23456789abcd&transport=browser","expiresAt":1800000600})";
    Case signedIn;
    signedIn.request = exchange;
    // Gives 800 seconds, far more than the two 2-second waits of the polls below, so expiry can't
    // interfere.
    signedIn.expiresIn = 200;
    signedIn.polls = {Poll{false, pollBodies[0], std::nullopt, false, false},
                      Poll{false, pollBodies[1], Header{"Set-Cookie", cookieValues[0]}, false, false}};
    Case withoutCookie = signedIn;
    // Still approved, but the cookie lacks Secure and its header name is in lower case.
    withoutCookie.polls[1].cookie = Header{"set-cookie", cookieValues[2]};
    Case declined = signedIn;
    declined.declined = true;
    return {
        {"bookmarks",
         workspaceCase(paths[2],
                       {200, std::nullopt, {}, R"({"bookmarks":[{"id":"b1","url":"https://example.com/"}]})"})},
        {"resource", workspaceCase(paths[0], {201, std::nullopt, {}, R"({"resource":{"id":"r1"}})"})},
        {"refused", workspaceCase(paths[1], {401, std::nullopt, {}, R"({"error":"Sign in again."})"})},
        {"redirected", workspaceCase(paths[2], {302, std::nullopt, {{"Location", "https://elsewhere.example/"}}, ""})},
        {"elsewhere", workspaceCase(paths[2], {200, "https://elsewhere.example/api", {}, "{}"})},
        {"feed",
         answerCase(feed, {200,
                           std::nullopt,
                           {},
                           R"({"releases":[{"version":"0.2.0","page":"https://vantu.example/download/linux"}]})"})},
        {"start", answerCase(signIn, {200, std::nullopt, {}, startAnswer})},
        {"start_refused", answerCase(signIn, {500, std::nullopt, {}, R"({"error":"later"})"})},
        {"signed_in", signedIn},
        {"approved_without_cookie", withoutCookie},
        {"declined", declined},
    };
}

}  // namespace target

VANTU_FUZZ_TARGET()
