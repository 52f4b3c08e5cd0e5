// The workspace's web pages as the desktop shell meets them: the studio with its story
// canvas (its developer face adds the message buttons, logs and frames), the developer
// page with every link the journeys follow, the editor, the sign-in approval page, and the
// pages of the second ("localhost") origin used as foreign frames. The demo's own desktop
// page, search and reference pages live in DemoPages.cpp.
// Every control has a stable id and a script hook on window.emu for the end-to-end tests.
#include <cstdlib>

#include "Emulator.h"
#include "Resources.h"

namespace vantu::emulator {

namespace {

constexpr const char* editorAddress = "/editor?id=abcdefghijklmnop1234&version=3";

// The developer face's parts of the studio: its header, the message buttons, the two frames
// and the logs, placed around the story canvas.
std::string tinyPage(const std::string& name, const std::string& title, const std::string& extra = {}) {
    return fillTemplate(pageText("tiny.html"), {{"NAME", name}, {"TITLE", htmlEscape(title)}, {"EXTRA", extra}});
}

// An empty zip archive with a comment: valid, small, and recognisably ours.
std::string zipBytes() {
    const std::string comment = "Vantu test archive";
    std::string zip("PK\x05\x06", 4);
    zip.append(16, '\0');
    zip.push_back(static_cast<char>(comment.size() & 0xff));
    zip.push_back(static_cast<char>(comment.size() >> 8));
    return zip + comment;
}

}  // namespace

bool Emulator::signedIn(const Request& request) const {
    for (const std::string& header : request.headerValues("Cookie")) {
        for (const auto& [name, value] : parseCookieHeader(header)) {
            if (name != sessionCookieName) continue;
            auto it = sessions_.find(value);
            if (it != sessions_.end() && it->second.kind == Session::Kind::valid &&
                (it->second.expiresAt == 0 || nowSeconds() < it->second.expiresAt))
                return true;
        }
    }
    return false;
}

std::map<std::string, std::string> Emulator::templateValues(const Request& request) const {
    bool in = signedIn(request);
    return {
        {"ORIGIN", origin()},      {"FOREIGN", foreignOrigin()},         {"PORT", std::to_string(config_.port)},
        {"EDITOR", editorAddress}, {"SIGNED_IN", in ? "true" : "false"}, {"ACCOUNT", in ? "Signed in" : "Signed out"}};
}

Response Emulator::page(const Request& request) {
    const std::string& path = request.path;
    if (request.method != "GET" && request.method != "HEAD") return errorResponse(405, "Pages answer GET only.");
    if (path == "/")
        return htmlResponse(
            tinyPage("root", "Vantu", "<p><a id=\"link-desktop\" href=\"/desktop\">Open the workspace</a></p>\n"));
    if (path == "/desktop") return desktopPage(request);
    if (path == "/__dev" || path == "/__dev/") return developerPage(request);
    if (path.rfind("/demo/", 0) == 0) return demoPage(request);
    if (path == "/studio") return studioPage(request);
    if (path == "/editor") return editorPage(request);
    if (path == "/frame/same") return framePage(request, false);
    if (path == "/desktop/authorize") return authorizePage(request);
    if (path == "/desktop/channel-check") return htmlResponse(tinyPage("channel-check", "Channel check"));
    if (path.rfind("/foreign/", 0) == 0) return foreignPage(request);

    if (path == "/sign-out") return signOutPage(request);

    static const std::map<std::string, std::pair<std::string, std::string>> small{
        {"/sign-in", {"sign-in", "Sign in to Vantu"}},
        {"/sign-up", {"sign-up", "Create your Vantu account"}},
        {"/signin-with-chatgpt", {"signin-with-chatgpt", "Sign in with your provider"}},
        {"/pricing", {"pricing", "Pricing"}},
        {"/billing", {"billing", "Billing"}},
        {"/developers", {"developers", "Developers"}},
        {"/popup", {"popup", "Popup"}},
    };
    if (auto it = small.find(path); it != small.end())
        return htmlResponse(tinyPage(it->second.first, it->second.second));
    return htmlResponse(tinyPage("not-found", "Not found"), 404);
}

// Ends the session the request carries, as the service's own sign-out does.
Response Emulator::signOutPage(const Request& request) {
    for (const std::string& header : request.headerValues("Cookie"))
        for (const auto& [name, value] : parseCookieHeader(header))
            if (name == sessionCookieName) sessions_.erase(value);
    Response response = htmlResponse(
        tinyPage("sign-out", "Signed out", "<p><a id=\"link-back\" href=\"/desktop\">Back to your projects</a></p>\n"));
    response.headers.emplace_back("Set-Cookie",
                                  sessionCookieName + "=; Path=/; Secure; HttpOnly; SameSite=Lax; Max-Age=0");
    return response;
}

// "?developer=1" gives the studio its developer face; the path stays /studio, which is what
// makes it the studio for the shell.
Response Emulator::studioPage(const Request& request) {
    auto values = templateValues(request);
    if (request.param("developer") == "1") {
        values["FACE"] = "developer";
        values["FACE_STYLE"] = "";
        values["CANVAS"] = "";
        values["FACE_SCRIPT"] = "";
        values["FACE_TOP"] = fillTemplate(pageText("studio-developer-top.html"), values);
        values["FACE_BOTTOM"] = fillTemplate(pageText("studio-developer-bottom.html"), values);
    } else {
        values["FACE"] = "demo";
        demoStudio(request, values);
    }
    return htmlResponse(fillTemplate(pageText("studio.html"), values));
}

std::vector<Emulator::PageTarget> Emulator::pageTargets() const {
    return {
        {"studio", "Studio", "/studio"},
        {"sign-in", "Sign in", "/sign-in"},
        {"sign-up", "Sign up", "/sign-up"},
        {"signin-with-chatgpt", "Sign in with provider", "/signin-with-chatgpt"},
        {"pricing", "Pricing", "/pricing"},
        {"billing", "Billing", "/billing"},
        {"developers", "Developers", "/developers"},
        {"download-mac", "Download for Mac", "/download/mac"},
        {"sign-out", "Sign out", "/sign-out"},
        {"root", "Root", "/"},
        {"outside", "Outside site", "https://outside.vantu-test.example/"},
        {"mailto", "Mail the team", "mailto:team@vantu-test.example"},
        {"tel", "Call", "tel:+15550100"},
        {"editor", "Editor", editorAddress},
        {"foreign", "Other origin", foreignOrigin() + "/foreign/article"},
        {"http", "Plain HTTP", "http://" + config_.host + ":" + std::to_string(config_.port) + "/studio"},
        {"download-zip", "archive.zip", "/download/archive.zip"},
        {"download-txt", "file.txt", "/download/file.txt"},
    };
}

// The hooks both desktop-like pages give the journeys: window.emu with the targets, scripted
// navigation and windows, and a journal of loads and sign-in ends that outlives the tab's loads.
std::string Emulator::desktopScript(const Request& request, const std::string& page) const {
    std::string map;
    for (const PageTarget& t : pageTargets()) map += "'" + t.key + "': " + dumpJson(Json(t.href)) + ", ";
    auto values = templateValues(request);
    values["MAP"] = map;
    values["PAGE"] = page;
    return fillTemplate(pageText("desktop-script.html"), values);
}

// Every link and window the journeys follow, each also followed by a script ("by script").
Response Emulator::developerPage(const Request& request) {
    std::string rows;
    for (const PageTarget& t : pageTargets()) {
        const std::string& key = t.key;
        rows += "<tr><td><a id=\"link-" + key + "\" href=\"" + htmlEscape(t.href) + "\">" + t.label +
                "</a></td><td><button type=\"button\" id=\"script-" + key + "\" data-href=\"" + htmlEscape(t.href) +
                "\">by script</button></td></tr>\n";
    }
    auto values = templateValues(request);
    const std::string& html = pageText("developer.html");
    values["ROWS"] = rows;
    values["SCRIPT"] = desktopScript(request, "developer");
    return htmlResponse(fillTemplate(html, values));
}

Response Emulator::editorPage(const Request&) { return htmlResponse(pageText("editor.html")); }

Response Emulator::framePage(const Request& request, bool foreign) {
    auto values = templateValues(request);
    values["NAME"] = foreign ? "foreign" : "same";
    return htmlResponse(fillTemplate(pageText("frame.html"), values));
}

Response Emulator::foreignPage(const Request& request) {
    const std::string& path = request.path;
    if (path == "/foreign/frame") return framePage(request, true);
    if (path == "/foreign/article")
        return htmlResponse(tinyPage("foreign-article", "Foreign article", pageText("foreign-article.html")));
    if (path == "/foreign/second")
        return htmlResponse(tinyPage("foreign-second", "Second article", "<p>More framing notes.</p>\n"));
    if (path == "/foreign/text") {
        // A body whose rendered text is exactly the requested number of characters.
        long chars = std::strtol(request.param("chars", "100").c_str(), nullptr, 10);
        if (chars < 0 || chars > 200000) return errorResponse(400, "chars must lie between 0 and 200000.");
        std::string html = "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Text " +
                           std::to_string(chars) + "</title></head><body>" +
                           std::string(static_cast<std::size_t>(chars), 'x') + "</body></html>";
        return htmlResponse(html);
    }
    return htmlResponse(tinyPage("not-found", "Not found"), 404);
}

Response Emulator::authorizePage(const Request& request) {
    std::string id = request.hasParam("id") ? request.param("id") : request.param("attempt");
    Attempt* attempt = findAttempt(id);
    if (!attempt) return htmlResponse(tinyPage("authorize", "This sign-in request is unknown."), 404);
    const char* status = attempt->status == Attempt::Status::pending    ? "pending"
                         : attempt->status == Attempt::Status::approved ? "approved"
                                                                        : "expired";
    std::map<std::string, std::string> values{
        {"HEADING", attempt->mode == "sign-up" ? "Connect your new account" : "Approve desktop sign-in"},
        {"CODE", attempt->code},
        {"ID", attempt->id},
        {"MODE", attempt->mode},
        {"STATUS", status}};
    return htmlResponse(fillTemplate(pageText("authorize.html"), values));
}

Response Emulator::download(const Request& request) {
    if (request.path == "/download/archive.zip") {
        Response response;
        response.contentType = "application/zip";
        response.body = zipBytes();
        return response;
    }
    if (request.path == "/download/file.txt") {
        Response response;
        response.contentType = "text/plain; charset=utf-8";
        response.body = "Vantu test download.\n";
        response.headers.emplace_back("Content-Disposition", "attachment; filename=\"file.txt\"");
        return response;
    }
    if (request.path == "/download/mac") return htmlResponse(tinyPage("download-mac", "Download Vantu for Mac"));
    return errorResponse(404, "No such download.");
}

// Mints sessions for tests. A web view that loads this page stores what the browser's
// cookie rules let it store; the page also lists every cookie as JSON so the harness can
// install the variants a browser refuses (another domain, another path, an expired
// duplicate) through the app's cookie store instead.
Response Emulator::sessionPage(const Request& request) {
    const std::string variant = request.param("variant", "valid");
    const std::string host = config_.host;
    const double now = nowSeconds();
    const std::string attributes = "; Path=/; Secure; HttpOnly; SameSite=Lax";
    Json cookies = Json::array();
    std::vector<std::string> setCookies;
    std::string session;

    auto describe = [&](const char* role, const std::string& value, const std::string& domain, const std::string& path,
                        Json expires) {
        cookies.push_back(Json{{"role", role},
                               {"name", sessionCookieName},
                               {"value", value},
                               {"domain", domain},
                               {"path", path},
                               {"secure", true},
                               {"httpOnly", true},
                               {"sameSite", "Lax"},
                               {"expires", expires}});
    };

    if (variant == "valid") {
        session = mintSession(Session::Kind::valid, 0);
        setCookies.push_back(sessionCookieName + "=" + session + attributes);
        describe("valid", session, host, "/", Json());
    } else if (variant == "expired") {
        // A cookie that is already expired cannot be stored; this one lives a few seconds,
        // and the backend refuses its session from the same moment.
        double seconds = std::strtod(request.param("seconds", "3").c_str(), nullptr);
        if (!(seconds >= 1 && seconds <= 3600)) return errorResponse(400, "seconds must lie between 1 and 3600.");
        long whole = static_cast<long>(seconds);
        session = mintSession(Session::Kind::valid, static_cast<double>(whole));
        setCookies.push_back(sessionCookieName + "=" + session + attributes + "; Max-Age=" + std::to_string(whole));
        describe("expired", session, host, "/", Json(static_cast<long long>(now) + whole));
    } else if (variant == "subdomain") {
        // A Domain attribute is not allowed for an IP host or a __Host- cookie: native install only.
        session = mintSession(Session::Kind::otherHost, 0);
        describe("subdomain", session, "sub." + host, "/", Json());
    } else if (variant == "otherpath") {
        // Browsers that enforce the __Host- prefix drop this one; then install it natively.
        session = mintSession(Session::Kind::otherPath, 0);
        setCookies.push_back(sessionCookieName + "=" + session + "; Path=/studio; Secure; HttpOnly; SameSite=Lax");
        describe("otherpath", session, host, "/studio", Json());
    } else if (variant == "both") {
        // Two cookies of one name, domain and path cannot coexist in a browser's store via
        // Set-Cookie; the expired first one is for native installation.
        std::string stale = mintSession(Session::Kind::expired, 0);
        session = mintSession(Session::Kind::valid, 0);
        describe("expired", stale, host, "/", Json(static_cast<long long>(now) - 3600));
        describe("valid", session, host, "/", Json());
        setCookies.push_back(sessionCookieName + "=" + session + attributes);
    } else {
        return errorResponse(400, "variant must be valid, expired, subdomain, otherpath or both.");
    }

    Response response;
    if (request.param("format") == "json") {
        response = jsonResponse(200, Json{{"variant", variant}, {"session", session}, {"cookies", cookies}});
    } else {
        std::string extra = "<pre id=\"session\">" + session + "</pre>\n<pre id=\"cookies\">" +
                            htmlEscape(dumpJson(cookies)) + "</pre>\n<script>document.body.dataset.variant = '" +
                            variant + "';</script>\n";
        response = htmlResponse(tinyPage("session", "Session " + variant, extra));
    }
    for (const std::string& header : setCookies) response.headers.emplace_back("Set-Cookie", header);
    return response;
}

}  // namespace vantu::emulator
