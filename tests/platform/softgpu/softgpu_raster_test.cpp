// Coverage: the fill rule, snapping, clipping, and triangles that must neither crash nor write
// outside the target.
#include "softgpu_fixture.h"

#include <array>
#include <cmath>
#include <limits>

namespace {

// Draws small white shapes onto in-memory canvases and compares the pixels hit with coverage
// worked out separately. For the shared-edge tests, polygons are split into triangles, each
// triangle is drawn on its own canvas, and the hits per pixel are summed and judged against an
// exact integer test of the pixel's centre. The later tests feed degenerate, enormous, non-finite
// or otherwise unusable input and look at the return value, the guard memory round the canvas and
// the number of changed pixels. Background is 0 throughout, so a non-zero pixel counts as drawn.
constexpr uint16_t kWhite = 0xFFFF;

struct P {
    float x, y;
};

// Rounds to the nearest 1/16 pixel, halves upwards: 0.53 gives floor(8.48 + 0.5) = 8, which is
// 0.5, while 0.56 gives floor(8.96 + 0.5) = 9. A bare cast would truncate towards zero and round
// negative values differently. The scaled value must fit an int64_t, so this is for ordinary
// polygon coordinates only.
int64_t snap(float v) {
    return static_cast<int64_t>(std::floor(double(v) * 16 + 0.5));
}

// Where the pixel centre lies against a convex polygon (snapped as the rasteriser snaps):
// 1 strictly inside, 0 on its boundary, -1 outside.
int against(const std::vector<P>& poly, int x, int y) {
    // Centres in sixteenths: pixel 0 has its centre at 8, pixel 1 at 24. Everything below is
    // integer arithmetic, so a centre lying on an edge gives exactly zero.
    int64_t cx = 16 * x + 8, cy = 16 * y + 8;
    int pos = 0, neg = 0, zero = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const P& a = poly[i];
        const P& b = poly[(i + 1) % poly.size()];
        // Cross product of the edge a to b with the vector from a to the centre; its sign tells
        // the side, its zero the line through the edge.
        int64_t e =
            (snap(b.x) - snap(a.x)) * (cy - snap(a.y)) - (snap(b.y) - snap(a.y)) * (cx - snap(a.x));
        pos += e > 0;
        neg += e < 0;
        zero += e == 0;
    }
    // Mixed signs are tested before zeros, because a centre on the extension of an edge also
    // yields a zero though it lies outside. Only disagreement between signs counts, so either
    // winding of the polygon works.
    if (pos && neg) return -1;
    return zero ? 0 : 1;
}

// Draws the triangles one by one onto fresh canvases and counts how often each pixel is hit.
std::vector<int> coverCounts(int w, int h, const std::vector<std::array<P, 3>>& tris) {
    // Row-major, one counter per pixel; callers index it as y * w + x.
    std::vector<int> count(static_cast<size_t>(w) * h, 0);
    SgState st;
    for (const auto& t : tris) {
        // A new canvas for each triangle makes overlap visible: on a shared one a second white hit
        // would look just like the first.
        Canvas c(w, h);
        // EXPECT and not ASSERT, since GoogleTest's fatal assertions return without a value and so
        // cannot be used in a function that returns one.
        EXPECT_TRUE(sgDrawTriangle(c.target(), st, vtx(t[0].x, t[0].y), vtx(t[1].x, t[1].y),
                                   vtx(t[2].x, t[2].y)));
        EXPECT_TRUE(c.guardIntact());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) count[y * w + x] += c.at(x, y) == kWhite;
    }
    return count;
}

std::vector<std::array<P, 3>> fanOf(const std::vector<P>& poly) {
    std::vector<std::array<P, 3>> t;
    // A convex polygon of n points gives n - 2 triangles, all starting at poly[0]; a square
    // becomes {0,1,2} and {0,2,3}. Fewer than three points give none.
    for (size_t i = 1; i + 1 < poly.size(); ++i) t.push_back({poly[0], poly[i], poly[i + 1]});
    return t;
}

// Triangles from an inner point to every edge of the polygon.
std::vector<std::array<P, 3>> pinwheelOf(const std::vector<P>& poly, P centre) {
    std::vector<std::array<P, 3>> t;
    // One triangle per edge, the modulo closing the ring from the last point to the first. The
    // centre has to lie inside the convex polygon, otherwise the triangles overlap and the counts
    // mean nothing.
    for (size_t i = 0; i < poly.size(); ++i)
        t.push_back({centre, poly[i], poly[(i + 1) % poly.size()]});
    return t;
}

} // namespace

