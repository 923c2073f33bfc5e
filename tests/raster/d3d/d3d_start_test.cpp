// Start-up: the devices the library accepts and the one it selects, its start-up failures,
// the mode table, the window it subclasses, deactivation, the mode stack and presentation.
#include "d3d_fixture.h"

namespace d3dtest {
namespace {

D3dDeviceDesc hal(uint32_t model = D3D_COLORMODEL_RGB, uint32_t depths = DD_BD_16,
                  uint32_t texture = D3D_TEXCAPS_PERSPECTIVE) {
    D3dDeviceDesc d;
    d.colorModel = model;
    d.renderDepths = depths;
    d.triTextureCaps = texture;
    d.maxTextureWidth = d.maxTextureHeight = 256;
    return d;
}

DdDriverSpec driver(const char* name, std::vector<D3dDeviceDesc> devices) {
    DdDriverSpec s = ddDefaultDriver();
    s.name = name;
    s.devices = std::move(devices);
    return s;
}

TEST_F(D3dTest, DevicesAreTheDriversWithAnAcceptedHardwareDeviceAndTheIndexPicksOne) {
    // Mono, 8-bit targets only and no texturing are refused; a driver's last good device counts.
    ddConfigure({driver("mono", {hal(D3D_COLORMODEL_MONO)}), driver("alpha", {hal(), hal()}),
                 driver("eight", {hal(D3D_COLORMODEL_RGB, DD_BD_8)}),
                 driver("flat", {hal(D3D_COLORMODEL_RGB, DD_BD_16, 0)}), driver("beta", {hal()})});
    const struct {
        int32_t index;
        const char* selected;
    } cases[] = {
        {-1, "1: beta"}, {-2, "0: alpha"}, {7, "1: beta"}, {0, "0: alpha"}, {-9, "0: alpha"}};
    for (const auto& c : cases) {
        rasterSetDevice(c.index);
        ASSERT_TRUE(rasterBegin(0, 1, &start_)) << c.index;
        EXPECT_TRUE(logged(std::string("D3D Device Selected = ") + c.selected)) << c.index;
        rasterEnd();
    }
    EXPECT_TRUE(logged("D3D Devices Found = 2"));
    EXPECT_TRUE(logged("  0: alpha"));
    EXPECT_TRUE(logged("  1: beta"));

    ddConfigure({driver("mono", {hal(D3D_COLORMODEL_MONO)})});
    EXPECT_FALSE(rasterBegin(0, 1, &start_));
    EXPECT_TRUE(logged("couldn't Find Direct3D DX5 Device in rasterBegin"));
}

TEST_F(D3dTest, FailedStartsSayWhyReleaseTheDevicesAndCanBeTriedAgain) {
    const struct {
        DdCall call;
        const char* text;
    } cases[] = {
        {DdCall::SetCooperativeLevel, "couldn't set cooperative level in Raster Begin"},
        {DdCall::EnumDisplayModes, "No Legitimate Display Modes Direct Draw Device in rasterBegin"},
        {DdCall::GetCaps, "Unable to get Device Caps from Current DirectDraw Object"}};
    for (const auto& c : cases) {
        ddFailNext(c.call, DDERR_GENERIC);
        EXPECT_FALSE(rasterBegin(0, 1, &start_)) << c.text;
        EXPECT_TRUE(logged(c.text)) << c.text;
        EXPECT_EQ(ddLiveObjects(), 0u) << c.text;
    }
    // A window that is gone cannot take the display.
    OsWindow* gone = osCreateWindow("D3dTest", "gone", OS_WS_POPUP, 0, 0, 64, 64);
    ASSERT_TRUE(osDestroyWindow(gone));
    RasterStartBlock dead{gone, {0, 0, 0, 0}, programProc};
    EXPECT_FALSE(rasterBegin(0, 1, &dead));
    EXPECT_FALSE(rasterBegin(0, 1, nullptr));

    ScreenMode m = *[] {
        static ScreenMode first;
        screenGetFirstMode(&first);
        return &first;
    }();
    EXPECT_FALSE(screenBegin(&m)); // before rasterBegin
    EXPECT_TRUE(rasterBegin(0, 1, &start_));
    EXPECT_TRUE(rasterBegin(0, 1, &start_)); // a second call answers at once
    EXPECT_EQ(screenGetBackBuffer(), nullptr);
    EXPECT_FALSE(lockBitmap()); // no mode yet
    m.index = 9;
    EXPECT_FALSE(screenBegin(&m));
    EXPECT_EQ(screenCurrentMode(), nullptr);
}

TEST_F(D3dTest, ModesAreSixRowsReadByPositionAndTheLargestIsTheWidest) {
    expectTheSixRows();
    ScreenMode m;
    EXPECT_TRUE(screenIsAccelerated());
    EXPECT_FALSE(screenIs3dfx());
    EXPECT_TRUE(screenSupportsTGA());
    EXPECT_EQ(rasterVersion(), 0x20000u);
    // The widest row is copied out, and the answer is false all the same.
    std::memset(&m, 0, sizeof m);
    EXPECT_FALSE(screenGetLargestRes(&m));
    EXPECT_EQ(int32_t(m.width), 1024);
}

TEST_F(D3dTest, AnEightBitRowStillOpensA16BitDisplayOfTheDriversLayout) {
    ddRecord(true);
    begin(0);
    const auto modes = events(DdEventKind::SetDisplayMode);
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0].width, 640);
    EXPECT_EQ(modes[0].value, 16u);
    EXPECT_EQ(bitmapPixelType(back_), PIXEL_565);
    EXPECT_TRUE(logged("D3D: PixelType 565 Destination"));
    rasterEnd();

