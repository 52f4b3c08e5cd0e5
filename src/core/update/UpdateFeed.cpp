/*
 * Turns the body of the release feed into the newest release it lists, or into an error when the
 * body does not have a feed's shape. Size is checked first, then shape, then each entry by itself,
 * so an entry that fails is passed over and the others still count. Nothing is kept between calls.
 */
#include "update/UpdateFeed.h"
#include "common/Translate.h"

#include <boost/url/parse.hpp>
#include <nlohmann/json.hpp>

#include "common/Json.h"
#include "common/Text.h"

namespace vantu::update::UpdateFeed {
namespace {

common::Error unreadable() {
    return {common::ErrorKind::update, 1, text::tr("The update information could not be read.")};
}

}  // namespace

bool usablePage(std::string_view url) {
    if (url.size() > longestPage) return false;
    auto parsed = boost::urls::parse_absolute_uri(url);
    return parsed && common::Text::asciiLowercase(parsed->scheme()) == "https" && !parsed->host().empty() &&
           !parsed->has_userinfo();
}

common::Result<std::optional<Release>> newestRelease(std::string_view body) {
    if (body.size() > largestFeed) return unreadable();
    auto feed = common::Json::read(body);
    if (!feed.is_object()) return unreadable();
    auto releases = feed.find("releases");
    if (releases == feed.end() || !releases->is_array()) return unreadable();
    // With 0.2, 0.10 and 0.10.0 listed in that order, 0.10 replaces 0.2, and 0.10.0 changes
    // nothing because it compares equal to 0.10.
    std::optional<Release> newest;
    for (const auto& entry : *releases) {
        if (!entry.is_object()) continue;
        auto version = entry.find("version");
        auto page = entry.find("page");
        if (version == entry.end() || !version->is_string() || page == entry.end() || !page->is_string()) continue;
        auto parsed = Version::parse(version->get<std::string>());
        if (!parsed || !usablePage(page->get<std::string>())) continue;
        // The first of equal versions wins, so the feed's own order settles a tie.
        if (!newest || *parsed > newest->version) newest = Release{*parsed, page->get<std::string>()};
    }
    return newest;
}

}  // namespace vantu::update::UpdateFeed
