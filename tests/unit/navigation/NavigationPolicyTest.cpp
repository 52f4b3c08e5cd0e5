#include "navigation/NavigationPolicy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "NavigationTestConfig.h"

namespace vantu::navigation {
namespace {

using test::installTestConfiguration;
using D = NavigationDestination;

class NavigationPolicyTest : public test::PolicyTest {};

const std::string kOrigin = "https://workspace.vantu.example";

struct DestinationCase {
    std::string url;
    bool userInitiated;
    D expected;
};

void expectDestinations(const std::vector<DestinationCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + (c.userInitiated ? " (click)" : " (script)"));
        EXPECT_STREQ(toString(NavigationPolicy::destination(c.url, c.userInitiated)), toString(c.expected));
    }
}

TEST_F(NavigationPolicyTest, AboutBlankStaysInsideEitherWay) {
    expectDestinations({
        {"about:blank", true, D::insideApp},
        {"about:blank", false, D::insideApp},
        {"about:blank#top", true, D::blocked},
        {"ABOUT:blank", false, D::blocked},
    });
}

TEST_F(NavigationPolicyTest, BlobAddressesAreUnwrappedOnlyForProduction) {
    expectDestinations({
        {"blob:" + kOrigin + "/3f2a7c1e-5d6b-4c1a-9e2f-0a1b2c3d4e5f", false, D::insideApp},
        {"blob:" + kOrigin + ":443/3f2a7c1e", false, D::insideApp},
        {"blob:https://elsewhere.example/3f2a7c1e", true, D::blocked},
        {"blob:https://elsewhere.example/3f2a7c1e", false, D::blocked},
        {"blob:" + kOrigin + ":8443/3f2a7c1e", true, D::blocked},
        {"blob:http://workspace.vantu.example/3f2a7c1e", true, D::blocked},
        {"BLOB:" + kOrigin + "/3f2a7c1e", true, D::blocked},
        {"Blob:" + kOrigin + "/3f2a7c1e", false, D::blocked},
        {"blob:", true, D::blocked},
        {"blob:null/3f2a7c1e", true, D::blocked},
    });
}

TEST_F(NavigationPolicyTest, MailAndTelephoneNeedAClickInAnyLetterCase) {
    expectDestinations({
        {"mailto:someone@example.com", true, D::systemBrowser},
        {"mailto:someone@example.com", false, D::blocked},
        {"MAILTO:someone@example.com", true, D::systemBrowser},
        {"MailTo:someone@example.com?subject=Hi", false, D::blocked},
        {"tel:+15551234567", true, D::systemBrowser},
        {"TEL:+15551234567", true, D::systemBrowser},
        {"tel:+15551234567", false, D::blocked},
        {"sms:+15551234567", true, D::blocked},
    });
}

TEST_F(NavigationPolicyTest, OnlyHttpsIsEverLoadedOrHandedOn) {
    expectDestinations({
        {"http://workspace.vantu.example/", true, D::blocked},
        {"http://workspace.vantu.example/studio", false, D::blocked},
        {"http://elsewhere.example/", true, D::blocked},
        {"http://auth.signin.example/authorize", true, D::blocked},
        {"ftp://files.example/archive.zip", true, D::blocked},
        {"javascript:alert(1)", true, D::blocked},
        {"data:text/html,<p>hi</p>", true, D::blocked},
        {"file:///etc/passwd", true, D::blocked},
        {"/studio", true, D::blocked},
        {"//workspace.vantu.example/studio", true, D::blocked},
        {"", true, D::blocked},
    });
}

TEST_F(NavigationPolicyTest, UserInfoIsRefused) {
    expectDestinations({
        {"https://user@workspace.vantu.example/", false, D::blocked},
        {"https://user@workspace.vantu.example/studio", true, D::blocked},
        {"https://user:secret@workspace.vantu.example/", true, D::blocked},
        {"https://:secret@workspace.vantu.example/", true, D::blocked},
        {"https://user@elsewhere.example/", true, D::blocked},
        {"https://user@auth.signin.example/", true, D::blocked},
    });
}

