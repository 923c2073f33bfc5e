// Shading: texture combine, alpha sources, specular, blending, Gouraud, dithering, fringes.
#include "softgpu_fixture.h"

#include <cmath>

namespace {

// Checks the colours that reach the canvas, mostly by drawing the same shape under different
// states and comparing pixels. Some expectations are worked out by hand and packed to the target's
// format before comparing; others require two renderings to be identical, or to differ, such as
// flat against Gouraud or blended against opaque. Where stored channels are read back, the
// tolerances allow for the few bits a 16-bit pixel keeps.
uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) {
    return 0xFF000000u | r << 16 | g << 8 | b;
}

} // namespace

TEST(SoftgpuShade, CombineAlphaSpecularAndBlendGiveTheirColours) {
    // Texel 0x80FF8040, diffuse 0x40808080, specular 0x204080, over blue; the expected colours
    // are worked out by hand (channels rounded to the nearest 1/255).
    const uint32_t texel = 0x80FF8040, diffuse = 0x40808080, spec = 0x00204080;
    struct Case {
        const char* name;
        bool textured;
        SgTexOp op;
        SgAlpha alpha;
        bool specular;
        SgBlend blend;
        uint32_t expect;
    };
    // With texel alpha, blue is 64 * 128 / 255 + 255 * 127 / 255 = 32 + 127 = 159. The alpha
    // product is 128 * 64 / 255 = 32, which leaves 223 of the blue background. Specular is added
    // before blending: modulated red 32 short of 160 gives (128 + 32) * 128 / 255 = 80. Untextured
    // triangles take the diffuse alpha even when the state asks for the texture's.
    const Case cases[] = {
        {"copy", true, SgTexOp::Copy, SgAlpha::Texture, false, SgBlend::Opaque, rgb(255, 128, 64)},
        {"modulate", true, SgTexOp::Modulate, SgAlpha::Texture, false, SgBlend::Opaque,
         rgb(128, 64, 32)},
        {"copy + specular", true, SgTexOp::Copy, SgAlpha::Texture, true, SgBlend::Opaque,
         rgb(255, 192, 192)},
        {"texel alpha", true, SgTexOp::Copy, SgAlpha::Texture, false, SgBlend::SrcAlpha,
         rgb(128, 64, 159)},
        {"diffuse alpha", true, SgTexOp::Copy, SgAlpha::Diffuse, false, SgBlend::SrcAlpha,
         rgb(64, 32, 207)},
        {"alpha product", true, SgTexOp::Copy, SgAlpha::Product, false, SgBlend::SrcAlpha,
         rgb(32, 16, 231)},
        {"modulate, specular, blend", true, SgTexOp::Modulate, SgAlpha::Texture, true,
         SgBlend::SrcAlpha, rgb(80, 64, 207)},
        {"untextured blend", false, SgTexOp::Copy, SgAlpha::Texture, false, SgBlend::SrcAlpha,
         rgb(32, 32, 223)},
        {"untextured specular", false, SgTexOp::Copy, SgAlpha::Texture, true, SgBlend::Opaque,
         rgb(160, 192, 255)},
    };
    SgTexture tex;
    SgImage im{&texel, 1, 1, 4};
    ASSERT_TRUE(sgTextureBuild(tex, {SgTexelFormat::Argb8888}, &im, 1));
    for (SgFormat f : {SgFormat::Rgb565, SgFormat::Rgb555})
        for (SgShade shade : {SgShade::Flat, SgShade::Gouraud})
            for (const Case& k : cases) {
                SgState st;
                st.shade = shade;
                st.texture = k.textured ? &tex : nullptr;
                st.texOp = k.op;
                st.alpha = k.alpha;
                st.specular = k.specular;
                st.blend = k.blend;
                // The last argument is the background, blue in the target's own format, so the
                // blend cases have a known colour underneath.
                Canvas c(4, 4, f, 8, static_cast<uint16_t>(sgPack(f, 0xFF0000FF)));
                // All corners share one colour, so flat and Gouraud must agree. The quad's
                // diagonal runs through pixel centres, so a pixel blended by both triangles would
                // miss the expected value.
                SgVertex q[4] = {
                    vtx(0, 0, diffuse, 0, 0, 1, spec), vtx(4, 0, diffuse, 1, 0, 1, spec),
                    vtx(4, 4, diffuse, 1, 1, 1, spec), vtx(0, 4, diffuse, 0, 1, 1, spec)};
                ASSERT_TRUE(sgDrawFan(c.target(), st, q, 4));
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 4; ++x)
                        ASSERT_EQ(c.at(x, y), sgPack(f, k.expect))
                            << k.name << " " << int(f) << " " << int(shade);
            }
}

