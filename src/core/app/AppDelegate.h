#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/ErrorPresenter.h"
#include "agent/AgentBridgeController.h"
#include "browser/BrowserPanel.h"
#include "capture/CaptureLink.h"
#include "common/Error.h"
#include "editors/EditorReview.h"
#include "editors/EditorWindows.h"
#include "folder/LocalFolder.h"
#include "platform/Application.h"
#include "platform/CookieParser.h"
#include "platform/CookieStore.h"
#include "platform/Desktop.h"
#include "platform/HttpClient.h"
#include "platform/MainLoop.h"
#include "platform/ProcessLauncher.h"
#include "platform/SettingsStore.h"
#include "platform/SheetPresenter.h"
#include "platform/Updater.h"
#include "platform/WebView.h"
#include "platform/Window.h"
#include "policy/OutsideOpenBudget.h"
#include "shell/DesktopShell.h"
#include "signin/SignInFlow.h"
#include "signin/SignInMode.h"

namespace vantu::app {

struct AppServices {
    platform::Application& application;
    platform::MainLoop& loop;
    platform::SettingsStore& settings;
    platform::SheetPresenter& sheets;
    platform::Desktop& desktop;
    platform::HttpClient& http;
    // The application's version from the build; none when unknown.
    std::optional<std::string> version;
    // Built by the composition root, started at launch; none when the build has none.
    std::unique_ptr<platform::Updater> updater;
    // The shell's browser panel and folder controller; none gives none of either.
    std::shared_ptr<browser::BrowserPanel> browser;
    std::shared_ptr<folder::LocalFolder> localFolder;
    // RFC 6265 reading of the sign-in answer's "Set-Cookie"; none accepts no session cookie.
    const platform::CookieParser* cookieParser = nullptr;
    // Starts the agent bridge's child; none offers no bridge.
    platform::ProcessLauncher* processLauncher = nullptr;
    // The desktop above as the whole application shares it, telling of web addresses no
    // application opened; none offers no address when that happens.
    OpeningDesktop* opening = nullptr;
    // What the agent bridge asks of the files chosen for it; none offers no bridge.
    const platform::FileSystem* fileSystem = nullptr;
    // The browser's captures, which the shell tells of the page; none gives none.
    std::shared_ptr<capture::CaptureLink> captures = nullptr;
    // The account's backend, which the sign-in tells of the sessions it installs.
    std::shared_ptr<workspace::Backend> backend = nullptr;
};

// Owns every long-lived object and runs the launch sequence and the application commands.
class AppDelegate : public std::enable_shared_from_this<AppDelegate> {
public:
    explicit AppDelegate(AppServices services);
    // Connects the application's life-cycle events to this delegate.
    void attach();

    void applicationDidFinishLaunching();
    void applicationShouldHandleReopen();
    void applicationDidResignActive();
    void applicationDidBecomeActive();
    platform::TerminateReply applicationShouldTerminate();
    void applicationWillTerminate();

    void load(const std::string& url);
    void reload();
    void zoomIn();
    void zoomOut();
    void actualSize();
    void closeSurface();
    void openSettings();
    // Full screen for the window in front, the main window when none of the application's is.
    void toggleFullScreen();
    void newBrowserTab();
    void focusBrowser();
    void about();
    void checkForUpdates();
    // The "Agent bridge" submenu's commands.
    void startAgentBridge();
    void stopAgentBridge();
    // Quits through applicationShouldTerminate, which may hold the quit back.
    void quit();
    // Desktop sign-in, run by `signIn`.
    void beginSignIn(signin::SignInMode mode);
    void cancelSignIn();
    void finishSignIn();
    // A failed load; the other failures name their kind.
    void showError(const common::Error& error) { showError(ErrorKind::load, error); }
    void showError(ErrorKind kind, const common::Error& error);

    const std::shared_ptr<platform::ShellView>& root() const { return root_; }
    platform::CookieStore& workspaceCookies() { return services_.application.workspaceCookieStore(); }

