// The main thread's run loop, event dispatch by type, and dragging windows by their frame.
#include "ui/ui_local.h"

#include "core/core_lock.h"
#include "core/core_shell.h"
#include "platform/os/os.h"

// Drives the UI on the main thread: wmRun pumps window messages, waits for a tick, dispatches
// queued events, lets windows idle and draws a frame until quit is set. A left press on a window's
// frame goes to wmDragWindow, which runs its own smaller loop until the button is released. Both
// loops, and wmHoldPass, work on the shared window manager g_wm and do nothing without it. Queued
// events can outlive what they point to, so window and sprite targets are looked up before use.
int32_t wmSkipTickWaits = 0;

namespace {

// Sleeping 8 ms limits the loop to about 125 passes a second until a shell installs its own wait.
uint32_t defaultWaitForTick() {
    osSleep(8);
    return 0;
}

void defaultPresentedFrame() {}

Workspace* defaultActiveWorkspace() {
    DebugPrintf(" getActiveWS: no g_pSimWindow)!\n");
    return nullptr;
}

bool defaultMainMenuLoaded() {
    return false;
}

void defaultListSelectionError(int32_t limit, int32_t index, const void* object) {
    _Error("ListBoxSprite::SetSelection out of bounds (%d, limit %d, object: %x)\n", index, limit,
           (unsigned)(uintptr_t)object);
    _Error("NULL simwin for listbox sprite report\n");
}

bool g_renderEnabled = true;

// Counts the depth for as long as it is in scope, so early returns and nested loops, such as a
// drag inside wmRun, keep t_uiLoopDepth balanced.
struct LoopDepth {
    LoopDepth() { ++t_uiLoopDepth; }
    ~LoopDepth() { --t_uiLoopDepth; }
};

bool keyPress(const OsMsg& m) {
    return m.message == OS_WM_KEYDOWN || m.message == OS_WM_SYSKEYDOWN;
}

} // namespace

// Constant-initialised, so the shell's installers that run before main find it filled.
constinit UiShellHooks g_uiShellHooks = {defaultWaitForTick, defaultPresentedFrame,
                                         defaultActiveWorkspace, defaultMainMenuLoaded,
                                         defaultListSelectionError};

void wmPumpMessages() {
    OsMsg msg;
    OsWindow* main = shellMainWindow();
    // A slow frame can find more presses waiting than the key queue holds (fast typing): the
    // rest wait, in order, for the pass after the screens have read the queue.
    while (osPeekMessage(&msg, main, false)) {
        if (keyPress(msg) && kbdQueueRoom() == 0) break;
        // The first peek left the message in the queue so that a key press could be put off; this
        // one removes it.
        if (!osPeekMessage(&msg, main, true)) break;
        osTranslateMessage(&msg);
        osDispatchMessage(&msg);
    }
}

namespace {

void runIdle() {
    if (g_wm->idle) g_wm->idle();
    // The list keeps its own walk position, so each walk must start with Reset.
    g_wm->focus.Reset();
    while (Workspace* ws = g_wm->focus.Next()) ws->Idle();
}

void drawFrame() {
    // Without the bitmap lock the frame is skipped, and the unlock is reached only after a
    // successful lock.
    if (lockBitmap() != 1) return;
    if (g_wm->cursor) g_wm->cursor->Move(mouseX(), mouseY());
    sprMgrRedraw();
    unlockBitmap();
}

void idleAndDraw() {
    runIdle();
    if (g_renderEnabled) drawFrame();
}

// The open workspace that owns the frontmost hit-testable sprite at the point.
Workspace* workspaceAt(int32_t x, int32_t y) {
    void* owner = sprMgrHitTest(x, y);
    if (!owner) return nullptr;
    Workspace* ws = static_cast<Workspace*>(owner);
    return wmIsOpen(ws) ? ws : nullptr;
}

// A sprite of the main manager or of an open window's widgets.
bool spriteKnown(const Sprite* s) {
    if (sprMgrIsManaged(s)) return true;
    g_wm->focus.Reset();
    while (Workspace* ws = g_wm->focus.Next())
        if (ws->sprite.child.IsManaged(s)) return true;
    return false;
}

} // namespace

