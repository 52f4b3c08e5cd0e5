#pragma once

#include <string>

namespace vantu::page::PageEvents {

// Evaluated as they are.
inline constexpr const char* layoutEventScript = "window.dispatchEvent(new Event('lumaform-native-layout'))";
inline constexpr const char* authFinishedScript = "window.dispatchEvent(new Event('lumaform-auth-finished'))";

// Called as async functions with the named arguments each one reads.
inline constexpr const char* commandScript =  // action
    "window.dispatchEvent(new CustomEvent('lumaform-native-command',{detail:action}));";
// The engine refuses booleans and arrays as arguments, so records travel as JSON text.
inline constexpr const char* captureScript =  // resource
    "window.dispatchEvent(new CustomEvent('lumaform-native-capture',{detail:JSON.parse(resource)}));";
inline constexpr const char* folderStatusScript =  // status
    "window.dispatchEvent(new CustomEvent('lumaform-local-folder-status',{detail:JSON.parse(status)}));";
inline constexpr const char* navigationResultScript =  // requestId, status
    "window.dispatchEvent(new CustomEvent('lumaform-browser-navigation-result',{detail:{requestId,status}}));";

// What the native side can do for the page's settings; the page is promised only that.
struct NativeFeatures {
    bool checksForUpdates = false;
    bool localFolder = false;
};

// The user script that marks the page as hosted natively and posts its layout reports.
std::string bridgeScript(NativeFeatures features);

}  // namespace vantu::page::PageEvents
