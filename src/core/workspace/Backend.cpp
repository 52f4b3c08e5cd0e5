/*
 * Sends one JSON or file request to the production origin with the desktop session cookie and
 * hands the decoded answer to a callback. A request is matched against a fixed list of paths, then
 * waits for the cookie store, and is sent once a usable session cookie is found; the answer is
 * checked and decoded before the callback hears it. The callback is moved along this path, from
 * the caller to the pending pair to the holder in send, and whichever step fails answers through
 * the place that holds it at that moment.
 */
#include "workspace/Backend.h"

#include <array>
#include <chrono>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <boost/url/parse.hpp>

#include "common/Json.h"
#include "common/Translate.h"
#include "common/Url.h"
#include "navigation/NavigationPolicy.h"
#include "platform/CookieStore.h"

namespace vantu::workspace {
namespace {

namespace urls = boost::urls;
using common::Error;
namespace URLError = common::URLError;

// One row of the list of permitted paths. A path is compared whole, so one with a query or an
// extra slash matches no row.
struct AllowedPath {
    std::string_view path;
    // The longest answer body the path's callers can use.
    std::size_t largestAnswer;
};
constexpr std::array<AllowedPath, 3> kAllowedPaths = {{
    {Backend::resourcesPath, Backend::largestRecordAnswer},
    {Backend::webSourcesPath, Backend::largestRecordAnswer},
    {Backend::bookmarksPath, Backend::largestBookmarksAnswer},
}};
constexpr auto kRequestTimeout = std::chrono::seconds(60);

// Answers on a later turn, so a caller never sees its callback run inside its own call.
void answerLater(platform::MainLoop& loop, Done done, Result result) {
    // A std::function must be copyable, so the callback and the result sit behind a shared
    // pointer: copies of the posted task share one pair, and the result is moved into the
    // callback, not copied.
    auto shared = std::make_shared<std::pair<Done, Result>>(std::move(done), std::move(result));
    loop.post([shared] {
        auto callback = std::move(shared->first);
        if (!callback) return;
        try {
            callback(std::move(shared->second));
        } catch (...) {
        }
    });
}

// Empties `done` before calling it, so a second call through the same variable does nothing. The
// explicit null is needed because a moved-from std::function is left in an unspecified state. What
// the callback throws stops here.
void answerNow(Done& done, Result result) {
    auto callback = std::move(done);
    done = nullptr;
    if (!callback) return;
    try {
        callback(std::move(result));
    } catch (...) {
    }
}

// What an unforeseen internal failure (in practice only exhausted memory) reports.
Error internalFailure() { return {Backend::errorKind, 0, text::tr(Backend::failureMessage)}; }

const AllowedPath* allowedPath(std::string_view path) {
    for (const auto& allowed : kAllowedPaths)
        if (path == allowed.path) return &allowed;
    return nullptr;
}

std::string requestURL(const std::string& path) {
    std::string url = navigation::NavigationPolicy::productionURL();
    if (url.empty() || url.back() != '/') url += '/';
    return url + path;
}

std::string originHeader() {
    std::string_view text = navigation::NavigationPolicy::productionURL();
    while (!text.empty() && text.front() == '/') text.remove_prefix(1);
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    return std::string(text);
}

// The production host as the cookie store spells a host-only cookie's domain.
std::string productionHost() {
    auto parsed = urls::parse_absolute_uri(navigation::NavigationPolicy::productionURL());
    if (!parsed) return {};
    return std::string(parsed->host_address());
}

// The result points into `cookies` and is valid only as long as that vector is. Null means that no
// cookie passed every test below.
const platform::Cookie* sessionCookie(const std::vector<platform::Cookie>& cookies,
                                      std::chrono::system_clock::time_point now) {
    const std::string host = productionHost();
    if (host.empty()) return nullptr;
    for (const auto& cookie : cookies) {
        if (cookie.name != Backend::sessionCookieName) continue;
        // The match is exact, so a cookie set for a parent domain or spelled with a leading dot is
        // passed over.
        if (cookie.domain != host) continue;
        if (cookie.path != "/") continue;
        if (!cookie.secure || !cookie.httpOnly) continue;
        // A cookie without an expiry passes; one that expires at this very moment counts as
        // expired.
        if (cookie.expires && *cookie.expires <= now) continue;
        return &cookie;
    }
    return nullptr;
}

nlohmann::json decodeObject(const std::string& body) {
    auto decoded = common::Json::read(body);
    if (decoded.is_discarded() || !decoded.is_object()) return nlohmann::json::object();
    return decoded;
}

Result interpret(const platform::HttpResponse& response, const std::string& url) {
    // The address is compared before the status or the body is looked at, so nothing another
    // address answered is ever taken as a result or an error text.
    if (response.url != url) return URLError::badServerResponse();
    nlohmann::json result = decodeObject(response.body);
    if (response.status < 200 || response.status > 299) {
        std::string description = text::tr(Backend::failureMessage);
        // An empty or blank text would leave the user a line without a sentence.
        if (auto it = result.find("error"); it != result.end() && it->is_string() &&
                                            it->get<std::string>().find_first_not_of(" \t\r\n") != std::string::npos)
            description = it->get<std::string>();
        return Error{Backend::errorKind, response.status, std::move(description)};
    }
    return result;
}

// The response callback and the catch below share one holder. If handing over the request throws,
// the callback is still in the holder and can be answered from there.
void send(SessionServices services, platform::HttpRequest request, Done done) {
    const std::string url = request.url;
    auto holder = std::make_shared<Done>(std::move(done));
    try {
        services.http.send(std::move(request), [url, holder](common::Result<platform::HttpResponse> outcome) {
            // An answer too large to read is one that could not be used.
            if (!outcome && URLError::isAnswerTooLarge(outcome.error()))
                return answerNow(*holder, URLError::badServerResponse());
            if (!outcome) return answerNow(*holder, outcome.error());
            try {
                answerNow(*holder, interpret(outcome.value(), url));
            } catch (...) {
                // If interpret threw, the holder is still full and this reports the failure. Had
                // the answer already gone out, the holder would be empty and this would do
                // nothing.
                answerNow(*holder, internalFailure());
            }
        });
    } catch (...) {
        // An empty holder means that the client already answered before it threw, so a second
        // answer is left out.
        if (*holder) answerLater(services.loop, std::move(*holder), internalFailure());
    }
}

}  // namespace

// Letters, marks and numbers of any script stay as they are, while spaces and punctuation are
// encoded: "My photo 1" becomes "My%20photo%201".
std::string encodeFileName(std::string_view name) {
    std::string encoded;
    encoded.reserve(name.size());
    // The macro is written for any integer offset, so a text of any length is walked whole.
    const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
    const int64_t length = static_cast<int64_t>(name.size());
    int64_t i = 0;
    while (i < length) {
        const int64_t start = i;
        UChar32 c;
        // U8_NEXT moves i past one character and makes c negative for an ill-formed sequence,
        // which then fails the test for `keep` and is encoded.
        U8_NEXT(bytes, i, length, c);
        const bool keep = c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
        const auto character = name.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
        if (keep)
            encoded += character;
        else
            encoded += common::Url::percentEncoded(character);
    }
    return encoded;
}

void SessionBackend::request(const std::string& path, const std::string& method, std::optional<std::string> body,
                             const Content& content, Done done) {
    // The lambda below takes this copy instead of `this`, so the cookies may arrive after the
    // backend object is gone.
    const SessionServices services = services_;
    // The callback moves from here into the pending request; a failure at any point answers
    // through whichever of the two still holds it.
    std::shared_ptr<std::pair<platform::HttpRequest, Done>> pending;
    try {
        const AllowedPath* allowed = allowedPath(path);
        if (!allowed) return answerLater(services.loop, std::move(done), URLError::badURL());

        platform::HttpRequest request;
        request.url = requestURL(path);
        request.method = method;
        request.body = std::move(body);
        request.timeout = kRequestTimeout;
        request.maxResponseBytes = allowed->largestAnswer;
        request.headers.emplace_back("Origin", originHeader());

        std::string contentType = content.type;
        std::optional<std::string> fileName;
        if (content.fileName) fileName = encodeFileName(*content.fileName);

        pending = std::make_shared<std::pair<platform::HttpRequest, Done>>(std::move(request), std::move(done));
        services.application.workspaceCookieStore().allCookies(
            [services, pending, contentType = std::move(contentType),
             fileName = std::move(fileName)](std::vector<platform::Cookie> cookies) {
                // Both names refer into the shared pair, so moving from them empties it, and a
                // repeated call from the store ends at the check on `done`.
                auto& [request, done] = *pending;
                if (!done) return;
                try {
                    const platform::Cookie* cookie = sessionCookie(cookies, services.loop.wallNow());
                    if (!cookie) {
                        return answerLater(services.loop, std::move(done),
                                           Error{Backend::errorKind, 401, text::tr(Backend::signInMessage)});
                    }
                    request.headers.emplace_back("Cookie", cookie->name + "=" + cookie->value);
                    request.headers.emplace_back("Content-Type", contentType);
                    if (fileName) request.headers.emplace_back("X-File-Name", *fileName);
                    send(services, std::move(request), std::move(done));
                } catch (...) {
                    if (done) answerLater(services.loop, std::move(done), internalFailure());
                }
            });
    } catch (...) {
        try {
            // Once the pair exists the callback has left `done`, so it is taken back here; a
            // failure before that finds it still in `done`.
            if (pending && pending->second) done = std::move(pending->second);
            if (done) answerLater(services.loop, std::move(done), internalFailure());
        } catch (...) {
        }
    }
}

}  // namespace vantu::workspace
