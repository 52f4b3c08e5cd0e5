#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "browser/BrowserPanel.h"
#include "capture/CaptureLink.h"
#include "common/Translate.h"
#include "folder/LocalFolder.h"
#include "navigation/BrowserPolicy.h"
#include "page/MessageReader.h"
#include "page/PageEvents.h"
#include "platform/Geometry.h"
#include "platform/MainLoop.h"
#include "platform/SettingsStore.h"
#include "platform/SheetPresenter.h"
#include "platform/ShellView.h"
#include "platform/WebView.h"
#include "platform/Window.h"

namespace vantu::shell {

struct ShellServices {
    platform::MainLoop& loop;
    platform::SettingsStore& settings;
    platform::SheetPresenter& sheets;
    bool reduceMotion = false;
    // Whether the application can check for updates; the page is told so only then.
    bool checksForUpdates = false;
    // Whether the launch already put the bridge script on the workspace (PageEvents::installBridge),
    // before its first load.
    bool bridgeScriptInstalled = false;
    // The workspace page's one sender; none makes the shell one of its own over the workspace.
    std::shared_ptr<page::PageEvents> pageEvents = nullptr;
};

// Joins the workspace web view, the browser panel and the panel bar, and is the two-way
// bridge between the page and the native side.
class DesktopShell : public capture::ReferenceReceiver, public std::enable_shared_from_this<DesktopShell> {
public:
    // Builds the shell over `root` (already the window's content) and installs the bridge.
    // `captures` learns from the page whether its prompt takes captures, and sends the page
    // the references it saves; none has no captures.
    static std::shared_ptr<DesktopShell> create(ShellServices services, std::shared_ptr<platform::Window> window,
                                                std::shared_ptr<platform::WebView> workspace,
                                                std::shared_ptr<platform::ShellView> root,
                                                std::shared_ptr<browser::BrowserPanel> browser,
                                                std::shared_ptr<folder::LocalFolder> localFolder,
                                                std::shared_ptr<capture::CaptureLink> captures);

    static platform::Color workspaceGround(bool light);

    // Page to native: what the workspace view's delegate passes on.
    void didReceiveScriptMessage(const platform::WebView* sender, const platform::ScriptMessage& message);
    void reviewBrowserNavigation(const navigation::BrowserPolicy::AgentNavigation& record);
    // Native to page.
    void navigationResult(const std::string& requestId, const std::string& status);
    void command(const std::string& action);
    void dispatchLayoutEvent();
    void forwardFolderStatus(const nlohmann::json& status);
    void forwardCapture(nlohmann::json resource, browser::CaptureDestination destination);
    // capture::ReferenceReceiver.
    void referenceSaved(nlohmann::json resource, browser::CaptureDestination destination) override {
        forwardCapture(std::move(resource), destination);
    }

    // Start-up cover.
    void startupLoading();
    void startupFailed();
    void finishStartup();
    // Until the workspace first commits a page: the cover is up and there is no page to reload.
    bool startupPending() const;

    // Layout and switching.
    void positionBrowser();
    void updateSelection(bool animated);
    void layoutSelection(bool animated);
    void showCanvas();
    void showBrowser();
    // Fades the browser panel to `target`; `completion` runs only while `token` is current.
    void fadeBrowser(double target, int token, std::function<void()> completion);
    // The mode buttons' actions.
    void selectCanvas() { showCanvas(); }
    void selectBrowser() { showBrowser(); }
    // The frames inside the panel bar for the selected mode.
    static platform::PanelLayout selectionLayout(bool browserSelected);

    // Window commands.
    void newBrowserTab();
    void focusAddress();
    void openSettings();
    void closeTabOrWindow();
    void reload();
    void zoom(double step);
    void resetZoom();
    bool canBrowse() const { return studio_; }
    bool showingBrowser() const { return studio_ && browserActive_; }

    std::function<void(bool)> onStudioChange;
    std::function<void()> onCheckUpdates;

    // State, in the order the layout report and switches update it.
    bool editorPresented() const { return editorPresented_; }
    bool browserActive() const { return browserActive_; }
    bool browserNavigationPending() const { return browserNavigationPending_; }
    // The agent requests opened in the browser, oldest first.
    const std::deque<std::string>& reviewedBrowserRequests() const { return reviewedBrowserRequests_; }
    // Counts the switches; a fade's completion acts only while its switch is the latest.
    int transition() const { return transition_; }
    bool browserTransitioning() const { return browserTransitioning_; }
    // Where the browser panel lies: the page's canvas in the view's points.
    const std::optional<platform::Rect>& canvasFrame() const { return canvasFrame_; }
    // The page's classic scrollbars in the view's points: the vertical one's width, the
    // horizontal one's height; zero for none or overlay ones.
    platform::Size scrollbars() const { return scrollbars_; }
    bool studio() const { return studio_; }

    static constexpr const char* themeKey = "lumaformWorkspaceTheme";
    static constexpr double smallestCanvasWidth = 260;
    // Exclusive: a canvas must be taller than this.
    static constexpr double smallestCanvasHeight = 100;
    // Whether a canvas this size is large enough to hold the browser panel.
    static bool holdsBrowser(double width, double height) {
        return width >= smallestCanvasWidth && height > smallestCanvasHeight;
    }
    static constexpr platform::Size panelBarSize{112, 28};
    static constexpr double selectionDuration = 0.18;
    static constexpr double fadeInDuration = 0.18;
    static constexpr double fadeOutDuration = 0.12;
    static constexpr platform::TimingCurve timingCurve{0.16, 1.0, 0.3, 1.0};
    static constexpr const char* loadingText = N_("Opening your workspace…");
    static constexpr const char* failureText =
        N_("Couldn’t open your workspace. Use View → Reload Vantu to try again.");

private:
    DesktopShell(ShellServices services, std::shared_ptr<platform::Window> window,
                 std::shared_ptr<platform::WebView> workspace, std::shared_ptr<platform::ShellView> root,
                 std::shared_ptr<browser::BrowserPanel> browser, std::shared_ptr<folder::LocalFolder> localFolder,
                 std::shared_ptr<capture::CaptureLink> captures);
    void build();
    void installBridge();
    page::MessageReader::Workspace workspaceFacts() const;
    void apply(const page::MessageReader::Layout& report);
    void apply(const page::MessageReader::LocalFolder& request);
    void apply(const page::MessageReader::CheckUpdates& request);
    void apply(const page::MessageReader::BrowserOpen& request);
    bool onStudioPage() const;
    void applyTheme(bool light);
    // The window's ground (none: the system's) and its controls to match.
    void setWindowGround(std::optional<platform::Color> ground, bool light);
    bool reducesMotion() const;
    void setBrowserActiveClass(bool present, std::function<void()> done);

    ShellServices services_;
    std::weak_ptr<platform::Window> window_;
    std::weak_ptr<platform::WebView> workspace_;
    std::shared_ptr<page::PageEvents> page_;
    std::shared_ptr<platform::ShellView> root_;
    std::shared_ptr<browser::BrowserPanel> browser_;
    std::shared_ptr<folder::LocalFolder> localFolder_;
    std::shared_ptr<capture::CaptureLink> captures_;

    bool editorPresented_ = false;
    bool browserActive_ = false;
    bool browserNavigationPending_ = false;
    std::deque<std::string> reviewedBrowserRequests_;
    int transition_ = 0;
    bool browserTransitioning_ = false;
    std::optional<platform::Rect> canvasFrame_;
    platform::Size scrollbars_{};
    bool studio_ = false;
};

}  // namespace vantu::shell
