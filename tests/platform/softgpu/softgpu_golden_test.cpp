// A 640 x 480 scene using every drawing mode, held against the hash of its frame. When the hash
// differs (or SORVIK_SOFTGPU_DUMP is set) the frame is written as a PNG next to the test.
#include "softgpu_fixture.h"

#include <cstdlib>
#include <iterator>

namespace {

// The coordinates in drawScene are literals for this size, so changing these constants alone would
// crop or pad the scene.
constexpr int kW = 640, kH = 480;

// Angles as literals: the frame must not depend on the maths library.
const float kDiscCos[5] = {1.0f, 0.955336f, 0.825336f, 0.62161f, 0.362358f};
// Sines for the same five angles as kDiscCos, in steps of 0.3 radians.
const float kDiscSin[5] = {0.0f, 0.29552f, 0.564642f, 0.783327f, 0.932039f};
// Sines in steps of 0.8 radians. Eight flag strips need nine values because neighbours share an
// edge.
const float kWave[9] = {0.0f,       0.717356f,  0.999574f,  0.675463f, -0.058374f,
                        -0.756802f, -0.996165f, -0.631267f, 0.116549f};
// A full turn in eight steps of 45 degrees, paired by index with kOctSin.
const float kOctCos[8] = {1, 0.707107f, 0, -0.707107f, -1, -0.707107f, 0, 0.707107f};
const float kOctSin[8] = {0, 0.707107f, 1, 0.707107f, 0, -0.707107f, -1, -0.707107f};
// A full turn in twelve steps of 30 degrees, paired by index with kSpokeSin.
const float kSpokeCos[12] = {1,  0.866025f,  0.5f,  0, -0.5f, -0.866025f,
                             -1, -0.866025f, -0.5f, 0, 0.5f,  0.866025f};
const float kSpokeSin[12] = {0, 0.5f,  0.866025f,  1,  0.866025f,  0.5f,
                             0, -0.5f, -0.866025f, -1, -0.866025f, -0.5f};

// SgState refers to these by pointer. Each test declares them before its Canvas, so they are
// destroyed after the canvas and the frame it may hold.
struct Textures {
    SgTexture ground, glass, sprite, metal, badge, flag;
};

// A checkerboard with a mortar line, and its levels by 2 x 2 averaging.
void buildGround(SgTexture& tex) {
    std::vector<std::vector<uint32_t>> lv;
    lv.emplace_back(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Squares are 16 texels wide: at x = 20, y = 5 the terms are 1 and 0, so the texel is
            // dark.
            bool dark = ((x >> 4) ^ (y >> 4)) & 1;
            bool line = (x & 15) == 0 || (y & 15) == 0;
            // Mortar wins over both squares. The ramps run from 90 to 118 in dark squares and from
            // 172 to 200 in light ones, so every value fits a byte.
            uint32_t g = line ? 40 : dark ? 90 + (x & 7) * 4 : 200 - (y & 7) * 4;
            // Red is 9/10 and blue 7/10 of green, rounded down: mortar with g = 40 becomes 36, 40,
            // 28.
            lv[0][y * 64 + x] = 0xFF000000u | (g * 9 / 10) << 16 | g << 8 | (g * 7 / 10);
        }
    // Builds the levels from 32 down to 1, which with the 64 x 64 base makes seven.
    for (int s = 32; s >= 1; s /= 2) {
        // This reference points into lv, so the new level may be pushed only after the last read
        // from it; growing lv can move its elements.
        const auto& up = lv.back();
        std::vector<uint32_t> next(static_cast<size_t>(s) * s);
        for (int y = 0; y < s; ++y)
            for (int x = 0; x < s; ++x) {
                uint32_t acc[4] = {};
                for (int k = 0; k < 4; ++k) {
                    // The level above is 2 * s wide, and k walks its 2 x 2 block. For s = 32, x =
                    // 1, y = 0 the indices are 2, 3, 66 and 67.
                    uint32_t t = up[(2 * y + k / 2) * 2 * s + 2 * x + k % 2];
                    for (int c = 0; c < 4; ++c) acc[c] += t >> (8 * c) & 255;
                }
                uint32_t out = 0;
                // Channels are averaged apart so that none carries into its neighbour. Division
                // rounds down, and an alpha of 255 in all four texels stays 255.
                for (int c = 0; c < 4; ++c) out |= (acc[c] / 4) << (8 * c);
                next[y * s + x] = out;
            }
        lv.push_back(std::move(next));
    }
    std::vector<SgImage> im;
    for (auto& l : lv) {
        // The side is recovered from the texel count: 4096 gives 64, 1024 gives 32.
        int s = 1;
        while (size_t(s) * s < l.size()) ++s;
        // The images only point at the texels, so lv must be complete by now and live until the
        // build below. The last field is the row length in bytes, four per texel.
        im.push_back({l.data(), s, s, s * 4});
    }
    ASSERT_TRUE(sgTextureBuild(tex, {SgTexelFormat::Argb8888}, im.data(), int(im.size())));
}

void buildTextures(Textures& t) {
    buildGround(t.ground);

    // 4-4-4-4 glass: alpha falls off from the centre.
    std::vector<uint16_t> glass(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            int dx = x - 16, dy = y - 16, d2 = dx * dx + dy * dy;
            // Alpha is 15 at the centre, 8 at d2 = 128 and 1 just inside the circle; from radius
            // 16 outwards it is 0.
            uint16_t a = static_cast<uint16_t>(d2 >= 256 ? 0 : 15 - d2 * 15 / 256);
            // Red runs from 8 to 15 across and blue from 15 to 8 downwards, so each stays within
            // its four bits.
            glass[y * 32 + x] =
                static_cast<uint16_t>(a << 12 | (8 + x / 4) << 8 | 12 << 4 | (15 - y / 4));
        }
    SgImage g{glass.data(), 32, 32, 64};
    ASSERT_TRUE(sgTextureBuild(t.glass, {SgTexelFormat::Argb4444}, &g, 1));

    // 5-6-5 sprite keyed on magenta: a ring with a cross.
    std::vector<uint16_t> sprite(16 * 16, 0xF81F);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // The centre of 16 texels lies between two of them, at 7.5. Doubling the coordinates
            // keeps the offsets whole, odd numbers from -15 to 15.
            int dx = 2 * x - 15, dy = 2 * y - 15, d2 = dx * dx + dy * dy;
            // In texels the ring spans radii of roughly 5.9 to 7.4. Green drops two steps per
            // column, from 63 to 33, with red full and blue zero, so no drawn texel can equal the
            // magenta key.
            if ((d2 > 140 && d2 < 220) || x == 7 || y == 8)
                sprite[y * 16 + x] = static_cast<uint16_t>(0xFFE0 - x * 64);
        }
    SgImage s{sprite.data(), 16, 16, 32};
    ASSERT_TRUE(
        sgTextureBuild(t.sprite, {SgTexelFormat::Rgb565, nullptr, true, 0xF81F, 0xF81F}, &s, 1));

