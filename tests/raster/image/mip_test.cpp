// Mip maps: building from a bitmap, ".mip" round trips, second-form and old-style files,
// damaged headers, and vexd3d's colormap variants.
#include "image_test_util.h"

#include <limits>

using namespace imgtest;

#if defined(RASTER_VARIANT_D3D)
// Lets a test built for both variants state a result that differs between them, as the old-style
// layout test does.
constexpr bool kD3D = true;
#else
constexpr bool kD3D = false;
#endif

namespace {

// The header takes 1 + 4 + 4 + 4 + 1 + 4 = 18 bytes, which is why the damage cases try 17 and 19.
// The log2 sizes are signed here so that a test can store -1, which put32 writes as FF FF FF FF.
Bytes mphd(uint8_t type, int32_t lw, int32_t lh, uint32_t flat, uint8_t flags, int32_t levels) {
    Bytes b{type};
    put32(b, uint32_t(lw));
    put32(b, uint32_t(lh));
    put32(b, flat);
    b.push_back(flags);
    put32(b, uint32_t(levels));
    return b;
}

// Gives null when mipLoad refuses the file. OpenFile records a failure of its own if the file
// can't be opened, so a null expected by a test stands for refused contents, not for a missing
// file. The library file is closed on return, and the caller frees the mip.
Mip* loadMip(const std::string& name, bool keep = true) {
    OpenFile f(name);
    Mip* m = nullptr;
    return mipLoad(&m, f, keep) ? m : nullptr;
}

// The file is created before mipWrite runs, so a refused write still leaves a file behind. It is
// closed on return, so loadMip can open it next.
bool writeMip(const std::string& name, Mip* m) {
    OpenFile f(name, true);
    return mipWrite(f, m, nullptr, nullptr);
}

// Makes a grey ramp the current palette for as long as it lives. Entry i has red, green and blue
// all equal to i, so the average of some colours has the average of their indices as its own
// index: 100 and 200 give 150. The destructor takes the palette away again so that later tests
// don't inherit it.
struct Grey {
    Palette p{};
    Grey() {
        for (int i = 0; i < 256; ++i) p.entries[i] = uint32_t(i * 0x010101);
        paletteSetCurrent(&p, 0, 256);
    }
    ~Grey() { paletteSetCurrent(nullptr, 0, 256); }
};

} // namespace

TEST(MipCreate, SizesLevelsAndAverages) {
    Grey grey;
    Bitmap* b =
        makeBitmap(PIXEL_PAL8, 100, 60, [](int x, int) { return uint32_t(x & 1 ? 200 : 100); });
    ASSERT_TRUE(bitmapSetPalette(b, grey.p.entries, 0, 256)); // its own palette counts
    Mip* m;
    // Nine levels are asked for and four fit. The sides round up to powers of two, 100 to 128 and
    // 60 to 64, and the levels then run 128 x 64, 64 x 32, 32 x 16 and 16 x 8, stopping where the
    // shorter side is 8.
    ASSERT_TRUE(mipCreate(&m, b, 9, false));
    EXPECT_EQ(mipWidth(m), 128);
    EXPECT_EQ(mipHeight(m), 64);
    EXPECT_EQ(mipLogWidth(m), 7);
    EXPECT_EQ(mipLevels(m), 4); // 64 needs log2 6, less 2
    // The average covers the bitmap's own pixels. If the padding of index 0 counted too, it would
    // be 150 * 6000 / 8192, about 110.
    EXPECT_EQ(m->flatColour, 150u);
    const Bitmap& l0 = m->levels[0];
    EXPECT_EQ(pixel(&l0, 99, 59), 200u);
    EXPECT_EQ(pixel(&l0, 100, 0), 0u); // outside the bitmap: index 0
    EXPECT_EQ(pixel(&l0, 0, 60), 0u);
    const Bitmap& l1 = m->levels[1];
    EXPECT_EQ(l1.width, 64);
    // This pixel covers columns 98 and 99 and rows 58 and 59 of level 0, the last block that lies
    // wholly inside the bitmap. Pixel (50, 0) below covers columns 100 and 101, which are padding.
    EXPECT_EQ(pixel(&l1, 49, 29), 150u); // the average of a 2 x 2 block
    EXPECT_EQ(pixel(&l1, 50, 0), 0u);
    mipFree(m);

    // A count lower than what fits is taken as it is.
    ASSERT_TRUE(mipCreate(&m, b, 1, false));
    EXPECT_EQ(mipLevels(m), 1);
    mipFree(m);
    // A mask leaves out the 200s.
    uint32_t mask[8] = {};
    // The mask has one bit for each palette index, 32 to a word: index 100 is bit 4 of word 3.
    mask[100 / 32] = 1u << (100 % 32);
    ASSERT_TRUE(mipCreateFromSubset(&m, b, 2, false, mask));
    // Each 2 x 2 block holds two 100s and two 200s. With the 200s left out the average is 100
    // instead of 150, both for the flat colour and in level 1.
    EXPECT_EQ(m->flatColour, 100u);
    EXPECT_EQ(pixel(&m->levels[1], 3, 3), 100u);
    mipFree(m);
    bitmapFree(b);

    // The shorter side is 4, log2 2, and 2 less 2 leaves no level. Nothing is freed through m
    // afterwards because the call fails.
    Bitmap* tiny = makeBitmap(PIXEL_PAL8, 4, 40, [](int, int) { return 1u; });
    EXPECT_FALSE(mipCreate(&m, tiny, 4, false)); // no level would be 8 pixels wide
    bitmapFree(tiny);
}

