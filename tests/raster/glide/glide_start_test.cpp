// Start-up: the board the library reads, the modes its frame-buffer memory allows, the Glide
// window per mode and the two-entry mode stack, the window it subclasses, deactivation and
// presentation.
#include "glide_fixture.h"

namespace gltest {
namespace {

// The rows screenGetNextMode lists after screenGetFirstMode, as "width x height x bits".
std::vector<std::string> listedModes() {
    std::vector<std::string> out;
    ScreenMode m;
    for (bool more = screenGetFirstMode(&m); more; more = screenGetNextMode(&m))
        out.push_back(std::to_string(m.width) + "x" + std::to_string(m.height) + "x" +
                      std::to_string(m.bitsPerPixel));
    return out;
}

TEST_F(GlideTest, ExportsTheNamesOfTheGlideLibrary) {
    const char* dir = std::getenv("SORVIK_BIN_DIR");
    OsLibrary* lib = osLoadLibrary((std::string(dir ? dir : ".") + "/libvexglide.so").c_str());
    ASSERT_NE(lib, nullptr);
    // Every name the program binds but the conversion palette and the dedicated mode; the
    // names it does not bind, colormapSetCurrentFromBitmap among them, but not the fog switches.
    for (const RasterProcName& n : g_rasterProcNames) {
        const bool absent = std::string(n.name) == "bitmapSetConversionPalette" ||
                            std::string(n.name) == "SetDedicatedMode";
        EXPECT_EQ(osGetProcAddress(lib, n.name) == nullptr, absent) << n.name;
    }
    for (const char* extra :
         {"colormapR", "colormapG", "colormapB", "colormapA", "colormapRGB", "colormapRGBA",
          "colormapSubsetRGB", "screenGetLargestRes", "colormapSetCurrentFromBitmap"})
        EXPECT_NE(osGetProcAddress(lib, extra), nullptr) << extra;
    EXPECT_EQ(osGetProcAddress(lib, "fogEnable"), nullptr);
    EXPECT_EQ(osGetProcAddress(lib, "fogDisable"), nullptr);
    EXPECT_EQ(rasterVersion(), 0u);
    osFreeLibrary(lib);
}

TEST_F(GlideTest, ModesAreTheFiveRowsThatTheFrameBufferMemoryHolds) {
    const std::vector<std::string> small = {"640x480x8", "800x600x8", "800x600x16"};
    const std::vector<std::string> all = {"640x480x8", "800x600x8", "800x600x16", "1024x768x8",
                                          "1024x768x16"};
    const struct {
        FxBoardInfo board;
        std::vector<std::string> modes;
    } cases[] = {
        {board(2), small},
        {board(4), all},
        {board(2, 1, 2048, FxBoardType::Voodoo, true), all}, // two boards: twice the memory
        {board(2, 1, 2048, FxBoardType::Sst96), small},
        {board(8, 1, 2048, FxBoardType::Other), small}, // unknown boards keep 2 MB
    };
    for (const auto& c : cases) {
        fxConfigure({c.board});
        start();
        EXPECT_EQ(listedModes(), c.modes) << c.board.frameBufferMB;
        rasterEnd();
    }

    // The first row comes without a test, the others only when they fit; every row reads as
    // the game reads it.
    fxConfigure({board(2)});
    start();
    ScreenMode m;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(screenGetNextMode(&m));
    EXPECT_FALSE(screenGetNextMode(&m)); // the 1024 rows are skipped, the position goes to 0
    ASSERT_TRUE(screenGetFirstMode(&m));
    EXPECT_EQ(m.width, 640);
    uint8_t bytes[sizeof m];
    std::memcpy(bytes, &m, sizeof m);
    int32_t word;
    std::memcpy(&word, bytes + 12, 4);
    EXPECT_EQ(word, 100);
    EXPECT_EQ(bytes[148], 35);
    EXPECT_EQ(bytes[152], 4);
    EXPECT_EQ(bytes[153], 1);
    std::memcpy(&word, bytes + 157, 4);
    EXPECT_EQ(word, 2);
    EXPECT_STREQ(m.name, "3Dfx Glide");
    EXPECT_EQ(m.index, 0);
    EXPECT_FALSE(screenGetLargestRes(&m));
}

TEST_F(GlideTest, StartReadsTheBoardAndAnswersByItsFirstArgument) {
    ASSERT_TRUE(ScreenBegin(window_, 1));
    fxRecord(true);
    EXPECT_FALSE(rasterBegin(5, 1, &start_)); // begun all the same
    EXPECT_EQ(fxRecordedTexts("select"), (std::vector<std::string>{"select 0"}));
    EXPECT_NE(osGetWindowProc(window_), programProc);
    EXPECT_TRUE(screenIs3dfx() && screenIsAccelerated() && screenSupportsTGA());
    EXPECT_FALSE(screenDisplayed());
    rasterEnd();
    EXPECT_EQ(osGetWindowProc(window_), programProc);

    fxConfigure({});
    EXPECT_FALSE(rasterBegin(0, 1, &start_));
    ScreenMode m;
    EXPECT_FALSE(screenGetFirstMode(&m));
}

TEST_F(GlideTest, EachSizeOpensItsGlideWindowAndTheStackHoldsTwoModes) {
    fxConfigure({board(4)});
    start();
    ScreenMode m800, m800x16, m640;
    ASSERT_TRUE(findMode(800, 8, &m800));
    ASSERT_TRUE(findMode(800, 16, &m800x16));
    ASSERT_TRUE(findMode(640, 8, &m640));
    fxRecord(true);
    ASSERT_TRUE(screenBegin(&m800));
    EXPECT_EQ(fxRecordedTexts("win"),
              (std::vector<std::string>{"winOpen 800x600 buffers 2 aux 0"}));
    EXPECT_EQ(fxScreenWidth(), 800);
    EXPECT_TRUE(logged("3DFX: window size 806, 625"));
    EXPECT_TRUE(logged("called grSstWinOpen() res = 800"));
    EXPECT_TRUE(logged("Initializing texture cache"));
    EXPECT_TRUE(logged("Creating scrap"));
    Bitmap* back = screenGetBackBuffer();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->pixelType, PIXEL_PAL8);
    EXPECT_TRUE(back->screen);

