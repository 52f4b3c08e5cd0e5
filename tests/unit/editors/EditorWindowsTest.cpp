// New-window requests, the editor limit, the popup hand-off and the bookkeeping on close.

#include "editors/EditorWindows.h"

#include <gtest/gtest.h>

#include "common/Configuration.h"
#include "fakes/FakeApplication.h"
#include "fakes/FakeDesktop.h"
#include "fakes/FakeMainLoop.h"
#include "fakes/FakeSheetPresenter.h"

namespace vantu::editors {
namespace {

using fakes::FakeWebView;
using fakes::FakeWindow;
using platform::FrameOrigin;

// An address the tests expect to open as an editor. Its id has 20 characters; the table below asks
// for the same path with a 15-character id and gets a popup.
constexpr const char* kEditor = "https://workspace.vantu.example/editor?id=abcdefghijklmnop1234&version=3";

// Only the main flag and the URL vary; the remaining fields stay those of the workspace. The
// foreign-page case therefore differs from kWorkspaceMain in its URL alone, while the cases for
// another site's frame spell out a whole FrameOrigin.
FrameOrigin frame(bool main, std::string url) { return {main, std::move(url), "https", "workspace.vantu.example", 0}; }
const FrameOrigin kWorkspaceMain = frame(true, "https://workspace.vantu.example/studio");

class EditorWindowsTest : public ::testing::Test {
protected:
    // Also called by NewWindowRequests before each of its cases, so it replaces review and windows
    // and empties wired and signIns itself. It leaves the fakes as they are: whatever they
    // recorded stays, and each call adds one more script to the workspace.
    void SetUp() override {
        auto config = common::Configuration::builtIn();
        config.workspaceOrigin = "https://workspace.vantu.example/";
        config.authenticationHosts = {"auth.signin.example"};
        ASSERT_FALSE(common::installConfiguration(config));
        wired.clear();
        signIns.clear();
        review = EditorReview::create({application, loop, sheets});
        review->onDefaultParent = [this] { return mainWindow; };
        windows = EditorWindows::create({application, loop, sheets, desktop}, review);
        windows->workspace = workspace;
        windows->mainWindow = mainWindow;
        windows->onWebViewCreated = [this](platform::WebView& view) { wired.push_back(&view); };
        // Keeps the flag of each sign-in that was started: true for sign-up, false for sign-in. An
        // empty list means that none was started.
        windows->onSignIn = [this](bool registering) { signIns.push_back(registering); };
        workspace->hostWindow = mainWindow.get();
        // Marks the workspace's own scripts, so that a view sharing them can be told from an
        // editor's view, which must come without this one.
        workspace->userScripts.push_back({"workspace script", platform::UserScript::Injection::documentEnd, true});
    }

    // Asks for a window the way a page does, by default from the main frame of the workspace. The
    // result is null when no window of ours opens, even if the request had another effect such as
    // a sign-in.
    std::shared_ptr<platform::WebView> request(std::string url, std::optional<FrameOrigin> source = kWorkspaceMain,
                                               FakeWebView* opener = nullptr) {
        platform::NavigationAction action;
        action.url = std::move(url);
        action.sourceFrame = std::move(source);
        return windows->createWebView(opener ? *opener : *workspace, action);
    }
    // Editors and popups share popupWindows in the order they opened, so an index moves down when
    // an earlier entry goes. at() throws for a missing entry, but the cast is unchecked and relies
    // on the application being the fake one. The returned reference does not keep the window
    // alive.
    FakeWindow& windowAt(std::size_t index) {
        return *std::static_pointer_cast<FakeWindow>(windows->popupWindows.at(index).window);
    }
    FakeWebView& viewAt(std::size_t index) {
        return *std::static_pointer_cast<FakeWebView>(windows->popupWindows.at(index).webView);
    }

