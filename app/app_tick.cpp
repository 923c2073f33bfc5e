// The tick thread and the tick semaphore that paces the main thread; the game lock and the
// clock they run on are core's.
#include "app/app_local.h"

#include <atomic>

#include "net/net.h"
#include "ui/ui.h"

namespace {

OsThread* s_thread = nullptr;
OsSemaphore* s_semaphore = nullptr;
std::atomic<bool> s_stop{false};
std::atomic<float> s_presentedFrames{0.0f};

} // namespace

bool tickThreadStart(OsThreadProc procedure) {
    clockStart();
    gameLockCreate();
    s_semaphore = osSemCreate(0, 1);
    s_stop = false;
    uint32_t id = 0;
    s_thread = osThreadCreate(procedure, nullptr, 8000, &id);
    if (!s_thread) return false;
    osThreadSetPriority(s_thread, OS_PRIORITY_HIGHEST);
    osSetCurrentThreadPriority(OS_PRIORITY_ABOVE_NORMAL);
    return true;
}

uint32_t tickThreadProc(void*) {
    gameLockHoldEnter();
    while (!s_stop) {
        tickThreadRun(1);
        if (s_stop) break;
        timerTick();
        uint32_t count = tickCountAdvance();
        if (count % 128 == 0) {
            DebugPrintf("Timer executed (%d) %.1f fps\n", (int)count,
                        s_presentedFrames.load() * 0.234375);
            s_presentedFrames = 0.0f;
        }
    }
    // The lock itself is deleted by tickThreadStop once this thread has been joined.
    gameLockRetire();
    gameLockHoldLeave();
    return 0;
}

void tickThreadRun(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        osSemRelease(s_semaphore, 1, nullptr); // a count already at its maximum stays 1
        gameLockHoldLeave();
        osSleep((uint32_t)clockFrameStep());
        multiReceivePump();
        multiSendPump();
        gameLockHoldEnter();
    }
}

void tickThreadRequestStop(void) {
    s_stop = true;
}

void tickThreadStop(void) {
    // A caller inside the lock (the lobby's switch to another program) lets go of its own
    // levels first, or the tick thread could never finish its tick.
    gameLockLeaveAll();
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
    gameLockDestroy();
    if (s_semaphore) osSemDelete(s_semaphore);
    s_semaphore = nullptr;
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
    if (gameLockDepth() != 0) {
        osSleep((uint32_t)wait + 8);
        return 0;
    }
    return osSemWait(s_semaphore, (uint32_t)wait + 8);
}

namespace {

// The UI run loop waits on this tick and counts its drawn frames here: installed while the
// program starts, before any UI call, in every program that has the tick thread linked in.
[[maybe_unused]] const bool s_uiTickHooks = [] {
    g_uiShellHooks.waitForTick = mainWaitForTick;
    g_uiShellHooks.presentedFrame = tickAddPresentedFrame;
    return true;
}();

} // namespace
