// Colours: nearest-colour searches, the accessors per pixel type, "PLET" and "CMAP" chunks.
#include "image_test_util.h"

using namespace imgtest;

namespace {

// Only the type is set; everything else is zero, so the record has no pixels and no map of its
// own. That is enough for the colour accessors, which then fall back on the current maps.
Bitmap record(PixelType type) {
    Bitmap b{};
    b.pixelType = type;
    return b;
}

// Makes a palette current for one scope. The destructor clears it again, so no later test sees a
// palette that has gone, and the test without a map really finds none.
struct CurrentPalette {
    Palette p{};
    CurrentPalette() {
        fillPalette(&p);
        paletteSetCurrent(&p, 0, 256);
    }
    ~CurrentPalette() { paletteSetCurrent(nullptr, 0, 256); }
};

} // namespace

TEST(PaletteSearch, NearestAndSubsets) {
    Palette p{};
    p.entries[3] = 0x000010;
    p.entries[7] = 0x000030;
    for (int i = 0; i < 256; ++i)
        if (i != 3 && i != 7) p.entries[i] = 0xFFFFFF;
    EXPECT_EQ(paletteRGB(&p, 0, 0, 0x20), 3); // exactly between: the lower index
    // Blue 0x21 lies 17 from entry 3 and 15 from entry 7, so one step past the middle is enough to
    // change the answer.
    EXPECT_EQ(paletteRGBA(&p, 0, 0, 0x21, 0), 7);
    // A subset is a mask of 256 bits, one per palette index. With no bit set there is no
    // candidate, and the result is 0.
    uint32_t none[8] = {};
    EXPECT_EQ(paletteSubsetRGB(&p, 0, 0, 0x10, none), 0);
    uint32_t only200[8] = {};
    // Index 200 is bit 8 of word 6. Entry 3 matches the wanted colour exactly and entry 200 is
    // white, so only the mask can lead to 200.
    only200[200 / 32] = 1u << (200 % 32);
    EXPECT_EQ(paletteSubsetRGB(&p, 0, 0, 0x10, only200), 200);
}

TEST(ColourAccessors, ChannelsPerPixelType) {
    CurrentPalette current;
    // Short channels are stretched to the full range: 5 bits of 31 give 255, and 4 bits of 8 give
    // 8 * 17 = 136. Palette index 10 gives (10, 245, 70), and index 0 of a keyed type keeps its
    // colour but has alpha 0.
    struct Case {
        PixelType type;
        uint32_t value;
        uint8_t r, g, b, a;
    } cases[] = {
        {PIXEL_PAL8, 10, 10, 245, 70, 255},
        {PIXEL_PAL8_KEY, 0, 0, 255, 0, 0},
        {PIXEL_565, 0x7C00, 255, 0, 0, 255}, // read as 5-5-5 by these accessors
        {PIXEL_1555, 0x83E0, 0, 255, 0, 255},
        {PIXEL_1555, 0x001F, 0, 0, 255, 0},
        {PIXEL_4444, 0x8F00, 255, 0, 0, 136},
        {PIXEL_888, 0x123456, 0x12, 0x34, 0x56, 255},
        {PIXEL_8888, 0x80123456, 0x12, 0x34, 0x56, 0x80},
    };
    for (const Case& c : cases) {
        Bitmap b = record(c.type);
        EXPECT_EQ(colorR(&b, c.value), c.r) << int(c.type);
        EXPECT_EQ(colorG(&b, c.value), c.g) << int(c.type);
        EXPECT_EQ(colorB(&b, c.value), c.b) << int(c.type);
        EXPECT_EQ(colorA(&b, c.value), c.a) << int(c.type);
    }
    // No colormap is current here: the alpha of a keyed index depends on the index alone.
    Bitmap key4 = record(PIXEL_CMAP4_KEY);
    EXPECT_EQ(colorA(&key4, 0), 0);
    EXPECT_EQ(colorA(&key4, 5), 255);
    // Entry 1 of the current palette has red 1, so 0 shows that a glyph's value is not looked up
    // there.
    Bitmap glyph = record(PIXEL_GLYPH);
    EXPECT_EQ(colorR(&glyph, 1), 0);
}

// No palette or colormap is set here, so this test depends on the earlier ones having cleared
// theirs. With the palette above, index 9 would give red 9.
TEST(ColourAccessors, WithoutAMapGiveZero) {
    Bitmap b = record(PIXEL_PAL8_KEY);
    EXPECT_EQ(colorR(&b, 9), 0);
    EXPECT_EQ(colorRGB(&b, 1, 2, 3), 0u);
    Bitmap c = record(PIXEL_CMAP4);
    EXPECT_EQ(colorG(&c, 3), 0);
}

