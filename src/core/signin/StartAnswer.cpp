/*
 * Turns the body of the start request's answer into a StartAnswer or an error. The JSON is decoded
 * first, then the identifier and the code are checked on their own, and last the address is held
 * against that identifier and the requested mode. One failed check rejects the whole answer; only
 * expiresAt may be absent or of another type. The functions share no state.
 */
#include "signin/StartAnswer.h"

#include <boost/url/parse.hpp>

#include <utility>
#include <vector>

#include "common/Json.h"
#include "common/Text.h"
#include "common/UrlPath.h"
#include "navigation/NavigationPolicy.h"
#include "signin/SignInErrors.h"

namespace vantu::signin {
namespace {

namespace urls = boost::urls;

constexpr std::string_view kAuthorizePath = "/desktop/authorize";

// The pointer leads into the object's own string, so it holds only while the object lives
// unchanged; validate copies the strings into its result.
const std::string* text(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string*>();
}

struct Item {
    std::string name;
    std::optional<std::string> value;
    bool operator==(const Item&) const = default;
};

// The URL's own query items, percent-decoded ("+" stays a plus), without resolving against any
// base; none when the URL has no query.
std::optional<std::vector<Item>> queryItems(const urls::url_view& url) {
    if (!url.has_query()) return std::nullopt;
    std::vector<Item> items;
    if (url.encoded_query().empty()) return items;
    for (auto param : url.encoded_params()) {
        Item item{param.key.decode(), std::nullopt};
        // Keeps "id" without a value apart from "id=" with an empty one, so the two never compare
        // equal.
        if (param.has_value) item.value = param.value.decode();
        items.push_back(std::move(item));
    }
    return items;
}

bool isAuthorizationURL(const std::string& url, const std::string& id, SignInMode mode) {
    // Needs an absolute address with a scheme. The parsed view points into the characters of url,
    // which must outlive it.
    auto parsed = urls::parse_uri(url);
    if (!parsed) return false;
    if (!navigation::NavigationPolicy::isProduction(url)) return false;
    // The path as written (decoded), so a trailing slash counts.
    if (parsed->path() != kAuthorizePath) return false;
    auto items = queryItems(*parsed);
    if (!items) return false;
    std::vector<Item> expected{{"id", id}, {"transport", "browser"}};
    if (mode == SignInMode::signUp) expected.push_back({"mode", "sign-up"});
    // Order and number count: for signIn, "id=X&transport=browser" passes, while the same items
    // reversed, a repeated one or an added "mode" fail.
    return *items == expected;
}

}  // namespace

namespace StartAnswers {

bool isUUID(std::string_view value) {
    if (value.size() != 36) return false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // The four dash positions must hold "-", and the other 32 characters must be hexadecimal
        // digits.
        if (dash ? value[i] != '-' : !common::Text::isHexDigit(value[i])) return false;
    }
    return true;
}

bool isCode(std::string_view value) {
    if (value.size() != 6) return false;
    for (char c : value)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

std::optional<StartAnswer> validate(const nlohmann::json& answer, SignInMode mode) {
    try {
        if (!answer.is_object()) return std::nullopt;
        const std::string* id = text(answer, "id");
        const std::string* code = text(answer, "code");
        const std::string* url = text(answer, "url");
        if (!id || !isUUID(*id)) return std::nullopt;
        if (!code || !isCode(*code)) return std::nullopt;
        if (!url || !isAuthorizationURL(*url, *id, mode)) return std::nullopt;
        StartAnswer accepted{*id, *code, *url, std::nullopt};
        // A missing or non-numeric expiry, such as the string "300", leaves the field empty and
        // the answer is still accepted.
        if (auto it = answer.find("expiresAt"); it != answer.end() && it->is_number())
            accepted.expiresAt = it->get<double>();
        return accepted;
    } catch (...) {
        return std::nullopt;
    }
}

common::Result<StartAnswer> read(std::string_view body, SignInMode mode) {
    auto decoded = common::Json::read(body);
    if (decoded.is_discarded()) return JSONError::notJSON();
    if (auto accepted = validate(decoded, mode)) return std::move(*accepted);
    return SignInError::invalidResponse();
}

}  // namespace StartAnswers

SignInMode modeFor(std::string_view url) {
    return common::UrlPath::decoded(url) == "/sign-up" ? SignInMode::signUp : SignInMode::signIn;
}

const char* modeText(SignInMode mode) { return mode == SignInMode::signUp ? "sign-up" : "sign-in"; }

}  // namespace vantu::signin
