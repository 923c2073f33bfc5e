// The raster API: the one road by which the game draws. Every rasteriser library
// (vexd3d, vexglide, vexsoft) exports these plain functions under their own names; the
// game binds them by name into RasterProcs and calls them through inline wrappers.
//
// Library side (RASTER_LIBRARY defined, with RASTER_VARIANT_D3D or RASTER_VARIANT_GLIDE):
// the records are complete and every entry point is an extern "C" declaration.
// Game side: the records are opaque handles, and each entry point is an inline wrapper of
// the same name and signature that calls through g_rasterProcs (raster_procs library).
#ifndef RASTER_API_RASTER_H
#define RASTER_API_RASTER_H

#include <stddef.h>
#include <stdint.h>

#include "platform/os/os.h"
#include "platform/vexcore/vexcore.h"

// 16.16 fixed point, the same type as the game's maths (a repeated identical typedef is
// allowed), so the rasterisers need nothing above them.
typedef int32_t Fixed16;

#if defined(__GNUC__)
#define RASTER_EXPORT __attribute__((visibility("default")))
#else
#define RASTER_EXPORT
#endif

// ---- pixel types: the unsigned 8-bit code of every bitmap ----
typedef uint8_t PixelType;
enum : uint8_t {
    PIXEL_CMAP4 = 0,       // 4-bit colour index through a Colormap, one byte a pixel
    PIXEL_CMAP4_KEY = 1,   // as 0, index 0 transparent
    PIXEL_PAL8 = 2,        // 8-bit palette index
    PIXEL_PAL8_KEY = 3,    // as 2, index 0 transparent
    PIXEL_565 = 4,         // 16-bit 5-6-5
    PIXEL_1555 = 5,        // 16-bit 5-5-5, bit 15 the attribute bit
    PIXEL_4444_OPAQUE = 6, // 16-bit 4-4-4-4, alpha ignored
    PIXEL_4444 = 7,        // 16-bit 4-4-4-4 with alpha in bits 12 to 15
    PIXEL_888 = 8,         // 32-bit 0x00RRGGBB
    PIXEL_8888 = 9,        // 32-bit 0xAARRGGBB
    PIXEL_GLYPH = 10,      // 8-bit coverage, drawn in the font colour
};

// ---- records that cross between game and library by value ----

// Seven 32-bit words, copied by polyVertex.
struct PolyVertex {
    Fixed16 x, y, z, u, v;
    uint32_t colour;  // a palette index below 256, else 0xAARRGGBB
    uint32_t colour2; // second colour, used when the polygon's flags ask for it
};
static_assert(sizeof(PolyVertex) == 28);

// The 249-byte display-mode record; the game reads width, height and bits per pixel by
// position, so the layout is fixed.
#pragma pack(push, 1)
struct ScreenMode {
    int32_t index;        // 0: the library's row number
    int32_t width;        // 4
    int32_t height;       // 8
    int32_t word12;       // 12: 100 in every row
    int32_t bitsPerPixel; // 16: 8 or 16
    char name[128];       // 20: zero-terminated
    uint8_t driver[9];    // 148
    int32_t bufferCount;  // 157: 2
    uint8_t zero[88];     // 161
};
#pragma pack(pop)
static_assert(sizeof(ScreenMode) == 249);
static_assert(offsetof(ScreenMode, width) == 4 && offsetof(ScreenMode, height) == 8);
static_assert(offsetof(ScreenMode, bitsPerPixel) == 16 && offsetof(ScreenMode, name) == 20);
static_assert(offsetof(ScreenMode, driver) == 148 && offsetof(ScreenMode, bufferCount) == 157);
static_assert(offsetof(ScreenMode, zero) == 161);

// Given to rasterBegin: the main window, four zero words, and the forwarder through which
// the rasteriser's window procedure passes every message on to the program.
struct RasterStartBlock {
    OsWindow* window;
    int32_t zero[4];
    OsWndProc forward;
};

