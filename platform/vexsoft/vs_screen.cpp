// Display modes, the mode stack, the memory flip chain and its presentation, the screen
// locks and the frame-rate text.
#include "platform/vexsoft/vexsoft_local.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace vs {

Display g_display;

namespace {

// The six rows, each size listed at 8 and at 16 bits; every row gets the same 16-bit buffers.
ScreenMode s_modes[MODE_COUNT];

const struct {
    int32_t width, height, bits;
    const char* name;
} kRows[MODE_COUNT] = {
    {640, 480, 8, "640x480 8 bit"},   {640, 480, 16, "640x480 16 bit"},
    {800, 600, 8, "800*600 8 bit"},   {800, 600, 16, "800*600 16 bit"},
    {1024, 768, 8, "1024*768 8 bit"}, {1024, 768, 16, "1024*768 16 bit"},
};

struct ModeTable {
    ModeTable() {
        for (int32_t i = 0; i < MODE_COUNT; ++i) {
            ScreenMode& m = s_modes[i];
            std::memset(&m, 0, sizeof m);
            m.index = i;
            m.width = kRows[i].width;
            m.height = kRows[i].height;
            m.word12 = 100;
            m.bitsPerPixel = kRows[i].bits;
            std::snprintf(m.name, sizeof m.name, "%s", kRows[i].name);
            m.driver[1] = 10; // record bytes 149 and 152
            m.driver[4] = 5;
            m.bufferCount = 2;
        }
    }
} s_modeTable;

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
    const ScreenMode& m = modeRow(d.currentRow);
    d.width = m.width;
    d.height = m.height;
    d.back.assign(size_t(m.width) * size_t(m.height), 0);
    d.front.assign(d.back.size(), 0);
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
    d.windowWidth = m.width + 2 * osGetSystemMetric(OS_SM_CXDLGFRAME);
    d.windowHeight =
        m.height + osGetSystemMetric(OS_SM_CYCAPTION) + 2 * osGetSystemMetric(OS_SM_CYDLGFRAME);
    DebugPrintf("D3D: window size %d, %d\n", d.windowWidth, d.windowHeight);
    OsWindow* w = presentWindow();
    if (w && osIsWindow(w)) osSetClientSize(w, m.width, m.height);
}

bool setMode(int32_t row) {
    const ScreenMode& m = modeRow(row);
    if (!osChangeDisplayMode(m.width, m.height, 16)) return false;
    g_display.currentRow = row;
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

void drawFrameRate(Bitmap* target) {
    Display& d = g_display;
    uint32_t second = osTickCount() / 1000;
    if (second != d.fpsSecond) {
        d.fpsSecond = second;
        d.fpsRing[d.fpsRingPos] = d.fpsFrames;
        d.fpsFrames = 0;
        if (d.fpsRingCount < FPS_RING) ++d.fpsRingCount;
        d.fpsRingPos = (d.fpsRingPos + 1) % FPS_RING;
    }
    ++d.fpsFrames;
    if (!d.fpsRingCount) return;
    int32_t sum = 0;
    for (int32_t i = 1; i <= d.fpsRingCount; ++i)
        sum += d.fpsRing[(d.fpsRingPos - i + FPS_RING) % FPS_RING];
    char text[32];
    std::snprintf(text, sizeof text, "%2d(%2d)", sum / d.fpsRingCount,
                  d.fpsRing[(d.fpsRingPos + FPS_RING - 1) % FPS_RING]);
    drawText(target, 255, 0, 0, text, false);
}

} // namespace

const ScreenMode& modeRow(int32_t row) {
    return s_modes[row >= 0 && row < MODE_COUNT ? row : 0];
}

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