    // The fakes are declared ahead of review and windows, which are created from them. Members are
    // destroyed in reverse order, so the fakes outlast the fixture's hold on both.
    fakes::FakeApplication application;
    fakes::FakeMainLoop loop;
    fakes::FakeSheetPresenter sheets;
    fakes::FakeDesktop desktop;
    std::shared_ptr<FakeWindow> mainWindow = std::make_shared<FakeWindow>();
    std::shared_ptr<FakeWebView> workspace = std::make_shared<FakeWebView>();
    std::shared_ptr<EditorReview> review;
    std::shared_ptr<EditorWindows> windows;
    // Views passed to onWebViewCreated, in order. The pointers are only compared, so they may
    // outlive their views.
    std::vector<platform::WebView*> wired;
    std::vector<bool> signIns;
};

// Every case checks every outcome: the window, the default browser, the sign-in and the alerts. A
// request that takes the wrong way thus fails even if it also does what was expected.
TEST_F(EditorWindowsTest, NewWindowRequests) {
    // Here nothing means no window of ours; the request may still show up in opened or signIns.
    enum class Opens { editor, popup, nothing };
    struct Case {
        const char* name;
        std::string url;
        std::optional<FrameOrigin> source;
        Opens opens;
        std::vector<std::string> opened;
        std::vector<bool> signIns;
    };
    // Several addresses come back with another asking frame, so that the frame alone decides.
    // kEditor, for one, opens from kWorkspaceMain but not from an embedded frame, a foreign page
    // or an unknown frame.
    const Case cases[] = {
        {"an editor from the workspace's main frame", kEditor, kWorkspaceMain, Opens::editor, {}, {}},
        {"an editor from an embedded frame",
         kEditor,
         frame(false, "https://workspace.vantu.example/frame"),
         Opens::nothing,
         {},
         {}},
        {"an editor from a foreign page", kEditor, frame(true, "https://other.example/"), Opens::nothing, {}, {}},
        {"an editor whose asking frame is unknown", kEditor, std::nullopt, Opens::nothing, {}, {}},
        {"a 15-character id is a popup",
         "https://workspace.vantu.example/editor?id=abcdefghijklmno&version=3",
         kWorkspaceMain,
         Opens::popup,
         {},
         {}},
        {"a production page is a popup", "https://workspace.vantu.example/popup", kWorkspaceMain, Opens::popup, {}, {}},
        // Its page would be handed over to the workspace: only the workspace's main frame opens one.
        {"a production page asked by an embedded frame",
         "https://workspace.vantu.example/popup",
         frame(false, "https://workspace.vantu.example/frame"),
         Opens::nothing,
         {},
         {}},
        {"a production page asked by another site's frame",
         "https://workspace.vantu.example/",
         FrameOrigin{false, "https://ads.example/", "https", "ads.example", 0},
         Opens::nothing,
         {},
         {}},
        {"a production page whose asking frame is unknown",
         "https://workspace.vantu.example/popup",
         std::nullopt,
         Opens::nothing,
         {},
         {}},
        {"a blank page is a popup", "about:blank", kWorkspaceMain, Opens::popup, {}, {}},
        // Its opener fills it: an embedded frame of another site would write under the sign-in title.
        {"a blank page asked by an embedded frame",
         "about:blank",
         FrameOrigin{false, "https://ads.example/", "https", "ads.example", 0},
         Opens::nothing,
         {},
         {}},
        {"a blank page whose asking frame is unknown", "about:blank", std::nullopt, Opens::nothing, {}, {}},
        {"an outside page goes to the default browser",
         "https://outside.example/",
         kWorkspaceMain,
         Opens::nothing,
         {"https://outside.example/"},
         {}},
        {"sign-up starts sign-in to register",
         "https://workspace.vantu.example/sign-up",
         kWorkspaceMain,
         Opens::nothing,
         {},
         {true}},
        {"sign-in starts sign-in",
         "https://workspace.vantu.example/sign-in",
         kWorkspaceMain,
         Opens::nothing,
         {},
         {false}},
        {"an embedded frame starts no sign-in",
         "https://auth.signin.example/authorize",
         FrameOrigin{false, "https://ads.example/", "https", "ads.example", 0},
         Opens::nothing,
         {},
         {}},
        {"plain HTTP opens nothing", "http://outside.example/", kWorkspaceMain, Opens::nothing, {}, {}},
        {"no address opens nothing", "", kWorkspaceMain, Opens::nothing, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new EditorWindows starts with an empty list, so the size of 1 checked below holds for
        // each case that opens a window, whatever the earlier cases opened. The two clears after
        // it do the same for records that SetUp leaves alone.
        SetUp();
        desktop.opened.clear();
        application.popupConfigurations.clear();
        auto view = request(c.url, c.source);
        EXPECT_EQ(desktop.opened, c.opened);
        EXPECT_EQ(signIns, c.signIns);
        // Refusals in this table are silent. Only the editor limit, tested further down, puts up
        // an alert.
        EXPECT_TRUE(sheets.queue.empty());
        if (c.opens == Opens::nothing) {
            EXPECT_FALSE(view);
            EXPECT_TRUE(windows->popupWindows.empty());
            continue;
        }
        ASSERT_TRUE(view);
        ASSERT_EQ(windows->popupWindows.size(), 1u);
        // The new view is announced exactly once, and it is the same one the caller gets back.
        EXPECT_EQ(wired, std::vector<platform::WebView*>{view.get()});
        auto& window = windowAt(0);
        EXPECT_TRUE(window.visible && window.key);
        EXPECT_EQ(window.centerCount, 1);
        // It opens over the main window, which it is not tied to.
        EXPECT_EQ(window.centeredOn, mainWindow.get());
        EXPECT_EQ(window.owner, nullptr);
        EXPECT_EQ(viewAt(0).opener, workspace.get());
        // windowSpecs is not cleared between cases, so the newest entry is the one to look at;
        // popupConfigurations is cleared, which is why index 0 serves below. The controls are the
        // same for editors and popups.
        EXPECT_EQ(application.windowSpecs.back().controls, platform::WindowSpec::Controls::noMinimize);
        if (c.opens == Opens::editor) {
            // Untitled until its page has a title.
            EXPECT_EQ(window.title(), "Video Editor — Vantu");
            EXPECT_EQ(window.centerOffset, (platform::Point{0, 0}));
            EXPECT_EQ(window.size, (platform::Size{1280, 840}));
            EXPECT_EQ(window.minimumSize, (platform::Size{900, 600}));
            EXPECT_TRUE(windows->isEditorWindow(&window));
            // A fresh content manager holding only the page flag.
            ASSERT_EQ(viewAt(0).userScripts.size(), 1u);
            EXPECT_EQ(viewAt(0).userScripts[0].source, "window.lumaformEditorWindows = true;");
            // Injected at document start, the flag is set before the page's own scripts run and
            // can look for it.
            EXPECT_EQ(viewAt(0).userScripts[0].injection, platform::UserScript::Injection::documentStart);
            EXPECT_TRUE(viewAt(0).userScripts[0].mainFrameOnly);
        } else {
            EXPECT_EQ(window.title(), "Vantu · Sign in");
            EXPECT_EQ(window.size, (platform::Size{700, 760}));
            EXPECT_EQ(window.minimumSize, (platform::Size{}));
            EXPECT_FALSE(windows->isEditorWindow(&window));
            // A popup takes its content from its opener, scripts included. The count is compared
            // with the workspace's and not with 1, because each SetUp call has added a script
            // there.
            EXPECT_EQ(application.popupConfigurations.at(0).content, platform::PopupConfiguration::Content::opener);
            EXPECT_EQ(viewAt(0).userScripts.size(), workspace->userScripts.size());
        }
    }
}

TEST_F(EditorWindowsTest, TheFourthEditorIsRefusedWithAnAlertUntilOneCloses) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(request(kEditor));
    // Popups do not count.
    ASSERT_TRUE(request("about:blank"));
    // The refused request returns no view and adds no entry: the list keeps its 3 editors and 1
    // popup.
    EXPECT_FALSE(request(kEditor));
    EXPECT_EQ(windows->popupWindows.size(), 4u);
    const auto* sheet = sheets.attached(*mainWindow);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->alert.message, "Three editor windows are already open");
    EXPECT_EQ(sheet->alert.informativeText,
              "Save and close an editor window before opening another. Your current workspace stays open.");
    EXPECT_EQ(sheet->alert.buttons, std::vector<std::string>{"Keep editing"});
    // Both alerts are answered before the close below, so the queue is empty there unless closing
    // the editor puts up a sheet of its own.
    sheets.press(*mainWindow, 0);

