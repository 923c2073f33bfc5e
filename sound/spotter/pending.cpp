// The voice clips are built by later work: until then there is no voice sample and the base
// set is empty, so the spotter says nothing (its subtitles do not depend on the clips).
#include "sound/spotter/spotter.h"

bool spccSampleCreate() {
    return true;
}
void spccSampleFree() {}
bool spccLoadBaseClips() {
    return true;
}
void spccFreeBaseClips() {}

// The crew chief is built later: no call is queued.
void spotterFailureCall(int32_t) {}
void spotterReset() {}

// The spotter's calls are built later: nothing is queued or said.
void spotterInit() {}
void spotterQueueClip(int32_t, int32_t, int32_t) {}
void spotterBlackFlagCall(int32_t) {}
void spotterCautionPassCall(int32_t, int32_t) {}
void spotterCollisionRemark() {}
void spotterFinishCall(int32_t) {}
void spotterGreenFlagCall() {}
void spotterGreenNextLapCall() {}
void spotterHoldAfterContact() {}
int32_t spotterNoteCarTrouble(RaceCar*) {
    return 0;
}
void spotterPitGoCall() {}
void spotterTowCall(int32_t) {}
void spotterWaitingForFieldCall(int32_t) {}
void crewChiefCheckCarDamage() {}
// No clips: a failed load, which the callers report and go on from.
bool spccLoadCarNumberClips() {
    return false;
}
void spccFreeCarNumberClips() {}
bool spccLoadPitRpmClip() {
    return false;
}
void spccFreePitRpmClip() {}
bool spccLoadTrackClips() {
    return false;
}
void spccFreeTrackClips() {}
// The spotter keeps no state yet: its modules carry no blocks, so the rest of a game
// saves and restores (as the cockpit's module does).
int32_t spotterStateIO(int32_t, int32_t) {
    return 0;
}
int32_t spotterMessagesStateIO(int32_t, int32_t) {
    return 0;
}

// The spotter and crew chief are built later: nothing is checked or said, no subtitle shows,
// and the fuel figures are those before the first measured lap.
void spotterChecks() {}
void spotterPlayNext() {}
void spotterRequestPosition() {}
void spotterToggleLapTimes() {}
const char* spotterSubtitleLine() {
    return "";
}
int32_t crewChiefFuelMileage() {
    return 350;
}
int32_t crewChiefFuelLapsLeft() {
    return 0;
}
void crewChiefFuelCall() {}
void crewChiefFuelWatchStart() {}
void crewChiefNotePitRequests() {}
