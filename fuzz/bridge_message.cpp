// Page messages as the web process delivers them: any JSON body, with frame facts and a workspace
// state from plausible values or arbitrary ones. Only the workspace's own main frame is heard, a
// request is exactly the shape of its kind, and studio requests come from the studio page.
// Reads: src/core/page/MessageReader.cpp
#include <cmath>

#include "FuzzInput.h"
#include "Workspace.h"
#include "folder/LocalFolderPolicy.h"
#include "page/MessageReader.h"

namespace target {

using namespace vantu;
namespace Reader = page::MessageReader;
using nlohmann::json;

// body is kept as text so that malformed JSON can occur too; no workspaceURL means that the
// workspace's address is not known.
struct Case {
    platform::FrameOrigin frame;
    std::optional<std::string> workspaceURL;
    bool studio = false;
    std::string body;
};

const std::vector<int> ports = {0, 443, 8443, 80, 65535};

template <class Io>
void layout(Io& io, Case& c) {
    io.flag(c.frame.isMainFrame);
    io.oneOf(c.frame.frameURL, fuzz::frameURLs, 96);
    io.oneOf(c.frame.protocol, fuzz::protocols, 8);
    io.oneOf(c.frame.host, fuzz::hosts, 40);
    io.among(c.frame.port, ports);
    io.optional(c.workspaceURL, [](auto& io, std::string& url) { io.oneOf(url, fuzz::frameURLs, 96); });
    io.flag(c.studio);
    io.rest(c.body);
}

// Strictly the JSON value true: 1, "true" and a missing key all count as false. find() gives end()
// for a body that is not an object, so none of these cases throws.
bool isTrue(const json& body, const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_boolean() && it->get<bool>();
}

bool isText(const json& body, const char* key, std::string_view value) {
    auto it = body.find(key);
    return it != body.end() && it->is_string() && it->get<std::string>() == value;
}

// Works out each flag again from the raw body and compares. studio is checked one way only: a
// report that says so must have all the grounds for it, but one that does not is accepted whatever
// the page claimed.
void checkLayout(const Reader::Layout& report, const json& body, const Reader::Workspace& workspace) {
    // The studio only on the production studio address, and only when the page says so too.
    if (report.studio)
        FUZZ_CHECK(workspace.url && Reader::isProductionStudio(*workspace.url) && isText(body, "path", "/studio") &&
                   isTrue(body, "studio") && isTrue(body, "captureReady"));
    // These three are checked both ways, so a missing or mistyped key must come out as false.
    FUZZ_CHECK(report.promptCaptureReady == isTrue(body, "promptCaptureReady"));
    FUZZ_CHECK(report.editorPresented == isTrue(body, "editorPresented"));
    FUZZ_CHECK(report.light == isText(body, "theme", "light"));
    // The color may be absent, but one that is given must lie in range: the seed's [12,34,255] has
    // to come out with no component above 1.
    if (report.canvasColor) {
        const auto& c = *report.canvasColor;
        for (double component : {c.red, c.green, c.blue}) FUZZ_CHECK(component >= 0 && component <= 1);
        FUZZ_CHECK(c.alpha == 1);
    }
    if (report.canvas)
        for (double number : {report.canvas->x, report.canvas->y, report.canvas->width, report.canvas->height})
            FUZZ_CHECK(std::isfinite(number));
    // Scrollbar sizes are there in each report, with zero as the least they may be. NaN already
    // fails the comparison with 0; isfinite() also keeps out infinity.
    for (double thickness : {report.scrollbars.width, report.scrollbars.height})
        FUZZ_CHECK(std::isfinite(thickness) && thickness >= 0);
}

void check(const Case& c) {
    fuzz::installProduction();
    platform::ScriptMessage message{json::parse(c.body, nullptr, false), c.frame};
    // The extension's reader hands on only bodies that are JSON.
    if (message.body.is_discarded()) return;
    const Reader::Workspace workspace{c.workspaceURL, c.studio};
    const auto request = Reader::read(message, workspace);
    // Refusing is an accepted outcome for any message here; the checks below hold for what was let
    // through.
    if (!request) return;

    FUZZ_CHECK(fuzz::trustedWorkspaceFrame(message.frame));
    // The body and workspace stay the same and only the frame facts differ, so a request that
    // still came through would mean that a fact is not looked at.
    for (const auto& frame : fuzz::tampered(message.frame))
        FUZZ_CHECK(!Reader::read(platform::ScriptMessage{message.body, frame}, workspace));

    const json& body = message.body;
    FUZZ_CHECK(body.is_object() && isText(body, "kind", fuzz::requestKind(*request)));
    // Layout reports are exempt, as they may also come from other pages of the workspace.
    if (!std::holds_alternative<Reader::Layout>(*request)) FUZZ_CHECK(Reader::onStudioPage(workspace));
    if (const auto* report = std::get_if<Reader::Layout>(&*request)) checkLayout(*report, body, workspace);
    if (const auto* local = std::get_if<Reader::LocalFolder>(&*request)) {
        FUZZ_CHECK(folder::LocalFolderPolicy::action(body) == local->action);
        FUZZ_CHECK(local->pageURL == *workspace.url);
    }
    // Nothing but kind itself may be in the body.
    if (std::holds_alternative<Reader::CheckUpdates>(*request)) FUZZ_CHECK(body.size() == 1);
    if (const auto* open = std::get_if<Reader::BrowserOpen>(&*request)) {
        FUZZ_CHECK(Reader::isProductionStudio(*workspace.url));
        // Just kind and proposal; finding the key first also keeps at() below from throwing.
        FUZZ_CHECK(body.size() == 2 && body.contains("proposal"));
        FUZZ_CHECK(navigation::BrowserPolicy::agentNavigation(body.at("proposal")) == open->navigation);
    }
}

std::vector<fuzz::Seed<Case>> seeds() {
    const platform::FrameOrigin main{true, fuzz::studioURL, "https", fuzz::productionHost, 0};
    // A copy that differs from the main frame in one fact, so that nothing else in the frame can
    // be the cause of a refusal.
    platform::FrameOrigin sub = main;
    sub.isMainFrame = false;
    platform::FrameOrigin explicitPort = main;
    explicitPort.port = 443;
    const std::string layout =
        R"({"kind":"layout","path":"/studio","studio":true,"captureReady":true,"promptCaptureReady":true,)"
        R"("editorPresented":false,"theme":"light","canvasColor":[12,34,255],"x":10,"y":20,"w":300,"h":200,)"
        R"("scrollbarWidth":15,"scrollbarHeight":0})";
    const std::string proposal =
        R"({"kind":"browser-open","proposal":{"requestId":"5e0a4b8c-3d7f-4a1e-8b2c-9d0e1f2a3b4c",)"
        R"("url":"https://example.com/a?b=c","title":"A page","reason":"To compare layouts"}})";
    // layout_outside_studio sends the same body, studio claim included, from a workspace address
    // that is not the studio, so the report must not say studio. browser_open_elsewhere has the
    // right path and flag on another host, which must give no request.
    return {
        {"layout", {main, fuzz::studioURL, true, layout}},
        {"layout_outside_studio", {main, "https://workspace.vantu.example/", false, layout}},
        {"layout_from_subframe", {sub, fuzz::studioURL, true, layout}},
        {"layout_bare", {explicitPort, std::nullopt, false, R"({"kind":"layout"})"}},
        {"folder_status", {main, fuzz::studioURL, true, R"({"kind":"settings-local-folder","action":"status"})"}},
        {"folder_choose", {main, fuzz::studioURL, true, R"({"kind":"settings-local-folder","action":"choose"})"}},
        {"folder_reveal", {main, fuzz::studioURL, true, R"({"kind":"settings-local-folder","action":"reveal"})"}},
        {"folder_forget", {main, fuzz::studioURL, true, R"({"kind":"settings-local-folder","action":"forget"})"}},
        {"folder_outside_studio",
         {main, fuzz::studioURL, false, R"({"kind":"settings-local-folder","action":"choose"})"}},
        {"check_updates", {main, fuzz::studioURL, true, R"({"kind":"settings-check-updates"})"}},
        {"browser_open", {main, fuzz::studioURL, true, proposal}},
        {"browser_open_from_subframe", {sub, fuzz::studioURL, true, proposal}},
        {"browser_open_elsewhere", {main, "https://elsewhere.example/studio", true, proposal}},
    };
}

}  // namespace target

VANTU_FUZZ_TARGET()
