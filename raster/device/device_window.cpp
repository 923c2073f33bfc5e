// The subclassed window's shared messages, the subclassing itself, the window's size limits
// and the device choice.
#include "raster/device/device.h"

namespace rdev {

// Message path of the subclassed window: windowProc handles moves, background erasing and size
// limits itself and offers other messages to the device's hook. What stays unanswered goes through
// passOn, which relies on the procedure that subclass saved in the shared DeviceState. That state
// holds one window at a time.
OsLResult passOn(OsWindow* window, uint32_t message, OsWParam w, OsLParam l) {
    const DeviceState& d = *g_deviceHalf.state;
    if (d.forward) return d.forward(window, message, w, l);
    if (d.previousProc) return osCallWindowProc(d.previousProc, window, message, w, l);
    return osDefWindowProc(window, message, w, l);
}

OsLResult windowProc(OsWindow* window, uint32_t message, OsWParam w, OsLParam l) {
    const DeviceState& d = *g_deviceHalf.state;
    switch (message) {
    case OS_WM_MOVE: {
        OsWindow* screen = d.screenWindow;
        if (!screen && (g_deviceHalf.answers & CLIP_TO_START_WINDOW)) screen = d.startWindow;
        OsRect r;
        // Without the focus test, moving an inactive window would confine a cursor that another
        // program is using.
        if (screen && osGetFocus() == screen && osGetWindowRect(screen, &r)) {
            osClipCursor(&r);
            // Two corners, each as x,y.
            DebugPrintf("WM_MOVE: Set clip rect to %d,%d %d,%d\n", r.left, r.top, r.right,
                        r.bottom);
        }
        break;
    }
    // Nonzero tells the system the background is done, so it paints nothing over the picture.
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
    default: {
        OsLResult result = 0;
        // The hook may act and still return false, as Glide's does on activation; the message then
        // continues to passOn.
        if (g_deviceHalf.message && g_deviceHalf.message(window, message, w, l, &result))
            return result;
        break;
    }
    }
    return passOn(window, message, w, l);
}

void subclass(OsWindow* window) {
    DeviceState& d = *g_deviceHalf.state;
    // Calling this twice without unsubclass between would save windowProc as its own predecessor,
    // and passOn could then recurse endlessly.
    d.previousProc = osSetWindowProc(window, windowProc);
    d.subclassed = window;
}

void unsubclass(void) {
    DeviceState& d = *g_deviceHalf.state;
    if (d.subclassed && osIsWindow(d.subclassed) && osGetWindowProc(d.subclassed) == windowProc)
        osSetWindowProc(d.subclassed, d.previousProc);
    d.subclassed = nullptr;
    d.previousProc = nullptr;
}

void windowSizeFor(const ScreenMode& m) {
    DeviceState& d = *g_deviceHalf.state;
    // With a 3-pixel frame and 19-pixel caption, 640x480 becomes 646x505.
    d.windowWidth = m.width + 2 * osGetSystemMetric(OS_SM_CXDLGFRAME);
    d.windowHeight =
        m.height + osGetSystemMetric(OS_SM_CYCAPTION) + 2 * osGetSystemMetric(OS_SM_CYDLGFRAME);
}

int32_t deviceChoose(int32_t count, const char* (*nameOf)(int32_t index)) {
    int32_t index = g_deviceHalf.state->deviceIndex;
    // With three devices, -1 gives 2, -5 gives 0 and 7 gives 2. The lower clamp comes last, so a
    // zero count yields 0, not -1.
    if (index < 0) index += count;
    if (index >= count) index = count - 1;
    if (index < 0) index = 0;
    _Error("D3D Devices Found = %d\n", count);
    for (int32_t i = 0; i < count; ++i) _Error("  %d: %s\n", i, nameOf(i));
    _Error("D3D Device Selected = %d: %s\n", index, nameOf(index));
    return index;
}

} // namespace rdev
