// Drawing: the polygon pipeline's vertices and its combine and blend settings per polygon kind
// (against the recording mode), anti-aliased fans, the frame-buffer lock, the screen blit of
// every source type, glyphs, fills, pixels, lines, the debug text and the texture palette.
#include "glide_fixture.h"

#include <bit>
#include <cmath>

namespace gltest {
namespace {

// Calls the Glide raster library directly and checks its work in two ways: by the text records of
// the Glide calls it sent, and by pixels read back from the back buffer or a memory bitmap. Each
// test opens a mode with begin() first, and tests that look at records restart the recording just
// before the step of interest, so that the records hold that step alone. stateTexts and drawTexts
// cut those records down to the settings and the draw calls. The current mip, the current colormap
// and the anti-aliasing switch outlast a call, so a test that sets one puts it back, and does so
// before freeing the object behind it.
constexpr float kBias = 786432.0f;

// Keeps the combine and blend records in the order they were sent, so comparing the result with a
// list checks the order and the absence of extra calls as well as the settings. rfind with
// position 0 matches at the start of the text only, which makes it a prefix test.
std::vector<std::string> stateTexts() {
    std::vector<std::string> out;
    for (const FxCall& c : fxRecorded())
        if (c.text.rfind("colorCombine", 0) == 0 || c.text.rfind("alphaCombine", 0) == 0 ||
            c.text.rfind("alphaBlend", 0) == 0)
            out.push_back(c.text);
    return out;
}

// Cuts each draw record at its first space, leaving the call's name without its coordinates. A
// text without a space is kept whole, since find then gives npos.
std::vector<std::string> drawTexts() {
    std::vector<std::string> out;
    for (const FxCall& c : fxRecorded())
        if (c.text.rfind("polygon", 0) == 0 || c.text.rfind("aaTriangle", 0) == 0 ||
            c.text.rfind("triangle", 0) == 0)
            out.push_back(c.text.substr(0, c.text.find(' ')));
    return out;
}

const char* const kAlphaBlend = "alphaBlend srcAlpha oneMinusSrcAlpha one zero";
const char* const kOpaque = "alphaBlend one zero one zero";

// The flags add up: 1 is Gouraud, 2 the second colour and 4 a texture, so 7 is all three. Among
// these cases anti-aliased triangles come only with flags 0 and 4; the Gouraud and second-colour
// cases leave anti-aliasing on and still expect a plain polygon.
TEST_F(GlideTest, EachPolygonKindSetsItsCombineAndBlendSettings) {
    begin();
    Mip* opaque = makeMip(PIXEL_PAL8, 16, 16, 2, [](int x, int) { return 1 + x % 4; });
    Mip* keyed = makeMip(PIXEL_PAL8_KEY, 16, 16, 2, [](int x, int) { return x % 4; });
    const struct {
        const char* name;
        uint32_t flags;
        Mip* texture;
        bool antiAlias;
        uint32_t constant; // given to polySetColor
        // The exact list of settings sent for one polygon after the cache has been cleared, in
        // sending order. The case drawn twice has a fourth entry, the alpha combine of its second
        // pass.
        std::vector<std::string> states;
        const char* draw;
    } cases[] = {
        {"flat, anti-aliased",
         0,
         nullptr,
         true,
         RED,
         {"colorCombine local zero constant constant",
          "alphaCombine scaleOther local iterated constant", kAlphaBlend},
         "aaTriangle"},
        {"flat",
         0,
         nullptr,
         false,
         RED,
         {"colorCombine local zero constant constant", "alphaCombine local zero constant constant",
          kAlphaBlend},
         "polygon"},
        {"Gouraud",
         1,
         nullptr,
         true,
         RED,
         {"colorCombine local zero iterated constant", "alphaCombine local zero iterated constant",
          kAlphaBlend},
         "polygon"},
        {"second colour",
         2,
         nullptr,
         true,
         RED,
         {"colorCombine scaleOtherAddLocalAlpha one iterated constant",
          "alphaCombine local zero iterated constant", kOpaque},
         "polygon"},
        {"Gouraud, second colour",
         3,
         nullptr,
         true,
         RED,
         {"colorCombine scaleOtherAddLocalAlpha one iterated iterated",
          "alphaCombine local zero iterated constant", kOpaque},
         "polygon"},
        {"second colour, translucent constant: drawn twice",
         2,
         nullptr,
         true,
         0x80FFFFFFu,
         {"colorCombine local zero constant constant", "alphaCombine local zero constant constant",
          kAlphaBlend, "alphaCombine local zero iterated constant"},
         "polygon"},
        {"textured, opaque, anti-aliased",
         4,
         opaque,
         true,
         WHITE,
         {"colorCombine scaleOther one constant texture",
          "alphaCombine local zero iterated constant", kAlphaBlend},
         "aaTriangle"},
        {"textured, opaque",
         4,
         opaque,
         false,
         WHITE,
         {"colorCombine scaleOther one constant texture",
          "alphaCombine local zero iterated constant", kOpaque},
         "polygon"},
        {"textured, keyed, anti-aliased",
         4,
         keyed,
         true,
         WHITE,
         {"colorCombine scaleOther one constant texture",
          "alphaCombine scaleOther local iterated texture", kAlphaBlend},
         "aaTriangle"},
        {"textured, keyed",
         4,
         keyed,
         false,
         WHITE,
         {"colorCombine scaleOther one constant texture",
          "alphaCombine scaleOther one constant texture", kAlphaBlend},
         "polygon"},
        {"textured, Gouraud",
         5,
         keyed,
         true,
         WHITE,
         {"colorCombine scaleOther local iterated texture",
          "alphaCombine scaleOther local iterated texture", kAlphaBlend},
         "polygon"},
        {"textured, second colour",
         6,
         keyed,
         true,
         WHITE,
         {"colorCombine scaleOtherAddLocalAlpha one iterated texture",
          "alphaCombine scaleOther one constant texture", kAlphaBlend},
         "polygon"},
        {"textured, Gouraud, second colour",
         7,
         opaque,
         true,
         WHITE,
         {"colorCombine scaleOtherAddLocalAlpha one iterated texture",
          "alphaCombine local zero iterated constant", kOpaque},
         "polygon"},
    };
    for (const auto& c : cases) {
        setFxAAEnabled(c.antiAlias);
        mipSetCurrent(c.texture);
        // Without this a setting shared with the previous case would be skipped as already in
        // force, and the list of states would come out short.
        screenDisplay(screenGetBackBuffer()); // the cached settings are forgotten
        // Fetched again after the display, so that the case draws into the buffer that is the back
        // buffer now.
        back_ = screenGetBackBuffer();
        fxRecord(true);
        polyBegin(back_, c.flags);
        polySetColor(c.constant);
        for (const PolyVertex& v :
             {vertex(10, 10, RED, 0, 0, 0x40000000), vertex(90, 10, GREEN, 1, 0, 0x40000000),
              vertex(90, 90, BLUE, 1, 1), vertex(10, 90, RED, 0, 1)})
            polyVertex(&v);
        polyEnd();
        EXPECT_EQ(stateTexts(), c.states) << c.name;
        const std::vector<std::string> draws = drawTexts();
        // This must stop the test, because front() on an empty vector is undefined.
        ASSERT_FALSE(draws.empty()) << c.name;
        EXPECT_EQ(draws.front(), c.draw) << c.name;
        // The same kind again sends nothing.
        fxRecord(true);
        texturedSquare(back_, c.flags, 20, 20, 30, c.constant);
        // The translucent case ends its second pass with the alpha combine on iterated. Its repeat
        // therefore has to switch to constant for the first pass and back to iterated for the
        // second: two records, while the colour combine and the blend still hold. The other cases
        // end in the state they start from and send none.
        EXPECT_EQ(stateTexts().size(), c.constant == 0x80FFFFFFu ? 2u : 0u) << c.name;
    }
    // The fan test below expects anti-aliased triangles without turning the switch on itself, so
    // it is left on here.
    setFxAAEnabled(true);
    mipSetCurrent(nullptr);
    mipFree(opaque);
    mipFree(keyed);
}

// Five vertices give three triangles that share vertex 0, sent as (0,3,4), (0,2,3) and (0,1,2).
// The flags stand for the edges in vertex order. Each later triangle clears its third flag, the
// edge back to vertex 0, because the triangle drawn before it already has that edge: (0,2,3)
// shares 3-0 with (0,3,4).
TEST_F(GlideTest, AnAntiAliasedPolygonIsAFanFromItsLastTriangleBack) {
    begin();
    fxRecord(true);
    polyBegin(back_, 0);
    polySetColor(RED);
    for (const PolyVertex& v : {vertex(100, 100, RED), vertex(200, 100, RED), vertex(250, 180, RED),
                                vertex(150, 250, RED), vertex(80, 180, RED)})
        polyVertex(&v);
    polyEnd();
    const std::vector<std::string> t = fxRecordedTexts("aaTriangle");
    EXPECT_EQ(t, (std::vector<std::string>{"aaTriangle (100,100) (150,250) (80,180) edges 111",
                                           "aaTriangle (100,100) (250,180) (150,250) edges 110",
                                           "aaTriangle (100,100) (200,100) (250,180) edges 110"}));
    // A point well inside the outline, so it must be full red with no edge blending and no seam
    // between the triangles.
    EXPECT_EQ(backAt(150, 150), rgb565(0xFF0000));

    // On a memory bitmap a polygon draws nothing at all.
    Bitmap* memory = makeBitmap(PIXEL_565, 64, 64, [](int, int) { return 0x1234; });
    fxRecord(true);
    polygon(memory, 1, {vertex(0, 0, RED), vertex(60, 0, RED), vertex(0, 60, RED)});
    EXPECT_TRUE(fxRecorded().empty());
    // The low byte of pixel (10,10), which lies inside the triangle: 2 bytes a pixel and 128 bytes
    // a row. It still holds the 0x34 of the 0x1234 fill.
    EXPECT_EQ(memory->pixels[2 * 10 + 64 * 2 * 10], 0x34);
    bitmapFree(memory);
}

TEST_F(GlideTest, VerticesTakeTheViewsOffsetTheSnapBiasDepthAndTexelCoordinates) {
    begin();
    Mip* mip = makeMip(PIXEL_PAL8, 32, 32, 3, [](int x, int y) { return (x + y) & 3; });
    mipSetCurrent(mip);
    BitmapInstance* view = nullptr;
    ASSERT_TRUE(bitmapInstanceAlloc(&view, back_, 100, 50, 200, 200));
    // With anti-aliasing off the triangle goes out as one polygon call, the last record, which
    // carries all three vertices.
    setFxAAEnabled(false);
    fxRecord(true);
    polygon(view, 4,
            {vertex(10, 20, WHITE, 0, 0, 0, 2), vertex(30, 20, WHITE, 1, 0, 0, 2),
             vertex(30, 40, WHITE, 1, 1, 0, 2)});
    setFxAAEnabled(true);
    ASSERT_EQ(fxRecorded().back().vertices.size(), 3u);
    // The second vertex, (30,20) with texture coordinates (1,0), so that s and t have different
    // expected values.
    const FxVertex& v = fxRecorded().back().vertices[1];
    // At the size of kBias, 3 * 2^18, a 32-bit float moves in steps of 1/16, so adding it rounds
    // the coordinate to a sixteenth of a pixel. Here 30 scaled by 65536/65535 is 30.0005; with the
    // view's 100 and the bias the sum is stored as 786562 exactly.
    EXPECT_FLOAT_EQ(v.x, float(30 * 65536) * (1.0f / 65535.0f) + 100.0f + kBias);
    EXPECT_FLOAT_EQ(v.y, float(20 * 65536) * (1.0f / 65535.0f) + 50.0f + kBias);
    // The bit pattern is a float just under 1/65536, spelled out because the last bits matter.
    // Depth 2 in 16.16 thus becomes slightly less than 2, and oow slightly more than 0.5.
    const float oow = 1.0f / (float(2 * 65536) * std::bit_cast<float>(0x377FFF00u));
    EXPECT_FLOAT_EQ(v.oow, oow);
    // A square 32 x 32 texture: s over 256, a half texel (128 / 32) on each axis.
    EXPECT_FLOAT_EQ(v.tmu[0].sow, (65536.0f * (1.0f / 65535.0f) * 256.0f + 4.0f) * oow);
    EXPECT_FLOAT_EQ(v.tmu[0].tow, 4.0f * oow);
    // Both texture units get the same coordinates.
    EXPECT_FLOAT_EQ(v.tmu[1].sow, v.tmu[0].sow);
    bitmapInstanceFree(view);
    mipSetCurrent(nullptr);
    mipFree(mip);
}

TEST_F(GlideTest, TheFrameBufferLockWritesStraightIntoTheBackBuffer) {
    begin(800, 8);
    fxRecord(true);
    ScreenLock lock;
    ASSERT_TRUE(getScreenInternalLock(&lock));
    EXPECT_EQ(lock.pixelType, PIXEL_565);
    EXPECT_EQ(lock.pitch, FX_LFB_STRIDE);
    for (int x = 0; x < 800; ++x) {
        // The pitch counts bytes, so the row is found on a byte pointer before the cast to 16-bit
        // pixels.
        uint16_t* row =
            reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(lock.pixels) + 7 * lock.pitch);
        // A different value for every column. The largest, 799 * 81 = 64719, still fits in 16
        // bits.
        row[x] = uint16_t(x * 81);
    }
    freeScreenInternalLock(&lock);
    EXPECT_EQ(lock.pixels, nullptr);
    EXPECT_EQ(fxRecordedTexts("lfb"),
              (std::vector<std::string>{"lfbLock write back", "lfbUnlock write"}));
    // The lock and unlock leave the combine units and the blend at these settings, which the
    // records must show in this order.
    EXPECT_EQ(stateTexts(),
              (std::vector<std::string>{"colorCombine scaleOther one constant texture",
                                        "alphaCombine scaleOther one constant texture", kOpaque}));
    EXPECT_EQ(backAt(799, 7), uint16_t(799 * 81));
    screenDisplay(back_);
    const std::vector<uint16_t> f = shown();
    // shown() gives an empty vector when the window has presented nothing, and indexing that would
    // be out of bounds.
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f[7 * 800 + 123], uint16_t(123 * 81));

