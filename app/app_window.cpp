// The main window and its window procedure.
#include "app/app_local.h"

#include <atomic>

#include "screens/screens.h"
#include "ui/ui.h"

// Turns the main window's messages into changes of g_app, the shell's minimised flag, the UI
// library and the display procedures. Losing focus only leaves a mark in g_app.focusLost; a later
// activation reads it to bring the joystick back. Calls into the UI library wait for
// g_app.uiStarted, because messages can arrive before the library starts or after it ends.
AppState g_app;

namespace {
// If the rectangle cannot be read, the present clip is left as it is.
void clipCursorToWindow(OsWindow* window) {
    OsRect r;
    if (osGetWindowRect(window, &r)) osClipCursor(&r);
}

// Activation and display change share these steps; the UI library is touched only once it
// has started.
void becomeActive(OsWindow* window) {
    osShowWindow(window, g_app.windowed ? OS_SW_NORMAL : OS_SW_RESTORE);
    shellMinimisedSet(false);
    osSetFocus(window);
    clipCursorToWindow(window);
    if (g_app.uiStarted) sprMgrSetDirtyPages(3);
}
} // namespace

extern "C" __attribute__((visibility("default"))) OsWindow* GetMainWindowHandle(void) {
    return shellMainWindow();
}

void* appGetInstance(void) {
    return g_app.instance;
}
bool appIsWindowed(void) {
    return g_app.windowed;
}

void appShowMainWindow(void) {
    if (!shellMainWindow()) return;
    osShowWindow(shellMainWindow(), g_app.windowed ? OS_SW_NORMAL : OS_SW_RESTORE);
    shellMinimisedSet(false);
}

void appQuitWake(void) {
    if (g_app.uiStarted) wmQuit();
}

OsLResult mainWindowProc(OsWindow* window, uint32_t message, OsWParam w, OsLParam l) {
    switch (message) {
    case OS_WM_CREATE: osSetWindowUserData(window, 0); return 0;
    case OS_WM_DESTROY: return 0; // the run loops end by their own flags
    case OS_WM_CLOSE:
        // The desktop's close button ends the program the way leaving the main menu does.
        DebugPrintf("Close requested\n");
        shellRequestQuit();
        return 0;
    case OS_WM_KILLFOCUS:
        g_app.focusLost = true;
        if (!g_app.errorRecorded && g_rasterProcs.screenLostFocus) screenLostFocus();
        return 0;
    case OS_WM_PAINT: return 0;
    // A nonzero result says the background is already erased, so nothing is painted over the drawn
    // frame.
    case OS_WM_ERASEBKGND: return 1;
    case OS_WM_ACTIVATEAPP:
        if (w) {
            becomeActive(window);
            if (g_app.uiStarted) wmSetRenderEnabled(true);
            // The mark is cleared only here, so a focus loss before the joystick starts is kept
            // for a later activation.
            if (g_app.focusLost && g_app.joystickStarted) {
                joystickRelease();
                joystickCalibLoad(g_gameOptions.joystickDriver != 0 ? 1 : 0);
                g_app.focusLost = false;
            }
        } else {
            // A windowed program stays visible, yet the shell is still told it is minimised.
            if (!g_app.windowed) osShowWindow(window, OS_SW_MINIMIZE);
            shellMinimisedSet(true);
            osClipCursor(nullptr);
            if (g_app.uiStarted) wmSetRenderEnabled(false);
        }
        return 0;
    case OS_WM_DISPLAYCHANGE: becomeActive(window); return 0;
    case OS_WM_GETMINMAXINFO: {
        // The window is fixed at 800 by 600 client pixels.
        OsMinMaxInfo* info = reinterpret_cast<OsMinMaxInfo*>(l);
        if (info) {
            // With a frame 3 pixels wide and a caption of 20, the outer size is 806 by 626.
            int32_t width = 800 + 2 * osGetSystemMetric(OS_SM_CXDLGFRAME);
            int32_t height =
                600 + 2 * osGetSystemMetric(OS_SM_CYDLGFRAME) + osGetSystemMetric(OS_SM_CYCAPTION);
            info->maxSize = {width, height};
            info->maxPosition = {0, 0};
            // Equal smallest and largest sizes stop the user from resizing the window.
            info->minTrackSize = {width, height};
            info->maxTrackSize = {width, height};
        }
        return 0;
    }
    case OS_WM_QUERYNEWPALETTE:
        if (g_rasterProcs.screenGotFocus) screenGotFocus();
        return 0;
    case OS_WM_PALETTECHANGED:
        if (g_rasterProcs.screenPalChanged) screenPalChanged();
        return 0;
    case OS_WM_NCDESTROY:
        // Another procedure may have been put in place of this one, so it is restored before the
        // handle is forgotten. After that appShowMainWindow does nothing.
        if (osGetWindowProc(window) != mainWindowProc) osSetWindowProc(window, mainWindowProc);
        if (window == shellMainWindow()) shellMainWindowSet(nullptr);
        return 0;
    default:
        // The UI library sees the message first, and a true result keeps it from the default
        // handling.
        if (g_app.uiStarted && WinProcUI(message, w, l)) return 0;
        return osDefWindowProc(window, message, w, l);
    }
}

OsLResult mainWindowProcForward(OsWindow* window, uint32_t message, OsWParam w, OsLParam l) {
    return mainWindowProc(window, message, w, l);
}
