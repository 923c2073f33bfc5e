// 16-bit TGA: the reader (uncompressed and run-length) and the screenshot writer.
#include "raster/image/image_local.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace img {

bool tgaFileIsTga(file_tag* f) {
    const char* name = libfileName(f);
    if (!name) return false;
    // The base name's first '.' followed by "tga" in any case, whatever follows.
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    // Only the first dot counts: "a.tga.bak" passes and "my.pic.tga" does not. The chain of tests
    // stops at the terminator, so a short extension is not read past its end.
    const char* dot = std::strchr(name, '.');
    return dot && std::tolower(uint8_t(dot[1])) == 't' && std::tolower(uint8_t(dot[2])) == 'g' &&
           std::tolower(uint8_t(dot[3])) == 'a';
}

namespace {

// File position of the first pixel: past the header, the id and any colour map.
int64_t pixelStart(const TgaHeader* h) {
    // Widened to 64 bits because the start position is added below; tgaReadBitmap checks the sum
    // before narrowing it for the seek.
    int64_t skip = 18 + h->idLength;
    if (h->colourMapType) skip += h->colourMapLength * h->colourMapEntryBits / 8;
    return h->start + skip;
}

// The fewest bytes the pixels can take: two a pixel raw, three for each packet of at most
// 128 pixels run-length.
int64_t leastPixelBytes(const TgaHeader* h) {
    const int64_t pixels = int64_t(h->width) * h->height;
    // Rounding up counts a partly filled last packet: 128 pixels need at least 3 bytes, 129 need
    // 6.
    return h->imageType == 2 ? 2 * pixels : 3 * ((pixels + 127) / 128);
}

} // namespace

// The fields are filled in before they are judged, so on false the header may be partly or wholly
// set and must not be used. On success it keeps the file handle, which has to stay open until
// tgaReadBitmap is done.
bool tgaSetup(TgaHeader* h, file_tag* f) {
    std::memset(h, 0, sizeof *h);
    // The picture may begin anywhere in the file; later offsets are taken from this position.
    h->start = libfileGetCurrentPosition(f);
    uint8_t b[18];
    if (h->start < 0 || !libfileReadExact(f, b, sizeof b)) return false;
    h->idLength = b[0];
    h->colourMapType = b[1];
    h->imageType = b[2];
    h->colourMapFirst = get16(b + 3);
    h->colourMapLength = get16(b + 5);
    h->colourMapEntryBits = b[7];
    h->width = get16(b + 12);
    h->height = get16(b + 14);
    h->bitsPerPixel = b[16];
    h->descriptor = b[17];
    h->file = f;
    if (!((h->imageType == 2 || h->imageType == 10) &&
          (h->bitsPerPixel == 15 || h->bitsPerPixel == 16) && h->width > 0 && h->height > 0 &&
          h->width <= MAX_SIDE && h->height <= MAX_SIDE))
        return false;
    // A size the file's bytes cannot hold is refused before anything is allocated for it.
    const int32_t size = libfileSize(f);
    // A negative size counts as failure. The comparison gives only a lower bound, so the
    // run-length reader still has to check each packet.
    return size >= 0 && int64_t(size) - pixelStart(h) >= leastPixelBytes(h);
}

