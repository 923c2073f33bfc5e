// Cursor position, show count and clipping; screen and client coordinates; mouse messages.
#include "platform/os/os_local.h"

#include <algorithm>

namespace {

// Guards the variables below. Functions here copy what they need under it and let go before they
// post messages, call SDL or ask for a window's rectangle. It is not recursive, so code holding it
// must not call a function that takes it.
std::mutex mouseLock;
OsPoint cursor{0, 0}; // screen coordinates
bool clipped = false;
OsRect clip{};
OsWindow* clipWindow = nullptr; // the window whose client rectangle the clip is
int showCount = 0;
bool leftDown = false, rightDown = false;

// Rounds towards minus infinity, where plain division rounds towards zero. A point just left of
// the client area stays negative: -1 / 1600 gives -1 here, not 0.
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The caller holds mouseLock. Right and bottom are exclusive, so a clip from 0 to 800 keeps x
// within 0 to 799. The inner max keeps the upper bound from falling below the lower one, which
// std::clamp forbids; an empty clip pins the point to its left or top edge.
OsPoint clampToClipLocked(OsPoint p) {
    if (!clipped) return p;
    p.x = std::clamp(p.x, clip.left, std::max(clip.left, clip.right - 1));
    p.y = std::clamp(p.y, clip.top, std::max(clip.top, clip.bottom - 1));
    return p;
}

OsWParam buttonFlagsLocked() {
    OsWParam w = 0;
    if (leftDown) w |= OS_MK_LBUTTON;
    if (rightDown) w |= OS_MK_RBUTTON;
    if (os::keyDown(OS_VK_SHIFT)) w |= OS_MK_SHIFT;
    if (os::keyDown(OS_VK_CONTROL)) w |= OS_MK_CONTROL;
    return w;
}

// Confines the desktop's own cursor, where the desktop lets us.
void applyClipToDesktop() {
    // Off the main thread the clip is still recorded and still clamps the stored cursor; only the
    // desktop is not told.
    if (!os::onMainThread() || !os::state().realDisplay) return;
    OsRect r;
    bool on;
    {
        std::lock_guard<std::mutex> hold(mouseLock);
        r = clip;
        on = clipped;
    }
    for (OsWindow* w : os::liveWindows()) {
        if (!w->sdl) continue;
        int ww = 0, wh = 0;
        SDL_GetWindowSize(w->sdl, &ww, &wh);
        // The clip is in screen coordinates and SDL wants them relative to the window. With a clip
        // from 100 to 500 and an 800 wide window at 300, x is max(-200, 0) = 0 and w is min(200,
        // 800) - 0 = 200.
        SDL_Rect inside{std::max(r.left - w->screenX, 0), std::max(r.top - w->screenY, 0), 0, 0};
        inside.w = std::min(r.right - w->screenX, ww) - inside.x;
        inside.h = std::min(r.bottom - w->screenY, wh) - inside.y;
        // A null rectangle lifts the confinement, also when the clip and this window do not
        // overlap.
        SDL_SetWindowMouseRect(w->sdl, on && inside.w > 0 && inside.h > 0 ? &inside : nullptr);
    }
}

} // namespace

