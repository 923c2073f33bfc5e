// Operations of the 3D world that are not built yet: each does the least that keeps its
// caller on its documented failure or empty path. The 3D world's own files replace them.
#include "world3d/world3d.h"

#include "sim/race/race.h"

void replayRecordTick(void) {}
void replayRestart(void) {}
void replayStartRecording(void) {}
void replayStopRecording(void) {}
// No replay: the cameras look at the player's car, and no replay stands at its end.
int32_t replayViewedCar(void) {
    return playerCarSlot();
}
bool replayAtEnd(void) {
    return false;
}
