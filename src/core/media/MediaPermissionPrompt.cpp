/*
 * Builds the permission alert for a camera or microphone request and turns the pressed button back
 * into a grant or a denial. The two halves share no state, only the button order: alert() lays the
 * buttons out and decision() reads the response by index.
 */
#include "media/MediaPermissionPrompt.h"
#include "common/Translate.h"

#include <boost/url.hpp>

namespace vantu::media::MediaPermissionPrompt {
namespace {

// Index into the buttons that alert() sets; swapping them there without changing this would turn a
// refusal into a grant.
constexpr int allowButton = 1;

// Port 0 means no explicit port: "example.org" with 8443 gives "example.org:8443", with 0 just
// "example.org".
std::string hostAndPort(const std::string& host, int port) {
    return port != 0 ? host + ":" + std::to_string(port) : host;
}

// Empty when there is no URL, it does not parse, or it has no authority, as with "about:blank".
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
    const bool both = request.audio && request.video;
    platform::Alert alert;
    alert.message = text::tr(both            ? N_("Allow Camera and Microphone?")
                             : request.video ? N_("Allow Camera?")
                                             : N_("Allow Microphone?"));
    // TRANSLATORS: {0} is the website's host that asks.
    alert.informativeText = text::fill(text::tr(both ? N_("“{0}” wants to use your camera and microphone.")
                                                : request.video ? N_("“{0}” wants to use your camera.")
                                                                : N_("“{0}” wants to use your microphone.")),
                                       {asker});
    alert.buttons = {text::tr("Don’t Allow"), text::tr("Allow")};
    // Escape must never grant.
    alert.cancelButton = 0;
    return alert;
}

platform::PermissionDecision decision(const platform::AlertResponse& response) {
    return response.button == allowButton ? platform::PermissionDecision::grant : platform::PermissionDecision::deny;
}

}  // namespace vantu::media::MediaPermissionPrompt
