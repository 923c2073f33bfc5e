// Threads with best-effort priorities, and thread identifiers.
#include "platform/os/os_local.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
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

// The priority classes as nice values; raising needs a privilege we may not have.
int niceOf(int priority) {
    if (priority <= OS_PRIORITY_IDLE) return 19;
    if (priority >= OS_PRIORITY_TIME_CRITICAL) return -20;
    return std::clamp(-5 * priority, -15, 15);
}

bool setNice(pid_t tid, int priority) {
    if (setpriority(PRIO_PROCESS, (id_t)tid, niceOf(priority)) != 0)
        os::log("OS: thread priority %d not applied\n", priority);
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
