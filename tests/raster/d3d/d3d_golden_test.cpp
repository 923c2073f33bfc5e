// Golden frames: scenes drawn through libvexd3d.so, bound by name as the program binds it,
// against the same scenes through libvexsoft.so in the same run. The libraries share the
// rasteriser and the image half, so the frames agree; where the Direct3D path differs it is
// by at most one step of the 5-6-5 layout in a channel: its textures are sampled from 16-bit
// surfaces (each channel widened by repeating its top bits) where vexsoft samples the table's
// colours directly, and its device fills are flat polygons, which dither.
#include "tests/raster/raster_scenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using namespace rscene;

void expectGolden(const char* name, const std::function<void(Bitmap*)>& scene,
                  const std::function<bool(int, int)>& exact) {
    const Frame soft = draw("libvexsoft.so", scene);
    const Frame d3d = draw("libvexd3d.so", scene);
    ASSERT_TRUE(soft.error.empty()) << soft.error;
    ASSERT_TRUE(d3d.error.empty()) << d3d.error;
    const Difference d =
        compare(soft, d3d, [&](int x, int y) { return exact(x, y) ? Agree::Equal : Agree::Step; });
    EXPECT_EQ(d.beyond, 0) << name << ": first at " << d.first % 800 << "," << d.first / 800
                           << " vexsoft " << std::hex << soft.pixels[size_t(std::max(0, d.first))]
                           << " vexd3d " << d3d.pixels[size_t(std::max(0, d.first))];
    std::printf("%s: %d of 480000 pixels differ, by one 5-6-5 step at most\n", name, d.differing);
}

TEST(Golden, PolygonsMatchTheSoftwareRasteriserWithinOneStep) {
    // The untextured polygons along the top are the same.
    expectGolden("polygons", polygonScene, [](int, int y) { return y < 120; });
}

TEST(Golden, InterfaceDrawingMatchesTheSoftwareRasteriser) {
    // Only the device fill of the view is drawn another way.
    expectGolden("interface", interfaceScene,
                 [](int x, int y) { return x < 200 || x >= 320 || y < 50 || y >= 130; });
}

} // namespace