// The bitmap may be larger than the picture, which then fills its top left corner. Pixel values
// are copied unchanged, with no conversion between 16-bit layouts. After a failure in run-length
// data the pixels decoded so far remain.
bool tgaReadBitmap(Bitmap* b, TgaHeader* h) {
    if (!b || !b->pixels || bytesPerPixel(b->pixelType) != 2 || b->width < h->width ||
        b->height < h->height) {
        error("Bitmap does not fit the picture in tgaReadBitmap.");
        return false;
    }
    const int64_t start = pixelStart(h);
    if (start > INT32_MAX || !libfileSeekFromStart(h->file, int32_t(start))) {
        error("Couldn't seek past header in tgaReadBitmap.");
        return false;
    }
    const int32_t w = h->width, rows = h->height;
    const size_t pixels = size_t(w) * size_t(rows);
    // Without this descriptor bit the file stores the bottom row first. With 4 rows, file row 0
    // then lands on bitmap row 3. The flip uses the picture's height, not the bitmap's, so a
    // taller bitmap still holds the picture at its top.
    const bool topFirst = (h->descriptor & 0x20) != 0;
    auto rowOf = [&](int32_t fileRow) {
        return b->pixels + ptrdiff_t(topFirst ? fileRow : rows - 1 - fileRow) * b->stride;
    };
    if (h->imageType == 2) {
        // The whole block is read before any row is copied, so a short read leaves the bitmap
        // untouched.
        std::vector<uint8_t> data(pixels * 2);
        if (!libfileReadExact(h->file, data.data(), uint32_t(data.size()))) {
            error("couldn't read image data in tgaReadBitmap.");
            return false;
        }
        for (int32_t y = 0; y < rows; ++y)
            std::memcpy(rowOf(y), data.data() + size_t(y) * w * 2, size_t(w) * 2);
        return true;
    }
    // Run-length: a packet header and one pixel per repeat packet, or the literal pixels;
    // at worst three bytes a pixel, and never more than the file holds. The input is bounded
    // by what was read.
    const int64_t left =
        std::clamp(int64_t(libfileSize(h->file)) - start, int64_t(0), int64_t(pixels) * 3);
    std::vector<uint8_t> data(static_cast<size_t>(left));
    // The read may return fewer bytes than asked for, so the decoder is bounded by this count and
    // not by the vector's size.
    uint32_t got = 0;
    if (!libfileReadAtMost(&got, h->file, data.data(), uint32_t(data.size()))) {
        error("Couldn't read image data in tgaReadBitmap.");
        return false;
    }
    size_t in = 0, out = 0;
    // Each packet yields at least one pixel, so the loop must end.
    while (out < pixels) {
        if (in >= got) {
            error("Run-length data ends early in tgaReadBitmap.");
            return false;
        }
        uint8_t packet = data[in++];
        // The low seven bits hold the count less one: 0x83 is a repeat packet of 4 pixels, 0x03 a
        // literal packet of 4.
        size_t n = (packet & 0x7F) + 1u;
        bool repeat = (packet & 0x80) != 0;
        // A last packet that runs past the picture is cut to what is left, which keeps the writes
        // inside the bitmap.
        if (n > pixels - out) n = pixels - out;
        if (in + (repeat ? 2 : 2 * n) > got) {
            error("Run-length data ends early in tgaReadBitmap.");
            return false;
        }
        for (size_t i = 0; i < n; ++i, ++out) {
            const uint8_t* src = data.data() + in + (repeat ? 0 : 2 * i);
            // Position comes from the running pixel count, so a packet may cross a row end: at
            // width 10, pixel 12 goes to row 1, byte 4.
            uint8_t* dst = rowOf(int32_t(out / w)) + (out % w) * 2;
            dst[0] = src[0];
            dst[1] = src[1];
        }
        in += repeat ? 2 : 2 * n;
    }
    return true;
}

} // namespace img

using namespace img;

namespace {

// The pixel of a bitmap as 0xAARRGGBB for the writer.
uint32_t tgaColour(Bitmap* b, int32_t x, int32_t y) {
    const uint8_t* row = b->pixels + ptrdiff_t(y) * b->stride;
    switch (b->pixelType) {
    case PIXEL_565: {
        uint32_t p = get16(row + 2 * x);
        // Channels are shifted up without filling the low bits, so white 0xFFFF becomes
        // 0xFFF8FCF8.
        return 0xFF000000u | ((p >> 8) & 0xF8) << 16 | ((p >> 3) & 0xFC) << 8 | (p << 3 & 0xF8);
    }
    case PIXEL_1555: {
        uint32_t p = get16(row + 2 * x);
        // The single alpha bit becomes either 0 or 255.
        return (p & 0x8000 ? 0xFF000000u : 0) | ((p >> 7) & 0xF8) << 16 | ((p >> 2) & 0xF8) << 8 |
               (p << 3 & 0xF8);
    }
    case PIXEL_4444: {
        uint32_t p = get16(row + 2 * x);
        // Each four-bit channel lands in the upper half of its byte, so 15 becomes 0xF0.
        return ((p >> 12) & 15) << 28 | ((p >> 8) & 15) << 20 | ((p >> 4) & 15) << 12 |
               (p & 15) << 4;
    }
    case PIXEL_8888: return get32(row + 4 * x);
    case PIXEL_CMAP4:
    case PIXEL_CMAP4_KEY: {
        // One byte a pixel, as everywhere else; the colormap entry read as a colour.
        Colormap* c = colormapOf(b);
        return c ? uint32_t(c->entries[row[x] & 15]) : 0;
    }
    // The error is reported for each pixel read, and the writer carries on with opaque black.
    default: error("Unknown PIXELTYPE."); return 0xFF000000u;
    }
}

struct TgaOut {
    file_tag* file;
    std::vector<uint8_t> buffer;
    // Once set, this stays set; the writing loops test it to stop early, and it decides the
    // result.
    bool failed = false;
    void flush() {
        if (!buffer.empty() && !fileWrite(file, buffer.data(), uint32_t(buffer.size())))
            failed = true;
        buffer.clear();
    }
    void reserve(size_t n) {
        // Call this before appending, with the most bytes about to be added. It is a flush
        // threshold, not a limit: a row of 8192 pixels at 4 bytes is 32768 bytes and simply grows
        // the vector.
        if (buffer.size() + n > 16384) flush();
    }
};

void putPixel(TgaOut& o, uint32_t c, int32_t bpp) {
    uint8_t a = uint8_t(c >> 24), r = uint8_t(c >> 16), g = uint8_t(c >> 8), b = uint8_t(c);
    if (bpp >= 24) {
        o.buffer.push_back(b);
        o.buffer.push_back(g);
        o.buffer.push_back(r);
        if (bpp == 32) o.buffer.push_back(a);
        return;
    }
    // Five bits a channel, with the top bit set for any non-zero alpha. 0xFFFF8000 gives 0xFE00,
    // stored low byte first as 00 FE.
    uint32_t w = uint32_t(a > 0) << 15 | uint32_t(r >> 3) << 10 | uint32_t(g >> 3) << 5 | b >> 3;
    o.buffer.push_back(uint8_t(w));
    o.buffer.push_back(uint8_t(w >> 8));
}

} // namespace

