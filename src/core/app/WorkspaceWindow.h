#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "browser/BrowserPanel.h"
#include "editors/EditorWindows.h"
#include "platform/Application.h"
#include "platform/CookieStore.h"
#include "platform/HttpClient.h"
#include "platform/MainLoop.h"
#include "platform/SettingsStore.h"
#include "platform/ShellView.h"
#include "platform/WebView.h"
#include "platform/Window.h"
#include "shell/DesktopShell.h"

namespace vantu::app {

// The main window and the workspace web view it shows: their making, the remembered size, the
// workspace's loads and the start-up cover over them.
class WorkspaceWindow : public std::enable_shared_from_this<WorkspaceWindow> {
public:
    struct Services {
        platform::Application& application;
        platform::MainLoop& loop;
        platform::SettingsStore& settings;
        platform::HttpClient& http;
    };

    static std::shared_ptr<WorkspaceWindow> create(Services services);

    // The workspace web view with its configuration, not yet loading.
    platform::WebView& createView();
    // The workspace's first load, which the window need not wait for.
    void loadLanding();
    // The main window over the workspace web view, not yet shown.
    platform::Window& createWindow();
    // The window's content becomes the shell's root view.
    const std::shared_ptr<platform::ShellView>& createShellView();
    // Shows the window at its remembered size, centred, in front. With no dock to bring a hidden
    // window back from, closing it asks to quit.
    void show();
    // A later activation brings the window back.
    void reopen();
    // Loads `url` in the workspace, with the window in front.
    void load(const std::string& url);

    // What the review's alerts call the window showing `page`: the main window by its title.
    std::string nameOf(const platform::WebView& page, const editors::EditorWindows& popups) const;

    // The cover follows the workspace's loads until its first page is up.
    void loadStarted();
    void loadCommitted();
    void loadFinished();
    void loadFailed(const common::Error& error);

    platform::CookieStore& workspaceCookies() { return services_.application.workspaceCookieStore(); }

    const std::shared_ptr<platform::Window>& window() const { return window_; }
    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
    const std::shared_ptr<platform::ShellView>& root() const { return root_; }

    // The shell over the window's content, once the launch has made it.
    std::weak_ptr<shell::DesktopShell> shell;

private:
    explicit WorkspaceWindow(Services services) : services_(services) {}
    void restoreFrame();
    void rememberFrame(platform::Size size);

    Services services_;
    std::shared_ptr<platform::WebView> webView_;
    std::shared_ptr<platform::Window> window_;
    std::shared_ptr<platform::ShellView> root_;
};

// The workspace's load, with its time limit.
platform::URLRequest workspaceLoad(const std::string& url);

}  // namespace vantu::app
