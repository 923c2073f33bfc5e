// Copies between memory bitmaps by the table of source and destination pixel types,
// single pixels, fills, and the font colour.
#include "raster/image/image_local.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace img {

namespace {

// Calls op on each pixel pair of a w by h area. Strides are in bytes and the casts come after the
// row offset, so S and D may differ in size. The destination is passed by reference, so an op can
// leave it unchanged for a transparent pixel.
template <typename S, typename D, typename Op>
void rows(uint8_t* dst, int32_t ds, const uint8_t* src, int32_t ss, int32_t w, int32_t h, Op op) {
    for (int32_t y = 0; y < h; ++y) {
        const S* s = reinterpret_cast<const S*>(src + ptrdiff_t(y) * ss);
        D* d = reinterpret_cast<D*>(dst + ptrdiff_t(y) * ds);
        for (int32_t x = 0; x < w; ++x) op(d[x], s[x]);
    }
}

#if defined(__SSE2__)
// Eight lookups gathered into one vector and stored at once.
inline __m128i lookup8(const uint8_t* s, const uint16_t* t) {
    // Lane 0 is stored at the lowest address, so the lanes follow the order of the pixels.
    __m128i r = _mm_cvtsi32_si128(t[s[0]]);
    r = _mm_insert_epi16(r, t[s[1]], 1);
    r = _mm_insert_epi16(r, t[s[2]], 2);
    r = _mm_insert_epi16(r, t[s[3]], 3);
    r = _mm_insert_epi16(r, t[s[4]], 4);
    r = _mm_insert_epi16(r, t[s[5]], 5);
    r = _mm_insert_epi16(r, t[s[6]], 6);
    return _mm_insert_epi16(r, t[s[7]], 7);
}

// Whole groups of eight, then single pixels, so nothing past w is read or written: a width of 19
// takes two vectors and three single lookups.
void indexRow(uint16_t* d, const uint8_t* s, int32_t w, const uint16_t* t) {
    int32_t x = 0;
    for (; x + 8 <= w; x += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), lookup8(s + x, t));
    for (; x < w; ++x) d[x] = t[s[x]];
}

// Eight keyed pixels: zeros holds a bit for each transparent one, clear their lanes all ones.
// Kept pixels are written back as they were, the whole vector in one store.
inline void keyed8(uint16_t* d, const uint8_t* s, const uint16_t* t, uint32_t zeros,
                   __m128i clear) {
    // With all eight transparent the destination is neither read nor written.
    if (zeros == 0xFF) return;
    __m128i r = lookup8(s, t);
    __m128i* p = reinterpret_cast<__m128i*>(d);
    if (zeros)
        r = _mm_or_si128(_mm_and_si128(clear, _mm_loadu_si128(p)), _mm_andnot_si128(clear, r));
    // The unaligned store is needed because a clipped copy can start at any pixel of a row.
    _mm_storeu_si128(p, r);
}

// Keyed: sixteen indices at a time, all-zero runs (most of a picture's transparent part)
// passed over whole, partly transparent ones blended without a branch a pixel.
void keyedRow(uint16_t* d, const uint8_t* s, int32_t w, const uint16_t* t) {
    const __m128i zero = _mm_setzero_si128();
    int32_t x = 0;
    for (; x + 16 <= w; x += 16) {
        const __m128i z =
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x)), zero);
        // One bit for each index, bit 0 for s[x]; a set bit means the index is 0.
        const uint32_t zeros = uint32_t(_mm_movemask_epi8(z));
        if (zeros == 0xFFFF) continue;
        // Unpacking z with itself doubles each byte, turning the 8-bit masks into masks as wide as
        // the 16-bit pixels. With zeros = 0x00FF the first call returns at once and the second
        // stores its eight lookups unblended.
        keyed8(d + x, s + x, t, zeros & 0xFF, _mm_unpacklo_epi8(z, z));
        keyed8(d + x + 8, s + x + 8, t, zeros >> 8, _mm_unpackhi_epi8(z, z));
    }
    // The last w % 16 pixels, under the same rule: index 0 leaves the destination alone.
    for (; x < w; ++x)
        if (s[x]) d[x] = t[s[x]];
}
#else
void indexRow(uint16_t* d, const uint8_t* s, int32_t w, const uint16_t* t) {
    for (int32_t x = 0; x < w; ++x) d[x] = t[s[x]];
}

void keyedRow(uint16_t* d, const uint8_t* s, int32_t w, const uint16_t* t) {
    for (int32_t x = 0; x < w; ++x)
        if (s[x]) d[x] = t[s[x]];
}
#endif

} // namespace

