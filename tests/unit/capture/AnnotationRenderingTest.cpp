/*
 * Checks what the annotation canvas paints by sampling pixels from its two outputs: the exported
 * PNG, at the image's pixel size, and the screen drawing, at the view's size and a given scale.
 * Marks are mostly assigned directly, because only the painting is under test. Expected positions
 * are the marks' fractions multiplied by the output size, and samples are placed a little off the
 * edges so that smoothing does not decide the result.
 */
#include <gtest/gtest.h>

#include <string>

#include "capture/AnnotationView.h"
#include "unit/capture/CaptureImages.h"

namespace vantu::capture::test {
namespace {

using Mark = AnnotationView::Mark;

// Exports and decodes the canvas, so that tests compare pixels. The checks are of the EXPECT kind
// because the fatal ASSERT macros need a function that returns void. After a failure the function
// goes on with empty data instead.
platform::Pixels exported(const AnnotationView& view) {
    auto png = view.png();
    EXPECT_TRUE(png);
    auto pixels = PngCodec::decode(png ? *png : std::vector<std::uint8_t>{});
    EXPECT_TRUE(pixels);
    return pixels ? *pixels : platform::Pixels{};
}

// Measures the thickness of a horizontal line by counting the red pixels down one column.
int redRowsInColumn(const platform::Pixels& p, int x) {
    int rows = 0;
    for (int y = 0; y < p.height; ++y) rows += isRed(pixelAt(p, x, y));
    return rows;
}

TEST(AnnotationRenderingTest, ExportIsAtPixelSizeWithLinesScaledToIt) {
    AnnotationView view(whiteImage(2400, 1600, 2));
    EXPECT_EQ(view.imageSize(), (platform::Size{1200, 800}));
    // The line lies at 0.5 × 1600 = row 800. Six rows centred there are 797 to 802, and the
    // samples below are the first and last of them.
    view.marks = {{AnnotationTool::line, {{0.25, 0.5}, {0.75, 0.5}}, ""}};
    const auto pixels = exported(view);
    EXPECT_EQ(pixels.width, 2400);
    EXPECT_EQ(pixels.height, 1600);
    EXPECT_EQ(redRowsInColumn(pixels, 1200), 6);
    EXPECT_TRUE(isRed(pixelAt(pixels, 1200, 797)));
    EXPECT_TRUE(isRed(pixelAt(pixels, 1200, 802)));
}

TEST(AnnotationRenderingTest, WithoutMarksTheExportIsThePlainImage) {
    const auto image = noiseImage(120, 80, 2);
    AnnotationView view(image);
    // Both sides are decoded first, so the test depends on the pixels and not on how the PNG was
    // compressed.
    EXPECT_EQ(exported(view).data, PngCodec::decode(image.png)->data);
}

TEST(AnnotationRenderingTest, AnArrowDrawnRightToLeftHasItsHeadOnTheLeft) {
    AnnotationView view(whiteImage(400, 200));
    // The second point is the tip, at x 0.2 × 400 = 80, and the tail is at x 320. Nine pixels
    // along the head, each stroke is 9 × tan 30° ≈ 5 rows from the shaft, hence rows 95 and 105 at
    // x 89. The same offsets left of the tip, and next to the tail at x 311, must be blank.
    view.marks = {{AnnotationTool::arrow, {{0.8, 0.5}, {0.2, 0.5}}, ""}};
    const auto pixels = exported(view);
    // The head: two strokes of 15 pixels at 30 degrees, opening to the right of the tip at x 80.
    EXPECT_TRUE(isRed(pixelAt(pixels, 89, 95)));
    EXPECT_TRUE(isRed(pixelAt(pixels, 89, 105)));
    EXPECT_FALSE(isRed(pixelAt(pixels, 71, 95)));
    EXPECT_FALSE(isRed(pixelAt(pixels, 311, 95)));
    EXPECT_FALSE(isRed(pixelAt(pixels, 311, 105)));
    EXPECT_TRUE(isRed(pixelAt(pixels, 200, 100)));
}

TEST(AnnotationRenderingTest, AZeroLengthArrowPointsRight) {
    AnnotationView view(whiteImage(400, 200));
    // With start and end equal there is no direction to take, and the head is drawn as for an
    // arrow to the right. Its strokes open to the left of x 200, so x 191 is painted and x 209 is
    // not.
    view.marks = {{AnnotationTool::arrow, {{0.5, 0.5}, {0.5, 0.5}}, ""}};
    const auto pixels = exported(view);
    EXPECT_TRUE(isRed(pixelAt(pixels, 191, 95)));
    EXPECT_FALSE(isRed(pixelAt(pixels, 209, 95)));
}

TEST(AnnotationRenderingTest, ARectangleIsTheSameBoxFromEitherCorner) {
    AnnotationView one(whiteImage(300, 200)), other(whiteImage(300, 200));
    one.marks = {{AnnotationTool::rectangle, {{0.2, 0.2}, {0.6, 0.6}}, ""}};
    other.marks = {{AnnotationTool::rectangle, {{0.6, 0.6}, {0.2, 0.2}}, ""}};
    const auto a = exported(one);
    EXPECT_EQ(a.data, exported(other).data);
    // The box spans rows 40 to 120, columns 60 to 180.
    EXPECT_TRUE(isRed(pixelAt(a, 60, 80)));
    EXPECT_TRUE(isRed(pixelAt(a, 120, 40)));
    // The middle of the box stays unpainted: a rectangle is an outline, not a fill.
    EXPECT_FALSE(isRed(pixelAt(a, 120, 80)));
}

TEST(AnnotationRenderingTest, RedactionIsSolidBlackAndMarksStayInsideTheImage) {
    AnnotationView view(whiteImage(200, 100));
    view.marks = {{AnnotationTool::redact, {{0.1, 0.9}, {0.5, 0.1}}, ""}};
    const auto pixels = exported(view);
    // The box covers columns 20 to 100 and rows 10 to 90. Sampling starts one pixel inside and
    // steps by 7 to test the whole area, as a single pixel showing through would defeat a
    // redaction.
    for (int x = 21; x < 100; x += 7)
        for (int y = 11; y < 90; y += 7) EXPECT_TRUE(isBlack(pixelAt(pixels, x, y))) << x << "," << y;
    EXPECT_FALSE(isBlack(pixelAt(pixels, 150, 50)));
}

TEST(AnnotationRenderingTest, TwoMosaicBoxesSideBySideShareOneGrid) {
    const auto image = noiseImage(960, 480);
    AnnotationView two(image), one(image);
    // The boxes meet at x 0.3 × 960 = 288, in the middle of the cell that spans 278 to 293. If
    // each box had a grid of its own, or averaged only the pixels inside it, this cell would
    // differ from the one in the single box.
    two.marks = {{AnnotationTool::mosaic, {{0.1, 0.2}, {0.3, 0.8}}, ""},
                 {AnnotationTool::mosaic, {{0.3, 0.2}, {0.5, 0.8}}, ""}};
    one.marks = {{AnnotationTool::mosaic, {{0.1, 0.2}, {0.5, 0.8}}, ""}};
    const auto a = exported(two), b = exported(one);
    EXPECT_EQ(a.data, b.data);
    // Cells of 16 pixels on a grid through x 150 and, from the bottom, y 150: in rows from the
    // top one cell spans 298 to 313.
    EXPECT_EQ(pixelAt(a, 150, 300), pixelAt(a, 165, 313));
    EXPECT_NE(pixelAt(a, 149, 300), pixelAt(a, 150, 300));
    EXPECT_EQ(pixelAt(a, 200, 313), pixelAt(a, 200, 298));
    EXPECT_NE(pixelAt(a, 200, 313), pixelAt(a, 200, 314));
    EXPECT_NE(pixelAt(a, 200, 298), pixelAt(a, 200, 297));
    // Both boxes draw from one pixelated copy of the image, computed once.
    EXPECT_EQ(two.mosaicComputations(), 1);
}

TEST(AnnotationRenderingTest, AMovedMosaicBoxShowsOtherCellsOfTheSameGrid) {
    const auto image = noiseImage(960, 480);
    AnnotationView still(image), moved(image);
    still.marks = {{AnnotationTool::mosaic, {{0.1, 0.2}, {0.6, 0.8}}, ""}};
    // Moving by 0.03 is 28.8 pixels, not a multiple of the 16-pixel cell, so a grid that moved
    // with the box would show other colours. The samples stay in the columns that both boxes
    // cover, about 125 to 576.
    moved.marks = {{AnnotationTool::mosaic, {{0.13, 0.2}, {0.63, 0.8}}, ""}};
    const auto a = exported(still), b = exported(moved);
    for (int x = 130; x < 570; x += 11) EXPECT_EQ(pixelAt(a, x, 240), pixelAt(b, x, 240)) << x;
}

TEST(AnnotationRenderingTest, TheMosaicIsComputedOncePerCanvas) {
    AnnotationView view(noiseImage(320, 200));
    EXPECT_EQ(view.mosaicComputations(), 0);
    view.marks = {{AnnotationTool::mosaic, {{0.1, 0.9}, {0.5, 0.5}}, ""}};
    // Neither a new frame, nor repeated exports, nor another screen scale computes the mosaic
    // again. None is computed until a mosaic mark is painted.
    view.setFrame({400, 300});
    view.png();
    view.draw(1);
    view.png();
    view.draw(2);
    EXPECT_EQ(view.mosaicComputations(), 1);
}

TEST(AnnotationRenderingTest, AnImageWithoutABitmapExportsNothingAndMosaicFallsBackToBlack) {
    // Three bytes that are not a PNG give an image with a size but no pixels. There is nothing to
    // pixelate then, so the box is painted black and still hides what it covers.
    AnnotationView view(platform::Image{100, 100, 1, {1, 2, 3}});
    view.setFrame({100, 100});
    view.marks = {{AnnotationTool::mosaic, {{0.2, 0.2}, {0.8, 0.8}}, ""}};
    EXPECT_FALSE(view.png());
    const auto screen = view.draw(1);
    EXPECT_TRUE(isBlack(pixelAt(screen, 50, 50)));
}

TEST(AnnotationRenderingTest, ATagIsOneRedDiscWithWhiteDigitsWhateverTheirCount) {
    AnnotationView one(whiteImage(400, 400)), two(whiteImage(400, 400));
    one.marks = {{AnnotationTool::tag, {{0.5, 0.5}}, "1"}};
    two.marks = {{AnnotationTool::tag, {{0.5, 0.5}}, "12"}};
    const auto a = exported(one), b = exported(two);
    // A disc of 30 pixels (ratio 1: max(30, 20)) centred on (200, 200).
    for (const auto* p : {&a, &b}) {
        // The radius is 15, so samples 13 pixels from the centre are red and those 17 away are
        // not. The same four hold for one digit and for two, so the disc does not grow with the
        // number.
        EXPECT_TRUE(isRed(pixelAt(*p, 200, 187)));
        EXPECT_TRUE(isRed(pixelAt(*p, 187, 200)));
        EXPECT_FALSE(isRed(pixelAt(*p, 200, 183)));
        EXPECT_FALSE(isRed(pixelAt(*p, 217, 200)));
    }
    int whiteLeft = 0, whiteRight = 0;
    for (int y = 190; y < 210; ++y)
        for (int x = 188; x < 212; ++x) {
            // Counts nearly white pixels on both sides of the centre, to show that both digits of
            // "12" are drawn. The threshold of 200 admits smoothed edges.
            const auto c = pixelAt(b, x, y);
            if (c.red > 200 && c.green > 200 && c.blue > 200) (x < 200 ? whiteLeft : whiteRight)++;
        }
    EXPECT_GT(whiteLeft, 5);
    EXPECT_GT(whiteRight, 5);
}

TEST(AnnotationRenderingTest, ANoteStandsOnItsPointAndExtendsUpAndRight) {
    AnnotationView view(whiteImage(400, 200));
    // The note's point is at column 100, row 100. All its ink must lie above that row and not left
    // of that column.
    view.marks = {{AnnotationTool::text, {{0.25, 0.5}}, "Look here"}};
    const auto pixels = exported(view);
    int above = 0, below = 0, left = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 400; ++x)
            if (isRed(pixelAt(pixels, x, y))) {
                (y < 100 ? above : below)++;
                if (x < 100) ++left;
            }
    EXPECT_GT(above, 50);
    EXPECT_EQ(below, 0);
    EXPECT_EQ(left, 0);
}

int redPixels(const platform::Pixels& p) {
    int count = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) count += isRed(pixelAt(p, x, y));
    return count;
}

