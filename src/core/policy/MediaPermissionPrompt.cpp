/*
 * Turns a page's request for the camera or microphone into an alert, and the answer into a grant
 * or a denial. The alert names the requesting frame's host, or the page's own host when the frame
 * gives none. Button positions link the two halves: the order set in alert is what decision reads.
 */
#include "policy/MediaPermissionPrompt.h"

#include <boost/url.hpp>

namespace vantu::policy::MediaPermissionPrompt {
namespace {

constexpr int allowButton = 1;

// Port 0 stands for no port: "example.com" with 8443 gives "example.com:8443", with 0 just
// "example.com".
std::string hostAndPort(const std::string& host, int port) {
    return port != 0 ? host + ":" + std::to_string(port) : host;
}

std::string pageHost(const std::optional<std::string>& pageURL) {
    if (!pageURL) return {};
    auto parsed = boost::urls::parse_uri(*pageURL);
    if (!parsed || !parsed->has_authority()) return {};
    return hostAndPort(std::string(parsed->host()), parsed->has_port() ? parsed->port_number() : 0);
}

}  // namespace

platform::Alert alert(const platform::MediaPermissionRequest& request, const std::optional<std::string>& pageURL) {
    std::string asker = request.frame ? hostAndPort(request.frame->host, request.frame->port) : std::string();
    if (asker.empty()) asker = pageHost(pageURL);
    const char* what = request.audio && request.video ? "your camera and microphone"
                       : request.video                ? "your camera"
                                                      : "your microphone";
    platform::Alert alert;
    alert.message = std::string("Allow ") + (request.video ? "Camera" : "Microphone") +
                    (request.audio && request.video ? " and Microphone" : "") + "?";
    alert.informativeText = "“" + asker + "” wants to use " + what + ".";
    alert.buttons = {"Don’t Allow", "Allow"};
    // Escape must never grant.
    alert.cancelButton = 0;
    return alert;
}

platform::PermissionDecision decision(const platform::AlertResponse& response) {
    // Any index other than that of "Allow" denies, so an unexpected answer never grants.
    return response.button == allowButton ? platform::PermissionDecision::grant : platform::PermissionDecision::deny;
}

}  // namespace vantu::policy::MediaPermissionPrompt
