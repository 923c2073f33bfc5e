// PCX: the run-length writer's edge cases, the reader's padding, palettes and short files,
// and files exchanged with ImageMagick.
#include "image_test_util.h"

#include <cstdio>

using namespace imgtest;

namespace {

// The encoded bytes between the 128-byte header and the palette tail.
Bytes encodedRows(const Bytes& file) {
    return Bytes(file.begin() + 128, file.end() - 769);
}

Bytes writePcx(const ScratchDir& dir, Bitmap* b, Palette* p) {
    file_tag* f;
    EXPECT_TRUE(fileCreate(&f, "out.pcx"));
    EXPECT_TRUE(bitmapWritePcx(f, b, p));
    fileClose(f);
    return readBytes(dir.file("out.pcx"));
}

Bytes pcxHeader(int w, int h, uint8_t version, int bytesPerLine, uint8_t encoding = 1) {
    Bytes b(128, 0);
    b[0] = 10;
    b[1] = version;
    b[2] = encoding;
    b[3] = 8;
    b[8] = uint8_t(w - 1);
    b[10] = uint8_t(h - 1);
    b[65] = 1;
    b[66] = uint8_t(bytesPerLine);
    for (int i = 0; i < 16; ++i) b[16 + 3 * i] = uint8_t(i * 16); // header colours: red ramp
    return b;
}

Bytes paletteTail() {
    Bytes t{12};
    for (int i = 0; i < 256; ++i) {
        t.push_back(uint8_t(i));
        t.push_back(uint8_t(255 - i));
        t.push_back(uint8_t(i * 7));
    }
    return t;
}

Bitmap* loadPicture(const std::string& name, bool transparent = false) {
    OpenFile f(name);
    Bitmap* b = nullptr;
    return bitmapLoad(&b, f, transparent) ? b : nullptr;
}

} // namespace

TEST(PcxWriter, RunLengthEdgeCases) {
    ScratchDir dir;
    Palette p{};
    fillPalette(&p);
    struct Case {
        int width;
        uint32_t (*value)(int x);
        Bytes rows;
    } cases[] = {
        {63, [](int) { return 5u; }, {0xFF, 5, 0}},
        {64, [](int) { return 5u; }, {0xFF, 5, 5}},
        {1, [](int) { return 0xC5u; }, {0xC1, 0xC5, 0}}, // odd: a pad byte follows
        {3, [](int x) { return uint32_t(x ? 0xC0 : 7); }, {7, 0xC2, 0xC0, 0}},
        {2, [](int x) { return uint32_t(0xBF + x); }, {0xBF, 0xC1, 0xC0}},
    };
    for (const Case& c : cases) {
        Bitmap* b = makeBitmap(PIXEL_PAL8, c.width, 1, [&](int x, int) { return c.value(x); });
        Bytes file = writePcx(dir, b, &p);
        EXPECT_EQ(encodedRows(file), c.rows) << c.width;
        EXPECT_EQ(file[file.size() - 769], 12);
        EXPECT_EQ(file[66], (c.width + 1) & ~1) << "bytes per line";
        bitmapFree(b);
    }
}

TEST(PcxReader, PaddingTailAndHeaderColours) {
    ScratchDir dir;
    // Width 5 with bytes per line 6: a pad byte per row is skipped; a run crosses rows.
    Bytes rows = {1, 2, 3, 4, 5, 0, 0xC7, 9};
    writeBytes(dir.file("pad.pcx"), cat({pcxHeader(5, 2, 5, 6), rows, paletteTail()}));
    Bitmap* b = loadPicture("pad.pcx");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->pixelType, PIXEL_PAL8);
    EXPECT_EQ(pixel(b, 4, 0), 5u);
    EXPECT_EQ(pixel(b, 0, 1), 9u);
    EXPECT_EQ(pixel(b, 4, 1), 9u);
    uint32_t pal[256];
    ASSERT_TRUE(bitmapGetPalette(pal, b, 0, 256));
    EXPECT_EQ(pal[9], uint32_t(9 << 16 | 246 << 8 | 63));
    bitmapUnload(b);

    // Version 3 has no tail: the 16 header colours, repeated.
    writeBytes(dir.file("v3.pcx"), cat({pcxHeader(2, 1, 3, 2), {0xC0, 4, 1}}));
    b = loadPicture("v3.pcx", true);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->pixelType, PIXEL_PAL8_KEY);
    EXPECT_EQ(pixel(b, 0, 0), 4u); // a count byte 0xC0 gives one pixel
    EXPECT_EQ(pixel(b, 1, 0), 1u);
    ASSERT_TRUE(bitmapGetPalette(pal, b, 0, 256));
    EXPECT_EQ(pal[3], uint32_t(48 << 16));
    EXPECT_EQ(pal[19], uint32_t(48 << 16));
    bitmapUnload(b);
}

