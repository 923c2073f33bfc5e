// A recording raster API for the 3D world's tests: the image half bound into g_rasterProcs
// over memory bitmaps, with the polygon and line entries recording the exact vertices the
// clipper hands on.
#ifndef TESTS_WORLD3D_W3D_RECORD_H
#define TESTS_WORLD3D_W3D_RECORD_H

#include "world3d/world3d.h"

#include <vector>

namespace w3dtest {

struct Poly {
    uint32_t flags = 0;
    uint32_t colour = 0;
    std::vector<PolyVertex> vertices;
    int32_t targetWidth = 0; // of the bitmap drawn on
};

struct Line {
    uint32_t colour;
    Fixed16 x0, y0, x1, y1;
};

struct Recorder {
    std::vector<Poly> polys;
    std::vector<Line> lines;
    int32_t begins = 0, ends = 0;
    bool accelerated = false;
};

Recorder& recorder();
// fillRect and readPixel of memory bitmaps (w3d_pixels.cpp).
void memoryFillRect(Bitmap* bitmap, uint32_t colour, int32_t x, int32_t y, int32_t w, int32_t h);
uint32_t memoryReadPixel(Bitmap* bitmap, int32_t x, int32_t y);
// Binds the recording table (clearing what was recorded) and makes a 640 x 480 target.
Bitmap* recordBind(int32_t width = 640, int32_t height = 480);
void recordUnbind();

// A view for the tests: the view pipeline begun, a bottom frame with the identity (so that
// view space is world space: depth x, lateral y, vertical z) or a window projection, and a
// clipper over the target.
struct View {
    ViewFrame* base = nullptr;
    Clipper clipper{};
    void Begin(Bitmap* target);
    void End();
};

inline Fixed16 fx(double v) {
    return Fixed16(v * 65536.0);
}

} // namespace w3dtest

#endif
