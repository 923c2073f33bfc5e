// Pixel paths and band threads: random scenes of every drawing mode give the same pixels on the
// plain path, on each vector path, and recorded into frames replayed by several threads; and
// frames answer and order their draws as drawing at once does.
#include "softgpu_fixture.h"
#include "platform/softgpu/sg_pace.h"
#include "platform/softgpu/softgpu_local.h"

#include <atomic>
#include <chrono>
#include <limits>
#include <random>
#include <thread>

#include <sched.h>
#include <stdlib.h>

namespace {

// The usual canvas, and a wide one whose rows are longer than a textured loop plans at once.
struct Size {
    int w, h;
};
constexpr Size kUsual{97, 61}, kWide{2300, 12};

// Textures with every kind of alpha (opaque, keyed, partial, clear), square and not, with
// levels and without.
struct Textures {
    SgTexture tex[3];
    Textures() {
        std::mt19937 rng(7);
        const int sizes[3][2] = {{32, 32}, {64, 8}, {4, 16}};
        for (int k = 0; k < 3; ++k) {
            std::vector<std::vector<uint32_t>> lv;
            std::vector<SgImage> im;
            int w = sizes[k][0], h = sizes[k][1];
            int levels = k == 2 ? 1 : 6;
            for (int l = 0; l < levels; ++l) {
                int lw = std::max(1, w >> l), lh = std::max(1, h >> l);
                std::vector<uint32_t> t(size_t(lw) * lh);
                for (uint32_t& v : t) {
                    uint32_t a = std::array<uint32_t, 5>{0, 0x40, 0x7F, 0x80, 0xFF}[rng() % 5];
                    v = a << 24 | (rng() & 0xFFFFFF);
                }
                lv.push_back(std::move(t));
            }
            for (int l = 0; l < levels; ++l)
                im.push_back({lv[l].data(), std::max(1, w >> l), std::max(1, h >> l),
                              std::max(1, w >> l) * 4});
            EXPECT_TRUE(sgTextureBuild(tex[k], {SgTexelFormat::Argb8888}, im.data(), levels));
        }
    }
};

struct Draw {
    int kind; // 0 fan, 1 triangle with fringes, 2 line, 3 stepped line, 4 fill, 5 pixel span
    SgState state;
    std::vector<SgVertex> v;
    unsigned aa = 0;
    SgRect clip{0, 0, INT32_MAX, INT32_MAX};
    uint32_t value = 0;
    std::vector<uint32_t> colors;
};

std::vector<Draw> randomScene(std::mt19937& rng, const Textures& tx, Size size = kUsual) {
    auto real = [&](float lo, float hi) {
        return lo + (hi - lo) * float(rng() % 100000) / 100000.0f;
    };
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    std::vector<Draw> scene;
    for (int i = 0; i < 14; ++i) {
        Draw d;
        d.kind = pick(10) < 7 ? pick(2) : 2 + pick(4);
        SgState& st = d.state;
        st.shade = pick(2) ? SgShade::Gouraud : SgShade::Flat;
        st.texture = pick(4) ? &tx.tex[pick(3)] : nullptr;
        st.texOp = pick(2) ? SgTexOp::Modulate : SgTexOp::Copy;
        st.alpha = SgAlpha(pick(3));
        st.specular = pick(3) == 0;
        st.colorKey = pick(3) == 0;
        st.blend = pick(2) ? SgBlend::SrcAlpha : SgBlend::Opaque;
        st.filter = pick(2) ? SgFilter::Bilinear : SgFilter::Point;
        st.mipmap = pick(2);
        st.addressU = pick(3) ? SgAddress::Wrap : SgAddress::Clamp;
        st.addressV = pick(3) ? SgAddress::Wrap : SgAddress::Clamp;
        st.dither = pick(2);
        if (pick(4) == 0) d.clip = {pick(30), pick(20), 40 + pick(70), 30 + pick(40)};
        int n = d.kind == 0 ? 3 + pick(4) : 3;
        // Mostly on the target, now and then far outside it or with huge texture coordinates.
        float spread = pick(8) == 0 ? 3000.0f : 0.7f * float(std::max(size.w, size.h));
        float tc = pick(8) == 0 ? 4000.0f : 3.0f;
        float cx = real(0, float(size.w)), cy = real(0, float(size.h));
        for (int k = 0; k < n; ++k) {
            float a = 6.2831853f * float(k) / float(n) + real(0, 0.6f);
            float r = real(2, spread);
            d.v.push_back({cx + r * std::cos(a), cy + r * std::sin(a), real(0.05f, 2.0f),
                           real(-tc, tc), real(-tc, tc), uint32_t(rng()), uint32_t(rng())});
        }
        d.aa = d.kind == 1 ? rng() & 7 : 0;
        d.value = uint32_t(rng());
        if (d.kind == 5)
            for (int k = 0; k < 40; ++k) d.colors.push_back(uint32_t(rng()));
        scene.push_back(std::move(d));
    }
    return scene;
}

void drawScene(const SgTarget& base, const std::vector<Draw>& scene) {
    for (const Draw& d : scene) {
        SgTarget t = base;
        t.clip = d.clip;
        const SgVertex* v = d.v.data();
        switch (d.kind) {
        case 0: sgDrawFan(t, d.state, v, int(d.v.size())); break;
        case 1: sgDrawTriangle(t, d.state, v[0], v[1], v[2], d.aa); break;
        case 2:
            sgLine(t, v[0].x, v[0].y, v[1].x, v[1].y, d.value,
                   d.value & 1 ? SgLineMode::AntiAliased : SgLineMode::Plain);
            break;
        case 3:
            sgStepLine(t, int(v[0].x), int(v[0].y), int(v[1].x), int(v[1].y), d.value & 0xFFFF);
            break;
        case 4:
            sgFillRect(t, {int(v[0].x), int(v[0].y), int(v[1].x), int(v[1].y)}, d.value & 0xFFFF);
            break;
        case 5:
            sgWriteSpan(t, int(v[0].x) - 10, int(v[0].y), d.colors.data(), int(d.colors.size()),
                        d.value & 1 ? SgBlend::SrcAlpha : SgBlend::Opaque);
            break;
        }
    }
}

// The scene's pixels drawn on a path, at once (workers 1) or through a frame (also with one
// worker when covered fringes are culled).
std::vector<uint16_t> render(const std::vector<Draw>& scene, SgFormat format, SgPath path,
                             int workers, Size size = kUsual, bool cull = false) {
    sgSetPath(path);
    sgSetWorkers(workers);
    Canvas c(size.w, size.h, format, 8, 0x1234);
    SgFrame* frame = sgFrameCreate();
    sgFrameCullFringes(frame, cull);
    SgTarget t = sgFrameBegin(frame, c.plainTarget());
    EXPECT_EQ(t.frame != nullptr, workers > 1 || cull);
    drawScene(t, scene);
    sgFrameDestroy(frame);
    EXPECT_TRUE(c.guardIntact());
    return c.pixels();
}

// Puts the test's settings back as the environment gave them.
struct Restore {
    SgPath path = sgCurrentPath();
    int workers = sgWorkers();
    ~Restore() {
        sgSetPath(path);
        sgSetWorkers(workers);
    }
};

} // namespace

