// Mouse messages in client coordinates, cursor position, clipping and show count.
#include "os_fixture.h"

namespace {

using MouseTest = OsTest;

// The window's corner lies at (100, 50), so client point (10, 20) is screen point (110, 70). The
// cursor position is given in screen coordinates, while messages carry client ones.
TEST_F(MouseTest, MessagesAreInClientCoordinates) {
    OsWindow* w = makeWindow(OS_WS_OVERLAPPED, 100, 50);
    OsRect r;
    ASSERT_TRUE(osGetWindowRect(w, &r));
    ASSERT_EQ(r.left, 100);
    ASSERT_EQ(r.top, 50);

    osSimulateMouseMove(10, 20);
    OsPoint p;
    ASSERT_TRUE(osGetCursorPos(&p));
    EXPECT_EQ(p.x, 110);
    EXPECT_EQ(p.y, 70);
    ASSERT_TRUE(osScreenToClient(w, &p));
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 20);

    // Five simulated calls give six messages. This press happens where the cursor already is and
    // adds no move; the right press at (30, 40) puts a move ahead of its button message. That move
    // already names both buttons, and a release names only those still down.
    osSimulateMouseButton(1, true, 10, 20);
    osSimulateMouseButton(2, true, 30, 40); // moved while the left is held
    osSimulateMouseButton(1, false, 30, 40);
    osSimulateMouseButton(2, false, 30, 40);
    auto got = drain();
    struct Want {
        uint32_t message;
        OsWParam w;
        int x, y;
    } want[] = {
        {OS_WM_MOUSEMOVE, 0, 10, 20},
        {OS_WM_LBUTTONDOWN, OS_MK_LBUTTON, 10, 20},
        {OS_WM_MOUSEMOVE, OS_MK_LBUTTON | OS_MK_RBUTTON, 30, 40},
        {OS_WM_RBUTTONDOWN, OS_MK_LBUTTON | OS_MK_RBUTTON, 30, 40},
        {OS_WM_LBUTTONUP, OS_MK_RBUTTON, 30, 40},
        {OS_WM_RBUTTONUP, 0, 30, 40},
    };
    // Must stop the test on a mismatch, since the loop indexes want by the size of got.
    ASSERT_EQ(got.size(), std::size(want));
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].message, want[i].message) << i;
        EXPECT_EQ(got[i].window, w) << i;
        EXPECT_EQ(got[i].w, want[i].w) << i;
        EXPECT_EQ(loWord(got[i].l), want[i].x) << i;
        EXPECT_EQ(hiWord(got[i].l), want[i].y) << i;
    }
}

TEST_F(MouseTest, MovesMergeIntoTheLastQueuedOne) {
    makeWindow();
    // Nothing takes messages between the moves, so all 50 collapse into one that holds the last
    // position, (49, 49).
    for (int i = 0; i < 50; ++i) osSimulateMouseMove(i, i);
    auto got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(loWord(got[0].l), 49);
}

TEST_F(MouseTest, DesktopMotionIsMappedToTheClientArea) {
    OsWindow* w = makeWindow(OS_WS_POPUP, 0, 0, 400, 300);
    SDL_Window* s = sdlOf(w);
    ASSERT_NE(s, nullptr);
    // The desktop made the window twice as large and wider: the client keeps its aspect.
    SDL_SetWindowSize(s, 1000, 600);
    // The scale is the smaller of 1000 / 400 = 2.5 and 600 / 300 = 2. The picture is therefore 800
    // wide, and the 200 left over are split into 100 on each side: 100 to 900.
    OsRect r;
    ASSERT_TRUE(osGetWindowRect(w, &r));
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.right, 900);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.bottom, 600);
    osGetClientRect(w, &r);
    // The client area keeps its logical size whatever the desktop does to the window.
    EXPECT_EQ(r.right, 400);

    // Converting to the screen and back must lose nothing, at the first and last columns (0 and
    // 399) as well as inside. The remainder keeps y within the 300 rows.
    for (int x : {0, 1, 2, 199, 398, 399}) {
        OsPoint p{x, x % 300};
        ASSERT_TRUE(osClientToScreen(w, &p));
        ASSERT_TRUE(osScreenToClient(w, &p));
        EXPECT_EQ(p.x, x);
        EXPECT_EQ(p.y, x % 300);
    }
    // Throws away whatever the resize queued, so that the count below covers the motion alone.
    drain();
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(s);
    // Undoes the mapping above: (174 - 100) / 2 = 37. The odd y of 163 lands in the second half of
    // a doubled row and must round down to 81.
    e.motion.x = 100 + 2 * 37;
    e.motion.y = 2 * 81 + 1;
    SDL_PushEvent(&e);
    auto got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, (uint32_t)OS_WM_MOUSEMOVE);
    EXPECT_EQ(loWord(got[0].l), 37);
    EXPECT_EQ(hiWord(got[0].l), 81);
}

TEST_F(MouseTest, ClippingConfinesTheCursor) {
    makeWindow();
    OsRect clip{10, 10, 50, 40};
    ASSERT_TRUE(osClipCursor(&clip));
    OsRect back;
    ASSERT_TRUE(osGetClipCursor(&back));
    EXPECT_EQ(back.right, 50);
    // x is pulled back to right - 1 = 49 and y up to top = 10. The queued message must carry the
    // confined position too, not the requested one.
    osSimulateMouseMove(200, 5);
    OsPoint p;
    osGetCursorPos(&p);
    EXPECT_EQ(p.x, 49); // right and bottom are outside
    EXPECT_EQ(p.y, 10);
    auto got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(loWord(got[0].l), 49);
    // The opposite corner, this time by setting the position directly: x rises to left = 10 and y
    // falls to bottom - 1 = 39.
    osSetCursorPos(0, 100);
    osGetCursorPos(&p);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 39);

    ASSERT_TRUE(osClipCursor(nullptr));
    osSetCursorPos(200, 5);
    osGetCursorPos(&p);
    EXPECT_EQ(p.x, 200);
    ASSERT_TRUE(osGetClipCursor(&back)); // free: the whole desktop
    int dw, dh;
    ASSERT_TRUE(osGetDesktopMode(&dw, &dh, nullptr));
    EXPECT_EQ(back.right, dw);
    EXPECT_EQ(back.bottom, dh);
}

TEST_F(MouseTest, CursorShowCountAsTheGameKeepsIt) {
    makeWindow(); // the desktop follows the count once it exists
    // The call returns the new count, which has to start from 0 in each test for these values to
    // hold.
    EXPECT_EQ(osShowCursor(false), -1);
    EXPECT_EQ(osShowCursor(false), -2);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(osShowCursor(true), -1);
    // One show after two hides leaves the count at -1, and the cursor stays hidden while it is
    // below zero.
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(osShowCursor(true), 0);
    EXPECT_EQ(osShowCursor(true), 1);
}

} // namespace
