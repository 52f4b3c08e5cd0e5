/*
 * Checks how the browser answers what a page asks of it: navigations, responses, script dialogs,
 * file choosers, camera and microphone requests, and posted messages. The plain rules are called
 * directly on BrowserDelegatePolicy with simple values. The other tests call open(), drive a fake
 * page, then read what reached the fake desktop, the window's sheets or the status line. Sheets
 * and file panels stay open until the test answers them, so a callback can be checked both before
 * and after the person's choice.
 */
#include "BrowserFixture.h"
#include "browser/BrowserDelegatePolicy.h"

namespace vantu::browser::test {
namespace {

using platform::NavigationDecision;
using platform::NavigationType;

// Both flags are set because the permission test expects the sheet to name both devices, as in
// "Allow Camera and Microphone?".
platform::MediaPermissionRequest cameraAndMicrophone() {
    platform::MediaPermissionRequest request;
    request.audio = true;
    request.video = true;
    return request;
}

// One row of the table below: the fields from url to download fill the action, the last two are
// the expected answer. The name becomes part of the test's name, so googletest needs it unique and
// made of letters, digits or underscores.
struct ActionCase {
    const char* name;
    std::string url;
    NavigationType type;
    bool gesture;
    bool download;
    NavigationDecision decision;
    // True only in rows whose decision is cancel: an address given to the system is never also
    // loaded in the page.
    bool handOff;
};

class NavigationActionPolicy : public ::testing::TestWithParam<ActionCase> {};

// Decision and hand-off are compared separately because a refused mail link and one passed to the
// system both answer cancel. decideAction sees a single action, so the limit of one hand-off per
// input is checked through pages further down.
TEST_P(NavigationActionPolicy, DecidesAndHandsOffOnlyClickedMailAndTelephoneLinks) {
    const auto& c = GetParam();
    platform::NavigationAction action;
    action.url = c.url;
    action.type = c.type;
    action.userGesture = c.gesture;
    action.shouldPerformDownload = c.download;
    auto answer = BrowserDelegatePolicy::decideAction(action);
    EXPECT_EQ(answer.decision, c.decision);
    EXPECT_EQ(answer.openWithSystem, c.handOff);
}

constexpr auto link = NavigationType::linkActivated;
constexpr auto other = NavigationType::other;
constexpr auto allow = NavigationDecision::allow;
constexpr auto cancel = NavigationDecision::cancel;
// This is the expected decision, not the bool field of the same name in ActionCase. In the
// AskedDownload row, true is the request and download is the answer.
constexpr auto download = NavigationDecision::download;

// Many rows differ from a neighbour in one respect, which shows what decides the answer.
// ScriptMail has a gesture but is no link activation, and SyntheticClickMail is a link without a
// gesture; neither is handed off, so both conditions are needed. A blob address is judged by what
// follows "blob:", so https inside is allowed while file and null are refused. Schemes match in
// any case. In NotUTF8 the byte C3 needs a continuation byte, but "(" follows it.
INSTANTIATE_TEST_SUITE_P(
    Delegate, NavigationActionPolicy,
    ::testing::Values(
        ActionCase{"NoAddress", "", link, true, false, cancel, false},
        ActionCase{"Https", "https://example.com/", other, false, false, allow, false},
        ActionCase{"HttpWithPort", "http://127.0.0.1:8443/a", link, true, false, allow, false},
        ActionCase{"CapitalScheme", "HTTPS://example.com/", link, true, false, allow, false},
        ActionCase{"AskedDownload", "https://example.com/file.zip", link, true, true, download, false},
        ActionCase{"AboutBlank", "about:blank", other, false, false, allow, false},
        ActionCase{"AboutBlankDownload", "about:blank", other, false, true, download, false},
        ActionCase{"OtherAboutPage", "about:srcdoc", other, false, false, cancel, false},
        ActionCase{"BlobOfHttps", "blob:https://example.com/5c1f", other, false, false, allow, false},
        ActionCase{"BlobOfHttpsDownload", "blob:https://example.com/5c1f", link, true, true, download, false},
        ActionCase{"BlobOfRefused", "blob:file:///etc/passwd", other, false, false, cancel, false},
        ActionCase{"BlobOfNull", "blob:null/5c1f", other, false, false, cancel, false},
        ActionCase{"ClickedMail", "mailto:team@vantu-test.example", link, true, false, cancel, true},
        ActionCase{"ClickedTelephone", "tel:+15550100", link, true, false, cancel, true},
        ActionCase{"CapitalMail", "MAILTO:team@vantu-test.example", link, true, false, cancel, true},
        ActionCase{"ScriptMail", "mailto:team@vantu-test.example", other, true, false, cancel, false},
        ActionCase{"SyntheticClickMail", "mailto:team@vantu-test.example", link, false, false, cancel, false},
        ActionCase{"Ftp", "ftp://files.example/", link, true, false, cancel, false},
        ActionCase{"UserInformation", "https://user:pw@example.com/", link, true, false, cancel, false},
        ActionCase{"JavaScript", "javascript:alert(1)", link, true, false, cancel, false},
        ActionCase{"File", "file:///etc/passwd", link, true, false, cancel, false},
        ActionCase{"NotUTF8", std::string("https://exa\xC3(mple.com/"), link, true, false, cancel, false},
        ActionCase{"Garbage", "::::", link, true, false, cancel, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BrowserTest, ClickedMailLinksGoToTheSystemAndThePageStays) {
    open();
    auto& page = selectedPage();
    // Must come before the click: a gesture flag on the action hands nothing to the system unless
    // the page has also seen input.
    page.userInput();
    platform::NavigationAction click;
    click.url = "mailto:team@vantu-test.example";
    click.type = NavigationType::linkActivated;
    click.userGesture = true;
    EXPECT_EQ(page.decideNavigation(click), NavigationDecision::cancel);
    platform::NavigationAction script;
    script.url = "mailto:team@vantu-test.example";
    // Same address and gesture as the click, but not a link activation, so it is cancelled and
    // adds no second entry to desktop.opened.
    script.type = NavigationType::other;
    script.userGesture = true;
    EXPECT_EQ(page.decideNavigation(script), NavigationDecision::cancel);
    EXPECT_EQ(desktop.opened, std::vector<std::string>{"mailto:team@vantu-test.example"});
    // Handing the address to the system must not start a load in its place; the person stays on
    // the page they clicked in.
    EXPECT_TRUE(page.loads.empty());
}

// A click handler clicking twenty mail and telephone links inside the person's gesture: the
// engine reports each as clicked, and one reaches the system.
TEST_F(BrowserTest, OnePersonsInputInAnyTabHandsAtMostOneAddressToTheSystem) {
    open();
    openTabs(2);
    auto& first = pageAt(0);
    auto& second = pageAt(1);
    // Every click expects cancel, whether or not the address was passed on, so only desktop.opened
    // shows which one reached the system.
    auto click = [](fakes::FakeWebView& page, std::string url) {
        platform::NavigationAction action;
        action.url = std::move(url);
        action.type = NavigationType::linkActivated;
        action.userGesture = true;
        EXPECT_EQ(page.decideNavigation(action), NavigationDecision::cancel);
    };
    // The engine's gesture alone, with no input seen in the page, hands nothing on.
    click(first, "mailto:team@vantu-test.example");
    EXPECT_TRUE(desktop.opened.empty());

    first.userInput();
    // Twenty clicks follow a single input. The mail link for i = 0 comes first and uses it up; the
    // other nineteen are cancelled with no further effect.
    for (int i = 0; i < 10; ++i) {
        click(first, "mailto:team" + std::to_string(i) + "@vantu-test.example");
        click(first, "tel:+155501" + std::to_string(i));
    }
    EXPECT_EQ(desktop.opened, std::vector<std::string>{"mailto:team0@vantu-test.example"});

    // The next input, in another tab, allows the next one.
    second.userInput();
    // The telephone link uses up the second input, so the mail link clicked right after it in the
    // first tab finds none left and the list ends at two entries.
    click(second, "tel:+15550100");
    click(first, "mailto:team@vantu-test.example");
    EXPECT_EQ(desktop.opened, (std::vector<std::string>{"mailto:team0@vantu-test.example", "tel:+15550100"}));
}

TEST(NavigationResponsePolicy, ShowsWhatThePageCanShowAndDownloadsTheRest) {
    // zip and frameZip differ only in the last flag and both become downloads. html has true as
    // its third value and is allowed, so that value, not the frame, settles the answer.
    platform::NavigationResponse zip{"https://example.com/a.zip", "application/zip", false, true};
    platform::NavigationResponse html{"https://example.com/", "text/html", true, true};
    platform::NavigationResponse frameZip{"https://example.com/a.zip", "application/zip", false, false};
    EXPECT_EQ(BrowserDelegatePolicy::decideResponse(zip), platform::ResponseDecision::download);
    EXPECT_EQ(BrowserDelegatePolicy::decideResponse(html), platform::ResponseDecision::allow);
    EXPECT_EQ(BrowserDelegatePolicy::decideResponse(frameZip), platform::ResponseDecision::download);
}

TEST_F(BrowserTest, LoadingFailingAndFinishingWriteTheStatusLine) {
    open();
    openTabs(2);
    auto& background = pageAt(0);
    // The second tab is the selected one after openTabs(2); the checks on finished() below depend
    // on that.
    auto& front = pageAt(1);

    background.provisionalStarted();
    EXPECT_EQ(chrome->statusText, "Loading\u2026");
    // A background tab's failure overwrites the line; only the selected page's finish clears it.
    background.failed({common::ErrorKind::hostNotFound, 0, "A server with the specified hostname could not be found."},
                      "");
    EXPECT_EQ(chrome->statusText, "A server with the specified hostname could not be found. Use Reload to try again.");
    // The background page's finish leaves the failure text standing. If any tab could clear the
    // line, the message might vanish before it was read.
    background.finished();
    EXPECT_NE(chrome->statusText, "");
    front.finished();
    EXPECT_EQ(chrome->statusText, "");

    // A cancellation, and a load that became a download, say nothing.
    front.provisionalStarted();
    // Neither kind touches the line, so the text from provisionalStarted() is still there
    // afterwards. The webEngine failure that follows does replace it.
    front.failed({common::ErrorKind::cancelled, 0, "Load request cancelled"}, "");
    front.failed({common::ErrorKind::loadInterrupted, 0, "Frame load interrupted"}, "");
    EXPECT_EQ(chrome->statusText, "Loading\u2026");
    // The engine's text is used as it comes, with the advice added after a space. "Blocked" has no
    // full stop, so none appears before "Use Reload".
    front.failed({common::ErrorKind::webEngine, 103, "Blocked"}, "");
    EXPECT_EQ(chrome->statusText, "Blocked Use Reload to try again.");

    // A background tab may write this message too. The page is not reloaded on its own, so reloads
    // stays 0 and the choice is left to the person.
    background.contentProcessTerminated();
    EXPECT_EQ(chrome->statusText, "This page stopped responding. Reload to continue.");
    EXPECT_EQ(background.reloads, 0);
}

TEST(DialogText, TitleIsTheHostOrWebsite) {
    EXPECT_EQ(BrowserDelegatePolicy::dialogTitle("https://shots.example:8443/a?b"), "shots.example");
    EXPECT_EQ(BrowserDelegatePolicy::dialogTitle("https://[::1]:8443/"), "::1");
    EXPECT_EQ(BrowserDelegatePolicy::dialogTitle("about:blank"), "Website");
    EXPECT_EQ(BrowserDelegatePolicy::dialogTitle(""), "Website");
    EXPECT_EQ(BrowserDelegatePolicy::dialogTitle("not a url"), "Website");
}

TEST(DialogText, KeepsTheFirst2000Characters) {
    const std::string flag = "\U0001F1EB\U0001F1F7";  // one character, eight bytes
    EXPECT_EQ(BrowserDelegatePolicy::prefixCharacters(std::string(5000, 'a'), 2000), std::string(2000, 'a'));
    std::string flags;
    for (int i = 0; i < 2001; ++i) flags += flag;
    // The limit counts characters as a reader sees them. 2001 flags take 16008 bytes and the
    // result keeps 16000, exactly 2000 flags. Counting code points would keep only 1000 flags, and
    // counting bytes only 250.
    EXPECT_EQ(BrowserDelegatePolicy::prefixCharacters(flags, 2000), flags.substr(0, flags.size() - flag.size()));
    EXPECT_EQ(BrowserDelegatePolicy::prefixCharacters("short", 2000), "short");
    EXPECT_EQ(BrowserDelegatePolicy::prefixCharacters("", 2000), "");
    // Ill-formed input is repaired, not cut mid-sequence.
    EXPECT_EQ(BrowserDelegatePolicy::prefixCharacters("a\xFF"
                                                      "b",
                                                      2),
              "a\xEF\xBF\xBD");
}

TEST_F(BrowserTest, ScriptDialogsAreSheetsTitledWithTheHost) {
    open();
    auto& page = selectedPage();
    page.currentURL = "https://shots.example/page";

    std::optional<platform::ScriptDialogAnswer> alerted;
    // The callback must stay unanswered while the sheet is up, which is why alerted is checked
    // once before and once after the sheet ends.
    page.runScriptDialog({platform::ScriptDialogKind::alert, std::string(5000, 'x'), ""},
                         [&](platform::ScriptDialogAnswer a) { alerted = a; });
    auto* sheet = sheets.attached(window);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->alert.message, "shots.example");
    EXPECT_EQ(sheet->alert.informativeText, std::string(2000, 'x'));
    EXPECT_EQ(sheet->alert.buttons, std::vector<std::string>{"OK"});
    EXPECT_FALSE(alerted);
    // The sheet ends here without a button press. The alert still has to be answered, since a
    // script that calls alert() waits until the dialog is over.
    sheets.abortSheet(window);
    ASSERT_TRUE(alerted);

    std::optional<platform::ScriptDialogAnswer> confirmed;
    page.runScriptDialog({platform::ScriptDialogKind::confirm, "Leave?", ""},
                         [&](platform::ScriptDialogAnswer a) { confirmed = a; });
    EXPECT_EQ(sheets.attached(window)->alert.buttons, (std::vector<std::string>{"Continue", "Cancel"}));
    // Buttons are pressed by their position in the list above: 0 is Continue, 1 is Cancel.
    sheets.press(window, 0);
    ASSERT_TRUE(confirmed);
    EXPECT_TRUE(confirmed->confirmed);

    // confirmed still holds true from the previous dialog, so the check for false passes only if
    // this callback ran and answered no.
    page.runScriptDialog({platform::ScriptDialogKind::confirm, "Leave?", ""},
                         [&](platform::ScriptDialogAnswer a) { confirmed = a; });
    sheets.press(window, 1);
    EXPECT_FALSE(confirmed->confirmed);
}

// An empty text and no text are different answers: OK on an emptied field gives "", Cancel gives
// no value. This matches prompt() in a script, which returns an empty string or null.
TEST_F(BrowserTest, APromptAnswersItsTextOrNothing) {
    open();
    auto& page = selectedPage();
    std::optional<platform::ScriptDialogAnswer> answer;
    page.runScriptDialog({platform::ScriptDialogKind::prompt, "Name?", "draft"},
                         [&](platform::ScriptDialogAnswer a) { answer = a; });
    auto* sheet = sheets.attached(window);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->alert.message, "Website");
    ASSERT_TRUE(sheet->alert.field);
    EXPECT_EQ(sheet->alert.field->text, "draft");
    EXPECT_EQ(sheet->alert.field->width, 320);
    EXPECT_EQ(sheet->alert.field->height, 26);
    // The field is named after the page's question.
    EXPECT_EQ(sheet->alert.field->accessibilityLabel, "Name?");
    sheets.press(window, 0, "");
    ASSERT_TRUE(answer);
    ASSERT_TRUE(answer->text);
    EXPECT_EQ(*answer->text, "");

    // Cleared so that the next ASSERT_TRUE proves the second prompt was answered, not just the
    // first.
    answer.reset();
    page.runScriptDialog({platform::ScriptDialogKind::prompt, "Name?", "draft"},
                         [&](platform::ScriptDialogAnswer a) { answer = a; });
    // Text is passed along with the Cancel button on purpose: what was typed must not reach the
    // page.
    sheets.press(window, 1, "typed");
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->text);
}

TEST_F(BrowserTest, WithoutAWindowDialogsAndChoosersAnswerAtOnce) {
    open();
    // With no host there is nothing to attach a sheet to. Each request must then be refused before
    // the call returns: not confirmed, no text, no files. A callback left waiting would leave the
    // page without an answer.
    chrome->host = nullptr;
    auto& page = selectedPage();
    std::optional<platform::ScriptDialogAnswer> confirm, prompt;
    page.runScriptDialog({platform::ScriptDialogKind::confirm, "?", ""}, [&](auto a) { confirm = a; });
    page.runScriptDialog({platform::ScriptDialogKind::prompt, "?", "x"}, [&](auto a) { prompt = a; });
    ASSERT_TRUE(confirm);
    EXPECT_FALSE(confirm->confirmed);
    ASSERT_TRUE(prompt);
    EXPECT_FALSE(prompt->text);

    bool chose = false;
    // A separate flag is needed because the expected answer is itself empty; a stored optional
    // would look the same if the callback had never run.
    page.runFileChooser({true, false}, [&](auto files) {
        chose = true;
        EXPECT_FALSE(files);
    });
    EXPECT_TRUE(chose);
    EXPECT_EQ(sheets.presented, 0);
}

TEST_F(BrowserTest, TheFileChooserHonoursMultipleSelection) {
    open();
    std::optional<std::vector<std::string>> chosen;
    selectedPage().runFileChooser({true, false}, [&](auto files) { chosen = files; });
    ASSERT_EQ(desktop.openRequests.size(), 1u);
    EXPECT_TRUE(desktop.openRequests[0].allowsMultipleSelection);
    EXPECT_TRUE(desktop.openRequests[0].canChooseFiles);
    EXPECT_FALSE(desktop.openRequests[0].canChooseDirectories);
    // Calling pendingOpen plays the person's choice in the open panel; until then the page's
    // callback waits.
    desktop.pendingOpen(std::vector<std::string>{"/tmp/a.png", "/tmp/b.png"});
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->size(), 2u);
}