    // With the Glide window closed there is nothing to lock.
    osSendMessage(window_, OS_WM_ACTIVATEAPP, 0, 0);
    EXPECT_FALSE(getScreenInternalLock(&lock));
    EXPECT_EQ(lock.pixels, nullptr);
}

TEST_F(GlideTest, TheScreenBlitConvertsEverySourceTypeAndClipsAtTheEdges) {
    begin(800, 8);
    bitmapSetFontColor(0xFF00FF00u);
    Colormap* cm = nullptr;
    ASSERT_TRUE(colormapAlloc(&cm));
    // Entry n points at palette index n % 6, so pixel 9 must come out as colour 3. A blit that
    // used the pixel value directly would miss it.
    for (int n = 0; n < 16; ++n) colormapSetEntry(cm, n, uint32_t(n % 6));
    colormapSetCurrent(cm);
    const uint16_t under = rgb565(0x808080); // the grey the screen is filled with
    const struct {
        const char* name;
        PixelType type;
        uint32_t pixel; // every source pixel
        uint16_t shown;
    } cases[] = {
        {"4-bit through the colormap", PIXEL_CMAP4, 9, rgb565(0x0000FF)}, // 9 -> 3 blue
        {"4-bit, 0 kept", PIXEL_CMAP4_KEY, 0, under},
        {"8-bit", PIXEL_PAL8, RED, rgb565(0xFF0000)},
        {"8-bit, 0 kept", PIXEL_PAL8_KEY, 0, under},
        {"5-6-5", PIXEL_565, 0x07E0, 0x07E0},
        {"5-5-5", PIXEL_1555, 0x7C00, 0xF800},
        {"4-4-4-4 opaque", PIXEL_4444, 0xF00F, rgb565(0x0000FF)},
        {"4-4-4-4 clear", PIXEL_4444, 0x0F00, under},
        {"glyph, full", PIXEL_GLYPH, 255, rgb565(0x00FF00)},
        {"glyph, none", PIXEL_GLYPH, 0, under},
    };
    for (const auto& c : cases) {
        // Grey is painted afresh for each case, so a kept pixel shows as grey and nothing left by
        // the previous case can pass for a result.
        fillRect(back_, GREY, 0, 0, 800, 600);
        Bitmap* b = makeBitmap(c.type, 16, 8, [&](int, int) { return c.pixel; });
        bitmapCopy(back_, 100, 100, b);
        EXPECT_EQ(backAt(108, 104), c.shown) << c.name;
        // The bitmap is 16 wide and starts at 100, so column 116 is the first one it must not
        // touch.
        EXPECT_EQ(backAt(116, 104), under) << c.name;
        bitmapFree(b);
    }
    // Half and half: the blend of a 4-4-4-4 pixel at alpha 8 (136 of 255) over grey.
    fillRect(back_, GREY, 0, 0, 800, 600);
    Bitmap* half = makeBitmap(PIXEL_4444, 4, 4, [](int, int) { return 0x8F00; });
    bitmapCopy(back_, 0, 0, half);
    // Alpha 8 widens to 8 * 17 = 136, leaving 119 for the grey; adding 127 before dividing by 255
    // rounds to nearest. Red is (34680 + 15232 + 127) / 255 = 196 and green is 60. Blue has the
    // same inputs as green, so g serves for both, and the pixel is 0xC1E7.
    const uint32_t r = (255 * 136 + 128 * 119 + 127) / 255, g = (128 * 119 + 127) / 255;
    EXPECT_EQ(backAt(1, 1), uint16_t((r >> 3) << 11 | (g >> 2) << 5 | g >> 3));
    bitmapFree(half);

    // A source at x = -5 shows from its sixth column; one past the right edge is cut there.
    Bitmap* ramp = makeBitmap(PIXEL_565, 20, 4, [](int x, int) { return uint32_t(x + 1); });
    bitmapCopy(back_, -5, 50, ramp);
    EXPECT_EQ(backAt(0, 51), 6);
    bitmapCopy(back_, 790, 60, ramp);
    EXPECT_EQ(backAt(799, 61), 10);
    // A view's copy lands at its offset and stays inside it.
    BitmapInstance* view = nullptr;
    ASSERT_TRUE(bitmapInstanceAlloc(&view, back_, 300, 300, 10, 10));
    fillRect(back_, GREY, 0, 0, 800, 600);
    // The view covers screen columns 300 to 309. Copied at 5, the ramp starts at 305 and only its
    // first five columns fit, so 309 shows 5 and 310 stays grey.
    bitmapCopy(view, 5, 5, ramp);
    EXPECT_EQ(backAt(305, 305), 1);
    EXPECT_EQ(backAt(309, 305), 5);
    EXPECT_EQ(backAt(310, 305), under);
    bitmapInstanceFree(view);
    bitmapFree(ramp);
    colormapSetCurrent(nullptr);
    colormapFree(cm);
}

