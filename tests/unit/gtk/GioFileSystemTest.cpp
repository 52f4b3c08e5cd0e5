#include "gtk/app/GioFileSystem.h"
#include "gtk/app/KeyFileSettingsStore.h"

#include <gtest/gtest.h>

#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fakes/FakeDesktop.h"
#include "fakes/FakeFolderChooser.h"
#include "fakes/FakeMainLoop.h"
#include "fakes/FakeSheetPresenter.h"
#include "fakes/FakeWindow.h"
#include "folder/LocalFolderController.h"

namespace vantu::gtkui {
namespace {

using nlohmann::json;

// A temporary tree of real folders, files and links, removed afterwards.
class TemporaryTree {
public:
    TemporaryTree() {
        char* made = g_dir_make_tmp("vantu-folder-XXXXXX", nullptr);
        // The tree's own path may pass through links (a linked /tmp); the tests compare
        // resolved paths.
        char* resolved = realpath(made, nullptr);
        root = resolved;
        free(resolved);
        g_free(made);
    }
    ~TemporaryTree() {
        for (auto it = made.rbegin(); it != made.rend(); ++it) g_remove(it->c_str());
        g_rmdir(root.c_str());
    }
    std::string folder(const std::string& name) {
        const std::string path = root + "/" + name;
        g_mkdir(path.c_str(), 0700);
        made.push_back(path);
        return path;
    }
    std::string file(const std::string& name, int mode = 0600) {
        const std::string path = root + "/" + name;
        g_file_set_contents(path.c_str(), "x", 1, nullptr);
        g_chmod(path.c_str(), mode);
        made.push_back(path);
        return path;
    }
    std::string link(const std::string& name, const std::string& target) {
        const std::string path = root + "/" + name;
        EXPECT_EQ(symlink(target.c_str(), path.c_str()), 0);
        made.push_back(path);
        return path;
    }
    // A path inside the tree that something else creates, removed with the tree.
    std::string track(const std::string& name) {
        made.push_back(root + "/" + name);
        return made.back();
    }
    void removeFolder(const std::string& path) {
        g_rmdir(path.c_str());
        std::erase(made, path);
    }

    std::string root;

private:
    std::vector<std::string> made;
};

platform::FileIdentity identityOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0);
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

TEST(GioFileSystemTest, FactsOfARealTree) {
    TemporaryTree tree;
    GioFileSystem files;
    const auto folder = tree.folder("References");
    const auto plain = tree.file("notes.txt");
    const auto tool = tree.file("tool", 0700);
    const auto link = tree.link("refs", folder);
    const auto dangling = tree.link("gone", tree.root + "/nothing");

    struct Case {
        std::string path;
        platform::FileKind kind;
        bool executable;
        std::string identityOf;
    };
    for (const auto& c : std::vector<Case>{{folder, platform::FileKind::directory, true, folder},
                                           {plain, platform::FileKind::regularFile, false, plain},
                                           {tool, platform::FileKind::regularFile, true, tool},
                                           {link, platform::FileKind::directory, true, folder}}) {
        SCOPED_TRACE(c.path);
        auto facts = files.facts(c.path);
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts.value().kind, c.kind);
        EXPECT_EQ(facts.value().executable, c.executable);
        EXPECT_EQ(facts.value().identity.device, identityOf(c.identityOf).device);
        EXPECT_EQ(facts.value().identity.inode, identityOf(c.identityOf).inode);
    }
    EXPECT_FALSE(files.facts(dangling));

    EXPECT_EQ(files.resolvedPath(link).value(), folder);
    EXPECT_EQ(files.resolvedPath(tree.root + "/./References/../refs").value(), folder);
    auto missing = files.resolvedPath(dangling);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, common::ErrorKind::system);
    EXPECT_EQ(missing.error().code, ENOENT);
}

