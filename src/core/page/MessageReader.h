#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "folder/LocalFolder.h"
#include "navigation/BrowserPolicy.h"
#include "platform/Geometry.h"
#include "platform/WebView.h"

namespace vantu::page {

// Turns a message from the workspace page into the one request it stands for, or none.
// Trust comes only from what the engine tagged the message with and from the workspace's own
// state, never from the body.
namespace MessageReader {

// What the reader needs to know about the workspace view at the moment the message arrives.
struct Workspace {
    // The view's current address; none when it has none.
    std::optional<std::string> url;
    // Whether the last layout report put the shell in the studio.
    bool studio = false;
};

// kind "layout": the page's layout report.
struct Layout {
    // The view shows the production studio address and the report says the studio page is
    // there, on its path and ready for captures.
    bool studio = false;
    bool promptCaptureReady = false;
    bool editorPresented = false;
    bool light = false;
    std::optional<platform::Color> canvasColor;
    // The canvas as the page measured it, CSS pixels from the top left; none unless all four
    // numbers are finite.
    std::optional<platform::Rect> canvas;
    // The thickness of the document's classic scrollbars in CSS pixels: the vertical one's width
    // and the horizontal one's height; zero where there is none, the page uses overlay ones or
    // the report gives no finite, non-negative number.
    platform::Size scrollbars{};
    bool operator==(const Layout&) const = default;
};

// kind "settings-local-folder", from the studio page.
struct LocalFolder {
    folder::LocalFolderAction action = folder::LocalFolderAction::status;
    // The studio address the request came from, for the controller to check again before it acts.
    std::string pageURL;
    bool operator==(const LocalFolder&) const = default;
};

// kind "settings-check-updates", from the studio page.
struct CheckUpdates {
    bool operator==(const CheckUpdates&) const = default;
};

// kind "browser-open", from the production studio page.
struct BrowserOpen {
    navigation::BrowserPolicy::AgentNavigation navigation;
    bool operator==(const BrowserOpen&) const = default;
};

using Request = std::variant<Layout, LocalFolder, CheckUpdates, BrowserOpen>;

// None when the sending frame is not the production main frame, the body is not exactly the
// shape of its kind, or a studio request does not come from the studio page.
std::optional<Request> read(const platform::ScriptMessage& message, const Workspace& workspace);

// The production origin's studio path ("/studio", one trailing slash allowed).
bool isProductionStudio(std::string_view url);

// In the studio, with the view still on a studio address.
bool onStudioPage(const Workspace& workspace);

}  // namespace MessageReader
}  // namespace vantu::page
