/*
 * Holds the one configuration in force and the checks a replacement must pass. Reading it before
 * anything is installed creates the built-in values on demand; installing validates first, then
 * swaps the object and raises the generation. The list-valued build settings are single strings
 * that are split into fields here.
 */
#include "common/Configuration.h"

#include <boost/url/parse.hpp>
#include <memory>

#include "BuildConfig.h"
#include "common/Text.h"
#include "common/Translate.h"

namespace vantu::common {
namespace {

// Empty fields in the middle are kept, but an empty last one is dropped: "a||b" gives three parts,
// "a|" gives one and an empty text gives none.
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        if (c == separator) {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

unsigned generation = 0;

// A function-local static is built on first use, so callers do not depend on the initialisation
// order of other globals.
std::unique_ptr<Configuration>& current() {
    static std::unique_ptr<Configuration> config;
    return config;
}

}  // namespace

Configuration Configuration::builtIn() {
    Configuration config;
    config.workspaceOrigin = VANTU_BUILTIN_WORKSPACE_ORIGIN;
    config.authenticationHosts = split(VANTU_BUILTIN_AUTHENTICATION_HOSTS, ',');
    config.searchEndpoint = VANTU_BUILTIN_SEARCH_ENDPOINT;
    config.updateFeed = VANTU_BUILTIN_UPDATE_FEED;
    // The string_view makes this compare the text; two plain literals would compare as pointers.
    config.updatesFromPackageManager = std::string_view(VANTU_BUILTIN_UPDATES_FROM) == "package-manager";
    config.referenceSites = referenceSitesFrom(split(VANTU_BUILTIN_REFERENCE_SITES, '\n'));
    return config;
}

std::vector<ReferenceSite> referenceSitesFrom(const std::vector<std::string>& entries) {
    std::vector<ReferenceSite> sites;
    for (const auto& entry : entries) {
        // split() drops an empty last field, so a trailing "|" is counted here.
        if (!entry.empty() && entry.back() == '|') continue;
        auto fields = split(entry, '|');
        if (fields.size() != 3) continue;
        bool blank = false;
        for (const auto& field : fields) blank = blank || field.find_first_not_of(" \t") == std::string::npos;
        if (!blank) sites.push_back({fields[0], fields[1], fields[2]});
    }
    return sites;
}

std::optional<std::string> originProblem(std::string_view origin) {
    auto parsed = boost::urls::parse_absolute_uri(origin);
    const std::string quoted = "\"" + std::string(origin) + "\"";
    if (!parsed) return text::fill(text::tr("The workspace origin {0} is not a valid absolute URL."), {quoted});
    const auto& url = *parsed;
    if (url.scheme() != "https")
        return text::fill(text::tr("The workspace origin {0} must use the https scheme."), {quoted});
    if (url.encoded_host().empty()) return text::fill(text::tr("The workspace origin {0} has no host."), {quoted});
    if (url.has_userinfo())
        return text::fill(text::tr("The workspace origin {0} must not carry a user name or password."), {quoted});
    if (url.has_port() && (url.port().empty() || url.port_number() == 0))
        return text::fill(text::tr("The workspace origin {0} has an unusable port."), {quoted});
    if (url.encoded_path() != "/" || url.has_query() || url.has_fragment())
        return text::fill(
            text::tr("The workspace origin {0} must end with the path \"/\" and carry no query or fragment."),
            {quoted});
    return std::nullopt;
}

std::optional<std::string> updateFeedProblem(std::string_view feed) {
    if (feed.empty()) return std::nullopt;
    auto parsed = boost::urls::parse_absolute_uri(feed);
    if (!parsed || Text::asciiLowercase(parsed->scheme()) != "https" || parsed->encoded_host().empty() ||
        parsed->has_userinfo())
        return text::fill(text::tr("The update feed \"{0}\" must be an https address without a user name."), {feed});
    return std::nullopt;
}

// Building the defaults here does not raise the generation. The reference is valid only until the
// next successful install, which destroys the object behind it, so callers should not keep it.
const Configuration& configuration() {
    auto& config = current();
    if (!config) config = std::make_unique<Configuration>(Configuration::builtIn());
    return *config;
}

unsigned configurationGeneration() { return generation; }

// Both checks run before anything changes, so a refused configuration leaves the current one and
// its generation untouched. An unusable update feed is refused just as an unusable origin is.
std::optional<std::string> installConfiguration(Configuration config) {
    if (auto problem = originProblem(config.workspaceOrigin)) return problem;
    if (auto problem = updateFeedProblem(config.updateFeed)) return problem;
    // Brings host names from any source to the lowercase form the field promises.
    for (auto& host : config.authenticationHosts) host = Text::asciiLowercase(host);
    current() = std::make_unique<Configuration>(std::move(config));
    ++generation;
    return std::nullopt;
}

}  // namespace vantu::common
