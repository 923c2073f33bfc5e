// Drawing into the frame buffer and into memory bitmaps: the screen blit, glyphs, fills,
// single pixels, stepped and anti-aliased lines, and the image half's device table.
#include "platform/softgpu/softgpu.h"
#include "raster/glide/glide_local.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vg {

namespace {

// Draws into bitmaps of two kinds: a screen bitmap is a window at xOffset, yOffset on the back
// buffer, a memory bitmap owns its pixels, and isScreen tells which path a call takes. Blits,
// fills and pixels on the screen are first cut by clipScreen, then go out as raw 16-bit words
// under lockBack and unlockBack, as blended 32-bit pixels, or as triangles; lines rely on the clip
// window instead. Memory drawing is handed to the software rasteriser or to the image code. The
// combine and blend modes are state shared with the polygon pipeline, so each drawing path sets
// those it depends on before it draws. A static object registers the device table at load time.
constexpr float kSnapBias = 786432.0f; // 3 x 2^18: rounds a position to 1/16 pixel

// A rectangle of a source of sw x sh at (x, y) inside a destination of dw x dh.
struct Area {
    // x, y is the first pixel written in the destination, sx, sy the first one read in the source,
    // and w, h the size common to both.
    int32_t x, y, sx, sy, w, h;
};

// Works in 64 bits so that negating or adding 32-bit positions cannot overflow. A source 10 wide
// at x = -3 in a destination 100 wide gives sx = 3, w = 7, x = 0; at x = 96 it gives sx = 0, w =
// 4. When nothing is left it returns false and does not write the area.
bool clip(Area* a, int64_t x, int64_t y, int64_t sw, int64_t sh, int64_t dw, int64_t dh) {
    int64_t sx = 0, sy = 0, w = sw, h = sh;
    if (x < 0) {
        sx = -x;
        w += x;
        x = 0;
    }
    if (y < 0) {
        sy = -y;
        h += y;
        y = 0;
    }
    w = std::min(w, dw - x);
    h = std::min(h, dh - y);
    if (w < 1 || h < 1) return false;
    *a = {int32_t(x), int32_t(y), int32_t(sx), int32_t(sy), int32_t(w), int32_t(h)};
    return true;
}

// The part of a screen bitmap's rectangle at (x, y) of size w x h that lies on the screen too.
bool clipScreen(const Bitmap* b, Area* a, int32_t x, int32_t y, int32_t w, int32_t h) {
    // First against the bitmap itself, in the bitmap's own coordinates.
    if (!clip(a, x, y, w, h, b->width, b->height)) return false;
    // Then against the frame buffer, moving the source along.
    Area s;
    if (!clip(&s, int64_t(a->x) + b->xOffset, int64_t(a->y) + b->yOffset, a->w, a->h,
              fxScreenWidth(), fxScreenHeight()))
        return false;
    // The second cut starts from an already shifted source, so its skip is added and not assigned.
    // With xOffset = -20, a blit of width 30 at x = 5 starts at screen column -15: 15 source
    // columns are skipped and 15 remain.
    a->sx += s.sx;
    a->sy += s.sy;
    // From here on the position is in screen coordinates; callers must not add the bitmap's
    // offsets again.
    a->x = s.x;
    a->y = s.y;
    a->w = s.w;
    a->h = s.h;
    return true;
}

// Copies the two bytes because a row of bytes need not be aligned for a 16-bit read.
inline uint16_t get16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Plain 5-6-5 writes of one source row: op(destination word, source pointer) per pixel.
template <typename Op> void plainRows(const Area& a, const Bitmap* source, int32_t bpp, Op op) {
    // The stride is in bytes while fb counts 16-bit words, hence stride / 2 below. When the lock
    // fails nothing is drawn and there is nothing to unlock.
    uint16_t* fb;
    int32_t stride;
    if (!lockBack(&fb, &stride)) return;
    for (int32_t row = 0; row < a.h; ++row) {
        uint16_t* d = fb + ptrdiff_t(a.y + row) * (stride / 2) + a.x;
        const uint8_t* s =
            source->pixels + ptrdiff_t(a.sy + row) * source->stride + ptrdiff_t(a.sx) * bpp;
        for (int32_t col = 0; col < a.w; ++col) op(d[col], s + col * bpp);
    }
    unlockBack();
}

// Chooses the route by the source's pixel type: indexed, 5-6-5 and 1-5-5-5 pixels are written
// straight to the locked buffer, while types with an alpha per pixel are widened to 32 bits and
// blended. The source must be a memory bitmap with pixels; otherwise the call does nothing.
void screenBlit(Bitmap* dest, int32_t x, int32_t y, Bitmap* source) {
    if (!dest || !source || isScreen(source) || !source->pixels) return;
    Area a;
    if (!clipScreen(dest, &a, x, y, source->width, source->height)) return;
    const PixelType t = source->pixelType;
    switch (t) {
    case PIXEL_CMAP4:
    case PIXEL_CMAP4_KEY:
    case PIXEL_PAL8:
    case PIXEL_PAL8_KEY: {
        // One table lookup a pixel: 4-bit pixels through the colormap into the 5-6-5 table.
        uint16_t table[256];
        // The comparison relies on the two 4-bit types being numbered below the two 8-bit ones.
        // The 4-bit table repeats its 16 entries through all 256 places, so a whole byte can index
        // it without masking: 0x35 finds the same colour as 5.
        if (t <= PIXEL_CMAP4_KEY) {
            // Without a colormap of its own the source uses the current one, and without that the
            // pixel value indexes the palette table directly.
            const Colormap* cm = static_cast<const Colormap*>(source->map);
            if (!cm) cm = colormapGetCurrent();
            for (uint32_t i = 0; i < 256; ++i)
                table[i] = g_image565[cm ? cm->entries[i & 15] : i & 15];
        } else {
            std::memcpy(table, g_image565, sizeof table);
        }
        // In the keyed types index 0 is transparent: the loop puts back the word already in the
        // frame buffer.
        const bool keep = t == PIXEL_CMAP4_KEY || t == PIXEL_PAL8_KEY;
        uint16_t* fb;
        int32_t stride;
        if (!lockBack(&fb, &stride)) return;
        for (int32_t row = 0; row < a.h; ++row) {
            uint16_t* d = fb + ptrdiff_t(a.y + row) * (stride / 2) + a.x;
            const uint8_t* p = source->pixels + ptrdiff_t(a.sy + row) * source->stride + a.sx;
            if (keep) {
                for (int32_t i = 0; i < a.w; ++i) d[i] = p[i] ? table[p[i]] : d[i];
            } else {
                for (int32_t i = 0; i < a.w; ++i) d[i] = table[p[i]];
            }
        }
        unlockBack();
        return;
    }
    case PIXEL_565:
        plainRows(a, source, 2, [](uint16_t& d, const uint8_t* s) { d = get16(s); });
        return;
    case PIXEL_1555:
        plainRows(a, source, 2, [](uint16_t& d, const uint8_t* s) {
            const uint16_t p = get16(s);
            // Red and green move up one bit, the top bit falls off in the 16-bit cast, and the
            // lowest bit of the 6-bit green stays 0. White, 0x7FFF, becomes 0xFFDF.
            d = uint16_t(((p & 0xFFE0) << 1) | (p & 0x1F));
        });
        return;
    case PIXEL_4444:
    case PIXEL_GLYPH: {
        // Through the pixel pipeline, blended by each pixel's alpha.
        std::vector<uint32_t> px(size_t(a.w) * size_t(a.h));
        // The font colour's own alpha is masked off because the glyph byte takes its place: byte
        // 0x80 with colour 0xFF0000 gives 0x80FF0000.
        const uint32_t font = imageFontColour() & 0xFFFFFF;
        for (int32_t row = 0; row < a.h; ++row) {
            const uint8_t* s = source->pixels + ptrdiff_t(a.sy + row) * source->stride;
            // The buffer holds the visible part only, packed without gaps, which is why the pitch
            // passed on is a.w * 4.
            uint32_t* out = px.data() + size_t(row) * size_t(a.w);
            for (int32_t col = 0; col < a.w; ++col) {
                if (t == PIXEL_GLYPH) {
                    out[col] = uint32_t(s[a.sx + col]) << 24 | font;
                    continue;
                }
                const uint32_t p = get16(s + 2 * (a.sx + col));
                // Multiplying by 17 spreads 0..15 evenly over 0..255, so 15 becomes 255 and 8
                // becomes 136.
                out[col] = ((p >> 12) & 15) * 17 << 24 | ((p >> 8) & 15) * 17 << 16 |
                           ((p >> 4) & 15) * 17 << 8 | (p & 15) * 17;
            }
        }
        blendedWrite(a.x, a.y, a.w, a.h, px.data(), a.w * 4);
        return;
    }
    default: return; // 6, 8, 9: no routine
    }
}

// Draws a glyph whose colour comes from a second bitmap, tinted towards the font colour, with the
// glyph's bytes as alpha. Both sources are read at the same clipped position, so the colour source
// has to be at least as large as the glyph. Of the destination only the size and offsets are used;
// the output goes to the back buffer.
void copyCharacter(Bitmap* dest, int32_t x, int32_t y, Bitmap* colourSource, Bitmap* glyph) {
    if (!dest || !colourSource || !glyph || isScreen(colourSource) || isScreen(glyph)) return;
    // The colour source covers the glyph with one 5-6-5 pixel per glyph byte.
    if (!glyph->pixels || !colourSource->pixels || colourSource->pixelType != PIXEL_565 ||
        colourSource->width < glyph->width || colourSource->height < glyph->height)
        return;
    // A copy, so that the caller's bitmap keeps its own screen field.
    Bitmap view = *dest;
    view.screen = 1;
    Area a;
    if (!clipScreen(&view, &a, x, y, glyph->width, glyph->height)) return;
    const uint32_t font = imageFontColour();
    const uint32_t A = font >> 24;
    const uint32_t f[3] = {(font >> 16) & 0xFF, (font >> 8) & 0xFF, font & 0xFF};
    std::vector<uint32_t> px(size_t(a.w) * size_t(a.h));
    for (int32_t row = 0; row < a.h; ++row) {
        const uint8_t* g = glyph->pixels + ptrdiff_t(a.sy + row) * glyph->stride + a.sx;
        const uint8_t* cs = colourSource->pixels + ptrdiff_t(a.sy + row) * colourSource->stride;
        uint32_t* out = px.data() + size_t(row) * size_t(a.w);
        for (int32_t col = 0; col < a.w; ++col) {
            const uint32_t c = get16(cs + 2 * (a.sx + col));
            // Widens 5-6-5 to 8 bits a channel by setting the missing low bits, so full intensity
            // reaches 255 but zero becomes 7, 3 and 7: 0xF800 gives 255, 3, 7.
            const uint32_t s[3] = {((c >> 8) | 7) & 0xFF, ((c >> 3) | 3) & 0xFF,
                                   ((c << 3) | 7) & 0xFF};
            uint32_t m[3];
            // The font's alpha weighs the font colour against the source: 0 keeps the source, 255
            // replaces it. With A = 51, a source of 255 and a font of 0 give 255 * 204 / 255 =
            // 204.
            for (int k = 0; k < 3; ++k) m[k] = (s[k] * (255 - A) + f[k] * A) / 255;
            out[col] = uint32_t(g[col]) << 24 | m[0] << 16 | m[1] << 8 | m[2];
        }
    }
    blendedWrite(a.x, a.y, a.w, a.h, px.data(), a.w * 4);
}

// A memory bitmap's pixel value of a drawing colour.
uint32_t memoryPixel(PixelType type, uint32_t colour) {
    // On the 16-bit types a value below 256 is looked up as a palette index, so a raw pixel value
    // in that range cannot be passed.
    if (type == PIXEL_565) return colour < 256 ? g_image565[colour] : colour & 0xFFFF;
    if (type == PIXEL_1555) return colour < 256 ? g_image555[colour] : colour & 0xFFFF;
    return colour & 0xFF;
}

// Describes a memory bitmap to the software rasteriser, which then works on the bitmap's own
// pixels, clipped to its full size. Returns false for screen bitmaps, for bitmaps without pixels
// and for types that are neither 16-bit colour nor an index of one byte.
bool memoryTarget(Bitmap* b, SgTarget* t) {
    if (!b || !b->pixels || isScreen(b)) return false;
    const int32_t bpp = b->pixelType == PIXEL_565 || b->pixelType == PIXEL_1555 ? 2 : 1;
    if (bpp == 1 && b->pixelType > PIXEL_PAL8_KEY) return false;
    t->pixels = b->pixels;
    t->width = b->width;
    t->height = b->height;
    t->stride = b->stride;
    t->format = b->pixelType == PIXEL_565    ? SgFormat::Rgb565
                : b->pixelType == PIXEL_1555 ? SgFormat::Rgb555
                                             : SgFormat::Index8;
    t->clip = {0, 0, b->width, b->height};
    return true;
}

void fillBitmapRect(Bitmap* b, uint32_t colour, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!b || w <= 0 || h <= 0) return;
    if (isScreen(b)) {
        Area a;
        if (!clipScreen(b, &a, x, y, w, h)) return;
        // The area is already in screen coordinates, with its right and bottom edges exclusive.
        fillScreenRect(float(a.x), float(a.y), float(a.x + a.w), float(a.y + a.h),
                       drawingRgb(b, colour));
        return;
    }
    SgTarget t;
    if (!memoryTarget(b, &t)) return;
    // The far edges are added in 64 bits and capped: x = 2147483000 with w = 1000 ends at
    // 2147483647 and does not wrap to a negative edge. The target's clip cuts the rest.
    sgFillRect(t,
               {x, y, int32_t(std::min<int64_t>(int64_t(x) + w, INT32_MAX)),
                int32_t(std::min<int64_t>(int64_t(y) + h, INT32_MAX))},
               memoryPixel(b->pixelType, colour));
}

