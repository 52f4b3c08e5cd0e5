// The proof key, the sign-in endpoint request and the session cookie checks.

#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "common/Configuration.h"
#include "fakes/FakeHttpClient.h"
#include "fakes/FakeMainLoop.h"
#include "signin/AuthenticationRequest.h"
#include "signin/ProofKey.h"
#include "signin/SessionCookie.h"
#include "signin/SignInErrors.h"

namespace vantu::signin {
namespace {

bool isLowerHex(const std::string& text, std::size_t size) {
    return text.size() == size && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(ProofKey, IsSixtyFourLowercaseHexDigitsWithItsSha256Challenge) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        auto key = ProofKeys::make();
        ASSERT_TRUE(key);
        EXPECT_TRUE(isLowerHex(key->verifier, 64)) << key->verifier;
        EXPECT_TRUE(isLowerHex(key->challenge, 64)) << key->challenge;
        EXPECT_EQ(key->challenge, ProofKeys::challengeFor(key->verifier));
        EXPECT_NE(key->challenge, key->verifier);
        seen.insert(key->verifier);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(ProofKey, TheChallengeIsTheSha256OfTheVerifiersBytes) {
    // FIPS 180-2 test vectors.
    EXPECT_EQ(ProofKeys::challengeFor("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(ProofKeys::challengeFor(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(ProofKeys::challengeFor(std::string(64, '0')),
              "60e05bd1b195af2f94112fa7197a5c88289058840ce7c6df9693756bc6250f55");
}

class AuthenticationRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto config = common::Configuration::builtIn();
        config.workspaceOrigin = "https://workspace.vantu.example/";
        ASSERT_FALSE(common::installConfiguration(config));
    }
    void send(SignInBody body = {{"action", "start"}}) {
        id = authenticationRequest(
            http, loop, body, [this](common::Result<platform::HttpResponse> r) { outcomes.push_back(std::move(r)); });
    }
    fakes::FakeMainLoop loop;
    fakes::FakeHttpClient http;
    std::optional<platform::HttpClient::RequestId> id;
    std::vector<common::Result<platform::HttpResponse>> outcomes;
};

TEST_F(AuthenticationRequestTest, PostsTheBodyAsJSONWithoutACookie) {
    send({{"action", "poll"}, {"id", "x"}, {"verifier", "v"}});
    ASSERT_EQ(http.sent.size(), 1u);
    const auto& request = http.sent[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "https://workspace.vantu.example/api/v1/desktop/sign-in");
    EXPECT_EQ(request.timeout, std::chrono::seconds(60));
    // The answers are a few short texts; sixty-four kibibytes hold them many times over.
    EXPECT_EQ(request.maxResponseBytes, largestAnswer);
    EXPECT_GE(largestAnswer, 16u * 1024);
    // Every two seconds while the browser is out: each poll goes over the connection kept open.
    EXPECT_TRUE(request.repeatable);
    EXPECT_EQ(request.headers, (platform::Headers{{"Content-Type", "application/json"}}));
    ASSERT_TRUE(request.body);
    EXPECT_EQ(nlohmann::json::parse(*request.body),
              (nlohmann::json{{"action", "poll"}, {"id", "x"}, {"verifier", "v"}}));
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, http.pending.at(0).id);
}

TEST_F(AuthenticationRequestTest, AnswersTheBodyWithTheResponseHeaders) {
    send();
    platform::HttpResponse response;
    response.status = 200;
    response.url = http.pending[0].request.url;
    response.body = R"({"status":"approved"})";
    response.headers = {{"Set-Cookie", "a=b"}, {"Content-Type", "application/json"}};
    http.answer(response);
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(outcomes[0]);
    EXPECT_EQ(outcomes[0].value().body, R"({"status":"approved"})");
    EXPECT_EQ(outcomes[0].value().headers, response.headers);
}

TEST_F(AuthenticationRequestTest, AnythingButATwoHundredFromTheAskedAddressIsCodeOne) {
    const common::Error site{common::ErrorKind::signIn, 1,
                             "Desktop sign-in could not be completed on this site. Please try again."};
    struct Case {
        int status;
        std::string url;
        bool ok;
    };
    const std::string asked = "https://workspace.vantu.example/api/v1/desktop/sign-in";
    const std::vector<Case> cases{
        {200, asked, true},  {204, asked, true},
        {299, asked, true},  {302, asked, false},
        {404, asked, false}, {500, asked, false},
        {199, asked, false}, {200, "https://workspace.vantu.example/sign-in", false},
        {200, "", false},    {200, asked + "?x=1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.url);
        outcomes.clear();
        send();
        platform::HttpResponse response;
        response.status = c.status;
        response.url = c.url;
        http.answer(response);
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].ok(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(outcomes[0].error(), site);
        }
    }
}

TEST_F(AuthenticationRequestTest, ATransferErrorPassesThroughUnchanged) {
    send();
    http.answer(common::URLError::cannotConnectToHost());
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].error(), common::URLError::cannotConnectToHost());
    send();
    http.cancel(*id);
    EXPECT_EQ(outcomes.at(1).error().kind, common::ErrorKind::cancelled);
}