TEST(SoftgpuShade, GouraudInterpolatesAndFlatTakesTheFirstVertex) {
    SgState g;
    g.shade = SgShade::Gouraud;
    Canvas c(64, 64);
    SgVertex red = vtx(0, 0, rgb(255, 0, 0)), green = vtx(64, 0, rgb(0, 255, 0)),
             blue = vtx(0, 64, rgb(0, 0, 255));
    ASSERT_TRUE(sgDrawTriangle(c.target(), g, red, green, blue));
    // The shift picks the channel: 16 red, 8 green, 0 blue.
    auto ch = [&](int x, int y, int s) { return int(c.color(x, y) >> s & 255); };
    EXPECT_GE(ch(0, 0, 16), 240);
    EXPECT_GE(ch(62, 0, 8), 240);
    EXPECT_GE(ch(0, 62, 0), 240);
    // Centre of the triangle: a third of each.
    EXPECT_NEAR(ch(21, 21, 16), 85, 9);
    // The centre of pixel 21 is at 21.5, so green weighs 21.5 / 64 = 0.336, about 86 of 255. The
    // tolerance of 9 covers a 5-bit channel's step of roughly 8.
    EXPECT_NEAR(ch(21, 21, 8), 85, 9);
    EXPECT_NEAR(ch(21, 21, 0), 85, 9);
    // Along the top row red falls steadily while green rises.
    for (int x = 1; x < 63; ++x) {
        // The loop ends at 62 because the centre of pixel 63 in this row lies on the long side,
        // 63.5 + 0.5 = 64, and is not drawn.
        EXPECT_LE(ch(x, 0, 16), ch(x - 1, 0, 16));
        EXPECT_GE(ch(x, 0, 8), ch(x - 1, 0, 8));
    }

    // Equal vertex colours give exactly the flat result; flat ignores the other vertices.
    SgState f;
    // Three canvases: Gouraud with equal colours, flat with equal colours, and flat with the
    // second and third colours changed.
    Canvas a(32, 32), b(32, 32), d(32, 32);
    const uint32_t col = 0xFF336699;
    ASSERT_TRUE(sgDrawTriangle(a.target(), g, vtx(0, 0, col), vtx(32, 3, col), vtx(5, 32, col)));
    ASSERT_TRUE(sgDrawTriangle(b.target(), f, vtx(0, 0, col), vtx(32, 3, col), vtx(5, 32, col)));
    ASSERT_TRUE(
        sgDrawTriangle(d.target(), f, vtx(0, 0, col), vtx(32, 3, 0xFF000000), vtx(5, 32, ~0u)));
    EXPECT_EQ(a.pixels(), b.pixels());
    EXPECT_EQ(b.pixels(), d.pixels());
}

TEST(SoftgpuShade, SteepGradientsStayInRange) {
    // 0 to 255 across a sliver and beyond its pixel centres: no channel wraps round.
    SgState g;
    g.shade = SgShade::Gouraud;
    Canvas c(64, 8);
    ASSERT_TRUE(sgDrawTriangle(c.target(), g, vtx(0.1f, 0, 0xFF000000), vtx(63.9f, 0, ~0u),
                               vtx(63.9f, 8, ~0u)));
    for (int y = 0; y < 8; ++y)
        for (int x = 1; x < 64; ++x)
            if (c.at(x, y) && c.at(x - 1, y)) {
                // The ramp is grey, so one channel is enough. A stored 0 may be an uncovered pixel
                // or one still nearly black, so pairs containing a 0 are skipped.
                EXPECT_GE(c.color(x, y) & 255, c.color(x - 1, y) & 255);
            }
    // Diffuse 128 plus specular 192 saturates at white rather than wrapping round.
    g.specular = true;
    // 128 + 192 = 320 has to stop at 255; kept to eight bits it would become 64.
    SgVertex hot[4] = {vtx(0, 0, rgb(128, 128, 128), 0, 0, 1, 0xC0C0C0),
                       vtx(8, 0, rgb(128, 128, 128), 0, 0, 1, 0xC0C0C0),
                       vtx(8, 8, rgb(128, 128, 128), 0, 0, 1, 0xC0C0C0),
                       vtx(0, 8, rgb(128, 128, 128), 0, 0, 1, 0xC0C0C0)};
    Canvas s(8, 8);
    ASSERT_TRUE(sgDrawFan(s.target(), g, hot, 4));
    EXPECT_EQ(s.countNot(0xFFFF), 0);
}