// ---- the image half's device table ----

int32_t lockSurface(Bitmap* bitmap, SurfaceLock* out) {
    // Here 0 means success and 1 failure; on failure the output is not written. Each success must
    // be paired with unlockSurface, as the back buffer stays locked in between.
    if (!isScreen(bitmap)) return 1;
    uint16_t* pixels;
    int32_t stride;
    if (!lockBack(&pixels, &stride)) return 1;
    out->pixels = reinterpret_cast<uint8_t*>(pixels);
    out->pitch = stride;
    out->width = fxScreenWidth();
    out->height = fxScreenHeight();
    return 0;
}

void unlockSurface(Bitmap*) {
    unlockBack();
}

void fillDevice(Bitmap* bitmap, uint32_t colour) {
    if (bitmap) fillBitmapRect(bitmap, colour, 0, 0, bitmap->width, bitmap->height);
}

Bitmap* scrapBitmap() {
    return g_glide.scrap;
}

} // namespace

// The bias stays in the stored position. At that magnitude neighbouring floats are 1/16 apart, so
// the addition itself rounds: 10.3 is held as 10.3125 plus the bias. The depth terms of 1 make the
// vertex flat, without perspective.
FxVertex screenVertex(float x, float y, uint32_t argb) {
    FxVertex v;
    v.x = x + kSnapBias;
    v.y = y + kSnapBias;
    v.r = float((argb >> 16) & 0xFF);
    v.g = float((argb >> 8) & 0xFF);
    v.b = float(argb & 0xFF);
    v.a = float(argb >> 24);
    v.oow = 1.0f;
    v.tmu[0].oow = v.tmu[1].oow = 1.0f;
    return v;
}