    // 1-5-5-5 brushed metal with a clear stripe.
    std::vector<uint16_t> metal(32 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x) {
            // v lies between 12 and 20, so even v + 4 for blue fits in five bits. Row 3 leaves the
            // top bit clear, which is the alpha bit.
            uint16_t v = static_cast<uint16_t>(12 + (x * 7 + y * 3) % 9);
            metal[y * 32 + x] =
                static_cast<uint16_t>((y == 3 ? 0 : 0x8000) | v << 10 | v << 5 | (v + 4));
        }
    SgImage m{metal.data(), 32, 8, 64};
    ASSERT_TRUE(sgTextureBuild(t.metal, {SgTexelFormat::Argb1555}, &m, 1));

    // 4-bit badge through a 16-colour map, index 0 keyed.
    static uint32_t map16[16];
    // The map has static storage and is refilled on each call, always with the same values, so a
    // later call changes nothing for textures built earlier. Entry 15 is red 255, green 135, blue
    // 60.
    for (uint32_t i = 0; i < 16; ++i)
        map16[i] = 0xFF000000u | (i * 17) << 16 | (255 - i * 8) << 8 | 60;
    std::vector<uint8_t> badge(8 * 8);
    // Diagonals where x + y divides by 3 get the keyed index 0. So do a few other texels where 2x
    // + y reaches 16, such as x = 6, y = 4.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            badge[y * 8 + x] = static_cast<uint8_t>((x + y) % 3 == 0 ? 0 : (x * 2 + y) & 15);
    // The indices are handed over one per byte although the format is 4-bit, hence a row length of
    // 8 for 8 texels.
    SgImage b{badge.data(), 8, 8, 8};
    ASSERT_TRUE(sgTextureBuild(t.badge, {SgTexelFormat::Index4, map16, true, 0, 0}, &b, 1));

