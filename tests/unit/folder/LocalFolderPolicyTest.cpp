#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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
        {"not UTF-8", {{"kind", kind}, {"action", "st\xff" "atus"}}, std::nullopt},
        {"array", json::array({kind, "status"}), std::nullopt},
        {"text", json("status"), std::nullopt},
        {"null", json(nullptr), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LocalFolderPolicy::action(c.body), c.action);
    }
}

}  // namespace
}  // namespace vantu::folder
