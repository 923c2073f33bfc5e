// What the voice clips take from the race: the loaded track's set, the session's field and
// the player's pit-road engine speed; and the reset of every check at a session's start.
#include "sound/spotter/spotter_local.h"

#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

bool spccLoadTrackClips() {
    const TrackDescription& d = trackDesc();
    SpccTrackSet t{d.trackType == 4, trackPitSideNonNegative(), d.pitSpeedMph,
                   d.placeCount < 0                  ? 0
                   : d.placeCount > TRACK_PLACES_MAX ? TRACK_PLACES_MAX
                                                     : d.placeCount,
                   d.placeId};
    return spccLoadTrackClipsFor(t);
}

bool spccLoadCarNumberClips() {
    int32_t numbers[RACE_CAR_SLOTS];
    int32_t n = 0;
    for (int32_t i = 0; i < rulesCarCount() && n < RACE_CAR_SLOTS; ++i) {
        const RaceCar* car = rulesCarAt(i);
        if (car) numbers[n++] = rosterCarNumber(car->slot);
    }
    return spccLoadCarNumberClipsFor(numbers, n);
}

int32_t pitRoadRpm() {
    return pitRoadRpmFor(setupGearRatio(1), trackDesc().pitSpeedMph);
}

bool spccLoadPitRpmClip() {
    return spccLoadPitRpmClipFor(pitRoadRpm());
}

SpotterClipId spotterCarClip(int32_t slot) {
    const int32_t number = slot >= 0 && slot < RACE_CAR_SLOTS ? rosterCarNumber(slot) : -1;
    return number >= 0 && number <= 150 ? SPCC_CAR_FIRST + number : SPCC_NONE;
}

void spotterReset() {
    const int32_t v = spotterVerbosity();
    if (v < 0 || v > 4)
        DebugPrintf("You've been messing with spotter verbosity, haven't you?!? >(\n");
    spotterFlagsReset();
    spotterFieldReset();
    spotterCrewReset();
    spotterAccidentReset();
    spotterAlongsideReset();
}
