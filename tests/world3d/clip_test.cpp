// The clipper against each plane of the view volume and the near plane, through the
// recording raster API: the exact vertices it hands on, and the projection of the 3D window.
#include <gtest/gtest.h>

#include "tests/world3d/w3d_record.h"

namespace {

using w3dtest::fx;
using w3dtest::recorder;

struct P {
    double d, x, y; // depth, lateral (left), vertical (up)
};

class ClipTest : public ::testing::Test {
protected:
    void SetUp() override {
        target = w3dtest::recordBind();
        view.Begin(target);
        viewPushMatrix(0, 0, 0, 0, 0, 0);
        k = &view.clipper;
    }
    void TearDown() override {
        viewPopMatrix();
        view.End();
        w3dtest::recordUnbind();
    }
    // Draws a flat polygon of view-space points; the polygon recorded for it.
    const w3dtest::Poly& Draw(std::initializer_list<P> pts, uint32_t flags = 0,
                              const uint32_t* texels = nullptr) {
        sources.assign(pts.size(), SourceVertex{});
        std::vector<SourceVertex*> refs;
        size_t i = 0;
        for (const P& p : pts) {
            sources[i] = SourceVertex{nullptr, fx(p.d), fx(p.x), fx(p.y)};
            refs.push_back(&sources[i++]);
        }
        recorder().polys.clear();
        k->DrawPolygon(flags, int32_t(refs.size()), refs.data(), texels, nullptr, nullptr, 7);
        EXPECT_EQ(recorder().polys.size(), 1u);
        static const w3dtest::Poly none;
        return recorder().polys.empty() ? none : recorder().polys.back();
    }
    // The screen position of an inside point.
    std::pair<Fixed16, Fixed16> Screen(P p) const {
        return {k->centreX - fixMulDiv(k->centreX, fx(p.x), fx(p.d)),
                k->centreY - fixMulDiv(k->centreY, fx(p.y), fx(p.d))};
    }
    // Every turn of the emitted outline goes the same way: a convex polygon, as the
    // rasteriser's fan needs.
    static bool Convex(const w3dtest::Poly& p) {
        const size_t n = p.vertices.size();
        int sign = 0;
        for (size_t i = 0; i < n; ++i) {
            const PolyVertex &a = p.vertices[i], &b = p.vertices[(i + 1) % n],
                             &c = p.vertices[(i + 2) % n];
            const double z = double(b.x - a.x) * (c.y - b.y) - double(b.y - a.y) * (c.x - b.x);
            if (z == 0) continue;
            const int s = z > 0 ? 1 : -1;
            if (sign && s != sign) return false;
            sign = s;
        }
        return true;
    }
    void ExpectAt(const PolyVertex& v, Fixed16 x, Fixed16 y, const char* what) {
        EXPECT_EQ(v.x, x) << what;
        EXPECT_EQ(v.y, y) << what;
    }

