// The library as the program binds and starts it: its names, its modes, its start-up
// failures, the window it subclasses and the mode stack.
#include "soft_fixture.h"

namespace vstest {
namespace {

TEST_F(VexsoftTest, ExportsTheNamesOfTheDirect3DLibrary) {
    // Every required name bound in SetUp; of the optional ones the conversion palette is
    // there and the dedicated mode is not, as with the Direct3D library.
    EXPECT_NE(g_rasterProcs.bitmapSetConversionPalette, nullptr);
    EXPECT_NE(g_rasterProcs.rasterSetDevice, nullptr);
    EXPECT_EQ(g_rasterProcs.SetDedicatedMode, nullptr);
    for (const char* extra : {"screenGetLargestRes", "fogEnable", "fogDisable", "colormapR",
                              "colormapRGB", "colormapSubsetRGB"})
        EXPECT_NE(osGetProcAddress(library(), extra), nullptr) << extra;
    // Nothing of the C++ insides leaks out.
    EXPECT_EQ(osGetProcAddress(library(), "_ZN3img8g_deviceE"), nullptr);
}

TEST_F(VexsoftTest, ModesAreSixRowsWithTheGameReadingWordsByPosition) {
    expectTheSixRows();
    ScreenMode m;
    // Not accelerated: the game takes its software paths.
    EXPECT_FALSE(screenIsAccelerated());
    EXPECT_FALSE(screenIs3dfx());
    EXPECT_TRUE(screenSupportsTGA());
    // Exported though the game does not bind it: the widest row.
    auto largest =
        reinterpret_cast<bool (*)(ScreenMode*)>(osGetProcAddress(library(), "screenGetLargestRes"));
    ASSERT_NE(largest, nullptr);
    EXPECT_TRUE(largest(&m));
    EXPECT_EQ(int32_t(m.width), 1024);
}

TEST_F(VexsoftTest, FailedStartsReportFalseAndCanBeTriedAgain) {
    ScreenMode m;
    ASSERT_TRUE(screenGetFirstMode(&m));
    EXPECT_FALSE(screenBegin(&m)); // before rasterBegin
    EXPECT_FALSE(rasterBegin(0, 1, nullptr));
    OsWindow* gone = osCreateWindow("VexsoftTest", "gone", OS_WS_POPUP, 0, 0, 64, 64);
    ASSERT_TRUE(osDestroyWindow(gone));
    RasterStartBlock dead{gone, {0, 0, 0, 0}, programProc};
    EXPECT_FALSE(rasterBegin(0, 1, &dead));
    EXPECT_FALSE(rasterBegin(0, 1, &dead)); // still not begun
    EXPECT_TRUE(rasterBegin(0, 1, &start_));
    EXPECT_TRUE(rasterBegin(0, 1, &start_)); // a second call answers at once
    m.index = 9;
    EXPECT_FALSE(screenBegin(&m));
    EXPECT_EQ(screenCurrentMode(), nullptr);
    EXPECT_EQ(screenGetBackBuffer(), nullptr);
    EXPECT_FALSE(lockBitmap());
}

TEST_F(VexsoftTest, WindowIsSubclassedSizedToTheModeAndGivenBack) {
    begin(1);
    expectTheModesWindow(640, 480);
    // Everything else goes on to the program through its forwarder.
    osSendMessage(window_, OS_WM_USER + 7, 1, 2);
    osSendMessage(window_, OS_WM_ACTIVATEAPP, 0, 0);
    EXPECT_TRUE(wasForwarded(OS_WM_USER + 7));
    EXPECT_TRUE(wasForwarded(OS_WM_ACTIVATEAPP));
    // Deactivation loses nothing: the next frame still locks.
    EXPECT_TRUE(lockBitmap());

    rasterEnd();
    EXPECT_EQ(osGetWindowProc(window_), &programProc);
    EXPECT_EQ(screenCurrentMode(), nullptr);
}

TEST_F(VexsoftTest, ModeStackNestsAndReturnsToTheModeBelow) {
    begin(3);
    ScreenMode big;
    std::memcpy(&big, screenCurrentMode(), sizeof big);
    big.index = 5;
    ScreenMode same = *screenCurrentMode();

    fillRect(back_, WHITE, 0, 0, 800, 600);
    ASSERT_TRUE(screenBegin(&same)); // nested: nothing re-created, both buffers cleared
    EXPECT_EQ(screenGetBackBuffer(), back_);
    EXPECT_EQ(readPixel(back_, 10, 10), uint32_t(BLACK));

    ASSERT_TRUE(screenBegin(&big));
    expectTheModeOpen(1024);

    screenEnd(); // back to 800x600, re-created
    ASSERT_NE(screenCurrentMode(), nullptr);
    EXPECT_EQ(int32_t(screenCurrentMode()->index), 3);
    EXPECT_EQ(bitmapWidth(back_), 800);
    expectTheModeOpen(800);
    screenEnd(); // the nested entry
    EXPECT_TRUE(lockBitmap());
    screenEnd();
    EXPECT_EQ(screenCurrentMode(), nullptr);
    EXPECT_FALSE(lockBitmap());
    screenEnd(); // more ends than begins change nothing

    // Twenty nested entries at most.
    ASSERT_TRUE(screenBegin(&same));
    for (int i = 1; i < 20; ++i) ASSERT_TRUE(screenBegin(&same)) << i;
    EXPECT_FALSE(screenBegin(&same));
    EXPECT_FALSE(screenBegin(&big));
    EXPECT_EQ(int32_t(screenCurrentMode()->index), 3);
    EXPECT_TRUE(lockBitmap());
}

} // namespace
} // namespace vstest
