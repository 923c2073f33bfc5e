// The desktop: display mode, screen saver, metrics, platform version and message boxes.
#include "platform/os/os_local.h"

#include <cstdlib>
#include <cstring>

namespace {

std::mutex desktopLock;
// A mode the game switched to. We scale every frame to the window, so the switch is kept as
// the mode the desktop reports rather than imposed on the real display.
bool switched = false;
int switchedW = 0, switchedH = 0, switchedBits = 0;
bool screenSaverRunning = false;

bool realModeOf(int* width, int* height, int* bits) {
    if (!os::ensureVideo()) return false;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
    *width = mode.w;
    *height = mode.h;
    *bits = SDL_BYTESPERPIXEL(mode.format) == 4 ? 32 : (int)SDL_BITSPERPIXEL(mode.format);
    return true;
}

// The largest size the display offers.
void largestMode(int* width, int* height) {
    int bits;
    realModeOf(width, height, &bits);
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
        if (m.w >= *width && m.h >= *height) {
            *width = m.w;
            *height = m.h;
        }
    }
}

bool dialogsWanted() {
    const char* off = std::getenv("SORVIK_NO_DIALOGS");
    if (off && *off) return false;
    if (os::state().videoUp) return os::state().realDisplay;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0))
        return false;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

const char* answerName(int id) {
    switch (id) {
    case OS_IDOK: return "OK";
    case OS_IDCANCEL: return "Cancel";
    case OS_IDYES: return "Yes";
    case OS_IDNO: return "No";
    default: return "?";
    }
}

} // namespace

namespace os {

void desktopReset() {
    std::lock_guard<std::mutex> hold(desktopLock);
    switched = false;
    screenSaverRunning = false;
}

} // namespace os

extern "C" {

bool osGetDesktopMode(int* width, int* height, int* bitsPerPixel) {
    int w = 0, h = 0, bits = 0;
    {
        std::lock_guard<std::mutex> hold(desktopLock);
        if (switched) {
            w = switchedW;
            h = switchedH;
            bits = switchedBits;
        }
    }
    if (!w && !realModeOf(&w, &h, &bits)) return false;
    if (width) *width = w;
    if (height) *height = h;
    if (bitsPerPixel) *bitsPerPixel = bits;
    return true;
}

bool osChangeDisplayMode(int width, int height, int bitsPerPixel) {
    if (width == 0) {
        bool was;
        {
            std::lock_guard<std::mutex> hold(desktopLock);
            was = switched;
            switched = false;
        }
        int w, h, bits;
        if (was && osGetDesktopMode(&w, &h, &bits))
            os::sendToAll(OS_WM_DISPLAYCHANGE, (OsWParam)bits, os::packPoint(w, h));
        return true;
    }
    bool depthOk = bitsPerPixel == 8 || bitsPerPixel == 15 || bitsPerPixel == 16 ||
                   bitsPerPixel == 24 || bitsPerPixel == 32;
    int maxW = 0, maxH = 0;
    if (os::ensureVideo()) largestMode(&maxW, &maxH);
    if (!depthOk || width < 0 || height <= 0 || width > maxW || height > maxH) {
        os::log("OS: display mode %dx%dx%d refused\n", width, height, bitsPerPixel);
        return false;
    }
    {
        std::lock_guard<std::mutex> hold(desktopLock);
        switched = true;
        switchedW = width;
        switchedH = height;
        switchedBits = bitsPerPixel;
    }
    os::sendToAll(OS_WM_DISPLAYCHANGE, (OsWParam)bitsPerPixel, os::packPoint(width, height));
    return true;
}

bool osGetScreenSaverActive(void) {
    return os::ensureVideo() && SDL_IsScreenSaverEnabled() == SDL_TRUE;
}

bool osSetScreenSaverActive(bool active) {
    if (!os::ensureVideo()) return false;
    active ? SDL_EnableScreenSaver() : SDL_DisableScreenSaver();
    return true;
}

// The nearest thing here: while "running", the focused window keeps the system's keys.
bool osSetScreenSaverRunning(bool running) {
    {
        std::lock_guard<std::mutex> hold(desktopLock);
        screenSaverRunning = running;
    }
    if (os::onMainThread())
        for (OsWindow* w : os::liveWindows())
            if (w->sdl) SDL_SetWindowKeyboardGrab(w->sdl, running ? SDL_TRUE : SDL_FALSE);
    return true;
}

int osGetSystemMetric(int which) {
    switch (which) {
    case OS_SM_CXDLGFRAME:
    case OS_SM_CYDLGFRAME: return 3;
    case OS_SM_CYCAPTION: return 19;
    default: return 0;
    }
}

bool osGetVersion(int* platform, int* major, int* minor) {
    if (platform) *platform = 3;
    if (major) *major = 4;
    if (minor) *minor = 0;
    return true;
}

int osMessageBox(OsWindow* owner, const char* text, const char* caption, uint32_t flags) {
    text = text ? text : "";
    caption = caption ? caption : "";
    uint32_t kind = flags & 0xF;
    SDL_MessageBoxButtonData buttons[3];
    int count = 0;
    auto add = [&](int id, const char* label) {
        buttons[count++] = SDL_MessageBoxButtonData{0, id, label};
    };
    switch (kind) {
    case OS_MB_OKCANCEL: add(OS_IDOK, "OK"), add(OS_IDCANCEL, "Cancel"); break;
    case OS_MB_YESNO: add(OS_IDYES, "Yes"), add(OS_IDNO, "No"); break;
    case OS_MB_YESNOCANCEL:
        add(OS_IDYES, "Yes"), add(OS_IDNO, "No"), add(OS_IDCANCEL, "Cancel");
        break;
    default: add(OS_IDOK, "OK"); break;
    }
    buttons[0].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    buttons[count - 1].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    int answer = buttons[0].buttonid;
    bool shown = false;
    if (dialogsWanted()) {
        uint32_t icon = (flags & 0xF0) == OS_MB_ICONERROR     ? SDL_MESSAGEBOX_ERROR
                        : (flags & 0xF0) == OS_MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                                              : SDL_MESSAGEBOX_INFORMATION;
        SDL_Window* parent = nullptr;
        if (os::isLive(owner) && os::onMainThread()) parent = owner->sdl;
        SDL_MessageBoxData box{icon, parent, caption, text, count, buttons, nullptr};
        int chosen = answer;
        shown = SDL_ShowMessageBox(&box, &chosen) == 0;
        if (shown && chosen >= 0)
            answer = chosen;
        else if (shown)
            answer = buttons[count - 1].buttonid; // closed without a button
    }
    os::log("Message box \"%s\": %s -> %s%s\n", caption, text, answerName(answer),
            shown ? "" : " (not shown)");
    return answer;
}

} // extern "C"

bool osOpenWebPage(const char* url) {
    if (!url || (std::strncmp(url, "http://", 7) != 0 && std::strncmp(url, "https://", 8) != 0))
        return false;
    for (const char* p = url; *p; ++p)
        if (static_cast<unsigned char>(*p) <= ' ' || *p == 0x7F) return false;
    return SDL_OpenURL(url) == 0;
}
