// The trust and shape rules of page messages, on the reader alone.

#include "page/MessageReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "../shell/ShellFixture.h"

namespace vantu::page::test {
namespace {

namespace Reader = MessageReader;
using nlohmann::json;
using shell::test::kStudioURL;
using shell::test::ShellTest;

// The enumerators after none follow the order of the alternatives in Reader::Request, because
// kindOf converts the variant index by arithmetic. Adding or moving an alternative there means
// changing this list and the names in operator<< with it.
enum class Kind { none, layout, localFolder, checkUpdates, browserOpen };

// Lets gtest print a kind by name when an expectation fails. The array is indexed by the
// enumerator's value, so it needs one entry per enumerator in the same order.
std::ostream& operator<<(std::ostream& out, Kind kind) {
    const char* names[] = {"none", "layout", "localFolder", "checkUpdates", "browserOpen"};
    return out << names[static_cast<int>(kind)];
}

// A refused message is an empty optional and gives none. Otherwise the index moves up by one to
// leave 0 for none: index 1 becomes 2, which is localFolder.
Kind kindOf(const std::optional<Reader::Request>& request) {
    if (!request) return Kind::none;
    return static_cast<Kind>(request->index() + 1);
}

// The shell's fixture provides the configuration and the message builders; the shell itself
// is not involved.
class ReaderTest : public ShellTest {
protected:
    // Sets the flag that says the shell is in the studio, so cases built with this helper vary the
    // address alone. Passing std::nullopt stands for a web view that has no address.
    static Reader::Workspace inStudio(std::optional<std::string> url = kStudioURL) { return {std::move(url), true}; }

    // Wraps the body in a message with a trusted sender, so only the body and the workspace decide
    // the result. Tests that alter the sender call Reader::read themselves.
    static std::optional<Reader::Request> read(json body, const Reader::Workspace& workspace = inStudio()) {
        return Reader::read(trusted(std::move(body)), workspace);
    }

