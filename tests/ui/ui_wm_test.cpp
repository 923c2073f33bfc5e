// The window manager, workspaces and dialogs: opening and closing, event dispatch by
// workspace and modality, focus handling, ticks, queued requests and the run loop.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "tests/fixtures/ui_fixtures.h"
#include "tests/ui/ui_test_raster.h"
#include "tests/ui/ui_test_widgets.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A screen with a window description and built-in records of test boxes.
struct Screen {
    // Each entry of rs must hold at least LAYOUT_FIELDS_SIZE bytes, as that many are copied from
    // it.
    Screen(const std::string& n, int32_t x, int32_t y, int32_t w, int32_t h,
           std::vector<Bytes> rs = {}) {
        // Clears the pointers and run-time fields that are not set below, so none holds garbage.
        std::memset(&desc, 0, sizeof desc);
        std::snprintf(desc.name, sizeof desc.name, "%s", n.c_str());
        desc.x = x;
        desc.y = y;
        desc.width = w;
        desc.height = h;
        desc.spriteCount = 16;
        desc.styleObject = &style;
        // One record more than there are boxes: the descriptor gets a pointer without a count, so
        // the blank record at the end has to stop the walk.
        records.assign(rs.size() + 1, LayoutRecord{});
        for (size_t i = 0; i < rs.size(); ++i)
            std::memcpy(records[i].bytes, rs[i].data(), LAYOUT_FIELDS_SIZE);
        // Points into this object's own desc and records, and desc points to style. A Screen must
        // therefore not be copied or moved, and has to outlive the dialogs opened on it.
        sd = ScreenDescriptor{"x.win", &desc, nullptr, nullptr, records.data(), nullptr, nullptr};
    }
    FrameStyle style;
    WindowDescription desc;
    std::vector<LayoutRecord> records;
    ScreenDescriptor sd;
};

// The position is relative to the window, not the screen. With the default empty keys the box
// refuses every key.
Bytes box(const std::string& name, int32_t x, int32_t y, const std::string& keys = "",
          int32_t w = 20, int32_t h = 20) {
    Bytes r = uifix::layoutRecord(name, WT_RECT, x, y, w, h);
    uifix::putText(r, LR_TEXT207, keys);
    uifix::putI32(r, LR_VALUE174, 3);
    return r;
}

int g_keysUnhandled = 0;
void countKey(UiEvent*) {
    ++g_keysUnhandled;
}

class Wm : public ::testing::Test {
protected:
    // The raster entries must be bound before WinUtilsBegin, which starts the UI on the same 320 x
    // 200 screen with two buffers.
    void SetUp() override {
        testRasterBind(320, 200);
        ASSERT_TRUE(WinUtilsBegin(320, 200, 2));
        wmSetKeyCallback(countKey);
        g_keysUnhandled = 0;
        testLog().Clear();
        UiEvent e;
        // Events left in the queue by an earlier test would otherwise be taken for this test's
        // own.
        while (uiEventDequeue(&e)) {
        }
        uiEventTossStale();
    }
    void TearDown() override {
        WinUtilsEnd();
        testRasterUnbind();
    }
    // Dispatches directly, without the queue, so the effects are complete when it returns.
    void key(int32_t vk) {
        UiEvent e = uiMakeKeyEvent(vk, KEY_DOWN | KEY_PRESSED);
        wmDispatchEvent(&e);
    }
    void mouse(int32_t x, int32_t y, int32_t flags) {
        UiEvent e = uiMakeMouseEvent(x, y, UI_BUTTON_LEFT, flags);
        // The frame gets the first chance: a left press in a window's drag rows is consumed there
        // and reaches no widget. Tests that aim at a box therefore press below the first ten rows.
        if (!wmHandleFrameClick(&e)) wmDispatchEvent(&e);
    }
    // As a member it is built before SetUp and destroyed after TearDown, so WT_RECT records make
    // test boxes for the whole test.
    TestKinds kinds{{WT_RECT}};
};

