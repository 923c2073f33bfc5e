// The mouse (position tracked in the main window's client coordinates, clamped to a
// rectangle, and the button bits) and the window-message entry of the UI library.
#include "ui/ui_local.h"

#include "core/core_shell.h"
#include "platform/os/os.h"

namespace {

// Keeps the mouse position and button bits, and turns window messages into key and mouse events.
// WinProcUI queues a button event and passes the same flags to mouseButtonEvent, which updates the
// current mask; the position changes separately, when mouseUpdate polls the cursor. All of it
// lives in file-level variables that mouseBegin resets. Polling and button messages have an effect
// only while the mouse is both started and tracking.
struct Mouse {
    int32_t x = 0, y = 0;
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0; // inclusive
    bool started = false;
    bool tracking = false;
};

Mouse g_mouse;
int32_t g_buttons = 0;
// The mask as it was before the latest change, for mouseRestoreButtons.
int32_t g_savedButtons = 0;
// Flags of the latest button event only: a new event overwrites them, and mouseTakeButtonEvents
// clears them.
int32_t g_lastButtonFlags = 0;

int32_t clamp(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace

bool mouseBegin(int32_t width, int32_t height) {
    g_buttons = g_savedButtons = g_lastButtonFlags = 0;
    g_mouse.minX = 0;
    g_mouse.minY = 0;
    g_mouse.maxX = width;
    g_mouse.maxY = height;
    g_mouse.x = width / 2;
    g_mouse.y = height / 2;
    g_mouse.started = g_mouse.tracking = true;
    return true;
}

void mouseEnd() {
    g_mouse.started = g_mouse.tracking = false;
}
void mouseTrackOn() {
    g_mouse.tracking = true;
}
void mouseTrackOff() {
    g_mouse.tracking = false;
}
bool mouseIsTracking() {
    return g_mouse.tracking;
}
bool mouseIsStarted() {
    return g_mouse.started;
}

// A negative size extends left or up from the given point. With x 10 and width 100 the range is 10
// to 109; with x 50 and width -10 it is 40 to 50.
void mouseSetRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (width >= 0) {
        g_mouse.minX = x;
        g_mouse.maxX = x + width - 1;
    } else {
        g_mouse.minX = x + width;
        g_mouse.maxX = x;
    }
    if (height >= 0) {
        g_mouse.minY = y;
        g_mouse.maxY = y + height - 1;
    } else {
        g_mouse.minY = y + height;
        g_mouse.maxY = y;
    }
}

// On any failure the last known position stays as it was. The cursor is read in screen coordinates
// and must be converted to client ones before it is clamped.
bool mouseUpdate() {
    if (!g_mouse.started || !g_mouse.tracking) return false;
    OsPoint p;
    if (!osGetCursorPos(&p)) return false;
    if (!osScreenToClient(shellMainWindow(), &p)) return false;
    g_mouse.x = clamp(p.x, g_mouse.minX, g_mouse.maxX);
    g_mouse.y = clamp(p.y, g_mouse.minY, g_mouse.maxY);
    return true;
}

// Polling stores the new position, so a second call reports only movement since the first.
bool mouseMoved() {
    int32_t ox = g_mouse.x, oy = g_mouse.y;
    return mouseUpdate() && (g_mouse.x != ox || g_mouse.y != oy);
}

int32_t mouseX() {
    return g_mouse.x;
}
int32_t mouseY() {
    return g_mouse.y;
}
int32_t mouseGetButtons() {
    return g_buttons;
}

// Bit 1 is the left button and bit 2 the right. If flags hold both down and up for one button,
// down wins.
void mouseButtonEvent(int32_t flags) {
    g_lastButtonFlags = flags;
    int32_t b = g_buttons;
    if (flags & UI_MOUSE_LEFT_DOWN)
        b |= 1;
    else if (flags & UI_MOUSE_LEFT_UP)
        b &= ~1;
    if (flags & UI_MOUSE_RIGHT_DOWN)
        b |= 2;
    else if (flags & UI_MOUSE_RIGHT_UP)
        b &= ~2;
    // Saving only on a real change keeps a repeated event from overwriting the earlier mask. Left
    // then right pressed gives 1, then 3 with 1 saved.
    if (b != g_buttons) {
        g_savedButtons = g_buttons;
        g_buttons = b;
    }
}

int32_t mouseTakeButtonEvents() {
    int32_t f = g_lastButtonFlags;
    g_lastButtonFlags = 0;
    return f;
}

void mouseRestoreButtons() {
    g_buttons = g_savedButtons;
}

// Returns true when the message is dealt with; pumpOneMessage passes the others to the default
// window procedure.
bool WinProcUI(uint32_t message, uintptr_t w, intptr_t l) {
    switch (message) {
    case OS_WM_KEYDOWN:
    case OS_WM_SYSKEYDOWN:
    case OS_WM_KEYUP:
    case OS_WM_SYSKEYUP: {
        int32_t vk = (int32_t)(w & 0xFF);
        int32_t repeat = (int32_t)(l & 0xFFFF);
        bool down = message == OS_WM_KEYDOWN || message == OS_WM_SYSKEYDOWN;
        int32_t queued = down ? kbdKeyDown(vk, repeat, ((uint32_t)l & OS_KEY_LAYOUT_CHAR) != 0)
                              : kbdKeyUp(vk, repeat);
        // A key counts as taken only if the queue accepted as many entries as the message's repeat
        // count.
        bool taken = queued == repeat;
        // Print-screen has no key-down: only its key-up is worth the message.
        if (!taken && (down ? vk != 0x2C : vk == 0x2C))
            DebugPrintf("WinProcUI:  Unable to add virtual key %#2X to our key event queue!\n",
                        (unsigned)vk);
        return taken;
    }
    case OS_WM_CHAR: kbdKeyChar((int32_t)(w & 0xFF)); return true;
    case OS_WM_LBUTTONDOWN:
    case OS_WM_LBUTTONUP:
    case OS_WM_RBUTTONDOWN:
    case OS_WM_RBUTTONUP: {
        // While the mouse is off the click is dropped, yet still reported as handled.
        if (g_mouse.started && g_mouse.tracking) {
            int32_t button = 1, flags = UI_MOUSE_LEFT_DOWN;
            if (message == OS_WM_LBUTTONUP) flags = UI_MOUSE_LEFT_UP;
            if (message == OS_WM_RBUTTONDOWN) button = 2, flags = UI_MOUSE_RIGHT_DOWN;
            if (message == OS_WM_RBUTTONUP) button = 2, flags = UI_MOUSE_RIGHT_UP;
            UiEvent e = uiMakeMouseEvent((int32_t)(l & 0xFFFF), (int32_t)((l >> 16) & 0xFFFF),
                                         button, flags);
            uiEventEnqueue(&e);
            mouseButtonEvent(flags);
        }
        return true;
    }
    default: return false;
    }
}

// Handles at most one message and returns at once if none waits. It calls WinProcUI directly
// instead of dispatching to the window.
void pumpOneMessage() {
    OsMsg msg;
    if (!osPeekMessage(&msg, shellMainWindow(), true)) return;
    osTranslateMessage(&msg);
    if (!WinProcUI(msg.message, msg.w, msg.l))
        osDefWindowProc(msg.window, msg.message, msg.w, msg.l);
}
