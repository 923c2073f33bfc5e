// Copies: the routine per (source, destination) type, clipping, glyph blends, the copy onto
// a device surface in the display's layout, scaling, fills and special bitmaps.
#include "image_test_util.h"

using namespace imgtest;

#if defined(RASTER_VARIANT_D3D)
// Selects the expected glyph colour where the variants differ, and whether the pixel-rule test
// also runs against a device surface.
constexpr bool kD3D = true;
#else
constexpr bool kD3D = false;
#endif

namespace {

// Current palette entry i = (i, 255 - i, 7i); current colormap entry n = 16n + 1.
struct Tables {
    Palette p{};
    Colormap cm{};
    Tables() {
        fillPalette(&p);
        paletteSetCurrent(&p, 0, 256);
        for (int n = 0; n < 16; ++n) colormapSetEntry(&cm, n, uint32_t(16 * n + 1));
        colormapSetCurrent(&cm);
        // The destructor does not put the font colour back. A test that changes it leaves it
        // changed until the next Tables is built, so tests that draw glyphs need their own Tables.
        bitmapSetFontColor(0x00FF0000);
    }
    ~Tables() {
        paletteSetCurrent(nullptr, 0, 256);
        colormapSetCurrent(nullptr);
    }
};

// A 2 x 1 picture, a on the left and b on the right: enough to show a kept pixel beside a written
// one.
Bitmap* two(PixelType t, uint32_t a, uint32_t b) {
    return makeBitmap(t, 2, 1, [=](int x, int) { return x ? b : a; });
}

} // namespace

TEST(BitmapCopy, RoutinePerSourceAndDestinationType) {
    Tables t;
    // The wanted colours are copied out of these tables while cases is being built, so t has to
    // come first and set the current palette and colormap.
    const uint16_t* c565 = g_image565;
    const uint16_t* c555 = g_image555;
    // A 4-bit index goes through the colormap first: 5 becomes 16 * 5 + 1 = 81, then a colour for
    // 16-bit targets. Keyed sources leave the start value under index 0. From 1-5-5-5 to 5-6-5,
    // 0x83E0 loses bit 15 and its green 31 moves up one place, giving 0x07C0. A pair with no
    // routine leaves both pixels alone.
    struct Case {
        PixelType src;
        uint32_t s0, s1;
        PixelType dst;
        uint32_t want0, want1; // the destination starts as 9, 9 (or 0x1234 for 16 bits)
    } cases[] = {
        {PIXEL_CMAP4, 0, 5, PIXEL_CMAP4, 0, 5},
        {PIXEL_CMAP4_KEY, 0, 5, PIXEL_CMAP4_KEY, 9, 5},
        {PIXEL_CMAP4, 0, 5, PIXEL_PAL8, 1, 81},
        {PIXEL_CMAP4_KEY, 0, 5, PIXEL_PAL8_KEY, 9, 81},
        {PIXEL_CMAP4, 0, 5, PIXEL_565, c565[1], c565[81]},
        {PIXEL_CMAP4_KEY, 0, 5, PIXEL_1555, 0x1234, c555[81]},
        {PIXEL_PAL8, 0, 7, PIXEL_PAL8_KEY, 0, 7},
        {PIXEL_PAL8_KEY, 0, 7, PIXEL_PAL8, 9, 7},
        {PIXEL_PAL8, 0, 7, PIXEL_565, c565[0], c565[7]},
        {PIXEL_PAL8_KEY, 0, 7, PIXEL_1555, 0x1234, c555[7]},
        {PIXEL_565, 0xF800, 0xFFFF, PIXEL_565, 0xF800, 0xFFFF},
        {PIXEL_565, 0xF800, 0xFFFF, PIXEL_1555, 0x7C00, 0x7FFF},
        {PIXEL_1555, 0x7C00, 0x83E0, PIXEL_565, 0xF800, 0x07C0},
        {PIXEL_1555, 0x7C00, 0x83E0, PIXEL_1555, 0x7C00, 0x83E0},
        {PIXEL_PAL8, 1, 2, PIXEL_CMAP4, 9, 9}, // no routine
        {PIXEL_565, 1, 2, PIXEL_PAL8, 9, 9},
    };
    for (const Case& c : cases) {
        Bitmap* s = two(c.src, c.s0, c.s1);
        // Relies on the 16-bit types standing at or after PIXEL_565 in the enum. 0x1234 would not
        // fit an 8-bit pixel, and neither start value equals a wanted colour that is to be
        // written.
        uint32_t start = c.dst >= PIXEL_565 ? 0x1234 : 9;
        Bitmap* d = two(c.dst, start, start);
        bitmapCopy(d, 0, 0, s);
        EXPECT_EQ(pixel(d, 0, 0), c.want0) << int(c.src) << " to " << int(c.dst);
        EXPECT_EQ(pixel(d, 1, 0), c.want1) << int(c.src) << " to " << int(c.dst);
        bitmapFree(s);
        bitmapFree(d);
    }
}

