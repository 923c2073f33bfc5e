// Fonts: loading and its checks, texture fonts, colours, measuring, cutting and drawing.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "tests/fixtures/ui_fixtures.h"
#include "tests/ui/ui_test_raster.h"
#include "ui/ui.h"

namespace {

namespace fs = std::filesystem;

// Writes small font files into a fresh home directory, loads them by name and checks the resulting
// glyphs, widths, colours and pixels. SetUp puts TESTF on disk without loading it, so each test
// sees the first load itself. Lookups ignore case and load a font on demand, and a name that
// failed stays failed until fontRemove. Drawing needs a target on the draw stack and ends in the
// test raster, which is bound before WinUtilsBegin and unbound after WinUtilsEnd.
class Fonts : public ::testing::Test {
protected:
    void SetUp() override {
        home = uifix::makeHome("fonts");
        testRasterBind(64, 32);
        ASSERT_TRUE(WinUtilsBegin(64, 32, 2));
        uifix::FontSpec spec;
        spec.name = "TESTF";
        ASSERT_TRUE(uifix::writeFont(home, spec));
    }
    void TearDown() override {
        WinUtilsEnd();
        testRasterUnbind();
    }
    fs::path home;
};

TEST_F(Fonts, LoadingTwiceLoadsOnce) {
    ASSERT_TRUE(fontLoad("testf"));
    Font* first = fontFind("TESTF");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->Name(), "testf") << "the font takes the name it was loaded under";
    EXPECT_TRUE(fontLoad("TESTF"));
    // The same pointer for a third spelling shows that no second font was made.
    EXPECT_EQ(fontFind("Testf"), first);
    fontRemove("TESTF");
    // The pointer in first is not used after the removal; fontFind reads the file again by itself.
    Font* again = fontFind("TESTF"); // loaded anew when needed
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(fontHeightOf(again), 6);
    EXPECT_EQ(again->kind, FONT_KIND_COLORMAPPED);
    EXPECT_FALSE(fontLoad("NOSUCH"));
    EXPECT_EQ(fontFind("NOSUCH"), nullptr);
}

// The length must be a whole, non-zero number of records: zero bytes are refused although zero is
// a multiple of the record size.
TEST_F(Fonts, FileLengthsAreChecked) {
    struct Case {
        size_t size;
        bool loads;
    } cases[] = {{0, false},
                 {FONT_RECORD_SIZE - 1, false},
                 {FONT_RECORD_SIZE + 5, false},
                 {2 * FONT_RECORD_SIZE, true}};
    std::vector<uint8_t> good(FONT_RECORD_SIZE);
    {
        FILE* f = std::fopen((home / "FONT" / "TESTF.fnt").c_str(), "rb");
        ASSERT_EQ(std::fread(good.data(), 1, good.size(), f), good.size());
        std::fclose(f);
    }
    int i = 0;
    for (const Case& c : cases) {
        // Each case needs a new name, because a loaded or failed name is remembered and the next
        // file would not be read.
        std::string name = "LEN" + std::to_string(i++);
        std::vector<uint8_t> bytes(c.size, 0);
        // Repeating a good record leaves the length as the only thing that can make a load fail.
        for (size_t k = 0; k < c.size; ++k) bytes[k] = good[k % good.size()];
        uifix::writeBytes(home / "FONT" / (name + ".fnt"), bytes.data(), bytes.size());
        EXPECT_EQ(fontLoad(name.c_str()), c.loads) << c.size;
    }
}

TEST_F(Fonts, ADamagedFileIsNamedOnceHoweverOftenItIsAskedFor) {
    const uint8_t part[100] = {};
    uifix::writeBytes(home / "FONT" / "CUT.fnt", part, sizeof part);
    char first[128];
    errCaptureBegin(first, sizeof first);
    EXPECT_FALSE(fontLoad("CUT"));
    EXPECT_TRUE(errCaptureEnd());
    EXPECT_STREQ(first, "font file length is not an even multiple of font size! (FONT/CUT.fnt)");
    char again[128];
    errCaptureBegin(again, sizeof again);
    // The other spelling meets the same remembered failure, so nothing is reported and
    // errCaptureEnd returns false.
    EXPECT_FALSE(fontLoad("cut"));
    EXPECT_EQ(fontFind("CUT"), nullptr);
    EXPECT_FALSE(errCaptureEnd()) << again;
    // Removing the name forgets the failure: the mended file loads.
    fs::copy_file(home / "FONT" / "TESTF.fnt", home / "FONT" / "CUT.fnt",
                  fs::copy_options::overwrite_existing);
    // The file on disk is good by now, but the remembered failure still answers until the name is
    // removed.
    EXPECT_FALSE(fontLoad("CUT"));
    fontRemove("Cut");
    EXPECT_TRUE(fontLoad("CUT"));
}