TEST(SoftgpuShade, DitherSpreadsAColourOverNeighbouringLevels) {
    SgState st;
    Canvas plain(4, 4), dithered(4, 4);
    const uint32_t col = rgb(0x0C, 0x0A, 0x0C); // between 5-bit levels 1 and 2
    ASSERT_TRUE(drawQuad(plain.target(), st, 0, 0, 4, 4, col));
    st.dither = true;
    ASSERT_TRUE(drawQuad(dithered.target(), st, 0, 0, 4, 4, col));
    EXPECT_EQ(plain.countNot(static_cast<uint16_t>(sgPack(SgFormat::Rgb565, col))), 0);
    int red = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) red += (dithered.at(x, y) >> 11) * 8;
    // Red levels 1 and 2 read back here as 8 and 16. An average within 2 of 12 needs between 4 and
    // 12 of the 16 pixels at the upper level; without dithering all would be the same and the
    // average would be off by 4.
    EXPECT_NEAR(red / 16.0, 0x0C, 2.0); // the block's average keeps the colour
    EXPECT_GT(dithered.countNot(static_cast<uint16_t>(sgPack(SgFormat::Rgb565, col))), 0);
    // The pattern belongs to the screen position, so the same call repeats it exactly.
    Canvas again(4, 4);
    ASSERT_TRUE(drawQuad(again.target(), st, 0, 0, 4, 4, col));
    EXPECT_EQ(again.pixels(), dithered.pixels());
}

TEST(SoftgpuShade, AntiAliasedEdgesAddAFringeOutsideOnly) {
    SgState st;
    Canvas hard(32, 32), soft(32, 32);
    SgVertex a = vtx(3.3f, 2.1f), b = vtx(29.6f, 9.7f), d = vtx(8.2f, 28.9f);
    ASSERT_TRUE(sgDrawTriangle(hard.target(), st, a, b, d));
    ASSERT_TRUE(sgDrawTriangle(soft.target(), st, a, b, d, SgEdgeAB | SgEdgeBC | SgEdgeCA));
    int fringe = 0, partial = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            if (hard.at(x, y)) {
                // Anti-aliasing must leave the pixels of the hard triangle as they were; only
                // those it left at 0 count as fringe.
                EXPECT_EQ(soft.at(x, y), hard.at(x, y)) << x << "," << y;
                continue;
            }
            if (!soft.at(x, y)) continue;
            ++fringe;
            // A fringe pixel touches the hard triangle.
            bool touches = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < 32 && ny < 32 && hard.at(nx, ny)) touches = true;
                }
            EXPECT_TRUE(touches) << x << "," << y;
            // Drawn white over black, a fully covered pixel is 0xFFFF, so any other non-zero value
            // is partial coverage.
            partial += soft.at(x, y) != 0xFFFF;
        }
    EXPECT_GT(fringe, 40);
    EXPECT_GT(partial, fringe / 2); // most fringe pixels are partly covered
    // Only the flagged edge gets one.
    Canvas one(32, 32);
    ASSERT_TRUE(sgDrawTriangle(one.target(), st, a, b, d, SgEdgeAB));
    // More than no fringe and less than all three shows that the flag works edge by edge.
    EXPECT_GT(one.countNot(0), hard.countNot(0));
    EXPECT_LT(one.countNot(0), soft.countNot(0));
}