    // The order matches Kind after none, since the first test pairs these bodies with its list of
    // kinds by index.
    static std::vector<json> oneOfEachKind() {
        return {studioLayout(), json{{"kind", "settings-local-folder"}, {"action", "status"}},
                json{{"kind", "settings-check-updates"}}, browserOpen()};
    }
};

TEST_F(ReaderTest, WellFormedMessagesFromTheStudioPageBecomeTheirRequests) {
    const std::vector<Kind> kinds = {Kind::layout, Kind::localFolder, Kind::checkUpdates, Kind::browserOpen};
    const auto bodies = oneOfEachKind();
    for (std::size_t i = 0; i < bodies.size(); ++i) EXPECT_EQ(kindOf(read(bodies[i])), kinds[i]) << bodies[i].dump();

    // kindOf looks only at which alternative was chosen, so these two comparisons cover the
    // contents: the action text becomes an enum value, and the request carries the studio address.
    EXPECT_EQ(read(json{{"kind", "settings-local-folder"}, {"action", "forget"}}),
              Reader::Request(Reader::LocalFolder{folder::LocalFolderAction::forget, kStudioURL}));
    EXPECT_EQ(read(browserOpen()),
              Reader::Request(Reader::BrowserOpen{{"123e4567-e89b-12d3-a456-426614174000", "https://example.com/page",
                                                   "Reference", "Shows the layout."}}));
}

// One way to spoil an otherwise trusted message. The function edits the message in place, and the
// name appears in the failure trace.
struct Tampering {
    const char* name;
    std::function<void(platform::ScriptMessage&)> change;
};

// Each entry changes a single property of the sender and leaves the others valid, so a refusal
// shows that this property is enough by itself. The frame URL and the origin fields are checked
// separately: a good URL does not make up for a wrong protocol, host or port, nor the other way
// round. Layout reports go through the same checks, although they need no studio page.
TEST_F(ReaderTest, MessagesFailingATrustCheckAreRefusedForEveryKind) {
    const std::vector<Tampering> tamperings = {
        {"subframe", [](auto& m) { m.frame.isMainFrame = false; }},
        {"no frame URL", [](auto& m) { m.frame.frameURL.clear(); }},
        {"frame URL of another host", [](auto& m) { m.frame.frameURL = "https://elsewhere.example/studio"; }},
        {"frame URL over http", [](auto& m) { m.frame.frameURL = "http://workspace.vantu.example/studio"; }},
        {"frame URL on another port",
         [](auto& m) { m.frame.frameURL = "https://workspace.vantu.example:8443/studio"; }},
        {"origin over http", [](auto& m) { m.frame.protocol = "http"; }},
        {"origin scheme in capitals", [](auto& m) { m.frame.protocol = "HTTPS"; }},
        {"origin on port 8443", [](auto& m) { m.frame.port = 8443; }},
        {"origin of another host", [](auto& m) { m.frame.host = "elsewhere.example"; }},
        {"origin host in capitals", [](auto& m) { m.frame.host = "WORKSPACE.vantu.example"; }},
        {"origin host empty", [](auto& m) { m.frame.host.clear(); }},
    };
    for (const auto& tampering : tamperings) {
        SCOPED_TRACE(tampering.name);
        for (const auto& body : oneOfEachKind()) {
            // The change is made in place, so every pairing starts from a new trusted message.
            // With a shared one the changes would add up and a refusal could no longer be traced
            // to one of them.
            auto message = trusted(body);
            tampering.change(message);
            EXPECT_EQ(kindOf(Reader::read(message, inStudio())), Kind::none) << body.dump();
        }
    }
}

// 443 is the default port of https, so writing it out names the same origin. Port 8443 in the list
// above is a different origin and is refused.
TEST_F(ReaderTest, ExplicitPort443OriginIsTrusted) {
    auto message = trusted(json{{"kind", "settings-check-updates"}});
    message.frame.port = 443;
    EXPECT_EQ(kindOf(Reader::read(message, inStudio())), Kind::checkUpdates);
}

// The bodies fail in groups: not an object, a kind that is not a string, a kind or key that
// differs by case or a trailing space, a key too many or missing, and a value of the wrong type or
// outside the allowed set. An extra key is refused even when it would be valid for another kind,
// as "action" is beside settings-check-updates. A proposal sent as JSON text or inside a list is
// not unwrapped.
TEST_F(ReaderTest, MalformedBodiesAreRefused) {
    const std::vector<json> bodies = {
        json::array({"kind", "settings-check-updates"}),
        json("settings-check-updates"),
        json(nullptr),
        json(7),
        json::object(),
        json{{"kind", 3}},
        json{{"kind", nullptr}},
        json{{"kind", true}},
        json{{"kind", json::array({"settings-check-updates"})}},
        json{{"kind", json{{"kind", "settings-check-updates"}}}},
        json{{"kind", "Settings-check-updates"}},
        json{{"kind", "settings-check-updates "}},
        json{{"Kind", "settings-check-updates"}},
        json{{"kind", "settings-check-updates"}, {"extra", 1}},
        json{{"kind", "settings-check-updates"}, {"action", "status"}},
        json{{"kind", "settings-local-folder"}},
        json{{"kind", "settings-local-folder"}, {"action", "status"}, {"extra", true}},
        json{{"kind", "settings-local-folder"}, {"action", 1}},
        json{{"kind", "settings-local-folder"}, {"action", json::array({"status"})}},
        json{{"kind", "settings-local-folder"}, {"action", "delete"}},
        json{{"kind", "settings-local-folder"}, {"action", "Status"}},
        json{{"kind", "settings-local-folder"}, {"Action", "status"}},
        json{{"kind", "browser-open"}},
        json{{"kind", "browser-open"}, {"proposal", proposal()}, {"extra", 1}},
        json{{"kind", "browser-open"}, {"Proposal", proposal()}},
        json{{"kind", "browser-open"}, {"proposal", proposal().dump()}},
        json{{"kind", "browser-open"}, {"proposal", json::array({proposal()})}},
        json{{"kind", "browser-open"}, {"proposal", nullptr}},
        browserOpen(proposal("123E4567-E89B-12D3-A456-426614174000")),
        browserOpen(withValue(proposal(), "extra", "x")),
        browserOpen(withoutKey(proposal(), "reason")),
        browserOpen(withValue(proposal(), "url", "ftp://example.com/")),
        browserOpen(withValue(proposal(), "title", 5)),
        json{{"kind", "Layout"}},
        json{{"kind", "unknown"}},
    };
    for (const auto& body : bodies) EXPECT_EQ(kindOf(read(body)), Kind::none) << body.dump();
}

TEST_F(ReaderTest, StudioRequestsNeedTheStudioPageAndBrowserOpenAProductionOne) {
    // The two flags are expectations: studioPage decides the settings requests, while browser-open
    // needs studioPage and production together.
    struct Case {
        const char* name;
        Reader::Workspace workspace;
        bool studioPage;
        bool production;
    };
    // The path is compared after decoding and without its query: %75 is "u", so st%75dio counts as
    // studio, and a trailing slash is accepted, but a further segment is not. The last row is the
    // one where the flags differ, with the right path on another host.
    const std::vector<Case> cases = {
        {"studio page", inStudio(), true, true},
        {"trailing slash", inStudio("https://workspace.vantu.example/studio/"), true, true},
        {"escaped path", inStudio("https://workspace.vantu.example/st%75dio"), true, true},
        {"query", inStudio("https://workspace.vantu.example/studio?project=2"), true, true},
        {"before any layout report", {kStudioURL, false}, false, false},
        {"another path", inStudio("https://workspace.vantu.example/projects"), false, false},
        {"below the studio", inStudio("https://workspace.vantu.example/studio/x"), false, false},
        {"no address", inStudio(std::nullopt), false, false},
        {"another host", inStudio("https://elsewhere.example/studio"), true, false},
    };
    // The sender stays the same trusted frame in every row; only the workspace passed to the
    // reader changes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kindOf(read(json{{"kind", "settings-check-updates"}}, c.workspace)),
                  c.studioPage ? Kind::checkUpdates : Kind::none);
        EXPECT_EQ(kindOf(read(json{{"kind", "settings-local-folder"}, {"action", "choose"}}, c.workspace)),
                  c.studioPage ? Kind::localFolder : Kind::none);
        EXPECT_EQ(kindOf(read(browserOpen(), c.workspace)),
                  c.studioPage && c.production ? Kind::browserOpen : Kind::none);
        // Layout reports are what puts the shell in the studio: no page is required for them.
        EXPECT_EQ(kindOf(read(studioLayout(), c.workspace)), Kind::layout);
    }
}

