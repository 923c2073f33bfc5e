// Threads, the recursive lock, semaphores and events.
#include "platform/os/os.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct ThreadArgs {
    std::atomic<uint32_t> id{0};
    OsEvent* release = nullptr;
};

uint32_t recordAndWait(void* p) {
    auto* a = static_cast<ThreadArgs*>(p);
    a->id = osCurrentThreadId();
    osEventWait(a->release, OS_INFINITE);
    return 77;
}

TEST(Threads, RunJoinAndExitCode) {
    ThreadArgs args;
    args.release = osEventCreate(true, false);
    uint32_t id = 0;
    OsThread* t = osThreadCreate(recordAndWait, &args, 8000, &id); // the game's tiny stack
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, osCurrentThreadId());
    EXPECT_TRUE(osThreadSetPriority(t, OS_PRIORITY_HIGHEST)); // best effort
    EXPECT_TRUE(osSetCurrentThreadPriority(OS_PRIORITY_NORMAL));
    uint32_t code = 0;
    EXPECT_FALSE(osThreadJoin(t, 20, &code)); // still waiting
    osEventSet(args.release);
    ASSERT_TRUE(osThreadJoin(t, OS_INFINITE, &code));
    EXPECT_EQ(code, 77u);
    EXPECT_EQ(args.id.load(), id);
    EXPECT_TRUE(osThreadJoin(t, 0, &code)); // joining again is harmless
    osThreadClose(t);
    osEventDelete(args.release);
    EXPECT_EQ(osThreadCreate(nullptr, nullptr, 0, nullptr), nullptr);
}

// The nice value the test program was started with (its own run under `nice -n 10` too).
int niceOfThread(uint32_t tid) {
    errno = 0;
    const int n = getpriority(PRIO_PROCESS, (id_t)tid);
    return errno ? 100 : n;
}
const int kStartNice = niceOfThread(0);

// The tick thread's and the main thread's classes count from the start: neither is raised
// past what RLIMIT_NICE grants (root included), and the tick thread stays above the main one.
TEST(Threads, PrioritiesCountFromTheStartingNice) {
    ThreadArgs args;
    args.release = osEventCreate(true, false);
    uint32_t id = 0;
    OsThread* t = osThreadCreate(recordAndWait, &args, 8000, &id);
    ASSERT_NE(t, nullptr);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NICE, &limit), 0);
    const int granted =
        limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 40 ? -20 : 20 - (int)limit.rlim_cur;
    const int floor = granted < kStartNice ? granted : kStartNice;
    EXPECT_TRUE(osThreadSetPriority(t, OS_PRIORITY_HIGHEST));
    EXPECT_TRUE(osSetCurrentThreadPriority(OS_PRIORITY_ABOVE_NORMAL));
    const int tick = niceOfThread(id), main = niceOfThread(osCurrentThreadId());
    EXPECT_GE(tick, floor);
    EXPECT_GE(main, floor);
    EXPECT_LE(tick, kStartNice);
    // Started at the bottom (nice 19) there is no room below the main thread to give way.
    if (kStartNice < 19)
        EXPECT_LT(tick, main) << "the tick thread runs above the main thread";
    else
        EXPECT_EQ(tick, main);
    // Below normal lowers from the start, never from the system's normal.
    EXPECT_TRUE(osThreadSetPriority(t, OS_PRIORITY_BELOW_NORMAL));
    EXPECT_EQ(niceOfThread(id), kStartNice + 5 > 19 ? 19 : kStartNice + 5);
    osEventSet(args.release);
    osThreadClose(t);
    osEventDelete(args.release);
    osSetCurrentThreadPriority(OS_PRIORITY_NORMAL); // may stay lower without the right
}

// Lives as long as the process: the thread below still reads it after its test has
// returned, when a stack object would already belong to the next test.
struct SelfClose {
    std::atomic<OsThread*> handle{nullptr};
    std::atomic<bool> closed{false};
};
SelfClose s_selfClose;

uint32_t closesItself(void* p) {
    auto* self = static_cast<SelfClose*>(p);
    while (!self->handle.load()) osSleep(0);
    osThreadClose(self->handle.load()); // a thread may let go of its own handle
    self->closed = true;
    return 0;
}

