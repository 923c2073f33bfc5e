// The paint tools on small pictures, pixel by pixel; the blend table; the palette cells;
// the stamp lists and their brushes.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>

#include <string>
#include <vector>

#include "screens/paint/paint_local.h"
#include "ui/ui_test_raster.h"

namespace {

// Tests run the paint code on tiny pictures and read the result back pixel by pixel. The fixture
// resets the shared g_paint settings and gives them a picture, an undo bitmap and a scratch bitmap
// of one size; a test then drives a tool through Press, MoveTo and Release and compares rows or
// counts. BASE, INK and BACK lie in the paintable range 24 to 195, while FIXED lies below it and
// must survive. Later tests need no picture: they feed text to the list parsers, angles to the
// preview camera and scripted mouse passes to the menus.
constexpr uint32_t BASE = 30, INK = 40, BACK = 50, FIXED = 5;

class PaintPicture : public ::testing::Test {
protected:
    // Undo and scratch get the picture's size, 16 by 12, because the tools work with them beside
    // the picture. The settings are replaced first, so nothing a former test left in g_paint
    // reaches this one.
    void SetUp() override {
        testRasterBind(64, 64);
        g_paint = PaintSettings{};
        g_paint.paintColour = INK;
        g_paint.backColour = BACK;
        pic = Alloc(16, 12);
        bitmapAlloc(&g_paint.undo, PIXEL_PAL8, 16, 12, false);
        bitmapAlloc(&g_paint.scratch, PIXEL_PAL8, 16, 12, false);
        // The lambda captures nothing; it reaches the list through the static pressed(). That list
        // outlives a test, which is why it is emptied here.
        g_paint.pressButton = [](const char* name) { pressed().push_back(name); };
        pressed().clear();
    }
    // The bitmaps are freed and the brush dropped while g_paint still points at them; resetting
    // the settings first would lose the pointers.
    void TearDown() override {
        for (Bitmap* b : {pic, g_paint.undo, g_paint.scratch}) bitmapFree(b);
        paintBrushSet(nullptr);
        g_paint = PaintSettings{};
        testRasterUnbind();
    }
    static std::vector<std::string>& pressed() {
        static std::vector<std::string> p;
        return p;
    }
    // The caller owns the bitmap and frees it, except for pic, which TearDown frees. A failed
    // allocation is reported with EXPECT, since an ASSERT cannot be used in a function that
    // returns a value.
    Bitmap* Alloc(int32_t w, int32_t h, uint32_t fill = BASE) {
        Bitmap* b = nullptr;
        EXPECT_TRUE(bitmapAlloc(&b, PIXEL_PAL8, w, h, false));
        bitmapFill(b, fill);
        return b;
    }
    // The picture as rows of characters: '.' base, 'x' ink, 'o' background, '#' fixed.
    std::vector<std::string> Rows(Bitmap* b = nullptr) {
        // Null stands for the fixture's picture, since a default argument cannot name a non-static
        // member.
        b = b ? b : pic;
        std::vector<std::string> rows;
        for (int32_t y = 0; y < bitmapHeight(b); ++y) {
            std::string r;
            for (int32_t x = 0; x < bitmapWidth(b); ++x) {
                const uint32_t c = readPixel(b, x, y) & 255;
                // The '?' catches a colour outside the four known ones, so a stray value makes a
                // row comparison fail instead of passing as base.
                r += c == BASE ? '.' : c == INK ? 'x' : c == BACK ? 'o' : c == FIXED ? '#' : '?';
            }
            rows.push_back(r);
        }
        return rows;
    }
    int32_t Count(uint32_t colour, Bitmap* b = nullptr) {
        b = b ? b : pic;
        int32_t n = 0;
        for (int32_t y = 0; y < bitmapHeight(b); ++y)
            for (int32_t x = 0; x < bitmapWidth(b); ++x) n += (readPixel(b, x, y) & 255) == colour;
        return n;
    }
    Bitmap* pic = nullptr;
};

TEST_F(PaintPicture, BrushSizesPaintTheirSquares) {
    // Size n paints a square of side 2n + 1 round the point: 1, 3 and 5 pixels wide, so 1, 9 and
    // 25 pixels.
    const struct { int32_t size, pixels; } cases[] = {{0, 1}, {1, 9}, {2, 25}};
    for (const auto& c : cases) {
        bitmapFill(pic, BASE);
        paintFootprint(pic, 6, 6, INK, c.size);
        EXPECT_EQ(Count(INK), c.pixels) << c.size;
    }
    // At the corner only the part on the picture.
    bitmapFill(pic, BASE);
    // The 5 by 5 square round (0, 0) runs from -2 to 2; columns and rows 0 to 2 are on the
    // picture, which leaves 3 x 3 = 9.
    paintFootprint(pic, 0, 0, INK, 2);
    EXPECT_EQ(Count(INK), 9);
}

TEST_F(PaintPicture, FixedColoursSurviveEveryToolAndBlendMode) {
    // Each entry is 60, a paintable colour, so a tool that blended over a fixed pixel would
    // visibly change it.
    std::vector<uint8_t> table(PAINT_BLEND_BYTES, 60);
    for (int32_t mode = 0; mode < 3; ++mode) {
        g_paint.blend = table;
        g_paint.blendMode = mode;
        bitmapFill(pic, FIXED);
        paintFootprint(pic, 5, 5, INK, 2);
        paintThickLine(pic, 0, 0, 15, 11, INK, 2);
        paintShape(pic, 3, 1, 1, 14, 10, INK, 0);
        paintFloodFill(pic, 3, 3, INK);
        paintEraser(pic, 8, 8, INK);
        // 16 x 12 = 192 is the whole picture: one changed pixel from any of the five calls is
        // enough to fail the mode named in the message.
        EXPECT_EQ(Count(FIXED), 16 * 12) << mode;
    }
}

TEST_F(PaintPicture, AlphaBlendingTwiceBlendsTwice) {
    // The table is indexed by the colour already there plus 256 times the paint colour, so just
    // the row for INK matters here; the other entries stay at 24.
    std::vector<uint8_t> table(PAINT_BLEND_BYTES, 24);
    // blend(a, INK) = a + 1 on the paintable range.
    for (uint32_t a = 0; a < 256; ++a) table[a + 256 * INK] = uint8_t(a < 195 ? a + 1 : 195);
    g_paint.blend = table;
    g_paint.blendMode = 1;
    paintPixel(pic, 2, 2, INK);
    paintPixel(pic, 2, 2, INK);
    // The first call turns 30 into 31 and the second reads that 31 and makes 32. Blending from a
    // remembered starting picture would stop at 31.
    EXPECT_EQ(readPixel(pic, 2, 2) & 255, BASE + 2);
    // A table entry outside the paintable range becomes 24.
    table[BASE + 256 * INK] = 3;
    // The changed table is assigned again before painting. Entry 30 + 256 x 40 now says 3, and a
    // result of 3 would turn a paintable pixel into a fixed one that no tool could paint over
    // again, hence the 24.
    g_paint.blend = table;
    paintPixel(pic, 4, 4, INK);
    EXPECT_EQ(readPixel(pic, 4, 4) & 255, 24u);
}

TEST_F(PaintPicture, FillStopsAtOtherColoursAndIgnoresItsOwnColour) {
    // A box of fixed colour with an opening on the right; a second area inside the box.
    for (int32_t x = 2; x <= 8; ++x) drawPixel(pic, FIXED, x, 2), drawPixel(pic, FIXED, x, 8);
    for (int32_t y = 2; y <= 8; ++y) drawPixel(pic, FIXED, 2, y), drawPixel(pic, FIXED, 8, y);
    std::unique_ptr<PaintToolBase> fill(paintToolCreate(TOOL_FILL));
    EXPECT_TRUE(fill->Press(5, 5, pic, false));
    // The ring spans 2 to 8 both ways: 7 x 7 = 49 pixels, of which 24 are wall and the 5 x 5 = 25
    // inside are filled.
    EXPECT_EQ(Count(INK), 25);
    EXPECT_EQ(Rows()[5], "..#xxxxx#.......");
    EXPECT_TRUE(g_paint.modified);
    // The undo bitmap holds the picture before the fill.
    EXPECT_EQ(Count(INK, g_paint.undo), 0);
    // Right button: the background colour over the outside.
    EXPECT_TRUE(fill->Press(0, 0, pic, true));
    // The ring touches no edge of the picture, so the outside is one connected area: 192 less 25
    // inside and 24 wall is 143.
    EXPECT_EQ(Count(BACK), 16 * 12 - 25 - 24);
    // Filling with the seed's own colour, or on a fixed pixel, changes nothing.
    const auto before = Rows();
    // The two cases give different answers though neither changes a pixel: the seed's own colour
    // counts as handled and returns true, a fixed seed is refused with false.
    EXPECT_TRUE(fill->Press(5, 5, pic, false));
    EXPECT_FALSE(fill->Press(2, 2, pic, false));
    EXPECT_EQ(Rows(), before);
}

TEST_F(PaintPicture, FillCoversALargeWindingAreaWithoutDeepRecursion) {
    // This bitmap is the test's own and is freed below; TearDown knows nothing of it.
    Bitmap* big = Alloc(512, 512);
    // A serpentine: walls on every other row with alternating gaps.
    for (int32_t y = 1; y < 512; y += 2)
        for (int32_t x = 0; x < 512; ++x)
            if (x != ((y / 2) % 2 ? 0 : 511)) drawPixel(big, FIXED, x, y);
    // Row 1 opens at column 511, row 3 at column 0, and so on in turn, so the fill must run the
    // length of each open row to reach the next. A fill that called itself once per pixel could
    // nest over 130,000 calls deep.
    paintFloodFill(big, 0, 0, INK);
    // There are 256 open rows of 512 pixels, and one gap in each of the 256 wall rows.
    EXPECT_EQ(Count(INK, big), 256 * 512 + 256);
    bitmapFree(big);
}

TEST_F(PaintPicture, LineEndsOnEitherButtonAndNotOutside) {
    std::unique_ptr<PaintToolBase> line(paintToolCreate(TOOL_LINE));
    line->Press(1, 1, pic, false);
    line->Enter();
    EXPECT_TRUE(line->MoveTo(6, 3, pic));
    // The longer axis goes from 1 to 6, so the line has six pixels however steep it is.
    EXPECT_EQ(Count(INK), 6); // the preview
    EXPECT_TRUE(line->MoveTo(6, 1, pic));
    // Still six: the preview to (6, 3) was taken back before this one was drawn. Left in place,
    // its pixels in rows 2 and 3 would raise the count.
    EXPECT_EQ(Count(INK), 6);
    line->Release(6, 1, pic, false);
    EXPECT_EQ(Rows()[1], ".xxxxxx.........");
    EXPECT_EQ(Count(INK), 6);

    // The right button draws in the background colour and ends the same way.
    line->Press(1, 5, pic, true);
    line->MoveTo(1, 9, pic);
    line->Release(1, 9, pic, true);
    // Rows 5 to 9 with both ends included make five pixels.
    EXPECT_EQ(Count(BACK), 5);
    // A second release with no line started changes nothing.
    const auto before = Rows();
    // Scratch is filled with the fixed colour as a trap: a stray release that copied it back would
    // cover the picture with '#' and fail the comparison below.
    bitmapFill(g_paint.scratch, FIXED);
    EXPECT_FALSE(line->Release(3, 3, pic, true));
    EXPECT_FALSE(line->Release(3, 3, pic, false));
    EXPECT_EQ(Rows(), before);

    // Leaving the area takes the preview away; the release outside draws nothing.
    line->Press(10, 0, pic, false);
    line->MoveTo(10, 6, pic);
    // The release that follows names a point on the picture, yet it must draw nothing, because
    // leaving has already ended the line.
    line->Leave(pic);
    line->Release(10, 6, pic, false);
    EXPECT_EQ(Rows(), before);
}

TEST_F(PaintPicture, ShapesDrawTheirKinds) {
    // In a 5 by 5 box the rectangle's outline has 25 - 9 = 16 pixels and the filled one 25. The
    // filled ellipse loses the four corners, 21, and its outline has 12.
    const struct { int32_t kind, ink; } cases[] = {{0, 16}, {2, 25}, {1, 12}, {3, 21}};
    for (const auto& c : cases) {
        bitmapFill(pic, BASE);
        // The corners are given lower right first, so the figure must sort them itself to land in
        // columns and rows 2 to 6.
        ASSERT_TRUE(paintShape(pic, c.kind, 6, 6, 2, 2, INK, 0)) << c.kind;
        EXPECT_EQ(Count(INK), c.ink) << c.kind;
        // Every figure keeps inside its box and is symmetric.
        const auto rows = Rows();
        for (int32_t y = 2; y <= 6; ++y) {
            // Columns 2 and 6 are the box's two sides; an ellipse rounded unevenly would touch one
            // and miss the other in some row.
            EXPECT_EQ(rows[size_t(y)][2], rows[size_t(y)][6]) << c.kind << " " << y;
            EXPECT_EQ(rows[size_t(y)].substr(0, 2), "..");
        }
        EXPECT_EQ(rows[1], std::string(16, '.'));
    }
    // An unknown kind is refused rather than drawn as one of the four.
    EXPECT_FALSE(paintShape(pic, 7, 0, 0, 3, 3, INK, 0));
}

TEST_F(PaintPicture, EyedropperPicksPaintableColoursAndReturnsToTheTool) {
    drawPixel(pic, 77, 3, 3);
    drawPixel(pic, FIXED, 4, 4);
    // This name is what the eyedropper presses on release to give the mouse back to the tool used
    // before it.
    g_paint.currentToolName = "spray";
    std::unique_ptr<PaintToolBase> eye(paintToolCreate(TOOL_EYEDROPPER));
    eye->Press(3, 3, pic, false);
    EXPECT_EQ(g_paint.paintColour, 77u);
    eye->Release(3, 3, pic, false);
    eye->Press(4, 4, pic, true);
    // The fixed colour is not picked, so the background stays as it was. The release still presses
    // "spray", which is why the list ends with two entries.
    EXPECT_EQ(g_paint.backColour, BACK);
    eye->Release(4, 4, pic, true);
    EXPECT_EQ(pressed(), (std::vector<std::string>{"spray", "spray"}));
}

TEST_F(PaintPicture, CopyMakesABrushAndStampPlacesItClipped) {
    // A 3 x 2 patch: ink, background, fixed / ink, ink, ink.
    drawPixel(pic, INK, 4, 4), drawPixel(pic, BACK, 5, 4), drawPixel(pic, FIXED, 6, 4);
    for (int32_t x = 4; x <= 6; ++x) drawPixel(pic, INK, x, 5);
    std::unique_ptr<PaintToolBase> copy(paintToolCreate(TOOL_COPY));
    // The drag goes from the lower right to the upper left, so the copied box has to be put in
    // order; columns 4 to 6 and rows 4 to 5 give 3 by 2.
    copy->Press(6, 5, pic, true);
    copy->Enter();
    copy->MoveTo(4, 4, pic);
    copy->Release(4, 4, pic, true);
    ASSERT_NE(g_paint.brush, nullptr);
    EXPECT_EQ(bitmapWidth(g_paint.brush), 3);
    EXPECT_EQ(bitmapHeight(g_paint.brush), 2);
    EXPECT_EQ(pressed(), (std::vector<std::string>{"copy", "stamp"}));
    // The box preview is gone and the picture is as it was.
    EXPECT_EQ(Count(INK), 4);
    // Right button: the background colour and the fixed colour are transparent.
    EXPECT_EQ(readPixel(g_paint.brush, 1, 0) & 255, 0u);
    EXPECT_EQ(readPixel(g_paint.brush, 2, 0) & 255, 0u);

    std::unique_ptr<PaintToolBase> stamp(paintToolCreate(TOOL_STAMP));
    bitmapFill(pic, BASE);
    EXPECT_TRUE(stamp->Press(8, 8, pic, false));
    // The brush is centred with its half sizes rounded down: 8 - 3/2 = 7 across and 8 - 2/2 = 7
    // down. Its upper row lands in row 7, where the two transparent pixels leave the base colour
    // showing.
    EXPECT_EQ(Rows()[7], ".......x........");
    EXPECT_EQ(Rows()[8], ".......xxx......");
    // At the corner only the part on the picture; the right button does nothing.
    bitmapFill(pic, BASE);
    stamp->Press(0, 0, pic, false);
    // At (0, 0) the brush starts at (-1, -1), so what remains is the last two pixels of its lower
    // row, both ink.
    EXPECT_EQ(Rows()[0], "xx..............");
    EXPECT_EQ(Count(INK), 2);
    EXPECT_FALSE(stamp->Press(8, 8, pic, true));
}

TEST_F(PaintPicture, BrushTurnsAndFlips) {
    Bitmap* b = nullptr;
    // The brush is not square and its six values differ, so a swapped width and height or a turn
    // the wrong way cannot pass unnoticed.
    ASSERT_TRUE(bitmapAlloc(&b, PIXEL_PAL8_KEY, 3, 2, false));
    // 24 25 26 / 27 28 29
    for (int32_t i = 0; i < 6; ++i) drawPixel(b, uint32_t(24 + i), i % 3, i / 3);
    // From here on the brush is reached through g_paint.brush and not through b, since a turn
    // changes its width and height.
    paintBrushSet(b);
    auto at = [](int32_t x, int32_t y) { return readPixel(g_paint.brush, x, y) & 255; };
    // Turned right, the brush reads 27 24 / 28 25 / 29 26: the old left column, from the bottom
    // up, becomes the top row.
    ASSERT_TRUE(paintBrushTransform(BRUSH_ROTR));
    EXPECT_EQ(bitmapWidth(g_paint.brush), 2);
    EXPECT_EQ(at(0, 0), 27u);
    EXPECT_EQ(at(1, 0), 24u);
    EXPECT_EQ(at(0, 2), 29u);
    // Turning left undoes the turn right, giving 24 25 26 / 27 28 29 again.
    ASSERT_TRUE(paintBrushTransform(BRUSH_ROTL));
    EXPECT_EQ(at(0, 0), 24u);
    EXPECT_EQ(at(2, 1), 29u);
    // The steps build on one another: this gives 26 25 24 / 29 28 27, and the vertical flip then
    // swaps the two rows.
    ASSERT_TRUE(paintBrushTransform(BRUSH_FLIPH));
    EXPECT_EQ(at(0, 0), 26u);
    EXPECT_EQ(at(1, 0), 25u);
    ASSERT_TRUE(paintBrushTransform(BRUSH_FLIPV));
    EXPECT_EQ(at(0, 0), 29u);
    paintBrushSet(nullptr);
    // With no brush set there is nothing to turn, which is reported with false.
    EXPECT_FALSE(paintBrushTransform(BRUSH_ROTR));
}

TEST_F(PaintPicture, PencilDrawsStrokesAndSprayKeepsSprayingWhenHeld) {
    std::unique_ptr<PaintToolBase> pencil(paintToolCreate(TOOL_PENCIL));
    pencil->Press(0, 0, pic, false);
    pencil->MoveTo(3, 0, pic);
    pencil->Release(3, 0, pic, false);
    // Press and MoveTo named columns 0 and 3 only; the stroke joins them, so a fast mouse leaves
    // no gaps.
    EXPECT_EQ(Rows()[0], "xxxx............");
    // Once released, the pencil ignores moves until the next press.
    EXPECT_FALSE(pencil->MoveTo(9, 9, pic));

    std::unique_ptr<PaintToolBase> spray(paintToolCreate(TOOL_SPRAY));
    g_paint.brushSize = 2;
    bitmapFill(pic, BASE);
    spray->Press(8, 6, pic, false);
    int32_t before = Count(INK);
    // The mouse stays still here, so new ink can only come from the ticks. The test asks for more
    // ink than before, not for an exact number.
    for (int32_t i = 0; i < 20; ++i) EXPECT_TRUE(spray->TickOn(pic));
    EXPECT_GT(Count(INK), before);
    spray->Release(8, 6, pic, false);
    EXPECT_FALSE(spray->TickOn(pic));
}

TEST(PaintBlend, TheTableMustBeWhole) {
    // mkdtemp writes the chosen name over the six X's, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/paint_blendXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    ASSERT_TRUE(fileBegin() && libfileBegin(nullptr));
    ASSERT_TRUE(libfileChDir(dir));
    // Too short, exact and one byte too long: a reader that checked only for a minimum would let
    // the third through.
    for (uint32_t size : {100u, uint32_t(PAINT_BLEND_BYTES), PAINT_BLEND_BYTES + 1u}) {
        std::vector<uint8_t> bytes(size, 33);
        file_tag* f = nullptr;
        ASSERT_TRUE(libfileCreate(&f, "blend.tbl"));
        ASSERT_TRUE(libfileWrite(f, bytes.data(), size));
        libfileClose(f);
        ASSERT_TRUE(libfileOpenRead(&f, "blend.tbl"));
        // Starting empty, a size of 0 after a refusal shows that no part of the file was kept as a
        // table.
        g_paint.blend.clear();
        EXPECT_EQ(paintBlendRead(f), size == PAINT_BLEND_BYTES) << size;
        EXPECT_EQ(g_paint.blend.size(), size == PAINT_BLEND_BYTES ? size : 0u);
        libfileClose(f);
    }
    // The file goes first, since rmdir removes only an empty directory; the two file layers then
    // end in the reverse order of their start.
    libfileDelete("blend.tbl");
    paintBlendFree();
    libfileEnd();
    fileEnd();
    rmdir(dir);
}

TEST(PaintPalette, CellsFollowTheRamps) {
    for (bool wide : {false, true}) {
        PaletteCell c;
        ASSERT_TRUE(paletteCellOf(24, wide, &c));
        EXPECT_EQ(c.x, 1);
        EXPECT_EQ(c.y, 1);
        EXPECT_EQ(c.h, wide ? 13 : 10);
        // Colours 24 to 60 fill the first column, 37 cells, so 61 starts the second one 12 pixels
        // further right and back at the top.
        ASSERT_TRUE(paletteCellOf(61, wide, &c));
        EXPECT_EQ(c.x, 13);
        EXPECT_EQ(c.y, 1);
        // Every paintable colour has a cell, found again by its own point.
        for (int32_t i = 24; i <= 195; ++i) {
            ASSERT_TRUE(paletteCellOf(i, wide, &c)) << i;
            // The point is taken inside the cell rather than at its corner, so drawing and picking
            // must agree on the same grid.
            EXPECT_EQ(palettePick(c.x + 5, c.y + c.h / 2, wide), i);
        }
        EXPECT_FALSE(paletteCellOf(0, wide, &c));
        // The cells start at (1, 1); the border pixel at (0, 0) belongs to none and gives -1.
        EXPECT_EQ(palettePick(0, 0, wide), -1);
    }
    // On the narrow screen the column's extra 12 pixels are spread over its gaps.
    PaletteCell last;
    ASSERT_TRUE(paletteCellOf(60, false, &last));
    // 60 is the 37th and last cell of its column: 37 cells of 10 and the 12 extra pixels below a
    // top of 1 put its bottom edge at 383.
    EXPECT_EQ(last.y + last.h, 1 + 37 * 10 + 12);
}

// A ramp of the picture is cut where the colours change hue; greys are one hue of their own
// and reds on both sides of 0 degrees are one.
TEST(PaintPalette, HueRunsStopWhereTheHueChanges) {
    // Entries not set below stay 0. The colours at 78 and 79 lean to blue and to yellow, so their
    // hues lie just under 360 and just over 0 degrees.
    uint32_t colours[256] = {};
    auto put = [&](int i, uint32_t rgb) { colours[i] = 0xFF000000u | rgb; };
    put(62, 0x262628);                                       // black
    put(63, 0x141416);                                       // black
    put(64, 0x1E962E), put(65, 0x1C902C), put(66, 0x1A8A2A); // greens
    put(77, 0xC81010), put(78, 0xC01018), put(79, 0xA00A06); // reds either side of 0
    put(80, 0x966E46), put(81, 0x80603C);                    // browns
    for (int i = 82; i <= 87; ++i) put(i, 0x705030);
    const struct {
        uint32_t c;
        int32_t first, last, lo, hi;
    } cases[] = {
        {63, 62, 66, 62, 63}, {64, 62, 66, 64, 66}, {79, 77, 87, 77, 79},
        {84, 77, 87, 80, 87}, {61, 61, 61, 61, 61},
    };
    for (const auto& k : cases) {
        int32_t lo = k.first, hi = k.last;
        // lo and hi go in as the whole ramp and come back as the part round the colour: for 79 the
        // ramp 77 to 87 shrinks to 77 to 79. A ramp of one colour, as for 61, comes back
        // unchanged.
        paletteHueRun(k.c, colours, &lo, &hi);
        EXPECT_EQ(lo, k.lo) << k.c;
        EXPECT_EQ(hi, k.hi) << k.c;
    }
    // Shading with the colours stays on the paint colour's side of a change.
    uint8_t map[256] = {};
    // With 78 as the paint colour, the three shades fit the reds exactly, so the outer two get 77
    // and 79. The ramp goes on into the browns, which must not be used.
    ASSERT_TRUE(paintAutoshade(map, {{1}, {2}, {3}}, 78, "too small", colours));
    EXPECT_EQ(map[1], 77);
    EXPECT_EQ(map[3], 79);
    // The blacks are just two colours, too few for three shades, and still the call succeeds. Both
    // outer shades become 63 and none reaches the greens from 64 on; map still held 77 and 79 from
    // the call before.
    ASSERT_TRUE(paintAutoshade(map, {{1}, {2}, {3}}, 63, "too small", colours));
    EXPECT_EQ(map[1], 63);
    EXPECT_EQ(map[3], 63);
}

// The chassis shop's preview camera stands on a sphere round the car and looks at it: the
// yaw turns it round, the pitch lifts it, the zoom offset brings it nearer.
TEST(PaintPreview, TheOrbitCameraCirclesTheCar) {
    // The distance is 0x1D000 less the offset, times one and a half: 178176 with no offset and
    // 129024 with an offset of 0x8000.
    const int32_t far = 0x1D000 * 3 / 2, near = (0x1D000 - 0x8000) * 3 / 2;
    const struct {
        BinaryAngle yaw, pitch;
        int32_t offset;
        int32_t x, y, z;
    } cases[] = {
        {0, 0, 0, far, 0, 0},
        {0x40000000u, 0, 0, 0, far, 0},
        {0x80000000u, 0, 0, -far, 0, 0},
        {0, 0x40000000u, 0, 0, 0, far},
        {0, 0, 0x8000, near, 0, 0},
        {0x20000000u, 0x20000000u, 0, far / 2, far / 2, int32_t(far * 0.70710678)},
    };
    // A full turn is 2^32, so 0x40000000 is 90 degrees and 0x20000000 is 45. With both angles at
    // 45 the ground distance is far x 0.7071, and x and y each take 0.7071 of that, which is far /
    // 2. The tolerance of 4 units leaves room for rounding.
    for (const auto& c : cases) {
        OrbitCamera cam;
        cam.yaw = c.yaw, cam.pitch = c.pitch, cam.offset = c.offset;
        cam.Place();
        EXPECT_NEAR(cam.position[0], c.x, 4) << c.yaw << " " << c.pitch;
        EXPECT_NEAR(cam.position[1], c.y, 4) << c.yaw << " " << c.pitch;
        EXPECT_NEAR(cam.position[2], c.z, 4) << c.yaw << " " << c.pitch;
        // It looks back at the origin, down by its own lift.
        EXPECT_EQ(cam.angles[0], c.yaw + 0x80000000u);
        EXPECT_EQ(cam.angles[1], 0u - c.pitch);
        EXPECT_EQ(cam.angles[2], 0u);
    }
}

// ---- the stamp lists ----

bool fonts(const std::string& text, PkFontSet* sets, int32_t* n) {
    // The length is handed over beside the pointer, so the parser can stop at the end of the text
    // by count.
    return pkFontsParse(text.data(), text.size(), sets, n);
}

TEST(PaintLists, FontListReadsSetsQuotedNamesAndCharsets) {
    std::vector<PkFontSet> sets(PK_FONT_SETS);
    int32_t n = 0;
    // One text holds several liberties the parser must allow: keywords in any case, commas between
    // fields, a quoted name with a space and a font without a charset.
    ASSERT_TRUE(fonts("startfontfile StartFontSet Name Block\n"
                      " StartFont Name \"Big Block\", Font big.fnt CMap big.cmp Charset AllCaps "
                      "EndFont\n StartFont Name Plain Font p.fnt CMap p.cmp EndFont EndFontSet\n"
                      "EndFontFile",
                      sets.data(), &n));
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(sets[0].name, "Block");
    ASSERT_EQ(sets[0].count, 2);
    EXPECT_STREQ(sets[0].fonts[0].name, "Big Block");
    EXPECT_EQ(sets[0].fonts[0].charset, 1);
    // With no charset given, the font takes 255, which lets any key through, as the charset test
    // below shows.
    EXPECT_EQ(sets[0].fonts[1].charset, 255);

    const struct {
        const char* text;
    } bad[] = {
        {"StartFontFile StartFontSet Name A StartFont Name a CMap c EndFont EndFontSet "
         "EndFontFile"},
        {"StartFontFile StartFontSet Name A StartFont Name a Font f CMap c"},
        {"StartFontFile StartFontSet Name A StartFont Name a Font f CMap c Charset Odd EndFont"},
        {"StartFontFile Bogus EndFontFile"},
        {"StartFontFile StartFontSet Name "
         "\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\""},
    };
    // In order: a font without its file, a text that ends inside a font, an unknown charset, an
    // unknown keyword and a name too long for its field.
    for (const auto& b : bad) EXPECT_FALSE(fonts(b.text, sets.data(), &n)) << b.text;
    // More sets or fonts than the lists hold are refused, not written past them.
    std::string many = "StartFontFile ";
    // Four sets are more than PK_FONT_SETS allows. The count must stay within it even after the
    // refusal, since sets has exactly that many elements.
    for (int i = 0; i < 4; ++i) many += "StartFontSet Name S EndFontSet ";
    EXPECT_FALSE(fonts(many + "EndFontFile", sets.data(), &n));
    EXPECT_LE(n, PK_FONT_SETS);
    std::string crowd = "StartFontFile StartFontSet Name S ";
    // The 33rd font is one too many for a set; the text is otherwise well formed, so only the
    // limit can refuse it.
    for (int i = 0; i < 33; ++i) crowd += "StartFont Name a Font f CMap c EndFont ";
    EXPECT_FALSE(fonts(crowd + "EndFontSet EndFontFile", sets.data(), &n));
}

TEST(PaintLists, DecalListReadsInclusiveRectangles) {
    auto set = std::make_unique<PkDecalSet>();
    const std::string text = "StartDecalSet Name Sponsors Picture decals.pcx\n"
                             "Decal 0 0 9 9\nDecal 10, 0, 29, 4 EndDecalSet";
    ASSERT_TRUE(pkDecalsParse(text.data(), text.size(), set.get()));
    ASSERT_EQ(set->count, 2);
    // The list names the last pixel, the record the one after it: 0 to 9 is kept as 0 and 10, so a
    // plain subtraction gives the width 10. In the same way 29 becomes 30.
    EXPECT_EQ(set->rects[0][2] - set->rects[0][0], 10);
    EXPECT_EQ(set->rects[0][3] - set->rects[0][1], 10);
    EXPECT_EQ(set->rects[1][2], 30);
    const char* bad[] = {
        "StartDecalSet Picture p.pcx Decal 0 0 1 1 EndDecalSet",
        "StartDecalSet Name n Decal 0 0 1 1 EndDecalSet",
        "StartDecalSet Name n Picture p.pcx EndDecalSet",
        "StartDecalSet Name n Picture ../p.pcx Decal 0 0 1 1 EndDecalSet",
        "StartDecalSet Name n Picture p.pcx Decal 5 0 1 1 EndDecalSet",
        "StartDecalSet Name n Picture p.pcx Decal 0 0 x 1 EndDecalSet",
        "StartDecalSet Name n Picture p.pcx Decal 0 0 1",
    };
    // In order: no name, no picture, no decal, a path that leaves its directory, a right edge
    // before the left, a word in place of a number and a text cut off inside a rectangle.
    for (const char* b : bad) EXPECT_FALSE(pkDecalsParse(b, strlen(b), set.get())) << b;
    std::string many = "StartDecalSet Name n Picture p.pcx ";
    // One decal more than the array holds, in a text that would otherwise be accepted.
    for (int i = 0; i < PK_DECALS + 1; ++i) many += "Decal 0 0 1 1 ";
    many += "EndDecalSet";
    EXPECT_FALSE(pkDecalsParse(many.data(), many.size(), set.get()));
}

TEST(PaintLists, CharsetsFilterKeys) {
    const struct {
        uint8_t flags;
        const char* accepted;
        const char* refused;
    } cases[] = {
        {1, "aZ ", "5!"}, {3, "aZ", "0"}, {4, "09", "a "}, {7, "a0 ", "-"}, {255, "a0-!", ""},
    };
    // Flag 1 admits letters and the space, flag 4 digits, and 7 both but still no '-'. Only 255
    // lets punctuation through.
    for (const auto& c : cases) {
        for (const char* k = c.accepted; *k; ++k)
            EXPECT_TRUE(pkCharsetAccepts(c.flags, *k)) << int(c.flags) << *k;
        for (const char* k = c.refused; *k; ++k)
            EXPECT_FALSE(pkCharsetAccepts(c.flags, *k)) << int(c.flags) << *k;
    }
}

TEST_F(PaintPicture, DecalBrushIsClippedToItsPictureAndTextTakesTheColours) {
    drawPixel(pic, FIXED, 15, 11);
    // On the 16 by 12 picture the rectangle is cut to columns 12 to 15 and rows 8 to 11, so the
    // brush is 4 by 4. The fixed pixel at (15, 11) becomes its last pixel, (3, 3), and turns
    // transparent.
    const int32_t rect[4] = {12, 8, 20, 20};
    Bitmap* b = nullptr;
    ASSERT_TRUE(pkDecalBrush(pic, rect, &b));
    EXPECT_EQ(bitmapWidth(b), 4);
    EXPECT_EQ(bitmapHeight(b), 4);
    EXPECT_EQ(readPixel(b, 3, 3) & 255, 0u);
    EXPECT_EQ(readPixel(b, 0, 0) & 255, BASE);
    bitmapFree(b);
    const int32_t outside[4] = {40, 40, 50, 50};
    // b still holds the pointer freed above, so a failed call has to set it to null; a caller that
    // frees it afterwards would otherwise free it twice.
    EXPECT_FALSE(pkDecalBrush(pic, outside, &b));
    EXPECT_EQ(b, nullptr);

    drawPixel(pic, 1, 0, 0), drawPixel(pic, 2, 1, 0);
    // Colour 1 becomes the paint colour and 2 the background; any other value, such as the base at
    // (2, 0), becomes 0 and shows as '?'.
    pkTextColours(pic);
    EXPECT_EQ(Rows()[0].substr(0, 3), "xo?");
    EXPECT_EQ(readPixel(pic, 2, 0) & 255, 0u);
}

} // namespace