    // 8-bit flag through a palette.
    static uint32_t pal[256];
    // The index is split 3-3-2 into the top bits of red, green and blue: 0xFF gives E0, E0, C0 and
    // 0x03 gives blue alone.
    for (uint32_t i = 0; i < 256; ++i)
        pal[i] = 0xFF000000u | (i & 0xE0) << 16 | (i & 0x1C) << 11 | (i & 3) << 6;
    std::vector<uint8_t> flag(32 * 16);
    // Squares of 4 x 4 texels alternate between index 0xFF and one that changes by row: row 2 uses
    // 0x23, row 15 uses 0xF3.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            flag[y * 32 + x] = static_cast<uint8_t>(((x / 4 + y / 4) & 1) ? 0xFF : 0x03 | (y * 16));
    SgImage f{flag.data(), 32, 16, 32};
    ASSERT_TRUE(sgTextureBuild(t.flag, {SgTexelFormat::Index8, pal}, &f, 1));
}

// Draws run from back to front. The blended ones mix with what is already there, so their order is
// part of the stored hash. With band threads they are only recorded here and reach the pixels when
// the canvas is next read.
void drawScene(Canvas& c, const Textures& tx) {
    SgTarget t = c.target();
    SgState st;

    // Sky: Gouraud from deep blue to a pale horizon, dithered.
    st.shade = SgShade::Gouraud;
    st.dither = true;
    // The sky reaches down to 201 while the ground starts at 200.5, so the overlap leaves no gap
    // at the horizon.
    SgVertex sky[4] = {vtx(0, 0, 0xFF10307F), vtx(640, 0, 0xFF20408F), vtx(640, 201, 0xFFB0C8E0),
                       vtx(0, 201, 0xFFA0C0F0)};
    ASSERT_TRUE(sgDrawFan(t, st, sky, 4));

    // Ground: perspective, mipmapped, bilinear, modulated by a haze that darkens far away.
    st = SgState{};
    // Each group starts from a fresh SgState, so settings such as the sky's dithering don't carry
    // over.
    st.shade = SgShade::Gouraud;
    st.texture = &tx.ground;
    st.filter = SgFilter::Bilinear;
    st.mipmap = true;
    // The far edge has a rhw of 0.04 against 1 at the near edge, a depth ratio of 25. The near
    // corners lie at -260 and 900, well outside the target, so both sides have to be clipped.
    SgVertex ground[4] = {
        vtx(250, 200.5f, 0xFF8090A0, 0, 0, 0.04f), vtx(390, 200.5f, 0xFF8090A0, 24, 0, 0.04f),
        vtx(900, 480, 0xFFFFFFFF, 24, 30, 1), vtx(-260, 480, 0xFFFFF0E0, 0, 30, 1)};
    ASSERT_TRUE(sgDrawFan(t, st, ground, 4));

    // Metal panel with a specular sweep, copy + specular, clamped.
    st = SgState{};
    st.shade = SgShade::Gouraud;
    st.texture = &tx.metal;
    st.texOp = SgTexOp::Copy;
    st.alpha = SgAlpha::Texture;
    st.specular = true;
    st.blend = SgBlend::SrcAlpha;
    // Only V is clamped, because u runs up to 3 across the panel.
    st.addressV = SgAddress::Clamp;
    SgVertex panel[4] = {
        vtx(40.25f, 60.5f, ~0u, 0, 0, 1, 0x000000), vtx(260.75f, 80.125f, ~0u, 3, 0, 1, 0x606060),
        vtx(250.5f, 170.875f, ~0u, 3, 1, 1, 0x202020), vtx(30.5f, 150.25f, ~0u, 0, 1, 1, 0x000000)};
    ASSERT_TRUE(sgDrawFan(t, st, panel, 4));

    // Glass discs: alpha product, modulated tint, rotated.
    st = SgState{};
    st.shade = SgShade::Gouraud;
    st.texture = &tx.glass;
    st.alpha = SgAlpha::Product;
    st.blend = SgBlend::SrcAlpha;
    st.filter = SgFilter::Bilinear;
    st.addressU = st.addressV = SgAddress::Clamp;
    for (int i = 0; i < 5; ++i) {
        float cx = 330 + i * 60.0f, cy = 120 + (i % 2) * 40.0f, r = 50;
        // The half side of 50 is turned by i * 0.3 radians. The corners are the centre plus or
        // minus the two turned axes, so the shape stays a square at every angle.
        float ca = kDiscCos[i] * r, sa = kDiscSin[i] * r;
        uint32_t tint = 0xFF000000u | (0x40u * i) << 16 | 0xC0 << 8 | (0xFFu - 0x30u * i);
        // The masks only lower the alpha of the two corners at u = 0, to C0 and 80; their colour
        // stays that of the tint.
        SgVertex disc[4] = {vtx(cx - ca + sa, cy - sa - ca, tint & 0xC0FFFFFF, 0, 0),
                            vtx(cx + ca + sa, cy + sa - ca, tint, 1, 0),
                            vtx(cx + ca - sa, cy + sa + ca, tint, 1, 1),
                            vtx(cx - ca - sa, cy - sa + ca, tint & 0x80FFFFFF, 0, 1)};
        ASSERT_TRUE(sgDrawFan(t, st, disc, 4));
    }

    // Keyed sprites, point sampled, at several scales.
    st = SgState{};
    st.texture = &tx.sprite;
    st.texOp = SgTexOp::Copy;
    st.colorKey = true;
    for (int i = 0; i < 4; ++i) {
        // The sides are 16, 32, 48 and 64, whole multiples of the 16 texel sprite. Subtracting s /
        // 2 centres every one on y = 300.
        float s = 16.0f * (i + 1), x = 40 + i * 90.0f, y = 300 - s / 2;
        ASSERT_TRUE(drawQuad(t, st, x, y, x + s, y + s));
    }

    // The 4-bit badge, bilinear and keyed; the 8-bit flag waving (wrap in u, modulated).
    st = SgState{};
    st.texture = &tx.badge;
    st.texOp = SgTexOp::Copy;
    st.colorKey = true;
    st.filter = SgFilter::Bilinear;
    // An 8 x 8 texture on 64 x 64 pixels: each texel spreads over eight, so filtering next to
    // keyed texels covers many pixels.
    ASSERT_TRUE(drawQuad(t, st, 420, 260, 484, 324));
    st = SgState{};
    st.shade = SgShade::Gouraud;
    st.texture = &tx.flag;
    for (int i = 0; i < 8; ++i) {
        // A strip's right edge uses the same x, wave height and u as the next one's left edge, so
        // the flag has no cracks. Each strip advances u by 1/4, which makes two repeats over all
        // eight.
        float x0 = 500 + i * 16.0f, x1 = x0 + 16;
        float y0 = 240 + 6 * kWave[i], y1 = 240 + 6 * kWave[i + 1];
        uint32_t lit = i % 2 ? 0xFFFFFFFF : 0xFFB0B0B0;
        SgVertex strip[4] = {vtx(x0, y0, lit, i / 4.0f, 0), vtx(x1, y1, lit, (i + 1) / 4.0f, 0),
                             vtx(x1, y1 + 50, lit, (i + 1) / 4.0f, 1),
                             vtx(x0, y0 + 50, lit, i / 4.0f, 1)};
        ASSERT_TRUE(sgDrawFan(t, st, strip, 4));
    }

    // A translucent Gouraud octagon, a flat anti-aliased triangle.
    st = SgState{};
    st.shade = SgShade::Gouraud;
    st.blend = SgBlend::SrcAlpha;
    SgVertex oct[9];
    oct[0] = vtx(560, 400, 0xC0FFFFFF);
    for (int i = 0; i < 8; ++i) {
        // Red climbs from 0 to E0 around the rim while blue stays full. The rim's alpha is 60
        // against C0 at the centre.
        oct[i + 1] = vtx(560 + 60 * kOctCos[i], 400 + 50 * kOctSin[i],
                         0x60000000u | (0x20u * i) << 16 | 0xFF);
    }
    // A fan of n vertices has n - 2 triangles. Repeating the first rim vertex as the tenth gives
    // all eight; nine vertices would leave one slice open.
    SgVertex ring[10];
    for (int i = 0; i < 9; ++i) ring[i] = oct[i];
    ring[9] = oct[1];
    ASSERT_TRUE(sgDrawFan(t, st, ring, 10));
    st = SgState{};
    st.blend = SgBlend::SrcAlpha;
    ASSERT_TRUE(sgDrawTriangle(t, st, vtx(300.3f, 330.7f, 0xFFFF4020),
                               vtx(420.9f, 380.2f, 0xFFFF4020), vtx(330.1f, 460.6f, 0xFFFF4020),
                               SgEdgeAB | SgEdgeBC | SgEdgeCA));

    // Lines and fills as the user interface draws them.
    for (int i = 0; i < 12; ++i) {
        // The ends lie on an ellipse with half axes 90 and 50, so the spokes take many slopes and
        // all directions. Even spokes are plain, odd ones anti-aliased.
        ASSERT_TRUE(sgLine(t, 120, 420, 120 + 90 * kSpokeCos[i], 420 + 50 * kSpokeSin[i],
                           0xFFFFFF00, i % 2 ? SgLineMode::AntiAliased : SgLineMode::Plain));
    }
    ASSERT_TRUE(sgLine(t, 10.5f, 470.5f, 630.5f, 440.25f, 0x80FF00FF, SgLineMode::AntiAliased));
    // Fills and step lines take a colour already packed for the target, unlike sgLine. The packing
    // is fixed to Rgb565, so this scene suits only a canvas of that format.
    sgFillRect(t, {600, 10, 630, 30}, sgPack(SgFormat::Rgb565, 0xFFFF0000));
    sgStepLine(t, 600, 40, 629, 70, sgPack(SgFormat::Rgb565, 0xFF00FF00));
    // Runs right to left and is shallow, 29 across and 12 down; the line above runs left to right
    // and is slightly steeper than 45 degrees.
    sgStepLine(t, 629, 40, 600, 52, sgPack(SgFormat::Rgb565, 0xFF00FFFF));
}

} // namespace

