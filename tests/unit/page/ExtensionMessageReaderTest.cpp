#include "page/ExtensionMessageReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "protocol/ExtensionProtocol.h"

namespace vantu::page {
namespace {

// The fields as the extension sends them, with one changed or left out by `change`.
ExtensionFields sent(const std::function<void(ExtensionFields&)>& change = {}) {
    ExtensionFields fields;
    fields.body = R"({"kind":"layout","x":1})";
    fields.id = "42.7";
    fields.url = "https://elsewhere.example/open";
    fields.isMainFrame = true;
    fields.frameURI = "https://workspace.vantu.example/studio";
    fields.protocol = "https";
    fields.host = "workspace.vantu.example";
    fields.port = 0;
    if (change) change(fields);
    return fields;
}

const platform::FrameOrigin studio{true, "https://workspace.vantu.example/studio", "https", "workspace.vantu.example",
                                   0};

TEST(ExtensionMessageReader, ReadsWhatTheExtensionSends) {
    const auto fields = sent();
    auto message = ExtensionMessageReader::readScriptMessage(fields);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->body, nlohmann::json({{"kind", "layout"}, {"x", 1}}));
    EXPECT_EQ(message->frame, studio);
    auto tag = ExtensionMessageReader::readMediaTag(fields);
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->id, "42.7");
    EXPECT_EQ(tag->frame, studio);
    auto open = ExtensionMessageReader::readWindowOpen(fields);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->url, "https://elsewhere.example/open");
    EXPECT_EQ(open->frame, studio);
    EXPECT_EQ(ExtensionMessageReader::readMediaDone(fields), "42.7");
}

TEST(ExtensionMessageReader, AnyMissingFrameFactOrPortOutOfRangeRefusesTheWholeMessage) {
    struct Case {
        const char* name;
        std::function<void(ExtensionFields&)> change;
    };
    const std::vector<Case> cases{
        {"no main-frame flag", [](ExtensionFields& f) { f.isMainFrame.reset(); }},
        {"no frame address", [](ExtensionFields& f) { f.frameURI.reset(); }},
        {"no protocol", [](ExtensionFields& f) { f.protocol.reset(); }},
        {"no host", [](ExtensionFields& f) { f.host.reset(); }},
        {"no port", [](ExtensionFields& f) { f.port.reset(); }},
        {"negative port", [](ExtensionFields& f) { f.port = -1; }},
        {"port above 65535", [](ExtensionFields& f) { f.port = 65536; }},
        {"port far beyond an int", [](ExtensionFields& f) { f.port = (std::int64_t{1} << 32) + 443; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fields = sent(c.change);
        EXPECT_FALSE(ExtensionMessageReader::readFrameOrigin(fields));
        EXPECT_FALSE(ExtensionMessageReader::readScriptMessage(fields));
        EXPECT_FALSE(ExtensionMessageReader::readMediaTag(fields));
        EXPECT_FALSE(ExtensionMessageReader::readWindowOpen(fields));
        // An ended request needs no frame: its id alone settles it.
        EXPECT_EQ(ExtensionMessageReader::readMediaDone(fields), "42.7");
    }
}

TEST(ExtensionMessageReader, ABodyIdOrAddressThatCannotBeReadRefusesItsMessage) {
    struct Case {
        const char* name;
        std::function<void(ExtensionFields&)> change;
        bool scriptMessage;
        bool mediaTag;
        bool windowOpen;
    };
    const std::vector<Case> cases{
        {"no body", [](ExtensionFields& f) { f.body.reset(); }, false, true, true},
        {"body not JSON", [](ExtensionFields& f) { f.body = "{kind:"; }, false, true, true},
        {"empty body", [](ExtensionFields& f) { f.body = ""; }, false, true, true},
        {"body with text after the value", [](ExtensionFields& f) { f.body = R"({"kind":"layout"} x)"; }, false, true,
         true},
        {"body nested 64 deep", [](ExtensionFields& f) { f.body = std::string(64, '[') + std::string(64, ']'); }, true,
         true, true},
        {"body nested 20,000 deep",
         [](ExtensionFields& f) { f.body = std::string(20000, '[') + std::string(20000, ']'); }, false, true, true},
        {"no id", [](ExtensionFields& f) { f.id.reset(); }, true, false, true},
        {"no address", [](ExtensionFields& f) { f.url.reset(); }, true, true, false},
        {"port 65535 is a port", [](ExtensionFields& f) { f.port = 65535; }, true, true, true},
        {"body at the size limit",
         [](ExtensionFields& f) { f.body = "\"" + std::string(protocol::pageMessageLimit - 2, 'x') + "\""; }, true,
         true, true},
        {"body above the size limit",
         [](ExtensionFields& f) { f.body = "\"" + std::string(protocol::pageMessageLimit - 1, 'x') + "\""; }, false,
         true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fields = sent(c.change);
        EXPECT_EQ(ExtensionMessageReader::readScriptMessage(fields).has_value(), c.scriptMessage);
        EXPECT_EQ(ExtensionMessageReader::readMediaTag(fields).has_value(), c.mediaTag);
        EXPECT_EQ(ExtensionMessageReader::readWindowOpen(fields).has_value(), c.windowOpen);
    }
    EXPECT_FALSE(ExtensionMessageReader::readScriptMessage({}));
    EXPECT_FALSE(ExtensionMessageReader::readMediaDone({}));
}

}  // namespace
}  // namespace vantu::page