// The press-and-hold menus, with the mouse scripted pass by pass: the cell under the mouse
// is lit while the button stays as it was, and letting go chooses it, or nothing outside.
namespace {

struct MouseStep {
    int32_t x, y, buttons;
};
// The script and the two name lists are globals because the hooks handed to the menu are plain
// functions. Each case refills them before it runs.
std::vector<MouseStep> g_mouseScript;
size_t g_mouseAt = 0;
std::vector<std::string> g_menuLit;
std::vector<std::string> g_menuShown;

bool scriptedPass(int32_t held, int32_t* x, int32_t* y) {
    // Past the end the last step repeats, so a menu that reads once more than expected still sees
    // a steady mouse. The script must not be empty: its size less 1 would wrap.
    const MouseStep& s = g_mouseScript[std::min(g_mouseAt++, g_mouseScript.size() - 1)];
    *x = s.x;
    *y = s.y;
    // True means the buttons are just as they were when the menu opened. An extra button pressed
    // counts as a change, the same as letting go.
    return s.buttons == held;
}

void menuShow(const char* name, bool shown) {
    // g_menuShown holds what is on screen now, while g_menuLit keeps each showing in order, so a
    // picture drawn again needlessly appears twice there.
    auto at = std::find(g_menuShown.begin(), g_menuShown.end(), name);
    if (!shown && at != g_menuShown.end()) g_menuShown.erase(at);
    if (shown && at == g_menuShown.end()) g_menuShown.push_back(name);
    if (shown) g_menuLit.push_back(name);
}

} // namespace

