#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "common/Translate.h"
#include "editors/EditorReview.h"
#include "platform/Application.h"
#include "platform/Desktop.h"
#include "platform/MainLoop.h"
#include "platform/SheetPresenter.h"
#include "platform/WebView.h"
#include "platform/Window.h"

namespace vantu::editors {

struct EditorWindowServices {
    platform::Application& application;
    platform::MainLoop& loop;
    platform::SheetPresenter& sheets;
    platform::Desktop& desktop;
};

// The windows pages open: up to three video-editor windows and small popups for other
// production pages, their hand-off to the workspace and their bookkeeping on close.
class EditorWindows : public std::enable_shared_from_this<EditorWindows> {
public:
    struct PopupWindow {
        std::shared_ptr<platform::Window> window;
        std::shared_ptr<platform::WebView> webView;
        // What alerts and the window's title call an editor window: its page's title, numbered
        // when another editor window's page has the same.
        std::string name = {};
    };

    static constexpr std::size_t editorLimit = 3;
    static constexpr platform::Size editorSize{1280, 840};
    static constexpr platform::Size editorMinimumSize{900, 600};
    static constexpr platform::Size popupSize{700, 760};
    static constexpr const char* editorTitle = N_("Vantu · Video Editor");
    static constexpr const char* popupTitle = N_("Vantu · Sign in");
    static constexpr auto handOffTimeout = std::chrono::seconds(60);
    // How far each further editor window opens from the one before, over the main window.
    static constexpr platform::Point cascadeStep{28, 28};
    // The most characters of a page's title an editor window's name keeps.
    static constexpr std::size_t titleLength = 80;

    static std::shared_ptr<EditorWindows> create(EditorWindowServices services, std::shared_ptr<EditorReview> review);
    static platform::Alert limitAlert();
    // The names of editor windows whose pages have these titles, in the same order: an untitled
    // page gets the fallback name, and a name the windows before already took gets a number.
    static std::vector<std::string> editorNames(const std::vector<std::string>& pageTitles);
    static std::string editorWindowTitle(const std::string& name);

    // The workspace the popups hand over to, and the window alerts fall back to.
    std::weak_ptr<platform::WebView> workspace;
    std::weak_ptr<platform::Window> mainWindow;
    // The delegate duties of every web view made here.
    std::function<void(platform::WebView&)> onWebViewCreated;
    std::function<void(bool registering)> onSignIn;

    // A page's new-window request in `opener`: the new web view, or none.
    std::shared_ptr<platform::WebView> createWebView(platform::WebView& opener,
                                                     const platform::NavigationAction& action);
    // How many new-window requests have shown the user something: a window, an outside address,
    // the sign-in or the limit alert. Refused requests leave it as it was.
    std::uint64_t answeredRequests() const { return answeredRequests_; }
    // A load finished in a web view other than the workspace's.
    // An editor window is named after its page's title.
    void titleChanged(const platform::WebView& view);
    void loadFinished(platform::WebView& view);
    // Closes without review; the window's bookkeeping follows.
    void closeWithoutReview(const platform::Window* window);
    // The window is gone: it leaves every list and set and is released.
    void windowWillClose(const platform::Window* window);

    bool isEditorWindow(const platform::Window* window) const { return editorWindows.count(window) > 0; }
    const PopupWindow* find(const platform::Window* window) const;
    const PopupWindow* find(const platform::WebView* view) const;
    // The name of the window showing `view`; empty when none of these windows shows it.
    std::string nameOf(const platform::WebView& view) const;
    // Every popup's web view, in creation order.
    EditorReview::Pages pages() const;

    // Every window made here that is still open, editor windows included, in creation order.
    std::vector<PopupWindow> popupWindows;
    std::set<const platform::Window*> editorWindows;

private:
    EditorWindows(EditorWindowServices services, std::shared_ptr<EditorReview> review)
        : services_(services), review_(std::move(review)) {}
    bool closeRequested(const platform::Window* window);
    // Gives every editor window its name and title from its page's title.
    void renameEditors();

    EditorWindowServices services_;
    std::shared_ptr<EditorReview> review_;
    std::uint64_t answeredRequests_ = 0;
};

}  // namespace vantu::editors
