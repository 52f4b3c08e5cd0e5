#include "workspace/Backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/Configuration.h"
#include "fakes/FakeApplication.h"
#include "fakes/FakeCookieStore.h"
#include "fakes/FakeHttpClient.h"
#include "fakes/FakeMainLoop.h"

namespace vantu::workspace {
namespace {

using common::Error;
namespace URLError = common::URLError;
using platform::Cookie;
using platform::Headers;
using ::testing::ElementsAre;
using ::testing::Pair;

constexpr const char* kOrigin = "https://workspace.vantu.example/";
constexpr const char* kBookmarks = "api/v1/desktop/bookmarks";

void installOrigin(const std::string& origin) {
    common::Configuration config;
    config.workspaceOrigin = origin;
    config.authenticationHosts = {"auth.signin.example"};
    config.searchEndpoint = "https://search.vantu.example/search";
    auto problem = common::installConfiguration(config);
    ASSERT_FALSE(problem.has_value()) << *problem;
}

Cookie sessionCookie(std::string value = "token") {
    Cookie cookie;
    cookie.name = "__Host-lumaform-desktop";
    cookie.value = std::move(value);
    cookie.domain = "workspace.vantu.example";
    cookie.path = "/";
    cookie.secure = true;
    cookie.httpOnly = true;
    return cookie;
}

std::optional<std::string> header(const Headers& headers, const std::string& name) {
    for (const auto& [key, value] : headers)
        if (key == name) return value;
    return std::nullopt;
}

class SessionBackendTest : public ::testing::Test {
protected:
    void SetUp() override { installOrigin(kOrigin); }

    // Starts a request; the answer lands in `result` once the loop has run.
    void call(const std::string& path, const std::string& method = "GET",
              std::optional<std::string> body = std::nullopt, const Content& content = {"application/json"}) {
        backend.request(path, method, body, content, [this](Result answer) {
            ++answers;
            result.emplace(std::move(answer));
        });
    }

    const platform::HttpRequest& onlySent() {
        EXPECT_EQ(http.sent.size(), 1u);
        return http.sent.back();
    }

    void expectError(const Error& expected) {
        loop.runPending();
        ASSERT_EQ(answers, 1);
        ASSERT_FALSE(result->ok());
        EXPECT_EQ(result->error(), expected);
    }

