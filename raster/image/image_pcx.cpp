// 8-bit PCX: header, run-length rows, the 256-colour tail; reading and writing.
#include "raster/image/image_local.h"

namespace img {

// Reads and writes PCX pictures with one byte per pixel. Reading begins with pcxSetup, which fills
// a PcxHeader that also carries the file, its start offset and the run decoder's state;
// pcxReadBitmap and pcxReadPalette then work from that header and seek for themselves. Writing
// goes through PcxWriter, which gathers equal pixels into runs and buffers the output. The written
// order is header, rows, a marker byte of 12 and 768 colour bytes, which is the tail
// pcxReadPalette looks for.
bool pcxFileIsPcx(file_tag* f) {
    int32_t pos = libfileGetCurrentPosition(f);
    int8_t first;
    if (pos < 0 || !libfileReadInt8(f, &first)) {
        debug("libfileReadInt8() failed in pcxFileIsPcx()");
        return false;
    }
    libfileSeekFromStart(f, pos);
    return first == 10;
}

// Clears the header, run state included, before filling it. The start offset is remembered because
// the pixel data is later found relative to it, so a picture need not begin at offset 0.
bool pcxSetup(PcxHeader* h, file_tag* f) {
    std::memset(h, 0, sizeof *h);
    h->start = libfileGetCurrentPosition(f);
    uint8_t b[128];
    if (h->start < 0 || !libfileReadExact(f, b, sizeof b)) {
        debug("libfileReadExact() failed in pcxSetup()");
        return false;
    }
    if (b[0] != 10) {
        debug("Not a PCX file in pcxSetup()");
        return false;
    }
    h->manufacturer = b[0];
    h->version = b[1];
    h->encoding = b[2];
    h->bitsPerPixel = b[3];
    h->xmin = int16_t(get16(b + 4));
    h->ymin = int16_t(get16(b + 6));
    h->xmax = int16_t(get16(b + 8));
    h->ymax = int16_t(get16(b + 10));
    // Sixteen colours of three bytes each, used when there is no 256-colour tail.
    std::memcpy(h->palette16, b + 16, 48);
    h->planes = b[65];
    h->bytesPerLine = get16(b + 66);
    // Both bounds are inclusive: xmin = 0 and xmax = 319 make a width of 320. A maximum more than
    // one below its minimum gives a negative size, refused below.
    h->width = h->xmax - h->xmin + 1;
    h->height = h->ymax - h->ymin + 1;
    h->file = f;
    if (h->width < 1 || h->height < 1) {
        debug("Bad picture size %d x %d in pcxSetup()", h->width, h->height);
        return false;
    }
    return true;
}

namespace {

// Seeks to the data behind the 128-byte header, so pixels can be read even after the palette code
// has moved the file position. Any run left from an earlier decode is dropped.
bool runInit(PcxHeader* h) {
    h->bufferCount = h->bufferPos = 0;
    h->pending = 0;
    if (!libfileSeekFromStart(h->file, h->start + 128) ||
        !libfileReadAtMost(&h->bufferCount, h->file, h->buffer, sizeof h->buffer)) {
        debug("libfileReadAtMost() failed in pcxrunInit()");
        return false;
    }
    return true;
}

// The next byte of the file; false at its end, so a short file is refused rather than
// decoded from stale bytes.
bool runGetCh(PcxHeader* h, uint8_t* out) {
    if (h->bufferPos == h->bufferCount) {
        h->bufferPos = 0;
        if (!libfileReadAtMost(&h->bufferCount, h->file, h->buffer, sizeof h->buffer) ||
            h->bufferCount == 0) {
            // Keeps count and position equal, so another call tries to refill instead of reading
            // old bytes.
            h->bufferCount = 0;
            return false;
        }
    }
    *out = h->buffer[h->bufferPos++];
    return true;
}

// Yields one decoded pixel per call. The unfinished run lives in the header, so a run may continue
// across the end of a row.
bool runGetRLE(PcxHeader* h, uint8_t* out) {
    if (h->pending > 0) {
        --h->pending;
        *out = h->repeat;
        return true;
    }
    uint8_t b;
    if (!runGetCh(h, &b)) return false;
    // A byte below 0xC0 stands for itself. From 0xC0 up, the low six bits are a count for the byte
    // that follows: 0xC5 0x20 yields 0x20 now and leaves four pending.
    if (b < 0xC0) {
        *out = b;
        return true;
    }
    int count = b & 0x3F;
    if (!runGetCh(h, &h->repeat)) {
        debug("pcxrunGetCh() failed in pcxrunReadByte()");
        return false;
    }
    // A count of 0 still yields the value once and leaves nothing pending.
    h->pending = count > 0 ? count - 1 : 0;
    *out = h->repeat;
    return true;
}

} // namespace

// The bitmap may be larger than the picture, in which case only its top left part is written. A
// failure midway leaves the rows already decoded in place.
bool pcxReadBitmap(Bitmap* b, PcxHeader* h) {
    if (!b || !b->pixels || bytesPerPixel(b->pixelType) != 1 || b->width < h->width ||
        b->height < h->height) {
        debug("Bitmap does not fit the picture in pcxReadBitmap()");
        return false;
    }
    if (h->encoding > 1) {
        debug("Bad encoding in pcxReadBitmap()");
        return false;
    }
    if (!runInit(h)) return false;
    // Rows are bytes-per-line long; headers that give less than the width pad odd rows.
    int32_t pad = h->bytesPerLine >= h->width ? h->bytesPerLine - h->width : (h->width & 1);
    bool rle = h->encoding == 1;
    for (int32_t y = 0; y < h->height; ++y) {
        uint8_t* row = b->pixels + ptrdiff_t(y) * b->stride;
        // Padding must be decoded too, or the next row would start early. Width 319 with 320 bytes
        // per line reads one extra byte and drops it; so does width 319 with a stated length of 0.
        for (int32_t x = 0; x < h->width + pad; ++x) {
            uint8_t v;
            if (!(rle ? runGetRLE(h, &v) : runGetCh(h, &v))) {
                debug(rle ? "pcxrunGetRLE() failed in pcxReadBitmap()"
                          : "pcxrunGetCh() failed in pcxReadBitmap()");
                return false;
            }
            if (x < h->width) row[x] = v;
        }
    }
    return true;
}

// *out is set only on success and the caller then owns the bitmap. The header stays filled, so it
// can be handed to pcxReadPalette afterwards.
bool pcxLoad(Bitmap** out, PcxHeader* h, file_tag* f, PixelType type, bool withMap,
             const char* caller) {
    if (!pcxSetup(h, f)) {
        debug("pcxSetup() failed in %s()", caller);
        return false;
    }
    if (h->bitsPerPixel * h->planes != 8) {
        debug("Invalid pixel depth in %s()", caller);
        return false;
    }
    Bitmap* b;
    if (!bitmapAlloc(&b, type, h->width, h->height, withMap)) {
        debug("bitmapAlloc() failed in %s()", caller);
        return false;
    }
    if (!pcxReadBitmap(b, h)) {
        debug("pcxReadBitmap() failed in %s()", caller);
        bitmapFree(b);
        return false;
    }
    *out = b;
    return true;
}

// The palette is written only after the needed bytes have been read, so a failure leaves it
// unchanged.
bool pcxReadPalette(Palette* p, PcxHeader* h) {
    int32_t size = libfileSize(h->file);
    uint8_t marker = 0;
    // A file too short for the tail uses its header's 16 colours.
    if (size >= h->start + 128 + 769) {
        // 769 is the marker plus 256 colours of three bytes. Reading the marker leaves the file at
        // the first colour, where the read below continues.
        if (!libfileSeekFromEnd(h->file, -769) || !libfileReadExact(h->file, &marker, 1)) {
            debug("libfileReadExact() failed in pcxReadPalette()");
            return false;
        }
    }
    // In a file too short for a tail the marker is still 0, so this test fails and the header's
    // colours are used.
    if (h->version == 5 && h->bitsPerPixel == 8 && h->planes == 1 && marker == 12) {
        uint8_t rgb[768];
        if (!libfileReadExact(h->file, rgb, sizeof rgb)) {
            debug("libfileRead() failed in pcxReadPalette()");
            return false;
        }
        for (int i = 0; i < 256; ++i)
            p->entries[i] =
                uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
        return true;
    }
    for (int i = 0; i < 256; ++i) {
        // The 16 colours repeat through all 256 entries, so entry 17 equals entry 1.
        const uint8_t* c = h->palette16 + 3 * (i % 16);
        p->entries[i] = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
    }
    return true;
}

namespace {

// The writer's run encoder and its output buffer.
struct PcxWriter {
    file_tag* file;
    uint8_t buffer[256];
    uint32_t used;
    // Once set it stays set, and put ignores further bytes.
    bool failed;
    uint8_t value;
    // Length of the run not yet written, 0 to 63; value means something only while this is above
    // 0.
    int count;

