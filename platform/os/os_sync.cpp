// The recursive lock, counting semaphores, events, and time.
#include "platform/os/os_local.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <chrono>

// Wraps pthread and standard-library primitives as locks, semaphores and events held by pointer,
// with a monotonic clock, a sleep and a file lock that one process can hold. Semaphore and event
// waits share one helper: the state changes under the object's own mutex, waiters are then
// notified, and each waiter checks the state again before consuming it. An object must outlive its
// waiters, as deletion wakes nobody. The file lock lasts while its descriptor stays open.
struct OsCriticalSection {
    pthread_mutex_t mutex;
    // Atomic because osCsLeave and osCsDelete read it without first holding the mutex.
    std::atomic<uint32_t> owner{0}; // thread id while held
    int depth = 0;                  // changed only by the owner
};

struct OsSemaphore {
    std::mutex lock;
    std::condition_variable changed;
    int32_t count, maximum;
};

struct OsEvent {
    std::mutex lock;
    std::condition_variable changed;
    bool manualReset, set;
};

namespace {

// Waits on cv until ready() holds or the time-out passes; OS_INFINITE waits for ever.
template <typename Ready>
bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& hold, uint32_t timeoutMs,
             Ready ready) {
    if (timeoutMs == OS_INFINITE) {
        cv.wait(hold, ready);
        return true;
    }
    // The result is ready() at the end, so a time-out of 0 is a plain poll, and a state set just
    // at the deadline still counts as success.
    return cv.wait_for(hold, std::chrono::milliseconds(timeoutMs), ready);
}

uint64_t monotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
}

} // namespace

