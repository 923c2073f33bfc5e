// Window classes, windows and their procedures.
#include "platform/os/os_local.h"

#include <algorithm>
#include <strings.h>

namespace {

using os::state;

bool findClassLocked(const char* name, OsWndProc* proc) {
    for (auto& c : state().classes)
        if (strcasecmp(c.first.c_str(), name) == 0) {
            if (proc) *proc = c.second;
            return true;
        }
    return false;
}

// The frame that size limits include. Callers add the overlapped frame to the client size
// whatever the style, so it comes off again for borderless windows too.
void frameOf(int* dx, int* dy) {
    *dx = 2 * osGetSystemMetric(OS_SM_CXDLGFRAME);
    *dy = 2 * osGetSystemMetric(OS_SM_CYDLGFRAME) + osGetSystemMetric(OS_SM_CYCAPTION);
}

// Asks the window for its size limits (frame included) and applies them to a client size.
void applyLimits(OsWindow* w, int* width, int* height) {
    int dx, dy;
    frameOf(&dx, &dy);
    int dw = 0, dh = 0;
    osGetDesktopMode(&dw, &dh, nullptr);
    OsMinMaxInfo info{};
    info.maxSize = {dw + dx, dh + dy};
    info.minTrackSize = {1 + dx, 1 + dy};
    info.maxTrackSize = {32767, 32767};
    os::send(w, OS_WM_GETMINMAXINFO, 0, (OsLParam)&info);
    int outerW = std::clamp(*width + dx, info.minTrackSize.x,
                            std::max(info.minTrackSize.x, info.maxTrackSize.x));
    int outerH = std::clamp(*height + dy, info.minTrackSize.y,
                            std::max(info.minTrackSize.y, info.maxTrackSize.y));
    *width = std::max(1, outerW - dx);
    *height = std::max(1, outerH - dy);
}

OsWindow* live(OsWindow* w) {
    return os::isLive(w) ? w : nullptr;
}

int displayOf(OsWindow* w) {
    const int i = w->sdl ? SDL_GetWindowDisplayIndex(w->sdl) : 0;
    return i < 0 ? 0 : i;
}

// Whether the desktop has framed the window (its frame is known); a borderless one has none.
bool frameKnown(OsWindow* w, int* top, int* left, int* bottom, int* right) {
    *top = *left = *bottom = *right = 0;
    if (w->style & OS_WS_POPUP) return true;
    return w->sdl && SDL_GetWindowBordersSize(w->sdl, top, left, bottom, right) == 0 &&
           *top + *left + *bottom + *right != 0;
}

// Where a desktop window of that style may stand: a framed one within the desktop's usable
// area (less its frame), a borderless one on the whole display.
bool roomFor(OsWindow* w, SDL_Rect* room) {
    const bool framed = !(w->style & OS_WS_POPUP);
    SDL_Rect area;
    if ((framed ? SDL_GetDisplayUsableBounds(displayOf(w), &area)
                : SDL_GetDisplayBounds(displayOf(w), &area)) != 0)
        return false;
    int top, left, bottom, right;
    if (!frameKnown(w, &top, &left, &bottom, &right)) {
        // Not known until the desktop has framed the window: the frame the size limits count.
        left = right = bottom = osGetSystemMetric(OS_SM_CXDLGFRAME);
        top = bottom + osGetSystemMetric(OS_SM_CYCAPTION);
    }
    *room = SDL_Rect{area.x + left, area.y + top, area.w - left - right, area.h - top - bottom};
    return room->w > 0 && room->h > 0;
}

// The desktop window's size for the client area: the client size, or the largest size of its
// aspect that fits the room (frames are scaled to the window).
void fittedSize(OsWindow* w, int* width, int* height) {
    *width = w->clientW;
    *height = w->clientH;
    SDL_Rect room;
    if (!roomFor(w, &room) || (*width <= room.w && *height <= room.h)) return;
    if ((int64_t)room.w * w->clientH <= (int64_t)room.h * w->clientW) {
        *width = room.w;
        *height = std::max(1, (int)((int64_t)room.w * w->clientH / w->clientW));
    } else {
        *height = room.h;
        *width = std::max(1, (int)((int64_t)room.h * w->clientW / w->clientH));
    }
}

// A borderless window while the game has the display in a mode of its own stands for the
// screen in that mode: on a desktop it is shown full screen (with no desktop there is no screen
// to cover, and it keeps its size).
bool fullScreen(OsWindow* w) {
    return (w->style & OS_WS_POPUP) && state().realDisplay && os::displaySwitched();
}

bool coversDisplay(OsWindow* w) {
    if (fullScreen(w)) return true;
    SDL_Rect d;
    if (!(w->style & OS_WS_POPUP) || SDL_GetDisplayBounds(displayOf(w), &d) != 0) return false;
    int width = 0, height = 0;
    fittedSize(w, &width, &height);
    return width >= d.w && height >= d.h;
}

} // namespace

