// vexd3d's copies onto device bitmaps (the back buffer and its views) through a lock of
// the surface, and bitmapCopyCharacter. Pixels are written in the destination's layout,
// which is the display's: 5-6-5 for type 4, 5-5-5 for type 5.
#include "raster/image/image_local.h"

namespace img {

#if defined(RASTER_VARIANT_D3D)
namespace {

// Puts pixels onto a 16-bit destination bitmap through a direct lock of its memory, converting
// each pixel to the destination's 5-6-5 or 5-5-5 layout. Both entry points clip first, then obtain
// base address and pitch from bitmapPixels, work row by row, and finish with unlockPixels.
// deviceCopy picks a per-pixel operation by source type and mostly runs it through this row loop,
// while bitmapCopyCharacter tints a glyph and blends it by coverage. Every return after a
// successful lock must come after the unlock.
template <typename S, typename Op>
void deviceRows(uint8_t* dst, int32_t ds, const uint8_t* src, int32_t ss, int32_t w, int32_t h,
                Op op) {
    for (int32_t y = 0; y < h; ++y) {
        // Strides count bytes, so they are added before the cast to a pixel type. The operation
        // gets the destination pixel by reference and may leave it unchanged, which is how keyed
        // types skip pixels.
        const S* s = reinterpret_cast<const S*>(src + ptrdiff_t(y) * ss);
        uint16_t* d = reinterpret_cast<uint16_t*>(dst + ptrdiff_t(y) * ds);
        for (int32_t x = 0; x < w; ++x) op(d[x], s[x]);
    }
}

} // namespace

void deviceCopy(Bitmap* dest, int32_t x, int32_t y, Bitmap* source) {
    CopyArea a;
    if (!clipCopy(&a, x, y, source->width, source->height, dest->width, dest->height)) return;
    if (dest->pixelType != PIXEL_565 && dest->pixelType != PIXEL_1555) return;
    const bool to565 = dest->pixelType == PIXEL_565;
    // A device source is read through the destination's lock, so it must share that surface; the
    // test comes before the lock and needs no unlock.
    if (isDevice(source) && source->deviceSurface != dest->deviceSurface) return;
    uint8_t* base;
    int32_t pitch;
    bool locked;
    if (!bitmapPixels(dest, &base, &pitch, &locked)) {
        error("fxBitmapCopy() lockDeviceSurface() failed");
        return;
    }
    uint8_t* dst = base + ptrdiff_t(a.y) * pitch + ptrdiff_t(a.x) * 2;
    const int bpp = bytesPerPixel(source->pixelType);
    const uint8_t* src = nullptr;
    int32_t ss = 0;
    // The base address is the destination view's own (0, 0), so its offsets are subtracted to
    // reach the source view. With source xOffset 100 and destination xOffset 40, reading starts 60
    // pixels to the right of base.
    if (isDevice(source)) {
        // A view of the same surface, read from the lock just taken.
        src = base + ptrdiff_t(source->yOffset - dest->yOffset + a.sy) * pitch +
              ptrdiff_t(source->xOffset - dest->xOffset + a.sx) * bpp;
        ss = pitch;
    } else if (source->pixels) {
        src = source->pixels + ptrdiff_t(a.sy) * source->stride + ptrdiff_t(a.sx) * bpp;
        ss = source->stride;
    }
    const uint16_t* table = to565 ? g_image565 : g_image555;
    const Colormap* cm = g_colormap;
    if (src) {
        switch (source->pixelType) {
        case PIXEL_CMAP4_KEY:
            // This leaves the switch, not the function, so the surface is still unlocked below.
            if (!cm) {
                DebugPrintf("D3D: No colormap for 4x conversion\n");
                break;
            }
            deviceRows<uint8_t>(dst, pitch, src, ss, a.w, a.h, [cm, table](uint16_t& d, uint8_t s) {
                if (s) d = table[entryByte(cm, s)];
            });
            break;
        case PIXEL_PAL8:
        case PIXEL_PAL8_KEY:
            indexRows(dst, pitch, src, ss, a.w, a.h, table, source->pixelType == PIXEL_PAL8_KEY);
            break;
        case PIXEL_565:
            deviceRows<uint16_t>(dst, pitch, src, ss, a.w, a.h, [to565](uint16_t& d, uint16_t s) {
                // Going to 5-5-5 drops the lowest green bit and clears bit 15: 0xFFFF becomes
                // 0x7FFF.
                d = to565 ? s : uint16_t(((s >> 1) & 0x7FE0) | (s & 0x1F));
            });
            break;
        case PIXEL_1555: // bit 15 marks a transparent pixel
            deviceRows<uint16_t>(dst, pitch, src, ss, a.w, a.h, [to565](uint16_t& d, uint16_t s) {
                // Going to 5-6-5 moves red and green up one bit and leaves the new lowest green
                // bit zero: 0x7FFF becomes 0xFFDF.
                if (!(s & 0x8000)) d = to565 ? uint16_t(((s & 0xFFE0) << 1) | (s & 0x1F)) : s;
            });
            break;
        case PIXEL_4444:
            deviceRows<uint16_t>(dst, pitch, src, ss, a.w, a.h, [to565](uint16_t& d, uint16_t s) {
                uint32_t alpha = s >> 12;
                if (!alpha) return;
                // Full alpha needs no blend. Each 4-bit channel goes to the top of its field with
                // the low bits zero, so 0xFFFF gives 0xF79E in 5-6-5.
                if (alpha == 15) {
                    uint32_t r = (s >> 8) & 15, g = (s >> 4) & 15, b = s & 15;
                    d = to565 ? uint16_t(r << 12 | g << 7 | b << 1)
                              : uint16_t(r << 11 | g << 6 | b << 1);
                    return;
                }
                d = blend4444(d, s, to565);
            });
            break;
        case PIXEL_GLYPH:
            deviceRows<uint8_t>(dst, pitch, src, ss, a.w, a.h,
                                [to565](uint16_t& d, uint8_t c) { d = blendGlyph(d, c, to565); });
            break;
        default: DebugPrintf("D3D: fxBitmapCopy unimplemented type %d\n", source->pixelType); break;
        }
    }
    unlockPixels(dest, locked);
    // A copy that got as far as the lock resets the source's clip to the whole bitmap, with
    // inclusive right and bottom edges.
    source->clip[0] = source->clip[1] = 0;
    source->clip[2] = source->width - 1;
    source->clip[3] = source->height - 1;
}
#endif

} // namespace img