TEST(PaintMenu, HoldingTracksTheCellAndLettingGoChoosesIt) {
    // Cells are 21 pixels square. The size and blend menus are one column of three, so their last
    // pixel is (X + 20, Y + 62); the shapes are two by two, counted along the rows, so (X + 30, Y
    // + 30) is cell 3.
    constexpr int32_t X = 132, Y = 531; // the grid's corner
    const struct Case {
        const char* what;
        const PaintMenu* menu;
        int32_t opened; // the buttons held when it opens
        std::vector<MouseStep> script;
        int32_t chosen;
        std::vector<std::string> lit;
    } cases[] = {
        {"over the button, then onto medium and let go",
         &kPaintSizeMenu,
         1,
         {{100, 580, 1}, {140, 560, 1}, {141, 561, 1}, {141, 561, 0}},
         1,
         {"drips", "drips2d"}},
        {"over every size, then off the grid and let go",
         &kPaintSizeMenu,
         1,
         {{135, 535, 1}, {135, 556, 1}, {135, 590, 1}, {160, 590, 1}, {160, 590, 0}},
         -1,
         {"drips1d", "drips2d", "drips3d", "drips"}},
        {"the grid's last pixel",
         &kPaintBlendMenu,
         1,
         {{X + 20, Y + 62, 1}, {X + 20, Y + 62, 0}},
         2,
         {"blends3d"}},
        {"just past the grid",
         &kPaintBlendMenu,
         1,
         {{X + 21, Y + 62, 1}, {X + 21, Y + 62, 0}},
         -1,
         {"blends"}},
        {"the shapes, right button: filled ellipse",
         &kPaintShapeMenu,
         2,
         {{X + 5, Y + 5, 2}, {X + 30, Y + 30, 2}, {X + 30, Y + 30, 0}},
         3,
         {"shapes1d", "shapes4d"}},
        {"the shapes, right button held and the left pressed too",
         &kPaintShapeMenu,
         2,
         {{X + 30, Y + 5, 2}, {X + 30, Y + 5, 3}},
         1,
         {"shapes2d"}},
        {"let go before the menu opened, over a cell",
         &kPaintSizeMenu,
         0,
         {{X + 5, Y + 5, 0}},
         -1,
         {}},
        {"let go at once, above the grid",
         &kPaintShapeMenu,
         1,
         {{X + 5, Y - 1, 0}},
         -1,
         {}},
    };
    g_paintMenuPass = scriptedPass;
    for (const Case& c : cases) {
        g_mouseScript = c.script;
        g_mouseAt = 0;
        g_menuLit.clear();
        g_menuShown.clear();
        // The press is queued before the menu runs, so it finds the button already held. With
        // opened at 0 nothing is queued, and the menu must give up without lighting a cell, even
        // with the mouse over one.
        if (c.opened & 1) mouseButtonEvent(UI_MOUSE_LEFT_DOWN);
        if (c.opened & 2) mouseButtonEvent(UI_MOUSE_RIGHT_DOWN);
        EXPECT_EQ(paintMenuRun(*c.menu, X, Y, menuShow), c.chosen) << c.what;
        // In the first case the mouse moves from (140, 560) to (141, 561) within one cell, and
        // "drips2d" must be listed once: the picture changes only with the cell.
        EXPECT_EQ(g_menuLit, c.lit) << c.what;
        EXPECT_TRUE(g_menuShown.empty()) << c.what << ": the menu stays on screen";
        // A click left in the queue would act on whatever lies under the menu once it has closed.
        EXPECT_EQ(mouseTakeButtonEvents(), 0) << c.what;
        // Both buttons are let go and the events drained, so the next case starts with nothing
        // held.
        mouseButtonEvent(UI_MOUSE_LEFT_UP);
        mouseButtonEvent(UI_MOUSE_RIGHT_UP);
        mouseTakeButtonEvents();
    }
    g_paintMenuPass = nullptr;
}
