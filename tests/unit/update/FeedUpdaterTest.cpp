#include <gtest/gtest.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "fakes/FakeDesktop.h"
#include "fakes/FakeHttpClient.h"
#include "fakes/FakeMainLoop.h"
#include "fakes/FakeSheetPresenter.h"
#include "fakes/FakeWindow.h"
#include "update/FeedUpdater.h"

namespace vantu::update {
namespace {

using namespace std::chrono_literals;

constexpr const char* feedURL = "https://updates.vantu.example/linux/feed.json";
constexpr const char* page = "https://vantu.example/download/linux";

std::string feedWith(const char* version) {
    return nlohmann::json{{"releases", {{{"version", version}, {"page", page}}}}}.dump();
}

class FeedUpdaterTest : public ::testing::Test {
protected:
    void SetUp() override { make(UpdateSource::feed); }
    void make(UpdateSource source, bool automaticChecks = true) {
        updater = std::make_unique<FeedUpdater>(UpdaterServices{loop, http, sheets, desktop},
                                                UpdaterSettings{source, feedURL, "0.1.0", automaticChecks});
        updater->onParentWindow = [this] { return window; };
    }
    const platform::Alert* dialog() const {
        auto* entry = sheets.attached(*window);
        return entry ? &entry->alert : nullptr;
    }

    fakes::FakeMainLoop loop;
    fakes::FakeHttpClient http;
    fakes::FakeSheetPresenter sheets;
    fakes::FakeDesktop desktop;
    std::shared_ptr<fakes::FakeWindow> window = std::make_shared<fakes::FakeWindow>();
    std::unique_ptr<FeedUpdater> updater;
};

TEST_F(FeedUpdaterTest, AUserCheckReadsTheFeedAndOffersTheNewerReleasesPageOnlyOnTheClick) {
    updater->checkForUpdates();
    ASSERT_EQ(http.sent.size(), 1u);
    EXPECT_EQ(http.sent[0].method, "GET");
    EXPECT_EQ(http.sent[0].url, feedURL);
    EXPECT_FALSE(http.sent[0].body.has_value());
    http.answer(200, feedWith("0.2.0"));
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->message, "A new version of Vantu is available");
    EXPECT_EQ(dialog()->informativeText,
              "Vantu 0.2.0 is available; you have 0.1.0. The download page opens in your web browser.");
    EXPECT_EQ(dialog()->buttons, (std::vector<std::string>{"Open Download Page", "Later"}));
    EXPECT_TRUE(desktop.opened.empty());
    sheets.press(*window, 0);
    EXPECT_EQ(desktop.opened, std::vector<std::string>{page});
}

TEST_F(FeedUpdaterTest, AUserCheckAnswersEveryOutcome) {
    struct Case {
        std::optional<int> status;  // none: the transfer fails
        std::string body;
        std::string message, text;
        std::string url = feedURL;
    };
    const std::string unreadable = "The update information could not be read. Try again later.";
    const Case cases[] = {
        {200, feedWith("0.1.0"), "Vantu is up to date", "Vantu 0.1.0 is the newest version available."},
        {200, feedWith("0.0.9"), "Vantu is up to date", "Vantu 0.1.0 is the newest version available."},
        {200, R"({"releases":[]})", "Vantu is up to date", "Vantu 0.1.0 is the newest version available."},
        {std::nullopt, "", "Vantu couldn’t check for updates", "The server could not be found. Try again later."},
        {404, feedWith("0.2.0"), "Vantu couldn’t check for updates", unreadable},
        {302, "", "Vantu couldn’t check for updates", unreadable},
        {200, "<html>", "Vantu couldn’t check for updates", unreadable},
        {200, feedWith("0.2.0"), "Vantu couldn’t check for updates", unreadable, "https://elsewhere.example/feed.json"},
    };
    for (const auto& c : cases) {
        updater->checkForUpdates();
        if (c.status)
            http.answer(*c.status, c.body, c.url);
        else
            http.answer(common::URLError::cannotFindHost());
        ASSERT_TRUE(dialog()) << c.body;
        EXPECT_EQ(dialog()->message, c.message) << c.body;
        EXPECT_EQ(dialog()->informativeText, c.text) << c.body;
        EXPECT_EQ(dialog()->buttons, std::vector<std::string>{"OK"});
        sheets.press(*window, 0);
    }
    EXPECT_TRUE(desktop.opened.empty());
}

TEST_F(FeedUpdaterTest, BackgroundChecksAreSilentUnlessANewerReleaseIsFound) {
    for (auto answer : {+[](fakes::FakeHttpClient& h) { h.answer(200, feedWith("0.1.0")); },
                        +[](fakes::FakeHttpClient& h) { h.answer(common::URLError::notConnected()); },
                        +[](fakes::FakeHttpClient& h) { h.answer(500, "{}"); },
                        +[](fakes::FakeHttpClient& h) { h.answer(200, "garbage"); }}) {
        updater->checkInBackground();
        answer(http);
    }
    EXPECT_EQ(http.sent.size(), 4u);
    EXPECT_EQ(sheets.presented, 0);

    updater->checkInBackground();
    http.answer(200, feedWith("0.3.0"));
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->message, "A new version of Vantu is available");
}

