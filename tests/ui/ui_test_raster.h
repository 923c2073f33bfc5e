// A memory screen for the UI tests: the image half's entries plus device entries over
// memory bitmaps, bound into g_rasterProcs. Drawing calls are recorded as well.
#ifndef TESTS_UI_UI_TEST_RASTER_H
#define TESTS_UI_UI_TEST_RASTER_H

#include <cstdint>
#include <vector>

#include "raster/api/raster.h"

struct TestLineCall {
    Bitmap* bitmap;
    uint32_t colour;
    int32_t x0, y0, x1, y1;
};

struct TestFillCall {
    Bitmap* bitmap;
    uint32_t colour;
    int32_t x, y, w, h;
};

struct TestRaster {
    std::vector<TestLineCall> lines;
    std::vector<TestFillCall> fills;
    int32_t displays = 0;
    int32_t locks = 0;
    bool lockAnswer = true;
    bool noBackBuffer = false;
    bool tga = false;
    std::vector<uint32_t> fontColours; // bitmapSetFontColor
    std::vector<Palette*> palettesSet; // paletteSetCurrent
};

// Binds a screen of width x height with `buffers` display buffers of the given pixel type.
void testRasterBind(int32_t width, int32_t height, int32_t buffers = 2,
                    PixelType type = PIXEL_PAL8);
void testRasterUnbind();
TestRaster& testRaster();
// The back buffer that the next frame draws into, and the frame shown last.
Bitmap* testRasterBack();
Bitmap* testRasterShown();
// A pixel of a bitmap (palette index for indexed types).
uint32_t testPixel(Bitmap* b, int32_t x, int32_t y);

#endif
