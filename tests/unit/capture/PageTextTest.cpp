/*
 * Follows the text of a page from the script that extracts it to the source saved in the
 * workspace. savePageText() starts the script on the selected page, extracted() plays its answer,
 * and an acceptable answer opens a window whose save button sends the request. The request
 * identifier ties the steps after that together: a save with an unclear outcome is followed by a
 * status check under the same identifier, and not by a second save. The page controls what the
 * script returns, so its address, length, title and members are checked again on this side.
 */
#include <gtest/gtest.h>

#include "capture/CaptureNames.h"
#include "page/PageScripts.h"
#include "unit/capture/CaptureFixture.h"

namespace vantu::capture::test {
namespace {

using nlohmann::json;

// Adds the script's side to the capture fixture, which already plays the snapshots and the
// backend.
class PageTextTest : public CaptureTest {
protected:
    // Plays the page script's answer.
    void extracted(platform::ScriptResult result, fakes::FakeWebView* page = nullptr) {
        // The default is the page selected now, so a test that has switched tabs must pass the
        // page that ran the script.
        auto& target = page ? *page : selectedPage();
        ASSERT_FALSE(target.pendingEvaluations.empty());
        // The callback leaves the queue before it runs, so whatever it starts cannot disturb the
        // entry being answered.
        auto done = std::move(target.pendingEvaluations.back());
        target.pendingEvaluations.pop_back();
        done(std::move(result));
    }
    // The default address is the one the fixture shows in the selected tab; an answer with another
    // address opens no window.
    static json pageAnswer(std::string text, std::string title = "Example page",
                           std::string url = "https://example.com/a", std::string mode = "page") {
        return {{"url", url}, {"title", title}, {"text", text}, {"mode", mode}};
    }
    // Returns the latest window, so after a refused answer it would give an earlier one, if there
    // is one.
    fakes::FakePageTextWindow* openWindow(json answer = pageAnswer("Hello world")) {
        controller->savePageText();
        extracted({answer, std::nullopt});
        return windows.lastPageText();
    }
    // An answered request leaves the queue, so index 0 is the first one still waiting and not the
    // first ever sent.
    json body(std::size_t index) const { return json::parse(*requests.at(index).body); }
};

TEST_F(PageTextTest, TheShippedScriptRunsOnTheSelectedPage) {
    controller->savePageText();
    ASSERT_EQ(selectedPage().evaluated.size(), 1u);
    const auto& script = selectedPage().evaluated[0];
    EXPECT_EQ(script, vantu::page::scripts().pageText);
    // It cuts the text one character past the limit, so that an overlong page is told apart.
    EXPECT_NE(script.find("text.slice(0, " + std::to_string(BrowserCapture::pageTextLimit + 1) + ")"),
              std::string::npos);
    // The script cuts the title at 160 as well, the same length that is enforced again after the
    // answer.
    EXPECT_NE(script.find("document.title.slice(0, 160)"), std::string::npos);
}

// The check comes before the script, so nothing runs on the blank page.
TEST_F(PageTextTest, TheLandingPageHasNoTextToSave) {
    show(selectedPage(), "about:blank");
    controller->savePageText();
    EXPECT_EQ(status(), "Open a website before saving its text.");
    EXPECT_TRUE(selectedPage().evaluated.empty());
}

// The ordinary course: the window shows what will be saved, sends it under the request's
// identifier and closes on confirmation.
TEST_F(PageTextTest, TheWindowShowsTheSourceAndSavesItOnce) {
    auto* w = openWindow();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->presented);
    EXPECT_EQ(w->parent, &window);
    EXPECT_EQ(w->windowSpec.title, "Save webpage text");
    EXPECT_EQ(w->windowSpec.contentSize, (platform::Size{800, 600}));
    EXPECT_EQ(w->windowSpec.minimumSize, (platform::Size{640, 400}));
    EXPECT_EQ(w->windowSpec.heading, "Example page");
    EXPECT_EQ(w->windowSpec.address, "https://example.com/a");
    EXPECT_EQ(w->windowSpec.text, "Hello world");
    EXPECT_EQ(w->windowSpec.saveTitle, "Save source");
    EXPECT_EQ(w->windowSpec.doneTitle, "Done");
    const std::string id = captures->textCapture->requestId();
    EXPECT_EQ(id.size(), 36u);
    // Trimming changes nothing, so the identifier has no whitespace at its ends.
    EXPECT_EQ(id, CaptureNames::trimmedWhitespace(id));