    Bitmap* target = nullptr;
    w3dtest::View view;
    Clipper* k = nullptr;
    std::vector<SourceVertex> sources;
};

TEST_F(ClipTest, InsideTrianglesEmitEachEdgesNextVertexAndOutsideOnesNone) {
    const P a{10, 0, 0}, b{10, 5, 0}, c{10, 0, 5};
    const w3dtest::Poly& in = Draw({a, b, c});
    ASSERT_EQ(in.vertices.size(), 3u);
    ExpectAt(in.vertices[0], Screen(b).first, Screen(b).second, "b");
    ExpectAt(in.vertices[1], Screen(c).first, Screen(c).second, "c");
    ExpectAt(in.vertices[2], Screen(a).first, Screen(a).second, "a, by the closing edge");
    EXPECT_EQ(in.vertices[0].z, fx(10));
    EXPECT_EQ(in.colour, 7u) << "the flat colour is set";
    // Beyond the left plane, or behind the eye: begun and ended, with no vertex.
    const int32_t ends = recorder().ends;
    EXPECT_TRUE(Draw({{10, 11, 0}, {10, 20, 0}, {10, 15, 5}}).vertices.empty());
    EXPECT_TRUE(Draw({{-1, 0, 0}, {-2, 1, 0}, {-3, 0, 1}}).vertices.empty());
    EXPECT_EQ(recorder().ends, ends + 2);
}

TEST_F(ClipTest, LeavingAndReenteringThroughTheLeftEdgeEmitsTheExitThenTheEntry) {
    const P a{10, 0, -1}, b{10, 15, -1}, c{10, 15, 1}, d{10, 0, 1};
    const Fixed16 yExit = k->centreY - fixMulDiv(k->centreY, fx(-1), fx(10));
    const Fixed16 yEntry = k->centreY - fixMulDiv(k->centreY, fx(1), fx(10));
    const w3dtest::Poly& p = Draw({a, b, c, d});
    ASSERT_EQ(p.vertices.size(), 4u);
    ExpectAt(p.vertices[0], 0, yExit, "exit");
    ExpectAt(p.vertices[1], 0, yEntry, "entry");
    ExpectAt(p.vertices[2], Screen(d).first, Screen(d).second, "d");
    ExpectAt(p.vertices[3], Screen(a).first, Screen(a).second, "a");
    // Starting outside: the same cycle, the exit still before the entry.
    const w3dtest::Poly& q = Draw({b, c, d, a});
    ASSERT_EQ(q.vertices.size(), 4u);
    ExpectAt(q.vertices[2], 0, yExit, "exit");
    ExpectAt(q.vertices[3], 0, yEntry, "entry");
}

TEST_F(ClipTest, CornersAreEmittedWhereThePolygonLeavesOneEdgeAndReturnsByAnother) {
    // Out through the left edge, back through the top: the corner between.
    const w3dtest::Poly& p = Draw({{10, 0, 0}, {10, 15, 0}, {10, 15, 15}, {10, 0, 15}});
    ASSERT_EQ(p.vertices.size(), 4u);
    EXPECT_EQ(p.vertices[0].x, 0) << "left crossing";
    ExpectAt(p.vertices[1], 0, 0, "corner above-left");
    EXPECT_EQ(p.vertices[2].y, 0) << "top crossing";
    EXPECT_GT(p.vertices[2].x, 0);
    // Out and back through the top alone, the outside vertex above-left: no corner.
    const w3dtest::Poly& q = Draw({{10, 0, 5}, {10, 12, 30}, {10, -2, 5}});
    ASSERT_EQ(q.vertices.size(), 4u);
    EXPECT_EQ(q.vertices[0].y, 0);
    EXPECT_EQ(q.vertices[1].y, 0);
    EXPECT_GT(q.vertices[0].x, 0);
    EXPECT_GT(q.vertices[1].x, 0);
    // Larger than the screen on every side: its four corners.
    const w3dtest::Poly& r = Draw({{10, 30, 30}, {10, -30, 30}, {10, -30, -30}, {10, 30, -30}});
    ASSERT_EQ(r.vertices.size(), 4u);
    EXPECT_TRUE(Convex(p) && Convex(q) && Convex(r));
    ExpectAt(r.vertices[0], k->clipX, 0, "above-right");
    ExpectAt(r.vertices[1], k->clipX, k->clipY, "below-right");
    ExpectAt(r.vertices[2], 0, k->clipY, "below-left");
    ExpectAt(r.vertices[3], 0, 0, "above-left");
}

TEST_F(ClipTest, CrossingsOfEveryPlaneLandOnItsEdgeAndInterpolateTheTexture) {
    // A triangle poking out of each edge in turn: the crossings sit exactly on that edge.
    struct Case {
        P out;
        bool vertical; // the crossings fix y rather than x
        Fixed16 edge;
    } const cases[] = {
        {{10, 14, 0}, false, 0},
        {{10, -14, 0}, false, k->clipX},
        {{10, 0, 14}, true, 0},
        {{10, 0, -14}, true, k->clipY},
    };
    for (const Case& c : cases) {
        const uint32_t texels[3] = {0, 64, 64 | 64 << 16};
        Mip* saved = mipGetCurrent();
        Bitmap* b = nullptr;
        ASSERT_TRUE(bitmapAlloc(&b, PIXEL_PAL8, 64, 64, false));
        Mip* m = nullptr;
        ASSERT_TRUE(mipCreate(&m, b, 1, false));
        mipSetCurrent(m);
        const double s = 3;
        const P base1{10, c.vertical ? s : 0, c.vertical ? 0 : s},
            base2{10, c.vertical ? -s : 0, c.vertical ? 0 : -s};
        const w3dtest::Poly& p = Draw({c.out, base1, base2}, 4, texels);
        mipSetCurrent(saved);
        mipFree(m);
        bitmapFree(b);
        ASSERT_EQ(p.vertices.size(), 4u);
        int onEdge = 0;
        for (const PolyVertex& v : p.vertices) {
            if ((c.vertical ? v.y : v.x) == c.edge) {
                ++onEdge;
                EXPECT_GT(v.u, 0) << "u runs from the outside vertex's 0";
                EXPECT_LT(v.u, 0x10000);
            }
        }
        EXPECT_EQ(onEdge, 2);
    }
}

TEST_F(ClipTest, TheNearPlaneCutsWhatLiesBehindTheEye) {
    // A floor under the eye reaching behind it: what shows is the lower screen from the
    // floor's far edge down, bounded by the screen's bottom corners.
    const w3dtest::Poly& p = Draw({{-10, 10, -2}, {-10, -10, -2}, {10, -10, -2}, {10, 10, -2}});
    ASSERT_GE(p.vertices.size(), 4u);
    const Fixed16 far = k->centreY - fixMulDiv(k->centreY, fx(-2), fx(10));
    bool bottomLeft = false, bottomRight = false;
    for (const PolyVertex& v : p.vertices) {
        EXPECT_GE(v.x, 0);
        EXPECT_LE(v.x, k->clipX);
        EXPECT_GE(v.y, far);
        EXPECT_LE(v.y, k->clipY);
        EXPECT_GT(v.z, 0) << "nothing at or behind the eye reaches the rasteriser";
        bottomLeft |= v.x == 0 && v.y == k->clipY;
        bottomRight |= v.x == k->clipX && v.y == k->clipY;
    }
    EXPECT_TRUE(bottomLeft);
    EXPECT_TRUE(bottomRight);
    EXPECT_TRUE(Convex(p));
    // Ground from behind the eye out to the horizon: the two cuts at the eye meet where the
    // side planes do, and the outline goes down one side of the screen before the other.
    const w3dtest::Poly& g = Draw({{-345, 30, -3.5}, {20000, -3000, -3.5}, {20000, 2000, -3.5}});
    ASSERT_EQ(g.vertices.size(), 6u);
    EXPECT_TRUE(Convex(g));
    ExpectAt(g.vertices[3], 0, k->clipY, "below-left before below-right");
    ExpectAt(g.vertices[4], k->clipX, k->clipY, "below-right");
    // A vertex at depth 0 is not behind the eye, but beyond a side plane.
    ClipVertex v{};
    v.pv.z = 0;
    v.lateral = 0;
    v.vertical = 0;
    k->ProjectVertex(&v);
    EXPECT_FALSE(v.outcode & CLIP_BEHIND);
    EXPECT_TRUE(v.outcode & (CLIP_LEFT | CLIP_RIGHT));
}

TEST_F(ClipTest, LinesAreCutAtTheEyeAndClippedToTheScreen) {
    SourceVertex a{nullptr, fx(-5), fx(0), fx(0)}, b{nullptr, fx(10), fx(0), fx(1)};
    k->DrawLine(&a, &b, 9);
    ASSERT_EQ(recorder().lines.size(), 1u);
    const w3dtest::Line& l = recorder().lines[0];
    EXPECT_EQ(l.colour, 9u);
    EXPECT_EQ(l.x1, k->centreX);
    EXPECT_EQ(l.y1, k->centreY - fixMulDiv(k->centreY, fx(1), fx(10)));
    EXPECT_EQ(l.x0, k->centreX) << "the behind end is cut and then clipped to the top edge";
    EXPECT_EQ(l.y0, 0);
    // Wholly beyond one side, or wholly behind: nothing.
    SourceVertex c{nullptr, fx(10), fx(20), fx(0)}, d{nullptr, fx(12), fx(30), fx(2)};
    k->DrawLine(&c, &d, 9);
    SourceVertex e{nullptr, fx(-1), fx(0), fx(0)}, f{nullptr, fx(-2), fx(0), fx(0)};
    k->DrawLine(&e, &f, 9);
    EXPECT_EQ(recorder().lines.size(), 1u);
}

TEST_F(ClipTest, TexelsHighlightsAndSharedVertices) {
    // A texel pair (64, 32) on a 64 x 64 texture is u 1.0 and v 0.5.
    Bitmap* b = nullptr;
    ASSERT_TRUE(bitmapAlloc(&b, PIXEL_PAL8, 64, 64, false));
    Mip* m = nullptr;
    ASSERT_TRUE(mipCreate(&m, b, 1, false));
    mipSetCurrent(m);
    SourceVertex s{nullptr, fx(10), 0, 0};
    SourceNormal n{0, 0, 0, 0x10000};
    const uint32_t texel = 64 | 32 << 16;
    ClipVertex* v = nullptr;
    ASSERT_TRUE(k->PrepareVertex(&v, &s, &texel, &n));
    EXPECT_EQ(v->pv.u, 0x10000);
    EXPECT_EQ(v->pv.v, 0x8000);
    EXPECT_EQ(v->pv.colour2, 0u) << "no highlights on a software rasteriser";
    // A vertex shared by two polygons is transformed once in the frame.
    const int32_t top = vertexPoolTop();
    ClipVertex* again = nullptr;
    ASSERT_TRUE(k->PrepareVertex(&again, &s, nullptr, nullptr));
    EXPECT_EQ(again, v);
    EXPECT_EQ(vertexPoolTop(), top);
    mipSetCurrent(nullptr);
    mipFree(m);
    bitmapFree(b);
}

TEST_F(ClipTest, FlatScreenPolygonsHoldAtMostNineteenPoints) {
    Fixed16 pts[20][2];
    for (int i = 0; i < 20; ++i) pts[i][0] = fx(i), pts[i][1] = fx(i % 2);
    polyFillColour = 5;
    const FillPolygon too{20, pts}, fine{3, pts};
    polyFillDraw(&too, target);
    EXPECT_TRUE(recorder().polys.empty());
    polyFillDraw(&fine, target);
    ASSERT_EQ(recorder().polys.size(), 1u);
    EXPECT_EQ(recorder().polys[0].colour, 5u);
    EXPECT_EQ(recorder().polys[0].vertices.size(), 3u);
}

TEST_F(ClipTest, AFullVertexPoolRefusesWhatNoLongerFits) {
    const int32_t mark = vertexPoolTop();
    std::vector<SourceVertex> many(3 * 4000);
    int32_t drawn = 0;
    for (int i = 0; i < 4000; ++i) {
        SourceVertex* v = &many[size_t(3 * i)];
        v[0] = SourceVertex{nullptr, fx(10), fx(i % 7), 0};
        v[1] = SourceVertex{nullptr, fx(10), fx(i % 7 + 1), 0};
        v[2] = SourceVertex{nullptr, fx(10), fx(i % 7), fx(1)};
        SourceVertex* refs[3] = {&v[0], &v[1], &v[2]};
        const size_t before = recorder().polys.size();
        k->DrawPolygon(0, 3, refs, nullptr, nullptr, nullptr, 1);
        drawn += recorder().polys.size() > before ? 1 : 0;
        ASSERT_LE(vertexPoolTop(), VERTEX_POOL_SIZE);
    }
    EXPECT_GT(drawn, 3000);
    EXPECT_LT(drawn, 4000) << "polygons that no longer fit are not drawn";
    // Single vertices fill what is left, then are refused.
    std::vector<SourceVertex> extra(64, SourceVertex{nullptr, fx(10), 0, 0});
    ClipVertex* v = nullptr;
    size_t taken = 0;
    while (taken < extra.size() && k->PrepareVertex(&v, &extra[taken], nullptr, nullptr)) ++taken;
    EXPECT_LT(taken, extra.size());
    EXPECT_EQ(vertexPoolTop(), VERTEX_POOL_SIZE);
    // The pop gives the pool back.
    viewPopMatrix();
    EXPECT_EQ(vertexPoolTop(), mark - 0);
    viewPushMatrix(0, 0, 0, 0, 0, 0);
}

TEST(ViewStack, FramesRunOutAndAreRefusedSafely) {
    viewInit();
    std::vector<ViewFrame*> taken;
    ViewFrame* f = nullptr;
    while (viewAlloc(&f)) taken.push_back(f);
    EXPECT_EQ(taken.size(), size_t(VIEW_FRAME_COUNT));
    EXPECT_EQ(f, nullptr) << "an empty free list answers false";
    // With the frames used up a push is refused, and its pop undoes nothing.
    viewSetCurrent(taken[0]);
    viewPushMatrix(1, 2, 3, 0, 0, 0);
    viewPopMatrix();
    FixMat m;
    viewBaseMatrix(&m);
    EXPECT_EQ(m.m[0], taken[0]->matrix.m[0]);
    for (ViewFrame* t : taken) viewFree(t);
    viewSetCurrent(nullptr);
}

TEST(ViewStack, AnObjectFrameCarriesTheEyeIntoTheModel) {
    Bitmap* t = w3dtest::recordBind();
    w3dtest::View view;
    view.Begin(t);
    viewPushMatrix(fx(5), fx(1), 0, 0, 0, 0);
    ASSERT_TRUE(viewPushObject(fx(10), 0, 0, 0x40000000u, 0, 0, 0x10000));
    // The eye lies 5 units behind the object and 1 to its side; turned a quarter, that is
    // the object's -y and +x.
    EXPECT_NEAR(viewEyePosition()->x, fx(1), 2);
    EXPECT_NEAR(viewEyePosition()->y, fx(5), 2);
    EXPECT_TRUE(viewEyeFrontOfPlane(0, 0x10000, 0, 0));
    EXPECT_FALSE(viewEyeFrontOfPlane(0, -0x10000, 0, 0));
    viewPopMatrix();
    viewPopMatrix();
    view.End();
    w3dtest::recordUnbind();
}

// The 3D window's projection over a 640 x 480 screen.
Bitmap* g_back = nullptr;
Bitmap* backBuffer() {
    return g_back;
}
ScreenMode* noMode() {
    return nullptr;
}

TEST(Window3dProjection, NinetyDegreesOnAFourByThreeScreen) {
    g_back = w3dtest::recordBind();
    g_rasterProcs.screenGetBackBuffer = backBuffer;
    g_rasterProcs.screenCurrentMode = noMode;
    ASSERT_TRUE(windowInit());
    const FixMat& m = windowCurrent()->frame->matrix;
    EXPECT_EQ(m.m[0], 0xC000);
    EXPECT_EQ(m.m[4], 0xC000);
    EXPECT_EQ(m.m[8], 0x10000);
    EXPECT_EQ(m.m[3], 0) << "centred: no offset";
    EXPECT_EQ(m.m[6], 0);
    // Forward 1, left 1 lands on the left edge; forward 1, up 0.75 on the top edge.
    viewPushMatrix(0, 0, 0, 0, 0, 0);
    SourceVertex left{nullptr, fx(1), fx(1), 0}, top{nullptr, fx(1), 0, fx(0.75)};
    ClipVertex* v = nullptr;
    ASSERT_TRUE(activeClipper->PrepareVertex(&v, &left, nullptr, nullptr));
    EXPECT_EQ(v->outcode, 0);
    EXPECT_EQ(v->pv.x, 0);
    ASSERT_TRUE(activeClipper->PrepareVertex(&v, &top, nullptr, nullptr));
    EXPECT_EQ(v->outcode, 0);
    EXPECT_EQ(v->pv.y, 0);
    viewPopMatrix();
    // Wider than 90 degrees the vertical and lateral scales shrink instead: the projected
    // positions follow the tangent of half the field.
    windowSetProjection(windowCurrent(), 320, 240, 0x55555555u);
    const Fixed16 tan60 = fixMulDiv(0xC000, fixCos(0x2AAAAAAAu), fixSin(0x2AAAAAAAu));
    EXPECT_NEAR(windowCurrent()->frame->matrix.m[4], tan60, 2);
    EXPECT_EQ(windowCurrent()->frame->matrix.m[0], 0xC000);
    windowClose();
    windowEnd();
    w3dtest::recordUnbind();
}

} // namespace