TEST(MipCreate, FourBitLevelsHoldColormapEntries) {
    Grey grey;
    Colormap cm{};
    // Entry n stands for palette index n * 16, so an entry number and the palette index behind it
    // can't be confused in the checks below, except for 0.
    for (int n = 0; n < 16; ++n) colormapSetEntry(&cm, n, uint32_t(n * 16));
    // Entries 2 and 6 are greys 32 and 96. Their average is 64, which is entry 4: the level stores
    // the 4, the flat colour the 64.
    Bitmap* b = makeBitmap(PIXEL_CMAP4, 16, 16, [](int x, int) { return uint32_t(x & 1 ? 6 : 2); });
    ASSERT_TRUE(bitmapSetColormap(b, &cm));
    Mip* m;
    ASSERT_TRUE(mipCreate(&m, b, 2, true));
    ASSERT_NE(m->colormap, nullptr);
    EXPECT_EQ(colormapGetEntry(m->colormap, 3), 48u);
    EXPECT_EQ(pixel(&m->levels[1], 0, 0), 4u); // the entry of the average colour
    EXPECT_EQ(m->flatColour, 64u);             // a palette index
    mipFree(m);
    bitmapFree(b);
}

TEST(MipCreate, SixteenBitLevelsHoldTheAverageColour) {
    Grey grey; // a palette current, which a 16-bit level must not be averaged into
    // Bit 15 is the alpha bit of a 1-5-5-5 pixel. It is set in both colours, so the average has to
    // keep it.
    const uint32_t red = 0x7C00 | 0x8000, blue = 0x001F | 0x8000;
    Bitmap* b = makeBitmap(PIXEL_1555, 16, 16, [&](int x, int) { return x & 1 ? red : blue; });
    Mip* m;
    ASSERT_TRUE(mipCreate(&m, b, 2, false));
    const uint32_t v = pixel(&m->levels[1], 3, 3);
    EXPECT_EQ(colorR(b, v), colorB(b, v)) << "half red, half blue";
    // Half of a full 5-bit channel lies between 15 and 16, which are about 123 and 132 on a scale
    // of 255. The bounds accept rounding either way.
    EXPECT_GT(colorR(b, v), 120);
    EXPECT_LT(colorR(b, v), 136);
    EXPECT_EQ(colorG(b, v), 0);
    EXPECT_EQ(v & 0x8000, 0x8000u) << "opaque";
    mipFree(m);
    bitmapFree(b);
}

