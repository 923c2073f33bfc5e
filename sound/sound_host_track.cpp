// The game's host of the sound module: the track's geometry and the roster.
#include "sound/sound_local.h"

#include "sim/data/data.h"

// Answers the sound module's questions about places on the track by passing them to the track and
// roster code and copying results into the module's own types, so its callers need not know the
// track structures.
int32_t soundHostCarNumber(int32_t slot) {
    return rosterCarNumber(slot);
}

// Replaces all of out, so a caller's own height or heading must be set afterwards.
void soundHostTrackPose(SoundPose* out, int32_t distance, int32_t lateral) {
    TrackPose pose{};
    DtoXYZ(&pose, distance, lateral);
    *out = SoundPose{pose.x, pose.y, pose.z, pose.heading};
}

int32_t soundHostTrackDelta(int32_t a, int32_t b) {
    return trackDeltaSigned(a, b);
}
int32_t soundHostTrackLength() {
    return trackLength();
}
// Without a section table the count is 0, whatever sectionCount holds.
int32_t soundHostSectionCount() {
    return g_track.sections ? g_track.sectionCount : 0;
}
int32_t soundHostSectionFor(int32_t distance) {
    return trackSectionIndexCached(distance);
}

bool soundHostSection(int32_t index, SoundTrackSection* out) {
    // On false, out stays untouched.
    if (!g_track.sections || index < 0 || index >= g_track.sectionCount) return false;
    const TrackSection* s = g_track.sections[index];
    *out = SoundTrackSection{s->type, s->start, s->length};
    return true;
}

int32_t soundHostLineLateral(int32_t line, int32_t distance) {
    return lineLateralAt(line, distance);
}