// Turns 8-bit indices into 16-bit pixels through a table that must cover every index in the
// source, up to 256 entries. The choice between keyed and plain is made once a row, outside the
// pixel loops.
void indexRows(uint8_t* dst, int32_t ds, const uint8_t* src, int32_t ss, int32_t w, int32_t h,
               const uint16_t* table, bool keyed) {
    for (int32_t y = 0; y < h; ++y) {
        uint16_t* d = reinterpret_cast<uint16_t*>(dst + ptrdiff_t(y) * ds);
        const uint8_t* s = src + ptrdiff_t(y) * ss;
        if (keyed)
            keyedRow(d, s, w, table);
        else
            indexRow(d, s, w, table);
    }
}

// Blends one 4444 pixel over a 16-bit one, by the source's own alpha. Zero alpha returns d
// exactly, without the loss of unpacking and packing it again.
uint16_t blend4444(uint16_t d, uint16_t s, bool to565) {
    uint32_t A = s >> 12;
    if (!A) return d;
    // The nibble is repeated to span 0..255, so 8 becomes 136.
    uint32_t a = A << 4 | A;
    // Source channels are widened by filling the low four bits with ones: 15 becomes 255, 8
    // becomes 143 and 0 becomes 15.
    uint32_t src[3] = {((s >> 8) & 15u) << 4 | 15, ((s >> 4) & 15u) << 4 | 15, (s & 15u) << 4 | 15};
    uint32_t c[3];
    expand16(d, to565, c);
    // The weights add up to 255 but the shift divides by 256, so results lean slightly low. A
    // source of 143 at alpha 136 over 100 gives (19448 + 11900) >> 8 = 122.
    for (int k = 0; k < 3; ++k) c[k] = (src[k] * a + c[k] * (255 - a)) >> 8;
    return pack16(to565, c[0], c[1], c[2]);
}

// c is how much of the font colour covers the pixel, from 0 for none to 255 for all; the colour
// comes from g_fontColour, not from the glyph.
uint16_t blendGlyph(uint16_t d, uint8_t c, bool to565) {
    if (!c) return d;
#if defined(RASTER_VARIANT_D3D)
    // This one coverage value takes the ready-made font pixel in place of a blend, so it ignores
    // what lies beneath. The shortcut applies to 565 only.
    if (c == 240 && to565) return g_font565;
#endif
    const uint32_t font[3] = {(g_fontColour >> 16) & 0xFF, (g_fontColour >> 8) & 0xFF,
                              g_fontColour & 0xFF};
    uint32_t ch[3];
    expand16(d, to565, ch);
    // For c = 128, a font channel of 255 over 0 gives 32640 >> 8 = 127.
    for (int k = 0; k < 3; ++k) ch[k] = (font[k] * c + ch[k] * (255 - c)) >> 8;
    return pack16(to565, ch[0], ch[1], ch[2]);
}

// Cuts a source of sw by sh placed at x, y to the destination's dw by dh. What is cut at the left
// or top moves the source start by the same amount. With x = -3, sw = 10 and dw = 5 the copy
// starts at source column 3 and is 7, then 5 pixels wide. The sums are in 64 bits so that extreme
// positions don't wrap.
bool clipCopy(CopyArea* a, int32_t x, int32_t y, int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
    int64_t w = sw, h = sh, sx = 0, sy = 0, dx = x, dy = y;
    if (dx < 0) {
        sx = -dx;
        w += dx;
        dx = 0;
    }
    if (dy < 0) {
        sy = -dy;
        h += dy;
        dy = 0;
    }
    if (w > dw - dx) w = dw - dx;
    if (h > dh - dy) h = dh - dy;
    // A start beyond the right or bottom edge makes the size negative and ends here too. *a is not
    // written in that case.
    if (w < 1 || h < 1) return false;
    *a = {int32_t(dx), int32_t(dy), int32_t(sx), int32_t(sy), int32_t(w), int32_t(h)};
    return true;
}