// Filled by getScreenInternalLock.
struct ScreenLock {
    void* pixels;  // 0 when not locked
    int32_t pitch; // bytes per row
    int32_t pixelType;
};

// Called inside the "MIP " container after the levels; must answer true.
typedef bool (*MipExtraWriter)(file_tag* f, void* argument);

// ---- image records: complete in the libraries, opaque handles in the game ----
struct Bitmap;
struct Palette;
struct Colormap;
struct Mip;
struct SpecialBitmap;
typedef Bitmap BitmapInstance; // a Bitmap that views a rectangle of its parent

#if defined(RASTER_LIBRARY)
#if defined(RASTER_VARIANT_D3D) == defined(RASTER_VARIANT_GLIDE)
#error "a rasteriser library defines exactly one of RASTER_VARIANT_D3D and RASTER_VARIANT_GLIDE"
#endif

// Bitmap flags (Direct3D library).
enum : uint32_t {
    BITMAP_DEVICE = 2,      // pixels live in the device surface, reached by a lock
    BITMAP_OWNS_DEVICE = 4, // owns its device surface and texture
    BITMAP_FLUSHED = 8,     // set by the texture flush
};

struct Palette {
    uint32_t entries[256]; // 0xAARRGGBB
};

#if defined(RASTER_VARIANT_D3D)
struct Bitmap {
    PixelType pixelType;
    int32_t width, height;
    int32_t textureSlot;
    uint32_t textureBytes;
    float originX, originY;   // position in the root device surface
    int32_t xOffset, yOffset; // first pixel's column and row in the root bitmap
    uint32_t flags;
    int32_t stride;
    uint32_t colourKey[2];  // low, high
    int32_t clip[4];        // x0, y0, x1, y1, both corners inside
    Colormap* colormap;     // types 0 and 1
    Palette* palette;       // types 2 and 3
    uint32_t systemSurface; // set while the device half holds a system copy
    void* deviceSurface;
    void* deviceTexture;
    uint8_t* pixels; // null for a device bitmap
};

struct Colormap {
    uint32_t entries[16]; // palette indices
    uint16_t w565[16];    // derived words, the entry read with red in its lowest byte
    uint16_t w1555[16];
    uint16_t w4444[16];
    uint32_t device[16]; // copy handed to the device palette of 4-bit textures
};
#else
struct Bitmap {
    uint8_t screen; // stands for the Glide frame buffer
    int32_t xOffset, yOffset;
    PixelType pixelType;
    int32_t width, height, stride;
    void* map; // the Colormap of types 0 and 1 or the Palette of types 2 and 3
    uint8_t* pixels;
};

struct Colormap {
    uint8_t entries[16];
};
#endif

// Most levels a mip can have: log2 sizes are at most MIP_MAX_LOG2 (2048 pixels).
enum { MIP_MAX_LOG2 = 11, MIP_MAX_LEVELS = MIP_MAX_LOG2 + 1 };

struct Mip {
    int32_t log2Width, log2Height;
#if defined(RASTER_VARIANT_D3D)
    int32_t width, height;
#endif
    uint32_t flatColour; // palette index of the average colour
#if defined(RASTER_VARIANT_D3D)
    uint16_t flag0, flag1; // bits 0 and 1 of the file's flag byte
#else
    uint8_t flags;
#endif
    int32_t levelCount;
    Colormap* colormap;
    uint8_t keep; // level pixels kept in memory
#if defined(RASTER_VARIANT_D3D)
    Mip* nextVariant; // next colormap variant of the same texture
    // Device fields of the Direct3D texture cache.
    int32_t state; // 0 on the device, 4 not
    int32_t kind;  // 1 palettized, 4 alpha, 5 palettized with alpha, 8 colour key
    int32_t useCount;
    int32_t rowBytes0;
    uint32_t textureBytes;
    uint32_t deviceBytes;
    uint32_t colourKey[2];
    int32_t slot;
    void* deviceSurface;
    void* systemSurface;
    void* devicePalette;
    uint32_t textureHandle;
#else
    // Device fields of the Glide texture memory.
    int32_t textureSlot; // 0 for none
    Palette* palette;
    void* texture; // the texture's description and texels, owned by the mip
#endif
    Bitmap levels[MIP_MAX_LEVELS];
};

