// The window manager: start and end of the UI library, the focus list of open workspaces,
// the tick list, and opening, closing, showing, hiding and bringing workspaces forward.
#include "ui/ui_local.h"

#include <atomic>

#include "core/core_lock.h"
#include "platform/os/os.h"

// Starts and ends the UI layers in order and keeps one global manager with two lists: open
// workspaces, the front one at the head, and tick entries. Opening puts a workspace on the focus
// list, activates it and only then builds it; closing takes it off again, passes activation to the
// new head and deletes it. Tick polling goes on when an entry is added and off when the list runs
// empty. Between WinUtilsBegin and WinUtilsEnd g_wm is set; at other times the functions that use
// it find null and skip the list work.
WindowManager* g_wm = nullptr;
// Kept per thread: while it is above zero, uiOnMainThread answers true for that thread whatever
// its id.
thread_local int32_t t_uiLoopDepth = 0;

namespace {

// A failed mouseBegin does not stop the start, so this remembers whether mouseEnd is owed.
bool g_mouseStarted = false;
// The thread that began the UI library: the main thread, also before the tick thread runs.
std::atomic<uint32_t> g_uiThread{0};

// wmCloseWindow works on g_wm, not on wm, so callers must leave g_wm pointing at this manager
// until the call returns.
void deleteManager(WindowManager* wm) {
    if (!wm->focus.Empty()) {
        uiError("Deleting non-empty WindowManager!");
        while (Workspace* ws = wm->focus.Front()) {
            // False means the list did not shrink, and the same front entry would come up again
            // without end.
            if (!wmCloseWindow(ws)) break;
        }
    }
    while (TickEntry* t = wm->ticks.Front()) {
        wm->ticks.Remove(t);
        delete t;
    }
    wm->ok = 0;
    delete wm;
}

} // namespace

bool uiOnMainThread() {
    if (isMainThread() || t_uiLoopDepth > 0) return true;
    // Loaded once, so the zero test and the comparison see the same value; zero means that no
    // thread has begun the library.
    uint32_t ui = g_uiThread.load();
    return ui != 0 && ui == osCurrentThreadId();
}

// Starts drawing, sprites, fonts, the manager and dialogs in that order. A failure ends only the
// layers already up, last one first: if FontBegin fails, sprites end and then drawing.
bool WinUtilsBegin(int32_t mouseWidth, int32_t mouseHeight, int32_t pages) {
    // Stored first, so that uiOnMainThread already answers true for this thread while the layers
    // start.
    g_uiThread.store(osCurrentThreadId());
    g_mouseStarted = mouseBegin(mouseWidth, mouseHeight);
    if (!DrawBegin()) {
        uiError("DrawBegin() Fails!");
    } else if (!SpriteBegin(pages)) {
        uiError("SpriteBegin() Fails!");
        DrawEnd();
    } else if (!FontBegin()) {
        uiError("FontBegin fails!");
        SpriteEnd();
        DrawEnd();
    } else {
        g_wm = new (std::nothrow) WindowManager;
        if (g_wm) g_wm->ok = 1;
        wmSetRenderEnabled(true);
        if (!g_wm || !g_wm->ok) {
            uiError("WindowManager not Ok!");
        } else if (dialogsBegin()) {
            return true;
        } else {
            uiError("WinUtils can not begin!");
        }
        if (g_wm) deleteManager(g_wm);
        g_wm = nullptr;
        FontEnd();
        SpriteEnd();
        DrawEnd();
    }
    // Only the failure paths arrive here; success has returned from inside the chain.
    if (g_mouseStarted) mouseEnd();
    g_mouseStarted = false;
    g_uiThread.store(0);
    return false;
}

// Windows are closed while fonts, sprites and drawing are still up, because closing unmanages
// sprites and deletes widgets. The thread id goes last, so that code run by the closing still
// counts as on the UI thread.
void WinUtilsEnd() {
    dialogsEnd();
    if (g_wm) {
        WindowManager* wm = g_wm;
        deleteManager(wm);
        g_wm = nullptr;
    }
    if (g_mouseStarted) mouseEnd();
    g_mouseStarted = false;
    FontEnd();
    SpriteEnd();
    DrawEnd();
    g_uiThread.store(0);
}

WindowManager* wmGet() {
    return g_wm;
}

void wmSetIdleCallback(WmIdleFn fn) {
    if (g_wm) g_wm->idle = fn;
}
WmIdleFn wmGetIdleCallback() {
    return g_wm ? g_wm->idle : nullptr;
}
void wmSetKeyCallback(WmKeyFn fn) {
    if (g_wm) g_wm->unhandledKey = fn;
}
void wmSetModal() {
    if (g_wm) g_wm->modal = 1;
}
void wmClearModal() {
    if (g_wm) g_wm->modal = 0;
}
bool wmIsModal() {
    return g_wm && g_wm->modal;
}

// Raises the flag and closes nothing: the workspaces stay on the focus list.
WindowManager* wmQuit() {
    if (g_wm) g_wm->quit = 1;
    return g_wm;
}

Workspace* wmActive() {
    return g_wm ? g_wm->active : nullptr;
}
// True from the start of wmOpenWindow, thus already while the workspace's own Open is running.
bool wmIsOpen(const Workspace* ws) {
    return g_wm && ws && g_wm->focus.Contains(ws);
}

// Passing null takes the cursor away. The old sprite is unmanaged but not deleted, so it stays
// with whoever made it.
void wmSetCursor(Sprite* s) {
    if (!g_wm) return;
    if (g_wm->cursor && sprMgrIsManaged(g_wm->cursor)) sprMgrUnmanage(g_wm->cursor);
    g_wm->cursor = s;
    if (s) {
        sprMgrManage(s, nullptr);
        sprMgrSetCursorLevel(s);
    }
}

