// Drawing: the polygon pipeline's device vertices and render states against the recording,
// the default states and the cached texture handle, fills, pixels, stepped lines, device
// lines and fills, the debug text, the error names and screenshots.
#include "d3d_fixture.h"

#include <bit>
#include <map>

namespace d3dtest {
namespace {

// Searches the recording backwards for the newest primitive, since other kinds of event can follow
// it. Returns null when nothing was drawn. The pointer leads into the recording itself, so use or
// copy the event before drawing more.
const DdEvent* lastDraw() {
    const auto& all = ddRecorded();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->kind == DdEventKind::DrawPrimitive) return &*it;
    return nullptr;
}

// A draw event carries a snapshot of the render states in force at that draw, indexed by the enum
// value, so later state changes don't affect it.
uint32_t stateAt(const DdEvent& draw, D3dState s) {
    return draw.states[int(s)];
}

// Builds a square texture with one palette index in every pixel. The source bitmap is freed before
// returning, as the mip no longer needs it; the caller frees the mip with mipFree.
Mip* solidMip(int size, uint32_t index, int levels = 1) {
    Bitmap* b = makeBitmap(PIXEL_PAL8, size, size, [index](int, int) { return index; });
    Mip* m = nullptr;
    EXPECT_TRUE(mipCreate(&m, b, levels, false));
    bitmapFree(b);
    return m;
}

TEST_F(D3dTest, PolygonVerticesBecomeTransformedAndLitDeviceVertices) {
    begin(3);
    BitmapInstance* view = nullptr;
    // The view starts at (10, 20) in the back buffer, and the device vertices must include that
    // offset: 1.5 + 10 = 11.5 and 2.25 + 20 = 22.25.
    ASSERT_TRUE(bitmapInstanceAlloc(&view, back_, 10, 20, 200, 200));
    ddRecord(true);
    polygon(view, 2,
            {vertex(1.5, 2.25, RED, 0.5, 0.25, 0x40000000, 2), vertex(50, 0, 0x80112233u),
             vertex(0, 50, GREEN, 0, 0, 0x12345678)});
    const DdEvent* d = lastDraw();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->primitive, D3dPrimitive::TriangleFan);
    ASSERT_EQ(d->vertices.size(), 3u);
    const D3dTLVertex& v = d->vertices[0];
    EXPECT_FLOAT_EQ(v.sx, 11.5f);
    EXPECT_FLOAT_EQ(v.sy, 22.25f);
    EXPECT_FLOAT_EQ(v.sz, 2.0f);
    // Depth 2 is 0x20000 in 16.16 fixed point. The factor, written by its bits, is a float
    // slightly below 1/65536, so the product is just under 2 and rhw just over 0.5. The comparison
    // is exact, so a factor of exactly 1/65536 would fail it.
    EXPECT_EQ(v.rhw, 1.0f / (float(0x20000) * std::bit_cast<float>(0x377FFF00u)));
    EXPECT_FLOAT_EQ(v.tu, 0.5f); // no texture current: no texel offset
    // A palette index becomes its colour with full alpha, while the second vertex's 0x80112233
    // arrives unchanged.
    EXPECT_EQ(v.color, 0xFFFF0000u);
    EXPECT_EQ(v.specular, 0x00404040u); // a top byte alone is grey
    EXPECT_EQ(d->vertices[1].color, 0x80112233u);
    // The specular is the given value shifted right by 8, 16 and 24 bits, the three ORed together:
    // 0x123456 | 0x1234 | 0x12 = 0x123676. With 0x40000000 the same rule gives the grey 0x404040
    // above.
    EXPECT_EQ(d->vertices[2].specular, 0x00123676u);

    // Without flag 2 the specular is white; with a texture current the coordinates move by one
    // texel of level 0.
    Bitmap* b = makeBitmap(PIXEL_PAL8, 64, 32, [](int, int) { return RED; });
    Mip* m = nullptr;
    ASSERT_TRUE(mipCreate(&m, b, 1, false));
    mipSetCurrent(m);
    polygon(view, 1, {vertex(0, 0, RED, 0.5, 0.25), vertex(5, 0, RED), vertex(0, 5, RED)});
    d = lastDraw();
    EXPECT_EQ(d->vertices[0].specular, 0x00FFFFFFu);
    EXPECT_FLOAT_EQ(d->vertices[0].tu, 0.5f + 1.0f / 64);
    EXPECT_FLOAT_EQ(d->vertices[0].tv, 0.25f + 1.0f / 32);
    mipSetCurrent(nullptr);

