// Drawing into the 800x600 back buffer through the bound table, reading it back, and what
// the window shows after each presentation.
#include "soft_fixture.h"

namespace vstest {
namespace {

void expectNear(Rgb got, Rgb want, int tolerance, const char* what) {
    EXPECT_NEAR(got.r, want.r, tolerance) << what;
    EXPECT_NEAR(got.g, want.g, tolerance) << what;
    EXPECT_NEAR(got.b, want.b, tolerance) << what;
}

// A 16 x 16 8-bit picture, red on the left half and blue on the right, as a one-level mip.
Mip* halvesMip() {
    Bitmap* b = nullptr;
    EXPECT_TRUE(bitmapAlloc(&b, 2, 16, 16, false));
    if (!b) return nullptr;
    fillRect(b, RED, 0, 0, 8, 16);
    fillRect(b, BLUE, 8, 0, 8, 16);
    Mip* mip = nullptr;
    EXPECT_TRUE(mipCreate(&mip, b, 1, false));
    bitmapFree(b);
    return mip;
}

TEST_F(VexsoftTest, PolygonsOfEveryKindLandInTheBackBufferAndOnTheWindow) {
    begin(3);
    EXPECT_EQ(bitmapWidth(back_), 800);
    EXPECT_EQ(bitmapHeight(back_), 600);
    EXPECT_EQ(bitmapPixelType(back_), 4);
    ASSERT_TRUE(lockBitmap());
    fillRect(back_, GREY, 0, 0, 800, 600);

    // Flat: every pixel in the colour of the first vertex.
    polygon(back_, 0, {vertex(10, 10, GREEN), vertex(110, 10, RED), vertex(10, 110, BLUE)});
    // Gouraud from red on the left to blue on the right.
    polygon(back_, 1,
            {vertex(200, 10, RED), vertex(300, 10, BLUE), vertex(300, 110, BLUE),
             vertex(200, 110, RED)});
    // Gouraud with the second colour's top byte added as specular grey.
    polygon(back_, 2,
            {vertex(400, 10, BLACK, 0, 0, 0x40000000), vertex(500, 10, BLACK, 0, 0, 0x40000000),
             vertex(500, 110, BLACK, 0, 0, 0x40000000), vertex(400, 110, BLACK, 0, 0, 0x40000000)});
    // A packed colour with half alpha blends over what is there.
    polygon(back_, 0,
            {vertex(600, 10, 0x80FFFFFFu), vertex(700, 10, 0x80FFFFFFu),
             vertex(700, 110, 0x80FFFFFFu), vertex(600, 110, 0x80FFFFFFu)});
    // Textured from the mip (flat, copy): its two halves.
    Mip* mip = halvesMip();
    ASSERT_NE(mip, nullptr);
    mipSetCurrent(mip);
    polygon(back_, 4,
            {vertex(200, 300, WHITE, 0, 0), vertex(264, 300, WHITE, 1, 0),
             vertex(264, 364, WHITE, 1, 1), vertex(200, 364, WHITE, 0, 1)});
    // Two vertices draw nothing.
    polygon(back_, 0, {vertex(600, 300, RED), vertex(700, 300, RED)});

    EXPECT_EQ(readPixel(back_, 20, 20), uint32_t(GREEN));
    EXPECT_EQ(readPixel(back_, 105, 105), uint32_t(GREY)); // outside the triangle
    expectNear(rgbAt(back_, 201, 60), {248, 0, 0}, 8, "gouraud left");
    expectNear(rgbAt(back_, 298, 60), {0, 0, 248}, 8, "gouraud right");
    Rgb mid = rgbAt(back_, 250, 60);
    EXPECT_GT(mid.r, 90);
    EXPECT_GT(mid.b, 90);
    EXPECT_EQ(mid.g, 0);
    expectNear(rgbAt(back_, 450, 60), {0x40, 0x40, 0x40}, 8, "specular");
    // Half white over grey (0x80).
    expectNear(rgbAt(back_, 650, 60), {0xC0, 0xC0, 0xC0}, 8, "blend");
    EXPECT_EQ(readPixel(back_, 210, 330), uint32_t(RED));
    EXPECT_EQ(readPixel(back_, 254, 330), uint32_t(BLUE));
    EXPECT_EQ(readPixel(back_, 650, 300), uint32_t(GREY));

    screenDisplay(back_);
    unlockBitmap();
    std::vector<uint32_t> frame = shown(window_, 800, 600);
    ASSERT_EQ(frame.size(), 800u * 600u);
    EXPECT_EQ(frame[20 * 800 + 20], 0x00FF00u);
    EXPECT_EQ(frame[330 * 800 + 210], 0xFF0000u);
    EXPECT_EQ(frame[330 * 800 + 254], 0x0000FFu);
    EXPECT_EQ(frame[500 * 800 + 700], 0x848284u); // grey 0x80 in 5-6-5, widened

    mipSetCurrent(nullptr);
    mipFree(mip);
}

TEST_F(VexsoftTest, ScreenDrawingKeepsItsOrderAroundLocksAndFreedTextures) {
    // The screen's polygons are replayed by band threads later; a lock, a read or a texture
    // that goes must not see them out of order.
    begin(3);
    fillRect(back_, GREY, 0, 0, 800, 600);
    fillRect(back_, GREEN, 700, 500, 10, 10);
    ScreenLock lock;
    ASSERT_TRUE(getScreenInternalLock(&lock));
    uint16_t* px = static_cast<uint16_t*>(lock.pixels);
    auto at = [&](int x, int y) -> uint16_t& { return px[y * (lock.pitch / 2) + x]; };
    const uint16_t green = at(705, 505), grey = at(0, 599);
    EXPECT_NE(green, grey);
    // Drawn under the lock: there when the call returns, and under what the holder writes next.
    polygon(back_, 0, {vertex(0, 0, GREEN), vertex(40, 0, GREEN), vertex(0, 40, GREEN)});
    EXPECT_EQ(at(5, 5), green);
    at(6, 6) = grey;
    freeScreenInternalLock(&lock);
    EXPECT_EQ(readPixel(back_, 6, 6), uint32_t(GREY));
    EXPECT_EQ(readPixel(back_, 7, 7), uint32_t(GREEN));

    // A textured polygon whose mip is freed before anything reads the screen.
    Mip* mip = halvesMip();
    ASSERT_NE(mip, nullptr);
    mipSetCurrent(mip);
    polygon(back_, 4,
            {vertex(200, 300, WHITE, 0, 0), vertex(264, 300, WHITE, 1, 0),
             vertex(264, 364, WHITE, 1, 1), vertex(200, 364, WHITE, 0, 1)});
    mipSetCurrent(nullptr);
    mipFree(mip);
    EXPECT_EQ(readPixel(back_, 210, 330), uint32_t(RED));
    EXPECT_EQ(readPixel(back_, 254, 330), uint32_t(BLUE));
}

TEST_F(VexsoftTest, TexturesTakeTheirColoursFromTheConversionPalette) {
    begin(3);
    useSunnyConversion();

    Mip* mip = nullptr;
    Bitmap* texture = nullptr;
    ASSERT_TRUE(bitmapAlloc(&texture, 2, 16, 16, false));
    fillRect(texture, 6, 0, 0, 16, 16);
    ASSERT_TRUE(mipCreate(&mip, texture, 1, false));
    mipSetCurrent(mip);
    polygon(back_, 4,
            {vertex(0, 0, WHITE, 0, 0), vertex(32, 0, WHITE, 1, 0), vertex(32, 32, WHITE, 1, 1),
             vertex(0, 32, WHITE, 0, 1)});
    // Drawn without a texture as its own colour, index 6 is the palette's.
    fillRect(back_, 6, 40, 0, 8, 8);
    expectNear(rgbAt(back_, 16, 16), {0, 252, 0}, 4, "textured");
    expectNear(rgbAt(back_, 44, 4), {0x10, 0x20, 0x30}, 4, "filled");

    mipSetCurrent(nullptr);
    mipFree(mip);
    bitmapFree(texture);
}

TEST_F(VexsoftTest, PresentingFlipsTheTwoBuffers) {
    begin(1);
    fillRect(back_, RED, 0, 0, 640, 480);
    screenDisplay(back_);
    // The back buffer is now the frame shown before: black from the mode's start.
    EXPECT_EQ(readPixel(back_, 5, 5), uint32_t(BLACK));
    fillRect(back_, BLUE, 0, 0, 640, 480);
    EXPECT_EQ(shown(window_, 640, 480)[5 * 640 + 5], 0xFF0000u);
    screenDisplay(back_);
    EXPECT_EQ(shown(window_, 640, 480)[5 * 640 + 5], 0x0000FFu);
    EXPECT_EQ(readPixel(back_, 5, 5), uint32_t(RED));
}

TEST_F(VexsoftTest, FillsLinesAndTextStayInsideTheirBitmap) {
    begin(3);
    fillRect(back_, BLACK, 0, 0, 800, 600);
    // A view of the screen at (100, 100), 50 x 50.
    Bitmap* view = nullptr;
    ASSERT_TRUE(bitmapInstanceAlloc(&view, back_, 100, 100, 50, 50));
    fillRect(view, RED, -10, -10, 100, 100);
    EXPECT_EQ(readPixel(back_, 100, 100), uint32_t(RED));
    EXPECT_EQ(readPixel(back_, 149, 149), uint32_t(RED));
    EXPECT_EQ(readPixel(back_, 150, 120), uint32_t(BLACK));
    EXPECT_EQ(readPixel(back_, 99, 120), uint32_t(BLACK));
    EXPECT_EQ(readPixel(view, 0, 0), uint32_t(RED));

    // A colour of 256 or more is the pixel value itself.
    fillRect(view, 0x07E0, 0, 0, 1, 1);
    EXPECT_EQ(readPixel(view, 0, 0), uint32_t(GREEN));

    drawLine(view, GREEN, -20, 25, 80, 25);
    EXPECT_EQ(readPixel(back_, 100, 125), uint32_t(GREEN));
    EXPECT_EQ(readPixel(back_, 149, 125), uint32_t(GREEN));
    EXPECT_EQ(readPixel(back_, 150, 125), uint32_t(BLACK));
    drawLine(view, WHITE, 0, 0, 9, 3); // stepped: both ends set
    EXPECT_EQ(readPixel(view, 9, 3), uint32_t(WHITE));

    // The debug text: a cell wholly outside is skipped; the background is painted black
    // unless asked to stay.
    fillRect(back_, WHITE, 300, 300, 40, 8);
    drawDebugText(back_, RED, 300, 300, " ", false);
    EXPECT_EQ(readPixel(back_, 303, 303), uint32_t(BLACK));
    drawDebugText(back_, RED, 308, 300, " ", true);
    EXPECT_EQ(readPixel(back_, 311, 303), uint32_t(WHITE));
    drawDebugText(back_, RED, 316, 300, "|", true);
    EXPECT_EQ(readPixel(back_, 318, 303), uint32_t(RED));
    drawDebugText(back_, RED, -8, 0, "W", false);
    EXPECT_EQ(readPixel(back_, 0, 0), uint32_t(BLACK));
    drawDebugText(back_, RED, 796, 596, "W", false); // a cell part outside is cut
    bitmapInstanceFree(view);

    // A memory bitmap keeps its fills inside too.
    Bitmap* small = nullptr;
    Bitmap* big = nullptr;
    ASSERT_TRUE(bitmapAlloc(&big, 2, 16, 16, false));
    fillRect(big, BLACK, 0, 0, 16, 16);
    ASSERT_TRUE(bitmapInstanceAlloc(&small, big, 4, 4, 4, 4));
    fillRect(small, WHITE, -100, -100, 1000, 1000);
    EXPECT_EQ(readPixel(big, 4, 4), uint32_t(WHITE));
    EXPECT_EQ(readPixel(big, 7, 7), uint32_t(WHITE));
    EXPECT_EQ(readPixel(big, 8, 8), uint32_t(BLACK));
    EXPECT_EQ(readPixel(big, 3, 4), uint32_t(BLACK));
    bitmapInstanceFree(small);
    bitmapFree(big);
}

TEST_F(VexsoftTest, AaLineAndTheFrameRateTextReachTheScreen) {
    begin(3);
    fillRect(back_, BLACK, 0, 0, 800, 600);
    aaLine(back_, WHITE, 10 << 16, 200 << 16, 100 << 16, 200 << 16);
    EXPECT_EQ(readPixel(back_, 50, 200), uint32_t(WHITE));
    EXPECT_EQ(readPixel(back_, 50, 202), uint32_t(BLACK));

    // The first frame with the text shows an average of 0: " 0( 0)", in colour 255 (white).
    ShowFrameRate(true);
    screenDisplay(back_);
    ShowFrameRate(false);
    std::vector<uint32_t> frame = shown(window_, 800, 600);
    ASSERT_FALSE(frame.empty());
    int lit = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 8; x < 16; ++x) lit += frame[y * 800 + x] == 0xFFFFFFu;
    EXPECT_GT(lit, 8); // the digit 0
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(frame[y * 800 + x], 0u); // a blank cell
}

} // namespace
} // namespace vstest