TEST(SoftgpuGolden, TheSceneRendersToItsStoredFrame) {
    Textures tx;
    buildTextures(tx);
    Canvas c(kW, kH);
    drawScene(c, tx);
    // The ground reaches far past both sides of the target, so a clipping error would show in the
    // guard band.
    EXPECT_TRUE(c.guardIntact());
    // The hash covers every pixel in order, so a change to a texture, coordinate or draw order
    // that alters even one pixel calls for a new value.
    const uint64_t expect = 0x14721b5abfa35b37ull;
    uint64_t got = frameHash(c);
    // The variable only has to exist; a value of 0 still writes the image.
    if (got != expect || std::getenv("SORVIK_SOFTGPU_DUMP")) {
        // The path is relative, so the image lands in the current working directory.
        const char* path = "softgpu_golden.png";
        writePng(path, c);
        std::printf("frame hash 0x%016llx written to %s\n", static_cast<unsigned long long>(got),
                    path);
    }
    EXPECT_EQ(got, expect);
    // Drawing it again gives the same frame.
    Canvas again(kW, kH);
    // The second frame is compared with the first and not with the stored value, so repeatability
    // is judged even when the stored hash no longer matches.
    drawScene(again, tx);
    EXPECT_EQ(frameHash(again), got);
}

// Anti-aliased fringes of shaded and textured triangles (the Glide path's edges): their
// coverage blends the triangle's own colour, texel and specular at each fringe pixel.
TEST(SoftgpuGolden, FringesOfShadedAndTexturedTrianglesRenderToTheirStoredFrame) {
    Textures tx;
    buildTextures(tx);
    Canvas c(96, 64);
    // Fringes mix with what lies beneath them, so this fill is part of the stored hash.
    c.clear(0x39E7);
    SgTarget t = c.target();
    const unsigned all = SgEdgeAB | SgEdgeBC | SgEdgeCA;
    // The other two states are copies of this one, so a setting changed here reaches all three
    // triangles.
    SgState gouraud;
    gouraud.shade = SgShade::Gouraud;
    ASSERT_TRUE(sgDrawTriangle(t, gouraud, vtx(3.3f, 2.7f, 0xFFFF2000),
                               vtx(44.6f, 9.1f, 0xFF20FF00), vtx(12.2f, 40.8f, 0xFF0020FF), all));
    SgState ground = gouraud;
    ground.texture = &tx.ground;
    ground.texOp = SgTexOp::Modulate;
    ground.filter = SgFilter::Bilinear;
    ground.mipmap = true;
    ground.specular = true;
    // The rhw values of 1, 0.5 and 0.8 make the texture coordinates depend on perspective, in the
    // fringe as well as inside.
    ASSERT_TRUE(sgDrawTriangle(t, ground, vtx(50.4f, 3.1f, 0xFFFFFFFF, 0, 0, 1, 0x302010),
                               vtx(92.7f, 20.6f, 0xFFC0C0C0, 1.5f, 0.2f, 0.5f, 0x000000),
                               vtx(58.9f, 60.2f, 0xFF808080, 0.3f, 1.7f, 0.8f, 0x103040), all));
    SgState glass = gouraud;
    glass.texture = &tx.glass;
    glass.alpha = SgAlpha::Product;
    glass.blend = SgBlend::SrcAlpha;
    glass.filter = SgFilter::Bilinear;
    // Edge BC is left out, so one side stays hard beside two fringed ones. The first corner lies
    // inside the Gouraud triangle and the second inside the textured one, so this last draw blends
    // over both.
    ASSERT_TRUE(sgDrawTriangle(t, glass, vtx(20.5f, 30.25f, 0xC0FFFFFF, 0, 0),
                               vtx(70.75f, 38.5f, 0xFFFFE0C0, 1, 0.1f),
                               vtx(30.125f, 62.9f, 0x80C0E0FF, 0.2f, 1), SgEdgeAB | SgEdgeCA));
    EXPECT_TRUE(c.guardIntact());
    const uint64_t expect = 0x92e7e63692c8b621ull;
    const uint64_t got = frameHash(c);
    if (got != expect || std::getenv("SORVIK_SOFTGPU_DUMP")) {
        const char* path = "softgpu_golden_fringes.png";
        writePng(path, c);
        std::printf("frame hash 0x%016llx written to %s\n", static_cast<unsigned long long>(got),
                    path);
    }
    EXPECT_EQ(got, expect);
}

