// The texture cache: every source pixel type through the formats the device offers on either
// display layout, the conversion palette, the 500 slots, the release of all and the reload on
// next use, the card's size limit, and the dropping of mip levels when video memory runs out.
#include "d3d_fixture.h"

#include <functional>

namespace d3dtest {
namespace {

using Bytes = std::vector<uint8_t>;

// Appends the value low byte first whatever the host's byte order; 256 becomes 00 01 00 00.
void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// Lays out a four-character id, a zero word, the payload's length and the payload. The length
// leaves out the 12 header bytes. The id is read as exactly four bytes, so a shorter name has to
// be padded, as "MIP " is.
Bytes chunk(const char* id, const Bytes& data) {
    Bytes b(id, id + 4);
    put32(b, 0);
    put32(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// A one-level mip file of a 16-bit or 32-bit type, texels from value(x, y).
Mip* loadMip(const std::string& dir, PixelType type, int size,
             const std::function<uint32_t(int, int)>& value) {
    // Relies on the order of the PixelType values: from PIXEL_888 on, a texel is written as four
    // bytes, below it as two. An 8-bit or 4-bit type would get the wrong size here.
    const int bpp = type >= PIXEL_888 ? 4 : 2, stride = size * bpp;
    int log2 = 0;
    while ((1 << log2) < size) ++log2;
    // The braces make a one-element list holding the type byte; parentheses would make a vector of
    // that length. The fields follow without padding, so this header is 18 bytes and the bitmap's
    // 14.
    Bytes mphd{type};
    put32(mphd, uint32_t(log2));
    put32(mphd, uint32_t(log2));
    put32(mphd, 0);
    mphd.push_back(0);
    put32(mphd, 1);
    Bytes bmhd{type};
    put32(bmhd, uint32_t(size));
    put32(bmhd, uint32_t(size));
    put32(bmhd, uint32_t(stride));
    bmhd.push_back(0);
    Bytes data;
    // Rows run from the top with no padding between them, which is what the stride of size * bpp
    // in the header promises. Each texel goes low byte first, like the header words.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            for (int i = 0; i < bpp; ++i) data.push_back(uint8_t(value(x, y) >> (8 * i)));
    Bytes mphdChunk = chunk("MPHD", mphd);
    Bytes level = chunk("BMAP", [&] {
        Bytes b = chunk("BMHD", bmhd);
        Bytes d = chunk("DATA", data);
        b.insert(b.end(), d.begin(), d.end());
        return b;
    }());
    // The MPHD chunk's length was fixed when it was built, so the level appended here lies beside
    // it and not inside it. Both then become the payload of the outer "MIP " chunk.
    mphdChunk.insert(mphdChunk.end(), level.begin(), level.end());
    const Bytes file = chunk("MIP ", mphdChunk);
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the library opens it below.
    std::ofstream(dir + "/t.mip", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    file_tag* f = nullptr;
    Mip* m = nullptr;
    EXPECT_TRUE(libfileChDir(dir.c_str()));
    EXPECT_TRUE(libfileOpenRead(&f, "t.mip"));
    // EXPECT is used because the fatal ASSERT macros need a function that returns void. The caller
    // checks the returned pointer instead.
    EXPECT_TRUE(mipLoad(&m, f, true));
    libfileClose(f);
    return m;
}

// The tolerance of 8 is one step of a 5-bit channel: a full channel read back as 0xF8 still passes
// for 0xFF.
void expectNear(Rgb got, uint32_t want, const std::string& what) {
    EXPECT_NEAR(got.r, int(want >> 16 & 255), 8) << what;
    EXPECT_NEAR(got.g, int(want >> 8 & 255), 8) << what;
    EXPECT_NEAR(got.b, int(want & 255), 8) << what;
}

// Searches from the newest event back and returns null if no texture load was recorded. The
// pointer leads into the recorder's own list, so read it before recording goes on.
const DdEvent* lastLoad() {
    const auto& all = ddRecorded();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->kind == DdEventKind::TextureLoad) return &*it;
    return nullptr;
}

// The search resumes one character after each hit, so overlapping matches count too.
int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Every source type drawn as a copy over grey: the left half's texel, and the right half's,
// which is transparent in the types that have transparency.
TEST_F(D3dTest, EverySourceTypeDrawsThroughTheFormatsOfEitherDisplay) {
    const uint32_t kGrey = 0x808080;
    struct Case {
        const char* what;
        PixelType type;
        // Raw texels in the type's own encoding: an index for the 4-bit and 8-bit types, packed
        // channels for the others. The show fields are the 8-8-8 colours expected on the screen.
        uint32_t left, right;
        uint32_t showLeft, showRight;
    };
    // Where the right texel of a packed type is transparent, its colour bits are not grey: 0x0FFF
    // in 4-4-4-4 is white with alpha 0. A format conversion that lost the alpha would therefore
    // show.
    const Case cases[] = {
        {"4-bit", PIXEL_CMAP4, 1, 0, 0xFF0000, 0x000000},
        {"4-bit keyed", PIXEL_CMAP4_KEY, 2, 0, 0x00FF00, kGrey},
        {"8-bit", PIXEL_PAL8, GREEN, BLACK, 0x00FF00, 0x000000},
        {"8-bit keyed", PIXEL_PAL8_KEY, BLUE, 0, 0x0000FF, kGrey},
        {"5-6-5", PIXEL_565, 0x07E0, 0xF800, 0x00FF00, 0xFF0000},
        // In textures bit 15 of 1-5-5-5 is alpha: set is opaque.
        {"1-5-5-5", PIXEL_1555, 0x801F, 0x001F, 0x0000FF, kGrey},
        {"4-4-4-4", PIXEL_4444, 0xF0F0, 0x0FFF, 0x00FF00, kGrey},
        {"8-8-8-8", PIXEL_8888, 0xFFFF0000u, 0x00FFFFFFu, 0xFF0000, kGrey},
    };
    Colormap* cm = nullptr;
    ASSERT_TRUE(colormapAlloc(&cm));
    // Maps 4-bit values 0 to 5 to the same palette index and the rest to 5, so texels 1 and 2 of
    // the first two cases come out red and green.
    for (int n = 0; n < 16; ++n) colormapSetEntry(cm, n, uint32_t(n < 6 ? n : 5));
    for (bool layout555 : {false, true})
        for (bool with4444 : {true, false}) {
            DdDriverSpec s = ddDefaultDriver();
            s.display555 = layout555;
            if (!with4444)
                for (auto it = s.textureFormats.begin(); it != s.textureFormats.end(); ++it)
                    if (it->format.alphaMask == 0xF000) {
                        // Erasing invalidates the iterator, so the loop has to stop right after
                        // it.
                        s.textureFormats.erase(it);
                        break;
                    }
            // The driver has to be in place before begin() starts the library, and rasterEnd()
            // closes each round so that the next start finds the new one.
            ddConfigure({s});
            begin(3);
            colormapSetCurrent(cm);
            for (const Case& c : cases) {
                const std::string what = std::string(c.what) + (layout555 ? " on 5-5-5" : "") +
                                         (with4444 ? "" : " without 4-4-4-4");
                Mip* m = nullptr;
                if (c.type <= PIXEL_1555) {
                    Bitmap* b = makeBitmap(c.type, 32, 32,
                                           [&](int x, int) { return x < 16 ? c.left : c.right; });
                    ASSERT_TRUE(mipCreate(&m, b, 1, false)) << what;
                    // The picture is freed before the mip is first drawn, so the mip has to hold
                    // its own texels.
                    bitmapFree(b);
                } else {
                    m = loadMip(home_, c.type, 32,
                                [&](int x, int) { return x < 16 ? c.left : c.right; });
                }
                ASSERT_NE(m, nullptr) << what;
                fillRect(back_, GREY, 0, 0, 200, 200);
                mipSetCurrent(m);
                // The 32 texels spread over 128 pixels, four each, which puts the seam at pixel
                // 64. The samples at 20 and 108 fall in texels 5 and 27, well away from it.
                texturedSquare(back_, 4, 0, 0, 128);
                expectNear(rgbAt(back_, 20, 64), c.showLeft, what + ", left");
                expectNear(rgbAt(back_, 108, 64), c.showRight, what + ", right");
                mipSetCurrent(nullptr);
                mipFree(m);
            }
            colormapSetCurrent(nullptr);
            rasterEnd();
        }
    colormapFree(cm);
}

TEST_F(D3dTest, TexturesTakeTheirColoursFromTheConversionPalette) {
    begin(3);
    useSunnyConversion();
    Bitmap* picture = makeBitmap(PIXEL_PAL8, 8, 8, [](int, int) { return 6; });
    Mip* m = nullptr;
    ASSERT_TRUE(mipCreate(&m, picture, 1, false));
    mipSetCurrent(m);
    texturedSquare(back_, 4, 0, 0, 32);
    expectNear(rgbAt(back_, 16, 16), 0x00FF00, "entry 6 of the conversion palette");
    mipSetCurrent(nullptr);
    mipFree(m);
    bitmapFree(picture);
    // A file that is no picture is refused.
    std::ofstream(home_ + "/junk.pcx") << "junk";
    file_tag* f = nullptr;
    ASSERT_TRUE(libfileOpenRead(&f, "junk.pcx"));
    EXPECT_FALSE(bitmapSetConversionPalette(f));
    libfileClose(f);
    // The message names hcopy.pcx although the file handed over was junk.pcx.
    EXPECT_TRUE(logged("D3D: couldn't read hcopy.pcx"));
}

TEST_F(D3dTest, FiveHundredSlotsAreReleasedTogetherAndReloadOnNextUse) {
    begin(3);
    Bitmap* b = makeBitmap(PIXEL_PAL8, 8, 8, [](int, int) { return RED; });
    std::vector<Mip*> mips;
    for (;;) {
        Mip* m = nullptr;
        if (!mipCreate(&m, b, 1, false)) break;
        ASSERT_EQ(m->state, 0);
        mips.push_back(m);
        // Also bounds the loop: if the library never refused, the test would stop at the 501st
        // mip.
        ASSERT_LE(mips.size(), 500u);
    }
    EXPECT_EQ(mips.size(), 500u);
    EXPECT_TRUE(logged("D3D: All 500 texture slots are taken"));
    // With the slot after the last used one taken, a new mip gets the lowest free slot.
    const int32_t last = mips.back()->slot;
    // The modulo keeps the slot within 0 to 499: a last slot of 499 gives 502 % 500 = 2. Being
    // three further on, it is not the slot right after the last one.
    const int32_t freed = (last + 3) % 500;
    for (auto it = mips.begin(); it != mips.end(); ++it)
        if ((*it)->slot == freed) {
            mipFree(*it);
            mips.erase(it);
            break;
        }
    Mip* again = nullptr;
    ASSERT_TRUE(mipCreate(&again, b, 1, false));
    EXPECT_EQ(again->slot, freed);
    mips.push_back(again);

    // Released all at once; each comes back when a polygon uses it.
    const uint32_t handle = again->textureHandle;
    screenReset();
    for (Mip* m : mips) {
        EXPECT_EQ(m->state, 4);
        EXPECT_EQ(m->textureHandle, 0u);
    }
    // Two buffers of 800 x 600 at two bytes a pixel take 1,920,000 bytes. The 64 spare bytes are
    // too few for even one 8 x 8 texture to have stayed behind unnoticed.
    EXPECT_LT(ddVideoMemoryUsed(), 800u * 600u * 2u * 2u + 64u);
    mipSetCurrent(again);
    texturedSquare(back_, 4, 0, 0, 16);
    EXPECT_EQ(again->state, 0);
    EXPECT_NE(again->textureHandle, handle);
    EXPECT_EQ(readPixel(back_, 8, 8), uint32_t(RED));
    // Drawing reloads just the mip in use; the others stay off the card.
    EXPECT_EQ(mips.front()->state, 4);
    mipSetCurrent(nullptr);
    for (Mip* m : mips) mipFree(m);
    bitmapFree(b);
}

TEST_F(D3dTest, OutOfVideoMemoryDropsTheLargestLevelsUpToFour) {
    const size_t frames = 800u * 600u * 2u * 2u;
    DdDriverSpec s = ddDefaultDriver();
    // Five levels from 256 down to 16 hold 87,296 texels, or 174,592 bytes at two each, more than
    // the 102,400 left beside the frame buffers. Without the 256 level they need 43,520 and fit.
    s.videoMemory = frames + 100 * 1024;
    ddConfigure({s});
    begin(3);
    Bitmap* b = makeBitmap(PIXEL_PAL8, 256, 256, [](int x, int) { return x < 128 ? RED : BLUE; });
    Mip* m = nullptr;
    ddRecord(true);
    ASSERT_TRUE(mipCreate(&m, b, 5, false)); // 170 kb: kept in system memory for now
    EXPECT_EQ(m->state, 4);
    EXPECT_TRUE(
        logged("D3D: Out of video memory (0kb cache, 0kb total). Now dropping 1 mip levels"));
    mipSetCurrent(m);
    texturedSquare(back_, 4, 0, 0, 64);
    ASSERT_NE(lastLoad(), nullptr);
    EXPECT_EQ(lastLoad()->width, 128); // from the second level
    EXPECT_EQ(lastLoad()->count, 4);
    EXPECT_EQ(m->state, 0);
    EXPECT_EQ(readPixel(back_, 10, 32), uint32_t(RED));
    EXPECT_EQ(readPixel(back_, 54, 32), uint32_t(BLUE));

    // A presentation keeps the drop; a reset forgets it, and the full texture is tried again.
    screenReset();
    texturedSquare(back_, 4, 0, 0, 64);
    // The log runs on through the whole test: one message came from mipCreate, the second from
    // this draw, which began again at full size.
    EXPECT_EQ(countOf(log(), "Now dropping 1 mip levels"), 2);
    EXPECT_EQ(lastLoad()->width, 128);
    mipSetCurrent(nullptr);
    mipFree(m);
    rasterEnd();

    // With no room at all the count stops at four.
    s.videoMemory = frames + 100;
    ddConfigure({s});
    begin(3);
    ASSERT_TRUE(mipCreate(&m, b, 5, false));
    mipSetCurrent(m);
    texturedSquare(back_, 4, 0, 0, 64); // two more attempts
    texturedSquare(back_, 4, 0, 0, 64); // two more
    // The attempts count up 1 in mipCreate, 2 and 3 in the first square, then 4 and 4 again in the
    // second, hence two messages with 4. Even the last level, 16 x 16 at two bytes, needs 512
    // bytes and only 100 are free.
    EXPECT_EQ(countOf(log(), "Now dropping 4 mip levels"), 2);
    EXPECT_EQ(countOf(log(), "Now dropping 5"), 0);
    EXPECT_TRUE(logged("D3D: Unable To Copy Mip to Reserve Texture in PolyBegin"));
    mipSetCurrent(nullptr);
    mipFree(m);
    rasterEnd();

    // A card with a smaller largest texture takes the first level that fits.
    s = ddDefaultDriver();
    // Only the width limit is lowered. Memory is ample, so the mip is on the card as soon as it is
    // created, with no drop logged on the way.
    s.devices[0].maxTextureWidth = 128;
    ddConfigure({s});
    begin(3);
    ddRecord(true);
    ASSERT_TRUE(mipCreate(&m, b, 5, false));
    EXPECT_EQ(m->state, 0);
    EXPECT_EQ(lastLoad()->width, 128);
    mipFree(m);
    bitmapFree(b);
}

TEST_F(D3dTest, ACardWithOnlyPalettizedFormatsGetsPalettizedTextures) {
    DdDriverSpec s = ddDefaultDriver();
    DdSurfaceDesc pal8;
    pal8.flags = DD_SD_CAPS | DD_SD_PIXELFORMAT;
    pal8.caps = DD_SCAPS_TEXTURE;
    pal8.format = {DD_PF_PALETTEINDEXED8 | DD_PF_RGB, 8};
    // Replaces the whole default list, so no 16-bit format is left to fall back on.
    s.textureFormats = {pal8};
    ddConfigure({s});
    begin(3);
    Bitmap* b = makeBitmap(PIXEL_PAL8, 16, 16, [](int x, int) { return x < 8 ? GREEN : BLUE; });
    Mip* m = nullptr;
    ASSERT_TRUE(mipCreate(&m, b, 1, false));
    EXPECT_EQ(m->kind & 1, 1); // palettized
    mipSetCurrent(m);
    texturedSquare(back_, 4, 0, 0, 64);
    EXPECT_EQ(readPixel(back_, 10, 32), uint32_t(GREEN));
    EXPECT_EQ(readPixel(back_, 54, 32), uint32_t(BLUE));
    mipSetCurrent(nullptr);
    mipFree(m);
    // 4-bit pictures have no format on this card.
    Bitmap* b4 = makeBitmap(PIXEL_CMAP4, 16, 16, [](int, int) { return 1; });
    // A missing format makes the creation itself fail, unlike a lack of video memory, where
    // mipCreate succeeds and the load is tried again on drawing.
    EXPECT_FALSE(mipCreate(&m, b4, 1, false));
    EXPECT_TRUE(logged("D3D: No texture format for mip pixel type 0"));
    bitmapFree(b4);
    bitmapFree(b);
}

TEST_F(D3dTest, TexturesOverTheLargestSideKeepTheirFirst256) {
    begin(3);
    Bitmap* b = makeBitmap(PIXEL_PAL8, 512, 512, [](int x, int) { return x < 256 ? RED : BLUE; });
    Mip* m = nullptr;
    ASSERT_TRUE(mipCreate(&m, b, 1, false));
    EXPECT_EQ(mipWidth(m), 256);
    EXPECT_EQ(mipLogWidth(m), 8);
    mipSetCurrent(m);
    texturedSquare(back_, 4, 0, 0, 64);
    // Pixel 60 of 64 falls on texel 240, red in the kept part. Had the picture been shrunk instead
    // of cut, it would fall on texel 480 of the source, which is blue.
    EXPECT_EQ(readPixel(back_, 60, 32), uint32_t(RED));
    mipSetCurrent(nullptr);
    mipFree(m);
    bitmapFree(b);
}

TEST_F(D3dTest, FourBitTexturesAreDrawnThroughTheColormapCurrentWhenChosen) {
    begin(3);
    Bitmap* b = makeBitmap(PIXEL_CMAP4_KEY, 16, 16, [](int, int) { return 1; });
    Mip* m = nullptr;
    ASSERT_TRUE(mipCreate(&m, b, 1, false));
    Colormap *reds = nullptr, *blues = nullptr;
    ASSERT_TRUE(colormapAlloc(&reds));
    ASSERT_TRUE(colormapAlloc(&blues));
    colormapSetEntry(reds, 1, RED);
    colormapSetEntry(blues, 1, BLUE);
    ddRecord(true);
    uint32_t handles[3];
    Colormap* order[3] = {reds, blues, reds};
    for (int i = 0; i < 3; ++i) {
        // The colormap has to be current before mipSetCurrent, since choosing the mip is what ties
        // the two together.
        colormapSetCurrent(order[i]);
        mipSetCurrent(m);
        texturedSquare(back_, 4, 0, 0, 32);
        EXPECT_EQ(readPixel(back_, 16, 16), uint32_t(i == 1 ? BLUE : RED)) << i;
        // Takes the texture handle in force at the latest draw, which tells whether the mip was
        // drawn from the same texture or another.
        handles[i] = events(DdEventKind::DrawPrimitive).back().states[int(D3dState::TextureHandle)];
    }
    EXPECT_NE(handles[0], handles[1]);
    EXPECT_EQ(handles[0], handles[2]); // the first variant again
    mipSetCurrent(nullptr);
    colormapSetCurrent(nullptr);
    mipFree(m);
    colormapFree(reds);
    colormapFree(blues);
    bitmapFree(b);
}

} // namespace
} // namespace d3dtest
