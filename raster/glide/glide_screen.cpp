// The five display modes and their limits, the two-entry mode stack, the Glide window opened
// per mode and closed while the game is inactive, the two screen bitmaps that stand for the
// back buffer, presentation with the frame-rate text, and the frame-buffer lock.
#include "raster/glide/glide_local.h"

#include <cstdio>
#include <cstring>

namespace vg {

namespace {

// Keeps a stack of display modes in step with one Glide window. screenBegin opens a window when
// the size changes and pushes the mode; screenEnd pops it and brings back the one below. Both
// re-type the screen bitmaps through setScreens, and screenGetBackBuffer hands out the current one
// until screenDisplay swaps. Depth, bitmaps, scrap and the remembered mode live in g_glide. After
// a window opens, texture memory must be configured again and the cached drawing modes forgotten,
// in that order here.
ScreenMode s_modes[MODE_COUNT];

// The constructor fills s_modes during static initialisation, so static initialisers in other
// sources cannot count on the rows being there.
struct ModeTable {
    ModeTable() {
        const int32_t rows[MODE_COUNT][3] = {
            {640, 480, 8}, {800, 600, 8}, {800, 600, 16}, {1024, 768, 8}, {1024, 768, 16}};
        for (int32_t i = 0; i < MODE_COUNT; ++i) {
            ScreenMode& m = s_modes[i];
            std::memset(&m, 0, sizeof m);
            m.index = 0;
            m.width = rows[i][0];
            m.height = rows[i][1];
            m.word12 = 100;
            m.bitsPerPixel = rows[i][2];
            std::snprintf(m.name, sizeof m.name, "3Dfx Glide");
            m.driver[0] = 35; // record bytes 148, 152 and 153
            m.driver[4] = 4;
            m.driver[5] = 1;
            m.bufferCount = 2;
        }
    }
} s_modeTable;

const ScreenMode* top() {
    const Device& d = g_glide;
    return d.depth ? &d.stack[d.depth - 1].mode : nullptr;
}

// The screen window's outer size for a mode, kept as its size limits, then its client area.
void sizeWindow(const ScreenMode& m) {
    Device& d = g_glide;
    rdev::windowSizeFor(m);
    DebugPrintf("3DFX: window size %d, %d\n", d.windowWidth, d.windowHeight);
    OsWindow* w = screenWindow();
    if (w && osIsWindow(w)) osSetClientSize(w, m.width, m.height);
}

void confineCursor() {
    OsWindow* w = screenWindow();
    OsRect r;
    if (w && osIsWindow(w) && osGetWindowRect(w, &r)) osClipCursor(&r);
}

// Leaves the mode stack and texture table alone; callers deal with those themselves.
void closeWindow() {
    fxWinClose();
    DebugPrintf("called grSstWinClose()\n");
}

// Colour depth plays no part, so the 8-bit and 16-bit modes of one size share a window. Any width
// other than 640 and 1024 gives 800 x 600.
FxResolution resolutionOf(int32_t width) {
    if (width == 640) return FxResolution::R640x480;
    if (width == 1024) return FxResolution::R1024x768;
    return FxResolution::R800x600;
}

// Each unit starts by passing on its own texture. textureSelect later changes unit 0 to pass on
// unit 1's output when a texture lies there.
void renderDefaults() {
    const Device& d = g_glide;
    for (int32_t unit = 0; unit < d.units; ++unit) {
        fxTexFilterMode(unit, FxFilter::Bilinear, FxFilter::Bilinear);
        fxTexMipMapMode(unit, FxMipMapMode::Nearest, false);
        fxTexCombine(unit, FxFunc::Local, FxFactor::Zero, FxFunc::Local, FxFactor::Zero, false,
                     false);
        fxTexClampMode(unit, FxClamp::Wrap, FxClamp::Wrap);
    }
    fxGammaCorrectionValue(1.0f);
    fxCullMode(FxCull::Disable);
}

// The strict comparison keeps the earlier row on equal area, so 1024 x 768 at 8 bits wins over 16
// bits. Row 0 is the answer when nothing fits.
const ScreenMode* largestUsable() {
    const ScreenMode* best = nullptr;
    for (const ScreenMode& m : s_modes)
        if (modeUsable(m) && (!best || m.width * m.height > best->width * best->height)) best = &m;
    return best ? best : &s_modes[0];
}

// Both screen bitmaps take a mode's pixel type and size.
void setScreens(const ScreenMode& m) {
    for (Bitmap* b : g_glide.screens) {
        if (!b) continue;
        b->pixelType = m.bitsPerPixel == 16 ? PIXEL_565 : PIXEL_PAL8;
        b->width = m.width;
        b->height = m.height;
        // Rows are spaced as in the locked frame buffer, whatever the mode's width.
        b->stride = FX_LFB_STRIDE;
    }
}

// The scrap of bitmapScale, as large as the largest mode opened so far.
bool ensureScrap(const ScreenMode& m) {
    Device& d = g_glide;
    if (d.scrap && d.scrap->width >= m.width && d.scrap->height >= m.height) return true;
    DebugPrintf("Creating scrap\n");
    Bitmap* scrap = nullptr;
    // The new scrap is allocated before the old one goes, so a failure leaves the old one usable.
    if (!bitmapAlloc(&scrap, PIXEL_PAL8_KEY, m.width, m.height, false)) {
        DebugPrintf("Failed\n");
        return false;
    }
    bitmapFree(d.scrap);
    d.scrap = scrap;
    return true;
}

void drawFrameRate() {
    char text[32];
    if (frameRateCount(&g_glide.frameRate, osTickCount(), text, sizeof text)) drawText(0, 0, text);
}

} // namespace

const ScreenMode& modeRow(int32_t row) {
    return s_modes[row >= 0 && row < MODE_COUNT ? row : 0];
}

// Four bytes a pixel of the mode (two buffers and more) must fit below the frame buffer's size.
bool modeUsable(const ScreenMode& m) {
    // With 2 MB (2097152 bytes), 800 x 600 needs 1920000 and passes, while 1024 x 768 needs
    // 3145728 and fails. An exact fit fails too.
    return int64_t(m.width) * m.height * 4 < int64_t(g_glide.frameBufferBytes);
}

bool isScreen(const Bitmap* b) {
    return b && b->screen;
}

// Unknown values stand for no real mode, so nothing set before a new window or a swap is taken as
// still in force.
void resetCache(void) {
    g_glide.colourMode = CC_UNKNOWN;
    g_glide.alphaMode = AC_UNKNOWN;
    g_glide.blendMode = BL_UNKNOWN;
}

bool openWindow(const ScreenMode& m) {
    if (!fxWinOpen(screenWindow(), resolutionOf(m.width), FxRefresh::Hz60, FxColorFormat::Argb,
                   FxOrigin::UpperLeft, 2, m.width == 640 ? 1 : 0)) {
        DebugPrintf("grSstWinOpen() failed\n");
        return false;
    }
    // A newly opened window has neither these settings nor the palette, so both are sent on every
    // open.
    renderDefaults();
    paletteRestore();
    return true;
}

void screenShutdown(void) {
    Device& d = g_glide;
    DebugPrintf("3DFX: screenShutdown()\n");
    fxWinClose();
    // The mode is copied and the stack stays as it is, so the game's begin and end calls still
    // pair up after a restart.
    d.remembered = top() != nullptr;
    if (d.remembered) d.rememberedMode = *top();
}

void screenRestart(void) {
    Device& d = g_glide;
    DebugPrintf("3DFX: screenRestart()\n");
    if (!d.remembered) return;
    // Cleared before the attempt, so a failed reopening is not tried again by the next call.
    d.remembered = false;
    if (fxWinIsOpen()) return;
    if (!openWindow(d.rememberedMode)) return;
    // Passing false keeps the registered slots but marks their textures non-resident, so each is
    // downloaded again when next selected.
    textureMemoryForBoard(false);
    resetCache();
}

void screenRelease(void) {
    Device& d = g_glide;
    textureMemoryRelease();
    for (Bitmap*& b : d.screens) {
        bitmapFree(b);
        b = nullptr;
    }
    bitmapFree(d.scrap);
    d.scrap = nullptr;
    d.depth = 0;
    d.enumPosition = 0;
    d.remembered = false;
    texturePaletteReset();
}

// On success the caller must call unlockBack. The stride is in bytes although the pixels are
// 16-bit; on failure neither output is written.
bool lockBack(uint16_t** pixels, int32_t* stride) {
    FxLfbInfo info;
    if (!fxLfbLock(FxLockType::WriteOnly, FxBuffer::Back, FxLfbWriteMode::Rgb565,
                   FxOrigin::UpperLeft, false, &info))
        return false;
    *pixels = static_cast<uint16_t*>(info.pointer);
    *stride = info.strideBytes;
    return true;
}

void unlockBack(void) {
    fxLfbUnlock(FxLockType::WriteOnly, FxBuffer::Back);
}

} // namespace vg