TEST_F(GlideTest, GlyphsMixTheColourSourceWithTheFontColourAndBlendByCoverage) {
    begin(800, 16);
    fillRect(back_, BLACK, 0, 0, 800, 600);
    Bitmap* source = makeBitmap(PIXEL_565, 8, 8, [](int, int) { return 0xF800u; });
    Bitmap* glyph = makeBitmap(PIXEL_GLYPH, 8, 8, [](int x, int) { return x < 4 ? 255u : 0u; });
    bitmapSetFontColor(0x800000FFu); // blue at alpha 128
    fxRecord(true);
    bitmapCopyCharacter(back_, 40, 40, source, glyph);
    // The mixed glyph goes out as a single 32-bit region, sent through the pipeline so that its
    // alpha can blend with the screen.
    EXPECT_EQ(count("lfbWriteRegion 40,40 8x8 8888 pipeline"), 1u);
    // Red (255 widened from 5 bits) and blue mixed half and half, drawn at full coverage.
    const uint32_t red = 0xFF * 127 / 255, blue = 0xFF * 128 / 255;
    EXPECT_EQ(backAt(41, 41), uint16_t((red >> 3) << 11 | blue >> 3));
    EXPECT_EQ(backAt(45, 41), 0);
    // Nothing when a part is the screen itself.
    bitmapCopyCharacter(back_, 40, 40, back_, glyph);
    // The recording was not restarted, so the one record is still that of the first copy.
    EXPECT_EQ(count("lfbWriteRegion"), 1u);
    bitmapFree(source);
    bitmapFree(glyph);
}