TEST(BitmapCopy, BlendsOfAlphaAndCoverage) {
    Tables t;
    // 4-4-4-4 with full alpha onto black: source channels n << 4 | 15 weighted 255 / 256.
    Bitmap* s = two(PIXEL_4444, 0xFF00, 0x0FFF);
    Bitmap* d = two(PIXEL_565, 0, 0);
    bitmapCopy(d, 0, 0, s);
    // Red 15 becomes 255 and then 254; green and blue 0 become 15 and then 14. Packed as 5-6-5
    // that is 31, 3 and 1, or 0xF861.
    EXPECT_EQ(pixel(d, 0, 0), 0xF861u);
    EXPECT_EQ(pixel(d, 1, 0), 0u); // alpha 0 leaves it
    bitmapFree(s);
    bitmapFree(d);
    // Coverage 240 onto white: vexd3d writes the font colour's 5-6-5 form, vexglide blends;
    // 239 blends in both.
    Bitmap* g = two(PIXEL_PAL8, 240, 239);
    // The bitmap is made as 8-bit and then relabelled, so the same bytes are now read as coverage
    // and not as palette indices.
    g->pixelType = PIXEL_GLYPH;
    Bitmap* w = two(PIXEL_565, 0xFFFF, 0xFFFF);
    bitmapCopy(w, 0, 0, g);
    EXPECT_EQ(pixel(w, 0, 0), kD3D ? 0xF800u : 0xF861u);
    EXPECT_EQ(pixel(w, 1, 0), 0xF861u);
    bitmapFree(g);
    bitmapFree(w);
}

TEST(BitmapCopy, ClipsAgainstTheDestination) {
    Bitmap* s =
        makeBitmap(PIXEL_PAL8, 10, 2, [](int x, int y) { return uint32_t(x + 10 * y + 1); });
    Bitmap* d = makeBitmap(PIXEL_PAL8, 8, 3, [](int, int) { return 0u; });
    // Three columns fall off the left, so target x shows source x + 3, whose value is x + 4.
    // Source columns 3 to 9 fill targets 0 to 6 and leave 7 alone; the second source row would
    // land on row 3, below the bitmap.
    bitmapCopy(d, -3, 2, s);
    for (int x = 0; x < 7; ++x) EXPECT_EQ(pixel(d, x, 2), uint32_t(x + 4));
    EXPECT_EQ(pixel(d, 7, 2), 0u);
    EXPECT_EQ(pixel(d, 0, 1), 0u);
    // These three only touch an edge: x equal to the target's width, then offsets of minus the
    // source's full width and height. The overlap is empty, so row 0 must stay 0.
    bitmapCopy(d, 8, 0, s);
    bitmapCopy(d, -10, 0, s);
    bitmapCopy(d, 0, -2, s);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(pixel(d, x, 0), 0u);
    bitmapFree(s);
    bitmapFree(d);
}