    // The same size in 16 bits: nothing is opened again, the screen becomes 5-6-5.
    fxRecord(true);
    ASSERT_TRUE(screenBegin(&m800x16));
    EXPECT_TRUE(fxRecordedTexts("win").empty());
    EXPECT_EQ(back->pixelType, PIXEL_565);
    EXPECT_EQ(screenCurrentMode()->bitsPerPixel, 16);

    // A third mode opens its window (with a depth buffer at 640 x 480) but is not recorded.
    ASSERT_TRUE(screenBegin(&m640));
    EXPECT_EQ(fxRecordedTexts("win"),
              (std::vector<std::string>{"winClose", "winOpen 640x480 buffers 2 aux 1"}));
    EXPECT_EQ(screenCurrentMode()->width, 800);
    EXPECT_TRUE(logged("called grSstWinClose()"));

    // Ending the 16-bit mode returns to the 8-bit one of the same size without reopening;
    // ending that closes the window.
    fxRecord(true);
    screenEnd();
    EXPECT_EQ(screenCurrentMode()->bitsPerPixel, 8);
    EXPECT_EQ(back->pixelType, PIXEL_PAL8);
    screenEnd();
    EXPECT_EQ(screenCurrentMode(), nullptr);
    EXPECT_EQ(screenGetBackBuffer(), nullptr);
    EXPECT_EQ(fxRecordedTexts("win"), (std::vector<std::string>{"winClose"}));
    EXPECT_FALSE(fxWinIsOpen());