TEST_F(Fonts, APlusNamesATexturePicture) {
    uifix::writePcx(home / "FONT" / "tex.pb2", 8, 8, std::vector<uint8_t>(64, 3));
    // The whole string, plus sign included, is the name the font is found under. The picture's
    // extension may be left out, as here, or given, as with low.pb2 below.
    ASSERT_TRUE(fontLoad("TESTF+tex"));
    Font* f = fontFind("TESTF+tex");
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f->texture, nullptr);
    // A texture lower than the glyphs is dropped; the font draws plainly.
    uifix::writePcx(home / "FONT" / "low.pb2", 8, 2, std::vector<uint8_t>(16, 3));
    ASSERT_TRUE(fontLoad("TESTF+low.pb2"));
    Font* g = fontFind("TESTF+low.pb2");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->texture, nullptr);
    // A missing picture fails the whole load, whereas one that is too low only costs the texture.
    EXPECT_FALSE(fontLoad("TESTF+none"));
}

TEST_F(Fonts, MeasuringAndCutting) {
    ASSERT_TRUE(fontSelect("TESTF"));
    EXPECT_EQ(fontTextWidth("abcd"), 12);
    EXPECT_EQ(fontTextWidth("a\x01\xff"), 3) << "characters outside 32 to 175 count nothing";
    EXPECT_EQ(fontTextWidth("\xa0\xaf"), 6) << "characters 128 to 175 are glyphs, not negative";
    // Three characters at the mask glyph's advance of 3 make 9; the text supplies only the count.
    EXPECT_EQ(fontMaskedWidth(fontCurrent(), "abc", '*'), 9);
    EXPECT_EQ(fontMaskedWidth(fontCurrent(), "", '*'), 0);
    char text[16];
    std::strcpy(text, "abcd");
    // Cutting works in place, so the text sits in a writable array. Four glyphs take exactly 12
    // and all stay; at 11 the last one goes, leaving 9.
    fontClipToWidth(text, 12);
    EXPECT_STREQ(text, "abcd");
    fontClipToWidth(text, 11);
    EXPECT_STREQ(text, "abc");
    fontClipToWidth(text, 0);
    EXPECT_STREQ(text, "");
}

TEST_F(Fonts, ColoursByNameOrNumber) {
    ASSERT_TRUE(fontSelect("TESTF"));
    EXPECT_STREQ(fontGetColor(), "Normal");
    EXPECT_TRUE(fontSetColor("red"));
    // The colour is reported in its stored spelling, not the one asked for.
    EXPECT_STREQ(fontGetColor(), "Red");
    EXPECT_FALSE(fontSetColor("Blue"));
    EXPECT_STREQ(fontGetColor(), "Red");
    // Drops the calls made by the selections above, so that the number must arrive as exactly one
    // raster call.
    testRaster().fontColours.clear();
    EXPECT_TRUE(fontSetColor("0x1F"));
    ASSERT_EQ(testRaster().fontColours.size(), 1u);
    EXPECT_EQ(testRaster().fontColours[0], 0x1Fu);
}

TEST_F(Fonts, DrawingFollowsLineFeedsAndTheColormap) {
    ASSERT_TRUE(fontSelect("TESTF"));
    ASSERT_TRUE(fontSetColor("Red"));
    // The target covers the whole raster from (0, 0), so text positions and pixel positions are
    // the same here.
    DrawTarget t{Rect(0, 0, 64, 32), testRasterBack()};
    uiDrawPushTarget(&t);
    // With an advance of 3 and a line height of 6, 'a' starts at x 2 and 'b' at 5; the line feed
    // returns to x 2 and moves y from 1 to 7.
    uiDrawText(UiPoint{2, 1}, "ab\ncd");
    uiDrawPopTarget();
    Bitmap* b = testRasterBack();
    EXPECT_EQ(testPixel(b, 2, 1), 200u); // 'a', through the Red colormap
    EXPECT_EQ(testPixel(b, 4, 1), 0u);   // the gap after it
    EXPECT_EQ(testPixel(b, 5, 1), 200u); // 'b'
    EXPECT_EQ(testPixel(b, 2, 7), 200u); // 'c': one line height lower, at the start x
    EXPECT_EQ(testPixel(b, 2, 6), 0u);
    EXPECT_EQ(testPixel(b, 8, 7), 0u); // nothing after 'd'
    // Masked text draws the mask's glyph at every position.
    ASSERT_TRUE(fontSetColor("Normal"));
    uiDrawPushTarget(&t);
    // Three stars start at x 20, 23 and 26, so x 29 is the first column past the text.
    uiDrawTextMasked(UiPoint{20, 20}, "xyz", '*');
    uiDrawPopTarget();
    EXPECT_EQ(testPixel(b, 20, 20), 1u);
    EXPECT_EQ(testPixel(b, 26, 20), 1u);
    EXPECT_EQ(testPixel(b, 29, 20), 0u);
}

