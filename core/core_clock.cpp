// The frame clock: a target time advanced by 33 ms per tick, with the one-shot skew
// correction of the multiplayer clock synchronisation and the overrun statistics; and the
// count of ticks run.
#include "core/core_clock.h"

#include <atomic>
#include <stdlib.h>

#include "platform/os/os.h"
#include "platform/vexcore/vexcore.h"

namespace {

uint32_t (*s_now)(void) = osTickCount;
void (*s_netLog)(const char* format, ...) = nullptr;
std::atomic<uint32_t> s_tickCount{0};

// Written by the tick thread; the main thread reads the target for its pacing wait and
// the network reads the late ticks.
std::atomic<uint32_t> s_startTick{0};
std::atomic<double> s_target{33.0};
std::atomic<double> s_skew{0.0};
std::atomic<int32_t> s_lateTicks{0};
std::atomic<int32_t> s_overrunEvents{0};
std::atomic<int32_t> s_overrunTotal{0};
int32_t s_mute = 0;

double elapsed() {
    return (double)(uint32_t)(s_now() - s_startTick.load());
}

} // namespace

void clockSetTimeSource(uint32_t (*now)(void)) {
    s_now = now ? now : osTickCount;
}
void clockSetNetLog(void (*log)(const char* format, ...)) {
    s_netLog = log;
}

void clockStart(void) {
    s_startTick = s_now();
    s_target = 33.0;
    s_skew = 0.0;
    s_lateTicks = 0;
    s_overrunEvents = 0;
    s_overrunTotal = 0;
    s_mute = 0;
}

double clockTarget(void) {
    return s_target;
}
int32_t clockOverrunEvents(void) {
    return s_overrunEvents;
}
int32_t clockOverrunTotal(void) {
    return s_overrunTotal;
}
int32_t clockMessageMute(void) {
    return s_mute;
}
int32_t clockLateTicks(void) {
    return s_lateTicks;
}

int32_t clockFrameStep(void) {
    if (s_mute > 0) --s_mute;
    s_lateTicks = 0;
    double target = s_target;
    int32_t gap = (int32_t)(target - elapsed());
    int32_t sleep = 0;
    if (gap < 0) {
        int32_t late = -gap;
        s_overrunEvents += 1;
        s_overrunTotal += late;
        if (s_mute < 30) {
            DebugPrintf("Raw time overflow %d (%f)\n", gap, target);
            s_mute = 60;
        }
        if (gap < -1000) {
            if (s_netLog) s_netLog("Major time gap:  %d (%f)", gap, target);
            target = elapsed(); // the clock gives up the lost time
        }
        s_lateTicks = late > 33 ? late / 33 : 0;
    } else if (gap > 39) {
        if (s_mute < 30) DebugPrintf("Raw time underflow %d (%f)\n", gap, target);
        if (s_mute < 60) s_mute = 60;
        sleep = 40; // a larger lead closes 40 ms at a time
    } else {
        sleep = gap;
    }
    s_target = target + 33.0 + s_skew;
    s_skew = 0.0;
    return sleep;
}

int32_t clockMsToNextTick(void) {
    return (int32_t)(s_target.load() - elapsed());
}

void clockSetSkewAdjust(int32_t units) {
    s_skew = units * 0.0021267361111111114;
}

void clockResetOverrunStats(void) {
    s_overrunEvents = 0;
    s_overrunTotal = 0;
}

void clockLogOverrunStats(void) {
    if (!s_netLog) return;
    s_netLog("CPU stats: %d overrun events %d overrun ticks", s_overrunEvents.load(),
             s_overrunTotal.load());
}

uint32_t tickCountAdvance(void) {
    return ++s_tickCount;
}

uint32_t tickGetCount(void) {
    return s_tickCount;
}