// A run-length form of an 8-bit bitmap prepared for one position of one device target.
// The record is followed in the same block by its stream of count signed 16-bit words.
struct SpecialBitmap {
    int32_t offset; // byte offset into the target surface
    uint8_t kind;   // 4
    int32_t pitch;  // the target surface's pitch when it was made
    int32_t count;  // words in the stream
};
#endif // RASTER_LIBRARY

// ---- the entry points, in binding order: X(result, name, (parameters), (arguments)) ----
// Results declared bool are one byte, 1 for success. Colours are palette indices below 256
// or packed 0xAARRGGBB colours where the operation says so. Channels are 0 to 255.
#define RASTER_API_ENTRIES(X)                                                                      \
    X(bool, rasterBegin, (int32_t a, int32_t b, RasterStartBlock * start), (a, b, start))          \
    X(uint32_t, rasterVersion, (void), ())                                                         \
    X(void, rasterEnd, (void), ())                                                                 \
    X(void, rasterSetDevice, (int32_t device), (device))                                           \
    X(bool, screenGetFirstMode, (ScreenMode * out), (out))                                         \
    X(bool, screenGetNextMode, (ScreenMode * out), (out))                                          \
    X(bool, screenBegin, (const ScreenMode* mode), (mode))                                         \
    X(void, screenEnd, (void), ())                                                                 \
    X(ScreenMode*, screenCurrentMode, (void), ())                                                  \
    X(void, screenReset, (void), ())                                                               \
    X(Bitmap*, screenGetBackBuffer, (void), ())                                                    \
    X(void, screenDisplay, (Bitmap * target), (target))                                            \
    X(bool, screenDisplayed, (void), ())                                                           \
    X(void, screenGotFocus, (void), ())                                                            \
    X(void, screenLostFocus, (void), ())                                                           \
    X(void, screenPalChanged, (void), ())                                                          \
    X(bool, getScreenInternalLock, (ScreenLock * lock), (lock))                                    \
    X(void, freeScreenInternalLock, (ScreenLock * lock), (lock))                                   \
    X(void, drawPixel, (Bitmap * bitmap, uint32_t colour, int32_t x, int32_t y),                   \
      (bitmap, colour, x, y))                                                                      \
    X(uint32_t, readPixel, (Bitmap * bitmap, int32_t x, int32_t y), (bitmap, x, y))                \
    X(void, readPixelRGB,                                                                          \
      (Bitmap * bitmap, int32_t x, int32_t y, uint8_t * red, uint8_t * green, uint8_t * blue),     \
      (bitmap, x, y, red, green, blue))                                                            \
    X(void, drawLine,                                                                              \
      (Bitmap * bitmap, uint32_t colour, int32_t x0, int32_t y0, int32_t x1, int32_t y1),          \
      (bitmap, colour, x0, y0, x1, y1))                                                            \
    X(void, fillRect,                                                                              \
      (Bitmap * bitmap, uint32_t colour, int32_t x, int32_t y, int32_t width, int32_t height),     \
      (bitmap, colour, x, y, width, height))                                                       \
    X(void, drawDebugText,                                                                         \
      (Bitmap * bitmap, uint32_t colour, int32_t x, int32_t y, const char* text,                   \
       bool transparent),                                                                          \
      (bitmap, colour, x, y, text, transparent))                                                   \
    X(void, aaLine,                                                                                \
      (Bitmap * bitmap, uint32_t colour, Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1),          \
      (bitmap, colour, x0, y0, x1, y1))                                                            \
    X(void, aaTriangle,                                                                            \
      (Bitmap * bitmap, uint32_t colour, Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1,           \
       Fixed16 x2, Fixed16 y2),                                                                    \
      (bitmap, colour, x0, y0, x1, y1, x2, y2))                                                    \
    X(int32_t, bitmapWidth, (Bitmap * bitmap), (bitmap))                                           \
    X(int32_t, bitmapHeight, (Bitmap * bitmap), (bitmap))                                          \
    X(PixelType, bitmapPixelType, (Bitmap * bitmap), (bitmap))                                     \
    X(bool, bitmapGetColormap, (Colormap * out, Bitmap * bitmap), (out, bitmap))                   \
    X(bool, bitmapSetColormap, (Bitmap * bitmap, Colormap * colormap), (bitmap, colormap))         \
    X(bool, bitmapGetPalette, (uint32_t * out, Bitmap * bitmap, int32_t first, int32_t count),     \
      (out, bitmap, first, count))                                                                 \
    X(bool, bitmapSetPalette,                                                                      \
      (Bitmap * bitmap, const uint32_t* entries, int32_t first, int32_t count),                    \
      (bitmap, entries, first, count))                                                             \
    X(void, bitmapCopy, (Bitmap * dest, int32_t x, int32_t y, Bitmap * source),                    \
      (dest, x, y, source))                                                                        \
    X(void, bitmapCopyCharacter,                                                                   \
      (Bitmap * dest, int32_t x, int32_t y, Bitmap * colourSource, Bitmap * glyph),                \
      (dest, x, y, colourSource, glyph))                                                           \
    X(void, bitmapScale,                                                                           \
      (Bitmap * dest, int32_t x, int32_t y, Bitmap * source, Fixed16 xScale, Fixed16 yScale),      \
      (dest, x, y, source, xScale, yScale))                                                        \
    X(void, bitmapFill, (Bitmap * bitmap, uint32_t colour), (bitmap, colour))                      \
    X(SpecialBitmap*, bitmapCreateSpecial,                                                         \
      (Bitmap * source, Bitmap * target, int32_t x, int32_t y), (source, target, x, y))            \
    X(void, bitmapFreeSpecial, (SpecialBitmap * special), (special))                               \
    X(int32_t, bitmapDrawSpecial, (Bitmap * target, SpecialBitmap * special), (target, special))   \
    X(void, bitmapFree, (Bitmap * bitmap), (bitmap))                                               \
    X(bool, bitmapAlloc,                                                                           \
      (Bitmap * *out, PixelType type, int32_t width, int32_t height, bool withMap),                \
      (out, type, width, height, withMap))                                                         \
    X(void, bitmapInstance,                                                                        \
      (BitmapInstance * instance, Bitmap * parent, int32_t x, int32_t y, int32_t width,            \
       int32_t height),                                                                            \
      (instance, parent, x, y, width, height))                                                     \
    X(void, bitmapInstanceFree, (BitmapInstance * instance), (instance))                           \
    X(bool, bitmapInstanceAlloc,                                                                   \
      (BitmapInstance * *out, Bitmap * parent, int32_t x, int32_t y, int32_t width,                \
       int32_t height),                                                                            \
      (out, parent, x, y, width, height))                                                          \
    X(bool, bitmapRead, (Bitmap * bitmap, file_tag * f), (bitmap, f))                              \
    X(bool, bitmapWrite, (file_tag * f, Bitmap * bitmap), (f, bitmap))                             \
    X(bool, bitmapWritePcx, (file_tag * f, Bitmap * bitmap, Palette * palette),                    \
      (f, bitmap, palette))                                                                        \
    X(void, bitmapUnload, (Bitmap * bitmap), (bitmap))                                             \
    X(bool, bitmapLoad, (Bitmap * *out, file_tag * f, bool transparent), (out, f, transparent))    \
    X(bool, bitmapLoad4, (Bitmap * *out, file_tag * f, bool transparent), (out, f, transparent))   \
    X(bool, bitmapLoad8a, (Bitmap * *out, file_tag * f), (out, f))                                 \
    X(void, bitmapSetFontColor, (uint32_t colour), (colour))                                       \
    X(bool, bitmapSetConversionPalette, (file_tag * f), (f))                                       \
    X(int32_t, mipWidth, (Mip * mip), (mip))                                                       \
    X(int32_t, mipHeight, (Mip * mip), (mip))                                                      \
    X(int32_t, mipLogWidth, (Mip * mip), (mip))                                                    \
    X(int32_t, mipLogHeight, (Mip * mip), (mip))                                                   \
    X(int32_t, mipLevels, (Mip * mip), (mip))                                                      \
    X(Mip*, mipGetCurrent, (void), ())                                                             \
    X(void, mipSetCurrent, (Mip * mip), (mip))                                                     \
    X(void, mipSetColor, (Mip * mip, uint32_t colour), (mip, colour))                              \
    X(void, mipCopyBitmap, (Bitmap * dest, int32_t x, int32_t y, Mip * mip, int32_t level),        \
      (dest, x, y, mip, level))                                                                    \
    X(void, mipFree, (Mip * mip), (mip))                                                           \
    X(bool, mipCreate, (Mip * *out, Bitmap * bitmap, int32_t mostLevels, bool withColormap),       \
      (out, bitmap, mostLevels, withColormap))                                                     \
    X(bool, mipCreateFromSubset,                                                                   \
      (Mip * *out, Bitmap * bitmap, int32_t mostLevels, bool withColormap, const uint32_t* mask),  \
      (out, bitmap, mostLevels, withColormap, mask))                                               \
    X(bool, mipWrite, (file_tag * f, Mip * mip, MipExtraWriter extra, void* argument),             \
      (f, mip, extra, argument))                                                                   \
    X(void, mipUnload, (Mip * mip), (mip))                                                         \
    X(bool, mipLoad, (Mip * *out, file_tag * f, bool keep), (out, f, keep))                        \
    X(void, colormapSetEntry, (Colormap * colormap, int32_t n, uint32_t value),                    \
      (colormap, n, value))                                                                        \
    X(uint32_t, colormapGetEntry, (Colormap * colormap, int32_t n), (colormap, n))                 \
    X(Colormap*, colormapGetCurrent, (void), ())                                                   \
    X(void, colormapSetCurrent, (Colormap * colormap), (colormap))                                 \
    X(void, colormapFree, (Colormap * colormap), (colormap))                                       \
    X(bool, colormapAlloc, (Colormap * *out), (out))                                               \
    X(bool, colormapRead, (Colormap * colormap, file_tag * f), (colormap, f))                      \
    X(bool, colormapWrite, (file_tag * f, Colormap * colormap), (f, colormap))                     \
    X(void, colormapUnload, (Colormap * colormap), (colormap))                                     \
    X(bool, colormapLoad, (Colormap * *out, file_tag * f), (out, f))                               \
    X(uint32_t, paletteGetEntry, (Palette * palette, int32_t n), (palette, n))                     \
    X(void, paletteSetEntry, (Palette * palette, int32_t n, uint32_t colour),                      \
      (palette, n, colour))                                                                        \
    X(uint8_t, paletteR, (Palette * palette, int32_t n), (palette, n))                             \
    X(uint8_t, paletteG, (Palette * palette, int32_t n), (palette, n))                             \
    X(uint8_t, paletteB, (Palette * palette, int32_t n), (palette, n))                             \
    X(uint8_t, paletteA, (Palette * palette, int32_t n), (palette, n))                             \
    X(int32_t, paletteRGB, (Palette * palette, int32_t red, int32_t green, int32_t blue),          \
      (palette, red, green, blue))                                                                 \
    X(int32_t, paletteSubsetRGB,                                                                   \
      (Palette * palette, int32_t red, int32_t green, int32_t blue, const uint32_t* mask),         \
      (palette, red, green, blue, mask))                                                           \
    X(int32_t, paletteRGBA,                                                                        \
      (Palette * palette, int32_t red, int32_t green, int32_t blue, int32_t alpha),                \
      (palette, red, green, blue, alpha))                                                          \
    X(void, paletteSetCurrent, (Palette * palette, int32_t first, int32_t end),                    \
      (palette, first, end))                                                                       \
    X(void, paletteGetCurrent, (uint32_t * out, int32_t first, int32_t end), (out, first, end))    \
    X(void, paletteSetCurrentFromBitmap, (Bitmap * bitmap, int32_t first, int32_t end),            \
      (bitmap, first, end))                                                                        \
    X(void, paletteFree, (Palette * palette), (palette))                                           \
    X(bool, paletteAlloc, (Palette * *out), (out))                                                 \
    X(bool, paletteRead, (Palette * palette, file_tag * f), (palette, f))                          \
    X(bool, paletteWrite, (file_tag * f, Palette * palette), (f, palette))                         \
    X(void, paletteUnload, (Palette * palette), (palette))                                         \
    X(bool, paletteLoad, (Palette * *out, file_tag * f), (out, f))                                 \
    X(uint8_t, colorR, (Bitmap * bitmap, uint32_t value), (bitmap, value))                         \
    X(uint8_t, colorG, (Bitmap * bitmap, uint32_t value), (bitmap, value))                         \
    X(uint8_t, colorB, (Bitmap * bitmap, uint32_t value), (bitmap, value))                         \
    X(uint8_t, colorA, (Bitmap * bitmap, uint32_t value), (bitmap, value))                         \
    X(uint32_t, colorRGB, (Bitmap * bitmap, int32_t red, int32_t green, int32_t blue),             \
      (bitmap, red, green, blue))                                                                  \
    X(uint32_t, colorRGBA,                                                                         \
      (Bitmap * bitmap, int32_t red, int32_t green, int32_t blue, int32_t alpha),                  \
      (bitmap, red, green, blue, alpha))                                                           \
    X(uint32_t, colorSubsetRGB,                                                                    \
      (Bitmap * bitmap, int32_t red, int32_t green, int32_t blue, const uint32_t* mask),           \
      (bitmap, red, green, blue, mask))                                                            \
    X(void, polySetColor, (uint32_t colour), (colour))                                             \
    X(void, polyBegin, (Bitmap * target, uint32_t flags), (target, flags))                         \
    X(void, polyVertex, (const PolyVertex* vertex), (vertex))                                      \
    X(void, polyEnd, (void), ())                                                                   \
    X(bool, ScreenBegin, (OsWindow * window, int32_t flag), (window, flag))                        \
    X(void, screenSetupLargestBitmap, (void), ())                                                  \
    X(bool, screenIs3dfx, (void), ())                                                              \
    X(bool, screenIsAccelerated, (void), ())                                                       \
    X(void, setFxAA, (int32_t mode), (mode))                                                       \
    X(void, setFxAAEnabled, (bool enabled), (enabled))                                             \
    X(bool, getFxAAEnabled, (void), ())                                                            \
    X(void, saveScreenshot, (void), ())                                                            \
    X(bool, screenSupportsTGA, (void), ())                                                         \
    X(bool, lockBitmap, (void), ())                                                                \
    X(void, unlockBitmap, (void), ())                                                              \
    X(void, ShowFrameRate, (bool show), (show))                                                    \
    X(void, SetDedicatedMode, (int32_t on), (on))

