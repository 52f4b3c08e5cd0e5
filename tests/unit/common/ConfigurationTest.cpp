#include <gtest/gtest.h>

#include "common/Configuration.h"

namespace vantu::common {
namespace {

TEST(Configuration, AReleaseFeedIsAnHttpsAddressOrNone) {
    for (const char* usable : {"", "https://updates.vantu.example/linux/feed.json", "HTTPS://127.0.0.1:4443/feed"})
        EXPECT_FALSE(updateFeedProblem(usable).has_value()) << usable;
    for (const char* unusable : {"http://updates.vantu.example/feed.json", "https://user@updates.vantu.example/",
                                 "https:///feed.json", "feed.json", "file:///etc/feed.json"}) {
        auto problem = updateFeedProblem(unusable);
        ASSERT_TRUE(problem.has_value()) << unusable;
        EXPECT_EQ(*problem, "The update feed \"" + std::string(unusable) +
                                "\" must be an https address without a user name.");
    }
}

TEST(Configuration, AnUnusableFeedIsNotInstalled) {
    Configuration config;
    config.workspaceOrigin = "https://workspace.vantu.example/";
    config.updateFeed = "http://updates.vantu.example/feed.json";
    EXPECT_TRUE(installConfiguration(config).has_value());
    config.updateFeed = "https://updates.vantu.example/feed.json";
    EXPECT_FALSE(installConfiguration(config).has_value());
    EXPECT_EQ(configuration().updateFeed, config.updateFeed);
}

}  // namespace
}  // namespace vantu::common
