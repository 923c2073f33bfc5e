// Mip maps: accessors, the current texture (with vexd3d's colormap variants), building a
// mip from a bitmap with averaged lower levels, freeing and copying levels.
#include "raster/image/image_local.h"

namespace img {

Mip* newMip(void) {
    return static_cast<Mip*>(std::calloc(1, sizeof(Mip)));
}

// Frees the record, its colormap and what its levels own; no device work.
void freeMip(Mip* m) {
    if (!m) return;
    colormapFree(m->colormap);
#if defined(RASTER_VARIANT_GLIDE)
    paletteFree(m->palette);
#endif
    for (Bitmap& level : m->levels) {
        freeMaps(&level);
        std::free(level.pixels);
    }
    std::free(m);
}

} // namespace img

using namespace img;

namespace {

bool isSixteenBit(PixelType t) {
    return t == PIXEL_565 || t == PIXEL_1555;
}

// The value stored at a pixel: imageReadPixel and imageDrawPixel speak palette indices for
// 16-bit bitmaps, which would lose every colour the palette lacks.
uint32_t storedPixel(Bitmap* b, int32_t x, int32_t y) {
    if (!isSixteenBit(b->pixelType)) return imageReadPixel(b, x, y);
    return get16(b->pixels + ptrdiff_t(y) * b->stride + 2 * x);
}

void storePixel(Bitmap* b, uint32_t v, int32_t x, int32_t y) {
    if (isSixteenBit(b->pixelType))
        put16(b->pixels + ptrdiff_t(y) * b->stride + 2 * x, v);
    else
        imageDrawPixel(b, v, x, y);
}

// The average colour of a block of a bitmap over the pixel values the mask allows (a mask
// names palette entries, so it leaves 16-bit pixels alone); false when no pixel counted.
bool blockAverage(Bitmap* b, int32_t x0, int32_t y0, int32_t size, const uint32_t* mask, int32_t* r,
                  int32_t* g, int32_t* bl) {
    int64_t sr = 0, sg = 0, sb = 0, count = 0;
    for (int32_t y = y0; y < y0 + size && y < b->height; ++y) {
        for (int32_t x = x0; x < x0 + size && x < b->width; ++x) {
            uint32_t v = storedPixel(b, x, y);
            if (mask && !isSixteenBit(b->pixelType) &&
                (v >= 256 || !(mask[v / 32] >> (v % 32) & 1)))
                continue;
            sr += colorR(b, v);
            sg += colorG(b, v);
            sb += colorB(b, v);
            ++count;
        }
    }
    if (!count) return false;
    *r = int32_t((sr + count / 2) / count);
    *g = int32_t((sg + count / 2) / count);
    *bl = int32_t((sb + count / 2) / count);
    return true;
}

// The palette index nearest to a block's average: in the bitmap's palette, else the current.
uint32_t averageIndex(Bitmap* b, int32_t x0, int32_t y0, int32_t size, const uint32_t* mask) {
    int32_t r, g, bl;
    if (!blockAverage(b, x0, y0, size, mask, &r, &g, &bl)) return 0;
    Palette* p = paletteOf(b) ? paletteOf(b) : g_palette;
    if (!p) return 0;
    return uint32_t(mask ? paletteSubsetRGB(p, r, g, bl, mask) : paletteRGB(p, r, g, bl));
}

// A lower level's pixel: 8-bit levels hold palette indices, 4-bit levels colormap entry
// numbers, 16-bit levels the average colour itself.
uint32_t averagePixel(Bitmap* b, int32_t x0, int32_t y0, int32_t size, const uint32_t* mask) {
    if (isIndexed8(b->pixelType)) return averageIndex(b, x0, y0, size, mask);
    int32_t r, g, bl;
    if (!blockAverage(b, x0, y0, size, mask, &r, &g, &bl)) return 0;
    return colorSubsetRGB(b, r, g, bl, mask);
}

} // namespace

namespace img {
void mipKeepLevels(Mip* m, int32_t count) {
    for (int32_t i = count; i < m->levelCount; ++i) {
        freeMaps(&m->levels[i]);
        std::free(m->levels[i].pixels);
        std::memset(&m->levels[i], 0, sizeof(Bitmap));
    }
    if (m->levelCount > count) m->levelCount = count;
}
} // namespace img