// The controller over the real file system: what the user meets when choosing folders.
class RealFolderTest : public ::testing::Test {
protected:
    RealFolderTest() {
        controller->changed = [this](const json& status) { reports.push_back(status); };
    }
    json choose(const std::string& path) {
        controller->perform(folder::LocalFolderAction::choose, window, [] { return true; });
        chooser.answer(path);
        return reports.back();
    }
    json perform(folder::LocalFolderAction action) {
        controller->perform(action, window, [] { return true; });
        return reports.back();
    }

    TemporaryTree tree;
    GioFileSystem files;
    const std::string settingsPath = tree.track("settings.ini");
    KeyFileSettingsStore settings{settingsPath};
    fakes::FakeFolderChooser chooser;
    fakes::FakeDesktop desktop;
    fakes::FakeSheetPresenter sheets;
    fakes::FakeMainLoop loop;
    fakes::FakeWindow window;
    std::shared_ptr<folder::LocalFolderController> controller =
        folder::LocalFolderController::create({settings, files, chooser, desktop, sheets, loop});
    std::vector<json> reports;
};

TEST_F(RealFolderTest, ALinkToAFolderRemembersTheFolder) {
    const auto folder = tree.folder("Moodboards");
    const auto link = tree.link("boards", folder);
    EXPECT_EQ(choose(link)["name"], "Moodboards");
    controller->personInput();
    perform(folder::LocalFolderAction::reveal);
    EXPECT_EQ(desktop.opened, std::vector<std::string>{"file://" + folder});
}

TEST_F(RealFolderTest, AFileOrAnApplicationBundleIsRefusedAndTheEarlierFolderKept) {
    choose(tree.folder("References"));
    const auto bundle = tree.folder("Player");
    tree.file("Player/AppRun", 0700);
    for (const auto& path : {tree.file("notes.txt"), tree.folder("Editor.app"), bundle}) {
        SCOPED_TRACE(path);
        const auto status = choose(path);
        EXPECT_EQ(status["note"], "This folder could not be remembered. Choose an accessible ordinary folder.");
        EXPECT_EQ(status["name"], "References");
        EXPECT_EQ(status["selected"], true);
    }
}

TEST_F(RealFolderTest, ANameWithALineFeedIsShownWithoutItAndRememberedAcrossRestarts) {
    EXPECT_EQ(choose(tree.folder("Film\nstills"))["name"], "Filmstills");

    KeyFileSettingsStore reopened(settingsPath);
    auto later = folder::LocalFolderController::create({reopened, files, chooser, desktop, sheets, loop});
    json status;
    later->changed = [&status](const json& report) { status = report; };
    later->status("");
    EXPECT_EQ(status,
              (json{{"available", true}, {"selected", true}, {"name", "Filmstills"}, {"note", ""}, {"busy", false}}));
}

TEST_F(RealFolderTest, ADeletedFolderIsUnavailableUntilForgotten) {
    const auto folder = tree.folder("References");
    choose(folder);
    tree.removeFolder(folder);
    const auto status = perform(folder::LocalFolderAction::status);
    EXPECT_EQ(status, (json{{"available", true},
                            {"selected", false},
                            {"name", ""},
                            {"note", "The saved folder is unavailable. Choose it again or forget it."},
                            {"busy", false},
                            {"unavailable", true}}));
    // A new folder of the same name is another folder, even on the freed inode, where the file
    // system keeps creation times.
    tree.folder("References");
    if (files.facts(folder).value().identity.createdMicroseconds) {
        EXPECT_EQ(perform(folder::LocalFolderAction::status)["unavailable"], true);
    }

    const auto forgotten = perform(folder::LocalFolderAction::forget);
    EXPECT_EQ(forgotten, (json{{"available", true},
                               {"selected", false},
                               {"name", ""},
                               {"note", "Folder access forgotten. Files were not deleted."},
                               {"busy", false}}));
}

}  // namespace
}  // namespace vantu::gtkui
