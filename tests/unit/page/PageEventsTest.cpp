// What the workspace page is sent, on the sender alone.

#include "page/PageEvents.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/FakeWebView.h"

namespace vantu::page {
namespace {

using nlohmann::json;

// The fake view keeps two records: evaluated holds scripts run as plain text, calls holds function
// bodies together with their named arguments.
TEST(PageEvents, PlainEventsAreEvaluatedAndRecordsCalledWithTheirArguments) {
    auto web = std::make_shared<fakes::FakeWebView>();
    PageEvents events(web);
    events.layoutChanged();
    events.authFinished();
    EXPECT_EQ(web->evaluated, (std::vector<std::string>{"window.dispatchEvent(new Event('lumaform-native-layout'))",
                                                        "window.dispatchEvent(new Event('lumaform-auth-finished'))"}));
    events.capture(json{{"id", "r"}, {"ready", true}});
    ASSERT_EQ(web->calls.size(), 1u);
    // The engine refuses booleans as arguments: the record travels as JSON text.
    EXPECT_EQ(web->calls[0].arguments, (json{{"resource", R"({"id":"r","ready":true})"}}));
}

TEST(PageEvents, NothingIsSentWithoutTheWorkspaceView) {
    auto web = std::make_shared<fakes::FakeWebView>();
    PageEvents events(web);
    // This makes the view disappear only if the sender holds no owning pointer to it. Every method
    // below must then return quietly.
    web.reset();
    events.installBridge({true, true});
    events.layoutChanged();
    events.authFinished();
    events.command("settings");
    events.capture(json::object());
    events.folderStatus(json::object());
    events.navigationResult("id", "declined");
    bool done = false;
    // The completion is not run either, so a caller cannot count on it once the view is gone.
    events.setBrowserActive(true, [&] { done = true; });
    EXPECT_FALSE(done);
}

TEST(PageEvents, TheBridgeIsTheShippedScriptCalledWithTheNativeFeatures) {
    for (bool updates : {false, true})
        for (bool folder : {false, true}) {
            const auto script = PageEvents::bridgeScript({updates, folder});
            EXPECT_NE(script.find("root.classList.add('lumaform-native')"), std::string::npos);
            const json features{{"checksForUpdates", updates}, {"localFolder", folder}};
            // The script ends by calling a function expression with the features. The last ")("
            // marks that call, and adding 1 skips the closing parenthesis, leaving for example
            // ({"checksForUpdates":true,"localFolder":false}); and a newline. The text comparison
            // works because json writes its keys in sorted order.
            EXPECT_EQ(script.substr(script.rfind(")(") + 1), "(" + features.dump() + ");\n") << features.dump();
        }
}

}  // namespace
}  // namespace vantu::page
