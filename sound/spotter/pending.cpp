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