// Exported by the libraries but not bound by the game (colormapSetCurrentFromBitmap only by
// vexglide, fogEnable and fogDisable only by vexd3d).
#define RASTER_API_EXTRAS(X)                                                                       \
    X(uint8_t, colormapR, (Colormap * colormap, int32_t n), (colormap, n))                         \
    X(uint8_t, colormapG, (Colormap * colormap, int32_t n), (colormap, n))                         \
    X(uint8_t, colormapB, (Colormap * colormap, int32_t n), (colormap, n))                         \
    X(uint8_t, colormapA, (Colormap * colormap, int32_t n), (colormap, n))                         \
    X(int32_t, colormapRGB, (Colormap * colormap, int32_t red, int32_t green, int32_t blue),       \
      (colormap, red, green, blue))                                                                \
    X(int32_t, colormapRGBA,                                                                       \
      (Colormap * colormap, int32_t red, int32_t green, int32_t blue, int32_t alpha),              \
      (colormap, red, green, blue, alpha))                                                         \
    X(int32_t, colormapSubsetRGB,                                                                  \
      (Colormap * colormap, int32_t red, int32_t green, int32_t blue, const uint32_t* mask),       \
      (colormap, red, green, blue, mask))                                                          \
    X(bool, screenGetLargestRes, (ScreenMode * out), (out))                                        \
    X(void, colormapSetCurrentFromBitmap, (Bitmap * bitmap), (bitmap))                             \
    X(void, fogEnable, (void), ())                                                                 \
    X(void, fogDisable, (void), ())