// Fringes of every kind of state the fringe loop draws, on both 16-bit layouts: flat and
// Gouraud, point and bilinear sampling, decal and modulate, specular, blending, dithering, a
// colour key, wrapped and clamped addressing, mipmaps. Each triangle has steep and shallow
// edges, and the last ones run off the target's edges, whose fringes are clipped there.
TEST(SoftgpuGolden, FringesOfEveryStateRenderToTheirStoredFrames) {
    Textures tx;
    buildTextures(tx);
    struct Case {
        const SgTexture* texture;
        SgShade shade;
        SgTexOp op;
        SgFilter filter;
        bool specular, blend, dither, wrap, mipmap;
        SgAlpha alpha;
    };
    const SgShade F = SgShade::Flat, G = SgShade::Gouraud;
    const SgTexOp D = SgTexOp::Copy, M = SgTexOp::Modulate;
    const SgFilter P = SgFilter::Point, B = SgFilter::Bilinear;
    const SgAlpha Pr = SgAlpha::Product, Tx = SgAlpha::Texture, Df = SgAlpha::Diffuse;
    // A row's position picks its cell in a grid of four columns and three rows, and rows from
    // index 8 on are the ones pushed past the edges. Moving or adding a row therefore changes both
    // hashes.
    const Case cases[] = {
        {nullptr, F, M, P, false, false, false, false, false, Pr},
        {nullptr, F, M, P, true, true, true, false, false, Pr},
        {nullptr, G, M, P, false, false, true, false, false, Pr},
        {nullptr, G, M, P, true, true, false, false, false, Pr},
        {&tx.ground, F, D, P, false, false, false, true, false, Pr},
        {&tx.ground, G, M, P, true, false, true, false, true, Pr},
        {&tx.sprite, G, M, P, false, false, false, true, false, Pr},
        {&tx.badge, F, M, P, false, true, false, false, false, Tx},
        {&tx.ground, G, M, B, true, false, false, true, true, Pr},
        {&tx.metal, F, D, B, false, false, true, false, false, Pr},
        {&tx.glass, G, M, B, false, true, false, false, false, Pr},
        {&tx.flag, G, M, B, true, true, true, true, false, Df},
    };
    // Indexed like formats below. The hash is taken over raw 16-bit words, so the two layouts need
    // a value each.
    const uint64_t expect[2] = {0xe977d4ed80e0f386ull, 0x35abcb7b67d326e0ull};
    const SgFormat formats[2] = {SgFormat::Rgb565, SgFormat::Rgb555};
    for (int f = 0; f < 2; ++f) {
        Canvas c(160, 120, formats[f]);
        // The same word is a different colour in each layout: red 7, green 15 of 63, blue 7 in
        // Rgb565, but red 14, green 15 of 31, blue 7 in Rgb555.
        c.clear(0x39E7);
        SgTarget t = c.target();
        const unsigned all = SgEdgeAB | SgEdgeBC | SgEdgeCA;
        for (int i = 0; i < int(std::size(cases)); ++i) {
            const Case& k = cases[i];
            SgState st;
            st.texture = k.texture;
            st.shade = k.shade;
            st.texOp = k.op;
            st.filter = k.filter;
            st.specular = k.specular;
            st.blend = k.blend ? SgBlend::SrcAlpha : SgBlend::Opaque;
            st.dither = k.dither;
            st.mipmap = k.mipmap;
            st.alpha = k.alpha;
            // The key is not a column of the table; it follows from the two textures that were
            // built with one.
            st.colorKey = k.texture == &tx.sprite || k.texture == &tx.badge;
            const SgAddress a = k.wrap ? SgAddress::Wrap : SgAddress::Clamp;
            st.addressU = st.addressV = a;
            // Cells of 40 x 40; the last row's triangles reach past the target's edges.
            const float x = float(i % 4) * 40 - (i >= 8 ? 6.3f : 0),
                        y = float(i / 4) * 40 + (i >= 8 ? 9.6f : 0);
            // For i = 8 the origin is (-6.3, 89.6): the first corner falls at x = -4, left of the
            // target, and the third at y = 135.5, below its 120 rows. The other cells of that row
            // cross only the bottom edge.
            ASSERT_TRUE(
                sgDrawTriangle(t, st, vtx(x + 2.3f, y + 1.6f, 0xE0FF3020, 0, 0, 1, 0x203040),
                               vtx(x + 37.8f, y + 8.4f, 0x9020FF40, 1.7f, 0.3f, 0.6f, 0x000000),
                               vtx(x + 11.1f, y + 36.9f + (i >= 8 ? 9.0f : 0), 0xFF4020FF, 0.4f,
                                   2.2f, 0.9f, 0x401008),
                               all));
            // The first edge is almost vertical, 0.8 across over 26.5 down, and the second almost
            // level, 22.2 across over 0.4 down.
            ASSERT_TRUE(sgDrawTriangle(t, st, vtx(x + 38.6f, y + 12.2f, 0xFFFFFFFF, 1, 0),
                                       vtx(x + 39.4f, y + 38.7f, 0x80808080, 1, 1),
                                       vtx(x + 17.2f, y + 39.1f, 0xC0FF8040, 0, 1), all));
        }
        // This is the check that clipped fringes wrote nothing outside the target, as far as the 8
        // pixel guard reaches.
        EXPECT_TRUE(c.guardIntact());
        const uint64_t got = frameHash(c);
        if (got != expect[f] || std::getenv("SORVIK_SOFTGPU_DUMP")) {
            // The layout index in the name keeps the second frame from overwriting the first.
            const std::string path = "softgpu_golden_fringes_" + std::to_string(f) + ".png";
            writePng(path, c);
            std::printf("frame hash 0x%016llx written to %s\n",
                        static_cast<unsigned long long>(got), path.c_str());
        }
        EXPECT_EQ(got, expect[f]) << "layout " << f;
    }
}