    // Asked from an editor window, the alert goes on that window.
    auto& editorWindow = windowAt(1);
    auto& editorView = viewAt(1);
    editorView.hostWindow = &editorWindow;
    // The source frame is the same as in the refused request before; only the opener differs. The
    // alert is therefore placed by the view that asks.
    EXPECT_FALSE(request(kEditor, kWorkspaceMain, &editorView));
    EXPECT_TRUE(sheets.attached(editorWindow));
    sheets.press(editorWindow, 0);

    // A blank editor page has nothing to lose: it closes on the next turn and frees its place.
    const platform::Window* closed = &windowAt(0);
    windowAt(0).performClose();
    EXPECT_TRUE(sheets.queue.empty());
    loop.runPending();
    EXPECT_EQ(windows->popupWindows.size(), 3u);
    EXPECT_FALSE(windows->isEditorWindow(closed));
    EXPECT_TRUE(request(kEditor));
    // editorWindows counts editors alone: 3 again, while popupWindows also holds the blank popup.
    EXPECT_EQ(windows->editorWindows.size(), 3u);
}

// Names are built from the whole list at once. White space is trimmed and runs of it become one
// space, so "  Story\n draft " equals "Story draft"; titles with nothing left become "Video
// Editor". Of equal names the first stays plain and later ones get (2), (3) by position, whatever
// stands between them, as Trailer does here.
TEST_F(EditorWindowsTest, EditorNamesComeFromPageTitlesAndAreNumberedWhenEqual) {
    const std::vector<std::string> titles = {"", "  Story\n draft ", "Story draft", "Trailer", "Story draft", " "};
    EXPECT_EQ(EditorWindows::editorNames(titles),
              (std::vector<std::string>{"Video Editor", "Story draft", "Story draft (2)", "Trailer", "Story draft (3)",
                                        "Video Editor (2)"}));
    // A page cannot make a window's name longer than a title bar holds.
    const auto name = EditorWindows::editorNames({std::string(200, 'x')}).at(0);
    // The cut keeps titleLength characters and then adds the ellipsis, which is not counted in
    // that length.
    EXPECT_EQ(name, std::string(EditorWindows::titleLength, 'x') + "…");
}

TEST_F(EditorWindowsTest, EditorWindowsFollowTheirPagesTitlesCascadeAndAreToldApart) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(request(kEditor));
    ASSERT_TRUE(request("about:blank"));
    // Each opens over the main window, a step further than the one before.
    EXPECT_EQ(windowAt(0).centerOffset, (platform::Point{0, 0}));
    EXPECT_EQ(windowAt(1).centerOffset, (platform::Point{28, 28}));
    EXPECT_EQ(windowAt(2).centerOffset, (platform::Point{56, 56}));