TEST_F(FeedUpdaterTest, AReleasePutOffIsNotOfferedAgainSilentlyButIsOnRequest) {
    updater->checkInBackground();
    http.answer(200, feedWith("0.2.0"));
    sheets.press(*window, 1);
    updater->checkInBackground();
    http.answer(200, feedWith("0.2.0"));
    EXPECT_FALSE(dialog());
    updater->checkInBackground();
    http.answer(200, feedWith("0.2.1"));
    ASSERT_TRUE(dialog());
    sheets.press(*window, platform::AlertResponse::dismissed);
    updater->checkForUpdates();
    http.answer(200, feedWith("0.2.1"));
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->message, "A new version of Vantu is available");
}

TEST_F(FeedUpdaterTest, ChecksNeverStackRequestsOrDialogs) {
    updater->checkInBackground();
    updater->checkInBackground();
    // A person asking while a silent check runs gets that check's answer.
    updater->checkForUpdates();
    ASSERT_EQ(http.pending.size(), 1u);
    http.answer(200, feedWith("0.1.0"));
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->message, "Vantu is up to date");
    updater->checkForUpdates();
    updater->checkInBackground();
    EXPECT_EQ(http.sent.size(), 1u);
    EXPECT_EQ(sheets.queue.size(), 1u);
    sheets.press(*window, 0);
    updater->checkForUpdates();
    EXPECT_EQ(http.sent.size(), 2u);
}

TEST_F(FeedUpdaterTest, AutomaticChecksBeginAMinuteAfterLaunchThenRunDaily) {
    updater->startAutomaticChecks();
    updater->startAutomaticChecks();
    loop.advance(59s);
    EXPECT_TRUE(http.sent.empty());
    loop.advance(1s);
    ASSERT_EQ(http.sent.size(), 1u);
    http.answer(200, feedWith("0.1.0"));
    EXPECT_EQ(sheets.presented, 0);
    loop.advance(24h - 1s);
    EXPECT_EQ(http.sent.size(), 1u);
    loop.advance(1s);
    ASSERT_EQ(http.sent.size(), 2u);
    http.answer(200, feedWith("1.0"));
    EXPECT_TRUE(dialog());
}

TEST_F(FeedUpdaterTest, WithAutomaticChecksOffOnlyAskedChecksReadTheFeed) {
    make(UpdateSource::feed, false);
    updater->startAutomaticChecks();
    updater->checkInBackground();
    loop.advance(48h);
    EXPECT_TRUE(http.sent.empty());
    updater->checkForUpdates();
    EXPECT_EQ(http.sent.size(), 1u);
}

TEST_F(FeedUpdaterTest, ARefusedDownloadPageIsNamedForTheUser) {
    desktop.refuseOpening = true;
    updater->checkForUpdates();
    http.answer(200, feedWith("0.2.0"));
    sheets.press(*window, 0);
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->message, "No default browser");
    EXPECT_NE(dialog()->informativeText.find("https://vantu.example/download/linux"), std::string::npos);
    EXPECT_EQ(dialog()->buttons, (std::vector<std::string>{"Copy Address", "Cancel"}));
    sheets.press(*window, 0);
    EXPECT_EQ(desktop.copiedText, "https://vantu.example/download/linux");
}

TEST_F(FeedUpdaterTest, PackageManagedCopiesSaySoAndNeverReadTheFeed) {
    make(UpdateSource::packageManager);
    updater->startAutomaticChecks();
    updater->checkInBackground();
    loop.advance(48h);
    EXPECT_EQ(sheets.presented, 0);
    updater->checkForUpdates();
    EXPECT_TRUE(http.sent.empty());
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->message, "Updates come from your package manager");
    EXPECT_EQ(dialog()->informativeText,
              "This copy of Vantu was installed by your system’s package manager, which also brings its updates. "
              "Use your system’s software updates to get a newer version.");
}

TEST_F(FeedUpdaterTest, AnswersAfterTheUpdaterIsGoneDoNothing) {
    updater->startAutomaticChecks();
    updater->checkForUpdates();
    updater.reset();
    EXPECT_EQ(loop.pendingTimers(), 0u);
    http.answer(200, feedWith("0.2.0"));
    EXPECT_EQ(sheets.presented, 0);
}

TEST_F(FeedUpdaterTest, AFeedPastItsLimitIsNeverReadWholeAndIsUnreadable) {
    updater->checkForUpdates();
    ASSERT_EQ(http.sent.size(), 1u);
    // The client is told where to stop, which is where the feed's reader refuses anyway.
    EXPECT_EQ(http.sent[0].maxResponseBytes, UpdateFeed::largestFeed);
    // A feed at the limit exactly is read.
    const std::string feed = feedWith("0.2.0");
    http.answer(200, feed + std::string(UpdateFeed::largestFeed - feed.size(), ' '));
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->message, "A new version of Vantu is available");
    sheets.press(*window, 1);

    // The client stopping past it reads as any unreadable feed does.
    updater->checkForUpdates();
    http.answer(common::URLError::answerTooLarge());
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->message, "Vantu couldn’t check for updates");
    EXPECT_EQ(dialog()->informativeText, "The update information could not be read. Try again later.");
    sheets.press(*window, 0);

    // And a silent check says nothing of it.
    updater->checkInBackground();
    http.answer(common::URLError::answerTooLarge());
    EXPECT_FALSE(dialog());
    EXPECT_FALSE(updater->checking());
}

}  // namespace
}  // namespace vantu::update
