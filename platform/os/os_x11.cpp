// A window destroyed outright by the desktop (xkill, a tool's "destroy window") rather than
// asked to close. Xlib's default answer to the errors that follow is to end the process with
// status 1 and no shut-down; instead the game is told its window closed and shuts down in
// order, and the errors about the vanished window are let pass.
#include "platform/os/os_local.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <cstring>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>

namespace {

constexpr int kSlots = 16;
// The desktop windows of ours, and which of them the desktop destroyed. Read by the error
// handler, which runs inside any Xlib call, so no locks.
std::atomic<unsigned long> ours[kSlots];
std::atomic<unsigned long> gone[kSlots];
std::atomic<bool> anyGone{false};
XErrorHandler previous = nullptr;
int (*syncDisplay)(Display*, Bool) = nullptr;
int (*putBackEvent)(Display*, XEvent*) = nullptr;
Display* display = nullptr;
bool installed = false;

int slotOf(std::atomic<unsigned long>* table, unsigned long id) {
    for (int i = 0; i < kSlots; ++i)
        if (id && table[i].load() == id) return i;
    return -1;
}

void markGone(unsigned long id) {
    if (slotOf(ours, id) < 0 || slotOf(gone, id) >= 0) return;
    for (auto& g : gone) {
        unsigned long empty = 0;
        if (g.compare_exchange_strong(empty, id)) break;
    }
    anyGone = true;
}

int onError(Display* d, XErrorEvent* e) {
    if ((e->error_code == BadWindow || e->error_code == BadDrawable) &&
        slotOf(ours, e->resourceid) >= 0)
        markGone(e->resourceid);
    // Once a window has vanished the game is closing down, and what the desktop held for it
    // (its drawing contexts, shared images) fails in every way; none of that is worth ending on.
    if (anyGone) return 0;
    return previous ? previous(d, e) : 0;
}

unsigned long xidOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    if (!display) display = info.info.x11.display;
    return info.info.x11.window;
}

} // namespace

namespace os {

void x11Begin() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (installed || !driver || std::strcmp(driver, "x11") != 0) return;
    // SDL has loaded Xlib by now; take it from there rather than linking it.
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xlib) return;
    auto setHandler =
        reinterpret_cast<XErrorHandler (*)(XErrorHandler)>(dlsym(xlib, "XSetErrorHandler"));
    syncDisplay = reinterpret_cast<int (*)(Display*, Bool)>(dlsym(xlib, "XSync"));
    putBackEvent = reinterpret_cast<int (*)(Display*, XEvent*)>(dlsym(xlib, "XPutBackEvent"));
    dlclose(xlib);
    if (!setHandler || !syncDisplay || !putBackEvent) return;
    previous = setHandler(onError);
    installed = true;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void x11WindowCreated(OsWindow* window) {
    window->xid = xidOf(window->sdl);
    if (!window->xid) return;
    for (auto& o : ours) {
        unsigned long empty = 0;
        if (o.compare_exchange_strong(empty, window->xid)) return;
    }
}

void x11BeforeDestroy(OsWindow* window) {
    // Hiding a window waits for the desktop to say it is unmapped, which a window that no
    // longer exists never does: say it here, at the head of the queue.
    if (!installed || !display || !x11Gone(window)) return;
    XEvent e{};
    e.xunmap.type = UnmapNotify;
    e.xunmap.display = display;
    e.xunmap.event = e.xunmap.window = window->xid;
    putBackEvent(display, &e);
}

void x11WindowDestroyed(OsWindow* window) {
    if (!window->xid) return;
    // The errors of destroying a vanished window arrive late; take them while this handler
    // is still the one installed (SDL puts Xlib's default back when it stops).
    if (installed && display) syncDisplay(display, False);
    for (auto* table : {ours, gone}) {
        int i = slotOf(table, window->xid);
        if (i >= 0) table[i] = 0;
    }
}

void x11Event(const SDL_SysWMmsg* msg) {
    if (msg && msg->subsystem == SDL_SYSWM_X11 && msg->msg.x11.event.type == DestroyNotify)
        markGone(msg->msg.x11.event.xdestroywindow.window);
}

bool x11AnyGone() {
    return anyGone;
}

bool x11Gone(OsWindow* window) {
    return anyGone && slotOf(gone, window->xid) >= 0;
}

} // namespace os

#else

namespace os {
void x11Begin() {}
void x11WindowCreated(OsWindow*) {}
void x11BeforeDestroy(OsWindow*) {}
void x11WindowDestroyed(OsWindow*) {}
void x11Event(const SDL_SysWMmsg*) {}
bool x11AnyGone() {
    return false;
}
bool x11Gone(OsWindow*) {
    return false;
}
} // namespace os

#endif
