// The game's host of the sound module while the race data's header has no track geometry
// yet: no track is loaded, so nothing has a place, a section or a number.
#include "sound/sound_local.h"

int32_t soundHostCarNumber(int32_t) {
    return 0;
}
void soundHostTrackPose(SoundPose* out, int32_t, int32_t) {
    *out = SoundPose{0, 0, 0, 0};
}
int32_t soundHostTrackDelta(int32_t, int32_t) {
    return 0;
}
int32_t soundHostTrackLength() {
    return 0;
}
int32_t soundHostSectionCount() {
    return 0;
}
int32_t soundHostSectionFor(int32_t) {
    return 0;
}
bool soundHostSection(int32_t, SoundTrackSection*) {
    return false;
}
int32_t soundHostLineLateral(int32_t, int32_t) {
    return 0;
}
