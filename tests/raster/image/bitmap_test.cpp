// Bitmaps: allocation per type and variant, instances, palette and colormap entry ranges.
#include "image_test_util.h"

using namespace imgtest;

#if defined(RASTER_VARIANT_D3D)
// Lets one test body carry the expectations of both variants where they differ, as plain values
// instead of further preprocessor branches.
constexpr bool kD3D = true;
#else
constexpr bool kD3D = false;
#endif

// Rows are padded to a multiple of 4 bytes: three 16-bit pixels take 6 bytes, so the stride is 8.
// The 4-bit types hold one pixel per byte: 5 pixels give 8, where two to a byte would give 4.
TEST(BitmapAlloc, StrideAndPixelMemoryPerType) {
    struct Case {
        PixelType type;
        int width, stride;
    } cases[] = {{PIXEL_CMAP4, 5, 8},     {PIXEL_CMAP4_KEY, 5, 8}, {PIXEL_PAL8, 4, 4},
                 {PIXEL_PAL8_KEY, 9, 12}, {PIXEL_565, 3, 8},       {PIXEL_1555, 3, 8},
                 {PIXEL_4444, 2, 4}};
    for (const Case& c : cases) {
        Bitmap* b = nullptr;
        ASSERT_TRUE(bitmapAlloc(&b, c.type, c.width, 3, false)) << int(c.type);
        EXPECT_EQ(b->stride, c.stride) << int(c.type);
        EXPECT_EQ(bitmapWidth(b), c.width);
        EXPECT_EQ(bitmapHeight(b), 3);
        EXPECT_EQ(bitmapPixelType(b), c.type);
        // Every byte the variant promises is there (the sanitizer checks the ends):
        // vexglide keeps a spare row and byte beyond the pixels.
        size_t bytes = kD3D ? size_t(3 * c.stride) : size_t(4 * c.stride + 1);
        std::memset(b->pixels, 0x5A, bytes);
        bitmapFree(b);
    }
}

TEST(BitmapAlloc, RefusesTypesAndSizesWithoutALayout) {
    for (PixelType t : {PixelType(6), PixelType(8), PixelType(9), PixelType(10), PixelType(11)}) {
        // Starts as a non-null junk pointer, so the null check below proves that the refusing call
        // itself cleared it.
        Bitmap* b = reinterpret_cast<Bitmap*>(1);
        EXPECT_FALSE(bitmapAlloc(&b, t, 4, 4, false)) << int(t);
        EXPECT_EQ(b, nullptr);
    }
    Bitmap* b;
    EXPECT_FALSE(bitmapAlloc(&b, PIXEL_PAL8, 0, 4, false));
    EXPECT_FALSE(bitmapAlloc(&b, PIXEL_PAL8, 4, -1, false));
    // 200000 bytes a row times 100000 rows is 20,000,000,000, more than 32 bits hold: a wrapped
    // product must not pass for a valid size.
    EXPECT_FALSE(bitmapAlloc(&b, PIXEL_565, 100000, 100000, false));
    // The map flag on a 4-4-4-4 bitmap: ignored by vexd3d, refused by vexglide.
    EXPECT_EQ(bitmapAlloc(&b, PIXEL_4444, 4, 4, true), kD3D);
    if (kD3D) bitmapFree(b);
}

TEST(BitmapInstance, NestedViewsAddressTheRoot) {
    // Each pixel holds its own position, so a value read through a view tells which root pixel it
    // came from.
    Bitmap* root = makeBitmap(PIXEL_565, 64, 48, [](int x, int y) { return x + 100 * y; });
    Bitmap *a, *b;
    ASSERT_TRUE(bitmapInstanceAlloc(&a, root, 5, 5, 40, 30));
    ASSERT_TRUE(bitmapInstanceAlloc(&b, a, 10, 20, 8, 8));
    // Offsets add up through the parents, 5 + 10 and 5 + 20, and count from the root, not from the
    // view in between.
    EXPECT_EQ(b->xOffset, 15);
    EXPECT_EQ(b->yOffset, 25);
    EXPECT_EQ(b->stride, root->stride);
    EXPECT_EQ(pixel(b, 0, 0), 15u + 100 * 25);
    EXPECT_EQ(pixel(b, 7, 7), 22u + 100 * 32);
    // The views go first, innermost before outer, and the root whose pixels they address goes
    // last.
    bitmapInstanceFree(b);
    bitmapInstanceFree(a);
    bitmapFree(root);
}

