// The workspace backend: desktop sign-in, bookmarks, reference uploads and web sources.
// Requests are checked as strictly as the desktop client is meant to send them, so a
// client that drifts from its contract gets a refusal rather than a silent success.
#include <algorithm>
#include <cstring>

#include <glib.h>

#include "Emulator.h"

namespace vantu::emulator {

namespace {

// Equal counts plus the presence of every listed key leave no room for an extra one, provided the
// list names no key twice. Callers rely on this before they read a const object with [], which
// requires the key to exist.
bool hasExactKeys(const Json& object, std::initializer_list<const char*> keys) {
    if (object.size() != keys.size()) return false;
    for (const char* key : keys) {
        if (!object.contains(key)) return false;
    }
    return true;
}

// False for a missing key as well as for a value of another type, so a caller that got true may
// read the value as a string without an exception.
bool isText(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string();
}

// The media type of a Content-Type value, without parameters, lowercased.
std::string mediaType(const Request& request) {
    std::string value = request.header("Content-Type").value_or("");
    // Without a semicolon find gives npos and the whole value is kept. "Application/JSON ;
    // charset=utf-8" ends as "application/json", and a missing header ends as an empty text that
    // matches no expected type.
    value = value.substr(0, value.find(';'));
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return lowercase(value);
}

// An empty text is blank too, since all_of holds for an empty range.
bool isBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return g_ascii_isspace(c); });
}

// Cuts to whole milliseconds rather than rounding to the nearest: 12.3456 becomes 12.345.
double roundedSeconds(double seconds) { return static_cast<double>(static_cast<long long>(seconds * 1000)) / 1000; }

