// The game lock's per-thread depth and the tick thread's start and stop.
#include "tests/app/shell_fixture.h"

#include <atomic>
#include <thread>

namespace {

std::atomic<bool> g_release{false};

class ShellLock : public ShellHome {
protected:
    void TearDown() override {
        g_release = true;
        tickThreadStop();
        ShellHome::TearDown();
    }
};

// Waits for a condition another thread brings about (no assertion on time: a generous
// limit only keeps a broken build from hanging).
template <class F> bool eventually(F condition) {
    for (int i = 0; i < 2000; ++i) {
        if (condition()) return true;
        osSleep(5);
    }
    return false;
}

uint32_t idleTickThread(void*) {
    while (!g_release) osSleep(1);
    return 0;
}

TEST_F(ShellLock, NothingBeforeTheTickThread) {
    EXPECT_FALSE(isMainThread());
    gameLockEnter();
    EXPECT_EQ(gameLockDepth(), 0);
    gameLockLeave();
}

TEST_F(ShellLock, DepthIsCountedPerThread) {
    g_release = false;
    ASSERT_TRUE(tickThreadStart(idleTickThread));
    EXPECT_TRUE(isMainThread());
    gameLockEnter();
    gameLockEnter();
    EXPECT_EQ(gameLockDepth(), 2);

    std::atomic<int> otherDepthWhileMainHolds{-1};
    std::atomic<int> otherDepthInside{-1};
    std::atomic<bool> otherIsMain{true};
    std::atomic<bool> otherEntered{false};
    std::thread other([&] {
        otherIsMain = isMainThread();
        otherDepthWhileMainHolds = gameLockDepth();
        gameLockEnter(); // waits for the main thread to let go
        otherEntered = true;
        otherDepthInside = gameLockDepth();
        gameLockLeave();
    });
    ASSERT_TRUE(eventually([&] { return otherDepthWhileMainHolds >= 0; }));
    EXPECT_EQ(otherDepthWhileMainHolds, 0);
    EXPECT_FALSE(otherEntered);
    gameLockLeave();
    EXPECT_EQ(gameLockDepth(), 1);
    gameLockLeave();
    other.join();
    EXPECT_TRUE(otherEntered);
    EXPECT_EQ(otherDepthInside, 1);
    EXPECT_FALSE(otherIsMain);
    EXPECT_EQ(gameLockDepth(), 0);
    // A leave without an enter changes nothing.
    gameLockLeave();
    EXPECT_EQ(gameLockDepth(), 0);
    g_release = true;
}

TEST_F(ShellLock, TickThreadRunsAndIsJoinedWhenStopped) {
    uint32_t start = tickGetCount();
    ASSERT_TRUE(tickThreadStart(tickThreadProc));
    ASSERT_TRUE(eventually([&] { return tickGetCount() >= start + 2; }));
    // The main thread can take the lock between ticks.
    gameLockEnter();
    EXPECT_EQ(gameLockDepth(), 1);
    gameLockLeave();
    EXPECT_GE(mainWaitForTick(), 0u);
    tickThreadStop();
    uint32_t stopped = tickGetCount();
    osSleep(100);
    EXPECT_EQ(tickGetCount(), stopped); // the thread has ended
    gameLockEnter();                    // the lock is gone: nothing happens
    EXPECT_EQ(gameLockDepth(), 0);
}

TEST_F(ShellLock, StopFromInsideTheLockDoesNotDeadlock) {
    ASSERT_TRUE(tickThreadStart(tickThreadProc));
    gameLockEnter();
    gameLockEnter();
    tickThreadStop();
    EXPECT_EQ(gameLockDepth(), 0);
    gameLockLeave(); // the unwinding caller's leaves find nothing to leave
    EXPECT_EQ(gameLockDepth(), 0);
}

} // namespace
