#include "gtk/ExtensionMessages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "protocol/ExtensionProtocol.h"

namespace vantu::gtkui {
namespace {

namespace key = protocol::key;

// Parameters as the extension sends them, with one field changed or left out by `change`.
GVariant* parameters(const std::function<void(GVariantDict*)>& change = {}) {
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    g_variant_dict_insert(&dict, key::body, "s", R"({"kind":"layout","x":1})");
    g_variant_dict_insert(&dict, key::id, "s", "42.7");
    g_variant_dict_insert(&dict, key::isMainFrame, "b", TRUE);
    g_variant_dict_insert(&dict, key::frameURI, "s", "https://workspace.vantu.example/studio");
    g_variant_dict_insert(&dict, key::protocol, "s", "https");
    g_variant_dict_insert(&dict, key::host, "s", "workspace.vantu.example");
    g_variant_dict_insert(&dict, key::port, "i", 0);
    if (change) change(&dict);
    return g_variant_ref_sink(g_variant_dict_end(&dict));
}

TEST(ExtensionMessages, ReadsWhatTheExtensionSends) {
    GVariant* sent = parameters();
    auto message = ExtensionMessages::readScriptMessage(sent);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->body, nlohmann::json({{"kind", "layout"}, {"x", 1}}));
    const platform::FrameOrigin expected{true, "https://workspace.vantu.example/studio", "https",
                                         "workspace.vantu.example", 0};
    EXPECT_EQ(message->frame, expected);
    auto tag = ExtensionMessages::readMediaTag(sent);
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->id, "42.7");
    EXPECT_EQ(tag->frame, expected);
    EXPECT_EQ(ExtensionMessages::readMediaDone(sent), "42.7");
    g_variant_unref(sent);
}

TEST(ExtensionMessages, AnyMissingOrMistypedFieldRefusesTheWholeMessage) {
    struct Case {
        const char* name;
        std::function<void(GVariantDict*)> change;
    };
    auto without = [](const char* field) { return [field](GVariantDict* d) { g_variant_dict_remove(d, field); }; };
    const std::vector<Case> cases{
        {"no main-frame flag", without(key::isMainFrame)},
        {"no frame address", without(key::frameURI)},
        {"no protocol", without(key::protocol)},
        {"no host", without(key::host)},
        {"no port", without(key::port)},
        {"main-frame flag as text", [](GVariantDict* d) { g_variant_dict_insert(d, key::isMainFrame, "s", "true"); }},
        {"host as a number", [](GVariantDict* d) { g_variant_dict_insert(d, key::host, "i", 1); }},
        {"port as unsigned", [](GVariantDict* d) { g_variant_dict_insert(d, key::port, "u", 443u); }},
        {"negative port", [](GVariantDict* d) { g_variant_dict_insert(d, key::port, "i", -1); }},
        {"port above 65535", [](GVariantDict* d) { g_variant_dict_insert(d, key::port, "i", 65536); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GVariant* sent = parameters(c.change);
        EXPECT_FALSE(ExtensionMessages::readFrameOrigin(sent));
        EXPECT_FALSE(ExtensionMessages::readScriptMessage(sent));
        EXPECT_FALSE(ExtensionMessages::readMediaTag(sent));
        g_variant_unref(sent);
    }
}

TEST(ExtensionMessages, ABodyOrIdThatCannotBeReadRefusesItsMessage) {
    struct Case {
        const char* name;
        std::function<void(GVariantDict*)> change;
        bool scriptMessage;
        bool mediaTag;
    };
    const std::vector<Case> cases{
        {"no body", [](GVariantDict* d) { g_variant_dict_remove(d, key::body); }, false, true},
        {"body not JSON", [](GVariantDict* d) { g_variant_dict_insert(d, key::body, "s", "{kind:"); }, false, true},
        {"body as a dictionary",
         [](GVariantDict* d) { g_variant_dict_insert_value(d, key::body, g_variant_new("a{sv}", nullptr)); }, false,
         true},
        {"no id", [](GVariantDict* d) { g_variant_dict_remove(d, key::id); }, true, false},
        {"port 65535 is a port", [](GVariantDict* d) { g_variant_dict_insert(d, key::port, "i", 65535); }, true, true},
        {"body at the size limit",
         [](GVariantDict* d) {
             const std::string body = "\"" + std::string(protocol::pageMessageLimit - 2, 'x') + "\"";
             g_variant_dict_insert(d, key::body, "s", body.c_str());
         },
         true, true},
        {"body above the size limit",
         [](GVariantDict* d) {
             const std::string body = "\"" + std::string(protocol::pageMessageLimit - 1, 'x') + "\"";
             g_variant_dict_insert(d, key::body, "s", body.c_str());
         },
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GVariant* sent = parameters(c.change);
        EXPECT_EQ(ExtensionMessages::readScriptMessage(sent).has_value(), c.scriptMessage);
        EXPECT_EQ(ExtensionMessages::readMediaTag(sent).has_value(), c.mediaTag);
        g_variant_unref(sent);
    }
    // Not a dictionary at all.
    GVariant* text = g_variant_ref_sink(g_variant_new_string("lumaformWorkspace"));
    EXPECT_FALSE(ExtensionMessages::readScriptMessage(text));
    EXPECT_FALSE(ExtensionMessages::readMediaDone(text));
    g_variant_unref(text);
    EXPECT_FALSE(ExtensionMessages::readScriptMessage(nullptr));
}

}  // namespace
}  // namespace vantu::gtkui
