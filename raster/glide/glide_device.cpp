// Start-up and shut-down of the library, the board query and selection, the window procedure
// that subclasses the game's window, and the constant answers.
#include "raster/glide/glide_local.h"

#include <cstdio>

namespace vg {

Device g_glide;

namespace {

OsLResult passOn(OsWindow* window, uint32_t message, OsWParam w, OsLParam l) {
    if (g_glide.previousProc) return osCallWindowProc(g_glide.previousProc, window, message, w, l);
    return osDefWindowProc(window, message, w, l);
}

OsLResult windowProc(OsWindow* window, uint32_t message, OsWParam w, OsLParam l) {
    Device& d = g_glide;
    switch (message) {
    case OS_WM_MOVE: {
        OsWindow* screen = screenWindow();
        OsRect r;
        if (screen && osGetFocus() == screen && osGetWindowRect(screen, &r)) {
            osClipCursor(&r);
            // Two corners, each as x,y.
            DebugPrintf("WM_MOVE: Set clip rect to %d,%d %d,%d\n", r.left, r.top, r.right,
                        r.bottom);
        }
        break;
    }
    case OS_WM_ERASEBKGND: return 1;
    case OS_WM_ACTIVATEAPP:
        // The board's output cannot stay with an inactive program: closed, and opened again.
        if (w)
            screenRestart();
        else
            screenShutdown();
        break;
    case OS_WM_GETMINMAXINFO: {
        OsMinMaxInfo* info = reinterpret_cast<OsMinMaxInfo*>(l);
        if (info) {
            info->maxSize = {d.windowWidth, d.windowHeight};
            info->minTrackSize = info->maxSize;
            info->maxTrackSize = info->maxSize;
            info->maxPosition = {0, 0};
        }
        return 0;
    }
    case OS_WM_DISPLAYCHANGE: screenReset(); break;
    case OS_WM_NCDESTROY: {
        // The window's last message: the old procedure goes back before it is answered.
        OsWndProc previous = d.previousProc;
        if (window == d.subclassed && osGetWindowProc(window) == windowProc) {
            osSetWindowProc(window, previous);
            d.previousProc = nullptr;
            d.subclassed = nullptr;
            return previous ? osCallWindowProc(previous, window, message, w, l)
                            : osDefWindowProc(window, message, w, l);
        }
        break;
    }
    default: break;
    }
    return passOn(window, message, w, l);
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

} // namespace

OsWindow* screenWindow(void) {
    return g_glide.screenWindow;
}

} // namespace vg

using namespace vg;

extern "C" {

bool rasterBegin(int32_t first, int32_t, RasterStartBlock* start) {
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
    if (!d.begun && d.screenWindow && osIsWindow(d.screenWindow)) {
        d.previousProc = osSetWindowProc(d.screenWindow, windowProc);
        d.subclassed = d.screenWindow;
    }
    d.begun = true;
    return result;
}

void rasterEnd(void) {
    Device& d = g_glide;
    if (!d.begun) return;
    // The old procedure goes back unless someone has replaced ours since.
    if (d.subclassed && osIsWindow(d.subclassed) && osGetWindowProc(d.subclassed) == windowProc)
        osSetWindowProc(d.subclassed, d.previousProc);
    d.subclassed = nullptr;
    d.previousProc = nullptr;
    screenRelease();
    fxWinClose();
    fxShutdown();
    osClipCursor(nullptr);
    d.begun = false;
}

uint32_t rasterVersion(void) {
    return 0;
}

// Kept for the record: the library always uses the first board.
void rasterSetDevice(int32_t device) {
    g_glide.deviceIndex = device;
}

bool ScreenBegin(OsWindow* window, int32_t) {
    g_glide.screenWindow = window;
    return true;
}

bool lockBitmap(void) {
    return true;
}
void unlockBitmap(void) {}
bool screenIsAccelerated(void) {
    return true;
}
bool screenSupportsTGA(void) {
    return true;
}
bool screenIs3dfx(void) {
    return true;
}
bool screenDisplayed(void) {
    return false;
}
void screenGotFocus(void) {}
void screenLostFocus(void) {}
void screenPalChanged(void) {}
void setFxAA(int32_t) {}

} // extern "C"