    DdDriverSpec s = ddDefaultDriver();
    s.display555 = true;
    ddConfigure({s});
    begin(3);
    EXPECT_EQ(bitmapPixelType(back_), PIXEL_1555);
    EXPECT_TRUE(logged("D3D: PixelType 1555 Destination"));
    fillRect(back_, RED, 0, 0, 10, 10);
    EXPECT_EQ(pixelAt(back_, 5, 5), 0x7C00);
    EXPECT_EQ(readPixel(back_, 5, 5), uint32_t(RED));
    uint8_t r, g, b;
    readPixelRGB(back_, 5, 5, &r, &g, &b);
    EXPECT_EQ(r, 0xF8);
    EXPECT_EQ(g, 0);
}

TEST_F(D3dTest, WindowIsSubclassedSizedToTheModeAndGivenBack) {
    begin(1);
    expectTheModesWindow(640, 480);
    osSendMessage(window_, OS_WM_USER + 7, 1, 2);
    EXPECT_TRUE(wasForwarded(OS_WM_USER + 7));

    rasterEnd();
    EXPECT_EQ(osGetWindowProc(window_), &programProc);
    EXPECT_EQ(screenCurrentMode(), nullptr);
    EXPECT_EQ(ddLiveObjects(), 0u);
}

TEST_F(D3dTest, DeactivationReleasesTheSurfacesAndTheNextFrameMakesThemAgain) {
    begin(3);
    Bitmap* b = makeBitmap(PIXEL_PAL8, 16, 16, [](int, int) { return RED; });
    Mip* mip = nullptr;
    ASSERT_TRUE(mipCreate(&mip, b, 2, false));
    ASSERT_EQ(mip->state, 0); // on the card
    const size_t before = ddVideoMemoryUsed();
    ASSERT_GT(before, 0u);

    ddRecord(true);
    osSendMessage(window_, OS_WM_ACTIVATEAPP, 0, 0);
    EXPECT_TRUE(wasForwarded(OS_WM_ACTIVATEAPP));
    EXPECT_EQ(ddVideoMemoryUsed(), 0u); // frame buffers and textures alike
    EXPECT_EQ(mip->state, 4);
    EXPECT_TRUE(events(DdEventKind::LoseSurface).empty()); // nothing was left to lose
    EXPECT_EQ(screenGetBackBuffer(), back_);               // the game's pointer stays good
    fillRect(back_, RED, 0, 0, 8, 8);                      // before the next frame: nothing

    osSendMessage(window_, OS_WM_ACTIVATEAPP, 1, 0);
    ASSERT_TRUE(lockBitmap());
    const auto made = events(DdEventKind::CreateSurface);
    ASSERT_EQ(made.size(), 1u); // the primary with its back buffer
    EXPECT_EQ(made[0].count, 1);
    EXPECT_EQ(ddVideoMemoryUsed(), 800u * 600u * 2u * 2u);
    EXPECT_EQ(screenGetBackBuffer(), back_);
    EXPECT_EQ(bitmapWidth(back_), 800);
    // The texture comes back when a polygon uses it.
    mipSetCurrent(mip);
    texturedSquare(back_, 4, 10, 10, 32);
    EXPECT_EQ(mip->state, 0);
    EXPECT_EQ(pixelAt(back_, 20, 20), rgb565(0xFF0000));
    mipSetCurrent(nullptr);
    mipFree(mip);
    bitmapFree(b);
}

