// Test controls under /__control/: reachable only from loopback with the run's token
// (header "X-Emulator-Token" or query "token"), and 404 otherwise. They are never logged
// or faulted themselves. Every control answers GET and POST alike.
//
//   fault?path=P[&method=M][&status=N][&location=L][&body=notjson|emptyerror|empty|deep|json|endless]
//        [&json=TEXT][&delay=SECONDS][&drop=1][&cookie=VARIANT][&pass=1][&times=N]
//        (drop closes the connection without an answer, a network failure for the client;
//        deep answers a resource with an identifier and a member nesting 20,000 arrays)
//   faults, clear, reset
//   sign-in/attempts (with each approved attempt's minted "session" value),
//   sign-in/approve?id=ID|latest, sign-in/expire?id=ID|latest,
//   sign-in/ttl?seconds=N
//   web-source/list, web-source/delete?requestId=R,
//   web-source/set?requestId=R[&status=S][&availability=A]   ("none" removes the member)
//   bookmarks/seed?session=V&count=N   (session V's list becomes N bookmarks, oldest first)
//   session?variant=valid|expired|subdomain|otherpath|both[&seconds=N][&format=json]
//   last-request?path=P, requests[?path=P][&clear=1]   (each request's connection, as the client's
//        address and port, and HTTP version: how many connections a client opened)
//   reference?id=ID   (the PNG bytes of one of the latest uploaded references)
//   update-feed?version=V   (the one release /updates/feed.json lists; empty: none)
//   desktop-channel-check?on=1|0   (the desktop page posts one message over the workspace channel and
//        reports how it was answered as GET /desktop/channel-check?result=answered|rejected|no-channel)
//   streams[?path=P]   (the endless answers: path, bytes written so far, whether the client left)
#include <algorithm>
#include <cstdlib>

#include "Emulator.h"

