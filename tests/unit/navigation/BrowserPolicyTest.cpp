#include "navigation/BrowserPolicy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/Configuration.h"

namespace vantu::navigation {
namespace {

using nlohmann::json;
using std::string_literals::operator""s;

constexpr const char* kOrigin = "https://workspace.vantu.example/";
constexpr const char* kSearch = "https://search.vantu.example/search?q=";

common::Configuration configurationWith(std::string origin, std::string searchEndpoint) {
    common::Configuration config;
    config.workspaceOrigin = std::move(origin);
    config.authenticationHosts = {"auth.signin.example"};
    config.searchEndpoint = std::move(searchEndpoint);
    return config;
}

void install(std::string origin, std::string searchEndpoint = "https://search.vantu.example/search") {
    auto problem = common::installConfiguration(configurationWith(std::move(origin), std::move(searchEndpoint)));
    ASSERT_FALSE(problem.has_value()) << *problem;
}

std::string repeat(const std::string& unit, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += unit;
    return text;
}

class BrowserPolicyTest : public ::testing::Test {
protected:
    void SetUp() override { install(kOrigin); }
};

// allows

struct AllowsCase {
    std::string url;
    bool allowed;
};

class AllowsTest : public BrowserPolicyTest, public ::testing::WithParamInterface<AllowsCase> {};

TEST_P(AllowsTest, JudgesSchemeHostAndUserInformation) {
    EXPECT_EQ(BrowserPolicy::allows(GetParam().url), GetParam().allowed) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, AllowsTest,
    ::testing::Values(AllowsCase{"https://example.com/", true}, AllowsCase{"http://example.com", true},
                      AllowsCase{"HTTPS://Example.COM/Path", true}, AllowsCase{"hTtP://example.com/", true},
                      AllowsCase{"https://example.com:8443/a?b=c#d", true}, AllowsCase{"http://192.168.0.1/", true},
                      AllowsCase{"http://[::1]:8080/", true}, AllowsCase{"http://localhost/", true},
                      AllowsCase{"ftp://example.com/", false}, AllowsCase{"javascript:alert(1)", false},
                      AllowsCase{"about:blank", false}, AllowsCase{"file:///etc/passwd", false},
                      AllowsCase{"example.com", false}, AllowsCase{"//example.com/", false},
                      AllowsCase{"https:example.com", false}, AllowsCase{"https:///path", false},
                      AllowsCase{"http://:80/", false}, AllowsCase{"https://user@example.com/", false},
                      AllowsCase{"https://user:secret@example.com/", false},
                      AllowsCase{"https://:secret@example.com/", false}, AllowsCase{"https://@example.com/", false},
                      AllowsCase{"", false}, AllowsCase{"https://exa mple.com/", false},
                      AllowsCase{"https://example.com/\xff", false}));

// address

struct AddressCase {
    std::string typed;
    std::optional<std::string> expected;
};

class AddressTest : public BrowserPolicyTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(AddressTest, TurnsTypedTextIntoAnAddress) {
    EXPECT_EQ(BrowserPolicy::address(GetParam().typed), GetParam().expected) << GetParam().typed;
}

INSTANTIATE_TEST_SUITE_P(WebAddresses, AddressTest,
                         ::testing::Values(
                             // Trimmed at both ends with the full white-space-and-newline set, otherwise as typed.
                             AddressCase{"  https://example.com/a?b=c  ", "https://example.com/a?b=c"},
                             AddressCase{"\u3000https://example.com/\n", "https://example.com/"},
                             AddressCase{"\thttps://example.com/\r\n", "https://example.com/"},
                             AddressCase{"\u0085\u00a0https://example.com/\u2028\u2029", "https://example.com/"},
                             AddressCase{"HTTPS://Example.com/Path", "HTTPS://Example.com/Path"},
                             AddressCase{"http://localhost:8080/", "http://localhost:8080/"},
                             // Dotted text without a scheme or a space loads behind "https://".
                             AddressCase{"example.com", "https://example.com"},
                             AddressCase{"example.com/path", "https://example.com/path"},
                             AddressCase{" example.com/path?q=1#top\n", "https://example.com/path?q=1#top"},
                             AddressCase{"192.168.1.10", "https://192.168.1.10"}));

INSTANTIATE_TEST_SUITE_P(
    Searches, AddressTest,
    ::testing::Values(AddressCase{"localhost", kSearch + "localhost"s}, AddressCase{"a b.com", kSearch + "a%20b.com"s},
                      AddressCase{"  open example.com ", kSearch + "open%20example.com"s},
                      AddressCase{"a&b c", kSearch + "a%26b%20c"s},
                      AddressCase{"c++ = fun?#", kSearch + "c%2B%2B%20%3D%20fun%3F%23"s},
                      AddressCase{"caf\u00e9 \u6771\u4eac", kSearch + "caf%C3%A9%20%E6%9D%B1%E4%BA%AC"s},
                      // Refused behind "https://" because of the user information, so searched.
                      AddressCase{"user@example.com", kSearch + "user%40example.com"s},
                      AddressCase{"100%", kSearch + "100%25"s}));

INSTANTIATE_TEST_SUITE_P(
    SchemesNeverSearch, AddressTest,
    ::testing::Values(AddressCase{"ftp://example.com/file", std::nullopt},
                      AddressCase{"mailto:someone@example.com", std::nullopt},
                      AddressCase{"javascript:alert(document.cookie)", std::nullopt},
                      AddressCase{"JavaScript:alert(1)", std::nullopt}, AddressCase{"about:blank", std::nullopt},
                      AddressCase{"file:///etc/hosts", std::nullopt}, AddressCase{"localhost:8080", std::nullopt},
                      AddressCase{"example.com:8080/path", std::nullopt},
                      AddressCase{"https://user:secret@example.com/", std::nullopt},
                      AddressCase{"https:example.com", std::nullopt}, AddressCase{"https:///path", std::nullopt}));

INSTANTIATE_TEST_SUITE_P(
    Unusable, AddressTest,
    ::testing::Values(AddressCase{"", std::nullopt}, AddressCase{" \t\r\n\u3000\u2003\u0085", std::nullopt},
                      AddressCase{"exam\tple.com", std::nullopt}, AddressCase{"a\nb", std::nullopt},
                      AddressCase{"a\u0085b", std::nullopt}, AddressCase{"example\u200b.com", std::nullopt},
                      AddressCase{"\u200dexample.com", std::nullopt}, AddressCase{"search phrase\u200d", std::nullopt},
                      AddressCase{"\ufeffexample.com", std::nullopt},
                      AddressCase{"a\x7f"
                                  "b",
                                  std::nullopt},
                      AddressCase{"a\0b"s, std::nullopt},
                      // Not UTF-8: a truncated sequence, an encoded surrogate, an overlong form.
                      AddressCase{"caf\xc3", std::nullopt}, AddressCase{"a\xed\xa0\x80.com", std::nullopt},
                      AddressCase{"\xc0\xaf.com", std::nullopt}, AddressCase{"\xff\xfe", std::nullopt}));

TEST_F(BrowserPolicyTest, TypedTextLimitCountsUserPerceivedCharacters) {
    struct Case {
        std::string unit;
        size_t times;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"a", 4096, true},
        {"a", 4097, false},
        {"e\u0301", 4096, true},  // a letter and a combining accent: one character
        {"e\u0301", 4097, false},
        {"\U0001F1EB\U0001F1F7", 4096, true},  // a flag: two regional indicators
        {"\U0001F1EB\U0001F1F7", 4097, false},
        {"\U0001F44D\U0001F3FD", 4096, true},  // an emoji with a skin-tone modifier
        {"\U0001F44D\U0001F3FD", 4097, false},
        {"\u00e9", 4096, true},
        {"\u00e9", 4097, false},
    };
    for (const auto& c : cases) {
        const std::string text = repeat(c.unit, c.times);
        const auto answer = BrowserPolicy::address(text);
        EXPECT_EQ(answer.has_value(), c.accepted) << c.unit << " x " << c.times;
        if (answer) {
            EXPECT_EQ(answer->rfind(kSearch, 0), 0u) << *answer;
        }
    }
}

TEST_F(BrowserPolicyTest, TypedTextLimitAppliesAfterTrimmingAndToAddresses) {
    const std::string host = "example.com/";
    const std::string path = repeat("p", 4096 - host.size());
    EXPECT_EQ(BrowserPolicy::address("  \n" + host + path + "\u3000\t"), "https://" + host + path);
    EXPECT_EQ(BrowserPolicy::address(host + path + "p"), std::nullopt);
}

TEST_F(BrowserPolicyTest, HugeTextGetsNoAnswer) {
    EXPECT_EQ(BrowserPolicy::address(repeat("a", 1 << 20)), std::nullopt);
    EXPECT_EQ(BrowserPolicy::address(repeat("e\u0301", 1 << 18)), std::nullopt);
}

TEST_F(BrowserPolicyTest, SearchReplacesTheEndpointsQueryAndKeepsTheRest) {
    install(kOrigin, "https://find.example:8443/results?source=vantu&q=old#top");
    EXPECT_EQ(BrowserPolicy::address("a&b c"), "https://find.example:8443/results?q=a%26b%20c#top");
}

TEST_F(BrowserPolicyTest, UnusableSearchEndpointAnswersNothingForSearches) {
    install(kOrigin, "not a url");
    EXPECT_EQ(BrowserPolicy::address("a phrase"), std::nullopt);
    EXPECT_EQ(BrowserPolicy::address("example.com"), "https://example.com");
}

// agentNavigation

constexpr const char* kRequestId = "123e4567-e89b-42d3-a456-426614174000";

json proposal() {
    return {{"requestId", kRequestId},
            {"url", "https://example.com/films?id=42#still"},
            {"title", "Opening shot"},
            {"reason", "A reference for the lighting of the first scene."}};
}

json with(const std::string& key, json value) {
    json p = proposal();
    p[key] = std::move(value);
    return p;
}

TEST_F(BrowserPolicyTest, AcceptsAWellFormedProposalAsReceived) {
    const auto navigation = BrowserPolicy::agentNavigation(proposal());
    ASSERT_TRUE(navigation.has_value());
    EXPECT_EQ(*navigation,
              (BrowserPolicy::AgentNavigation{kRequestId, "https://example.com/films?id=42#still", "Opening shot",
                                              "A reference for the lighting of the first scene."}));

    // Titles and reasons keep their blanks; only the ASCII control range is refused in them.
    const auto padded = BrowserPolicy::agentNavigation(with("title", "  Shot \u200b\u0085 "));
    ASSERT_TRUE(padded.has_value());
    EXPECT_EQ(padded->title, "  Shot \u200b\u0085 ");
}

TEST_F(BrowserPolicyTest, RejectsAProposalWithoutExactlyTheFourKeys) {
    json extra = proposal();
    extra["source"] = "agent";
    json missing = proposal();
    missing.erase("reason");
    json misspelled = proposal();
    misspelled.erase("requestId");
    misspelled["requestID"] = kRequestId;

    for (const json& p : {extra, missing, misspelled, json::object(), json::array({proposal()}), json(nullptr),
                          json("requestId"), json(42)})
        EXPECT_EQ(BrowserPolicy::agentNavigation(p), std::nullopt) << p.dump();
}

struct FieldCase {
    std::string key;
    json value;
    bool accepted;
};

class AgentFieldTest : public BrowserPolicyTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(AgentFieldTest, JudgesEachField) {
    const auto& c = GetParam();
    const auto navigation = BrowserPolicy::agentNavigation(with(c.key, c.value));
    EXPECT_EQ(navigation.has_value(), c.accepted) << c.key << " = " << c.value.dump(-1, ' ', true);
}

INSTANTIATE_TEST_SUITE_P(RequestId, AgentFieldTest,
                         ::testing::Values(FieldCase{"requestId", "00000000-0000-0000-0000-000000000000", true},
                                           FieldCase{"requestId", "123E4567-E89B-42D3-A456-426614174000", false},
                                           FieldCase{"requestId", "123e4567-e89b-42d3-a456-42661417400A", false},
                                           FieldCase{"requestId", "{123e4567-e89b-42d3-a456-426614174000}", false},
                                           FieldCase{"requestId", "123e4567e89b42d3a456426614174000", false},
                                           FieldCase{"requestId", "123e4567-e89b-42d3-a456-42661417400", false},
                                           FieldCase{"requestId", " 123e4567-e89b-42d3-a456-426614174000", false},
                                           FieldCase{"requestId", "123e4567-e89b-42d3-a456-42661417400g", false},
                                           FieldCase{"requestId", "123e4567-e89b-42d3-a4560426614174000-", false},
                                           FieldCase{"requestId", 42, false}, FieldCase{"requestId", nullptr, false},
                                           FieldCase{"requestId", json::array({kRequestId}), false}));

INSTANTIATE_TEST_SUITE_P(
    Url, AgentFieldTest,
    ::testing::Values(
        FieldCase{"url", "http://example.com", true}, FieldCase{"url", "https://example.com:8443/a/b?c=d", true},
        FieldCase{"url", "HTTPS://EXAMPLE.COM/", true}, FieldCase{"url", "https://example.com/a b", false},
        FieldCase{"url", " https://example.com/", false}, FieldCase{"url", "https://example.com/\t", false},
        FieldCase{"url", "https://example.com/\x7f", false},
        FieldCase{"url", "https://user:secret@example.com/", false}, FieldCase{"url", "ftp://example.com/", false},
        FieldCase{"url", "example.com", false}, FieldCase{"url", "//example.com/", false}, FieldCase{"url", "", false},
        // Text a parser would have to encode or complete is not the URL as written.
        FieldCase{"url", "https://example.com/caf\u00e9", false}, FieldCase{"url", "https://example.com/a|b", false},
        FieldCase{"url", "https://example.com/%zz", false}, FieldCase{"url", "https://exa\u0301mple.com/", false},
        FieldCase{"url", 42, false}, FieldCase{"url", true, false},
        FieldCase{"url", json::object({{"href", "https://a.b/"}}), false}));

INSTANTIATE_TEST_SUITE_P(
    TitleAndReason, AgentFieldTest,
    ::testing::Values(FieldCase{"title", "", false}, FieldCase{"title", "   ", false},
                      FieldCase{"title", "\u3000\u00a0", false}, FieldCase{"title", "Line\nbreak", false},
                      FieldCase{"title", "Tab\tinside", false}, FieldCase{"title", "Delete\x7f", false},
                      FieldCase{"title", "Nul\0inside"s, false}, FieldCase{"title", 7, false},
                      FieldCase{"title", nullptr, false}, FieldCase{"title", json::array({"Shot"}), false},
                      FieldCase{"reason", "", false}, FieldCase{"reason", " \u2003 ", false},
                      FieldCase{"reason", "Two\r\nlines", false}, FieldCase{"reason", false, false},
                      FieldCase{"reason", 1.5, false}));

TEST_F(BrowserPolicyTest, AgentLimitsCountUTF16CodeUnits) {
    const std::string emoji = "\U0001F3AC";  // outside the Basic Multilingual Plane: two code units
    const std::string host = "https://example.com/";
    struct Case {
        std::string key;
        std::string value;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"title", repeat("a", 120), true},
        {"title", repeat("a", 121), false},
        {"title", repeat(emoji, 60), true},
        {"title", repeat("a", 119) + emoji, false},
        {"title", repeat("\u6771", 120), true},  // three UTF-8 bytes, one code unit
        {"title", repeat("\u6771", 121), false},
        {"reason", repeat("r", 500), true},
        {"reason", repeat("r", 501), false},
        {"reason", repeat(emoji, 250), true},
        {"reason", repeat(emoji, 250) + "r", false},
        {"url", host + repeat("p", 2048 - host.size()), true},
        {"url", host + repeat("p", 2049 - host.size()), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowserPolicy::agentNavigation(with(c.key, c.value)).has_value(), c.accepted)
            << c.key << " of " << c.value.size() << " bytes";
}

TEST_F(BrowserPolicyTest, AgentTextThatIsNotUTF8IsRejected) {
    for (const char* key : {"title", "reason", "url", "requestId"})
        EXPECT_EQ(BrowserPolicy::agentNavigation(with(key, "caf\xc3")), std::nullopt) << key;
}

// trustedBridge

struct BridgeCase {
    std::string host;
    std::string scheme;
    int port;
    bool mainFrame;
    bool trusted;
};

void PrintTo(const BridgeCase& c, std::ostream* out) {
    *out << c.scheme << "://" << c.host << ":" << c.port << (c.mainFrame ? " main" : " sub");
}

class TrustedBridgeTest : public BrowserPolicyTest, public ::testing::WithParamInterface<BridgeCase> {};

TEST_P(TrustedBridgeTest, TrustsOnlyTheProductionMainFrame) {
    const auto& c = GetParam();
    EXPECT_EQ(BrowserPolicy::trustedBridge(c.host, c.scheme, c.port, c.mainFrame), c.trusted);
}

INSTANTIATE_TEST_SUITE_P(DefaultOrigin, TrustedBridgeTest,
                         ::testing::Values(BridgeCase{"workspace.vantu.example", "https", 0, true, true},
                                           BridgeCase{"workspace.vantu.example", "https", 443, true, true},
                                           BridgeCase{"workspace.vantu.example", "https", 0, false, false},
                                           BridgeCase{"workspace.vantu.example", "https", 443, false, false},
                                           BridgeCase{"workspace.vantu.example", "http", 0, true, false},
                                           BridgeCase{"workspace.vantu.example", "HTTPS", 0, true, false},
                                           BridgeCase{"workspace.vantu.example", "", 0, true, false},
                                           BridgeCase{"Workspace.Vantu.example", "https", 0, true, false},
                                           BridgeCase{"workspace.vantu.example.", "https", 0, true, false},
                                           BridgeCase{"evil.workspace.vantu.example", "https", 0, true, false},
                                           BridgeCase{"vantu.example", "https", 0, true, false},
                                           BridgeCase{"", "https", 0, true, false},
                                           BridgeCase{"workspace.vantu.example", "https", 8443, true, false},
                                           BridgeCase{"workspace.vantu.example", "https", 80, true, false},
                                           BridgeCase{"workspace.vantu.example", "https", -1, true, false}));

TEST_F(BrowserPolicyTest, BridgeOnADevelopmentOriginTrustsItsExplicitPortOnly) {
    install("https://workspace.vantu.example:8443/");
    EXPECT_TRUE(BrowserPolicy::trustedBridge("workspace.vantu.example", "https", 8443, true));
    EXPECT_FALSE(BrowserPolicy::trustedBridge("workspace.vantu.example", "https", 8443, false));
    EXPECT_FALSE(BrowserPolicy::trustedBridge("workspace.vantu.example", "https", 0, true));
    EXPECT_FALSE(BrowserPolicy::trustedBridge("workspace.vantu.example", "https", 443, true));
    EXPECT_FALSE(BrowserPolicy::trustedBridge("workspace.vantu.example", "http", 8443, true));
}

}  // namespace
}  // namespace vantu::navigation
