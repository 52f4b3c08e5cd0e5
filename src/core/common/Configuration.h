#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantu::common {

struct ReferenceSite {
    std::string group;
    std::string title;
    std::string url;
};

// Values fixed at build time, optionally overridden at run time by a key file.
struct Configuration {
    // "https://HOST/" (a development origin may carry an explicit port).
    std::string workspaceOrigin;
    // Lowercase host names of the sign-in provider's authentication pages.
    std::vector<std::string> authenticationHosts;
    // Web search endpoint; the phrase goes into the query item "q".
    std::string searchEndpoint;
    std::vector<ReferenceSite> referenceSites;
    // The HTTPS release feed; empty when the application has no updater.
    std::string updateFeed;
    // Whether the system's package manager, not the feed, brings the updates.
    bool updatesFromPackageManager = false;
    // Whether the feed is also read without being asked (after launch, daily, on each return).
    bool automaticUpdateChecks = true;
    // How long the review of unsaved work waits for each page's answer, when not its own.
    std::optional<std::chrono::milliseconds> editorAnswerWait;
    // How long a web view keeps a frame's window-open tag, when not its own.
    std::optional<std::chrono::milliseconds> windowTagLifetime;
    // How long a load of the workspace may take before it fails, when not its own.
    std::optional<std::chrono::milliseconds> workspaceLoadTimeout;

    static Configuration builtIn();
};

// The sites of "Group|Title|URL" entries, in order; an entry of another shape is left out.
std::vector<ReferenceSite> referenceSitesFrom(const std::vector<std::string>& entries);

// One sentence saying why `origin` cannot be the workspace origin, or none when it can.
std::optional<std::string> originProblem(std::string_view origin);

// One sentence saying why `feed` cannot be the release feed, or none when it can (empty included).
std::optional<std::string> updateFeedProblem(std::string_view feed);

// The configuration in force. Installed once at start-up, before anything reads it.
const Configuration& configuration();

// Changes whenever a configuration is installed, so caches derived from it can tell.
unsigned configurationGeneration();

// Installs `config`. Answers the problem sentence (and installs nothing) when its origin is unusable.
std::optional<std::string> installConfiguration(Configuration config);

}  // namespace vantu::common
