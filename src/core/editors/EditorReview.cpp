#include "editors/EditorReview.h"

#include "common/Translate.h"
#include "policy/NavigationPolicy.h"

namespace vantu::editors {

namespace NavigationPolicy = policy::NavigationPolicy;

std::shared_ptr<EditorReview> EditorReview::create(ReviewServices services) {
    return std::shared_ptr<EditorReview>(new EditorReview(services));
}

platform::Alert EditorReview::blockedAlert(Purpose purpose) {
    return {text::tr("Finish the active editor operation"),
            // TRANSLATORS: {0} is what waits, such as "closing the window" or "quitting Vantu".
            text::fill(text::tr("Finish, stop or recover the current export, subtitle save or Agent turn before {0}."),
                       {text::tr(purpose.ongoing)}),
            {text::tr("Keep editing")},
            std::nullopt,
            0};
}

platform::Alert EditorReview::dirtyAlert(Purpose purpose, int dirtyPages) {
    const std::string action = text::tr(purpose.action);
    const auto count = static_cast<unsigned long>(dirtyPages < 0 ? 0 : dirtyPages);
    // TRANSLATORS: {0} is the action as its button says it, such as "Close" or "Quit Vantu".
    return {text::fill(text::tr("{0} without saving?"), {action}),
            text::fill(text::trn("Unsaved edit or subtitle changes in {0} editor window will be discarded. Saved "
                                 "work stays in your library.",
                                 "Unsaved edit or subtitle changes in {0} editor windows will be discarded. Saved "
                                 "work stays in your library.",
                                 count),
                       {std::to_string(dirtyPages)}),
            {text::tr("Keep editing"), text::fill(text::tr("{0} without saving"), {action})},
            std::nullopt,
            // Escape and Return keep the work.
            0,
            0,
            1};
}

platform::PanelSpec EditorReview::quitPanel() {
    return {text::tr("Reviewing open editors"), quitPanelSize,
            text::tr("Checking unsaved edits and active operations. Your windows stay open while you review."),
            text::tr("Keep editing")};
}

void EditorReview::reviewEditors(Pages pages, Purpose purpose, std::shared_ptr<platform::Window> parent,
                                 std::function<void(bool)> completion) {
    if (editorReviewInFlight()) {
        if (completion) completion(false);
        return;
    }
    auto review = std::make_shared<Review>();
    review->id = ++lastID_;
    review->pages = std::move(pages);
    review->purpose = purpose;
    review->completion = std::move(completion);
    if (!parent && onDefaultParent) parent = onDefaultParent();
    review->sheetWindow = parent;
    editorReviewID = review->id;
    check(review, 0, 0);
}

std::shared_ptr<platform::Window> EditorReview::sheetWindow(const Review& review) {
    if (auto window = review.sheetWindow.lock()) return window;
    return onDefaultParent ? onDefaultParent() : nullptr;
}

void EditorReview::check(const std::shared_ptr<Review>& review, std::size_t index, int dirty) {
    // Pages without anything to lose are passed over in one go.
    while (true) {
        if (!current(*review)) return;
        if (index == review->pages.size()) {
            if (dirty == 0) return finish(review, true);
            auto window = sheetWindow(*review);
            // With no window left to ask on, nothing is discarded.
            if (!window) return finish(review, false);
            std::weak_ptr<EditorReview> weak = weak_from_this();
            services_.sheets.present(*window, dirtyAlert(review->purpose, dirty),
                                     [weak, review](platform::AlertResponse response) {
                                         auto self = weak.lock();
                                         if (self) self->finish(review, response.button == 1);
                                     });
            return;
        }
        auto page = review->pages[index].lock();
        auto url = page ? page->url() : std::nullopt;
        if (url && NavigationPolicy::isProduction(*url)) break;
        ++index;
    }

    auto page = review->pages[index].lock();
    const auto step = ++review->step;
    std::weak_ptr<EditorReview> weak = weak_from_this();
    review->timer = services_.loop.startTimer(answerWait, [weak, review, step, index, dirty] {
        if (auto self = weak.lock()) self->answered(review, step, index, dirty, std::nullopt);
    });
    page->evaluateScript(NavigationPolicy::editorStateScript(),
                         [weak, review, step, index, dirty](platform::ScriptResult result) {
                             auto self = weak.lock();
                             if (self) self->answered(review, step, index, dirty, result.value);
                         });
}

void EditorReview::answered(const std::shared_ptr<Review>& review, std::uint64_t step, std::size_t index, int dirty,
                            const std::optional<nlohmann::json>& answer) {
    if (!current(*review) || review->step != step) return;
    ++review->step;
    services_.loop.cancelTimer(review->timer);
    review->timer = 0;
    const auto state = NavigationPolicy::editorCloseState(answer);
    if (state.blocked) {
        auto window = sheetWindow(*review);
        if (!window) return finish(review, false);
        std::weak_ptr<EditorReview> weak = weak_from_this();
        services_.sheets.present(*window, blockedAlert(review->purpose), [weak, review](platform::AlertResponse) {
            if (auto self = weak.lock()) self->finish(review, false);
        });
        return;
    }
    check(review, index + 1, state.dirty ? dirty + 1 : dirty);
}

void EditorReview::finish(const std::shared_ptr<Review>& review, bool approved) {
    if (!current(*review)) return;
    editorReviewID.reset();
    if (review->timer) services_.loop.cancelTimer(review->timer);
    review->timer = 0;
    auto completion = std::move(review->completion);
    if (completion) completion(approved);
}

bool EditorReview::windowShouldClose(const std::shared_ptr<platform::Window>& window,
                                     std::weak_ptr<platform::WebView> page) {
    if (!window) return true;
    const platform::Window* identity = window.get();
    if (approvedClosures.erase(identity)) return true;
    if (closingWindows.count(identity)) return false;
    if (page.expired()) return true;
    closingWindows.insert(identity);
    std::weak_ptr<EditorReview> weak = weak_from_this();
    std::weak_ptr<platform::Window> weakWindow = window;
    reviewEditors({page}, closePurpose, nullptr, [weak, weakWindow, identity](bool approved) {
        auto self = weak.lock();
        auto window = weakWindow.lock();
        if (!self || !window) return;
        self->closingWindows.erase(identity);
        if (!approved) return;
        self->approvedClosures.insert(identity);
        // Asked again on the loop's next turn: the window may still be inside its first request,
        // which the platform does not let a second one interrupt.
        self->services_.loop.post([weakWindow] {
            if (auto window = weakWindow.lock()) window->performClose();
        });
    });
    return false;
}

void EditorReview::windowWillClose(const platform::Window* window) {
    closingWindows.erase(window);
    approvedClosures.erase(window);
}

platform::TerminateReply EditorReview::applicationShouldTerminate(Pages pages) {
    if (terminationReviewPending || editorReviewInFlight()) return platform::TerminateReply::cancel;
    if (pages.empty()) return platform::TerminateReply::now;
    terminationReviewPending = true;
    std::weak_ptr<EditorReview> weak = weak_from_this();
    auto panel = services_.application.createPanel(quitPanel(), [weak] {
        if (auto self = weak.lock()) self->cancelQuitReview();
    });
    quitReviewWindow = panel;
    if (panel) {
        panel->center();
        panel->present();
    }
    const platform::Window* identity = panel.get();
    // The review starts once the panel is up, on the loop's next turn.
    services_.loop.post([weak, identity, pages = std::move(pages)]() mutable {
        auto self = weak.lock();
        if (!self || !self->terminationReviewPending || self->quitReviewWindow.get() != identity) return;
        self->reviewEditors(std::move(pages), quitPurpose, self->quitReviewWindow, [weak, identity](bool approved) {
            auto self = weak.lock();
            if (self && self->terminationReviewPending && self->quitReviewWindow.get() == identity)
                self->endQuit(approved);
        });
    });
    return platform::TerminateReply::later;
}

void EditorReview::cancelQuitReview() {
    if (terminationReviewPending) endQuit(false);
}

void EditorReview::endQuit(bool approved) {
    // Answers that arrive later find no review and are ignored.
    editorReviewID.reset();
    auto panel = std::move(quitReviewWindow);
    quitReviewWindow.reset();
    terminationReviewPending = false;
    if (panel) {
        if (services_.sheets.hasSheet(*panel)) services_.sheets.abortSheet(*panel);
        panel->hide();
        // The panel may be the one calling: it goes on the loop's next turn.
        services_.loop.post([panel] {});
    }
    services_.application.replyToTerminate(approved);
}

}  // namespace vantu::editors
