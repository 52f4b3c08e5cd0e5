#include "common/Json.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace vantu::common {
namespace {

using nlohmann::json;

// `levels` arrays one inside the other, the innermost holding `core`.
std::string arrays(std::size_t levels, const std::string& core = "") {
    return std::string(levels, '[') + core + std::string(levels, ']');
}

// `levels` objects one inside the other under the key "a", the innermost holding `core` there.
std::string objects(std::size_t levels, const std::string& core = "1") {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) text += "{\"a\":";
    text += core;
    text += std::string(levels, '}');
    return text;
}

TEST(Json, ReadsAnswersUpToTheDepthLimitAndRefusesDeeperOnesLikeMalformedText) {
    constexpr std::size_t limit = Json::depthLimit;
    struct Case {
        std::string name;
        std::string text;
        bool accepted;
    } cases[] = {
        {"arrays at the limit", arrays(limit), true},
        {"arrays one past the limit", arrays(limit + 1), false},
        {"20,000 arrays", arrays(20000), false},
        {"objects at the limit", objects(limit), true},
        {"objects one past the limit", objects(limit + 1), false},
        {"20,000 objects", objects(20000), false},
        {"arrays and objects at the limit", objects(limit / 2, arrays(limit - limit / 2, "null")), true},
        {"arrays and objects one past the limit", objects(limit / 2, arrays(limit - limit / 2 + 1, "null")), false},
        // A confirmed upload whose resource carries a deep member after its identifier.
        {"a deep member after shallow ones", R"({"resource":{"id":"r1","more":)" + arrays(20000) + "}}", false},
        {"a deep element after shallow ones", "[1,{},[[]]," + arrays(limit) + "]", false},
        {"a deep value past the end", "{}" + arrays(20000), false},
        {"scalars at the top", "\"text\"", true},
        {"malformed text", "{\"a\":", false},
        {"unclosed deep arrays", std::string(20000, '['), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const json read = Json::read(c.text);
        EXPECT_EQ(!read.is_discarded(), c.accepted);
        // What is accepted is read exactly as the library reads it.
        if (c.accepted) {
            EXPECT_EQ(read, json::parse(c.text));
        }
    }
}

}  // namespace
}  // namespace vantu::common
