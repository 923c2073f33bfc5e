// The mips' Glide textures: description and texels in Glide's layouts, made when a mip is
// created or loaded, registered in the texture memory, selected when the mip becomes current
// and freed with it; and the texture palette that follows the current palette.
#include "raster/glide/glide_local.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace vg {

namespace {

// What a mip owns of its texture. The description comes first: the texture memory's slot
// points at it.
struct Texture {
    FxTexInfo info;
    FxLod largeLodCreated = 0;
    const void* dataCreated = nullptr;
    bool ownsData = false;
    bool clamped = false;
};

Texture* textureOf(const Mip* m) {
    return m ? static_cast<Texture*>(m->texture) : nullptr;
}

bool transparentType(PixelType t) {
    return t == PIXEL_CMAP4_KEY || t == PIXEL_PAL8_KEY;
}

bool hasZero(const Bitmap& b) {
    if (!b.pixels) return false;
    for (int32_t y = 0; y < b.height; ++y)
        if (std::memchr(b.pixels + ptrdiff_t(y) * b.stride, 0, size_t(b.width))) return true;
    return false;
}

FxAspect aspectOf(int32_t log2w, int32_t log2h) {
    static const FxAspect kAspect[] = {FxAspect::A1x8, FxAspect::A1x4, FxAspect::A1x2,
                                       FxAspect::A1x1, FxAspect::A2x1, FxAspect::A4x1,
                                       FxAspect::A8x1};
    const int32_t d = log2w - log2h;
    return kAspect[d < -3 ? 0 : d > 3 ? 6 : d + 3];
}

FxTexFormat formatOf(PixelType type, bool transparent) {
    switch (type) {
    case PIXEL_565: return FxTexFormat::Rgb565;
    case PIXEL_1555: return FxTexFormat::Argb1555;
    case PIXEL_4444: return FxTexFormat::Argb4444;
    default: return transparent ? FxTexFormat::Ap88 : FxTexFormat::P8;
    }
}

// Writes one texel of a level's pixel in the texture's format.
inline void putTexel(uint8_t* out, const uint8_t* in, FxTexFormat format) {
    switch (format) {
    case FxTexFormat::Ap88:
        out[0] = in[0];
        out[1] = in[0] ? 0xFF : 0;
        break;
    case FxTexFormat::P8:
    case FxTexFormat::Intensity8: out[0] = in[0]; break;
    default:
        out[0] = in[0];
        out[1] = in[1];
        break;
    }
}

inline int32_t pixelBytes(PixelType t) {
    return t >= PIXEL_565 && t <= PIXEL_4444 ? 2 : 1;
}

// The texels of all levels; false when the memory cannot be had. A clamped texture is one
// level of cw x ch (log2) taken from every n-th pixel of every n-th row of level 0.
bool buildTexels(Mip* m, Texture* t, int32_t cw, int32_t ch) {
    const Bitmap& l0 = m->levels[0];
    const FxTexInfo& info = t->info;
    const int32_t tb = fxTexBytesPerTexel(info.format), pb = pixelBytes(l0.pixelType);
    int32_t w0, h0;
    fxTexLevelSize(info.largeLod, info.aspect, &w0, &h0);
    // A single level whose rows are the texel rows is used where it lies.
    if (!t->clamped && info.smallLod == info.largeLod && info.format != FxTexFormat::Ap88 &&
        l0.stride == w0 * tb) {
        t->info.data = l0.pixels;
        return true;
    }
    const uint32_t size =
        fxTexCalcMemRequired(info.smallLod, info.largeLod, info.aspect, info.format);
    uint8_t* data = static_cast<uint8_t*>(std::malloc(size));
    if (!data) return false;
    const int32_t stepX = t->clamped ? 1 << (m->log2Width - cw) : 1;
    const int32_t stepY = t->clamped ? 1 << (m->log2Height - ch) : 1;
    uint8_t* out = data;
    for (FxLod lod = info.largeLod; lod <= info.smallLod; ++lod) {
        int32_t w, h;
        fxTexLevelSize(lod, info.aspect, &w, &h);
        const Bitmap& l = m->levels[lod - info.largeLod];
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* row = l.pixels + ptrdiff_t(y) * stepY * l.stride;
            for (int32_t x = 0; x < w; ++x, out += tb)
                putTexel(out, row + ptrdiff_t(x) * stepX * pb, info.format);
        }
    }
    t->info.data = data;
    t->ownsData = true;
    return true;
}

// Registers the texture again where its slot was lost (texture memory set up anew) or never
// found room in the table.
int32_t ensureRegistered(Mip* m) {
    Texture* t = textureOf(m);
    if (!t) return 0;
    const int32_t s = m->textureSlot;
    if (s > 0 && g_texmem.initialised && s <= g_texmem.slotCount &&
        g_texmem.slots[s].info == &t->info)
        return s;
    t->info.largeLod = t->largeLodCreated;
    t->info.data = t->dataCreated;
    m->textureSlot = textureRegister(&t->info);
    return m->textureSlot;
}

} // namespace

