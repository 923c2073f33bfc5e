// Palettes and colormaps: records, entries, the current ones, and their "PLET" and "CMAP"
// chunks.
#include "raster/image/image_local.h"

namespace img {

// Converts, stores and selects 256-entry palettes and 16-entry colormaps. Palettes come from a PCX
// file, a bare PLET chunk or a PLET inside a BMAP or MIP1 container, and colormaps from a CMAP
// chunk. Selecting a palette keeps its pointer in g_palette and packs the chosen entries into
// g_image565 and g_image555, which the scaling code later reads for 16-bit destinations. Because
// those tables are filled only at selection, an edited palette must be selected again before its
// new colours show there. In the D3D variant each colormap entry also carries packed words that
// are rebuilt whenever it is stored.
uint16_t pack565(uint32_t r, uint32_t g, uint32_t b) {
    return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}
// Green gets five bits here rather than six, and bit 15 stays 0: (255, 128, 0) gives 0x7C00 |
// 0x0200 = 0x7E00.
uint16_t pack555(uint32_t r, uint32_t g, uint32_t b) {
    return uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}

// Call this after storing entries[n], since the packed words derive from it. n is not checked, so
// it must be 0 to 15.
void rebuildColormapWords(Colormap* c, int n) {
#if defined(RASTER_VARIANT_D3D)
    // The device palette reads an entry with red in its lowest byte.
    uint32_t v = c->entries[n];
    // For v = 0x80402010 the bytes are b0 = 0x10, b1 = 0x20, b2 = 0x40 and b3 = 0x80. They pack to
    // w565 = 0x1108, w1555 = 0x8888 and w4444 = 0x8124; b3 supplies the top bit or top four bits
    // of the last two.
    uint32_t b0 = v & 0xFF, b1 = (v >> 8) & 0xFF, b2 = (v >> 16) & 0xFF, b3 = v >> 24;
    c->w565[n] = uint16_t((b0 & 0xF8) << 8 | (b1 & 0xFC) << 3 | b2 >> 3);
    c->w1555[n] = uint16_t((b3 & 0x80) << 8 | (b0 & 0xF8) << 7 | (b1 & 0xF8) << 2 | b2 >> 3);
    c->w4444[n] = uint16_t((b3 & 0xF0) << 8 | (b0 & 0xF0) << 4 | (b1 & 0xF0) | b2 >> 4);
    c->device[n] = v;
#else
    (void)c;
    (void)n;
#endif
}

// Taking n as unsigned lets one comparison reject both ends: an index of -1 arrives as 0xFFFFFFFF
// and yields 0, as a null palette does.
uint8_t paletteChannel(const Palette* p, uint32_t n, int shift) {
    return p && n < 256 ? uint8_t(p->entries[n] >> shift) : 0;
}

// Consumes the chunk header that the caller has so far only been told about, which leaves the file
// at the chunk's data. A mismatch means the file position is not where the caller believes it is.
bool rereadHeader(file_tag* f, uint32_t id, uint32_t word, int32_t size) {
    uint32_t rid, rword;
    int32_t rsize;
    if (!viffReadChunkHeader(&rid, &rword, &rsize, f)) return false;
    return rid == id && rword == word && rsize == size;
}

bool readPLET(void* context, uint32_t id, uint32_t word, int32_t size, file_tag* f) {
    Palette* p = static_cast<Palette*>(context);
    if (!rereadHeader(f, id, word, size)) {
        debug("Passed data don't match read data in readPLET()");
        return false;
    }
    // 256 entries of four bytes each; paletteWrite produces the same size.
    if (size != 1024) {
        debug("Invalid PLET size in readPLET()");
        return false;
    }
    uint8_t bytes[1024];
    // The whole chunk goes into a local buffer first, so a short read leaves the palette
    // untouched.
    if (!libfileReadExact(f, bytes, sizeof bytes)) {
        debug("libfileReadExact() failed in readPLET()");
        return false;
    }
    for (int i = 0; i < 256; ++i) p->entries[i] = get32(bytes + 4 * i);
    return true;
}

} // namespace img

