/*
 * Pins down which addresses the configuration accepts, for the update feed and for reference sites
 * parsed from text entries. The checking functions return an optional that holds a message on
 * refusal, so an empty optional means the value passed. Installing a configuration changes what
 * the free function configuration() returns, which one test reads back.
 */
#include <gtest/gtest.h>

#include "common/Configuration.h"

namespace vantu::common {
namespace {

TEST(Configuration, AReleaseFeedIsAnHttpsAddressOrNone) {
    // An empty feed means none is set and passes. The scheme matches in either case, and an IP
    // address with a port is accepted.
    for (const char* usable : {"", "https://updates.vantu.example/linux/feed.json", "HTTPS://127.0.0.1:4443/feed"})
        EXPECT_FALSE(updateFeedProblem(usable).has_value()) << usable;
    for (const char* unusable : {"http://updates.vantu.example/feed.json", "https://user@updates.vantu.example/",
                                 "https:///feed.json", "feed.json", "file:///etc/feed.json"}) {
        auto problem = updateFeedProblem(unusable);
        // Must stop the test here, since the next check dereferences the optional.
        ASSERT_TRUE(problem.has_value()) << unusable;
        EXPECT_EQ(*problem,
                  "The update feed \"" + std::string(unusable) + "\" must be an https address without a user name.");
    }
}

TEST(Configuration, AnUnusableFeedIsNotInstalled) {
    Configuration config;
    config.workspaceOrigin = "https://workspace.vantu.example/";
    config.updateFeed = "http://updates.vantu.example/feed.json";
    // Refused for the feed alone: the same object passes below once only its scheme is https.
    EXPECT_TRUE(installConfiguration(config).has_value());
    config.updateFeed = "https://updates.vantu.example/feed.json";
    EXPECT_FALSE(installConfiguration(config).has_value());
    EXPECT_EQ(configuration().updateFeed, config.updateFeed);
}

TEST(Configuration, ReferenceSitesAreReadFromGroupTitleAndAddressEntries) {
    struct Case {
        const char* entry;
        bool kept;
    };
    const Case cases[] = {
        {"Film & motion|Shot studies|https://localhost:4443/demo/references/shot-studies", true},
        {"Visual design|Colour|https://colour.example/a|b", false},
        {"Visual design|Colour", false},
        {"Visual design||https://colour.example/", false},
        {" |Colour|https://colour.example/", false},
        {"Visual design|Colour|https://colour.example/|", false},
        {"", false},
    };
    for (const auto& c : cases) {
        auto sites = referenceSitesFrom({c.entry});
        EXPECT_EQ(sites.size(), c.kept ? 1u : 0u) << c.entry;
    }
    // A bad entry is skipped without ending the read, and the rest keep their given order, so "B"
    // stays before "A".
    auto sites = referenceSitesFrom({"B|Second|https://b.example/", "bad", "A|First|https://a.example/"});
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_EQ(sites[0].group, "B");
    EXPECT_EQ(sites[0].title, "Second");
    EXPECT_EQ(sites[0].url, "https://b.example/");
    EXPECT_EQ(sites[1].title, "First");
}

TEST(Configuration, TheBuiltInReferenceSitesAllArrive) {
    auto config = Configuration::builtIn();
    EXPECT_FALSE(config.referenceSites.empty());
    for (const auto& site : config.referenceSites) {
        EXPECT_FALSE(site.group.empty());
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(site.url.rfind("https://", 0), 0u) << site.url;
    }
}

}  // namespace
}  // namespace vantu::common
