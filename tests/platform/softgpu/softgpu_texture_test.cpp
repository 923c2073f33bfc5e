// Textures: texel decoding per format, colour keys, addressing, filtering, perspective, levels.
#include "softgpu_fixture.h"

#include <cmath>

namespace {

// A one-level texture from raw texels (bytes or 16-bit or 32-bit words).
template <class T>
bool build(SgTexture& tex, const SgTexelSource& src, const std::vector<T>& raw, int w, int h) {
    SgImage im{raw.data(), w, h, static_cast<int32_t>(w * sizeof(T))};
    return sgTextureBuild(tex, src, &im, 1);
}

uint32_t kColors[256];
const uint32_t* colorTable() {
    for (uint32_t i = 0; i < 256; ++i) kColors[i] = 0xFF000000u | i << 16 | (255 - i) << 8 | i / 2;
    return kColors;
}

SgState copyState(const SgTexture& tex) {
    SgState st;
    st.texture = &tex;
    st.texOp = SgTexOp::Copy;
    st.alpha = SgAlpha::Texture;
    return st;
}

} // namespace

TEST(SoftgpuTexture, EveryFormatDecodesItsTexels) {
    const uint32_t* colors = colorTable();
    struct Case {
        const char* name;
        SgTexelFormat format;
        std::vector<uint32_t> raw; // four texels
        std::vector<uint32_t> expect;
    };
    const Case cases[] = {
        {"index4",
         SgTexelFormat::Index4,
         {0, 3, 15, 0x1F},
         {colors[0], colors[3], colors[15], colors[15]}},
        {"index8",
         SgTexelFormat::Index8,
         {0, 7, 128, 255},
         {colors[0], colors[7], colors[128], colors[255]}},
        {"alpha index",
         SgTexelFormat::AlphaIndex88,
         {0x0000, 0x8005, 0xFF80, 0x01FF},
         {0x00000000 | (colors[0] & 0xFFFFFF), 0x80000000 | (colors[5] & 0xFFFFFF),
          0xFF000000 | (colors[128] & 0xFFFFFF), 0x01000000 | (colors[255] & 0xFFFFFF)}},
        {"intensity",
         SgTexelFormat::Intensity8,
         {0, 0x40, 0x80, 0xFF},
         {0xFF000000, 0xFF404040, 0xFF808080, 0xFFFFFFFF}},
        {"565",
         SgTexelFormat::Rgb565,
         {0xF800, 0x07E0, 0x001F, 0x8410},
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF848284}},
        {"1555",
         SgTexelFormat::Argb1555,
         {0x7FFF, 0x8000, 0xFC00, 0x83E0},
         {0x00FFFFFF, 0xFF000000, 0xFFFF0000, 0xFF00FF00}},
        {"4444",
         SgTexelFormat::Argb4444,
         {0xF123, 0x0FFF, 0x8000, 0x1234},
         {0xFF112233, 0x00FFFFFF, 0x88000000, 0x11223344}},
        {"8888",
         SgTexelFormat::Argb8888,
         {0x12345678, 0xFF000000, 0, 0x80FF00FF},
         {0x12345678, 0xFF000000, 0, 0x80FF00FF}},
    };
    for (const Case& k : cases) {
        SgTexelSource src{k.format, colors};
        SgTexture tex;
        bool ok;
        if (k.format == SgTexelFormat::Index4 || k.format == SgTexelFormat::Index8 ||
            k.format == SgTexelFormat::Intensity8)
            ok = build(tex, src, std::vector<uint8_t>(k.raw.begin(), k.raw.end()), 2, 2);
        else if (k.format == SgTexelFormat::Argb8888)
            ok = build(tex, src, k.raw, 2, 2);
        else
            ok = build(tex, src, std::vector<uint16_t>(k.raw.begin(), k.raw.end()), 2, 2);
        ASSERT_TRUE(ok) << k.name;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(sgTextureTexel(tex, 0, i % 2, i / 2), k.expect[i]) << k.name << " " << i;

        // Drawn one texel to one pixel, opaque texels land as their packed colour.
        Canvas c(2, 2);
        ASSERT_TRUE(drawQuad(c.target(), copyState(tex), 0, 0, 2, 2));
        for (int i = 0; i < 4; ++i) {
            uint32_t t = k.expect[i];
            if (t >> 24 == 255) {
                EXPECT_EQ(c.at(i % 2, i / 2), sgPack(SgFormat::Rgb565, t)) << k.name;
            }
        }
    }
}