TEST(SoftgpuPaths, EveryPathAndEveryBandSplitDrawsTheSamePixels) {
    Restore restore;
    Textures tx;
    std::mt19937 rng(1234);
    const SgPath paths[] = {SgPath::Sse2, SgPath::Avx2, SgPath::Avx512};
    for (int s = 0; s < 60; ++s) {
        std::vector<Draw> scene = randomScene(rng, tx);
        SgFormat format = s % 3 == 2 ? SgFormat::Rgb555 : SgFormat::Rgb565;
        std::vector<uint16_t> want = render(scene, format, SgPath::Plain, 1);
        for (SgPath p : paths) {
            SgPath used = sgSetPath(p);
            ASSERT_EQ(render(scene, format, used, 1), want)
                << "scene " << s << " path " << int(used);
        }
        for (int workers : {2, 7})
            ASSERT_EQ(render(scene, format, SgPath::Best, workers), want)
                << "scene " << s << " workers " << workers;
    }
}

// A mesh of anti-aliased polygons as the Glide library draws them: each a fan of triangles
// from its last one back, its diagonals and outline fringed (the closing edge once), in states
// that cover what they draw whole (opaque, blending at full alpha, opaque textures) and states
// that do not (partial alpha, keyed texels), now and then a fill or a line between them.
std::vector<Draw> polygonMesh(std::mt19937& rng, const Textures& tx, const SgTexture& opaque) {
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    constexpr int kCols = 7, kRows = 5;
    float gx[kRows + 1][kCols + 1], gy[kRows + 1][kCols + 1];
    for (int r = 0; r <= kRows; ++r)
        for (int k = 0; k <= kCols; ++k) {
            gx[r][k] = -4.0f + 105.0f * float(k) / kCols + float(pick(60)) / 10.0f - 3.0f;
            gy[r][k] = -4.0f + 69.0f * float(r) / kRows + float(pick(60)) / 10.0f - 3.0f;
        }
    std::vector<std::pair<int, int>> cells;
    for (int r = 0; r < kRows; ++r)
        for (int k = 0; k < kCols; ++k) cells.push_back({r, k});
    std::shuffle(cells.begin(), cells.end(), rng);
    std::vector<Draw> scene;
    for (auto [r, k] : cells) {
        SgState st;
        st.dither = pick(4) != 0;
        st.shade = pick(2) ? SgShade::Gouraud : SgShade::Flat;
        st.blend = pick(5) ? SgBlend::SrcAlpha : SgBlend::Opaque;
        const int tex = pick(5);
        if (tex >= 3) {
            st.texture = tex == 3 ? &opaque : &tx.tex[pick(3)];
            st.colorKey = pick(2);
            st.alpha = SgAlpha(pick(3));
            st.texOp = pick(2) ? SgTexOp::Modulate : SgTexOp::Copy;
            st.filter = pick(2) ? SgFilter::Bilinear : SgFilter::Point;
            st.mipmap = pick(2);
        }
        const bool full = pick(4) != 0; // alpha 255 at every corner
        const float cx = (gx[r][k] + gx[r + 1][k + 1]) / 2;
        std::vector<std::pair<float, float>> corners = {{gx[r][k], gy[r][k]},
                                                        {gx[r][k + 1], gy[r][k + 1]},
                                                        {gx[r + 1][k + 1], gy[r + 1][k + 1]}};
        if (pick(3) == 0) corners.push_back({cx + 1.5f, gy[r + 1][k + 1] + 1.0f}); // a fifth
        corners.push_back({gx[r + 1][k], gy[r + 1][k]});
        std::vector<SgVertex> v;
        for (auto [x, y] : corners) {
            const uint32_t a = full ? 0xFFu : std::array<uint32_t, 3>{0x00, 0x80, 0xFE}[pick(3)];
            v.push_back({x, y, 1.0f, float(pick(40)) / 7.0f, float(pick(40)) / 7.0f,
                         a << 24 | (uint32_t(rng()) & 0xFFFFFF), 0});
        }
        if (st.shade == SgShade::Flat)
            for (SgVertex& q : v) q.color = v[0].color;
        const int n = int(v.size());
        for (int i = n - 1; i >= 2; --i) {
            Draw d;
            d.kind = 1;
            d.state = st;
            d.v = {v[0], v[size_t(i - 1)], v[size_t(i)]};
            d.aa = SgEdgeAB | SgEdgeBC | (i == n - 1 ? SgEdgeCA : 0);
            scene.push_back(std::move(d));
        }
        if (pick(8) == 0) {
            Draw d;
            d.kind = pick(2) ? 2 : 4;
            d.v = {v[0], v[2]};
            d.value = uint32_t(rng());
            scene.push_back(std::move(d));
        }
    }
    return scene;
}