    // Two vertices draw nothing and the next polygon starts empty; a 21st vertex is ignored.
    const size_t draws = events(DdEventKind::DrawPrimitive).size();
    polygon(view, 0, {vertex(0, 0, RED), vertex(5, 0, RED)});
    EXPECT_EQ(events(DdEventKind::DrawPrimitive).size(), draws);
    polyBegin(view, 0);
    for (int i = 0; i < 21; ++i) {
        const PolyVertex p = vertex(50 + 40 * (i % 2), 50 + 2 * i, BLUE);
        polyVertex(&p);
    }
    polyEnd();
    d = lastDraw();
    EXPECT_EQ(d->vertices.size(), 20u);
    // The first vertex's 50 plus the view's 10. A vertex left over from the two-vertex polygon
    // would put 10 here.
    EXPECT_FLOAT_EQ(d->vertices[0].sx, 60.0f);
    polyEnd(); // the count went back to 0
    EXPECT_EQ(events(DdEventKind::DrawPrimitive).size(), draws + 1);
    mipFree(m);
    bitmapFree(b);
    bitmapInstanceFree(view);
}

TEST_F(D3dTest, EachFlagValueSetsItsRenderStates) {
    begin(3);
    Mip* m = solidMip(16, RED);
    mipSetCurrent(m);
    // Flags 1 and 2 both give Gouraud shading, 2 adds specular and 4 turns texturing on. The blend
    // depends on the combination: with texturing, 1 selects a modulating mode, while 6 stays on
    // copy like 4. The blend column isn't checked for the untextured rows.
    const struct {
        uint32_t flags;
        uint32_t shade;
        bool specular;
        uint32_t blend; // texture blend of the textured kinds
        bool textured;
    } cases[] = {
        {0, D3D_SHADE_FLAT, false, 0, false},
        {1, D3D_SHADE_GOURAUD, false, 0, false},
        {2, D3D_SHADE_GOURAUD, true, 0, false},
        {3, D3D_SHADE_GOURAUD, true, 0, false},
        {4, D3D_SHADE_FLAT, false, D3D_TBLEND_COPY, true},
        {5, D3D_SHADE_GOURAUD, false, D3D_TBLEND_MODULATEALPHA, true},
        {6, D3D_SHADE_GOURAUD, true, D3D_TBLEND_COPY, true},
        {7, D3D_SHADE_GOURAUD, true, D3D_TBLEND_MODULATE, true},
    };
    ddRecord(true);
    for (const auto& c : cases) {
        texturedSquare(back_, c.flags, 100, 100, 20);
        const DdEvent* d = lastDraw();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(stateAt(*d, D3dState::ShadeMode), c.shade) << c.flags;
        EXPECT_EQ(stateAt(*d, D3dState::SpecularEnable) != 0, c.specular) << c.flags;
        EXPECT_EQ(stateAt(*d, D3dState::AlphaBlendEnable), 1u) << c.flags;
        EXPECT_EQ(stateAt(*d, D3dState::TextureHandle) != 0, c.textured) << c.flags;
        if (c.textured) {
            EXPECT_EQ(stateAt(*d, D3dState::TextureMapBlend), c.blend) << c.flags;
            EXPECT_EQ(stateAt(*d, D3dState::TextureMag), D3D_FILTER_LINEAR) << c.flags;
            EXPECT_EQ(stateAt(*d, D3dState::TextureHandle), m->textureHandle) << c.flags;
        }
    }
    // Other values leave the states as they were.
    const DdEvent before = *lastDraw();
    texturedSquare(back_, 0x19, 100, 100, 20);
    EXPECT_TRUE(std::equal(before.states, before.states + D3D_STATE_COUNT, lastDraw()->states));
    mipSetCurrent(nullptr);
    mipFree(m);
}

