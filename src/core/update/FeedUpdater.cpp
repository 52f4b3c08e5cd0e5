/*
 * Asks the update feed for its newest release and offers it in a dialog when it is newer than the
 * running version. Timed, background and user-initiated checks meet in one request path, and the
 * answer ends in an offer, a message or silence, depending on whether the user asked. Three flags
 * tie this together: a request is in flight, its answer is to be shown, a dialog is up. Callbacks
 * hold only a weak handle and do nothing once it has expired.
 */
#include "update/FeedUpdater.h"
#include "common/Translate.h"

#include <utility>

#include "alerts/ErrorAlerts.h"

namespace vantu::update {
namespace {

// A running version the build did not state readably counts as the oldest, so any release is
// offered rather than none.
Version runningVersion(const std::string& text) {
    if (auto parsed = Version::parse(text)) return *parsed;
    return *Version::parse("0");
}

common::Error unreadableAnswer() {
    return {common::ErrorKind::update, 2, text::tr("The update information could not be read.")};
}

}  // namespace

// running_ is parsed from the settings_ member because the parameter has been moved from by then,
// so settings_ must be declared before running_.
FeedUpdater::FeedUpdater(UpdaterServices services, UpdaterSettings settings)
    : services_(services), settings_(std::move(settings)), running_(runningVersion(settings_.runningVersion)) {}

FeedUpdater::~FeedUpdater() {
    if (timer_) services_.loop.cancelTimer(*timer_);
}

// A repeated call finds timer_ set and does nothing, so there is one chain of timed checks.
void FeedUpdater::startAutomaticChecks() {
    // The package manager has its own schedule.
    if (settings_.source != UpdateSource::feed || !settings_.automaticChecks || timer_) return;
    scheduleAutomaticCheck(firstAutomaticCheck);
}

void FeedUpdater::scheduleAutomaticCheck(platform::Duration delay) {
    std::weak_ptr<FeedUpdater*> weak = self_;
    timer_ = services_.loop.startTimer(delay, [weak] {
        auto alive = weak.lock();
        if (!alive) return;
        auto* self = *alive;
        // The next check is scheduled before this one runs, so the chain goes on whatever the
        // check does, even if it returns early.
        self->scheduleAutomaticCheck(automaticInterval);
        self->check(Check::silent);
    });
}

void FeedUpdater::checkForUpdates() { check(Check::userInitiated); }

void FeedUpdater::checkInBackground() {
    if (settings_.automaticChecks) check(Check::silent);
}

void FeedUpdater::check(Check kind) {
    if (settings_.source == UpdateSource::packageManager) {
        if (kind == Check::userInitiated && !dialogShown_)
            present({text::tr("Updates come from your package manager"),
                     text::tr("This copy of Vantu was installed by your system’s package manager, which also brings "
                              "its updates. Use your system’s software updates to get a newer version."),
                     {text::tr("OK")},
                     std::nullopt});
        return;
    }
    // The dialog on screen is the answer already.
    if (dialogShown_) return;
    // Set before the checking_ test, so a user's request during a silent check sends no second
    // request but has the pending answer shown. A silent check never clears the flag.
    if (kind == Check::userInitiated) answerWanted_ = true;
    if (checking_) return;
    // Set before send, so that answered has the last word on it even if the client calls back at
    // once.
    checking_ = true;
    platform::HttpRequest request;
    request.method = "GET";
    request.url = settings_.feedURL;
    request.headers = {{"Accept", "application/json"}};
    request.timeout = feedTimeout;
    // A longer body is no feed: the client stops reading there.
    request.maxResponseBytes = UpdateFeed::largestFeed;
    std::weak_ptr<FeedUpdater*> weak = self_;
    services_.http.send(std::move(request), [weak](common::Result<platform::HttpResponse> result) {
        if (auto alive = weak.lock()) (*alive)->answered(std::move(result));
    });
}

void FeedUpdater::answered(common::Result<platform::HttpResponse> result) {
    checking_ = false;
    // Read and cleared together on every path, so the next silent check does not inherit this
    // one's wish for an answer.
    const bool shown = std::exchange(answerWanted_, false);
    auto failed = [this, shown](const common::Error& error) {
        // A silent check fails without a word, and a cancelled request is not reported even to a
        // user who asked.
        if (!shown || error.kind == common::ErrorKind::cancelled) return;
        present({text::tr("Vantu couldn’t check for updates"),
                 error.description + text::tr(" Try again later."),
                 {text::tr("OK")},
                 std::nullopt});
    };
    // An answer too large to be a feed is an unreadable one, however the client found out.
    if (!result && common::URLError::isAnswerTooLarge(result.error())) return failed(unreadableAnswer());
    if (!result) return failed(result.error());
    const auto& response = result.value();
    // Redirects are not followed, so any other answer, or one from elsewhere, is no feed.
    if (response.status != 200 || response.url != settings_.feedURL) return failed(unreadableAnswer());
    auto newest = UpdateFeed::newestRelease(response.body);
    if (!newest) return failed(newest.error());
    const auto& release = newest.value();
    if (release && release->version > running_) {
        // Only the exact version put off is held back, and only from silent checks: after Later on
        // 2.1, a silent check skips 2.1 but offers 2.2, and a user's own check still offers 2.1.
        if (shown || putOff_ != release->version) offer(*release);
        return;
    }
    if (shown)
        present({text::tr("Vantu is up to date"),
                 text::fill(text::tr("Vantu {0} is the newest version available."), {running_.text()}),
                 {text::tr("OK")},
                 std::nullopt});
}

void FeedUpdater::offer(const Release& release) {
    std::weak_ptr<FeedUpdater*> weak = self_;
    // TRANSLATORS: {0} is the new version, {1} the running one.
    platform::Alert alert{text::tr("A new version of Vantu is available"),
                          text::fill(text::tr("Vantu {0} is available; you have {1}. The download page opens in your "
                                              "web browser."),
                                     {release.version.text(), running_.text()}),
                          {text::tr("Open Download Page"), text::tr("Later")},
                          std::nullopt,
                          1};
    // The release is copied into the callback because the reference leads into the result held by
    // answered, which does not last until a button is pressed.
    present(std::move(alert), [weak, release](int button) {
        auto alive = weak.lock();
        if (!alive) return;
        auto* self = *alive;
        // Every button other than the first counts as putting this version off. Opening the page
        // does not, so a later silent check may offer the same version again.
        if (button != 0) {
            self->putOff_ = release.version;
            return;
        }
        if (self->services_.desktop.openURL(release.page)) return;
        // As wherever no browser opens an address: said so, with the address to copy.
        self->present(alerts::ErrorAlerts::noBrowser(release.page), [weak, page = release.page](int button) {
            auto alive = weak.lock();
            if (alive && button == alerts::ErrorAlerts::copyAddressButton) (*alive)->services_.desktop.copyText(page);
        });
    });
}

// Without a window the dialog is dropped: done is not called and dialogShown_ stays false, since a
// flag set with no dialog to clear it would stop all further checks.
void FeedUpdater::present(platform::Alert alert, std::function<void(int)> done) {
    auto window = onParentWindow ? onParentWindow() : nullptr;
    if (!window) return;
    dialogShown_ = true;
    std::weak_ptr<FeedUpdater*> weak = self_;
    services_.sheets.present(*window, std::move(alert),
                             [weak, done = std::move(done)](platform::AlertResponse response) {
                                 auto alive = weak.lock();
                                 if (!alive) return;
                                 auto* self = *alive;
                                 // Cleared before done runs, because done may present a follow-up
                                 // dialog, as offer does when no browser opens. Clearing it
                                 // afterwards would mark that new dialog as closed while it is
                                 // still up.
                                 self->dialogShown_ = false;
                                 if (done) done(response.button);
                             });
}

}  // namespace vantu::update