Sprite* wmGetCursor() {
    return g_wm ? g_wm->cursor : nullptr;
}

void wmHideCursor() {
    if (g_wm && g_wm->cursor) g_wm->cursor->Hide();
    mouseTrackOff();
}

void wmShowCursor() {
    if (g_wm && g_wm->cursor) {
        g_wm->cursor->Show();
        // Keeps a hit test at the pointer from finding the cursor sprite itself.
        g_wm->cursor->hitTestable = 0;
    }
    mouseTrackOn();
}

void wmAddTick(Workspace* ws, intptr_t data) {
    if (g_wm) {
        TickEntry* t = new (std::nothrow) TickEntry{ws, data};
        if (!t) {
            uiError("Can't give ticks to, no memory!");
        } else if (!g_wm->ticks.Push(t)) {
            uiError("Can't add to tick list");
            delete t;
        }
    }
    uiEventSetTickPoll(true);
}

// With all set, data is ignored and every entry of ws goes; otherwise both must match.
void wmRemoveTicks(Workspace* ws, bool all, intptr_t data) {
    if (!g_wm) return;
    bool removed = false;
    // Starts again from the head after each removal instead of walking on from a deleted entry.
    // Three matches take four passes, the last one finding nothing.
    for (bool again = true; again;) {
        again = false;
        g_wm->ticks.Reset();
        while (TickEntry* t = g_wm->ticks.Next()) {
            if (t->workspace == ws && (all || t->data == data)) {
                g_wm->ticks.Remove(t);
                delete t;
                removed = again = true;
                break;
            }
        }
    }
    if (removed && g_wm->ticks.Empty()) uiEventSetTickPoll(false);
}

// ws must already be on the focus list, or MoveToHead fails. A workspace that is already active
// returns true at once, with no second Activate.
bool wmBringToFront(Workspace* ws) {
    if (!g_wm || !ws) return false;
    if (g_wm->active == ws) return true;
    if (g_wm->active) g_wm->active->Deactivate();
    // Set before Activate, so code run from there sees the new workspace through wmActive.
    g_wm->active = ws;
    if (!g_wm->focus.MoveToHead(ws)) {
        uiError("Unable to send to head?");
        return false;
    }
    ws->Activate();
    return true;
}

// On failure ws leaves the lists but is not deleted and stays with the caller; after success
// wmCloseWindow deletes it.
bool wmOpenWindow(Workspace* ws) {
    if (!g_wm || !ws) return false;
    if (!g_wm->focus.Push(ws)) {
        uiError("Unable to add to focus list");
        return false;
    }
    bool ok = false;
    if (!sprMgrManage(&ws->sprite, ws)) {
        uiError("Unable to add to main sprman");
    } else if (g_wm->active != ws && !wmBringToFront(ws)) {
        uiError("Unable to Bring to front");
        sprMgrUnmanage(&ws->sprite);
    } else if (ws->Open()) {
        ok = true;
    } else {
        _Error("Unable to open window %s\n", ws->Name());
        // On-open code or widgets may have added ticks before Open failed.
        wmRemoveTicks(ws, true, 0);
        sprMgrUnmanage(&ws->sprite);
    }
    if (ok) return true;
    g_wm->focus.Remove(ws);
    // Cleared so that wmBringToFront does not deactivate the failed workspace or take the front
    // one for already active.
    g_wm->active = nullptr;
    if (Workspace* front = g_wm->focus.Front()) wmBringToFront(front);
    return false;
}

// Deletes ws even when it returns false, so the pointer must not be used after a call with a
// manager present.
bool wmCloseWindow(Workspace* ws) {
    if (!g_wm || !ws) return false;
    ws->Close();
    bool result = true;
    const bool wasActive = g_wm->active == ws;
    if (!g_wm->focus.Remove(ws)) {
        uiError("Unable to remove from focus list");
        result = false;
        // Never leave the active pointer on a deleted workspace.
        if (wasActive) g_wm->active = nullptr;
    } else {
        if (sprMgrIsManaged(&ws->sprite)) sprMgrUnmanage(&ws->sprite);
        if (g_wm->focus.Empty()) {
            g_wm->active = nullptr;
            // Closing the last window raises the quit flag.
            g_wm->quit = 1;
        } else if (wasActive) {
            g_wm->active = nullptr;
            wmBringToFront(g_wm->focus.Front());
        }
    }
    wmRemoveTicks(ws, true, 0);
    // wmRemoveTicks stops polling only if it removed something; this also covers a list that was
    // already empty.
    if (g_wm->ticks.Empty()) uiEventSetTickPoll(false);
    delete ws;
    return result;
}

void wmShowWindow(Workspace* ws) {
    if (ws) ws->Show();
}

void wmHideWindow(Workspace* ws) {
    if (!g_wm || !ws) return;
    ws->Hide();
    if (ws != g_wm->active) return;
    // The last visible workspace behind the front one, else the front one.
    Workspace* front = g_wm->focus.Front();
    Workspace* successor = front;
    // Skips the head, then lets each visible entry replace the one before. With A at the head, B
    // visible, C hidden and D visible, D is chosen.
    g_wm->focus.Reset();
    g_wm->focus.Next();
    while (Workspace* w = g_wm->focus.Next())
        if (w->sprite.IsVisible()) successor = w;
    // With nothing visible behind it, the hidden workspace stays the active one.
    if (!successor || successor == g_wm->active) return;
    g_wm->active->Deactivate();
    g_wm->active = successor;
    if (!g_wm->focus.MoveToHead(successor)) {
        uiError("Unable to send to head?");
        return;
    }
    successor->Activate();
}
