// The game lock and the main thread's identity.
#include "core/core_lock.h"

#include <atomic>

#include "platform/os/os.h"

namespace {

std::atomic<OsCriticalSection*> s_lock{nullptr};
std::atomic<bool> s_lockExists{false};
std::atomic<uint32_t> s_mainThreadId{0};

// gameLockEnter levels of the calling thread, counting by two: one step before the thread
// waits to enter (or after it has left), one after it has entered (or before it leaves).
thread_local int32_t t_lockCounter = 0;
// The tick thread's own hold, counted the same way.
int32_t s_tickHold = 0;

} // namespace

bool gameLockCreate(void) {
    s_lock = osCsCreate();
    t_lockCounter = 0;
    s_tickHold = 0;
    s_lockExists = s_lock != nullptr;
    s_mainThreadId = osCurrentThreadId();
    return s_lockExists;
}

void gameLockRetire(void) {
    s_lockExists = false;
}

void gameLockLeaveAll(void) {
    while (s_lock && t_lockCounter >= 2) gameLockLeave();
}

void gameLockDestroy(void) {
    s_lockExists = false;
    if (OsCriticalSection* lock = s_lock.exchange(nullptr)) osCsDelete(lock);
    t_lockCounter = 0;
}

void gameLockHoldEnter(void) {
    ++s_tickHold;
    osCsEnter(s_lock);
    ++s_tickHold;
}

void gameLockHoldLeave(void) {
    --s_tickHold;
    osCsLeave(s_lock);
    --s_tickHold;
}

void gameLockEnter(void) {
    if (!s_lockExists) return;
    ++t_lockCounter;
    osCsEnter(s_lock);
    ++t_lockCounter;
}

void gameLockLeave(void) {
    // Leaves what this thread holds, also after the tick thread has marked the lock gone.
    if (!s_lock || t_lockCounter < 2) return;
    --t_lockCounter;
    osCsLeave(s_lock);
    --t_lockCounter;
}

int32_t gameLockDepth(void) {
    return t_lockCounter / 2;
}

bool isMainThread(void) {
    uint32_t id = s_mainThreadId;
    return id != 0 && id == osCurrentThreadId();
}