TEST(SoftgpuFill, SquaresCoverThePixelsWhoseCentresTheyHoldTopLeftInclusive) {
    struct Case {
        float x0, y0, x1, y1;
        // Half-open: x1 and y1 are the first column and row not covered, so four equal values
        // stand for nothing drawn.
        SgRect expect;
    };
    const Case cases[] = {
        {0, 0, 4, 4, {0, 0, 4, 4}},
        {0.5f, 0.5f, 4.5f, 4.5f, {0, 0, 4, 4}}, // centres on the left and top edges belong
        {0.47f, 0.47f, 4.47f, 4.47f, {0, 0, 4, 4}},
        {0.53f, 0.53f, 4.53f, 4.53f, {0, 0, 4, 4}}, // snaps to 0.5 (1/16 pixel)
        {0.56f, 0.56f, 4.56f, 4.56f, {1, 1, 5, 5}},
        {2.5f, 1.5f, 3.5f, 2.5f, {2, 1, 3, 2}},
        {2.6f, 1.6f, 3.4f, 2.4f, {0, 0, 0, 0}}, // holds no centre
    };
    for (const Case& k : cases) {
        Canvas c(8, 8);
        ASSERT_TRUE(drawQuad(c.target(), SgState{}, k.x0, k.y0, k.x1, k.y1));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                bool in =
                    x >= k.expect.x0 && x < k.expect.x1 && y >= k.expect.y0 && y < k.expect.y1;
                EXPECT_EQ(c.at(x, y) == kWhite, in)
                    << k.x0 << "," << k.y0 << " px " << x << "," << y;
            }
        EXPECT_TRUE(c.guardIntact());
    }
}

TEST(SoftgpuFill, TrianglesSharingEdgesCoverEachPixelOnce) {
    // Vertices on pixel centres put many centres exactly on the shared edges.
    const std::vector<P> square = {{0.5f, 0.5f}, {12.5f, 0.5f}, {12.5f, 12.5f}, {0.5f, 12.5f}};
    // These coordinates are all multiples of 1/16, so snapping does not move them and the
    // triangles tile the polygon exactly.
    const std::vector<P> octagon = {{6.5f, 0.5f},  {12.25f, 2.5f}, {15.5f, 7.5f}, {13.5f, 13.0625f},
                                    {7.5f, 15.5f}, {2.0f, 13.5f},  {0.5f, 8.5f},  {1.5f, 3.1875f}};
    const std::vector<P> sliver = {{0.5f, 0.5f}, {18.5f, 3.5f}, {18.25f, 3.75f}, {0.75f, 1.0f}};
    struct Case {
        const char* name;
        std::vector<P> poly;
        std::vector<std::array<P, 3>> tris;
    };
    const Case cases[] = {
        {"square fan", square, fanOf(square)},
        {"square pinwheel", square, pinwheelOf(square, {6.5f, 6.5f})},
        {"octagon fan", octagon, fanOf(octagon)},
        {"octagon pinwheel", octagon, pinwheelOf(octagon, {7.3125f, 8.5f})},
        {"sliver fan", sliver, fanOf(sliver)},
    };
    for (const Case& k : cases) {
        auto count = coverCounts(20, 20, k.tris);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                // Strictly inside means one hit, even where triangles meet: the square pinwheel's
                // hub (6.5, 6.5) is the centre of pixel (6, 6), a corner of four triangles. On the
                // outer boundary the fill rule decides between 0 and 1, so only a double hit is
                // wrong there.
                int where = against(k.poly, x, y), n = count[y * 20 + x];
                if (where > 0)
                    EXPECT_EQ(n, 1) << k.name << " inside " << x << "," << y;
                else if (where < 0)
                    EXPECT_EQ(n, 0) << k.name << " outside " << x << "," << y;
                else
                    EXPECT_LE(n, 1) << k.name << " edge " << x << "," << y;
            }
    }
}

