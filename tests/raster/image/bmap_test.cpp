// "BMAP" containers: round trips per pixel type, and damaged chunks refused.
#include "image_test_util.h"

using namespace imgtest;

#if defined(RASTER_VARIANT_D3D)
// Turns the build variant into a value, so one test body can hold the expectation of both builds
// and both branches still compile.
constexpr bool kD3D = true;
#else
constexpr bool kD3D = false;
#endif

namespace {

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper: the
// calling test carries on after a failed write.
void writeBitmap(const std::string& name, Bitmap* b) {
    OpenFile f(name, true);
    ASSERT_TRUE(bitmapWrite(f, b));
}

// Null means the load was refused. A bitmap that is returned came through bitmapLoad, so callers
// give it back with bitmapUnload and not with bitmapFree.
Bitmap* loadBitmap(const std::string& name) {
    OpenFile f(name);
    Bitmap* b = nullptr;
    bool ok = bitmapLoad(&b, f, false);
    return ok ? b : nullptr;
}

// Compares through pixel(), so only the width x height picture counts, not row padding or an
// attached palette. Size and type are checked first, which also keeps the loops inside both
// bitmaps.
bool samePixels(const Bitmap* a, const Bitmap* b) {
    if (a->width != b->width || a->height != b->height || a->pixelType != b->pixelType)
        return false;
    for (int y = 0; y < a->height; ++y)
        for (int x = 0; x < a->width; ++x)
            if (pixel(a, x, y) != pixel(b, x, y)) return false;
    return true;
}

// Builds the 14-byte BMHD payload: one type byte, three 32-bit numbers, one compression byte. No
// argument is checked, so the damage test can use it for headers that lie.
Bytes bmhd(uint8_t type, uint32_t w, uint32_t h, uint32_t rowBytes, uint8_t compression = 0) {
    Bytes b{type};
    put32(b, w);
    put32(b, h);
    put32(b, rowBytes);
    b.push_back(compression);
    return b;
}

} // namespace

TEST(BmapFile, RoundTripsPerPixelType) {
    ScratchDir dir;
    for (PixelType t : {PIXEL_CMAP4_KEY, PIXEL_PAL8_KEY, PIXEL_565, PIXEL_1555, PIXEL_4444}) {
        // The 4-bit types need values of 0 to 15, so the sum wraps: (6, 4) gives 18 & 15 = 2. For
        // the others the largest value is 6 * 37 + 4 * 4099 = 16618, which uses both bytes of a
        // 16-bit pixel.
        Bitmap* b = makeBitmap(t, 7, 5, [t](int x, int y) {
            return t <= PIXEL_CMAP4_KEY ? uint32_t((x + 3 * y) & 15) : uint32_t(x * 37 + y * 4099);
        });
        std::string name = "t" + std::to_string(t) + ".bmp";
        writeBitmap(name, b);
        Bitmap* back = loadBitmap(name);
        ASSERT_NE(back, nullptr) << int(t);
        EXPECT_TRUE(samePixels(b, back)) << int(t);
        // bitmapRead fills an existing bitmap of the picture's layout.
        Bitmap* into;
        ASSERT_TRUE(bitmapAlloc(&into, t, 7, 5, false));
        {
            OpenFile f(name);
            EXPECT_TRUE(bitmapRead(into, f)) << int(t);
        }
        EXPECT_TRUE(samePixels(b, into)) << int(t);
        bitmapFree(into);
        bitmapUnload(back);
        bitmapFree(b);
    }
}

TEST(BmapFile, FourBitLayoutAndColormap) {
    ScratchDir dir;
    Bitmap* b =
        makeBitmap(PIXEL_CMAP4, 10, 3, [](int x, int y) { return uint32_t((x * 5 + y) & 15); });
    Colormap cm{};
    for (int n = 0; n < 16; ++n) colormapSetEntry(&cm, n, uint32_t(200 + n));
    ASSERT_TRUE(bitmapSetColormap(b, &cm));
    writeBitmap("four.bmp", b);
    // BMAP, BMHD (row bytes 8 for width 10), CMAP, then DATA of stride 12 / 2 x 3 bytes.
    Bytes f = readBytes(dir.file("four.bmp"));
    // The sum is 144. With 12 bytes of header per chunk, BMHD begins at 12, CMAP at 38 and DATA at
    // 114, which are the offsets used below.
    ASSERT_EQ(f.size(), size_t(12 + 12 + 14 + 12 + 64 + 12 + 18));
    EXPECT_EQ(std::string(f.begin() + 12, f.begin() + 16), "BMHD");
    // The BMHD payload starts at 24; 9 more bytes skip the type and the two 32-bit sizes, leaving
    // the low byte of the row bytes.
    EXPECT_EQ(f[24 + 9], 8);
    EXPECT_EQ(std::string(f.begin() + 38, f.begin() + 42), "CMAP");
    EXPECT_EQ(std::string(f.begin() + 114, f.begin() + 118), "DATA");
    // On file two pixels share a byte with the left one in the high half, while memory has one
    // byte per pixel. Here 0 and 5 become 0x05.
    EXPECT_EQ(f[126], uint8_t(b->pixels[0] << 4 | b->pixels[1]));
    Bitmap* back = loadBitmap("four.bmp");
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(samePixels(b, back));
    Colormap got{};
    ASSERT_TRUE(bitmapGetColormap(&got, back));
    EXPECT_EQ(colormapGetEntry(&got, 15), 215u);
    bitmapUnload(back);
    bitmapFree(b);
}