// The same note at the far edges paints as much of itself as in the open, in the export (the
// copy and the saved file) and on a screen small enough for its smallest font to make the note
// larger than in the export.
TEST(AnnotationRenderingTest, ANoteAtAnEdgeIsPaintedWholeOnScreenAndInTheExport) {
    const std::string note = "Look here";
    // Counts the red pixels of a lone note at one position. The screen is 240 by 120, 0.3 of the
    // image's size, so the two outputs can differ in how large the note is.
    auto paintedAt = [&](platform::Point p, bool screen) {
        AnnotationView view(whiteImage(800, 400));
        view.setFrame({240, 120});
        view.marks = {{AnnotationTool::text, {p}, note}};
        return redPixels(screen ? view.draw(1) : exported(view));
    };
    const auto extent = AnnotationView(whiteImage(800, 400)).noteExtent(note);
    // Where the model places a note pressed at each far edge and corner.
    const platform::Point placed[] = {
        {1 - extent.width, 0.5}, {0.5, extent.height}, {1 - extent.width, extent.height}, {1 - extent.width, 1}};
    for (bool screen : {false, true}) {
        SCOPED_TRACE(screen ? "screen" : "export");
        // The reference is taken separately for each output, with the note well away from the
        // edges. The minimum of 40 keeps the comparison from passing on a note that is hardly
        // painted.
        const int open = paintedAt({0.2, 0.7}, screen);
        ASSERT_GT(open, 40);
        for (const auto& p : placed) {
            SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
            // The 15 percent leaves room for smoothing, which changes with the note's position
            // between pixels, but not for a cut-off letter.
            EXPECT_NEAR(paintedAt(p, screen), open, open * 0.15);
        }
    }
}