extern "C" {

bool screenGetFirstMode(ScreenMode* out) {
    if (!out) return false;
    // Position 6 means the last row was taken without the closing call; start over.
    if (g_display.enumPosition >= MODE_COUNT) g_display.enumPosition = 0;
    *out = modeRow(g_display.enumPosition++);
    return true;
}

bool screenGetNextMode(ScreenMode* out) {
    if (g_display.enumPosition >= MODE_COUNT) {
        g_display.enumPosition = 0;
        return false;
    }
    if (!out) return false;
    *out = modeRow(g_display.enumPosition++);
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
    return found && out;
}

bool screenBegin(const ScreenMode* mode) {
    Display& d = g_display;
    renderStatesDefault();
    if (!mode || mode->index < 0 || mode->index >= MODE_COUNT) {
        _Error("D3D: unknown mode in screenBegin()\n");
        return false;
    }
    if (!d.begun) {
        _Error("D3D: screenBegin() called before rasterBegin()\n");
        return false;
    }
    const int32_t row = mode->index;
    if (d.depth && d.modeStack[d.depth - 1] == row) {
        // The same mode again nests without re-creating anything.
        if (d.depth == MODE_STACK_SIZE) {
            _Error("D3D: modeStack over-flow in screenBegin()\n");
            return false;
        }
        d.modeStack[d.depth++] = row;
        d.currentRow = row;
        confineCursor();
        clearAndFlip();
        return true;
    }
    if (d.depth) releaseVideo();
    sizeWindow(row);
    bool ok = setMode(row);
    if (!ok) {
        _Error("D3D: setMode failed in screenBegin()\n");
    } else if (d.depth == MODE_STACK_SIZE) {
        _Error("D3D: modeStack over-flow in screenBegin\n");
        releaseVideo();
        ok = false;
    } else {
        d.modeStack[d.depth++] = row;
        DebugPrintf("D3D: Creating scrap\n");
        // The old scrap is kept until the new one exists: a failure returns to the old mode.
        Bitmap* scrap = nullptr;
        if (bitmapAlloc(&scrap, PIXEL_PAL8_KEY, d.width, d.height, false)) {
            bitmapFree(d.scrap);
            d.scrap = scrap;
        } else {
            DebugPrintf("D3D: Failed\n");
            --d.depth;
            releaseVideo();
            ok = false;
        }
    }
    if (ok) {
        confineCursor();
        clearAndFlip();
        return true;
    }
    if (d.depth) {
        sizeWindow(d.modeStack[d.depth - 1]);
        setMode(d.modeStack[d.depth - 1]);
    } else {
        d.currentRow = -1;
    }
    return false;
}

void screenEnd(void) {
    Display& d = g_display;
    if (!d.depth) {
        _Error("D3D: screenEnd called more times than screenBegin\n");
        return;
    }
    const int32_t popped = d.modeStack[--d.depth];
    if (!d.depth) {
        releaseVideo();
        d.currentRow = -1;
    } else if (d.modeStack[d.depth - 1] != popped) {
        releaseVideo();
        sizeWindow(d.modeStack[d.depth - 1]);
        if (!setMode(d.modeStack[d.depth - 1])) _Error("D3D: setMode failed in screenEnd()\n");
    }
}

ScreenMode* screenCurrentMode(void) {
    const Display& d = g_display;
    return d.depth ? &s_modes[d.currentRow] : nullptr;
}

Bitmap* screenGetBackBuffer(void) {
    return g_display.backBitmapMade ? &g_display.backBitmap : nullptr;
}

// Textures live in memory for the whole life of their mips: nothing is lost to reload.
void screenReset(void) {}

void screenDisplay(Bitmap* target) {
    if (g_display.showFrameRate.load(std::memory_order_relaxed) && target) drawFrameRate(target);
    flip();
    renderStatesDefault();
}

bool screenDisplayed(void) {
    return true;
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

void ShowFrameRate(bool show) {
    g_display.showFrameRate.store(show, std::memory_order_relaxed);
}

} // extern "C"

namespace vs {
// Called by rasterEnd: the chain and the scrap go, and no mode is open any more.
void screenShutdown() {
    releaseVideo();
    bitmapFree(g_display.scrap);
    g_display.scrap = nullptr;
    g_display.depth = 0;
    g_display.currentRow = -1;
    g_display.enumPosition = 0;
    g_display.backBitmapMade = false;
}
} // namespace vs