TEST(SoftgpuFrames, FringesCulledUnderLaterTrianglesLeaveThePixelsAsDrawnAtOnce) {
    Restore restore;
    Textures tx;
    std::vector<uint32_t> texels(16 * 16);
    std::mt19937 rng(2024);
    for (uint32_t& t : texels) t = 0xFF000000u | (rng() & 0xFFFFFF);
    SgImage im{texels.data(), 16, 16, 64};
    SgTexture opaque;
    ASSERT_TRUE(sgTextureBuild(opaque, {SgTexelFormat::Argb8888}, &im, 1));
    ASSERT_TRUE(opaque.opaque);
    for (int s = 0; s < 24; ++s) {
        std::vector<Draw> scene = polygonMesh(rng, tx, opaque);
        // Some scenes with a few big random draws among the polygons.
        if (s % 3 == 0)
            for (Draw& d : randomScene(rng, tx))
                scene.insert(scene.begin() + long(rng() % scene.size()), std::move(d));
        const SgFormat format = s % 2 ? SgFormat::Rgb555 : SgFormat::Rgb565;
        const std::vector<uint16_t> want = render(scene, format, SgPath::Best, 1);
        for (int workers : {1, 2, 7})
            ASSERT_EQ(render(scene, format, SgPath::Best, workers, kUsual, true), want)
                << "scene " << s << " workers " << workers;
    }
}

TEST(SoftgpuPaths, RowsLongerThanAPlanDrawTheSamePixelsOnEveryPath) {
    Restore restore;
    Textures tx;
    std::mt19937 rng(4321);
    for (int s = 0; s < 12; ++s) {
        std::vector<Draw> scene = randomScene(rng, tx, kWide);
        const SgFormat format = s % 3 == 2 ? SgFormat::Rgb555 : SgFormat::Rgb565;
        std::vector<uint16_t> want = render(scene, format, SgPath::Plain, 1, kWide);
        for (SgPath p : {SgPath::Sse2, SgPath::Avx2, SgPath::Avx512}) {
            SgPath used = sgSetPath(p);
            ASSERT_EQ(render(scene, format, used, 1, kWide), want)
                << "scene " << s << " path " << int(used);
        }
    }
}

