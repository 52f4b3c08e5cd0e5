#pragma once

// The workspace as the targets see it: plausible frame facts, and the one sender the UI trusts.

#include <string>
#include <type_traits>
#include <vector>

#include "FuzzInput.h"
#include "navigation/NavigationPolicy.h"
#include "page/MessageReader.h"
#include "platform/WebView.h"

namespace vantu::fuzz {

inline const std::string studioURL = "https://workspace.vantu.example/studio";

inline const std::vector<std::string> frameURLs = {studioURL,
                                                   "https://workspace.vantu.example/",
                                                   "https://workspace.vantu.example/studio/",
                                                   "https://workspace.vantu.example:443/studio",
                                                   "https://elsewhere.example/studio",
                                                   "http://workspace.vantu.example/studio",
                                                   "https://workspace.vantu.example.elsewhere.example/studio",
                                                   "about:blank",
                                                   ""};
inline const std::vector<std::string> protocols = {"https", "http", "", "HTTPS", "file"};
inline const std::vector<std::string> hosts = {productionHost, "elsewhere.example", "", "WORKSPACE.vantu.example",
                                               "workspace.vantu.example."};

// What the engine tagged a message with says it comes from the workspace's own main frame: the
// production origin over HTTPS on its port, with a production address.
inline bool trustedWorkspaceFrame(const platform::FrameOrigin& frame) {
    return frame.isMainFrame && frame.protocol == "https" && frame.host == productionHost &&
           (frame.port == 0 || frame.port == 443) && navigation::NavigationPolicy::isProduction(frame.frameURL);
}

// The trusted frame with one of its facts changed; each must lose the trust.
inline std::vector<platform::FrameOrigin> tampered(const platform::FrameOrigin& frame) {
    std::vector<platform::FrameOrigin> out(8, frame);
    out[0].isMainFrame = false;
    out[1].protocol = "http";
    out[2].protocol.clear();
    out[3].host = "elsewhere.example";
    out[4].host = productionHost + ".elsewhere.example";
    out[5].port = 8443;
    out[6].frameURL = "https://elsewhere.example/studio";
    out[7].frameURL.clear();
    return out;
}

// The "kind" of the body a request is read from.
inline const char* requestKind(const page::MessageReader::Request& request) {
    namespace Reader = page::MessageReader;
    return std::visit(
        [](const auto& r) {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, Reader::Layout>)
                return "layout";
            else if constexpr (std::is_same_v<T, Reader::LocalFolder>)
                return "settings-local-folder";
            else if constexpr (std::is_same_v<T, Reader::CheckUpdates>)
                return "settings-check-updates";
            else
                return "browser-open";
        },
        request);
}

}  // namespace vantu::fuzz