namespace vantu::emulator {

namespace {

bool isLoopback(const std::string& address) {
    return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

std::string normalisedPath(std::string path) {
    if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
    return path;
}

}  // namespace

bool Emulator::isControl(const Request& request) const {
    return request.path == "/__control" || request.path.rfind("/__control/", 0) == 0;
}

bool Emulator::controlAllowed(const Request& request) const {
    if (!isLoopback(request.remote) || config_.token.empty()) return false;
    std::string given = request.header("X-Emulator-Token").value_or(request.param("token"));
    return given == config_.token;
}

Response Emulator::control(const Request& request) {
    if (!controlAllowed(request)) return errorResponse(404, "Not found.");
    const std::string what = request.path.substr(std::string("/__control").size());

    if (what == "/fault") return setFault(request);
    if (what == "/faults" || what == "/clear") {
        if (what == "/clear") faults_.clear();
        Json all = Json::array();
        for (const Fault& f : faults_) all.push_back(f.describe());
        return jsonResponse(200, Json{{"faults", all}});
    }
    if (what == "/reset") {
        reset();
        return jsonResponse(200, Json{{"reset", true}});
    }
    if (what.rfind("/sign-in/", 0) == 0) return signInControl(request, what.substr(std::string("/sign-in/").size()));
    if (what.rfind("/web-source/", 0) == 0)
        return webSourceControl(request, what.substr(std::string("/web-source/").size()));
    if (what == "/bookmarks/seed") return seedBookmarks(request);
    if (what == "/update-feed") {
        // The release the feed lists from now on; an empty version lists none.
        std::string version = request.param("version");
        if (version.size() > maxReleaseVersion) return errorResponse(400, "The version is too long.");
        releaseVersion_ = version;
        return updateFeed(request);
    }
    if (what == "/desktop-channel-check") {
        desktopChannelCheck_ = request.param("on") == "1";
        return jsonResponse(200, Json{{"desktopChannelCheck", desktopChannelCheck_}});
    }
    if (what == "/session") return sessionPage(request);
    if (what == "/last-request") return lastRequest(request);
    if (what == "/requests") return requestLog(request);
    if (what == "/streams") {
        const std::string filter = request.hasParam("path") ? normalisedPath(request.param("path")) : std::string();
        Json list = Json::array();
        for (const Json& entry : streams_) {
            if (filter.empty() || entry["path"] == filter) list.push_back(entry);
        }
        return jsonResponse(200, Json{{"streams", list}});
    }
    if (what == "/reference") {
        auto it = referenceBodies_.find(request.param("id"));
        if (it == referenceBodies_.end()) return errorResponse(404, "No such reference among the latest.");
        Response response;
        response.contentType = "image/png";
        response.body = it->second;
        return response;
    }
    return errorResponse(404, "Unknown control.");
}

void Emulator::record(Request& request) {
    const std::uint64_t seq = ++counter_;
    request.seq = seq;
    std::string line = request.method + " " + request.path + (request.query.empty() ? "" : "?" + request.query);
    requestLog_.push_back(Json{{"seq", seq},
                               {"method", request.method},
                               {"path", request.path},
                               {"query", request.query},
                               {"host", request.host},
                               {"connection", request.connection},
                               {"httpVersion", request.httpVersion},
                               {"line", line}});
    while (requestLog_.size() > maxLoggedRequests) requestLog_.pop_front();

    Json headers = Json::object();
    for (const auto& [name, value] : request.headers) {
        auto it = headers.find(name);
        if (it == headers.end())
            headers[name] = value;
        else
            *it = it->get<std::string>() + ", " + value;
    }
    auto headerOrNull = [&](const char* name) {
        auto value = request.header(name);
        return value ? Json(*value) : Json();
    };
    Json entry{{"seq", seq},
               {"method", request.method},
               {"path", request.path},
               {"query", request.query},
               {"host", request.host},
               {"headers", headers},
               {"cookie", headerOrNull("Cookie")},
               {"origin", headerOrNull("Origin")},
               {"contentType", headerOrNull("Content-Type")},
               {"fileName", headerOrNull("X-File-Name")},
               {"bodyLength", request.body.size()},
               {"bodySha256", sha256Hex(request.body)}};
    auto fileName = request.header("X-File-Name");
    entry["fileNameDecoded"] = fileName ? Json(percentDecode(*fileName)) : Json();
    if (!request.body.empty() && request.body.size() <= maxRecordedJsonBody) {
        Json parsed = Json::parse(request.body, nullptr, false);
        if (!parsed.is_discarded()) entry["json"] = parsed;
    }

    if (!lastRequests_.count(request.path)) lastRequestOrder_.push_back(request.path);
    lastRequests_[request.path] = std::move(entry);
    while (lastRequestOrder_.size() > maxLastRequestPaths) {
        lastRequests_.erase(lastRequestOrder_.front());
        lastRequestOrder_.pop_front();
    }
}

void Emulator::noteStream(const Request& request, std::uint64_t bytes, bool ended) {
    auto it = std::find_if(streams_.begin(), streams_.end(), [&](const Json& e) { return e["seq"] == request.seq; });
    if (it == streams_.end()) {
        streams_.push_back(Json{{"seq", request.seq}, {"path", request.path}, {"method", request.method}});
        while (streams_.size() > maxStreams) streams_.pop_front();
        it = std::prev(streams_.end());
    }
    (*it)["bytes"] = bytes;
    (*it)["ended"] = ended;
}

// The status sent back is kept with the request record, if that record is still the latest.
void Emulator::noteAnswer(const Request& request, const Response& response) {
    auto it = lastRequests_.find(request.path);
    if (it != lastRequests_.end() && it->second["seq"] == request.seq) it->second["status"] = response.status;
}

Response Emulator::requestLog(const Request& request) {
    const std::string filter = request.hasParam("path") ? normalisedPath(request.param("path")) : std::string();
    Json list = Json::array();
    for (const Json& entry : requestLog_) {
        if (filter.empty() || entry["path"] == filter) list.push_back(entry);
    }
    if (request.param("clear") == "1") requestLog_.clear();
    return jsonResponse(200, list);
}

Response Emulator::lastRequest(const Request& request) {
    auto it = lastRequests_.find(normalisedPath(request.param("path")));
    if (it == lastRequests_.end()) return errorResponse(404, "No request was received on that path.");
    return jsonResponse(200, it->second);
}

Response Emulator::signInControl(const Request& request, const std::string& what) {
    auto describe = [this](const Attempt& a) {
        const char* status = a.status == Attempt::Status::pending    ? "pending"
                             : a.status == Attempt::Status::approved ? "approved"
                                                                     : "expired";
        return Json{{"id", a.id},
                    {"code", a.code},
                    {"mode", a.mode},
                    {"status", status},
                    {"expiresAt", a.expiresAt},
                    {"session", a.session},
                    {"polls", a.polls},
                    {"url", origin() + "/desktop/authorize?id=" + a.id + "&transport=browser" +
                                (a.mode == "sign-up" ? "&mode=sign-up" : "")}};
    };
    expireAttempts();

    if (what == "attempts") {
        std::vector<const Attempt*> ordered;
        for (const auto& [id, attempt] : attempts_) ordered.push_back(&attempt);
        std::sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->order < b->order; });
        Json list = Json::array();
        for (const Attempt* a : ordered) list.push_back(describe(*a));
        return jsonResponse(200, Json{{"attempts", list}});
    }
    if (what == "ttl") {
        double seconds = std::strtod(request.param("seconds").c_str(), nullptr);
        if (!(seconds >= 1 && seconds <= 86400)) return errorResponse(400, "The seconds must lie between 1 and 86400.");
        attemptLifetime_ = seconds;
        return jsonResponse(200, Json{{"seconds", seconds}});
    }
    if (what != "approve" && what != "expire") return errorResponse(404, "Unknown sign-in control.");