TEST_F(D3dTest, ModeStackNestsAndReturnsToTheModeBelow) {
    begin(3);
    ScreenMode same = *screenCurrentMode();
    ScreenMode big = same;
    big.index = 5;

    ddRecord(true);
    fillRect(back_, WHITE, 0, 0, 800, 600);
    ASSERT_TRUE(screenBegin(&same)); // nested: nothing made again, every buffer cleared
    EXPECT_TRUE(events(DdEventKind::CreateSurface).empty());
    EXPECT_EQ(events(DdEventKind::Flip).size(), 3u);
    EXPECT_EQ(readPixel(back_, 10, 10), uint32_t(BLACK));

    ASSERT_TRUE(screenBegin(&big));
    expectTheModeOpen(1024);

    screenEnd(); // back to 800 x 600, made again
    EXPECT_EQ(int32_t(screenCurrentMode()->index), 3);
    EXPECT_EQ(bitmapWidth(back_), 800);
    ddRecord(true);
    screenEnd(); // the nested entry: nothing released
    EXPECT_TRUE(events(DdEventKind::ReleaseSurface).empty());
    EXPECT_TRUE(lockBitmap());
    screenEnd(); // the last: released
    EXPECT_FALSE(events(DdEventKind::ReleaseSurface).empty());
    EXPECT_EQ(screenCurrentMode(), nullptr);
    EXPECT_FALSE(lockBitmap());
    screenEnd();
    EXPECT_TRUE(logged("D3D: screenEnd called more times than screenBegin"));

    // Twenty entries at most.
    ASSERT_TRUE(screenBegin(&same));
    for (int i = 1; i < 20; ++i) ASSERT_TRUE(screenBegin(&same)) << i;
    EXPECT_FALSE(screenBegin(&same));
    EXPECT_TRUE(logged("D3D: modeStack over-flow in screenBegin()"));
    EXPECT_FALSE(screenBegin(&big));
    EXPECT_TRUE(logged("D3D: modeStack over-flow in screenBegin"));
    EXPECT_EQ(int32_t(screenCurrentMode()->index), 3);
    EXPECT_TRUE(lockBitmap());
}

TEST_F(D3dTest, AFailedModeChangeReturnsToTheModeOnTop) {
    begin(3);
    ScreenMode big = *screenCurrentMode();
    big.index = 5;
    ddFailNext(DdCall::CreateSurface, DDERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(screenBegin(&big));
    EXPECT_TRUE(logged("D3D: couldn't create Primary surface :"));
    EXPECT_TRUE(logged("D3D: DDERR_OUTOFVIDEOMEMORY"));
    EXPECT_TRUE(logged("D3D: setMode failed in screenBegin()"));
    EXPECT_EQ(int32_t(screenCurrentMode()->index), 3);
    EXPECT_EQ(bitmapWidth(back_), 800);
    expectTheModeOpen(800);
    ASSERT_TRUE(lockBitmap());
    screenEnd();
    EXPECT_EQ(screenCurrentMode(), nullptr);
}

TEST_F(D3dTest, PresentationFlipsInsideScenesAndRestoresALostChain) {
    begin(3);
    fillRect(back_, RED, 0, 0, 800, 600);
    ddRecord(true);
    screenDisplay(back_);
    EXPECT_EQ(shownAt(400, 300), rgb565(0xFF0000));
    // The frame's drawing lies between the scene begun by one presentation and ended by the
    // next.
    polygon(back_, 0, {vertex(0, 0, BLUE), vertex(10, 0, BLUE), vertex(0, 10, BLUE)});
    screenDisplay(back_);
    std::vector<DdEventKind> kinds;
    for (const DdEvent& e : ddRecorded())
        if (e.kind == DdEventKind::BeginScene || e.kind == DdEventKind::EndScene ||
            e.kind == DdEventKind::Flip || e.kind == DdEventKind::DrawPrimitive)
            kinds.push_back(e.kind);
    const std::vector<DdEventKind> want = {DdEventKind::Flip,          DdEventKind::BeginScene,
                                           DdEventKind::DrawPrimitive, DdEventKind::EndScene,
                                           DdEventKind::Flip,          DdEventKind::BeginScene};
    EXPECT_EQ(kinds, want);

    // Another program took the display: the flip restores the chain and carries on.
    ddLoseSurfaces();
    EXPECT_FALSE(lockBitmap());
    EXPECT_TRUE(logged("D3D: DDERR_SURFACELOST"));
    ddRecord(true);
    screenDisplay(back_);
    EXPECT_EQ(events(DdEventKind::RestoreSurface).size(), 2u);
    EXPECT_TRUE(lockBitmap());
    fillRect(back_, GREEN, 0, 0, 800, 600);
    screenDisplay(back_);
    EXPECT_EQ(shownAt(10, 10), rgb565(0x00FF00));
}

TEST_F(D3dTest, FrameRateTextIsDrawnAtTheTopLeftOfEveryPresentedFrame) {
    begin(3);
    fillRect(back_, BLUE, 0, 0, 800, 600);
    ShowFrameRate(true);
    screenDisplay(back_);
    ShowFrameRate(false);
    // " 0( 0)": the first frame's text, white on the black of its cells; beyond, the frame.
    EXPECT_EQ(shownAt(2, 2), 0);                    // the blank's cell
    EXPECT_EQ(shownAt(8 + 2, 0), rgb565(0xFFFFFF)); // the top of the 0
    EXPECT_EQ(shownAt(8 + 2, 1), 0);                // inside the 0
    EXPECT_EQ(shownAt(60, 4), rgb565(0x0000FF));
}

} // namespace
} // namespace d3dtest