TEST_F(NavigationPolicyTest, ProductionHostAndPort) {
    expectDestinations({
        {kOrigin + "/", false, D::insideApp},
        {kOrigin + "/studio?project=42#canvas", false, D::insideApp},
        {kOrigin, false, D::insideApp},
        {kOrigin + ":443/studio", false, D::insideApp},
        {"HTTPS://WORKSPACE.Vantu.Example/studio", false, D::insideApp},
        {kOrigin + ":8443/studio", true, D::systemBrowser},
        {kOrigin + ":8443/studio", false, D::blocked},
        {kOrigin + ":80/studio", false, D::blocked},
        {"https://workspace.vantu.example.evil.example/", false, D::blocked},
        {"https://evil.example/workspace.vantu.example/", false, D::blocked},
        {"https://vantu.example/", true, D::systemBrowser},
    });
}

TEST_F(NavigationPolicyTest, ProductionPathsThatLeaveTheApp) {
    expectDestinations({
        {kOrigin + "/pricing", true, D::systemBrowser},
        {kOrigin + "/pricing", false, D::blocked},
        {kOrigin + "/pricing/", true, D::systemBrowser},
        {kOrigin + "/pricing?plan=pro#annual", true, D::systemBrowser},
        {kOrigin + "/pric%69ng", true, D::systemBrowser},
        {kOrigin + "/billing", true, D::systemBrowser},
        {kOrigin + "/developers", false, D::blocked},
        {kOrigin + "/download/mac", true, D::systemBrowser},
        {kOrigin + "/download%2Fmac", true, D::systemBrowser},
        // Comparisons are exact: these stay in the workspace.
        {kOrigin + "/Pricing", true, D::insideApp},
        {kOrigin + "/pricing/annual", true, D::insideApp},
        {kOrigin + "/download", true, D::insideApp},
    });
}

TEST_F(NavigationPolicyTest, ProductionSignInPathsStartSignIn) {
    expectDestinations({
        {kOrigin + "/sign-up", true, D::authentication},
        {kOrigin + "/sign-up", false, D::authentication},
        {kOrigin + "/sign-in", false, D::authentication},
        {kOrigin + "/sign-in?next=%2Fstudio", true, D::authentication},
        {kOrigin + "/signin-with-chatgpt", true, D::authentication},
        {kOrigin + ":443/sign-in", false, D::authentication},
        {kOrigin + ":8443/sign-in", false, D::blocked},
        {kOrigin + "/sign-out", false, D::insideApp},
        {kOrigin + "/Sign-In", false, D::insideApp},
    });
}

TEST_F(NavigationPolicyTest, AuthenticationHostsOnTheDefaultPortOnly) {
    expectDestinations({
        {"https://auth.signin.example/authorize?client_id=x", false, D::authentication},
        {"https://login.signin.example/", true, D::authentication},
        {"https://accounts.signin.example:443/u/login", false, D::authentication},
        {"https://id.signin.example", false, D::authentication},
        {"https://AUTH.SignIn.Example/authorize", false, D::authentication},
        {"https://auth.signin.example:8443/authorize", true, D::systemBrowser},
        {"https://auth.signin.example:8443/authorize", false, D::blocked},
        {"https://signin.example/", false, D::blocked},
        {"https://other.signin.example/", true, D::systemBrowser},
    });
}

TEST_F(NavigationPolicyTest, OutsideHttpsPagesNeedAClick) {
    expectDestinations({
        {"https://elsewhere.example/article?id=7#part", true, D::systemBrowser},
        {"https://elsewhere.example/article?id=7#part", false, D::blocked},
        {"https://[2001:db8::1]/", true, D::systemBrowser},
        {"https:///studio", true, D::systemBrowser},
        {"https:///studio", false, D::blocked},
    });
}

