// Window descriptions and styles: loading ".win" files, drag zones, palettes, picture names.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/fixtures/ui_fixtures.h"
#include "tests/ui/ui_test_raster.h"
#include "ui/ui.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a home directory and a 320 x 200 memory screen, bound before drawing starts. The
// teardown releases them in the opposite order, with the description going first while drawing is
// still up.
class WinDesc : public ::testing::Test {
protected:
    void SetUp() override {
        home = uifix::makeHome("windesc");
        testRasterBind(320, 200);
        DrawBegin();
    }
    void TearDown() override {
        winFreeDescription(&sd);
        DrawEnd();
        testRasterUnbind();
    }
    // A size below the default writes only the first bytes of the image, which gives a truncated
    // file. The name matches the one in sd.
    void writeWin(const WindowFileImage& img, size_t size = sizeof(WindowFileImage)) {
        uifix::writeBytes(home / "LAYOUT" / "t.win", &img, size);
    }
    // Every pixel has the value v, so reading a single pixel tells which picture was drawn there.
    // The content goes through writePcx even when the name ends in .tga.
    void writePicture(const std::string& name, int w, int h, uint8_t v) {
        uifix::writePcx(home / "LAYOUT" / name, w, h, std::vector<uint8_t>((size_t)w * h, v));
    }
    fs::path home;
    ScreenDescriptor sd{"t.win", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
};

TEST_F(WinDesc, DragZonesByStyle) {
    struct Case {
        int32_t style;
        bool top, below;
    } cases[] = {{WINSTYLE_PICTURE, false, false},
                 {WINSTYLE_FRAME, true, false},
                 {WINSTYLE_TILED, false, false},
                 {WINSTYLE_PICTURE_DRAG, true, false}};
    for (const Case& c : cases) {
        // The window starts at row 20, so row 29 is the last one in a ten-row drag zone and row 30
        // the first one past it.
        writeWin(uifix::windowImage("win", 10, 20, 100, 50, c.style));
        ASSERT_TRUE(WinLoadLayout(&sd)) << c.style;
        WindowStyle* s = sd.description->styleObject;
        const Rect r(10, 20, 110, 70);
        // Column 500 lies far outside the window's 10 to 110, yet the answer is the same: the zone
        // depends on the row alone.
        EXPECT_EQ(s->InDragZone(500, 20, r), c.top) << c.style;  // any x
        EXPECT_EQ(s->InDragZone(15, 29, r), c.top) << c.style;   // the tenth row
        EXPECT_EQ(s->InDragZone(15, 30, r), c.below) << c.style; // the eleventh
        EXPECT_FALSE(s->InCloseZone(15, 20, r));
        // Resizing and dragging are separate properties: the tiled style resizes but has no drag
        // zone, and WINSTYLE_PICTURE_DRAG is the reverse.
        EXPECT_EQ(s->Resizable(), c.style == WINSTYLE_FRAME || c.style == WINSTYLE_TILED);
        winFreeDescription(&sd);
        EXPECT_EQ(sd.description, nullptr);
    }
}

TEST_F(WinDesc, DamagedDescriptionsAreRefused) {
    WindowFileImage img = uifix::windowImage("win", 0, 0, 10, 10, WINSTYLE_FRAME);
    writeWin(img, 107);
    EXPECT_FALSE(WinLoadLayout(&sd)) << "shorter than 108 bytes";
    // Each damaged field is put right before the next is broken, so every refusal has a single
    // cause.
    img.style = 4;
    writeWin(img);
    EXPECT_FALSE(WinLoadLayout(&sd)) << "unknown style";
    img.style = WINSTYLE_FRAME;
    img.spriteCount = 1 << 30;
    writeWin(img);
    EXPECT_FALSE(WinLoadLayout(&sd)) << "a sprite count no pool can hold";
    img.spriteCount = 0;
    // Positions and sizes no screen holds, whose sums would leave 32 bits when the window's
    // sprite and its tiles are placed; the largest allowed ones load.
    struct Box {
        int32_t x, y, w, h;
        bool loads;
    } boxes[] = {{0, 0, 10, INT32_MAX, false},
                 {0, 0, UI_MAX_EXTENT + 1, 10, false},
                 {INT32_MAX - 5, 0, 10, 10, false},
                 {0, -UI_MAX_EXTENT - 1, 10, 10, false},
                 {-UI_MAX_EXTENT, UI_MAX_EXTENT, UI_MAX_EXTENT, UI_MAX_EXTENT, true}};
    for (const Box& b : boxes) {
        WindowFileImage big = uifix::windowImage("win", b.x, b.y, b.w, b.h, WINSTYLE_TILED);
        writeWin(big);
        // The limit is inclusive: UI_MAX_EXTENT itself loads in either direction for a position,
        // one more is refused.
        EXPECT_EQ(WinLoadLayout(&sd), b.loads) << b.x << "," << b.y << " " << b.w << "x" << b.h;
        // Also runs after a refused load, so freeing must cope with a descriptor that holds no
        // description.
        winFreeDescription(&sd);
    }
    // Fills the name field to its end, leaving no terminator in the file; the loaded name must
    // still end after 32 characters.
    std::memset(img.name, 'w', sizeof img.name);
    // If the loader took these words for pointers, backgroundBitmap below would not be null.
    img.runStyle = img.runBitmap = img.runPalette = 0xDEADBEEF;
    writeWin(img);
    ASSERT_TRUE(WinLoadLayout(&sd));
    // The file's count is zero here, which selects the default.
    EXPECT_EQ(sd.description->spriteCount, WIN_DEFAULT_SPRITES);
    EXPECT_EQ(std::strlen(sd.description->name), 32u);
    EXPECT_EQ(sd.description->backgroundBitmap, nullptr) << "run-time words are not read";
    ScreenDescriptor none{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    EXPECT_FALSE(WinLoadLayout(&none));
}

TEST_F(WinDesc, APictureStyleSetsItsPaletteOnTheFirstDrawAndAfterHiding) {
    writePicture("bg.pcx", 40, 30, 9);
    writePicture("pal.pcx", 4, 4, 1);
    writeWin(uifix::windowImage("win", 0, 0, 40, 30, WINSTYLE_PICTURE, "bg.pcx", "pal.pcx"));
    ASSERT_TRUE(WinLoadLayout(&sd));
    ASSERT_NE(sd.description->backgroundBitmap, nullptr);
    ASSERT_NE(sd.description->palette, nullptr);
    // At (5,5) with size 40 x 30 the sprite covers columns 5 to 44 and rows 5 to 34, so (44,34) is
    // its last pixel and (45,34) is outside.
    WindowSprite ws(5, 5, 40, 30, 8, sd.description->styleObject);
    DrawTarget t{Rect(0, 0, 320, 200), testRasterBack()};
    uiDrawPushTarget(&t);
    // Forgets palettes set while loading, so that the count below comes from the draws alone.
    testRaster().palettesSet.clear();
    ws.Draw();
    ws.Draw();
    EXPECT_EQ(testRaster().palettesSet.size(), 1u);
    EXPECT_EQ(testPixel(testRasterBack(), 5, 5), 9u);
    EXPECT_EQ(testPixel(testRasterBack(), 44, 34), 9u);
    EXPECT_EQ(testPixel(testRasterBack(), 45, 34), 0u);
    // Another palette may become current while the window is hidden, so the next draw has to set
    // its own again: the count goes from 1 to 2.
    ws.Hide();
    ws.Draw();
    EXPECT_EQ(testRaster().palettesSet.size(), 2u);
    uiDrawPopTarget();
    // Without a palette image the current palette stays.
    winFreeDescription(&sd);
    writeWin(uifix::windowImage("win", 0, 0, 40, 30, WINSTYLE_PICTURE, "bg.pcx"));
    ASSERT_TRUE(WinLoadLayout(&sd));
    WindowSprite plain(5, 5, 40, 30, 8, sd.description->styleObject);
    uiDrawPushTarget(&t);
    testRaster().palettesSet.clear();
    plain.Draw();
    uiDrawPopTarget();
    EXPECT_TRUE(testRaster().palettesSet.empty());
    EXPECT_TRUE(winLoadPaletteImage(&sd, "pal.pcx"));
    EXPECT_FALSE(winLoadPaletteImage(&sd, "nothere.pcx"));
}

TEST_F(WinDesc, XbmNamesResolveToTgaOrPcx) {
    // The names below carry no directory, so they are looked up in the current one.
    libfileChDir(homedir);
    libfileChDir("LAYOUT");
    char out[VX_MAX_PATH];
    EXPECT_FALSE(winResolveImageName(out, "pic.xbm"));
    EXPECT_STREQ(out, "");
    writePicture("pic.pcx", 2, 2, 1);
    ASSERT_TRUE(winResolveImageName(out, "pic.xbm"));
    EXPECT_STREQ(out, "pic.pcx");
    // Both files exist from here on, so the choice rests on the TGA support flag.
    writePicture("pic.tga", 2, 2, 1);
    ASSERT_TRUE(winResolveImageName(out, "pic.xbm"));
    EXPECT_STREQ(out, "pic.pcx") << "without TGA support";
    testRaster().tga = true;
    ASSERT_TRUE(winResolveImageName(out, "pic.xbm"));
    EXPECT_STREQ(out, "pic.tga");
    ASSERT_TRUE(winResolveImageName(out, "pic.XBM"));
    EXPECT_STREQ(out, "pic.XBM") << "the extension is compared exactly";
}

TEST_F(WinDesc, TheTiledFrameDrawsAtLeastOneTile) {
    writePicture("dlg_top.tga", 20, 8, 11);
    writePicture("dlg_tile.tga", 20, 4, 12);
    writePicture("dlg_bot.tga", 20, 8, 13);
    writeWin(uifix::windowImage("win", 0, 0, 20, 10, WINSTYLE_TILED));
    ASSERT_TRUE(WinLoadLayout(&sd));
    DrawTarget t{Rect(0, 0, 320, 200), testRasterBack()};
    uiDrawPushTarget(&t);
    // The rectangle is 10 rows high but the pieces need 8 + 8. The top covers rows 100 to 107, one
    // 4-row tile 108 to 111, and the bottom, aligned to row 110, covers 102 to 109 on top of both.
    // The tile thus shows at row 111, past the rectangle.
    sd.description->styleObject->Draw(Rect(0, 100, 20, 110)); // shorter than top + bottom
    // Of 30 rows the top takes 0 to 7 and the bottom 22 to 29. Tiles start at 8, 12, 16 and 20;
    // the last would reach row 23, but the bottom piece wins from row 22.
    sd.description->styleObject->Draw(Rect(30, 0, 50, 30));
    uiDrawPopTarget();
    Bitmap* b = testRasterBack();
    EXPECT_EQ(testPixel(b, 0, 100), 11u);
    EXPECT_EQ(testPixel(b, 0, 109), 13u) << "the bottom piece ends at the bottom";
    EXPECT_EQ(testPixel(b, 0, 111), 12u) << "the one tile below the top";
    EXPECT_EQ(testPixel(b, 30, 7), 11u);
    EXPECT_EQ(testPixel(b, 30, 8), 12u);
    EXPECT_EQ(testPixel(b, 30, 21), 12u);
    EXPECT_EQ(testPixel(b, 30, 22), 13u);
    EXPECT_EQ(testPixel(b, 30, 29), 13u);
    // Without its pieces the style draws nothing.
    winFreeDescription(&sd);
    // One missing piece is enough: the window still loads, but top is null as well, though its own
    // file exists.
    std::filesystem::remove(home / "LAYOUT" / "dlg_bot.tga");
    ASSERT_TRUE(WinLoadLayout(&sd));
    // The cast relies on t.win still holding WINSTYLE_TILED from the write above.
    auto* tiled = static_cast<TiledStyle*>(sd.description->styleObject);
    EXPECT_EQ(tiled->top, nullptr);
}

TEST_F(WinDesc, APictureWindowWithoutItsPictureClearsToTheBackground) {
    writeWin(uifix::windowImage("win", 0, 0, 40, 30, WINSTYLE_PICTURE, "missing.pcx"));
    ASSERT_TRUE(WinLoadLayout(&sd)); // the window goes on without its picture
    EXPECT_EQ(sd.description->backgroundBitmap, nullptr);
    Bitmap* b = testRasterBack();
    DrawTarget t{Rect(0, 0, 320, 200), b};
    uiDrawPushTarget(&t);
    // A non-zero value everywhere makes the cleared area visible, since a new buffer is already 0.
    uiDrawSetFillColor(77); // what an earlier screen left
    uiDrawFillTarget();
    sd.description->styleObject->Draw(Rect(5, 5, 45, 35));
    uiDrawPopTarget();
    EXPECT_EQ(testPixel(b, 5, 5), 0u);
    EXPECT_EQ(testPixel(b, 44, 34), 0u);
    // Column 45 and row 35 are the exclusive edges, so the clearing must stop short of this pixel.
    EXPECT_EQ(testPixel(b, 45, 35), 77u);
}

TEST_F(WinDesc, APlainFrameFillsAndBorders) {
    writeWin(uifix::windowImage("win", 0, 0, 20, 10, WINSTYLE_FRAME));
    ASSERT_TRUE(WinLoadLayout(&sd));
    DrawTarget t{Rect(0, 0, 320, 200), testRasterBack()};
    uiDrawPushTarget(&t);
    sd.description->styleObject->Draw(Rect(10, 10, 30, 20));
    uiDrawPopTarget();
    Bitmap* b = testRasterBack();
    // The border is one pixel wide: 247 on the edge and 251 from (11,11) inwards. Right and bottom
    // are exclusive, so (29,19) is the last border pixel and column 30 keeps the 0 from the bind.
    EXPECT_EQ(testPixel(b, 10, 10), 247u);
    EXPECT_EQ(testPixel(b, 29, 19), 247u);
    EXPECT_EQ(testPixel(b, 11, 11), 251u);
    EXPECT_EQ(testPixel(b, 30, 15), 0u);
}

} // namespace
