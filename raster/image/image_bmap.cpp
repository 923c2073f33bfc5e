// "BMAP" bitmap containers: "BMHD", "CMAP", "PLET" and "DATA"; bitmapRead and bitmapWrite.
#include "raster/image/image_local.h"

#include <vector>

using namespace img;

namespace {

// Reads and writes bitmaps as containers of chunks. bmapRead recognises the container, then
// viffParseContainer passes each listed chunk to its callback, and the callbacks work together
// through one BmapContext. readBMHD records the layout and, when loading, allocates the bitmap, so
// the colour table and pixel chunks are refused before it. The same callbacks fill either a new
// bitmap or one the caller already has, told apart by allocating. bitmapWrite emits header, table
// and pixels in the order the readers need, and bitmapRead takes PCX files as well.
struct BmapContext {
    PixelType type;
    // As stated by the file; a bitmap supplied by the caller may differ.
    int32_t width, height, rowBytes;
    uint8_t compression;
    bool seenBMHD;
    // True when the bitmap is made during this read, in which case bmapRead frees it on failure.
    bool allocating;
    Bitmap* bitmap;
};

// Row bytes written into "BMHD".
int32_t rowBytesOf(const Bitmap* b) {
    // Indexed 4-bit pixels take a byte each in memory but half a byte in the file: width 10 gives
    // 5, rounded up to 8. readDATA does not compare this value for such types.
    if (isIndexed4(b->pixelType)) return (b->width / 2 + 3) & ~3;
#if defined(RASTER_VARIANT_D3D)
    return b->stride;
#else
    // Bits per pixel, indexed by pixel type. A 16-bit row of 5 pixels is 10 bytes, rounded up to
    // 12.
    static const int bits[] = {4, 4, 8, 8, 16, 16, 16, 16, 32, 32, 8};
    int bpp = b->pixelType <= PIXEL_GLYPH ? bits[b->pixelType] : 8;
    return (b->width * bpp / 8 + 3) & ~3;
#endif
}

bool readBMHD(void* context, uint32_t id, uint32_t word, int32_t size, file_tag* f) {
    BmapContext* c = static_cast<BmapContext*>(context);
    if (!rereadHeader(f, id, word, size)) {
        error("passed data and read data don't match in readBMHD()");
        return false;
    }
    // One type byte, three 32-bit values and one compression byte: 1 + 12 + 1.
    if (size != 14) {
        error("Invalid BMHD size in readBMHD()");
        return false;
    }
    if (c->seenBMHD) {
        error("Second BMHD chunk in readBMHD()");
        return false;
    }
    // Decoded from raw bytes because the 32-bit values sit at odd offsets (1, 5 and 9), which a
    // plain struct would pad.
    uint8_t b[14];
    if (!libfileReadExact(f, b, sizeof b)) {
        error("libfileReadExact() failed in readBMHD()");
        return false;
    }
    c->type = b[0];
    c->width = int32_t(get32(b + 1));
    c->height = int32_t(get32(b + 5));
    c->rowBytes = int32_t(get32(b + 9));
    c->compression = b[13];
    // Checked before anything is allocated from them. Values with the top bit set turn negative in
    // the conversion and fail the lower bounds.
    if (c->type > PIXEL_GLYPH || c->width < 1 || c->height < 1 || c->width > MAX_SIDE ||
        c->height > MAX_SIDE || c->rowBytes < 0) {
        error("Invalid BMHD values in readBMHD()");
        return false;
    }
    c->seenBMHD = true;
    // No table is requested here; a table chunk later in the container brings one.
    if (c->allocating && !bitmapAlloc(&c->bitmap, c->type, c->width, c->height, false)) {
        error("bitmapAlloc() failed in readBMHD()");
        return false;
    }
    return true;
}

bool readCMAP(void* context, uint32_t, uint32_t, int32_t, file_tag* f) {
    BmapContext* c = static_cast<BmapContext*>(context);
    if (!c->seenBMHD) {
        error("CMAP chunk before BMHD");
        return false;
    }
    // Both types are checked, since the file may describe another type than the caller's bitmap
    // has.
    if (!isIndexed4(c->type) || !c->bitmap || !isIndexed4(c->bitmap->pixelType)) {
        error("CMAP chunk in non-4-bit bitmap");
        return false;
    }
    // An existing table is read into directly; otherwise a new one is made and attached only once
    // it has been read.
    Colormap* own = colormapOf(c->bitmap);
    Colormap* read = own;
    if (!read && !colormapAlloc(&read)) {
        error("colormapAlloc() failed in readCMAP()");
        return false;
    }
    if (!colormapRead(read, f)) {
        error("colormapRead() failed in readCMAP()");
        // Just a table made here is freed; the bitmap's own stays with it.
        if (!own) colormapFree(read);
        return false;
    }
    // From here a new table belongs to the bitmap; with an existing one this stores the same
    // pointer again.
    setColormapOf(c->bitmap, read);
    return true;
}

#if defined(RASTER_VARIANT_GLIDE)
bool readBitmapPLET(void* context, uint32_t id, uint32_t word, int32_t size, file_tag* f) {
    BmapContext* c = static_cast<BmapContext*>(context);
    // 256 entries of 4 bytes.
    if (size != 1024) {
        error("PLET chunk incorrect size");
        return false;
    }
    if (!c->seenBMHD) {
        error("PLET chunk before BMHD");
        return false;
    }
    if (!isIndexed8(c->type) || !c->bitmap || !isIndexed8(c->bitmap->pixelType)) {
        error("PLET chunk in non-8-bit bitmap");
        return false;
    }
    Palette* own = paletteOf(c->bitmap);
    // Unlike readCMAP, which attaches a new table to a caller's bitmap too, this leaves such a
    // bitmap without a palette and reports success so that the read goes on.
    if (!own && !c->allocating) return true; // no palette to read into
    Palette* read = own;
    if (!read && !paletteAlloc(&read)) {
        error("paletteAlloc() failed in readPLET()");
        return false;
    }
    if (!readPLET(read, id, word, size, f)) {
        error("paletteRead() failed in readPLET()");
        if (!own) paletteFree(read);
        return false;
    }
    setPaletteOf(c->bitmap, read);
    return true;
}
#endif

bool readDATA(void* context, uint32_t id, uint32_t word, int32_t size, file_tag* f) {
    BmapContext* c = static_cast<BmapContext*>(context);
    if (!rereadHeader(f, id, word, size)) {
        error("passed header and read data don't match in readDATA()");
        return false;
    }
    if (!c->seenBMHD) {
        error("DATA chunk before BMHD");
        return false;
    }
    Bitmap* b = c->bitmap;
    // The pixels can be null even when the bitmap is not, as with a view of a parent that has
    // none.
    if (!b || !b->pixels) {
        error("Missing bitmap in readDATA()");
        return false;
    }
    if (c->compression != 0) {
        error("Invalid compression type");
        return false;
    }
    // In 64 bits, so the product is exact before it is compared with the chunk size.
    const int64_t stored = int64_t(b->stride) * b->height;
    if (isIndexed4(c->type)) {
        // Two pixels a byte, the left one in the high nibble, into one byte each.
        if (bytesPerPixel(b->pixelType) != 1 || size != stored / 2) {
            error("Size and bitmap size don't match in readDATA()");
            return false;
        }
        // The size is known to be half the bitmap's memory here, so the loop below stays inside
        // the pixels.
        std::vector<uint8_t> data(static_cast<size_t>(size));
        if (!libfileReadExact(f, data.data(), uint32_t(size))) {
            error("libfileReadUint8() failed in readDATA()");
            return false;
        }
        // The byte 0x3A becomes the pixels 3 and 10. The loop runs over the block as a whole, row
        // padding included, because the size counts strides and not widths.
        for (int32_t i = 0; i < size; ++i) {
            b->pixels[2 * i] = data[i] >> 4;
            b->pixels[2 * i + 1] = data[i] & 15;
        }
        return true;
    }
    // First the chunk must agree with its own header, then below with the memory it goes into.
    if (int64_t(size) != int64_t(c->rowBytes) * c->height) {
        error("Size and bitmap size don't match in readDATA()");
        return false;
    }
    // With equal strides and equal totals the heights agree as well, so the row loop reads exactly
    // the chunk.
    if (size != stored || c->rowBytes != b->stride) {
        error("Size and alloc'd size don't match in readData");
        return false;
    }
    for (int32_t y = 0; y < b->height; ++y) {
        if (!libfileReadExact(f, b->pixels + ptrdiff_t(y) * b->stride, uint32_t(b->stride))) {
            error("libfileReadExact() failed in readDATA()");
            return false;
        }
    }
    return true;
}

} // namespace