TEST_F(D3dTest, PresentationSetsTheDefaultStatesAndForgetsTheCachedTexture) {
    begin(3);
    Mip* m = solidMip(32, RED, 3);
    mipSetCurrent(m);
    ddRecord(true);
    screenDisplay(back_);
    // The map keeps the last value set for each state, so comparing it with the defaults fails on
    // a missing state, an extra one or a wrong final value, but not on the order.
    std::map<D3dState, uint32_t> set;
    for (const DdEvent& e : ddRecorded())
        if (e.kind == DdEventKind::SetRenderState) set[e.state] = e.value;
    const std::map<D3dState, uint32_t> defaults = {{D3dState::CullMode, D3D_CULL_NONE},
                                                   {D3dState::Dither, 1},
                                                   {D3dState::SubPixel, 1},
                                                   {D3dState::Perspective, 1},
                                                   {D3dState::SrcBlend, D3D_BLEND_SRCALPHA},
                                                   {D3dState::DestBlend, D3D_BLEND_INVSRCALPHA},
                                                   {D3dState::AlphaBlendEnable, 0},
                                                   {D3dState::ZEnable, 0},
                                                   {D3dState::ZWriteEnable, 0},
                                                   {D3dState::FogEnable, 0},
                                                   {D3dState::TextureAddress, D3D_ADDRESS_WRAP},
                                                   {D3dState::WrapU, 0},
                                                   {D3dState::WrapV, 0},
                                                   {D3dState::FillMode, D3D_FILL_SOLID},
                                                   {D3dState::EdgeAntialias, 0},
                                                   {D3dState::ShadeMode, D3D_SHADE_FLAT},
                                                   {D3dState::TextureMag, D3D_FILTER_LINEAR},
                                                   {D3dState::TextureMin, D3D_FILTER_LINEAR},
                                                   {D3dState::TextureMapBlend, D3D_TBLEND_COPY},
                                                   {D3dState::SpecularEnable, 0},
                                                   {D3dState::TextureHandle, 0}};
    EXPECT_EQ(set, defaults);

    // The handle goes to the device once, and again after the next presentation.
    auto handleSets = [] {
        // Zero handles are left out because presentation itself sets TextureHandle to 0 as one of
        // the defaults.
        int n = 0;
        for (const DdEvent& e : ddRecorded())
            n += e.kind == DdEventKind::SetRenderState && e.state == D3dState::TextureHandle &&
                 e.value != 0;
        return n;
    };
    ddRecord(true);
    texturedSquare(back_, 4, 0, 0, 16);
    texturedSquare(back_, 7, 20, 0, 16);
    EXPECT_EQ(handleSets(), 1);
    // The mip has three levels, which moves the minifying filter from the default linear to
    // mip-linear.
    EXPECT_EQ(stateAt(*lastDraw(), D3dState::TextureMin), D3D_FILTER_MIPLINEAR);
    screenDisplay(back_);
    texturedSquare(back_, 4, 0, 0, 16);
    EXPECT_EQ(handleSets(), 2);
    // One use per textured draw, although the handle was sent twice.
    EXPECT_EQ(m->useCount, 3);
    mipSetCurrent(nullptr);
    mipFree(m);
}

TEST_F(D3dTest, FillsAndPixelsOnTheBackBufferAndInMemory) {
    begin(3);
    ddRecord(true);
    fillRect(back_, 300, 0, 0, 4, 4); // a 16-bit pixel value
    fillRect(back_, 12, 4, 0, 4, 4);  // a palette entry
    const auto fills = events(DdEventKind::ColorFill);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].value, 300u);
    EXPECT_EQ(pixelAt(back_, 1, 1), 300);
    EXPECT_EQ(pixelAt(back_, 5, 1), rgb565(0x102030));
    // Entries 6 to 254 share one colour: the first wins; a value no entry has reads 0.
    EXPECT_EQ(readPixel(back_, 5, 1), 6u);
    EXPECT_EQ(readPixel(back_, 1, 1), 0u);
    // A view's rectangle is its own: fills and pixels land at its offset and stay inside.
    BitmapInstance* view = nullptr;
    ASSERT_TRUE(bitmapInstanceAlloc(&view, back_, 100, 200, 10, 10));
    // The rectangle reaches from -5 to 95 in view coordinates and is cut to the view's 10 by 10
    // pixels, so on the back buffer it covers x 100 to 109 and y 200 to 209.
    fillRect(view, RED, -5, -5, 100, 100);
    EXPECT_EQ(readPixel(back_, 100, 200), uint32_t(RED));
    EXPECT_EQ(readPixel(back_, 109, 209), uint32_t(RED));
    EXPECT_EQ(readPixel(back_, 110, 209), uint32_t(BLACK));
    EXPECT_EQ(readPixel(back_, 99, 200), uint32_t(BLACK));
    drawPixel(view, GREEN, 3, 4);
    EXPECT_EQ(readPixel(back_, 103, 204), uint32_t(GREEN));
    EXPECT_EQ(readPixel(view, 3, 4), uint32_t(GREEN));
    bitmapInstanceFree(view);

    // Memory bitmaps: table values for 16-bit types, the low byte for 8-bit ones, clipped.
    Bitmap* m16 = nullptr;
    ASSERT_TRUE(bitmapAlloc(&m16, PIXEL_565, 4, 4, false));
    bitmapFill(m16, WHITE);
    // Starting at -2 with size 4 leaves rows and columns 0 and 1 inside the bitmap, so (1, 1)
    // turns blue and (2, 2) keeps its white.
    fillRect(m16, BLUE, -2, -2, 4, 4);
    EXPECT_EQ(readPixel(m16, 1, 1), uint32_t(BLUE));
    EXPECT_EQ(readPixel(m16, 2, 2), uint32_t(WHITE));
    Bitmap* m8 = nullptr;
    ASSERT_TRUE(bitmapAlloc(&m8, PIXEL_PAL8, 4, 4, false));
    fillRect(m8, 0x1207, 0, 0, 4, 4);
    EXPECT_EQ(readPixel(m8, 3, 3), 7u);
    bitmapFree(m16);
    bitmapFree(m8);
}

