#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/Result.h"
#include "update/Version.h"

namespace vantu::update {

struct Release {
    Version version;
    // The HTTPS page the release is downloaded from; never fetched by the application.
    std::string page;
};

// The release feed, a JSON object:
//   {"releases": [{"version": "0.2.0", "page": "https://vantu.example/download/linux"}, ...]}
// Entries without a readable version or an HTTPS page are passed over, so a feed may carry
// entries for other systems.
namespace UpdateFeed {

// The newest release listed, none when no entry is usable; an error when the body is not a feed.
common::Result<std::optional<Release>> newestRelease(std::string_view body);

// Whether `url` may be offered as a download page: HTTPS with a host and no credentials.
bool usablePage(std::string_view url);

inline constexpr std::size_t largestFeed = 256 * 1024;
inline constexpr std::size_t longestPage = 2048;

}  // namespace UpdateFeed
}  // namespace vantu::update
