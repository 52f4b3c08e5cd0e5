#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vantu::navigation {

// What the native side browser may load and how outside input becomes an address.
// Pure and total: any input (malformed, huge, not UTF-8) gets false or none, nothing throws.
namespace BrowserPolicy {

// A well-formed navigation proposal from the workspace page's agent. Every field holds the
// text exactly as received; `url` is always accepted by `allows`.
struct AgentNavigation {
    std::string requestId;
    std::string url;
    std::string title;
    std::string reason;

    bool operator==(const AgentNavigation&) const = default;
};

// True if the browser may load, bookmark, copy, open externally or capture `url`:
// an http or https address with a host and without user information.
bool allows(std::string_view url);

// The address to load for text typed into the address field: the address itself, the text
// behind "https://", or a web search for it. None when the text is unusable.
std::optional<std::string> address(std::string_view typed);

// The proposal (an object as the web view delivered it) when it is well formed, else none.
std::optional<AgentNavigation> agentNavigation(const nlohmann::json& proposal);

// True if a script message comes from the main frame of the production origin over HTTPS.
// `host`, `scheme` and `port` are the sending frame's security origin; `port` is 0 when the
// origin has no explicit port.
bool trustedBridge(std::string_view host, std::string_view scheme, int port, bool mainFrame);

}  // namespace BrowserPolicy
}  // namespace vantu::navigation
