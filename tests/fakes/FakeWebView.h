/*
 * Stands in for a browser engine in both directions. Calls from the core are counted or logged,
 * and script and snapshot callbacks wait in lists until a test calls them. The other way, tests
 * set the state fields and then play an event, which goes through `fire` to the delegate with this
 * view as its first argument. No call from the core plays an event by itself: a load only changes
 * the address, and the test must follow with `provisionalStarted`, `committed` and so on.
 */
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
        // The hook runs before the address changes, so `url` still gives the previous page inside
        // it, while the new request is already the last entry in `loads`.
        if (onLoadCalled) onLoadCalled();
        currentURL = request.url;
    }
    void loadHTML(const std::string& html, const std::optional<std::string>& baseURL) override {
        htmlLoads.push_back(html);
        // The page takes the base URL as its address; without one, `url` has no value. The HTML is
        // not added to `loads` or `events`.
        currentURL = baseURL;
    }
    void reload() override { ++reloads; }
    void reloadFromOrigin() override { ++originReloads; }
    void stopLoading() override { ++stops; }
    bool canGoBack() const override { return back; }
    bool canGoForward() const override { return forward; }
    // Only counted: neither the address nor `back` and `forward` change, so a test sets those
    // itself.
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
        // Shared with `callAsyncFunction`, in call order. Calls without a callback add nothing
        // here, so an index in this list need not match one in `evaluated` or `calls`.
        if (done) pendingEvaluations.push_back(std::move(done));
    }
    void callAsyncFunction(const std::string& body, const nlohmann::json& arguments,
                           std::function<void(platform::ScriptResult)> done) override {
        calls.push_back({body, arguments});
        if (done) pendingEvaluations.push_back(std::move(done));
    }
    void takeSnapshot(std::function<void(std::optional<platform::Image>, std::optional<common::Error>)> done) override {
        // The test decides when the snapshot ends and whether it gives an image or an error.
        pendingSnapshots.push_back(std::move(done));
    }
    void setMediaSuspended(bool s) override { mediaSuspended = s; }
    void setPageBackground(platform::Color c) override { pageBackground = c; }
    void setDelegate(std::weak_ptr<platform::WebViewDelegate> d) override { delegate_.set(std::move(d)); }

    std::shared_ptr<platform::WebViewDelegate> delegate() const { return delegate_.lock(); }

    // Plays one of the engine's events: the delegate hears it with this view, as from the adapter.
    template <class Method, class... Args>
    decltype(auto) fire(Method method, Args&&... args) {
        return delegate_.report([&](platform::WebViewDelegate& d) -> decltype(auto) {
            return (d.*method)(*this, std::forward<Args>(args)...);
        });
    }
    using D = platform::WebViewDelegate;
    // The wrappers from here on share their names with the delegate's methods, so a test reads as
    // the engine's sequence of events.
    platform::NavigationDecision decideNavigation(const platform::NavigationAction& a) {
        return fire(&D::decideNavigation, a);
    }
    platform::ResponseDecision decideResponse(const platform::NavigationResponse& r) {
        return fire(&D::decideResponse, r);
    }
    void provisionalStarted() { fire(&D::provisionalStarted); }
    void committed() { fire(&D::committed); }
    void finished() { fire(&D::finished); }
    void failed(const common::Error& error, const std::string& failingURL) { fire(&D::failed, error, failingURL); }
    void contentProcessTerminated() { fire(&D::contentProcessTerminated); }
    void urlChanged() { fire(&D::urlChanged); }
    void titleChanged() { fire(&D::titleChanged); }
    void progressChanged() { fire(&D::progressChanged); }
    void loadingChanged() { fire(&D::loadingChanged); }
    void userInput() { fire(&D::userInput); }
    void scriptMessageReceived(const platform::ScriptMessage& m) { fire(&D::scriptMessageReceived, m); }
    // The delegate's `bool` is returned to the test directly, while the dialog's result comes
    // separately through `answer`.
    bool runScriptDialog(const platform::ScriptDialog& d, std::function<void(platform::ScriptDialogAnswer)> answer) {
        return fire(&D::runScriptDialog, d, std::move(answer));
    }
    // Returns the view the delegate made, so a test can go on to play events on the popup.
    std::shared_ptr<platform::WebView> createWebView(const platform::NavigationAction& a) {
        return fire(&D::createWebView, a);
    }
    void closeRequested() { fire(&D::closeRequested); }
    void mediaPermissionRequested(const platform::MediaPermissionRequest& r,
                                  std::function<void(platform::PermissionDecision)> answer) {
        fire(&D::mediaPermissionRequested, r, std::move(answer));
    }
    bool mediaRequestTagged(const platform::MediaPermissionRequest& r) { return fire(&D::mediaRequestTagged, r); }
    bool runFileChooser(const platform::FileChooserRequest& r,
                        std::function<void(std::optional<std::vector<std::string>>)> answer) {
        return fire(&D::runFileChooser, r, std::move(answer));
    }
    void downloadStarted(std::shared_ptr<platform::Download> download) {
        fire(&D::downloadStarted, std::move(download));
    }

    // Setting one of these state fields tells the delegate nothing; follow it with the matching
    // event, for example `currentTitle` and then `titleChanged`.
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
    // The callbacks stay here after a test calls them; nothing in this class removes them.
    std::vector<std::function<void(platform::ScriptResult)>> pendingEvaluations;
    std::vector<std::function<void(std::optional<platform::Image>, std::optional<common::Error>)>> pendingSnapshots;
    bool mediaSuspended = false;
    // Empty until the core sets a color, so a test can tell an unset background from any color.
    std::optional<platform::Color> pageBackground;

private:
    platform::WebViewDelegateLink delegate_;
};

}  // namespace vantu::fakes
