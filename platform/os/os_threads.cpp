// Threads with best-effort priorities, and thread identifiers.
#include "platform/os/os_local.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

struct OsThread {
    pthread_t handle{};
    OsThreadProc proc = nullptr;
    void* argument = nullptr;
    std::mutex lock;
    std::condition_variable changed;
    pid_t tid = 0;
    bool finished = false;
    bool joined = false; // or detached
    uint32_t exitCode = 0;
    std::atomic<int> refs{2}; // the handle and the running thread
};

namespace {

// Threads run the simulation and the sound mixer; the game asks for tiny stacks.
constexpr size_t minStack = 4u << 20;

void release(OsThread* t) {
    if (--t->refs == 0) delete t;
}

void* threadMain(void* p) {
    OsThread* t = static_cast<OsThread*>(p);
    {
        std::lock_guard<std::mutex> hold(t->lock);
        t->tid = (pid_t)syscall(SYS_gettid);
    }
    t->changed.notify_all();
    uint32_t code = t->proc(t->argument);
    {
        std::lock_guard<std::mutex> hold(t->lock);
        t->exitCode = code;
        t->finished = true;
    }
    t->changed.notify_all();
    release(t);
    return nullptr;
}

// The nice value the game was started with (read as the library loads, on the main thread):
// a game started under `nice` stays niced.
int readNice() {
    errno = 0;
    const int n = getpriority(PRIO_PROCESS, 0);
    return errno ? 0 : n;
}
const int s_startNice = readNice();

// The lowest nice value the system grants an ordinary user (RLIMIT_NICE), and never below
// the start: what root may take is not ours to take.
int lowestNice() {
    rlimit r{};
    rlim_t limit = 0;
    if (getrlimit(RLIMIT_NICE, &r) == 0) limit = r.rlim_cur == RLIM_INFINITY ? 40 : r.rlim_cur;
    const int granted = 20 - (int)std::min<rlim_t>(limit, 40);
    return std::min(granted, s_startNice);
}

// The nice value of a priority class.
int niceFor(int priority, int startNice, int lowest) {
    if (priority <= OS_PRIORITY_IDLE) return 19;
    if (priority <= OS_PRIORITY_NORMAL) return std::min(19, startNice - 5 * priority);
    // Above normal and up count down from the start, as far as allowed; where the floor
    // stops them, the higher class stays one step above the lower (the tick thread above
    // the main thread), the lower giving way.
    const int rank = priority >= OS_PRIORITY_HIGHEST ? 2 : 1;
    const int wanted =
        priority >= OS_PRIORITY_TIME_CRITICAL ? startNice - 20 : startNice - 5 * rank;
    return std::min(19, std::max(wanted, lowest + 2 - rank));
}

bool setNice(pid_t tid, int priority) {
    const int nice = niceFor(priority, s_startNice, lowestNice());
    if (setpriority(PRIO_PROCESS, (id_t)tid, nice) != 0)
        os::log("OS: thread priority %d (nice %d) not applied\n", priority, nice);
    return true;
}

} // namespace

extern "C" {

OsThread* osThreadCreate(OsThreadProc proc, void* argument, uint32_t stackSize, uint32_t* outId) {
    if (!proc) return nullptr;
    OsThread* t = new OsThread;
    t->proc = proc;
    t->argument = argument;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (stackSize) {
        size_t page = (size_t)sysconf(_SC_PAGESIZE);
        size_t size = std::max<size_t>(stackSize, minStack);
        pthread_attr_setstacksize(&attr, (size + page - 1) / page * page);
    }
    int failed = pthread_create(&t->handle, &attr, threadMain, t);
    pthread_attr_destroy(&attr);
    if (failed) {
        os::log("OS: thread creation failed (%d)\n", failed);
        delete t;
        return nullptr;
    }
    std::unique_lock<std::mutex> hold(t->lock);
    t->changed.wait(hold, [t] { return t->tid != 0; });
    if (outId) *outId = (uint32_t)t->tid;
    return t;
}

bool osThreadSetPriority(OsThread* thread, int priority) {
    if (!thread) return false;
    pid_t tid;
    {
        std::lock_guard<std::mutex> hold(thread->lock);
        if (thread->finished) return false;
        tid = thread->tid;
    }
    return setNice(tid, priority);
}

bool osSetCurrentThreadPriority(int priority) {
    return setNice((pid_t)osCurrentThreadId(), priority);
}

bool osThreadJoin(OsThread* thread, uint32_t timeoutMs, uint32_t* outExitCode) {
    if (!thread || pthread_equal(thread->handle, pthread_self())) return false;
    std::unique_lock<std::mutex> hold(thread->lock);
    auto done = [thread] { return thread->finished; };
    if (timeoutMs == OS_INFINITE)
        thread->changed.wait(hold, done);
    else if (!thread->changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), done))
        return false;
    if (!thread->joined) {
        thread->joined = true;
        hold.unlock();
        pthread_join(thread->handle, nullptr);
        hold.lock();
    }
    if (outExitCode) *outExitCode = thread->exitCode;
    return true;
}

void osThreadClose(OsThread* thread) {
    if (!thread) return;
    if (pthread_equal(thread->handle, pthread_self())) {
        std::lock_guard<std::mutex> hold(thread->lock);
        if (!thread->joined) pthread_detach(thread->handle);
        thread->joined = true;
    } else {
        osThreadJoin(thread, OS_INFINITE, nullptr);
    }
    release(thread);
}

uint32_t osCurrentThreadId(void) {
    return (uint32_t)syscall(SYS_gettid);
}

} // extern "C"