using namespace vg;

extern "C" {

// Shares its position with screenGetNextMode. The row is written even when no board is found; only
// the result tells.
bool screenGetFirstMode(ScreenMode* out) {
    Device& d = g_glide;
    if (!out) return false;
    // Position 5 means the last row was taken without the closing call; start over.
    if (d.enumPosition >= MODE_COUNT) d.enumPosition = 0;
    *out = modeRow(d.enumPosition++);
    return fxQueryBoards() >= 1;
}

bool screenGetNextMode(ScreenMode* out) {
    Device& d = g_glide;
    while (d.enumPosition < MODE_COUNT && !modeUsable(modeRow(d.enumPosition))) ++d.enumPosition;
    // Reaching the end rewinds the position, so the next enumeration starts at row 0.
    if (d.enumPosition >= MODE_COUNT) {
        d.enumPosition = 0;
        return false;
    }
    // A null pointer does not use up the row; the next call still finds it.
    if (!out) return false;
    *out = modeRow(d.enumPosition++);
    return true;
}

bool screenGetLargestRes(ScreenMode* out) {
    ScreenMode m, best;
    bool found = false;
    while (screenGetNextMode(&m))
        if (!found || m.width > best.width) {
            best = m;
            found = true;
        }
    if (found && out) *out = best;
    return false;
}

bool screenBegin(const ScreenMode* mode) {
    Device& d = g_glide;
    if (!mode) return false;
    // Copied because the argument may point into the mode stack, as screenCurrentMode's result
    // does.
    const ScreenMode m = *mode;
    bool result = true;
    const ScreenMode* current = top();
    // Only a change of size needs another window; a change of depth alone just re-types the
    // bitmaps.
    if (!current || current->width != m.width || current->height != m.height) {
        sizeWindow(m);
        const bool wasOpen = fxWinIsOpen();
        if (wasOpen) closeWindow();
        if (!openWindow(m)) {
            // The mode below stays current: its window comes back.
            if (current) {
                sizeWindow(*current);
                // Reopened only if it was open before, since the window may have been closed by
                // screenShutdown.
                if (wasOpen && openWindow(*current)) textureMemoryForBoard(false);
            }
            resetCache();
            return false;
        }
        DebugPrintf("called grSstWinOpen() res = %d\n", m.width);
        // The slot table is built once; later windows keep it and only take the new address
        // ranges.
        if (!g_texmem.initialised) {
            DebugPrintf("Initializing texture cache\n");
            if (!textureMemoryForBoard(true)) {
                DebugPrintf("Failed\n");
                result = false;
            }
        } else {
            textureMemoryForBoard(false);
        }
        if (!ensureScrap(m)) result = false;
        if (result) confineCursor();
    }
    if (result) {
        setScreens(m);
        if (d.depth < MODE_STACK_SIZE) d.stack[d.depth++].mode = m;
    }
    resetCache();
    return result;
}

void screenEnd(void) {
    Device& d = g_glide;
    ScreenMode popped = {};
    const bool had = d.depth > 0;
    if (had) popped = d.stack[--d.depth].mode;
    const ScreenMode* now = top();
    // Going from 800 x 600 at 16 bits back to 8 bits ends here, with the window and textures
    // untouched.
    if (had && now && now->width == popped.width && now->height == popped.height) {
        setScreens(*now);
        return;
    }
    if (!now) {
        textureMemoryRelease();
        closeWindow();
        return;
    }
    const ScreenMode again = *now;
    sizeWindow(again);
    // screenBegin pushes the mode again, so it must come off first. Left on the stack, it would
    // match its own size and no window would be opened.
    --d.depth;
    screenBegin(&again);
}

// Points into the stack itself, so a later pop and push can change what it shows.
ScreenMode* screenCurrentMode(void) {
    Device& d = g_glide;
    return d.depth ? &d.stack[d.depth - 1].mode : nullptr;
}

Bitmap* screenGetBackBuffer(void) {
    Device& d = g_glide;
    const ScreenMode* m = top();
    if (!m) return nullptr;
    if (!d.screens[0]) {
        // Records of the largest mode's size whose pixels are the frame buffer's.
        const ScreenMode* largest = largestUsable();
        for (Bitmap*& b : d.screens) {
            if (!bitmapAlloc(&b, PIXEL_PAL8, largest->width, largest->height, false)) {
                DebugPrintf("memAlloc() failed in screenGetBackBuffer()\n");
                return nullptr;
            }
            // The allocated pixels are dropped because drawing reaches the frame buffer through a
            // lock.
            std::free(b->pixels);
            b->pixels = nullptr;
        }
        setScreens(*m);
        d.current = 0;
    }
    Bitmap* b = d.screens[d.current];
    // Set on each call, because screenDisplay clears the mark on the bitmap it presents.
    b->screen = 1;
    b->xOffset = b->yOffset = 0;
    b->map = nullptr;
    return b;
}

// Stride and pixel type stay; the next setScreens puts the mode's own size back.
void screenSetupLargestBitmap(void) {
    const ScreenMode* largest = largestUsable();
    for (Bitmap* b : g_glide.screens) {
        if (!b) continue;
        b->width = largest->width;
        b->height = largest->height;
    }
}

void screenReset(void) {
    // Every texture goes out of texture memory and returns, with all its levels, on its
    // next use.
    textureMemoryReset(true);
}

void screenDisplay(Bitmap* target) {
    Device& d = g_glide;
    // Drawn before the swap so that the text lands in the frame about to be shown.
    if (d.showFrameRate.load(std::memory_order_relaxed)) drawFrameRate();
    // Alternates between 0 and 1, so the next screenGetBackBuffer returns the other bitmap.
    d.current ^= 1;
    if (target) target->screen = 0;
    fxBufferSwap(1);
    resetCache();
}

bool getScreenInternalLock(ScreenLock* lock) {
    if (!lock) return false;
    setColourMode(CC_TEXTURE);
    setAlphaMode(AC_TEXTURE);
    setBlendMode(BL_OPAQUE);
    uint16_t* pixels;
    int32_t stride;
    if (!lockBack(&pixels, &stride)) {
        // Null pixels make a following freeScreenInternalLock do nothing, so it may be called
        // after a failed lock.
        lock->pixels = nullptr;
        return false;
    }
    lock->pixels = pixels;
    lock->pitch = stride;
    // The lock is 5-6-5 in the 8-bit modes as well, unlike the screen bitmap's own pixel type.
    lock->pixelType = PIXEL_565;
    return true;
}

void freeScreenInternalLock(ScreenLock* lock) {
    if (!lock || !lock->pixels) return;
    unlockBack();
    // Clearing the pointer keeps a second call from unlocking twice.
    lock->pixels = nullptr;
}

} // extern "C"
