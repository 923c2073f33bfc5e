// Windows, classes and replaceable, chainable window procedures.
#include "os_fixture.h"

namespace {

using WindowTest = OsTest;

TEST_F(WindowTest, LifetimeSendsItsMessagesInOrder) {
    OsWindow* w = makeWindow();
    ASSERT_TRUE(osIsWindow(w));
    // Only the first two creation messages are pinned, so others may follow them. The size
    // assertion stops the test before the indexing below could run past a short record.
    ASSERT_GE(seen().size(), 2u);
    EXPECT_EQ(seen()[0].message, (uint32_t)OS_WM_GETMINMAXINFO);
    EXPECT_EQ(seen()[1].message, (uint32_t)OS_WM_CREATE);
    OsRect r;
    ASSERT_TRUE(osGetClientRect(w, &r));
    EXPECT_EQ(r.right, 320);
    EXPECT_EQ(r.bottom, 240);

    // Without the creation messages the record can be held to an exact count: destruction sends
    // these two messages and no others.
    seen().clear();
    EXPECT_TRUE(osDestroyWindow(w));
    ASSERT_EQ(seen().size(), 2u);
    EXPECT_EQ(seen()[0].message, (uint32_t)OS_WM_DESTROY);
    EXPECT_EQ(seen()[1].message, (uint32_t)OS_WM_NCDESTROY);
    // From here w is a dead handle. Each call must recognise that and answer false or 0, and a
    // second destroy must fail in the same way.
    EXPECT_FALSE(osIsWindow(w));
    EXPECT_FALSE(osDestroyWindow(w));
    EXPECT_EQ(osSendMessage(w, OS_WM_USER, 0, 0), 0);
    EXPECT_FALSE(osPostMessage(w, OS_WM_USER, 0, 0));
}

OsLResult refuseCreate(OsWindow* w, uint32_t message, OsWParam wp, OsLParam lp) {
    // A -1 in answer to OS_WM_CREATE makes osCreateWindow return null. Everything else takes the
    // default path, so this answer alone causes the refusal.
    if (message == OS_WM_CREATE) return -1;
    return osDefWindowProc(w, message, wp, lp);
}

TEST_F(WindowTest, ClassesAreCheckedAndCreateMayRefuse) {
    EXPECT_EQ(osCreateWindow("NoSuchClass", "x", 0, 0, 0, 0, 0), nullptr);
    EXPECT_FALSE(osRegisterClass("testwin", recordingProc)); // names ignore case
    ASSERT_TRUE(osRegisterClass("Refuser", refuseCreate));
    EXPECT_EQ(osCreateWindow("Refuser", "x", 0, 0, 0, 0, 0), nullptr);

    OsWindow* w = makeWindow();
    EXPECT_FALSE(osUnregisterClass("TestWin")); // in use
    osDestroyWindow(w);
    // With its last window gone the class can be removed. The repeat fails because the name is no
    // longer registered.
    EXPECT_TRUE(osUnregisterClass("TestWin"));
    EXPECT_FALSE(osUnregisterClass("TestWin"));
}

OsLResult limitSize(OsWindow* w, uint32_t message, OsWParam wp, OsLParam lp) {
    if (message == OS_WM_GETMINMAXINFO) {
        auto* info = reinterpret_cast<OsMinMaxInfo*>(lp);
        int dx = 2 * osGetSystemMetric(OS_SM_CXDLGFRAME);
        int dy = 2 * osGetSystemMetric(OS_SM_CYDLGFRAME) + osGetSystemMetric(OS_SM_CYCAPTION);
        // The limits measure the outer window, so the frame on both sides and the caption are
        // added to the wanted client size. With a 3 pixel frame and a 20 pixel caption, say, 640 x
        // 480 becomes 646 x 506. Equal minimum and maximum leave one possible size.
        info->minTrackSize = info->maxTrackSize = OsPoint{640 + dx, 480 + dy};
        // Returning here keeps the limit query out of the record, and the limits set above stand
        // as the answer.
        return 0;
    }
    return recordingProc(w, message, wp, lp);
}

TEST_F(WindowTest, SizeLimitsFromTheProcedureHold) {
    ASSERT_TRUE(osRegisterClass("Fixed", limitSize));
    // The limits count the overlapped frame for a borderless window too.
    for (uint32_t style : {0u, (uint32_t)(OS_WS_POPUP | OS_WS_EX_TOPMOST)}) {
        seen().clear();
        // The window asks for 0 x 0, so the 640 x 480 read back below can only come from the
        // minimum limit.
        OsWindow* w = osCreateWindow("Fixed", "x", style, 0, 0, 0, 0);
        ASSERT_NE(w, nullptr);
        OsRect r;
        osGetClientRect(w, &r);
        EXPECT_EQ(r.right, 640) << style;
        EXPECT_EQ(r.bottom, 480) << style;
        // The call succeeds although the maximum limit cuts the request back to the size the
        // window already has.
        EXPECT_TRUE(osSetClientSize(w, 1024, 768));
        osGetClientRect(w, &r);
        EXPECT_EQ(r.right, 640) << style;
        EXPECT_EQ(r.bottom, 480) << style;
        EXPECT_TRUE(seenOf(OS_WM_SIZE).empty()); // nothing changed
        osDestroyWindow(w);
    }
}

TEST_F(WindowTest, ClientSizeChangeSendsSize) {
    OsWindow* w = makeWindow();
    EXPECT_TRUE(osSetClientSize(w, 640, 480));
    auto sizes = seenOf(OS_WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    // The new client size travels in l, width in the low 16 bits and height in the high 16: 640 x
    // 480 arrives as 480 * 65536 + 640.
    EXPECT_EQ(loWord(sizes[0].l), 640);
    EXPECT_EQ(hiWord(sizes[0].l), 480);
}

// A replacement procedure, as a rasteriser installs it: it sees every message and passes
// each on to the procedure it replaced.
OsWndProc previous = nullptr;
// A window procedure is a plain function with no room for test state, so the hook reports through
// this global. A test must clear it before counting.
std::vector<uint32_t> hookSeen;
OsLResult hook(OsWindow* w, uint32_t message, OsWParam wp, OsLParam lp) {
    hookSeen.push_back(message);
    if (message == OS_WM_ERASEBKGND) return 7; // answered here, not passed on
    return osCallWindowProc(previous, w, message, wp, lp);
}

TEST_F(WindowTest, ReplacedProcedureSeesEveryMessageAndChains) {
    OsWindow* w = makeWindow();
    hookSeen.clear();
    // The hook calls through previous, so no message may reach the window between the installation
    // and this assignment.
    previous = osSetWindowProc(w, hook);
    EXPECT_EQ(previous, recordingProc);
    EXPECT_EQ(osGetWindowProc(w), hook);
    seen().clear();

    // A sent message is handled before the call returns, while the posted one waits for pumpAll.
    // That puts OS_WM_USER + 1 first in both records.
    osSendMessage(w, OS_WM_USER + 1, 5, 6);
    osPostMessage(w, OS_WM_USER + 2, 0, 0);
    osSimulateKey('A', true);
    osSimulateMouseMove(3, 4);
    pumpAll();
    EXPECT_EQ(osSendMessage(w, OS_WM_ERASEBKGND, 0, 0), 7);

    std::vector<uint32_t> passedOn;
    for (const Seen& s : seen()) passedOn.push_back(s.message);
    // One key press accounts for two entries, OS_WM_KEYDOWN and the OS_WM_CHAR made from it.
    std::vector<uint32_t> expectPassed = {OS_WM_USER + 1, OS_WM_USER + 2, OS_WM_KEYDOWN, OS_WM_CHAR,
                                          OS_WM_MOUSEMOVE};
    EXPECT_EQ(passedOn, expectPassed);
    std::vector<uint32_t> expectHook = expectPassed;
    // The erase message was sent last and answered by the hook itself, so it ends the hook's list
    // and is missing from the list passed on.
    expectHook.push_back(OS_WM_ERASEBKGND);
    EXPECT_EQ(hookSeen, expectHook);
    ASSERT_EQ(seen()[0].w, 5u);
    EXPECT_EQ(seen()[0].l, 6);

    // Restoring puts the old procedure back; the hook sees nothing more.
    EXPECT_EQ(osSetWindowProc(w, previous), hook);
    hookSeen.clear();
    osSendMessage(w, OS_WM_USER, 0, 0);
    EXPECT_TRUE(hookSeen.empty());
    EXPECT_EQ(seen().back().message, (uint32_t)OS_WM_USER);
    // The answer is 1 again instead of the hook's 7, which shows that the message took the old
    // route.
    EXPECT_EQ(osSendMessage(w, OS_WM_ERASEBKGND, 0, 0), 1);
}

OsLResult closeOnDestroyProc(OsWindow* w, uint32_t message, OsWParam wp, OsLParam lp) {
    // The message is still passed on after the window has gone, so the rest of this dispatch runs
    // with a dead handle.
    if (message == OS_WM_USER) osDestroyWindow(w); // a procedure may end its own window
    return recordingProc(w, message, wp, lp);
}

TEST_F(WindowTest, DestroyDropsQueuedMessagesAndSurvivesSelfDestruction) {
    ASSERT_TRUE(osRegisterClass("SelfEnd", closeOnDestroyProc));
    OsWindow* a = osCreateWindow("SelfEnd", "a", 0, 0, 0, 100, 100);
    OsWindow* b = makeWindow();
    // The order matters: handling the first message destroys a while its second is still queued.
    // The message for b shows that only the dead window's entries are dropped.
    osPostMessage(a, OS_WM_USER, 0, 0);
    osPostMessage(a, OS_WM_USER + 1, 0, 0);
    osPostMessage(b, OS_WM_USER + 2, 0, 0);
    pumpAll();
    EXPECT_FALSE(osIsWindow(a));
    EXPECT_TRUE(seenOf(OS_WM_USER + 1).empty());
    ASSERT_EQ(seenOf(OS_WM_USER + 2).size(), 1u);
    EXPECT_EQ(seenOf(OS_WM_USER + 2)[0].window, b);
}

TEST_F(WindowTest, DefaultProcedureMarksCloseAndAnswersErase) {
    OsWindow* w = makeWindow();
    EXPECT_FALSE(osCloseRequested(w));
    osSendMessage(w, OS_WM_CLOSE, 0, 0);
    EXPECT_TRUE(osCloseRequested(w));
    EXPECT_TRUE(osIsWindow(w)); // the game decides what closing means
    EXPECT_EQ(osDefWindowProc(w, OS_WM_ERASEBKGND, 0, 0), 1);
    EXPECT_EQ(osDefWindowProc(w, OS_WM_USER, 0, 0), 0);
    osSetWindowUserData(w, 1234);
    EXPECT_EQ(osGetWindowUserData(w), 1234);
}

TEST_F(WindowTest, FocusSendsKillThenSet) {
    OsWindow* a = makeWindow();
    OsWindow* b = makeWindow();
    // Window a must hold the focus first, or the switch to b would have no loser to send
    // OS_WM_KILLFOCUS to.
    EXPECT_TRUE(osSetFocus(a));
    seen().clear();
    EXPECT_TRUE(osSetFocus(b));
    ASSERT_EQ(seen().size(), 2u);
    EXPECT_EQ(seen()[0].message, (uint32_t)OS_WM_KILLFOCUS);
    EXPECT_EQ(seen()[0].window, a);
    EXPECT_EQ(seen()[1].message, (uint32_t)OS_WM_SETFOCUS);
    EXPECT_EQ(seen()[1].window, b);
    EXPECT_EQ(osGetFocus(), b);
    // Destroying the focused window leaves no focus at all; it does not fall back to a.
    osDestroyWindow(b);
    EXPECT_EQ(osGetFocus(), nullptr);
}

TEST_F(WindowTest, ShowMinimiseRestore) {
    OsWindow* w = makeWindow(OS_WS_POPUP | OS_WS_EX_TOPMOST);
    EXPECT_TRUE(osShowWindow(w, OS_SW_MINIMIZE));
    EXPECT_TRUE(osIsMinimised(w));
    EXPECT_TRUE(osShowWindow(w, OS_SW_RESTORE));
    EXPECT_FALSE(osIsMinimised(w));
    EXPECT_TRUE(osSetTopmost(w, false));
    EXPECT_TRUE(osSetWindowTitle(w, "Veldro Elderon"));
    // Showing asks for a paint once nothing else waits.
    osPostMessage(w, OS_WM_USER, 0, 0);
    // The paint comes out last although the window was shown before the message was posted.
    auto got = drain();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, (uint32_t)OS_WM_USER);
    EXPECT_EQ(got[1].message, (uint32_t)OS_WM_PAINT);
    // The paint request is used up by being taken once; it does not come back on the next drain.
    EXPECT_TRUE(drain().empty());
}

} // namespace