    // Setting the title on the fake view tells nobody; titleChanged is the notice that makes the
    // windows take it up.
    auto retitle = [this](std::size_t index, std::string title) {
        viewAt(index).currentTitle = std::move(title);
        windows->titleChanged(viewAt(index));
    };
    // Reads all titles in list order, popup included, so each check also shows that renaming one
    // editor leaves the popup's title alone.
    auto titles = [this] {
        std::vector<std::string> all;
        for (std::size_t i = 0; i < windows->popupWindows.size(); ++i) all.push_back(windowAt(i).title());
        return all;
    };
    retitle(0, "Story draft");
    // Window 1 now has the same page title as window 0 and becomes "Story draft (2)", since it
    // comes later in the list. The third editor has no title yet and keeps the default.
    retitle(1, "Story draft");
    EXPECT_EQ(titles(), (std::vector<std::string>{"Story draft — Vantu", "Story draft (2) — Vantu",
                                                  "Video Editor — Vantu", "Vantu · Sign in"}));
    // The alerts call them by the same names; the workspace is none of these windows.
    EXPECT_EQ(windows->nameOf(viewAt(1)), "Story draft (2)");
    EXPECT_EQ(windows->nameOf(*workspace), "");
    retitle(2, "Trailer");
    EXPECT_EQ(windowAt(2).title(), "Trailer — Vantu");