using namespace img;

namespace {

// The context of a container searched for its "PLET" chunk.
struct PletSearch {
    // Where the entries go; paletteRead points it at a local copy, not at the caller's palette.
    Palette* palette;
    // Tells a container without a PLET from one whose PLET was read, since the parse itself can
    // succeed in both cases.
    bool found;
};

bool findPLET(void* context, uint32_t id, uint32_t word, int32_t size, file_tag* f) {
    PletSearch* s = static_cast<PletSearch*>(context);
    if (!readPLET(s->palette, id, word, size, f)) return false;
    s->found = true;
    return true;
}

} // namespace

extern "C" {

// ---- palettes ----

bool paletteAlloc(Palette** out) {
    // The new palette is zeroed, so its 256 entries start as 0. On failure *out is null, and on
    // success the caller owns the memory.
    if (!out) return false;
    *out = static_cast<Palette*>(std::calloc(1, sizeof(Palette)));
    if (!*out) debug("memAlloc() failed in paletteAlloc()");
    return *out != nullptr;
}

// A null palette is accepted. g_palette is not cleared here, so select another palette before
// freeing the current one.
void paletteFree(Palette* palette) {
    std::free(palette);
}
void paletteUnload(Palette* palette) {
    std::free(palette);
}

// Tries PCX first, then looks at the chunk header. The palette changes only when the result is
// true.
bool paletteRead(Palette* palette, file_tag* f) {
    if (!palette) return false;
    // The test puts the file position back after a successful look, so the chunk code below still
    // starts at the header.
    if (pcxFileIsPcx(f)) {
        PcxHeader h;
        if (!pcxSetup(&h, f)) {
            debug("pcxSetup() failed in paletteRead()");
            return false;
        }
        if (!pcxReadPalette(palette, &h)) {
            debug("pcxReadPalette() failed in paletteRead()");
            return false;
        }
        return true;
    }
    uint32_t id, word;
    int32_t size;
    // The header is only peeked at because readPLET reads it again itself.
    if (!viffPeekChunkHeader(&id, &word, &size, f)) {
        debug("viffPeekChunkHeader() failed in paletteRead()");
        return false;
    }
    if (id == ID_PLET) {
        if (!readPLET(palette, id, word, size, f)) {
            debug("readPLET() failed in paletteRead()");
            return false;
        }
        return true;
    }
    if (id != ID_BMAP && id != ID_MIP1) {
        debug("Invalid file type in paletteRead()");
        return false;
    }
    // Read into a copy so that a failed search leaves the palette as it was.
    Palette found;
    PletSearch search = {&found, false};
    const viffParseEntry list[] = {{ID_PLET, findPLET}};
    if (!viffParseContainer(&search, list, 1, f)) {
        debug("viffParseContainer() failed in paletteRead()");
        return false;
    }
    // A container that parses without holding a PLET returns false with no message, and the
    // uninitialised copy is not used.
    if (search.found) *palette = found;
    return search.found;
}

// On success the caller owns *out. If the read fails, the allocation is released and *out is set
// to null.
bool paletteLoad(Palette** out, file_tag* f) {
    if (!out) return false;
    if (!paletteAlloc(out)) {
        debug("paletteAlloc() failed in paletteLoad()");
        return false;
    }
    if (!paletteRead(*out, f)) {
        debug("paletteRead() failed in paletteLoad()");
        paletteFree(*out);
        *out = nullptr;
        return false;
    }
    return true;
}

bool paletteWrite(file_tag* f, Palette* palette) {
    if (!palette) return false;
    uint8_t bytes[1024];
    for (int i = 0; i < 256; ++i) put32(bytes + 4 * i, palette->entries[i]);
    if (!viffWriteChunk(f, ID_PLET, 0, sizeof bytes, bytes)) {
        debug("viffWriteChunk() failed in paletteWrite()");
        return false;
    }
    return true;
}

// An index out of range or a null palette gives 0, which a real entry can also hold.
uint32_t paletteGetEntry(Palette* palette, int32_t n) {
    return palette && n >= 0 && n < 256 ? palette->entries[n] : 0;
}

// Changes the entry alone: g_image565 and g_image555 keep their old words until paletteSetCurrent
// covers this index again.
void paletteSetEntry(Palette* palette, int32_t n, uint32_t colour) {
    if (palette && n >= 0 && n < 256) palette->entries[n] = colour;
}

uint8_t paletteR(Palette* palette, int32_t n) {
    return paletteChannel(palette, uint32_t(n), 16);
}
uint8_t paletteG(Palette* palette, int32_t n) {
    return paletteChannel(palette, uint32_t(n), 8);
}
uint8_t paletteB(Palette* palette, int32_t n) {
    return paletteChannel(palette, uint32_t(n), 0);
}
uint8_t paletteA(Palette* palette, int32_t n) {
    return paletteChannel(palette, uint32_t(n), 24);
}

// A null palette returns 0, which cannot be told from a match at index 0.
int32_t paletteRGB(Palette* palette, int32_t red, int32_t green, int32_t blue) {
    return palette ? nearest(palette->entries, 256, red, green, blue, nullptr) : 0;
}

int32_t paletteSubsetRGB(Palette* palette, int32_t red, int32_t green, int32_t blue,
                         const uint32_t* mask) {
    return palette ? nearest(palette->entries, 256, red, green, blue, mask) : 0;
}

// The last argument is ignored, so the match is the same as paletteRGB's.
int32_t paletteRGBA(Palette* palette, int32_t red, int32_t green, int32_t blue, int32_t) {
    return paletteRGB(palette, red, green, blue);
}

// Keeps the pointer, not a copy, so the palette must stay alive while it is current. The range
// excludes end, and entries outside it keep their earlier packed words. Passing null clears
// g_palette but leaves the tables and the device as they were.
void paletteSetCurrent(Palette* palette, int32_t first, int32_t end) {
    g_palette = palette;
    if (!palette) return;
    if (first < 0) first = 0;
    if (end > 256) end = 256;
    for (int32_t i = first; i < end; ++i) {
        // An entry of 0x00FF8000 splits into r = 255, g = 128, b = 0 and is stored as 0xFC00 in
        // the 565 table and 0x7E00 in the 555 table.
        uint32_t c = palette->entries[i];
        uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        g_image565[i] = pack565(r, g, b);
        g_image555[i] = pack555(r, g, b);
    }
#if defined(RASTER_VARIANT_D3D)
    imageConversionFill(first, end);
#endif
    // The hook is optional and receives the clamped range, even when that range is empty.
    if (g_device.paletteChanged) g_device.paletteChanged(palette, first, end);
}

// out is indexed by entry number, not from 0: first = 16 and end = 32 fill out[16] to out[31], so
// the array needs room for end entries.
void paletteGetCurrent(uint32_t* out, int32_t first, int32_t end) {
    if (!out || !g_palette) return;
    if (first < 0) first = 0;
    if (end > 256) end = 256;
    for (int32_t i = first; i < end; ++i) out[i] = g_palette->entries[i];
}

void paletteSetCurrentFromBitmap(Bitmap* bitmap, int32_t first, int32_t end) {
    if (!bitmap || !isIndexed8(bitmap->pixelType)) {
        debug("Bitmap is not 8-bit in paletteSetCurrentFromBitmap()");
        return;
    }
    if (!paletteOf(bitmap)) {
        debug("Bitmap has no palette in paletteSetCurrentFromBitmap()");
        return;
    }
    paletteSetCurrent(paletteOf(bitmap), first, end);
}

// ---- colormaps ----

bool colormapAlloc(Colormap** out) {
    if (!out) return false;
    *out = static_cast<Colormap*>(std::calloc(1, sizeof(Colormap)));
    if (!*out) error("memAlloc() failed in colormapAlloc()");
    return *out != nullptr;
}

void colormapFree(Colormap* colormap) {
    std::free(colormap);
}
void colormapUnload(Colormap* colormap) {
    std::free(colormap);
}

// Outside the D3D variant only the low byte is kept, so 0x1FF is stored as 0xFF.
void colormapSetEntry(Colormap* colormap, int32_t n, uint32_t value) {
    if (!colormap || n < 0 || n > 15) return;
#if defined(RASTER_VARIANT_D3D)
    colormap->entries[n] = value;
    rebuildColormapWords(colormap, n);
#else
    colormap->entries[n] = uint8_t(value);
#endif
}

uint32_t colormapGetEntry(Colormap* colormap, int32_t n) {
    // The two failures differ: a null colormap gives 255, a bad index 0xFF00FF.
    if (!colormap) return 255;
    if (n < 0 || n > 15) return 0xFF00FF;
    return colormap->entries[n];
}

Colormap* colormapGetCurrent(void) {
    return g_colormap;
}

void colormapSetCurrent(Colormap* colormap) {
    g_colormap = colormap;
}

#if defined(RASTER_VARIANT_GLIDE)
void colormapSetCurrentFromBitmap(Bitmap* bitmap) {
    // A bitmap whose map is null clears the current colormap, while a null bitmap leaves it alone.
    if (bitmap) g_colormap = static_cast<Colormap*>(bitmap->map);
}
#endif

bool colormapRead(Colormap* colormap, file_tag* f) {
    if (!colormap) return false;
    uint32_t id, word;
    int32_t size;
    // Unlike paletteRead, this consumes the header at once, so after a wrong type or size the file
    // stands past it.
    if (!viffReadChunkHeader(&id, &word, &size, f)) {
        error("viffReadChunkHeader() failed in colormapRead()");
        return false;
    }
    if (id != ID_CMAP) {
        error("Invalid type in colormapRead()");
        return false;
    }
    if (size != 64) {
        error("Invalid CMAP size in colormapRead()");
        return false;
    }
    uint8_t bytes[64];
    if (!libfileReadExact(f, bytes, sizeof bytes)) {
        error("libfileReadExact() failed in colormapRead()");
        return false;
    }
    for (int n = 0; n < 16; ++n) {
#if defined(RASTER_VARIANT_D3D)
        colormap->entries[n] = get32(bytes + 4 * n);
        rebuildColormapWords(colormap, n);
#else
        // Entries take four bytes in the file in either variant, but only the first is kept here.
        colormap->entries[n] = bytes[4 * n];
#endif
    }
    return true;
}

bool colormapWrite(file_tag* f, Colormap* colormap) {
    if (!colormap) return false;
    uint8_t bytes[64];
    // Each entry is widened to 32 bits, giving the 64 bytes that colormapRead demands.
    for (int n = 0; n < 16; ++n) put32(bytes + 4 * n, colormap->entries[n]);
    if (!viffWriteChunk(f, ID_CMAP, 0, sizeof bytes, bytes)) {
        error("viffWriteChunk() failed in colormapWrite()");
        return false;
    }
    return true;
}

bool colormapLoad(Colormap** out, file_tag* f) {
    if (!out) return false;
    if (!colormapAlloc(out)) {
        error("memAlloc() failed in colormapLoad()");
        return false;
    }
    // A failed read releases the new colormap and nulls *out, so the caller has nothing to free.
    if (!colormapRead(*out, f)) {
        error("colormapRead() failed in colormapLoad()");
        colormapFree(*out);
        *out = nullptr;
        return false;
    }
    return true;
}

} // extern "C"