TEST(AnnotationRenderingTest, TheSelectionOutlineIsOnScreenOnly) {
    AnnotationView selected(whiteImage(200, 200)), plain(whiteImage(200, 200));
    selected.setFrame({200, 200});
    plain.setFrame({200, 200});
    const Mark box{AnnotationTool::rectangle, {{0.3, 0.3}, {0.7, 0.7}}, ""};
    selected.marks = {box};
    plain.marks = {box};
    selected.setTool(AnnotationTool::select);
    // The press at the centre falls inside the box, which spans 60 to 140, and selects it. The
    // other canvas holds the same mark unselected, so any difference between the two drawings
    // comes from the selection.
    selected.mouseDown({100, 100});
    selected.mouseUp();
    ASSERT_EQ(selected.selected(), 0);
    EXPECT_EQ(*selected.png(), *plain.png());
    const auto screen = selected.draw(1), unselected = plain.draw(1);
    EXPECT_NE(screen.data, unselected.data);
    // Four points outside the box, dashed: the first dash starts at the corner.
    const auto c = pixelAt(screen, 57, 56);
    EXPECT_TRUE(c.blue > c.red + 60) << c.red << " " << c.green << " " << c.blue;
}

TEST(AnnotationRenderingTest, TheScreenFitsTheImageAndScalesLinesToTheView) {
    // The image is 400 by 200 points and fits the view at full width, leaving bands of 100 points
    // above and below. At 2 pixels a point it covers rows 200 to 600: row 100 is in the upper
    // band, row 300 is bare image, and the line is centred on row 400.
    AnnotationView view(whiteImage(800, 400, 2));
    view.setFrame({400, 400});
    view.setScreenColors({0, 0, 1, 1}, {0, 1, 0, 1});
    view.marks = {{AnnotationTool::line, {{0, 0.5}, {1, 0.5}}, ""}};
    const auto screen = view.draw(2);
    EXPECT_EQ(screen.width, 800);
    EXPECT_EQ(screen.height, 800);
    // The background above the letterboxed image, the image itself and a line 3 points wide
    // (max(400 × 3 ÷ 400, 2)) at 2 pixels a point.
    EXPECT_EQ(pixelAt(screen, 400, 100), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(screen, 400, 300), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(redRowsInColumn(screen, 400), 6);
}

}  // namespace
}  // namespace vantu::capture::test
