// ".mip" files: the "MIP " and " MIP" containers ("MPHD", "CMAP", one "BMAP" per level),
// vexglide's older unchunked layout, and mipWrite.
#include "raster/image/image_local.h"

#include <vector>

using namespace img;

namespace {

// Loads mip maps from a stream and writes them back. mipLoad peeks at the first chunk id to choose
// the container reader or, in vexglide, the older layout, then makes the device texture for
// either. In a container, the parser calls one handler per chunk and this context carries the
// growing mip between them. The header chunk must come first, because it allocates the levels that
// the colormap and bitmap chunks fill. mipWrite emits the first container form in that same order.
struct MipContext {
    Mip* mip;
    bool seenMPHD;
    bool secondForm;
    int32_t next; // the level the next "BMAP" fills
};

// The second form's type codes; -1 for the other title's types.
int32_t translateType(uint8_t code) {
    // Entries are signed so that -1 can mark a code with no equivalent here; codes of 8 and above
    // get the same answer.
    static const int8_t table[8] = {PIXEL_CMAP4, PIXEL_CMAP4_KEY, -1,        PIXEL_565,
                                    PIXEL_1555,  PIXEL_4444,      PIXEL_888, PIXEL_8888};
    return code < 8 ? table[code] : -1;
}

bool readMPHD(void* context, uint32_t id, uint32_t word, int32_t size, file_tag* f) {
    MipContext* c = static_cast<MipContext*>(context);
    const char* name = c->secondForm ? "readMPHD2" : "readMPHD";
    // The header has to be consumed here, so that the 18-byte read below starts at the chunk's
    // data.
    if (!rereadHeader(f, id, word, size)) {
        error("passed data and read data don't match in %s()", name);
        return false;
    }
    // Anything but the 18-byte header, or a second one, is damage.
    if (size != 18 || c->seenMPHD) {
        error("Invalid MPHD chunk in %s()", name);
        return false;
    }
    uint8_t b[18];
    if (!libfileReadExact(f, b, sizeof b)) {
        error("libfileReadExact() failed in %s()", name);
        return false;
    }
    int32_t type = b[0];
    if (c->secondForm && (type = translateType(b[0])) < 0) {
        debug("unsupported KMX mip type in %s()", name);
        return false;
    }
    // Packed layout: type at 0, log2 width at 1, log2 height at 5, flat colour at 9, flags at 13,
    // level count at 14. The casts to signed turn huge values negative, so the range test rejects
    // them before they reach a shift.
    const int32_t lw = int32_t(get32(b + 1)), lh = int32_t(get32(b + 5));
    const int32_t levels = int32_t(get32(b + 14));
    if (type > PIXEL_8888 || lw < 0 || lh < 0 || lw > MIP_MAX_LOG2 || lh > MIP_MAX_LOG2 ||
        levels < 1 || levels > MIP_MAX_LEVELS) {
        error("Invalid MPHD values in %s()", name);
        return false;
    }
    Mip* m = newMip();
    if (!m) {
        error("memAlloc() failed in %s()", name);
        return false;
    }
    m->log2Width = lw;
    m->log2Height = lh;
    m->flatColour = get32(b + 9);
    m->levelCount = levels;
#if defined(RASTER_VARIANT_D3D)
    m->width = 1 << lw;
    m->height = 1 << lh;
    m->flag0 = b[13] & 1;
    m->flag1 = (b[13] >> 1) & 1;
    if (!colormapAlloc(&m->colormap)) {
        error("memAlloc() failed in %s()", name);
        freeMip(m);
        return false;
    }
    // A file without a "CMAP" chunk thus ends up with a colormap whose 16 entries are all set to
    // 0.
    for (int n = 0; n < 16; ++n) colormapSetEntry(m->colormap, n, 0);
#else
    m->flags = b[13];
#endif
    for (int32_t i = 0; i < levels; ++i) {
        int32_t w = (1 << lw) >> i, h = (1 << lh) >> i;
        // A side may not shrink to nothing: log2 sizes 3 and 0 with two levels give 4 x 0 at level
        // 1, and the file is refused.
        if (w < 1 || h < 1) {
            debug("Width/Height <= 0 in %s()", name);
            freeMip(m);
            return false;
        }
        // Every type gets its stride, so the 16-bit levels mipWrite makes read back.
        Bitmap* l = &m->levels[i];
        initRecord(l, PixelType(type), w, h, imageStride(PixelType(type), w));
        l->pixels = allocPixels(l->stride, h, true);
        if (!l->pixels) {
            debug("memAlloc() failed in readMPHD()");
            freeMip(m);
            return false;
        }
    }
    // Ownership passes to the context only once the mip is complete. Failures above free it
    // themselves; later ones leave that to readContainer.
    c->mip = m;
    c->seenMPHD = true;
    return true;
}

bool readMipCMAP(void* context, uint32_t, uint32_t, int32_t, file_tag* f) {
    MipContext* c = static_cast<MipContext*>(context);
    if (!c->seenMPHD) {
        error("CMAP chunk before MPHD");
        return false;
    }
    Colormap* cm;
    if (!colormapAlloc(&cm)) {
        error("colormapAlloc() failed in readCMAP()");
        return false;
    }
    if (!colormapRead(cm, f)) {
        error("colormapRead() failed in readCMAP()");
        colormapFree(cm);
        return false;
    }
    // The old colormap is released only after the new one has been read, so a failed read leaves
    // the mip intact for its cleanup. If there are several "CMAP" chunks, the last one wins.
    colormapFree(c->mip->colormap);
    c->mip->colormap = cm;
    return true;
}

bool readMipBMAP(void* context, uint32_t, uint32_t, int32_t, file_tag* f) {
    MipContext* c = static_cast<MipContext*>(context);
    if (!c->seenMPHD) {
        error("BMAP chunk before MPHD");
        return false;
    }
    // Bitmaps fill the levels in file order, and this bound keeps a surplus one from landing
    // beyond the levels the header set up.
    if (c->next >= c->mip->levelCount) {
        error("More BMAPs than levels in MIP");
        return false;
    }
    if (!bitmapRead(&c->mip->levels[c->next], f)) {
        error("bitmapRead() failed in readBMAP");
        return false;
    }
    ++c->next;
    return true;
}

bool readContainer(Mip** out, file_tag* f, bool secondForm) {
    MipContext c = {};
    c.secondForm = secondForm;
    const viffParseEntry list[] = {
        {ID_MPHD, readMPHD}, {ID_CMAP, readMipCMAP}, {ID_BMAP, readMipBMAP}};
    // The count must match the list. On failure the mip may still be null, which freeMip accepts.
    if (!viffParseContainer(&c, list, 3, f)) {
        debug("viffParseContainer() failed in mipLoad()");
        freeMip(c.mip);
        return false;
    }
    // Without the header no handler has created a mip, so there is nothing to free.
    if (!c.seenMPHD) {
        error("Required MPHD chunk not read");
        return false;
    }
    *out = c.mip;
    return true;
}

#if defined(RASTER_VARIANT_GLIDE)
// The older layout: a byte count S, a five-word header (unused, width, height, levels,
// flat colour), three words per level (two unused, the offset of its pixels from the
// header), then 8-bit rows.
bool oldstyleMipGet(Mip** out, file_tag* f, bool keep) {
    uint32_t s;
    uint8_t head[20];
    if (!libfileReadUint32(f, &s)) {
        debug("libfileReadUint32() failed in oldstyle_mipGet()");
        return false;
    }
    // The seek back lets the data vector begin at the header, which the level offsets are counted
    // from.
    if (!libfileReadExact(f, head, sizeof head) || !libfileSeekFromCurrent(f, -20)) {
        debug("libfileReadExact() failed in oldstyle_mipGet()");
        return false;
    }
    const int32_t width = int32_t(get32(head + 4)), height = int32_t(get32(head + 8));
    const int32_t levels = int32_t(get32(head + 12));
    const int32_t lw = imageCeilLog2(width), lh = imageCeilLog2(height);
    if (width < 1 || height < 1 || lw < 0 || lh < 0 || levels < 1 || levels > MIP_MAX_LEVELS) {
        debug("MIP size/header invalid in oldstyle_mipGet()");
        return false;
    }
    int64_t p = 0;
    for (int32_t i = 0; i < levels && (width >> i) >= 1 && (height >> i) >= 1; ++i)
        p += int64_t(width >> i) * (height >> i);
    const int64_t base = p + 12 * int64_t(levels);
    // The byte count must cover header, level table and pixels, with at most 4096 bytes over. For
    // 8 x 8 with two levels, base is 64 + 16 + 24 = 104, so 124 to 4220 is accepted. This also
    // bounds the allocation below.
    if (int64_t(s) < base + 20 || int64_t(s) > base + 4116) {
        debug("MIP size/header invalid in oldstyle_mipGet()");
        return false;
    }
    std::vector<uint8_t> data(s);
    if (!libfileReadExact(f, data.data(), s)) {
        debug("libfileReadExact() failed in oldstyle_mipGet()");
        return false;
    }
    Mip* m = newMip();
    if (!m) {
        debug("memAlloc() failed in oldstyle_mip2mip()");
        return false;
    }
    m->log2Width = lw;
    m->log2Height = lh;
    m->flatColour = get32(head + 16);
    m->flags = 1;
    m->keep = keep;
    for (int32_t i = 0; i < levels; ++i) {
        // Levels have power-of-two sides while the file's rows keep the original width. A width of
        // 6 gives 8-pixel rows, of which the first 6 are filled.
        int32_t w = (1 << lw) >> i, h = (1 << lh) >> i;
        // Unlike readMPHD, this accepts too many levels and stops at the last one that has pixels.
        if (w < 1 || h < 1) break;
        Bitmap* l = &m->levels[i];
        initRecord(l, PIXEL_PAL8, w, h, imageStride(PIXEL_PAL8, w));
        l->pixels = allocPixels(l->stride, h, true);
        m->levelCount = i + 1;
        if (!l->pixels) {
            debug("oldstyle_mip2mip() failed in oldstyle_mipGet()");
            freeMip(m);
            return false;
        }
        // The level's rows must lie inside the bytes read.
        const int64_t rw = width >> i, rh = height >> i;
        // The size check guarantees 20 + 12 * levels bytes, so this table entry is always inside
        // the data. The 64-bit sum below cannot wrap.
        const int64_t offset = get32(data.data() + 20 + 12 * i + 8);
        if (offset + rw * rh > int64_t(s)) {
            debug("MIP level %d past the data in oldstyle_mipGet()", i);
            freeMip(m);
            return false;
        }
        // An original side can reach zero before its rounded one: 5 >> 3 is 0 while 8 >> 3 is 1.
        // Such a level copies nothing.
        for (int64_t y = 0; y < rh; ++y)
            std::memcpy(l->pixels + y * l->stride, data.data() + offset + y * rw, size_t(rw));
    }
    *out = m;
    return true;
}
#endif

} // namespace

