// The sign-in service's start answers and its session cookies. A start answer is put together
// from pieces each known to be acceptable or not, so exactly the answers made only of acceptable
// pieces may succeed; any other body succeeds only with a well-formed id, code and address. A
// cookie is acceptable only with every fact the header names.
// Reads: src/core/signin/StartAnswer.cpp
// Reads: src/core/signin/SessionCookie.cpp
#include "FuzzInput.h"
#include "navigation/NavigationPolicy.h"
#include "signin/SessionCookie.h"
#include "signin/SignInErrors.h"
#include "signin/StartAnswer.h"

namespace target {

using namespace vantu;
using nlohmann::json;
namespace StartAnswers = signin::StartAnswers;

// The tables below pair each text with the verdict expected for it, so a whole answer's verdict is
// simply all of its pieces' flags taken together. Entry 0 of each Piece table is acceptable, and
// the seeds rely on that.
struct Piece {
    std::string text;
    bool acceptable = false;
};

const std::string anId = "3f2c1a9e-8b7d-4c6e-9f01-23456789abcd";
// Hex digits pass in lower, upper or mixed case. The refused ids are one digit short, one digit
// long, with the first hyphen moved one place (still 36 characters), with a g among the hex
// digits, and empty.
const std::vector<Piece> ids = {{anId, true},
                                {"3F2C1A9E-8B7D-4C6E-9F01-23456789ABCD", true},
                                {"3f2C1a9E-8b7D-4c6E-9F01-23456789aBcD", true},
                                {"3f2c1a9e-8b7d-4c6e-9f01-23456789abc", false},
                                {"3f2c1a9e-8b7d-4c6e-9f01-23456789abcde", false},
                                {"3f2c1a9e8-b7d-4c6e-9f01-23456789abcd", false},
                                {"3f2c1a9e-8b7d-4c6e-9f01-23456789abcg", false},
                                {"", false}};
// Six characters, digits or capital A to F: lower case, five or seven characters, or a G is each
// enough for a refusal.
const std::vector<Piece> codes = {{"A1B2C3", true}, {"0F9E8D", true},   {"a1b2c3", false},
                                  {"A1B2C", false}, {"A1B2C3D", false}, {"G1B2C3", false}};
// Port 443 written out is acceptable because it is the default for https. Plain http, another
// host, a user name before the host and port 8443 are not.
const std::vector<Piece> origins = {
    {"https://workspace.vantu.example", true},       {"https://workspace.vantu.example:443", true},
    {"http://workspace.vantu.example", false},       {"https://elsewhere.example", false},
    {"https://user@workspace.vantu.example", false}, {"https://workspace.vantu.example:8443", false}};
// The path has to match in full and in case, so a trailing slash or one capital letter spoils it.
const std::vector<Piece> paths = {{"/desktop/authorize", true},
                                  {"/desktop/authorize/", false},
                                  {"/desktop/Authorize", false},
                                  {"/desktop", false},
                                  {"", false}};

// The query's shapes; only the first fits the answer's id and the mode.
enum Query { exact, swapped, noTransport, extraItem, otherMode, otherId, noQuery, emptyQuery, queryCount };

// Builds the address's query in one shape from the answer's own id and mode, so that exact agrees
// with both. The otherMode shape turns the mode round: with signUp false it adds the sign-up item,
// with signUp true it leaves it out.
std::string query(int shape, const std::string& id, bool signUp) {
    const std::string mode = signUp ? "&mode=sign-up" : "";
    switch (shape) {
    case exact: return "?id=" + id + "&transport=browser" + mode;
    // The same items as exact in another order; it must be refused too, so the order of the items
    // counts.
    case swapped: return "?transport=browser&id=" + id + mode;
    case noTransport: return "?id=" + id + mode;
    case extraItem: return "?id=" + id + "&transport=browser" + mode + "&next=1";
    case otherMode: return "?id=" + id + "&transport=browser" + (signUp ? "" : "&mode=sign-up");
    // This id has the right shape but is in none of the tables, so it cannot happen to equal the
    // answer's own.
    case otherId: return "?id=00000000-0000-4000-8000-000000000000&transport=browser" + mode;
    case noQuery: return "";
    default: return "?";
    }
}

// "expiresAt" as sent, and what the answer must make of it.
struct Expiry {
    // Empty leaves the member out of the answer altogether, which is a different case from sending
    // null.
    std::optional<json> sent;
    std::optional<double> read;
};
// A floating and a whole number both read as 1.8e9. A boolean, a string or null reads as no expiry
// and does not fail the answer: checkAssembled leaves the expiry out of its verdict.
const std::vector<Expiry> expiries = {{std::nullopt, std::nullopt},       {json(1.8e9), 1.8e9},
                                      {json(1800000000), 1800000000.0},   {json(true), std::nullopt},
                                      {json("1800000000"), std::nullopt}, {json(nullptr), std::nullopt}};

struct Case {
    platform::Cookie cookie;
    // Seconds from the check's fixed now, shifted by 128 so that 0 to 255 stands for -128 to 127;
    // it counts only when expires is set.
    int expiresIn = 0;
    bool expires = false;
    bool signUp = false;
    bool assembled = false;
    // Indices into the tables above.
    int id = 0, code = 0, origin = 0, path = 0, query = 0, expiry = 0;
    // Members that are not text where text is due: 1 the id, 2 the code, 3 the address.
    int notText = 0;
    std::string body;
};

const std::vector<std::string> cookieNames = {signin::SessionCookie::name};
const std::vector<std::string> cookieDomains = {"workspace.vantu.example", ".workspace.vantu.example"};
const std::vector<std::string> cookiePaths = {"/"};
const std::vector<std::string> sessionValues = {std::string(64, 'a'), std::string(64, 'A'), std::string(63, '0')};

template <class Io>
void layout(Io& io, Case& c) {
    io.oneOf(c.cookie.name, cookieNames, 32);
    io.oneOf(c.cookie.value, sessionValues, 80);
    io.oneOf(c.cookie.domain, cookieDomains, 40);
    io.oneOf(c.cookie.path, cookiePaths, 8);
    io.flag(c.cookie.secure);
    io.flag(c.cookie.httpOnly);
    io.flag(c.expires);
    io.number(c.expiresIn, 256);
    io.flag(c.signUp);
    // This flag settles which fields follow, so it has to be laid out before the branch.
    io.flag(c.assembled);
    if (c.assembled) {
        // The bounds come from the tables' sizes because checkAssembled indexes the tables without
        // a check of its own; a table can grow without a change here.
        io.number(c.id, static_cast<int>(ids.size()));
        io.number(c.code, static_cast<int>(codes.size()));
        io.number(c.origin, static_cast<int>(origins.size()));
        io.number(c.path, static_cast<int>(paths.size()));
        io.number(c.query, queryCount);
        io.number(c.expiry, static_cast<int>(expiries.size()));
        io.number(c.notText, 4);
    } else {
        io.rest(c.body);
    }
}

// Tests one direction only: an accepted cookie must have each fact below, while a refusal passes
// without question.
void checkCookie(const Case& c) {
    platform::Cookie cookie = c.cookie;
    // A fixed instant, 500000 hours or 1.8e9 seconds after the clock's epoch, gives a case the
    // same result on every run.
    const auto now = std::chrono::system_clock::time_point{} + std::chrono::hours(500000);
    // An expiresIn of 129 expires one second ahead, 128 exactly now and 127 one second ago. The
    // last check below wants strictly later than now, so 128 must already be refused.
    if (c.expires) cookie.expires = now + std::chrono::seconds(c.expiresIn - 128);
    if (!signin::SessionCookie::acceptable(cookie, now)) return;
    FUZZ_CHECK(cookie.name == signin::SessionCookie::name && cookie.secure && cookie.httpOnly);
    FUZZ_CHECK(cookie.domain == signin::SessionCookie::productionHost() && cookie.path == "/");
    FUZZ_CHECK(signin::SessionCookie::isSessionValue(cookie.value));
    FUZZ_CHECK(!cookie.expires || *cookie.expires > now);
}

// Holds the reader to the verdict in both directions: a good answer refused fails the check just
// as a bad one accepted does.
void checkAssembled(const Case& c, signin::SignInMode mode) {
    const Piece& id = ids[static_cast<std::size_t>(c.id)];
    const Piece& code = codes[static_cast<std::size_t>(c.code)];
    const Piece& origin = origins[static_cast<std::size_t>(c.origin)];
    const Piece& path = paths[static_cast<std::size_t>(c.path)];
    const Expiry& expiry = expiries[static_cast<std::size_t>(c.expiry)];
    const std::string url = origin.text + path.text + query(c.query, id.text, c.signUp);
    json answer{{"id", id.text}, {"code", code.text}, {"url", url}};
    // The number or array takes the place of text that may be acceptable in itself, so a reader
    // that quietly turned it into text would be caught.
    if (c.notText == 1) answer["id"] = 36;
    if (c.notText == 2) answer["code"] = 123456;
    if (c.notText == 3) answer["url"] = json::array({url});
    if (expiry.sent) answer["expiresAt"] = *expiry.sent;
    const bool acceptable =
        id.acceptable && code.acceptable && origin.acceptable && path.acceptable && c.query == exact && c.notText == 0;
    const auto read = StartAnswers::read(answer.dump(), mode);
    FUZZ_CHECK(read.ok() == acceptable);
    // The body comes from dump and is therefore well-formed JSON, so notJSON would be the wrong
    // error here.
    if (!read) return FUZZ_CHECK(read.error() == signin::SignInError::invalidResponse());
    // Values must come back exactly as sent: an upper-case id is not folded to lower case, and a
    // written-out port 443 stays in the address.
    FUZZ_CHECK(read.value().id == id.text && read.value().code == code.text && read.value().url == url);
    FUZZ_CHECK(read.value().expiresAt == expiry.read);
}

// No verdict is known beforehand for arbitrary text, so this checks what must follow from either
// outcome instead.
void checkBody(const Case& c, signin::SignInMode mode) {
    const auto read = StartAnswers::read(c.body, mode);
    // With exceptions turned off, broken text gives a discarded value, which tells the two errors
    // apart: a body cut off in the middle must give notJSON, while a bare [] is valid JSON and
    // must give invalidResponse.
    const json decoded = json::parse(c.body, nullptr, false);
    if (!read) {
        FUZZ_CHECK(read.error() ==
                   (decoded.is_discarded() ? signin::JSONError::notJSON() : signin::SignInError::invalidResponse()));
        return;
    }
    const auto& answer = read.value();
    FUZZ_CHECK(StartAnswers::isUUID(answer.id) && StartAnswers::isCode(answer.code));
    FUZZ_CHECK(navigation::NavigationPolicy::isProduction(answer.url));
    // The three members alone are as acceptable, in the other mode they are not.
    const json bare{{"id", answer.id}, {"code", answer.code}, {"url", answer.url}};
    FUZZ_CHECK(StartAnswers::validate(bare, mode).has_value());
    const auto other = mode == signin::SignInMode::signUp ? signin::SignInMode::signIn : signin::SignInMode::signUp;
    // The mode is part of the address's query, so one address cannot serve both modes.
    FUZZ_CHECK(!StartAnswers::validate(bare, other).has_value());
}

// The cookie is checked in every case, whichever kind of answer follows. The mode and the
// assembled query both derive from signUp, which is what makes the exact shape fit.
void check(const Case& c) {
    fuzz::installProduction();
    checkCookie(c);
    const auto mode = c.signUp ? signin::SignInMode::signUp : signin::SignInMode::signIn;
    if (c.assembled)
        checkAssembled(c, mode);
    else
        checkBody(c, mode);
}

std::vector<fuzz::Seed<Case>> seeds() {
    const platform::Cookie session{
        signin::SessionCookie::name, std::string(64, 'a'), "workspace.vantu.example", "/", true, true, std::nullopt};
    Case pieces;
    pieces.cookie = session;
    // All indices stay 0, which picks the acceptable entries, the exact query and no expiresAt, so
    // this answer must succeed.
    pieces.assembled = true;
    Case signUp = pieces;
    signUp.signUp = true;
    signUp.expiry = 1;
    Case wrongMode = pieces;
    // With signUp still false, the address asks for sign-up while the answer is read for sign-in,
    // so it must be refused.
    wrongMode.query = otherMode;
    Case expiring = pieces;
    expiring.expires = true;
    expiring.expiresIn = 129;
    Case body = pieces;
    body.assembled = false;
    body.body = json{
        {"id", anId},
        {"code", "C0FFEE"},
        {"url", "https://workspace.vantu.example/desktop/authorize?id=" + anId + "&transport=browser"},
        {"expiresAt",
         1.8e9}}.dump();
    Case notJSON = body;
    // Cut off after the first key, so the parse fails and checkBody expects notJSON.
    notJSON.body = R"({"id":)";
    return {{"assembled", pieces},
            {"assembled_sign_up", signUp},
            {"assembled_other_mode", wrongMode},
            {"cookie_expiring", expiring},
            {"answer", body},
            {"not_json", notJSON}};
}

}  // namespace target

VANTU_FUZZ_TARGET()
