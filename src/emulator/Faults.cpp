// Scripted misbehaviour: a fault makes the next requests to one path answer with a
// chosen status or body, stall, or (for the sign-in poll) carry a wrong session cookie. The
// body "endless" is a JSON text that never ends: chunk after chunk for as long as the client
// reads (the server streams it; /__control/streams says how much each took).
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <set>

#include "Emulator.h"

namespace vantu::emulator {

namespace {

// setFault() refuses names outside this set. A kind added here also needs its own branch in
// faultAnswer(), or it would end in the plain status answer there.
const std::set<std::string> bodyKinds{"notjson", "emptyerror", "empty", "deep", "json", "endless"};

// How many arrays the "deep" body nests inside an otherwise confirming resource: 40 KB of text.
constexpr std::size_t deepLevels = 20000;
const std::set<std::string> cookieKinds{"short",    "long",      "upper",     "subdomain", "nohttponly",
                                        "nosecure", "otherpath", "wrongname", "missing",   "two"};

std::optional<long> parseInteger(const std::string& text) {
    // strtol() converts nothing in an empty text yet leaves end on the terminator, so without this
    // check it would pass as 0.
    if (text.empty()) return std::nullopt;
    // strtol() sets errno on overflow but never clears it, so an older error would otherwise make
    // a good number fail.
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return std::nullopt;
    return value;
}

std::optional<double> parseSeconds(const std::string& text) {
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // Written as !(value >= 0) because strtod() accepts "nan", for which value < 0 would be false
    // as well; "inf" fails the upper limit.
    if (errno != 0 || *end != '\0' || !(value >= 0) || value > 600) return std::nullopt;
    return value;
}

}  // namespace

Json Fault::describe() const {
    Json out{{"path", path}};
    if (!method.empty()) out["method"] = method;
    if (status != 0) out["status"] = status;
    if (!location.empty()) out["location"] = location;
    if (!body.empty()) out["body"] = body;
    if (body == "json") out["json"] = json;
    if (delay > 0) out["delay"] = delay;
    if (drop) out["drop"] = true;
    if (!cookie.empty()) out["cookie"] = cookie;
    if (pass) out["pass"] = true;
    out["times"] = times < 0 ? Json() : Json(times);
    return out;
}

// Checks each field before touching faults_, so a 400 leaves the list as it was. Faults are
// matched in list order, so of two that fit one request the one set earlier is taken.
Response Emulator::setFault(const Request& request) {
    Fault fault;
    fault.path = request.param("path");
    if (fault.path.empty()) return errorResponse(400, "Name the path to fault.");
    if (fault.path.front() != '/') fault.path.insert(fault.path.begin(), '/');
    fault.method = request.param("method");

    if (request.hasParam("status")) {
        auto status = parseInteger(request.param("status"));
        if (!status || *status < 200 || *status > 599)
            return errorResponse(400, "The status must be a number from 200 to 599.");
        fault.status = static_cast<int>(*status);
    }
    fault.location = request.param("location");
    fault.body = request.param("body");
    if (!fault.body.empty() && !bodyKinds.count(fault.body))
        return errorResponse(400, "The body must be notjson, emptyerror, empty, deep, json or endless.");
    fault.json = request.param("json");
    // A json parameter alone is enough, even an empty one; a body kind named explicitly wins, and
    // the literal then goes unused.
    if (request.hasParam("json") && fault.body.empty()) fault.body = "json";
    if (request.hasParam("delay")) {
        auto delay = parseSeconds(request.param("delay"));
        if (!delay) return errorResponse(400, "The delay must be a number of seconds from 0 to 600.");
        fault.delay = *delay;
    }
    fault.drop = request.param("drop") == "1" || request.param("drop") == "true";
    fault.cookie = request.param("cookie");
    if (!fault.cookie.empty() && !cookieKinds.count(fault.cookie)) return errorResponse(400, "Unknown cookie variant.");
    fault.pass = request.param("pass") == "1" || request.param("pass") == "true";
    if (request.hasParam("times")) {
        auto times = parseInteger(request.param("times"));
        if (!times || *times < 1 || *times > 1000000) return errorResponse(400, "The times must be a positive number.");
        fault.times = static_cast<int>(*times);
    }
    // A location, pass or times alone changes nothing, and neither does delay=0.
    if (!fault.actsOnDispatch() && fault.cookie.empty())
        return errorResponse(400, "A fault needs a status, a body, a delay, a drop or a cookie variant.");

    // A new fault replaces the one with the same path and method and goes to the end of the list.
    // One for every method and one for GET count as different and stay side by side.
    std::erase_if(faults_, [&](const Fault& f) { return f.path == fault.path && f.method == fault.method; });
    // Counted after the removal, so a fault can still be replaced while 64 are set.
    if (faults_.size() >= maxFaults) return errorResponse(409, "Too many faults; clear them first.");
    faults_.push_back(fault);
    Json all = Json::array();
    for (const Fault& f : faults_) all.push_back(f.describe());
    return jsonResponse(200, Json{{"fault", fault.describe()}, {"faults", all}});
}

// Hands out the variant of the first matching cookie-only fault and spends one use; an empty text
// means none applies. A fault that also stalls, drops or replaces the answer is skipped, since
// admit() takes and counts those.
std::string Emulator::takeCookieFault(const std::string& path, const std::string& method) {
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->path != path || it->cookie.empty() || it->actsOnDispatch()) continue;
        if (!it->method.empty() && it->method != method) continue;
        std::string variant = it->cookie;
        // With times=2 the first call leaves 1 and the second reaches 0 and erases the entry; -1
        // never counts down.
        if (it->times > 0 && --it->times == 0) faults_.erase(it);
        return variant;
    }
    return {};
}

Response Emulator::faultAnswer(const Fault& fault) {
    Response response;
    response.status = fault.status != 0 ? fault.status : 200;
    response.headers.emplace_back("Cache-Control", "no-store");
    // Added ahead of the early return below, so a redirect with an empty body still has its
    // target.
    if (response.status >= 300 && response.status < 400)
        response.headers.emplace_back("Location", fault.location.empty() ? "/studio" : fault.location);

    // HTTP gives 204 and 304 no body, so these statuses win over whatever body kind was asked for.
    if (response.status == 204 || response.status == 304 || fault.body == "empty") return response;
    if (fault.body == "notjson") {
        response.contentType = "text/html; charset=utf-8";
        response.body = "<!doctype html><title>Gateway</title><p>This is not JSON.</p>";
    } else if (fault.body == "emptyerror") {
        response.contentType = "application/json";
        response.body = R"({"error":""})";
    } else if (fault.body == "deep") {
        response.contentType = "application/json";
        response.body = R"({"resource":{"id":"res-deep","kind":"image","nested":)" + std::string(deepLevels, '[') +
                        std::string(deepLevels, ']') + "}}";
    } else if (fault.body == "json") {
        response.contentType = "application/json";
        response.body = fault.json;
    } else if (fault.body == "endless") {
        // The start of an object whose one text never closes.
        response.contentType = "application/json";
        response.body = R"({"padding":")";
        response.endless = true;
    } else if (response.status >= 200 && response.status < 300) {
        response.contentType = "application/json";
        response.body = "{}";
    } else {
        response.contentType = "application/json";
        response.body = dumpJson(Json{{"error", "Emulated status " + std::to_string(response.status) + "."}});
    }
    return response;
}

}  // namespace vantu::emulator