TEST(PcxReader, ShortFilesAreRefused) {
    ScratchDir dir;
    writeBytes(dir.file("short.pcx"), cat({pcxHeader(8, 8, 5, 8), {0xC5, 1, 2, 3}}));
    EXPECT_EQ(loadPicture("short.pcx"), nullptr);
    writeBytes(dir.file("raw.pcx"), cat({pcxHeader(4, 2, 5, 4, 0), {1, 2, 3, 4, 5}}));
    EXPECT_EQ(loadPicture("raw.pcx"), nullptr);
    writeBytes(dir.file("head.pcx"), Bytes(100, 10));
    EXPECT_EQ(loadPicture("head.pcx"), nullptr);
}

TEST(PcxReader, FourBitPicturesForFonts) {
    ScratchDir dir;
    writeBytes(dir.file("font.pcx"), cat({pcxHeader(4, 1, 5, 4), {0, 15, 3, 1}, paletteTail()}));
    OpenFile f("font.pcx");
    Bitmap* b;
    ASSERT_TRUE(bitmapLoad4(&b, f, true));
    EXPECT_EQ(b->pixelType, PIXEL_CMAP4_KEY);
    EXPECT_EQ(pixel(b, 1, 0), 15u);
    bitmapFree(b);
}

// Real files from a tool no one here wrote.
TEST(PcxImageMagick, ReadsItsPicturesAndItReadsOurs) {
    ScratchDir dir;
    const int w = 7, h = 5;
    // 35 distinct colours, so ImageMagick keeps every one in an 8-bit palette.
    auto colour = [](int x, int y) {
        return uint32_t((x * 36) << 16 | (y * 60) << 8 | (x * y * 9));
    };
    {
        std::FILE* ppm = std::fopen(dir.file("in.ppm").c_str(), "wb");
        std::fprintf(ppm, "P6\n%d %d\n255\n", w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t c = colour(x, y);
                std::fputc(int(c >> 16), ppm);
                std::fputc(int((c >> 8) & 0xFF), ppm);
                std::fputc(int(c & 0xFF), ppm);
            }
        std::fclose(ppm);
    }
    ASSERT_TRUE(run("cd " + dir.path() + " && convert in.ppm -type Palette im.pcx"));
    Bitmap* b = loadPicture("im.pcx");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->width, w);
    ASSERT_EQ(b->height, h);
    uint32_t pal[256];
    ASSERT_TRUE(bitmapGetPalette(pal, b, 0, 256));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(pal[pixel(b, x, y)] & 0xFFFFFF, colour(x, y)) << x << "," << y;
    bitmapUnload(b);

    // Ours, with long runs, bytes of 0xC0 and above and an odd width, read by ImageMagick.
    Palette p{};
    fillPalette(&p);
    const int ow = 71, oh = 3;
    auto value = [](int x, int y) {
        return uint32_t(y == 0 ? 0xC5 : y == 1 ? (x * 13) & 0xFF : x < 40 ? 2 : 0xFF);
    };
    Bitmap* ours = makeBitmap(PIXEL_PAL8, ow, oh, value);
    const Bytes file = writePcx(dir, ours, &p);
    // A resolution in dots per inch, which an editor shows the picture's size by (with the
    // pixel size there it showed one inch square).
    EXPECT_EQ(file[12] | file[13] << 8, 72);
    EXPECT_EQ(file[14] | file[15] << 8, 72);
    ASSERT_TRUE(run("(cd " + dir.path() +
                    " && identify -units PixelsPerInch -format '%x %y' out.pcx > res.txt)"));
    const Bytes res = readBytes(dir.file("res.txt"));
    EXPECT_EQ(std::string(res.begin(), res.end()), "72 72");
    ASSERT_TRUE(run("cd " + dir.path() + " && convert out.pcx -depth 8 rgb:out.rgb"));
    Bytes rgb = readBytes(dir.file("out.rgb"));
    ASSERT_EQ(rgb.size(), size_t(3 * ow * oh));
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) {
            uint32_t e = p.entries[value(x, y)];
            const uint8_t* c = &rgb[3 * (y * ow + x)];
            EXPECT_EQ(uint32_t(c[0] << 16 | c[1] << 8 | c[2]), e & 0xFFFFFF) << x << "," << y;
        }
    // And it reads back the same here.
    Bitmap* back = loadPicture("out.pcx");
    ASSERT_NE(back, nullptr);
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) EXPECT_EQ(pixel(back, x, y), value(x, y));
    bitmapUnload(back);
    bitmapFree(ours);
}