TEST_F(GlideTest, FillsPixelsAndLinesReachTheScreenAndStayInsideMemoryBitmaps) {
    begin(800, 8);
    fxRecord(true);
    bitmapFill(back_, BLUE);
    // A fill is a rectangle made of two triangles in one constant colour.
    EXPECT_EQ(fxRecordedTexts("triangle").size(), 2u);
    EXPECT_EQ(count("constantColor 000000FF"), 1u);
    EXPECT_EQ(backAt(0, 0), rgb565(0x0000FF));
    EXPECT_EQ(backAt(799, 599), rgb565(0x0000FF));
    fillRect(back_, RED, 10, 10, 5, 5);
    EXPECT_EQ(backAt(14, 14), rgb565(0xFF0000));
    EXPECT_EQ(backAt(15, 14), rgb565(0x0000FF));
    drawPixel(back_, GREEN, 3, 4);
    EXPECT_EQ(backAt(3, 4), rgb565(0x00FF00));
    // On the screen readPixel answers 0 even where a pixel has just been drawn; readPixelRGB is
    // the call that reads the colour back.
    EXPECT_EQ(readPixel(back_, 3, 4), 0u);
    // Starting from 1 shows that the call really writes the zero it should give for red.
    uint8_t r = 1, g = 1, b = 1;
    readPixelRGB(back_, 3, 4, &r, &g, &b);
    EXPECT_EQ(r, 0);
    // The six bits of green are shifted up without being widened, so full green reads as 0xFC and
    // not 0xFF.
    EXPECT_EQ(g, 0xFC);

    // A line on the screen is an anti-aliased Glide line, and blending goes back off.
    fxRecord(true);
    // Whole coordinates are moved by half a pixel, which puts the line through the pixel centres
    // of row 200.
    drawLine(back_, WHITE, 100, 200, 300, 200);
    EXPECT_EQ(fxRecordedTexts("aaLine"),
              (std::vector<std::string>{"aaLine (100.5,200.5) (300.5,200.5)"}));
    EXPECT_EQ(stateTexts().back(), kOpaque);
    EXPECT_EQ(backAt(200, 200), 0xFFFF);
    // aaLine takes 16.16 coordinates and adds no half pixel for the caller, so 0x8000 is added
    // here to centre the line on row 300. The check asks only for more than 20 of 31 levels of
    // red, leaving room for the edge blending.
    aaLine(back_, RED, 100 << 16, (300 << 16) + 0x8000, 400 << 16, (300 << 16) + 0x8000);
    EXPECT_GT(backAt(250, 300) >> 11, 20);

    // Memory bitmaps: bytes of 8-bit ones, 16-bit values of 16-bit ones, clipped.
    Bitmap* m8 = makeBitmap(PIXEL_PAL8, 16, 16, [](int, int) { return 0u; });
    // Starts at 12 and reaches far past the edge, so only 12 to 15 are written.
    fillRect(m8, 7, 12, 12, 100, 100);
    EXPECT_EQ(readPixel(m8, 15, 15), 7u);
    EXPECT_EQ(readPixel(m8, 11, 15), 0u);
    drawLine(m8, 9, 0, 0, 15, 15);
    EXPECT_EQ(readPixel(m8, 8, 8), 9u);
    drawPixel(m8, 3, 2, 1);
    EXPECT_EQ(readPixel(m8, 2, 1), 3u);
    Bitmap* m16 = makeBitmap(PIXEL_565, 8, 8, [](int, int) { return 0u; });
    // From -4 a width of 6 ends before column 2, so (1,1) is filled and (2,2) is the first pixel
    // left alone on the diagonal.
    fillRect(m16, RED, -4, -4, 6, 6);
    readPixelRGB(m16, 1, 1, &r, &g, &b);
    EXPECT_EQ(r, 0xF8);
    readPixelRGB(m16, 2, 2, &r, &g, &b);
    EXPECT_EQ(r, 0);
    bitmapFree(m8);
    bitmapFree(m16);
}