namespace img {

// With out set, a new bitmap is made and handed over on success; with out null, the pixels go into
// given, which stays the caller's whatever happens.
bool bmapRead(Bitmap** out, Bitmap* given, file_tag* f, const char* caller) {
    uint32_t id, word;
    int32_t size;
    // The header is peeked at because viffParseContainer is handed the same file afterwards to
    // parse the container.
    if (!viffPeekChunkHeader(&id, &word, &size, f)) {
        debug("viffPeekChunkHeader() failed in %s()", caller);
        return false;
    }
    if (id != ID_BMAP) {
        debug("Invalid file type in %s()", caller);
        return false;
    }
    BmapContext c = {};
    c.allocating = out != nullptr;
    c.bitmap = given;
    const viffParseEntry list[] = {
        {ID_BMHD, readBMHD},
        {ID_CMAP, readCMAP},
#if defined(RASTER_VARIANT_GLIDE)
        {ID_PLET, readBitmapPLET},
#endif
        {ID_DATA, readDATA},
    };
    bool ok = viffParseContainer(&c, list, int(sizeof list / sizeof list[0]), f);
    if (!ok) debug("viffParseContainer() failed in %s()", caller);
    // A container without this chunk could parse without error and leave no bitmap to return.
    if (ok && !c.seenBMHD) {
        debug("No required BMHD chunk in file in %s()", caller);
        ok = false;
    }
    // On failure *out is not written. bitmapFree accepts null, so failing before the header chunk
    // needs no special case.
    if (c.allocating) {
        if (ok)
            *out = c.bitmap;
        else
            bitmapFree(c.bitmap);
    }
    return ok;
}

} // namespace img

