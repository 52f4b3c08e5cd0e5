// The start answer is accepted only exactly as the backend is to send it.

#include "signin/StartAnswer.h"

#include <gtest/gtest.h>

#include "common/Configuration.h"
#include "signin/SignInErrors.h"

namespace vantu::signin {
namespace {

using nlohmann::json;

// Checks how a JSON reply that starts a browser sign-in is turned into an id, code, URL and
// optional expiry, or refused. The fixture installs a workspace origin before each test, because
// validation is given only the reply and the mode and must get the expected origin from elsewhere.
// Two helpers build a valid reply, and the tests then bend one part at a time. Later tests cover
// reading from raw text, where parsing comes before validation, and choosing the mode from a page
// URL.
constexpr const char* kId = "3f2c1a9e-8b7d-4c6e-9f01-23456789abcd";
// The installed origin ends in a slash while this has a single slash before the path, so the
// accepted cases also show that the two are joined without doubling it.
const std::string kAuthorize = "https://workspace.vantu.example/desktop/authorize";

class StartAnswerTest : public ::testing::Test {
protected:
    // GoogleTest runs this before each test on a new fixture object. The install call gives a
    // false value on success, and a failed ASSERT here keeps the test body from running.
    void SetUp() override {
        auto config = common::Configuration::builtIn();
        config.workspaceOrigin = "https://workspace.vantu.example/";
        ASSERT_FALSE(common::installConfiguration(config));
    }