extern "C" {

int32_t mipWidth(Mip* mip) {
    return 1 << mip->log2Width;
}
int32_t mipHeight(Mip* mip) {
    return 1 << mip->log2Height;
}
int32_t mipLogWidth(Mip* mip) {
    return mip->log2Width;
}
int32_t mipLogHeight(Mip* mip) {
    return mip->log2Height;
}
int32_t mipLevels(Mip* mip) {
    return mip->levelCount;
}

void mipSetColor(Mip* mip, uint32_t colour) {
    if (mip) mip->flatColour = colour;
}

Mip* mipGetCurrent(void) {
    return g_mip;
}

void mipSetCurrent(Mip* mip) {
    g_mip = mip;
#if defined(RASTER_VARIANT_D3D)
    g_drawMip = mip;
    if (!mip || !mip->keep || !g_colormap || !isIndexed4(mip->levels[0].pixelType)) return;
    for (Mip* v = mip; v; v = v->nextVariant) {
        if (v->colormap == g_colormap) {
            g_drawMip = v;
            return;
        }
    }
    // A 4-bit texture is drawn through the colormap current when it is chosen: one variant
    // per colormap, sharing the level pixels.
    Mip* v = newMip();
    if (!v) return;
    v->log2Width = mip->log2Width;
    v->log2Height = mip->log2Height;
    v->width = mip->width;
    v->height = mip->height;
    v->flatColour = mip->flatColour;
    v->flag0 = mip->flag0;
    v->flag1 = mip->flag1;
    v->levelCount = mip->levelCount;
    for (int32_t i = 0; i < mip->levelCount; ++i) {
        const Bitmap& l = mip->levels[i];
        initRecord(&v->levels[i], l.pixelType, l.width, l.height, l.stride);
        v->levels[i].colormap = l.colormap;
        v->levels[i].palette = l.palette;
        v->levels[i].pixels = l.pixels;
    }
    v->colormap = g_colormap;
    if (g_device.mipMakeTexture) g_device.mipMakeTexture(v);
    v->nextVariant = mip->nextVariant;
    mip->nextVariant = v;
    g_drawMip = v;
#else
    if (mip && g_device.mipSelect && !g_device.mipSelect(mip)) g_mip = nullptr;
#endif
}

bool mipCreate(Mip** out, Bitmap* bitmap, int32_t mostLevels, bool withColormap) {
    return mipCreateFromSubset(out, bitmap, mostLevels, withColormap, nullptr);
}

bool mipCreateFromSubset(Mip** out, Bitmap* bitmap, int32_t mostLevels, bool withColormap,
                         const uint32_t* mask) {
    if (!out) return false;
    *out = nullptr;
    if (!bitmap || !bitmap->pixels || bitmap->pixelType > PIXEL_1555) {
        debug("Unsupported bitmap in mipCreate()");
        return false;
    }
    const int32_t lw = imageCeilLog2(bitmap->width), lh = imageCeilLog2(bitmap->height);
    int32_t levels = mostLevels;
    if (levels > lw - 2) levels = lw - 2;
    if (levels > lh - 2) levels = lh - 2;
    if (lw < 0 || lh < 0 || levels < 1) {
        // The smallest level is at least 8 pixels a side, and 2048 is the largest.
        debug("Bitmap size %d x %d unsuitable in mipCreate()", bitmap->width, bitmap->height);
        return false;
    }
    Mip* m = newMip();
    if (!m) {
        error("Couldn't allocate mipmap structure");
        return false;
    }
    m->log2Width = lw;
    m->log2Height = lh;
#if defined(RASTER_VARIANT_D3D)
    m->width = 1 << lw;
    m->height = 1 << lh;
#endif
    m->flatColour = averageIndex(
        bitmap, 0, 0, bitmap->width > bitmap->height ? bitmap->width : bitmap->height, mask);
    m->keep = 1;
    m->levelCount = levels;
    if (withColormap && colormapOf(bitmap)) {
        if (!colormapAlloc(&m->colormap)) {
            error("Couldn't allocate colormap.");
            freeMip(m);
            return false;
        }
        *m->colormap = *colormapOf(bitmap);
    }
    for (int32_t i = 0; i < levels; ++i) {
        Bitmap* l = &m->levels[i];
        int32_t w = (1 << lw) >> i, h = (1 << lh) >> i;
        initRecord(l, bitmap->pixelType, w, h, imageStride(bitmap->pixelType, w));
        l->pixels = allocPixels(l->stride, h, true);
        if (!l->pixels) {
            error("Couldn't create bitmap");
            freeMip(m);
            return false;
        }
    }
    copyMemory(m->levels[0].pixels, m->levels[0].stride, bitmap->pixelType, bitmap->pixels,
               bitmap->stride, bitmap->pixelType, bitmap->width, bitmap->height);
    for (int32_t i = 1; i < levels; ++i) {
        Bitmap* l = &m->levels[i];
        int32_t w = bitmap->width >> i, h = bitmap->height >> i;
        if (w > l->width) w = l->width;
        if (h > l->height) h = l->height;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                storePixel(l, averagePixel(bitmap, x << i, y << i, 1 << i, mask), x, y);
    }
#if defined(RASTER_VARIANT_D3D)
    if (g_device.canMipMap && !g_device.canMipMap()) mipKeepLevels(m, 1);
#endif
    if (g_device.mipMakeTexture && !g_device.mipMakeTexture(m)) {
        error("Couldn't create bitmap");
        freeMip(m);
        return false;
    }
    *out = m;
    return true;
}

void mipFree(Mip* mip) {
    if (!mip) return;
#if defined(RASTER_VARIANT_D3D)
    for (Mip* v = mip->nextVariant; v;) {
        Mip* next = v->nextVariant;
        if (g_drawMip == v) g_drawMip = nullptr;
        if (g_device.mipReleaseTexture) g_device.mipReleaseTexture(v);
        std::free(v); // the levels' pixels and maps are the first record's
        v = next;
    }
    if (g_drawMip == mip) g_drawMip = nullptr;
#endif
    if (g_mip == mip) g_mip = nullptr;
    if (g_device.mipReleaseTexture) g_device.mipReleaseTexture(mip);
    freeMip(mip);
}

void mipUnload(Mip* mip) {
    mipFree(mip);
}

void mipCopyBitmap(Bitmap* dest, int32_t x, int32_t y, Mip* mip, int32_t level) {
    if (!mip || level < 0 || level >= mip->levelCount) return;
#if defined(RASTER_VARIANT_GLIDE)
    if (!mip->levels[0].pixels && g_device.mipRestorePixels) g_device.mipRestorePixels(mip);
#endif
    bitmapCopy(dest, x, y, &mip->levels[level]);
}

} // extern "C"
