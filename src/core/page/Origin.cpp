#include "page/Origin.h"

#include <cstdio>
#include <cstdlib>

#include <boost/url/parse.hpp>

#include "common/Configuration.h"
#include "common/Text.h"
#include "common/Translate.h"

namespace vantu::page {
namespace {

constexpr int kHttpsPort = 443;

// Digits of an explicit port, saturated so an absurd port never equals a real one.
std::optional<long> portNumber(std::string_view digits) {
    if (digits.empty()) return std::nullopt;  // "host:" names no port
    long value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        if (value > 1000000) return 1000000;
    }
    return value;
}

struct Production {
    bool ready = false;
    unsigned generation = 0;
    std::string text;
    Origin origin;
};

const Production& production() {
    static Production current;
    const unsigned generation = common::configurationGeneration();
    if (current.ready && current.generation == generation) return current;

    const auto& config = common::configuration();
    if (auto problem = common::originProblem(config.workspaceOrigin)) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        std::exit(2);
    }
    auto parsed = boost::urls::parse_absolute_uri(config.workspaceOrigin);
    if (!parsed) {
        const std::string quoted = "\"" + config.workspaceOrigin + "\"";
        std::fprintf(stderr, "%s\n",
                     text::fill(text::tr("The workspace origin {0} is not a valid absolute URL."), {quoted}).c_str());
        std::exit(2);
    }
    Production fresh;
    fresh.ready = true;
    fresh.generation = generation;
    fresh.text = config.workspaceOrigin;
    fresh.origin = {"https", common::Text::asciiLowercase(parsed->host()),
                    parsed->has_port() ? std::optional<long>(parsed->port_number()) : std::nullopt};
    current = std::move(fresh);
    return current;
}

}  // namespace

Origin Origin::of(const boost::urls::url_view& url) {
    Origin origin;
    origin.scheme = common::Text::asciiLowercase(url.scheme());
    origin.host = common::Text::asciiLowercase(url.host());
    if (url.has_port()) origin.port = portNumber(url.port());
    return origin;
}

Origin Origin::ofFrame(const platform::FrameOrigin& frame) {
    return {frame.protocol, frame.host, frame.port == 0 ? std::nullopt : std::optional<long>(frame.port)};
}

const Origin& Origin::production() { return page::production().origin; }

const std::string& Origin::productionURL() { return page::production().text; }

int Origin::productionPort() { return static_cast<int>(production().port.value_or(kHttpsPort)); }

bool Origin::isProduction() const {
    const auto& production = Origin::production();
    return scheme == "https" && !host.empty() && host == production.host &&
           port.value_or(kHttpsPort) == production.port.value_or(kHttpsPort);
}

}  // namespace vantu::page
