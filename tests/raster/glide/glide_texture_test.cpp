// Texture memory: where the ring places textures (exact addresses) on small memories, the 2 MB
// and unit boundaries, the wrap that drops everything and the levels dropped after laps, the
// 1000-slot table, the texel layouts of every format, clamping, and what sends every texture
// down again.
#include "glide_fixture.h"

#include <functional>

namespace gltest {
namespace {

// A 8-bit mip of w x h with `levels` levels (the first of them w x h).
Mip* mip8(int w, int h, int levels = 1, bool keyed = false) {
    return makeMip(keyed ? PIXEL_PAL8_KEY : PIXEL_PAL8, w, h, levels,
                   [](int x, int y) { return uint32_t(1 + (x + y) % 5); });
}

Mip* mip16(int w, int h) {
    return makeMip(PIXEL_565, w, h, 1, [](int x, int) { return uint32_t(x * 33); });
}

// Selects a mip; the address of its download, -1 when none happened.
int64_t placed(Mip* m, Download* out = nullptr) {
    fxRecord(true);
    mipSetCurrent(m);
    const std::vector<Download> d = downloads();
    if (d.empty()) return -1;
    if (out) *out = d.back();
    return d.back().address;
}

TEST_F(GlideTest, TheRingPlacesTexturesOneAfterAnotherAndDropsEverythingWhenItWraps) {
    fxConfigure({board(4, 1, 64)}); // one unit of 64 KB
    begin();
    Mip* a = mip8(64, 64);    // 4096 bytes
    Mip* b = mip8(64, 64, 4); // 4096 + 1024 + 256 + 64 = 5440
    Mip* c[4] = {mip8(128, 128), mip8(128, 128), mip8(128, 128), mip8(128, 128)}; // 16384 each
    EXPECT_EQ(placed(a), 0);
    Download d;
    EXPECT_EQ(placed(b, &d), 0x1000);
    EXPECT_EQ(d.size, 5440u);
    EXPECT_EQ(placed(c[0]), 0x1000 + 5440);
    EXPECT_EQ(placed(c[1]), 0x1000 + 5440 + 0x4000);
    EXPECT_EQ(placed(c[2]), 0x1000 + 5440 + 0x8000);
    // A resident texture is not sent again.
    EXPECT_EQ(placed(a), -1);
    EXPECT_EQ(mipGetCurrent(), a);
    // The fourth does not fit: everything is dropped and it goes to the bottom; the chunk
    // (1 MB) covers the whole memory, so every wrap drops one more level of each texture.
    EXPECT_EQ(placed(c[3]), 0);
    EXPECT_EQ(placed(c[0]), 0x4000);
    EXPECT_EQ(placed(a), 0x8000);
    EXPECT_EQ(placed(b, &d), 0x9000);
    EXPECT_EQ(d.largeLod, 3); // 32 x 32: one level fewer
    EXPECT_EQ(d.smallLod, 5);
    EXPECT_EQ(d.size, 1344u);
    for (Mip* m : {a, b, c[0], c[1], c[2], c[3]}) mipFree(m);
}

TEST_F(GlideTest, LapsDropLevelsAndATextureLargerThanTheMemoryFitsOnlyOnceDropped) {
    fxConfigure({board(4, 1, 64)});
    begin();
    Mip* big = mip8(256, 256, 6); // 87360 bytes: more than all texture memory
    EXPECT_EQ(placed(big), -1);
    EXPECT_EQ(mipGetCurrent(), nullptr);
    // Three halves of the memory in turn wrap it every other time: four wraps are the most
    // that count.
    Mip* halves[3] = {mip8(256, 128), mip8(256, 128), mip8(256, 128)}; // 32768 each
    for (int i = 0; i < 12; ++i) placed(halves[i % 3]);
    Download d;
    EXPECT_GE(placed(big, &d), 0);
    EXPECT_EQ(mipGetCurrent(), big);
    EXPECT_EQ(d.largeLod, 4); // 16 x 16: four levels fewer
    EXPECT_EQ(d.smallLod, 5);
    // Beginning another mode configures the memory again: nothing is dropped any more.
    ScreenMode m;
    ASSERT_TRUE(findMode(640, 8, &m));
    ASSERT_TRUE(screenBegin(&m));
    EXPECT_EQ(placed(big), -1);
    for (Mip* x : {big, halves[0], halves[1], halves[2]}) mipFree(x);
}

TEST_F(GlideTest, TheSecondLapDropsALevelPastItsLastChunkAndAfterItsWrap) {
    // 2 MB wraps in chunks of 1 MB, 4 MB in chunks of 2 MB: two laps either way.
    for (int32_t kb : {2048, 4096}) {
        fxConfigure({board(4, 1, kb)});
        begin();
        const int perLap = kb / 128;
        std::vector<Mip*> m;
        for (int i = 0; i < 2 * perLap + 1; ++i) m.push_back(mip16(256, 256)); // 128 KB each
        size_t next = 0;
        for (int i = 0; i < perLap; ++i) placed(m[next++]);
        Download d;
        // The first wrap drops nothing: a texture right after it keeps every level.
        EXPECT_EQ(placed(m[next++]), 0) << kb;
        Mip* probe = mip8(64, 64, 4);
        placed(probe, &d);
        EXPECT_EQ(d.largeLod, 2) << kb;
        // Once the texture placed before lies in the lap's last chunk, one level goes.
        const int64_t lastChunk = int64_t(kb) * 1024 - (kb > 2048 ? 0x200000 : 0x100000);
        int64_t at = 0;
        while (at <= lastChunk && next < m.size()) at = placed(m[next++]);
        placed(m[next++]);
        Mip* late = mip8(64, 64, 4);
        placed(late, &d);
        EXPECT_EQ(d.largeLod, 3) << kb;
        // After the second wrap every texture loses a level.
        while (next < m.size() && placed(m[next++]) != 0) {
        }
        Mip* after = mip8(64, 64, 4);
        EXPECT_EQ(placed(after, &d), 0x20000) << kb;
        EXPECT_EQ(d.largeLod, 3) << kb;
        for (Mip* x : m) mipFree(x);
        for (Mip* x : {probe, late, after}) mipFree(x);
        rasterEnd();
    }
}

TEST_F(GlideTest, TexturesNeverCrossTwoMegabyteLinesOrTheEndOfAUnit) {
    fxConfigure({board(4, 1, 4096)});
    begin();
    std::vector<Mip*> m;
    for (int i = 0; i < 15; ++i) {
        m.push_back(mip16(256, 256));
        placed(m.back()); // up to 1920 KB
    }
    Mip* odd = mip8(64, 64, 4);
    EXPECT_EQ(placed(odd), 15 * 0x20000);
    Mip* third = mip16(256, 256);
    EXPECT_EQ(placed(third), 0x200000); // exactly at the line
    // The board itself refuses a download across the line.
    uint8_t texels[8 * 8] = {};
    FxTexInfo info;
    info.smallLod = info.largeLod = 5;
    info.format = FxTexFormat::P8;
    info.data = texels;
    EXPECT_FALSE(fxTexDownloadMipMap(0, 0x200000 - 32, FxEvenOdd::Both, &info));
    EXPECT_TRUE(fxTexDownloadMipMap(0, 0x200000 - 64, FxEvenOdd::Both, &info));
    for (Mip* x : m) mipFree(x);
    mipFree(odd);
    mipFree(third);
    rasterEnd();

    // Two units of 256 KB: one that would run past unit 0 starts unit 1, and is drawn from it.
    fxConfigure({board(4, 2, 256)});
    begin();
    Mip* quarter[4] = {mip8(256, 256), mip8(256, 256), mip8(256, 256), mip8(256, 256)};
    for (Mip* x : quarter) placed(x);
    EXPECT_EQ(placed(quarter[3]), -1);
    Mip* red = makeMip(PIXEL_PAL8, 256, 256, 1, [](int, int) { return RED; });
    Download d;
    EXPECT_EQ(placed(red, &d), 0);
    EXPECT_EQ(d.unit, 1);
    EXPECT_EQ(fxRecordedTexts("texCombine 0"),
              (std::vector<std::string>{"texCombine 0 scaleOther one scaleOther one"}));
    EXPECT_EQ(fxRecordedTexts("texSource"), (std::vector<std::string>{"texSource 1 00000000"}));
    texturedSquare(back_, 4, 100, 100, 50);
    EXPECT_EQ(backAt(125, 125), rgb565(0xFF0000));
    mipSetCurrent(quarter[2]);
    EXPECT_EQ(fxRecordedTexts("texCombine 0").back(), "texCombine 0 local zero local zero");
    mipSetCurrent(nullptr);
    for (Mip* x : quarter) mipFree(x);
    mipFree(red);
}

TEST_F(GlideTest, TheTableHoldsAThousandTexturesAndFreeingOneMakesRoom) {
    fxConfigure({board(4, 1, 2048)});
    begin();
    std::vector<Mip*> mips;
    for (int i = 0; i < 1000; ++i) mips.push_back(mip8(8, 8));
    for (Mip* m : mips) EXPECT_GT(m->textureSlot, 0);
    Mip* extra = mip8(8, 8);
    EXPECT_EQ(extra->textureSlot, -1);
    mipSetCurrent(extra);
    EXPECT_EQ(mipGetCurrent(), nullptr);
    mipFree(mips[500]);
    mips.erase(mips.begin() + 500);
    mipSetCurrent(extra);
    EXPECT_EQ(mipGetCurrent(), extra);
    EXPECT_EQ(extra->textureSlot, 501);
    mipSetCurrent(nullptr);
    for (Mip* m : mips) mipFree(m);
    mipFree(extra);
}

// The bytes a texture of this mip left in texture memory.
std::vector<uint8_t> texels(Mip* m, Download* d) {
    if (placed(m, d) < 0) return {};
    std::vector<uint8_t> out(d->size);
    EXPECT_TRUE(fxTexMemoryRead(d->unit, d->address, out.data(), d->size));
    return out;
}

// A ".mip" file of one 8 x 8 level of 4-4-4-4 pixels, as the game's files can bring one.
bool write4444Mip(const char* name, uint16_t pixel) {
    std::vector<uint8_t> data(8 * 16);
    for (size_t i = 0; i < data.size(); i += 2) {
        data[i] = uint8_t(pixel);
        data[i + 1] = uint8_t(pixel >> 8);
    }
    auto chunk = [](const char* id, const std::vector<uint8_t>& body) {
        std::vector<uint8_t> out(id, id + 4);
        for (uint32_t v : {0u, uint32_t(body.size())})
            for (int s = 0; s < 32; s += 8) out.push_back(uint8_t(v >> s));
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    auto words = [](std::vector<uint8_t>& v, std::initializer_list<uint32_t> ws) {
        for (uint32_t w : ws)
            for (int s = 0; s < 32; s += 8) v.push_back(uint8_t(w >> s));
    };
    std::vector<uint8_t> mphd{7};
    words(mphd, {3, 3, 5});
    mphd.push_back(0);
    words(mphd, {1});
    std::vector<uint8_t> bmhd{7};
    words(bmhd, {8, 8, 16});
    bmhd.push_back(0);
    std::vector<uint8_t> bmap = chunk("BMHD", bmhd);
    const std::vector<uint8_t> d = chunk("DATA", data);
    bmap.insert(bmap.end(), d.begin(), d.end());
    std::vector<uint8_t> body = chunk("MPHD", mphd);
    const std::vector<uint8_t> b = chunk("BMAP", bmap);
    body.insert(body.end(), b.begin(), b.end());
    const std::vector<uint8_t> file = chunk("MIP ", body);
    file_tag* f = nullptr;
    if (!fileCreate(&f, name)) return false;
    const bool ok = fileWrite(f, file.data(), uint32_t(file.size()));
    fileClose(f);
    return ok;
}

TEST_F(GlideTest, TexelsLieInTextureMemoryInTheFormatOfTheirPixelType) {
    begin();
    Download d;
    // 8-bit without a 0: palette indices as they are, every level after the one before.
    Mip* p8 = makeMip(PIXEL_PAL8_KEY, 32, 16, 2, [](int x, int y) { return uint32_t(1 + x + y); });
    std::vector<uint8_t> t = texels(p8, &d);
    EXPECT_EQ(d.format, "p8");
    EXPECT_EQ(d.largeLod, 3);
    EXPECT_EQ(d.smallLod, 4);
    ASSERT_EQ(t.size(), 32u * 16 + 16 * 8);
    EXPECT_EQ(t[0], 1);
    EXPECT_EQ(t[32 * 2 + 3], 1 + 3 + 2);
    // With a 0 pixel: 16-bit texels, alpha 0 for 0 and 255 for the others.
    Mip* ap = makeMip(PIXEL_PAL8_KEY, 8, 8, 1, [](int x, int) { return uint32_t(x % 2 ? 7 : 0); });
    t = texels(ap, &d);
    EXPECT_EQ(d.format, "ap88");
    ASSERT_GE(t.size(), 4u);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 0);
    EXPECT_EQ(t[2], 7);
    EXPECT_EQ(t[3], 0xFF);
    // 4-bit pixels are palette indices 0 to 15.
    Mip* four = makeMip(PIXEL_CMAP4, 8, 8, 1, [](int x, int) { return uint32_t(x + 3); });
    t = texels(four, &d);
    EXPECT_EQ(d.format, "p8");
    EXPECT_EQ(t[4], 7);
    // 16-bit pixels as they are.
    Mip* rgb = makeMip(PIXEL_565, 8, 8, 1, [](int x, int) { return uint32_t(0xF800 + x); });
    t = texels(rgb, &d);
    EXPECT_EQ(d.format, "rgb565");
    EXPECT_EQ(t[2 * 5], 0x05);
    EXPECT_EQ(t[2 * 5 + 1], 0xF8);
    Mip* argb = makeMip(PIXEL_1555, 8, 8, 1, [](int, int) { return 0x8421u; });
    t = texels(argb, &d);
    EXPECT_EQ(d.format, "argb1555");
    EXPECT_EQ(t[0], 0x21);
    EXPECT_EQ(t[1], 0x84);
    ASSERT_TRUE(fileChDir(home_.c_str()));
    ASSERT_TRUE(write4444Mip("glass.mip", 0x8F0F));
    file_tag* f = nullptr;
    ASSERT_TRUE(fileOpenRead(&f, "glass.mip"));
    Mip* glass = nullptr;
    ASSERT_TRUE(mipLoad(&glass, f, true));
    fileClose(f);
    t = texels(glass, &d);
    EXPECT_EQ(d.format, "argb4444");
    EXPECT_EQ(t[0], 0x0F);
    EXPECT_EQ(t[1], 0x8F);
    for (Mip* m : {p8, ap, four, rgb, argb, glass}) mipFree(m);
}

TEST_F(GlideTest, TexturesLargerThan256AreClampedToOneLevelOfEveryOtherPixel) {
    begin();
    Mip* wide =
        makeMip(PIXEL_PAL8, 512, 64, 4, [](int x, int y) { return uint32_t((x + 3 * y) & 0xFF); });
    Download d;
    std::vector<uint8_t> t = texels(wide, &d);
    EXPECT_EQ(d.largeLod, 0);
    EXPECT_EQ(d.smallLod, 0);
    ASSERT_EQ(t.size(), 256u * 32);
    EXPECT_EQ(t[5], 10);                // pixel (10, 0)
    EXPECT_EQ(t[256 * 3 + 5], 10 + 18); // pixel (10, 6)
    // The clamped texture's level pixels stay: it can still be copied out whole.
    Bitmap* out = makeBitmap(PIXEL_PAL8, 512, 64, [](int, int) { return 0u; });
    mipCopyBitmap(out, 0, 0, wide, 0);
    EXPECT_EQ(readPixel(out, 11, 1), uint32_t(11 + 3));
    bitmapFree(out);
    mipFree(wide);
}

TEST_F(GlideTest, PaletteChangesResetAndDeactivationSendEveryTextureDownAgain) {
    begin();
    Mip* a = mip8(32, 32, 3);
    Mip* b = mip8(64, 64, 2);
    placed(a);
    placed(b);
    EXPECT_EQ(placed(a), -1);
    const struct {
        const char* name;
        std::function<void()> what;
    } cases[] = {
        {"palette", [this] { usePalette(); }},
        {"screenReset", [] { screenReset(); }},
        {"display change", [this] { osSendMessage(window_, OS_WM_DISPLAYCHANGE, 0, 0); }},
    };
    for (const auto& c : cases) {
        c.what();
        EXPECT_EQ(placed(a), 0) << c.name;
        EXPECT_GT(placed(b), 0) << c.name;
    }
    mipSetCurrent(nullptr);
    mipFree(a);
    mipFree(b);
}

TEST_F(GlideTest, AMipLoadedWithoutItsPixelsGetsThemBackFromItsTexels) {
    begin();
    Mip* m = mip8(16, 16, 2);
    ASSERT_TRUE(fileChDir(home_.c_str()));
    file_tag* f = nullptr;
    ASSERT_TRUE(fileCreate(&f, "ring.mip"));
    ASSERT_TRUE(mipWrite(f, m, nullptr, nullptr));
    fileClose(f);
    ASSERT_TRUE(fileOpenRead(&f, "ring.mip"));
    Mip* loaded = nullptr;
    ASSERT_TRUE(mipLoad(&loaded, f, false));
    fileClose(f);
    EXPECT_EQ(loaded->levels[0].pixels, nullptr);
    Bitmap* out = makeBitmap(PIXEL_PAL8, 16, 16, [](int, int) { return 0u; });
    mipCopyBitmap(out, 0, 0, loaded, 0);
    EXPECT_EQ(readPixel(out, 3, 4), uint32_t(1 + 7 % 5));
    EXPECT_FALSE(mipWrite(nullptr, loaded, nullptr, nullptr)); // it does not keep its pixels
    bitmapFree(out);
    mipFree(m);
    mipFree(loaded);
}

} // namespace
} // namespace gltest