TEST_F(GlideTest, DebugTextDrawsTheFontsCellsAndLettersItLacksAsTheFirst) {
    begin(800, 16);
    // Collects the 8 x 10 pixels of one character cell in the row of text at y = 100, so that
    // whole letters can be compared.
    const auto cell = [](int x0) {
        std::vector<uint16_t> out;
        for (int y = 100; y < 110; ++y)
            for (int x = x0; x < x0 + 8; ++x) out.push_back(backAt(x, y));
        return out;
    };
    fillRect(back_, GREY, 0, 0, 800, 600);
    fxRecord(true);
    drawDebugText(back_, RED, 200, 100, "Aa:", false);
    // Two triangles for each of the three characters.
    EXPECT_EQ(fxRecordedTexts("triangle").size(), 6u);
    EXPECT_EQ(cell(200), cell(208)); // "a" is not in the font: drawn as "A"
    EXPECT_NE(cell(200), cell(216));
    int lit = 0;
    for (uint16_t p : cell(200)) lit += p == 0xFFFF;
    // Two blank cells would also be equal, so this makes sure that the letter has lit pixels.
    EXPECT_GT(lit, 6);
    // The font texture sits in texture memory like any other.
    EXPECT_EQ(downloads().size(), 1u);
    EXPECT_EQ(downloads()[0].format, "intensity8");
    // One byte a texel for the whole 128 x 64 font texture, read back from the unit and address in
    // the download record.
    uint8_t texels[128 * 64];
    ASSERT_TRUE(
        fxTexMemoryRead(downloads()[0].unit, downloads()[0].address, texels, sizeof texels));
    int set = 0;
    for (uint8_t t : texels) set += t == 255;
    EXPECT_GT(set, 400);
}

