#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "update/UpdateFeed.h"
#include "update/Version.h"

namespace vantu::update {
namespace {

TEST(Version, ComparesNumericallyComponentByComponent) {
    struct Case {
        const char *left, *right;
        int order;  // -1: left is older, 0: the same release, 1: left is newer
    };
    for (const Case& c : {Case{"0.1.0", "0.2.0", -1}, Case{"1.2.10", "1.2.9", 1}, Case{"1.2", "1.2.0", 0},
                          Case{"1.2.0.0", "1.2", 0}, Case{"2", "1.99.99", 1}, Case{"0.10", "0.9", 1},
                          Case{"01.2", "1.2", 0}, Case{"999999999.0", "999999998.9", 1}}) {
        auto left = Version::parse(c.left), right = Version::parse(c.right);
        ASSERT_TRUE(left && right) << c.left << " " << c.right;
        const int order = *left < *right ? -1 : *left == *right ? 0 : 1;
        EXPECT_EQ(order, c.order) << c.left << " vs " << c.right;
    }
}

TEST(Version, RefusesAnythingButDottedNumbers) {
    for (const char* text : {"", ".", "1.", ".1", "1..2", "v1.2", "1.2-beta", "1.2.3+4", "1.2.3.4.5", " 1.2", "1.2 ",
                             "-1", "1,2", "1234567890", "1.x", "１.２"})
        EXPECT_FALSE(Version::parse(text).has_value()) << '"' << text << '"';
    EXPECT_EQ(Version::parse("1.2.3.4")->text(), "1.2.3.4");
}

std::string feed(const nlohmann::json& releases) { return nlohmann::json{{"releases", releases}}.dump(); }

TEST(UpdateFeed, TheNewestUsableReleaseWinsWhateverItsPlace) {
    using nlohmann::json;
    struct Case {
        std::string body;
        std::optional<std::string> version;
        std::string page = {};
    };
    const std::string page = "https://vantu.example/download";
    const Case cases[] = {
        {feed(json::array()), std::nullopt},
        {feed({{{"version", "0.2.0"}, {"page", page}}}), "0.2.0", page},
        {feed({{{"version", "0.2.0"}, {"page", page}},
               {{"version", "0.10.0"}, {"page", page + "/10"}},
               {{"version", "0.3"}, {"page", page}}}),
         "0.10.0", page + "/10"},
        // A tie keeps the first entry.
        {feed({{{"version", "1.0"}, {"page", page + "/a"}}, {{"version", "1.0.0"}, {"page", page + "/b"}}}), "1.0",
         page + "/a"},
        // Unusable entries are passed over, however new they claim to be.
        {feed({{{"version", "9.0"}, {"page", "http://vantu.example/download"}},
               {{"version", "9.1"}, {"page", "https://user:secret@vantu.example/"}},
               {{"version", "9.2"}, {"page", "javascript:alert(1)"}},
               {{"version", "9.3-beta"}, {"page", page}},
               {{"version", 10}, {"page", page}},
               {{"version", "9.4"}},
               {{"version", "9.5"}, {"page", "https:///nohost"}},
               json("9.6"),
               {{"version", "0.5"}, {"page", page}}}),
         "0.5", page},
        {feed({{{"version", "1.0"}, {"page", "https://vantu.example/" + std::string(3000, 'a')}}}), std::nullopt},
    };
    for (const auto& c : cases) {
        auto newest = UpdateFeed::newestRelease(c.body);
        ASSERT_TRUE(newest.ok()) << c.body;
        ASSERT_EQ(newest.value().has_value(), c.version.has_value()) << c.body;
        if (!c.version) continue;
        EXPECT_EQ(newest.value()->version.text(), *c.version);
        EXPECT_EQ(newest.value()->page, c.page);
    }
}

TEST(UpdateFeed, ABodyThatIsNoFeedIsAnError) {
    const std::string bodies[] = {"",
                                  "not json",
                                  "[]",
                                  "{}",
                                  R"({"releases":{}})",
                                  R"({"releases":"0.2"})",
                                  "null",
                                  feed(nlohmann::json::array()) + std::string(UpdateFeed::largestFeed, ' ')};
    for (const auto& body : bodies) EXPECT_FALSE(UpdateFeed::newestRelease(body).ok()) << body.substr(0, 40);
}

}  // namespace
}  // namespace vantu::update
