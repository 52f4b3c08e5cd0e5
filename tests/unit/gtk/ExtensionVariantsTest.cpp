#include "gtk/webview/ExtensionVariants.h"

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
    g_variant_dict_insert(&dict, key::url, "s", "https://elsewhere.example/open");
    g_variant_dict_insert(&dict, key::isMainFrame, "b", TRUE);
    g_variant_dict_insert(&dict, key::frameURI, "s", "https://workspace.vantu.example/studio");
    g_variant_dict_insert(&dict, key::protocol, "s", "https");
    g_variant_dict_insert(&dict, key::host, "s", "workspace.vantu.example");
    g_variant_dict_insert(&dict, key::port, "i", 443);
    if (change) change(&dict);
    return g_variant_ref_sink(g_variant_dict_end(&dict));
}

TEST(ExtensionVariants, UnpacksEveryFieldTheExtensionSends) {
    GVariant* sent = parameters();
    const auto fields = ExtensionVariants::fields(sent);
    g_variant_unref(sent);
    EXPECT_EQ(fields.body, R"({"kind":"layout","x":1})");
    EXPECT_EQ(fields.id, "42.7");
    EXPECT_EQ(fields.url, "https://elsewhere.example/open");
    EXPECT_EQ(fields.isMainFrame, true);
    EXPECT_EQ(fields.frameURI, "https://workspace.vantu.example/studio");
    EXPECT_EQ(fields.protocol, "https");
    EXPECT_EQ(fields.host, "workspace.vantu.example");
    EXPECT_EQ(fields.port, 443);
    // What the core makes of them, end to end.
    auto message = page::ExtensionMessageReader::readScriptMessage(fields);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->body, nlohmann::json({{"kind", "layout"}, {"x", 1}}));
    EXPECT_EQ(message->frame.port, 443);
}

TEST(ExtensionVariants, AFieldOfAnotherTypeIsLeftOut) {
    struct Case {
        const char* name;
        std::function<void(GVariantDict*)> change;
        std::function<bool(const page::ExtensionFields&)> leftOut;
    };
    using F = const page::ExtensionFields&;
    const std::vector<Case> cases{
        {"main-frame flag as text", [](GVariantDict* d) { g_variant_dict_insert(d, key::isMainFrame, "s", "true"); },
         [](F f) { return !f.isMainFrame; }},
        {"host as a number", [](GVariantDict* d) { g_variant_dict_insert(d, key::host, "i", 1); },
         [](F f) { return !f.host; }},
        {"port as unsigned", [](GVariantDict* d) { g_variant_dict_insert(d, key::port, "u", 443u); },
         [](F f) { return !f.port; }},
        {"port as a 64-bit number", [](GVariantDict* d) { g_variant_dict_insert(d, key::port, "x", gint64{443}); },
         [](F f) { return !f.port; }},
        {"body as a dictionary",
         [](GVariantDict* d) { g_variant_dict_insert_value(d, key::body, g_variant_new("a{sv}", nullptr)); },
         [](F f) { return !f.body; }},
        {"id as an object path", [](GVariantDict* d) { g_variant_dict_insert(d, key::id, "o", "/a"); },
         [](F f) { return !f.id; }},
        {"frame address missing", [](GVariantDict* d) { g_variant_dict_remove(d, key::frameURI); },
         [](F f) { return !f.frameURI; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GVariant* sent = parameters(c.change);
        const auto fields = ExtensionVariants::fields(sent);
        g_variant_unref(sent);
        EXPECT_TRUE(c.leftOut(fields));
        // The others are still there.
        EXPECT_TRUE(fields.protocol);
    }
}

TEST(ExtensionVariants, ParametersThatAreNotADictionaryHaveNoFields) {
    GVariant* text = g_variant_ref_sink(g_variant_new_string("lumaformWorkspace"));
    const auto fields = ExtensionVariants::fields(text);
    g_variant_unref(text);
    EXPECT_FALSE(fields.body || fields.id || fields.url || fields.isMainFrame || fields.frameURI || fields.protocol ||
                 fields.host || fields.port);
    const auto none = ExtensionVariants::fields(nullptr);
    EXPECT_FALSE(none.body || none.id || none.port);
}

}  // namespace
}  // namespace vantu::gtkui