TEST(SoftgpuFill, ABlendedFanBlendsEveryPixelOnce) {
    SgState st;
    st.blend = SgBlend::SrcAlpha;
    // Hub first, then the four corners, then the first corner again to close the ring: six
    // vertices make four triangles.
    SgVertex fan[6] = {vtx(8.5f, 8.5f, 0x80FFFFFF),  vtx(1.5f, 1.5f, 0x80FFFFFF),
                       vtx(15.5f, 1.5f, 0x80FFFFFF), vtx(15.5f, 15.5f, 0x80FFFFFF),
                       vtx(1.5f, 15.5f, 0x80FFFFFF), vtx(1.5f, 1.5f, 0x80FFFFFF)};
    Canvas c(17, 17);
    ASSERT_TRUE(sgDrawFan(c.target(), st, fan, 6));
    // White at alpha 0x80 over black leaves 0x80 per channel. A pixel blended twice would come to
    // about 128 + 128 * 127 / 255 = 192, so an overlap along a spoke shows up.
    uint32_t once = sgPack(SgFormat::Rgb565, 0xFF808080);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 17; ++x) {
            // The square runs from 1.5 to 15.5. The centre of pixel 1 is on the left or top edge
            // and belongs; that of pixel 15 is on the right or bottom edge and does not.
            bool inside = x >= 1 && x < 15 && y >= 1 && y < 15;
            EXPECT_EQ(c.at(x, y), inside ? once : 0u) << x << "," << y;
        }
}

TEST(SoftgpuFill, WindingDoesNotMatter) {
    Canvas a(16, 16), b(16, 16);
    SgState st;
    ASSERT_TRUE(
        sgDrawTriangle(a.target(), st, vtx(1.2f, 0.7f), vtx(14.9f, 5.3f), vtx(4.1f, 15.2f)));
    ASSERT_TRUE(
        sgDrawTriangle(b.target(), st, vtx(1.2f, 0.7f), vtx(4.1f, 15.2f), vtx(14.9f, 5.3f)));
    EXPECT_EQ(a.pixels(), b.pixels());
    // Two empty canvases would be equal too, so the triangle must have drawn something.
    EXPECT_GT(a.countNot(0), 50);
}

TEST(SoftgpuFill, TheClipRectangleBoundsEveryTriangle) {
    Canvas c(16, 16);
    SgTarget t = c.target();
    // Half-open like the expected rectangles, leaving columns 3 to 10 and rows 2 to 6. The quad
    // overlaps the whole canvas, so nothing but the clip can limit it.
    t.clip = {3, 2, 11, 7};
    ASSERT_TRUE(drawQuad(t, SgState{}, -5, -5, 30, 30));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(c.at(x, y) == kWhite, x >= 3 && x < 11 && y >= 2 && y < 7) << x << "," << y;
}

// Every kind of awkward triangle, drawn with cheap and expensive states, stays in the target.
TEST(SoftgpuEdgeCases, AwkwardTrianglesStayInsideTheTarget) {
    const float big = 1e6f, giant = 1e30f;
    struct Case {
        const char* name;
        P a, b, c;
        int minCovered, maxCovered; // pixels of the 32 x 24 target
    };
    // The corner triangle's long side is x + y = 10, so the centres inside are those of pixels
    // with x + y <= 8: 9 + 8 + ... + 1 = 45. Centres with x + y = 9 lie exactly on that side and
    // must stay out. Giant coordinates times 16 exceed a 64-bit integer, so they cannot simply be
    // snapped. The giant sliver can hold at most one row of 32 centres, the needle at most one
    // centre in each of 24 rows.
    const Case cases[] = {
        {"collinear", {1, 1}, {10, 10}, {20, 20}, 0, 0},
        {"two equal points", {3, 3}, {3, 3}, {20, 9}, 0, 0},
        {"one point", {5, 5}, {5, 5}, {5, 5}, 0, 0},
        {"left of the target", {-40, 2}, {-1, 10}, {-30, 20}, 0, 0},
        {"below the target", {2, 24}, {30, 24.4f}, {10, 90}, 0, 0},
        {"far away", {1e5f, 1e5f}, {1e5f + 9, 1e5f}, {1e5f, 1e5f + 9}, 0, 0},
        {"crossing the corner", {-10, -10}, {20, -10}, {-10, 20}, 45, 45},
        {"huge", {-big, -big}, {big, -big}, {0, big}, 32 * 24, 32 * 24},
        {"giant", {-giant, -giant}, {giant, -giant}, {0, giant}, 32 * 24, 32 * 24},
        {"giant sliver", {-giant, 10.5f}, {giant, 10.5f}, {giant, 10.6f}, 0, 32},
        {"sub-pixel thin", {0.5f, 0.5f}, {31.5f, 23.5f}, {31.6f, 23.5f}, 0, 8},
        {"sub-pixel small", {4.1f, 4.1f}, {4.3f, 4.1f}, {4.2f, 4.4f}, 0, 1},
        {"needle", {16.5f, -1e5f}, {16.6f, 1e5f}, {16.4f, 1e5f}, 0, 24},
    };
    SgTexture tex;
    // Opaque, half and fully transparent texels, so blending meets all three kinds of alpha.
    uint32_t texels[4] = {0xFF112233, 0x80FFFFFF, 0xFF00FF00, 0x00000000};
    SgImage im{texels, 2, 2, 8};
    ASSERT_TRUE(sgTextureBuild(tex, {SgTexelFormat::Argb8888}, &im, 1));
    SgState plain, rich;
    rich.shade = SgShade::Gouraud;
    rich.texture = &tex;
    rich.filter = SgFilter::Bilinear;
    rich.blend = SgBlend::SrcAlpha;
    rich.specular = true;
    rich.dither = true;
    rich.addressU = SgAddress::Clamp;
    for (const Case& k : cases) {
        for (const SgState* st : {&plain, &rich}) {
            for (unsigned aa : {0u, 7u}) {
                Canvas c(32, 24, SgFormat::Rgb565, 8, 0);
                SgVertex a = vtx(k.a.x, k.a.y, 0xFFFFFFFF, 0, 0, 1.0f);
                SgVertex b = vtx(k.b.x, k.b.y, 0xFF808080, 9, 0, 0.5f, 0x00404040);
                // rhw falls from 1 to 0.01 across the triangle, a strong perspective, while the
                // other vertex takes u to 9, far past the texture's edge.
                SgVertex d = vtx(k.c.x, k.c.y, 0xFF202020, 0, 7, 0.01f);
                ASSERT_TRUE(sgDrawTriangle(c.target(), *st, a, b, d, aa)) << k.name;
                EXPECT_TRUE(c.guardIntact()) << k.name;
                // The limits hold for the plain state without edge flags only: a fringe adds
                // pixels, and transparent texels may leave covered ones at 0.
                if (st == &plain && aa == 0) {
                    int n = c.countNot(0);
                    EXPECT_GE(n, k.minCovered) << k.name;
                    EXPECT_LE(n, k.maxCovered) << k.name;
                }
            }
        }
    }
}

