#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vantu::navigation {

enum class NavigationDestination { insideApp, authentication, systemBrowser, blocked };

const char* toString(NavigationDestination);

struct EditorCloseState {
    bool dirty = true;
    bool blocked = false;
    bool operator==(const EditorCloseState&) const = default;
};

// Classifies every address the workspace, popup and editor web views want to open.
// Pure and total: any text (malformed, huge, not UTF-8) gets an answer, nothing throws.
namespace NavigationPolicy {

// The configured production origin as absolute text ("https://HOST/" or "https://HOST:PORT/").
// An unusable configured origin ends the process with one sentence on standard error.
const std::string& productionURL();

// The port production addresses use: the origin's explicit port, else 443.
int productionPort();

bool isProduction(std::string_view url);

NavigationDestination destination(std::string_view url, bool userInitiated);

// An address to load instead of `url`, or none.
std::optional<std::string> desktopRedirect(std::string_view url);

// Whether an embedded frame (an iframe or frame) may request the document at `url`. What the
// main frame's rules act on for the workspace alone is refused: the production root and
// sign-out, whose load would replace the workspace or end the person's session, and every
// sign-in address. Such a request is stopped before it leaves, so the server never sees it.
bool subframeMayRequest(std::string_view url);

bool isEditorWindow(std::string_view url);

// Reads the answer of the page's editor-state script (page/PageScripts.h); none when the
// evaluation gave nothing or failed.
EditorCloseState editorCloseState(const std::optional<nlohmann::json>& result);

// The production origin with the path component "desktop" appended.
std::string landingURL();

}  // namespace NavigationPolicy
}  // namespace vantu::navigation