TEST(Threads, CloseWithoutJoinAndFromItself) {
    ThreadArgs args;
    args.release = osEventCreate(true, true);
    OsThread* t = osThreadCreate(recordAndWait, &args, 0, nullptr);
    ASSERT_NE(t, nullptr);
    osThreadClose(t); // joins first
    EXPECT_NE(args.id.load(), 0u);
    osEventDelete(args.release);

    OsThread* u = osThreadCreate(closesItself, &s_selfClose, 0, nullptr);
    ASSERT_NE(u, nullptr);
    s_selfClose.handle = u;
    while (!s_selfClose.closed.load()) osSleep(1);
    osSleep(20); // the sanitizers report a leak or a double free if it goes wrong
}

struct LockArgs {
    OsCriticalSection* cs;
    std::atomic<int> step{0};
    std::atomic<bool> triedWhileHeld{false}, gotAfterRelease{false};
    int counter = 0;
};

uint32_t contender(void* p) {
    auto* a = static_cast<LockArgs*>(p);
    while (a->step < 1) osSleep(0);
    a->triedWhileHeld = osCsTryEnter(a->cs); // held twice by the main thread
    osCsLeave(a->cs);                        // not ours: does nothing
    a->step = 2;
    while (a->step < 3) osSleep(0);
    a->triedWhileHeld = a->triedWhileHeld || osCsTryEnter(a->cs); // still held once
    a->step = 4;
    osCsEnter(a->cs); // waits for the last level to go
    a->gotAfterRelease = true;
    for (int i = 0; i < 100000; ++i) {
        osCsLeave(a->cs);
        osCsEnter(a->cs);
        ++a->counter;
    }
    osCsLeave(a->cs);
    return 0;
}

TEST(Locks, CriticalSectionIsRecursiveAndExclusive) {
    LockArgs a;
    a.cs = osCsCreate();
    OsThread* t = osThreadCreate(contender, &a, 0, nullptr);
    osCsEnter(a.cs);
    EXPECT_TRUE(osCsTryEnter(a.cs)); // the owner enters again
    a.step = 1;
    while (a.step < 2) osSleep(0);
    osCsLeave(a.cs);
    a.step = 3;
    while (a.step < 4) osSleep(0);
    osSleep(20);
    EXPECT_FALSE(a.gotAfterRelease.load());
    osCsLeave(a.cs);
    for (int i = 0; i < 100000; ++i) {
        osCsEnter(a.cs);
        ++a.counter;
        osCsLeave(a.cs);
    }
    osThreadJoin(t, OS_INFINITE, nullptr);
    osThreadClose(t);
    EXPECT_FALSE(a.triedWhileHeld.load());
    EXPECT_TRUE(a.gotAfterRelease.load());
    EXPECT_EQ(a.counter, 200000);

    // Its owner may delete it while holding it.
    osCsEnter(a.cs);
    osCsEnter(a.cs);
    osCsDelete(a.cs);
}

uint32_t releaseTwice(void* p) {
    osSleep(20);
    osSemRelease(static_cast<OsSemaphore*>(p), 2, nullptr);
    return 0;
}

