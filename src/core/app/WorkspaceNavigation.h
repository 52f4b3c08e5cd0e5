#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/ErrorPresenter.h"
#include "app/InputBudget.h"
#include "app/WorkspaceWindow.h"
#include "common/Error.h"
#include "editors/EditorReview.h"
#include "editors/EditorWindows.h"
#include "folder/LocalFolder.h"
#include "platform/Desktop.h"
#include "platform/MainLoop.h"
#include "platform/SheetPresenter.h"
#include "platform/WebView.h"
#include "signin/SignInFlow.h"

namespace vantu::app {

// The delegate of the workspace, popup and editor web views: which navigations go where, which
// new windows open, and the page's dialogs, devices, files and downloads. What the shell and the
// editor windows hear of these views (the workspace page's messages, an editor's title) passes
// through here.
class WorkspaceNavigation : public platform::WebViewDelegate, public std::enable_shared_from_this<WorkspaceNavigation> {
public:
    struct Services {
        platform::MainLoop& loop;
        platform::SheetPresenter& sheets;
        platform::Desktop& desktop;
    };
    struct Peers {
        std::shared_ptr<WorkspaceWindow> workspace;
        std::shared_ptr<editors::EditorWindows> popups;
        std::shared_ptr<editors::EditorReview> review;
        std::shared_ptr<ErrorPresenter> errors;
        // Hears of the workspace's own input; none has no folder.
        std::shared_ptr<folder::LocalFolder> localFolder;
    };

    static std::shared_ptr<WorkspaceNavigation> create(Services services, Peers peers);

    // Makes this the delegate of `view`.
    void wire(platform::WebView& view);

    // How many of the workspace's navigations have been decided: what a page asked for has been
    // settled once this moves past its value from before the asking.
    std::uint64_t workspaceNavigationsDecided() const { return workspaceNavigationsDecided_; }
    // The workspace's responses decided so far: an address whose frame the engine cannot name is
    // judged only here, after its navigation was let through.
    std::uint64_t workspaceResponsesDecided() const { return workspaceResponsesDecided_; }

    platform::NavigationDecision decideNavigation(platform::WebView& view,
                                                  const platform::NavigationAction& action) override;
    platform::ResponseDecision decideResponse(platform::WebView& view,
                                              const platform::NavigationResponse& response) override;
    void provisionalStarted(platform::WebView& view) override;
    void committed(platform::WebView& view) override;
    void finished(platform::WebView& view) override;
    void failed(platform::WebView& view, const common::Error& error, const std::string& failingURL) override;
    void navigationFailed(platform::WebView& view, const common::Error& error);
    // A page's new-window request: what EditorWindows makes of it, once per person's input.
    std::shared_ptr<platform::WebView> createWebView(platform::WebView& opener,
                                                     const platform::NavigationAction& action) override;
    void contentProcessTerminated(platform::WebView& view) override;
    void titleChanged(platform::WebView& view) override;
    void userInput(platform::WebView& view) override;
    void scriptMessageReceived(platform::WebView& view, const platform::ScriptMessage& message) override;
    bool runScriptDialog(platform::WebView& view, const platform::ScriptDialog& dialog,
                         std::function<void(platform::ScriptDialogAnswer)> answer) override;
    void closeRequested(platform::WebView& view) override;
    void mediaPermissionRequested(platform::WebView& view, const platform::MediaPermissionRequest& request,
                                  std::function<void(platform::PermissionDecision)> answer) override;
    bool mediaRequestTagged(platform::WebView& view, const platform::MediaPermissionRequest& request) override;
    bool runFileChooser(platform::WebView& view, const platform::FileChooserRequest& request,
                        std::function<void(std::optional<std::vector<std::string>>)> answer) override;
    void downloadStarted(platform::WebView& view, std::shared_ptr<platform::Download> download) override;
    // Whether the user may be asked: only for the production origin's main frame.
    platform::PermissionDecision mediaPermission(const platform::MediaPermissionRequest& request) const;
    // Asks the user on the view's window where mediaPermission allows it, else refuses.
    void askForMedia(platform::WebView& view, const platform::MediaPermissionRequest& request,
                     std::function<void(platform::PermissionDecision)> answer);

    // The sign-in the workspace's addresses start, once the launch has made it.
    std::weak_ptr<signin::SignInFlow> signIn;

private:
    WorkspaceNavigation(Services services, Peers peers) : services_(services), peers_(std::move(peers)) {}
    bool isWorkspace(const platform::WebView& view) const { return &view == peers_.workspace->webView().get(); }
    void beginSignIn(signin::SignInMode mode);
    // Loads `url` in place of the page of `view`'s main frame, once the review allows it.
    void replaceMainFrame(platform::WebView& view, const std::string& url);
    // The window a sheet about `view` attaches to: its own, else the main window.
    platform::Window* sheetWindowFor(platform::WebView& view);
    void adoptDownload(platform::WebView& view, platform::Download& download);

    Services services_;
    Peers peers_;
    std::uint64_t workspaceNavigationsDecided_ = 0;
    std::uint64_t workspaceResponsesDecided_ = 0;
    InputBudget inputs_;
};

}  // namespace vantu::app