// Triangles are drawn on band threads later; fills, locks and presentation must still see
// every triangle drawn before them, in order.
TEST_F(D3dTest, ReadsFillsAndPresentationSeeTheTrianglesDrawnBeforeThem) {
    begin(3);
    for (int frame = 0; frame < 3; ++frame) {
        polygon(back_, 1,
                {vertex(0, 0, RED), vertex(64, 0, RED), vertex(64, 64, RED), vertex(0, 64, RED)});
        EXPECT_EQ(pixelAt(back_, 10, 10), rgb565(0xFF0000));
        polygon(back_, 1,
                {vertex(0, 0, GREEN), vertex(32, 0, GREEN), vertex(32, 32, GREEN),
                 vertex(0, 32, GREEN)});
        // The fill covers 16 to 47 on both axes. It must land over the earlier red and green and
        // under the white drawn next, so (20, 20) turns from green to blue, while (5, 5) stays
        // green and (50, 5) stays red.
        fillRect(back_, BLUE, 16, 16, 32, 32); // over both squares
        polygon(back_, 1,
                {vertex(40, 40, WHITE), vertex(64, 40, WHITE), vertex(64, 64, WHITE),
                 vertex(40, 64, WHITE)});
        EXPECT_EQ(pixelAt(back_, 5, 5), rgb565(0x00FF00));
        EXPECT_EQ(pixelAt(back_, 20, 20), rgb565(0x0000FF));
        EXPECT_EQ(pixelAt(back_, 50, 5), rgb565(0xFF0000));
        EXPECT_EQ(pixelAt(back_, 50, 50), rgb565(0xFFFFFF));
        screenDisplay(back_);
        EXPECT_EQ(shownAt(50, 50), rgb565(0xFFFFFF));
        EXPECT_EQ(shownAt(20, 20), rgb565(0x0000FF));
        back_ = screenGetBackBuffer();
    }
}

