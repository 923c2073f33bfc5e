// Internals shared by the files of the image half.
#ifndef RASTER_IMAGE_IMAGE_LOCAL_H
#define RASTER_IMAGE_IMAGE_LOCAL_H

#include "raster/image/image.h"

#include <cstdlib>
#include <cstring>

namespace img {

// ---- library state ----
extern ImageDevice g_device;
extern Palette* g_palette;   // current palette
extern Colormap* g_colormap; // current colormap
extern Mip* g_mip;           // current mip
#if defined(RASTER_VARIANT_D3D)
extern Mip* g_drawMip; // the current mip's record for the current colormap
#endif
extern uint32_t g_fontColour;
extern uint16_t g_font565, g_font555;

// ---- messages: vexd3d prefixes "D3D: " and reports errors through _Error; vexglide
// writes the same texts to the debug output ----
void error(const char* format, ...) VX_PRINTF(1, 2);
void debug(const char* format, ...) VX_PRINTF(1, 2);

// ---- chunk ids ----
constexpr uint32_t ID_BMAP = VIFF_ID('B', 'M', 'A', 'P');
constexpr uint32_t ID_BMHD = VIFF_ID('B', 'M', 'H', 'D');
constexpr uint32_t ID_CMAP = VIFF_ID('C', 'M', 'A', 'P');
constexpr uint32_t ID_PLET = VIFF_ID('P', 'L', 'E', 'T');
constexpr uint32_t ID_DATA = VIFF_ID('D', 'A', 'T', 'A');
constexpr uint32_t ID_MIP1 = VIFF_ID('M', 'I', 'P', ' ');
constexpr uint32_t ID_MIP2 = VIFF_ID(' ', 'M', 'I', 'P');
constexpr uint32_t ID_MPHD = VIFF_ID('M', 'P', 'H', 'D');

// Largest width or height of a bitmap the half allocates or reads.
constexpr int32_t MAX_SIDE = 32767;

// ---- little-endian bytes ----
inline uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

// ---- the two record variants behind one set of accessors ----
inline bool isIndexed4(PixelType t) {
    return t <= PIXEL_CMAP4_KEY;
}
inline bool isIndexed8(PixelType t) {
    return t == PIXEL_PAL8 || t == PIXEL_PAL8_KEY;
}
inline int bytesPerPixel(PixelType t) {
    if (t >= PIXEL_565 && t <= PIXEL_4444) return 2;
    if (t == PIXEL_888 || t == PIXEL_8888) return 4;
    return 1;
}

#if defined(RASTER_VARIANT_D3D)
inline Colormap* colormapOf(const Bitmap* b) {
    return b->colormap;
}
inline Palette* paletteOf(const Bitmap* b) {
    return b->palette;
}
inline void setColormapOf(Bitmap* b, Colormap* c) {
    b->colormap = c;
}
inline void setPaletteOf(Bitmap* b, Palette* p) {
    b->palette = p;
}
inline bool isDevice(const Bitmap* b) {
    return (b->flags & BITMAP_DEVICE) != 0;
}
// The colormap entry as the one-byte index the copies write.
inline uint8_t entryByte(const Colormap* c, uint32_t n) {
    return uint8_t(c->entries[n & 15]);
}
#else
inline Colormap* colormapOf(const Bitmap* b) {
    return isIndexed4(b->pixelType) ? static_cast<Colormap*>(b->map) : nullptr;
}
inline Palette* paletteOf(const Bitmap* b) {
    return isIndexed8(b->pixelType) ? static_cast<Palette*>(b->map) : nullptr;
}
inline void setColormapOf(Bitmap* b, Colormap* c) {
    b->map = c;
}
inline void setPaletteOf(Bitmap* b, Palette* p) {
    b->map = p;
}
inline bool isDevice(const Bitmap* b) {
    return b->screen != 0;
}
inline uint8_t entryByte(const Colormap* c, uint32_t n) {
    return c->entries[n & 15];
}
#endif

// A 4-bit pixel through a colormap, the identity without one.
inline uint8_t throughColormap(const Colormap* c, uint32_t p) {
    return c ? entryByte(c, p) : uint8_t(p & 15);
}

// Rows of 8-bit indices written as 16-bit pixels through a 256-entry table; keyed, index 0
// leaves the destination pixel as it was. Every copy of a PAL8 bitmap to 16 bits comes here.
void indexRows(uint8_t* dst, int32_t ds, const uint8_t* src, int32_t ss, int32_t w, int32_t h,
               const uint16_t* table, bool keyed);

// Pixel memory of a bitmap of this stride and height (vexglide keeps a spare row and byte).
uint8_t* allocPixels(int32_t stride, int32_t height, bool clear);
// Frees the maps a bitmap owns (not its pixels or record).
void freeMaps(Bitmap* b);
// A cleared record with type, size and stride, no pixels.
void initRecord(Bitmap* b, PixelType type, int32_t width, int32_t height, int32_t stride);

// ---- colours ----
uint16_t pack565(uint32_t r, uint32_t g, uint32_t b);
uint16_t pack555(uint32_t r, uint32_t g, uint32_t b);
uint8_t expand5(uint32_t v);
void rebuildColormapWords(Colormap* c, int n);
// Nearest of count colours 0x..RRGGBB to (r, g, b), over the allowed indices of mask
// (null: all); 0 when none is allowed.
int32_t nearest(const uint32_t* colours, int count, int32_t r, int32_t g, int32_t b,
                const uint32_t* mask);
// Channel of palette entry n (shift 16 red, 8 green, 0 blue, 24 alpha); 0 when out of range.
uint8_t paletteChannel(const Palette* p, uint32_t n, int shift);

// ---- chunks ----
// Re-reads a chunk header and checks it against what the container parser gave.
bool rereadHeader(file_tag* f, uint32_t id, uint32_t word, int32_t size);
// The handler of a "PLET" chunk: reads it into the Palette* context.
bool readPLET(void* context, uint32_t id, uint32_t word, int32_t size, file_tag* f);

// ---- PCX ----
struct PcxHeader {
    uint8_t manufacturer, version, encoding, bitsPerPixel;
    int32_t xmin, ymin, xmax, ymax;
    uint8_t palette16[48];
    uint8_t planes;
    int32_t bytesPerLine;
    int32_t width, height;
    file_tag* file;
    int32_t start; // file position of the header
    // run reader
    uint8_t buffer[256];
    uint32_t bufferCount, bufferPos;
    int32_t pending;
    uint8_t repeat;
};
bool pcxFileIsPcx(file_tag* f);
bool pcxSetup(PcxHeader* h, file_tag* f);
bool pcxReadBitmap(Bitmap* b, PcxHeader* h);
// Reads the 8-bit picture at the file position into a new bitmap of this type.
bool pcxLoad(Bitmap** out, PcxHeader* h, file_tag* f, PixelType type, bool withMap,
             const char* caller);
bool pcxReadPalette(Palette* p, PcxHeader* h);
bool pcxWriteBitmap(file_tag* f, Bitmap* b, Palette* p);

// ---- TGA ----
struct TgaHeader {
    uint8_t idLength, colourMapType, imageType;
    uint16_t colourMapFirst, colourMapLength;
    uint8_t colourMapEntryBits;
    uint16_t width, height;
    uint8_t bitsPerPixel, descriptor;
    file_tag* file;
    int32_t start;
};
bool tgaFileIsTga(file_tag* f);
bool tgaSetup(TgaHeader* h, file_tag* f);
bool tgaReadBitmap(Bitmap* b, TgaHeader* h);

// ---- bitmap files ----
// Reads a "BMAP" container at the file position: into *out (allocating) or into given.
bool bmapRead(Bitmap** out, Bitmap* given, file_tag* f, const char* caller);

// ---- copies ----
// Source and destination pixels of a clipped copy.
struct CopyArea {
    int32_t x, y;   // destination position
    int32_t sx, sy; // first source column and row
    int32_t w, h;
};
// Clips a source of sw x sh at (x, y) against a destination of dw x dh; false when empty.
bool clipCopy(CopyArea* a, int32_t x, int32_t y, int32_t sw, int32_t sh, int32_t dw, int32_t dh);
// Copies between memory pixels by the table of source and destination types.
void copyMemory(uint8_t* dst, int32_t dstStride, PixelType dstType, const uint8_t* src,
                int32_t srcStride, PixelType srcType, int32_t w, int32_t h);
// Pixels of a bitmap, locking the root surface of a device bitmap: base address of the
// bitmap's (0, 0) and its stride. locked tells whether unlockPixels must follow.
bool bitmapPixels(Bitmap* b, uint8_t** pixels, int32_t* stride, bool* locked);
void unlockPixels(Bitmap* b, bool locked);
// A 16-bit pixel of either layout widened to three channel bytes, and packed back.
inline void expand16(uint32_t d, bool is565, uint32_t* c) {
    c[0] = ((is565 ? d >> 8 : d >> 7) | 7) & 0xFF;
    c[1] = (is565 ? (d >> 3) | 3 : (d >> 2) | 7) & 0xFF;
    c[2] = ((d << 3) | 7) & 0xFF;
}
inline uint16_t pack16(bool is565, uint32_t r, uint32_t g, uint32_t b) {
    return is565 ? uint16_t((r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3)
                 : uint16_t((r & 0xF8) << 7 | (g & 0xF8) << 2 | b >> 3);
}

// The blends onto a 16-bit pixel of either layout.
uint16_t blend4444(uint16_t d, uint16_t s, bool to565);
uint16_t blendGlyph(uint16_t d, uint8_t coverage, bool to565);
// vexd3d: a copy onto a device bitmap through a lock of its surface.
void deviceCopy(Bitmap* dest, int32_t x, int32_t y, Bitmap* source);
void scaleMemory(Bitmap* dest, int32_t x, int32_t y, Bitmap* source, Fixed16 xs, Fixed16 ys);
void scale8(Bitmap* dest, int32_t x, int32_t y, Bitmap* source, Fixed16 xs, Fixed16 ys,
            bool keepZero);
void fillMemory(Bitmap* b, uint32_t colour);

// ---- mips ----
void freeMip(Mip* m);
Mip* newMip(void);
// Drops the levels from count on, with their pixels.
void mipKeepLevels(Mip* m, int32_t count);

} // namespace img

#endif