TEST(SoftgpuEdgeCases, AbsurdButFiniteTextureValuesStaySafe) {
    SgTexture tex;
    uint32_t texels[4] = {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC};
    SgImage im{texels, 2, 2, 8};
    ASSERT_TRUE(sgTextureBuild(tex, {SgTexelFormat::Argb8888}, &im, 1));
    // tiny is close to the smallest normal float and huge close to the largest, so products such
    // as huge * far overflow to infinity although each input is finite. The reciprocal of the
    // denormal 1e-45f overflows as well.
    const float tiny = 1e-38f, huge = 3e38f, far = 1e30f;
    struct Case {
        const char* name;
        float rhw[3], u[3];
    };
    const Case cases[] = {
        {"tiny and huge rhw", {tiny, huge, 1}, {0, 1, 0}},
        {"far texture coordinates", {1, 1, 1}, {far, -far, 0}},
        {"both", {huge, tiny, tiny}, {-far, far, far}},
        {"denormal rhw", {1e-45f, 1, 1e-45f}, {5, 0, 1}},
    };
    for (const Case& k : cases)
        for (SgFilter f : {SgFilter::Point, SgFilter::Bilinear})
            for (SgAddress a : {SgAddress::Wrap, SgAddress::Clamp}) {
                SgState st;
                st.texture = &tex;
                st.filter = f;
                st.mipmap = true;
                st.addressU = st.addressV = a;
                Canvas c(16, 16);
                // The u values are reused one place on as v, so both axes get the extremes. Such
                // input has to be accepted; the resulting colours are left unchecked, only the
                // guard matters.
                SgVertex v[3] = {vtx(0, 0, ~0u, k.u[0], k.u[1], k.rhw[0]),
                                 vtx(16, 0, ~0u, k.u[1], k.u[2], k.rhw[1]),
                                 vtx(0, 16, ~0u, k.u[2], k.u[0], k.rhw[2])};
                ASSERT_TRUE(sgDrawFan(c.target(), st, v, 3)) << k.name;
                EXPECT_TRUE(c.guardIntact()) << k.name;
            }
}