// The 8-bit copies to 16 bits go a word or a vector at a time: against the rule pixel by
// pixel over every width up to 40, starts off any alignment, clipping on both sides, and
// transparent runs that begin and end anywhere in a word.
TEST(BitmapCopy, EightBitToSixteenMatchesThePixelRule) {
    Tables t;
    auto index = [](int pattern, int x, int y) -> uint32_t {
        // Runs from 1 to 255 and is never 0, so the transparent pixels are exactly those the
        // pattern asks for.
        const uint32_t any = uint32_t(x * 37 + y * 11) % 255 + 1;
        switch (pattern) {
        case 0: return any;
        case 1: return 0;
        // The second row is shifted by five: zeros lie at x 7 to 13 in row 0 and start with x 2 to
        // 8 in row 1, so one picture tests two alignments.
        case 2: return (x + 5 * y) / 7 % 2 ? 0 : any;             // runs of seven
        case 3: return x >= 3 && x < 27 ? 0 : any;                // across two vectors' bounds
        default: return (x * 2654435761u + y) >> 7 & 1 ? 0 : any; // scattered
        }
    };
    constexpr int DW = 48, DH = 3;
    // Gives every target pixel its own value, for example 0x8205 at (5, 2), so a stray write shows
    // up wherever it lands.
    auto before = [](int x, int y) { return uint32_t(0x8000 | (y << 8) | x); };
    // -3 clips on the left, and removes widths up to 3 entirely. 30 clips on the right once the
    // width passes 18, since the target is 48 wide. 1 and 5 give odd starts.
    const int lefts[] = {-3, 0, 1, 5, 30};
    for (PixelType dt : {PIXEL_565, PIXEL_1555}) {
        const uint16_t* table = dt == PIXEL_565 ? g_image565 : g_image555;
        for (PixelType st : {PIXEL_PAL8, PIXEL_PAL8_KEY})
            for (int pattern = 0; pattern < 5; ++pattern)
                for (int w = 1; w <= 40; ++w) {
                    Bitmap* s =
                        makeBitmap(st, w, 2, [&](int x, int y) { return index(pattern, x, y); });
                    for (int left : lefts)
                        for (int onDevice = 0; onDevice < (kD3D ? 2 : 1); ++onDevice) {
                            // Surface and bitmap are made anew for each copy and filled with the
                            // same background, so nothing drawn in an earlier round can hide a
                            // missing write.
                            FakeSurface surface(DW, DH);
                            FakeDevice dev(&surface, dt);
                            Bitmap* d = makeBitmap(dt, DW, DH, before);
                            for (int y = 0; y < DH; ++y)
                                for (int x = 0; x < DW; ++x)
                                    surface.set(x, y, uint16_t(before(x, y)));
                            // The source has two rows and goes to y = 1, so row 0 of the target
                            // must come through untouched.
                            bitmapCopy(onDevice ? &dev.screen : d, left, 1, s);
                            for (int y = 0; y < DH; ++y)
                                for (int x = 0; x < DW; ++x) {
                                    // Works backwards from the target to the source pixel that
                                    // should cover it. Pixels outside the source, and index 0 of
                                    // the keyed type, keep the background; the rest take the
                                    // table's colour.
                                    const int sx = x - left, sy = y - 1;
                                    uint32_t want = before(x, y);
                                    if (sx >= 0 && sx < w && sy >= 0 && sy < 2) {
                                        const uint32_t i = index(pattern, sx, sy);
                                        if (i || st == PIXEL_PAL8) want = table[i];
                                    }
                                    const uint32_t got =
                                        onDevice ? surface.at(x, y) : pixel(d, x, y);
                                    ASSERT_EQ(got, want)
                                        << "type " << st << " to " << dt << " pattern " << pattern
                                        << " width " << w << " at " << left << " device "
                                        << onDevice << " pixel " << x << "," << y;
                                }
                            bitmapFree(d);
                        }
                    bitmapFree(s);
                }
    }
}

