/*
 * Checks who sent a script message, then turns its JSON body into one typed request. First read
 * puts the tagged frame to trustedSender; only after that does readTrusted look at the body and
 * choose a branch by "kind". A layout report is taken from any page of a trusted frame, while the
 * other kinds also need the workspace to be on the studio page. Nothing is remembered between
 * messages: the studio state comes in with Workspace.
 */
#include "page/MessageReader.h"

#include <cmath>
#include <cstddef>

#include "common/UrlPath.h"
#include "navigation/NavigationPolicy.h"

namespace vantu::page::MessageReader {
namespace {

using nlohmann::json;
namespace NavigationPolicy = navigation::NavigationPolicy;

constexpr std::string_view studioPath = "/studio";

// Looks at the path alone; a caller that cares about the host must check the origin as well.
bool isStudioAddress(std::string_view url) { return common::UrlPath::decoded(url) == studioPath; }

// A missing key, 1 and "true" all count as false.
bool isTrue(const json& body, const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_boolean() && it->get<bool>();
}

bool isText(const json& body, const char* key, std::string_view value) {
    auto it = body.find(key);
    return it != body.end() && it->is_string() && it->get_ref<const std::string&>() == value;
}

std::optional<double> finiteNumber(const json& value) {
    if (!value.is_number()) return std::nullopt;
    const double number = value.get<double>();
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

std::optional<double> finiteNumber(const json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end()) return std::nullopt;
    return finiteNumber(*it);
}

// A list of exactly three finite numbers from 0 to 255, as an opaque colour.
std::optional<platform::Color> canvasColor(const json& body) {
    auto it = body.find("canvasColor");
    if (it == body.end() || !it->is_array() || it->size() != 3) return std::nullopt;
    double components[3];
    for (std::size_t i = 0; i < 3; ++i) {
        auto number = finiteNumber((*it)[i]);
        if (!number || *number < 0 || *number > 255) return std::nullopt;
        // Scales to the range 0 to 1: [255, 0, 51] becomes 1, 0 and 0.2.
        components[i] = *number / 255;
    }
    return platform::Color{components[0], components[1], components[2], 1};
}

// All four numbers or nothing. Only finiteness is checked, so negative positions and sizes pass
// through.
std::optional<platform::Rect> canvas(const json& body) {
    auto x = finiteNumber(body, "x");
    auto y = finiteNumber(body, "y");
    auto w = finiteNumber(body, "w");
    auto h = finiteNumber(body, "h");
    if (!x || !y || !w || !h) return std::nullopt;
    return platform::Rect{*x, *y, *w, *h};
}

double thickness(const json& body, const char* key) {
    auto number = finiteNumber(body, key);
    return number && *number > 0 ? *number : 0;
}

// A missing or malformed field falls back to its default and does not refuse the report.
Layout layout(const json& body, const Workspace& workspace) {
    Layout report;
    // The page's word is not enough: the view's own address must be the production studio too. The
    // reported path has to be exactly "/studio".
    report.studio = workspace.url && isProductionStudio(*workspace.url) && isText(body, "path", studioPath) &&
                    isTrue(body, "studio") && isTrue(body, "captureReady");
    report.promptCaptureReady = isTrue(body, "promptCaptureReady");
    report.editorPresented = isTrue(body, "editorPresented");
    report.light = isText(body, "theme", "light");
    report.canvasColor = canvasColor(body);
    report.canvas = canvas(body);
    report.scrollbars = {thickness(body, "scrollbarWidth"), thickness(body, "scrollbarHeight")};
    return report;
}

bool trustedSender(const platform::FrameOrigin& frame) {
    // The frame's full address and its separately tagged host, protocol and port must both pass.
    if (frame.frameURL.empty() || !NavigationPolicy::isProduction(frame.frameURL)) return false;
    return navigation::BrowserPolicy::trustedBridge(frame.host, frame.protocol, frame.port, frame.isMainFrame);
}

std::optional<Request> readTrusted(const json& body, const Workspace& workspace) {
    if (!body.is_object()) return std::nullopt;
    auto kindEntry = body.find("kind");
    if (kindEntry == body.end() || !kindEntry->is_string()) return std::nullopt;
    const std::string& kind = kindEntry->get_ref<const std::string&>();

    if (kind == "layout") return layout(body, workspace);
    if (kind == "settings-local-folder") {
        if (!onStudioPage(workspace)) return std::nullopt;
        auto action = folder::LocalFolderPolicy::action(body);
        if (!action) return std::nullopt;
        // Dereferencing the address is valid because onStudioPage has already required one.
        return LocalFolder{*action, *workspace.url};
    }
    if (kind == "settings-check-updates") {
        // A size of 1 means "kind" is the sole key, so any extra field refuses the message.
        if (!onStudioPage(workspace) || body.size() != 1) return std::nullopt;
        return CheckUpdates{};
    }
    if (kind == "browser-open") {
        // onStudioPage compares just the path, hence the separate origin check.
        if (!onStudioPage(workspace) || !NavigationPolicy::isProduction(*workspace.url)) return std::nullopt;
        // Exactly "kind" and "proposal"; the lookup below makes sure the second key is that one.
        if (body.size() != 2) return std::nullopt;
        auto proposal = body.find("proposal");
        if (proposal == body.end() || !proposal->is_object()) return std::nullopt;
        auto record = navigation::BrowserPolicy::agentNavigation(*proposal);
        if (!record) return std::nullopt;
        return BrowserOpen{*record};
    }
    // An unknown kind is refused.
    return std::nullopt;
}

}  // namespace

std::optional<Request> read(const platform::ScriptMessage& message, const Workspace& workspace) {
    if (!trustedSender(message.frame)) return std::nullopt;
    return readTrusted(message.body, workspace);
}

bool isProductionStudio(std::string_view url) { return NavigationPolicy::isProduction(url) && isStudioAddress(url); }

// Both halves are needed: the flag comes from an earlier report, and the view may have moved to
// another address since.
bool onStudioPage(const Workspace& workspace) {
    return workspace.studio && workspace.url && isStudioAddress(*workspace.url);
}

}  // namespace vantu::page::MessageReader