TEST(SoftgpuEdgeCases, NonFiniteAndBadInputsAreRejectedUndrawn) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    SgTexture tex;
    uint32_t texel = 0xFFFFFFFF;
    SgImage im{&texel, 1, 1, 4};
    ASSERT_TRUE(sgTextureBuild(tex, {SgTexelFormat::Argb8888}, &im, 1));
    SgState flat, textured;
    textured.texture = &tex;
    SgVertex good[3] = {vtx(0, 0), vtx(10, 0), vtx(0, 10)};
    struct Case {
        const char* name;
        const SgState* st;
        int vertex;
        SgVertex bad;
    };
    const Case cases[] = {
        {"nan x", &flat, 0, vtx(nan, 0)},
        {"inf y", &flat, 1, vtx(10, inf)},
        {"nan u", &textured, 2, vtx(0, 10, 0xFFFFFFFF, nan, 0)},
        {"inf v", &textured, 2, vtx(0, 10, 0xFFFFFFFF, 0, -inf)},
        {"zero rhw", &textured, 1, vtx(10, 0, 0xFFFFFFFF, 0, 0, 0)},
        {"negative rhw", &textured, 1, vtx(10, 0, 0xFFFFFFFF, 0, 0, -1)},
        {"nan rhw", &textured, 0, vtx(0, 0, 0xFFFFFFFF, 0, 0, nan)},
    };
    for (const Case& k : cases) {
        SgVertex v[3] = {good[0], good[1], good[2]};
        // One vertex of a good triangle is replaced, at differing positions, so checking just the
        // first vertex would not be enough.
        v[k.vertex] = k.bad;
        Canvas c(12, 12);
        EXPECT_FALSE(sgDrawTriangle(c.target(), *k.st, v[0], v[1], v[2])) << k.name;
        EXPECT_EQ(c.countNot(0), 0) << k.name;
    }
    // rhw means nothing to an untextured triangle.
    Canvas c(12, 12);
    EXPECT_TRUE(sgDrawTriangle(c.target(), flat, vtx(0, 0, ~0u, 0, 0, 0), good[1], good[2]));
    EXPECT_GT(c.countNot(0), 0);

    // A bad vertex late in a fan rejects all of it.
    SgVertex fan[6] = {vtx(0, 0), vtx(12, 0), vtx(12, 4), vtx(12, 8), vtx(12, 12), vtx(nan, 12)};
    // The first three triangles of this fan are valid, so the whole array has to be checked before
    // the first pixel is written.
    Canvas f(12, 12);
    EXPECT_FALSE(sgDrawFan(f.target(), flat, fan, 6));
    EXPECT_EQ(f.countNot(0), 0);
    EXPECT_TRUE(sgDrawFan(f.target(), flat, fan, 2)); // too few vertices: nothing to draw
    EXPECT_FALSE(sgDrawFan(f.target(), flat, nullptr, 3));
    EXPECT_EQ(f.countNot(0), 0);

    // An empty texture is refused.
    SgTexture empty;
    SgState none;
    // The state holds a plain pointer, so the texture must outlive every draw that uses the state.
    // This one was never built.
    none.texture = &empty;
    EXPECT_FALSE(sgDrawTriangle(f.target(), none, good[0], good[1], good[2]));
}

TEST(SoftgpuEdgeCases, DamagedTargetsAreRefused) {
    Canvas c(8, 8);
    SgTarget ok = c.target();
    SgTarget nopixels = ok, nowidth = ok, shortStride = ok, huge = ok, emptyClip = ok;
    nopixels.pixels = nullptr;
    nowidth.width = 0;
    // Eight 16-bit pixels need 16 bytes a row; 15 is one short.
    shortStride.stride = 15;
    huge.width = 1 << 20;
    // x0 equals x1, so the clip holds no column; unlike the damaged targets this is valid input
    // and returns true.
    emptyClip.clip = {5, 5, 5, 9};
    SgVertex a = vtx(0, 0), b = vtx(8, 0), d = vtx(0, 8);
    for (const SgTarget& t : {nopixels, nowidth, shortStride, huge})
        EXPECT_FALSE(sgDrawTriangle(t, SgState{}, a, b, d));
    EXPECT_TRUE(sgDrawTriangle(emptyClip, SgState{}, a, b, d)); // nothing to draw is no error
    Canvas idx(8, 8, SgFormat::Index8);
    EXPECT_FALSE(sgDrawTriangle(idx.target(), SgState{}, a, b, d));
    EXPECT_TRUE(c.guardIntact());
    // The altered targets are copies that, but for the null one, still point at c's pixels, so a
    // stray write from any of them would show here.
    EXPECT_EQ(c.countNot(0), 0);
}
