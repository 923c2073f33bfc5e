// Scenes that the golden-frame tests draw through each rasteriser library, bound by name as
// the program binds it, and the ways two of their frames are held against each other.
#ifndef TESTS_RASTER_RASTER_SCENES_H
#define TESTS_RASTER_RASTER_SCENES_H

#include "raster/api/raster.h"
#include "tests/fixtures/raster_draw.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rscene {

// Palette indices of the scenes' colours: the tests' own and a teal that 5-6-5 cannot hold.
using namespace rastertest;
constexpr uint32_t TEAL = 6;

// Polygons of every kind: flat, Gouraud, specular, blended, and textured ones with and without
// perspective, mip levels, modulation and transparency. Flat polygons are given their colour
// with polySetColor too, as the 3D world gives it.
void polygonScene(Bitmap* back);
// What the interface draws: fills, copies of 8-bit and 4-bit pictures, lines, text.
void interfaceScene(Bitmap* back);

enum { FRAME_W = 800, FRAME_H = 600 };

struct Frame {
    std::vector<uint32_t> pixels; // 0xRRGGBB as the window shows them
    std::string error;
};

// The scene drawn through a library in its 800 x 600 mode (the 16-bit row, or the 8-bit one
// where it lists none) and presented: what the window shows. setup runs after the palette is
// made current, before the scene.
Frame draw(const char* library, const std::function<void(Bitmap*)>& scene,
           const std::function<void()>& setup = {});

// How two frames must agree at a pixel: equal, within one step of the 5-6-5 layout in each
// channel, or not compared pixel by pixel.
enum class Agree : uint8_t { Equal, Step, Free };
using Rule = std::function<Agree(int x, int y)>;

struct Difference {
    int differing = 0; // pixels not equal
    int beyond = 0;    // pixels beyond what their rule allows
    int first = -1;    // the first of those
};
Difference compare(const Frame& a, const Frame& b, const Rule& rule);

// The means of each block x block square of a rectangle agree within `steps` 5-6-5 steps per
// channel; false with the first square that does not in where.
bool blockMeansAgree(const Frame& a, const Frame& b, int x0, int y0, int w, int h, int block,
                     int steps, std::string* where);

// Writes a frame as a binary PPM picture; false when it cannot.
bool writePpm(const std::string& path, const Frame& frame);

} // namespace rscene

#endif