    // The first one closing frees its name for the next.
    windows->closeWithoutReview(&windowAt(0));
    loop.runPending();
    // The former window 1 has moved to index 0 and lost its number, though its page title did not
    // change.
    EXPECT_EQ(titles(), (std::vector<std::string>{"Story draft — Vantu", "Trailer — Vantu", "Vantu · Sign in"}));
}

// The hand-off is decided when a load finishes, by the address the popup shows then and not by the
// one it was opened with. This popup opens blank and is handed over only once it reaches a
// production page.
TEST_F(EditorWindowsTest, AProductionPopupIsHandedToTheWorkspaceAndClosesWithoutReview) {
    ASSERT_TRUE(request("about:blank"));
    auto& popup = viewAt(0);
    // A blank page stays.
    popup.currentURL = "about:blank";
    windows->loadFinished(popup);
    EXPECT_TRUE(workspace->loads.empty());
    EXPECT_TRUE(windowAt(0).visible);

    popup.currentURL = "https://workspace.vantu.example/billing";
    windows->loadFinished(popup);
    ASSERT_EQ(workspace->loads.size(), 1u);
    EXPECT_EQ(workspace->loads[0].url, "https://workspace.vantu.example/billing");
    EXPECT_EQ(workspace->loads[0].cachePolicy, platform::CachePolicy::reloadRevalidatingCacheData);
    EXPECT_EQ(workspace->loads[0].timeout, std::chrono::seconds(60));
    EXPECT_FALSE(windowAt(0).visible);
    // No script ran in the popup, so it was not asked about unsaved work before it was hidden.
    EXPECT_TRUE(popup.evaluated.empty());
    // The main window is not brought forward.
    EXPECT_EQ(mainWindow->presentCount, 0);
    // The window is hidden at once, but its entry may stay in the list until the loop has had a
    // turn.
    loop.runPending();
    EXPECT_TRUE(windows->popupWindows.empty());
}

