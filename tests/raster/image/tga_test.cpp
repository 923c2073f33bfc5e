// TGA: rows bottom-up and top-down, raw and run-length, damaged run-length data, the
// writer, and files exchanged with ImageMagick.
#include "image_test_util.h"

#include <cstdio>

using namespace imgtest;

namespace {

// Fills in what the tests vary and leaves the rest zero, so there is no colour map. Type 2 is raw
// true colour and 10 its run-length form. Bit 0x20 of the descriptor puts the top row first, and
// idLength counts the bytes between this header and the pixels.
Bytes tgaHeader(uint8_t type, int w, int h, uint8_t bpp, uint8_t descriptor, uint8_t idLength = 0) {
    Bytes b(18, 0);
    b[0] = idLength;
    b[2] = type;
    b[12] = uint8_t(w);
    b[13] = uint8_t(w >> 8);
    b[14] = uint8_t(h);
    b[15] = uint8_t(h >> 8);
    b[16] = bpp;
    b[17] = descriptor;
    return b;
}

// Gives null when bitmapLoad refuses the file. The file is closed on return, and callers release
// the bitmap with bitmapUnload.
Bitmap* load(const std::string& name) {
    OpenFile f(name);
    Bitmap* b = nullptr;
    return bitmapLoad(&b, f, false) ? b : nullptr;
}

// Lists the pixels from the top row down, whatever order the file had and without row padding, so
// files of different layouts can be compared with one list.
std::vector<uint32_t> pixels(const Bitmap* b) {
    std::vector<uint32_t> v;
    for (int y = 0; y < b->height; ++y)
        for (int x = 0; x < b->width; ++x) v.push_back(pixel(b, x, y));
    return v;
}

} // namespace

TEST(TgaReader, BottomUpAndTopDownRawAndRunLength) {
    ScratchDir dir;
    // The picture: top row 1 2 3, bottom row 4 5 6.
    Bytes top = {1, 0, 2, 0, 3, 0}, bottom = {4, 0, 5, 0, 6, 0};
    // A zero descriptor means bottom-up, so the bottom row is stored first. In the next file the
    // two identification bytes have to be skipped, or they would be read as a first pixel of
    // 0x6469.
    writeBytes(dir.file("up.tga"), cat({tgaHeader(2, 3, 2, 16, 0x00), bottom, top}));
    writeBytes(dir.file("down.tga"),
               cat({tgaHeader(2, 3, 2, 16, 0x20, 2), {'i', 'd'}, top, bottom}));
    // Run-length: a literal packet across the row end, then a repeat packet.
    writeBytes(dir.file("rle.tga"),
               cat({tgaHeader(10, 3, 2, 15, 0x20), {0x03, 1, 0, 2, 0, 3, 0, 4, 0, 0x81, 7, 0}}));
    // Bottom-up again: 0x82 repeats one pixel 3 times for the bottom row, then 0x02 brings 3
    // literal pixels for the top row.
    writeBytes(dir.file("rleup.tga"),
               cat({tgaHeader(10, 3, 2, 16, 0x00), {0x82, 4, 0, 0x02, 1, 0, 2, 0, 3, 0}}));
    std::vector<uint32_t> want = {1, 2, 3, 4, 5, 6};
    for (const char* name : {"up.tga", "down.tga"}) {
        Bitmap* b = load(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(pixels(b), want) << name;
        bitmapUnload(b);
    }
    Bitmap* b = load("rle.tga");
    ASSERT_NE(b, nullptr);
    // 0x03 announces 4 literal pixels, one more than a row holds, so the packet ends in the second
    // row. 0x81 then gives 7 twice. The header says 15 bits, which is read with 2 bytes a pixel
    // like 16.
    EXPECT_EQ(pixels(b), (std::vector<uint32_t>{1, 2, 3, 4, 7, 7}));
    bitmapUnload(b);
    b = load("rleup.tga");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pixels(b), (std::vector<uint32_t>{1, 2, 3, 4, 4, 4}));
    bitmapUnload(b);
    // Incompressible data is longer than the raw pixels: one packet per pixel.
    Bytes singles;
    // Six packets of 3 bytes make 18 bytes where raw pixels would take 12, so a reader can't take
    // the raw size as the limit of run-length data.
    for (uint8_t v = 1; v <= 6; ++v) {
        singles.push_back(0x00);
        singles.push_back(v);
        singles.push_back(0);
    }
    writeBytes(dir.file("singles.tga"), cat({tgaHeader(10, 3, 2, 16, 0x20), singles}));
    b = load("singles.tga");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pixels(b), want);
    bitmapUnload(b);
}

TEST(TgaReader, RefusesOtherDepthsAndShortData) {
    ScratchDir dir;
    // "raw.tga" needs 8 bytes and has 3. "cut2.tga" promises 4 literal pixels and brings 2, and
    // "cut3.tga" ends cleanly after 2 of its 4 pixels. The huge sizes need 32767 * 32767 * 2 =
    // 2147352578 bytes, which still fits a signed 32-bit number, so a check for overflow alone
    // wouldn't refuse them.
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"deep.tga", cat({tgaHeader(2, 1, 1, 24, 0), {1, 2, 3}})},
        {"mapped.tga", cat({tgaHeader(1, 1, 1, 16, 0), {1, 2}})},
        {"raw.tga", cat({tgaHeader(2, 2, 2, 16, 0), {1, 2, 3}})},
        // A repeat packet without its pixel, and literal packets that run out.
        {"cut1.tga", cat({tgaHeader(10, 2, 2, 16, 0), {0x83}})},
        {"cut2.tga", cat({tgaHeader(10, 2, 2, 16, 0), {0x03, 1, 0, 2, 0}})},
        {"cut3.tga", cat({tgaHeader(10, 2, 2, 16, 0), {0x81, 1, 0}})},
        // The largest size over a few bytes: refused without room made for it.
        {"hugeraw.tga", cat({tgaHeader(2, 32767, 32767, 16, 0), {1, 2, 3, 4}})},
        {"hugerle.tga", cat({tgaHeader(10, 32767, 32767, 16, 0), {0xFF, 1, 0}})},
    };
    for (const Case& c : cases) {
        writeBytes(dir.file(c.name), c.file);
        EXPECT_EQ(load(c.name), nullptr) << c.name;
    }
}