TEST(MipFile, RoundTripsEightFourAndSixteenBit) {
    ScratchDir dir;
    Grey grey;
    struct Case {
        PixelType type;
        bool colormap;
    } cases[] = {{PIXEL_PAL8, false}, {PIXEL_CMAP4_KEY, true}, {PIXEL_565, false}};
    for (const Case& c : cases) {
        // Colormap entries must stay below 16, hence the mask. The 16-bit values reach 31 * 8 + 31
        // = 279, so the high byte of a pixel is exercised as well as the low one.
        Bitmap* b = makeBitmap(c.type, 32, 32, [&](int x, int y) {
            return c.type <= PIXEL_CMAP4_KEY ? uint32_t((x + y) & 15) : uint32_t(x * 8 + y);
        });
        if (c.colormap) {
            Colormap cm{};
            for (int n = 0; n < 16; ++n) colormapSetEntry(&cm, n, uint32_t(30 + n));
            ASSERT_TRUE(bitmapSetColormap(b, &cm));
        }
        Mip* m;
        // A side of 32 has log2 5, and less 2 that is 3 levels: 32, 16 and 8 pixels wide.
        ASSERT_TRUE(mipCreate(&m, b, 3, true)) << int(c.type);
        // Replaces the flat colour that mipCreate worked out, so the 77 read back shows that the
        // stored value is used and not a fresh average.
        mipSetColor(m, 77);
        ASSERT_TRUE(writeMip("t.mip", m)) << int(c.type);
        Mip* back = loadMip("t.mip");
        ASSERT_NE(back, nullptr) << int(c.type);
        EXPECT_EQ(mipLevels(back), 3);
        EXPECT_EQ(back->flatColour, 77u);
        for (int i = 0; i < 3; ++i) {
            // The levels are compared with those of the mip that was written, so this checks
            // storage and not how the averages are made.
            const Bitmap &a = m->levels[i], &r = back->levels[i];
            ASSERT_EQ(r.pixelType, c.type);
            ASSERT_EQ(r.width, a.width);
            for (int y = 0; y < a.height; ++y)
                for (int x = 0; x < a.width; ++x)
                    ASSERT_EQ(pixel(&r, x, y), pixel(&a, x, y)) << int(c.type) << " level " << i;
        }
        if (c.colormap) {
            ASSERT_NE(back->colormap, nullptr);
            EXPECT_EQ(colormapGetEntry(back->colormap, 15), 45u);
        }
        mipFree(back);
        mipFree(m);
        bitmapFree(b);
    }
}

// Mips made from bitmaps can be written here. After loading with keep false, the 8-bit one refuses
// to be written while the 4-bit one still can be.
TEST(MipFile, KeepFlagGovernsWriting) {
    ScratchDir dir;
    Bitmap* b8 = makeBitmap(PIXEL_PAL8, 16, 16, [](int, int) { return 3u; });
    Bitmap* b4 = makeBitmap(PIXEL_CMAP4, 16, 16, [](int, int) { return 3u; });
    Mip *m8, *m4;
    ASSERT_TRUE(mipCreate(&m8, b8, 2, false));
    ASSERT_TRUE(mipCreate(&m4, b4, 2, false));
    ASSERT_TRUE(writeMip("8.mip", m8));
    ASSERT_TRUE(writeMip("4.mip", m4));
    Mip* l8 = loadMip("8.mip", false);
    Mip* l4 = loadMip("4.mip", false);
    ASSERT_NE(l8, nullptr);
    ASSERT_NE(l4, nullptr);
    EXPECT_FALSE(writeMip("x.mip", l8));
    EXPECT_TRUE(writeMip("y.mip", l4)); // 4-bit mips always keep their pixels
    for (Mip* m : {m8, m4, l8, l4}) mipFree(m);
    bitmapFree(b8);
    bitmapFree(b4);
}