void fillScreenRect(float x0, float y0, float x1, float y1, uint32_t rgb) {
    // The colour comes wholly from the constant, so the vertices can be given as 0. The alpha mode
    // is left alone because opaque blending ignores the source alpha.
    fxConstantColorValue(rgb & 0xFFFFFF);
    setColourMode(CC_CONSTANT);
    setBlendMode(BL_OPAQUE);
    const FxVertex a = screenVertex(x0, y0, 0), b = screenVertex(x1, y0, 0),
                   c = screenVertex(x1, y1, 0), d = screenVertex(x0, y1, 0);
    fxDrawTriangle(&a, &b, &c);
    fxDrawTriangle(&a, &c, &d);
}

uint32_t drawingRgb(Bitmap* bitmap, uint32_t colour) {
    uint32_t v = colour;
    // On a 16-bit screen a value of 256 or more is the pixel itself, as in memory bitmaps.
    if (bitmap->pixelType == PIXEL_565) v = colour < 256 ? g_image565[colour] : colour & 0xFFFF;
    if (bitmap->pixelType == PIXEL_1555) v = colour < 256 ? g_image555[colour] : colour & 0xFFFF;
    // The top byte is cleared; callers that need an opaque alpha add it themselves.
    return colorToRGB(bitmap, v) & 0xFFFFFF;
}