TEST(BmapFile, EightBitPaletteReadOnlyByGlide) {
    ScratchDir dir;
    Bitmap* b = makeBitmap(PIXEL_PAL8, 4, 2, [](int x, int y) { return uint32_t(x + 4 * y); });
    uint32_t entries[256];
    // Entries outgrow one byte: number 100 holds 300, or 0x12C, so keeping only the low byte would
    // show in the check below.
    for (int i = 0; i < 256; ++i) entries[i] = 0xFF000000u | uint32_t(i * 3);
    ASSERT_TRUE(bitmapSetPalette(b, entries, 0, 256));
    writeBitmap("pal.bmp", b);
    Bitmap* back = loadBitmap("pal.bmp");
    ASSERT_NE(back, nullptr);
    uint32_t got[256] = {};
    EXPECT_EQ(bitmapGetPalette(got, back, 0, 256), !kD3D);
    if (!kD3D) {
        EXPECT_EQ(got[100], 0xFF000000u | 300u);
    }
    bitmapUnload(back);
    bitmapFree(b);
}

TEST(BmapFile, DamagedContainersAreRefused) {
    ScratchDir dir;
    Bytes data8(8 * 2, 7); // an 8-bit 8 x 2 picture
    // The refusals cover order, count, size and type of chunks. In "row bytes lie" DATA does agree
    // with 4 x 2, so only the width of 8 exposes the header. In "huge size" the product of the
    // sides wraps to 1 in 32 bits, so a plain 32-bit size check could be fooled.
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"15-byte BMHD", chunk("BMAP", cat({chunk("BMHD", Bytes(15)), chunk("DATA", data8)}))},
        {"no BMHD", chunk("BMAP", chunk("DATA", data8))},
        {"two BMHD", chunk("BMAP", cat({chunk("BMHD", bmhd(2, 8, 2, 8)),
                                        chunk("BMHD", bmhd(2, 8, 2, 8)), chunk("DATA", data8)}))},
        {"DATA short",
         chunk("BMAP", cat({chunk("BMHD", bmhd(2, 8, 2, 8)), chunk("DATA", Bytes(15))}))},
        {"row bytes lie",
         chunk("BMAP", cat({chunk("BMHD", bmhd(2, 8, 2, 4)), chunk("DATA", Bytes(8))}))},
        {"huge size", chunk("BMAP", cat({chunk("BMHD", bmhd(2, 0x7FFFFFFF, 0x7FFFFFFF, 8)),
                                         chunk("DATA", data8)}))},
        {"unknown type",
         chunk("BMAP", cat({chunk("BMHD", bmhd(42, 8, 2, 8)), chunk("DATA", data8)}))},
        {"compressed",
         chunk("BMAP", cat({chunk("BMHD", bmhd(2, 8, 2, 8, 1)), chunk("DATA", data8)}))},
        {"CMAP first", chunk("BMAP", cat({chunk("CMAP", Bytes(64)), chunk("BMHD", bmhd(0, 8, 2, 4)),
                                          chunk("DATA", data8)}))},
        {"CMAP in 8-bit", chunk("BMAP", cat({chunk("BMHD", bmhd(2, 8, 2, 8)),
                                             chunk("CMAP", Bytes(64)), chunk("DATA", data8)}))},
        {"4-bit DATA size",
         chunk("BMAP", cat({chunk("BMHD", bmhd(0, 8, 2, 4)), chunk("DATA", data8)}))},
        {"not a BMAP", chunk("MAPB", cat({chunk("BMHD", bmhd(2, 8, 2, 8)), chunk("DATA", data8)}))},
    };
    for (const Case& c : cases) {
        // All cases share one name, and bitmapLoad caches by name, so a refused load must also
        // leave no entry behind for the next case to hit.
        writeBytes(dir.file("bad.bmp"), c.file);
        EXPECT_EQ(loadBitmap("bad.bmp"), nullptr) << c.what;
    }
    // A container that claims more than the file holds.
    Bytes cut = chunk("BMAP", cat({chunk("BMHD", bmhd(2, 8, 2, 8)), chunk("DATA", data8)}));
    // The chunk sizes were written before the cut, so DATA still claims 16 bytes where 13 remain.
    cut.resize(cut.size() - 3);
    writeBytes(dir.file("cut.bmp"), cut);
    EXPECT_EQ(loadBitmap("cut.bmp"), nullptr);
    // And a sound one still loads.
    writeBytes(dir.file("good.bmp"),
               chunk("BMAP", cat({chunk("BMHD", bmhd(2, 8, 2, 8)), chunk("DATA", data8)})));
    Bitmap* good = loadBitmap("good.bmp");
    ASSERT_NE(good, nullptr);
    // Pixel (7, 1) is the last of the 16 DATA bytes, so the whole picture must have been read.
    EXPECT_EQ(pixel(good, 7, 1), 7u);
    bitmapUnload(good);
}