    w->onSave();
    EXPECT_EQ(w->feedback, "Saving source\u2026");
    EXPECT_FALSE(w->saveEnabled);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "api/v1/production/web-sources");
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].content, workspace::Content{"application/json"});
    // Compares the whole object, so a member too many fails the test as well.
    EXPECT_EQ(body(0), (json{{"url", "https://example.com/a"},
                             {"title", "Example page"},
                             {"text", "Hello world"},
                             {"mode", "page"},
                             {"requestId", id}}));
    // Both members count: a source that is saved but no longer available is not treated as a
    // success.
    answer(json{{"source", {{"status", "saved"}, {"availability", "available"}}}});
    EXPECT_TRUE(w->closed);
    EXPECT_EQ(status(), "Page text saved to Files. Attach the ready document to Agent to read/cite it.");
}

// A lost connection leaves open whether the source was stored. Asking about the same identifier
// avoids saving it twice.
TEST_F(PageTextTest, ARetryAfterAFailureChecksTheStatusOfTheSameRequest) {
    auto* w = openWindow();
    w->onSave();
    const std::string id = captures->textCapture->requestId();
    answer(common::URLError::networkConnectionLost());
    // The identifier is shown with the error, so the user can name the request.
    EXPECT_EQ(w->feedback, "The network connection was lost. Request: " + id);
    EXPECT_EQ(w->saveTitle, "Check status");
    EXPECT_TRUE(w->saveEnabled);
    w->onSave();
    EXPECT_EQ(w->feedback, "Checking original request\u2026");
    // The check carries no page text, just the action and the identifier.
    EXPECT_EQ(body(0), (json{{"action", "status"}, {"requestId", id}}));
    // Not held by the backend: the next press saves afresh with the same identifier.
    answer(common::Error{common::ErrorKind::workspaceRequest, 404, "No source was saved for this request."});
    EXPECT_EQ(w->saveTitle, "Save source");
    w->onSave();
    EXPECT_EQ(body(0)["requestId"], id);
    EXPECT_EQ(body(0)["text"], "Hello world");
}

// A 404 leads back to saving only when it answers a status check. In answer to the save itself it
// proves nothing about the source, so the check comes first.
TEST_F(PageTextTest, A404ToAFirstSaveStillLeadsToAStatusCheck) {
    auto* w = openWindow();
    w->onSave();
    answer(common::Error{common::ErrorKind::workspaceRequest, 404, "Gone."});
    EXPECT_EQ(w->saveTitle, "Check status");
}

// The source was stored and then deleted. Saving again under this identifier would not bring it
// back, so the button stays off while the window remains open to show why.
TEST_F(PageTextTest, ARemovedSourceDisablesTheButtonForGood) {
    auto* w = openWindow();
    w->onSave();
    answer(json{{"source", {{"status", "saved"}, {"availability", "deleted"}}}});
    EXPECT_EQ(w->feedback, "Source was removed. This request will not recreate it.");
    EXPECT_FALSE(w->saveEnabled);
    EXPECT_FALSE(w->closed);
}

// An answer can succeed as a request and still confirm nothing, either because the source is
// pending or because there is no source in it.
TEST_F(PageTextTest, AnUnconfirmedAnswerOffersAStatusCheck) {
    auto* w = openWindow();
    w->onSave();
    answer(json{{"source", {{"status", "pending"}}}});
    EXPECT_EQ(w->feedback, "Save remains unconfirmed. Request: " + captures->textCapture->requestId());
    EXPECT_EQ(w->saveTitle, "Check status");
    EXPECT_TRUE(w->saveEnabled);
    EXPECT_NE(status(), "Page text saved to Files. Attach the ready document to Agent to read/cite it.");
    // This press is the status check, and its answer without a source is reported as a bad
    // response from the server.
    w->onSave();
    answer(json{{"other", 1}});
    EXPECT_EQ(w->feedback,
              common::URLError::badServerResponse().description + " Request: " + captures->textCapture->requestId());
}

