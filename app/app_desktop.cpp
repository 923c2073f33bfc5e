// The desktop-mode check before the rasteriser starts.
#include "app/app_local.h"

#include <stdio.h>

// Records the desktop's size and depth in g_app, then questions the player when rasteriser 1 or 2
// does not suit that mode. The values in g_gameOptions, which appInit stores once sound has
// started, keep an accepted desktop from being questioned again. On false, appInit returns before
// the rasteriser starts.
bool appCheckDesktop(OsWindow* /*window*/) {
    int width = 0, height = 0, bits = 0;
    osGetDesktopMode(&width, &height, &bits);
    g_app.desktopWidth = width;
    g_app.desktopHeight = height;
    g_app.desktopBits = bits;
    DebugPrintf("Desktop: %dx%dx%d\n", width, height, bits);

    int32_t index = gameoptsRasterIndex();
    bool asked = false;
    char text[512];
    // A 32-bit desktop with 0 stored asks; with 32 stored it passes silently.
    if (index == 2 && bits != 16 && bits != g_gameOptions.desktopBits) {
        snprintf(text, sizeof text,
                 "Desktop resolution: %dx%dx%d\nVeldro Elderon requires a 16 bit desktop D3D to\n"
                 "function correctly but your desktop is %d bit. The\ngame can try to change to "
                 "16 bit anyway, but\nthis could cause a crash on some systems.\nDo you want to "
                 "continue?",
                 width, height, bits, bits);
        if (!PopupOKCancel("Veldro Elderon", text)) return false;
        asked = true;
    }
    // One short side is enough: 1024x480 enters here because 480 < 600.
    if (index == 1 && (width < 800 || height < 600)) {
        // A matching stored size skips only the question; the switch below is still tried.
        if (width != g_gameOptions.desktopWidth || height != g_gameOptions.desktopHeight) {
            snprintf(text, sizeof text,
                     "Desktop resolution: %dx%dx%d\nVeldro Elderon requires a minimum desktop of "
                     "800x600 in order\nto function correctly in 3DFX mode. The game can try to\n"
                     "resize your desktop automatically during game execution.\nDo you want to "
                     "continue?",
                     width, height, bits);
            if (!PopupOKCancel("Veldro Elderon", text)) return false;
            asked = true;
        }
        // The flag makes appShutdown change the mode back; a failed switch only warns, and
        // start-up goes on.
        if (osChangeDisplayMode(800, 600, 16)) {
            g_app.desktopSwitched = true;
        } else {
            _Error("Mode switch to 800x600 failed.\n");
            PopupOK("Warning", "Desktop mode switch to 800x600 failed");
        }
    }
    if (asked) {
        // The question comes back at the next start unless this one gets far enough to
        // store the values again.
        g_gameOptions.desktopWidth = 0;
        g_gameOptions.desktopHeight = 0;
        g_gameOptions.desktopBits = 0;
        g_gameOptions.rasterIndex = 0;
        // Saved before the rasteriser starts, so a crash there leaves the zeros on disk.
        gameoptsSave();
    }
    return true;
}