// Picks the conversion by source type, then by destination type. Transparency depends on the
// source type alone; a keyed destination changes nothing. A pair without a routine leaves the
// destination as it was. The caller must have clipped the area already, since no bounds are
// checked here.
void copyMemory(uint8_t* dst, int32_t ds, PixelType dt, const uint8_t* src, int32_t ss,
                PixelType st, int32_t w, int32_t h) {
    // The current colormap and tables are used, since only raw pixels and types arrive here and
    // not the bitmaps with their own maps.
    const Colormap* cm = g_colormap;
    const uint16_t* t565 = g_image565;
    const uint16_t* t555 = g_image555;
    const bool toIndex4 = isIndexed4(dt), toIndex8 = isIndexed8(dt);
    const bool to565 = dt == PIXEL_565, to555 = dt == PIXEL_1555;
    switch (st) {
    case PIXEL_CMAP4:
    case PIXEL_CMAP4_KEY: {
        // True when index 0 must leave the destination pixel as it is.
        const bool keep = st == PIXEL_CMAP4_KEY;
        // Between 4-bit types the indices are copied as they are, without going through a
        // colormap.
        if (toIndex4)
            rows<uint8_t, uint8_t>(dst, ds, src, ss, w, h, [keep](uint8_t& d, uint8_t s) {
                if (s || !keep) d = s;
            });
        else if (toIndex8)
            rows<uint8_t, uint8_t>(dst, ds, src, ss, w, h, [keep, cm](uint8_t& d, uint8_t s) {
                if (s || !keep) d = throughColormap(cm, s);
            });
        else if (to565 || to555) {
            const uint16_t* t = to565 ? t565 : t555;
            rows<uint8_t, uint16_t>(dst, ds, src, ss, w, h, [keep, cm, t](uint16_t& d, uint8_t s) {
                // Two steps: the colormap turns the 4-bit index into a palette index, and the
                // table turns that into a 16-bit pixel. The key test is on s, before the colormap,
                // so a nonzero index that maps to palette entry 0 is still drawn.
                if (s || !keep) d = t[throughColormap(cm, s)];
            });
        }
        return;
    }
    case PIXEL_PAL8:
    case PIXEL_PAL8_KEY: {
        const bool keep = st == PIXEL_PAL8_KEY;
        // Indices are copied unchanged, so both pictures are taken to share one palette.
        if (toIndex8)
            rows<uint8_t, uint8_t>(dst, ds, src, ss, w, h, [keep](uint8_t& d, uint8_t s) {
                if (s || !keep) d = s;
            });
        else if (to565 || to555)
            indexRows(dst, ds, src, ss, w, h, to565 ? t565 : t555, keep);
        return;
    }
    case PIXEL_565:
        // Row by row, because the strides may differ and bytes beyond w belong to neither area.
        // memcpy requires that the source and destination rows don't overlap.
        if (to565)
            for (int32_t y = 0; y < h; ++y)
                std::memcpy(dst + ptrdiff_t(y) * ds, src + ptrdiff_t(y) * ss, size_t(w) * 2);
        else if (to555)
            rows<uint16_t, uint16_t>(dst, ds, src, ss, w, h, [](uint16_t& d, uint16_t s) {
                // Red and green move down one bit, the lowest green bit is lost and the top bit is
                // left clear: 0xFFFF becomes 0x7FFF.
                d = uint16_t(((s >> 1) & 0x7FE0) | (s & 0x1F));
            });
        return;
    case PIXEL_1555:
        if (to555)
            for (int32_t y = 0; y < h; ++y)
                std::memcpy(dst + ptrdiff_t(y) * ds, src + ptrdiff_t(y) * ss, size_t(w) * 2);
        else if (to565)
            rows<uint16_t, uint16_t>(dst, ds, src, ss, w, h, [](uint16_t& d, uint16_t s) {
                // The shift pushes the alpha bit out of the 16 bits, so it is not used as
                // transparency: 0xFFFF becomes 0xFFDF.
                d = uint16_t(((s & 0xFFE0) << 1) | (s & 0x1F));
            });
        return;
    case PIXEL_4444:
        if (to565 || to555)
            rows<uint16_t, uint16_t>(dst, ds, src, ss, w, h, [to565](uint16_t& d, uint16_t s) {
                d = blend4444(d, s, to565);
            });
        return;
    case PIXEL_GLYPH:
        if (to565 || to555)
            rows<uint8_t, uint16_t>(dst, ds, src, ss, w, h, [to565](uint16_t& d, uint8_t c) {
                d = blendGlyph(d, c, to565);
            });
        return;
    default: return; // no routine for this pair
    }
}