TEST(BitmapScale, EightBitPathAndMirroring) {
    Tables t;
    Bitmap* s = two(PIXEL_PAL8_KEY, 0, 6);
    Bitmap* d = makeBitmap(PIXEL_PAL8, 5, 1, [](int, int) { return 9u; });
    // Scales are 16.16 fixed point, so 0x20000 doubles the width and 0x10000 keeps the height.
    // Source pixel 0 covers x 1 and 2, and pixel 1 covers 3 and 4.
    bitmapScale(d, 1, 0, s, 0x20000, 0x10000);
    EXPECT_EQ(pixel(d, 0, 0), 9u);
    EXPECT_EQ(pixel(d, 1, 0), 9u); // 0 kept
    EXPECT_EQ(pixel(d, 3, 0), 6u);
    EXPECT_EQ(pixel(d, 4, 0), 6u);
    bitmapFree(d);
    // The general path mirrors with a negative scale: the far corner lies left of x.
    Bitmap* r = makeBitmap(PIXEL_PAL8, 3, 1, [](int x, int) { return uint32_t(x + 1); });
    Bitmap* m = makeBitmap(PIXEL_565, 4, 1, [](int, int) { return 0u; });
    // A scale of -1 keeps the first source pixel at x = 3 and puts the next ones to its left, at 2
    // and 1. Target 0 is beyond the picture and keeps its value.
    bitmapScale(m, 3, 0, r, -0x10000, 0x10000);
    EXPECT_EQ(pixel(m, 1, 0), g_image565[3]);
    EXPECT_EQ(pixel(m, 2, 0), g_image565[2]);
    EXPECT_EQ(pixel(m, 3, 0), g_image565[1]);
    EXPECT_EQ(pixel(m, 0, 0), 0u);
    bitmapFree(r);
    bitmapFree(m);
    bitmapFree(s);
}

TEST(BitmapFill, MemoryBitmapsByType) {
    Tables t;
    Bitmap* a = makeBitmap(PIXEL_PAL8, 3, 2, [](int, int) { return 0u; });
    // An 8-bit bitmap stores just the low byte of the value, 0xF5.
    bitmapFill(a, 0x1F5);
    EXPECT_EQ(pixel(a, 2, 1), 0xF5u);
    Bitmap* b = makeBitmap(PIXEL_1555, 3, 2, [](int, int) { return 0u; });
    // Below 256 the value is a palette index, turned into the bitmap's own 16-bit layout before it
    // is stored.
    bitmapFill(b, 12);
    EXPECT_EQ(pixel(b, 2, 1), g_image555[12]);
    bitmapFill(b, 300); // 256 and above: the 16-bit value itself
    EXPECT_EQ(pixel(b, 0, 0), 300u);
    bitmapFree(a);
    bitmapFree(b);
}

