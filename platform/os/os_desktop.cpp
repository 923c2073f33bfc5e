// The desktop: display mode, screen saver, metrics, platform version and message boxes.
#include "platform/os/os_local.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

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

// The largest size the display offers; never less than the game's own 800 x 600, which a
// smaller display shows scaled down to fit, as it does a framed window too large for it.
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
    *width = std::max(*width, 800);
    *height = std::max(*height, 600);
}

// Every window fitted again for the display's new mode (full screen or not), main thread.
void fitAll() {
    for (OsWindow* w : os::liveWindows()) os::fitToDesktop(w);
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

// A box's text broken into lines that fit the screen: each of its own lines at blanks, and a
// word longer than a line after a slash or where it must. The box does not wrap by itself.
std::string wrapToColumns(const char* text, size_t columns) {
    std::string out;
    const char* p = text;
    while (true) {
        const char* end = std::strchr(p, '\n');
        std::string line(p, end ? size_t(end - p) : std::strlen(p));
        while (line.size() > columns) {
            size_t cut = line.rfind(' ', columns);
            size_t skip = 1;
            if (cut == std::string::npos || cut == 0) {
                cut = line.rfind('/', columns - 1);
                cut = cut == std::string::npos || cut == 0 ? columns : cut + 1;
                // Never inside a character of several bytes.
                while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
                skip = 0;
            }
            out.append(line, 0, cut);
            out += '\n';
            line.erase(0, cut + skip);
        }
        out += line;
        if (!end) break;
        out += '\n';
        p = end + 1;
    }
    return out;
}

// Columns of the box's font that fit the screen with a margin on either side.
size_t boxColumns() {
    SDL_Rect r;
    int width = 1024;
    if (SDL_GetDisplayUsableBounds(0, &r) == 0 && r.w > 0) width = r.w;
    return std::clamp<size_t>(size_t(std::max(0, width - 160) / 7), 32, 96);
}

// The window a box belongs to: its owner, else the program's own window on the screen, so
// that the box stands above it (and is centred on it) rather than behind it.
OsWindow* boxOwner(OsWindow* owner) {
    if (os::isLive(owner)) return owner;
    for (OsWindow* w : os::liveWindows())
        if (w->sdl && w->shown && !w->minimised && !w->destroying) return w;
    return nullptr;
}

void boxesShown(int change) {
    os::state().boxesShown += change;
    for (OsWindow* w : os::liveWindows()) os::applyTopmost(w);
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

bool displaySwitched() {
    std::lock_guard<std::mutex> hold(desktopLock);
    return switched;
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
        if (was) fitAll();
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
    fitAll();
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
        // The desktop's windows (the SDL ones) belong to the main thread.
        const bool main = os::onMainThread();
        OsWindow* parent = main ? boxOwner(owner) : nullptr;
        const std::string lines = wrapToColumns(text, os::state().videoUp ? boxColumns() : 80);
        SDL_MessageBoxData box{
            icon, parent ? parent->sdl : nullptr, caption, lines.c_str(), count, buttons, nullptr};
        int chosen = answer;
        // Our windows step out of the top band while it is up: it must be seen and answered.
        if (main) boxesShown(1);
        shown = SDL_ShowMessageBox(&box, &chosen) == 0;
        if (main) boxesShown(-1);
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