extern "C" bool tgaWriteBitmap(Bitmap* bitmap, file_tag* f, bool runLength, bool colourMap,
                               int32_t bpp) {
    if ((bpp != 15 && bpp != 16 && bpp != 24 && bpp != 32) || !bitmap || !f || !bitmap->pixels ||
        bitmap->width > 0xFFFF || bitmap->height > 0xFFFF)
        return false;
    uint8_t h[18] = {};
    h[2] = runLength ? 10 : 2;
    put16(h + 12, uint32_t(bitmap->width));
    put16(h + 14, uint32_t(bitmap->height));
    h[16] = uint8_t(bpp);
    // Bit 0x20 declares the top row first, which is the order the loops below write and the bit
    // tgaReadBitmap tests. The low bits give the alpha bits per pixel.
    h[17] = bpp == 15 ? 0x21 : bpp == 32 ? 0x28 : 0x20;
    if (colourMap && !colormapOf(bitmap))
        error("Warning: no color map found in source TBF, skipping color map data.");
    TgaOut o;
    o.file = f;
    // The header shares the pixel buffer and goes out with the first flush.
    o.buffer.assign(h, h + sizeof h);
    const int32_t w = bitmap->width, rows = bitmap->height;
    const int bytes = bpp >= 24 ? bpp / 8 : 2;
    if (!runLength) {
        for (int32_t y = 0; y < rows && !o.failed; ++y) {
            o.reserve(size_t(w) * bytes);
            for (int32_t x = 0; x < w; ++x) putPixel(o, tgaColour(bitmap, x, y), bpp);
        }
    } else {
        const size_t total = size_t(w) * size_t(rows);
        // Pixels are numbered across the whole picture, so packets may run over row ends, as the
        // reader allows.
        auto at = [&](size_t i) { return tgaColour(bitmap, int32_t(i % w), int32_t(i / w)); };
        size_t i = 0;
        while (i < total && !o.failed) {
            // Room for the longest packet, 513 bytes at 32 bits.
            o.reserve(1 + 128 * size_t(bytes));
            uint32_t c = at(i);
            size_t n = 1;
            if (i + 1 < total && at(i + 1) == c) {
                while (n < 128 && i + n < total && at(i + n) == c) ++n;
                // A run of 5 is written as 0x84 and one pixel.
                o.buffer.push_back(uint8_t(0x80 | (n - 1)));
                putPixel(o, c, bpp);
            } else {
                // A literal packet ends before the first pixel equal to its predecessor.
                while (n < 128 && i + n < total && at(i + n) != at(i + n - 1)) ++n;
                // For A B C C C the scan stops at the second C: the literal packet holds A B C
                // with header 2, and the remaining two C form a repeat packet.
                o.buffer.push_back(uint8_t(n - 1));
                for (size_t k = 0; k < n; ++k) putPixel(o, at(i + k), bpp);
            }
            i += n;
        }
    }
    // The last partial buffer goes out here, so failure can only be judged afterwards.
    o.flush();
    return !o.failed;
}
