// Bitmaps: allocation, instances, freeing, accessors, their colormaps and palettes, and
// the two special loaders.
#include "raster/image/image_local.h"

using namespace img;

extern "C" {

// Creates, views and releases bitmap records and copies their colour tables in and out. A bitmap
// from bitmapAlloc owns its pixels and, when asked for, a zeroed colormap or palette. A view
// filled by bitmapInstance borrows its parent's pixels and tables instead, so it must not outlive
// the parent, and bitmapInstanceFree leaves the borrowed memory alone. The table accessors copy
// values and keep no pointer of the caller's. The two loaders at the end hand the decoding to the
// picture readers and settle the pixel type.
int32_t bitmapWidth(Bitmap* bitmap) {
    return bitmap->width;
}
int32_t bitmapHeight(Bitmap* bitmap) {
    return bitmap->height;
}
PixelType bitmapPixelType(Bitmap* bitmap) {
    return bitmap->pixelType;
}

// Builds the record, then the table, then the pixels; each failure undoes the earlier steps, and
// *out stays null until the bitmap is complete. withMap has no effect on types that are neither
// 4-bit nor 8-bit indexed.
bool bitmapAlloc(Bitmap** out, PixelType type, int32_t width, int32_t height, bool withMap) {
    if (!out) return false;
    *out = nullptr;
    // Only these types have a row layout an allocation can give.
    if (type > PIXEL_1555 && type != PIXEL_4444) {
        error("pixel type not yet supported in bitmapAlloc (%d)", type);
        return false;
    }
    if (width < 1 || height < 1 || width > MAX_SIDE || height > MAX_SIDE) {
        error("Invalid size %d x %d in bitmapAlloc", width, height);
        return false;
    }
#if defined(RASTER_VARIANT_GLIDE)
    if (withMap && type == PIXEL_4444) {
        error("Invalid pixel depth for map in bitmapAlloc()");
        return false;
    }
#endif
    Bitmap* b = static_cast<Bitmap*>(std::malloc(sizeof(Bitmap)));
    if (!b) {
        error("memAlloc failed in bitmapAlloc");
        return false;
    }
    // malloc leaves the record undefined, so it is initialised before a table is attached or
    // freeMaps looks at it.
    initRecord(b, type, width, height, imageStride(type, width));
    if (withMap && isIndexed4(type)) {
        Colormap* c = static_cast<Colormap*>(std::calloc(1, sizeof(Colormap)));
        if (!c) {
            error("colormapAlloc() failed in bitmapAlloc");
            std::free(b);
            return false;
        }
        setColormapOf(b, c);
    } else if (withMap && isIndexed8(type)) {
        Palette* p = static_cast<Palette*>(std::calloc(1, sizeof(Palette)));
        if (!p) {
            error("paletteAlloc() failed in bitmapAlloc");
            std::free(b);
            return false;
        }
        setPaletteOf(b, p);
    }
    b->pixels = allocPixels(b->stride, height, false);
    if (!b->pixels) {
        error("memAlloc failed in bitmapAlloc");
        // The table is reached through the record, so it has to go first.
        freeMaps(b);
        std::free(b);
        return false;
    }
    *out = b;
    return true;
}

void bitmapFree(Bitmap* bitmap) {
    if (!bitmap) return;
    freeMaps(bitmap);
#if defined(RASTER_VARIANT_D3D)
    // The callback receives the bitmap itself, so it runs while the record still exists.
    if ((bitmap->flags & BITMAP_OWNS_DEVICE) && g_device.bitmapRelease)
        g_device.bitmapRelease(bitmap);
#endif
    std::free(bitmap->pixels);
    std::free(bitmap);
}

// The part cut off at the left or top is lost, not shifted: on a parent 100 wide, x = -10 with
// width 30 gives x0 = 0, x1 = 20 and a view 20 wide that starts at the parent's column 0.
void bitmapInstance(BitmapInstance* instance, Bitmap* parent, int32_t x, int32_t y, int32_t width,
                    int32_t height) {
    if (!instance || !parent) return;
    // The view is clipped to its parent, so it never reaches outside the parent's pixels.
    int64_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    // Summed in 64 bits so that a large x plus width cannot overflow; a negative width counts as
    // zero.
    int64_t x1 = int64_t(x) + (width > 0 ? width : 0);
    int64_t y1 = int64_t(y) + (height > 0 ? height : 0);
    if (x1 > parent->width) x1 = parent->width;
    if (y1 > parent->height) y1 = parent->height;
    // The start is clamped too: x = 120 on a parent 100 wide gives x0 = x1 = 100, an empty view at
    // the edge.
    if (x0 > parent->width) x0 = parent->width;
    if (y0 > parent->height) y0 = parent->height;
    int32_t cx = int32_t(x0), cy = int32_t(y0);
    int32_t cw = x1 > x0 ? int32_t(x1 - x0) : 0, ch = y1 > y0 ? int32_t(y1 - y0) : 0;
    // A view empty in one direction is made empty in both.
    if (!cw || !ch) cw = ch = 0;

    // Built in a local and stored at the end, so instance may even be the parent record itself.
    Bitmap v;
    std::memset(&v, 0, sizeof v);
    v.pixelType = parent->pixelType;
    v.width = cw;
    v.height = ch;
    // Rows of the view lie a whole parent row apart, so its width says nothing about where the
    // next row starts.
    v.stride = parent->stride;
    // Offsets add up, so a view of a view still knows its place in the outermost bitmap.
    v.xOffset = parent->xOffset + cx;
    v.yOffset = parent->yOffset + cy;
    if (parent->pixels)
        v.pixels = parent->pixels + ptrdiff_t(cy) * parent->stride +
                   ptrdiff_t(cx) * bytesPerPixel(parent->pixelType);
#if defined(RASTER_VARIANT_D3D)
    // Shared, not copied: setting palette entries through the view changes the parent's.
    v.colormap = parent->colormap;
    v.palette = parent->palette;
    // Just this flag is passed on, not BITMAP_OWNS_DEVICE, so freeing a view does not release its
    // parent's surface.
    if (parent->flags & BITMAP_DEVICE) {
        v.flags = BITMAP_DEVICE;
        v.deviceSurface = parent->deviceSurface;
    }
    v.originX = float(cx) + parent->originX;
    v.originY = float(cy) + parent->originY;
    // The last column and row inside the view, inclusive; both are -1 for an empty view.
    v.clip[2] = cw - 1;
    v.clip[3] = ch - 1;
#else
    v.screen = parent->screen;
    v.map = parent->map;
#endif
    *instance = v;
}

bool bitmapInstanceAlloc(BitmapInstance** out, Bitmap* parent, int32_t x, int32_t y, int32_t width,
                         int32_t height) {
    if (!out) return false;
    *out = static_cast<Bitmap*>(std::calloc(1, sizeof(Bitmap)));
    if (!*out) {
        error("memAlloc failed in bitmapInstanceAlloc");
        return false;
    }
    // With a null parent this writes nothing, and the caller gets the zeroed record from calloc.
    bitmapInstance(*out, parent, x, y, width, height);
    return true;
}

void bitmapInstanceFree(BitmapInstance* instance) {
    if (!instance) return;
#if defined(RASTER_VARIANT_D3D)
    // bitmapInstance never sets this flag, so the branch concerns records that gained it
    // elsewhere.
    if ((instance->flags & BITMAP_OWNS_DEVICE) && g_device.bitmapRelease)
        g_device.bitmapRelease(instance);
#endif
    std::free(instance);
}

// Returns the bitmap's own table, not a copy, or null once the reason is reported.
static Colormap* checkedColormap(Bitmap* bitmap, const char* caller) {
    if (!bitmap || !isIndexed4(bitmap->pixelType)) {
        error("Invalid bitmap depth in %s()", caller);
        return nullptr;
    }
    Colormap* c = colormapOf(bitmap);
    if (!c) error("No bitmap colormap in bitmapGetColormap()");
    return c;
}

bool bitmapGetColormap(Colormap* out, Bitmap* bitmap) {
    Colormap* c = checkedColormap(bitmap, "bitmapGetColormap");
    if (!c || !out) return false;
    *out = *c;
    return true;
}

// Overwrites the existing table in place; a bitmap without one is refused, not given one.
bool bitmapSetColormap(Bitmap* bitmap, Colormap* colormap) {
    Colormap* c = checkedColormap(bitmap, "bitmapSetColormap");
    if (!c || !colormap) return false;
    *c = *colormap;
    return true;
}

// Entries first to first + count - 1 at the same indices of both arrays.
static bool copyPaletteRange(uint32_t* to, const uint32_t* from, Bitmap* bitmap, int32_t first,
                             int32_t count) {
    if (!bitmap || !isIndexed8(bitmap->pixelType)) {
        debug("Invalid bitmap depth in bitmapGetPalette()");
        return false;
    }
    if (!paletteOf(bitmap)) {
        debug("No bitmap palette in bitmapGetPalette()");
        return false;
    }
    // An empty range succeeds before the pointers are looked at, but the bitmap must still be
    // 8-bit with a palette.
    if (count <= 0) return true;
    // Compared with 256 - count so that first + count cannot overflow: from entry 250, a count of
    // 6 passes and 7 is refused.
    if (first < 0 || first > 256 - count) {
        debug("Entries %d to %d out of range in bitmapGetPalette()", first, first + count - 1);
        return false;
    }
    if (!to || !from) return false;
    // Both pointers are the bases of whole tables, so the caller's array needs room for first +
    // count entries, not just count.
    std::memcpy(to + first, from + first, size_t(count) * sizeof(uint32_t));
    return true;
}

// A missing palette is passed on as null; copyPaletteRange reports it before using either pointer.
bool bitmapGetPalette(uint32_t* out, Bitmap* bitmap, int32_t first, int32_t count) {
    Palette* p = bitmap ? paletteOf(bitmap) : nullptr;
    return copyPaletteRange(out, p ? p->entries : nullptr, bitmap, first, count);
}

bool bitmapSetPalette(Bitmap* bitmap, const uint32_t* entries, int32_t first, int32_t count) {
    Palette* p = bitmap ? paletteOf(bitmap) : nullptr;
    return copyPaletteRange(p ? p->entries : nullptr, entries, bitmap, first, count);
}

bool bitmapLoad4(Bitmap** out, file_tag* f, bool transparent) {
    if (!out) return false;
    *out = nullptr;
    if (!pcxFileIsPcx(f)) {
        debug("Invalid file type in bitmapLoad4()");
        return false;
    }
#if defined(RASTER_VARIANT_D3D)
    const bool withMap = true;
#else
    const bool withMap = false;
#endif
    PcxHeader h;
    return pcxLoad(out, &h, f, transparent ? PIXEL_CMAP4_KEY : PIXEL_CMAP4, withMap, "bitmapLoad4");
}

bool bitmapLoad8a(Bitmap** out, file_tag* f) {
#if defined(RASTER_VARIANT_D3D)
    const bool transparent = true;
#else
    const bool transparent = false;
#endif
    // Whether one index counts as transparent is fixed by the variant, not chosen by the caller.
    if (!bitmapLoad(out, f, transparent)) return false;
    if (bytesPerPixel((*out)->pixelType) != 1) {
        // Coverage is one byte a pixel; a 16-bit picture cannot stand for a glyph.
        debug("Invalid pixel depth in bitmapLoad8a()");
        // What bitmapLoad returned goes back through its counterpart bitmapUnload rather than
        // bitmapFree.
        bitmapUnload(*out);
        *out = nullptr;
        return false;
    }
    (*out)->pixelType = PIXEL_GLYPH;
    return true;
}

} // extern "C"
