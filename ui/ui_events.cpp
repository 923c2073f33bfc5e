// The UI event queues: a tick slot and rings for mouse, UI and key events.
#include "ui/ui_local.h"

#include "core/core_clock.h"
#include "core/core_lock.h"

namespace {

// One slot stays free, so that write == read can only mean empty: a Ring<16> holds at most 15
// events. The ring takes no lock of its own.
template <int N> struct Ring {
    static_assert((N & (N - 1)) == 0, "ring sizes are powers of two");
    UiEvent events[N];
    int32_t write = 0;
    int32_t read = 0;

    bool Empty() const { return write == read; }
    // A full ring drops the new event.
    bool Append(const UiEvent& e) {
        // The mask wraps the index: with N = 16 and write = 15, next is 16 & 15 = 0. If read is 0
        // too, the ring is full and the event is refused.
        int32_t next = (write + 1) & (N - 1);
        if (next == read) return false;
        events[write] = e;
        write = next;
        return true;
    }
    bool Take(UiEvent* out) {
        if (Empty()) return false;
        *out = events[read];
        read = (read + 1) & (N - 1);
        return true;
    }
    // The difference goes below zero once write has wrapped, and the mask mends it: with N = 16,
    // write = 2 and read = 14 it is -12 & 15 = 4.
    int32_t Count() const { return (write - read) & (N - 1); }
    void Clear() { write = read = 0; }
    bool HasKey(int32_t vk) const {
        for (int32_t i = read; i != write; i = (i + 1) & (N - 1))
            if ((events[i].word[1] & 0xFF) == vk) return true;
        return false;
    }
};

enum { KIND_KEY = 0, KIND_MOUSE = 1, KIND_TICK = 2, KIND_UI = 3, KIND_COUNT = 4 };

struct Queues {
    int32_t current = KIND_KEY;
    // A single slot and not a ring: a new tick replaces one that nobody has taken yet.
    UiEvent tick{};
    bool tickValid = false;
    Ring<16> mouse;
    Ring<64> ui;
    Ring<16> keys;
};

Queues g_queues;
bool g_tickPoll = false;
uint32_t g_lastTickCount = 0;
int32_t g_tickSequence = 0;

bool takeKind(int32_t kind, UiEvent* out) {
    switch (kind) {
    case KIND_KEY: return g_queues.keys.Take(out);
    case KIND_MOUSE: return g_queues.mouse.Take(out);
    case KIND_TICK:
        if (!g_queues.tickValid) return false;
        *out = g_queues.tick;
        g_queues.tickValid = false;
        return true;
    default: return g_queues.ui.Take(out);
    }
}

// One circle from the current kind; a kind is served until it is empty.
bool dequeueCircle(UiEvent* out) {
    // A kind that gives an event stays current for the next call, so the others wait until it runs
    // empty. Four empty kinds bring current back to where it began.
    for (int32_t n = 0; n < KIND_COUNT; ++n) {
        if (takeKind(g_queues.current, out)) return true;
        g_queues.current = (g_queues.current + 1) % KIND_COUNT;
    }
    return false;
}

} // namespace

void uiEventEnqueue(const UiEvent* e) {
    switch (e->Type()) {
    case UI_EVENT_KEY:
        // A key code still waiting is not queued again, whatever its modifiers, so a repeating key
        // fills one slot until it is taken.
        if (!g_queues.keys.HasKey(e->KeyCode())) g_queues.keys.Append(*e);
        break;
    case UI_EVENT_MOUSE: g_queues.mouse.Append(*e); break;
    case UI_EVENT_TICK:
        g_queues.tick = *e;
        g_queues.tickValid = true;
        break;
    case UI_EVENT_UI: g_queues.ui.Append(*e); break;
    default: uiError("Unrecognized event type in EnQueue"); break;
    }
}

// Input is polled only when all four kinds are empty. KbdRetrieveKey queues at most one event,
// which the second circle then delivers.
bool uiEventDequeue(UiEvent* out) {
    if (dequeueCircle(out)) return true;
    KbdRetrieveKey();
    return dequeueCircle(out);
}

bool uiEventDequeueLocked(UiEvent* out) {
    gameLockEnter();
    bool got = uiEventDequeue(out);
    gameLockLeave();
    return got;
}

void uiEventDiscardInput() {
    g_queues.keys.Clear();
    g_queues.mouse.Clear();
}

int32_t uiEventTossStale() {
    // Other threads post under the game lock: a clear outside it could fall between an
    // event's store and the advance of the write index, and leave a ring of old events.
    gameLockEnter();
    // The count must be read before Clear sets both indices to 0.
    int32_t count = g_queues.ui.Count();
    g_queues.ui.Clear();
    gameLockLeave();
    if (count > 0) DebugPrintf("Tossed %d stale UI events\n", count);
    return count;
}

void uiEventSetTickPoll(bool on) {
    g_tickPoll = on;
}
bool uiEventTickPoll() {
    return g_tickPoll;
}

// Sources are tried in order: key, mouse move, tick. The first that has something ends the call,
// so waiting keys hold back moves and ticks.
void KbdRetrieveKey() {
    if (kbdHasKey()) {
        int32_t ch = 0;
        uint16_t entry = kbdGetKey(&ch);
        // The entry is (virtual key << 8 | flags): 0x4109 gives vk 0x41 and flags 0x09.
        int32_t vk = entry >> 8;
        if (vk == 0) {
            uiError("KbdRetrieveKey() returned an invalid key");
            return;
        }
        UiEvent e = uiMakeKeyEvent(vk, entry & 0xFF, ch);
        uiEventEnqueue(&e);
        return;
    }
    if (mouseMoved()) {
        UiEvent e = uiMakeMouseEvent(mouseX(), mouseY(), UI_BUTTON_NONE, UI_MOUSE_MOVE);
        uiEventEnqueue(&e);
        return;
    }
    if (g_tickPoll) {
        uint32_t count = tickGetCount();
        // Testing for a difference rather than for growth also works when the counter wraps.
        // Several counts passed between two polls make one tick event.
        if (count != g_lastTickCount) {
            g_lastTickCount = count;
            UiEvent e{{UI_EVENT_TICK, g_tickSequence++, 0, 0, 0}};
            uiEventEnqueue(&e);
        }
    }
}