namespace os {

void applyTopmost(OsWindow* w) {
    if (!w->sdl || !onMainThread()) return;
    const bool above = w->topmost && state().boxesShown == 0 && coversDisplay(w);
    SDL_SetWindowAlwaysOnTop(w->sdl, above ? SDL_TRUE : SDL_FALSE);
}

void fitToDesktop(OsWindow* w) {
    if (!w->sdl || !onMainThread()) return;
    // The desktop's own full screen: the window manager covers the display with the window
    // (above its panels), and the picture is scaled into it with its shape kept (viewport).
    const bool full = fullScreen(w);
    const bool wasFull = SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_FULLSCREEN;
    if (full != wasFull) SDL_SetWindowFullscreen(w->sdl, full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    applyTopmost(w);
    if (full) return;
    int width = 0, height = 0, now = 0, nowH = 0;
    fittedSize(w, &width, &height);
    SDL_GetWindowSize(w->sdl, &now, &nowH);
    if (now != width || nowH != height) SDL_SetWindowSize(w->sdl, width, height);
    if (wasFull) {
        const int centred = SDL_WINDOWPOS_CENTERED_DISPLAY(displayOf(w));
        SDL_SetWindowPosition(w->sdl, centred, centred);
    }
    // Kept on the screen, its frame included, when it has grown past the room's edge. Before
    // the desktop has framed it, a place asked for would be taken as the frame's (the client
    // area then ends below the screen's edge by the title bar): it is fitted again, size and
    // place, once the frame is known.
    int top, left, bottom, right;
    w->fitPending = !frameKnown(w, &top, &left, &bottom, &right);
    SDL_Rect room;
    if (w->fitPending || !roomFor(w, &room)) return;
    int x = 0, y = 0;
    SDL_GetWindowPosition(w->sdl, &x, &y);
    const int toX = std::max(room.x, std::min(x, room.x + room.w - width));
    const int toY = std::max(room.y, std::min(y, room.y + room.h - height));
    if (toX != x || toY != y) SDL_SetWindowPosition(w->sdl, toX, toY);
}

void fitFramed() {
    if (!onMainThread()) return;
    int top, left, bottom, right;
    for (OsWindow* w : liveWindows())
        if (w->fitPending && w->sdl && frameKnown(w, &top, &left, &bottom, &right)) fitToDesktop(w);
}

} // namespace os

extern "C" {

bool osRegisterClass(const char* className, OsWndProc proc) {
    if (!className || !*className || !proc) return false;
    std::lock_guard<std::mutex> hold(state().lock);
    if (findClassLocked(className, nullptr)) return false;
    state().classes.emplace_back(className, proc);
    return true;
}

bool osUnregisterClass(const char* className) {
    if (!className) return false;
    std::lock_guard<std::mutex> hold(state().lock);
    auto& classes = state().classes;
    for (OsWindow* w : state().windows)
        if (strcasecmp(w->className.c_str(), className) == 0) return false; // still in use
    for (auto it = classes.begin(); it != classes.end(); ++it)
        if (strcasecmp(it->first.c_str(), className) == 0) {
            classes.erase(it);
            return true;
        }
    return false;
}

OsWindow* osCreateWindow(const char* className, const char* title, uint32_t style, int x, int y,
                         int width, int height) {
    OsWndProc proc = nullptr;
    {
        std::lock_guard<std::mutex> hold(state().lock);
        if (!className || !findClassLocked(className, &proc)) {
            os::log("OS: window class \"%s\" is not registered\n", className ? className : "");
            return nullptr;
        }
    }
    if (!os::ensureVideo()) return nullptr;
    OsWindow* w = new OsWindow;
    w->className = className;
    w->style = style;
    w->proc = proc;
    {
        std::lock_guard<std::mutex> hold(state().lock);
        state().windows.push_back(w);
    }
    int cw = width > 0 ? width : 800, ch = height > 0 ? height : 600;
    applyLimits(w, &cw, &ch);
    if (!live(w)) return nullptr; // destroyed by its own procedure
    w->clientW = cw;
    w->clientH = ch;
    w->topmost = style & OS_WS_EX_TOPMOST;
    // A framed window may be resized and maximised: the client area keeps its size and is
    // scaled into the desktop window.
    uint32_t flags = SDL_WINDOW_HIDDEN;
    flags |= (style & OS_WS_POPUP) ? SDL_WINDOW_BORDERLESS : SDL_WINDOW_RESIZABLE;
    int fw = cw, fh = ch;
    fittedSize(w, &fw, &fh);
    if (w->topmost && coversDisplay(w)) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    if (fullScreen(w)) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // The place the desktop gives a new window is the middle of the screen.
    if (x == 0 && y == 0 && state().realDisplay) x = y = SDL_WINDOWPOS_CENTERED;
    w->sdl = SDL_CreateWindow(title ? title : "", x, y, fw, fh, flags);
    if (!w->sdl) {
        os::log("OS: window creation failed: %s\n", SDL_GetError());
        osDestroyWindow(w);
        return nullptr;
    }
    w->sdlId = SDL_GetWindowID(w->sdl);
    if (!(style & OS_WS_POPUP)) SDL_SetWindowMinimumSize(w->sdl, 160, 120);
    // Sized before the desktop framed it: placed within the desktop once it has.
    w->fitPending = !(style & OS_WS_POPUP);
    os::x11WindowCreated(w);
    SDL_GetWindowPosition(w->sdl, &w->screenX, &w->screenY);
    if (os::send(w, OS_WM_CREATE, 0, 0) == -1) {
        osDestroyWindow(w);
        return nullptr;
    }
    return live(w);
}

bool osDestroyWindow(OsWindow* window) {
    os::State& s = state();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        if (!os::isLiveLocked(window) || window->destroying) return false;
        window->destroying = true;
        if (s.focus == window) s.focus = nullptr;
    }
    os::send(window, OS_WM_DESTROY, 0, 0);
    os::send(window, OS_WM_NCDESTROY, 0, 0);
    {
        std::lock_guard<std::mutex> hold(s.lock);
        if (s.focus == window) s.focus = nullptr;
        if (s.active == window) s.active = nullptr, s.appActive = false;
        s.windows.erase(std::find(s.windows.begin(), s.windows.end(), window));
        // Keys the window never saw still change the state.
        std::erase_if(s.queue, [window](const os::Queued& q) {
            if (q.msg.window != window) return false;
            os::applyKey(q.key);
            return true;
        });
    }
    os::clipForget(window);
    os::x11BeforeDestroy(window);
    if (window->sdl) SDL_DestroyWindow(window->sdl);
    os::x11WindowDestroyed(window);
    delete window;
    return true;
}

bool osIsWindow(OsWindow* window) {
    return os::isLive(window);
}

bool osShowWindow(OsWindow* window, int command) {
    if (!live(window) || !window->sdl) return false;
    switch (command) {
    case OS_SW_HIDE:
        SDL_HideWindow(window->sdl);
        window->shown = false;
        window->minimised = false;
        return true;
    case OS_SW_MINIMIZE:
        // A window not yet on the desktop is not put there only to be iconified: the window
        // manager would take it as the player's wish, and a restore that follows at once (a
        // borderless window restored as the display mode is set) could come before the window
        // manager had iconified it and be lost. It is shown when it is restored.
        if (window->mapped) {
            SDL_ShowWindow(window->sdl);
            SDL_MinimizeWindow(window->sdl);
        }
        window->shown = true;
        window->minimised = true;
        return true;
    case OS_SW_NORMAL:
    case OS_SW_RESTORE:
        if (window->minimised && window->mapped) {
            // SDL restores a window it knows to be iconified; one whose iconify is still on its
            // way is withdrawn and shown again, which the window manager takes as a new window.
            if (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED)
                SDL_RestoreWindow(window->sdl);
            else
                SDL_HideWindow(window->sdl);
        }
        SDL_ShowWindow(window->sdl);
        SDL_RaiseWindow(window->sdl);
        window->mapped = true;
        window->shown = true;
        window->minimised = false;
        SDL_GetWindowPosition(window->sdl, &window->screenX, &window->screenY);
        os::showFrame(window);
        os::setPaintPending(window);
        return true;
    default: return false;
    }
}

bool osIsMinimised(OsWindow* window) {
    return live(window) && window->minimised;
}

bool osSetTopmost(OsWindow* window, bool topmost) {
    if (!live(window) || !window->sdl) return false;
    window->topmost = topmost;
    os::applyTopmost(window);
    return true;
}

bool osSetWindowTitle(OsWindow* window, const char* title) {
    if (!live(window) || !window->sdl) return false;
    SDL_SetWindowTitle(window->sdl, title ? title : "");
    return true;
}

bool osSetClientSize(OsWindow* window, int width, int height) {
    if (!live(window) || !window->sdl || width <= 0 || height <= 0) return false;
    applyLimits(window, &width, &height);
    if (!live(window)) return false;
    bool changed = width != window->clientW || height != window->clientH;
    window->clientW = width;
    window->clientH = height;
    if (changed) os::fitToDesktop(window); // else the desktop window keeps the size given it
    os::applyTopmost(window);
    SDL_GetWindowPosition(window->sdl, &window->screenX, &window->screenY);
    os::clipFollow(window);
    if (changed) {
        os::send(window, OS_WM_SIZE, OS_SIZE_RESTORED, os::packPoint(width, height));
        os::setPaintPending(window);
    }
    return true;
}

bool osGetClientRect(OsWindow* window, OsRect* out) {
    if (!out || !live(window)) return false;
    *out = OsRect{0, 0, window->clientW, window->clientH};
    return true;
}

bool osGetWindowRect(OsWindow* window, OsRect* out) {
    if (!out || !live(window)) return false;
    os::Viewport v = os::viewport(window);
    int left = window->screenX + v.x, top = window->screenY + v.y;
    *out = OsRect{left, top, left + v.w, top + v.h};
    return true;
}

OsWndProc osSetWindowProc(OsWindow* window, OsWndProc proc) {
    if (!live(window) || !proc) return nullptr;
    return window->proc.exchange(proc);
}

OsWndProc osGetWindowProc(OsWindow* window) {
    return live(window) ? window->proc.load() : nullptr;
}

OsLResult osCallWindowProc(OsWndProc proc, OsWindow* window, uint32_t message, OsWParam w,
                           OsLParam l) {
    if (!proc) return osDefWindowProc(window, message, w, l);
    return proc(window, message, w, l);
}

OsLResult osDefWindowProc(OsWindow* window, uint32_t message, OsWParam, OsLParam) {
    switch (message) {
    case OS_WM_CLOSE:
        if (live(window)) window->closeRequested = true;
        return 0;
    case OS_WM_ERASEBKGND: return 1;
    case OS_WM_PAINT: {
        std::lock_guard<std::mutex> hold(state().lock);
        if (os::isLiveLocked(window)) window->paintPending = false;
        return 0;
    }
    default: return 0;
    }
}

intptr_t osGetWindowUserData(OsWindow* window) {
    return live(window) ? window->user.load() : 0;
}

void osSetWindowUserData(OsWindow* window, intptr_t value) {
    if (live(window)) window->user = value;
}

bool osCloseRequested(OsWindow* window) {
    return live(window) && window->closeRequested;
}

bool osSetFocus(OsWindow* window) {
    os::State& s = state();
    OsWindow* old;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        if (window && !os::isLiveLocked(window)) return false;
        old = s.focus;
        if (old == window) return true;
        s.focus = window;
    }
    if (old) os::send(old, OS_WM_KILLFOCUS, (OsWParam)window, 0);
    if (window) os::send(window, OS_WM_SETFOCUS, (OsWParam)old, 0);
    return true;
}

OsWindow* osGetFocus(void) {
    std::lock_guard<std::mutex> hold(state().lock);
    return state().focus;
}

} // extern "C"