void wmSetRenderEnabled(bool on) {
    g_renderEnabled = on;
}
bool wmRenderEnabled() {
    return g_renderEnabled;
}

// Returns the count from uiEventTossStale once the loop ends. The body runs at least once, since
// quit is cleared on entry.
int32_t wmRun() {
    if (!g_wm) return 0;
    LoopDepth depth;
    g_wm->quit = 0;
    do {
        wmPumpMessages();
        kbdResync();
        // Each pass uses up one skipped wait: a value of 3 lets three passes run with only a yield
        // before waiting resumes.
        if (wmSkipTickWaits > 0) {
            --wmSkipTickWaits;
            osSleep(0);
        } else {
            g_uiShellHooks.waitForTick();
        }
        // Events and idle work run under the game lock; the drawing below happens after it is
        // released.
        gameLockEnter();
        UiEvent e;
        // Setting quit stops dispatch at once, even with events still queued. A frame click that
        // starts a drag is consumed here and never reaches the window.
        while (!g_wm->quit && uiEventDequeue(&e))
            if (!wmHandleFrameClick(&e)) wmDispatchEvent(&e);
        runIdle();
        // A modal window is redrawn on every pass, whether it changed or not.
        if (g_wm->modal && g_wm->active) g_wm->active->sprite.MarkDirty();
        gameLockLeave();
        if (g_renderEnabled) {
            drawFrame();
            g_uiShellHooks.presentedFrame();
        }
    } while (!g_wm->quit);
    int32_t tossed = uiEventTossStale();
    g_wm->quit = 0;
    return tossed;
}

// Dispatch runs on the main thread only, inside or outside a run loop.
void wmDispatchEvent(UiEvent* e) {
    if (!g_wm) return;
    LoopDepth depth;
    switch (e->Type()) {
    case UI_EVENT_KEY: {
        int32_t answer = UI_NOT_HANDLED;
        g_wm->focus.Reset();
        while (Workspace* ws = g_wm->focus.Next()) {
            answer = ws->HandleEvent(e);
            // Keys go down the focus list until a window handles one. In modal mode only the first
            // window in the list is asked.
            if (answer == UI_HANDLED || g_wm->modal) break;
        }
        // Also reached when no window has the focus, because answer starts as not handled.
        if (answer != UI_HANDLED && g_wm->unhandledKey) g_wm->unhandledKey(e);
        break;
    }
    case UI_EVENT_MOUSE: {
        Workspace* ws = workspaceAt(e->X(), e->Y());
        if (!ws) break;
        // A modal window also receives clicks that land on other open windows. A click on no
        // window was already dropped above.
        if (g_wm->modal && ws != g_wm->active) ws = g_wm->active;
        if (ws) ws->HandleEvent(e);
        break;
    }
    case UI_EVENT_TICK: {
        g_wm->ticks.Reset();
        while (TickEntry* t = g_wm->ticks.Next()) {
            // One event serves all registrations, so its data word is rewritten before each call.
            e->word[2] = t->data;
            t->workspace->HandleEvent(e);
        }
        break;
    }
    case UI_EVENT_UI: wmDispatchUiEvent(e); break;
    default: uiError("Unrecognized event type"); break;
    }
}

