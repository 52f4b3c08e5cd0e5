#include "editors/EditorReview.h"

#include "common/Translate.h"
#include "navigation/NavigationPolicy.h"
#include "page/PageScripts.h"

namespace vantu::editors {

namespace NavigationPolicy = navigation::NavigationPolicy;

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

platform::Alert EditorReview::dirtyAlert(Purpose purpose, const std::vector<std::string>& dirtyWindows) {
    const std::string action = text::tr(purpose.action);
    auto quoted = [](const std::string& name) {
        return text::fill(text::tr("“{0}”"), {name.empty() ? text::tr("Untitled window") : name});
    };
    std::string which;
    if (dirtyWindows.size() == 1) {
        which = text::fill(text::tr("{0} has unsaved edit or subtitle changes."), {quoted(dirtyWindows[0])});
    } else {
        std::string names;
        for (const auto& name : dirtyWindows) names += (names.empty() ? "" : text::tr(", ")) + quoted(name);
        const auto count = dirtyWindows.size();
        which = text::fill(text::trn("{0} window has unsaved edit or subtitle changes: {1}.",
                                     "{0} windows have unsaved edit or subtitle changes: {1}.", count),
                           {std::to_string(count), names});
    }
    // TRANSLATORS: {0} is the action as its button says it, such as "Close" or "Quit Vantu".
    return {text::fill(text::tr("{0} without saving?"), {action}),
            which + " " + text::tr("They will be discarded. Saved work stays in your library."),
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
    begin(std::move(pages), purpose, std::move(parent), std::move(completion), nullptr);
}

void EditorReview::begin(Pages pages, Purpose purpose, std::shared_ptr<platform::Window> parent,
                         std::function<void(bool)> completion, std::function<void()> beforeAlert) {
    if (editorReviewInFlight()) {
        if (completion) completion(false);
        return;
    }
    auto review = std::make_shared<Review>();
    review->id = ++lastID_;
    review->pages = std::move(pages);
    review->purpose = purpose;
    review->completion = std::move(completion);
    review->beforeAlert = std::move(beforeAlert);
    if (!parent && onDefaultParent) parent = onDefaultParent();
    review->sheetWindow = parent;
    editorReviewID = review->id;
    check(review, 0);
}

std::shared_ptr<platform::Window> EditorReview::sheetWindow(const Review& review) {
    if (auto window = review.sheetWindow.lock()) return window;
    return onDefaultParent ? onDefaultParent() : nullptr;
}

void EditorReview::alert(const std::shared_ptr<Review>& review, const std::shared_ptr<platform::Window>& window,
                         platform::Alert alert, std::function<void(const platform::AlertResponse&)> done) {
    if (review->beforeAlert) review->beforeAlert();
    std::weak_ptr<EditorReview> weak = weak_from_this();
    services_.sheets.present(*window, std::move(alert),
                             [weak, done = std::move(done)](platform::AlertResponse response) {
                                 if (weak.lock()) done(response);
                             });
}

void EditorReview::check(const std::shared_ptr<Review>& review, std::size_t index) {
    // Pages without anything to lose are passed over in one go.
    while (true) {
        if (!current(*review)) return;
        if (index == review->pages.size()) {
            if (review->dirty.empty()) return finish(review, true);
            auto window = sheetWindow(*review);
            // With no window left to ask on, nothing is discarded.
            if (!window) return finish(review, false);
            std::weak_ptr<EditorReview> weak = weak_from_this();
            alert(review, window, dirtyAlert(review->purpose, review->dirty),
                  [weak, review](const platform::AlertResponse& response) {
                      if (auto self = weak.lock()) self->finish(review, response.button == 1);
                  });
            return;
        }
        auto page = review->pages[index].lock();
        auto url = page ? page->url() : std::nullopt;
        if (url && NavigationPolicy::isProduction(*url)) break;
        ++index;
    }

    auto page = review->pages[index].lock();
    // Named now: the page may be gone by the time its answer is due.
    std::string name = onPageName ? onPageName(*page) : std::string();
    const auto step = ++review->step;
    std::weak_ptr<EditorReview> weak = weak_from_this();
    review->timer = services_.loop.startTimer(answerWait, [weak, review, step, index, name] {
        if (auto self = weak.lock()) self->answered(review, step, index, name, std::nullopt);
    });
    page->evaluateScript(vantu::page::scripts().editorState,
                         [weak, review, step, index, name](platform::ScriptResult result) {
                             auto self = weak.lock();
                             if (self) self->answered(review, step, index, name, result.value);
                         });
}

void EditorReview::answered(const std::shared_ptr<Review>& review, std::uint64_t step, std::size_t index,
                            std::string name, const std::optional<nlohmann::json>& answer) {
    if (!current(*review) || review->step != step) return;
    ++review->step;
    services_.loop.cancelTimer(review->timer);
    review->timer = 0;
    const auto state = NavigationPolicy::editorCloseState(answer);
    if (state.blocked) {
        auto window = sheetWindow(*review);
        if (!window) return finish(review, false);
        std::weak_ptr<EditorReview> weak = weak_from_this();
        alert(review, window, blockedAlert(review->purpose), [weak, review](const platform::AlertResponse&) {
            if (auto self = weak.lock()) self->finish(review, false);
        });
        return;
    }
    if (state.dirty) review->dirty.push_back(std::move(name));
    check(review, index + 1);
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
    // The question is the closing window's own.
    reviewEditors({page}, closePurpose, window, [weak, weakWindow, identity](bool approved) {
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

void EditorReview::reviewQuit(Pages pages, std::function<void(bool quit)> answer) {
    if (terminationReviewPending || editorReviewInFlight()) return answer(false);
    if (pages.empty()) return answer(true);
    terminationReviewPending = true;
    quitAnswer_ = std::move(answer);
    std::weak_ptr<EditorReview> weak = weak_from_this();
    auto panel = services_.application.createPanel(quitPanel(), [weak] {
        if (auto self = weak.lock()) self->cancelQuitReview();
    });
    quitReviewWindow = panel;
    // The quit is the main window's: it comes to the front, in front of any editor window, with
    // the panel and the alerts that belong to it.
    auto main = mainWindow.lock();
    if (main) main->present();
    if (panel) {
        panel->setOwner(main.get());
        panel->center();
        panel->present();
    }
    const platform::Window* identity = panel.get();
    // The review starts once the panel is up, on the loop's next turn.
    services_.loop.post([weak, identity, pages = std::move(pages)]() mutable {
        auto self = weak.lock();
        if (!self || !self->terminationReviewPending || self->quitReviewWindow.get() != identity) return;
        // The alerts belong to the main window, over which the panel sits: the panel, whose part
        // ends once the answers are in, goes first, so the two are never on screen together.
        auto parent = self->mainWindow.lock();
        if (!parent) parent = self->quitReviewWindow;
        std::weak_ptr<platform::Window> weakParent = parent;
        auto beforeAlert = [weak, weakParent, identity] {
            auto self = weak.lock();
            if (!self || self->quitReviewWindow.get() != identity) return;
            auto parent = weakParent.lock();
            if (parent.get() != identity) self->quitReviewWindow->hide();
            self->quitAlertWindow_ = parent;
        };
        self->begin(
            std::move(pages), quitPurpose, parent,
            [weak, identity](bool approved) {
                auto self = weak.lock();
                if (!self) return;
                self->quitAlertWindow_.reset();
                if (self->terminationReviewPending && self->quitReviewWindow.get() == identity) self->endQuit(approved);
            },
            beforeAlert);
    });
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
    // A quit given up while its alert is up takes the alert along.
    if (auto alertWindow = quitAlertWindow_.lock(); alertWindow && services_.sheets.hasSheet(*alertWindow))
        services_.sheets.abortSheet(*alertWindow);
    quitAlertWindow_.reset();
    if (panel) {
        panel->hide();
        // The panel may be the one calling: it goes on the loop's next turn.
        services_.loop.post([panel] {});
    }
    if (auto answer = std::move(quitAnswer_)) {
        quitAnswer_ = nullptr;
        answer(approved);
    }
}

}  // namespace vantu::editors
