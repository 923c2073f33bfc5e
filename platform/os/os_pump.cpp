// The desktop's events as the game's messages. Sent messages (activation, focus, move,
// close, erase) reach the window procedure during the pump; input and paint are queued.
#include "platform/os/os_local.h"

#include <SDL_syswm.h>

namespace {

using os::state;

// The virtual key each scancode went down as, so its release matches even if NumLock
// changed in between.
uint8_t downAs[SDL_NUM_SCANCODES];

void keyboard(const SDL_KeyboardEvent& e) {
    int sc = e.keysym.scancode;
    // The scancode indexes downAs, so it must be in range before anything else uses it.
    if (sc <= 0 || sc >= SDL_NUM_SCANCODES) return;
    OsWindow* target = os::inputTarget();
    if (!target) target = os::windowFromSdl(e.windowID);
    bool down = e.type == SDL_KEYDOWN;
    int vk;
    if (down) {
        vk = os::sideKeyFromScancode(sc);
        // Applied only to presses. A numpad key pressed with NumLock off is stored under its
        // converted key, and its repeats and release use that even if NumLock is turned on
        // meanwhile.
        if (!os::keyToggled(OS_VK_NUMLOCK)) vk = os::numpadWithoutNumLock(vk);
        if (!e.repeat)
            downAs[sc] = (uint8_t)vk;
        else if (downAs[sc])
            vk = downAs[sc];
    } else {
        // A release whose press was not recorded falls back to the plain mapping. Clearing the
        // entry keeps an old key from being used for a later release.
        vk = downAs[sc] ? downAs[sc] : os::sideKeyFromScancode(sc);
        downAs[sc] = 0;
    }
    if (vk) os::keyEvent(target, vk, down, SDL_IsTextInputActive() == SDL_TRUE);
}

void windowEvent(const SDL_WindowEvent& e) {
    OsWindow* w = os::windowFromSdl(e.windowID);
    if (!w) return;
    switch (e.event) {
    case SDL_WINDOWEVENT_EXPOSED:
        // The kept frame is shown at once, so the window has its picture before the game gets
        // round to painting.
        os::showFrame(w);
        os::send(w, OS_WM_ERASEBKGND, 0, 0);
        os::setPaintPending(w);
        break;
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        // A new size moves the client area too: it stays centred in the desktop window.
        if (e.event == SDL_WINDOWEVENT_MOVED) {
            w->screenX = e.data1;
            w->screenY = e.data2;
        } else {
            os::showFrame(w);
            os::setPaintPending(w);
        }
        // Comes after the new origin is stored, so the clip is worked out from where the window is
        // now.
        os::clipFollow(w);
        os::Viewport v = os::viewport(w);
        // Reports the client area's corner, not the window's: a window at 100,50 whose viewport
        // starts at 240,0 sends 340,50.
        os::send(w, OS_WM_MOVE, 0, os::packPoint(w->screenX + v.x, w->screenY + v.y));
        break;
    }
    // canShow refuses a minimised window, so frames presented meanwhile are kept but not drawn.
    case SDL_WINDOWEVENT_MINIMIZED: w->minimised = true; break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED: w->minimised = false; break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: os::activate(w); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: os::deactivate(w); break;
    case SDL_WINDOWEVENT_CLOSE: os::send(w, OS_WM_CLOSE, 0, 0); break;
    default: break;
    }
}

void handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_WINDOWEVENT: windowEvent(e.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: keyboard(e.key); break;
    case SDL_TEXTINPUT: os::textInput(e.text.text); break;
    case SDL_MOUSEMOTION:
        if (OsWindow* w = os::windowFromSdl(e.motion.windowID))
            os::mouseMoved(w, w->screenX + e.motion.x, w->screenY + e.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // Other buttons become 0 and are dropped below.
        int button = e.button.button == SDL_BUTTON_LEFT    ? 1
                     : e.button.button == SDL_BUTTON_RIGHT ? 2
                                                           : 0;
        OsWindow* w = os::windowFromSdl(e.button.windowID);
        if (w && button)
            os::mouseButton(w, button, e.type == SDL_MOUSEBUTTONDOWN, w->screenX + e.button.x,
                            w->screenY + e.button.y);
        break;
    }
    case SDL_SYSWMEVENT: os::x11Event(e.syswm.msg); break;
    case SDL_DISPLAYEVENT: {
        int width = 0, height = 0, bits = 0;
        osGetDesktopMode(&width, &height, &bits);
        os::sendToAll(OS_WM_DISPLAYCHANGE, (OsWParam)bits, os::packPoint(width, height));
        break;
    }
    default: break;
    }
}

// A window the desktop destroyed is closed once, as if its close button had been pressed.
void closeVanished() {
    if (!os::x11AnyGone()) return;
    std::vector<OsWindow*> vanished;
    {
        std::lock_guard<std::mutex> hold(state().lock);
        for (OsWindow* w : state().windows)
            if (!w->goneReported && !w->destroying && os::x11Gone(w)) {
                // Marked under the lock, so later pumps do not report the window again. The closes
                // are sent after the lock is released, because a window procedure may call
                // functions that take it.
                w->goneReported = true;
                vanished.push_back(w);
            }
    }
    // Closing one window may destroy another in the list, so each is checked again before it is
    // used.
    for (OsWindow* w : vanished)
        if (os::isLive(w)) {
            os::log("OS: the desktop destroyed the window; closing\n");
            os::send(w, OS_WM_CLOSE, 0, 0);
        }
}

} // namespace

namespace os {

void pumpEvents() {
    if (!onMainThread()) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    // Runs once the queue is empty, so it sees the state left by all the events just handled.
    fitFramed();
    closeVanished();
}

// The desktop may repeat a focus event; the game hears of each change once.
void activate(OsWindow* window) {
    State& s = state();
    bool wasActive;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        // The new state is stored before any message goes out, so a handler that leads back here
        // finds it current and returns.
        if (s.appActive && s.active == window) return;
        wasActive = s.appActive;
        s.appActive = true;
        s.active = window;
    }
    // Sent only when the application was inactive; moving from one of its windows to another sends
    // just the window's own activation.
    if (!wasActive) sendToAll(OS_WM_ACTIVATEAPP, 1, 0);
    send(window, OS_WM_ACTIVATE, 1, 0);
    osSetFocus(window);
}

void deactivate(OsWindow* window) {
    State& s = state();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        // If another window was activated before this one's loss arrives, active already names the
        // other, and the late event must not deactivate the application.
        if (!s.appActive || s.active != window) return;
        s.appActive = false;
        s.active = nullptr;
    }
    send(window, OS_WM_ACTIVATE, 0, 0);
    sendToAll(OS_WM_ACTIVATEAPP, 0, 0);
    // The handlers above may have moved the focus, so it is cleared only if this window still
    // holds it.
    if (osGetFocus() == window) osSetFocus(nullptr);
}

} // namespace os
