// The Glide stand-in: what fits its frame-buffer memory, the combine units and the blend
// function over triangles and frame-buffer writes, culling and the clip window, and the gamma
// applied when a frame is shown.
#include "platform/glide/glide.h"

#include <gtest/gtest.h>

namespace {

// The tests handle no messages themselves, so everything goes to the default procedure.
OsLResult proc(OsWindow* w, uint32_t m, OsWParam wp, OsLParam lp) {
    return osDefWindowProc(w, m, wp, lp);
}

class FxTest : public ::testing::Test {
protected:
    // The window must exist before `open` can hand it to Glide, and a board must be configured and
    // selected before a window opens. The statistics are reset last, because the culling test
    // checks exact triangle counts. A failed ASSERT leaves SetUp at once, so the steps after it
    // are not run.
    void SetUp() override {
        osShutdown();
        ASSERT_TRUE(osRegisterClass("FxTest", proc));
        window_ = osCreateWindow("FxTest", "fx", OS_WS_POPUP, 0, 0, 640, 480);
        ASSERT_NE(window_, nullptr);
        FxBoardInfo b;
        // 2 MB is 2097152 bytes. At 16 bits a pixel, three 640x480 buffers take 1843200 and fit.
        // Two of 800x600 take 1920000 and fit, a third makes 2880000 and does not, and two of
        // 1024x768 already need 3145728.
        b.frameBufferMB = 2;
        fxConfigure({b});
        fxInit();
        ASSERT_TRUE(fxSelect(0));
        fxPerfStatsReset();
    }
    void TearDown() override {
        fxShutdown();
        // Puts back a default board, so that later tests in the same process do not inherit the 2
        // MB one.
        fxConfigure({FxBoardInfo{}});
        osShutdown();
    }
    bool open(FxResolution r, int buffers = 2, int aux = 0) {
        return fxWinOpen(window_, r, FxRefresh::Hz60, FxColorFormat::Argb, FxOrigin::UpperLeft,
                         buffers, aux);
    }
    OsWindow* window_ = nullptr;
};

// Channels go in as floats from 0 to 255, not 0 to 1: 0x40000000 gives alpha 64 and black.
FxVertex at(float x, float y, uint32_t argb = 0xFFFFFFFFu) {
    FxVertex v;
    v.x = x;
    v.y = y;
    v.r = float((argb >> 16) & 0xFF);
    v.g = float((argb >> 8) & 0xFF);
    v.b = float(argb & 0xFF);
    v.a = float(argb >> 24);
    return v;
}

// The corners run clockwise on the screen from the top left. The four-vertex polygon counts as two
// triangles in the statistics.
void square(float x0, float y0, float x1, float y1, uint32_t argb = 0xFFFFFFFFu) {
    const FxVertex v[4] = {at(x0, y0, argb), at(x1, y0, argb), at(x1, y1, argb), at(x0, y1, argb)};
    fxDrawPolygonVertexList(4, v);
}

TEST_F(FxTest, TheBuffersMustFitTheFrameBufferMemory) {
    const struct {
        FxResolution r;
        int buffers, aux;
        bool fits;
    } cases[] = {
        {FxResolution::R640x480, 2, 1, true},  {FxResolution::R640x480, 3, 0, true},
        {FxResolution::R800x600, 2, 0, true},  {FxResolution::R800x600, 2, 1, false},
        {FxResolution::R800x600, 3, 0, false}, {FxResolution::R1024x768, 2, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(open(c.r, c.buffers, c.aux), c.fits) << int(c.r) << " " << c.buffers;
        // Closes after refused openings too, so each case starts with no window open.
        fxWinClose();
    }
    ASSERT_TRUE(open(FxResolution::R640x480));
    EXPECT_FALSE(open(FxResolution::R640x480)); // one window at a time
    fxShutdown();
    EXPECT_FALSE(open(FxResolution::R640x480)); // no board selected
}

TEST_F(FxTest, TheCombineUnitsAndTheBlendFunctionMakeThePixels) {
    ASSERT_TRUE(open(FxResolution::R640x480));
    // The constant colour plus the iterated alpha in every channel, stored opaque.
    fxConstantColorValue(0xFF102030u);
    // Each channel is the constant plus the vertex alpha 0x40: 0x10, 0x20 and 0x30 become 0x50,
    // 0x60 and 0x70. Packed as 5-6-5 bits that is 10, 24 and 14, or 0x530E.
    fxColorCombine(FxFunc::ScaleOtherAddLocalAlpha, FxFactor::One, FxLocal::Iterated,
                   FxOther::Constant, false);
    square(0, 0, 8, 8, 0x40000000u);
    EXPECT_EQ(fxPixel(FxBuffer::Back, 4, 4),
              uint16_t((0x50 >> 3) << 11 | (0x60 >> 2) << 5 | 0x70 >> 3));
    // Half the iterated white over it.
    fxColorCombine(FxFunc::Local, FxFactor::Zero, FxLocal::Iterated, FxOther::Constant, false);
    // The alpha unit has to pass the vertex alpha on, since the blend function weighs the colour
    // by it.
    fxAlphaCombine(FxFunc::Local, FxFactor::Zero, FxLocal::Iterated, FxOther::Constant, false);
    fxAlphaBlendFunction(FxBlend::SrcAlpha, FxBlend::OneMinusSrcAlpha, FxBlend::One, FxBlend::Zero);
    const uint16_t before = fxPixel(FxBuffer::Back, 4, 4);
    square(0, 0, 8, 8, 0x80FFFFFFu);
    const uint16_t after = fxPixel(FxBuffer::Back, 4, 4);
    // Red starts at 10 of 31 and half of white lifts it to about 21. Only the bounds are checked,
    // so rounding does not matter.
    EXPECT_GT(after >> 11, before >> 11);
    EXPECT_LT(after >> 11, 31);
    // Frame-buffer writes through the pipeline are the texture input, blended alike; without
    // it they are stored as they are.
    fxColorCombine(FxFunc::ScaleOther, FxFactor::One, FxLocal::Constant, FxOther::Texture, false);
    fxAlphaCombine(FxFunc::ScaleOther, FxFactor::One, FxLocal::Constant, FxOther::Texture, false);
    // Both are full red and differ only in alpha, so a difference in the stored pixel comes from
    // blending.
    const uint32_t clear = 0x00FF0000u, red = 0xFFFF0000u;
    ASSERT_TRUE(
        fxLfbWriteRegion(FxBuffer::Back, 20, 20, FxLfbWriteMode::Argb8888, 1, 1, 4, &clear, true));
    EXPECT_EQ(fxPixel(FxBuffer::Back, 20, 20), 0);
    ASSERT_TRUE(
        fxLfbWriteRegion(FxBuffer::Back, 21, 20, FxLfbWriteMode::Argb8888, 1, 1, 4, &red, true));
    EXPECT_EQ(fxPixel(FxBuffer::Back, 21, 20), 0xF800);
    ASSERT_TRUE(
        fxLfbWriteRegion(FxBuffer::Back, 22, 20, FxLfbWriteMode::Argb8888, 1, 1, 4, &clear, false));
    EXPECT_EQ(fxPixel(FxBuffer::Back, 22, 20), 0xF800);
}

TEST_F(FxTest, CullingAndTheClipWindowKeepTrianglesOut) {
    ASSERT_TRUE(open(FxResolution::R640x480));
    fxColorCombine(FxFunc::Local, FxFactor::Zero, FxLocal::Iterated, FxOther::Constant, false);
    const FxVertex a = at(10, 10), b = at(50, 10), c = at(10, 50); // clockwise on the screen
    // The same triangle is drawn under both modes, and (15, 15) lies inside it, so only the
    // culling sign decides whether the pixel changes.
    fxCullMode(FxCull::Positive);
    fxDrawTriangle(&a, &b, &c);
    EXPECT_EQ(fxPixel(FxBuffer::Back, 15, 15), 0);
    fxCullMode(FxCull::Negative);
    fxDrawTriangle(&a, &b, &c);
    EXPECT_EQ(fxPixel(FxBuffer::Back, 15, 15), 0xFFFF);
    fxCullMode(FxCull::Disable);
    fxClipWindow(100, 100, 110, 110);
    square(90, 90, 130, 130);
    EXPECT_EQ(fxPixel(FxBuffer::Back, 105, 105), 0xFFFF);
    // Inside the square, which reaches 130, but outside the window, which ends at 110.
    EXPECT_EQ(fxPixel(FxBuffer::Back, 112, 105), 0);
    FxPerfStats s;
    fxPerfStatsGet(&s);
    // Two single triangles and two from the square go in. Only the culled one is missing from the
    // count out; clipping to the window takes none away.
    EXPECT_EQ(s.trianglesIn, 4u);
    EXPECT_EQ(s.trianglesOut, 3u);
}

TEST_F(FxTest, ASwapShowsTheBackBufferThroughTheGammaTable) {
    ASSERT_TRUE(open(FxResolution::R640x480));
    fxColorCombine(FxFunc::Local, FxFactor::Zero, FxLocal::Iterated, FxOther::Constant, false);
    square(0, 0, 640, 480, 0xFF404040u);
    // Set before the swap, because the table is applied when the buffer is shown. 0x40 is stored
    // as 8 of 31, and the square root of that ratio is about 0.51, just above 0x80 of 255.
    fxGammaCorrectionValue(2.0f);
    fxBufferSwap(1);
    std::vector<uint32_t> shown(640 * 480);
    ASSERT_TRUE(osLastPresented(window_, shown.data(), 640, 480));
    EXPECT_GT(shown[100] & 0xFF, 0x80u); // 0x40 brightened by a gamma of 2
    // The buffer itself keeps its pixels; the next one drawn is the other.
    EXPECT_EQ(fxPixel(FxBuffer::Front, 5, 5),
              uint16_t((0x40 >> 3) << 11 | (0x40 >> 2) << 5 | 0x40 >> 3));
    EXPECT_EQ(fxPixel(FxBuffer::Back, 5, 5), 0);
}

} // namespace
