/*
 * Drives the capture feature from a toolbar press to the saved reference, with the tests standing
 * in for the web engine, the user and the backend. A press leaves a pending snapshot on the page,
 * and snapshot() answers it. A screenshot with the prompt ready then uploads straight away, while
 * other captures open a window whose callbacks the tests call to draw, save, copy, export and
 * close. answer() ends the latest upload, and the result shows in the status line, the window's
 * feedback and the saved list. The steps must keep that order, because both helpers assert that
 * something is waiting.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "unit/capture/CaptureFixture.h"

namespace vantu::capture::test {
namespace {

using browser::CaptureDestination;
using nlohmann::json;

// The answer that counts as a confirmed save: a resource whose id is a string.
json confirmed(const char* id = "res-1") { return {{"resource", {{"id", id}, {"url", "https://files/1"}}}}; }

// The direct path: no window opens, and the upload follows from the snapshot itself.
TEST_F(CaptureTest, ScreenshotWithThePromptReadyUploadsThePlainImageToThePrompt) {
    captures->setPromptCaptureReady(true);
    controller->screenshot();
    EXPECT_EQ(status(), "Capturing visible page\u2026");
    // The feature is busy from the press until the backend answers, through both the snapshot and
    // the upload.
    EXPECT_TRUE(captures->busy());
    const auto image = noiseImage(64, 40, 2);
    snapshot(image);
    EXPECT_TRUE(windows.captureWindows.empty());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "api/v1/production/resources");
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].content, (workspace::Content{"image/png", "Browser - Example page.png"}));
    const auto uploaded =
        PngCodec::decode(std::vector<std::uint8_t>(requests[0].body->begin(), requests[0].body->end()));
    ASSERT_TRUE(uploaded);
    // Compares decoded pixels, which would still match if the PNG had been encoded anew; the byte
    // comparison below is the stricter one.
    EXPECT_EQ(uploaded->data, PngCodec::decode(image.png)->data);
    // Without marks nothing is painted again: the snapshot's own PNG goes up.
    EXPECT_EQ(*requests[0].body, std::string(image.png.begin(), image.png.end()));
    // The snapshot is done but the upload is still waiting, so a new capture may not start yet.
    EXPECT_TRUE(captures->busy());
    answer(confirmed());
    EXPECT_FALSE(captures->busy());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].first["id"], "res-1");
    EXPECT_EQ(saved[0].second, CaptureDestination::prompt);
    EXPECT_EQ(status(), "Reference saved. Review it in the prompt with your direction before sending.");
}

// Presses twice in each waiting stage, first for the snapshot and then for the upload, and a last
// time when nothing is pending.
TEST_F(CaptureTest, ASecondPressWhileBusyDoesNothing) {
    captures->setPromptCaptureReady(true);
    controller->screenshot();
    controller->annotate();
    // The annotate press came while the first snapshot was waiting, so one request is queued and
    // not two.
    EXPECT_EQ(selectedPage().pendingSnapshots.size(), 1u);
    snapshot(whiteImage(10, 10));
    controller->screenshot();
    // snapshot() took the only pending entry, so an empty queue shows that the press during the
    // upload asked the engine for nothing.
    EXPECT_TRUE(selectedPage().pendingSnapshots.empty());
    answer(confirmed());
    // The answer ended the busy state, so this press reaches the engine again.
    controller->screenshot();
    EXPECT_EQ(selectedPage().pendingSnapshots.size(), 1u);
}

// The blank page is turned away before the engine is asked, so no busy state is left behind that
// would block the next press.
TEST_F(CaptureTest, TheLandingPageAndRefusedAddressesCaptureNothing) {
    show(selectedPage(), "about:blank");
    controller->screenshot();
    EXPECT_EQ(status(), "Open a website before capturing a reference.");
    EXPECT_TRUE(selectedPage().pendingSnapshots.empty());
    EXPECT_FALSE(captures->busy());
}

// A snapshot is used only if the same page at the same address is still selected when it arrives.
// The test breaks this first by navigating in the tab and then by selecting another tab.
TEST_F(CaptureTest, APageThatChangesDuringTheSnapshotGivesNoWindow) {
    controller->annotate();
    // Changes the address between the request and its answer, so the image would no longer belong
    // to the page on show.
    show(selectedPage(), "https://example.com/b", "Other");
    snapshot(whiteImage(10, 10));
    EXPECT_EQ(status(), "The page changed. Capture the current page again.");
    EXPECT_TRUE(windows.captureWindows.empty());
    EXPECT_FALSE(captures->busy());

    controller->annotate();
    // The page must be held before the new tab opens, since selectedPage() then gives the new
    // tab's page, which has no pending snapshot.
    auto& first = selectedPage();
    controller->newTab();
    snapshot(whiteImage(10, 10), std::nullopt, &first);
    EXPECT_EQ(status(), "The page changed. Capture the current page again.");
    EXPECT_TRUE(windows.captureWindows.empty());
}

// The engine's own description is shown as it is; the general advice to reload appears when there
// is neither an image nor an error.
TEST_F(CaptureTest, ASnapshotWithoutAnImageReportsTheEnginesErrorOrAsksToReload) {
    controller->annotate();
    snapshot(std::nullopt, common::Error{common::ErrorKind::webEngine, 1, "The snapshot could not be made."});
    EXPECT_EQ(status(), "The snapshot could not be made.");
    controller->annotate();
    snapshot(std::nullopt);
    EXPECT_EQ(status(), "Capture failed. Reload the page and try again.");
    EXPECT_FALSE(captures->busy());
}

// Annotate opens a window even though the prompt is ready, unlike a screenshot in the same state.
TEST_F(CaptureTest, AnnotateOpensTheWindowOnTheBrowsersWindow) {
    captures->setPromptCaptureReady(true);
    controller->annotate();
    snapshot(whiteImage(20, 10));
    // Busy ends once the window is open; a save from the window is tracked by the window itself.
    EXPECT_FALSE(captures->busy());
    auto* w = windows.lastCapture();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->presented);
    EXPECT_EQ(w->parent, &window);
    EXPECT_EQ(w->windowSpec.title, "Annotate reference");
    EXPECT_EQ(w->windowSpec.contentSize, (platform::Size{900, 660}));
    EXPECT_EQ(w->windowSpec.minimumSize, (platform::Size{700, 460}));
    EXPECT_EQ(w->windowSpec.tools, (std::vector<std::string>{"Select", "Rectangle", "Ellipse", "Arrow", "Line", "Brush",
                                                             "Text", "Tag", "Mosaic", "Redact"}));
    // The index counts from 0 in the list of tools above, so 3 is "Arrow".
    EXPECT_EQ(w->windowSpec.selectedTool, 3);
    EXPECT_EQ(w->windowSpec.sourceLine, "https://example.com/a \u00B7 Example page");
    EXPECT_EQ(w->windowSpec.sourceTooltip, "https://example.com/a");
    EXPECT_TRUE(w->windowSpec.promptAvailable);
    EXPECT_EQ((std::vector<std::string>{w->windowSpec.undoTitle, w->windowSpec.redoTitle, w->windowSpec.clearTitle,
                                        w->windowSpec.copyTitle, w->windowSpec.exportTitle, w->windowSpec.canvasTitle,
                                        w->windowSpec.promptTitle, w->windowSpec.doneTitle}),
              (std::vector<std::string>{"Undo", "Redo", "Clear marks", "Copy image", "Save PNG\u2026", "Add to canvas",
                                        "Use in prompt", "Done"}));
    EXPECT_EQ(w->windowSpec.canvasLabel, "Reference annotation canvas");
    // With no marks there is nothing to undo, redo or clear, so all three start disabled.
    EXPECT_FALSE(w->undo || w->redo || w->clear);
    // Opening the window sends nothing; the upload waits for one of its save buttons.
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(captures->capture->titleText(), "Example page");
}

// The same press that uploads directly when the prompt is ready opens a window here, because the
// direct path has no prompt to deliver to.
TEST_F(CaptureTest, ScreenshotWithoutThePromptOpensCaptureReferenceForTheCanvas) {
    controller->screenshot();
    snapshot(whiteImage(20, 10));
    auto* w = windows.lastCapture();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowSpec.title, "Capture reference");
    EXPECT_FALSE(w->windowSpec.promptAvailable);
    EXPECT_TRUE(requests.empty());
}

// The fallback title has to reach both the source line and the name of the uploaded file.
TEST_F(CaptureTest, WithoutATitleTheReferenceIsCalledBrowserReference) {
    show(selectedPage(), "https://example.com/a", "");
    controller->annotate();
    snapshot(whiteImage(20, 10));
    EXPECT_EQ(windows.lastCapture()->windowSpec.sourceLine, "https://example.com/a \u00B7 Browser reference");
    windows.lastCapture()->onSaveToCanvas();
    EXPECT_EQ(requests.at(0).content, (workspace::Content{"image/png", "Browser - Browser reference.png"}));
}

// The tab's title "a/b\tc" becomes "a-b c", and the name is then built with "Browser - " in front
// and ".png" behind.
TEST_F(CaptureTest, TheFileNameTurnsSlashesIntoHyphensAndControlsIntoSpaces) {
    show(selectedPage(), "https://example.com/a", "a/b\tc");
    controller->annotate();
    snapshot(whiteImage(20, 10));
    windows.lastCapture()->onSaveToCanvas();
    EXPECT_EQ(requests.at(0).content, (workspace::Content{"image/png", "Browser - a-b c.png"}));
}

// The file name travels in its own member beside the content type, so the semicolon and the equals
// sign in a title need no replacing.
TEST_F(CaptureTest, ATitleThatReadsLikeAContentTypeParameterStaysInTheFileName) {
    show(selectedPage(), "https://example.com/a", "Notes;name=x");
    controller->annotate();
    snapshot(whiteImage(20, 10));
    windows.lastCapture()->onSaveToCanvas();
    EXPECT_EQ(requests.at(0).content, (workspace::Content{"image/png", "Browser - Notes;name=x.png"}));
}

// Follows one mark from the pointer into the uploaded pixels, then checks that the confirmation
// closes the window.
TEST_F(CaptureTest, TheWindowSavesWithItsMarksAndClosesOnConfirmation) {
    captures->setPromptCaptureReady(true);
    controller->annotate();
    snapshot(whiteImage(200, 100));
    auto* w = windows.lastCapture();
    // The canvas gets the same 200 by 100 size as the image, which keeps the pointer positions and
    // the pixels checked below easy to compare.
    w->onCanvasResize({200, 100});
    // Index 9 is "Redact", the last of the ten tools.
    w->onSelectTool(9);
    w->onPress({20, 20});
    w->onDrag({100, 80});
    w->onRelease();
    // One finished mark enables undo and clear, while redo needs an undo first.
    EXPECT_TRUE(w->undo);
    EXPECT_TRUE(w->clear);
    EXPECT_FALSE(w->redo);
    w->onSaveToCanvas();
    EXPECT_EQ(w->feedback, "Saving reference\u2026");
    EXPECT_FALSE(w->saveEnabled);
    // Calls the handler although the buttons are disabled: the controller itself must refuse a
    // second save while one is under way, or the reference would go up twice.
    w->onUseInPrompt();
    ASSERT_EQ(requests.size(), 1u);
    const auto uploaded =
        PngCodec::decode(std::vector<std::uint8_t>(requests[0].body->begin(), requests[0].body->end()));
    // The drag covers 20 to 100 across and 20 to 80 down. The point (60, 50) is its middle and
    // must be black, while (150, 50) lies to its right and keeps the white of the page.
    EXPECT_TRUE(isBlack(pixelAt(*uploaded, 60, 50)));
    EXPECT_FALSE(isBlack(pixelAt(*uploaded, 150, 50)));
    answer(confirmed("res-9"));
    EXPECT_TRUE(w->closed);
    // The destination is that of the first press, canvas; the ignored press for the prompt has not
    // replaced it.
    EXPECT_EQ(saved.at(0).second, CaptureDestination::canvas);
    EXPECT_EQ(status(), "Reference saved to Files. Check the canvas for the inserted reference.");
}

// The request succeeds, but its id is the number 42 and not a string, so nothing is reported to
// the receiver and the window stays open for another try.
TEST_F(CaptureTest, AnAnswerWithoutATextIdIsNotAConfirmation) {
    controller->annotate();
    snapshot(whiteImage(20, 10));
    auto* w = windows.lastCapture();
    w->onSaveToCanvas();
    answer(json{{"resource", {{"id", 42}}}});
    EXPECT_TRUE(saved.empty());
    EXPECT_FALSE(w->closed);
    EXPECT_TRUE(w->saveEnabled);
    // The window joins two sentences: the reason for the failure and its own reminder to check
    // Files. Both happen to mention Files here.
    EXPECT_EQ(w->feedback,
              "Reference could not be confirmed. Check Files before trying again. Check Files before retrying an "
              "uncertain save.");
}

// A failed upload must cost the user nothing: the window, the marks and the enabled buttons all
// stay.
TEST_F(CaptureTest, AFailedWindowUploadKeepsTheMarksAndTheButtons) {
    controller->annotate();
    snapshot(whiteImage(20, 10));
    auto* w = windows.lastCapture();
    // Puts the mark straight into the drawing, since how it was drawn does not matter here.
    captures->capture->drawing().marks = {{AnnotationTool::line, {{0, 0}, {1, 1}}, ""}};
    w->onSaveToCanvas();
    answer(common::Error{common::ErrorKind::workspaceRequest, 500, "Could not save this reference. Please try again."});
    EXPECT_EQ(w->feedback,
              "Could not save this reference. Please try again. Check Files before retrying an uncertain save.");
    EXPECT_TRUE(w->saveEnabled);
    EXPECT_FALSE(w->closed);
    EXPECT_EQ(captures->capture->drawing().marks.size(), 1u);
    // If the saving state stayed set, the enabled buttons would do nothing, because a save under
    // way blocks the next one.
    EXPECT_FALSE(captures->capture->saving());
}

// Without a window the status line is the only place for the failure. An uncertain outcome
// mentions Files, while a missing sign-in gives one plain instruction.
TEST_F(CaptureTest, ADirectSaveThatFailsSaysSoInTheStatus) {
    captures->setPromptCaptureReady(true);
    controller->screenshot();
    snapshot(whiteImage(20, 10));
    // An empty object is a successful answer with no resource in it, so the save may or may not
    // have happened.
    answer(json::object());
    EXPECT_EQ(status(),
              "Reference could not be confirmed. Check Files before trying again. Check Files before capturing again "
              "if the save is uncertain.");
    EXPECT_FALSE(captures->busy());

    // The workspace's answer without a session, and no workspace at all: nothing was sent, so the
    // status says what saving needs and nothing about an uncertain save.
    controller->screenshot();
    snapshot(whiteImage(20, 10));
    // The backend's wording also speaks of bookmarks; for a 401 the feature shows its own sentence
    // about screenshots instead.
    answer(
        common::Error{common::ErrorKind::workspaceRequest, 401, "Sign in to Vantu to save bookmarks and references."});
    EXPECT_EQ(status(), "Sign in to save screenshots as references.");
    EXPECT_FALSE(captures->busy());

    // The replacement feature carries the prompt-ready state over, so the next screenshot still
    // takes the direct path and meets the absent backend there and not in a window.
    dropBackend();
    controller->screenshot();
    snapshot(whiteImage(20, 10));
    EXPECT_EQ(status(), "Sign in to save screenshots as references.");
    EXPECT_FALSE(captures->busy());
}

// Tests both sides of the limit, 20 * 1024 * 1024 = 20,971,520 bytes: one byte more is refused and
// the exact size is sent. The bytes are all zero and no PNG, so size alone decides here.
TEST_F(CaptureTest, SaveCaptureAllowsExactly20MiB) {
    std::optional<common::Result<common::Unit>> outcome;
    captures->saveCapture(std::vector<std::uint8_t>(20 * 1024 * 1024 + 1, 0), "t", CaptureDestination::prompt,
                          [&](common::Result<common::Unit> r) { outcome = std::move(r); });
    // The refusal arrives before saveCapture returns, without an answer from the backend.
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->error(), (common::Error{common::ErrorKind::capture, 2,
                                               "Capture is larger than 20 MB. Use a smaller browser view."}));
    EXPECT_TRUE(requests.empty());
    captures->saveCapture(std::vector<std::uint8_t>(20 * 1024 * 1024, 0), "t", CaptureDestination::prompt,
                          [&](common::Result<common::Unit> r) { outcome = std::move(r); });
    // The count is 1 and not 2 because the oversized capture never became a request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body->size(), 20u * 1024 * 1024);
}

// A capture window can outlive the browser it came from; saving then has to end in an error that
// the window can show.
TEST_F(CaptureTest, AWindowWhoseBrowserIsGoneFailsAsCancelled) {
    controller->annotate();
    snapshot(whiteImage(20, 10));
    // This local name hides the fixture's browser window for the rest of the test.
    auto window = captures->capture;
    auto* w = windows.lastCapture();
    // The browser lets go of the feature and is then destroyed. The fixture still holds the
    // feature, so the window's save handler can run and find no browser.
    controller->setCaptures(nullptr);
    controller.reset();
    w->onUseInPrompt();
    // The reminder about Files is added to this failure too, although no request was made.
    EXPECT_EQ(w->feedback,
              common::URLError::cancelled().description + " Check Files before retrying an uncertain save.");
}

// Two checks run in the window before its save handler is called: that there is a handler, and
// that the image can be encoded.
TEST_F(CaptureTest, TheWindowsOwnChecksComeFirst) {
    controller->annotate();
    snapshot(whiteImage(20, 10));
    auto controllerWindow = captures->capture;
    auto* w = windows.lastCapture();
    // The handler is moved aside and then cleared explicitly, because moving from a function
    // object does not promise to leave it empty.
    auto onSave = std::move(controllerWindow->onSave);
    controllerWindow->onSave = nullptr;
    w->onUseInPrompt();
    EXPECT_EQ(w->feedback, "Return to your approved Studio before saving.");
    controllerWindow->onSave = std::move(onSave);

    // Claims 10 by 10 pixels but holds a single byte of PNG data, so it cannot be decoded.
    auto unreadable = CaptureController::create({loop, desktop, sheets, windows}, platform::Image{10, 10, 1, {1}}, "t",
                                                "https://example.com/", browser::CaptureKind::annotate);
    // Reaching the handler fails the test, which shows that the encoding is checked first.
    unreadable->onSave = [](auto, auto, auto) { FAIL(); };
    unreadable->useInPrompt();
    EXPECT_EQ(windows.lastCapture()->feedback, "The reference could not be encoded.");
}

// The window applies the size limit itself, before its save handler, so an oversized image is not
// handed on at all.
TEST_F(CaptureTest, AWindowCaptureOver20MiBNeverLeaves) {
    // The fixed seed gives the same noise, and so the same PNG, on each run.
    std::mt19937 random(7);
    const auto noise = syntheticImage(3000, 2500, 1, [&](int, int) {
        // One draw supplies the three colour bytes of a pixel. The 3000 * 2500 pixels hold
        // 22,500,000 random bytes, which hardly compress and so stay above the limit of
        // 20,971,520.
        const auto bits = random();
        return Rgba{static_cast<int>(bits & 0xFF), static_cast<int>((bits >> 8) & 0xFF),
                    static_cast<int>((bits >> 16) & 0xFF), 255};
    });
    // Guards the premise: with a smaller PNG the checks below would not be about the limit.
    ASSERT_GT(noise.png.size(), 20u * 1024 * 1024);
    auto big = CaptureController::create({loop, desktop, sheets, windows}, noise, "t", "https://example.com/",
                                         browser::CaptureKind::annotate);
    big->onSave = [](auto, auto, auto) { FAIL(); };
    big->saveToCanvas();
    EXPECT_EQ(windows.lastCapture()->feedback, "Capture is larger than 20 MB. Use a smaller browser view.");
    // A refused save must not leave the window in its saving state, which would block later saves.
    EXPECT_FALSE(big->saving());
}

// Goes through the window's local actions in one session; the later steps depend on the copy, the
// marks and the writes that the earlier ones left.
TEST_F(CaptureTest, ToolsCopyExportAndDone) {
    controller->annotate();
    snapshot(whiteImage(40, 20, 2));
    auto& c = *captures->capture;
    auto* w = windows.lastCapture();
    w->onSelectTool(7);
    EXPECT_EQ(c.drawing().tool(), AnnotationTool::tag);
    w->onSelectTool(0);
    EXPECT_EQ(c.drawing().tool(), AnnotationTool::select);
    // The tools have indexes 0 to 9, so 12 is ignored and the previous choice stays.
    w->onSelectTool(12);
    EXPECT_EQ(c.drawing().tool(), AnnotationTool::select);

    w->onCopy();
    ASSERT_TRUE(desktop.copiedImage);
    // The width is in pixels: the image is 40 wide at a scale of 2, and the copy keeps the full
    // 40.
    EXPECT_EQ(desktop.copiedImage->width, 40);
    EXPECT_EQ(desktop.copiedImage->png, *c.drawing().png());
    EXPECT_EQ(w->feedback, "Image copied.");

    w->onExport();
    ASSERT_EQ(desktop.saveRequests.size(), 1u);
    // The proposed name is fixed and does not use the page's title, unlike the name of an upload.
    EXPECT_EQ(desktop.saveRequests[0].proposedName, "Browser reference.png");
    EXPECT_EQ(desktop.saveRequests[0].contentTypes, (std::vector<std::string>{"image/png"}));
    EXPECT_EQ(desktop.saveRequests[0].folder, "/home/user/Pictures");
    c.drawing().marks = {{AnnotationTool::redact, {{0, 0}, {1, 1}}, ""}};  // after the press: not saved
    desktop.pendingSave("/tmp/out.png");
    ASSERT_EQ(desktop.writes.size(), 1u);
    EXPECT_EQ(desktop.writes[0].first, "/tmp/out.png");
    // The copy was made before the redaction was added, so equal bytes show that the image is
    // taken when export is pressed and not when the panel is answered.
    EXPECT_EQ(desktop.writes[0].second, desktop.copiedImage->png);
    EXPECT_EQ(w->feedback, "PNG saved.");
    w->onExport();
    // The error is set after the press because the write happens when the panel is answered.
    desktop.writeError = common::Error{common::ErrorKind::toolkit, 1, "Error opening file: No such file or directory"};
    desktop.pendingSave("/missing/out.png");
    EXPECT_EQ(w->feedback, "Error opening file: No such file or directory");
    // Without a pictures folder the panel starts in the home folder.
    desktop.picturesFolder.reset();
    w->onExport();
    EXPECT_EQ(desktop.saveRequests.back().folder, "/home/user");
    desktop.pendingSave(std::nullopt);
    // The fake records failed writes as well: one that worked and one that did not make two, and
    // the cancelled panel adds none.
    EXPECT_EQ(desktop.writes.size(), 2u);

    // The marks changed after the last save reached the file: Done asks before dropping them.
    w->onDone();
    EXPECT_FALSE(w->closed);
    // Button 1 is "Discard". The redaction is in no saved file, since the first export left it out
    // and the second failed.
    sheets.press(w->host, 1);
    EXPECT_TRUE(w->closed);
    EXPECT_TRUE(requests.empty());
}

// Every way of closing the window that would drop marks no copy or saved file holds asks first;
// Done and Escape are one action, the close button is the window's own request.
TEST_F(CaptureTest, ClosingWithMarksNeitherCopiedNorSavedAsksFirst) {
    // Shared by the cases; one mark is enough to give closing something to lose.
    const AnnotationView::Mark box{AnnotationTool::rectangle, {{0.2, 0.2}, {0.6, 0.6}}, ""};
    enum class Way { done, closeButton };
    struct Case {
        const char* name;
        Way way;
        // What happens before the window is closed; true when closing should then ask.
        std::function<bool(CaptureController&, fakes::FakeCaptureWindow&)> before;
    };
    const Case cases[] = {
        {"no marks", Way::done, [](CaptureController&, fakes::FakeCaptureWindow&) { return false; }},
        {"no marks, close button", Way::closeButton,
         [](CaptureController&, fakes::FakeCaptureWindow&) { return false; }},
        {"marks", Way::done,
         [&](CaptureController& c, fakes::FakeCaptureWindow&) {
             c.drawing().marks = {box};
             return true;
         }},
        {"marks, close button", Way::closeButton,
         [&](CaptureController& c, fakes::FakeCaptureWindow&) {
             c.drawing().marks = {box};
             return true;
         }},
        {"marks cleared again", Way::done,
         [&](CaptureController& c, fakes::FakeCaptureWindow&) {
             c.drawing().marks = {box};
             // With the marks gone there is nothing to lose, so closing does not ask.
             c.drawing().clearMarks();
             return false;
         }},
        {"marks copied", Way::closeButton,
         [&](CaptureController& c, fakes::FakeCaptureWindow& w) {
             c.drawing().marks = {box};
             // A copy on the clipboard counts as keeping the marks.
             w.onCopy();
             return false;
         }},
        {"marks changed after the copy", Way::done,
         [&](CaptureController& c, fakes::FakeCaptureWindow& w) {
             c.drawing().marks = {box};
             w.onCopy();
             // The copy covers the marks as they were when it was made, so touching them
             // afterwards brings the question back.
             c.drawing().undoMark();
             c.drawing().marks.push_back(box);
             return true;
         }},
        {"marks saved to a file", Way::done,
         [&](CaptureController& c, fakes::FakeCaptureWindow& w) {
             c.drawing().marks = {box};
             w.onExport();
             desktop.pendingSave("/tmp/out.png");
             return false;
         }},
        {"a save to a file that failed", Way::done,
         [&](CaptureController& c, fakes::FakeCaptureWindow& w) {
             c.drawing().marks = {box};
             w.onExport();
             // A write that fails keeps nothing, so the marks still count as unsaved.
             desktop.writeError = common::Error{common::ErrorKind::toolkit, 1, "Error opening file"};
             desktop.pendingSave("/missing/out.png");
             // The desktop is shared by all cases, and the error would otherwise fail the writes
             // of later ones.
             desktop.writeError.reset();
             return true;
         }},
        {"a save panel cancelled", Way::closeButton,
         [&](CaptureController& c, fakes::FakeCaptureWindow& w) {
             c.drawing().marks = {box};
             w.onExport();
             // No path means that the panel was cancelled, so pressing export alone does not count
             // as saving.
             desktop.pendingSave(std::nullopt);
             return true;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a window of its own, while the browser, the sheets and the desktop carry
        // on from the case before.
        controller->annotate();
        snapshot(whiteImage(40, 20));
        auto& capture = *captures->capture;
        auto* w = windows.lastCapture();
        const bool asks = c.before(capture, *w);
        EXPECT_EQ(capture.wouldDiscardMarks(), asks);
        // The counter adds up over the cases, so the checks below compare it with this starting
        // value.
        const int shown = sheets.presented;
        // Whether the window closes at once.
        auto close = [&] {
            // The handler returns true when the window may close. A missing handler gives false,
            // which fails the cases that expect to close.
            if (c.way == Way::closeButton) return w->host.onCloseRequest && w->host.onCloseRequest();
            w->onDone();
            return w->closed;
        };
        if (!asks) {
            EXPECT_TRUE(close());
            EXPECT_EQ(sheets.presented, shown);
            continue;
        }
        EXPECT_FALSE(close());
        EXPECT_FALSE(w->closed);
        const auto* sheet = sheets.attached(w->host);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->alert.message, "Discard your marks?");
        EXPECT_EQ(sheet->alert.informativeText, "The marks drawn on this screenshot will be lost.");
        EXPECT_EQ(sheet->alert.buttons, (std::vector<std::string>{"Keep Annotating", "Discard"}));
        // The default and the cancel answer are both button 0, "Keep Annotating", so losing the
        // marks takes a deliberate press of button 1.
        EXPECT_EQ(sheet->alert.defaultButton, 0);
        EXPECT_EQ(sheet->alert.cancelButton, 0);
        EXPECT_EQ(sheet->alert.destructiveButton, 1);
        // Asked again while the question is up: still one question.
        EXPECT_FALSE(close());
        EXPECT_EQ(sheets.presented, shown + 1);
        // Keeping them (or the sheet ended by the system) leaves the window and its marks.
        sheets.press(w->host, 0);
        EXPECT_FALSE(w->closed);
        // Declining ends that question only; the next attempt puts up a new sheet, which the
        // following step then aborts.
        EXPECT_FALSE(close());
        sheets.abortSheet(w->host);
        EXPECT_FALSE(w->closed);
        EXPECT_FALSE(capture.drawing().marks.empty());
        EXPECT_FALSE(close());
        // Discard closes the window itself, also where the close button's request was refused at
        // first.
        sheets.press(w->host, 1);
        EXPECT_TRUE(w->closed);
        EXPECT_TRUE(requests.empty());
    }
}

// Checks the wiring between the window's callbacks and the drawing, with a mark drawn, selected,
// deleted, restored and cleared by way of the window alone.
TEST_F(CaptureTest, TheCanvasForwardsPointerKeysAndPaint) {
    controller->annotate();
    snapshot(whiteImage(100, 100));
    auto* w = windows.lastCapture();
    auto& drawing = captures->capture->drawing();
    w->onCanvasResize({100, 100});
    w->onSelectTool(1);
    w->onPress({10, 10});
    // A press on the canvas takes the keyboard focus, without which the delete key would not reach
    // it.
    EXPECT_EQ(w->focuses, 1);
    w->onDrag({50, 50});
    w->onRelease();
    EXPECT_GT(w->redraws, 0);
    w->onSelectTool(0);
    // Tool 0 is "Select", and (30, 30) is the middle of the rectangle drawn from 10 to 50, so the
    // click selects it for the delete key.
    w->onPress({30, 30});
    w->onRelease();
    // False tells the window that the canvas did not use the key.
    EXPECT_FALSE(w->onKey(platform::CanvasKey::other));
    EXPECT_TRUE(w->onKey(platform::CanvasKey::deleteBackward));
    EXPECT_TRUE(drawing.marks.empty());
    // Deleting a mark is a step of its own in the undo history.
    EXPECT_TRUE(w->undo);
    w->onUndo();
    EXPECT_EQ(drawing.marks.size(), 1u);
    EXPECT_TRUE(w->redo);
    w->onRedo();
    EXPECT_TRUE(drawing.marks.empty());
    // Brings the mark back once more, so that clearing has something to remove.
    w->onUndo();
    w->onClear();
    EXPECT_TRUE(drawing.marks.empty());
    const auto pixels = w->onPaint({120, 100}, 2);
    // The size is in points and the scale is 2, so 120 points give 240 pixels. Painting also sets
    // the drawing's frame, which had been 100 by 100.
    EXPECT_EQ(pixels.width, 240);
    EXPECT_EQ(drawing.frame(), (platform::Size{120, 100}));
}

// With no window to attach to, the capture is still prepared and kept but not presented.
TEST_F(CaptureTest, WithoutABrowserWindowTheCaptureWindowIsNotShown) {
    chrome->host = nullptr;
    controller->annotate();
    snapshot(whiteImage(20, 10));
    ASSERT_TRUE(windows.lastCapture());
    EXPECT_FALSE(windows.lastCapture()->presented);
    EXPECT_TRUE(captures->capture);
}

// A new session clears the status only where it holds the sentence about signing in to save; other
// text belongs to other events and must stay.
TEST_F(CaptureTest, ASignInClearsOnlyTheScreenshotsWordThatSavingNeedsIt) {
    struct Case {
        std::string status;
        std::string after;
    };
    const Case cases[] = {
        {BrowserCapture::signInToSaveText, ""},
        {"Reference saved to Files.", "Reference saved to Files."},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        chrome->setStatus(c.status);
        backend->sessionStarted();
        EXPECT_EQ(chrome->status(), c.after);
    }
    // No browser: nothing to clear, and nothing breaks.
    chrome->setStatus(BrowserCapture::signInToSaveText);
    // The feature reaches the status line through the browser, so with the browser gone the old
    // sentence stays and the signal must pass without effect.
    controller.reset();
    backend->sessionStarted();
    EXPECT_EQ(chrome->status(), BrowserCapture::signInToSaveText);
}

}  // namespace
}  // namespace vantu::capture::test
