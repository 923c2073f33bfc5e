// The display-mode table: which of the rasteriser's modes a request gets, the width the
// options fall back to, the buffer-count lines, the screen's begin, and the view sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/app/shell_fixture.h"

namespace {

// Tests the choice and the start of a display mode against a rasteriser made of plain functions.
// The fixture swaps these into g_rasterProcs and puts the earlier table back afterwards. The mode
// functions share g_fake: a test fills its rows, the first and next calls walk through them, and
// the begin call keeps every attempt in begun and the accepted mode in current. Results are then
// checked in the out record, in begun and in the log.
struct FakeModes {
    std::vector<ScreenMode> rows;
    size_t next = 0;
    std::vector<ScreenMode> begun;
    bool beginAnswer = true;
    ScreenMode current{};
    bool haveCurrent = false;
    int ends = 0;
} g_fake;

ScreenMode row(int32_t index, int32_t w, int32_t h, int32_t bits, int32_t buffers = 2) {
    ScreenMode m;
    std::memset(&m, 0, sizeof m);
    m.index = index;
    m.width = w;
    m.height = h;
    m.bitsPerPixel = bits;
    m.word12 = 100;
    m.bufferCount = buffers;
    return m;
}

// The end of the list leaves the out record alone and puts the cursor back to the start.
bool fakeNext(ScreenMode* out) {
    if (g_fake.next >= g_fake.rows.size()) {
        g_fake.next = 0;
        return false;
    }
    *out = g_fake.rows[g_fake.next++];
    return true;
}
bool fakeFirst(ScreenMode* out) {
    g_fake.next = 0;
    return fakeNext(out);
}
// An attempt is recorded even when it is refused, but only an accepted mode becomes the current
// one.
bool fakeBegin(const ScreenMode* m) {
    g_fake.begun.push_back(*m);
    if (g_fake.beginAnswer) {
        g_fake.current = *m;
        g_fake.haveCurrent = true;
    }
    return g_fake.beginAnswer;
}
ScreenMode* fakeCurrent() {
    return g_fake.haveCurrent ? &g_fake.current : nullptr;
}
void fakeEnd() {
    ++g_fake.ends;
    g_fake.haveCurrent = false;
}
// The 3D window views the back buffer through an instance of it.
char g_backBuffer, g_instance;
// Only the address counts: there is no real Bitmap behind it, so it may be passed on and compared
// but not read. Sizes come from fakeWidth and fakeHeight, which answer 800 x 600 whatever bitmap
// they are given.
Bitmap* fakeBack() {
    return reinterpret_cast<Bitmap*>(&g_backBuffer);
}
bool fakeInstanceAlloc(Bitmap** out, Bitmap*, int32_t, int32_t, int32_t, int32_t) {
    *out = reinterpret_cast<Bitmap*>(&g_instance);
    return true;
}
void fakeInstance(Bitmap*, Bitmap*, int32_t, int32_t, int32_t, int32_t) {}
void fakeInstanceFree(Bitmap*) {}
int32_t fakeWidth(Bitmap*) {
    return 800;
}
int32_t fakeHeight(Bitmap*) {
    return 600;
}

class DisplayModes : public ShellHome {
protected:
    void SetUp() override {
        ShellHome::SetUp();
        // Saved after the base set-up, so that TearDown brings back the table as that left it,
        // before the base class does its own tear-down.
        saved = g_rasterProcs;
        g_fake = FakeModes{};
        g_rasterProcs.screenGetFirstMode = fakeFirst;
        g_rasterProcs.screenGetNextMode = fakeNext;
        g_rasterProcs.screenBegin = fakeBegin;
        g_rasterProcs.screenCurrentMode = fakeCurrent;
        g_rasterProcs.screenEnd = fakeEnd;
        g_rasterProcs.screenGetBackBuffer = fakeBack;
        g_rasterProcs.bitmapInstanceAlloc = fakeInstanceAlloc;
        g_rasterProcs.bitmapInstance = fakeInstance;
        g_rasterProcs.bitmapInstanceFree = fakeInstanceFree;
        g_rasterProcs.bitmapWidth = fakeWidth;
        g_rasterProcs.bitmapHeight = fakeHeight;
    }
    void TearDown() override {
        g_rasterProcs = saved;
        ShellHome::TearDown();
    }
    RasterProcs saved;
};

TEST_F(DisplayModes, ARequestGetsItsSixteenBitModeElseItsEightBitOne) {
    const struct {
        const char* name;
        std::vector<ScreenMode> rows;
        int32_t request;
        bool found;
        int32_t index; // of the mode handed out
    } cases[] = {
        {"only 8 bits at 1024", {row(4, 1024, 768, 8)}, VIDEO_MODE_1024, true, 4},
        {"both at 1024", {row(4, 1024, 768, 8), row(5, 1024, 768, 16)}, VIDEO_MODE_1024, true, 5},
        {"the first of two alike is kept",
         {row(3, 800, 600, 16), row(9, 800, 600, 16)},
         VIDEO_MODE_800,
         true,
         3},
        {"no 640 by 480", {row(2, 800, 600, 8)}, VIDEO_MODE_640, false, 0},
        {"an unknown request", {row(2, 800, 600, 8)}, 300, false, 0},
        {"other sizes and depths are not kept",
         {row(1, 1280, 1024, 16), row(2, 800, 600, 32)},
         VIDEO_MODE_800,
         false,
         0},
    };
    // The 16-bit row wins although the 8-bit one comes first in the list, while of two equal rows
    // the earlier stays: 3, not 9. The 1280 x 1024 and 32-bit rows are passed over, even when
    // nothing else is there.
    for (const auto& c : cases) {
        g_fake.rows = c.rows;
        // Index 77 is in none of the rows, so a 0 after a failed scan shows that the record was
        // really cleared.
        ScreenMode out = row(77, 1, 1, 1);
        EXPECT_EQ(videoModesScan(&out, c.request), c.found) << c.name;
        EXPECT_EQ(int32_t{out.index}, c.index)
            << c.name << ": the out record is cleared on failure";
    }
    EXPECT_TRUE(logged("No video mode matches requested mode."));
}

TEST_F(DisplayModes, WidthFallsBackTo800WithoutTheSmallAndLargeEightBitModes) {
    g_gameOptions.screenWidth = 1024;
    g_fake.rows = {row(0, 640, 480, 8), row(3, 800, 600, 16)};
    ScreenMode out;
    ASSERT_TRUE(videoModesScan(&out, VIDEO_MODE_800));
    EXPECT_EQ(int32_t{g_gameOptions.screenWidth}, 1024);
    // A 16-bit mode at 1024 x 768 does not keep the wide setting. With no 8-bit row at 640 or 1024
    // it drops to 800, though the mode asked for is still found; above, the 8-bit 640 row alone
    // was enough to keep 1024.
    g_fake.rows = {row(1, 640, 480, 16), row(3, 800, 600, 16), row(5, 1024, 768, 16)};
    ASSERT_TRUE(videoModesScan(&out, VIDEO_MODE_800));
    EXPECT_EQ(int32_t{g_gameOptions.screenWidth}, 800);
}

TEST_F(DisplayModes, TheBufferCountIsLogged) {
    const struct {
        int32_t buffers;
        const char* line;
    } cases[] = {{1, "Single Buffering"},
                 {2, "Double Buffering"},
                 {3, "Triple Buffering"},
                 {5, "Number of Buffers = 5"}};
    for (const auto& c : cases) {
        g_fake.rows = {row(3, 800, 600, 16, c.buffers)};
        ScreenMode out;
        ASSERT_TRUE(videoModesScan(&out, VIDEO_MODE_800));
        EXPECT_TRUE(logged(c.line)) << c.buffers;
    }
}

TEST_F(DisplayModes, TheScreenBeginsOnceAndKeepsItsMode) {
    ScreenMode m = row(3, 800, 600, 16, 3);
    ASSERT_EQ(stockcarScreenBegin(&m), 1);
    ASSERT_EQ(g_fake.begun.size(), 1u);
    EXPECT_EQ(numOffscreenBuffers(), 3);
    EXPECT_EQ(driveScreenState().width, 800);
    EXPECT_EQ(driveScreenState().aspect, 100);
    // A mode is current already: it is not begun again.
    ASSERT_EQ(stockcarScreenBegin(&m), 1);
    EXPECT_EQ(g_fake.begun.size(), 1u);
    stockcarScreenEnd();
    EXPECT_EQ(g_fake.ends, 1);

    // The mode was ended just above, so this begin reaches the rasteriser again and its refusal
    // comes back as 0.
    g_fake.beginAnswer = false;
    EXPECT_EQ(stockcarScreenBegin(&m), 0);
    EXPECT_TRUE(logged("screenBegin() failed in stockcarScreenBegin()"));
}

TEST_F(DisplayModes, AViewBeginsTheEightBitModeOfItsSize) {
    g_fake.rows = {row(0, 640, 480, 8), row(3, 800, 600, 16), row(4, 1024, 768, 8)};
    // The current mode is set by hand, so begun stays empty. It has to be a 16-bit one for the
    // switch to 1024 x 768 to go through.
    g_fake.current = row(3, 800, 600, 16);
    g_fake.haveCurrent = true;
    EXPECT_TRUE(screenBeginForView(1024, 768));
    ASSERT_EQ(g_fake.begun.size(), 1u);
    EXPECT_EQ(int32_t{g_fake.begun.back().index}, 4);
    // From an 8-bit mode the larger sizes do not switch.
    EXPECT_FALSE(screenBeginForView(1024, 768));
    EXPECT_TRUE(logged("1024x768x8 not available"));
    // 640 x 480 is the exception and is begun even from an 8-bit mode.
    EXPECT_TRUE(screenBeginForView(640, 480));
    EXPECT_EQ(int32_t{g_fake.begun.back().index}, 0);
    EXPECT_FALSE(screenBeginForView(800, 600));
    EXPECT_FALSE(screenBeginForView(320, 200));
    EXPECT_TRUE(logged("Unknown screen size (320x200), using 800x600."));
    g_fake.rows = {row(3, 800, 600, 16)};
    EXPECT_FALSE(screenBeginForView(640, 480));
    EXPECT_TRUE(logged("640x480x8 not available, using 800x600."));
    g_fake.beginAnswer = false;
    // With no current mode the 800 x 600 request is not turned away early, so it gets as far as
    // the begin that is refused.
    g_fake.haveCurrent = false;
    g_fake.rows = {row(2, 800, 600, 8)};
    EXPECT_FALSE(screenBeginForView(800, 600));
    EXPECT_TRUE(logged("screenBegin(800x600x8) failed"));
}

} // namespace