extern "C" {

OsCriticalSection* osCsCreate(void) {
    OsCriticalSection* cs = new OsCriticalSection;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&cs->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    return cs;
}

// The owner may delete a lock it still holds; a lock held by another thread is left alone.
void osCsDelete(OsCriticalSection* cs) {
    if (!cs) return;
    uint32_t self = osCurrentThreadId(), owner = cs->owner.load();
    if (owner && owner != self) {
        os::log("OS: a lock held by thread %u was not deleted\n", owner);
        return;
    }
    while (owner == self && cs->depth > 0) osCsLeave(cs);
    pthread_mutex_destroy(&cs->mutex);
    delete cs;
}

void osCsEnter(OsCriticalSection* cs) {
    if (!cs) return;
    pthread_mutex_lock(&cs->mutex);
    cs->owner = osCurrentThreadId();
    ++cs->depth;
}

bool osCsTryEnter(OsCriticalSection* cs) {
    if (!cs || pthread_mutex_trylock(&cs->mutex) != 0) return false;
    cs->owner = osCurrentThreadId();
    ++cs->depth;
    return true;
}

void osCsLeave(OsCriticalSection* cs) {
    if (!cs || cs->owner.load() != osCurrentThreadId() || cs->depth <= 0) return; // not ours
    // Cleared before the unlock: afterwards it could wipe the id the next owner has just stored.
    // Entered twice, the first leave only brings depth to 1 and the thread stays owner.
    if (--cs->depth == 0) cs->owner = 0;
    pthread_mutex_unlock(&cs->mutex);
}

OsSemaphore* osSemCreate(int32_t initial, int32_t maximum) {
    if (maximum <= 0 || initial < 0 || initial > maximum) return nullptr;
    OsSemaphore* sem = new OsSemaphore;
    sem->count = initial;
    sem->maximum = maximum;
    return sem;
}

void osSemDelete(OsSemaphore* sem) {
    delete sem;
}

bool osSemRelease(OsSemaphore* sem, int32_t count, int32_t* outPrevious) {
    if (!sem || count <= 0) return false;
    {
        std::lock_guard<std::mutex> hold(sem->lock);
        // Written even when the release is then refused.
        if (outPrevious) *outPrevious = sem->count;
        // Compared by subtraction so the sum cannot overflow. With count 3 and maximum 5,
        // releasing 3 fails (3 > 2) and adds nothing, not even the 2 that would fit.
        if (count > sem->maximum - sem->count) return false;
        sem->count += count;
    }
    // One release can satisfy several waiters, so all wake; those finding the count back at 0 wait
    // on.
    sem->changed.notify_all();
    return true;
}

uint32_t osSemWait(OsSemaphore* sem, uint32_t timeoutMs) {
    if (!sem) return OS_WAIT_FAILED;
    std::unique_lock<std::mutex> hold(sem->lock);
    if (!waitFor(sem->changed, hold, timeoutMs, [sem] { return sem->count > 0; }))
        return OS_WAIT_TIMEOUT;
    --sem->count;
    return OS_WAIT_OBJECT_0;
}

OsEvent* osEventCreate(bool manualReset, bool initiallySet) {
    OsEvent* e = new OsEvent;
    e->manualReset = manualReset;
    e->set = initiallySet;
    return e;
}

void osEventDelete(OsEvent* event) {
    delete event;
}

bool osEventSet(OsEvent* event) {
    if (!event) return false;
    {
        std::lock_guard<std::mutex> hold(event->lock);
        event->set = true;
    }
    event->changed.notify_all();
    return true;
}

bool osEventReset(OsEvent* event) {
    if (!event) return false;
    std::lock_guard<std::mutex> hold(event->lock);
    event->set = false;
    return true;
}

uint32_t osEventWait(OsEvent* event, uint32_t timeoutMs) {
    if (!event) return OS_WAIT_FAILED;
    std::unique_lock<std::mutex> hold(event->lock);
    if (!waitFor(event->changed, hold, timeoutMs, [event] { return event->set; }))
        return OS_WAIT_TIMEOUT;
    // Still under the lock, so an auto-reset event lets one waiter through per set, though
    // osEventSet wakes them all. Setting it twice before a wait counts once.
    if (!event->manualReset) event->set = false;
    return OS_WAIT_OBJECT_0;
}

uint32_t osTickCount(void) {
    // Wraps to 0 after 2^32 ms, about 49.7 days; unsigned differences stay right across the wrap.
    return (uint32_t)(monotonicNs() / 1000000u);
}

uint64_t osPerfCounter(void) {
    return monotonicNs();
}

uint64_t osPerfFrequency(void) {
    return 1000000000u;
}

void osSleep(uint32_t ms) {
    if (ms == 0) {
        sched_yield();
        return;
    }
    // 1500 ms becomes 1 s and 500000000 ns; the nanosecond part must stay below one second.
    timespec ts{(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
    // When a signal interrupts the sleep, nanosleep writes the time left back into ts, so the loop
    // sleeps only the remainder.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

} // extern "C"

// ---- the one-process lock ----

struct OsInstance {
    int fd;
};

namespace {

// Takes over fd: it ends up in the returned OsInstance or is closed here. A negative fd, from a
// failed open or a null path, reports OS_INSTANCE_UNAVAILABLE.
OsInstance* lockInstance(int fd, int* outResult) {
    int result = OS_INSTANCE_UNAVAILABLE;
    OsInstance* taken = nullptr;
    if (fd >= 0) {
        int r;
        do {
            // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK, which is told
            // apart from other failures as OS_INSTANCE_HELD.
            r = flock(fd, LOCK_EX | LOCK_NB);
        } while (r != 0 && errno == EINTR);
        if (r == 0) {
            taken = new (std::nothrow) OsInstance{fd};
            result = taken ? OS_INSTANCE_TAKEN : OS_INSTANCE_UNAVAILABLE;
        } else if (errno == EWOULDBLOCK) {
            result = OS_INSTANCE_HELD;
        }
        if (!taken) close(fd);
    }
    if (outResult) *outResult = result;
    return taken;
}

} // namespace

extern "C" OsInstance* osInstanceTake(const char* path, int* outResult) {
    // O_CLOEXEC keeps a program started by exec from inheriting the descriptor and holding the
    // lock on; O_NOFOLLOW refuses a path whose last part is a symbolic link.
    return lockInstance(path ? open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600) : -1,
                        outResult);
}

// The folder itself is locked, so a read-only one can be locked too: nothing is written.
extern "C" OsInstance* osInstanceTakeFolder(const char* path, int* outResult) {
    return lockInstance(path ? open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1, outResult);
}

extern "C" void osInstanceRelease(OsInstance* instance) {
    if (!instance) return;
    close(instance->fd); // the lock goes with the last descriptor
    delete instance;
}

extern "C" bool osFolderWritable(const char* path) {
    // Creating an entry in a folder needs search permission as well as write.
    return path && access(path, W_OK | X_OK) == 0;
}