extern "C" {

// Fills a bitmap the caller already has, from a PCX file or, failing that test, from a container.
bool bitmapRead(Bitmap* bitmap, file_tag* f) {
    if (!bitmap) return false;
    if (pcxFileIsPcx(f)) {
        PcxHeader h;
        if (!pcxSetup(&h, f)) {
            debug("pcxSetup() failed in bitmapRead()");
            return false;
        }
        if (!pcxReadBitmap(bitmap, &h)) {
            debug("pcxReadBitmap() failed in bitmapRead()");
            return false;
        }
        return true;
    }
    return bmapRead(nullptr, bitmap, f, "bitmapRead");
}

bool bitmapWrite(file_tag* f, Bitmap* bitmap) {
    // A bitmap without pixels in memory cannot be written.
    if (!bitmap || !bitmap->pixels) return false;
    viffChunk chunk;
    if (!viffStartChunk(f, &chunk, ID_BMAP, 0)) {
        debug("viffStartChunk() failed in bitmapWrite()");
        return false;
    }
    // The same layout readBMHD decodes; the last byte, 0, is the one compression value readDATA
    // accepts.
    uint8_t h[14];
    h[0] = bitmap->pixelType;
    put32(h + 1, uint32_t(bitmap->width));
    put32(h + 5, uint32_t(bitmap->height));
    put32(h + 9, uint32_t(rowBytesOf(bitmap)));
    h[13] = 0;
    if (!viffWriteChunk(f, ID_BMHD, 0, sizeof h, h)) {
        debug("viffWriteChunk() failed in bitmapWrite()");
        return false;
    }
    // Whole rows at the stride, padding included, which is the size readDATA expects back.
    const size_t stored = size_t(bitmap->stride) * size_t(bitmap->height);
    if (!isIndexed4(bitmap->pixelType)) {
#if defined(RASTER_VARIANT_D3D)
        Palette* p = bitmap->palette;
#else
        // This variant keeps either kind of table behind one pointer; the 4-bit types are ruled
        // out above, so it is read as a palette.
        Palette* p = static_cast<Palette*>(bitmap->map);
#endif
        // A bitmap without a table is written without that chunk.
        if (p && !paletteWrite(f, p)) {
            debug("paletteWrite() failed in bitmapWrite()");
            return false;
        }
        if (!viffWriteChunk(f, ID_DATA, 0, int32_t(stored), bitmap->pixels)) {
            debug("viffWriteChunk() failed in bitmapWrite()");
            return false;
        }
    } else {
        Colormap* c = colormapOf(bitmap);
        if (c && !colormapWrite(f, c)) {
            debug("colormapWrite() failed in bitmapWrite()");
            return false;
        }
        // The reverse of the unpacking in readDATA: pixels 3 and 10 become 0x3A. Masking with 15
        // keeps a larger value from spilling into its neighbour.
        std::vector<uint8_t> packed(stored / 2);
        for (size_t i = 0; i < packed.size(); ++i)
            packed[i] =
                uint8_t((bitmap->pixels[2 * i] & 15) << 4 | (bitmap->pixels[2 * i + 1] & 15));
        if (!viffWriteChunk(f, ID_DATA, 0, int32_t(packed.size()), packed.data())) {
            debug("viffWriteChunk() failed in bitmapWrite()");
            return false;
        }
    }
    // Closes the outer chunk, so it has to come after the inner ones are written.
    if (!viffEndChunk(f, &chunk)) {
        debug("viffEndChunk() failed in bitmapWrite()");
        return false;
    }
    return true;
}

} // extern "C"