TEST_F(Wm, KeysGoFrontToBackUntilTaken) {
    Screen back("back", 0, 0, 100, 100, {box("b1", 0, 0, "B")});
    Screen front("front", 150, 0, 100, 100, {box("f1", 0, 0, "F")});
    Dialog* b = dialogCreate(&back.sd);
    Dialog* f = dialogCreate(&front.sd);
    ASSERT_TRUE(b && f);
    EXPECT_EQ(wmActive(), f);
    testLog().Clear();
    // The front box refuses 'B' and the one behind takes it, so the callback for unhandled keys
    // stays silent.
    key('B');
    EXPECT_EQ(testLog().lines, (std::vector<std::string>{"f1:key B no", "b1:key B"}));
    EXPECT_EQ(g_keysUnhandled, 0);
    key('X');
    EXPECT_EQ(g_keysUnhandled, 1) << "every workspace passed it on";
    testLog().Clear();
    // Modality confines keys to the front workspace: b1 would take 'B' but is not asked, and the
    // key counts as unhandled.
    wmSetModal();
    key('B');
    EXPECT_EQ(testLog().lines, (std::vector<std::string>{"f1:key B no"}));
    EXPECT_EQ(g_keysUnhandled, 2);
    wmClearModal();
    // Without pass-keys a dialog swallows what its widgets leave.
    f->SetPassKeys(false);
    key('B');
    // The count stays at 2 although f1 refuses 'B', because the dialog itself now ends the key's
    // journey.
    EXPECT_EQ(g_keysUnhandled, 2);
    EXPECT_TRUE(wmCloseWindow(f));
    EXPECT_EQ(wmActive(), b);
    EXPECT_TRUE(wmCloseWindow(b));
}

TEST_F(Wm, MouseGoesToTheWorkspaceUnderItOrTheModalOne) {
    Screen back("back", 0, 0, 100, 100, {box("b1", 10, 10)});
    Screen front("front", 150, 0, 100, 100, {box("f1", 10, 10)});
    Dialog* b = dialogCreate(&back.sd);
    Dialog* f = dialogCreate(&front.sd);
    testLog().Clear();
    // Box b1 covers 10 to 30 in both directions in a window at the origin, so screen and window
    // coordinates agree. The trailing 2 in the log is the value of the left-down flag.
    mouse(15, 15, UI_MOUSE_LEFT_DOWN);
    EXPECT_EQ(testLog().lines,
              (std::vector<std::string>{"b1:enter", "b1:focus", "b1:mouse 15,15 2"}));
    EXPECT_EQ(b->focus, back.records[0].widget);
    testLog().Clear();
    // The windows span columns 0 to 99 and 150 to 249 and rows 0 to 99, so this point misses both.
    mouse(300, 150, UI_MOUSE_LEFT_DOWN); // over nothing
    EXPECT_TRUE(testLog().lines.empty());
    // Modality applies to the workspace in front, so the order is settled before it is switched
    // on.
    wmBringToFront(f);
    wmSetModal();
    testLog().Clear();
    mouse(15, 15, UI_MOUSE_LEFT_DOWN); // over the back one: the modal front one gets it
    EXPECT_EQ(f->focus, nullptr) << "a press over none of its widgets clears the focus";
    EXPECT_TRUE(b->focus == nullptr || b->focus == back.records[0].widget);
    wmClearModal();
    wmCloseWindow(f);
    wmCloseWindow(b);
}