    // The id field and the URL are set independently, so a case can make them disagree. Passing
    // only a URL leaves kId in the field; a case about the id's form must pass the altered id in
    // both places, or the mismatch alone would cause the refusal.
    static json answer(std::string url, std::string id = kId, std::string code = "A1B2C3") {
        return json{{"id", id}, {"code", code}, {"url", url}, {"expiresAt", 1800000300}};
    }
    // The item order matters: id first, then transport. This is the complete sign-in form; sign-up
    // cases append "&mode=sign-up" at the end.
    static std::string signInURL(const std::string& id = kId) {
        return kAuthorize + "?id=" + id + "&transport=browser";
    }
};

TEST_F(StartAnswerTest, AcceptsTheDescribedAnswerForEachMode) {
    // ASSERT stops the test when the result is empty, so the dereferences below are reached only
    // with a value.
    auto signIn = StartAnswers::validate(answer(signInURL()), SignInMode::signIn);
    ASSERT_TRUE(signIn);
    EXPECT_EQ(signIn->id, kId);
    EXPECT_EQ(signIn->code, "A1B2C3");
    EXPECT_EQ(signIn->url, signInURL());
    // The reply holds an integer, which comes back as a double; 1800000300 is far below 2^53, so
    // exact comparison works.
    EXPECT_EQ(signIn->expiresAt, 1800000300.0);

    auto signUp = StartAnswers::validate(answer(signInURL() + "&mode=sign-up"), SignInMode::signUp);
    ASSERT_TRUE(signUp);
    EXPECT_EQ(signUp->url, signInURL() + "&mode=sign-up");
}

TEST_F(StartAnswerTest, TheValidationTable) {
    // The same UUID as kId in capitals. Used in both field and URL it is accepted; used in the URL
    // alone it is refused, so the two are compared with case even though either case is a valid
    // UUID.
    const std::string upperId = "3F2C1A9E-8B7D-4C6E-9F01-23456789ABCD";
    struct Case {
        const char* name;
        json answer;
        SignInMode mode;
        bool valid;
    };
    // Each refused row should break one rule only, so that it fails for the reason it names. Rows
    // built without expiresAt still do so, since the last row shows that its absence is accepted.
    // The path is compared after decoding: "%61uthorize" becomes "authorize" and passes, whereas
    // an added slash or a different spelling does not. The query must match item for item, with
    // mode present exactly when signing up.
    const std::vector<Case> cases{
        {"upper-case UUID, kept as received", answer(signInURL(upperId), upperId), SignInMode::signIn, true},
        {"digits-only code", answer(signInURL(), kId, "123456"), SignInMode::signIn, true},
        {"lower-case code", answer(signInURL(), kId, "a1b2c3"), SignInMode::signIn, false},
        {"mixed-case code", answer(signInURL(), kId, "A1b2C3"), SignInMode::signIn, false},
        {"five characters", answer(signInURL(), kId, "A1B2C"), SignInMode::signIn, false},
        {"seven characters", answer(signInURL(), kId, "A1B2C3D"), SignInMode::signIn, false},
        {"code with a trailing line break", answer(signInURL(), kId, "A1B2C3\n"), SignInMode::signIn, false},
        {"code beyond F", answer(signInURL(), kId, "A1B2G3"), SignInMode::signIn, false},
        {"query order transport then id", answer(kAuthorize + "?transport=browser&id=" + kId), SignInMode::signIn,
         false},
        {"an extra item", answer(signInURL() + "&utm=x"), SignInMode::signIn, false},
        {"an extra leading item", answer(kAuthorize + "?x=1&id=" + kId + "&transport=browser"), SignInMode::signIn,
         false},
        {"mode sign-up on a sign-in attempt", answer(signInURL() + "&mode=sign-up"), SignInMode::signIn, false},
        {"no mode on a sign-up attempt", answer(signInURL()), SignInMode::signUp, false},
        {"mode sign-in on a sign-up attempt", answer(signInURL() + "&mode=sign-in"), SignInMode::signUp, false},
        {"mode before transport", answer(kAuthorize + "?id=" + std::string(kId) + "&mode=sign-up&transport=browser"),
         SignInMode::signUp, false},
        {"a trailing slash on the path", answer(kAuthorize + "/?id=" + std::string(kId) + "&transport=browser"),
         SignInMode::signIn, false},
        {"another path",
         answer("https://workspace.vantu.example/desktop/authorise?id=" + std::string(kId) + "&transport=browser"),
         SignInMode::signIn, false},
        {"percent-encoded letters decode to the path",
         answer("https://workspace.vantu.example/desktop/%61uthorize?id=" + std::string(kId) + "&transport=browser"),
         SignInMode::signIn, true},
        {"the id item differs", answer(signInURL("3f2c1a9e-8b7d-4c6e-9f01-23456789abce")), SignInMode::signIn, false},
        {"the id item in another case", answer(signInURL(upperId)), SignInMode::signIn, false},
        {"transport item without a value", answer(kAuthorize + "?id=" + std::string(kId) + "&transport"),
         SignInMode::signIn, false},
        {"no query", answer(kAuthorize), SignInMode::signIn, false},
        {"another host", answer("https://evil.example/desktop/authorize?id=" + std::string(kId) + "&transport=browser"),
         SignInMode::signIn, false},
        {"a subdomain",
         answer("https://sub.workspace.vantu.example/desktop/authorize?id=" + std::string(kId) + "&transport=browser"),
         SignInMode::signIn, false},
        {"plain HTTP",
         answer("http://workspace.vantu.example/desktop/authorize?id=" + std::string(kId) + "&transport=browser"),
         SignInMode::signIn, false},
        {"another port",
         answer("https://workspace.vantu.example:8443/desktop/authorize?id=" + std::string(kId) + "&transport=browser"),
         SignInMode::signIn, false},
        {"credentials",
         answer("https://user@workspace.vantu.example/desktop/authorize?id=" + std::string(kId) + "&transport=browser"),
         SignInMode::signIn, false},
        {"not a URL",
         answer("https://workspace.vantu.example/desktop/authorize?id=" + std::string(kId) +
                "&transport=browser with spaces"),
         SignInMode::signIn, false},
        {"id not a UUID", answer(signInURL("attempt-1"), "attempt-1"), SignInMode::signIn, false},
        {"UUID without dashes",
         answer(signInURL("3f2c1a9e8b7d4c6e9f0123456789abcd"), "3f2c1a9e8b7d4c6e9f0123456789abcd"), SignInMode::signIn,
         false},
        {"UUID in braces",
         answer(signInURL("{3f2c1a9e-8b7d-4c6e-9f01-23456789abcd}"), "{3f2c1a9e-8b7d-4c6e-9f01-23456789abcd}"),
         SignInMode::signIn, false},
        {"id a number", json{{"id", 7}, {"code", "A1B2C3"}, {"url", signInURL()}}, SignInMode::signIn, false},
        {"code missing", json{{"id", kId}, {"url", signInURL()}}, SignInMode::signIn, false},
        {"url missing", json{{"id", kId}, {"code", "A1B2C3"}}, SignInMode::signIn, false},
        {"url not text", json{{"id", kId}, {"code", "A1B2C3"}, {"url", json::array()}}, SignInMode::signIn, false},
        {"an array", json::array({answer(signInURL())}), SignInMode::signIn, false},
        {"a text", json("A1B2C3"), SignInMode::signIn, false},
        {"no expiresAt is fine", json{{"id", kId}, {"code", "A1B2C3"}, {"url", signInURL()}}, SignInMode::signIn, true},
    };
    for (const auto& c : cases) {
        // Adds the row's name to a failure message, as all rows share one EXPECT. That EXPECT
        // doesn't end the loop, so one run reports every failing row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StartAnswers::validate(c.answer, c.mode).has_value(), c.valid);
    }
}

TEST_F(StartAnswerTest, ExpiresAtIsReadOnlyAsANumber) {
    // Replaces only the expiry in an otherwise valid reply. A value of the wrong type doesn't
    // refuse the reply; it leaves expiresAt empty, which is why the result can be read directly.
    auto read = [&](json value) {
        auto a = answer(signInURL());
        a["expiresAt"] = value;
        return StartAnswers::validate(a, SignInMode::signIn)->expiresAt;
    };
    // The fraction survives, so the value isn't rounded to whole seconds; .5 is exact in a double.
    EXPECT_EQ(read(1800000000.5), 1800000000.5);
    EXPECT_EQ(read(1800000000), 1800000000.0);
    // Digits in a string are not converted, and true below is not taken as 1.
    EXPECT_EQ(read("1800000000"), std::nullopt);
    EXPECT_EQ(read(true), std::nullopt);
    EXPECT_EQ(read(nullptr), std::nullopt);
}

TEST_F(StartAnswerTest, ReadingTellsADecodingErrorFromAnInvalidAnswer) {
    // Text that doesn't parse, including empty text, gives the JSON error, before any rule about
    // the reply's content applies.
    auto notJSON = StartAnswers::read("<html>", SignInMode::signIn);
    ASSERT_FALSE(notJSON);
    EXPECT_EQ(notJSON.error(), JSONError::notJSON());
    auto empty = StartAnswers::read("", SignInMode::signIn);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), JSONError::notJSON());
    // An empty array is well-formed JSON, so it passes parsing and fails validation instead, with
    // a different error.
    auto array = StartAnswers::read("[]", SignInMode::signIn);
    ASSERT_FALSE(array);
    // The outer parentheses are needed: the preprocessor would otherwise split the braced
    // initializer at its commas into extra macro arguments.
    EXPECT_EQ(array.error(), (common::Error{common::ErrorKind::signIn, 2, "Invalid sign-in response."}));
    auto good = StartAnswers::read(answer(signInURL()).dump(), SignInMode::signIn);
    ASSERT_TRUE(good);
    EXPECT_EQ(good.value().id, kId);
}