int32_t textureCreate(Mip* m) {
    if (!m) return 0;
    if (textureOf(m)) return ensureRegistered(m);
    Bitmap& l0 = m->levels[0];
    if (!l0.pixels || m->levelCount < 1) return 0;
    Texture* t = new (std::nothrow) Texture;
    if (!t) return 0;
    const int32_t lw = m->log2Width, lh = m->log2Height;
    // At most 256 texels a side, both sides lowered alike so the aspect stays; then at most
    // 8 : 1.
    const int32_t excess = (lw > lh ? lw : lh) - 8;
    int32_t cw = excess > 0 ? lw - excess : lw, ch = excess > 0 ? lh - excess : lh;
    if (cw < 0) cw = 0;
    if (ch < 0) ch = 0;
    while (cw - ch > 3) --cw;
    while (ch - cw > 3) --ch;
    t->clamped = cw != lw || ch != lh;
    const PixelType type = l0.pixelType;
    const bool transparent = transparentType(type) && hasZero(l0);
    FxTexInfo& info = t->info;
    info.aspect = aspectOf(cw, ch);
    info.largeLod = 8 - (cw > ch ? cw : ch);
    info.format = formatOf(type, transparent);
    info.smallLod = info.largeLod;
    if (!t->clamped) {
        // The levels that halve properly, down to one texel on the larger side.
        int32_t count = 1;
        while (count < m->levelCount && info.largeLod + count <= FX_LOD_1) {
            const Bitmap& l = m->levels[count];
            if (!l.pixels || l.pixelType != type || l.width != (1 << lw) >> count ||
                l.height != (1 << lh) >> count)
                break;
            ++count;
        }
        info.smallLod = info.largeLod + count - 1;
    }
    if (!buildTexels(m, t, cw, ch)) {
        // One texel of the flat colour stands for the texture.
        info.format = FxTexFormat::P8;
        info.aspect = FxAspect::A1x1;
        info.largeLod = info.smallLod = FX_LOD_1;
        l0.pixels[0] = uint8_t(m->flatColour);
        info.data = l0.pixels;
        t->ownsData = false;
    }
    t->largeLodCreated = info.largeLod;
    t->dataCreated = info.data;
    m->texture = t;
    m->textureSlot = textureRegister(&info);
    // Level pixels the mip does not keep live on only as texels (clamped ones excepted).
    if (t->ownsData && !m->keep && !t->clamped) {
        for (int32_t i = 0; i < m->levelCount; ++i) {
            std::free(m->levels[i].pixels);
            m->levels[i].pixels = nullptr;
        }
    }
    return m->textureSlot;
}

// ---- the image half's hooks ----

bool mipMakeTexture(Mip* mip) {
    textureCreate(mip);
    return true;
}

void mipReleaseTexture(Mip* mip) {
    Texture* t = textureOf(mip);
    if (!t) return;
    const int32_t s = mip->textureSlot;
    if (s > 0 && g_texmem.initialised && s <= g_texmem.slotCount &&
        g_texmem.slots[s].info == &t->info)
        textureUnregister(s);
    if (t->ownsData) std::free(const_cast<void*>(t->dataCreated));
    delete t;
    mip->texture = nullptr;
    mip->textureSlot = 0;
}

bool mipSelect(Mip* mip) {
    const int32_t slot = textureOf(mip) ? ensureRegistered(mip) : textureCreate(mip);
    return slot > 0 && textureSelect(slot, false);
}

void mipRestorePixels(Mip* m) {
    const Texture* t = textureOf(m);
    if (!t || t->clamped || !t->ownsData) return;
    const FxTexInfo& info = t->info;
    const uint8_t* in = static_cast<const uint8_t*>(t->dataCreated);
    const int32_t tb = fxTexBytesPerTexel(info.format);
    for (FxLod lod = t->largeLodCreated; lod <= info.smallLod; ++lod) {
        int32_t w, h;
        fxTexLevelSize(lod, info.aspect, &w, &h);
        Bitmap& l = m->levels[lod - t->largeLodCreated];
        const int32_t pb = pixelBytes(l.pixelType);
        if (!l.pixels && l.width == w && l.height == h) {
            l.pixels = static_cast<uint8_t*>(std::calloc(size_t(l.stride) * size_t(h + 1) + 1, 1));
            if (l.pixels)
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x)
                        std::memcpy(l.pixels + ptrdiff_t(y) * l.stride + ptrdiff_t(x) * pb,
                                    in + (ptrdiff_t(y) * w + x) * tb, size_t(pb));
        }
        in += ptrdiff_t(w) * h * tb;
    }
}

// ---- the texture palette ----

namespace {
Palette* s_palette = nullptr;   // the current palette, as it was last downloaded
bool s_colormapPalette = false; // entries 1 to 15 hold a 4-bit texture's colormap colours

void download(const uint32_t* entries, int32_t first, int32_t last) {
    for (int32_t unit = 0; unit < g_glide.units; ++unit)
        fxTexDownloadTablePartial(unit, FxTable::Palette, entries, first, last);
}
} // namespace

void paletteDownload(Palette* palette, int32_t first, int32_t end) {
    s_palette = palette;
    if (!palette) return;
    if (first < 0) first = 0;
    if (end > 256) end = 256;
    if (first < end) download(palette->entries, first, end - 1);
    s_colormapPalette = false;
    // Every texture is downloaded again on its next use.
    textureMemoryReset(true);
}

void paletteRestore(void) {
    if (s_palette) download(s_palette->entries, 0, 255);
    s_colormapPalette = false;
}

void texturePaletteFor(PixelType type) {
    Colormap* cm = colormapGetCurrent();
    if (!s_palette) return;
    if (type == PIXEL_CMAP4 || type == PIXEL_CMAP4_KEY) {
        if (!cm) return;
        uint32_t entries[16];
        for (int32_t n = 1; n < 16; ++n) entries[n] = s_palette->entries[cm->entries[n]];
        download(entries, 1, 15);
        s_colormapPalette = true;
    } else if ((type == PIXEL_PAL8 || type == PIXEL_PAL8_KEY) && s_colormapPalette) {
        download(s_palette->entries, 0, 15);
        s_colormapPalette = false;
    }
}

void texturePaletteReset(void) {
    s_colormapPalette = false;
}

} // namespace vg
