#pragma once

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/WebView.h"

namespace vantu::page {

// What the native side can do for the page's settings; the page is promised only that.
struct NativeFeatures {
    bool checksForUpdates = false;
    bool localFolder = false;
};

// The one sender into the workspace page: every script the workspace view runs, its user scripts
// included, goes through this object. It holds the view weakly; without it nothing is sent.
class PageEvents {
public:
    // Evaluated as they are.
    static constexpr const char* layoutEventScript = "window.dispatchEvent(new Event('lumaform-native-layout'))";
    static constexpr const char* authFinishedScript = "window.dispatchEvent(new Event('lumaform-auth-finished'))";
    static constexpr const char* addBrowserActiveScript =
        "document.documentElement.classList.add('lumaform-browser-active')";
    static constexpr const char* removeBrowserActiveScript =
        "document.documentElement.classList.remove('lumaform-browser-active')";

    // Called as async functions with the named arguments each one reads.
    static constexpr const char* commandScript =  // action
        "window.dispatchEvent(new CustomEvent('lumaform-native-command',{detail:action}));";
    // The engine refuses booleans and arrays as arguments, so records travel as JSON text.
    static constexpr const char* captureScript =  // resource
        "window.dispatchEvent(new CustomEvent('lumaform-native-capture',{detail:JSON.parse(resource)}));";
    static constexpr const char* folderStatusScript =  // status
        "window.dispatchEvent(new CustomEvent('lumaform-local-folder-status',{detail:JSON.parse(status)}));";
    static constexpr const char* navigationResultScript =  // requestId, status
        "window.dispatchEvent(new CustomEvent('lumaform-browser-navigation-result',{detail:{requestId,status}}));";

    // Marks every document of the workspace and its editor windows as able to open editor windows.
    static constexpr const char* editorWindowsScript = "window.lumaformEditorWindows = true;";

    // The user script that marks the page as hosted natively and posts its layout reports: the
    // shipped workspace-bridge.js called with `features`.
    static std::string bridgeScript(NativeFeatures features);

    explicit PageEvents(std::weak_ptr<platform::WebView> workspace);

    // Puts the bridge script on the workspace, for every later document's main frame.
    void installBridge(NativeFeatures features);

    void layoutChanged();
    void authFinished();
    void command(const std::string& action);
    void capture(const nlohmann::json& resource);
    void folderStatus(const nlohmann::json& status);
    void navigationResult(const std::string& requestId, const std::string& status);
    // `done`, when given, runs once the page has the class or has failed to take it.
    void setBrowserActive(bool active, std::function<void()> done = {});

private:
    std::weak_ptr<platform::WebView> workspace_;
};

}  // namespace vantu::page