TEST(SoftgpuTexture, ColourKeysMakeTexelsTransparent) {
    // Magenta keyed out of a 5-6-5 texture, index 0 out of an 8-bit one.
    std::vector<uint16_t> rgb = {0xF81F, 0x07E0, 0xF81F, 0x001F};
    std::vector<uint8_t> idx = {0, 9, 200, 0};
    SgTexture a, b;
    SgTexelSource keyed565{SgTexelFormat::Rgb565, nullptr, true, 0xF81F, 0xF81F};
    SgTexelSource keyed8{SgTexelFormat::Index8, colorTable(), true, 0, 0};
    ASSERT_TRUE(build(a, keyed565, rgb, 2, 2));
    ASSERT_TRUE(build(b, keyed8, idx, 2, 2));
    EXPECT_EQ(sgTextureTexel(a, 0, 0, 0), 0u);
    EXPECT_EQ(sgTextureTexel(a, 0, 1, 0), 0xFF00FF00u);
    EXPECT_EQ(sgTextureTexel(b, 0, 1, 1), 0u);

    // A range key covers every value between its ends.
    SgTexture r;
    SgTexelSource range{SgTexelFormat::Index8, colorTable(), true, 5, 10};
    ASSERT_TRUE(build(r, range, std::vector<uint8_t>{4, 5, 10, 11}, 2, 2));
    EXPECT_NE(sgTextureTexel(r, 0, 0, 0), 0u);
    EXPECT_EQ(sgTextureTexel(r, 0, 1, 0), 0u);
    EXPECT_EQ(sgTextureTexel(r, 0, 0, 1), 0u);
    EXPECT_NE(sgTextureTexel(r, 0, 1, 1), 0u);

    const uint16_t bg = 0x1234;
    for (const SgTexture* t : {&a, &b}) {
        SgState st = copyState(*t);
        st.colorKey = true;
        Canvas c(2, 2, SgFormat::Rgb565, 8, bg);
        ASSERT_TRUE(drawQuad(c.target(), st, 0, 0, 2, 2));
        for (int i = 0; i < 4; ++i) {
            uint32_t texel = sgTextureTexel(*t, 0, i % 2, i / 2);
            EXPECT_EQ(c.at(i % 2, i / 2), texel ? sgPack(SgFormat::Rgb565, texel) : bg) << i;
        }
        // Without the key test keyed texels are drawn, black.
        st.colorKey = false;
        Canvas d(2, 2, SgFormat::Rgb565, 8, bg);
        ASSERT_TRUE(drawQuad(d.target(), st, 0, 0, 2, 2));
        EXPECT_EQ(d.countNot(bg), 4);
    }
}

