// The device-independent image half of every rasteriser library: bitmaps, the bitmap
// cache and bitmap files, colours, colormaps and palettes, mips and mip files, PCX and TGA,
// copies and pixel conversion. Compiled once per record variant (RASTER_VARIANT_D3D or
// RASTER_VARIANT_GLIDE) into raster_image_d3d and raster_image_glide.
//
// The device halves (raster/d3d, raster/glide, raster/soft) include this header to
// reach the image half's state and to fill ImageDevice, the table through which the image
// half asks for device work (surface locks, textures, frame-buffer drawing).
#ifndef RASTER_IMAGE_IMAGE_H
#define RASTER_IMAGE_IMAGE_H

#if !defined(RASTER_LIBRARY)
#error "raster/image/image.h is for the rasteriser libraries; the game uses raster/api/raster.h"
#endif

#include "raster/api/raster.h"

// A locked root surface: the whole surface of a device bitmap (vexd3d: flag 2) or the
// frame buffer behind a screen bitmap (vexglide).
struct SurfaceLock {
    uint8_t* pixels;
    int32_t pitch; // bytes per row
    int32_t width, height;
};

// Device work the image half cannot do itself. Every member may be null: the image half
// then behaves as a library without a device (memory bitmaps only, mips without textures).
struct ImageDevice {
    // Locks the root surface of a device or screen bitmap; 0 on success, else the device's
    // failure code. unlockSurface follows every successful lock.
    int32_t (*lockSurface)(Bitmap* bitmap, SurfaceLock* out);
    void (*unlockSurface)(Bitmap* bitmap);
    // Writes the device's name for a failure code (vexd3d's error-name report).
    void (*reportError)(int32_t code);

    // vexd3d: releases the device surface and texture of a bitmap that owns them (flag 4),
    // its slot and memory counts; called by bitmapFree and bitmapInstanceFree.
    void (*bitmapRelease)(Bitmap* bitmap);
    // Fills a device or screen bitmap with a colour as bitmapFill was given it.
    void (*bitmapFillDevice)(Bitmap* bitmap, uint32_t colour);
    // The 8-bit transparent scrap bitmap of the current mode (bitmapScale onto the screen).
    Bitmap* (*scrapBitmap)(void);
    // vexglide: copies a memory bitmap onto a screen bitmap (the screen blit).
    void (*screenBlit)(Bitmap* dest, int32_t x, int32_t y, Bitmap* source);
    // vexglide: bitmapCopyCharacter, which always draws on the frame buffer.
    void (*copyCharacter)(Bitmap* dest, int32_t x, int32_t y, Bitmap* colourSource, Bitmap* glyph);

    // vexd3d and the software library: lockBitmap, the screen made ready for a frame.
    bool (*lockScreen)(void);
    // A palette became current; the 565 and 555 tables are already rebuilt for the range.
    void (*paletteChanged)(Palette* palette, int32_t first, int32_t end);

    // vexd3d: mipLoad has run (textures are re-created after a mode change only then).
    void (*texturesLoaded)(void);
    // vexd3d: false when the device has no mip-mapped surfaces (mips keep one level).
    bool (*canMipMap)(void);
    // Builds the device texture of a mip (or of a vexd3d colormap variant) and registers it
    // (vexd3d caps level 0 at 256 x 256 there); a failure leaves nothing to release. Called
    // by mipCreateFromSubset, mipLoad and, for variants, mipSetCurrent.
    bool (*mipMakeTexture)(Mip* mip);
    // Releases a mip's device texture, slot and memory counts (each variant too).
    void (*mipReleaseTexture)(Mip* mip);
    // vexglide: creates the texture when the mip has none and selects it; false leaves no
    // mip current.
    bool (*mipSelect)(Mip* mip);
    // vexglide: gives level 0 its pixels back from the texture memory's copy.
    void (*mipRestorePixels)(Mip* mip);
};