TEST(TgaWriter, HeaderAndRunLengthPackets) {
    ScratchDir dir;
    // One row: 3 equal pixels, then 2 different ones.
    uint16_t v[5] = {0x7C00, 0x7C00, 0x7C00, 0x001F, 0x03E0};
    // With bit 15 set the pixels are 0xFC00 three times, 0x801F and 0x83E0, which appear low byte
    // first in the expected bytes.
    Bitmap* b = makeBitmap(PIXEL_1555, 5, 1, [&](int x, int) { return uint32_t(v[x] | 0x8000); });
    file_tag* f;
    ASSERT_TRUE(fileCreate(&f, "rle.tga"));
    ASSERT_TRUE(tgaWriteBitmap(b, f, true, false, 16));
    // The file must be closed before it is read back, so that buffered bytes have reached it.
    fileClose(f);
    Bytes file = readBytes(dir.file("rle.tga"));
    // 0x82 packs the 3 equal pixels and 0x01 brings the 2 literal ones: 8 bytes instead of 10. The
    // whole file is compared, so nothing may follow the last packet.
    Bytes want =
        cat({tgaHeader(10, 5, 1, 16, 0x20), {0x82, 0x00, 0xFC, 0x01, 0x1F, 0x80, 0xE0, 0x83}});
    EXPECT_EQ(file, want);
    EXPECT_FALSE(tgaWriteBitmap(b, nullptr, false, false, 16));
    bitmapFree(b);
}

// Real files from a tool no one here wrote. ImageMagick keeps the rows in memory order
// and marks them, so its own reading with -auto-orient is the picture as TGA defines it.
TEST(TgaImageMagick, ReadsItsPicturesAndItReadsOurs) {
    ScratchDir dir;
    const int w = 6, h = 4;
    // The channels are multiples of 8 and stay below 256, so cutting them to 5 bits loses nothing:
    // 200 is 25 * 8.
    auto colour = [](int x, int y) { return uint32_t((x * 40) << 16 | (y * 64) << 8 | 0x28); };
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
    struct Case {
        const char* name;
        const char* options;
    } cases[] = {{"raw.tga", ""},
                 {"rle.tga", "-compress RLE"},
                 {"rawtop.tga", "-orient TopLeft"},
                 {"rletop.tga", "-orient TopLeft -compress RLE"}};
    for (const Case& c : cases) {
        // The reference is made from the TGA and not from the PPM, so it has gone through the same
        // 5-bit rounding and row order as the file under test.
        std::string cmd = "cd " + dir.path() + " && convert in.ppm -depth 5 " + c.options + " " +
                          c.name + " && convert " + c.name + " -auto-orient -depth 8 rgb:ref.rgb";
        ASSERT_TRUE(run(cmd)) << c.name;
        Bytes ref = readBytes(dir.file("ref.rgb"));
        ASSERT_EQ(ref.size(), size_t(3 * w * h));
        Bitmap* b = load(c.name);
        ASSERT_NE(b, nullptr) << c.name;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t p = pixel(b, x, y);
                const uint8_t* r = &ref[3 * (y * w + x)];
                // The reference has no alpha, so bit 15 is masked off. Shifting by 3 undoes the
                // widening to 8 bits: 25 of 31 comes back as about 206, and 206 >> 3 is 25.
                EXPECT_EQ(p & 0x7FFF, uint32_t((r[0] >> 3) << 10 | (r[1] >> 3) << 5 | r[2] >> 3))
                    << c.name << " " << x << "," << y;
            }
        bitmapUnload(b);
    }

    // Our writer, raw and run-length, read by ImageMagick.
    Bitmap* ours = makeBitmap(PIXEL_565, 9, 3, [](int x, int y) {
        // The middle row is one run of 9 equal pixels, while the others change at each step. The
        // largest fields are 24, 40 and 8, so none spills into its neighbour.
        return uint32_t(y == 1 ? 0xF800 : (x * 3) << 11 | (y * 20) << 5 | x);
    });
    // Both encodings must give the same picture. The second pass overwrites the files of the
    // first.
    for (bool rle : {false, true}) {
        file_tag* f;
        ASSERT_TRUE(fileCreate(&f, "ours.tga"));
        ASSERT_TRUE(tgaWriteBitmap(ours, f, rle, false, 16));
        fileClose(f);
        ASSERT_TRUE(
            run("cd " + dir.path() + " && convert ours.tga -auto-orient -depth 8 rgb:ours.rgb"));
        Bytes rgb = readBytes(dir.file("ours.rgb"));
        ASSERT_EQ(rgb.size(), size_t(3 * 9 * 3));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 9; ++x) {
                uint32_t p = pixel(ours, x, y);
                const uint8_t* c = &rgb[3 * (y * 9 + x)];
                EXPECT_EQ(c[0] >> 3, int(p >> 11)) << rle << " " << x << "," << y;
                // A 16-bit TGA keeps 5 bits of green where the bitmap has 6, so the lowest bit is
                // dropped before comparing: 40 becomes 20.
                EXPECT_EQ(c[1] >> 3, int((p >> 6) & 31));
                EXPECT_EQ(c[2] >> 3, int(p & 31));
            }
    }
    bitmapFree(ours);
}