TEST_F(GlideTest, AFourBitTextureBorrowsTheColormapsColoursUntilAnEightBitOneComes) {
    begin();
    Colormap* cm = nullptr;
    ASSERT_TRUE(colormapAlloc(&cm));
    // Entry 1 gives 5 - 1 = 4, which differs from the pixel value, so the colour shows whether the
    // colormap was used.
    for (int n = 0; n < 16; ++n) colormapSetEntry(cm, n, uint32_t(5 - n % 6));
    colormapSetCurrent(cm);
    Bitmap* b4 = makeBitmap(PIXEL_CMAP4, 16, 16, [](int, int) { return 1u; });
    Mip* four = nullptr;
    ASSERT_TRUE(mipCreate(&four, b4, 2, false));
    Mip* eight = makeMip(PIXEL_PAL8, 16, 16, 2, [](int, int) { return RED; });
    fxRecord(true);
    mipSetCurrent(four);
    texturedSquare(back_, 4, 100, 100, 64);
    // Entries 1 to 15 of the texture palette are replaced on both units, and entry 0 is left as it
    // is.
    EXPECT_EQ(fxRecordedTexts("texTable"),
              (std::vector<std::string>{"texTable 0 1-15", "texTable 1 1-15"}));
    // Pixel 1 is colormap entry 1: palette index 4, white.
    EXPECT_EQ(backAt(101, 132), 0xFFFF);
    fxRecord(true);
    mipSetCurrent(eight);
    texturedSquare(back_, 4, 200, 100, 64);
    // The borrowed entries would give an 8-bit texture wrong colours, so the palette's own first
    // sixteen are sent again before it is drawn. The repeat below sends none, as they are then in
    // place.
    EXPECT_EQ(fxRecordedTexts("texTable"),
              (std::vector<std::string>{"texTable 0 0-15", "texTable 1 0-15"}));
    EXPECT_EQ(backAt(232, 132), rgb565(0xFF0000));
    fxRecord(true);
    texturedSquare(back_, 4, 200, 100, 64);
    EXPECT_TRUE(fxRecordedTexts("texTable").empty());
    mipSetCurrent(nullptr);
    mipFree(four);
    mipFree(eight);
    bitmapFree(b4);
    colormapSetCurrent(nullptr);
    colormapFree(cm);
}