    // After the stack emptied the texture memory is set up again for the next mode.
    ASSERT_TRUE(screenBegin(&m640));
    Mip* mip = makeMip(PIXEL_PAL8, 16, 16, 2, [](int x, int) { return x; });
    fxRecord(true);
    mipSetCurrent(mip);
    EXPECT_EQ(mipGetCurrent(), mip);
    EXPECT_EQ(downloads().size(), 1u);
    mipSetCurrent(nullptr);
    mipFree(mip);
}

TEST_F(GlideTest, ANestedModeWhoseWindowCannotOpenLeavesTheModeBelowShowing) {
    // The 1024 rows do not fit 2 MB: a record handed in anyway fails to open.
    fxConfigure({board(2)});
    start();
    ScreenMode m800, big;
    ASSERT_TRUE(findMode(800, 16, &m800));
    ASSERT_TRUE(screenBegin(&m800));
    big = m800;
    big.width = 1024;
    big.height = 768;
    EXPECT_FALSE(screenBegin(&big));
    EXPECT_TRUE(logged("grSstWinOpen() failed"));
    EXPECT_EQ(screenCurrentMode()->width, 800);
    EXPECT_TRUE(fxWinIsOpen());
    EXPECT_EQ(fxScreenWidth(), 800);
}

TEST_F(GlideTest, DeactivationClosesTheGlideWindowAndActivationOpensItAgain) {
    begin(800, 8);
    Mip* mip = makeMip(PIXEL_PAL8, 32, 32, 3, [](int x, int y) { return (x ^ y) & 7; });
    mipSetCurrent(mip);
    forwarded().clear();
    fxRecord(true);
    osSendMessage(window_, OS_WM_ACTIVATEAPP, 0, 0);
    EXPECT_FALSE(fxWinIsOpen());
    EXPECT_TRUE(logged("3DFX: screenShutdown()"));
    EXPECT_EQ(forwardedMessages(), (std::vector<uint32_t>{OS_WM_ACTIVATEAPP}));
    // Drawing while inactive reaches no frame buffer and breaks nothing.
    fillRect(back_, RED, 0, 0, 10, 10);
    screenDisplay(screenGetBackBuffer());

    osSendMessage(window_, OS_WM_ACTIVATEAPP, 1, 0);
    EXPECT_TRUE(logged("3DFX: screenRestart()"));
    EXPECT_TRUE(fxWinIsOpen());
    EXPECT_EQ(fxScreenWidth(), 800);
    EXPECT_EQ(fxRecordedTexts("win"),
              (std::vector<std::string>{"winClose", "winOpen 800x600 buffers 2 aux 0"}));
    // The render defaults again, and every texture downloaded again on its next use.
    EXPECT_EQ(count("texFilter 0 bilinear bilinear"), 1u);
    EXPECT_EQ(count("texFilter 1 bilinear bilinear"), 1u);
    EXPECT_EQ(count("gamma 1.00"), 1u);
    EXPECT_EQ(count("cull disable"), 1u);
    EXPECT_TRUE(downloads().empty());
    mipSetCurrent(mip);
    EXPECT_EQ(downloads().size(), 1u);
    // Activating an active program opens nothing.
    osSendMessage(window_, OS_WM_ACTIVATEAPP, 1, 0);
    EXPECT_EQ(count("winOpen"), 1u);
    mipSetCurrent(nullptr);
    mipFree(mip);
}

TEST_F(GlideTest, TheWindowKeepsTheModesSizeAndGetsItsProcedureBackOnItsLastMessage) {
    begin(640, 8);
    expectTheModesWindow(640, 480);
    osSendMessage(window_, OS_WM_NCDESTROY, 0, 0);
    EXPECT_EQ(osGetWindowProc(window_), programProc);
    EXPECT_EQ(forwardedMessages(), (std::vector<uint32_t>{OS_WM_NCDESTROY}));
}

TEST_F(GlideTest, PresentingSwapsTheBuffersShowsTheFrameAndForgetsTheCombineState) {
    begin(800, 16);
    fillRect(back_, RED, 0, 0, 800, 600);
    fxRecord(true);
    fxPerfStatsReset();
    Bitmap* drawn = screenGetBackBuffer();
    screenDisplay(drawn);
    FxPerfStats stats;
    fxPerfStatsGet(&stats);
    EXPECT_EQ(stats.bufferSwaps, 1u);
    EXPECT_EQ(shown().at(300 * 800 + 400), rgb565(0xFF0000));
    EXPECT_EQ(count("bufferSwap 1"), 1u);
    // The other screen bitmap is handed out next; the one presented is no screen until then.
    Bitmap* next = screenGetBackBuffer();
    EXPECT_NE(next, drawn);
    EXPECT_FALSE(drawn->screen);
    EXPECT_TRUE(next->screen);
    // The fill's settings are sent again after the swap, once.
    fillRect(next, GREEN, 0, 0, 10, 10);
    fillRect(next, BLUE, 10, 0, 10, 10);
    EXPECT_EQ(count("colorCombine local zero constant constant"), 1u);
    EXPECT_EQ(count("alphaBlend one zero one zero"), 1u);

    // With the frame-rate text on, the first frame already shows it at the top left (once a
    // second of the clock has passed: the ring starts with the second that ended).
    if (osTickCount() < 1100) osSleep(1100 - osTickCount());
    ShowFrameRate(true);
    fillRect(next, BLUE, 0, 0, 800, 600);
    screenDisplay(next);
    ShowFrameRate(false);
    const std::vector<uint16_t> f = shown();
    ASSERT_FALSE(f.empty());
    int lit = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 48; ++x) lit += ((f[size_t(y) * 800 + x] >> 5) & 63) > 40;
    EXPECT_GT(lit, 20);
}

TEST_F(GlideTest, AScreenshotIsTheShownFrameFromTheBottomRowUpUnderTheNextFreeName) {
    begin(640, 8);
    fillRect(back_, BLUE, 0, 0, 640, 480);
    fillRect(back_, RED, 0, 479, 640, 1); // the bottom row
    screenDisplay(back_);
    back_ = screenGetBackBuffer();
    fillRect(back_, GREEN, 0, 0, 640, 480); // drawn, not shown
    std::ofstream(home_ + "/vess01.tga") << "an older picture";
    saveScreenshot();
    EXPECT_TRUE(logged("Image size 640,480"));
    EXPECT_TRUE(logged("Screenshot vess02.tga"));
    std::ifstream old(home_ + "/vess01.tga");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "an older picture");
    std::ifstream in(home_ + "/vess02.tga", std::ios::binary);
    const std::string file(std::istreambuf_iterator<char>(in), {});
    ASSERT_EQ(file.size(), 18u + 640 * 480 * 2);
    const auto u8 = [&](size_t i) { return uint32_t(uint8_t(file[i])); };
    EXPECT_EQ(u8(2), 2u);
    EXPECT_EQ(u8(12) | u8(13) << 8, 640u);
    EXPECT_EQ(u8(14) | u8(15) << 8, 480u);
    EXPECT_EQ(u8(16), 16u);
    EXPECT_EQ(u8(17), 0u);
    // 5-5-5 pixels: the first stored row is red, the next blue.
    EXPECT_EQ(u8(18) | u8(19) << 8, 0x7C00u);
    EXPECT_EQ(u8(18 + 1280) | u8(19 + 1280) << 8, 0x001Fu);
}

} // namespace
} // namespace gltest
