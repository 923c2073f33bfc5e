// bitmapScale: the 8-bit scaled copy, the general scaled copy with mirroring, and scaling
// onto the screen through the scrap bitmap.
#include "raster/image/image_local.h"

namespace img {

// Draws scaled bitmaps by nearest-pixel sampling, with scales in 16.16 fixed point where 0x10000
// is full size. bitmapScale picks the route: a device destination goes through the scrap bitmap,
// an 8-bit pair through scale8, an unscaled pair of other formats to bitmapCopy, and the rest to
// scaleMemory. Only scaleMemory mirrors, when a scale is negative. For 16-bit destinations it
// reads the tables filled by paletteSetCurrent, so the current palette decides the colours, not
// the source's own.
void scale8(Bitmap* dest, int32_t x, int32_t y, Bitmap* source, Fixed16 xs, Fixed16 ys,
            bool keepZero) {
    if (!dest->pixels || !source->pixels) return;
    const int64_t w = (int64_t(source->width) * xs) >> 16, h = (int64_t(source->height) * ys) >> 16;
    // Zero and negative scales end here, before the divisions below.
    if (w < 1 || h < 1) return;
    // Source pixels per destination pixel, also 16.16: a scale of 0x8000 gives 0x20000, so a width
    // of 10 draws 5 columns and column 3 samples source column 6.
    const int64_t stepX = (int64_t(1) << 32) / xs, stepY = (int64_t(1) << 32) / ys;
    // Clipping skips columns and rows without shifting the sampling: x = -4 starts at c = 4, which
    // lands on destination column 0.
    const int64_t c0 = x < 0 ? -int64_t(x) : 0, r0 = y < 0 ? -int64_t(y) : 0;
    const int64_t c1 = w < dest->width - int64_t(x) ? w : dest->width - int64_t(x);
    const int64_t r1 = h < dest->height - int64_t(y) ? h : dest->height - int64_t(y);
    for (int64_t r = r0; r < r1; ++r) {
        int64_t sy = (r * stepY) >> 16;
        if (sy >= source->height) sy = source->height - 1;
        const uint8_t* s = source->pixels + sy * source->stride;
        uint8_t* d = dest->pixels + (y + r) * dest->stride;
        for (int64_t c = c0; c < c1; ++c) {
            int64_t sx = (c * stepX) >> 16;
            if (sx >= source->width) sx = source->width - 1;
            uint8_t p = s[sx];
            if (p || !keepZero) d[x + c] = p;
        }
    }
}

void scaleMemory(Bitmap* dest, int32_t x, int32_t y, Bitmap* source, Fixed16 xs, Fixed16 ys) {
    // This test and the one on dt below depend on the order of the PixelType values.
    if (!dest->pixels || !source->pixels || source->pixelType > PIXEL_PAL8_KEY) return;
    const int64_t ax = xs < 0 ? -int64_t(xs) : xs, ay = ys < 0 ? -int64_t(ys) : ys;
    if (ax < 3 || ay < 3) return;
    // The inclusive position of the last source pixel. Width 10 at half scale from x = 20 reaches
    // 24; at a scale of -0x10000 it reaches 11, so the picture extends to the left of x.
    const int64_t far_x = xs >= 0 ? x + ((int64_t(source->width - 1) * ax) >> 16)
                                  : x - ((int64_t(source->width - 1) * ax) >> 16);
    const int64_t far_y = ys >= 0 ? y + ((int64_t(source->height - 1) * ay) >> 16)
                                  : y - ((int64_t(source->height - 1) * ay) >> 16);
    const int64_t left = x < far_x ? x : far_x, right = x < far_x ? far_x : x;
    const int64_t top = y < far_y ? y : far_y, bottom = y < far_y ? far_y : y;
    const int64_t invX = (int64_t(1) << 32) / ax, invY = (int64_t(1) << 32) / ay;
    const Colormap* cm = colormapOf(source) ? colormapOf(source) : g_colormap;
    const bool indexed4 = isIndexed4(source->pixelType);
    const bool keep = source->pixelType == PIXEL_CMAP4_KEY || source->pixelType == PIXEL_PAL8_KEY;
    const PixelType dt = dest->pixelType;
    if (dt > PIXEL_1555) return;
    for (int64_t row = top < 0 ? 0 : top; row <= bottom && row < dest->height; ++row) {
        int64_t sy = ((row - top) * invY) >> 16;
        if (sy >= source->height) sy = source->height - 1;
        if (ys < 0) sy = source->height - 1 - sy;
        const uint8_t* s = source->pixels + sy * source->stride;
        uint8_t* d = dest->pixels + row * dest->stride;
        for (int64_t col = left < 0 ? 0 : left; col <= right && col < dest->width; ++col) {
            int64_t sx = ((col - left) * invX) >> 16;
            if (sx >= source->width) sx = source->width - 1;
            // Sampling runs from the left edge, so mirroring flips the index and source column 0
            // ends up at x.
            if (xs < 0) sx = source->width - 1 - sx;
            uint8_t p = s[sx];
            // The key is tested on the raw pixel, before the colormap, so an index that maps to 0
            // is still drawn.
            if (!p && keep) continue;
            uint8_t v = indexed4 ? throughColormap(cm, p) : p;
            if (dt == PIXEL_565)
                put16(d + 2 * col, g_image565[v]);
            else if (dt == PIXEL_1555)
                put16(d + 2 * col, g_image555[v]);
            else
                d[col] = v;
        }
    }
}

} // namespace img

using namespace img;

extern "C" void bitmapScale(Bitmap* dest, int32_t x, int32_t y, Bitmap* source, Fixed16 xScale,
                            Fixed16 yScale) {
    if (!dest || !source) return;
    if (isDevice(dest)) {
        if (!isIndexed8(source->pixelType)) {
#if defined(RASTER_VARIANT_D3D)
            error("Unsupported source bitmap type for d3d back buffer in bitmapScale");
#else
            error("Unsupported source bitmap type for 3dfx back buffer in bitmapScale");
#endif
            return;
        }
        // Scaled into the mode's transparent scrap, which is then copied with its 0s as holes.
        Bitmap* scrap = g_device.scrapBitmap ? g_device.scrapBitmap() : nullptr;
        if (!scrap) return;
        // Clears what an earlier call left, so pixels the scaled picture does not reach stay 0.
        fillMemory(scrap, 0);
        scale8(scrap, 0, 0, source, xScale, yScale, false);
#if defined(RASTER_VARIANT_D3D)
        deviceCopy(dest, x, y, scrap);
#else
        if (g_device.screenBlit) g_device.screenBlit(dest, x, y, scrap);
#endif
        return;
    }
    // Tested before the full-size case, so 8-bit pairs use scale8 even at 0x10000. Zeros are
    // skipped only for a keyed source.
    if (isIndexed8(dest->pixelType) && isIndexed8(source->pixelType)) {
        scale8(dest, x, y, source, xScale, yScale, source->pixelType == PIXEL_PAL8_KEY);
        return;
    }
    if (xScale == 0x10000 && yScale == 0x10000) {
        bitmapCopy(dest, x, y, source);
        return;
    }
    scaleMemory(dest, x, y, source, xScale, yScale);
}