#if defined(RASTER_VARIANT_D3D)
TEST(DeviceCopy, WritesTheDisplaysLayout) {
    Tables t;
    for (PixelType layout : {PIXEL_565, PIXEL_1555}) {
        FakeSurface surface(8, 4);
        FakeDevice dev(&surface, layout);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) surface.set(x, y, 0x1111);
        const uint16_t* table = layout == PIXEL_565 ? g_image565 : g_image555;
        Bitmap view;
        // The view begins at (2, 1) of the screen, and copies into it are placed relative to that
        // corner: (1, 1) in the view is (3, 2) on the surface.
        bitmapInstance(&view, &dev.screen, 2, 1, 6, 3);
        Bitmap* p3 = two(PIXEL_PAL8_KEY, 0, 7);
        bitmapCopy(&view, 1, 1, p3);
        EXPECT_EQ(surface.at(3, 2), 0x1111); // 0 kept
        EXPECT_EQ(surface.at(4, 2), table[7]);
        // On the device a set bit 15 means transparent, so 0x7C00 is drawn and 0xFC00 is not. The
        // copy between memory bitmaps above treats the same type differently and writes 0x83E0
        // through.
        Bitmap* w5 = two(PIXEL_1555, 0x7C00, 0xFC00);
        bitmapCopy(&view, 0, 0, w5);
        EXPECT_EQ(surface.at(2, 1), layout == PIXEL_565 ? 0xF800 : 0x7C00);
        EXPECT_EQ(surface.at(3, 1), 0x1111); // bit 15: transparent
        // Full 6-bit green, 0x07E0, loses its lowest bit in a 5-5-5 display and becomes 0x03E0.
        Bitmap* w4 = two(PIXEL_565, 0xF800, 0x07E0);
        bitmapCopy(&view, 0, 2, w4);
        EXPECT_EQ(surface.at(2, 3), layout == PIXEL_565 ? 0xF800 : 0x7C00);
        EXPECT_EQ(surface.at(3, 3), layout == PIXEL_565 ? 0x07E0 : 0x03E0);
        // Each copy has to release the surface it locked; an early exit between the two calls
        // would show here.
        EXPECT_EQ(surface.locks, surface.unlocks);
        for (Bitmap* b : {p3, w5, w4}) bitmapFree(b);
    }
}

TEST(DeviceCopy, FourBitNeedsACurrentColormapAndGlyphs) {
    Tables t;
    FakeSurface surface(4, 1);
    FakeDevice dev(&surface, PIXEL_565);
    Bitmap* four = two(PIXEL_CMAP4_KEY, 0, 3);
    // With no current colormap the copy must draw nothing. The check looks at x = 1 because x = 0
    // holds the keyed index 0 and would stay blank in any case.
    colormapSetCurrent(nullptr);
    bitmapCopy(&dev.screen, 0, 0, four);
    EXPECT_EQ(surface.at(1, 0), 0);
    colormapSetCurrent(&t.cm);
    bitmapCopy(&dev.screen, 0, 0, four);
    // Index 3 leads to palette entry 16 * 3 + 1 = 49.
    EXPECT_EQ(surface.at(1, 0), g_image565[49]);
    surface.set(2, 0, 0xFFFF);
    surface.set(3, 0, 0xFFFF);
    Bitmap* g = two(PIXEL_PAL8, 240, 239);
    g->pixelType = PIXEL_GLYPH;
    bitmapCopy(&dev.screen, 2, 0, g);
    EXPECT_EQ(surface.at(2, 0), 0xF800);
    EXPECT_EQ(surface.at(3, 0), 0xF861);
    bitmapFree(g);
    bitmapFree(four);
}

TEST(DeviceCopy, CharacterMixesFontAndColourSource) {
    Tables t;
    FakeSurface surface(4, 1);
    FakeDevice dev(&surface, PIXEL_565);
    bitmapSetFontColor(0xFFFF0000); // opaque red: the colour source does not show
    // Full coverage on the left and none on the right, so the second pixel must leave the surface
    // at 0 whatever the two colours are.
    Bitmap* glyph = two(PIXEL_PAL8, 255, 0);
    glyph->pixelType = PIXEL_GLYPH;
    Bitmap* colours = two(PIXEL_565, 0x001F, 0x001F);
    bitmapCopyCharacter(&dev.screen, 1, 0, colours, glyph);
    EXPECT_EQ(surface.at(1, 0), 0xF800);
    EXPECT_EQ(surface.at(2, 0), 0);
    bitmapSetFontColor(0x00FF0000); // transparent font: the colour source shows
    bitmapCopyCharacter(&dev.screen, 0, 0, colours, glyph);
    EXPECT_EQ(surface.at(0, 0), 0x001F);
    bitmapFree(glyph);
    bitmapFree(colours);
}
#else
TEST(ScreenCopy, GoesToTheScreenBlit) {
    // Static, so the lambda can count without capturing; the counter would keep its value if the
    // test were repeated in one process.
    static int blits = 0;
    ImageDevice d{};
    d.screenBlit = [](Bitmap*, int32_t, int32_t, Bitmap*) { ++blits; };
    imageSetDevice(&d);
    Bitmap screen{};
    // Marks the bitmap as the screen. It has no pixels of its own, so the copy has to go to the
    // device's blit.
    screen.screen = 1;
    screen.width = screen.height = 4;
    Bitmap* s = two(PIXEL_PAL8, 1, 2);
    bitmapCopy(&screen, 0, 0, s);
    EXPECT_EQ(blits, 1);
    // The device is a local, so it is taken away before the test returns.
    imageSetDevice(nullptr);
    bitmapFree(s);
}
#endif

