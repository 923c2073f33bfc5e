// The message queue: post from any thread; peek, wait, translate, dispatch and send.
#include "platform/os/os_local.h"

#include <chrono>
#include <cstring>

namespace {

using os::state;

bool matches(const OsMsg& m, OsWindow* filter) {
    return !filter || m.window == filter;
}

// A queued message, else a paint for a window that needs one. State lock held.
bool takeLocked(OsMsg* out, OsWindow* filter, bool remove) {
    os::State& s = state();
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
        if (!matches(it->msg, filter)) continue;
        *out = it->msg;
        if (remove) {
            os::applyKey(it->key);
            if (it->msg.message == OS_WM_KEYDOWN) s.lastKeyDown = *it;
            s.queue.erase(it);
        }
        return true;
    }
    for (OsWindow* w : s.windows) {
        if (!w->paintPending || (filter && w != filter)) continue;
        *out = OsMsg{w, OS_WM_PAINT, 0, 0, osTickCount()};
        if (remove) w->paintPending = false;
        return true;
    }
    return false;
}

bool anyWaitingLocked() {
    os::State& s = state();
    if (!s.queue.empty()) return true;
    for (OsWindow* w : s.windows)
        if (w->paintPending) return true;
    return false;
}

} // namespace

extern "C" {

bool osPeekMessage(OsMsg* out, OsWindow* window, bool remove) {
    if (!out) return false;
    os::pumpEvents();
    std::lock_guard<std::mutex> hold(state().lock);
    return takeLocked(out, window, remove);
}

bool osWaitMessage(uint32_t timeoutMs) {
    using Clock = std::chrono::steady_clock;
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    os::State& s = state();
    for (;;) {
        os::pumpEvents();
        std::unique_lock<std::mutex> hold(s.lock);
        if (anyWaitingLocked()) return true;
        auto now = Clock::now();
        if (now >= end) return false;
        // The main thread wakes now and then to look at the desktop's events too.
        auto slice = os::onMainThread()
                         ? std::min<Clock::duration>(end - now, std::chrono::milliseconds(5))
                         : end - now;
        s.arrived.wait_for(hold, slice);
    }
}

bool osTranslateMessage(const OsMsg* msg) {
    if (!msg || msg->message != OS_WM_KEYDOWN) return false;
    os::State& s = state();
    char text[4];
    int n = 0;
    const int ch = os::characterOf((int)msg->w);
    if ((uint32_t)msg->l & OS_KEY_LAYOUT_CHAR) {
        // The layout's characters; the keys it gives none to (Backspace, Tab, Enter, Escape,
        // Ctrl with a letter) keep their control characters.
        std::lock_guard<std::mutex> hold(s.lock);
        const OsMsg& last = s.lastKeyDown.msg;
        if (last.window == msg->window && last.w == msg->w && last.l == msg->l &&
            last.time == msg->time) {
            n = s.lastKeyDown.textLength;
            std::memcpy(text, s.lastKeyDown.text, size_t(n));
        }
        if (!n && ch > 0 && ch < 32) text[n++] = char(ch);
    } else if (ch) {
        text[n++] = char(ch);
    }
    if (!n) return false;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        if (msg->window && !os::isLiveLocked(msg->window)) return false;
        // The characters are the next messages taken, ahead of what is already queued.
        for (int i = n - 1; i >= 0; --i)
            s.queue.push_front(os::Queued{
                OsMsg{msg->window, OS_WM_CHAR, (OsWParam)(unsigned char)text[i], msg->l, msg->time},
                {}});
    }
    s.arrived.notify_all();
    return true;
}

OsLResult osDispatchMessage(const OsMsg* msg) {
    if (!msg || !msg->window) return 0;
    return osSendMessage(msg->window, msg->message, msg->w, msg->l);
}

bool osPostMessage(OsWindow* window, uint32_t message, OsWParam w, OsLParam l) {
    return os::post(window, message, w, l);
}

OsLResult osSendMessage(OsWindow* window, uint32_t message, OsWParam w, OsLParam l) {
    OsWndProc proc;
    {
        std::lock_guard<std::mutex> hold(state().lock);
        if (!os::isLiveLocked(window)) return 0;
        proc = window->proc;
    }
    return osCallWindowProc(proc, window, message, w, l);
}

} // extern "C"