    void put(uint8_t b) {
        if (failed) return;
        if (used == sizeof buffer) flush();
        buffer[used++] = b;
    }
    void flush() {
        if (used && !fileWrite(file, buffer, used)) {
            debug("Error writing file");
            failed = true;
        }
        // Reset even after a failed write, so the byte put is about to store stays inside the
        // buffer.
        used = 0;
    }
    void endRun() {
        if (count > 1) {
            put(uint8_t(0xC0 | count));
            put(value);
        } else if (count == 1) {
            // A lone value of 0xC0 or more would be read back as a count, so it is written as a
            // run of one: 0xC8 becomes 0xC1 0xC8.
            if ((value & 0xC0) == 0xC0) put(0xC1);
            put(value);
        }
        count = 0;
    }
    void add(uint8_t b) {
        if (count && b == value) {
            // The count has six bits, so 63 is the longest run. A hundred equal pixels become 0xFF
            // v and then 0xE5 v, for 63 and 37.
            if (count == 63) {
                endRun();
                value = b;
                count = 1;
            } else {
                ++count;
            }
            return;
        }
        endRun();
        value = b;
        count = 1;
    }
};

} // namespace

constexpr uint32_t kPcxDotsPerInch = 72;

// A false result can leave a partly written file behind, since the header goes out before the
// pixels.
bool pcxWriteBitmap(file_tag* f, Bitmap* b, Palette* p) {
    if (!b || !p || b->width > 0xFFFF || b->height > 0xFFFF) return false;
    // Rows are padded to an even length, as PCX readers expect.
    int32_t bytesPerLine = (b->width + 1) & ~1;
    uint8_t h[128] = {};
    h[0] = 10;
    h[1] = 5;
    h[2] = 1;
    h[3] = 8;
    // The minimum corner stays 0 from the initialiser, so the inclusive maximum is the size less
    // one.
    put16(h + 8, uint32_t(b->width - 1));
    put16(h + 10, uint32_t(b->height - 1));
    // The resolution fields hold dots per inch: with the picture's size there, editors showed
    // an export one inch square.
    put16(h + 12, kPcxDotsPerInch);
    put16(h + 14, kPcxDotsPerInch);
    h[65] = 1;
    put16(h + 66, uint32_t(bytesPerLine));
    put16(h + 68, 1);
    if (!fileWrite(f, h, sizeof h)) {
        debug("Unable to write pcx header");
        return false;
    }
    PcxWriter w = {};
    w.file = f;
    for (int32_t y = 0; y < b->height && !w.failed; ++y) {
        for (int32_t x = 0; x < b->width; ++x) w.add(uint8_t(imageReadPixel(b, x, y)));
        if (bytesPerLine > b->width) w.add(0);
        // Ending the run here keeps runs from crossing rows and leaves none pending when the
        // marker is written.
        w.endRun();
    }
    // The marker goes through put, not add, because it must not be run-encoded.
    w.put(12);
    // The colours are written straight to the file, so the buffered rows and marker have to go out
    // first.
    w.flush();
    if (w.failed) return false;
    uint8_t rgb[768];
    for (int i = 0; i < 256; ++i) {
        rgb[3 * i] = uint8_t(p->entries[i] >> 16);
        rgb[3 * i + 1] = uint8_t(p->entries[i] >> 8);
        rgb[3 * i + 2] = uint8_t(p->entries[i]);
    }
    if (!fileWrite(f, rgb, sizeof rgb)) {
        debug("fileWrite() of r failed in pcxWriteBitmap()");
        return false;
    }
    return true;
}

} // namespace img

extern "C" bool bitmapWritePcx(file_tag* f, Bitmap* bitmap, Palette* palette) {
    if (!img::pcxWriteBitmap(f, bitmap, palette)) {
        img::debug("pcxWriteBitmap() failed in bitmapWritePcx()");
        return false;
    }
    return true;
}
