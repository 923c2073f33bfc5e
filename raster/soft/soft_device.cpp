// Start-up and shut-down of the library, the device choice, the window procedure that
// subclasses the game's window, and the constant answers.
#include "raster/soft/soft_local.h"

namespace vs {
namespace {

// The one device: the processor.
constexpr int32_t kDeviceCount = 1;
constexpr const char* kDeviceName = "Software";

OsLResult passOn(OsWindow* window, uint32_t message, OsWParam w, OsLParam l) {
    const Display& d = g_display;
    if (d.forward) return d.forward(window, message, w, l);
    if (d.previousProc) return osCallWindowProc(d.previousProc, window, message, w, l);
    return osDefWindowProc(window, message, w, l);
}

OsLResult windowProc(OsWindow* window, uint32_t message, OsWParam w, OsLParam l) {
    Display& d = g_display;
    switch (message) {
    case OS_WM_MOVE: {
        OsWindow* screen = d.screenWindow ? d.screenWindow : d.startWindow;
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
    case OS_WM_GETMINMAXINFO: {
        // The window keeps the size of the mode.
        OsMinMaxInfo* info = reinterpret_cast<OsMinMaxInfo*>(l);
        if (info) {
            info->maxSize = {d.windowWidth, d.windowHeight};
            info->minTrackSize = info->maxSize;
            info->maxTrackSize = info->maxSize;
            info->maxPosition = {0, 0};
        }
        return 0;
    }
    // Deactivation and display changes lose nothing here: the buffers and textures are memory.
    default: break;
    }
    return passOn(window, message, w, l);
}

} // namespace
} // namespace vs

using namespace vs;

extern "C" {

bool rasterBegin(int32_t, int32_t, RasterStartBlock* start) {
    Display& d = g_display;
    if (d.begun) return true;
    int32_t index = d.deviceIndex;
    if (index < 0) index += kDeviceCount;
    if (index >= kDeviceCount) index = kDeviceCount - 1;
    if (index < 0) index = 0;
    _Error("D3D Devices Found = %d\n", kDeviceCount);
    _Error("  %d: %s\n", 0, kDeviceName);
    _Error("D3D Device Selected = %d: %s\n", index, kDeviceName);

    OsWindow* window = start ? start->window : nullptr;
    if (!window || !osIsWindow(window)) {
        _Error("couldn't set cooperative level in Raster Begin\n");
        return false;
    }
    // At least one of the sizes must fit the display.
    int width = 0, height = 0, bits = 0;
    bool fits = false;
    if (osGetDesktopMode(&width, &height, &bits))
        for (int32_t i = 0; i < MODE_COUNT; ++i)
            fits = fits || (modeRow(i).width <= width && modeRow(i).height <= height);
    if (!fits) {
        _Error("No Legitimate Display Modes Direct Draw Device in rasterBegin\n");
        return false;
    }
    // Begun only once every step has passed, so a failed start can be tried again.
    sgSetWorkers(0); // softgpu's default, which SORVIK_SOFTGPU_WORKERS sets
    d.begun = true;
    d.startWindow = window;
    d.forward = start->forward;
    osSetFocus(window);
    d.previousProc = osSetWindowProc(window, windowProc);
    return true;
}

void rasterEnd(void) {
    Display& d = g_display;
    if (!d.begun) return;
    // Put the old procedure back unless someone has replaced ours since.
    if (d.startWindow && osIsWindow(d.startWindow) && osGetWindowProc(d.startWindow) == windowProc)
        osSetWindowProc(d.startWindow, d.previousProc);
    screenShutdown();
    osClipCursor(nullptr);
    d.begun = false;
    d.startWindow = nullptr;
    d.previousProc = nullptr;
    d.forward = nullptr;
}

uint32_t rasterVersion(void) {
    return 0x20000;
}

void rasterSetDevice(int32_t device) {
    g_display.deviceIndex = device;
}

bool ScreenBegin(OsWindow* window, int32_t) {
    g_display.screenWindow = window;
    return true;
}

bool screenIsAccelerated(void) {
    return false;
}
bool screenIs3dfx(void) {
    return false;
}
bool screenSupportsTGA(void) {
    return true;
}
void screenGotFocus(void) {}
void screenLostFocus(void) {}
void screenPalChanged(void) {}
void screenSetupLargestBitmap(void) {}
void fogEnable(void) {}
void fogDisable(void) {}

} // extern "C"