TEST(Locks, SemaphoreKeepsItsMaximumAndTimesOut) {
    EXPECT_EQ(osSemCreate(2, 1), nullptr);
    EXPECT_EQ(osSemCreate(-1, 1), nullptr);
    EXPECT_EQ(osSemCreate(0, 0), nullptr);
    OsSemaphore* sem = osSemCreate(0, 1);
    ASSERT_NE(sem, nullptr);
    EXPECT_EQ(osSemWait(sem, 0), (uint32_t)OS_WAIT_TIMEOUT);
    EXPECT_EQ(osSemWait(sem, 10), (uint32_t)OS_WAIT_TIMEOUT);
    int32_t previous = -1;
    EXPECT_TRUE(osSemRelease(sem, 1, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(osSemRelease(sem, 1, &previous)); // at its maximum: stays 1
    EXPECT_EQ(previous, 1);
    EXPECT_EQ(osSemWait(sem, 0), (uint32_t)OS_WAIT_OBJECT_0);
    EXPECT_EQ(osSemWait(sem, 0), (uint32_t)OS_WAIT_TIMEOUT);
    EXPECT_FALSE(osSemRelease(sem, 0, nullptr));
    osSemDelete(sem);

    OsSemaphore* three = osSemCreate(0, 3);
    OsThread* t = osThreadCreate(releaseTwice, three, 0, nullptr);
    EXPECT_EQ(osSemWait(three, OS_INFINITE), (uint32_t)OS_WAIT_OBJECT_0);
    EXPECT_EQ(osSemWait(three, OS_INFINITE), (uint32_t)OS_WAIT_OBJECT_0);
    EXPECT_EQ(osSemWait(three, 0), (uint32_t)OS_WAIT_TIMEOUT);
    EXPECT_FALSE(osSemRelease(three, 4, nullptr));
    osThreadClose(t);
    osSemDelete(three);
    EXPECT_EQ(osSemWait(nullptr, 0), (uint32_t)OS_WAIT_FAILED);
}

uint32_t setLater(void* p) {
    osSleep(20);
    osEventSet(static_cast<OsEvent*>(p));
    return 0;
}

TEST(Locks, EventsResetByThemselvesOrByHand) {
    OsEvent* automatic = osEventCreate(false, true);
    EXPECT_EQ(osEventWait(automatic, 0), (uint32_t)OS_WAIT_OBJECT_0);
    EXPECT_EQ(osEventWait(automatic, 0), (uint32_t)OS_WAIT_TIMEOUT); // taken by the wait
    OsThread* t = osThreadCreate(setLater, automatic, 0, nullptr);
    EXPECT_EQ(osEventWait(automatic, OS_INFINITE), (uint32_t)OS_WAIT_OBJECT_0);
    osThreadClose(t);

    OsEvent* manual = osEventCreate(true, false);
    EXPECT_EQ(osEventWait(manual, 10), (uint32_t)OS_WAIT_TIMEOUT);
    osEventSet(manual);
    EXPECT_EQ(osEventWait(manual, 0), (uint32_t)OS_WAIT_OBJECT_0);
    EXPECT_EQ(osEventWait(manual, 0), (uint32_t)OS_WAIT_OBJECT_0); // stays set
    osEventReset(manual);
    EXPECT_EQ(osEventWait(manual, 0), (uint32_t)OS_WAIT_TIMEOUT);
    osEventDelete(automatic);
    osEventDelete(manual);
}

TEST(Locks, OneHolderOfTheInstanceLockAtATime) {
    char dir[] = "/tmp/os-instance-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/game.lock";
    int result = -1;
    OsInstance* first = osInstanceTake(path.c_str(), &result);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(result, OS_INSTANCE_TAKEN);
    EXPECT_EQ(osInstanceTake(path.c_str(), &result), nullptr);
    EXPECT_EQ(result, OS_INSTANCE_HELD);
    osInstanceRelease(first);
    OsInstance* again = osInstanceTake(path.c_str(), &result);
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(result, OS_INSTANCE_TAKEN);
    osInstanceRelease(again);
    const std::string nowhere = std::string(dir) + "/no/such/folder/game.lock";
    EXPECT_EQ(osInstanceTake(nowhere.c_str(), &result), nullptr);
    EXPECT_EQ(result, OS_INSTANCE_UNAVAILABLE);
    unlink(path.c_str());
    // A folder is locked itself, read-only or not, and nothing is made in it.
    ASSERT_EQ(chmod(dir, 0500), 0);
    OsInstance* folder = osInstanceTakeFolder(dir, &result);
    EXPECT_NE(folder, nullptr);
    EXPECT_EQ(result, OS_INSTANCE_TAKEN);
    EXPECT_EQ(osInstanceTakeFolder(dir, &result), nullptr);
    EXPECT_EQ(result, OS_INSTANCE_HELD);
    osInstanceRelease(folder);
    chmod(dir, 0700);
    EXPECT_EQ(osInstanceTakeFolder(nowhere.c_str(), &result), nullptr);
    EXPECT_EQ(result, OS_INSTANCE_UNAVAILABLE);
    EXPECT_EQ(rmdir(dir), 0) << "the folder is empty";
}

} // namespace