// Age is read from each value's `order`, not from the map's key order, so every entry needs its
// order set before this runs. A newcomer has the highest number and is therefore the last to go.
// Each removal scans the whole map.
template <typename Map>
void evictOldest(Map& map, std::size_t limit) {
    while (map.size() > limit) {
        auto oldest = std::min_element(map.begin(), map.end(),
                                       [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
        map.erase(oldest);
    }
}

}  // namespace

// Gives the refusal to send, or none when the request may go on. `session` is then the key of a
// known, unexpired session; after a refusal it may be untouched or hold a value that was not
// accepted, so callers must look at the result first.
std::optional<Response> Emulator::refuseNative(const Request& request, std::string& session) const {
    if (request.host != config_.host)
        return errorResponse(421, "The workspace backend answers only on " + origin() + ".");
    auto originHeader = request.header("Origin");
    if (!originHeader) return errorResponse(403, "Missing Origin header.");
    if (*originHeader != origin()) return errorResponse(403, "The Origin header must be " + origin() + ".");

    std::vector<std::pair<std::string, std::string>> cookies;
    // Cookies may be spread over several headers, so all are gathered before counting; otherwise a
    // second header could carry an unnoticed cookie.
    for (const std::string& header : request.headerValues("Cookie")) {
        auto pairs = parseCookieHeader(header);
        cookies.insert(cookies.end(), pairs.begin(), pairs.end());
    }
    std::size_t sessionCookies = 0;
    for (const auto& [name, value] : cookies) {
        if (name == sessionCookieName) {
            ++sessionCookies;
            session = value;
        }
    }
    if (sessionCookies == 0) return errorResponse(401, "Sign in to continue: no desktop session cookie was sent.");
    // This catches a foreign cookie beside the session cookie and also the session cookie sent
    // twice, as both make the total two. Foreign cookies alone were already answered with 401
    // above.
    if (cookies.size() != 1) return errorResponse(400, "Send the desktop session cookie and no other cookie.");

    auto it = sessions_.find(session);
    if (it == sessions_.end()) return errorResponse(401, "Unknown desktop session.");
    // The kinds other than valid stand for cookies a client should not have sent. Each gets its
    // own sentence, so a failing test shows which rule the client missed.
    switch (it->second.kind) {
    case Session::Kind::valid: break;
    case Session::Kind::expired: return errorResponse(401, "The desktop session has expired.");
    case Session::Kind::otherHost: return errorResponse(401, "This session cookie belongs to another host.");
    case Session::Kind::otherPath: return errorResponse(401, "This session cookie belongs to another path.");
    }
    // An expiresAt of zero means that the session has no end, so it must be ruled out before the
    // time is compared.
    if (it->second.expiresAt > 0 && nowSeconds() >= it->second.expiresAt)
        return errorResponse(401, "The desktop session has expired.");
    return std::nullopt;
}

// A lifetime of zero or less makes a session that never expires. The order comes from the same
// counter as the sign-in attempts, so numbers within the sessions have gaps but still rise with
// age.
std::string Emulator::mintSession(Session::Kind kind, double lifetime) {
    std::string value = randomHex(32);
    Session session;
    session.kind = kind;
    session.expiresAt = lifetime > 0 ? nowSeconds() + lifetime : 0;
    session.order = ++counter_;
    sessions_[value] = session;
    evictOldest(sessions_, maxSessions);
    return value;
}

// Overdue attempts are marked before the lookup, so a caller sees the current status without
// checking the time itself. The pointer leads into attempts_ and must not be used after that entry
// has been erased.
Emulator::Attempt* Emulator::findAttempt(const std::string& id) {
    expireAttempts();
    auto it = attempts_.find(id);
    return it == attempts_.end() ? nullptr : &it->second;
}

// Only a pending attempt can expire. One approved in time stays approved however late the client
// polls, and expired ones stay in the map, so a poll hears "expired" instead of "unknown".
void Emulator::expireAttempts() {
    double now = nowSeconds();
    for (auto& [id, attempt] : attempts_) {
        if (attempt.status == Attempt::Status::pending && now >= attempt.expiresAt)
            attempt.status = Attempt::Status::expired;
    }
}

// ---- sign-in ---------------------------------------------------------------

Response Emulator::signIn(const Request& request, const std::optional<Fault>& fault) {
    if (request.method != "POST") {
        Response response = errorResponse(405, "Use POST.");
        response.headers.emplace_back("Allow", "POST");
        return response;
    }
    // Method, media type, cookies and body are checked in this order, so a request with several
    // mistakes is answered for the first of them.
    if (mediaType(request) != "application/json")
        return errorResponse(415, "The sign-in endpoint takes application/json.");
    // Signing in is what yields the session cookie, so a client that sends any cookie here, even
    // an empty Cookie header, is refused.
    if (!request.headerValues("Cookie").empty()) return errorResponse(400, "The sign-in endpoint takes no cookies.");
    auto body = parseObject(request.body);
    if (!body) return errorResponse(400, "The body must be a JSON object.");
    if (!isText(*body, "action")) return errorResponse(400, "Missing action.");
    const std::string action = (*body)["action"];
    if (action == "start") return signInStart(*body);
    if (action == "poll") return signInPoll(*body, fault);
    return errorResponse(400, "Unknown action.");
}

// Records a pending attempt and answers the page address where a person approves it. The challenge
// is stored for signInPoll, which compares it with the hash of the verifier that the client has
// kept back until then.
Response Emulator::signInStart(const Json& body) {
    if (!hasExactKeys(body, {"action", "challenge", "transport", "mode"}))
        return errorResponse(400, "A start request holds exactly action, challenge, transport and mode.");
    if (!isText(body, "challenge") || !isLowerHex(body["challenge"].get<std::string>(), 64))
        return errorResponse(400, "The challenge must be 64 lowercase hexadecimal digits.");
    // The key is known to exist, and a value that is not a text merely compares unequal, so
    // neither this test nor the next needs isText.
    if (body["transport"] != "browser") return errorResponse(400, "The transport must be \"browser\".");
    if (body["mode"] != "sign-in" && body["mode"] != "sign-up")
        return errorResponse(400, "The mode must be \"sign-in\" or \"sign-up\".");

    Attempt attempt;
    attempt.id = randomUuid();
    attempt.code = uppercase(randomHex(3));
    attempt.challenge = body["challenge"];
    attempt.mode = body["mode"];
    // Cut to milliseconds before it is stored, so the time the client is told and the time
    // expireAttempts compares with are the same number.
    attempt.expiresAt = roundedSeconds(nowSeconds() + attemptLifetime_);
    attempt.order = ++counter_;
    attempts_[attempt.id] = attempt;
    // The new attempt goes in first and has the highest order, so a full map loses its oldest
    // attempt instead, whatever its status. A client still polling that one then gets 404.
    evictOldest(attempts_, maxAttempts);

    std::string url = origin() + "/desktop/authorize?id=" + attempt.id + "&transport=browser";
    if (attempt.mode == "sign-up") url += "&mode=sign-up";
    // "expiresAt" is seconds since 1970 as a JSON number, which is how the client reads it.
    return jsonResponse(
        200, Json{{"id", attempt.id}, {"code", attempt.code}, {"url", url}, {"expiresAt", attempt.expiresAt}});
}

// Identifies the attempt, proves that the caller started it, then reports its status. Approval is
// the only status that reaches the cookie code below.
Response Emulator::signInPoll(const Json& body, const std::optional<Fault>& fault) {
    if (!hasExactKeys(body, {"action", "id", "verifier"}) || !isText(body, "id") || !isText(body, "verifier"))
        return errorResponse(400, "A poll request holds exactly action, id and verifier, all texts.");
    Attempt* attempt = findAttempt(body["id"]);
    if (!attempt) return errorResponse(404, "Unknown sign-in attempt.");
    // The challenge was SHA-256 of the verifier's UTF-8 bytes in lowercase hexadecimal.
    if (sha256Hex(body["verifier"].get<std::string>()) != attempt->challenge)
        return errorResponse(403, "The verifier does not match this attempt.");
    // Counted after the verifier has matched, so polls with an unknown id or a wrong verifier
    // leave the number as it was.
    ++attempt->polls;

    // An expired attempt answers a status the client does not accept, so a client that
    // keeps polling past its own expiry ends with its verification failure.
    if (attempt->status == Attempt::Status::expired) return jsonResponse(200, Json{{"status", "expired"}});
    if (attempt->status == Attempt::Status::pending) return jsonResponse(200, Json{{"status", "pending"}});

    // A fault given with this request goes before one taken from takeCookieFault. Both are looked
    // at after the expired and pending answers have returned, so polls made while waiting do not
    // ask for a cookie fault.
    std::string variant = fault && !fault->cookie.empty() ? fault->cookie : takeCookieFault(pathSignIn, "POST");
    Response response = jsonResponse(200, Json{{"status", "approved"}});
    const std::string attributes = "; Path=/; Secure; HttpOnly; SameSite=Lax";
    auto setCookie = [&](const std::string& name, const std::string& value, const std::string& attrs) {
        response.headers.emplace_back("Set-Cookie", name + "=" + value + attrs);
    };

    if (variant.empty() || variant == "two") {
        // The session is made at the first approved poll and remembered in the attempt. A client
        // that lost the answer and polls again gets the same cookie rather than a second session.
        if (attempt->session.empty()) attempt->session = mintSession(Session::Kind::valid, 0);
        setCookie(sessionCookieName, attempt->session, attributes);
        // The second cookie has the same name but a random value that is not in sessions_, so a
        // client that picks it is refused by refuseNative.
        if (variant == "two") setCookie(sessionCookieName, randomHex(32), attributes);
        return response;
    }
    // Every wrong cookie carries a value the backend never accepts.
    const std::string stray = randomHex(32);
    // Each branch spoils one trait of the cookie and keeps the others as in the good one, so a
    // client's reaction can be traced to that trait. The body says "approved" in all of them. A
    // name that matches no branch sends no cookie, just like "missing".
    if (variant == "short")
        setCookie(sessionCookieName, stray.substr(0, 63), attributes);
    else if (variant == "long")
        setCookie(sessionCookieName, stray + "0", attributes);
    else if (variant == "upper")
        setCookie(sessionCookieName, uppercase(stray), attributes);
    else if (variant == "subdomain")
        setCookie(sessionCookieName, stray, attributes + "; Domain=sub." + config_.host);
    else if (variant == "nohttponly")
        setCookie(sessionCookieName, stray, "; Path=/; Secure; SameSite=Lax");
    else if (variant == "nosecure")
        setCookie(sessionCookieName, stray, "; Path=/; HttpOnly; SameSite=Lax");
    else if (variant == "otherpath")
        setCookie(sessionCookieName, stray, "; Path=/studio; Secure; HttpOnly; SameSite=Lax");
    else if (variant == "wrongname")
        setCookie("lumaform-desktop", stray, attributes);
    // "missing": no Set-Cookie at all.
    return response;
}

Response Emulator::approveFromPage(const Request& request) {
    if (request.method != "POST") return errorResponse(405, "Use POST.");
    std::string id = request.param("id");
    // An id in a JSON body wins over the request parameter. A body that is not an object, or has
    // no text id, is not an error here: the parameter then stands.
    if (auto body = parseObject(request.body); body && isText(*body, "id")) id = (*body)["id"];
    Attempt* attempt = findAttempt(id);
    if (!attempt) return errorResponse(404, "Unknown sign-in attempt.");
    if (attempt->status == Attempt::Status::expired) return errorResponse(410, "This sign-in attempt has expired.");
    // Approving an attempt twice changes nothing further. No session is made yet; that waits for
    // the client's next poll.
    attempt->status = Attempt::Status::approved;
    return jsonResponse(200, Json{{"id", attempt->id}, {"status", "approved"}});
}

// ---- bookmarks -------------------------------------------------------------

Response Emulator::bookmarks(const Request& request, const std::string& session) {
    // The first request of a session creates its empty list here. The session is not checked in
    // this method, so the caller must have had it accepted before; an unknown value would get a
    // list of its own.
    auto& list = bookmarks_[session];
    auto entryJson = [](const Bookmark& b) {
        return Json{{"id", b.id}, {"url", b.url}, {"title", b.title}, {"createdAt", b.createdAt}};
    };

    // Answered before the media type is looked at, because a GET has no body to describe.
    if (request.method == "GET") {
        Json array = Json::array();
        for (const Bookmark& b : list) array.push_back(entryJson(b));
        return jsonResponse(200, Json{{"bookmarks", array}});
    }
    if (request.method != "POST" && request.method != "DELETE") {
        Response response = errorResponse(405, "Use GET, POST or DELETE.");
        response.headers.emplace_back("Allow", "GET, POST, DELETE");
        return response;
    }
    if (mediaType(request) != "application/json") return errorResponse(415, "Bookmark requests take application/json.");
    auto body = parseObject(request.body);
    if (!body) return errorResponse(400, "The body must be a JSON object.");

    if (request.method == "POST") {
        if (!hasExactKeys(*body, {"url", "title"}) || !isText(*body, "url") || !isText(*body, "title"))
            return errorResponse(400, "A bookmark holds exactly a text url and a text title.");
        std::string url = (*body)["url"];
        std::string title = (*body)["title"];
        // Lengths are counted in bytes, so a title in a script with three-byte characters reaches
        // the limit after 333 of them.
        if (url.empty() || url.size() > 4096 || title.size() > 1000)
            return errorResponse(400, "The url or title is empty or too long.");
        // Saving a known address again gives the bookmark its new title but keeps its id, creation
        // time and place in the list. This comes before the limit, so a full list can still be
        // retitled.
        for (Bookmark& b : list) {
            if (b.url == url) {
                b.title = title;
                return jsonResponse(200, Json{{"bookmark", entryJson(b)}});
            }
        }
        if (list.size() >= maxBookmarksPerSession) return errorResponse(409, "Too many bookmarks.");
        Bookmark b{"bm-" + randomHex(8), url, title, roundedSeconds(nowSeconds())};
        list.push_back(b);
        return jsonResponse(200, Json{{"bookmark", entryJson(b)}});
    }

    if (!hasExactKeys(*body, {"id"}) || !isText(*body, "id"))
        return errorResponse(400, "A removal holds exactly a text id.");
    const std::string id = (*body)["id"].get<std::string>();
    auto it = std::find_if(list.begin(), list.end(), [&](const Bookmark& b) { return b.id == id; });
    if (it == list.end()) return errorResponse(404, "No such bookmark.");
    // The answer is built first, since erasing the entry makes the iterator unusable.
    Json removed = entryJson(*it);
    list.erase(it);
    return jsonResponse(200, Json{{"deleted", removed}});
}

// A list far longer than any person saves, past the per-session cap, made in one go.
Response Emulator::seedBookmarks(const Request& request) {
    const std::string session = request.param("session");
    // Looks in the map without [], so an unknown session is refused and no entry is created for
    // it.
    if (!sessions_.count(session)) return errorResponse(404, "Unknown desktop session.");
    // strtoll gives 0 for a missing count or one without leading digits, which empties the list. A
    // number too large for the type becomes the largest long long and fails the range check below.
    const long long count = std::strtoll(request.param("count").c_str(), nullptr, 10);
    if (!(count >= 0 && count <= static_cast<long long>(maxSeededBookmarks)))
        return errorResponse(400, "The count must lie between 0 and " + std::to_string(maxSeededBookmarks) + ".");
    auto& list = bookmarks_[session];
    // The seeded entries replace what the session had saved. Their ids are numbered from 1, so
    // seeding the same count twice gives the same ids and a test can name them beforehand.
    list.clear();
    list.reserve(static_cast<std::size_t>(count));
    const double created = roundedSeconds(nowSeconds());
    for (long long i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        list.push_back({"bm-seed-" + n, origin() + "/desktop?board=" + n, "Board " + n, created});
    }
    return jsonResponse(200, Json{{"count", count}});
}

// ---- release feed ----------------------------------------------------------

// The application's update feed; it lists no release until a test names one.
Response Emulator::updateFeed(const Request& request) const {
    if (request.method != "GET") {
        Response response = errorResponse(405, "Use GET.");
        response.headers.emplace_back("Allow", "GET");
        return response;
    }
    // An empty array is still a complete feed: the application reads it as having no newer
    // release, not as a failure.
    Json releases = Json::array();
    if (!releaseVersion_.empty())
        releases.push_back(Json{{"version", releaseVersion_}, {"page", origin() + pathReleasePage}});
    return jsonResponse(200, Json{{"releases", releases}});
}

// ---- reference uploads -----------------------------------------------------

Response Emulator::resources(const Request& request) {
    if (request.method != "POST") {
        Response response = errorResponse(405, "Use POST.");
        response.headers.emplace_back("Allow", "POST");
        return response;
    }
    if (mediaType(request) != "image/png") return errorResponse(415, "References must be sent as image/png.");
    if (request.body.size() > maxReferenceBytes) return errorResponse(413, "The reference is larger than 20 MB.");
    static const std::string signature("\x89PNG\r\n\x1a\n", 8);
    // compare stops at the end of a shorter body and then reports a difference, so an empty or
    // cut-off body is refused without a length check of its own.
    if (request.body.compare(0, signature.size(), signature) != 0)
        return errorResponse(415, "The body is not a PNG image.");

    std::string name = "Browser reference.png";
    // Undoes the percent-encoding that the client applies to the file name; without the header the
    // default name stands.
    if (auto fileName = request.header("X-File-Name")) name = percentDecode(*fileName);

    Json resource{{"id", "res-" + randomHex(8)},
                  {"name", name},
                  {"mimeType", "image/png"},
                  {"size", request.body.size()},
                  {"sha256", sha256Hex(request.body)}};
    resource["url"] = origin() + "/files/" + resource["id"].get<std::string>();
    // IHDR follows the signature: length, type, then big-endian width and height.
    if (request.body.size() >= 24 && request.body.compare(12, 4, "IHDR") == 0) {
        // The width fills bytes 16 to 19 and the height bytes 20 to 23, which is why 24 bytes are
        // asked for. memcpy is used because the bytes need not be aligned for an integer. The
        // bytes 00 00 01 00 come out as 256.
        auto be32 = [&](std::size_t at) {
            std::uint32_t value = 0;
            std::memcpy(&value, request.body.data() + at, sizeof value);
            return GUINT32_FROM_BE(value);
        };
        resource["width"] = be32(16);
        resource["height"] = be32(20);
    }

    const std::string id = resource["id"];
    resources_[id] = resource;
    resourceOrder_.push_back(id);
    // The queue holds the ids in order of arrival and must change together with the map: an id
    // missing from it would never be removed. The oldest record goes first.
    while (resourceOrder_.size() > maxResources) {
        resources_.erase(resourceOrder_.front());
        resourceOrder_.pop_front();
    }
    // Pictures are kept apart from their records under a limit of their own, so the large bodies
    // can be dropped while the small records stay.
    referenceBodies_[id] = request.body;
    referenceBodyOrder_.push_back(id);
    while (referenceBodyOrder_.size() > maxReferenceBodies) {
        referenceBodies_.erase(referenceBodyOrder_.front());
        referenceBodyOrder_.pop_front();
    }
    return jsonResponse(200, Json{{"resource", resource}});
}

// "/files/ID" answers the resource's record; "/files/ID/image" its picture while it is among the
// latest few kept, so the studio can show what was attached.
Response Emulator::fileRecord(const Request& request) {
    // The path must begin with "/files/": the prefix is cut by its length alone, and substr throws
    // when the path is shorter than that.
    std::string id = request.path.substr(std::string("/files/").size());
    const std::string image = "/image";
    // The size must be greater, not equal, so that an id is left in front of the suffix.
    // "res-1/image" gives "res-1", while "/image" alone is looked up as a record.
    if (id.size() > image.size() && id.compare(id.size() - image.size(), image.size(), image) == 0) {
        auto body = referenceBodies_.find(id.substr(0, id.size() - image.size()));
        if (body == referenceBodies_.end()) return errorResponse(404, "No such picture.");
        Response response;
        response.contentType = "image/png";
        response.body = body->second;
        return response;
    }
    auto it = resources_.find(id);
    if (it == resources_.end()) return errorResponse(404, "No such file.");
    return jsonResponse(200, Json{{"resource", it->second}});
}

// ---- web sources -----------------------------------------------------------

Response Emulator::webSources(const Request& request) {
    if (request.method != "POST") {
        Response response = errorResponse(405, "Use POST.");
        response.headers.emplace_back("Allow", "POST");
        return response;
    }
    if (mediaType(request) != "application/json") return errorResponse(415, "Web sources take application/json.");
    auto body = parseObject(request.body);
    if (!body) return errorResponse(400, "The body must be a JSON object.");

    // The mere presence of "action" makes this a status check, with which a client learns whether
    // an earlier save arrived. A save that also carries an action is therefore refused here
    // instead of being stored.
    if (body->contains("action")) {
        if (!hasExactKeys(*body, {"action", "requestId"}) || (*body)["action"] != "status" ||
            !isText(*body, "requestId"))
            return errorResponse(400, "A status check holds exactly action \"status\" and a text requestId.");
        auto it = webSources_.find((*body)["requestId"]);
        if (it == webSources_.end()) return errorResponse(404, "No source was saved for this request.");
        return jsonResponse(200, Json{{"source", it->second}});
    }

    if (!hasExactKeys(*body, {"url", "title", "text", "mode", "requestId"}))
        return errorResponse(400, "A source holds exactly url, title, text, mode and requestId.");
    // Every value is known to be a text after this loop, so the conversions to std::string below
    // cannot throw a type error.
    for (const char* key : {"url", "title", "text", "mode", "requestId"}) {
        if (!isText(*body, key)) return errorResponse(400, std::string("\"") + key + "\" must be text.");
    }
    const std::string requestId = (*body)["requestId"];
    const std::string url = (*body)["url"];
    const std::string text = (*body)["text"];
    const std::string mode = (*body)["mode"];
    if (!isLowerUuid(requestId)) return errorResponse(400, "The requestId must be a lowercase UUID.");
    // rfind from position 0 can match only at the very start, so this tests the prefix without
    // searching the rest. Schemes in capitals are refused.
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0)
        return errorResponse(400, "The url must be an http or https address.");
    if (mode != "selection" && mode != "page") return errorResponse(400, "The mode must be \"selection\" or \"page\".");
    if (isBlank(text)) return errorResponse(400, "The text is empty.");
    // Counted in UTF-16 units, not bytes: "é" is one although it takes two bytes in UTF-8, and an
    // emoji outside the basic plane is two.
    std::size_t characters = utf16Length(text);
    if (characters > 40000) return errorResponse(413, "The text is longer than 40,000 characters.");

    // Saving is idempotent per request: a repeated or removed request never makes a second copy.
    if (auto it = webSources_.find(requestId); it != webSources_.end())
        return jsonResponse(200, Json{{"source", it->second}});

    // The record keeps the text's length and hash but not the text itself, so a test can compare
    // what arrived while the stored sources stay small.
    Json source{{"id", "src-" + randomHex(8)}, {"requestId", requestId}, {"url", url},
                {"title", (*body)["title"]},   {"mode", mode},           {"characters", characters},
                {"sha256", sha256Hex(text)},   {"status", "saved"},      {"availability", "available"}};
    webSources_[requestId] = source;
    // A requestId that is already stored has returned above, so each one enters the queue once and
    // the queue and the map keep the same size.
    webSourceOrder_.push_back(requestId);
    while (webSourceOrder_.size() > maxWebSources) {
        webSources_.erase(webSourceOrder_.front());
        webSourceOrder_.pop_front();
    }
    return jsonResponse(200, Json{{"source", source}});
}

}  // namespace vantu::emulator