// A constant colour's fringe pixels, eight at a time where they can be, blend as one pixel
// blended on its own would: every coverage 0..255 (0 leaves the pixel, 255 stores the colour,
// 250..254 still blend) over varied pixels, with and without specular and dither, on both
// layouts; the same pixel twice in a run, and a run's tail, too.
TEST(SoftgpuFringes, AConstantColourBlendsEveryCoverageAsOnePixelOnItsOwn) {
    constexpr int kW = 32, kH = 9;
    std::vector<sg::FringePixel> run;
    for (int k = 0; k < 256; ++k) // positions in order, coverages shuffled over the dither
        run.push_back({k % kW, k / kW, static_cast<uint32_t>(k * 37 % 256)});
    // A run of eight with one pixel twice (drawn one by one), then a tail of five.
    const uint32_t extra[13] = {2, 128, 251, 253, 255, 0, 1, 254, 0, 1, 250, 252, 254};
    for (int k = 0; k < 13; ++k) run.push_back({k == 7 ? 0 : k, 8, extra[k]});

    auto expand = [](uint32_t v, int bits) {
        return bits == 5 ? (v << 3 | v >> 2) : (v << 2 | v >> 4);
    };
    auto div255 = [](uint32_t t) { return ((t + 128) * 257) >> 16; };
    // One pixel: the colour (with its specular) blended by alpha times coverage, dithered.
    auto one = [&](uint16_t& p, const sg::FringePixel& q, SgFormat f, uint32_t argb, uint32_t spec,
                   bool dither) {
        const bool six = f == SgFormat::Rgb565;
        uint32_t c[3];
        for (int i = 0; i < 3; ++i)
            c[i] = std::min(255u, (argb >> (16 - 8 * i) & 255) + (spec >> (16 - 8 * i) & 255));
        const uint32_t a = div255((argb >> 24) * q.coverage);
        if (a == 0) return;
        if (a < 255) {
            const uint32_t d[3] = {expand(six ? p >> 11 : p >> 10 & 31, 5),
                                   expand(six ? p >> 5 & 63 : p >> 5 & 31, six ? 6 : 5),
                                   expand(p & 31u, 5)};
            for (int i = 0; i < 3; ++i) c[i] = div255(c[i] * a + d[i] * (255 - a));
        }
        const uint32_t t = dither ? sg::kDither[q.y & 3][q.x & 3] : 0;
        const uint32_t o[3] = {t >> 1, six ? t >> 2 : t >> 1, t >> 1};
        for (int i = 0; i < 3; ++i) c[i] = std::min(255u, c[i] + o[i]);
        p = six ? static_cast<uint16_t>((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | c[2] >> 3)
                : static_cast<uint16_t>((c[0] >> 3) << 10 | (c[1] >> 3) << 5 | c[2] >> 3);
    };

    struct Case {
        uint32_t argb, spec;
    };
    const Case cases[] = {{0xFF2080E0, 0}, {0x80FF0010, 0},          {0xFE000000, 0},
                          {0x01FFFFFF, 0}, {0xFFC04020, 0x00604080}, {0xC0808080, 0x00FFFFFF}};
    for (SgFormat f : {SgFormat::Rgb565, SgFormat::Rgb555})
        for (bool dither : {false, true})
            for (const Case& k : cases) {
                const bool spec = k.spec != 0;
                std::vector<uint16_t> got(size_t(kW) * kH), want;
                std::mt19937 rng(99);
                for (uint16_t& p : got) p = static_cast<uint16_t>(rng());
                want = got;
                sg::Tri t{};
                t.flatColor = k.argb;
                t.flatSpec = k.spec;
                t.base = reinterpret_cast<uint8_t*>(got.data());
                t.stride = kW * 2;
                t.format = f;
                t.dither = dither;
                const sg::SpanKind kind{f,    sg::TexNone, false,  false, spec,
                                        true, false,       dither, false};
                sg::selectFringe(kind)(t, run.data(), static_cast<int>(run.size()));
                for (const sg::FringePixel& q : run)
                    one(want[size_t(q.y) * kW + q.x], q, f, k.argb, k.spec, dither);
                for (const sg::FringePixel& q : run)
                    ASSERT_EQ(got[size_t(q.y) * kW + q.x], want[size_t(q.y) * kW + q.x])
                        << "layout " << int(f) << " dither " << dither << " colour " << std::hex
                        << k.argb << " specular " << k.spec << std::dec << " at " << q.x << ","
                        << q.y << " coverage " << q.coverage;
                ASSERT_EQ(got, want); // and nothing else touched
            }
}

TEST(SoftgpuFrames, RecordedCallsAnswerAsCallsDrawnAtOnce) {
    Restore restore;
    sgSetWorkers(4);
    Canvas c(16, 16);
    SgFrame* frame = sgFrameCreate();
    SgTarget t = sgFrameBegin(frame, c.plainTarget());
    ASSERT_NE(t.frame, nullptr);
    SgState st;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(sgDrawTriangle(t, st, vtx(0, 0), vtx(nan, 0), vtx(0, 9)));
    EXPECT_FALSE(sgDrawFan(t, st, nullptr, 3));
    EXPECT_TRUE(sgDrawFan(t, st, nullptr, 2));
    EXPECT_FALSE(sgLine(t, 0, 0, nan, 3, ~0u, SgLineMode::Plain));
    SgTexture empty;
    st.texture = &empty;
    EXPECT_FALSE(sgDrawTriangle(t, st, vtx(0, 0), vtx(9, 0), vtx(0, 9)));
    st.texture = nullptr;
    EXPECT_TRUE(sgDrawTriangle(t, st, vtx(0, 0), vtx(9, 0), vtx(0, 9)));
    EXPECT_TRUE(sgDrawTriangle(t, st, vtx(100, 100), vtx(109, 100), vtx(100, 109)));
    // Nothing lands before the flush, everything after it.
    EXPECT_EQ(c.countNot(0), 0);
    sgFrameFlush(frame);
    EXPECT_GT(c.countNot(0), 0);
    sgFrameDestroy(frame);

    // One worker: the target comes back unframed and draws at once.
    sgSetWorkers(1);
    frame = sgFrameCreate();
    EXPECT_EQ(sgFrameBegin(frame, c.plainTarget()).frame, nullptr);
    sgFrameDestroy(frame);
}

// A vertex that is not finite anywhere in a fan (or, textured, a 1/w at or below 0) makes the
// call answer false, recorded as drawn at once, and leaves the frame's pixels alone.
TEST(SoftgpuFrames, RecordedCallsRefuseTheVerticesDrawingAtOnceRefuses) {
    Restore restore;
    Textures tx;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        bool textured;
        int bad;   // which vertex of the five
        int field; // 0 x, 1 y, 2 rhw, 3 u, 4 v
        float value;
        bool drawn; // what the call answers
    } cases[] = {
        {"x infinite", false, 3, 0, inf, false},    {"y NaN", false, 0, 1, nan, false},
        {"x huge", false, 4, 0, 3e38f, true},       {"rhw 0", true, 2, 2, 0, false},
        {"rhw below 0", true, 1, 2, -1, false},     {"rhw NaN", true, 4, 2, nan, false},
        {"u infinite", true, 3, 3, -inf, false},    {"v NaN", true, 2, 4, nan, false},
        {"rhw 0 untextured", false, 2, 2, 0, true}, {"u NaN untextured", false, 1, 3, nan, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SgVertex v[5] = {vtx(2, 2, ~0u, 0, 0), vtx(12, 1, ~0u, 1, 0), vtx(14, 9, ~0u, 1, 1),
                         vtx(7, 14, ~0u, 0, 1), vtx(1, 8, ~0u, 0, 0.5f)};
        float* f[5] = {&v[k.bad].x, &v[k.bad].y, &v[k.bad].rhw, &v[k.bad].u, &v[k.bad].v};
        *f[k.field] = k.value;
        SgState st;
        if (k.textured) st.texture = &tx.tex[0];
        for (int workers : {1, 4}) {
            sgSetWorkers(workers);
            Canvas c(16, 16);
            SgFrame* frame = sgFrameCreate();
            SgTarget t = sgFrameBegin(frame, c.plainTarget());
            EXPECT_EQ(t.frame != nullptr, workers > 1);
            EXPECT_EQ(sgDrawFan(t, st, v, 5), k.drawn) << workers << " workers";
            EXPECT_EQ(sgDrawTriangle(t, st, v[k.bad], v[(k.bad + 1) % 5], v[(k.bad + 2) % 5]),
                      k.drawn)
                << workers << " workers";
            sgFrameFlush(frame);
            if (!k.drawn) {
                EXPECT_EQ(c.countNot(0), 0) << workers << " workers";
            }
            sgFrameDestroy(frame);
        }
    }
}

TEST(SoftgpuFrames, DrawsKeepTheirOrderAcrossViewsTexturesAndOtherMemory) {
    Restore restore;
    // What a device does in one frame: a framed screen, a view of a part of it, an off-screen
    // buffer, and a texture rebuilt between two draws that use it.
    auto frameOf = [](Canvas& screen, Canvas& other, int workers) {
        sgSetWorkers(workers);
        SgFrame* frame = sgFrameCreate();
        SgTarget t = sgFrameBegin(frame, screen.plainTarget());
        std::vector<uint32_t> red(8 * 8, 0xFFFF0000), green(8 * 8, 0xFF00FF00);
        SgTexture tex;
        SgImage im{red.data(), 8, 8, 32};
        sgTextureBuild(tex, {SgTexelFormat::Argb8888}, &im, 1);
        SgState st;
        st.texture = &tex;
        st.texOp = SgTexOp::Copy;
        drawQuad(t, st, 0, 0, 40, 40);
        im.pixels = green.data();
        sgTextureBuild(tex, {SgTexelFormat::Argb8888}, &im, 1); // the red quad stays red
        drawQuad(t, st, 20, 20, 60, 60);
        // A view 10 rows and 4 columns into the screen, drawn over both quads.
        SgTarget view = t;
        view.pixels = static_cast<uint8_t*>(t.pixels) + 10 * t.stride + 4 * 2;
        view.width = 30;
        view.height = 30;
        sgFillRect(view, {0, 0, 30, 5}, 0x001F);
        // Other memory through the framed target: drawn at once, in order with the rest.
        SgTarget off = t;
        off.pixels = other.plainTarget().pixels;
        off.stride = other.plainTarget().stride;
        sgFillRect(off, {0, 0, 64, 64}, 0x7777);
        sgDrawFan(t, SgState{}, std::vector<SgVertex>{vtx(50, 0), vtx(64, 0), vtx(64, 64)}.data(),
                  3);
        sgFrameDestroy(frame);
        sgTextureClear(tex);
    };
    Canvas a(64, 64), b(64, 64), oa(64, 64), ob(64, 64);
    frameOf(a, oa, 1);
    frameOf(b, ob, 6);
    EXPECT_EQ(a.pixels(), b.pixels());
    EXPECT_EQ(oa.pixels(), ob.pixels());
    EXPECT_EQ(a.at(5, 5), sgPack(SgFormat::Rgb565, 0xFFFF0000));
    EXPECT_EQ(a.at(45, 45), sgPack(SgFormat::Rgb565, 0xFF00FF00));
    EXPECT_EQ(a.at(10, 12), 0x001Fu);
    EXPECT_EQ(oa.at(3, 3), 0x7777u);
}

TEST(SoftgpuFrames, DrawsReplayedWhileTheFrameIsRecordedKeepTheirOrder) {
    Restore restore;
    // Many overlapping draws, so that the helpers replay the first ones while the rest are
    // recorded: two frames of one thread drawn in turn, a texture rebuilt while draws that use
    // it may be replaying, and draws to other memory in between.
    auto scene = [](int workers, std::vector<uint16_t>(&out)[3]) {
        sgSetWorkers(workers);
        Canvas a(64, 48), b(64, 48), other(64, 48);
        SgFrame* fa = sgFrameCreate();
        SgFrame* fb = sgFrameCreate();
        SgTarget ta = sgFrameBegin(fa, a.plainTarget()), tb = sgFrameBegin(fb, b.plainTarget());
        std::vector<uint32_t> texels(16 * 16);
        SgTexture tex;
        SgState textured;
        textured.texture = &tex;
        textured.texOp = SgTexOp::Copy;
        SgState gouraud;
        gouraud.shade = SgShade::Gouraud;
        std::mt19937 rng(99);
        for (int i = 0; i < 120; ++i) {
            if (i % 40 == 0) {
                for (uint32_t& t : texels) t = 0xFF000000u | (rng() & 0xFFFFFF);
                SgImage im{texels.data(), 16, 16, 64};
                sgTextureBuild(tex, {SgTexelFormat::Argb8888}, &im, 1);
            }
            const float x = float(rng() % 40), y = float(rng() % 30);
            const float w = float(8 + rng() % 40), h = float(8 + rng() % 30);
            const uint32_t color = 0xFF000000u | (rng() & 0xFFFFFF);
            SgTarget& t = i % 3 == 1 ? tb : ta;
            switch (i % 4) {
            case 0: drawQuad(t, textured, x, y, x + w, y + h, color, 0, 0, 16, 16); break;
            case 1: drawQuad(t, gouraud, x, y, x + w, y + h, color); break;
            case 2:
                sgDrawTriangle(t, SgState{}, vtx(x, y, color), vtx(x + w, y + 3, color),
                               vtx(x + 2, y + h, color), SgEdgeAB | SgEdgeBC | SgEdgeCA);
                break;
            default: {
                sgFillRect(t, {int(x), int(y), int(x + w), int(y + h)}, color & 0xFFFF);
                SgTarget off = t;
                off.pixels = other.plainTarget().pixels;
                sgFillRect(off, {int(y), int(x), int(y + h), int(x + w)}, i);
            }
            }
        }
        sgFrameDestroy(fb);
        sgFrameDestroy(fa);
        sgTextureClear(tex);
        out[0] = a.pixels();
        out[1] = b.pixels();
        out[2] = other.pixels();
    };
    std::vector<uint16_t> want[3];
    scene(1, want);
    for (int workers : {2, 4, 7}) {
        std::vector<uint16_t> got[3];
        scene(workers, got);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(got[k], want[k]) << workers << " workers, canvas " << k;
    }
}

// A frame being recorded holds the band workers until its flush; another thread's frame,
// flushed meanwhile, is drawn on its own thread instead of waiting for that flush.
TEST(SoftgpuFrames, AFrameOfAnotherThreadIsNotHeldUpByOneBeingRecorded) {
    Restore restore;
    sgSetWorkers(4);
    // Enough drawing that the frame goes to the workers while it is recorded.
    auto draw = [](const SgTarget& t, uint32_t seed) {
        SgState gouraud;
        gouraud.shade = SgShade::Gouraud;
        for (uint32_t i = 0; i < 24; ++i)
            drawQuad(t, gouraud, float(i % 5), float(i % 7), 60.0f - float(i % 3), 44.0f,
                     0xFF000000u | (seed * 2654435761u + i * 40503u));
    };
    auto atOnce = [&](uint32_t seed) {
        Canvas c(64, 48);
        draw(c.plainTarget(), seed);
        return c.pixels();
    };
    Canvas a(64, 48), b(64, 48);
    SgFrame* fa = sgFrameCreate();
    draw(sgFrameBegin(fa, a.plainTarget()), 1);
    std::atomic<bool> flushed{false};
    std::thread other([&] {
        SgFrame* fb = sgFrameCreate();
        draw(sgFrameBegin(fb, b.plainTarget()), 2);
        sgFrameFlush(fb);
        flushed = true;
        sgFrameDestroy(fb);
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!flushed && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(flushed) << "the other thread's flush waited for this frame";
    sgFrameDestroy(fa); // lets the other thread go on, if it waits
    other.join();
    EXPECT_EQ(a.pixels(), atOnce(1));
    EXPECT_EQ(b.pixels(), atOnce(2));
}

TEST(SoftgpuFrames, GouraudPlanesDoNotDependOnTheBands) {
    Restore restore;
    // A ramp of a third of a level a row: its exact values fall on whole levels every third row,
    // where a plane anchored anywhere but at the clip box rounds to the other side.
    auto ramp = [](int workers, int clipTop) {
        sgSetWorkers(workers);
        Canvas c(2, 768);
        SgFrame* frame = sgFrameCreate();
        SgTarget t = sgFrameBegin(frame, c.plainTarget());
        t.clip.y0 = clipTop;
        SgState st;
        st.shade = SgShade::Gouraud;
        SgVertex q[4] = {vtx(0, 0.5f, 0xFF000000), vtx(2, 0.5f, 0xFF000000),
                         vtx(2, 765.5f, 0xFF00FF00), vtx(0, 765.5f, 0xFF00FF00)};
        EXPECT_TRUE(sgDrawFan(t, st, q, 4));
        sgFrameDestroy(frame);
        return c.pixels();
    };
    for (int clipTop : {0, 5}) {
        std::vector<uint16_t> want = ramp(1, clipTop);
        for (int workers : {2, 3, 5, 8, 13})
            EXPECT_EQ(ramp(workers, clipTop), want) << workers << " workers, clip " << clipTop;
    }
}

TEST(SoftgpuWorkers, TheDefaultFollowsTheEnvironmentAndTheProcessorsAllowed) {
    Restore restore;
    const char* was = std::getenv("SORVIK_SOFTGPU_WORKERS");
    const std::string saved = was ? was : "";
    // A number from 1 to the most is taken; anything else leaves the processors to decide.
    struct Case {
        const char* value;
        int want; // 0: the processors'
    };
    const Case cases[] = {{"3", 3},  {"1", 1},  {"32", kSgMaxWorkers},
                          {"0", 0},  {"33", 0}, {"-2", 0},
                          {"4x", 0}, {"", 0}};
    cpu_set_t mine;
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    const int allowed = std::min(CPU_COUNT(&mine), kSgDefaultWorkers);
    for (const Case& k : cases) {
        setenv("SORVIK_SOFTGPU_WORKERS", k.value, 1);
        const int got = sgSetWorkers(0);
        if (k.want)
            EXPECT_EQ(got, k.want) << k.value;
        else
            EXPECT_TRUE(got >= 1 && got <= allowed) << k.value << " gave " << got;
    }
    // Held to one processor, the default is one worker, whatever the machine has.
    unsetenv("SORVIK_SOFTGPU_WORKERS");
    std::thread([] {
        cpu_set_t one;
        CPU_ZERO(&one);
        cpu_set_t now;
        ASSERT_EQ(sched_getaffinity(0, sizeof now, &now), 0);
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &now)) {
                CPU_SET(c, &one);
                break;
            }
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        EXPECT_EQ(sgSetWorkers(0), 1);
    }).join();
    if (was)
        setenv("SORVIK_SOFTGPU_WORKERS", saved.c_str(), 1);
    else
        unsetenv("SORVIK_SOFTGPU_WORKERS");
}

// With the processors' default a frame draws in bands while drawing keeps its thread busy, and
// at once while the thread mostly waits (a game held to its tick); the thresholds' gap keeps a
// frame that bands make faster from switching back at once.
TEST(SoftgpuWorkers, ADefaultFrameDrawsAtOnceOnlyWhileItsThreadMostlyWaits) {
    using sg::FramePace;
    constexpr int64_t W = FramePace::kWindowNs;
    struct Window {
        int64_t wall, cpu, helpers; // advanced over the window
        bool sameThread;
        bool atOnce; // after it
    };
    const Window cases[] = {
        {W, W / 10, 0, false, false},             // a new thread's first window decides nothing
        {W, W / 4, W / 20, true, true},           // 30 % in all: under the bar, at once
        {W, W * 45 / 100, 0, true, true},         // 45 % at once: still worth no bands
        {W, W * 6 / 10, 0, true, false},          // over half: bands again
        {W, W * 3 / 10, W * 2 / 10, true, false}, // bands made it quicker: it stays in bands
        {W / 2, 0, 0, true, false},               // half a window: no decision yet
        {W, W / 20, 0, false, false},             // another thread: it begins anew
        {W, W / 20, 0, true, true},
    };
    FramePace pace;
    const std::thread::id one = std::this_thread::get_id();
    std::thread::id other;
    std::thread([&other] { other = std::this_thread::get_id(); }).join();
    int64_t wall = 1'000'000'000, cpu = 0, helpers = 0;
    std::thread::id at = other;
    pace.decide(wall, cpu, helpers, other); // begun on another thread
    int k = 0;
    for (const Window& c : cases) {
        if (!c.sameThread) at = at == one ? other : one;
        wall += c.wall;
        cpu += c.cpu;
        helpers += c.helpers;
        if (pace.due(wall, at)) pace.decide(wall, cpu, helpers, at);
        EXPECT_EQ(pace.atOnce(), c.atOnce) << "window " << k;
        ++k;
    }
}

// A job's pieces are each drawn once, in claims of neighbours that never reach into another
// thread's run, whether on the threads, started and finished later, or on the caller alone.
TEST(SoftgpuWorkers, EveryPieceIsTakenOnceInClaimsInsideOneRun) {
    struct Case {
        int count, threads, workers;
        bool started; // handed out with startParallel, finished with finishParallel
    };
    const Case cases[] = {{1, 1, 1, false},  {24, 1, 4, false}, {24, 4, 4, false},
                          {7, 3, 3, false},  {5, 8, 8, false},  {100, 2, 5, false},
                          {48, 8, 8, false}, {24, 4, 4, true},  {9, 2, 2, true}};
    struct Job {
        int count, runs;
        std::vector<std::atomic<int>> hits;
        std::atomic<bool> straddled{false}, merged{false};
        Job(int n, int workers) : count(n), runs(sg::runsFor(n, workers)), hits(size_t(n)) {}
    };
    for (const Case& k : cases) {
        Job job(k.count, k.workers);
        sg::PiecesFn fn = [](void* context, int first, int count) {
            Job& j = *static_cast<Job*>(context);
            int r = 0;
            while (sg::runStart(j.count, j.runs, r + 1) <= first) ++r;
            if (first + count > sg::runStart(j.count, j.runs, r + 1)) j.straddled = true;
            if (count > 1) j.merged = true;
            for (int i = first; i < first + count; ++i) j.hits[size_t(i)]++;
        };
        if (k.started && sg::startParallel(k.count, k.workers, fn, &job))
            sg::finishParallel();
        else
            sg::runParallel(k.count, k.threads, k.workers, fn, &job);
        for (int i = 0; i < k.count; ++i)
            ASSERT_EQ(job.hits[size_t(i)].load(), 1) << "piece " << i << " of " << k.count;
        EXPECT_FALSE(job.straddled) << k.count << " pieces on " << k.threads;
        // Runs of several pieces are not taken one piece at a time.
        if (k.count >= 2 * job.runs) {
            EXPECT_TRUE(job.merged) << k.count << " on " << k.threads;
        }
    }
}

// A job handed to sleeping helpers wakes every one of them: each piece here waits until all
// the job's threads have one, so a helper left asleep fails the job's wait.
TEST(SoftgpuWorkers, AJobWakesEverySleepingHelper) {
    for (int threads : {2, 3, 4, 5, 8}) {
        struct Job {
            int threads;
            std::atomic<int> arrived{0};
            std::atomic<bool> allCame{true};
        };
        sg::PiecesFn fn = [](void* context, int, int) {
            Job& j = *static_cast<Job*>(context);
            j.arrived++;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (j.arrived.load() < j.threads)
                if (std::chrono::steady_clock::now() > until) {
                    j.allCame = false;
                    return;
                }
        };
        for (int round = 0; round < 3; ++round) {
            // Every helper asleep first (the first round also makes the threads).
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (round > 0 && sg::sleepingHelpers() < threads - 1)
                ASSERT_LT(std::chrono::steady_clock::now(), until) << "helpers never slept";
            Job job{threads};
            sg::runParallel(threads, threads, threads, fn, &job);
            EXPECT_TRUE(job.allCame) << threads << " threads, round " << round;
        }
    }
}