TEST(SoftgpuTexture, BadSourcesAreRefused) {
    std::vector<uint16_t> px(64 * 64, 0);
    SgTexelSource rgb{SgTexelFormat::Rgb565};
    auto one = [&](int w, int h, int stride, const void* p, SgTexelSource src) {
        SgTexture t;
        SgImage im{p, w, h, stride};
        bool ok = sgTextureBuild(t, src, &im, 1);
        EXPECT_TRUE(ok || t.texels.empty());
        return ok;
    };
    EXPECT_TRUE(one(64, 64, 128, px.data(), rgb));
    EXPECT_FALSE(one(48, 64, 128, px.data(), rgb));                 // not a power of two
    EXPECT_FALSE(one(0, 64, 128, px.data(), rgb));                  // empty
    EXPECT_FALSE(one(64, 64, 127, px.data(), rgb));                 // short stride
    EXPECT_FALSE(one(64, 64, 128, nullptr, rgb));                   // no pixels
    EXPECT_FALSE(one(4096, 1, 8192, px.data(), rgb));               // too large
    EXPECT_FALSE(one(8, 8, 8, px.data(), {SgTexelFormat::Index8})); // no colour table

    // Levels must halve, and there can be no more of them than halvings.
    SgImage ok[3] = {{px.data(), 8, 2, 16}, {px.data(), 4, 1, 8}, {px.data(), 2, 1, 4}};
    SgImage bad[2] = {{px.data(), 8, 2, 16}, {px.data(), 4, 2, 8}};
    SgTexture t;
    EXPECT_TRUE(sgTextureBuild(t, rgb, ok, 3));
    EXPECT_EQ(t.levels, 3);
    EXPECT_FALSE(sgTextureBuild(t, rgb, bad, 2));
    EXPECT_EQ(t.levels, 0);
    SgImage tiny[2] = {{px.data(), 1, 1, 2}, {px.data(), 1, 1, 2}};
    EXPECT_FALSE(sgTextureBuild(t, rgb, tiny, 2));
}

TEST(SoftgpuTexture, WrapAndClampWorkPerAxis) {
    // Texel (x, y) has red 64 x and green 64 y; u and v run from -1 to 3 over 16 pixels, so
    // pixel p samples texel p - 4 before addressing.
    std::vector<uint32_t> raw;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) raw.push_back(0xFF000000u | (64u * x) << 16 | (64u * y) << 8);
    SgTexture tex;
    ASSERT_TRUE(build(tex, {SgTexelFormat::Argb8888}, raw, 4, 4));
    for (SgAddress au : {SgAddress::Wrap, SgAddress::Clamp})
        for (SgAddress av : {SgAddress::Wrap, SgAddress::Clamp}) {
            SgState st = copyState(tex);
            st.addressU = au;
            st.addressV = av;
            Canvas c(16, 16);
            ASSERT_TRUE(drawQuad(c.target(), st, 0, 0, 16, 16, ~0u, -1, -1, 3, 3));
            auto addr = [](int i, SgAddress a) {
                return a == SgAddress::Wrap ? i & 3 : std::min(std::max(i, 0), 3);
            };
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    uint32_t expect = raw[addr(y - 4, av) * 4 + addr(x - 4, au)];
                    ASSERT_EQ(c.at(x, y), sgPack(SgFormat::Rgb565, expect)) << x << "," << y;
                }
        }
}

TEST(SoftgpuTexture, BilinearFilteringBlendsNeighbours) {
    // Black and white texels 8 pixels wide: the sample point moves a quarter texel per pixel.
    SgTexture tex;
    ASSERT_TRUE(
        build(tex, {SgTexelFormat::Argb8888}, std::vector<uint32_t>{0xFF000000, 0xFFFFFFFF}, 2, 1));
    SgState st = copyState(tex);
    st.filter = SgFilter::Bilinear;
    st.addressU = SgAddress::Clamp;
    Canvas c(8, 1);
    ASSERT_TRUE(drawQuad(c.target(), st, 0, 0, 8, 1));
    for (int x = 0; x < 8; ++x) {
        double s = (x + 0.5) / 4.0 - 0.5;
        double expect = 255.0 * std::min(std::max(s, 0.0), 1.0);
        double got = (c.color(x, 0) >> 16) & 255;
        EXPECT_NEAR(got, expect, 9.0) << x;
    }
    EXPECT_EQ(c.color(0, 0), 0xFF000000u);
    EXPECT_EQ(c.color(7, 0), 0xFFFFFFFFu);
    // Point sampling of the same quad shows only the two texels.
    st.filter = SgFilter::Point;
    Canvas p(8, 1);
    ASSERT_TRUE(drawQuad(p.target(), st, 0, 0, 8, 1));
    for (int x = 0; x < 8; ++x) EXPECT_EQ(p.color(x, 0), x < 4 ? 0xFF000000u : 0xFFFFFFFFu);
}