TEST(MipFile, SecondFormTypesAndDamage) {
    ScratchDir dir;
    // Builds one level as a BMAP chunk around a BMHD and a DATA chunk whose bytes are all 9. Rows
    // are padded to a multiple of 4 bytes: a 16-bit row of 8 pixels takes 16, an 8-bit row of 4
    // pixels takes 4.
    auto level = [](uint8_t type, int w, int h, int bpp) {
        int stride = bpp == 16 ? (2 * w + 3) & ~3 : (w + 3) & ~3;
        Bytes hd{type};
        put32(hd, uint32_t(w));
        put32(hd, uint32_t(h));
        put32(hd, uint32_t(stride));
        hd.push_back(0);
        return chunk("BMAP", cat({chunk("BMHD", hd), chunk("DATA", Bytes(size_t(stride * h), 9))}));
    };
    // Second form, code 3: read as 5-6-5.
    writeBytes(dir.file("kmx.mip"),
               chunk(" MIP", cat({chunk("MPHD", mphd(3, 3, 3, 5, 0, 1)), level(4, 8, 8, 16)})));
    Mip* m = loadMip("kmx.mip");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->levels[0].pixelType, PIXEL_565);
    // Two data bytes of 9 make one 16-bit pixel.
    EXPECT_EQ(pixel(&m->levels[0], 7, 7), 0x0909u);
    mipFree(m);
    // Each case is named for its damage, and the name is printed if the file is accepted. In
    // "levels past 1x1" the header asks for three levels of an 8 x 2 map, whose second level, 4 x
    // 1, is already one pixel high. "more BMAPs" has two levels where the header counts one, and
    // "level size" a 4 x 4 level under an 8 x 8 header.
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"code 2", chunk(" MIP", cat({chunk("MPHD", mphd(2, 3, 3, 5, 0, 1)), level(2, 8, 8, 8)}))},
        {"17-byte MPHD", chunk("MIP ", cat({chunk("MPHD", Bytes(17)), level(2, 8, 8, 8)}))},
        {"19-byte MPHD", chunk("MIP ", cat({chunk("MPHD", cat({mphd(2, 3, 3, 5, 0, 1), {0}})),
                                            level(2, 8, 8, 8)}))},
        {"log2 31", chunk("MIP ", chunk("MPHD", mphd(2, 31, 3, 5, 0, 1)))},
        {"log2 -1", chunk("MIP ", chunk("MPHD", mphd(2, -1, 3, 5, 0, 1)))},
        {"levels past 1x1", chunk("MIP ", chunk("MPHD", mphd(2, 3, 1, 5, 0, 3)))},
        {"more BMAPs", chunk("MIP ", cat({chunk("MPHD", mphd(2, 3, 3, 5, 0, 1)), level(2, 8, 8, 8),
                                          level(2, 4, 4, 8)}))},
        {"BMAP first",
         chunk("MIP ", cat({level(2, 8, 8, 8), chunk("MPHD", mphd(2, 3, 3, 5, 0, 1))}))},
        {"level size",
         chunk("MIP ", cat({chunk("MPHD", mphd(2, 3, 3, 5, 0, 1)), level(2, 4, 4, 8)}))},
        {"no MPHD", chunk("MIP ", level(2, 8, 8, 8))},
    };
    for (const Case& c : cases) {
        writeBytes(dir.file("bad.mip"), c.file);
        EXPECT_EQ(loadMip("bad.mip"), nullptr) << c.what;
    }
}

TEST(MipFile, OldStyleLayoutReadOnlyByGlide) {
    ScratchDir dir;
    // 8 x 4, two levels: 32 + 8 bytes of pixels after the header and level table.
    auto oldStyle = [](uint32_t extra, uint32_t secondOffset) {
        Bytes body;
        for (uint32_t w : {0u, 8u, 4u, 2u, 9u}) put32(body, w);
        // Offsets count from the start of the body, after the size word: 20 bytes of header and
        // two table entries of 12 bytes put the first pixels at 44. The second level then belongs
        // at 44 + 32 = 76.
        const uint32_t first = 20 + 24;
        for (uint32_t off : {first, secondOffset}) {
            put32(body, 0);
            put32(body, 0);
            put32(body, off);
        }
        // Level 0 counts up from 0 and level 1 from 100, so a pixel's value tells its place: (7,
        // 3) is 3 * 8 + 7 = 31, and (3, 1) of the 4 x 2 level is 100 + 4 + 3 = 107.
        for (int i = 0; i < 32; ++i) body.push_back(uint8_t(i));
        for (int i = 0; i < 8; ++i) body.push_back(uint8_t(100 + i));
        body.resize(body.size() + extra);
        Bytes file;
        // The size word counts the body with its extra bytes, but not itself.
        put32(file, uint32_t(body.size()));
        return cat({file, body});
    };
    writeBytes(dir.file("old.mip"), oldStyle(0, 20 + 24 + 32));
    Mip* m = loadMip("old.mip");
    EXPECT_EQ(m != nullptr, !kD3D);
    if (m) {
        EXPECT_EQ(mipLevels(m), 2);
        EXPECT_EQ(m->flatColour, 9u);
        EXPECT_EQ(pixel(&m->levels[0], 7, 3), 31u);
        EXPECT_EQ(pixel(&m->levels[1], 3, 1), 107u);
        mipFree(m);
    }
    // Too many bytes for the header, and a level offset past the bytes read.
    writeBytes(dir.file("big.mip"), oldStyle(4117 - 20 + 1, 20 + 24 + 32));
    EXPECT_EQ(loadMip("big.mip"), nullptr);
    // The second level would start at 80 and end at 88, while the body has 84 bytes. The vexd3d
    // build refuses even the good old-style file, so this case and the one before tell more in the
    // other build.
    writeBytes(dir.file("far.mip"), oldStyle(0, 20 + 24 + 36));
    EXPECT_EQ(loadMip("far.mip"), nullptr);
}