TEST(SpecialBitmap, RunsSkipsAndLongTransparentStretches) {
    Tables t;
    FakeSurface surface(20, 3);
    FakeDevice dev(&surface, PIXEL_565);
    Bitmap* clear = makeBitmap(PIXEL_PAL8_KEY, 5, 2, [](int, int) { return 0u; });
    SpecialBitmap* sb = bitmapCreateSpecial(clear, &dev.screen, 1, 1);
    ASSERT_NE(sb, nullptr);
    ASSERT_EQ(sb->count, 2);
    // The words of a special bitmap follow directly after its header in the same block, and count
    // tells how many there are.
    const int16_t* w = reinterpret_cast<const int16_t*>(sb + 1);
    EXPECT_EQ(w[0], 0);
    EXPECT_EQ(w[1], 0);
    EXPECT_EQ(bitmapDrawSpecial(&dev.screen, sb), 0);
    for (uint8_t b : surface.bytes) ASSERT_EQ(b, 0);
    bitmapFreeSpecial(sb);
    bitmapFree(clear);

    Bitmap* pic =
        makeBitmap(PIXEL_PAL8_KEY, 4, 2, [](int x, int y) { return uint32_t(x == y ? 0 : 5 + x); });
    // 16 + 4 is exactly the surface width of 20, the last position that fits. The attempt at 17
    // further down is one pixel too far.
    sb = bitmapCreateSpecial(pic, &dev.screen, 16, 1);
    ASSERT_NE(sb, nullptr);
    EXPECT_EQ(bitmapDrawSpecial(&dev.screen, sb), 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(surface.at(16 + x, 1 + y), x == y ? 0 : g_image565[5 + x]) << x << "," << y;
    bitmapFreeSpecial(sb);
    // Outside the target: refused.
    EXPECT_EQ(bitmapCreateSpecial(pic, &dev.screen, 17, 0), nullptr);
    bitmapFree(pic);
}

TEST(SpecialBitmap, SkipsLongerThanAWordHoldsAreSplit) {
    Tables t;
    FakeSurface surface(20000, 2);
    FakeDevice dev(&surface, PIXEL_565);
    // Only the very last pixel is opaque. The 20000 pixels of row 0 and 19999 of row 1 come before
    // it, more than one signed 16-bit word can count.
    Bitmap* pic = makeBitmap(PIXEL_PAL8_KEY, 20000, 2,
                             [](int x, int y) { return uint32_t(x == 19999 && y == 1 ? 3 : 0); });
    SpecialBitmap* sb = bitmapCreateSpecial(pic, &dev.screen, 0, 0);
    ASSERT_NE(sb, nullptr);
    const int16_t* w = reinterpret_cast<const int16_t*>(sb + 1);
    // -32768 is ruled out as well, because its positive value does not fit a 16-bit word.
    for (int i = 0; i < sb->count; ++i) EXPECT_GE(w[i], -32767);
    EXPECT_EQ(bitmapDrawSpecial(&dev.screen, sb), 0);
    // The split skips must add up to the full distance: an error of one pixel would move the
    // colour off (19999, 1).
    EXPECT_EQ(surface.at(19999, 1), g_image565[3]);
    EXPECT_EQ(surface.at(19998, 1), 0);
    bitmapFreeSpecial(sb);
    bitmapFree(pic);
}