extern "C" {

bool mipLoad(Mip** out, file_tag* f, bool keep) {
    if (!out) return false;
    *out = nullptr;
#if defined(RASTER_VARIANT_D3D)
    if (g_device.texturesLoaded) g_device.texturesLoaded();
#endif
    uint32_t id, word;
    int32_t size;
    // Peeking leaves the file position alone, so the chosen reader starts from the same bytes.
    if (!viffPeekChunkHeader(&id, &word, &size, f)) {
        error("viffPeekChunkHeader() failed in mipLoad()");
        return false;
    }
    Mip* m = nullptr;
    if (id == ID_MIP1 || id == ID_MIP2) {
        if (!readContainer(&m, f, id == ID_MIP2)) return false;
    } else {
#if defined(RASTER_VARIANT_D3D)
        error("File not recognized as a MIP.");
        return false;
#else
        if (!oldstyleMipGet(&m, f, keep)) {
            debug("oldstyle_mipGet() failed in mipLoad()");
            return false;
        }
#endif
    }
    // 4-bit mips keep their pixels whatever the caller asks, because in vexd3d mipSetCurrent
    // builds further textures from them when another colormap is current.
    m->keep = keep || isIndexed4(m->levels[0].pixelType);
#if defined(RASTER_VARIANT_D3D)
    // Surplus levels go before the texture is made, so the device is handed only the first level
    // when it cannot mip map.
    if (g_device.canMipMap && !g_device.canMipMap()) mipKeepLevels(m, 1);
#endif
    if (g_device.mipMakeTexture && !g_device.mipMakeTexture(m)) {
#if defined(RASTER_VARIANT_D3D)
        error("Could not Direct 3D copy of mipmap");
#else
        error("Could not make the texture of the mipmap");
#endif
        freeMip(m);
        return false;
    }
#if defined(RASTER_VARIANT_D3D)
    // The device copy stands in for the pixels of a mip loaded without the keep flag.
    if (!m->keep) {
        for (int32_t i = 0; i < m->levelCount; ++i) {
            std::free(m->levels[i].pixels);
            // The null matters: freeMip frees every level's pointer again later.
            m->levels[i].pixels = nullptr;
        }
    }
#endif
    *out = m;
    return true;
}

bool mipWrite(file_tag* f, Mip* mip, MipExtraWriter extra, void* argument) {
    // A mip without the keep flag may have lost its pixels after loading.
    if (!mip || !mip->keep) {
#if defined(RASTER_VARIANT_D3D)
        DebugPrintf("D3D: mipWrite() called on mip with no bitmaps!\n");
#else
        DebugPrintf("3DFX: mipWrite() called on mip with no bitmaps!\n");
#endif
        return false;
    }
    viffChunk chunk;
    // The first form is written even for a mip read from the second, since the type below is
    // stored untranslated.
    if (!viffStartChunk(f, &chunk, ID_MIP1, 0)) {
        error("viffStartChunk() failed in mipWrite()");
        return false;
    }
    uint8_t h[18];
    h[0] = mip->levels[0].pixelType;
    put32(h + 1, uint32_t(mip->log2Width));
    put32(h + 5, uint32_t(mip->log2Height));
    put32(h + 9, mip->flatColour);
#if defined(RASTER_VARIANT_D3D)
    // Bit 0 is flag0 and bit 1 is flag1, as readMPHD unpacks them; flag1 alone gives 2.
    h[13] = uint8_t((mip->flag1 ? 2 : 0) | (mip->flag0 ? 1 : 0));
#else
    h[13] = mip->flags;
#endif
    put32(h + 14, uint32_t(mip->levelCount));
    if (!viffWriteChunk(f, ID_MPHD, 0, sizeof h, h)) {
        error("viffWriteChunk() failed in mipWrite()");
        return false;
    }
    // The type is tested as well as the pointer, because vexd3d's readMPHD gives every mip a
    // colormap.
    if (isIndexed4(mip->levels[0].pixelType) && mip->colormap && !colormapWrite(f, mip->colormap)) {
        error("colormapWrite() failed in mipWrite()");
        return false;
    }
    for (int32_t i = 0; i < mip->levelCount; ++i) {
        if (!bitmapWrite(f, &mip->levels[i])) {
            error("bitmapWrite() failed in mipWrite()");
            return false;
        }
    }
    // The extra writer runs before the container is closed, so what it appends lies inside the
    // mip's chunk.
    if (extra && !extra(f, argument)) {
        error("Extra Function failed in mipWrite()");
        return false;
    }
    if (!viffEndChunk(f, &chunk)) {
        error("viffEndChunk() failed in mipWrite()");
        return false;
    }
    return true;
}

} // extern "C"
