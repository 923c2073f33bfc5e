// The bitmap cache: hits, misses, reference counts, keys, and pictures inside larger files.
#include "image_test_util.h"

#include <filesystem>

using namespace imgtest;

namespace {

// A small PCX file written by our own writer.
void makePcx(const std::string& path, uint8_t value) {
    Palette p{};
    fillPalette(&p);
    Bitmap* b = makeBitmap(PIXEL_PAL8, 4, 2, [value](int, int) { return value; });
    file_tag* f;
    ASSERT_TRUE(fileCreate(&f, path.c_str()));
    ASSERT_TRUE(bitmapWritePcx(f, b, &p));
    fileClose(f);
    bitmapFree(b);
}

Bitmap* load(const std::string& name, bool transparent = false) {
    OpenFile f(name);
    Bitmap* b = nullptr;
    return bitmapLoad(&b, f, transparent) ? b : nullptr;
}

} // namespace

TEST(BitmapCache, HitsMissesAndReferenceCounts) {
    ScratchDir dir;
    makePcx("picture.pcx", 7);
    Bitmap* a = load("picture.pcx", true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->pixelType, PIXEL_PAL8_KEY);
    // The second load, without the transparent flag, is the same cached bitmap.
    Bitmap* b = load("PICTURE.PCX");
    EXPECT_EQ(b, a);
    EXPECT_EQ(b->pixelType, PIXEL_PAL8_KEY);
    bitmapUnload(a);
    // Still cached: a change to the file is not seen.
    makePcx("picture.pcx", 9);
    Bitmap* c = load("picture.pcx");
    EXPECT_EQ(c, a);
    EXPECT_EQ(pixel(c, 0, 0), 7u);
    bitmapUnload(c);
    bitmapUnload(b);
    // The last release freed it: the next load reads the file again.
    Bitmap* d = load("picture.pcx");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(pixel(d, 0, 0), 9u);
    bitmapUnload(d);
}

TEST(BitmapCache, KeysAreSixteenCharactersPerDirectory) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.file("other"));
    makePcx("averylongnameAAAone.pcx", 1);
    makePcx("AveryLongNameAAAtwo.pcx", 2);
    makePcx("other/averylongnameAAAone.pcx", 3);
    Bitmap* one = load("averylongnameAAAone.pcx");
    Bitmap* two = load("AveryLongNameAAAtwo.pcx");
    EXPECT_EQ(one, two); // the first 16 characters agree, letter case aside
    ASSERT_TRUE(libfileChDir("other"));
    Bitmap* three = load("averylongnameAAAone.pcx");
    EXPECT_NE(three, one); // another directory, another entry
    EXPECT_EQ(pixel(three, 0, 0), 3u);
    bitmapUnload(three);
    bitmapUnload(two);
    bitmapUnload(one);
}

TEST(BitmapCache, TwoPicturesOfOneFileAreTwoEntries) {
    ScratchDir dir;
    {
        OpenFile f("driver.car", true);
        for (uint8_t v : {11, 22}) {
            Bitmap* b = makeBitmap(PIXEL_PAL8, 3, 3, [v](int, int) { return v; });
            ASSERT_TRUE(bitmapWrite(f, b));
            bitmapFree(b);
        }
    }
    OpenFile f("driver.car");
    Bitmap *first, *second;
    ASSERT_TRUE(bitmapLoad(&first, f, false));
    ASSERT_TRUE(bitmapLoad(&second, f, false));
    EXPECT_NE(first, second);
    EXPECT_EQ(pixel(first, 0, 0), 11u);
    EXPECT_EQ(pixel(second, 0, 0), 22u);
    bitmapUnload(first);
    bitmapUnload(second);
}

TEST(BitmapCache, UnloadOfAnUncachedBitmapFreesIt) {
    Bitmap* b;
    ASSERT_TRUE(bitmapAlloc(&b, PIXEL_PAL8, 4, 4, true));
    bitmapUnload(b); // the sanitizer reports a leak otherwise
}

TEST(BitmapCache, GlyphLoadTurnsTheCachedBitmapForEveryHolder) {
    ScratchDir dir;
    makePcx("glyphs.pcx", 200);
    Bitmap* picture = load("glyphs.pcx");
    ASSERT_NE(picture, nullptr);
    OpenFile f("glyphs.pcx");
    Bitmap* glyph;
    ASSERT_TRUE(bitmapLoad8a(&glyph, f));
    EXPECT_EQ(glyph, picture);
    EXPECT_EQ(picture->pixelType, PIXEL_GLYPH);
    bitmapUnload(glyph);
    bitmapUnload(picture);
}

TEST(BitmapCache, TgaIsToldByTheFirstDotOfTheName) {
    ScratchDir dir;
    // A 1 x 1 uncompressed 16-bit TGA.
    Bytes tga(18, 0);
    tga[2] = 2;
    tga[12] = 1;
    tga[14] = 1;
    tga[16] = 16;
    put16(tga, 0x7C00);
    for (const char* name : {"frame.TgA", "frame.tga.bak"}) {
        writeBytes(dir.file(name), tga);
        Bitmap* b = load(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->pixelType, PIXEL_1555);
        EXPECT_EQ(pixel(b, 0, 0), 0x7C00u);
        bitmapUnload(b);
    }
    // Read as a "BMAP" and refused.
    writeBytes(dir.file("frame.pcx.tga"), tga);
    EXPECT_EQ(load("frame.pcx.tga"), nullptr);
}