TEST_F(D3dTest, LinesStepByTheSharedRuleAndDeviceLinesAndFillsArePrimitives) {
    begin(3);
    drawLine(back_, WHITE, 0, 0, 5, 2);
    drawLine(back_, WHITE, 30, 50, 20, 50);
    // The row is rounded to the nearest: y = 2x/5 gives 0.4 at x = 1, which stays in row 0, and
    // 0.8 at x = 2, which goes to row 1. Both end points are drawn, also when the line runs from
    // right to left.
    const int on[][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {20, 50}, {30, 50}};
    const int off[][2] = {{2, 0}, {4, 1}, {6, 2}, {19, 50}, {31, 50}};
    for (const auto& p : on) EXPECT_EQ(readPixel(back_, p[0], p[1]), uint32_t(WHITE));
    for (const auto& p : off) EXPECT_EQ(readPixel(back_, p[0], p[1]), uint32_t(BLACK));
    // Memory bitmaps get no lines.
    Bitmap* m8 = makeBitmap(PIXEL_PAL8, 8, 8, [](int, int) { return 0; });
    drawLine(m8, WHITE, 0, 0, 7, 7);
    EXPECT_EQ(readPixel(m8, 3, 3), 0u);
    bitmapFree(m8);

    ddRecord(true);
    BitmapInstance* view = nullptr;
    ASSERT_TRUE(bitmapInstanceAlloc(&view, back_, 100, 100, 50, 50));
    // aaLine takes 16.16 fixed point: 0x140000 is 20 and 0x80000 is 8, which the view's origin
    // moves to (120, 108).
    aaLine(view, RED, 0, 0x80000, 0x140000, 0x80000);
    const DdEvent* d = lastDraw();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->primitive, D3dPrimitive::LineList);
    ASSERT_EQ(d->vertices.size(), 2u);
    EXPECT_FLOAT_EQ(d->vertices[1].sx, 120.0f);
    EXPECT_FLOAT_EQ(d->vertices[1].sy, 108.0f);
    EXPECT_EQ(d->vertices[0].color, 0xFFFF0000u);
    EXPECT_EQ(stateAt(*d, D3dState::AlphaBlendEnable), 1u);
    EXPECT_EQ(stateAt(*d, D3dState::ShadeMode), D3D_SHADE_GOURAUD);
    // The line runs along y = 108, and row 107 or 108 is accepted, so the test doesn't depend on
    // how the rasterizer rounds it.
    EXPECT_TRUE(readPixel(back_, 110, 107) == RED || readPixel(back_, 110, 108) == RED);

    // bitmapFill draws one flat rectangle over the view's clip rectangle.
    bitmapFill(view, GREEN);
    d = lastDraw();
    ASSERT_EQ(d->vertices.size(), 4u);
    EXPECT_FLOAT_EQ(d->vertices[0].sx, 100.0f);
    // The right and bottom edges are exclusive: 100 + 50 = 150, so pixel 149 is filled and 150 is
    // not.
    EXPECT_FLOAT_EQ(d->vertices[2].sx, 150.0f);
    EXPECT_FLOAT_EQ(d->vertices[2].sy, 150.0f);
    // Alpha is 0 here, unlike in the polygon test, and has no effect because blending is off for
    // this draw.
    EXPECT_EQ(d->vertices[0].color, 0x0000FF00u);
    EXPECT_EQ(stateAt(*d, D3dState::AlphaBlendEnable), 0u);
    EXPECT_EQ(stateAt(*d, D3dState::TextureHandle), 0u);
    EXPECT_EQ(readPixel(back_, 149, 149), uint32_t(GREEN));
    EXPECT_EQ(readPixel(back_, 150, 150), uint32_t(BLACK));
    bitmapFill(view, 0x123456u);
    EXPECT_EQ(lastDraw()->vertices[0].color, 0x123456u);
    bitmapInstanceFree(view);
}

TEST_F(D3dTest, DebugTextPaintsItsCellsAndStaysInsideTheBitmap) {
    begin(3);
    fillRect(back_, BLUE, 0, 0, 800, 600);
    drawDebugText(back_, RED, 100, 100, "01", false);
    // '0': top row 0x78; its second row 0xCC; the cell's clear bits black.
    EXPECT_EQ(readPixel(back_, 101, 100), uint32_t(RED));
    // Cells are 8 pixels wide with the leftmost pixel in the highest bit. 0x78 is 01111000, so x =
    // 100 is clear and 101 is set; 0xCC is 11001100, so its third pixel, x = 102, is clear.
    EXPECT_EQ(readPixel(back_, 100, 100), uint32_t(BLACK));
    EXPECT_EQ(readPixel(back_, 102, 101), uint32_t(BLACK));
    EXPECT_EQ(readPixel(back_, 116, 100), uint32_t(BLUE)); // after the second cell
    drawDebugText(back_, RED, 200, 100, "0", true);
    EXPECT_EQ(readPixel(back_, 201, 100), uint32_t(RED));
    EXPECT_EQ(readPixel(back_, 200, 100), uint32_t(BLUE)); // left as it was
    // Cells wholly or partly outside: nothing or their inside part, and the surface stays free.
    drawDebugText(back_, RED, -8, 0, "0", false);
    // On the 800 by 600 surface the first four columns of this cell fit, 796 to 799, and 797 is
    // the second of them, set in 0x78. The cell before it, at x = -8, ends at -1 and touches
    // nothing.
    drawDebugText(back_, RED, 796, 596, "0", false);
    EXPECT_EQ(readPixel(back_, 797, 596), uint32_t(RED));
    EXPECT_EQ(readPixel(back_, 0, 0), uint32_t(BLUE));
    EXPECT_TRUE(lockBitmap());
    fillRect(back_, GREEN, 0, 0, 1, 1);
    EXPECT_EQ(readPixel(back_, 0, 0), uint32_t(GREEN));
}

