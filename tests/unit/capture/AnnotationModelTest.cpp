/*
 * Drives the annotation canvas through its mouse, key and dialog entry points and checks the
 * resulting mark list, selection and undo history, without looking at pixels. A gesture runs from
 * press through drags to release: the press snapshots the marks for undo, the drags reshape or
 * move a mark, and the release tells the owner. Marks hold fractions of the image with y growing
 * downwards, while mouse positions are canvas points. Several tests assign the mark list directly,
 * which sets up a state without adding an undo step or calling the owner.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "capture/AnnotationView.h"
#include "fakes/FakeSheetPresenter.h"
#include "fakes/FakeWindow.h"
#include "unit/capture/CaptureImages.h"

namespace vantu::capture::test {
namespace {

using platform::CanvasKey;
using platform::Point;
using Mark = AnnotationView::Mark;
using Marks = AnnotationView::Marks;

// A square image filling a 1,000-point canvas, so that a canvas point is 1,000 × its fraction.
class AnnotationModelTest : public ::testing::Test {
protected:
    // The body runs once all members are constructed, so it may hand out the addresses of the
    // sheet presenter and window although they are declared after the view. The host is needed by
    // the text tool, which asks for its note in a sheet on that window.
    AnnotationModelTest() : view(whiteImage(100, 100)) {
        view.setFrame({1000, 1000});
        view.changed = [this] { ++changes; };
        view.onRedraw = [this] { ++redraws; };
        view.setHost(&sheets, &window);
    }

    static Point at(double x, double y) { return {x * 1000, y * 1000}; }
    // Takes fractions, not canvas points, and goes through a real gesture, so the mark it leaves
    // has its own undo step.
    void drawBox(AnnotationTool tool, Point from, Point to) {
        view.setTool(tool);
        view.mouseDown(at(from.x, from.y));
        view.mouseDragged(at(to.x, to.y));
        view.mouseUp();
    }
    // A click without a drag. What it does depends on the tool: a box tool leaves a mark of zero
    // size, the tag tool adds a numbered tag, the text tool opens the note sheet, and the select
    // tool picks the mark under the point or clears the selection.
    void press(AnnotationTool tool, double x, double y) {
        view.setTool(tool);
        view.mouseDown(at(x, y));
        view.mouseUp();
    }

    AnnotationView view;
    fakes::FakeSheetPresenter sheets;
    fakes::FakeWindow window;
    // Counts calls to the owner's callback. Tests reset it to 0 after their setup so that they
    // count only the step under test.
    int changes = 0;
    int redraws = 0;
};

TEST(AnnotationToolTest, RawValuesLabelsAndOrder) {
    const char* labels[] = {"Select", "Rectangle", "Ellipse", "Arrow",  "Line",
                            "Brush",  "Text",      "Tag",     "Mosaic", "Redact"};
    // One number serves as the raw value, the position in the list of tools and the index of the
    // label, so inserting or reordering a tool breaks this test. Values just outside 0 to 9 give
    // no tool.
    for (int raw = 0; raw < 10; ++raw) {
        ASSERT_TRUE(annotationTool(raw));
        EXPECT_EQ(rawValue(*annotationTool(raw)), raw);
        EXPECT_STREQ(label(allAnnotationTools[static_cast<std::size_t>(raw)]), labels[raw]);
    }
    EXPECT_FALSE(annotationTool(-1));
    EXPECT_FALSE(annotationTool(10));
}

TEST_F(AnnotationModelTest, StartsWithTheArrowAndNothingToUndo) {
    EXPECT_EQ(view.tool(), AnnotationTool::arrow);
    EXPECT_TRUE(view.marks.empty());
    EXPECT_FALSE(view.canUndo());
    EXPECT_FALSE(view.canRedo());
    EXPECT_FALSE(view.selected());
}

TEST_F(AnnotationModelTest, ImageIsFittedAndCentredEvenWhenScaledUp) {
    // The scale is the smaller of 1000 / 200 and 1000 / 100, which is 5. The image becomes 1000 by
    // 500, and the 500 points left over are split into bands of 250 above and below.
    AnnotationView wide(whiteImage(200, 100));
    wide.setFrame({1000, 1000});
    const auto r = wide.imageRect();
    EXPECT_DOUBLE_EQ(r.x, 0);
    EXPECT_DOUBLE_EQ(r.y, 250);
    EXPECT_DOUBLE_EQ(r.width, 1000);
    EXPECT_DOUBLE_EQ(r.height, 500);
    // An image without size gives an empty rectangle, where computing a scale would divide by
    // zero.
    AnnotationView empty(platform::Image{0, 0, 1, {}});
    empty.setFrame({1000, 1000});
    EXPECT_EQ(empty.imageRect(), (platform::Rect{}));
}

TEST_F(AnnotationModelTest, APressInTheLetterboxBandsChangesNothing) {
    AnnotationView wide(whiteImage(200, 100));
    wide.setFrame({1000, 1000});
    int redrawn = 0, told = 0;
    wide.onRedraw = [&] { ++redrawn; };
    wide.changed = [&] { ++told; };
    for (auto tool : allAnnotationTools) {
        wide.setTool(tool);
        // A tool change can ask for a redraw itself, so the count restarts after it and covers
        // only the press and the drag.
        redrawn = 0;
        // The image covers y 250 to 750, so the press at 100 and the drag to 900 lie in the bands
        // on either side. The drag crosses no further than that, and since the press began
        // nothing, it has no mark to shape.
        wide.mouseDown({500, 100});
        wide.mouseDragged({500, 900});
        EXPECT_EQ(redrawn, 0);
    }
    EXPECT_TRUE(wide.marks.empty());
    EXPECT_FALSE(wide.canUndo());
    EXPECT_EQ(told, 0);
}

TEST_F(AnnotationModelTest, ADrawnMarkHoldsItsPressAndReleasePointsAndTellsTheOwner) {
    view.setTool(AnnotationTool::rectangle);
    view.mouseDown(at(0.2, 0.2));
    // The owner hears of the mark when the press adds it and again at the release. The drags in
    // between only reshape it, and the intermediate point at 0.4 is replaced, not kept.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(view.isDrawing());
    view.mouseDragged(at(0.4, 0.4));
    view.mouseDragged(at(0.6, 0.6));
    EXPECT_EQ(changes, 1);
    view.mouseUp();
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(view.isDrawing());
    ASSERT_EQ(view.marks.size(), 1u);
    EXPECT_EQ(view.marks[0], (Mark{AnnotationTool::rectangle, {{0.2, 0.2}, {0.6, 0.6}}, ""}));
    EXPECT_EQ(view.past().size(), 1u);
    // The snapshot is taken before the mark is added, so undoing the first mark leads back to an
    // empty list.
    EXPECT_TRUE(view.past()[0].empty());
}

TEST_F(AnnotationModelTest, ADragOutsideTheImageKeepsTheLastShape) {
    AnnotationView wide(whiteImage(200, 100));
    wide.setFrame({1000, 1000});
    wide.setTool(AnnotationTool::line);
    // The image starts at y 250 and is 500 high, so y 700 is the fraction (700 - 250) / 500 = 0.9
    // and y 300 is 0.1. The later drag to y 50 falls in the upper band and is ignored, which
    // leaves the end at 0.9, 0.1.
    wide.mouseDown({100, 700});
    wide.mouseDragged({900, 300});
    wide.mouseDragged({900, 50});
    wide.mouseUp();
    EXPECT_EQ(wide.marks[0].points[1], (Point{0.9, 0.1}));
}

TEST_F(AnnotationModelTest, APressWithoutMovementLeavesAZeroSizeMark) {
    press(AnnotationTool::arrow, 0.3, 0.7);
    ASSERT_EQ(view.marks.size(), 1u);
    // The press stores its point twice, as start and end, so a mark of a two-point tool has both
    // points even if no drag follows.
    EXPECT_EQ(view.marks[0].points, (std::vector<Point>{{0.3, 0.7}, {0.3, 0.7}}));
}

TEST_F(AnnotationModelTest, ABrushStrokeKeepsAtMost4096Points) {
    view.setTool(AnnotationTool::brush);
    view.mouseDown(at(0.5, 0.5));
    // The press already fills points 0 and 1, so drag i lands at index i + 2. The drag with i =
    // 4093 fills index 4095, the last one allowed, and the remaining 906 are dropped. The stroke
    // is cut at its end, not thinned out.
    for (int i = 0; i < 5000; ++i) view.mouseDragged(at(0.1 + i * 0.00015, 0.8));
    view.mouseUp();
    const auto& points = view.marks[0].points;
    ASSERT_EQ(points.size(), 4096u);
    EXPECT_EQ(points[0], (Point{0.5, 0.5}));
    EXPECT_EQ(points[1], (Point{0.5, 0.5}));
    EXPECT_DOUBLE_EQ(points[2].x, 0.1);
    EXPECT_NEAR(points[4095].x, 0.1 + 4093 * 0.00015, 1e-9);
}

TEST_F(AnnotationModelTest, TagsAreNumberedFromTheLargestParsedTag) {
    // Words, numbers too large to parse and a double sign are skipped, and the text mark's "50"
    // does not count because it is not a tag. The largest tag left is 7, so the next one is 8.
    view.marks = {{AnnotationTool::tag, {{0.1, 0.9}}, "1"},
                  {AnnotationTool::tag, {{0.2, 0.9}}, "2"},
                  {AnnotationTool::tag, {{0.3, 0.9}}, "7"},
                  {AnnotationTool::tag, {{0.4, 0.9}}, "twelve"},
                  {AnnotationTool::tag, {{0.5, 0.9}}, "99999999999999999999999"},
                  {AnnotationTool::tag, {{0.5, 0.9}}, "+-3"},
                  {AnnotationTool::text, {{0.6, 0.9}}, "50"}};
    press(AnnotationTool::tag, 0.5, 0.5);
    EXPECT_EQ(view.marks.back(), (Mark{AnnotationTool::tag, {{0.5, 0.5}}, "8"}));
    EXPECT_EQ(changes, 2);  // the append, then the release

    view.marks = {{AnnotationTool::tag, {{0.1, 0.9}}, "+4"}, {AnnotationTool::tag, {{0.1, 0.9}}, "-9"}};
    press(AnnotationTool::tag, 0.5, 0.5);
    EXPECT_EQ(view.marks.back().text, "5");

    // The maximum does not start from zero: the larger of -4 and -9 is -4, and the next tag is -3.
    // Only a list without a numbered tag starts at 1.
    view.marks = {{AnnotationTool::tag, {{0.1, 0.9}}, "-4"}, {AnnotationTool::tag, {{0.1, 0.9}}, "-9"}};
    press(AnnotationTool::tag, 0.5, 0.5);
    EXPECT_EQ(view.marks.back().text, "-3");

    view.marks.clear();
    press(AnnotationTool::tag, 0.5, 0.5);
    EXPECT_EQ(view.marks.back().text, "1");

    // The largest signed 64-bit number has no successor in that type, so the test asks only that
    // the press still adds a mark and leaves its text open.
    view.marks = {{AnnotationTool::tag, {{0.1, 0.9}}, "9223372036854775807"}};
    press(AnnotationTool::tag, 0.5, 0.5);
    EXPECT_EQ(view.marks.size(), 2u);
}

TEST_F(AnnotationModelTest, TheNoteDialogAddsTheFirst200CharactersOnlyWhenConfirmed) {
    press(AnnotationTool::text, 0.4, 0.4);
    ASSERT_TRUE(sheets.attached(window));
    const auto& alert = sheets.attached(window)->alert;
    EXPECT_EQ(alert.message, "Add annotation");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Add text", "Cancel"}));
    ASSERT_TRUE(alert.field);
    EXPECT_EQ(alert.field->placeholder, "Write a short note");
    EXPECT_EQ(alert.field->text, "");
    EXPECT_EQ(alert.field->width, 320);
    EXPECT_EQ(alert.field->height, 26);
    EXPECT_TRUE(view.marks.empty());

    std::string note;
    // Each unit is one character to a reader but two code points: a letter with a combining accent
    // (3 bytes) or an emoji with a skin tone (8 bytes). The 200 kept are 400 code points and 1,100
    // bytes, so cutting by either of those would fail here.
    for (int i = 0; i < 250; ++i) note += i % 2 ? "e\u0301" : "\U0001F44D\U0001F3FD";
    // The number is the index into the sheet's buttons: 0 confirms and 1 cancels.
    sheets.press(window, 0, note);
    ASSERT_EQ(view.marks.size(), 1u);
    std::string expected;
    for (int i = 0; i < 200; ++i) expected += i % 2 ? "e\u0301" : "\U0001F44D\U0001F3FD";
    // Far wider than the image, the note starts at its left edge.
    EXPECT_EQ(view.marks[0], (Mark{AnnotationTool::text, {{0, 0.4}}, expected}));

    press(AnnotationTool::text, 0.4, 0.4);
    // A note of spaces is kept as typed. Only an empty note or a cancelled sheet adds nothing,
    // which is why the count below stays at two.
    sheets.press(window, 0, "   ");
    EXPECT_EQ(view.marks.back().text, "   ");

    press(AnnotationTool::text, 0.4, 0.4);
    sheets.press(window, 0, "");
    press(AnnotationTool::text, 0.4, 0.4);
    sheets.press(window, 1, "cancelled");
    EXPECT_EQ(view.marks.size(), 2u);
}

TEST_F(AnnotationModelTest, ANoteConfirmedAfterTheCanvasIsGoneAddsNothing) {
    // The presenter and the window are declared outside the block so that they outlive the canvas
    // and can still deliver the answer to its sheet. The check is that this returns normally, so
    // there is no value to compare.
    fakes::FakeSheetPresenter presenter;
    fakes::FakeWindow host;
    {
        AnnotationView doomed(whiteImage(10, 10));
        doomed.setFrame({100, 100});
        doomed.setHost(&presenter, &host);
        doomed.setTool(AnnotationTool::text);
        doomed.mouseDown({50, 50});
    }
    presenter.press(host, 0, "late");  // must not touch the destroyed canvas
    SUCCEED();
}

TEST_F(AnnotationModelTest, WithoutAWindowTheTextToolDoesNothing) {
    // The sheet needs a window to attach to. Without one the press must not reach the presenter at
    // all.
    view.setHost(&sheets, nullptr);
    press(AnnotationTool::text, 0.4, 0.4);
    EXPECT_EQ(sheets.presented, 0);
}

TEST_F(AnnotationModelTest, At200MarksNothingIsAdded) {
    // Filling the list directly leaves the history empty, so the check on undo below proves that a
    // refused mark records no snapshot. Otherwise the user would get undo steps that change
    // nothing.
    for (int i = 0; i < 200; ++i) view.marks.push_back({AnnotationTool::line, {{0.1, 0.9}, {0.2, 0.8}}, ""});
    changes = 0;
    press(AnnotationTool::rectangle, 0.5, 0.5);
    press(AnnotationTool::tag, 0.5, 0.5);
    press(AnnotationTool::text, 0.5, 0.5);
    sheets.press(window, 0, "note");
    EXPECT_EQ(view.marks.size(), 200u);
    EXPECT_FALSE(view.canUndo());
    EXPECT_EQ(changes, 3);  // only the three releases
}

TEST_F(AnnotationModelTest, SelectionHitsWithinTheGrowthOf002) {
    // The box spans 0.4 to 0.6 on both axes and is grown by 0.02 on each side, to 0.38 to 0.62. So
    // 0.61 and 0.39 hit, while 0.63 misses. A miss also clears the selection, which lets hits and
    // misses alternate here.
    view.marks = {{AnnotationTool::rectangle, {{0.4, 0.6}, {0.6, 0.4}}, ""}};
    press(AnnotationTool::select, 0.61, 0.5);
    EXPECT_EQ(view.selected(), 0);
    press(AnnotationTool::select, 0.5, 0.63);
    EXPECT_FALSE(view.selected());
    press(AnnotationTool::select, 0.39, 0.5);
    EXPECT_EQ(view.selected(), 0);
    press(AnnotationTool::select, 0.63, 0.5);
    EXPECT_FALSE(view.selected());
}

TEST_F(AnnotationModelTest, TheLaterOfTwoOverlappingMarksIsSelected) {
    // The two boxes share the square from 0.4 to 0.6. The press at its middle hits both, and the
    // mark with the higher index wins.
    view.marks = {{AnnotationTool::rectangle, {{0.1, 0.9}, {0.6, 0.4}}, ""},
                  {AnnotationTool::ellipse, {{0.4, 0.6}, {0.9, 0.1}}, ""}};
    press(AnnotationTool::select, 0.5, 0.5);
    EXPECT_EQ(view.selected(), 1);
}

TEST_F(AnnotationModelTest, AOnePointMarkIsSelectableAboveAndRightOfItsPoint) {
    view.marks = {{AnnotationTool::tag, {{0.5, 0.5}}, "1"}};
    // A one-point mark gets a box 0.015 wide and 0.025 high, standing on its point. With the
    // growth of 0.02 it reaches to x 0.535 on the right and y 0.455 at the top. The press at
    // 0.534, 0.456 is just inside, and those at x 0.536 and y 0.454 are just outside.
    press(AnnotationTool::select, 0.5 + 0.015 + 0.019, 0.5 - 0.025 - 0.019);
    EXPECT_EQ(view.selected(), 0);
    press(AnnotationTool::select, 0.5 + 0.015 + 0.021, 0.5);
    EXPECT_FALSE(view.selected());
    press(AnnotationTool::select, 0.5, 0.5 - 0.025 - 0.021);
    EXPECT_FALSE(view.selected());
}

TEST_F(AnnotationModelTest, APressOnAMarkRecordsASnapshotButTellsNobody) {
    view.marks = {{AnnotationTool::rectangle, {{0.4, 0.6}, {0.6, 0.4}}, ""}};
    view.setTool(AnnotationTool::select);
    view.mouseDown(at(0.5, 0.5));
    EXPECT_EQ(changes, 0);
    view.mouseUp();
    EXPECT_EQ(changes, 1);
    // The snapshot is taken at the press, before it is known whether a move will follow. A plain
    // click therefore leaves a snapshot equal to the present marks, and undoing it changes nothing
    // visible.
    ASSERT_EQ(view.past().size(), 1u);
    EXPECT_EQ(view.past()[0], view.marks);
    EXPECT_EQ(view.selected(), 0);  // stays selected after the release
    const auto before = view.marks;
    view.undoMark();
    EXPECT_EQ(view.marks, before);
}

TEST_F(AnnotationModelTest, AMoveIsClampedInsideTheImage) {
    view.marks = {{AnnotationTool::rectangle, {{0.7, 0.6}, {0.9, 0.4}}, ""}};
    view.setTool(AnnotationTool::select);
    view.mouseDown(at(0.8, 0.5));
    view.mouseDragged(at(0.95, 0.5));
    view.mouseDragged(at(0.99, 0.5));  // +0.19 asked; only +0.1 is left
    EXPECT_NEAR(view.marks[0].points[0].x, 0.8, 1e-12);
    EXPECT_NEAR(view.marks[0].points[1].x, 1.0, 1e-12);
    view.mouseDragged(at(0.0, 0.5));  // far left: stops with the left edge at 0
    EXPECT_NEAR(view.marks[0].points[0].x, 0.0, 1e-12);
    EXPECT_NEAR(view.marks[0].points[1].x, 0.2, 1e-12);
    // The mark's top edge is at 0.4, so moving 0.4 up takes it exactly to 0 and the bottom edge
    // from 0.6 to 0.2. The size stays the same, because both points shift by the same clamped
    // amount.
    view.mouseDragged(at(0.8, 0.1));
    EXPECT_NEAR(view.marks[0].points[0].y, 0.2, 1e-12);
    EXPECT_NEAR(view.marks[0].points[1].y, 0.0, 1e-12);
    view.mouseUp();
    EXPECT_EQ(view.marks[0].tool, AnnotationTool::rectangle);
}

TEST_F(AnnotationModelTest, AMoveOf03FromAnEdgeAt09MovesOnly01) {
    view.marks = {{AnnotationTool::redact, {{0.5, 0.8}, {0.9, 0.6}}, ""}};
    view.setTool(AnnotationTool::select);
    view.mouseDown(at(0.6, 0.7));
    // The pointer moves 0.3, but the right edge at 0.9 leaves room for 0.1. Both points move by
    // that amount, and the limit holds during the drag, before any release.
    view.mouseDragged(at(0.9, 0.7));
    EXPECT_NEAR(view.marks[0].points[0].x, 0.6, 1e-12);
    EXPECT_NEAR(view.marks[0].points[1].x, 1.0, 1e-12);
}

TEST_F(AnnotationModelTest, DeleteKeysRemoveOnlyASelectedMark) {
    view.marks = {{AnnotationTool::rectangle, {{0.4, 0.6}, {0.6, 0.4}}, ""}};
    // The result says whether the canvas used the key. Without a selection a delete key is not
    // used, removes nothing and records no snapshot.
    EXPECT_FALSE(view.keyDown(CanvasKey::deleteForward));
    EXPECT_EQ(view.marks.size(), 1u);
    EXPECT_FALSE(view.canUndo());
    press(AnnotationTool::select, 0.5, 0.5);
    EXPECT_FALSE(view.keyDown(CanvasKey::other));
    changes = 0;
    EXPECT_TRUE(view.keyDown(CanvasKey::deleteBackward));
    EXPECT_TRUE(view.marks.empty());
    EXPECT_FALSE(view.selected());
    EXPECT_EQ(changes, 1);
    // Deleting is an ordinary undo step. The mark is clicked again afterwards because the deletion
    // cleared the selection.
    view.undoMark();
    EXPECT_EQ(view.marks.size(), 1u);
    press(AnnotationTool::select, 0.5, 0.5);
    EXPECT_TRUE(view.keyDown(CanvasKey::deleteForward));
    EXPECT_TRUE(view.marks.empty());
}

TEST_F(AnnotationModelTest, SeventyMarksKeep64SnapshotsAnd64Undos) {
    // The history holds 64 snapshots and drops the oldest beyond that. After 70 marks the first
    // six snapshots are gone, so 64 undos end at six marks, not at an empty list.
    for (int i = 0; i < 70; ++i) drawBox(AnnotationTool::line, {0.01 * i, 0.9}, {0.01 * i + 0.1, 0.8});
    EXPECT_EQ(view.past().size(), 64u);
    for (int i = 0; i < 64; ++i) view.undoMark();
    EXPECT_EQ(view.marks.size(), 6u);
    EXPECT_FALSE(view.canUndo());
    changes = 0;
    // An undo with no history left is silent: it keeps the marks and does not tell the owner.
    view.undoMark();
    EXPECT_EQ(view.marks.size(), 6u);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(view.future().size(), 64u);
    view.redoMark();
    EXPECT_EQ(view.marks.size(), 7u);
    EXPECT_EQ(changes, 1);
}

TEST_F(AnnotationModelTest, DrawingAfterAnUndoEmptiesRedo) {
    drawBox(AnnotationTool::ellipse, {0.1, 0.9}, {0.3, 0.7});
    drawBox(AnnotationTool::ellipse, {0.4, 0.6}, {0.6, 0.4});
    view.undoMark();
    EXPECT_TRUE(view.canRedo());
    // A new mark starts a different line of history, so the undone ellipse can no longer be
    // redone. A redo then leaves the list as it is.
    drawBox(AnnotationTool::line, {0.1, 0.9}, {0.3, 0.7});
    EXPECT_FALSE(view.canRedo());
    const auto before = view.marks;
    view.redoMark();
    EXPECT_EQ(view.marks, before);
}

TEST_F(AnnotationModelTest, ClearIsUndoneLikeAnyChangeAndDoesNothingWhenEmpty) {
    changes = 0;
    // Clearing an empty list returns before taking a snapshot or telling the owner, so it leaves
    // no undo step without effect.
    view.clearMarks();
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(view.canUndo());
    drawBox(AnnotationTool::rectangle, {0.1, 0.9}, {0.3, 0.7});
    view.clearMarks();
    EXPECT_TRUE(view.marks.empty());
    view.undoMark();
    EXPECT_EQ(view.marks.size(), 1u);
}

TEST_F(AnnotationModelTest, ChangingTheToolClearsTheSelectionWithoutASnapshot) {
    view.marks = {{AnnotationTool::rectangle, {{0.4, 0.6}, {0.6, 0.4}}, ""}};
    press(AnnotationTool::select, 0.5, 0.5);
    // The click that selected the mark has already recorded a snapshot, so the count is taken here
    // and compared after the tool change. The single redraw removes the outline from the screen.
    const auto snapshots = view.past().size();
    changes = 0;
    redraws = 0;
    view.setTool(AnnotationTool::arrow);
    EXPECT_FALSE(view.selected());
    EXPECT_EQ(view.past().size(), snapshots);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(redraws, 1);
}

// Undo, redo and a tool change reach the canvas by key while the pointer is still down; the rest
// of that drag must not rewrite whatever mark the list then ends with.
TEST_F(AnnotationModelTest, AnActionMidDragEndsTheDragFirst) {
    // The first mark is the one drawn before the drag. The second is what the interrupted stroke
    // has become when the action arrives: pressed at 0.5, 0.5 and dragged to 0.6, 0.4.
    const Mark older{AnnotationTool::rectangle, {{0.1, 0.9}, {0.2, 0.8}}, ""};
    const Mark begun{AnnotationTool::rectangle, {{0.5, 0.5}, {0.6, 0.4}}, ""};
    struct Case {
        const char* name;
        AnnotationTool tool;
        Marks before;
        std::function<void(AnnotationView&)> midDrag;
        // The expected marks and history sizes after the rest of the drag, which must have had no
        // effect on them.
        Marks after;
        std::size_t past, future;
    };
    // The history sizes follow from one snapshot per gesture. For the clear, the older mark, the
    // interrupted stroke and the clear itself make three. For the undone move, drawing the box and
    // pressing on it make two, and the undo shifts one of them to the redo side.
    const Case cases[] = {
        {"undo of a stroke",
         AnnotationTool::rectangle,
         {older},
         [](AnnotationView& v) { v.undoMark(); },
         {older},
         1,
         1},
        {"undo then redo of a stroke",
         AnnotationTool::rectangle,
         {older},
         [](AnnotationView& v) {
             v.undoMark();
             v.redoMark();
         },
         {older, begun},
         2,
         0},
        {"a change to the brush",
         AnnotationTool::rectangle,
         {},
         [](AnnotationView& v) { v.setTool(AnnotationTool::brush); },
         {begun},
         1,
         0},
        {"a clear", AnnotationTool::rectangle, {older}, [](AnnotationView& v) { v.clearMarks(); }, {}, 3, 0},
        {"undo of a move",
         AnnotationTool::select,
         {Mark{AnnotationTool::rectangle, {{0.45, 0.55}, {0.55, 0.45}}, ""}},
         [](AnnotationView& v) { v.undoMark(); },
         {Mark{AnnotationTool::rectangle, {{0.45, 0.55}, {0.55, 0.45}}, ""}},
         1,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnnotationView canvas(whiteImage(100, 100));
        canvas.setFrame({1000, 1000});
        // The marks before the drag, drawn so that each has its undo step.
        for (const auto& mark : c.before) {
            canvas.setTool(mark.tool);
            canvas.mouseDown(at(mark.points[0].x, mark.points[0].y));
            canvas.mouseDragged(at(mark.points[1].x, mark.points[1].y));
            canvas.mouseUp();
        }
        canvas.setTool(c.tool);
        canvas.mouseDown(at(0.5, 0.5));
        canvas.mouseDragged(at(0.6, 0.4));
        c.midDrag(canvas);
        EXPECT_FALSE(canvas.isDrawing());
        // The pointer is still down, but its gesture is over. These drags and the release must
        // find no mark to reshape or move.
        canvas.mouseDragged(at(0.9, 0.2));
        canvas.mouseDragged(at(0.95, 0.7));
        canvas.mouseUp();
        EXPECT_EQ(canvas.marks, c.after);
        EXPECT_EQ(canvas.past().size(), c.past);
        EXPECT_EQ(canvas.future().size(), c.future);
        // Every snapshot still leads back: undo all, then redo all, ends where it began.
        const auto now = canvas.marks;
        while (canvas.canUndo()) canvas.undoMark();
        // Reaching an empty list relies on the earlier marks having been drawn by gestures. Marks
        // assigned directly would remain after the last undo.
        EXPECT_TRUE(canvas.marks.empty());
        while (canvas.canRedo()) canvas.redoMark();
        // Where a redo step was still pending, redoing everything goes past the state compared
        // here, so the marks are compared only if there was none.
        if (c.future == 0) {
            EXPECT_EQ(canvas.marks, now);
        }
        // The next gesture draws normally.
        canvas.setTool(AnnotationTool::brush);
        canvas.mouseDown(at(0.3, 0.7));
        canvas.mouseDragged(at(0.35, 0.7));
        canvas.mouseUp();
        ASSERT_FALSE(canvas.marks.empty());
        // The press stores its point twice and the one drag adds a third.
        EXPECT_EQ(canvas.marks.back().points.size(), 3u);
    }
}

// A note pressed anywhere lies wholly inside the image, and stays where it was pressed on every
// axis along which it fits.
TEST(AnnotationNoteTest, ANotePressedNearAnEdgeOrCornerIsPlacedInsideTheImage) {
    const std::string note = "Look here";
    struct Case {
        const char* name;
        double x, y;
    };
    // Positions of 0.999 press 0.8 points from the right edge or 0.4 points from the bottom edge
    // of the 800 by 400 canvas, while 0 presses on the edge itself.
    const Case cases[] = {{"centre", 0.5, 0.5},           {"left edge", 0, 0.5}, {"right edge", 0.999, 0.5},
                          {"bottom edge", 0.5, 0.999},    {"top edge", 0.5, 0},  {"bottom left", 0, 0.999},
                          {"bottom right", 0.999, 0.999}, {"top left", 0, 0},    {"top right", 0.999, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnnotationView view(whiteImage(800, 400));
        view.setFrame({800, 400});
        fakes::FakeSheetPresenter sheets;
        fakes::FakeWindow window;
        view.setHost(&sheets, &window);
        // The note's width and height as fractions of the image, the same unit as the mark's
        // point.
        const auto extent = view.noteExtent(note);
        // The minimum sizes make the later steps meaningful: the note is certain to contain the
        // grip point used for the move, and the pointer's travel is long enough to push the note
        // against both edges.
        ASSERT_GT(extent.width, 0.05);
        ASSERT_GT(extent.height, 0.02);
        view.setTool(AnnotationTool::text);
        view.mouseDown({c.x * 800, c.y * 400});
        view.mouseUp();
        sheets.press(window, 0, note);
        ASSERT_EQ(view.marks.size(), 1u);
        const auto p = view.marks[0].points.at(0);
        EXPECT_GE(p.x, 0);
        EXPECT_LE(p.y, 1);
        EXPECT_LE(p.x + extent.width, 1 + 1e-9);
        EXPECT_GE(p.y - extent.height, -1e-9);
        // The note extends right and up from its point. If it fits from the pressed x it must not
        // shift, and if not it slides left to 1 minus its width. The vertical test mirrors this,
        // with the point sliding down until the whole height fits below the top edge.
        if (c.x + extent.width <= 1) {
            EXPECT_DOUBLE_EQ(p.x, c.x);
        }
        if (c.y - extent.height >= 0) {
            EXPECT_DOUBLE_EQ(p.y, c.y);
        }

        // Moved hard towards the far corner, it stops at the edges.
        view.setTool(AnnotationTool::select);
        // Grips the note slightly right of and above its point, which is inside its box. The drag
        // ends 1 point from the right and top edges, so the move asked for exceeds the room left.
        view.mouseDown({(p.x + 0.005) * 800, (p.y - 0.01) * 400});
        ASSERT_EQ(view.selected(), 0);
        view.mouseDragged({799, 1});
        view.mouseUp();
        const auto moved = view.marks[0].points.at(0);
        EXPECT_NEAR(moved.x + extent.width, 1, 1e-9);
        EXPECT_NEAR(moved.y - extent.height, 0, 1e-9);
    }
}

TEST_F(AnnotationModelTest, MarkBoundsKeepTheirMinimumSize) {
    // The point 0.5, 0.5 maps to x 10 + 100 and y 20 + 50. The minimum is 0.015 of the width, 3,
    // and 0.025 of the height, 2.5. The box grows upwards, so its top is 70 - 2.5 = 67.5.
    const auto box = AnnotationView::markBounds({AnnotationTool::tag, {{0.5, 0.5}}, "1"}, {10, 20, 200, 100});
    EXPECT_DOUBLE_EQ(box.x, 110);
    EXPECT_DOUBLE_EQ(box.y, 67.5);
    EXPECT_DOUBLE_EQ(box.width, 3);
    EXPECT_DOUBLE_EQ(box.height, 2.5);
    // A mark without points is treated as if it stood at the image's origin, so the call still
    // returns a box of the minimum size.
    const auto none = AnnotationView::markBounds({AnnotationTool::line, {}, ""}, {0, 0, 100, 100});
    EXPECT_EQ(none, (platform::Rect{0, -2.5, 1.5, 2.5}));
}

}  // namespace
}  // namespace vantu::capture::test