TEST(ColourAccessors, PackedValuesPerPixelType) {
    Bitmap b565 = record(PIXEL_565), b1555 = record(PIXEL_1555), b4444 = record(PIXEL_4444),
           b8888 = record(PIXEL_8888);
    // Packed as 5-5-5 even for a 5-6-5 bitmap: 0xF8 >> 3 is 31 at bit 10, and 0x08 >> 3 is 1.
    EXPECT_EQ(colorRGB(&b565, 0xF8, 0, 0x08), 0x7C01u);
    EXPECT_EQ(colorRGB(&b1555, 0, 0, 0), 0x8000u);
    // Without an alpha argument a colour counts as opaque and bit 15 is set, as above; an alpha of
    // 127 is too low to set it.
    EXPECT_EQ(colorRGBA(&b1555, 0, 0, 0, 127), 0u);
    EXPECT_EQ(colorRGBA(&b4444, 0x10, 0x20, 0x30, 0x80), 0x8123u);
    EXPECT_EQ(colorRGB(&b4444, 0, 0, 0), 0xF000u);
    EXPECT_EQ(colorRGBA(&b8888, 1, 2, 3, 4), 0x04010203u);

    // Indexed types search their own map, or the current one.
    CurrentPalette current;
    Bitmap p8 = record(PIXEL_PAL8);
    EXPECT_EQ(colorRGB(&p8, 40, 215, 24), 40u);
    Colormap cm{};
    // Entry 3 names palette index 48, whose colour is (48, 207, 80) because 7 * 48 = 336 wraps to
    // 80. The search therefore goes through both tables and returns 3, not 48.
    for (int n = 0; n < 16; ++n) colormapSetEntry(&cm, n, uint32_t(16 * n));
    colormapSetCurrent(&cm);
    Bitmap c4 = record(PIXEL_CMAP4);
    EXPECT_EQ(colorRGB(&c4, 48, 207, 80), 3u);
    EXPECT_EQ(colorR(&c4, 3), 48);
    // Allows index 5 alone, which must win although entry 3 is an exact match.
    uint32_t mask[8] = {1u << 5};
    EXPECT_EQ(colorSubsetRGB(&c4, 48, 207, 80, mask), 5u);
    // The colormap is a local of this test, so it must not stay current after the end.
    colormapSetCurrent(nullptr);
}

TEST(PaletteChunks, RoundTripAndDamage) {
    ScratchDir dir;
    Palette p{};
    fillPalette(&p);
    {
        OpenFile f("pal.plt", true);
        ASSERT_TRUE(paletteWrite(f, &p));
    }
    Bytes bytes = readBytes(dir.file("pal.plt"));
    ASSERT_EQ(bytes.size(), 12u + 1024);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "PLET");
    {
        OpenFile f("pal.plt");
        Palette* q;
        ASSERT_TRUE(paletteLoad(&q, f));
        EXPECT_EQ(std::memcmp(q->entries, p.entries, sizeof p.entries), 0);
        paletteFree(q);
    }
    // A "PLET" inside a "BMAP" container is found; a short one is refused.
    Bytes plet(bytes.begin() + 12, bytes.end());
    // The BMHD is 14 zero bytes and there is no DATA: the palette reader needs no usable picture
    // around the chunk it looks for.
    writeBytes(dir.file("in.bmp"),
               chunk("BMAP", cat({chunk("BMHD", Bytes(14)), chunk("PLET", plet)})));
    writeBytes(dir.file("short.plt"), chunk("PLET", Bytes(1020)));
    writeBytes(dir.file("other.bin"), chunk("XXXX", Bytes(4)));
    Palette q{};
    {
        OpenFile f("in.bmp");
        EXPECT_TRUE(paletteRead(&q, f));
        EXPECT_EQ(q.entries[77], p.entries[77]);
    }
    {
        OpenFile f("short.plt");
        EXPECT_FALSE(paletteRead(&q, f));
    }
    {
        OpenFile f("other.bin");
        EXPECT_FALSE(paletteRead(&q, f));
    }
}

TEST(ColormapChunks, RoundTripKeepsIndicesAndRefusesOtherSizes) {
    ScratchDir dir;
    Colormap c{};
    // Falling values tell the index from the entry: entry 3 holds 107, found at byte 12 + 4 * 3 of
    // the file.
    for (int n = 0; n < 16; ++n) colormapSetEntry(&c, n, uint32_t(110 - n));
    {
        OpenFile f("c.cmp", true);
        ASSERT_TRUE(colormapWrite(f, &c));
    }
    Bytes bytes = readBytes(dir.file("c.cmp"));
    ASSERT_EQ(bytes.size(), 12u + 64);
    // On file always 16 little-endian 32-bit words, whatever the variant keeps in memory.
    EXPECT_EQ(bytes[12 + 4 * 3], 107);
    EXPECT_EQ(bytes[12 + 4 * 3 + 1], 0);
    {
        OpenFile f("c.cmp");
        Colormap* d;
        ASSERT_TRUE(colormapLoad(&d, f));
        for (int n = 0; n < 16; ++n) EXPECT_EQ(colormapGetEntry(d, n), uint32_t(110 - n));
        colormapFree(d);
    }
    writeBytes(dir.file("bad.cmp"), chunk("CMAP", Bytes(60)));
    OpenFile f("bad.cmp");
    // Starts as a non-null junk pointer, so the last check proves that a failed load itself writes
    // null.
    Colormap* d = reinterpret_cast<Colormap*>(1);
    EXPECT_FALSE(colormapLoad(&d, f));
    EXPECT_EQ(d, nullptr);
}

#if defined(RASTER_VARIANT_D3D)
TEST(ColormapWords, DerivedFormsFollowTheEntry) {
    Colormap c{};
    // Red is the lowest byte, so the forms are 0xF81F, 0xFC1F and 0x8F0F. Alpha 0x80 is high
    // enough to set bit 15 of the 1-5-5-5 word and leaves 8 in the 4-4-4-4 one.
    colormapSetEntry(&c, 2, 0x80FF00F8); // bytes from lowest: F8 00 FF 80
    EXPECT_EQ(c.w565[2], 0xF800 | 0 | (0xFF >> 3));
    EXPECT_EQ(c.w1555[2], 0x8000 | 0x7C00 | (0xFF >> 3));
    EXPECT_EQ(c.w4444[2], 0x8000 | 0x0F00 | 0x000F);
    EXPECT_EQ(c.device[2], 0x80FF00F8u);
}
#endif