using namespace img;

extern "C" void bitmapCopyCharacter(Bitmap* dest, int32_t x, int32_t y, Bitmap* colourSource,
                                    Bitmap* glyph) {
#if defined(RASTER_VARIANT_GLIDE)
    if (g_device.copyCharacter) g_device.copyCharacter(dest, x, y, colourSource, glyph);
#else
    if (!dest || !colourSource || !glyph || !glyph->pixels || !colourSource->pixels) return;
    if (dest->pixelType != PIXEL_565 && dest->pixelType != PIXEL_1555) return;
    // The colour source covers the glyph, one 5-6-5 pixel per glyph byte.
    if (colourSource->pixelType != PIXEL_565 || colourSource->width < glyph->width ||
        colourSource->height < glyph->height || bytesPerPixel(glyph->pixelType) != 1)
        return;
    CopyArea a;
    if (!clipCopy(&a, x, y, glyph->width, glyph->height, dest->width, dest->height)) return;
    uint8_t* base;
    int32_t pitch;
    bool locked;
    if (!bitmapPixels(dest, &base, &pitch, &locked)) {
        error("bitmapCopyCharacter() lockDeviceSurface() failed");
        return;
    }
    const bool to565 = dest->pixelType == PIXEL_565;
    const uint32_t A = g_fontColour >> 24;
    const uint32_t font[3] = {(g_fontColour >> 16) & 0xFF, (g_fontColour >> 8) & 0xFF,
                              g_fontColour & 0xFF};
    for (int32_t j = 0; j < a.h; ++j) {
        uint16_t* d = reinterpret_cast<uint16_t*>(base + ptrdiff_t(a.y + j) * pitch) + a.x;
        const uint8_t* g = glyph->pixels + ptrdiff_t(a.sy + j) * glyph->stride + a.sx;
        // This row pointer starts at column 0; sx is added per pixel, whereas the glyph pointer
        // already includes it.
        const uint8_t* cs = colourSource->pixels + ptrdiff_t(a.sy + j) * colourSource->stride;
        for (int32_t i = 0; i < a.w; ++i) {
            uint32_t c = g[i];
            if (!c) continue;
            uint32_t src[3], dst[3];
            expand16(get16(cs + 2 * (a.sx + i)), true, src);
            expand16(d[i], to565, dst);
            for (int k = 0; k < 3; ++k) {
                // The top byte of the font colour weighs it against the colour source. With A 128,
                // font 255 and source 7, the result is (32640 + 889) / 255 = 131.
                uint32_t m = (font[k] * A + src[k] * (255 - A)) / 255;
                // The weights sum to 255 but the shift divides by 256. The low bits filled in by
                // expand16 absorb the loss: a 5-bit 30 widens to 247, becomes 246 at full coverage
                // and packs back to 30.
                dst[k] = (m * c + dst[k] * (255 - c)) >> 8;
            }
            d[i] = pack16(to565, dst[0], dst[1], dst[2]);
        }
    }
    unlockPixels(dest, locked);
#endif
}
