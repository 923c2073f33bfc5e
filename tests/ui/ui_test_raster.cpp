// The memory screen of the UI tests, on the library side of the raster API so that it can
// reach the pixels of memory bitmaps.
#define RASTER_LIBRARY 1
#define RASTER_VARIANT_D3D 1
#include "raster/image/image.h"

#include <cstring>
#include <vector>

#include "tests/ui/ui_test_raster.h"

extern RasterProcs g_rasterProcs;

namespace {

// The kernel library's services, started once for every test program that draws.
struct KernelServices {
    // Runs during static initialisation, before main, so the services are up before a test body
    // draws.
    KernelServices() {
        errBegin();
        fileBegin();
        libfileBegin(nullptr);
    }
} g_kernel;

TestRaster g_state;
std::vector<Bitmap*> g_buffers;
size_t g_back = 0;
Bitmap* g_shown = nullptr;
ScreenMode g_mode;

// The right and bottom edges are exclusive: x 30 with w 20 paints columns 30 to 49. A width or
// height of zero or less paints nothing, because the loops never start.
void clipFill(Bitmap* b, uint32_t colour, int32_t x, int32_t y, int32_t w, int32_t h) {
    for (int32_t yy = y; yy < y + h; ++yy)
        for (int32_t xx = x; xx < x + w; ++xx) imageDrawPixel(b, colour, xx, yy);
}

// The call is recorded with its arguments exactly as passed, so a fill that paints nothing still
// shows up in fills.
void fakeFillRect(Bitmap* b, uint32_t colour, int32_t x, int32_t y, int32_t w, int32_t h) {
    g_state.fills.push_back({b, colour, x, y, w, h});
    clipFill(b, colour, x, y, w, h);
}

// Bresenham's line with both end points drawn. dx is kept positive and dy negative, so one error
// term serves all directions. From (0,0) to (2,1), dx is 2, dy is -1 and err starts at 1, which
// plots (0,0), (1,1) and (2,1).
void fakeDrawLine(Bitmap* b, uint32_t colour, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    g_state.lines.push_back({b, colour, x0, y0, x1, y1});
    int32_t dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y0 - y1 : y1 - y0;
    int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
    for (;;) {
        imageDrawPixel(b, colour, x0, y0);
        if (x0 == x1 && y0 == y1) break;
        // Taken once per step so that both tests see the same error; when both pass, the step is
        // diagonal.
        int32_t e2 = 2 * err;
        if (e2 >= dy) err += dy, x0 += sx;
        if (e2 <= dx) err += dx, y0 += sy;
    }
}

uint32_t fakeReadPixel(Bitmap* b, int32_t x, int32_t y) {
    return imageReadPixel(b, x, y);
}
void fakeDrawPixel(Bitmap* b, uint32_t c, int32_t x, int32_t y) {
    imageDrawPixel(b, c, x, y);
}
Bitmap* fakeBackBuffer() {
    // The empty test also guards the index, since g_back may still hold an old value after an
    // unbind.
    return g_state.noBackBuffer || g_buffers.empty() ? nullptr : g_buffers[g_back];
}
void fakeDisplay(Bitmap* target) {
    ++g_state.displays;
    g_shown = target;
    // Without buffers the modulo below would divide by zero. With two buffers g_back goes 0, 1, 0.
    if (!g_buffers.empty()) {
        // The shown frame's pixels become the next back buffer's start, as a blit would.
        g_back = (g_back + 1) % g_buffers.size();
    }
}
ScreenMode* fakeMode() {
    return &g_mode;
}
bool fakeLock() {
    // Refused locks are counted too, which lets a test count attempts.
    ++g_state.locks;
    return g_state.lockAnswer;
}
void fakeUnlock() {}
bool fakeTga() {
    return g_state.tga;
}
void fakeFontColour(uint32_t c) {
    g_state.fontColours.push_back(c);
    bitmapSetFontColor(c);
}
void fakePaletteSet(Palette* p, int32_t first, int32_t end) {
    g_state.palettesSet.push_back(p);
    paletteSetCurrent(p, first, end);
}

} // namespace

void testRasterBind(int32_t width, int32_t height, int32_t buffers, PixelType type) {
    testRasterUnbind();
    std::memset(&g_rasterProcs, 0, sizeof g_rasterProcs);
    // The image entries go in first and the fakes after them, so a fake stands wherever both
    // supply an entry.
    rasterImageFillProcs(&g_rasterProcs);
    g_rasterProcs.fillRect = fakeFillRect;
    g_rasterProcs.drawLine = fakeDrawLine;
    g_rasterProcs.readPixel = fakeReadPixel;
    g_rasterProcs.drawPixel = fakeDrawPixel;
    g_rasterProcs.screenGetBackBuffer = fakeBackBuffer;
    g_rasterProcs.screenDisplay = fakeDisplay;
    g_rasterProcs.screenCurrentMode = fakeMode;
    g_rasterProcs.lockBitmap = fakeLock;
    g_rasterProcs.unlockBitmap = fakeUnlock;
    g_rasterProcs.screenSupportsTGA = fakeTga;
    g_rasterProcs.bitmapSetFontColor = fakeFontColour;
    g_rasterProcs.paletteSetCurrent = fakePaletteSet;
    std::memset(&g_mode, 0, sizeof g_mode);
    g_mode.width = width;
    g_mode.height = height;
    g_mode.bitsPerPixel = 8;
    g_mode.bufferCount = buffers;
    for (int32_t i = 0; i < buffers; ++i) {
        Bitmap* b = nullptr;
        bitmapAlloc(&b, type, width, height, false);
        bitmapFill(b, 0);
        g_buffers.push_back(b);
    }
    g_back = 0;
    g_shown = nullptr;
    // Replaces the contents, not the object: references from testRaster() stay valid, but flags
    // set before a bind are lost.
    g_state = TestRaster{};
}

// Can be called repeatedly, as the list is emptied after its bitmaps are freed. Pointers from
// testRasterBack() and testRasterShown() must not be used afterwards.
void testRasterUnbind() {
    for (Bitmap* b : g_buffers) bitmapFree(b);
    g_buffers.clear();
    g_shown = nullptr;
}

TestRaster& testRaster() {
    return g_state;
}
// Null while noBackBuffer is set, like the entry the library calls.
Bitmap* testRasterBack() {
    return fakeBackBuffer();
}
Bitmap* testRasterShown() {
    return g_shown;
}
uint32_t testPixel(Bitmap* b, int32_t x, int32_t y) {
    return imageReadPixel(b, x, y);
}