    fakes::FakeHttpClient http;
    fakes::FakeApplication application;
    fakes::FakeCookieStore& cookies = application.cookies;
    fakes::FakeMainLoop loop;
    SessionBackend backend{{http, application, loop}};
    std::optional<Result> result;
    int answers = 0;
};

const Error kSignIn{common::ErrorKind::workspaceRequest, 401, "Sign in to Vantu to save bookmarks and references."};

TEST_F(SessionBackendTest, RefusesEveryOtherPathWithoutTouchingCookiesOrNetwork) {
    cookies.cookies = {sessionCookie()};
    for (const std::string path :
         {"/api/v1/desktop/bookmarks", "api/v1/desktop/bookmarks?id=1", "API/v1/desktop/bookmarks",
          "api/v1/desktop/bookmarks/", "api/v1/desktop/sign-in", "", "api/v1/production/resources#x",
          "https://workspace.vantu.example/api/v1/desktop/bookmarks"}) {
        SCOPED_TRACE(path);
        result.reset();
        answers = 0;
        call(path);
        EXPECT_EQ(answers, 0) << "answered inside the call";
        expectError(URLError::badURL());
    }
    EXPECT_EQ(cookies.reads, 0);
    EXPECT_TRUE(http.sent.empty());
}

TEST_F(SessionBackendTest, AcceptsEachOfTheThreePaths) {
    cookies.cookies = {sessionCookie()};
    for (const std::string path : {"api/v1/production/resources", "api/v1/production/web-sources", kBookmarks}) {
        call(path);
        EXPECT_EQ(http.sent.back().url, kOrigin + path);
    }
    EXPECT_EQ(http.sent.size(), 3u);
}

TEST_F(SessionBackendTest, SkipsAnExpiredCookieForTheNextValidOne) {
    Cookie expired = sessionCookie("old");
    expired.expires = loop.wallNow() - std::chrono::seconds(1);
    Cookie valid = sessionCookie("fresh");
    valid.expires = loop.wallNow() + std::chrono::hours(1);
    Cookie later = sessionCookie("later");
    cookies.cookies = {expired, valid, later};

    call(kBookmarks);

    EXPECT_EQ(header(onlySent().headers, "Cookie"), "__Host-lumaform-desktop=fresh");
}

TEST_F(SessionBackendTest, FailsWithSignInWhenNoCookieQualifies) {
    struct Case {
        const char* name;
        void (*spoil)(Cookie&, std::chrono::system_clock::time_point now);
    };
    const Case cases[] = {
        {"subdomain", [](Cookie& c, auto) { c.domain = "app.workspace.vantu.example"; }},
        {"domain cookie", [](Cookie& c, auto) { c.domain = ".workspace.vantu.example"; }},
        {"other host", [](Cookie& c, auto) { c.domain = "vantu.example"; }},
        {"other path", [](Cookie& c, auto) { c.path = "/api"; }},
        {"empty path", [](Cookie& c, auto) { c.path = ""; }},
        {"not secure", [](Cookie& c, auto) { c.secure = false; }},
        {"not HTTP-only", [](Cookie& c, auto) { c.httpOnly = false; }},
        {"other name", [](Cookie& c, auto) { c.name = "__Host-lumaform-session"; }},
        {"name case", [](Cookie& c, auto) { c.name = "__host-lumaform-desktop"; }},
        {"expires now", [](Cookie& c, auto now) { c.expires = now; }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Cookie cookie = sessionCookie();
        testCase.spoil(cookie, loop.wallNow());
        cookies.cookies = {cookie};
        result.reset();
        answers = 0;
        call(kBookmarks, "POST", std::string("{}"));
        expectError(kSignIn);
    }
    EXPECT_TRUE(http.sent.empty());
}

TEST_F(SessionBackendTest, ReadsTheCookieStoreAfreshForEveryCall) {
    call(kBookmarks);
    expectError(kSignIn);

    cookies.cookies = {sessionCookie("new")};
    call(kBookmarks);
    EXPECT_EQ(header(onlySent().headers, "Cookie"), "__Host-lumaform-desktop=new");
}

TEST_F(SessionBackendTest, SendsExactlyTheDescribedRequest) {
    Cookie other = sessionCookie("x");
    other.name = "analytics";
    cookies.cookies = {other, sessionCookie("secret")};

    call("api/v1/production/resources", "POST", std::string("\x89PNG\0bytes", 10), {"image/png"});

    const auto& request = onlySent();
    EXPECT_EQ(request.url, "https://workspace.vantu.example/api/v1/production/resources");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, std::string("\x89PNG\0bytes", 10));
    EXPECT_EQ(request.timeout, std::chrono::seconds(60));
    EXPECT_THAT(request.headers,
                ElementsAre(Pair("Origin", "https://workspace.vantu.example"),
                            Pair("Cookie", "__Host-lumaform-desktop=secret"), Pair("Content-Type", "image/png")));
}

TEST_F(SessionBackendTest, HandsAnUploadsBodyToTheClientWithoutCopyingIt) {
    // A screenshot's PNG is megabytes: the backend holds no copy of its own while it is sent.
    cookies.cookies = {sessionCookie()};
    std::string body(4 * 1024 * 1024, 'p');
    const char* bytes = body.data();
    backend.request("api/v1/production/resources", "POST", std::move(body), {"image/png"}, [](Result) {});
    ASSERT_EQ(http.pending.size(), 1u);
    ASSERT_TRUE(http.pending[0].request.body);
    EXPECT_EQ(http.pending[0].request.body->data(), bytes);
    EXPECT_EQ(http.pending[0].request.body->size(), 4u * 1024 * 1024);
}

TEST_F(SessionBackendTest, SendsMethodUnchangedAndNoBodyWhenAbsent) {
    cookies.cookies = {sessionCookie()};
    call(kBookmarks, "DELETE");
    EXPECT_EQ(onlySent().method, "DELETE");
    EXPECT_FALSE(onlySent().body.has_value());
}

TEST_F(SessionBackendTest, UsesTheOriginsHostAndPortForCookieAndHeaders) {
    installOrigin("https://localhost:8443/");
    Cookie cookie = sessionCookie("local");
    cookie.domain = "localhost";
    cookies.cookies = {sessionCookie("production"), cookie};

    call(kBookmarks);

    const auto& request = onlySent();
    EXPECT_EQ(request.url, "https://localhost:8443/api/v1/desktop/bookmarks");
    EXPECT_EQ(header(request.headers, "Origin"), "https://localhost:8443");
    EXPECT_EQ(header(request.headers, "Cookie"), "__Host-lumaform-desktop=local");
}

TEST_F(SessionBackendTest, SendsTheFileNameInAHeaderOfItsOwn) {
    struct Case {
        Content content;
        std::string contentType;
        std::optional<std::string> fileName;
    };
    const Case cases[] = {
        {{"image/png", "Browser reference.png"}, "image/png", "Browser%20reference%2Epng"},
        {{"image/png", "Ürün 1.png"}, "image/png", "Ürün%201%2Epng"},
        // No name, whatever it holds, changes the type or drops itself.
        {{"image/png", "Browser - a;name=b.png"}, "image/png", "Browser%20%2D%20a%3Bname%3Db%2Epng"},
        {{"image/png", ""}, "image/png", ""},
        {{"text/plain; charset=utf-8", std::nullopt}, "text/plain; charset=utf-8", std::nullopt},
        // A type is sent as it is; a name is never read out of it.
        {{"image/png;name=x.png", std::nullopt}, "image/png;name=x.png", std::nullopt},
    };
    cookies.cookies = {sessionCookie()};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.content.type + " " + testCase.content.fileName.value_or("(no name)"));
        call("api/v1/production/resources", "POST", std::string("png"), testCase.content);
        const auto& headers = http.sent.back().headers;
        EXPECT_EQ(header(headers, "Content-Type"), testCase.contentType);
        EXPECT_EQ(header(headers, "X-File-Name"), testCase.fileName);
        EXPECT_EQ(headers.size(), testCase.fileName ? 4u : 3u);
    }
}