TEST(BitmapInstance, ClippedToTheParent) {
    Bitmap* root = makeBitmap(PIXEL_PAL8, 16, 10, [](int x, int y) { return x + 16 * y; });
    struct Case {
        int x, y, w, h;
        // The expected rectangle is the overlap with the parent: x -4 with width 8 covers -4 to 3,
        // of which 0 to 3 remain, so ex is 0 and ew 4. With no overlap, x 20 is pulled back to the
        // parent's width of 16 and both sizes become 0, though the rows 3 to 6 would fit.
        int ex, ey, ew, eh;
    } cases[] = {
        {-4, -2, 8, 6, 0, 0, 4, 4},     // past the top left
        {12, 8, 10, 10, 12, 8, 4, 2},   // past the bottom right
        {-5, -5, 40, 40, 0, 0, 16, 10}, // larger than the parent
        {20, 3, 4, 4, 16, 3, 0, 0},     // wholly outside: empty
    };
    for (const Case& c : cases) {
        Bitmap v;
        bitmapInstance(&v, root, c.x, c.y, c.w, c.h);
        EXPECT_EQ(v.xOffset, c.ex);
        EXPECT_EQ(v.yOffset, c.ey);
        EXPECT_EQ(v.width, c.ew);
        EXPECT_EQ(v.height, c.eh);
        // An empty view has no pixel to read; otherwise both corners are checked, which catches a
        // wrong offset as well as a wrong size.
        if (c.ew > 0) {
            EXPECT_EQ(pixel(&v, 0, 0), uint32_t(c.ex + 16 * c.ey));
            EXPECT_EQ(pixel(&v, c.ew - 1, c.eh - 1),
                      uint32_t(c.ex + c.ew - 1 + 16 * (c.ey + c.eh - 1)));
        }
    }
    bitmapFree(root);
}

#if defined(RASTER_VARIANT_D3D)
TEST(BitmapInstance, ViewOfADeviceBitmapSharesItsSurface) {
    FakeSurface s(32, 16);
    FakeDevice dev(&s, PIXEL_565);
    Bitmap a, b;
    bitmapInstance(&a, &dev.screen, 5, 5, 20, 10);
    bitmapInstance(&b, &a, 10, 2, 4, 4);
    EXPECT_EQ(b.flags, uint32_t(BITMAP_DEVICE));
    EXPECT_EQ(b.deviceSurface, &s);
    EXPECT_EQ(b.xOffset, 15);
    EXPECT_EQ(b.yOffset, 7);
    EXPECT_FLOAT_EQ(b.originX, 15.0f);
    // A device view has no pixel memory to address, only the shared surface and its offsets.
    EXPECT_EQ(b.pixels, nullptr);
}
#endif

TEST(BitmapPalette, EntryRanges) {
    Bitmap* b;
    ASSERT_TRUE(bitmapAlloc(&b, PIXEL_PAL8, 4, 4, true));
    uint32_t entries[256] = {};
    // No entry is 0, so a 0 in the output marks a place the copy left alone.
    for (int i = 0; i < 256; ++i) entries[i] = 0x100 + i;
    EXPECT_TRUE(bitmapSetPalette(b, entries, 0, 256));
    uint32_t out[256] = {};
    // Entries land at their own indices, 16 to 19, not at the start of the output.
    EXPECT_TRUE(bitmapGetPalette(out, b, 16, 4));
    EXPECT_EQ(out[15], 0u);
    EXPECT_EQ(out[16], 0x110u);
    EXPECT_EQ(out[19], 0x113u);
    EXPECT_EQ(out[20], 0u);
    EXPECT_TRUE(bitmapGetPalette(out, b, 300, 0)); // nothing to copy
    // 250 + 10 runs past 256: the whole request is refused rather than shortened.
    EXPECT_FALSE(bitmapGetPalette(out, b, 250, 10));
    EXPECT_FALSE(bitmapSetPalette(b, entries, -1, 2));
    EXPECT_EQ(paletteGetEntry(nullptr, 3), 0u);
    bitmapFree(b);

    Bitmap* c;
    ASSERT_TRUE(bitmapAlloc(&c, PIXEL_565, 4, 4, true));
    // Asking for a map at allocation gives a 5-6-5 bitmap neither a palette nor a colormap.
    EXPECT_FALSE(bitmapGetPalette(out, c, 0, 4));
    EXPECT_FALSE(bitmapSetColormap(c, nullptr));
    bitmapFree(c);
}

TEST(BitmapColormap, EntryRangesAndWholeRecordCopies) {
    Bitmap* b;
    ASSERT_TRUE(bitmapAlloc(&b, PIXEL_CMAP4, 4, 4, true));
    Colormap* c;
    ASSERT_TRUE(colormapAlloc(&c));
    for (int n = 0; n < 16; ++n) colormapSetEntry(c, n, uint32_t(100 + n));
    colormapSetEntry(c, 16, 7); // ignored
    colormapSetEntry(c, -1, 7);
    EXPECT_TRUE(bitmapSetColormap(b, c));
    Colormap back;
    EXPECT_TRUE(bitmapGetColormap(&back, b));
    for (int n = 0; n < 16; ++n) EXPECT_EQ(colormapGetEntry(&back, n), uint32_t(100 + n));
    // Reading outside 0 to 15 gives a fixed colour, not the 7 written above, while a null colormap
    // reads as 255.
    EXPECT_EQ(colormapGetEntry(c, 16), 0xFF00FFu);
    EXPECT_EQ(colormapGetEntry(c, -1), 0xFF00FFu);
    EXPECT_EQ(colormapGetEntry(nullptr, 0), 255u);
    Bitmap* p;
    ASSERT_TRUE(bitmapAlloc(&p, PIXEL_PAL8, 4, 4, true));
    EXPECT_FALSE(bitmapSetColormap(p, c));
    bitmapFree(p);
    colormapFree(c);
    bitmapFree(b);
}
