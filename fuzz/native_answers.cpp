// The answers to the native HTTPS requests, with any status, answering address, headers and body:
// the workspace's backend paths, the release feed and the sign-in endpoint, and the whole sign-in
// exchange with its polls and "Set-Cookie".
#include <memory>

#include "FuzzInput.h"
#include "app/WorkspaceRequest.h"
#include "fakes/FakeCookieParser.h"
#include "fakes/FakeCookieStore.h"
#include "fakes/FakeDesktop.h"
#include "fakes/FakeHttpClient.h"
#include "fakes/FakeMainLoop.h"
#include "fakes/FakeSheetPresenter.h"
#include "fakes/FakeWebView.h"
#include "fakes/FakeWindow.h"
#include "policy/NavigationPolicy.h"
#include "signin/AuthenticationRequest.h"
#include "signin/SessionCookie.h"
#include "signin/SignInFlow.h"
#include "signin/StartAnswer.h"
#include "update/FeedUpdater.h"

namespace {

using namespace vantu;

// An answer to `request`, mostly from the address that was asked.
platform::HttpResponse response(fuzz::FuzzInput& in, const std::string& asked) {
    static const int statuses[] = {200, 201, 204, 299, 300, 302, 304, 401, 404, 500};
    platform::HttpResponse answer;
    answer.status = in.flag() ? statuses[in.pick(10)] : (in.byte() << 8 | in.byte()) - 1000;
    answer.url = in.pick(4) != 0 ? asked : in.text(96);
    static const char* names[] = {"Set-Cookie", "set-cookie", "Content-Type", "Location"};
    for (int n = in.pick(4); n > 0; --n)
        answer.headers.emplace_back(in.flag() ? std::string(names[in.pick(4)]) : in.text(16), in.text(128));
    answer.body = in.rest();
    return answer;
}

void workspace(fuzz::FuzzInput& in) {
    static const char* paths[] = {"api/v1/production/resources", "api/v1/production/web-sources",
                                  "api/v1/desktop/bookmarks"};
    fakes::FakeMainLoop loop;
    fakes::FakeHttpClient http;
    fakes::FakeCookieStore cookies;
    if (in.pick(8) != 0) {
        platform::Cookie session{app::WorkspaceRequest::sessionCookieName, "s", "workspace.vantu.example", "/", true,
                                 true, std::nullopt};
        cookies.cookies.push_back(session);
    }
    const std::string path = in.pick(8) != 0 ? paths[in.pick(3)] : in.text(40);
    browser::ApiContent content{in.flag() ? "application/json" : in.text(64), std::nullopt};
    if (in.flag()) content.fileName = in.text(64);
    int answers = 0;
    common::Result<nlohmann::json> result = common::URLError::cancelled();
    app::workspaceRequest({http, cookies, loop}, path, "POST", std::string("{}"), content,
                          [&](browser::ApiResult outcome) {
                              ++answers;
                              result = std::move(outcome);
                          });
    loop.runPending();
    int status = 0;
    bool sameAddress = false;
    if (!http.pending.empty()) {
        const std::string asked = http.pending.front().request.url;
        auto answer = response(in, asked);
        status = answer.status;
        sameAddress = answer.url == asked;
        http.answer(common::Result<platform::HttpResponse>(std::move(answer)));
    }
    loop.runPending();
    if (answers != 1) __builtin_trap();
    // Only a 2xx answer from the address asked succeeds, and then always with an object.
    if (result && (!result.value().is_object() || status < 200 || status > 299 || !sameAddress)) __builtin_trap();
}

void feed(fuzz::FuzzInput& in) {
    static const char* feedURL = "https://updates.vantu.example/linux/feed.json";
    fakes::FakeMainLoop loop;
    fakes::FakeHttpClient http;
    fakes::FakeSheetPresenter sheets;
    fakes::FakeDesktop desktop;
    auto window = std::make_shared<fakes::FakeWindow>();
    update::FeedUpdater updater({loop, http, sheets, desktop}, {update::UpdateSource::feed, feedURL, "0.1.0"});
    updater.onParentWindow = [window] { return window; };
    const bool silent = in.flag();
    if (silent) updater.checkInBackground();
    else updater.checkForUpdates();
    loop.runPending();
    if (http.pending.empty()) __builtin_trap();
    http.answer(common::Result<platform::HttpResponse>(response(in, feedURL)));
    loop.runPending();
    if (sheets.attached(*window)) sheets.press(*window, 0);
    loop.runPending();
    // Only a usable download page is ever offered.
    for (const auto& opened : desktop.opened)
        if (!update::UpdateFeed::usablePage(opened)) __builtin_trap();
    if (updater.checking()) __builtin_trap();
}

void signIn(fuzz::FuzzInput& in) {
    fakes::FakeMainLoop loop;
    fakes::FakeHttpClient http;
    const auto mode = in.flag() ? signin::SignInMode::signUp : signin::SignInMode::signIn;
    int answers = 0;
    std::optional<platform::HttpResponse> answered;
    auto request = signin::authenticationRequest(http, loop, {{"action", "start"}},
                                                 [&](common::Result<platform::HttpResponse> outcome) {
                                                     ++answers;
                                                     if (outcome) answered = outcome.value();
                                                 });
    if (!request || http.pending.empty()) __builtin_trap();
    const std::string asked = http.pending.front().request.url;
    auto answer = response(in, asked);
    const bool accepted = answer.status >= 200 && answer.status <= 299 && answer.url == asked;
    http.answer(common::Result<platform::HttpResponse>(std::move(answer)));
    loop.runPending();
    if (answers != 1 || answered.has_value() != accepted) __builtin_trap();
    if (answered) {
        if (auto start = signin::StartAnswers::read(answered->body, mode)) {
            if (!signin::StartAnswers::isUUID(start.value().id) || !signin::StartAnswers::isCode(start.value().code))
                __builtin_trap();
        }
    }
}

// The tests' plain reading of "Set-Cookie", where a field it cannot read yields no cookie, as
// the real reading does.
class CookieParser : public fakes::FakeCookieParser {
public:
    using FakeCookieParser::FakeCookieParser;
    std::vector<platform::Cookie> parseSetCookie(const std::string& value, const std::string& url) const override {
        // Its Max-Age arithmetic is plain: ages past a billion seconds are left to the real reading.
        std::string lower = value;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (auto at = lower.find("max-age"); at != std::string::npos; at = lower.find("max-age", at + 1)) {
            const auto end = lower.find(';', at);
            if ((end == std::string::npos ? lower.size() : end) - at > 17) return {};
        }
        try {
            return FakeCookieParser::parseSetCookie(value, url);
        } catch (...) {
            return {};
        }
    }
};

// A start answer, then up to eight polls, each answered from the input.
void signInExchange(fuzz::FuzzInput& in) {
    fakes::FakeMainLoop loop;
    fakes::FakeHttpClient http;
    fakes::FakeSheetPresenter sheets;
    fakes::FakeDesktop desktop;
    fakes::FakeCookieStore cookies;
    CookieParser parser{loop};
    auto window = std::make_shared<fakes::FakeWindow>();
    auto webView = std::make_shared<fakes::FakeWebView>();
    std::vector<std::string> loads;
    std::chrono::system_clock::time_point signedInAt;
    auto flow = signin::SignInFlow::create({loop, http, sheets, desktop, cookies, &parser},
                                           {window, webView, [](const common::Error&) {},
                                            [&](const std::string& url) {
                                                loads.push_back(url);
                                                signedInAt = loop.wallNow();
                                            }});
    const auto mode = in.flag() ? signin::SignInMode::signUp : signin::SignInMode::signIn;
    flow->begin(mode);
    loop.runPending();
    if (http.pending.empty()) __builtin_trap();
    const double now = std::chrono::duration<double>(loop.wallNow().time_since_epoch()).count();
    nlohmann::json start{{"id", "3f2c1a9e-8b7d-4c6e-9f01-23456789abcd"},
                         {"code", "A1B2C3"},
                         {"url", "https://workspace.vantu.example/desktop/authorize?id=3f2c1a9e-8b7d-4c6e-9f01-"
                                 "23456789abcd&transport=browser" +
                                     std::string(mode == signin::SignInMode::signUp ? "&mode=sign-up" : "")},
                         {"expiresAt", now + in.byte() * 4}};
    http.answer(200, in.pick(8) != 0 ? start.dump() : in.text(256));
    if (sheets.attached(*window)) sheets.press(*window, in.pick(4) != 0 ? 0 : 1);
    loop.runPending();
    for (int round = 0; round < 8 && !http.pending.empty(); ++round) {
        const std::string asked = http.pending.front().request.url;
        platform::HttpResponse answer;
        answer.status = in.pick(8) != 0 ? 200 : 500;
        answer.url = asked;
        static const char* statuses[] = {R"({"status":"pending"})", R"({"status":"approved"})",
                                         R"({"status":"denied"})"};
        answer.body = in.pick(4) != 0 ? std::string(statuses[in.pick(3)]) : in.text(64);
        if (in.flag())
            answer.headers.emplace_back(in.flag() ? "Set-Cookie" : "set-cookie",
                                        in.flag() ? "__Host-lumaform-desktop=" + in.text(80) + "; Path=/; Secure; HttpOnly"
                                                  : in.text(160));
        http.answer(common::Result<platform::HttpResponse>(std::move(answer)));
        loop.advance(std::chrono::seconds(in.pick(4) != 0 ? 2 : 400));
        if (in.pick(16) == 0) flow->cancel();
    }
    loop.advance(std::chrono::hours(2));
    // Signed in only with an acceptable session cookie in the store.
    if (!loads.empty()) {
        bool held = false;
        for (const auto& cookie : cookies.cookies)
            held = held || signin::SessionCookie::acceptable(cookie, signedInAt);
        if (!held) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::installProduction();
    fuzz::FuzzInput in(data, size);
    switch (in.pick(4)) {
    case 0: workspace(in); break;
    case 1: feed(in); break;
    case 2: signIn(in); break;
    case 3: signInExchange(in); break;
    }
    return 0;
}