TEST_F(D3dTest, DeviceFailuresAreReportedWithTheirNames) {
    begin(3);
    // The spaces and the tab at the end of some names are part of the expected log text. A code
    // without a name is printed as a signed decimal number.
    const struct {
        DdResult code;
        std::string line;
    } cases[] = {
        {DDERR_SURFACEBUSY, "D3D: DDERR_SURFACEBUSY"},
        {DDERR_INVALIDRECT, "D3D: DDERR_INVALIDRECT"},
        {D3DERR_SCENE_END_FAILED, "D3D: D3DERR_SCENE_END_FAILED"},
        {D3DERR_MATRIX_CREATE_FAILED, "D3D: D3DERR_MATRIX_CREATE_FAILED" + std::string(10, ' ')},
        {D3DERR_LIGHT_SET_FAILED, "D3D: D3DERR_LIGHT_SET_FAILED" + std::string(14, ' ')},
        {D3DERR_EXECUTE_CREATE_FAILED, "D3D: D3DERR_EXECUTE_CREATE_FAILED\t "},
        {12345, "D3D: DDERR_UNKNOWN 12345"},
        {-7, "D3D: DDERR_UNKNOWN -7"},
    };
    for (const auto& c : cases) {
        ddFailNext(DdCall::Blt, c.code);
        fillRect(back_, RED, 0, 0, 4, 4);
        EXPECT_TRUE(logged("D3D: fillRect() Blt() failed\n" + c.line)) << c.line;
    }
    ddFailNext(DdCall::DrawPrimitive, DDERR_GENERIC);
    polygon(back_, 0, {vertex(0, 0, RED), vertex(9, 0, RED), vertex(0, 9, RED)});
    EXPECT_TRUE(logged("D3D: polyEnd() failed to draw primitive\nD3D: DDERR_GENERIC"));
    ddFailNext(DdCall::Lock, DDERR_SURFACEBUSY);
    drawLine(back_, RED, 0, 0, 4, 4);
    EXPECT_TRUE(logged("D3D: drawLine() failed to lock surface\nD3D: DDERR_SURFACEBUSY"));
    // With no scene open a primitive begins one and draws.
    ddRecord(true);
    screenDisplay(back_); // ends the scene, presents, begins the next
    // The presentation that follows fails to begin its next scene. That leaves no scene open for
    // the polygon below, which must then open one itself; the red pixel shows that it did.
    ddFailNext(DdCall::BeginScene, D3DERR_SCENE_BEGIN_FAILED);
    screenDisplay(back_);
    EXPECT_TRUE(logged("D3D: Unable to get Begin Scene\nD3D: D3DERR_SCENE_BEGIN_FAILED"));
    polygon(back_, 0, {vertex(0, 0, RED), vertex(9, 0, RED), vertex(0, 9, RED)});
    EXPECT_EQ(readPixel(back_, 1, 1), uint32_t(RED));
}

TEST_F(D3dTest, ScreenshotsAre16BitTgaFilesThatNeverOverwriteOne) {
    begin(3);
    fillRect(back_, BLACK, 0, 0, 800, 600);
    fillRect(back_, RED, 0, 0, 10, 10);
    // Occupies the second name before the first screenshot is taken. The temporary stream closes
    // at the end of the statement, so the file is complete by then. The two screenshots must go to
    // 01 and 03 and leave these four bytes alone.
    std::ofstream(home_ + "/vess02.tga") << "kept";
    saveScreenshot();
    saveScreenshot();
    auto read = [this](const char* name) {
        std::ifstream in(home_ + "/" + name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    const std::vector<uint8_t> first = read("vess01.tga");
    ASSERT_EQ(first.size(), 18u + 800u * 600u * 2u);
    EXPECT_EQ(first[2], 2);     // uncompressed
    EXPECT_EQ(first[16], 16);   // bits per pixel
    EXPECT_EQ(first[17], 0x20); // top row first
    // Red as 1-5-5-5 with the attribute bit set (opaque).
    EXPECT_EQ(first[18] | first[19] << 8, 0xFC00);
    EXPECT_EQ(read("vess02.tga").size(), 4u);
    EXPECT_EQ(read("vess03.tga").size(), first.size());
}

} // namespace
} // namespace d3dtest
