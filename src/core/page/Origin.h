#pragma once

#include <optional>
#include <string>

#include <boost/url/url_view.hpp>

#include "platform/WebView.h"

namespace vantu::page {

// Where a page or an address comes from: scheme, host and port. What the workspace trusts is
// decided on this alone, by `isProduction`.
struct Origin {
    std::string scheme;
    std::string host;
    // The explicit port; none when the origin uses its scheme's default.
    std::optional<long> port;

    // The origin part of a parsed address, scheme and percent-decoded host lowercased as an
    // address's origin compares. An absurd port is saturated so that it never equals a real one.
    static Origin of(const boost::urls::url_view& url);
    // The security origin the engine tagged a frame with, exactly as tagged: port 0 is no
    // explicit port.
    static Origin ofFrame(const platform::FrameOrigin& frame);

    // The configured production origin, rebuilt whenever another configuration is installed. An
    // unusable configured origin ends the process with one sentence on standard error.
    static const Origin& production();
    // The configured production origin as absolute text ("https://HOST/" or "https://HOST:PORT/").
    static const std::string& productionURL();
    // The port production addresses use: the origin's explicit port, else 443.
    static int productionPort();

    // The production origin over HTTPS: its host, and its port or the default one where it
    // names none.
    bool isProduction() const;

    bool operator==(const Origin&) const = default;
};

}  // namespace vantu::page
