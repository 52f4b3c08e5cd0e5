#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/WebView.h"

namespace vantu::fakes {

// A web view that records what the core asks of it; tests play the engine's events.
class FakeWebView : public platform::WebView {
public:
    struct Call {
        std::string body;
        nlohmann::json arguments;
    };

    void load(const platform::URLRequest& request) override {
        loads.push_back(request);
        if (events) events->push_back("load " + request.url);
        if (onLoadCalled) onLoadCalled();
        currentURL = request.url;
    }
    void loadHTML(const std::string& html, const std::optional<std::string>& baseURL) override {
        htmlLoads.push_back(html);
        currentURL = baseURL;
    }
    void reload() override { ++reloads; }
    void reloadFromOrigin() override { ++originReloads; }
    void stopLoading() override { ++stops; }
    bool canGoBack() const override { return back; }
    bool canGoForward() const override { return forward; }
    void goBack() override { ++backs; }
    void goForward() override { ++forwards; }
    std::optional<std::string> url() const override { return currentURL; }
    std::string title() const override { return currentTitle; }
    double estimatedProgress() const override { return progress; }
    bool isLoading() const override { return loading; }
    double pageZoom() const override { return zoom; }
    void setPageZoom(double z) override { zoom = z; }
    platform::Size viewSize() const override { return bounds; }
    platform::Window* window() const override { return hostWindow; }
    void addUserScript(const platform::UserScript& script) override { userScripts.push_back(script); }
    void evaluateScript(const std::string& script, std::function<void(platform::ScriptResult)> done) override {
        evaluated.push_back(script);
        if (done) pendingEvaluations.push_back(std::move(done));
    }
    void callAsyncFunction(const std::string& body, const nlohmann::json& arguments,
                           std::function<void(platform::ScriptResult)> done) override {
        calls.push_back({body, arguments});
        if (done) pendingEvaluations.push_back(std::move(done));
    }
    void takeSnapshot(std::function<void(std::optional<platform::Image>, std::optional<common::Error>)> done) override {
        pendingSnapshots.push_back(std::move(done));
    }
    void setMediaSuspended(bool s) override { mediaSuspended = s; }
    void setPageBackground(platform::Color c) override { pageBackground = c; }

    std::optional<std::string> currentURL;
    std::string currentTitle;
    double progress = 0;
    bool loading = false;
    double zoom = 1.0;
    platform::Size bounds{1280, 812};
    platform::Window* hostWindow = nullptr;
    // The web view whose page asked for this one, for popups.
    platform::WebView* opener = nullptr;
    bool back = false;
    bool forward = false;

    std::vector<platform::URLRequest> loads;
    // When set, loads are also written to this log (the application's, for the launch order).
    std::vector<std::string>* events = nullptr;
    std::function<void()> onLoadCalled;
    std::vector<std::string> htmlLoads;
    int reloads = 0;
    int originReloads = 0;
    int stops = 0;
    int backs = 0;
    int forwards = 0;
    std::vector<platform::UserScript> userScripts;
    std::vector<std::string> evaluated;
    std::vector<Call> calls;
    std::vector<std::function<void(platform::ScriptResult)>> pendingEvaluations;
    std::vector<std::function<void(std::optional<platform::Image>, std::optional<common::Error>)>> pendingSnapshots;
    bool mediaSuspended = false;
    std::optional<platform::Color> pageBackground;
};

}  // namespace vantu::fakes
