// Start-up and shut-down of the library, the board query and selection, and what the shared
// code asks of this device.
#include "raster/glide/glide_local.h"

#include <cstdio>

namespace vg {

Device g_glide;

namespace {

bool onMessage(OsWindow* window, uint32_t message, OsWParam w, OsLParam l, OsLResult* result) {
    Device& d = g_glide;
    switch (message) {
    case OS_WM_ACTIVATEAPP:
        // The board's output cannot stay with an inactive program: closed, and opened again.
        if (w)
            screenRestart();
        else
            screenShutdown();
        break;
    case OS_WM_DISPLAYCHANGE: screenReset(); break;
    case OS_WM_NCDESTROY: {
        // The window's last message: the old procedure goes back before it is answered.
        OsWndProc previous = d.previousProc;
        if (window == d.subclassed && osGetWindowProc(window) == rdev::windowProc) {
            osSetWindowProc(window, previous);
            d.previousProc = nullptr;
            d.subclassed = nullptr;
            *result = previous ? osCallWindowProc(previous, window, message, w, l)
                               : osDefWindowProc(window, message, w, l);
            return true;
        }
        break;
    }
    default: break;
    }
    return false;
}

// The board's memory and texture units as its type reports them.
void readBoard() {
    Device& d = g_glide;
    FxHardware hw;
    if (!fxQueryHardware(&hw) || hw.boardCount < 1) return;
    const FxBoardInfo& b = hw.boards[0];
    switch (b.type) {
    case FxBoardType::Voodoo:
        d.frameBufferBytes = uint32_t(b.frameBufferMB) << 20;
        if (b.sli) d.frameBufferBytes *= 2;
        d.units = b.textureUnits;
        break;
    case FxBoardType::Sst96:
        d.frameBufferBytes = uint32_t(b.frameBufferMB) << 20;
        d.units = b.textureUnits;
        break;
    case FxBoardType::Other: break;
    }
    if (d.units < 1) d.units = 1;
    if (d.units > 2) d.units = 2;
}

bool begin(int32_t first, RasterStartBlock* start) {
    Device& d = g_glide;
    const bool result = first >= -999 && first <= 0;
    installImageDevice();
    d.boardCount = fxQueryBoards();
    if (d.boardCount < 1) {
        DebugPrintf("3DFX: no Glide board found\n");
        return false;
    }
    FxHardware hw;
    fxQueryHardware(&hw);
    DebugPrintf("Initializing Glide\n"); // the log, not standard output: that is the player's
    fxInit();
    fxSelect(0);
    readBoard();
    if (!d.screenWindow && start) d.screenWindow = start->window;
    if (!d.begun && d.screenWindow && osIsWindow(d.screenWindow)) rdev::subclass(d.screenWindow);
    d.begun = true;
    return result;
}

// rasterEnd's part: the screen and the board's output go.
void end() {
    screenRelease();
    fxWinClose();
    fxShutdown();
}

} // namespace

OsWindow* screenWindow(void) {
    return g_glide.screenWindow;
}

} // namespace vg

extern "C" {

bool lockBitmap(void) {
    return true;
}
void unlockBitmap(void) {}
} // extern "C"

const rdev::DeviceHalf rdev::g_deviceHalf = {
    &vg::g_glide, 0, rdev::ACCELERATED | rdev::IS_3DFX, vg::onMessage, vg::begin, vg::end};