TEST_F(Wm, DialogFocusAndMouse) {
    Screen s("dlg", 20, 30, 200, 100,
             {box("one", 0, 20, "1"), box("two", 30, 20, "2"), box("three", 60, 20, "3")});
    Dialog* d = dialogCreate(&s.sd);
    ASSERT_NE(d, nullptr);
    Widget* one = s.records[0].widget;
    Widget* two = s.records[1].widget;
    Widget* three = s.records[2].widget;
    EXPECT_EQ(d->focus, one) << "the first enabled widget gets the focus";
    EXPECT_TRUE(one->hasFocus);
    // A handled key moves the focus back: to the next record's widget, from the last to the
    // first.
    static_cast<TestBox*>(one)->moveBack = true;
    // The third box is the last record, so moving on from it has to wrap round to the first.
    static_cast<TestBox*>(three)->moveBack = true;
    key('1');
    EXPECT_EQ(d->focus, two);
    d->SetFocus(three);
    key('3');
    EXPECT_EQ(d->focus, one);
    // moveBack is still true on this box, so the null focus shows that dropping wins over moving.
    static_cast<TestBox*>(one)->drop = true;
    key('1');
    EXPECT_EQ(d->focus, nullptr);
    // Keys go to every enabled widget when the focus has none.
    testLog().Clear();
    key('2');
    EXPECT_EQ(testLog().lines.back(), "two:key 2");
    // A press over a disabled widget clears the focus; the event reaches nobody.
    d->SetFocus(one);
    two->Disable();
    testLog().Clear();
    // With the window at (20,30) this is window point (35,25), inside box two, which covers
    // columns 30 to 49 and rows 20 to 39.
    mouse(20 + 35, 30 + 25, UI_MOUSE_LEFT_DOWN);
    EXPECT_EQ(d->focus, nullptr);
    mouse(20 + 35, 30 + 25, UI_MOUSE_MOVE | UI_MOUSE_LEFT_UP);
    for (const std::string& l : testLog().lines) EXPECT_EQ(l.find("mouse"), std::string::npos) << l;
    // Events reach the focus widget in window coordinates.
    mouse(20 + 65, 30 + 25, UI_MOUSE_LEFT_DOWN);
    EXPECT_EQ(d->focus, three);
    EXPECT_EQ(testLog().lines.back(), "three:mouse 65,25 2");
    // The point is over box one, yet box three gets the event because it holds the focus.
    mouse(20 + 5, 30 + 25, UI_MOUSE_MOVE);
    EXPECT_EQ(testLog().lines.back(), "three:mouse 5,25 1") << "moves go to the focus widget";
    wmCloseWindow(d);
}

TEST_F(Wm, TicksReachTheirWidgetsEvenWhenHidden) {
    Screen s("dlg", 0, 0, 100, 100, {box("one", 0, 0), box("two", 30, 0)});
    Dialog* d = dialogCreate(&s.sd);
    // Ticks go to widgets that ask for them; box one does not, so its name is absent from the log
    // below.
    s.records[1].widget->RequestTicks();
    EXPECT_TRUE(uiEventTickPoll());
    wmHideWindow(d);
    testLog().Clear();
    // Built by hand, so the test does not depend on a timer.
    UiEvent t{{UI_EVENT_TICK, 0, 0, 0, 0}};
    wmDispatchEvent(&t);
    EXPECT_EQ(testLog().lines, (std::vector<std::string>{"two:tick"}));
    // A deleted widget's registration goes with it.
    d->DeleteWidget(s.records[1].widget);
    testLog().Clear();
    wmDispatchEvent(&t);
    EXPECT_TRUE(testLog().lines.empty());
    // With the last registration gone there is nobody left to produce ticks for.
    EXPECT_FALSE(uiEventTickPoll());
    wmCloseWindow(d);
}

TEST_F(Wm, QueuedRequestsFromOtherThreads) {
    Screen s("dlg", 0, 0, 100, 100, {box("one", 0, 0)});
    Dialog* d = dialogCreate(&s.sd);
    Widget* w = s.records[0].widget;
    // Called off the UI thread, Hide queues a request instead of touching the sprite. The join
    // guarantees that the request is in the queue before it is read.
    std::thread([&] { w->Hide(); }).join();
    EXPECT_TRUE(w->sprite->IsVisible());
    UiEvent e;
    ASSERT_TRUE(uiEventDequeue(&e));
    EXPECT_EQ(e.word[1], UI_HIDE);
    wmDispatchEvent(&e);
    EXPECT_FALSE(w->sprite->IsVisible());
    // Hiding also disables the widget, so it stops taking input as well.
    EXPECT_FALSE(w->enabled);
    // Requests for a workspace that has gone are dropped.
    std::thread([&] { w->Show(); }).join();
    ASSERT_TRUE(uiEventDequeue(&e));
    // Closed between queuing and dispatch: the request now names a widget that has gone, and
    // dispatch must drop it without following the pointer.
    wmCloseWindow(d);
    wmDispatchEvent(&e);
    static int called = 0;
    // A UI_CALL event carries a function and two arguments; dispatch runs it, here as 40 + 2. The
    // result variable is static because a lambda used as a plain function pointer cannot capture
    // locals.
    UiEvent call = uiMakeUiEvent(
        UI_CALL, (const void*)+[](intptr_t a, intptr_t b) { called = (int)(a + b); }, 40, 2);
    wmDispatchEvent(&call);
    EXPECT_EQ(called, 42);
}