// One function pointer per bound entry point, named as the entry point, in binding order.
// A pointer is null when its entry is optional and the library lacks it.
struct RasterProcs {
#define RASTER_PROC_MEMBER(ret, name, params, args) ret(*name) params;
    RASTER_API_ENTRIES(RASTER_PROC_MEMBER)
#undef RASTER_PROC_MEMBER
};

#define RASTER_PROC_COUNT_ONE(ret, name, params, args) +1
enum { RASTER_PROC_COUNT = 0 RASTER_API_ENTRIES(RASTER_PROC_COUNT_ONE) };
#undef RASTER_PROC_COUNT_ONE
static_assert(RASTER_PROC_COUNT == 121);
static_assert(sizeof(RasterProcs) == RASTER_PROC_COUNT * sizeof(void*));

// The bound names in binding order, for binders: the name, whether the program starts
// without it, and where its pointer sits in RasterProcs.
struct RasterProcName {
    const char* name;
    bool optional; // rasterSetDevice, bitmapSetConversionPalette, SetDedicatedMode
    size_t offset;
};
extern const RasterProcName g_rasterProcNames[RASTER_PROC_COUNT];

// The slot of entry i in a table, for binders filling it by name.
inline void** rasterProcSlot(RasterProcs* procs, int i) {
    return reinterpret_cast<void**>(reinterpret_cast<char*>(procs) + g_rasterProcNames[i].offset);
}