TEST(WorkspaceRequestFileName, KeepsLettersMarksAndNumbersOfAnyScript) {
    struct Case {
        std::string name;
        std::string encoded;
    };
    const Case cases[] = {
        {"Shot_01-final (2).png", "Shot%5F01%2Dfinal%20%282%29%2Epng"},
        {"e\xCC\x81t\xC3\xA9", "e\xCC\x81t\xC3\xA9"},                              // combining acute, é
        {"\xE6\x98\xA0\xE7\x94\xBB\xD9\xA3", "\xE6\x98\xA0\xE7\x94\xBB\xD9\xA3"},  // CJK, Arabic-Indic three
        {"\xF0\x9F\x8E\xAC", "%F0%9F%8E%AC"},                                      // clapper board, a symbol
        {"100%", "100%25"},
        {"a/b\\c", "a%2Fb%5Cc"},
        {"\r\n", "%0D%0A"},
        {std::string("a\0b", 3), "a%00b"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(encodeFileName(testCase.name), testCase.encoded);
    }
}

TEST(WorkspaceRequestFileName, EncodesBytesThatAreNotUtf8OneByOne) {
    struct Case {
        std::string name;
        std::string encoded;
    };
    const Case cases[] = {
        {"a\xFF"
         "b",
         "a%FFb"},
        {"\xC3", "%C3"},  // truncated at the end
        {"\xE6\x98"
         "A",
         "%E6%98A"},                      // truncated before a letter
        {"\xED\xA0\x80", "%ED%A0%80"},    // a UTF-16 surrogate
        {"\xC0\xAF", "%C0%AF"},           // overlong "/"
        {"\x80\xC3\xA9", "%80\xC3\xA9"},  // a stray continuation byte before é
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.encoded);
        EXPECT_EQ(encodeFileName(testCase.name), testCase.encoded);
    }
}

TEST_F(SessionBackendTest, ReadsTheAnswer) {
    struct Case {
        int status;
        std::string body;
        std::optional<nlohmann::json> object;
        std::optional<Error> error;
    };
    const std::string failure = "Could not save this reference. Please try again.";
    // Deep enough to overflow the stack of whatever copies or writes the value out.
    const std::string deep = std::string(20000, '[') + std::string(20000, ']');
    const Case cases[] = {
        {200, R"({"resource":{"id":"r1"}})", nlohmann::json{{"resource", {{"id", "r1"}}}}, {}},
        {201, R"({"source":{"status":"ready"}})", nlohmann::json{{"source", {{"status", "ready"}}}}, {}},
        {204, "", nlohmann::json::object(), {}},
        {299, "not json", nlohmann::json::object(), {}},
        {200, "[1,2]", nlohmann::json::object(), {}},
        {200, "\"text\"", nlohmann::json::object(), {}},
        {200, "{\"a\":1} trailing", nlohmann::json::object(), {}},
        // Nested past any real answer: read like text that is not JSON.
        {200, R"({"resource":{"id":"r1","more":)" + deep + "}}", nlohmann::json::object(), {}},
        {500, R"({"error":"Deep.","more":)" + deep + "}", {}, Error{common::ErrorKind::workspaceRequest, 500, failure}},
        {302,
         R"({"error":"Moved elsewhere."})",
         {},
         Error{common::ErrorKind::workspaceRequest, 302, "Moved elsewhere."}},
        {302, "", {}, Error{common::ErrorKind::workspaceRequest, 302, failure}},
        // A blank text is no sentence to show.
        {500, R"({"error":""})", {}, Error{common::ErrorKind::workspaceRequest, 500, failure}},
        {500, R"({"error":" \n"})", {}, Error{common::ErrorKind::workspaceRequest, 500, failure}},
        {404, R"({"error":42})", {}, Error{common::ErrorKind::workspaceRequest, 404, failure}},
        {400, R"(["error"])", {}, Error{common::ErrorKind::workspaceRequest, 400, failure}},
        {413, "<html>Too large</html>", {}, Error{common::ErrorKind::workspaceRequest, 413, failure}},
        {199, "{}", {}, Error{common::ErrorKind::workspaceRequest, 199, failure}},
        {300, "{}", {}, Error{common::ErrorKind::workspaceRequest, 300, failure}},
    };
    cookies.cookies = {sessionCookie()};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::to_string(testCase.status) + " " + testCase.body);
        result.reset();
        answers = 0;
        call(kBookmarks);
        http.answer(testCase.status, testCase.body);
        loop.runPending();
        ASSERT_EQ(answers, 1);
        if (testCase.object) {
            ASSERT_TRUE(result->ok()) << result->error().description;
            EXPECT_EQ(result->value(), *testCase.object);
        } else {
            ASSERT_FALSE(result->ok());
            EXPECT_EQ(result->error(), *testCase.error);
        }
    }
}

