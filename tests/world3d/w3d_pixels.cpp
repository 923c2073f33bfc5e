// The pixels of memory bitmaps for the recording raster, through the image half's own
// helpers (this file sees the library side of the raster API).
#define RASTER_LIBRARY 1
#define RASTER_VARIANT_D3D 1
#include "raster/image/image.h"

#include <cstdint>

namespace w3dtest {

void memoryFillRect(Bitmap* b, uint32_t colour, int32_t x, int32_t y, int32_t w, int32_t h) {
    for (int32_t j = y < 0 ? 0 : y; b && j < y + h && j < b->height; ++j)
        for (int32_t i = x < 0 ? 0 : x; i < x + w && i < b->width; ++i)
            imageDrawPixel(b, colour, i, j);
}

uint32_t memoryReadPixel(Bitmap* b, int32_t x, int32_t y) {
    return b ? imageReadPixel(b, x, y) : 0;
}

} // namespace w3dtest