// The hand-off replaces the workspace's page: unsaved work there is reviewed first, and the popup
// goes either way.
TEST_F(EditorWindowsTest, TheHandOffAsksBeforeItReplacesUnsavedWork) {
    // The test above leaves this address unset and sees the load go through at once. With a
    // production page in the workspace, the hand-off has to ask that page first.
    workspace->currentURL = "https://workspace.vantu.example/studio";
    // Runs one hand-off up to the alert: the popup is hidden and nothing is loaded while the
    // workspace's answer is pending, then the answer reports unsaved work. A failed ASSERT leaves
    // only this lambda, so the caller still checks for the sheet.
    auto handOff = [this] {
        EXPECT_TRUE(request("https://workspace.vantu.example/popup"));
        auto& popup = *std::static_pointer_cast<FakeWebView>(windows->popupWindows.back().webView);
        auto& window = *std::static_pointer_cast<FakeWindow>(windows->popupWindows.back().window);
        popup.currentURL = "https://workspace.vantu.example/popup";
        windows->loadFinished(popup);
        EXPECT_FALSE(window.visible);
        EXPECT_TRUE(workspace->loads.empty());
        ASSERT_EQ(workspace->pendingEvaluations.size(), 1u) << "the workspace was not asked";
        // The callback is taken out and the list cleared before it runs. Anything it adds is then
        // kept, and the next round can again expect exactly one question.
        auto done = std::move(workspace->pendingEvaluations[0]);
        workspace->pendingEvaluations.clear();
        done({nlohmann::json{{"dirty", true}, {"blocked", false}}, std::nullopt});
    };
    struct Case {
        const char* name;
        int button;
        bool loaded;
    };
    for (const Case& c : {Case{"keep editing", 0, false}, Case{"leave without saving", 1, true}}) {
        SCOPED_TRACE(c.name);
        // handOff expects no loads yet, so what an earlier round loaded has to go first.
        workspace->loads.clear();
        handOff();
        const auto* sheet = sheets.attached(*mainWindow);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->alert.message, "Leave without saving?");
        EXPECT_TRUE(workspace->loads.empty());
        // Button 0 keeps the workspace's page and drops the popup's address for good; button 1
        // loads that address. The popup's entry is gone in both cases.
        sheets.press(*mainWindow, c.button);
        ASSERT_EQ(workspace->loads.size(), c.loaded ? 1u : 0u);
        if (c.loaded) {
            EXPECT_EQ(workspace->loads[0].url, "https://workspace.vantu.example/popup");
        }
        workspace->currentURL = "https://workspace.vantu.example/studio";
        loop.runPending();
        EXPECT_TRUE(windows->popupWindows.empty());
    }
}

// kEditor lies on the workspace's own site, so a popup showing it would be handed over. Being an
// editor window is what exempts it.
TEST_F(EditorWindowsTest, AnEditorWindowOnAProductionPageStays) {
    ASSERT_TRUE(request(kEditor));
    viewAt(0).currentURL = kEditor;
    windows->loadFinished(viewAt(0));
    EXPECT_TRUE(workspace->loads.empty());
    // Gives a close that was put off to a later turn its chance to happen, so the count after it
    // means something.
    loop.runPending();
    EXPECT_EQ(windows->popupWindows.size(), 1u);
}

TEST_F(EditorWindowsTest, ClosingAnEditorClearsEveryEntryAndTheMainWindowTouchesNone) {
    ASSERT_TRUE(request(kEditor));
    ASSERT_TRUE(request(kEditor));
    const platform::Window* first = &windowAt(0);
    // With a real page in it, the editor is reviewed before it closes. A blank one, as in the
    // limit test, would close without a question.
    viewAt(0).currentURL = kEditor;
    // An entry for the other editor. It must survive, so the final size of 1 shows that only the
    // first window's entries were cleared.
    review->approvedClosures.insert(&windowAt(1));
    // The main window is in none of the lists, and its closing must leave both editors in place.
    windows->windowWillClose(mainWindow.get());
    EXPECT_EQ(windows->popupWindows.size(), 2u);
    EXPECT_EQ(windows->editorWindows.size(), 2u);

    // The review now waits for the page's answer, which this test does not give, so the window
    // stays listed as closing.
    windowAt(0).performClose();
    EXPECT_TRUE(review->closingWindows.count(first));
    // Gone by another way while its review runs: every entry goes with it.
    windows->windowWillClose(first);
    EXPECT_FALSE(review->closingWindows.count(first));
    EXPECT_EQ(windows->popupWindows.size(), 1u);
    EXPECT_EQ(windows->editorWindows.size(), 1u);
    EXPECT_EQ(review->approvedClosures.size(), 1u);
}

}  // namespace
}  // namespace vantu::editors