    // The web view that Reload and Zoom act on.
    platform::WebView* focusedWebView() const;
    // How many of the workspace's navigations have been decided: what a page asked for has been
    // settled once this moves past its value from before the asking.
    std::uint64_t workspaceNavigationsDecided() const { return workspaceNavigationsDecided_; }

    // Delegate duties of the workspace, popup and editor web views.
    platform::NavigationDecision decideNavigation(platform::WebView& view, const platform::NavigationAction& action);
    platform::ResponseDecision decideResponse(platform::WebView& view, const platform::NavigationResponse& response);
    void navigationFailed(platform::WebView& view, const common::Error& error);
    // A page's new-window request: what EditorWindows makes of it, once per person's input.
    std::shared_ptr<platform::WebView> createWebView(platform::WebView& opener, const platform::NavigationAction& action);
    void contentProcessTerminated(platform::WebView& view);
    void runScriptDialog(platform::WebView& view, const platform::ScriptDialog& dialog,
                         std::function<void(platform::ScriptDialogAnswer)> answer);
    // Whether the user may be asked: only for the production origin's main frame.
    platform::PermissionDecision mediaPermission(const platform::MediaPermissionRequest& request) const;
    // Asks the user on the view's window where mediaPermission allows it, else refuses.
    void askForMedia(platform::WebView& view, const platform::MediaPermissionRequest& request,
                     std::function<void(platform::PermissionDecision)> answer);

    // Fields, in declaration order.
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::WebView> webView;
    // The workspace page's one sender, shared by the shell and sign-in.
    std::shared_ptr<page::PageEvents> pageEvents;
    std::shared_ptr<shell::DesktopShell> shell;
    std::unique_ptr<platform::Updater> updater;
    // The unsaved-work review, and the popup and editor windows with their bookkeeping.
    std::shared_ptr<editors::EditorReview> editorReview;
    std::shared_ptr<editors::EditorWindows> popups;
    bool wasInactive = false;
    // The sign-in attempt's state (`signInTask`, `signingIn`, `signInAttempt`, `signInTimer`) and
    // its work; made at launch with the main window and the workspace web view.
    std::shared_ptr<signin::SignInFlow> signIn;
    // The agent bridge's supervisor with its setup and menu; none when the platform starts no child.
    std::shared_ptr<agent::AgentBridgeController> agentBridge;
    // Every native failure's alert, and the offer of an address no browser opened.
    std::shared_ptr<ErrorPresenter> errors;

    static constexpr const char* applicationName = "LumaformMac/1.0";
    static constexpr const char* frameAutosaveName = "LumaformWorkspace";
    static constexpr platform::Size mainWindowSize{1280, 840};
    static constexpr platform::Size mainWindowMinimumSize{900, 600};

private:
    void wireWebView(platform::WebView& view);
    // Loads `url` in place of the page of `view`'s main frame, once the review allows it.
    void replaceMainFrame(platform::WebView& view, const std::string& url);
    void restoreFrame();
    void rememberFrame(platform::Size size);
    // The window a sheet about `view` attaches to: its own, else the main window.
    platform::Window* sheetWindowFor(platform::WebView& view);
    void adoptDownload(platform::WebView& view, platform::Download& download);
    void wireEditorWindows();
    // The window a review's alerts attach to when none is named: the key window, else the main one.
    std::shared_ptr<platform::Window> keyOrMainWindow() const;

    AppServices services_;
    std::shared_ptr<platform::ShellView> root_;
    // Counts a person's input in the application's web views; an answered new-window request
    // spends one.
    std::uint64_t userInputs_ = 0;
    std::uint64_t workspaceNavigationsDecided_ = 0;
    std::uint64_t inputSpentOnNewWindow_ = 0;
    // The same input allows one outside open, by link or by window.
    policy::OutsideOpenBudget outsideOpens_;
};

}  // namespace vantu::app
