// Display modes, the mode stack, the memory flip chain and its presentation, the screen
// locks and the frame-rate text.
#include "raster/soft/soft_local.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace vs {

Display g_display;

namespace {

void releaseVideo() {
    Display& d = g_display;
    endFraming();
    sgFrameDestroy(d.frame);
    d.frame = nullptr;
    d.video = false;
    std::vector<uint16_t>().swap(d.back);
    std::vector<uint16_t>().swap(d.front);
    d.width = d.height = 0;
}

// The back and front buffers of the current row, and the back buffer's record, which stays
// at one address for the life of the library so the game's copy of the pointer never dangles.
bool createVideo() {
    Display& d = g_display;
    const ScreenMode& m = modeRow(d.modes.current);
    d.width = m.width;
    d.height = m.height;
    // A failed allocation is a mode that cannot be set: it goes back through the C interface
    // as a failure, not as an exception.
    try {
        d.back.assign(size_t(m.width) * size_t(m.height), 0);
        d.front.assign(d.back.size(), 0);
    } catch (const std::bad_alloc&) {
        _Error("D3D: not enough memory for a %dx%d screen\n", m.width, m.height);
        std::vector<uint16_t>().swap(d.back);
        std::vector<uint16_t>().swap(d.front);
        d.width = d.height = 0;
        return false;
    }
    Bitmap& b = d.backBitmap;
    std::memset(&b, 0, sizeof b);
    b.pixelType = PIXEL_565;
    b.width = m.width;
    b.height = m.height;
    b.stride = pitch();
    b.clip[2] = m.width - 1;
    b.clip[3] = m.height - 1;
    b.flags = BITMAP_DEVICE;
    b.deviceSurface = &d;
    d.backBitmapMade = true;
    d.video = true;
    _Error("D3D: PixelType 565 Destination\n");
    renderStatesDefault();
    return true;
}

OsWindow* presentWindow() {
    return g_display.screenWindow ? g_display.screenWindow : g_display.startWindow;
}

// The screen window's outer size for a row, kept as its size limits, then its client area.
void sizeWindow(int32_t row) {
    Display& d = g_display;
    const ScreenMode& m = modeRow(row);
    rdev::windowSizeFor(m);
    DebugPrintf("D3D: window size %d, %d\n", d.windowWidth, d.windowHeight);
    OsWindow* w = presentWindow();
    if (w && osIsWindow(w)) osSetClientSize(w, m.width, m.height);
}

bool setMode(int32_t row) {
    const ScreenMode& m = modeRow(row);
    if (!osChangeDisplayMode(m.width, m.height, 16)) return false;
    g_display.modes.current = row;
    return createVideo();
}

void confineCursor() {
    OsWindow* w = presentWindow();
    OsRect r;
    if (w && osIsWindow(w) && osGetWindowRect(w, &r)) osClipCursor(&r);
}

// Three passes clear both buffers of the chain and leave a black frame shown.
void clearAndFlip() {
    for (int i = 0; i < 3; ++i) {
        clearBack(0);
        flip();
    }
}

const ModeStackOps kModeOps = {releaseVideo,  sizeWindow,   setMode,
                               confineCursor, clearAndFlip, nullptr};

void drawFrameRate(Bitmap* target) {
    char text[32];
    if (frameRateCount(&g_display.frameRate, osTickCount(), text, sizeof text))
        drawText(target, 255, 0, 0, text, false);
}

} // namespace

int32_t pitch(void) {
    return g_display.width * 2;
}

void clearBack(uint16_t value) {
    flushDrawing();
    std::fill(g_display.back.begin(), g_display.back.end(), value);
}

void flip(void) {
    Display& d = g_display;
    if (!d.video) return;
    // The frame is whole before it is shown; the next is drawn into the other buffer.
    endFraming();
    OsWindow* w = presentWindow();
    if (w && osIsWindow(w))
        osPresent(w, d.back.data(), d.width, d.height, pitch(), OS_PIXELS_RGB565);
    std::swap(d.back, d.front);
}

} // namespace vs

using namespace vs;

const rdev::ModeHalf rdev::g_modeHalf = {&g_display, &kModeOps, renderStatesDefault, true,
                                         drawPolygon};

extern "C" {

// Textures live in memory for the whole life of their mips: nothing is lost to reload.
void screenReset(void) {}

void screenDisplay(Bitmap* target) {
    if (g_display.showFrameRate.load(std::memory_order_relaxed) && target) drawFrameRate(target);
    flip();
    renderStatesDefault();
}

bool lockBitmap(void) {
    if (!g_display.video) {
        _Error("D3D: lockBitmap() CreateVideoObjects() failed\n");
        return false;
    }
    ScreenLock lock;
    bool ok = getScreenInternalLock(&lock);
    freeScreenInternalLock(&lock);
    return ok;
}

void unlockBitmap(void) {}

bool getScreenInternalLock(ScreenLock* lock) {
    if (!lock) return false;
    if (!g_display.video) {
        _Error("D3D: getScreenInternalLock() failed\n");
        lock->pixels = nullptr;
        return false;
    }
    flushDrawing();
    lock->pixels = g_display.back.data();
    lock->pitch = pitch();
    lock->pixelType = PIXEL_565;
    ++g_display.locks;
    return true;
}

void freeScreenInternalLock(ScreenLock* lock) {
    if (!lock) return;
    if (lock->pixels && g_display.locks > 0) --g_display.locks;
    lock->pixels = nullptr;
}

} // extern "C"

namespace vs {
// Called by rasterEnd: the chain and the scrap go, and no mode is open any more.
void screenShutdown() {
    releaseVideo();
    rdev::modesShutdown();
}
} // namespace vs