// Fills the entries of the device-independent image half (bitmaps, bitmap files, colours,
// colormaps, palettes, mips) with that half's own functions and leaves the others as they
// are. Defined by the image half (raster_image_d3d or raster_image_glide); for the data
// kit and tests that use images without loading a library.
extern "C" void rasterImageFillProcs(RasterProcs* procs);

#if defined(RASTER_LIBRARY)
// ---- library side: every entry point under its own undecorated name ----
extern "C" {
#define RASTER_DECLARE(ret, name, params, args) RASTER_EXPORT ret name params;
RASTER_API_ENTRIES(RASTER_DECLARE)
RASTER_API_EXTRAS(RASTER_DECLARE)
#undef RASTER_DECLARE
}
#else
// ---- game side: the table the binder fills, and wrappers that call through it ----
extern RasterProcs g_rasterProcs;

#define RASTER_WRAP(ret, name, params, args)                                                       \
    inline ret name params {                                                                       \
        return g_rasterProcs.name args;                                                            \
    }
RASTER_API_ENTRIES(RASTER_WRAP)
#undef RASTER_WRAP

// A bitmap file loaded through the bound rasteriser (Ex: a non-zero flag loads it transparent).
bool rasterBitmapLoad(Bitmap** out, file_tag* f);
bool rasterBitmapLoadEx(Bitmap** out, file_tag* f, int32_t flag);
#endif

#endif