TEST_F(NavigationPolicyTest, EngineSerialisedAddressesAreStillRead) {
    // The web engine leaves characters raw that a strict URI grammar refuses.
    expectDestinations({
        {kOrigin + "/studio?layout=a|b&tags=[1,2]", false, D::insideApp},
        {kOrigin + "/studio?q=100%", false, D::insideApp},
        {kOrigin + "/studio#a#b", false, D::insideApp},
        {kOrigin + "/pricing?x=^", true, D::systemBrowser},
        {kOrigin + "/\xC3\xA9t\xC3\xA9", false, D::insideApp},
        {kOrigin + "/\xFF\xFE", false, D::insideApp},
        {"https://[::1]/", false, D::blocked},
        {"https://workspace.vantu.example\\@evil.example/", true, D::blocked},
    });
}

TEST_F(NavigationPolicyTest, IsProductionFollowsTheSameRules) {
    struct Case {
        std::string url;
        bool expected;
    };
    const std::vector<Case> cases = {
        {kOrigin + "/", true},
        {kOrigin + ":443/x", true},
        {"HTTPS://Workspace.Vantu.Example/", true},
        {kOrigin + ":8443/", false},
        {"http://workspace.vantu.example/", false},
        {"https://user@workspace.vantu.example/", false},
        {"blob:" + kOrigin + "/x", false},
        {"https:///", false},
        {"workspace.vantu.example/", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(NavigationPolicy::isProduction(c.url), c.expected);
    }
}

TEST_F(NavigationPolicyTest, DesktopRedirects) {
    struct Case {
        std::string url;
        std::optional<std::string> expected;
    };
    const std::optional<std::string> none;
    const std::vector<Case> cases = {
        {kOrigin + "/", kOrigin + "/desktop"},
        {kOrigin + "/?ref=mail#top", kOrigin + "/desktop"},
        {kOrigin + ":443/", kOrigin + "/desktop"},
        {"https://Workspace.Vantu.Example/", kOrigin + "/desktop"},
        {kOrigin, none},
        {kOrigin + "/desktop", none},
        {kOrigin + "/studio", none},
        {kOrigin + ":8443/", none},
        {"http://workspace.vantu.example/", none},
        {"https://user@workspace.vantu.example/", none},
        {"https://elsewhere.example/", none},
        {"https://elsewhere.example/sign-out", none},

        {kOrigin + "/sign-out", kOrigin + "/sign-out?surface=desktop"},
        {kOrigin + "/sign-out?", kOrigin + "/sign-out?surface=desktop"},
        {kOrigin + "/sign-out?surface=desktop", none},
        {kOrigin + "/sign-out?next=%2Fstudio&surface=desktop", none},
        {kOrigin + "/sign-out?surface=desk%74op", none},
        {kOrigin + "/sign-out?surface=web&next=%2Fstudio", kOrigin + "/sign-out?next=%2Fstudio&surface=desktop"},
        {kOrigin + "/sign-out?a=1&surface=web&b&surface&c=x+y#bye",
         kOrigin + "/sign-out?a=1&b&c=x+y&surface=desktop#bye"},
        {kOrigin + "/sign-out?surface=Desktop", kOrigin + "/sign-out?surface=desktop"},
        {kOrigin + "/sign-out?sur%66ace=web&Surface=x", kOrigin + "/sign-out?Surface=x&surface=desktop"},
        {kOrigin + "/sign-out?a&&b", kOrigin + "/sign-out?a&&b&surface=desktop"},
        {kOrigin + ":443/sign-out#x", kOrigin + ":443/sign-out?surface=desktop#x"},
        {kOrigin + "/sign-out/", kOrigin + "/sign-out/?surface=desktop"},
        {kOrigin + "/Sign-Out", none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(NavigationPolicy::desktopRedirect(c.url), c.expected);
    }
}

TEST_F(NavigationPolicyTest, RedirectedSignOutIsNotRedirectedAgain) {
    auto first = NavigationPolicy::desktopRedirect(kOrigin + "/sign-out?surface=web&x=1");
    ASSERT_TRUE(first.has_value());
    EXPECT_STREQ(toString(NavigationPolicy::destination(*first, false)), "insideApp");
    EXPECT_EQ(NavigationPolicy::desktopRedirect(*first), std::nullopt);
}

TEST_F(NavigationPolicyTest, WhatAnEmbeddedFrameMayRequest) {
    struct Case {
        std::string url;
        bool allowed;
    };
    const std::vector<Case> cases = {
        // What would replace the workspace, end the session or start sign-in.
        {kOrigin + "/", false},
        {kOrigin, false},
        {kOrigin + "/?ref=frame", false},
        {"https://WORKSPACE.vantu.example:443/", false},
        {kOrigin + "/sign-out", false},
        {kOrigin + "/sign-out?surface=desktop", false},
        {kOrigin + "/sign-out/", false},
        {kOrigin + "/%73ign-out", false},
        {kOrigin + "/sign-in", false},
        {kOrigin + "/sign-up?next=%2Fstudio", false},
        {kOrigin + "/signin-with-chatgpt", false},
        {"https://auth.signin.example/authorize", false},
        // Everything else is the main frame's and the response stage's business.
        {kOrigin + "/desktop", true},
        {kOrigin + "/studio", true},
        {kOrigin + "/frame/same", true},
        {kOrigin + "/pricing", true},
        {kOrigin + "/Sign-Out", true},
        {kOrigin + ":8443/", true},
        {"https://elsewhere.example/", true},
        {"https://elsewhere.example/sign-out", true},
        {"http://workspace.vantu.example/sign-out", true},
        {"about:blank", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(NavigationPolicy::subframeMayRequest(c.url), c.allowed);
    }
}

TEST_F(NavigationPolicyTest, LandingAddress) {
    EXPECT_EQ(NavigationPolicy::productionURL(), kOrigin + "/");
    EXPECT_EQ(NavigationPolicy::productionPort(), 443);
    EXPECT_EQ(NavigationPolicy::landingURL(), kOrigin + "/desktop");
}

const std::string kId16 = "abcdefghijklmnop";
const std::string kId15 = kId16.substr(0, 15);
const std::string kId100 = std::string(49, 'a') + "_" + std::string(49, 'Z') + "-";
const std::string kId101 = kId100 + "9";

TEST_F(NavigationPolicyTest, EditorWindowAddresses) {
    struct Case {
        std::string url;
        bool expected;
    };
    const std::string editor = kOrigin + "/editor";
    const std::vector<Case> cases = {
        {editor + "?id=" + kId16 + "&version=1", true},
        {editor + "?version=1&id=" + kId16, true},
        {editor + "?id=AZaz09_-AZaz09_-&version=42", true},
        {editor + "?id=" + kId100 + "&version=1", true},
        {editor + "?id=" + kId15 + "&version=1", false},
        {editor + "?id=" + kId101 + "&version=1", false},
        {editor + "?id=" + kId16 + "&version=1000000", true},
        {editor + "?id=" + kId16 + "&version=999999", true},
        {editor + "?id=" + kId16 + "&version=1000001", false},
        {editor + "?id=" + kId16 + "&version=9999999", false},
        {editor + "?id=" + kId16 + "&version=10000000", false},
        {editor + "?id=" + kId16 + "&version=0", false},
        {editor + "?id=" + kId16 + "&version=01", false},
        {editor + "?id=" + kId16 + "&version=-1", false},
        {editor + "?id=" + kId16 + "&version=1.0", false},
        {editor + "?id=" + kId16 + "&version=+1", false},
        {editor + "?id=" + kId16 + "&version=", false},
        {editor + "?id=" + kId16 + "&version", false},
        {editor + "?id&version=1", false},
        {editor + "?id=&version=1", false},
        {editor + "?id=" + kId16 + "&version=1&extra=1", false},
        {editor + "?id=" + kId16 + "&version=1&", false},
        {editor + "?id=" + kId16 + "&id=" + kId16, false},
        {editor + "?id=" + kId16 + "&version=1&id=" + kId16, false},
        {editor + "?id=" + kId16 + "&version=1#", false},
        {editor + "?id=" + kId16 + "&version=1#timeline", false},
        {editor + "?ID=" + kId16 + "&version=1", false},
        {editor + "?id=" + kId16 + "&Version=1", false},
        {editor, false},
        {editor + "?", false},
        // Values are read percent-decoded.
        {editor + "?id=%61bcdefghijklmnop&version=%31", true},
        {editor + "?%69d=" + kId16 + "&version=1", true},
        {editor + "?id=abcdefghijklmno%2E&version=1", false},
        {editor + "?id=abcdefghijklmno%00&version=1", false},
        {editor + "?id=abcdefgh+ijklmnop&version=1", false},
        {editor + "/?id=" + kId16 + "&version=1", true},
        {kOrigin + "/Editor?id=" + kId16 + "&version=1", false},
        {kOrigin + "/editor/x?id=" + kId16 + "&version=1", false},
        {kOrigin + ":443/editor?id=" + kId16 + "&version=1", true},
        {kOrigin + ":8443/editor?id=" + kId16 + "&version=1", false},
        {"http://workspace.vantu.example/editor?id=" + kId16 + "&version=1", false},
        {"https://elsewhere.example/editor?id=" + kId16 + "&version=1", false},
        {"https://user@workspace.vantu.example/editor?id=" + kId16 + "&version=1", false},
        {editor + "?id=" + std::string(1'000'000, 'a') + "&version=1", false},
        {editor + "?id=" + kId16 + "&version=" + std::string(1'000'000, '1'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.substr(0, 200));
        EXPECT_EQ(NavigationPolicy::isEditorWindow(c.url), c.expected);
    }
}

TEST_F(NavigationPolicyTest, EditorCloseStateReadsOnlyTwoBooleans) {
    using nlohmann::json;
    struct Case {
        std::string name;
        std::optional<json> result;
        EditorCloseState expected;
    };
    const EditorCloseState unknown{true, false};
    const std::vector<Case> cases = {
        {"no result", std::nullopt, unknown},
        {"clean", json{{"dirty", false}, {"blocked", false}}, {false, false}},
        {"busy", json{{"dirty", false}, {"blocked", true}}, {false, true}},
        {"dirty and busy", json{{"dirty", true}, {"blocked", true}}, {true, true}},
        {"extra member", json{{"dirty", false}, {"blocked", false}, {"saving", true}}, {false, false}},
        {"text member", json{{"dirty", false}, {"blocked", "true"}}, unknown},
        {"number members", json{{"dirty", 0}, {"blocked", 1}}, unknown},
        {"null member", json{{"dirty", nullptr}, {"blocked", false}}, unknown},
        {"missing blocked", json{{"dirty", false}}, unknown},
        {"missing dirty", json{{"blocked", true}}, unknown},
        {"empty object", json::object(), unknown},
        {"array", json::array({false, true}), unknown},
        {"text", json("clean"), unknown},
        {"boolean", json(false), unknown},
        {"null", json(nullptr), unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto state = NavigationPolicy::editorCloseState(c.result);
        EXPECT_EQ(state.dirty, c.expected.dirty);
        EXPECT_EQ(state.blocked, c.expected.blocked);
    }
}

TEST_F(NavigationPolicyTest, DestinationNames) {
    EXPECT_STREQ(toString(D::insideApp), "insideApp");
    EXPECT_STREQ(toString(D::authentication), "authentication");
    EXPECT_STREQ(toString(D::systemBrowser), "systemBrowser");
    EXPECT_STREQ(toString(D::blocked), "blocked");
}

TEST_F(NavigationPolicyTest, AnyInputGetsAnAnswer) {
    const std::vector<std::string> inputs = {
        std::string(),
        std::string("\0\0\0", 3),
        "https://",
        "https:",
        "://",
        ":",
        "%",
        "blob:blob:blob:",
        "https://[",
        "https://[::1",
        "https://workspace.vantu.example:99999999999999999999/",
        "https://workspace.vantu.example:-1/",
        "https://workspace.vantu.example:/",
        std::string("https://workspace.vantu.example/\0/editor", 40),
        "\xFF\xFE\xFD",
        "https://\xC0\xAF/",
        std::string(1'000'000, '%'),
        std::string(1'000'000, '['),
        "https://workspace.vantu.example/sign-out?" + std::string(1'000'000, '&'),
        "blob:" + std::string(1'000'000, 'x'),
        "https://" + std::string(1'000'000, 'a') + "/",
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.substr(0, 60));
        EXPECT_NO_THROW({
            NavigationPolicy::destination(input, true);
            NavigationPolicy::destination(input, false);
            NavigationPolicy::isProduction(input);
            NavigationPolicy::desktopRedirect(input);
            NavigationPolicy::isEditorWindow(input);
            NavigationPolicy::subframeMayRequest(input);
        });
        EXPECT_FALSE(NavigationPolicy::isEditorWindow(input));
        EXPECT_STRNE(toString(NavigationPolicy::destination(input, false)), "systemBrowser");
    }
}

TEST_F(NavigationPolicyTest, HugeProductionAddressIsStillClassified) {
    const std::string url = kOrigin + "/studio?state=" + std::string(5'000'000, 'a');
    EXPECT_STREQ(toString(NavigationPolicy::destination(url, false)), "insideApp");
    const std::string signOut = kOrigin + "/sign-out?state=" + std::string(1'000'000, 'b');
    EXPECT_EQ(NavigationPolicy::desktopRedirect(signOut), signOut + "&surface=desktop");
}

TEST_F(NavigationPolicyTest, DevelopmentOriginWithAPort) {
    installTestConfiguration("https://127.0.0.1:4443/");
    EXPECT_EQ(NavigationPolicy::productionURL(), "https://127.0.0.1:4443/");
    EXPECT_EQ(NavigationPolicy::productionPort(), 4443);
    EXPECT_EQ(NavigationPolicy::landingURL(), "https://127.0.0.1:4443/desktop");

    EXPECT_TRUE(NavigationPolicy::isProduction("https://127.0.0.1:4443/studio"));
    EXPECT_FALSE(NavigationPolicy::isProduction("https://127.0.0.1/studio"));
    EXPECT_FALSE(NavigationPolicy::isProduction("https://127.0.0.1:443/studio"));
    EXPECT_FALSE(NavigationPolicy::isProduction(kOrigin + "/studio"));

    expectDestinations({
        {"https://127.0.0.1:4443/studio", false, D::insideApp},
        {"https://127.0.0.1:4443/sign-in", false, D::authentication},
        {"https://127.0.0.1:4443/pricing", true, D::systemBrowser},
        {"blob:https://127.0.0.1:4443/3f2a7c1e", false, D::insideApp},
        {"https://127.0.0.1/studio", false, D::blocked},
        {"https://127.0.0.1/studio", true, D::systemBrowser},
        // The sign-in provider's hosts keep the default port.
        {"https://auth.signin.example:443/authorize", false, D::authentication},
        {"https://auth.signin.example:4443/authorize", false, D::blocked},
    });
    EXPECT_EQ(NavigationPolicy::desktopRedirect("https://127.0.0.1:4443/"), "https://127.0.0.1:4443/desktop");
    EXPECT_EQ(NavigationPolicy::desktopRedirect("https://127.0.0.1:4443/sign-out"),
              "https://127.0.0.1:4443/sign-out?surface=desktop");
    EXPECT_TRUE(NavigationPolicy::isEditorWindow("https://127.0.0.1:4443/editor?id=" + kId16 + "&version=3"));

    // Installing another configuration is seen at once.
    installTestConfiguration();
    EXPECT_EQ(NavigationPolicy::productionURL(), kOrigin + "/");
    EXPECT_EQ(NavigationPolicy::productionPort(), 443);
    EXPECT_FALSE(NavigationPolicy::isProduction("https://127.0.0.1:4443/studio"));
}

}  // namespace
}  // namespace vantu::navigation
