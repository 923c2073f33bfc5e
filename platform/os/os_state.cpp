// The layer's shared state, the desktop connection and its end.
#include "platform/os/os_local.h"
#include "platform/vexcore/vexcore.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace os {

State& state() {
    static State* s = new State; // never destroyed: threads may still post at exit
    return *s;
}

void log(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    DebugPrintf("%s", text);
}

static bool isHeadlessDriver(const char* name) {
    return name && (std::strcmp(name, "dummy") == 0 || std::strcmp(name, "offscreen") == 0);
}

bool ensureVideo() {
    State& s = state();
    if (s.videoUp) return true;
    // The game decides about the screen saver, closing and minimising; Ctrl+C stays a signal.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Frames are drawn in memory; the desktop's own framebuffer shows them without an OpenGL
    // context (and without the window being re-made for one).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        _Error("OS: video start failed (%s); using the dummy driver\n", SDL_GetError());
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            log("OS: the dummy video driver failed too (%s)\n", SDL_GetError());
            return false;
        }
    }
    s.mainThread = std::this_thread::get_id();
    s.videoUp = true;
    s.realDisplay = !isHeadlessDriver(SDL_GetCurrentVideoDriver());
    // On a desktop the characters are those of its keyboard layout (osTranslateMessage);
    // without one, those of the keys' US places.
    if (s.realDisplay)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
    x11Begin();
    keysFromDesktop();
    cursorApply();
    return true;
}

bool onMainThread() {
    State& s = state();
    return s.videoUp && s.mainThread == std::this_thread::get_id();
}

bool isLiveLocked(OsWindow* window) {
    if (!window) return false;
    auto& list = state().windows;
    return std::find(list.begin(), list.end(), window) != list.end();
}

bool isLive(OsWindow* window) {
    std::lock_guard<std::mutex> hold(state().lock);
    return isLiveLocked(window);
}

OsWindow* windowFromSdl(uint32_t id) {
    std::lock_guard<std::mutex> hold(state().lock);
    for (OsWindow* w : state().windows)
        if (w->sdlId == id) return w;
    return nullptr;
}

OsWindow* inputTarget() {
    State& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.focus) return s.focus;
    return s.windows.empty() ? nullptr : s.windows.front();
}

WindowList liveWindows() {
    WindowList list;
    std::lock_guard<std::mutex> hold(state().lock);
    for (OsWindow* w : state().windows) {
        if (list.count == sizeof list.at / sizeof list.at[0]) break;
        list.at[list.count++] = w;
    }
    return list;
}

bool post(OsWindow* window, uint32_t message, OsWParam w, OsLParam l, Merge merge,
          const KeyEffect& key) {
    State& s = state();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        if (window && !isLiveLocked(window)) return false;
        if (merge != Merge::None && !s.queue.empty()) {
            OsMsg& last = s.queue.back().msg;
            if (last.window == window && last.message == message) {
                if (merge == Merge::MouseMove) {
                    last.w = w;
                    last.l = l;
                    last.time = osTickCount();
                    return true;
                }
                // A held key: one message with a growing repeat count.
                uint32_t count = (uint32_t)last.l & 0xFFFF;
                if (last.w == w && ((uint32_t)last.l & (1u << 30)) && count < 0xFFFF) {
                    last.l += 1;
                    return true;
                }
            }
        }
        s.queue.push_back(Queued{OsMsg{window, message, w, l, osTickCount()}, key});
    }
    s.arrived.notify_all();
    return true;
}

OsLResult send(OsWindow* window, uint32_t message, OsWParam w, OsLParam l) {
    return osSendMessage(window, message, w, l);
}

void sendToAll(uint32_t message, OsWParam w, OsLParam l) {
    for (OsWindow* window : liveWindows()) send(window, message, w, l);
}

void setPaintPending(OsWindow* window) {
    State& s = state();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        if (!isLiveLocked(window)) return;
        window->paintPending = true;
    }
    s.arrived.notify_all();
}

} // namespace os

extern "C" {

void osShutdown(void) {
    os::State& s = os::state();
    for (OsWindow* w : os::liveWindows()) osDestroyWindow(w);
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.queue.clear(); // the key state is reset below
        s.classes.clear();
        s.focus = nullptr;
        s.active = nullptr;
        s.appActive = false;
    }
    os::keysReset();
    os::mouseReset();
    os::desktopReset();
    if (s.videoUp) {
        SDL_ShowCursor(SDL_ENABLE);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // Nothing else of SDL in use: end it all, which also lets go of its desktop bus.
        if (SDL_WasInit(0) == 0) SDL_Quit();
        s.videoUp = false;
        s.realDisplay = false;
    }
}

} // extern "C"