// Extracting the text needs no backend, so the window opens as usual and the missing sign-in
// appears at the first save.
TEST_F(PageTextTest, WithoutTheBackendTheSaveFailsInTheWindow) {
    dropBackend();
    auto* w = openWindow();
    w->onSave();
    EXPECT_EQ(w->feedback, common::URLError::userAuthenticationRequired().description +
                               " Request: " + captures->textCapture->requestId());
}

// The limit counts UTF-16 code units, as the page's script does, and not bytes or visible
// characters.
TEST_F(PageTextTest, TextOfExactly40000UnitsOpensTheWindowAndLongerDoesNot) {
    std::string limit(40000, 'a');
    EXPECT_TRUE(openWindow(pageAnswer(limit)));
    // The accepted answer has already opened one window, so the refusals are measured against this
    // count.
    const auto before = windows.pageTextWindows.size();
    controller->savePageText();
    extracted({pageAnswer(limit + "a"), std::nullopt});
    EXPECT_EQ(windows.pageTextWindows.size(), before);
    EXPECT_EQ(status(),
              "Select up to 40,000 characters of page text, then save again. Images, PDFs and embedded "
              "frames are not extracted.");
    // 20,000 characters outside the basic plane are 40,000 code units.
    std::string astral;
    // Each of these characters takes two code units, so 20,001 of them make 40,002 and go over the
    // limit, although there are far fewer than 40,000 characters.
    for (int i = 0; i < 20001; ++i) astral += "\U0001F600";
    controller->savePageText();
    extracted({pageAnswer(astral), std::nullopt});
    EXPECT_EQ(windows.pageTextWindows.size(), before);
}

// Answers that cannot be used: whitespace alone, text from another address, an error from the
// script and a value that is no object.
TEST_F(PageTextTest, BlankTextAMismatchedAddressOrAScriptErrorOpenNothing) {
    controller->savePageText();
    extracted({pageAnswer(" \n\t "), std::nullopt});
    EXPECT_TRUE(windows.pageTextWindows.empty());
    controller->savePageText();
    extracted({pageAnswer("text", "t", "https://example.com/other"), std::nullopt});
    EXPECT_TRUE(windows.pageTextWindows.empty());
    EXPECT_EQ(status(),
              "Select up to 40,000 characters of page text, then save again. Images, PDFs and embedded "
              "frames are not extracted.");
    controller->savePageText();
    extracted({std::nullopt, common::Error{common::ErrorKind::webEngine, 699, "A JavaScript exception occurred."}});
    // The script's own error takes the place of the general advice about selecting text.
    EXPECT_EQ(status(), "A JavaScript exception occurred.");
    controller->savePageText();
    extracted({json::array(), std::nullopt});
    EXPECT_TRUE(windows.pageTextWindows.empty());
}

// An answer for a tab that is no longer selected is dropped silently, without a window or a
// message.
TEST_F(PageTextTest, SwitchingTabsWhileTheScriptRunsShowsNothing) {
    chrome->statusText = "before";
    controller->savePageText();
    auto& first = selectedPage();
    controller->newTab();
    // Set again because opening the tab may change the status, and the check below is about the
    // late answer alone.
    chrome->statusText = "before";
    extracted({pageAnswer("Hello"), std::nullopt}, &first);
    EXPECT_TRUE(windows.pageTextWindows.empty());
    EXPECT_EQ(status(), "before");
}

// Control characters and line breaks become spaces and the ends are trimmed. If nothing is left,
// the address's host serves as the title.
TEST_F(PageTextTest, TheTitleIsCleanedOrFallsBackToTheHost) {
    auto* w = openWindow(pageAnswer("text", " \t Two\nlines \u0007"));
    EXPECT_EQ(w->windowSpec.heading, "Two lines");
    EXPECT_EQ(captures->textCapture->source()["title"], "Two lines");
    w = openWindow(pageAnswer("text", "\t\n \u0001"));
    EXPECT_EQ(w->windowSpec.heading, "example.com");
    // The host is cut like a title: 200 letters and the ending leave the first 160 letters.
    EXPECT_EQ(CaptureNames::pageTextTitle("", "https://" + std::string(200, 'h') + ".example/"), std::string(160, 'h'));
    // Without a host to fall back on, a fixed word is used.
    EXPECT_EQ(CaptureNames::pageTextTitle("", "not an address"), "Webpage");
}

