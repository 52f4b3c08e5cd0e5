/*
 * Checks how a download begun by a page is named, recorded, saved, reported and revealed. Naming
 * and the limit of fifty records are tested on DownloadRecords alone. The other tests start a
 * FakeDownload on the selected page and move it on in a fixed order: decide() asks for a
 * destination, pendingSave answers the save dialog, and onFinished or onFailed reports the end.
 * The controller's records supply the menu rows, while the status line tells the outcome.
 */
#include "BrowserFixture.h"

namespace vantu::browser::test {
namespace {

// The suggested name may hold a path, and only its last component is offered, so
// "../../.ssh/authorized_keys" cannot steer the save dialog to another folder. Trailing slashes
// are skipped, which makes "folder/" into "folder", while "/" alone stays as it is. A byte that is
// not valid UTF-8 becomes U+FFFD.
TEST(DownloadRecordRules, OfferOnlyTheLastPathComponent) {
    struct Case {
        std::string suggested;
        std::string name;
    } cases[] = {
        {"archive.zip", "archive.zip"},
        {"../../.ssh/authorized_keys", "authorized_keys"},
        {"/etc/passwd", "passwd"},
        {"folder/", "folder"},
        {"a//b.txt", "b.txt"},
        {"/", "/"},
        {"", ""},
        {"nice name.bin", "nice name.bin"},
        {std::string("bad\xFFname.txt"), "bad\xEF\xBF\xBDname.txt"},
        {"r\xC3\xA9sum\xC3\xA9.pdf", "r\xC3\xA9sum\xC3\xA9.pdf"},
    };
    for (const auto& c : cases) EXPECT_EQ(DownloadRecords::displayName(c.suggested), c.name) << c.suggested;
}

TEST(DownloadRecordRules, KeepAtMostFiftyDroppingTheOldest) {
    std::vector<DownloadRecord> records;
    // Ids 1 to 51 are appended in order. The last one exceeds the limit and pushes out id 1,
    // leaving 2 at the front and 51 at the back.
    for (std::uint64_t id = 1; id <= 51; ++id)
        DownloadRecords::append(records, {id, "f" + std::to_string(id), std::nullopt, DownloadRecord::saved, {}});
    ASSERT_EQ(records.size(), 50u);
    EXPECT_EQ(records.front().id, 2u);
    EXPECT_EQ(records.back().id, 51u);
    // A dropped id gives a null pointer, so a caller holding an old id has to check the result
    // before using it.
    EXPECT_EQ(DownloadRecords::find(records, 1), nullptr);
    EXPECT_EQ(DownloadRecords::menuTitle(records.back()), "f51 \u00B7 Saved");
}

class DownloadsTest : public BrowserTest {
protected:
    // Only announces the download to the page; the test calls decide() itself when the destination
    // is to be asked for.
    std::shared_ptr<FakeDownload> start(const std::string& suggested = "archive.zip") {
        auto download = std::make_shared<FakeDownload>();
        download->suggested = suggested;
        selectedPage().downloadStarted(download);
        started.push_back(download);
        return download;
    }
    // Keeps every download alive and in starting order, so a test can report on an early one after
    // many others have followed.
    std::vector<std::shared_ptr<FakeDownload>> started;
};

TEST_F(DownloadsTest, ASavedDownloadIsRecordedReportedAndRevealed) {
    open();
    auto download = start("reports/q3 summary.pdf");
    download->decide();
    ASSERT_EQ(desktop.saveRequests.size(), 1u);
    EXPECT_EQ(desktop.saveRequests[0].proposedName, "q3 summary.pdf");
    EXPECT_TRUE(desktop.saveRequests[0].canCreateDirectories);
    EXPECT_EQ(desktop.saveRequests[0].folder, std::optional<std::string>("/home/user/Downloads"));
    ASSERT_EQ(controller->downloads().size(), 1u);
    // The record exists as soon as the dialog opens, before there is a location, while the engine
    // is still waiting for its destination.
    EXPECT_EQ(controller->downloads()[0].status, "Choose destination");
    EXPECT_FALSE(download->completed);

    // One answer does three things: it gives the engine the path, moves the record to Downloading
    // and stores the location.
    desktop.pendingSave(std::string("/home/u/Downloads/q3.pdf"));
    EXPECT_TRUE(download->completed);
    EXPECT_EQ(download->destination, std::optional<std::string>("/home/u/Downloads/q3.pdf"));
    EXPECT_EQ(controller->downloads()[0].status, "Downloading");
    EXPECT_EQ(controller->downloads()[0].location, std::optional<std::string>("/home/u/Downloads/q3.pdf"));

    controller->showDownloads();
    ASSERT_EQ(chrome->lastMenu.size(), 1u);
    EXPECT_EQ(chrome->lastMenu[0].title, "q3 summary.pdf \u00B7 Downloading");
    // The file is not complete yet, so the row is shown without an action; it gets one once the
    // download is saved.
    EXPECT_FALSE(chrome->lastMenu[0].action);

    download->onFinished("/home/u/Downloads/q3.pdf");
    EXPECT_EQ(controller->downloads()[0].status, "Saved");
    EXPECT_EQ(chrome->statusText, "Download saved. Open Downloads to show it in the file manager.");
    controller->showDownloads();
    EXPECT_EQ(chrome->menuAnchor, platform::MenuAnchor::downloads);
    ASSERT_TRUE(chrome->lastMenu[0].action);
    chrome->lastMenu[0].action();
    EXPECT_EQ(desktop.revealed, std::vector<std::string>{"/home/u/Downloads/q3.pdf"});
}

TEST_F(DownloadsTest, TheSaveDialogOpensInTheDownloadFolderElseAtHome) {
    open();
    const std::optional<std::string> home = "/home/user";
    const struct {
        std::optional<std::string> downloads, home, expected;
    } cases[] = {
        {"/home/user/Fetched", home, "/home/user/Fetched"},
        {std::nullopt, home, home},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    // The download folder is tried first, then home, and with neither the dialog gets no folder at
    // all. The requests add up over the loop, hence back() for the latest.
    for (const auto& c : cases) {
        desktop.downloadsFolder = c.downloads;
        desktop.homeFolder = c.home;
        start("a.zip")->decide();
        EXPECT_EQ(desktop.saveRequests.back().folder, c.expected);
        // Closes this dialog before the next case opens its own.
        desktop.pendingSave(std::nullopt);
    }
}

TEST_F(DownloadsTest, RevealingWithoutAFileManagerSaysWhereTheFileIs) {
    open();
    auto download = start("q3.pdf");
    download->decide();
    desktop.pendingSave(std::string("/home/u/Downloads/q3.pdf"));
    download->onFinished("/home/u/Downloads/q3.pdf");
    desktop.noFileManager = true;
    controller->revealDownload(0);
    // The attempt is recorded even though no file manager opened, which is why the count at the
    // end is three.
    EXPECT_EQ(desktop.revealed, std::vector<std::string>{"/home/u/Downloads/q3.pdf"});
    EXPECT_EQ(chrome->statusText,
              "No file manager could be opened; the download is saved at /home/u/Downloads/q3.pdf.");
    // A file manager that shows it takes that word back, and leaves any other alone.
    desktop.noFileManager = false;
    controller->revealDownload(0);
    EXPECT_EQ(chrome->statusText, "");
    // Replaces the status with unrelated text, so that the next successful reveal shows that it
    // clears only its own earlier message.
    controller->setStatus("Bookmark removed.");
    controller->revealDownload(0);
    EXPECT_EQ(chrome->statusText, "Bookmark removed.");
    EXPECT_EQ(desktop.revealed.size(), 3u);
}

TEST_F(DownloadsTest, CancellingTheSaveDialogCancelsQuietly) {
    open();
    auto download = start();
    download->decide();
    desktop.pendingSave(std::nullopt);
    EXPECT_TRUE(download->completed);
    // Completing without a destination is how the engine is told to cancel; it must still be
    // completed, or it would go on waiting.
    EXPECT_FALSE(download->destination);
    EXPECT_EQ(controller->downloads()[0].status, "Canceled");
    EXPECT_FALSE(controller->downloads()[0].location);
    chrome->statusText = "before";
    // The engine then reports the cancellation it was asked for.
    download->onFailed({common::ErrorKind::webEngine, 400, "Download was cancelled by the user."});
    // The error's kind is webEngine, not cancelled, so the kind alone does not mark it as a
    // cancellation. The record must still not turn into Failed.
    EXPECT_EQ(controller->downloads()[0].status, "Canceled");
    EXPECT_EQ(chrome->statusText, "before");
}

TEST_F(DownloadsTest, AFailedDownloadSaysWhy) {
    open();
    auto download = start();
    download->decide();
    desktop.pendingSave(std::string("/tmp/archive.zip"));
    download->onFailed({common::ErrorKind::webEngine, 2, "The connection was reset."});
    EXPECT_EQ(controller->downloads()[0].status, "Failed");
    EXPECT_EQ(chrome->statusText, "Download failed: The connection was reset.");
    controller->showDownloads();
    // A destination was chosen, but the file never arrived in full, so the row offers nothing to
    // reveal.
    EXPECT_FALSE(chrome->lastMenu[0].action);
}

TEST_F(DownloadsTest, WithoutAWindowTheDownloadIsCancelledWithoutARecord) {
    open();
    chrome->host = nullptr;
    auto download = start();
    download->decide();
    EXPECT_TRUE(download->completed);
    EXPECT_FALSE(download->destination);
    EXPECT_TRUE(controller->downloads().empty());
    EXPECT_TRUE(desktop.saveRequests.empty());
    chrome->statusText = "before";
    // There is no record here that could say the download was cancelled, and the engine's report
    // must be kept off the status line all the same.
    download->onFailed({common::ErrorKind::webEngine, 400, "Download was cancelled by the user."});
    EXPECT_EQ(chrome->statusText, "before");
}

TEST_F(DownloadsTest, TheMenuListsTheLatestFiftyAndOnlySavedOnesCanBeChosen) {
    open();
    // Shows the same list as showDownloads(), but anchored at the all-tabs button. With no records
    // it still has one row, a notice that cannot be chosen.
    controller->downloadsMenu();
    EXPECT_EQ(chrome->menuAnchor, platform::MenuAnchor::allTabs);
    ASSERT_EQ(chrome->lastMenu.size(), 1u);
    EXPECT_EQ(chrome->lastMenu[0].title, "No downloads this session");
    EXPECT_FALSE(chrome->lastMenu[0].action);

    // Even numbers finish and odd ones stay at Downloading. The record for file1 goes when file51
    // is added, so the menu runs from file2, saved, to file51, and its second row is file3,
    // without an action.
    for (int i = 1; i <= 51; ++i) {
        auto download = start("file" + std::to_string(i) + ".txt");
        download->decide();
        desktop.pendingSave("/tmp/file" + std::to_string(i) + ".txt");
        if (i % 2 == 0) download->onFinished("/tmp/file" + std::to_string(i) + ".txt");
    }
    controller->showDownloads();
    ASSERT_EQ(chrome->lastMenu.size(), 50u);
    EXPECT_EQ(chrome->lastMenu.front().title, "file2.txt \u00B7 Saved");
    EXPECT_EQ(chrome->lastMenu.back().title, "file51.txt \u00B7 Downloading");
    EXPECT_TRUE(chrome->lastMenu.front().action);
    EXPECT_FALSE(chrome->lastMenu[1].action);

    // A download whose record was dropped still reports in the status line.
    started[0]->onFinished("/tmp/file1.txt");
    EXPECT_EQ(chrome->statusText, "Download saved. Open Downloads to show it in the file manager.");
    EXPECT_EQ(controller->downloads().front().status, "Saved");  // file2, unchanged

    chrome->lastMenu.front().action();
    EXPECT_EQ(desktop.revealed, std::vector<std::string>{"/tmp/file2.txt"});
    // With fifty records the valid positions are 0 to 49. One past the end and a negative one are
    // both ignored, so revealed keeps its single entry.
    controller->revealDownload(50);
    controller->revealDownload(-1);
    EXPECT_EQ(desktop.revealed.size(), 1u);
}

TEST_F(DownloadsTest, TheDestinationIsCompletedEvenWhenTheControllerIsGone) {
    open();
    auto download = start();
    download->decide();
    // The controller goes away while the save dialog is still open. The dialog's callback outlives
    // it, so it must pass the chosen path to the download without relying on the controller.
    controller.reset();
    desktop.pendingSave(std::string("/tmp/archive.zip"));
    EXPECT_TRUE(download->completed);
    EXPECT_EQ(download->destination, std::optional<std::string>("/tmp/archive.zip"));
}

}  // namespace
}  // namespace vantu::browser::test
