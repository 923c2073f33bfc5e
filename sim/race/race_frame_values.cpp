// What the driving frame tells the race: values the frame sets and the race reads, kept here
// so that the race names nothing of the frame. The frame's thread and the tick thread both
// touch them, hence atomic.
#include "sim/race/race.h"

#include <atomic>

namespace {

std::atomic<uint32_t> s_frameCounter{0};
std::atomic<bool> s_replayMode{false};

} // namespace

void raceSetFrameCounter(uint32_t frames) {
    s_frameCounter = frames;
}

uint32_t raceFrameCounter(void) {
    return s_frameCounter;
}

bool driveIsReplayMode(void) {
    return s_replayMode;
}

void driveClearReplayMode(void) {
    s_replayMode = false;
}