namespace {
// A line's colour: a palette index opaque, a packed colour as given (with its alpha).
uint32_t lineColour(Bitmap* bitmap, uint32_t colour) {
    return colour < 256 ? 0xFF000000u | drawingRgb(bitmap, colour) : colour;
}

// A line on a screen bitmap stays inside the bitmap, as everything else drawn into it does.
void screenLine(Bitmap* bitmap, const FxVertex& a, const FxVertex& b) {
    // The far edges are summed in 64 bits and capped, so that a large offset and width cannot
    // wrap.
    const int64_t x1 = int64_t(bitmap->xOffset) + bitmap->width;
    const int64_t y1 = int64_t(bitmap->yOffset) + bitmap->height;
    fxClipWindow(bitmap->xOffset, bitmap->yOffset, int32_t(std::min<int64_t>(x1, INT32_MAX)),
                 int32_t(std::min<int64_t>(y1, INT32_MAX)));
    fxAADrawLine(&a, &b);
    // The clip window is global state: left narrowed, it would cut whatever is drawn next on the
    // rest of the screen.
    fxClipWindow(0, 0, fxScreenWidth(), fxScreenHeight());
}
} // namespace

// The caller clips beforehand; nothing is cut here. Pitch is in bytes. An alpha of 255 replaces
// the frame buffer's colour, 0 leaves it, and values between mix the two in proportion.
void blendedWrite(int32_t x, int32_t y, int32_t w, int32_t h, const uint32_t* pixels,
                  int32_t pitch) {
    setColourMode(CC_TEXTURE);
    setAlphaMode(AC_TEXTURE);
    setBlendMode(BL_ALPHA);
    fxLfbWriteRegion(FxBuffer::Back, x, y, FxLfbWriteMode::Argb8888, w, h, pitch, pixels, true);
}