// Gives the address of the bitmap's first pixel and its stride, locking the surface if the bitmap
// has no memory of its own. After a true result the caller must hand the locked flag to
// unlockPixels; after a false one no lock is held and there is nothing to undo.
bool bitmapPixels(Bitmap* b, uint8_t** pixels, int32_t* stride, bool* locked) {
    *locked = false;
    if (b->pixels) {
        *pixels = b->pixels;
        *stride = b->stride;
        return true;
    }
    if (!isDevice(b) || !g_device.lockSurface) return false;
    SurfaceLock sl;
    // Zero means the lock was taken; any other code is passed to reportError.
    int32_t code = g_device.lockSurface(b, &sl);
    if (code != 0) {
        error("lockDeviceSurface() failed");
        if (g_device.reportError) g_device.reportError(code);
        return false;
    }
    // The bitmap must lie inside the surface it views.
    if (b->xOffset < 0 || b->yOffset < 0 || int64_t(b->xOffset) + b->width > sl.width ||
        int64_t(b->yOffset) + b->height > sl.height) {
        // The lock must be released here, because *locked is still false and the caller won't do
        // it.
        if (g_device.unlockSurface) g_device.unlockSurface(b);
        return false;
    }
    *pixels = sl.pixels + ptrdiff_t(b->yOffset) * sl.pitch +
              ptrdiff_t(b->xOffset) * bytesPerPixel(b->pixelType);
    *stride = sl.pitch;
    *locked = true;
    return true;
}

// Does nothing for a bitmap in memory, so callers can call it without asking which kind they had.
void unlockPixels(Bitmap* b, bool locked) {
    if (locked && g_device.unlockSurface) g_device.unlockSurface(b);
}

// Fills rows by width, not stride, so bytes between rows keep their values. Pixel types other than
// the indexed ones, 565 and 1555 are left untouched.
void fillMemory(Bitmap* b, uint32_t colour) {
    if (!b->pixels) return;
    // A colour of 256 or more is taken as the pixel value itself.
    const uint16_t w565 = colour < 256 ? g_image565[colour] : uint16_t(colour);
    // Colours below 256 are palette indices, so a raw 16-bit value that small can't be asked for:
    // 5 means the table's entry 5.
    const uint16_t w555 = colour < 256 ? g_image555[colour] : uint16_t(colour);
    for (int32_t y = 0; y < b->height; ++y) {
        uint8_t* row = b->pixels + ptrdiff_t(y) * b->stride;
        // Relies on the order of the enum: the types up to PIXEL_PAL8_KEY are filled as one byte a
        // pixel. Only the low byte of the colour counts, so 0x1234 stores 0x34.
        if (b->pixelType <= PIXEL_PAL8_KEY) {
            std::memset(row, int(colour & 0xFF), size_t(b->width));
        } else if (b->pixelType == PIXEL_565 || b->pixelType == PIXEL_1555) {
            uint16_t v = b->pixelType == PIXEL_565 ? w565 : w555;
            uint16_t* p = reinterpret_cast<uint16_t*>(row);
            for (int32_t x = 0; x < b->width; ++x) p[x] = v;
        }
    }
}

} // namespace img

using namespace img;