#if defined(RASTER_VARIANT_D3D)
TEST(MipCurrent, OneVariantPerColormap) {
    Bitmap* b = makeBitmap(PIXEL_CMAP4, 16, 16, [](int x, int) { return uint32_t(x & 15); });
    Mip* m;
    ASSERT_TRUE(mipCreate(&m, b, 1, false));
    Colormap red{}, blue{};
    // The colormap is set before mipSetCurrent, which picks the variant to draw, so each change of
    // colormap is followed by another mipSetCurrent.
    colormapSetCurrent(&red);
    mipSetCurrent(m);
    Mip* first = imageDrawMip();
    EXPECT_NE(first, m);
    EXPECT_EQ(first->colormap, &red);
    EXPECT_EQ(first->levels[0].pixels, m->levels[0].pixels); // shared
    colormapSetCurrent(&blue);
    mipSetCurrent(m);
    EXPECT_EQ(imageDrawMip()->colormap, &blue);
    colormapSetCurrent(&red);
    mipSetCurrent(m);
    // Going back to red finds the variant made the first time instead of making another.
    EXPECT_EQ(imageDrawMip(), first);
    // The current mip is the one the caller set. The variant shows through imageDrawMip alone.
    EXPECT_EQ(mipGetCurrent(), m);
    mipFree(m); // frees the variants too; the sanitizer checks
    EXPECT_EQ(mipGetCurrent(), nullptr);
    // The current colormap is a local of this test, so it must be unset before the test returns.
    colormapSetCurrent(nullptr);
    bitmapFree(b);
}

// A polygon vertex's texture coordinates move by one texel of the current texture's level 0.
TEST(MipCurrent, VertexMovesByOneTexel) {
    struct Case {
        int32_t log2W, log2H;
        float du, dv;
    };
    // The smallest normal float is 2^-126 and the smallest of all is 2^-149. The expected move is
    // 1 / 2^log2, so a log2 of 125 gives twice the first, 149 gives exactly the second, and 200
    // underflows to 0.
    const float least = std::numeric_limits<float>::min(),
                tiny = std::numeric_limits<float>::denorm_min();
    const Case cases[] = {{0, 0, 1.0f, 1.0f},
                          {8, 1, 1.0f / 256, 0.5f},
                          {3, 11, 0.125f, 1.0f / 2048},
                          {126, 125, least, 2 * least},
                          {149, 200, tiny, 0.0f}};
    for (const Case& c : cases) {
        // Just the two log2 sizes are filled in. The mip has no levels or pixels, which lets sizes
        // be tried that no real texture could have.
        Mip m{};
        m.log2Width = c.log2W;
        m.log2Height = c.log2H;
        mipSetCurrent(&m);
        // The texture coordinates start at 0, so what comes out is the move alone. Powers of two
        // are exact in a float, hence the comparison without a tolerance.
        const PolyVertex in{0, 0, 65536, 0, 0, 0, 0};
        ImageVertex out{};
        imagePolyVertex(&in, 0, 0, 0, &out);
        EXPECT_EQ(out.u, c.du) << c.log2W;
        EXPECT_EQ(out.v, c.dv) << c.log2H;
    }
    mipSetCurrent(nullptr);
    // 3 << 16 is 3.0 in 16.16 fixed point. With no current mip there is no texel size to move by,
    // so it comes out as exactly 3.
    const PolyVertex in{0, 0, 65536, 3 << 16, 0, 0, 0};
    ImageVertex out{};
    imagePolyVertex(&in, 0, 0, 0, &out);
    EXPECT_EQ(out.u, 3.0f); // no texture: where the game put it
}
#endif