std::string repeat(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

TEST_F(PageTextTest, OnlyTheFourMembersTheScriptMakesAreSentAndTheTitleIsCutHere) {
    // The page answers for the script when it wants to: it can add members and skip the cut.
    const std::string smile = "\U0001F600";  // two UTF-16 code units
    // Each case pairs an answer with the title and mode expected from it. The cut is at 160 UTF-16
    // units and never splits a pair: 158 letters and a pair make exactly 160 and stay, while 159
    // letters and a pair make 161, so the whole pair goes. Any mode but "selection" becomes
    // "page".
    struct Case {
        std::string name;
        json answer;
        std::string title;
        std::string mode;
    } cases[] = {
        {"extra members",
         json{{"url", "https://example.com/a"},
              {"title", "T"},
              {"text", "Hello"},
              {"mode", "page"},
              {"projectId", "p-other"},
              {"action", "status"},
              {"nested", {{"a", json::array({1, 2})}}}},
         "T", "page"},
        {"a selection", pageAnswer("Hello", "T", "https://example.com/a", "selection"), "T", "selection"},
        {"a mode of another kind", pageAnswer("Hello", "T", "https://example.com/a", "everything"), "T", "page"},
        {"a mode that is no text",
         json{{"url", "https://example.com/a"}, {"title", "T"}, {"text", "Hello"}, {"mode", json::array()}}, "T",
         "page"},
        {"no mode", json{{"url", "https://example.com/a"}, {"title", "T"}, {"text", "Hello"}}, "T", "page"},
        {"a title of 160 units", pageAnswer("Hello", std::string(160, 'a')), std::string(160, 'a'), "page"},
        {"a title of 161 units", pageAnswer("Hello", std::string(161, 'a')), std::string(160, 'a'), "page"},
        {"a title of 4,000 units", pageAnswer("Hello", std::string(4000, 'a')), std::string(160, 'a'), "page"},
        {"a pair that ends at the cut", pageAnswer("Hello", std::string(158, 'a') + smile + "b"),
         std::string(158, 'a') + smile, "page"},
        {"a pair across the cut", pageAnswer("Hello", std::string(159, 'a') + smile + "b"), std::string(159, 'a'),
         "page"},
        {"two-byte characters past the cut", pageAnswer("Hello", repeat("\u00E9", 200)), repeat("\u00E9", 160), "page"},
        // Cut first, as the script does, then cleaned: the space the cut leaves last is trimmed.
        {"a space at the cut", pageAnswer("Hello", std::string(159, 'a') + " bbb"), std::string(159, 'a'), "page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The requests of earlier cases are never answered, so they would still be in the queue
        // and take index 0.
        requests.clear();
        auto* w = openWindow(c.answer);
        ASSERT_TRUE(w);
        const json source{{"url", "https://example.com/a"}, {"title", c.title}, {"text", "Hello"}, {"mode", c.mode}};
        EXPECT_EQ(captures->textCapture->source(), source);
        EXPECT_EQ(w->windowSpec.heading, c.title);
        w->onSave();
        ASSERT_EQ(requests.size(), 1u);
        json expected = source;
        expected["requestId"] = captures->textCapture->requestId();
        // Equality shows that the extra members are dropped. An "action" of "status" from the page
        // could otherwise turn the save into a status check.
        EXPECT_EQ(body(0), expected);
    }
}

// The identifier belongs to one extraction. Sharing it would make a new save look like a repeat of
// the earlier one, even for the same page and text.
TEST_F(PageTextTest, ANewExtractionMakesANewRequestId) {
    openWindow();
    const std::string first = captures->textCapture->requestId();
    openWindow();
    EXPECT_NE(captures->textCapture->requestId(), first);
}

// Closing needs no confirmation and sends nothing, since a source exists only once it has been
// saved.
TEST_F(PageTextTest, DoneClosesWithoutSending) {
    auto* w = openWindow();
    w->onDone();
    EXPECT_TRUE(w->closed);
    EXPECT_TRUE(requests.empty());
}

}  // namespace
}  // namespace vantu::capture::test