    std::string id = request.param("id");
    Attempt* attempt = nullptr;
    if (id == "latest") {
        for (auto& [key, a] : attempts_) {
            if (!attempt || a.order > attempt->order) attempt = &a;
        }
    } else {
        attempt = findAttempt(id);
    }
    if (!attempt) return errorResponse(404, "Unknown sign-in attempt.");
    if (what == "approve") {
        if (attempt->status == Attempt::Status::expired) return errorResponse(410, "This sign-in attempt has expired.");
        attempt->status = Attempt::Status::approved;
    } else if (attempt->status == Attempt::Status::pending) {
        attempt->status = Attempt::Status::expired;
    }
    return jsonResponse(200, Json{{"attempt", describe(*attempt)}});
}

Response Emulator::webSourceControl(const Request& request, const std::string& what) {
    if (what == "list") {
        Json list = Json::array();
        for (const std::string& id : webSourceOrder_) list.push_back(webSources_[id]);
        return jsonResponse(200, Json{{"sources", list}});
    }
    if (what != "delete" && what != "set") return errorResponse(404, "Unknown web-source control.");
    auto it = webSources_.find(request.param("requestId"));
    if (it == webSources_.end()) return errorResponse(404, "No source was saved for this request.");
    Json& source = it->second;
    if (what == "delete") {
        source["availability"] = "deleted";
    } else {
        // "none" removes the member, so a client can meet a source without it.
        for (const char* key : {"status", "availability"}) {
            if (!request.hasParam(key)) continue;
            if (request.param(key) == "none")
                source.erase(key);
            else
                source[key] = request.param(key);
        }
    }
    return jsonResponse(200, Json{{"source", source}});
}

void Emulator::reset() {
    sessions_.clear();
    attempts_.clear();
    attemptLifetime_ = 300;
    bookmarks_.clear();
    webSources_.clear();
    webSourceOrder_.clear();
    resources_.clear();
    referenceBodies_.clear();
    referenceBodyOrder_.clear();
    resourceOrder_.clear();
    releaseVersion_.clear();
    faults_.clear();
    desktopChannelCheck_ = false;
    requestLog_.clear();
    lastRequests_.clear();
    lastRequestOrder_.clear();
    streams_.clear();
}

}  // namespace vantu::emulator