TEST_F(Wm, ClosingTheLastWorkspaceEndsTheRunLoop) {
    // Static so that the idle callback, which captures nothing, can reach them.
    static Dialog* d = nullptr;
    static int passes = 0;
    Screen s("dlg", 0, 0, 100, 100, {box("one", 0, 0)});
    d = dialogCreate(&s.sd);
    passes = 0;
    wmSetIdleCallback([] {
        // Closing the only workspace from inside the loop is what ends it, so the third pass is
        // the last.
        if (++passes == 3) wmCloseWindow(d);
    });
    // Its function is null, so the run must get past this event without calling it.
    UiEvent stale = uiMakeUiEvent(UI_CALL, nullptr, 0, 0);
    uiEventEnqueue(&stale);
    // The lock is still asked for on each of the three passes, but a refusal skips the drawing and
    // the display.
    testRaster().lockAnswer = false;
    // One is used up per pass: 5 less 3 passes leaves the 2 checked below.
    wmSkipTickWaits = 5;
    const int32_t displays = testRaster().displays;
    wmRun();
    EXPECT_EQ(passes, 3);
    EXPECT_EQ(wmSkipTickWaits, 2);
    EXPECT_EQ(testRaster().locks, 3);
    EXPECT_EQ(testRaster().displays, displays) << "nothing drawn while the lock is refused";
    // This setting and the callback are global, so they are put back for the tests that follow.
    wmSkipTickWaits = 0;
    wmSetIdleCallback(nullptr);
    EXPECT_EQ(wmActive(), nullptr);
}

TEST_F(Wm, AModalDialogRunsToItsQuit) {
    Screen s("dlg", 0, 0, 100, 100, {box("one", 0, 0)});
    // Quits from the first idle pass; without it dialogPopup would not return, as it runs its own
    // loop.
    wmSetIdleCallback([] { wmQuit(); });
    EXPECT_TRUE(dialogPopup(&s.sd));
    // The popup must undo its modality and remove its dialog before returning.
    EXPECT_FALSE(wmIsModal());
    EXPECT_EQ(wmGet()->focus.Count(), 0);
    wmSetIdleCallback(nullptr);
}

TEST_F(Wm, ClosingAWorkspaceThatIsNotOpenLeavesNothingBehind) {
    Screen s("dlg", 0, 0, 100, 100, {box("one", 0, 0)});
    static int closes = 0;
    closes = 0;
    s.sd.onClose = [](Workspace*) { ++closes; };
    // Built and opened by hand rather than by dialogCreate, so the window manager's focus list
    // does not contain it.
    Dialog* d = new Dialog(&s.sd);
    ASSERT_TRUE(d->Open());
    s.records[0].widget->RequestTicks();
    wmGet()->active = d; // only the active pointer knows it
    // False reports that the workspace was not in the list. The rest of the closing still happens:
    // on-close runs, the active pointer is cleared and the tick registration goes.
    EXPECT_FALSE(wmCloseWindow(d));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(wmActive(), nullptr) << "no dangling active workspace";
    EXPECT_TRUE(wmGet()->ticks.Empty());
}

TEST_F(Wm, OpeningAndClosingCallbacks) {
    Screen s("dlg", 0, 0, 100, 100, {box("one", 0, 0)});
    // Static because the callbacks capture nothing; the counters are reset below so that a
    // repeated run starts from zero.
    static int opens = 0, closes = 0;
    static uint8_t answer = 1;
    opens = closes = 0;
    s.sd.onOpen = [](Workspace*) -> uint8_t {
        ++opens;
        return answer;
    };
    s.sd.onClose = [](Workspace*) { ++closes; };
    Dialog* d = dialogCreate(&s.sd);
    ASSERT_NE(d, nullptr);
    // The second call finds the dialog open and returns true without running the on-open again, so
    // opens stays at 1.
    EXPECT_TRUE(d->Open()) << "opening twice succeeds";
    EXPECT_EQ(opens, 1);
    wmCloseWindow(d);
    EXPECT_EQ(closes, 1);
    // The same screen is used again, now with an on-open that refuses.
    answer = 0;
    EXPECT_EQ(dialogCreate(&s.sd), nullptr) << "an on-open that refuses fails the open";
    EXPECT_EQ(closes, 1) << "no on-close for a refused open";
    // A layout that fails to build: the on-open never runs, so neither does the on-close.
    answer = 1;
    // A table record with no more than a position and size cannot be built, so the open fails
    // before the on-open is reached. closes keeps its 1 from the first dialog.
    Screen bad("bad", 0, 0, 100, 100, {uifix::layoutRecord("t", WT_TABLE, 0, 0, 5, 5)});
    bad.sd.onOpen = s.sd.onOpen;
    bad.sd.onClose = s.sd.onClose;
    opens = 0;
    EXPECT_EQ(dialogCreate(&bad.sd), nullptr);
    EXPECT_EQ(opens, 0);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(wmGet()->focus.Count(), 0);
}