extern "C" {

// Returns an index for 565 and 1555 but the stored value for the wider direct types. Positions
// outside the bitmap, or a bitmap without pixels in memory, give 0, the same as a real pixel of 0.
uint32_t imageReadPixel(Bitmap* b, int32_t x, int32_t y) {
    if (!b || !b->pixels || x < 0 || y < 0 || x >= b->width || y >= b->height) return 0;
    const uint8_t* row = b->pixels + ptrdiff_t(y) * b->stride;
    switch (b->pixelType) {
    case PIXEL_565:
    case PIXEL_1555: {
        // The first palette entry with that 16-bit value.
        const uint16_t* t = b->pixelType == PIXEL_565 ? g_image565 : g_image555;
        uint16_t v = get16(row + 2 * x);
        // If entries 3 and 9 have the same 16-bit value, a pixel drawn with 9 reads back as 3. A
        // value that is in no entry gives 0.
        for (int i = 0; i < 256; ++i)
            if (t[i] == v) return uint32_t(i);
        return 0;
    }
    case PIXEL_4444_OPAQUE:
    case PIXEL_4444: return get16(row + 2 * x);
    case PIXEL_888:
    case PIXEL_8888: return get32(row + 4 * x);
    default: return row[x];
    }
}

// The pixel comes from view, while bitmap supplies the type and palette for decoding an index. The
// outputs are cleared first, so they are black whenever the position is rejected.
void imageReadPixelRGB(Bitmap* view, Bitmap* bitmap, int32_t x, int32_t y, uint8_t* r, uint8_t* g,
                       uint8_t* b) {
    *r = *g = *b = 0;
    if (!view || !view->pixels || x < 0 || y < 0 || x >= view->width || y >= view->height) return;
    const uint8_t* row = view->pixels + ptrdiff_t(y) * view->stride;
    // Decoded here and not by colorR and its fellows, which read 565 as 5-5-5. The low bits stay
    // zero, so 0xFFFF in 565 gives 248, 252, 248.
    if (view->pixelType == PIXEL_565 || view->pixelType == PIXEL_1555) {
        const uint32_t p = get16(row + 2 * x);
        const bool is565 = view->pixelType == PIXEL_565;
        *r = uint8_t(is565 ? (p >> 8) & 0xF8 : (p >> 7) & 0xF8);
        *g = uint8_t(is565 ? (p >> 3) & 0xFC : (p >> 2) & 0xF8);
        *b = uint8_t((p & 0x1F) << 3);
        return;
    }
    const uint32_t v = row[x * bytesPerPixel(view->pixelType)];
    *r = colorR(bitmap, v);
    *g = colorG(bitmap, v);
    *b = colorB(bitmap, v);
}

void imageDrawPixel(Bitmap* b, uint32_t colour, int32_t x, int32_t y) {
    if (!b || !b->pixels || x < 0 || y < 0 || x >= b->width || y >= b->height) return;
    uint8_t* row = b->pixels + ptrdiff_t(y) * b->stride;
    switch (b->pixelType) {
    // Always an index here: 0x105 draws entry 5, whereas fillMemory would take it as a raw pixel
    // value.
    case PIXEL_565: put16(row + 2 * x, g_image565[colour & 0xFF]); return;
    case PIXEL_1555: put16(row + 2 * x, g_image555[colour & 0xFF]); return;
    case PIXEL_4444_OPAQUE:
    case PIXEL_4444: put16(row + 2 * x, colour); return;
    case PIXEL_888:
    case PIXEL_8888: put32(row + 4 * x, colour); return;
    default: row[x] = uint8_t(colour); return;
    }
}

void bitmapCopy(Bitmap* dest, int32_t x, int32_t y, Bitmap* source) {
    if (!dest || !source) return;
    // Device destinations are handed over whole, with x and y unclipped.
    if (isDevice(dest)) {
#if defined(RASTER_VARIANT_D3D)
        deviceCopy(dest, x, y, source);
#else
        if (g_device.screenBlit) g_device.screenBlit(dest, x, y, source);
#endif
        return;
    }
#if defined(RASTER_VARIANT_D3D)
    DebugPrintf("D3D: Non-FX bitmap copy (%d, %d) src %d dest %d\n", source->width, source->height,
                source->pixelType, dest->pixelType);
#endif
    // Clipping comes before bitmapPixels, so a copy with nothing to draw never locks the source's
    // surface.
    CopyArea a;
    if (!dest->pixels ||
        !clipCopy(&a, x, y, source->width, source->height, dest->width, dest->height))
        return;
    uint8_t* src;
    int32_t ss;
    bool locked;
    if (!bitmapPixels(source, &src, &ss, &locked)) return;
    // Both addresses are moved to the clipped corner, each with its own stride and pixel size.
    copyMemory(dest->pixels + ptrdiff_t(a.y) * dest->stride +
                   ptrdiff_t(a.x) * bytesPerPixel(dest->pixelType),
               dest->stride, dest->pixelType,
               src + ptrdiff_t(a.sy) * ss + ptrdiff_t(a.sx) * bytesPerPixel(source->pixelType), ss,
               source->pixelType, a.w, a.h);
    // There must be no return between bitmapPixels and this call, or a device source would stay
    // locked.
    unlockPixels(source, locked);
}

// A device bitmap without a fill hook is left as it is; memory bitmaps go to fillMemory, which
// decides between index and raw value.
void bitmapFill(Bitmap* bitmap, uint32_t colour) {
    if (!bitmap) return;
    if (isDevice(bitmap)) {
        if (g_device.bitmapFillDevice) g_device.bitmapFillDevice(bitmap, colour);
        return;
    }
    fillMemory(bitmap, colour);
}

// Sets the colour for glyphs copied from now on; pixels already drawn don't change.
void bitmapSetFontColor(uint32_t colour) {
    g_fontColour = colour;
    // The same arithmetic as blendGlyph at c = 255, where the destination's weight is 0, so the
    // ready-made pixels match a fully covered blended one: 255 becomes 254 and 128 becomes 127.
    uint32_t r = (((colour >> 16) & 0xFF) * 255) >> 8, g = (((colour >> 8) & 0xFF) * 255) >> 8,
             b = ((colour & 0xFF) * 255) >> 8;
    g_font565 = pack16(true, r, g, b);
    g_font555 = pack16(false, r, g, b);
}

} // extern "C"