TEST(SoftgpuShade, BlendingWithAlpha255EverywhereDrawsAsOpaque) {
    // Opaque texels (with levels) and a mixed-alpha texture; only the first may be a copy.
    std::vector<std::vector<uint32_t>> lv;
    std::vector<SgImage> im;
    // Sides 16, 8, 4, 2 and 1: five levels, the full chain down to a single texel.
    for (int l = 0, side = 16; side >= 1; ++l, side /= 2) {
        std::vector<uint32_t> t(size_t(side) * side);
        // The multiplication scatters the colours so neighbouring texels differ; the OR sets alpha
        // to 255 whatever bits the product leaves there.
        for (size_t i = 0; i < t.size(); ++i) t[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
        lv.push_back(std::move(t));
    }
    for (size_t l = 0; l < lv.size(); ++l) {
        const int side = 16 >> l;
        // The image borrows the level's buffer, so lv has to stay alive and in place until the
        // last build. The stride is in bytes, four per texel.
        im.push_back({lv[l].data(), side, side, side * 4});
    }
    SgTexture opaque, mixed;
    ASSERT_TRUE(sgTextureBuild(opaque, {SgTexelFormat::Argb8888}, im.data(), int(im.size())));
    // im still points at this buffer, so the second build sees the change. One texel of the
    // largest level with alpha below 255 is enough to make the texture not opaque, which is why
    // the opaque one is built first.
    lv[0][5] = 0x7F123456;
    ASSERT_TRUE(sgTextureBuild(mixed, {SgTexelFormat::Argb8888}, im.data(), int(im.size())));
    EXPECT_TRUE(opaque.opaque);
    EXPECT_FALSE(mixed.opaque);

    // Flat shading takes the first corner's colour, whose alpha is always 255 here.
    struct Case {
        const char* name;
        const SgTexture* texture;
        SgTexOp op;
        SgAlpha alpha;
        uint32_t cornerAlpha; // of the second corner; the others' are 255
        bool flatSame, gouraudSame;
    };
    // What counts is the alpha the state really uses. A corner alpha of 0 is harmless when alpha
    // comes from opaque texels, and mixed texels are harmless when it comes from the diffuse
    // colour. A corner of 200 changes Gouraud only, since flat shading never looks at the second
    // corner.
    const Case cases[] = {
        {"untextured", nullptr, SgTexOp::Copy, SgAlpha::Texture, 255, true, true},
        {"untextured, a corner translucent", nullptr, SgTexOp::Copy, SgAlpha::Texture, 200, true,
         false},
        {"opaque texels", &opaque, SgTexOp::Copy, SgAlpha::Texture, 0, true, true},
        {"opaque texels by diffuse", &opaque, SgTexOp::Modulate, SgAlpha::Product, 255, true, true},
        {"opaque texels, a corner translucent", &opaque, SgTexOp::Modulate, SgAlpha::Product, 200,
         true, false},
        {"mixed texels", &mixed, SgTexOp::Copy, SgAlpha::Texture, 255, false, false},
        {"mixed texels, diffuse alpha", &mixed, SgTexOp::Modulate, SgAlpha::Diffuse, 255, true,
         true},
    };
    for (const Case& k : cases)
        for (SgShade shade : {SgShade::Flat, SgShade::Gouraud})
            for (bool specular : {false, true}) {
                SgState st;
                st.shade = shade;
                st.texture = k.texture;
                st.texOp = k.op;
                st.alpha = k.alpha;
                st.specular = specular;
                st.filter = SgFilter::Bilinear;
                st.mipmap = true;
                // Sets the blend mode itself on the shared state, so it does not matter which of
                // the two calls in the comparison below runs first.
                auto draw = [&](SgBlend blend) {
                    st.blend = blend;
                    // The background is neither black nor white, so any alpha below 255 lets it
                    // show through and makes the two results differ.
                    Canvas c(40, 30, SgFormat::Rgb565, 8, 0x5AA5);
                    SgVertex q[4] = {vtx(1.3f, 0.7f, 0xFF20A0E0, 0, 0, 1.0f, 0x102030),
                                     vtx(38.6f, 2.1f, k.cornerAlpha << 24 | 0xC04010, 3, 0, 0.5f),
                                     vtx(35.2f, 29.4f, 0xFF808080, 3, 2, 0.25f, 0x403020),
                                     vtx(0.4f, 27.9f, 0xFFFFFFFF, 0, 2, 1.0f)};
                    EXPECT_TRUE(sgDrawFan(c.target(), st, q, 4));
                    return c.pixels();
                };
                EXPECT_EQ(draw(SgBlend::SrcAlpha) == draw(SgBlend::Opaque),
                          shade == SgShade::Flat ? k.flatSame : k.gouraudSame)
                    << k.name << " shade " << int(shade) << " specular " << specular;
            }
    // Clearing has to reset the flag too, or it would go on describing texels of the earlier
    // build.
    sgTextureClear(opaque);
    EXPECT_FALSE(opaque.opaque);
}