TEST_F(ReaderTest, StudioNeedsEveryConditionOfTheReportAndThePage) {
    struct Case {
        const char* name;
        json report;
        std::optional<std::string> url;
        bool studio;
    };
    // Each failing row breaks one condition. The flags must be the boolean true, so the text
    // "true" and the number 1 do not count. The path in the report and the address of the view are
    // both needed: in "route not committed" the report is good while the view still shows
    // /projects.
    const std::vector<Case> cases = {
        {"ready studio", studioLayout(), kStudioURL, true},
        {"query and fragment", studioLayout(), "https://workspace.vantu.example/studio?p=1#top", true},
        {"capture not ready", withValue(studioLayout(), "captureReady", false), kStudioURL, false},
        {"capture ready as text", withValue(studioLayout(), "captureReady", "true"), kStudioURL, false},
        {"capture ready missing", withoutKey(studioLayout(), "captureReady"), kStudioURL, false},
        {"no studio shell", withValue(studioLayout(), "studio", false), kStudioURL, false},
        {"studio as number", withValue(studioLayout(), "studio", 1), kStudioURL, false},
        {"report from another path", withValue(studioLayout(), "path", "/projects"), kStudioURL, false},
        {"path missing", withoutKey(studioLayout(), "path"), kStudioURL, false},
        {"route not committed", studioLayout(), "https://workspace.vantu.example/projects", false},
        {"other host", studioLayout(), "https://elsewhere.example/studio", false},
        {"http", studioLayout(), "http://workspace.vantu.example/studio", false},
        {"no address", studioLayout(), std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Whether the shell was in the studio before does not matter to the report.
        for (bool before : {false, true}) {
            auto request = read(c.report, {c.url, before});
            // A report that fails the studio conditions is still read as a Layout, with studio
            // false. It must not come back empty, because that is how the shell learns that the
            // page has left the studio.
            ASSERT_EQ(kindOf(request), Kind::layout);
            EXPECT_EQ(std::get<Reader::Layout>(*request).studio, c.studio);
        }
    }
}

TEST_F(ReaderTest, LayoutReportsTheCanvasOnlyWithFourFiniteNumbers) {
    struct Case {
        const char* name;
        json x, y, w, h;
        std::optional<platform::Rect> canvas;
    };
    // The rectangle is all or nothing: one unusable value drops the whole canvas but not the
    // report. Infinity and NaN are stored in json as numbers, so a type check alone would let them
    // through.
    const std::vector<Case> cases = {
        {"as measured", 10, 20.5, 300, 200, platform::Rect{10, 20.5, 300, 200}},
        // The smallest canvas the panel covers is the shell's business.
        {"small", 0, 0, 1, 1, platform::Rect{0, 0, 1, 1}},
        {"x as text", "10", 0, 800, 600, std::nullopt},
        {"h as boolean", 0, 0, 800, true, std::nullopt},
        {"y null", 0, nullptr, 800, 600, std::nullopt},
        {"w infinite", 0, 0, std::numeric_limits<double>::infinity(), 600, std::nullopt},
        {"x not a number", std::nan(""), 0, 800, 600, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto report = studioLayout();
        report["x"] = c.x;
        report["y"] = c.y;
        report["w"] = c.w;
        report["h"] = c.h;
        auto request = read(report);
        ASSERT_EQ(kindOf(request), Kind::layout);
        EXPECT_EQ(std::get<Reader::Layout>(*request).canvas, c.canvas);
    }
    // The loop assigns all four keys each time, so a missing one needs its own check.
    auto request = read(withoutKey(studioLayout(), "h"));
    ASSERT_EQ(kindOf(request), Kind::layout);
    EXPECT_FALSE(std::get<Reader::Layout>(*request).canvas.has_value());
}

}  // namespace
}  // namespace vantu::page::test