TEST_F(Fonts, DamagedFontsStayInBounds) {
    // Glyphs past the picture's width are left out.
    uifix::FontSpec narrow;
    narrow.name = "SHORT";
    // Wide enough for ten glyphs: index 9 still gets a bitmap and index 10 gets none. Drawing has
    // to skip such empty glyphs.
    narrow.pictureWidth = 30;
    ASSERT_TRUE(uifix::writeFont(home, narrow));
    ASSERT_TRUE(fontLoad("SHORT"));
    Font* f = fontFind("SHORT");
    EXPECT_NE(f->glyphs[9].bitmap, nullptr);
    EXPECT_EQ(f->glyphs[10].bitmap, nullptr);
    DrawTarget t{Rect(0, 0, 64, 32), testRasterBack()};
    uiDrawPushTarget(&t);
    fontDrawText(f, 0, 0, "\x21\x7f\xaf"); // a glyph that fits, two that do not
    uiDrawPopTarget();
    // A picture name that fills its field without a terminator.
    uifix::FontSpec bad;
    bad.name = "NOTERM";
    bad.terminatePicture = false;
    ASSERT_TRUE(uifix::writeFont(home, bad));
    EXPECT_FALSE(fontLoad("NOTERM"));
    // Metrics no font has are refused; the largest accepted ones measure long texts without
    // wrapping.
    struct Case {
        const char* name;
        int32_t lineHeight, advance;
        bool loads;
    } cases[] = {{"HUGEADV", 6, INT32_MAX, false},
                 {"NEGADV", 6, INT32_MIN, false},
                 {"NEGLINE", -1, 3, false},
                 {"HUGELINE", 1 << 30, 3, false},
                 {"WIDEADV", 6, 4096, true}};
    for (const Case& c : cases) {
        uifix::FontSpec s;
        s.name = c.name;
        s.lineHeight = c.lineHeight;
        s.advance = c.advance;
        ASSERT_TRUE(uifix::writeFont(home, s));
        EXPECT_EQ(fontLoad(c.name), c.loads) << c.name;
    }
    Font* wide = fontFind("WIDEADV");
    ASSERT_NE(wide, nullptr);
    // 2^20 characters of advance 4096 add up to 2^32, which would wrap to 0 in 32 bits; the width
    // stops at INT32_MAX instead.
    const std::string longText(1 << 20, 'A');
    EXPECT_EQ(fontTextWidthOf(wide, longText.c_str()), INT32_MAX);
    EXPECT_EQ(fontMaskedWidth(wide, longText.c_str(), 'A'), INT32_MAX);
}

TEST_F(Fonts, CentredTextSpriteStartsHalfItsWidthLeft) {
    uifix::FontSpec wide;
    wide.name = "WIDEF";
    wide.advance = 4;
    ASSERT_TRUE(uifix::writeFont(home, wide));
    // Ten letters of advance 4 are 40 wide, so the sprite runs from 100 - 20 = 80 to 120.
    TextSprite s(100, 10, 0, 0, JUSTIFY_CENTRE, "abcdefghij", "WIDEF", 0);
    EXPECT_EQ(s.GetRect(), Rect(80, 10, 120, 16));
    // The shift of 2 makes the width 42 and the height 8; right justification puts the right edge
    // at 100 and the left at 58.
    TextSprite r(100, 10, 0, 0, JUSTIFY_RIGHT, "abcdefghij", "WIDEF", 2);
    EXPECT_EQ(r.GetRect(), Rect(58, 10, 100, 18)) << "the shift widens and heightens it";
    // New text is placed around the original x of 100, not the old left edge: 8 wide gives 96 to
    // 104.
    s.SetText("ab");
    EXPECT_EQ(s.GetRect(), Rect(96, 10, 104, 16));
}

} // namespace
