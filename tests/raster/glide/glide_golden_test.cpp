// Golden frames: the scenes of the software rasteriser's golden tests drawn through
// libvexglide.so, bound by name as the program binds it, against the same scenes through
// libvexsoft.so in the same run. Both draw with softgpu, so where the paths are alike the
// frames agree within one step of the 5-6-5 layout (Glide's fills are triangles, which dither
// the colours that 5-6-5 cannot hold). Where the Glide path differs by design:
// - textured polygons are sampled half a texel from where vexsoft samples (the Glide vertices
//   carry the half-texel offset of the pipeline, vexsoft adds a whole texel) from the palette's
//   own colours: compared by the means of 32 x 32 squares, within two steps;
// - the second colour of a polygon without Gouraud shading lights the flat colour, where
//   vexsoft lights the vertices' colours; lines on the screen are anti-aliased Glide lines;
//   the debug text is drawn from the Glide font texture: these are checked to be drawn, not
//   compared pixel by pixel;
// - polygons are compared with the anti-aliasing switch off (vexsoft has no edge fringes).
#include "tests/raster/raster_scenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>

namespace {

using namespace rscene;

struct Box {
    int x0, y0, x1, y1;
    bool in(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

void expectGolden(const char* name, const std::function<void(Bitmap*)>& scene,
                  const std::vector<Box>& free, const std::vector<Box>& textured) {
    const Frame soft = draw("libvexsoft.so", scene);
    const Frame glide = draw("libvexglide.so", scene, [] { setFxAAEnabled(false); });
    ASSERT_TRUE(soft.error.empty()) << soft.error;
    ASSERT_TRUE(glide.error.empty()) << glide.error;
    if (std::getenv("SORVIK_GOLDEN_DUMP")) {
        writePpm(std::string(name) + "_vexsoft.ppm", soft);
        writePpm(std::string(name) + "_vexglide.ppm", glide);
    }
    const Difference d = compare(soft, glide, [&](int x, int y) {
        for (const Box& b : free)
            if (b.in(x, y)) return Agree::Free;
        for (const Box& b : textured)
            if (b.in(x, y)) return Agree::Free;
        return Agree::Step;
    });
    EXPECT_EQ(d.beyond, 0) << name << ": first at " << d.first % FRAME_W << "," << d.first / FRAME_W
                           << " vexsoft " << std::hex << soft.pixels[size_t(std::max(0, d.first))]
                           << " vexglide " << glide.pixels[size_t(std::max(0, d.first))];
    for (const Box& b : textured) {
        std::string where;
        EXPECT_TRUE(
            blockMeansAgree(soft, glide, b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0, 32, 2, &where))
            << name << ": textured square at " << where;
    }
    // What is drawn another way is drawn all the same: not left as the background.
    for (const Box& b : free) {
        int changed = 0;
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x)
                changed += glide.pixels[size_t(y) * FRAME_W + x] !=
                           glide.pixels[size_t(b.y0) * FRAME_W + b.x0];
        EXPECT_GT(changed, 0) << name << ": nothing drawn at " << b.x0 << "," << b.y0;
    }
    std::printf("%s: %d of %d pixels differ\n", name, d.differing, FRAME_W * FRAME_H);
}

TEST(GlideGolden, PolygonsMatchTheSoftwareRasteriser) {
    // Free: the second colour without Gouraud, and the floor, whose flags (Gouraud, second
    // colour, textured) light the texture where vexsoft modulates it by the vertices' colours.
    expectGolden(
        "polygons", polygonScene, {{400, 10, 501, 111}, {40, 196, 760, 590}},
        {{20, 150, 84, 214}, {100, 150, 228, 278}, {240, 150, 304, 214}, {592, 144, 720, 272}});
}

TEST(GlideGolden, InterfaceDrawingMatchesTheSoftwareRasteriser) {
    expectGolden("interface", interfaceScene,
                 {{195, 50, 325, 135},
                  {195, 195, 305, 305},
                  {95, 405, 355, 425},
                  {5, 495, 395, 565},
                  {405, 445, 795, 595},
                  {595, 495, 710, 535}},
                 {});
}

} // namespace