void installImageDevice(void) {
    ImageDevice device = {};
    device.lockSurface = lockSurface;
    device.unlockSurface = unlockSurface;
    device.bitmapFillDevice = fillDevice;
    device.scrapBitmap = scrapBitmap;
    device.screenBlit = screenBlit;
    device.copyCharacter = copyCharacter;
    device.paletteChanged = paletteDownload;
    // Declared inside the function, these still name functions of the enclosing namespace vg, so
    // their definitions must be in it.
    extern bool mipMakeTexture(Mip * mip);
    extern void mipReleaseTexture(Mip * mip);
    extern bool mipSelect(Mip * mip);
    extern void mipRestorePixels(Mip * mip);
    device.mipMakeTexture = mipMakeTexture;
    device.mipReleaseTexture = mipReleaseTexture;
    device.mipSelect = mipSelect;
    device.mipRestorePixels = mipRestorePixels;
    imageSetDevice(&device);
}

// Installed when the library is loaded, before any image operation.
struct DeviceInstaller {
    DeviceInstaller() { installImageDevice(); }
} s_installer;

} // namespace vg

using namespace vg;

extern "C" {

// Screen bitmaps read as 0 here; readPixelRGB is the one that goes to the frame buffer.
uint32_t readPixel(Bitmap* bitmap, int32_t x, int32_t y) {
    if (!bitmap || isScreen(bitmap)) return 0;
    return imageReadPixel(bitmap, x, y);
}

// Each output pointer may be null. When the position is outside the bitmap, the lock fails or the
// type is not handled, the outputs keep their old values, so a caller should set them beforehand.
void readPixelRGB(Bitmap* bitmap, int32_t x, int32_t y, uint8_t* red, uint8_t* green,
                  uint8_t* blue) {
    if (!bitmap || x < 0 || y < 0 || x >= bitmap->width || y >= bitmap->height) return;
    uint32_t p;
    if (isScreen(bitmap)) {
        // The screen's pixel, read back from the frame buffer.
        FxLfbInfo info;
        // A position inside the bitmap can still lie off the screen, so it is tested again after
        // the offset is added.
        const int64_t fx = int64_t(x) + bitmap->xOffset, fy = int64_t(y) + bitmap->yOffset;
        if (fx < 0 || fy < 0 || fx >= fxScreenWidth() || fy >= fxScreenHeight() ||
            !fxLfbLock(FxLockType::ReadOnly, FxBuffer::Back, FxLfbWriteMode::Rgb565,
                       FxOrigin::UpperLeft, false, &info))
            return;
        p = static_cast<const uint16_t*>(info.pointer)[fy * (info.strideBytes / 2) + fx];
        fxLfbUnlock(FxLockType::ReadOnly, FxBuffer::Back);
    } else if (bitmap->pixels && bitmap->pixelType <= PIXEL_PAL8_KEY) {
        const uint32_t v = bitmap->pixels[ptrdiff_t(y) * bitmap->stride + x];
        if (red) *red = colorR(bitmap, v);
        if (green) *green = colorG(bitmap, v);
        if (blue) *blue = colorB(bitmap, v);
        return;
    } else if (bitmap->pixels && bitmap->pixelType == PIXEL_565) {
        p = get16(bitmap->pixels + ptrdiff_t(y) * bitmap->stride + 2 * x);
    } else {
        return;
    }
    // Both 5-6-5 sources meet here. The low bits stay 0, so white reads as 248, 252, 248.
    if (red) *red = uint8_t((p >> 8) & 0xF8);
    if (green) *green = uint8_t((p >> 3) & 0xFC);
    if (blue) *blue = uint8_t((p & 0x1F) << 3);
}

void drawPixel(Bitmap* bitmap, uint32_t colour, int32_t x, int32_t y) {
    if (!bitmap) return;
    if (!isScreen(bitmap)) {
        imageDrawPixel(bitmap, colour, x, y);
        return;
    }
    // Treated as a blit of one pixel, so the clipping yields the frame buffer position as well.
    Area a;
    if (!clipScreen(bitmap, &a, x, y, 1, 1)) return;
    uint16_t* fb;
    int32_t stride;
    if (!lockBack(&fb, &stride)) return;
    fb[ptrdiff_t(a.y) * (stride / 2) + a.x] = uint16_t(colorTo565(bitmap, colour));
    unlockBack();
}

void fillRect(Bitmap* bitmap, uint32_t colour, int32_t x, int32_t y, int32_t width,
              int32_t height) {
    fillBitmapRect(bitmap, colour, x, y, width, height);
}

void drawLine(Bitmap* bitmap, uint32_t colour, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (!bitmap) return;
    if (!isScreen(bitmap)) {
        SgTarget t;
        if (memoryTarget(bitmap, &t))
            sgStepLine(t, x0, y0, x1, y1, memoryPixel(bitmap->pixelType, colour));
        return;
    }
    // With iterated alpha and vertices of alpha 255, the alpha of a packed colour has no effect
    // here; aaLine is the variant that honours it.
    fxConstantColorValue(lineColour(bitmap, colour));
    setColourMode(CC_CONSTANT);
    setAlphaMode(AC_ITERATED);
    setBlendMode(BL_ALPHA);
    // The half moves integer positions to pixel centres.
    const float ox = float(bitmap->xOffset) + 0.5f, oy = float(bitmap->yOffset) + 0.5f;
    const FxVertex a = screenVertex(float(x0) + ox, float(y0) + oy, 0xFF000000u);
    const FxVertex b = screenVertex(float(x1) + ox, float(y1) + oy, 0xFF000000u);
    screenLine(bitmap, a, b);
    setBlendMode(BL_OPAQUE);
}

void aaLine(Bitmap* bitmap, uint32_t colour, Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1) {
    if (!bitmap) return;
    if (!isScreen(bitmap)) {
        // Memory bitmaps get a stepped line: the shift drops the fraction, rounding down, so -0.5
        // becomes -1.
        drawLine(bitmap, colour, x0 >> 16, y0 >> 16, x1 >> 16, y1 >> 16);
        return;
    }
    // The constant's alpha scales the line's: opaque for a palette index.
    fxConstantColorValue(lineColour(bitmap, colour));
    setColourMode(CC_CONSTANT);
    setAlphaMode(AC_CONSTANT_ITERATED);
    setBlendMode(BL_ALPHA);
    const float k = 1.0f / 65535.0f;
    // No half pixel is added, unlike in drawLine: these positions already carry their fractions.
    const float ox = float(bitmap->xOffset), oy = float(bitmap->yOffset);
    const FxVertex a = screenVertex(float(x0) * k + ox, float(y0) * k + oy, 0xFF000000u);
    const FxVertex b = screenVertex(float(x1) * k + ox, float(y1) * k + oy, 0xFF000000u);
    screenLine(bitmap, a, b);
}

} // extern "C"
