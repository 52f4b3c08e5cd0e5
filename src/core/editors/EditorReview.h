#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/Translate.h"
#include "platform/Application.h"
#include "platform/MainLoop.h"
#include "platform/SheetPresenter.h"
#include "platform/WebView.h"
#include "platform/Window.h"

namespace vantu::editors {

struct ReviewServices {
    platform::Application& application;
    platform::MainLoop& loop;
    platform::SheetPresenter& sheets;
};

// The review of unsaved editor work before a window closes, a page reloads or is replaced, or the
// application quits. Pages are asked one after another; a busy editor stops the action, unsaved
// ones make the user choose. At most one review runs in the whole application.
class EditorReview : public std::enable_shared_from_this<EditorReview> {
public:
    using Pages = std::vector<std::weak_ptr<platform::WebView>>;

    // A page that has not answered by then is taken as holding unsaved work, so that it can
    // hold no close, reload or quit for ever and loses nothing without the user's word.
    static constexpr auto answerTimeout = std::chrono::seconds(8);
    // What the review is for, in the alerts' words: the action as a button says it, and as the
    // busy alert's sentence ends with it.
    struct Purpose {
        const char* action;
        const char* ongoing;
    };
    static constexpr Purpose closePurpose{N_("Close"), N_("closing the window")};
    static constexpr Purpose reloadPurpose{N_("Reload"), N_("reloading")};
    static constexpr Purpose leavePurpose{N_("Leave"), N_("leaving this page")};
    static constexpr Purpose quitPurpose{N_("Quit Vantu"), N_("quitting Vantu")};
    static constexpr platform::Size quitPanelSize{460, 150};

    static std::shared_ptr<EditorReview> create(ReviewServices services);

    // How long a page has to answer; development runs on a slow machine stretch it.
    platform::Duration answerWait = answerTimeout;

    static platform::Alert blockedAlert(Purpose purpose);
    // Names the windows that hold the unsaved work, by their names; an empty name is an untitled window.
    static platform::Alert dirtyAlert(Purpose purpose, const std::vector<std::string>& dirtyWindows);
    static platform::PanelSpec quitPanel();

    // Where alerts go when a review names no parent: the key window, else the main window.
    std::function<std::shared_ptr<platform::Window>()> onDefaultParent;
    // What the alerts call the window showing `page`; empty when it has no name.
    std::function<std::string(const platform::WebView& page)> onPageName;
    // The window the quit panel and the quit alerts belong to.
    std::weak_ptr<platform::Window> mainWindow;

    // Calls `completion` once with the verdict, unless the review goes stale first.
    void reviewEditors(Pages pages, Purpose purpose, std::shared_ptr<platform::Window> parent,
                       std::function<void(bool)> completion);
    bool editorReviewInFlight() const { return editorReviewID.has_value(); }

    // The close gate of `window`, whose page is `page` (none: nothing to review).
    bool windowShouldClose(const std::shared_ptr<platform::Window>& window, std::weak_ptr<platform::WebView> page);
    // The window is gone: it leaves every set.
    void windowWillClose(const platform::Window* window);

    // The quit gate over every open page: `answer` is called once, at once when there is nothing
    // to review or a review already runs, else when the quit review ends.
    void reviewQuit(Pages pages, std::function<void(bool quit)> answer);
    void cancelQuitReview();

    std::optional<std::uint64_t> editorReviewID;
    std::set<const platform::Window*> closingWindows;
    std::set<const platform::Window*> approvedClosures;
    bool terminationReviewPending = false;
    std::shared_ptr<platform::Window> quitReviewWindow;

private:
    explicit EditorReview(ReviewServices services) : services_(services) {}
    // The answer of the quit the running quit review is for.
    std::function<void(bool quit)> quitAnswer_;

    struct Review {
        std::uint64_t id;
        Pages pages;
        Purpose purpose;
        std::weak_ptr<platform::Window> sheetWindow;
        std::function<void(bool)> completion;
        // Called before the review shows an alert.
        std::function<void()> beforeAlert;
        // The names of the windows found holding unsaved work so far.
        std::vector<std::string> dirty;
        // Which page's answer is awaited: an answer for an earlier one, or after a time-out, is late.
        std::uint64_t step = 0;
        platform::MainLoop::TimerId timer = 0;
    };

    void begin(Pages pages, Purpose purpose, std::shared_ptr<platform::Window> parent,
               std::function<void(bool)> completion, std::function<void()> beforeAlert);
    void check(const std::shared_ptr<Review>& review, std::size_t index);
    void answered(const std::shared_ptr<Review>& review, std::uint64_t step, std::size_t index, std::string name,
                  const std::optional<nlohmann::json>& answer);
    void alert(const std::shared_ptr<Review>& review, const std::shared_ptr<platform::Window>& window,
               platform::Alert alert, std::function<void(const platform::AlertResponse&)> done);
    void finish(const std::shared_ptr<Review>& review, bool approved);
    void endQuit(bool approved);
    bool current(const Review& review) const { return editorReviewID == review.id; }
    // The review's sheet window, else wherever alerts go by default.
    std::shared_ptr<platform::Window> sheetWindow(const Review& review);

    ReviewServices services_;
    std::uint64_t lastID_ = 0;
    // The window showing the quit review's alert while it waits for an answer.
    std::weak_ptr<platform::Window> quitAlertWindow_;
};

}  // namespace vantu::editors
