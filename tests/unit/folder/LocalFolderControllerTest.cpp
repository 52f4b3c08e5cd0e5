/*
 * Drives a LocalFolderController through fakes and compares the JSON status it reports. An action
 * goes in through perform with a callback that says whether the page is still allowed; reports
 * come back through changed, and the chosen folder is kept as text under one settings key, with
 * its path and file identity. Choosing finishes only when the chooser answers, which may be after
 * the page has left, the chooser was cancelled or the controller is gone. Opening the folder also
 * depends on a person's recent input and on the fake loop's clock, so those tests must supply
 * both.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fakes/FakeDesktop.h"
#include "fakes/FakeFileSystem.h"
#include "fakes/FakeFolderChooser.h"
#include "fakes/FakeMainLoop.h"
#include "fakes/FakeSettingsStore.h"
#include "fakes/FakeSheetPresenter.h"
#include "fakes/FakeWindow.h"
#include "folder/FolderBookmark.h"
#include "folder/LocalFolderController.h"

namespace vantu::folder {
namespace {

using nlohmann::json;

// Spelled out here rather than taken from the controller: a changed key would orphan the folders
// people have already remembered, and these tests would fail.
constexpr const char* key = "lumaformLocalReferenceFolder";
constexpr const char* unusableNote = "The saved folder is unavailable. Choose it again or forget it.";
constexpr const char* finishNote = "Finish the open dialog first.";
constexpr const char* rememberedNote = "Folder remembered on this computer. Agent access remains off.";
constexpr const char* notRememberedNote = "This folder could not be remembered. Choose an accessible ordinary folder.";

// Reports are compared as whole objects, so an extra or missing member fails too. An ordinary
// report carries no "unavailable" member.
json report(bool selected, const std::string& name, const std::string& note, bool busy = false) {
    return {{"available", true}, {"selected", selected}, {"name", name}, {"note", note}, {"busy", busy}};
}

// The report for a stored reference that cannot be used. It looks like nothing selected, with no
// name, and "unavailable" is what sets it apart.
json unusable(bool busy = false) {
    return {{"available", true},    {"selected", false}, {"name", ""},
            {"note", unusableNote}, {"busy", busy},      {"unavailable", true}};
}

class LocalFolderControllerTest : public ::testing::Test {
protected:
    LocalFolderControllerTest() {
        // Two plain folders to choose from, then a file and two application folders that a later
        // test expects to be refused.
        files.addFolder("/home/ada");
        files.addFolder("/home/ada/References");
        files.addFolder("/home/ada/Moodboards");
        files.addFile("/home/ada/notes.txt");
        files.addFolder("/home/ada/Tool.app");
        files.addFolder("/home/ada/Tool.AppDir");
        files.addFile("/home/ada/Tool.AppDir/AppRun", true);
        controller->changed = [this](const json& status) { reports.push_back(status); };
    }

    void perform(LocalFolderAction action) {
        // The callback reads allowed at the moment the controller asks, not when the action is
        // sent. A test can therefore withdraw permission while a chooser is open.
        controller->perform(action, window, [this] { return allowed; });
    }
    // Chooses `path` through the chooser and forgets the reports so far.
    void remember(const std::string& path) {
        // Each use opens one chooser, so tests that count chooser.shown afterwards start from 1.
        perform(LocalFolderAction::choose);
        chooser.answer(path);
        ASSERT_EQ(reports.back()["note"], rememberedNote);
        reports.clear();
    }
    // Empty both when nothing is stored and when the text cannot be read. Tests that only need to
    // know whether a reference exists look at settings.text instead.
    std::optional<FolderBookmark> stored() const {
        auto text = settings.text(key);
        return text ? FolderBookmark::read(*text) : std::nullopt;
    }

    fakes::FakeSettingsStore settings;
    fakes::FakeFileSystem files;
    fakes::FakeFolderChooser chooser;
    fakes::FakeDesktop desktop;
    fakes::FakeSheetPresenter sheets;
    fakes::FakeMainLoop loop;
    fakes::FakeWindow window;
    // Members are initialised in the order they are declared, so the controller has to come after
    // the fakes it is created from.
    std::shared_ptr<LocalFolderController> controller =
        LocalFolderController::create({settings, files, chooser, desktop, sheets, loop});
    std::vector<json> reports;
    bool allowed = true;
};

TEST_F(LocalFolderControllerTest, StatusWithNothingRemembered) {
    perform(LocalFolderAction::status);
    EXPECT_EQ(reports, std::vector<json>{report(false, "", "")});
}

TEST_F(LocalFolderControllerTest, ChoosingRemembersTheFolderWhileTheChooserShowsBusy) {
    perform(LocalFolderAction::choose);
    ASSERT_EQ(chooser.shown.size(), 1u);
    const auto& shown = chooser.shown[0];
    EXPECT_EQ(shown.parent, &window);
    EXPECT_EQ(shown.options.title, "Choose a local reference folder");
    EXPECT_EQ(shown.options.message,
              "Vantu remembers this folder so that you can open it in the file manager. It does not scan, "
              "upload, execute or grant Agent access to its files. Saved projects remain in your private "
              "workspace.");
    EXPECT_EQ(shown.options.acceptLabel, "Choose folder");
    EXPECT_EQ(shown.options.startingFolder, std::nullopt);
    // The busy report comes as soon as the chooser opens, before any answer, and is the only one
    // so far.
    EXPECT_EQ(reports, std::vector<json>{report(false, "", "", true)});

    chooser.answer("/home/ada/References");
    EXPECT_EQ(reports.back(), report(true, "References", rememberedNote));
    // The identity is stored beside the path. It lets a later check tell this folder from another
    // one found at the same path.
    EXPECT_EQ(stored(), (FolderBookmark{"/home/ada/References", files.identityOf("/home/ada/References")}));
    EXPECT_TRUE(stored()->identity.createdMicroseconds);

    // The next chooser starts at the remembered folder.
    perform(LocalFolderAction::choose);
    EXPECT_EQ(chooser.shown.back().options.startingFolder, "/home/ada/References");
}

TEST_F(LocalFolderControllerTest, ASymbolicLinkToAFolderRemembersTheTarget) {
    files.links["/home/ada/Desktop-refs"] = "/home/ada/References";
    remember("/home/ada/Desktop-refs");
    // The stored path is the resolved one, so the reference no longer depends on the link it was
    // chosen through.
    EXPECT_EQ(stored()->path, "/home/ada/References");
}

TEST_F(LocalFolderControllerTest, WhatIsNoOrdinaryFolderIsRefusedAndTheEarlierFolderKept) {
    files.links["/home/ada/link-to-notes"] = "/home/ada/notes.txt";
    // A link is judged by what it leads to, so one that ends at a file is refused like the file
    // itself. The relative path is refused although its last part names a folder that exists under
    // /home/ada.
    for (const char* path : {"/home/ada/notes.txt", "/home/ada/Tool.app", "/home/ada/Tool.AppDir",
                             "/home/ada/link-to-notes", "/home/ada/missing", "relative/References"}) {
        SCOPED_TRACE(path);
        remember("/home/ada/References");
        perform(LocalFolderAction::choose);
        chooser.answer(path);
        // The refusal is told in the note alone; the report still names the earlier folder as
        // selected.
        EXPECT_EQ(reports.back(), report(true, "References", notRememberedNote));
        EXPECT_EQ(stored()->path, "/home/ada/References");
    }
}

TEST_F(LocalFolderControllerTest, CancellingTheChooserKeepsWhatWasRemembered) {
    remember("/home/ada/References");
    perform(LocalFolderAction::choose);
    // No path in the answer means that the person cancelled.
    chooser.answer(std::nullopt);
    EXPECT_EQ(reports.back(), report(true, "References", "Folder selection cancelled."));
    EXPECT_EQ(stored()->path, "/home/ada/References");
}

TEST_F(LocalFolderControllerTest, WhileTheChooserIsOpenOnlyStatusIsAnswered) {
    remember("/home/ada/References");
    perform(LocalFolderAction::choose);
    reports.clear();
    // A refused action is still answered, with the note and busy set, so the page is not left
    // waiting. The report also shows that the remembered folder is untouched.
    for (auto action : {LocalFolderAction::choose, LocalFolderAction::reveal, LocalFolderAction::forget}) {
        perform(action);
        EXPECT_EQ(reports.back(), report(true, "References", finishNote, true));
    }
    perform(LocalFolderAction::status);
    EXPECT_EQ(reports.back(), report(true, "References", "", true));
    // The first chooser is still the one open, and still answers.
    EXPECT_EQ(chooser.shown.size(), 2u);
    EXPECT_TRUE(settings.text(key));
    EXPECT_TRUE(desktop.opened.empty());
    chooser.answer("/home/ada/Moodboards");
    EXPECT_EQ(reports.back(), report(true, "Moodboards", rememberedNote));
}

TEST_F(LocalFolderControllerTest, AnotherSheetOnTheWindowHoldsEveryActionButStatus) {
    remember("/home/ada/References");
    sheets.present(window, platform::Alert{"Open this address in Browser?", "", {"Open address", "Cancel"}, {}},
                   [](platform::AlertResponse) {});
    for (auto action : {LocalFolderAction::choose, LocalFolderAction::reveal, LocalFolderAction::forget}) {
        perform(action);
        // Unlike the test above, busy stays false: it stands for the controller's own chooser, not
        // for a sheet put up by something else.
        EXPECT_EQ(reports.back(), report(true, "References", finishNote));
    }
    EXPECT_EQ(chooser.shown.size(), 1u);
    EXPECT_TRUE(settings.text(key));
}

TEST_F(LocalFolderControllerTest, RevealOpensTheFolderInTheFileManager) {
    // With nothing remembered the reveal is answered with a hint, even though no input of a person
    // came before it.
    perform(LocalFolderAction::reveal);
    EXPECT_EQ(reports.back(), report(false, "", "Choose a folder first."));

    files.addFolder("/home/ada/Film stills #1");
    remember("/home/ada/Film stills #1");
    controller->personInput();
    perform(LocalFolderAction::reveal);
    // The path goes out as a file address, so the space becomes %20 and the # becomes %23. Left as
    // it is, the # would start a fragment and cut the folder's name short.
    EXPECT_EQ(desktop.opened, std::vector<std::string>{"file:///home/ada/Film%20stills%20%231"});
    EXPECT_EQ(reports.back(), report(true, "Film stills #1", "Folder opened in the file manager."));

    desktop.refuseOpening = true;
    // Both the interval and a new input are needed for this reveal to reach the desktop at all.
    // Without them it would be answered with an empty note instead of the failure.
    loop.advance(LocalFolderController::revealInterval);
    controller->personInput();
    perform(LocalFolderAction::reveal);
    EXPECT_EQ(reports.back(),
              report(true, "Film stills #1", "The file manager could not open this folder. Choose it again."));
}

TEST_F(LocalFolderControllerTest, APageOpensTheFileManagerAtMostOnceASecond) {
    remember("/home/ada/References");
    controller->personInput();
    perform(LocalFolderAction::reveal);
    // One tick short of the interval, the second reveal opens nothing and reports an empty note.
    // One more tick makes the interval exactly full, and the third opens.
    loop.advance(LocalFolderController::revealInterval - platform::Duration(1));
    controller->personInput();
    perform(LocalFolderAction::reveal);
    EXPECT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(reports.back(), report(true, "References", ""));
    loop.advance(platform::Duration(1));
    // No new input comes before this reveal. The one given before the reveal that came too early
    // was not spent by it and still counts here.
    perform(LocalFolderAction::reveal);
    EXPECT_EQ(desktop.opened.size(), 2u);
    EXPECT_EQ(reports.back(), report(true, "References", "Folder opened in the file manager."));
}

// A page asking again and again, with no click, opens nothing: each opening answers one recent
// input of a person in the workspace.
TEST_F(LocalFolderControllerTest, EachRevealAnswersOnePersonsRecentInput) {
    remember("/home/ada/References");
    // inputs arrive first, then the time in before passes, then the reveal is asked for; before is
    // thus the age of the input at that moment.
    struct Step {
        const char* name;
        int inputs;
        platform::Duration before;
        bool opens;
    };
    // An input works as a flag and not as a count: two of them allow one opening. The limit is
    // inclusive, so an input aged exactly revealInputWindow still opens and one a tick older does
    // not.
    const Step steps[] = {
        {"no input at all", 0, platform::Duration(0), false},
        {"an input just now", 1, platform::Duration(0), true},
        {"asked again without one", 0, LocalFolderController::revealInterval, false},
        {"and again, much later", 0, 10 * LocalFolderController::revealInterval, false},
        {"two inputs answer one reveal", 2, platform::Duration(0), true},
        {"the second input is spent with the first", 0, LocalFolderController::revealInterval, false},
        {"an input too long ago", 1, LocalFolderController::revealInputWindow + platform::Duration(1), false},
        {"an input as old as the window allows", 1, LocalFolderController::revealInputWindow, true},
    };
    std::size_t opened = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        reports.clear();
        // The interval passes before every step, so a reveal that opens nothing is held back for
        // want of an input and not by the limit of the test above.
        loop.advance(LocalFolderController::revealInterval);
        for (int i = 0; i < step.inputs; ++i) controller->personInput();
        loop.advance(step.before);
        perform(LocalFolderAction::reveal);
        // Counts the openings expected so far, since desktop.opened is not cleared between steps.
        // Three of the eight steps open, so it ends at 3.
        if (step.opens) ++opened;
        EXPECT_EQ(desktop.opened.size(), opened);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports.back(), report(true, "References", step.opens ? "Folder opened in the file manager." : ""));
    }
}

TEST_F(LocalFolderControllerTest, RevealIsDroppedWhenThePageLeavesMeanwhile) {
    remember("/home/ada/References");
    int asked = 0;
    // Says yes to the first question and no to the second, as if the page had left in between. The
    // reveal asks once on entry and once more before it finishes, and after the second answer not
    // even a report goes out.
    controller->perform(LocalFolderAction::reveal, window, [&asked] { return ++asked == 1; });
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(desktop.opened.empty());
    EXPECT_TRUE(reports.empty());
}

TEST_F(LocalFolderControllerTest, ForgetRemovesOnlyTheReference) {
    remember("/home/ada/References");
    // A copy of the whole file tree, to show afterwards that forgetting touched no file in it.
    const auto entries = files.entries;
    perform(LocalFolderAction::forget);
    EXPECT_EQ(reports.back(), report(false, "", "Folder access forgotten. Files were not deleted."));
    EXPECT_FALSE(settings.text(key));
    EXPECT_EQ(files.entries, entries);
}

TEST_F(LocalFolderControllerTest, AFolderDeletedOrReplacedIsUnusableUntilForgotten) {
    struct Case {
        const char* name;
        std::function<void(fakes::FakeFileSystem&)> change;
    };
    const std::vector<Case> cases = {
        {"deleted", [](auto& fs) { fs.entries.erase("/home/ada/References"); }},
        {"replaced by another folder", [](auto& fs) { fs.addFolder("/home/ada/References"); }},
        {"recreated on the inode it had",
         [](auto& fs) {
             auto& identity = fs.entries.at("/home/ada/References").identity;
             // Device and inode stay the same and only the creation time moves, by one
             // microsecond. File systems reuse inode numbers, so without the time a new folder
             // could pass for the remembered one.
             identity.createdMicroseconds = *identity.createdMicroseconds + 1;
         }},
        {"replaced by a file", [](auto& fs) { fs.addFile("/home/ada/References"); }},
        {"replaced by a link elsewhere",
         [](auto& fs) {
             fs.entries.erase("/home/ada/References");
             // The old path still leads to an ordinary folder, but that folder has the identity of
             // Moodboards, so the reference does not match it.
             fs.links["/home/ada/References"] = "/home/ada/Moodboards";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigned in place, because the controller was created with this very object and goes on
        // using it. Each case starts from an undamaged tree.
        files = fakes::FakeFileSystem();
        files.addFolder("/home/ada/References");
        files.addFolder("/home/ada/Moodboards");
        remember("/home/ada/References");
        c.change(files);

        perform(LocalFolderAction::status);
        EXPECT_EQ(reports.back(), unusable());
        // A reveal's own note gives way to the unusable-reference report.
        perform(LocalFolderAction::reveal);
        EXPECT_EQ(reports.back(), unusable());
        EXPECT_TRUE(desktop.opened.empty());
        // The reference is kept, never replaced, until the user acts.
        EXPECT_TRUE(settings.text(key));

        // An unusable reference can still be forgotten, which also leaves the settings empty for
        // the next case.
        perform(LocalFolderAction::forget);
        EXPECT_EQ(reports.back(), report(false, "", "Folder access forgotten. Files were not deleted."));
        reports.clear();
    }
}

TEST_F(LocalFolderControllerTest, AReferenceThisApplicationDidNotWriteIsUnusable) {
    // Among these are a bare path that is no JSON, an object without device and inode, a path that
    // is not absolute and a negative device number. A text that is present but unreadable is
    // reported as unusable, not as nothing remembered, so that the person can forget it.
    for (const char* text :
         {"", "/home/ada/References", "{\"path\":\"/home/ada/References\"}",
          "{\"path\":\"home\",\"device\":1,\"inode\":2}", "{\"path\":\"/home/ada\",\"device\":-1,\"inode\":2}"}) {
        SCOPED_TRACE(text);
        settings.values[key] = text;
        perform(LocalFolderAction::status);
        EXPECT_EQ(reports.back(), unusable());
    }
}

TEST_F(LocalFolderControllerTest, AStaleReferenceIsRefreshedOnEveryResolution) {
    // The home folders moved to another disk, with a link where they were: the same folder
    // is now reached by another path.
    remember("/home/ada/References");
    const auto identity = files.identityOf("/home/ada/References");
    files.entries.erase("/home/ada/References");
    files.entries.erase("/home/ada");
    files.addFolder("/data/ada");
    // The same identity under the new path. The stored /home/ada/References now resolves through
    // the link to /data/ada/References, the identities agree, and the reference is rewritten with
    // the new path.
    files.entries["/data/ada/References"] = {platform::FileKind::directory, true, identity};
    files.links["/home/ada"] = "/data/ada";

    // The status is asked for with no listener set: the refresh must not depend on a report being
    // delivered.
    controller->changed = nullptr;
    controller->status("");
    EXPECT_EQ(stored(), (FolderBookmark{"/data/ada/References", identity}));
}

TEST_F(LocalFolderControllerTest, ACreationTimeKnownOnOneSideOnlyStillMatches) {
    const auto identity = files.identityOf("/home/ada/References");
    // Only device and inode are given, so the stored reference has no creation time. It is matched
    // on the two numbers it has.
    settings.values[key] = *FolderBookmark{"/home/ada/References", {identity.device, identity.inode}}.text();
    perform(LocalFolderAction::status);
    EXPECT_EQ(reports.back(), report(true, "References", ""));
    // The reference takes the creation time on, and from then on compares it.
    EXPECT_EQ(stored()->identity, identity);

    // Now the file system is the side without a creation time. The folder still matches, and the
    // time already stored must not be erased by the missing one.
    files.entries.at("/home/ada/References").identity.createdMicroseconds.reset();
    perform(LocalFolderAction::status);
    EXPECT_EQ(reports.back(), report(true, "References", ""));
    EXPECT_EQ(stored()->identity, identity);
}

TEST_F(LocalFolderControllerTest, NothingHappensForAPageThatIsNoLongerAllowed) {
    remember("/home/ada/References");
    allowed = false;
    for (auto action :
         {LocalFolderAction::status, LocalFolderAction::choose, LocalFolderAction::reveal, LocalFolderAction::forget})
        perform(action);
    // Not even a status is reported, and the single chooser counted below is the one remember
    // opened.
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(chooser.shown.size(), 1u);
    EXPECT_TRUE(desktop.opened.empty());
    EXPECT_TRUE(settings.text(key));
}

TEST_F(LocalFolderControllerTest, AChooserAnsweredAfterThePageLeftIsIgnored) {
    perform(LocalFolderAction::choose);
    reports.clear();
    // Permission is asked for again when the chooser answers. The answer is then dropped without a
    // report, but the chooser still counts as finished, so busy does not stay set.
    allowed = false;
    chooser.answer("/home/ada/References");
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(settings.text(key));
    EXPECT_FALSE(controller->busy());
}

TEST_F(LocalFolderControllerTest, CancelClosesTheChooserWithoutAReport) {
    controller->cancel();
    // With no chooser open, cancel must not ask for one to be closed.
    EXPECT_EQ(chooser.closes, 0);

    perform(LocalFolderAction::choose);
    // Copied before the cancel, so that the answer can still be delivered after it.
    auto late = chooser.pending;
    reports.clear();
    controller->cancel();
    EXPECT_EQ(chooser.closes, 1);
    EXPECT_FALSE(controller->busy());
    // An answer the chooser had already on its way finds its chooser no longer current.
    late("/home/ada/References");
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(settings.text(key));

    // The cancelled chooser blocks nothing: another can be opened straight away.
    perform(LocalFolderAction::choose);
    EXPECT_EQ(chooser.shown.size(), 2u);
}

TEST_F(LocalFolderControllerTest, AChooserAnsweredAfterTheControllerIsGoneDoesNothing) {
    perform(LocalFolderAction::choose);
    auto late = chooser.pending;
    // Drops the fixture's reference while the chooser still holds the answer callback. That
    // callback must neither keep the controller working nor touch it once it is gone.
    controller.reset();
    late("/home/ada/References");
    EXPECT_FALSE(settings.text(key));
}

}  // namespace
}  // namespace vantu::folder
