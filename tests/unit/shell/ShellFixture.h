#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/Configuration.h"
#include "fakes/FakeBrowserPanel.h"
#include "fakes/FakeCaptureLink.h"
#include "fakes/FakeLocalFolder.h"
#include "fakes/FakeMainLoop.h"
#include "fakes/FakeSettingsStore.h"
#include "fakes/FakeSheetPresenter.h"
#include "fakes/FakeShellView.h"
#include "fakes/FakeWebView.h"
#include "fakes/FakeWindow.h"
#include "shell/DesktopShell.h"

namespace vantu::shell::test {

using nlohmann::json;

inline constexpr const char* kOrigin = "https://workspace.vantu.example/";
inline constexpr const char* kHost = "workspace.vantu.example";
inline constexpr const char* kStudioURL = "https://workspace.vantu.example/studio";

// A workspace view that also reports each async call as it happens, so a test can look at
// the shell's state at that moment.
class WorkspaceView : public fakes::FakeWebView {
public:
    void callAsyncFunction(const std::string& body, const nlohmann::json& arguments,
                           std::function<void(platform::ScriptResult)> done) override {
        FakeWebView::callAsyncFunction(body, arguments, std::move(done));
        if (onCall) onCall(calls.back());
    }
    std::function<void(const Call&)> onCall;
};

// The workspace view's delegate as far as the shell hears of it: the page's messages.
class MessagesToShell : public platform::WebViewDelegate {
public:
    void scriptMessageReceived(platform::WebView& view, const platform::ScriptMessage& message) override {
        if (auto target = shell.lock()) target->didReceiveScriptMessage(&view, message);
    }
    std::weak_ptr<DesktopShell> shell;
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        common::Configuration config;
        config.workspaceOrigin = kOrigin;
        config.authenticationHosts = {"auth.signin.example"};
        config.searchEndpoint = "https://search.vantu.example/search";
        auto problem = common::installConfiguration(config);
        ASSERT_FALSE(problem.has_value()) << *problem;

        web->currentURL = kStudioURL;
        web->hostWindow = window.get();
        web->bounds = {1280, 812};
        shell = DesktopShell::create({loop, settings, sheets}, window, web, root, browser, folder, captures);
        messages->shell = shell;
        web->setDelegate(messages);
        shell->onStudioChange = [this](bool value) { studioChanges.push_back(value); };
        shell->onCheckUpdates = [this] { ++updateChecks; };
    }

    // A message as the engine tags one from the main frame of the production studio page.
    static platform::ScriptMessage trusted(json body) {
        platform::ScriptMessage message;
        message.body = std::move(body);
        message.frame.isMainFrame = true;
        message.frame.frameURL = kStudioURL;
        message.frame.protocol = "https";
        message.frame.host = kHost;
        message.frame.port = 0;
        return message;
    }

    // Delivers through the workspace view's delegate, which passes the page's messages on.
    void post(json body) {
        ASSERT_TRUE(web->delegate());
        web->scriptMessageReceived(trusted(std::move(body)));
    }

    // A layout report of the studio page that is ready for captures.
    static json studioLayout() {
        return json{{"kind", "layout"},
                    {"path", "/studio"},
                    {"studio", true},
                    {"captureReady", true},
                    {"promptCaptureReady", false},
                    {"editorPresented", false},
                    {"theme", "dark"},
                    {"canvasColor", json::array({16, 27, 27})},
                    {"x", 0},
                    {"y", 0},
                    {"w", 800},
                    {"h", 600}};
    }

    static json withValue(json body, const std::string& key, json value) {
        body[key] = std::move(value);
        return body;
    }

    static json withoutKey(json body, const std::string& key) {
        body.erase(key);
        return body;
    }

    void enterStudio() {
        post(studioLayout());
        ASSERT_TRUE(shell->studio());
        studioChanges.clear();
    }

    static json proposal(const std::string& requestId = "123e4567-e89b-12d3-a456-426614174000") {
        return json{{"requestId", requestId},
                    {"url", "https://example.com/page"},
                    {"title", "Reference"},
                    {"reason", "Shows the layout."}};
    }

    static json browserOpen(json record = proposal()) {
        return json{{"kind", "browser-open"}, {"proposal", std::move(record)}};
    }

    // The async calls that dispatched `event`.
    std::vector<fakes::FakeWebView::Call> callsFor(const std::string& event) const {
        std::vector<fakes::FakeWebView::Call> found;
        for (const auto& call : web->calls)
            if (call.body.find("'" + event + "'") != std::string::npos) found.push_back(call);
        return found;
    }

    // The statuses answered for `requestId`, in order.
    std::vector<std::string> answersFor(const std::string& requestId) const {
        std::vector<std::string> statuses;
        for (const auto& call : callsFor("lumaform-browser-navigation-result"))
            if (call.arguments.value("requestId", "") == requestId)
                statuses.push_back(call.arguments.value("status", ""));
        return statuses;
    }

    fakes::FakeMainLoop loop;
    fakes::FakeSettingsStore settings;
    fakes::FakeSheetPresenter sheets;
    std::shared_ptr<fakes::FakeWindow> window = std::make_shared<fakes::FakeWindow>();
    std::shared_ptr<WorkspaceView> web = std::make_shared<WorkspaceView>();
    std::shared_ptr<fakes::FakeShellView> root = std::make_shared<fakes::FakeShellView>();
    std::shared_ptr<fakes::FakeBrowserPanel> browser = std::make_shared<fakes::FakeBrowserPanel>();
    std::shared_ptr<fakes::FakeCaptureLink> captures = std::make_shared<fakes::FakeCaptureLink>();
    std::shared_ptr<fakes::FakeLocalFolder> folder = std::make_shared<fakes::FakeLocalFolder>();
    std::shared_ptr<DesktopShell> shell;
    std::shared_ptr<MessagesToShell> messages = std::make_shared<MessagesToShell>();

    std::vector<bool> studioChanges;
    int updateChecks = 0;
};

}  // namespace vantu::shell::test
