#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Desktop.h"
#include "platform/HttpClient.h"
#include "platform/MainLoop.h"
#include "platform/SheetPresenter.h"
#include "platform/Updater.h"
#include "platform/Window.h"
#include "update/UpdateFeed.h"
#include "update/Version.h"

namespace vantu::update {

// Who brings this copy of the application its updates.
enum class UpdateSource {
    // The release feed, read over HTTPS; a newer release is offered as its download page.
    feed,
    // The system's package manager; the application only says so.
    packageManager,
};

struct UpdaterServices {
    platform::MainLoop& loop;
    platform::HttpClient& http;
    platform::SheetPresenter& sheets;
    platform::Desktop& desktop;
};

struct UpdaterSettings {
    UpdateSource source = UpdateSource::feed;
    std::string feedURL;
    // The running application's version.
    std::string runningVersion;
    // Off, only the checks a person or the page asks for run: the end-to-end tests tell every
    // request to the feed apart this way.
    bool automaticChecks = true;
};

// Checks the release feed and offers a newer release's download page in the default browser.
// Nothing is downloaded or installed by the application itself.
class FeedUpdater : public platform::Updater {
public:
    FeedUpdater(UpdaterServices services, UpdaterSettings settings);
    ~FeedUpdater() override;

    // A first check shortly after launch, then one a day while the application runs.
    void startAutomaticChecks() override;
    // Answers with a dialog in every case: a newer release, up to date, a failure, or where
    // updates come from instead.
    void checkForUpdates() override;
    // Shows nothing unless a newer release is found that the user has not put off this run.
    void checkInBackground() override;

    bool checking() const { return checking_; }
    bool dialogShown() const { return dialogShown_; }

    // The window the dialogs attach to; none shows nothing.
    std::function<std::shared_ptr<platform::Window>()> onParentWindow;

    static constexpr platform::Duration firstAutomaticCheck = std::chrono::seconds(60);
    static constexpr platform::Duration automaticInterval = std::chrono::hours(24);
    static constexpr platform::Duration feedTimeout = std::chrono::seconds(30);

private:
    enum class Check { userInitiated, silent };

    void check(Check kind);
    void scheduleAutomaticCheck(platform::Duration delay);
    void answered(common::Result<platform::HttpResponse> result);
    void offer(const Release& release);
    void present(platform::Alert alert, std::function<void(int button)> done = nullptr);

    UpdaterServices services_;
    UpdaterSettings settings_;
    Version running_;
    bool checking_ = false;
    // A person asked while a silent check was under way: its answer is shown.
    bool answerWanted_ = false;
    // One dialog of the updater at a time: checks while it is up add none.
    bool dialogShown_ = false;
    // The release the user put off; silent checks do not offer it again this run.
    std::optional<Version> putOff_;
    std::optional<platform::MainLoop::TimerId> timer_;
    // Late answers and sheets reach this updater only while it lives.
    std::shared_ptr<FeedUpdater*> self_ = std::make_shared<FeedUpdater*>(this);
};

}  // namespace vantu::update
