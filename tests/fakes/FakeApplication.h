#pragma once

#include <functional>
#include <string>
#include <vector>

#include "fakes/FakeCookieStore.h"
#include "fakes/FakeMenuBar.h"
#include "fakes/FakeShellView.h"
#include "fakes/FakeWebView.h"
#include "fakes/FakeWindow.h"
#include "platform/Application.h"

namespace vantu::fakes {

// Records what the core creates and asks, in order.
class FakeApplication : public platform::Application {
public:
    std::shared_ptr<platform::WebView> createWebView(const platform::WebViewConfiguration& configuration) override {
        events.push_back("createWebView");
        configurations.push_back(configuration);
        auto view = std::make_shared<FakeWebView>();
        for (auto& script : configuration.userScripts) view->userScripts.push_back(script);
        // The workspace's loads (the first view's) take their place in the launch order.
        if (webViews.empty()) view->events = &events;
        webViews.push_back(view);
        if (onCreateWebView) onCreateWebView(*view);
        return view;
    }
    std::shared_ptr<platform::WebView> createPopupWebView(platform::WebView& opener,
                                                          const platform::PopupConfiguration& configuration) override {
        events.push_back("createPopupWebView");
        popupConfigurations.push_back(configuration);
        auto view = std::make_shared<FakeWebView>();
        view->opener = &opener;
        if (configuration.content == platform::PopupConfiguration::Content::opener) {
            if (auto* from = dynamic_cast<FakeWebView*>(&opener)) view->userScripts = from->userScripts;
        } else {
            view->userScripts = configuration.userScripts;
        }
        webViews.push_back(view);
        return view;
    }
    std::shared_ptr<platform::Window> createPanel(const platform::PanelSpec& description,
                                                  std::function<void()> onCancel) override {
        events.push_back("createPanel");
        auto panel = std::make_shared<FakeWindow>();
        panel->setTitle(description.title);
        panel->size = description.contentSize;
        panelSpecs.push_back(description);
        cancelPanel = std::move(onCancel);
        panels.push_back(panel);
        return panel;
    }
    std::shared_ptr<platform::Window> createWindow(const platform::WindowSpec& windowSpec,
                                                   platform::WebView& content) override {
        events.push_back("createWindow");
        windowSpecs.push_back(windowSpec);
        auto window = std::make_shared<FakeWindow>();
        window->setTitle(windowSpec.title);
        window->size = windowSpec.contentSize;
        window->minimumSize = windowSpec.minimumSize;
        if (auto* view = dynamic_cast<FakeWebView*>(&content)) view->hostWindow = window.get();
        windows.push_back(window);
        return window;
    }
    std::shared_ptr<platform::ShellView> createShellView(platform::Window&, platform::WebView&) override {
        events.push_back("createShellView");
        shellView = std::make_shared<FakeShellView>();
        return shellView;
    }
    platform::CookieStore& workspaceCookieStore() override { return cookies; }
    platform::MenuBar& menuBar() override { return menu; }
    platform::Window* activeWindow() const override { return active; }
    void activate() override { events.push_back("activate"); }
    void showAbout(const platform::AboutInfo& info) override { abouts.push_back(info); }
    // Counted only: a test plays the gate itself through `gateQuit`.
    void requestQuit() override { ++quitRequests; }
    // Asks the quit gate as the toolkit's application would; its answers, now or later, are recorded.
    void gateQuit() {
        onQuitRequest([this](bool quit) { quitAnswers.push_back(quit); });
    }

    std::vector<std::string> events;
    // Called with each web view as it is created, before the application uses it.
    std::function<void(FakeWebView&)> onCreateWebView;
    std::vector<platform::WebViewConfiguration> configurations;
    std::vector<platform::PopupConfiguration> popupConfigurations;
    std::vector<platform::WindowSpec> windowSpecs;
    std::vector<platform::PanelSpec> panelSpecs;
    std::vector<std::weak_ptr<FakeWindow>> panels;
    // The panel's button or Escape.
    std::function<void()> cancelPanel;
    std::vector<std::shared_ptr<FakeWebView>> webViews;
    std::vector<std::shared_ptr<FakeWindow>> windows;
    std::shared_ptr<FakeShellView> shellView;
    FakeCookieStore cookies;
    FakeMenuBar menu;
    platform::Window* active = nullptr;
    std::vector<platform::AboutInfo> abouts;
    int quitRequests = 0;
    std::vector<bool> quitAnswers;
};

}  // namespace vantu::fakes
