// Colours of pixel values: nearest-colour searches and the per-type colour accessors.
#include "raster/image/image_local.h"

namespace img {

// Scales a 5-bit channel to 0..255 with rounding: v * 255 / 31, doubled top and bottom so that
// adding 31 adds one half. For v = 16 it is (8160 + 31) / 62 = 132. Higher bits of v are ignored,
// so callers need only shift the field down.
uint8_t expand5(uint32_t v) {
    return uint8_t(((v & 31) * 255 * 2 + 31) / 62);
}

// Multiplying by 17 repeats the nibble in both halves of the byte, so 15 gives exactly 255 and 8
// gives 136.
static uint8_t expand4(uint32_t v) {
    return uint8_t((v & 15) * 17);
}

// Linear search by squared RGB distance. Bit i % 32 of mask word i / 32 admits entry i, so the
// mask needs a word for each 32 colours; a null mask admits every entry.
int32_t nearest(const uint32_t* colours, int count, int32_t r, int32_t g, int32_t b,
                const uint32_t* mask) {
    int32_t best = -1;
    int64_t bestDistance = 0;
    for (int i = 0; i < count; ++i) {
        if (mask && !(mask[i / 32] >> (i % 32) & 1)) continue;
        uint32_t c = colours[i];
        // colormapRGB passes its channels on unreduced, so a difference can go beyond a byte's
        // range; hence the 64-bit arithmetic.
        int64_t dr = int64_t((c >> 16) & 0xFF) - r, dg = int64_t((c >> 8) & 0xFF) - g,
                db = int64_t(c & 0xFF) - b;
        int64_t d = dr * dr + dg * dg + db * db;
        // Of equal distances the lowest index wins.
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    // When the mask admits nothing the answer is 0, which a caller can't tell from a real match on
    // entry 0.
    return best < 0 ? 0 : best;
}

} // namespace img

using namespace img;

namespace {

// The 16 colours a colormap stands for in the current palette.
bool colormapColours(const Colormap* c, uint32_t* out) {
    // The entries are looked up in g_palette, even for a bitmap that carries a palette of its own.
    if (!c || !g_palette) return false;
    for (int n = 0; n < 16; ++n) {
        uint32_t e = c->entries[n];
        // An entry past the palette's 256 colours counts as black instead of being read out of
        // range.
        out[n] = e < 256 ? g_palette->entries[e] : 0;
    }
    return true;
}

// Unlike colormapColours this reads one entry, and an n outside 0..15 gives 0. A shift of 24 also
// works and takes the top byte, as colormapA does.
uint8_t colormapChannel(const Colormap* c, int32_t n, int shift) {
    if (!c || n < 0 || n > 15) return 0;
    return paletteChannel(g_palette, c->entries[n], shift);
}

// The bitmap's own colormap goes before the current one. The result is still null when neither
// exists, so callers check it or pass it to a function that does.
Colormap* colormapFor(Bitmap* b) {
    Colormap* c = colormapOf(b);
    return c ? c : g_colormap;
}

Palette* paletteFor(Bitmap* b) {
    Palette* p = paletteOf(b);
    return p ? p : g_palette;
}

// One channel of a pixel value; shift selects red (16), green (8) or blue (0).
uint8_t channel(Bitmap* b, uint32_t v, int shift, const char* name) {
    // The byte shift becomes a field number, which scales to other layouts: red is 16 / 8 = 2, so
    // its field starts at bit 10 in 5-5-5 and at bit 8 in 4-4-4.
    int field = shift / 8; // 2 red, 1 green, 0 blue
    switch (b->pixelType) {
    case PIXEL_CMAP4:
    case PIXEL_CMAP4_KEY: return colormapChannel(colormapFor(b), int32_t(v), shift);
    case PIXEL_PAL8:
    case PIXEL_PAL8_KEY: return paletteChannel(paletteFor(b), v, shift);
    case PIXEL_565: // read as 5-5-5 by these accessors
    case PIXEL_1555: return expand5(v >> (5 * field));
    case PIXEL_4444_OPAQUE:
    case PIXEL_4444: return expand4(v >> (4 * field));
    case PIXEL_888:
    case PIXEL_8888: return uint8_t(v >> shift);
    default: DebugPrintf("%s\n", name); return 0;
    }
}

// The inverse of channel(): makes a pixel value, or a palette index, from 8-bit channels. Only the
// indexed types use the mask, and only 1555, 4444 and 8888 use alpha; without withAlpha these
// three come out opaque.
uint32_t rgbValue(Bitmap* b, int32_t r, int32_t g, int32_t bl, int32_t a, bool withAlpha,
                  const uint32_t* mask, const char* name) {
    r &= 0xFF;
    g &= 0xFF;
    bl &= 0xFF;
    a &= 0xFF;
    // The low bits are cut off, not rounded. Channels 200, 100, 50 give 0x6400 | 0x180 | 6 =
    // 0x6586.
    uint32_t v555 = uint32_t((r & 0xF8) << 7 | (g & 0xF8) << 2 | bl >> 3);
    uint32_t v444 = uint32_t((r & 0xF0) << 4 | (g & 0xF0) | bl >> 4);
    uint32_t v888 = uint32_t(r << 16 | g << 8 | bl);
    switch (b->pixelType) {
    case PIXEL_CMAP4:
    case PIXEL_CMAP4_KEY: {
        uint32_t colours[16];
        if (!colormapColours(colormapFor(b), colours)) return 0;
        const uint32_t* m = mask;
        uint32_t low;
        if (mask) {
            // Sixteen entries need only the low half of the first mask word.
            low = mask[0] & 0xFFFF;
            m = &low;
        }
        return uint32_t(nearest(colours, 16, r, g, bl, m));
    }
    case PIXEL_PAL8:
    case PIXEL_PAL8_KEY: {
        Palette* p = paletteFor(b);
        return p ? uint32_t(nearest(p->entries, 256, r, g, bl, mask)) : 0;
    }
    // The same 5-5-5 layout that channel() reads for this type, so a value made here reads back
    // through colorR, colorG and colorB with its fields in place.
    case PIXEL_565: return v555;
    // One alpha bit, set from 128 upwards: 127 is transparent, 128 opaque.
    case PIXEL_1555: return withAlpha ? (v555 | (a >= 128 ? 0x8000 : 0)) : (v555 | 0x8000);
    case PIXEL_4444_OPAQUE: return v444;
    case PIXEL_4444: return withAlpha ? (v444 | uint32_t(a >> 4) << 12) : (v444 | 0xF000);
    case PIXEL_888: return v888;
    case PIXEL_8888: return withAlpha ? (v888 | uint32_t(a) << 24) : (v888 | 0xFF000000u);
    default: DebugPrintf("%s\n", name); return 0;
    }
}

} // namespace

extern "C" {

uint8_t colorR(Bitmap* bitmap, uint32_t value) {
    return channel(bitmap, value, 16, "colorR");
}
uint8_t colorG(Bitmap* bitmap, uint32_t value) {
    return channel(bitmap, value, 8, "colorG");
}
uint8_t colorB(Bitmap* bitmap, uint32_t value) {
    return channel(bitmap, value, 0, "colorB");
}

uint8_t colorA(Bitmap* bitmap, uint32_t v) {
    switch (bitmap->pixelType) {
    case PIXEL_CMAP4:
    case PIXEL_PAL8:
    case PIXEL_565:
    case PIXEL_4444_OPAQUE:
    case PIXEL_888: return 255;
    case PIXEL_CMAP4_KEY:
    // In the keyed types index 0 is the transparent one, whatever colour it has.
    case PIXEL_PAL8_KEY: return v ? 255 : 0;
    case PIXEL_1555: return (v & 0x8000) ? 255 : 0;
    case PIXEL_4444: return expand4(v >> 12);
    case PIXEL_8888: return uint8_t(v >> 24);
    default: DebugPrintf("colorA\n"); return 0;
    }
}

uint32_t colorRGB(Bitmap* bitmap, int32_t red, int32_t green, int32_t blue) {
    return rgbValue(bitmap, red, green, blue, 255, false, nullptr, "colorRGB");
}

uint32_t colorRGBA(Bitmap* bitmap, int32_t red, int32_t green, int32_t blue, int32_t alpha) {
    return rgbValue(bitmap, red, green, blue, alpha, true, nullptr, "colorRGBA");
}

uint32_t colorSubsetRGB(Bitmap* bitmap, int32_t red, int32_t green, int32_t blue,
                        const uint32_t* mask) {
    return rgbValue(bitmap, red, green, blue, 255, false, mask, "colorSubsetRGB");
}

uint8_t colormapR(Colormap* colormap, int32_t n) {
    return colormapChannel(colormap, n, 16);
}
uint8_t colormapG(Colormap* colormap, int32_t n) {
    return colormapChannel(colormap, n, 8);
}
uint8_t colormapB(Colormap* colormap, int32_t n) {
    return colormapChannel(colormap, n, 0);
}
uint8_t colormapA(Colormap* colormap, int32_t n) {
    return colormapChannel(colormap, n, 24);
}

int32_t colormapRGB(Colormap* colormap, int32_t red, int32_t green, int32_t blue) {
    uint32_t colours[16];
    return colormapColours(colormap, colours) ? nearest(colours, 16, red, green, blue, nullptr) : 0;
}

// Alpha plays no part, since the entries are compared by red, green and blue only.
int32_t colormapRGBA(Colormap* colormap, int32_t red, int32_t green, int32_t blue, int32_t) {
    return colormapRGB(colormap, red, green, blue);
}

int32_t colormapSubsetRGB(Colormap* colormap, int32_t red, int32_t green, int32_t blue,
                          const uint32_t* mask) {
    uint32_t colours[16];
    if (!colormapColours(colormap, colours)) return 0;
    // A null mask becomes an empty one here, so the result is 0; in colorSubsetRGB a null mask
    // admits every colour.
    uint32_t low = mask ? mask[0] & 0xFFFF : 0;
    return nearest(colours, 16, red, green, blue, &low);
}

#if defined(RASTER_VARIANT_GLIDE)
// Without a current palette the result is 0 for every type, even those that would not look
// anything up.
uint32_t colorTo565(Bitmap* bitmap, uint32_t v) {
    if (!g_palette) return 0;
    switch (bitmap->pixelType) {
    case PIXEL_CMAP4:
    case PIXEL_CMAP4_KEY: {
        Colormap* c = colormapFor(bitmap);
        return c ? g_image565[entryByte(c, v)] : v;
    }
    case PIXEL_PAL8:
    case PIXEL_PAL8_KEY: return g_image565[v & 0xFF];
    // Red and green move up one bit and the new low green bit stays 0: 0x7FFF becomes 0xFFDF.
    case PIXEL_1555: return (v & 0x7FE0) << 1 | (v & 0x1F);
    default: return v;
    }
}

uint32_t colorToRGB(Bitmap* bitmap, uint32_t v) {
    if (!g_palette) return 0;
    switch (bitmap->pixelType) {
    case PIXEL_CMAP4:
    case PIXEL_CMAP4_KEY: {
        Colormap* c = colormapFor(bitmap);
        return c ? g_palette->entries[entryByte(c, v)] : v;
    }
    case PIXEL_PAL8:
    case PIXEL_PAL8_KEY: return g_palette->entries[v & 0xFF];
    // Each field lands at the top of its byte with zeros below, unlike expand5: 0x7FFF gives
    // 0xF8F8F8, not 0xFFFFFF.
    case PIXEL_1555: return (v & 0x7C00) << 9 | (v & 0x3E0) << 6 | (v & 0x1F) << 3;
    case PIXEL_565: return (v & 0xF800) << 8 | (v & 0x7E0) << 5 | (v & 0x1F) << 3;
    default: return v;
    }
}

// A null bitmap, one without a map and the 4-bit types, whose map is not read as a palette, all
// fall back to g_palette. That palette must exist even when the bitmap's map is the one used.
static uint8_t paletteByMap(Bitmap* bitmap, uint32_t index, int shift) {
    if (!g_palette) return 0;
    // The bitmap's map taken as a palette, whatever its type.
    const Palette* p = bitmap && bitmap->map && !isIndexed4(bitmap->pixelType)
                           ? static_cast<const Palette*>(bitmap->map)
                           : g_palette;
    return paletteChannel(p, index, shift);
}

uint8_t colorPaletteR(Bitmap* bitmap, uint32_t index) {
    return paletteByMap(bitmap, index, 16);
}
uint8_t colorPaletteG(Bitmap* bitmap, uint32_t index) {
    return paletteByMap(bitmap, index, 8);
}
uint8_t colorPaletteB(Bitmap* bitmap, uint32_t index) {
    return paletteByMap(bitmap, index, 0);
}
#endif

} // extern "C"