TEST(SoftgpuTexture, TexturesFollowPerspective) {
    // A floor seen in perspective: rhw falls from 1 at the bottom to 0.1 at the top. Texel i of
    // the 32 x 32 texture has red i (5 bits) and green j.
    std::vector<uint32_t> raw;
    for (int j = 0; j < 32; ++j)
        for (int i = 0; i < 32; ++i) raw.push_back(0xFF000000u | (8u * i) << 16 | (8u * j) << 8);
    SgTexture tex;
    ASSERT_TRUE(build(tex, {SgTexelFormat::Argb8888}, raw, 32, 32));
    SgState st = copyState(tex);
    struct V {
        float x, y, q, u, v;
    };
    const V quad[4] = {
        {20, 4, 0.1f, 0, 0}, {44, 4, 0.1f, 1, 0}, {63, 60, 1, 1, 1}, {1, 60, 1, 0, 1}};
    SgVertex fan[4];
    for (int i = 0; i < 4; ++i)
        fan[i] = vtx(quad[i].x, quad[i].y, ~0u, quad[i].u, quad[i].v, quad[i].q);
    Canvas c(64, 64);
    ASSERT_TRUE(sgDrawFan(c.target(), st, fan, 4));

    // Reference: barycentric weights inside each fan triangle, u = sum(l u q) / sum(l q).
    int checked = 0, affineWrong = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            double px = x + 0.5, py = y + 0.5;
            for (int t = 1; t <= 2; ++t) {
                const V &a = quad[0], &b = quad[t], &d = quad[t + 1];
                double det = (b.x - a.x) * (d.y - a.y) - (d.x - a.x) * (b.y - a.y);
                double l1 = ((px - a.x) * (d.y - a.y) - (d.x - a.x) * (py - a.y)) / det;
                double l2 = ((b.x - a.x) * (py - a.y) - (px - a.x) * (b.y - a.y)) / det;
                double l0 = 1 - l1 - l2;
                if (l0 < 0.01 || l1 < 0.01 || l2 < 0.01) continue;
                double q = l0 * a.q + l1 * b.q + l2 * d.q;
                double u = (l0 * a.u * a.q + l1 * b.u * b.q + l2 * d.u * d.q) / q * 32;
                double v = (l0 * a.v * a.q + l1 * b.v * b.q + l2 * d.v * d.q) / q * 32;
                double ua = (l0 * a.u + l1 * b.u + l2 * d.u) * 32;
                uint32_t got = c.color(x, y);
                int gi = static_cast<int>((got >> 16) & 255) / 8,
                    gj = static_cast<int>((got >> 8) & 255) / 8;
                if (std::floor(ua) != std::floor(u)) ++affineWrong;
                // Away from texel borders the texel must be the right one.
                auto clear = [](double s) { return std::fabs(s - std::round(s)) > 0.2; };
                if (clear(u) && clear(v)) {
                    EXPECT_EQ(gi, static_cast<int>(std::floor(u))) << x << "," << y;
                    EXPECT_EQ(gj, static_cast<int>(std::floor(v))) << x << "," << y;
                    ++checked;
                }
            }
        }
    EXPECT_GT(checked, 600);
    EXPECT_GT(affineWrong, 200); // the scene really needs the perspective division
}