TEST_F(AuthenticationRequestTest, AnAnswerTooLargeToReadPassesThroughForTheCallersSentence) {
    send();
    http.answer(common::URLError::answerTooLarge());
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].error(), common::URLError::answerTooLarge());
}

TEST_F(AuthenticationRequestTest, ABodyThatCannotBeEncodedSendsNothingAndFailsLater) {
    send({{"id", std::string("\xff\xfe", 2)}});
    EXPECT_FALSE(id);
    EXPECT_TRUE(http.sent.empty());
    EXPECT_TRUE(outcomes.empty());
    loop.runPending();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].error(), JSONError::notEncodable());
}

class SessionCookieTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto config = common::Configuration::builtIn();
        config.workspaceOrigin = "https://workspace.vantu.example/";
        ASSERT_FALSE(common::installConfiguration(config));
    }
    static platform::Cookie good() {
        platform::Cookie c;
        c.name = "__Host-lumaform-desktop";
        c.value = std::string(32, 'a') + std::string(32, '9');
        c.domain = "workspace.vantu.example";
        c.path = "/";
        c.secure = true;
        c.httpOnly = true;
        return c;
    }
    std::chrono::system_clock::time_point now = std::chrono::system_clock::time_point(std::chrono::seconds(1800000000));
};

TEST_F(SessionCookieTest, EveryPropertyMustHoldExactly) {
    EXPECT_TRUE(SessionCookie::acceptable(good(), now));
    struct Case {
        const char* name;
        std::function<void(platform::Cookie&)> change;
    };
    const std::vector<Case> cases{
        {"63 digits", [](platform::Cookie& c) { c.value.pop_back(); }},
        {"65 digits", [](platform::Cookie& c) { c.value += "0"; }},
        {"upper-case digits", [](platform::Cookie& c) { c.value[0] = 'A'; }},
        {"not hexadecimal", [](platform::Cookie& c) { c.value[0] = 'g'; }},
        {"empty value", [](platform::Cookie& c) { c.value.clear(); }},
        {"another name", [](platform::Cookie& c) { c.name = "lumaform-desktop"; }},
        {"name in another case", [](platform::Cookie& c) { c.name = "__host-lumaform-desktop"; }},
        {"a subdomain", [](platform::Cookie& c) { c.domain = "sub.workspace.vantu.example"; }},
        {"a domain cookie of the host", [](platform::Cookie& c) { c.domain = ".workspace.vantu.example"; }},
        {"the parent domain", [](platform::Cookie& c) { c.domain = "vantu.example"; }},
        {"path /x", [](platform::Cookie& c) { c.path = "/x"; }},
        {"empty path", [](platform::Cookie& c) { c.path = ""; }},
        {"not Secure", [](platform::Cookie& c) { c.secure = false; }},
        {"not HttpOnly", [](platform::Cookie& c) { c.httpOnly = false; }},
        {"expired a second ago", [this](platform::Cookie& c) { c.expires = now - std::chrono::seconds(1); }},
        {"expiring now", [this](platform::Cookie& c) { c.expires = now; }},
        {"Max-Age=0 (the epoch)", [](platform::Cookie& c) { c.expires = std::chrono::system_clock::time_point{}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cookie = good();
        c.change(cookie);
        EXPECT_FALSE(SessionCookie::acceptable(cookie, now));
    }
    auto lasting = good();
    lasting.expires = now + std::chrono::seconds(1);
    EXPECT_TRUE(SessionCookie::acceptable(lasting, now));
}

TEST_F(SessionCookieTest, TheDomainIsTheOriginsHostWithoutItsPort) {
    auto config = common::Configuration::builtIn();
    config.workspaceOrigin = "https://127.0.0.1:4443/";
    ASSERT_FALSE(common::installConfiguration(config));
    EXPECT_EQ(SessionCookie::productionHost(), "127.0.0.1");
    auto cookie = good();
    cookie.domain = "127.0.0.1";
    EXPECT_TRUE(SessionCookie::acceptable(cookie, now));
    cookie.domain = "127.0.0.1:4443";
    EXPECT_FALSE(SessionCookie::acceptable(cookie, now));
}

}  // namespace
}  // namespace vantu::signin
