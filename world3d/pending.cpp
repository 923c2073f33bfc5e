// Operations of the 3D world that are not built yet: each does the least that keeps its
// caller on its documented failure or empty path. The 3D world's own files replace them.
#include "world3d/world3d.h"

#include "sim/race/race.h"

// A network race's human entries come with the network session.
void rosterReloadCars(void) {}

void replayRecordTick(void) {}
void replayRestart(void) {}
void replayStartRecording(void) {}
void replayStopRecording(void) {}
// No replay ring yet: a race runs without one, and there is nothing to play back.
bool replayAllocate(int32_t) {
    return true;
}
void replayFree(void) {}
void replayEnter(int32_t) {}
void replayResetView(void) {}
void replayFillHeader(void) {}
void replayPlayPause(void) {}
void replayGoToEnd(void) {}
bool replaySave(const char*) {
    return false;
}
void replaySetViewedCar(int32_t) {}
int32_t replaySortCars(ReplaySortRow*, int32_t) {
    return 0;
}
// No replay: the cameras look at the player's car, and no replay stands at its end.
int32_t replayViewedCar(void) {
    return playerCarSlot();
}
bool replayAtEnd(void) {
    return false;
}
