// The tick thread, the tick semaphore that paces the main thread, and the game lock.
#include "app/app_local.h"

#include <atomic>

#include "net/net.h"

namespace {

OsThread* s_thread = nullptr;
OsSemaphore* s_semaphore = nullptr;
std::atomic<OsCriticalSection*> s_lock{nullptr};
std::atomic<bool> s_lockExists{false};
std::atomic<uint32_t> s_mainThreadId{0};
std::atomic<bool> s_stop{false};
std::atomic<uint32_t> s_tickCount{0};
std::atomic<float> s_presentedFrames{0.0f};

// gameLockEnter levels of the calling thread, counting by two: one step before the thread
// waits to enter (or after it has left), one after it has entered (or before it leaves).
thread_local int32_t t_lockCounter = 0;
// The tick thread's own hold, counted the same way.
int32_t s_tickHold = 0;

void tickHoldEnter() {
    ++s_tickHold;
    osCsEnter(s_lock);
    ++s_tickHold;
}

void tickHoldLeave() {
    --s_tickHold;
    osCsLeave(s_lock);
    --s_tickHold;
}

} // namespace

bool tickThreadStart(OsThreadProc procedure) {
    clockStart();
    s_lock = osCsCreate();
    s_semaphore = osSemCreate(0, 1);
    t_lockCounter = 0;
    s_tickHold = 0;
    s_stop = false;
    s_lockExists = s_lock != nullptr;
    s_mainThreadId = osCurrentThreadId();
    uint32_t id = 0;
    s_thread = osThreadCreate(procedure, nullptr, 8000, &id);
    if (!s_thread) return false;
    osThreadSetPriority(s_thread, OS_PRIORITY_HIGHEST);
    osSetCurrentThreadPriority(OS_PRIORITY_ABOVE_NORMAL);
    return true;
}

uint32_t tickThreadProc(void*) {
    tickHoldEnter();
    while (!s_stop) {
        tickThreadRun(1);
        if (s_stop) break;
        timerTick();
        uint32_t count = ++s_tickCount;
        if (count % 128 == 0) {
            DebugPrintf("Timer executed (%d) %.1f fps\n", (int)count,
                        s_presentedFrames.load() * 0.234375);
            s_presentedFrames = 0.0f;
        }
    }
    // The lock itself is deleted by tickThreadStop once this thread has been joined.
    s_lockExists = false;
    tickHoldLeave();
    return 0;
}

void tickThreadRun(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        osSemRelease(s_semaphore, 1, nullptr); // a count already at its maximum stays 1
        tickHoldLeave();
        osSleep((uint32_t)clockFrameStep());
        multiReceivePump();
        multiSendPump();
        tickHoldEnter();
    }
}

void tickThreadRequestStop(void) {
    s_stop = true;
}

void tickThreadStop(void) {
    // A caller inside the lock (the lobby's switch to another program) lets go of its own
    // levels first, or the tick thread could never finish its tick.
    while (s_lock && t_lockCounter >= 2) gameLockLeave();
    s_stop = true;
    if (s_thread) {
        if (!osThreadJoin(s_thread, 10000, nullptr)) {
            // Leave the lock alone: the thread may still hold it.
            _Error("Tick thread did not end\n");
            return;
        }
        osThreadClose(s_thread);
        s_thread = nullptr;
    }
    s_lockExists = false;
    if (OsCriticalSection* lock = s_lock.exchange(nullptr)) osCsDelete(lock);
    if (s_semaphore) osSemDelete(s_semaphore);
    s_semaphore = nullptr;
    t_lockCounter = 0;
}

uint32_t tickGetCount(void) {
    return s_tickCount;
}

void tickAddPresentedFrame(void) {
    float v = s_presentedFrames.load();
    while (!s_presentedFrames.compare_exchange_weak(v, v + 1.0f)) {
    }
}

uint32_t mainWaitForTick(void) {
    if (!s_semaphore) {
        // No tick thread yet: pace the loop by a plain sleep.
        osSleep(8);
        return 0;
    }
    int32_t wait = clockMsToNextTick();
    if (wait < 0) wait = 0;
    if (wait > 34) wait = 34;
    if (t_lockCounter != 0) {
        osSleep((uint32_t)wait + 8);
        return 0;
    }
    return osSemWait(s_semaphore, (uint32_t)wait + 8);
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