TEST_F(GlideTest, ScaledPicturesGoThroughTheScrapAndSpecialBitmapsCopyTheirRuns) {
    begin(800, 8);
    fillRect(back_, BLACK, 0, 0, 800, 600);
    Bitmap* pic =
        makeBitmap(PIXEL_PAL8_KEY, 8, 8, [](int x, int) { return x < 4 ? uint32_t(RED) : 0u; });
    // The factors are 16.16, so 0x20000 doubles the picture. Its four red columns cover 10 to 17,
    // and the transparent ones start at 18.
    bitmapScale(back_, 10, 10, pic, 0x20000, 0x20000);
    EXPECT_EQ(backAt(17, 17), rgb565(0xFF0000));
    EXPECT_EQ(backAt(18, 17), 0); // transparent pixels stay holes
    Bitmap* wide = makeBitmap(PIXEL_565, 8, 8, [](int, int) { return 0xFFFFu; });
    bitmapScale(back_, 100, 100, wide, 0x10000, 0x10000);
    // A 5-6-5 source is refused for the screen: nothing is drawn, and the log says why.
    EXPECT_EQ(backAt(101, 101), 0);
    EXPECT_TRUE(logged("Unsupported source bitmap type for 3dfx back buffer in bitmapScale"));

    SpecialBitmap* s = bitmapCreateSpecial(pic, back_, 300, 200);
    ASSERT_NE(s, nullptr);
    // Painting over the screen after the special bitmap is made shows that the red pixels come
    // from bitmapDrawSpecial, and that its transparent columns, from 304 on, leave the blue in
    // place.
    fillRect(back_, BLUE, 0, 0, 800, 600);
    EXPECT_EQ(bitmapDrawSpecial(back_, s), 0);
    EXPECT_EQ(backAt(303, 207), rgb565(0xFF0000));
    EXPECT_EQ(backAt(304, 207), rgb565(0x0000FF));
    bitmapFreeSpecial(s);
    bitmapFree(pic);
    bitmapFree(wide);
}

} // namespace
} // namespace gltest
