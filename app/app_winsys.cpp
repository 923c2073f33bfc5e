// The UI library's start and end for the shell, with the cursor sprite and the 17 fonts,
// and the message boxes' two (their colours show in the paint shop's palette as well).
#include "app/app_local.h"

#include <new>

#include "net/net.h"
#include "ui/ui.h"

namespace {

const char* const kFonts[] = {"ARIAL14H", "ARIAL9",   "CHAR1",    "CHAR1S",   "GIB12F",  "GIB14SIL",
                              "GIB14WIT", "GIB16SIL", "GIB30SIL", "HELV12F",  "HELV12N", "HELV12S",
                              "HELV12T",  "HELV14NS", "HELV14S",  "HELV16NS", "HELV16S", "DLGTITLE",
                              "DLGTEXT"};

Bitmap* s_cursorBitmap = nullptr;
BitmapSprite* s_cursorSprite = nullptr;

void releaseCursor() {
    if (s_cursorSprite) {
        wmSetCursor(nullptr);
        delete s_cursorSprite;
        s_cursorSprite = nullptr;
    }
    if (s_cursorBitmap) {
        bitmapUnload(s_cursorBitmap);
        s_cursorBitmap = nullptr;
    }
}

// The first error logged while starting: the cause that the failure's own line follows.
char s_cause[256];

// No screen can show without the window system: start-up ends with this error.
bool fail(const char* message) {
    errCaptureEnd();
    _Error("%s\n", message);
    releaseCursor();
    WinUtilsEnd();
    g_app.uiStarted = false;
    appRememberFailure("Init Error", message, s_cause);
    return false;
}

bool startWindowSystem(int32_t width, int32_t height) {
    if (!WinUtilsBegin(width, height, numOffscreenBuffers() + 1)) {
        errCaptureEnd();
        _Error("Unable to start Window system\n");
        appRememberFailure("Init Error", "Unable to start Window system", s_cause);
        return false;
    }
    g_app.uiStarted = true;
    if (!libfileChDir(homedir)) return fail("Unable to change to home directory");
    if (!libfileChDir("LAYOUT")) return fail("Unable to change to layout directory");
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, "cursor.pcx")) return fail("Unable to open cursor image");
    bool loaded = rasterBitmapLoadEx(&s_cursorBitmap, f, 1);
    libfileClose(f);
    if (!loaded) {
        s_cursorBitmap = nullptr;
        return fail("Unable to instantiate cursor");
    }
    s_cursorSprite = new (std::nothrow) BitmapSprite(0, 0, 0, 0, s_cursorBitmap);
    if (!s_cursorSprite) return fail("Unable to create cursor_sprite");
    wmSetCursor(s_cursorSprite);
    for (const char* font : kFonts)
        if (!fontLoad(font)) return fail("Unable to pre-load fonts");
    return true;
}

} // namespace

bool windowSystemBegin(int32_t width, int32_t height) {
    errCaptureBegin(s_cause, sizeof s_cause);
    const bool started = startWindowSystem(width, height);
    errCaptureEnd();
    return started;
}

void windowSystemEnd(void) {
    if (g_app.uiStarted) {
        for (const char* font : kFonts) fontRemove(font);
        releaseCursor();
        WinUtilsEnd();
        g_app.uiStarted = false;
    }
    if (isOxloServerContext()) {
        netHostListingRemove();
        osSleep(1000);
        multiEnd();
    }
}