TEST_F(SessionBackendTest, RefusesAnAnswerFromAnotherAddress) {
    cookies.cookies = {sessionCookie()};
    for (const std::string url :
         {"https://workspace.vantu.example/api/v1/desktop/bookmarks/", "https://workspace.vantu.example/sign-in",
          "https://other.example/api/v1/desktop/bookmarks"}) {
        SCOPED_TRACE(url);
        result.reset();
        answers = 0;
        call(kBookmarks);
        http.answer(200, R"({"bookmarks":[]})", url);
        expectError(URLError::badServerResponse());
    }
}

TEST_F(SessionBackendTest, PassesTransferFailuresThroughUnchanged) {
    cookies.cookies = {sessionCookie()};
    for (const Error& failure : {URLError::timedOut(), URLError::cancelled(),
                                 Error{common::ErrorKind::cannotConnect, 0, "Could not connect to the server."}}) {
        SCOPED_TRACE(failure.description);
        result.reset();
        answers = 0;
        call(kBookmarks);
        http.answer(common::Result<platform::HttpResponse>(failure));
        expectError(failure);
    }
}

TEST_F(SessionBackendTest, NamesALimitForEveryAnswerGenerousForRealOnes) {
    cookies.cookies = {sessionCookie()};
    call("api/v1/production/resources", "POST", "png");
    call("api/v1/production/web-sources", "POST", "{}");
    call(kBookmarks);
    ASSERT_EQ(http.sent.size(), 3u);
    // A record is a few hundred bytes, a bookmark about two hundred: the limits hold thousands.
    EXPECT_EQ(http.sent[0].maxResponseBytes, Backend::largestRecordAnswer);
    EXPECT_EQ(http.sent[1].maxResponseBytes, Backend::largestRecordAnswer);
    EXPECT_EQ(http.sent[2].maxResponseBytes, Backend::largestBookmarksAnswer);
    EXPECT_GE(Backend::largestRecordAnswer, 256u * 1024);
    EXPECT_GE(Backend::largestBookmarksAnswer, 40000u * 256);
}

TEST_F(SessionBackendTest, OnlyTheBookmarksRequestsGoOverAConnectionKeptOpen) {
    cookies.cookies = {sessionCookie()};
    // A bookmark is put by its address and removed by its identifier; an upload sent twice may be
    // kept twice, so it never meets a connection the server may be closing.
    const struct {
        const char* path;
        const char* method;
        bool repeatable;
    } cases[] = {
        {"api/v1/production/resources", "POST", false},
        {"api/v1/production/web-sources", "POST", false},
        {kBookmarks, "GET", true},
        {kBookmarks, "POST", true},
        {kBookmarks, "DELETE", true},
    };
    for (const auto& each : cases) call(each.path, each.method, "{}");
    ASSERT_EQ(http.sent.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string(cases[i].path) + " " + cases[i].method);
        EXPECT_EQ(http.sent[i].repeatable, cases[i].repeatable);
    }
}

TEST_F(SessionBackendTest, AnAnswerPastTheLimitIsOneThatCouldNotBeUsed) {
    cookies.cookies = {sessionCookie()};
    for (const std::string path : {"api/v1/production/resources", "api/v1/production/web-sources", kBookmarks}) {
        SCOPED_TRACE(path);
        result.reset();
        answers = 0;
        call(path, "POST", "{}");
        http.answer(common::Result<platform::HttpResponse>(URLError::answerTooLarge()));
        expectError(URLError::badServerResponse());
    }
    // At the limit exactly, the answer is read as any other.
    result.reset();
    answers = 0;
    call(kBookmarks);
    const std::string list = R"({"bookmarks":[]})";
    http.answer(200, list + std::string(Backend::largestBookmarksAnswer - list.size(), ' '));
    loop.runPending();
    ASSERT_EQ(answers, 1);
    ASSERT_TRUE(result->ok());
    EXPECT_EQ(result->value(), nlohmann::json({{"bookmarks", nlohmann::json::array()}}));
}

}  // namespace
}  // namespace vantu::workspace
