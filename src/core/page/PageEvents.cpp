#include "page/PageEvents.h"

#include <string_view>
#include <utility>

#include "page/PageScripts.h"

namespace vantu::page {
namespace {

using nlohmann::json;

std::string jsonText(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// The shipped function without the space after it, so that the call follows it directly.
std::string_view withoutTrailingSpace(std::string_view text) {
    const auto end = text.find_last_not_of(" \t\r\n");
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

}  // namespace

std::string PageEvents::bridgeScript(NativeFeatures features) {
    const json argument{{"checksForUpdates", features.checksForUpdates}, {"localFolder", features.localFolder}};
    return std::string(withoutTrailingSpace(scripts().workspaceBridge)) + "(" + argument.dump() + ");\n";
}

PageEvents::PageEvents(std::weak_ptr<platform::WebView> workspace) : workspace_(std::move(workspace)) {}

void PageEvents::installBridge(NativeFeatures features) {
    if (auto workspace = workspace_.lock())
        workspace->addUserScript({bridgeScript(features), platform::UserScript::Injection::documentEnd, true});
}

void PageEvents::layoutChanged() {
    if (auto workspace = workspace_.lock()) workspace->evaluateScript(layoutEventScript);
}

void PageEvents::authFinished() {
    if (auto workspace = workspace_.lock()) workspace->evaluateScript(authFinishedScript);
}

void PageEvents::command(const std::string& action) {
    if (auto workspace = workspace_.lock()) workspace->callAsyncFunction(commandScript, json{{"action", action}});
}

void PageEvents::capture(const nlohmann::json& resource) {
    if (auto workspace = workspace_.lock())
        workspace->callAsyncFunction(captureScript, json{{"resource", jsonText(resource)}});
}

void PageEvents::folderStatus(const nlohmann::json& status) {
    if (auto workspace = workspace_.lock())
        workspace->callAsyncFunction(folderStatusScript, json{{"status", jsonText(status)}});
}

void PageEvents::navigationResult(const std::string& requestId, const std::string& status) {
    if (auto workspace = workspace_.lock())
        workspace->callAsyncFunction(navigationResultScript, json{{"requestId", requestId}, {"status", status}});
}

void PageEvents::setBrowserActive(bool active, std::function<void()> done) {
    auto workspace = workspace_.lock();
    if (!workspace) return;
    const char* script = active ? addBrowserActiveScript : removeBrowserActiveScript;
    if (!done) return workspace->evaluateScript(script);
    // Whatever the script answers, its completion only sequences the fade.
    workspace->evaluateScript(script, [done = std::move(done)](platform::ScriptResult) { done(); });
}

}  // namespace vantu::page
