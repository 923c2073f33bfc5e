// The message queue: order, filters, posting from other threads, waiting, sent events.
#include "os_fixture.h"

#include <atomic>
#include <thread>

namespace {

using QueueTest = OsTest;

// Posts to two windows in turn, then once to no window. Filtering by b must take 100 to 104 in
// order and leave the other six messages untouched and still in order.
TEST_F(QueueTest, PostedMessagesComeInOrderAndByWindow) {
    OsWindow* a = makeWindow();
    OsWindow* b = makeWindow();
    for (int i = 0; i < 5; ++i) {
        osPostMessage(a, OS_WM_USER, (OsWParam)i, 0);
        osPostMessage(b, OS_WM_USER, (OsWParam)(100 + i), 0);
    }
    osPostMessage(nullptr, OS_WM_USER, 999, 0);

    OsMsg m;
    ASSERT_TRUE(osPeekMessage(&m, b, false)); // looking leaves it queued
    EXPECT_EQ(m.w, 100u);
    auto onlyB = drain(b);
    ASSERT_EQ(onlyB.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(onlyB[i].w, (OsWParam)(100 + i));

    auto rest = drain();
    ASSERT_EQ(rest.size(), 6u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rest[i].window, a);
        EXPECT_EQ(rest[i].w, (OsWParam)i);
    }
    EXPECT_EQ(rest[5].window, nullptr); // a message for no window
    // With no window there is no procedure to call, and the result is 0.
    EXPECT_EQ(osDispatchMessage(&rest[5]), 0);
}

// Each thread posts from its own number range, 0 and 100000, so a value tells who sent it. The
// threads may interleave freely; only the order within each one is checked.
TEST_F(QueueTest, PostFromOtherThreadsKeepsEachThreadsOrder) {
    OsWindow* w = makeWindow();
    constexpr int perThread = 2000;
    auto poster = [w](int base) {
        for (int i = 0; i < perThread; ++i) osPostMessage(w, OS_WM_USER, (OsWParam)(base + i), 0);
    };
    std::thread t1(poster, 0), t2(poster, 100000);
    std::vector<OsMsg> got;
    while (got.size() < 2 * perThread) {
        // A lost message ends the loop after five seconds without news, and the size check below
        // then fails instead of the test hanging.
        if (!osWaitMessage(5000)) break;
        auto more = drain();
        got.insert(got.end(), more.begin(), more.end());
    }
    // Both joins must precede the first ASSERT: it returns from the test on failure, and
    // destroying a std::thread that is still joinable ends the program. The drain after them
    // collects whatever was posted late.
    t1.join();
    t2.join();
    auto more = drain();
    got.insert(got.end(), more.begin(), more.end());
    ASSERT_EQ(got.size(), 2u * perThread);
    OsWParam next1 = 0, next2 = 100000;
    for (const OsMsg& m : got) {
        if (m.w < 100000)
            EXPECT_EQ(m.w, next1++);
        else
            EXPECT_EQ(m.w, next2++);
    }
    EXPECT_EQ(next1, (OsWParam)perThread);
    EXPECT_EQ(next2, (OsWParam)(100000 + perThread));
}

TEST_F(QueueTest, WaitWakesForAPostFromAnotherThread) {
    OsWindow* w = makeWindow();
    // Shows that creating the window left nothing queued, so the later wake-up can only come from
    // the post.
    EXPECT_FALSE(osWaitMessage(0));
    std::atomic<bool> go{false};
    std::thread t([&] {
        while (!go) std::this_thread::yield();
        osPostMessage(w, OS_WM_USER, 1, 2);
    });
    go = true;
    // One below the value for waiting forever, a very long finite timeout that must not expire at
    // once. The post may land before or during the wait; either way it has to return true.
    EXPECT_TRUE(osWaitMessage(OS_INFINITE - 1));
    t.join();
    OsMsg m;
    ASSERT_TRUE(osPeekMessage(&m, nullptr, true));
    EXPECT_EQ(m.message, (uint32_t)OS_WM_USER);
}

TEST_F(QueueTest, TranslatedCharacterComesNextAndPaintComesLast) {
    OsWindow* w = makeWindow();
    // Showing the window makes a paint due before the key and the post, yet it must come out
    // behind both.
    osShowWindow(w, OS_SW_NORMAL);
    osSimulateKey('Q', true);
    osPostMessage(w, OS_WM_USER, 0, 0);
    OsMsg m;
    ASSERT_TRUE(osPeekMessage(&m, w, true));
    ASSERT_EQ(m.message, (uint32_t)OS_WM_KEYDOWN);
    // The character is put ahead of the user message that was already waiting, so typed text keeps
    // its place right after its key.
    EXPECT_TRUE(osTranslateMessage(&m));
    std::vector<uint32_t> order;
    for (const OsMsg& x : drain()) order.push_back(x.message);
    std::vector<uint32_t> expect = {OS_WM_CHAR, OS_WM_USER, OS_WM_PAINT};
    EXPECT_EQ(order, expect);
}

// Desktop events arrive through SDL's queue; sent ones reach the procedure during the pump.
TEST_F(QueueTest, DesktopEventsBecomeTheGamesMessages) {
    OsWindow* w = makeWindow();
    ASSERT_NE(sdlOf(w), nullptr);
    // Drops the messages from window creation, so index 0 below is the first one caused by the
    // events.
    seen().clear();
    pushWindowEvent(w, SDL_WINDOWEVENT_FOCUS_GAINED);
    pushWindowEvent(w, SDL_WINDOWEVENT_MOVED, 40, 30);
    pushWindowEvent(w, SDL_WINDOWEVENT_CLOSE);
    pushWindowEvent(w, SDL_WINDOWEVENT_FOCUS_LOST);
    OsMsg m;
    // Called only to make the layer read SDL's queue. Even a peek that removes nothing delivers
    // the sent messages to the procedure.
    osPeekMessage(&m, nullptr, false);

    std::vector<uint32_t> order;
    for (const Seen& s : seen()) order.push_back(s.message);
    // Focus gained gives the first three, the move and the close one each, and focus lost the last
    // three: 3 + 1 + 1 + 3 = 8.
    std::vector<uint32_t> expect = {OS_WM_ACTIVATEAPP, OS_WM_ACTIVATE, OS_WM_SETFOCUS,
                                    OS_WM_MOVE,        OS_WM_CLOSE,    OS_WM_ACTIVATE,
                                    OS_WM_ACTIVATEAPP, OS_WM_KILLFOCUS};
    EXPECT_EQ(order, expect);
    // Entries 0 and 6 are the two OS_WM_ACTIVATEAPP messages, with 1 for gaining and 0 for losing.
    // Entry 3 is the move, with x in the low word and y in the high one.
    EXPECT_EQ(seen()[0].w, 1u);
    EXPECT_EQ(seen()[6].w, 0u);
    EXPECT_EQ(loWord(seen()[3].l), 40);
    EXPECT_EQ(hiWord(seen()[3].l), 30);
    // The close is only noted as a request: the window still exists, and its moved rectangle is
    // read below.
    EXPECT_TRUE(osCloseRequested(w));
    EXPECT_EQ(osGetFocus(), nullptr);
    OsRect r;
    osGetWindowRect(w, &r);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 30);
}

TEST_F(QueueTest, ExposeErasesThenPaints) {
    OsWindow* w = makeWindow();
    seen().clear();
    pushWindowEvent(w, SDL_WINDOWEVENT_EXPOSED);
    // Erasing is sent straight to the procedure and so shows up in the log. Painting is queued,
    // and drain takes it without dispatching, so the log holds the erase alone.
    auto got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, (uint32_t)OS_WM_PAINT);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].message, (uint32_t)OS_WM_ERASEBKGND);
}

} // namespace