TEST(SoftgpuTexture, MipmappingPicksTheLevelOfTheFootprint) {
    // 64 x 64 with seven levels, each one solid colour.
    const uint32_t shade[7] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,
                               0xFF00FFFF, 0xFFFF00FF, 0xFFFFFFFF};
    std::vector<std::vector<uint32_t>> px(7);
    SgImage lv[7];
    for (int l = 0; l < 7; ++l) {
        int s = 64 >> l;
        px[l].assign(static_cast<size_t>(s) * s, shade[l]);
        lv[l] = {px[l].data(), s, s, s * 4};
    }
    SgTexture tex;
    ASSERT_TRUE(sgTextureBuild(tex, {SgTexelFormat::Argb8888}, lv, 7));
    SgState st = copyState(tex);
    st.mipmap = true;
    st.filter = SgFilter::Bilinear;
    struct Case {
        int pixels, level;
    };
    for (Case k : {Case{64, 0}, Case{32, 1}, Case{16, 2}, Case{8, 3}, Case{128, 0}, Case{2, 5}}) {
        Canvas c(k.pixels, k.pixels);
        ASSERT_TRUE(drawQuad(c.target(), st, 0, 0, float(k.pixels), float(k.pixels)));
        EXPECT_EQ(c.color(k.pixels / 2, k.pixels / 2), shade[k.level]) << k.pixels;
    }
    // A stretched footprint takes the larger axis: 64 texels over 8 pixels across, 64 down.
    Canvas s(8, 64);
    ASSERT_TRUE(drawQuad(s.target(), st, 0, 0, 8, 64));
    EXPECT_EQ(s.color(4, 32), shade[3]);
    // Without mipmapping level 0 is used whatever the footprint.
    st.mipmap = false;
    Canvas n(8, 8);
    ASSERT_TRUE(drawQuad(n.target(), st, 0, 0, 8, 8));
    EXPECT_EQ(n.color(4, 4), shade[0]);
}

// Calls drawn at once with one state share what is made ready for it: a texture rebuilt (to
// another size, to other texels in the same memory, or from opaque to translucent) or cleared
// between them is drawn as it is at the second call.
TEST(SoftgpuTexture, ATextureChangedBetweenCallsOfOneStateIsDrawnAsItIsNow) {
    const SgTexelSource argb{SgTexelFormat::Argb8888};
    auto solid = [](int size, uint32_t texel) {
        return std::vector<uint32_t>(size_t(size) * size, texel);
    };
    SgTexture tex;
    ASSERT_TRUE(build(tex, argb, solid(4, 0xFFFF0000u), 4, 4));
    SgState st = copyState(tex);
    st.texOp = SgTexOp::Modulate;
    st.blend = SgBlend::SrcAlpha;
    Canvas c(8, 8);
    auto drawn = [&] { return drawQuad(c.target(), st, 0, 0, 8, 8); };
    ASSERT_TRUE(drawn());
    EXPECT_EQ(c.at(3, 3), sgPack(SgFormat::Rgb565, 0xFFFF0000u));

    ASSERT_TRUE(build(tex, argb, solid(16, 0xFF00FF00u), 16, 16)); // another size
    ASSERT_TRUE(drawn());
    EXPECT_EQ(c.at(3, 3), sgPack(SgFormat::Rgb565, 0xFF00FF00u));

    const uint32_t* memory = tex.texels.data();
    ASSERT_TRUE(build(tex, argb, solid(16, 0xFF0000FFu), 16, 16)); // other texels
    ASSERT_EQ(tex.texels.data(), memory);
    ASSERT_TRUE(drawn());
    EXPECT_EQ(c.at(3, 3), sgPack(SgFormat::Rgb565, 0xFF0000FFu));

    // Translucent now: blended over the blue, not copied.
    ASSERT_TRUE(build(tex, argb, solid(16, 0x00FFFFFFu), 16, 16));
    ASSERT_TRUE(drawn());
    EXPECT_EQ(c.at(3, 3), sgPack(SgFormat::Rgb565, 0xFF0000FFu));

    sgTextureClear(tex);
    c.clear(0);
    EXPECT_FALSE(drawn());
    EXPECT_EQ(c.at(3, 3), 0u);
}
