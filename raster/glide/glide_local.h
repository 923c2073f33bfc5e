// Internals shared by the files of the Glide rasteriser library.
#ifndef RASTER_GLIDE_GLIDE_LOCAL_H
#define RASTER_GLIDE_GLIDE_LOCAL_H

#include "platform/glide/glide.h"
#include "raster/glide/glide.h"
#include "raster/device/device.h"
#include "raster/image/image.h"

namespace vg {

enum { MODE_COUNT = 5, MODE_STACK_SIZE = 2, POLY_MAX_VERTICES = 20 };
enum { TEXTURE_SLOTS = 1000 };

// The cached settings of the combine units and the blend function: each value names one
// setting, 0 is unknown.
enum ColourMode : uint8_t {
    CC_UNKNOWN,
    CC_CONSTANT,           // local, zero, constant, constant
    CC_ITERATED,           // local, zero, iterated, constant
    CC_CONSTANT_ADD_ALPHA, // scaleOtherAddLocalAlpha, one, iterated, constant
    CC_ITERATED_ADD_ALPHA, // scaleOtherAddLocalAlpha, one, iterated, iterated
    CC_TEXTURE_ADD_ALPHA,  // scaleOtherAddLocalAlpha, one, iterated, texture
    CC_TEXTURE_ITERATED,   // scaleOther, local, iterated, texture
    CC_TEXTURE,            // scaleOther, one, constant, texture
};
enum AlphaMode : uint8_t {
    AC_UNKNOWN,
    AC_CONSTANT_ITERATED, // scaleOther, local, iterated, constant
    AC_CONSTANT,          // local, zero, constant, constant
    AC_ITERATED,          // local, zero, iterated, constant
    AC_TEXTURE_ITERATED,  // scaleOther, local, iterated, texture
    AC_TEXTURE,           // scaleOther, one, constant, texture
};
enum BlendMode : uint8_t { BL_UNKNOWN, BL_ALPHA, BL_OPAQUE };

// Library state: one instance, main thread only (ShowFrameRate excepted). Board 0 is used
// whatever device rasterSetDevice gave; the screen window is ScreenBegin's, else the start
// block's, and it is the window subclassed.
struct Device : rdev::DeviceState {
    int32_t boardCount = 0;
    uint32_t frameBufferBytes = 0x200000;
    int32_t units = 1;

    int32_t enumPosition = 0;
    // Each copy on a word boundary: callers read the record's words in place.
    struct alignas(8) Entry {
        ScreenMode mode;
    } stack[MODE_STACK_SIZE] = {};
    int32_t depth = 0;
    bool remembered = false; // the mode to open again on activation
    ScreenMode rememberedMode = {};

    Bitmap* screens[2] = {};
    int32_t current = 0;
    Bitmap* scrap = nullptr;

    ColourMode colourMode = CC_UNKNOWN;
    AlphaMode alphaMode = AC_UNKNOWN;
    BlendMode blendMode = BL_UNKNOWN;

    int32_t screenshotCounter = 0;
};
extern Device g_glide;

// ---- modes and the window ----
const ScreenMode& modeRow(int32_t row);
bool modeUsable(const ScreenMode& mode);
OsWindow* screenWindow(void);
// The cached combine state is unknown again (after a swap, a mode change, a restart).
void resetCache(void);
void setColourMode(ColourMode mode);
void setAlphaMode(AlphaMode mode);
void setBlendMode(BlendMode mode);
// The Glide window of a mode: opened with the render defaults; false (reported) on failure.
bool openWindow(const ScreenMode& mode);
void screenShutdown(void);
void screenRestart(void);
// rasterEnd's part: everything of the screens goes.
void screenRelease(void);
bool isScreen(const Bitmap* bitmap);

// ---- frame-buffer access ----
// A write lock of the back buffer: its first pixel and stride; false when it cannot be had.
bool lockBack(uint16_t** pixels, int32_t* stride);
void unlockBack(void);
// Writes 0xAARRGGBB pixels at (x, y) of the frame buffer through the pixel pipeline, blended
// by their alpha.
void blendedWrite(int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t* pixels,
                  int32_t pitch);
// A Glide vertex at a pixel position (the snap bias added) in a packed colour.
FxVertex screenVertex(float x, float y, uint32_t argb);
// Two triangles covering x0..x1, y0..y1 of the screen in a constant colour, blending off.
void fillScreenRect(float x0, float y0, float x1, float y1, uint32_t rgb);
// The 0x00RRGGBB of a drawing colour on a bitmap (fills and lines).
uint32_t drawingRgb(Bitmap* bitmap, uint32_t colour);
void drawText(int32_t x, int32_t y, const char* text);

// ---- palette ----
void paletteDownload(Palette* palette, int32_t first, int32_t end);
// Before a textured polygon: the texture palette for a 4-bit or an 8-bit texture.
void texturePaletteFor(PixelType type);
void texturePaletteReset(void);
// The current palette downloaded whole again (a new Glide window).
void paletteRestore(void);

// ---- texture memory ----
struct TextureSlot {
    FxTexInfo* info = nullptr;
    int32_t unit = 0;
    uint32_t address = 0;
    int64_t offset = -1; // in the linear space; -1 when not resident
    uint32_t size = 0;
    FxLod largeLodCreated = 0;
    uint32_t sizeCreated = 0;
    const void* dataCreated = nullptr;
    int32_t next = -1;
};
struct TextureMemory {
    bool initialised = false;
    char name[32] = {};
    int32_t units = 1;
    uint32_t first[2] = {}, last[2] = {}, size[2] = {};
    uint32_t total = 0, chunk = 0;
    int64_t base = 0;
    int32_t lastPlaced = 0;
    int32_t dropCount = 0, fillFlag = 0, wrapCounter = 0;
    TextureSlot* slots = nullptr; // slot count + 1, slot 0 the ring's anchor
    int32_t slotCount = 0;
    int32_t used = 0;
};
extern TextureMemory g_texmem;

bool textureMemoryInit(const char* name, int32_t slots, int32_t units, uint32_t first0,
                       uint32_t last0, uint32_t first1, uint32_t last1);
void textureMemoryConfigure(int32_t units, uint32_t first0, uint32_t last0, uint32_t first1,
                            uint32_t last1);
void textureMemoryRelease(void);
void textureMemoryReset(bool resetDrop);
int32_t textureRegister(FxTexInfo* info);
FxTexInfo* textureUnregister(int32_t slot);
bool textureMakeResident(int32_t slot);
bool textureSelect(int32_t slot, bool force);
// The texture memory of the board's units, set up or configured again (Glide window opened).
bool textureMemoryForBoard(bool first);

// What the polygon pipeline reads of the selected texture.
struct Selected {
    FxAspect aspect = FxAspect::A1x1;
    FxLod largeLod = 0;
};
extern Selected g_selected;

// ---- mips' textures ----
int32_t textureCreate(Mip* mip);
void installImageDevice(void);

} // namespace vg

#endif
