#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fakes/FakeFileSystem.h"
#include "folder/LocalFolder.h"

namespace vantu::folder {
namespace {

using nlohmann::json;

TEST(LocalFolderPolicyTest, ActionOfAPageMessage) {
    struct Case {
        const char* name;
        json body;
        std::optional<LocalFolderAction> action;
    };
    const std::string kind = "settings-local-folder";
    const std::vector<Case> cases = {
        {"status", {{"kind", kind}, {"action", "status"}}, LocalFolderAction::status},
        {"choose", {{"kind", kind}, {"action", "choose"}}, LocalFolderAction::choose},
        {"reveal", {{"kind", kind}, {"action", "reveal"}}, LocalFolderAction::reveal},
        {"forget", {{"kind", kind}, {"action", "forget"}}, LocalFolderAction::forget},
        {"third key", {{"kind", kind}, {"action", "status"}, {"extra", nullptr}}, std::nullopt},
        {"no action", {{"kind", kind}}, std::nullopt},
        {"action key misspelled", {{"kind", kind}, {"actions", "status"}}, std::nullopt},
        {"unknown action", {{"kind", kind}, {"action", "delete"}}, std::nullopt},
        {"action in capitals", {{"kind", kind}, {"action", "Status"}}, std::nullopt},
        {"action with a blank", {{"kind", kind}, {"action", "status "}}, std::nullopt},
        {"action as number", {{"kind", kind}, {"action", 1}}, std::nullopt},
        {"action as list", {{"kind", kind}, {"action", json::array({"status"})}}, std::nullopt},
        {"other kind", {{"kind", "settings-check-updates"}, {"action", "status"}}, std::nullopt},
        {"kind as number", {{"kind", 3}, {"action", "status"}}, std::nullopt},
        {"not UTF-8",
         {{"kind", kind},
          {"action",
           "st\xff"
           "atus"}},
         std::nullopt},
        {"array", json::array({kind, "status"}), std::nullopt},
        {"text", json("status"), std::nullopt},
        {"null", json(nullptr), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LocalFolderPolicy::action(c.body), c.action);
    }
}

TEST(LocalFolderPolicyTest, OnlyOrdinaryFoldersAreValid) {
    fakes::FakeFileSystem files;
    files.addFolder("/");
    files.addFolder("/home/ada/References");
    files.addFile("/home/ada/notes.txt");
    files.addFolder("/home/ada/Editor.app");
    files.addFolder("/home/ada/Editor.APP");
    files.addFolder("/home/ada/.app");
    files.addFolder("/home/ada/Player");
    files.addFile("/home/ada/Player/AppRun", true);
    files.addFolder("/home/ada/Scripts");
    files.addFile("/home/ada/Scripts/AppRun", false);
    files.addFolder("/home/ada/Launcher");
    files.addFile("/home/ada/Launcher/run", true);
    files.links["/home/ada/Launcher/AppRun"] = "/home/ada/Launcher/run";
    files.links["/home/ada/refs"] = "/home/ada/References";
    files.links["/home/ada/via"] = "/home/ada";
    files.links["/home/ada/loop"] = "/home/ada/loop";

    const common::Error refused{common::ErrorKind::folder, 1, "Choose an ordinary folder, rather than an app or file."};
    struct Case {
        const char* path;
        std::optional<std::string> folder;  // the validated path, or none
        std::optional<common::Error> error = std::nullopt;
    };
    const std::vector<Case> cases = {
        {"/home/ada/References", "/home/ada/References"},
        {"/", "/"},
        {"/home/ada/refs", "/home/ada/References"},
        {"/home/ada/via/refs", "/home/ada/References"},
        {"/home/ada/Scripts", "/home/ada/Scripts"},
        {"/home/ada/.app", "/home/ada/.app"},
        {"/home/ada/notes.txt", std::nullopt, refused},
        {"/home/ada/Editor.app", std::nullopt, refused},
        {"/home/ada/Editor.APP", std::nullopt, refused},
        {"/home/ada/Player", std::nullopt, refused},
        {"/home/ada/Launcher", std::nullopt, refused},
        {"/home/ada/missing", std::nullopt,
         common::Error{common::ErrorKind::system, ENOENT, "No such file or directory"}},
        {"/home/ada/loop", std::nullopt,
         common::Error{common::ErrorKind::system, ELOOP, "Too many levels of symbolic links"}},
        {"home/ada/References", std::nullopt, common::URLError::badURL()},
        {"", std::nullopt, common::URLError::badURL()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto result = LocalFolderPolicy::folder(c.path, files);
        if (c.folder) {
            ASSERT_TRUE(result);
            EXPECT_EQ(result.value().path, *c.folder);
            EXPECT_EQ(result.value().identity, files.identityOf(*c.folder));
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), *c.error);
        }
    }
}

TEST(LocalFolderPolicyTest, DisplayName) {
    const std::string a118(118, 'a'), a119(119, 'a'), a120(120, 'a');
    struct Case {
        const char* name;
        std::string path;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"plain", "/home/ada/References", "References"},
        {"trailing slash", "/home/ada/References/", "References"},
        {"root", "/", "/"},
        {"line feed", "/home/ada/Refs\nfor film", "Refsfor film"},
        {"tab, escape and delete",
         "/tmp/a\tb\x1b"
         "c\x7f"
         "d",
         "abcd"},
        {"C1 control", "/tmp/a\u0085b", "ab"},
        {"direction override", "/tmp/\u202Etxt.exe", "txt.exe"},
        {"130 single units", "/tmp/" + std::string(130, 'x'), std::string(120, 'x')},
        {"120 single units", "/tmp/" + a120, a120},
        {"a surrogate pair across the limit", "/tmp/" + a119 + "\U0001F3AC", a119},
        {"a surrogate pair at the limit", "/tmp/" + a118 + "\U0001F3AC", a118 + "\U0001F3AC"},
        {"a surrogate pair across the limit, more after it", "/tmp/" + a119 + "\U0001F3ACbc", a119},
        {"a surrogate pair just past the limit", "/tmp/" + a120 + "\U0001F3ACbc", a120},
        {"an accent across the limit", "/tmp/" + a119 + "e\u0301", a119},
        {"not UTF-8", "/tmp/caf\xe9", "caf\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LocalFolderPolicy::displayName(c.path), c.shown);
    }
}

}  // namespace
}  // namespace vantu::folder