extern "C" {
// Installs the device table (copied); null removes it. A device half installs it before
// its first image operation (at load or in rasterBegin).
void imageSetDevice(const ImageDevice* device);

// ---- state shared with the device halves ----
// The 5-6-5 and 5-5-5 values of the current palette's entries.
extern uint16_t g_image565[256];
extern uint16_t g_image555[256];
// The current palette entry as 0x00RRGGBB for an index below 256 (0 without a current
// palette); a larger value is returned as the packed colour it is.
uint32_t imageResolveColour(uint32_t colour);
// The font colour of bitmapSetFontColor, 0xAARRGGBB.
uint32_t imageFontColour(void);
#if defined(RASTER_VARIANT_D3D)
// vexd3d: the record the polygon pipeline draws with: the current mip or its colormap
// variant for the current colormap.
Mip* imageDrawMip(void);
#endif

// ---- helpers the device halves share ----
// Bytes from one row to the next of a bitmap of this type and width; 0 for unknown types.
int32_t imageStride(PixelType type, int32_t width);
// Smallest k with 2^k >= n, for n from 0 to 2048; -1 beyond.
int32_t imageCeilLog2(int32_t n);
// readPixel and drawPixel of memory bitmaps (no clipping; the caller keeps x, y inside).
uint32_t imageReadPixel(Bitmap* bitmap, int32_t x, int32_t y);
void imageDrawPixel(Bitmap* bitmap, uint32_t colour, int32_t x, int32_t y);
// readPixelRGB of a view with reachable pixels: 16-bit pixels unpacked, the others through
// the colour accessors of the bitmap the view stands for; black outside it.
void imageReadPixelRGB(Bitmap* view, Bitmap* bitmap, int32_t x, int32_t y, uint8_t* red,
                       uint8_t* green, uint8_t* blue);
// The TGA writer: bits per pixel 15, 16, 24 or 32, run-length when asked; the colour map
// is never written. Pixels come from bitmap->pixels at its stride.
bool tgaWriteBitmap(Bitmap* bitmap, file_tag* f, bool runLength, bool colourMap,
                    int32_t bitsPerPixel);
// ---- what the device halves share around presentation ----
// The 8 x 8 debug font: 8 bytes a glyph, one a row from the top, the most significant bit
// leftmost; the printable ASCII characters are drawn, the other codes are blank cells.
const uint8_t* imageDebugGlyph(uint8_t character);

enum { FRAME_RATE_SECONDS = 10 };
// The frame-rate text: frames counted per whole second of the tick count, the last ten
// seconds kept in a ring.
struct FrameRate {
    uint32_t second;
    int32_t frames;
    int32_t ring[FRAME_RATE_SECONDS];
    int32_t position, count;
};
// Counts one presented frame; once a second has been recorded, writes "%2d(%2d)" (the
// average of the recorded seconds and the last one) into text and answers true.
bool frameRateCount(FrameRate* rate, uint32_t tickMs, char* text, size_t size);
// The next screenshot name "vess%02d.tga" after *counter (01 to 99, then 00) that no file of
// the current folder has yet; false (reported) when all hundred exist.
bool imageScreenshotName(int32_t* counter, char* name, size_t size);

// Enumeration of a display-mode table at a position kept by the library: the first call
// takes the row at the position (starting over from the end), the next ones the following
// rows until the end, which answers false and rewinds; the largest copies the widest of the
// rows left out and answers whether there was one.
bool imageModeFirst(const ScreenMode* rows, int32_t count, int32_t* position, ScreenMode* out);
bool imageModeNext(const ScreenMode* rows, int32_t count, int32_t* position, ScreenMode* out);
bool imageModeLargest(const ScreenMode* rows, int32_t count, int32_t* position, ScreenMode* out);
// The debug text in 8 x 8 cells on a 16-bit view with reachable pixels: set bits in the ink,
// clear ones black unless transparent; only the part inside the view.
void imageDebugText(Bitmap* view, uint16_t ink, int32_t x, int32_t y, const char* text,
                    bool transparent);

#if defined(RASTER_VARIANT_D3D)
// ---- what vexd3d and the software library that draws as it does share ----
enum { IMAGE_D3D_MODES = 6 };
// The six display modes: 640 x 480, 800 x 600 and 1024 x 768, each listed at 8 and at 16 bits.
ScreenMode* imageD3dModes(void);
// The 5-6-5 values textures of palette indices take: filled from the first palette made
// current (paletteSetCurrent calls imageConversionFill) or by bitmapSetConversionPalette, and
// left alone by the palettes made current afterwards.
extern uint16_t g_imageConvert565[256];
void imageConversionFill(int32_t first, int32_t end);
// A PolyVertex as a transformed and lit vertex on a target at (originX, originY): screen
// position, depth, 1/w, texture coordinates moved by one texel of the texture drawn, colour
// and specular colour (from the second colour with the polygon flag 2, else white).
struct ImageVertex {
    float x, y, z, rhw, u, v;
    uint32_t color, specular;
};
void imagePolyVertex(const PolyVertex* in, float originX, float originY, uint8_t flags,
                     ImageVertex* out);

// The stack of display modes: its top is the current row, the same row again nests without
// making anything again, and ending an entry returns to the mode below.
enum { IMAGE_MODE_STACK = 20 };
struct ModeStack {
    int32_t rows[IMAGE_MODE_STACK];
    int32_t depth;
    int32_t current; // the current row, -1 with none open
    Bitmap* scrap;   // the 8-bit transparent scratch of bitmapScale, of the mode's size
};
// What a library does for the stack (flushTextures may be null).
struct ModeStackOps {
    void (*releaseVideo)(void);
    void (*sizeWindow)(int32_t row);
    bool (*setMode)(int32_t row); // the display mode and its video objects; sets the row current
    void (*confineCursor)(void);
    void (*clearAndFlip)(void);
    void (*flushTextures)(void);
};
bool imageModeBegin(ModeStack* stack, const ModeStackOps* ops, int32_t row);
void imageModeEnd(ModeStack* stack, const ModeStackOps* ops);
#endif

#if defined(RASTER_VARIANT_GLIDE)
// vexglide's conversions for its drawing; 0 when no palette is current.
uint32_t colorTo565(Bitmap* bitmap, uint32_t value);
uint32_t colorToRGB(Bitmap* bitmap, uint32_t value);
uint8_t colorPaletteR(Bitmap* bitmap, uint32_t index);
uint8_t colorPaletteG(Bitmap* bitmap, uint32_t index);
uint8_t colorPaletteB(Bitmap* bitmap, uint32_t index);
#endif
}

#endif
