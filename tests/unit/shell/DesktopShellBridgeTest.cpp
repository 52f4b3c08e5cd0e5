/*
 * Drives a DesktopShell from both ends, with fakes for the web view, the sheets, the folder
 * controller, the browser and the captures. A test usually enters the studio, posts a JSON body as
 * the page would, and reads the effects off the fakes; a navigation review stays open until the
 * test presses a button on its sheet. Answers to the page are found among the recorded web view
 * calls. Resetting the shell, window or web view stands for its disappearance. Two seeded random
 * tests at the end check the same rules over many bodies and senders.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ShellFixture.h"
#include "navigation/BrowserPolicy.h"
#include "page/PageEvents.h"

namespace vantu::shell::test {
namespace {

using platform::Color;
using platform::Rect;

// The review appends this text to the title, address and reason of the proposal. The two leading
// line breaks set it apart from the reason, and the test compares the whole text exactly.
constexpr const char* kReviewNotice =
    "\n\nAgent has not read or verified this website. Opening sends a navigation request; saving page text is "
    "a separate action. Browser redirects and page behavior follow the normal browser policy.";

// Gives predictable, distinct request ids: uuid(1) ends in 000000000001. The buffer holds the 36
// characters of a UUID and the terminating zero.
std::string uuid(int n) {
    char text[37];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return text;
}

// ---------------------------------------------------------------------------------------------
// Installation

TEST_F(ShellTest, InstallsBridgeAsDocumentEndMainFrameScript) {
    // The test has posted nothing yet, so this script was installed while the shell was being set
    // up.
    ASSERT_EQ(web->userScripts.size(), 1u);
    // The shipped script that posts layout reports, promised a local folder and no update checks.
    const auto& source = web->userScripts[0].source;
    // The match includes the line break and the indentation of the shipped script, so reformatting
    // that script breaks this line.
    EXPECT_NE(source.find("postMessage({\n      kind: 'layout'"), std::string::npos);
    EXPECT_NE(source.find(R"(({"checksForUpdates":false,"localFolder":true});)"), std::string::npos);
    EXPECT_EQ(web->userScripts[0].injection, platform::UserScript::Injection::documentEnd);
    EXPECT_TRUE(web->userScripts[0].mainFrameOnly);
    // Setting up the shell also connects it to its two native sources: the folder controller has a
    // callback to report changes, and the captures hold a receiver that is still alive.
    EXPECT_TRUE(folder->changed);
    EXPECT_FALSE(captures->receiver.expired());
}

TEST_F(ShellTest, CallbacksDoNothingOnceTheShellIsGone) {
    // The fakes outlive the shell and still hold its callbacks, so each callback has to notice
    // that its target is gone. A live shell would save the theme from this layout report, which is
    // why empty settings show that nothing ran.
    shell.reset();
    web->scriptMessageReceived(trusted(studioLayout()));
    folder->changed(json{{"available", true}});
    captures->save(json{{"id", "r1"}}, browser::CaptureDestination::prompt);
    EXPECT_TRUE(web->calls.empty());
    EXPECT_TRUE(settings.values.empty());
}

// ---------------------------------------------------------------------------------------------
// Trust checks

TEST_F(ShellTest, MessageFromAnotherWebViewIsIgnored) {
    enterStudio();
    fakes::FakeWebView other;
    other.currentURL = kStudioURL;
    // The message itself is trusted and the other view shows the studio address. Only the identity
    // of the view differs from the one the shell belongs to.
    shell->didReceiveScriptMessage(&other, trusted(json{{"kind", "settings-check-updates"}}));
    // Had this report been accepted, the shell would have left the studio, so studio() staying
    // true below proves that it was ignored.
    shell->didReceiveScriptMessage(&other, trusted(withValue(studioLayout(), "path", "/projects")));
    shell->didReceiveScriptMessage(nullptr, trusted(json{{"kind", "settings-check-updates"}}));
    EXPECT_EQ(updateChecks, 0);
    EXPECT_TRUE(shell->studio());
}

// ---------------------------------------------------------------------------------------------
// Kinds: acceptance and shape

TEST_F(ShellTest, CheckUpdatesOnStudioPageCallsOnCheckUpdates) {
    enterStudio();
    post(json{{"kind", "settings-check-updates"}});
    EXPECT_EQ(updateChecks, 1);
}

TEST_F(ShellTest, BrowserOpenOnStudioPageOpensReview) {
    enterStudio();
    post(browserOpen());
    // The review is now open and nothing has been decided. The pending flag stays set until the
    // sheet ends.
    ASSERT_NE(sheets.attached(*window), nullptr);
    EXPECT_TRUE(shell->browserNavigationPending());
}

TEST_F(ShellTest, LocalFolderActionsReachTheController) {
    const std::vector<std::pair<const char*, folder::LocalFolderAction>> actions = {
        {"status", folder::LocalFolderAction::status},
        {"choose", folder::LocalFolderAction::choose},
        {"reveal", folder::LocalFolderAction::reveal},
        {"forget", folder::LocalFolderAction::forget},
    };
    enterStudio();
    for (const auto& [name, action] : actions) post(json{{"kind", "settings-local-folder"}, {"action", name}});
    // The loop below indexes performed, so a missing call has to stop the test here.
    ASSERT_EQ(folder->performed.size(), actions.size());
    for (std::size_t i = 0; i < actions.size(); ++i) {
        EXPECT_EQ(folder->performed[i].action, actions[i].second);
        EXPECT_EQ(folder->performed[i].window, window.get());
    }
}

TEST_F(ShellTest, PageRequestsNeedTheStudioPage) {
    const std::vector<json> requests = {
        json{{"kind", "settings-check-updates"}},
        json{{"kind", "settings-local-folder"}, {"action", "choose"}},
        browserOpen(),
    };
    // Before any layout report.
    for (const auto& body : requests) post(body);
    // In the studio, but the web view has moved on to another path or lost its address.
    enterStudio();
    // Only the address changes and no new report arrives, so the shell still counts as in the
    // studio. The refusals show that the address is read again for each message.
    for (const char* url : {"https://workspace.vantu.example/projects", "https://workspace.vantu.example/studio/x"}) {
        web->currentURL = url;
        for (const auto& body : requests) post(body);
    }
    web->currentURL.reset();
    for (const auto& body : requests) post(body);

    EXPECT_EQ(updateChecks, 0);
    EXPECT_TRUE(folder->performed.empty());
    EXPECT_EQ(sheets.presented, 0);
    // A browser-open request refused at this stage gets no answer at all, not even "unavailable".
    EXPECT_TRUE(web->calls.empty());
}

TEST_F(ShellTest, BrowserOpenAlsoNeedsAProductionAddress) {
    enterStudio();
    // The path is still /studio and only the host differs, which separates the two conditions: the
    // update check goes through and the browser request does not.
    web->currentURL = "https://elsewhere.example/studio";
    post(browserOpen());
    post(json{{"kind", "settings-check-updates"}});
    EXPECT_EQ(sheets.presented, 0);
    EXPECT_EQ(updateChecks, 1);  // only the studio page is required here
}

TEST_F(ShellTest, LocalFolderNeedsTheMainWindow) {
    enterStudio();
    // A folder request is handed to the controller together with the main window. Without a window
    // it is dropped before it reaches the controller.
    window.reset();
    post(json{{"kind", "settings-local-folder"}, {"action", "status"}});
    EXPECT_TRUE(folder->performed.empty());
}

TEST_F(ShellTest, LocalFolderStillAllowedFollowsThePage) {
    enterStudio();
    post(json{{"kind", "settings-local-folder"}, {"action", "choose"}});
    ASSERT_EQ(folder->performed.size(), 1u);
    // The controller receives a function instead of a fixed answer, so it can ask again later,
    // when the page may have changed. The steps below show that each call looks at the current
    // state and that a refusal is not permanent.
    auto stillAllowed = folder->performed[0].stillAllowed;
    EXPECT_TRUE(stillAllowed());

    // This is a studio address too, but not the one the request came from. The permission is bound
    // to that exact address, query included.
    web->currentURL = "https://workspace.vantu.example/studio?project=2";
    EXPECT_FALSE(stillAllowed());
    web->currentURL = kStudioURL;
    EXPECT_TRUE(stillAllowed());

    // The address is the original one again, so the refusal here comes from the shell having left
    // the studio.
    post(withValue(studioLayout(), "captureReady", false));
    EXPECT_FALSE(stillAllowed());
    post(studioLayout());
    EXPECT_TRUE(stillAllowed());

    // The function may outlive the shell. It must then answer false and not reach into the
    // destroyed object.
    shell.reset();
    EXPECT_FALSE(stillAllowed());
}

// ---------------------------------------------------------------------------------------------
// Layout reports

TEST_F(ShellTest, LeavingTheStudioSelectsTheCanvasAndCancelsTheFolderDialog) {
    enterStudio();
    EXPECT_TRUE(shell->canBrowse());
    // Starts with the browser in front, so that the report below has a selection to undo.
    shell->showBrowser();
    ASSERT_TRUE(shell->browserActive());

    // A single report takes back everything that depends on the studio: browsing, the browser
    // selection, the folder dialog and the canvas frame.
    post(withValue(studioLayout(), "captureReady", false));
    EXPECT_FALSE(shell->studio());
    EXPECT_FALSE(shell->canBrowse());
    EXPECT_FALSE(shell->browserActive());
    EXPECT_FALSE(shell->showingBrowser());
    EXPECT_EQ(folder->cancels, 1);
    EXPECT_FALSE(shell->canvasFrame().has_value());

    // Every report outside the studio does it again.
    post(withValue(studioLayout(), "path", "/projects"));
    EXPECT_EQ(folder->cancels, 2);
}

// Five reports give three notifications. The shell starts outside the studio, so the first one
// counts as a change; the second and fourth repeat the current state and stay silent.
TEST_F(ShellTest, OnStudioChangeFiresOnlyOnChange) {
    post(studioLayout());
    post(studioLayout());
    post(withValue(studioLayout(), "captureReady", false));
    post(withValue(studioLayout(), "captureReady", false));
    post(studioLayout());
    EXPECT_EQ(studioChanges, (std::vector<bool>{true, false, true}));
}

TEST_F(ShellTest, CanvasFrameFromThePageRectangle) {
    // x, y, w and h are what the page reports, and zoom is the web view's factor. The expected
    // frame is each of the four multiplied by it.
    struct Case {
        const char* name;
        json x, y, w, h;
        double zoom;
        std::optional<Rect> frame;
    };
    // In the first row 10, 20, 300 and 200 times 1.5 give 15, 30, 450 and 300. The size limits
    // differ in kind: a width of 260 is enough, while a height of 100 is still too low. A negative
    // offset is accepted.
    const std::vector<Case> cases = {
        {"zoomed", 10, 20, 300, 200, 1.5, Rect{15, 30, 450, 300}},
        {"smallest accepted", 0, 0, 260, 101, 1, Rect{0, 0, 260, 101}},
        {"fractional", 4.5, 7.25, 400.5, 300.5, 1, Rect{4.5, 7.25, 400.5, 300.5}},
        {"negative offset", -5, 10, 400, 300, 1, Rect{-5, 10, 400, 300}},
        {"too narrow", 0, 0, 259.9, 400, 1, std::nullopt},
        {"too low", 0, 0, 800, 100, 1, std::nullopt},
        {"x as text", "10", 0, 800, 600, 1, std::nullopt},
        {"h as boolean", 0, 0, 800, true, 1, std::nullopt},
        {"y null", 0, nullptr, 800, 600, 1, std::nullopt},
        {"w infinite", 0, 0, std::numeric_limits<double>::infinity(), 600, 1, std::nullopt},
        {"x not a number", std::nan(""), 0, 800, 600, 1, std::nullopt},
    };
    enterStudio();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        web->zoom = c.zoom;
        auto report = studioLayout();
        report["x"] = c.x;
        report["y"] = c.y;
        report["w"] = c.w;
        report["h"] = c.h;
        post(report);
        // A rectangle that cannot be used costs only the canvas frame. The report still counts for
        // the studio.
        ASSERT_TRUE(shell->studio());
        EXPECT_EQ(shell->canvasFrame(), c.frame);
    }

    auto report = withoutKey(studioLayout(), "h");
    post(report);
    EXPECT_FALSE(shell->canvasFrame().has_value());

    // Outside the studio there is no canvas frame, however good the rectangle.
    post(withValue(studioLayout(), "captureReady", false));
    EXPECT_FALSE(shell->canvasFrame().has_value());
}

TEST_F(ShellTest, ThemeIsLightOnlyForExactlyLight) {
    struct Case {
        const char* name;
        std::optional<json> theme;
        bool light;
    };
    // Only the exact text gives the light theme. Another case, another type or a missing key gives
    // dark, so the result is always one of the two.
    const std::vector<Case> cases = {
        {"light", json("light"), true},
        {"Light", json("Light"), false},
        {"dark", json("dark"), false},
        {"empty", json(""), false},
        {"number", json(1), false},
        {"missing", std::nullopt, false},
        {"list", json::array({"light"}), false},
    };
    // The theme applies outside the studio as well, unlike the canvas frame.
    for (bool inStudio : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (inStudio ? " in studio" : " outside"));
            auto report = inStudio ? studioLayout() : withValue(studioLayout(), "studio", false);
            // The key is removed first and put back only when the row has a value, which lets the
            // "missing" row test a report without it.
            report.erase("theme");
            if (c.theme) report["theme"] = *c.theme;
            post(report);
            // One report sets the theme in three places: the stored setting, the appearance of the
            // window and the ground behind the page. They have to agree.
            EXPECT_EQ(settings.values[DesktopShell::themeKey], c.light ? "light" : "dark");
            EXPECT_EQ(window->appearance, c.light ? platform::Appearance::light : platform::Appearance::dark);
            EXPECT_EQ(web->pageBackground, DesktopShell::workspaceGround(c.light));
        }
    }
}

TEST_F(ShellTest, WindowBackgroundFollowsTheCanvasColour) {
    struct Case {
        const char* name;
        std::optional<json> color;
        std::optional<Color> background;
    };
    // The components run from 0 to 255 and are divided by 255, so 27.5 becomes 27.5/255; fractions
    // are accepted. A value out of range is not clamped: 256 or -1 discards the whole colour, as
    // does a list that does not hold exactly three numbers.
    const std::vector<Case> cases = {
        {"white", json::array({255, 255, 255}), Color{1, 1, 1, 1}},
        {"black", json::array({0, 0, 0}), Color{0, 0, 0, 1}},
        {"fractions", json::array({16, 27.5, 255.0}), Color{16 / 255.0, 27.5 / 255.0, 1, 1}},
        {"above 255", json::array({256, 0, 0}), std::nullopt},
        {"negative", json::array({-1, 0, 0}), std::nullopt},
        {"four numbers", json::array({1, 2, 3, 4}), std::nullopt},
        {"two numbers", json::array({1, 2}), std::nullopt},
        {"null", json(nullptr), std::nullopt},
        {"missing", std::nullopt, std::nullopt},
        {"texts", json::array({"1", "2", "3"}), std::nullopt},
        {"boolean", json::array({true, 0, 0}), std::nullopt},
        {"nested", json::array({json::array({1}), 0, 0}), std::nullopt},
        {"not finite", json::array({std::nan(""), 0, 0}), std::nullopt},
        {"colour text", json("rgb(1, 2, 3)"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The grey is a marker. Without it, an expected empty background could simply be left over
        // from the row before, and a report that changed nothing would pass.
        window->background = Color{0.5, 0.5, 0.5, 1};
        auto report = withoutKey(studioLayout(), "canvasColor");
        if (c.color) report["canvasColor"] = *c.color;
        post(report);
        ASSERT_TRUE(shell->studio());
        EXPECT_EQ(window->background, c.background);
    }

    window->background = Color{0.5, 0.5, 0.5, 1};
    // The colour is valid here, but the report is not from a ready studio, so the background is
    // cleared all the same.
    post(withValue(withValue(studioLayout(), "canvasColor", json::array({255, 255, 255})), "captureReady", false));
    EXPECT_EQ(window->background, std::nullopt);
}

TEST_F(ShellTest, PromptCaptureAndEditorFlags) {
    struct Case {
        const char* name;
        json report;
        bool promptCapture;
        bool editor;
    };
    // The two flags follow different rules. Prompt capture counts only while the report also puts
    // the shell in the studio, whereas an open editor counts outside it too. Both need the boolean
    // true.
    const std::vector<Case> cases = {
        {"prompt ready", withValue(studioLayout(), "promptCaptureReady", true), true, false},
        {"prompt not ready", studioLayout(), false, false},
        {"prompt as text", withValue(studioLayout(), "promptCaptureReady", "true"), false, false},
        {"prompt ready outside the studio",
         withValue(withValue(studioLayout(), "promptCaptureReady", true), "captureReady", false), false, false},
        {"editor open", withValue(studioLayout(), "editorPresented", true), false, true},
        {"editor as text", withValue(studioLayout(), "editorPresented", "true"), false, false},
        {"editor missing", withoutKey(studioLayout(), "editorPresented"), false, false},
        {"editor open outside the studio",
         withValue(withValue(studioLayout(), "editorPresented", true), "studio", false), false, true},
    };
    // Nothing is reset between rows, so a flag set by one report has to be cleared by the next:
    // "prompt not ready" follows "prompt ready".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        post(c.report);
        EXPECT_EQ(captures->promptCaptureReady, c.promptCapture);
        EXPECT_EQ(shell->editorPresented(), c.editor);
    }
}

// ---------------------------------------------------------------------------------------------
// Reviewing agent navigation requests

TEST_F(ShellTest, ReviewShowsTheAddressAndOpensItOnConfirmation) {
    enterStudio();
    const auto record = proposal();
    post(browserOpen(record));

    const auto* sheet = sheets.attached(*window);
    ASSERT_NE(sheet, nullptr);
    // The sheet shows the title, the address and the reason, separated by blank lines, before the
    // fixed notice. The user sees the full address before anything is opened.
    EXPECT_EQ(sheet->alert.message, "Open this address in Browser?");
    EXPECT_EQ(sheet->alert.informativeText,
              std::string("Reference\n\nhttps://example.com/page\n\nShows the layout.") + kReviewNotice);
    // The order matters to the tests below: pressing 0 opens the address and pressing 1 cancels.
    EXPECT_EQ(sheet->alert.buttons, (std::vector<std::string>{"Open address", "Cancel"}));
    // The page hears nothing while the review is open; the answer is sent when the sheet ends.
    EXPECT_TRUE(answersFor(record["requestId"]).empty());

    sheets.press(*window, 0);
    EXPECT_FALSE(shell->browserNavigationPending());
    EXPECT_TRUE(shell->browserActive());
    EXPECT_EQ(browser->opened, (std::vector<std::string>{"https://example.com/page"}));
    EXPECT_EQ(answersFor(record["requestId"]), (std::vector<std::string>{"requested"}));
    // An opened request is remembered by its id, so that a repeat can be recognised.
    EXPECT_EQ(shell->reviewedBrowserRequests(), (std::deque<std::string>{record["requestId"]}));

    auto result = callsFor("lumaform-browser-navigation-result").back();
    // The id and the status travel as named arguments and are not pasted into the script text, so
    // the body is the same for every request.
    EXPECT_EQ(result.body,
              "window.dispatchEvent(new CustomEvent('lumaform-browser-navigation-result',"
              "{detail:{requestId,status}}));");
    EXPECT_EQ(result.arguments, (json{{"requestId", record["requestId"]}, {"status", "requested"}}));
}

TEST_F(ShellTest, ReviewEndingsAndTheirAnswers) {
    // end finishes the review in some way, opens tells whether the browser is asked to open the
    // address, and status is the answer the page gets.
    struct Case {
        const char* name;
        std::function<void()> end;
        bool opens;
        std::string status;
    };
    const std::vector<Case> cases = {
        {"cancel", [this] { sheets.press(*window, 1); }, false, "declined"},
        {"ended by the system", [this] { sheets.abortSheet(*window); }, false, "declined"},
        {"browser refuses",
         [this] {
             // The fake records the attempt even though it answers false, so opens is true in this
             // row while the page is told "unavailable".
             browser->openAnswer = false;
             sheets.press(*window, 0);
         },
         true, "unavailable"},
        {"studio left, same address",
         [this] {
             // The address is unchanged, so the answer can still be delivered, but the shell is no
             // longer in the studio and does not open the page on confirmation.
             post(withValue(studioLayout(), "captureReady", false));
             sheets.press(*window, 0);
         },
         false, "unavailable"},
        {"another studio address",
         [this] {
             // This is still a studio page, so it receives the answer, but it is not the address
             // the review was started from.
             web->currentURL = "https://workspace.vantu.example/studio?project=2";
             sheets.press(*window, 0);
         },
         false, "unavailable"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier rows change the address, the browser's answer and the studio state, so all of
        // them are restored before each review.
        web->currentURL = kStudioURL;
        browser->openAnswer = true;
        browser->opened.clear();
        enterStudio();
        // Each row uses a new id, which keeps its answers apart from those of the other rows.
        const std::string id = uuid(++n);
        post(browserOpen(proposal(id)));
        ASSERT_TRUE(shell->browserNavigationPending());
        c.end();
        EXPECT_FALSE(shell->browserNavigationPending());
        EXPECT_EQ(browser->opened.size(), c.opens ? 1u : 0u);
        EXPECT_EQ(answersFor(id), (std::vector<std::string>{c.status}));
        // None of these endings opened a page, so none is remembered and the same id could be
        // reviewed again.
        EXPECT_TRUE(shell->reviewedBrowserRequests().empty());
    }
}

TEST_F(ShellTest, AnswerIsDroppedWhenThePageLeftTheStudio) {
    enterStudio();
    const std::string id = uuid(1);
    post(browserOpen(proposal(id)));
    // Unlike another studio address, this page may not receive the answer. The review still ends
    // and clears the pending flag, so it cannot block later requests.
    web->currentURL = "https://workspace.vantu.example/projects";
    sheets.press(*window, 0);
    EXPECT_FALSE(shell->browserNavigationPending());
    EXPECT_TRUE(browser->opened.empty());
    EXPECT_TRUE(answersFor(id).empty());
}

TEST_F(ShellTest, SecondRequestWhileReviewingIsUnavailableAndTheFirstIsStillAnswered) {
    enterStudio();
    post(browserOpen(proposal(uuid(1))));
    // A second request is not queued behind the open review. It is answered at once, and the count
    // of one sheet shows that it was never presented.
    post(browserOpen(proposal(uuid(2))));
    EXPECT_EQ(sheets.presented, 1);
    EXPECT_EQ(answersFor(uuid(2)), (std::vector<std::string>{"unavailable"}));
    EXPECT_TRUE(answersFor(uuid(1)).empty());

    sheets.press(*window, 1);
    EXPECT_EQ(answersFor(uuid(1)), (std::vector<std::string>{"declined"}));
    EXPECT_EQ(answersFor(uuid(2)), (std::vector<std::string>{"unavailable"}));
}

TEST_F(ShellTest, ReviewIsUnavailableWithoutWindowOrWithAnotherSheet) {
    enterStudio();
    // An unrelated sheet already occupies the window. It accounts for the one presentation counted
    // below, so the review added none.
    sheets.present(*window, platform::Alert{"Other", "", {"OK"}, std::nullopt}, {});
    post(browserOpen(proposal(uuid(1))));
    EXPECT_EQ(answersFor(uuid(1)), (std::vector<std::string>{"unavailable"}));
    EXPECT_EQ(sheets.presented, 1);
    // Closes the unrelated sheet, so that the second half depends on the missing window alone.
    sheets.press(*window, 0);

    window.reset();
    post(browserOpen(proposal(uuid(2))));
    EXPECT_EQ(answersFor(uuid(2)), (std::vector<std::string>{"unavailable"}));
    EXPECT_EQ(sheets.presented, 1);
}

TEST_F(ShellTest, ReviewIsUnavailableWhileTheFolderChooserIsOpen) {
    enterStudio();
    // The chooser blocks a review without being a sheet of this fake, so the shell has to ask the
    // folder controller as well.
    folder->choosing = true;
    post(browserOpen(proposal(uuid(1))));
    EXPECT_EQ(answersFor(uuid(1)), (std::vector<std::string>{"unavailable"}));
    EXPECT_EQ(sheets.presented, 0);
}

TEST_F(ShellTest, OpenedRequestIsAlreadyRequestedUntil32NewerOnes) {
    enterStudio();
    // Id 0 lies outside the ids 1 to 32 used below, so only deliberate repeats can match it.
    const std::string first = uuid(0);
    post(browserOpen(proposal(first)));
    sheets.press(*window, 0);
    ASSERT_EQ(answersFor(first), (std::vector<std::string>{"requested"}));

    // A repeat of an opened request is answered without a new sheet and leaves the count of
    // presentations at 1.
    post(browserOpen(proposal(first)));
    EXPECT_EQ(sheets.presented, 1);
    EXPECT_EQ(answersFor(first), (std::vector<std::string>{"requested", "already-requested"}));

    // Declined requests are not remembered.
    post(browserOpen(proposal(uuid(500))));
    sheets.press(*window, 1);

    // These 31 and the first make 32, the most that are remembered. Had the declined id 500 been
    // kept, the first would already have been pushed out.
    for (int i = 1; i <= 31; ++i) {
        post(browserOpen(proposal(uuid(i))));
        sheets.press(*window, 0);
    }
    ASSERT_EQ(shell->reviewedBrowserRequests().size(), 32u);
    post(browserOpen(proposal(first)));
    EXPECT_EQ(answersFor(first).back(), "already-requested");

    // The thirty-third opened request removes the oldest, id 0, and leaves ids 1 to 32. The repeat
    // just before did not move id 0 to the back, so entries go in the order in which they were
    // opened.
    post(browserOpen(proposal(uuid(32))));
    sheets.press(*window, 0);
    EXPECT_EQ(shell->reviewedBrowserRequests().size(), 32u);
    EXPECT_EQ(shell->reviewedBrowserRequests().front(), uuid(1));
    EXPECT_EQ(shell->reviewedBrowserRequests().back(), uuid(32));

    const int shown = sheets.presented;
    // The id is no longer remembered, so it is treated as new: a sheet appears again and
    // confirming it gives "requested".
    post(browserOpen(proposal(first)));
    EXPECT_EQ(sheets.presented, shown + 1);
    sheets.press(*window, 0);
    EXPECT_EQ(answersFor(first).back(), "requested");
}

TEST_F(ShellTest, ReviewGivesExactlyOneAnswer) {
    enterStudio();
    post(browserOpen(proposal(uuid(1))));
    // The completion is copied before the press, because the sheet's entry is finished by it and
    // the test wants to call the same function again.
    auto done = sheets.queue.front().done;
    sheets.press(*window, 1);
    // Response 0 is the button that opens the address, so a completion that acted twice would show
    // up as an opened page and a second answer.
    done(platform::AlertResponse{0, {}});  // a stray second completion
    EXPECT_EQ(answersFor(uuid(1)), (std::vector<std::string>{"declined"}));
    EXPECT_TRUE(browser->opened.empty());
}

TEST_F(ShellTest, ReviewEndingAfterTheShellIsGoneDoesNothing) {
    enterStudio();
    post(browserOpen(proposal(uuid(1))));
    const auto callsBefore = web->calls.size();
    shell.reset();
    // The sheet outlives the shell, and pressing its button still runs the completion. Button 0 is
    // chosen because it would open the address if the shell were there.
    sheets.press(*window, 0);
    EXPECT_EQ(web->calls.size(), callsBefore);
    EXPECT_TRUE(browser->opened.empty());
}

// ---------------------------------------------------------------------------------------------
// Native-to-page events

TEST_F(ShellTest, CommandNeedsTheStudio) {
    // A command sent outside the studio is dropped and not kept for later: after entering, exactly
    // one call is recorded.
    shell->command("settings");
    EXPECT_TRUE(web->calls.empty());

    enterStudio();
    shell->command("settings");
    ASSERT_EQ(web->calls.size(), 1u);
    EXPECT_EQ(web->calls[0].body, "window.dispatchEvent(new CustomEvent('lumaform-native-command',{detail:action}));");
    EXPECT_EQ(web->calls[0].arguments, (json{{"action", "settings"}}));
}

TEST_F(ShellTest, PlainEventsAreEvaluated) {
    // Removes anything evaluated during setup. The test does not enter the studio, so the event
    // evidently does not depend on it.
    web->evaluated.clear();
    shell->dispatchLayoutEvent();
    EXPECT_EQ(web->evaluated, (std::vector<std::string>{"window.dispatchEvent(new Event('lumaform-native-layout'))"}));
}

TEST_F(ShellTest, EventsNeedTheWorkspaceView) {
    enterStudio();
    const json status{{"available", true}};
    web.reset();
    shell->dispatchLayoutEvent();
    shell->command("settings");
    shell->navigationResult(uuid(1), "declined");
    folder->changed(status);
    captures->save(json{{"id", "r"}}, browser::CaptureDestination::prompt);
    // The fake is gone, so there are no recorded calls to inspect. The test passes when none of
    // the calls above fails without the view.
    SUCCEED();
}

TEST_F(ShellTest, FolderStatusIsForwardedOnlyToTheProductionStudioPage) {
    const json status{{"available", true}, {"selected", false}, {"name", ""}, {"note", ""}, {"busy", true}};
    folder->changed(status);
    // A status that arrives too early is dropped, and entering the studio does not replay it: the
    // count below is 1 after the second one.
    EXPECT_TRUE(callsFor("lumaform-local-folder-status").empty());

    enterStudio();
    folder->changed(status);
    auto forwarded = callsFor("lumaform-local-folder-status");
    ASSERT_EQ(forwarded.size(), 1u);
    EXPECT_EQ(forwarded[0].body,
              "window.dispatchEvent(new CustomEvent('lumaform-local-folder-status',"
              "{detail:JSON.parse(status)}));");
    // The record is sent as JSON text, which the script parses again on the page. Comparing the
    // parsed value makes the test independent of the order of the keys.
    ASSERT_TRUE(forwarded[0].arguments["status"].is_string());
    EXPECT_EQ(json::parse(forwarded[0].arguments["status"].get<std::string>()), status);

    for (const char* url : {"https://workspace.vantu.example/projects", "https://elsewhere.example/studio"}) {
        // The shell still counts as in the studio here, so the address alone stops the status:
        // first by its path, then by its host.
        web->currentURL = url;
        folder->changed(status);
    }
    EXPECT_EQ(callsFor("lumaform-local-folder-status").size(), 1u);
}

TEST_F(ShellTest, CaptureIsForwardedWithItsDestination) {
    captures->save(json{{"id", "r0"}}, browser::CaptureDestination::prompt);
    EXPECT_TRUE(web->calls.empty());

    enterStudio();
    captures->save(json{{"id", "r1"}, {"shared", false}}, browser::CaptureDestination::prompt);
    // The shell adds the destination to the record itself, so the page receives id, shared and
    // destination in one object.
    auto forwarded = callsFor("lumaform-native-capture");
    ASSERT_EQ(forwarded.size(), 1u);
    EXPECT_EQ(forwarded[0].body,
              "window.dispatchEvent(new CustomEvent('lumaform-native-capture',{detail:JSON.parse(resource)}));");
    EXPECT_EQ(json::parse(forwarded[0].arguments["resource"].get<std::string>()),
              (json{{"id", "r1"}, {"shared", false}, {"destination", "prompt"}}));
}

TEST_F(ShellTest, CaptureForTheCanvasSwitchesToTheCanvasFirst) {
    enterStudio();
    shell->showBrowser();
    ASSERT_TRUE(shell->browserActive());
    // Being optional, this tells "the event was never sent" apart from "it was sent while the
    // canvas was selected".
    std::optional<bool> browserActiveAtDispatch;
    // The callback samples the state at the moment of the call. Checking after save would only
    // show the final state and miss a switch that came too late.
    web->onCall = [&](const fakes::FakeWebView::Call& call) {
        if (call.body.find("'lumaform-native-capture'") != std::string::npos)
            browserActiveAtDispatch = shell->browserActive();
    };
    captures->save(json{{"id", "r1"}}, browser::CaptureDestination::canvas);
    ASSERT_TRUE(browserActiveAtDispatch.has_value());
    EXPECT_FALSE(*browserActiveAtDispatch);
    auto forwarded = callsFor("lumaform-native-capture");
    ASSERT_EQ(forwarded.size(), 1u);
    EXPECT_EQ(json::parse(forwarded[0].arguments["resource"].get<std::string>())["destination"], "canvas");

    // A prompt capture leaves the browser where it is.
    shell->showBrowser();
    captures->save(json{{"id", "r2"}}, browser::CaptureDestination::prompt);
    EXPECT_TRUE(shell->browserActive());
}

TEST_F(ShellTest, NavigationResultNeedsOnlyTheProductionStudioAddress) {
    shell->navigationResult(uuid(1), "declined");  // studio is false, the address is the studio's
    EXPECT_EQ(answersFor(uuid(1)), (std::vector<std::string>{"declined"}));

    // Each address is wrong in one respect: the path, the host, or the scheme. With the missing
    // address below, none of them receives an answer.
    for (const char* url : {"https://workspace.vantu.example/projects", "https://elsewhere.example/studio",
                            "http://workspace.vantu.example/studio"}) {
        web->currentURL = url;
        shell->navigationResult(uuid(2), "declined");
    }
    web->currentURL.reset();
    shell->navigationResult(uuid(2), "declined");
    EXPECT_TRUE(answersFor(uuid(2)).empty());
}

// ---------------------------------------------------------------------------------------------
// Malformed input, at random

class JsonFuzzer {
public:
    // A fixed seed repeats the run, so a failing round can be found again. The distributions are
    // not specified exactly by the standard, so another standard library may produce other bodies.
    explicit JsonFuzzer(unsigned seed) : rng_(seed) {}

    // Gives 0 to n - 1. n must be at least 1, because the distribution needs a lower bound that
    // does not exceed the upper one.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    std::string text() {
        // Words from the real messages make near misses likely, as random letters would hardly
        // ever form a known key. Other entries are not valid UTF-8, and one contains a zero byte;
        // its length is given so that the string does not end there.
        static const std::vector<std::string> pool = {
            "",
            "kind",
            "layout",
            "browser-open",
            "settings-local-folder",
            "settings-check-updates",
            "action",
            "status",
            "choose",
            "reveal",
            "forget",
            "proposal",
            "path",
            "/studio",
            "studio",
            "captureReady",
            "theme",
            "light",
            "canvasColor",
            "x",
            "y",
            "w",
            "h",
            "requestId",
            "url",
            "title",
            "reason",
            "https://example.com/",
            "\xff\xfe",
            "\xc3\x28",
            std::string("a\0b", 3),
            "\xe2\x80\xae",
            "true",
        };
        // One text in four consists of 0 to 11 random bytes.
        if (pick(4) == 0) {
            std::string random(pick(12), ' ');
            for (auto& c : random) c = static_cast<char>(pick(256));
            return random;
        }
        return pool[pick(static_cast<int>(pool.size()))];
    }

    // depth limits the nesting. At 0 only the cases 0 to 8 can be picked, which are plain values;
    // above 0 the picks 9 and 10 add lists and objects, whose members are built with depth - 1.
    json value(int depth) {
        switch (pick(depth > 0 ? 11 : 9)) {
        case 0: return nullptr;
        case 1: return pick(2) == 0;
        case 2: return pick(600) - 300;
        case 3: return std::uniform_real_distribution<double>(-1e3, 1e3)(rng_);
        // This number does not fit a signed 64-bit integer, so it covers code that assumes one.
        case 4: return std::numeric_limits<std::uint64_t>::max();
        case 5: return std::nan("");
        case 6: return pick(2) ? std::numeric_limits<double>::infinity() : -1e308;
        case 7:
        case 8: return text();
        case 9: {
            json list = json::array();
            for (int i = pick(5); i > 0; --i) list.push_back(value(depth - 1));
            return list;
        }
        default: {
            json object = json::object();
            // Texts can repeat, and a later value then replaces the earlier one, so the object may
            // have fewer members than were drawn.
            for (int i = pick(5); i > 0; --i) object[text()] = value(depth - 1);
            return object;
        }
        }
    }

    // Applies one to three changes to a copy of a body. The result can still be well formed, for
    // instance when case 4 meets a member that is not an object, so callers must judge the body
    // they get back and not assume that it is broken.
    json mutate(json body) {
        for (int rounds = 1 + pick(3); rounds > 0; --rounds) {
            // An earlier round may have wrapped the body in a list or removed its last key. There
            // is no member left to pick then, so the work ends here, either with the body as it is
            // or with a random value.
            if (!body.is_object() || body.empty()) return pick(2) ? value(3) : body;
            auto it = body.begin();
            std::advance(it, pick(static_cast<int>(body.size())));
            // The key has to be a copy, because erasing the member would destroy the string that
            // the iterator refers to.
            const std::string key = it.key();
            switch (pick(7)) {
            case 0: body[key] = value(2); break;
            case 1: body.erase(key); break;
            case 2: body[text()] = value(2); break;
            case 3: {
                // Copied before the erase as well, so that the value survives under its new key.
                json moved = body[key];
                body.erase(key);
                body[text()] = moved;
                break;
            }
            case 4:
                // Changes the inside of a nested object such as the proposal, while the outer
                // shape stays intact.
                if (body[key].is_object()) body[key] = mutate(body[key]);
                break;
            case 5: body = json::array({body}); break;
            default: body[key] = text(); break;
            }
        }
        return body;
    }

private:
    std::mt19937 rng_;
};

bool isOneOfTheKinds(const std::string& kind) {
    return kind == "layout" || kind == "browser-open" || kind == "settings-local-folder" ||
           kind == "settings-check-updates";
}

TEST_F(ShellTest, RandomBodiesNeverThrowAndActOnlyWhenWellFormed) {
    JsonFuzzer fuzz(20240611);
    // The checks below refer to the second entry by its index, so it has to remain the update
    // check.
    const std::vector<json> templates = {
        studioLayout(),
        json{{"kind", "settings-check-updates"}},
        json{{"kind", "settings-local-folder"}, {"action", "forget"}},
        browserOpen(),
    };
    const std::set<std::string> folderActions = {"status", "choose", "reveal", "forget"};

    for (int round = 0; round < 4000; ++round) {
        // Each round must start in the studio with no sheet open. An earlier layout body may have
        // left the studio, and an earlier browser-open may have opened a review, which is
        // cancelled with button 1.
        if (!shell->studio() || sheets.attached(*window)) {
            if (sheets.attached(*window)) sheets.press(*window, 1);
            post(studioLayout());
            ASSERT_TRUE(shell->studio());
        }
        // The settings and the changes are emptied and the counters are noted after the repair
        // above, so that its own layout report is not taken for an effect of the random body.
        settings.values.clear();
        studioChanges.clear();
        const int checksBefore = updateChecks;
        const auto performedBefore = folder->performed.size();
        const int sheetsBefore = sheets.presented;
        const auto callsBefore = web->calls.size();
        const int cancelsBefore = folder->cancels;
        const int transitionBefore = shell->transition();

        // A third of the bodies are entirely random. The rest are altered real messages, which get
        // past the first checks more often.
        json body = fuzz.pick(3) == 0 ? fuzz.value(4) : fuzz.mutate(templates[fuzz.pick(4)]);
        // By default dump throws on text that is not valid UTF-8, and these bodies can contain
        // such bytes. The replacing handler keeps the trace itself from ending the test.
        SCOPED_TRACE(body.dump(-1, ' ', true, json::error_handler_t::replace));
        ASSERT_NO_THROW(post(body));

        // contains comes before the index, because operator[] on a json that is not const would
        // add a missing key and change the body under test.
        const bool shaped = body.is_object() && body.contains("kind") && body["kind"].is_string() &&
                            isOneOfTheKinds(body["kind"].get<std::string>());
        const std::string kind = shaped ? body["kind"].get<std::string>() : std::string();
        // Layout is the one kind that may change the theme, the studio state or the transition, or
        // cancel the folder dialog.
        if (kind != "layout") {
            EXPECT_TRUE(settings.values.empty());
            EXPECT_TRUE(shell->studio());
            EXPECT_TRUE(studioChanges.empty());
            EXPECT_EQ(folder->cancels, cancelsBefore);
            EXPECT_EQ(shell->transition(), transitionBefore);
        }
        if (updateChecks != checksBefore) {
            // This message has no parameters, so the single body that may trigger a check is the
            // template itself.
            EXPECT_EQ(body, templates[1]);
        }
        if (folder->performed.size() != performedBefore) {
            ASSERT_EQ(kind, "settings-local-folder");
            EXPECT_EQ(body.size(), 2u);
            EXPECT_TRUE(body["action"].is_string() && folderActions.count(body["action"].get<std::string>()));
        }
        // A sheet or a call to the page needs a browser-open with exactly two keys and a proposal
        // that BrowserPolicy accepts.
        if (kind != "layout" && (sheets.presented != sheetsBefore || web->calls.size() != callsBefore)) {
            ASSERT_EQ(kind, "browser-open");
            EXPECT_EQ(body.size(), 2u);
            EXPECT_TRUE(body.contains("proposal") &&
                        navigation::BrowserPolicy::agentNavigation(body["proposal"]).has_value());
        }
        if (kind == "layout") {
            // The settings were cleared before the post, so one entry shows that this report saved
            // the theme, whatever its other members held.
            EXPECT_EQ(settings.values.count(DesktopShell::themeKey), 1u);
            // The check runs in one direction: being in the studio requires these three members,
            // but having them is not claimed to be enough.
            if (shell->studio()) {
                EXPECT_EQ(body["path"], "/studio");
                EXPECT_EQ(body["studio"], true);
                EXPECT_EQ(body["captureReady"], true);
            }
            // The limits match the canvas test: a width of 260 is accepted, while the height has
            // to be above 100.
            if (shell->canvasFrame()) {
                EXPECT_TRUE(shell->studio());
                EXPECT_TRUE(body["w"].is_number() && body["w"].get<double>() >= 260);
                EXPECT_TRUE(body["h"].is_number() && body["h"].get<double>() > 100);
                EXPECT_TRUE(std::isfinite(shell->canvasFrame()->x) && std::isfinite(shell->canvasFrame()->y));
            }
        }
    }
}

TEST_F(ShellTest, RandomSenderTagsAreTrustedOnlyWhenExact) {
    JsonFuzzer fuzz(7);
    const std::vector<std::string> frameURLs = {kStudioURL,
                                                "https://workspace.vantu.example/",
                                                "https://elsewhere.example/studio",
                                                "",
                                                "about:srcdoc",
                                                "http://workspace.vantu.example/studio",
                                                "\xff"};
    // The lists hold near misses beside the accepted values, such as capitals, a colon after the
    // scheme, a dot after the host, and ports just outside the valid range.
    const std::vector<std::string> protocols = {"https", "http", "HTTPS", "", "https:"};
    const std::vector<std::string> hosts = {kHost, "elsewhere.example", "", "workspace.vantu.example.",
                                            "WORKSPACE.VANTU.EXAMPLE"};
    const std::vector<int> ports = {0, 443, 80, 8443, -1, 65536};
    enterStudio();
    for (int round = 0; round < 2000; ++round) {
        platform::ScriptMessage message = trusted(json{{"kind", "settings-check-updates"}});
        // Three rounds in four use the main frame. Otherwise trusted senders would be rarer still:
        // 3/4 × 2/7 × 1/5 × 1/5 × 2/6 gives about 6 in 2000 rounds on average.
        message.frame.isMainFrame = fuzz.pick(4) != 0;
        message.frame.frameURL = frameURLs[fuzz.pick(static_cast<int>(frameURLs.size()))];
        message.frame.protocol = protocols[fuzz.pick(static_cast<int>(protocols.size()))];
        message.frame.host = hosts[fuzz.pick(static_cast<int>(hosts.size()))];
        message.frame.port = ports[fuzz.pick(static_cast<int>(ports.size()))];
        // States the trust rule a second time, independently of the reader. rfind with position 0
        // is a prefix test, and the slash at the end of the prefix closes the host name. The frame
        // URL may have any path here, since the studio path is checked on the web view's own
        // address.
        const bool trustworthy = message.frame.isMainFrame &&
                                 message.frame.frameURL.rfind("https://workspace.vantu.example/", 0) == 0 &&
                                 message.frame.protocol == "https" && message.frame.host == kHost &&
                                 (message.frame.port == 0 || message.frame.port == 443);
        const int before = updateChecks;
        ASSERT_NO_THROW(web->scriptMessageReceived(message));
        // Tests both directions at once: an exact sender has to trigger the check, and another one
        // must not.
        EXPECT_EQ(updateChecks != before, trustworthy);
    }
}

}  // namespace
}  // namespace vantu::shell::test
