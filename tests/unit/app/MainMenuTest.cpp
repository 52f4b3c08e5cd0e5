// The main menu as the command router installs it and keeps it.

#include "app/MainMenu.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "LaunchedApp.h"

namespace vantu::app {
namespace {

using platform::MenuBarItem;

// Searches depth first, testing an item before its children, and returns the first match, so a
// title used twice finds the earlier one. The pointer leads into the given list and is good only
// while that list stays unchanged. Null means no match.
const MenuBarItem* findItem(const std::vector<MenuBarItem>& items, const std::string& title) {
    for (const auto& item : items) {
        if (item.title == title) return &item;
        if (auto* inner = findItem(item.items, title)) return inner;
    }
    return nullptr;
}

// Looks items up by their visible title across the installed menus, so renaming a menu entry also
// means changing the tests that name it.
class MainMenuTest : public test::LaunchedApp {
protected:
    const MenuBarItem& item(const std::string& title) {
        for (const auto& menu : application.menu.menus)
            if (auto* found = findItem(menu.items, title)) return *found;
        // Throwing ends the test with the missing title in the message, and lets callers use the
        // reference without a null check.
        throw std::runtime_error("no item " + title);
    }
};

TEST_F(MainMenuTest, FiveMenusInstalledOnceAndShownInTheMainWindow) {
    // Counted after startup has finished, so an install repeated during launch would show up here.
    EXPECT_EQ(application.menu.installs, 1);
    std::vector<std::string> titles;
    for (const auto& menu : application.menu.menus) titles.push_back(menu.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Vantu", "File", "Edit", "View", "Window"}));
    EXPECT_EQ(application.menu.shownIn, application.windows.at(0).get());
    EXPECT_TRUE(application.menu.menus.back().listsWindows);
    // Without a way to start a child there is no bridge: its three items stay disabled.
    const auto& bridge = item("Agent bridge");
    // Asserted before indexing, since reading `items[2]` of a shorter list would be undefined. The
    // third item is the one that carries the bridge's status as its title.
    ASSERT_EQ(bridge.items.size(), 3u);
    EXPECT_EQ(bridge.items[2].title, "Stopped");
    for (const char* name :
         {MainMenu::action::startAgentBridge, MainMenu::action::stopAgentBridge, MainMenu::action::agentBridgeStatus})
        EXPECT_FALSE(application.menu.enabled.at(name)) << name;
}

// The desktop neither hides an application nor raises all of its windows at once: the Window menu
// minimises, and Ctrl+H belongs to whatever has the focus.
TEST_F(MainMenuTest, TheWindowMenuOffersOnlyWhatTheDesktopDoes) {
    const auto& window = application.menu.menus.back();
    ASSERT_EQ(window.items.size(), 1u);
    EXPECT_EQ(window.items[0].action, MainMenu::action::minimize);
    EXPECT_EQ(window.items[0].title, "Minimize");
    // Collects the entries of each menu and one level of submenu below them; a shortcut nested
    // deeper would not be checked here. The pointers stay good because the menus are not changed
    // meanwhile.
    std::vector<const MenuBarItem*> all;
    for (const auto& menu : application.menu.menus)
        for (const auto& entry : menu.items) {
            all.push_back(&entry);
            for (const auto& inner : entry.items) all.push_back(&inner);
        }
    // An entry without a shortcut holds an empty optional, which never equals "h", so it passes.
    // The titles are printed to name the offender.
    for (const auto* entry : all) EXPECT_NE(entry->shortcut, std::optional<std::string>("h")) << entry->title;
}

// The settings live on the studio's page alone: elsewhere the item and its key are gone.
TEST_F(MainMenuTest, TheStudioItemsAndTheirKeysExistOnlyWhileTheStudioShows) {
    const std::pair<const char*, const char*> studioItems[] = {
        {"New Browser Tab", MainMenu::action::newBrowserTab},
        {"Focus Browser Address", MainMenu::action::focusBrowser},
        {"Settings…", MainMenu::action::settings}};
    // A reference to the live map, so the checks after each change read the current state and not
    // a copy.
    auto& enabled = application.menu.enabled;
    for (auto [title, action] : studioItems) {
        EXPECT_EQ(item(title).visibility, MenuBarItem::Visibility::whileEnabled) << title;
        EXPECT_FALSE(enabled.at(action)) << title;
    }
    // Calls the shell's callback directly in place of a page reporting its layout. The menu has to
    // follow both directions, as the visibility setting hides an item once its action is disabled.
    composed->shell->onStudioChange(true);
    for (auto [title, action] : studioItems) EXPECT_TRUE(enabled.at(action)) << title;
    composed->shell->onStudioChange(false);
    for (auto [title, action] : studioItems) EXPECT_FALSE(enabled.at(action)) << title;
}

// The item follows the attempt and not the command: it goes away when the user cancels through the
// router and equally when the attempt finishes by itself. Beginning again after a cancel checks
// that the menu is still listening.
TEST_F(MainMenuTest, CancelSignInShowsOnlyWhileAnAttemptRuns) {
    EXPECT_EQ(item("Cancel Sign-in").visibility, MenuBarItem::Visibility::whileEnabled);
    auto& enabled = application.menu.enabled;
    EXPECT_FALSE(enabled.at(MainMenu::action::cancelSignIn));
    composed->signIn->begin(signin::SignInMode::signIn);
    EXPECT_TRUE(enabled.at(MainMenu::action::cancelSignIn));
    composed->router->cancelSignIn();
    EXPECT_FALSE(enabled.at(MainMenu::action::cancelSignIn));
    // A second attempt shows it again, and its own end hides it.
    composed->signIn->begin(signin::SignInMode::signIn);
    EXPECT_TRUE(enabled.at(MainMenu::action::cancelSignIn));
    composed->signIn->finish();
    EXPECT_FALSE(enabled.at(MainMenu::action::cancelSignIn));
}

// The command asks; the title follows what the window manager did, in both directions.
TEST_F(MainMenuTest, TheFullScreenItemFollowsTheMainWindow) {
    auto& titles = application.menu.titles;
    EXPECT_EQ(item("Enter Full Screen").action, MainMenu::action::toggleFullScreen);
    composed->router->toggleFullScreen();
    EXPECT_EQ(mainWindow().fullScreenAsked, true);
    // Asking changes no title yet. The entry appears in the map after the window reports its new
    // state, so a window manager that ignores the request leaves the menu correct.
    EXPECT_EQ(titles.count(MainMenu::action::toggleFullScreen), 0u);
    mainWindow().becomeFullScreen(true);
    EXPECT_EQ(titles.at(MainMenu::action::toggleFullScreen), "Exit Full Screen");
    // The same command now asks to leave, because the window has reported itself full screen in
    // between.
    composed->router->toggleFullScreen();
    EXPECT_EQ(mainWindow().fullScreenAsked, false);
    mainWindow().becomeFullScreen(false);
    EXPECT_EQ(titles.at(MainMenu::action::toggleFullScreen), "Enter Full Screen");
}

TEST_F(MainMenuTest, TheShortcutsListSitsInTheApplicationMenuWithItsKey) {
    const auto& first = application.menu.menus.front().items;
    // Found by its action within the first menu, so the title, key and binding below are checked
    // on that very entry.
    auto at = std::find_if(first.begin(), first.end(),
                           [](const MenuBarItem& i) { return i.action == MainMenu::action::keyboardShortcuts; });
    ASSERT_NE(at, first.end());
    EXPECT_EQ(at->title, "Keyboard Shortcuts");
    EXPECT_EQ(at->shortcut, "?");
    EXPECT_EQ(at->binding, MenuBarItem::Binding::application);
}

// The shared fixture passes no updater, so the action is disabled, and an item shown only while
// enabled is then hidden.
TEST_F(MainMenuTest, UpdatesAreOfferedOnlyWithAnUpdater) {
    EXPECT_EQ(item("Check for Updates…").visibility, MenuBarItem::Visibility::whileEnabled);
    EXPECT_FALSE(application.menu.enabled.at(MainMenu::action::checkForUpdates));
}

TEST_F(MainMenuTest, EditKeysStayWithTheFocusedViewAndRedoAddsShift) {
    for (const char* title : {"Undo", "Redo", "Cut", "Copy", "Paste", "Select All"})
        EXPECT_EQ(item(title).binding, MenuBarItem::Binding::focusedView) << title;
    // The letter's case carries the Shift key: "Z" and "z" are different shortcuts, so changing
    // the case here would make Redo collide with Undo.
    EXPECT_EQ(item("Redo").shortcut, "Z");
    EXPECT_EQ(item("Undo").shortcut, "z");
}

}  // namespace
}  // namespace vantu::app