namespace os {

Viewport viewport(OsWindow* w) {
    int ww = w->clientW, wh = w->clientH;
    if (w->sdl) SDL_GetWindowSize(w->sdl, &ww, &wh);
    if (ww <= 0 || wh <= 0) return Viewport{0, 0, w->clientW, w->clientH};
    // The client area keeps its aspect inside the desktop window.
    int64_t cw = w->clientW, ch = w->clientH;
    Viewport v{0, 0, ww, wh};
    // Compares the two aspect ratios by cross-multiplying, so nothing is lost to rounding. For an
    // 800x600 client in a 1920x1080 window, 1152000 > 864000, so the width shrinks to 1080 * 800 /
    // 600 = 1440 and x becomes 240. The minimum of 1 keeps toClient from dividing by zero.
    if ((int64_t)ww * ch > (int64_t)wh * cw)
        v.w = (int)std::max<int64_t>(1, wh * cw / ch);
    else
        v.h = (int)std::max<int64_t>(1, ww * ch / cw);
    v.x = (ww - v.w) / 2;
    v.y = (wh - v.h) / 2;
    return v;
}

// Pixel centres map onto pixel centres, so a client point survives the round trip.
void toClient(OsWindow* w, int sx, int sy, int* x, int* y) {
    Viewport v = viewport(w);
    // Offsets count from the viewport's corner. With an 800 wide client shown 1600 wide, dx = 3
    // gives 7 * 800 / 3200, rounded down to 1, and toScreen takes 1 back to 3.
    int64_t dx = (int64_t)sx - (w->screenX + v.x), dy = (int64_t)sy - (w->screenY + v.y);
    *x = (int)floorDiv((2 * dx + 1) * w->clientW, 2 * (int64_t)v.w);
    *y = (int)floorDiv((2 * dy + 1) * w->clientH, 2 * (int64_t)v.h);
}

void toScreen(OsWindow* w, int x, int y, int* sx, int* sy) {
    Viewport v = viewport(w);
    *sx = w->screenX + v.x + (int)floorDiv((2 * (int64_t)x + 1) * v.w, 2 * (int64_t)w->clientW);
    *sy = w->screenY + v.y + (int)floorDiv((2 * (int64_t)y + 1) * v.h, 2 * (int64_t)w->clientH);
}

void mouseMoved(OsWindow* window, int sx, int sy) {
    OsPoint p;
    OsWParam flags;
    {
        std::lock_guard<std::mutex> hold(mouseLock);
        cursor = clampToClipLocked(OsPoint{sx, sy});
        p = cursor;
        flags = buttonFlagsLocked();
    }
    // The stored position has already moved, so osGetCursorPos follows the mouse even when no
    // window takes the message.
    if (!window) return;
    int x, y;
    toClient(window, p.x, p.y, &x, &y);
    post(window, OS_WM_MOUSEMOVE, flags, packPoint(x, y), Merge::MouseMove);
}

void mouseButton(OsWindow* window, int button, bool down, int sx, int sy) {
    OsPoint p;
    OsWParam flags;
    bool moved;
    {
        std::lock_guard<std::mutex> hold(mouseLock);
        OsPoint to = clampToClipLocked(OsPoint{sx, sy});
        // A click away from the last known position first posts a move, so the game knows the
        // place before the button message comes.
        moved = to.x != cursor.x || to.y != cursor.y;
        cursor = to;
        p = to;
        (button == 1 ? leftDown : rightDown) = down;
        // Read after the button state changes: a press carries its own button's flag and a release
        // does not.
        flags = buttonFlagsLocked();
    }
    if (!window) return;
    int x, y;
    toClient(window, p.x, p.y, &x, &y);
    if (moved) post(window, OS_WM_MOUSEMOVE, flags, packPoint(x, y), Merge::MouseMove);
    uint32_t message = button == 1 ? (down ? OS_WM_LBUTTONDOWN : OS_WM_LBUTTONUP)
                                   : (down ? OS_WM_RBUTTONDOWN : OS_WM_RBUTTONUP);
    post(window, message, flags, packPoint(x, y));
}

void clipFollow(OsWindow* window) {
    OsRect now;
    if (!window || !osGetWindowRect(window, &now)) return;
    {
        std::lock_guard<std::mutex> hold(mouseLock);
        // Only a clip tied to this window follows it; one set to some other rectangle stays where
        // it is.
        if (!clipped || clipWindow != window) return;
        clip = now;
        cursor = clampToClipLocked(cursor);
    }
    applyClipToDesktop();
}

void clipForget(OsWindow* window) {
    std::lock_guard<std::mutex> hold(mouseLock);
    // The clip itself stays in force. Dropping the pointer keeps a later window at the same
    // address from being taken for this one.
    if (clipWindow == window) clipWindow = nullptr;
}

void mouseReset() {
    std::lock_guard<std::mutex> hold(mouseLock);
    cursor = OsPoint{0, 0};
    clipped = false;
    clipWindow = nullptr;
    showCount = 0;
    leftDown = rightDown = false;
}

void cursorApply() {
    int count;
    {
        std::lock_guard<std::mutex> hold(mouseLock);
        count = showCount;
    }
    // Hides and shows add up: from 0, two hides give -2, and it takes two shows before the cursor
    // is visible again.
    if (onMainThread()) SDL_ShowCursor(count >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

} // namespace os

extern "C" {

int osShowCursor(bool show) {
    int count;
    {
        std::lock_guard<std::mutex> hold(mouseLock);
        count = showCount += show ? 1 : -1;
    }
    os::cursorApply();
    return count;
}

bool osGetCursorPos(OsPoint* out) {
    if (!out) return false;
    std::lock_guard<std::mutex> hold(mouseLock);
    *out = cursor;
    return true;
}

bool osSetCursorPos(int x, int y) {
    OsPoint p;
    {
        std::lock_guard<std::mutex> hold(mouseLock);
        cursor = clampToClipLocked(OsPoint{x, y});
        p = cursor;
    }
    // The desktop's cursor goes to the clamped position, not the one asked for, so both agree.
    if (os::onMainThread() && os::state().realDisplay) SDL_WarpMouseGlobal(p.x, p.y);
    return true;
}

bool osScreenToClient(OsWindow* window, OsPoint* point) {
    if (!point || !os::isLive(window)) return false;
    // The coordinates go in by value, so the same point can serve as input and output.
    os::toClient(window, point->x, point->y, &point->x, &point->y);
    return true;
}

bool osClientToScreen(OsWindow* window, OsPoint* point) {
    if (!point || !os::isLive(window)) return false;
    os::toScreen(window, point->x, point->y, &point->x, &point->y);
    return true;
}

bool osClipCursor(const OsRect* rect) {
    // A rectangle equal to a live window's is taken as that window's, and clipFollow then keeps it
    // up to date; if several match, the last wins. A null rectangle lifts the clip.
    OsWindow* of = nullptr;
    if (rect)
        for (OsWindow* w : os::liveWindows()) {
            OsRect r;
            if (osGetWindowRect(w, &r) && r.left == rect->left && r.top == rect->top &&
                r.right == rect->right && r.bottom == rect->bottom)
                of = w;
        }
    {
        std::lock_guard<std::mutex> hold(mouseLock);
        clipped = rect != nullptr;
        clipWindow = of;
        if (rect) {
            clip = *rect;
            cursor = clampToClipLocked(cursor);
        }
    }
    applyClipToDesktop();
    return true;
}

bool osGetClipCursor(OsRect* out) {
    if (!out) return false;
    {
        std::lock_guard<std::mutex> hold(mouseLock);
        if (clipped) {
            *out = clip;
            return true;
        }
    }
    int w = 0, h = 0;
    osGetDesktopMode(&w, &h, nullptr);
    *out = OsRect{0, 0, w, h};
    return true;
}

void osSimulateMouseMove(int x, int y) {
    OsWindow* target = os::inputTarget();
    int sx = x, sy = y;
    // Input comes in client coordinates and goes through screen ones, so simulated moves meet the
    // same clip and scaling as real ones.
    if (target) os::toScreen(target, x, y, &sx, &sy);
    os::mouseMoved(target, sx, sy);
}

void osSimulateMouseButton(int button, bool down, int x, int y) {
    // mouseButton treats anything but 1 as the right button, so other numbers must stop here.
    if (button != 1 && button != 2) return;
    OsWindow* target = os::inputTarget();
    int sx = x, sy = y;
    if (target) os::toScreen(target, x, y, &sx, &sy);
    os::mouseButton(target, button, down, sx, sy);
}

} // extern "C"