void wmDispatchUiEvent(UiEvent* e) {
    // What word 2 holds depends on the code in word 1: a workspace, a sprite or a function. The
    // pointer must not be followed before the code is known.
    auto* ws = reinterpret_cast<Workspace*>(e->word[2]);
    switch ((int32_t)e->word[1]) {
    case UI_HIDE:
    case UI_SHOW: {
        const bool hide = e->word[1] == UI_HIDE;
        if (!wmIsOpen(ws)) {
            DebugPrintf(hide ? "queued hide for unmanaged wrkspace\n"
                             : "queued show for unmanaged wrkspace\n");
            break;
        }
        auto* w = reinterpret_cast<Widget*>(e->word[3]);
        if (hide)
            ws->QueuedHide(w);
        else
            ws->QueuedShow(w);
        break;
    }
    case UI_DIRTY: {
        if (!wmIsOpen(ws)) break;
        auto* w = reinterpret_cast<Widget*>(e->word[3]);
        Workspace* activeWs = g_uiShellHooks.activeWorkspace();
        // Only a widget still held by the active workspace is redrawn; Contains is asked before w
        // is used. A mismatch is logged only once the main menu is loaded.
        if (ws == activeWs && ws->widgets.Contains(w)) {
            w->Redraw();
        } else if (g_uiShellHooks.mainMenuLoaded()) {
            _Error("Workspace mismatch dirty event: %x, %x, %x\n", (unsigned)(uintptr_t)activeWs,
                   (unsigned)(uintptr_t)ws, (unsigned)(uintptr_t)w);
        }
        break;
    }
    case UI_SPRITE_MOVE:
    case UI_SPRITE_RESIZE: {
        auto* s = reinterpret_cast<Sprite*>(e->word[2]);
        const bool move = e->word[1] == UI_SPRITE_MOVE;
        // The sprite may have gone since the event was queued, so it is searched for among the
        // managed sprites before it is touched.
        if (!spriteKnown(s)) {
            DebugPrintf(move ? "Bogus UI_SPRITE_MOVE for %x\n" : "Bogus UI_SPRITE_RESIZE for %x\n",
                        (unsigned)(uintptr_t)s);
            break;
        }
        if (move)
            s->MoveNow((int32_t)e->word[3], (int32_t)e->word[4]);
        else
            s->ResizeNow((int32_t)e->word[3], (int32_t)e->word[4]);
        break;
    }
    case UI_CALL: {
        auto fn = reinterpret_cast<UiCallFn>(e->word[2]);
        if (fn) fn(e->word[3], e->word[4]);
        break;
    }
    default: uiError("unrecognized UI_ Event"); break;
    }
}

// True means the click was used up by a drag that has already ended. False leaves it to normal
// dispatch.
bool wmHandleFrameClick(UiEvent* e) {
    if (!g_wm || e->Type() != UI_EVENT_MOUSE || !(e->Flags() & UI_MOUSE_LEFT_DOWN)) return false;
    Workspace* ws = workspaceAt(e->X(), e->Y());
    if (!ws) return false;
    if (g_wm->modal && ws != g_wm->active) return false;
    WindowStyle* style = ws->style;
    if (!style) return false;
    const Rect r = ws->GetRect();
    // The close zone is tested first, so where it overlaps the drag zone the click still reaches
    // the window.
    if (style->InCloseZone(e->X(), e->Y(), r)) return false;
    if (!style->InDragZone(e->X(), e->Y(), r)) return false;
    wmDragWindow(ws);
    return true;
}

void wmDragWindow(Workspace* ws) {
    if (!g_wm || !ws) return;
    LoopDepth depth;
    int32_t lastX = mouseX(), lastY = mouseY();
    for (bool last = false; !last;) {
        UiEvent e;
        if (uiEventDequeueLocked(&e) && e.Type() == UI_EVENT_MOUSE && (e.Flags() & UI_MOUSE_MOVE) &&
            wmIsOpen(ws)) {
            // Moves by the mouse's travel since the last handled move: a window at x 100 with the
            // mouse going from 300 to 305 is sent to 105. The grabbed spot thus stays under the
            // pointer.
            ws->Move(UiPoint{ws->x + mouseX() - lastX, ws->y + mouseY() - lastY});
            sprMgrDirtyAllPages();
            DebugPrintf("Window Drag\n");
            lastX = mouseX();
            lastY = mouseY();
        }
        pumpOneMessage();
        // Tested after the pump, which may bring the button release. The pass still finishes with
        // one last idle and draw.
        last = !(mouseGetButtons() & 1) || !wmIsOpen(ws);
        idleAndDraw();
    }
}

// One pass for code that waits while holding up the main loop: one message, a fresh mouse
// position, idle work and a frame. Queued UI events are not dispatched here.
void wmHoldPass() {
    if (!g_wm) return;
    LoopDepth depth;
    pumpOneMessage();
    mouseUpdate();
    idleAndDraw();
}