TEST_F(BrowserTest, CameraAndMicrophoneAlwaysLeaveTheAnswerToTheUser) {
    open();
    auto& page = selectedPage();
    page.currentURL = "https://call.example/room";
    struct Case {
        const char* name;
        // The button to press, or no value to end the sheet without a press. Here 1 allows and 0
        // refuses, the reverse of the confirm dialog, where 0 is Continue.
        std::optional<int> button;
        platform::PermissionDecision decision;
    };
    const std::vector<Case> cases{{"allowed", 1, platform::PermissionDecision::grant},
                                  {"not allowed", 0, platform::PermissionDecision::deny},
                                  {"sheet ended by the system", std::nullopt, platform::PermissionDecision::deny}};
    // All cases use the same page, and the one that grants runs first. The later ones must still
    // show a sheet, so an earlier grant is not remembered.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<platform::PermissionDecision> decision;
        page.mediaPermissionRequested(cameraAndMicrophone(), [&](auto d) { decision = d; });
        ASSERT_FALSE(decision.has_value());
        const auto* sheet = sheets.attached(window);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->alert.message, "Allow Camera and Microphone?");
        EXPECT_EQ(sheet->alert.informativeText, "“call.example” wants to use your camera and microphone.");
        if (c.button)
            sheets.press(window, *c.button);
        else
            sheets.abortSheet(window);
        EXPECT_EQ(decision, c.decision);
    }

    // With no window to ask on, nothing is granted.
    chrome->host = nullptr;
    std::optional<platform::PermissionDecision> decision;
    page.mediaPermissionRequested(cameraAndMicrophone(), [&](auto d) { decision = d; });
    EXPECT_EQ(decision, platform::PermissionDecision::deny);
}

TEST_F(BrowserTest, BrowserPagesHaveNoChannelToTheNativeSide) {
    open();
    // A message a page posts anyway reaches nothing.
    const auto status = chrome->status();
    platform::ScriptMessage message;
    message.body = nlohmann::json{{"kind", "layout"}};
    message.frame.isMainFrame = true;
    selectedPage().scriptMessageReceived(message);
    // Drains work that may have been queued by the message; without it the checks below could pass
    // before any effect had a chance to show.
    loop.runPending();
    EXPECT_EQ(chrome->status(), status);
    // Checks the other direction as well: nothing is evaluated or called in the page, and no user
    // script has been installed in it.
    EXPECT_TRUE(selectedPage().evaluated.empty() && selectedPage().calls.empty());
    EXPECT_TRUE(selectedPage().userScripts.empty());
}

}  // namespace
}  // namespace vantu::browser::test