TEST_F(Wm, HidingTheActiveWorkspaceActivatesAVisibleOne) {
    Screen a("a", 0, 0, 50, 50), b("b", 60, 0, 50, 50), c("c", 120, 0, 50, 50);
    Dialog* da = dialogCreate(&a.sd);
    Dialog* db = dialogCreate(&b.sd);
    Dialog* dc = dialogCreate(&c.sd);
    ASSERT_TRUE(da && db && dc);
    EXPECT_EQ(wmActive(), dc);
    // This also takes db out of the running later: it lies directly behind dc, but being hidden it
    // must be passed over in favour of da.
    wmHideWindow(db); // not the active one: nothing else changes
    EXPECT_EQ(wmActive(), dc);
    wmHideWindow(dc);
    EXPECT_EQ(wmActive(), da) << "the last visible one behind the front";
    // The newly active one moves to the front of the list as well, and the active flags follow.
    EXPECT_EQ(wmGet()->focus.Front(), da);
    EXPECT_TRUE(da->active);
    EXPECT_FALSE(dc->active);
    wmCloseWindow(da);
    wmCloseWindow(db);
    wmCloseWindow(dc);
}

TEST_F(Wm, DraggingByThePlainFramesTopRows) {
    Screen s("dlg", 50, 40, 100, 60, {box("one", 0, 20)});
    Dialog* d = dialogCreate(&s.sd);
    // The window starts at row 40, so its drag rows are 40 to 49. Row 55 is below them, while row
    // 45, used next, is inside.
    UiEvent below = uiMakeMouseEvent(60, 55, UI_BUTTON_LEFT, UI_MOUSE_LEFT_DOWN);
    EXPECT_FALSE(wmHandleFrameClick(&below));
    UiEvent move = uiMakeMouseEvent(60, 45, UI_BUTTON_NONE, UI_MOUSE_MOVE);
    EXPECT_FALSE(wmHandleFrameClick(&move)) << "only a left press starts a drag";
    // A press in the top rows with the button already up again: one pass of the drag loop.
    UiEvent top = uiMakeMouseEvent(60, 45, UI_BUTTON_LEFT, UI_MOUSE_LEFT_DOWN);
    // True means that the frame consumed the press. The mouse has not moved during the single
    // pass, so the window stays at column 50.
    EXPECT_TRUE(wmHandleFrameClick(&top));
    EXPECT_EQ(d->x, 50);
    wmCloseWindow(d);
}

TEST_F(Wm, WorkspaceSizeAndResize) {
    Bytes corner = box("corner", -10, -10, "", 5, 5);
    // The position counts from the right and bottom edges, and the reference -1 makes those the
    // window's own. In a 100 x 60 window, -10 and -10 give (90,50), and the 5 x 5 box ends at
    // (95,55).
    uifix::putI16(corner, LR_REL_ORIGIN, REL_RIGHT_BOTTOM);
    uifix::putI16(corner, LR_REL_REF, -1);
    Screen s("dlg", 0, 0, 100, 60, {corner});
    Dialog* d = dialogCreate(&s.sd);
    int32_t w = 0, h = 0;
    d->GetSize(&w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 60);
    EXPECT_EQ(s.records[0].widget->sprite->GetRect(), Rect(90, 50, 95, 55));
    // Resizing lays the widgets out again from their records: 200 - 10 and 100 - 10 give (190,90),
    // with the box's size unchanged.
    EXPECT_TRUE(d->Resize(200, 100));
    EXPECT_EQ(s.records[0].widget->sprite->GetRect(), Rect(190, 90, 195, 95));
    wmCloseWindow(d);
}

} // namespace