// The path decides the mode, not the host or the query: "/sign-up?from=pricing" still signs up,
// and so does "/sign-up" on another host. The other paths tried here, even one beginning with
// "signin", give sign-in.
TEST_F(StartAnswerTest, OnlyTheSignUpPathSignsUp) {
    EXPECT_EQ(modeFor("https://workspace.vantu.example/sign-up"), SignInMode::signUp);
    EXPECT_EQ(modeFor("https://workspace.vantu.example/sign-up?from=pricing"), SignInMode::signUp);
    EXPECT_EQ(modeFor("https://workspace.vantu.example/sign-in"), SignInMode::signIn);
    EXPECT_EQ(modeFor("https://workspace.vantu.example/signin-with-chatgpt"), SignInMode::signIn);
    EXPECT_EQ(modeFor("https://auth.signin.example/sign-up"), SignInMode::signUp);
    EXPECT_EQ(modeFor("https://auth.signin.example/authorize"), SignInMode::signIn);
    // STREQ compares the characters; EXPECT_EQ on C strings would compare pointers. The sign-up
    // text equals the value of the mode item in an accepted sign-up URL.
    EXPECT_STREQ(modeText(SignInMode::signUp), "sign-up");
    EXPECT_STREQ(modeText(SignInMode::signIn), "sign-in");
}

}  // namespace
}  // namespace vantu::signin
