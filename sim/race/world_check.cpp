// What every race world holds, whatever happened in it: a world restored from a file is
// held to it before the race goes on, so a damaged save that passes each module's own checks
// still cannot start a race no one could have driven.
#include "sim/race/world_local.h"

#include "sim/data/data.h"
#include "sim/race/rules_local.h"

#include <stdio.h>

namespace {

// Beyond the track's outermost band edges a car may still stand on the ground outside them
// (a spin into the grass); this far out no car can be.
constexpr int32_t BEYOND_EDGES = 1 << 19;

bool fail(char* why, size_t size, const char* format, int32_t a, int32_t b = 0) {
    if (why && size) snprintf(why, size, format, a, b);
    return false;
}

// The lateral span of the track's bands at a distance: false without bands.
bool bandSpan(int32_t distance, int32_t* low, int32_t* high) {
    if (g_track.sectionCount <= 0 || !g_track.sectionBands) return false;
    const int32_t si = trackSectionIndexCached(distance);
    const TrackSection* s = g_track.sections[si];
    const TrackSurfaceBand* b = g_track.sectionBands[si];
    if (!s || !b || s->bandCount <= 0) return false;
    const int64_t length = s->length > 0 ? s->length : 1;
    int64_t into = distance - s->start;
    if (into < 0) into = 0;
    if (into > length) into = length;
    *low = INT32_MAX;
    *high = INT32_MIN;
    for (int32_t i = 0; i < s->bandCount; ++i) {
        const int64_t edge =
            b[i].startLateral + (b[i].endLateral - int64_t{b[i].startLateral}) * into / length;
        if (edge < *low) *low = static_cast<int32_t>(edge);
        if (edge > *high) *high = static_cast<int32_t>(edge);
    }
    return true;
}

} // namespace

bool raceWorldSound(char* why, size_t size) {
    const RaceWorld& w = g_world;
    const int32_t count = w.carCount;
    if (count < 2 || count > RACE_CAR_SLOTS || count > rosterFieldSize())
        return fail(why, size, "a field of %d cars (the entry has %d)", count, rosterFieldSize());
    if (w.playerSlot < 0 || w.playerSlot >= count)
        return fail(why, size, "the player's car in slot %d of %d", w.playerSlot, count);
    const int32_t laps = raceLaps();
    if (laps < 1) return fail(why, size, "a race of %d laps", laps);
    const int32_t length = trackLength();
    if (length <= 0) return fail(why, size, "no track", 0);

    // The running order: from its leader, each car once, every link returned.
    bool seen[RACE_CAR_SLOTS] = {};
    int32_t places = 0;
    CarLink prev = CAR_NONE;
    for (CarLink c = w.orderHead; c != CAR_NONE; c = g_raceCars[c].orderNext) {
        if (c < 1 || c >= count || seen[c])
            return fail(why, size, "the running order names car %d at place %d", c, places + 1);
        if (g_raceCars[c].orderPrev != prev)
            return fail(why, size, "car %d's place ahead is car %d", c, g_raceCars[c].orderPrev);
        seen[c] = true;
        prev = c;
        ++places;
    }
    if (places == 0) return fail(why, size, "an empty running order", 0);

    for (int32_t i = 0; i < count; ++i) {
        const RaceCar& car = g_raceCars[i];
        const int32_t category = carCategory(&car);
        if (category == CAT_PACE) continue;
        // A car of the field has a place; a car taken out of the world is done with its laps.
        if (category != CAT_PARKED && category != CAT_SPARE && !seen[i])
            return fail(why, size, "car %d has no place in the running order", i);
        // Laps to go count down from the start, a lap or two above the race's (the pace lap,
        // a grid behind the line), to the flag.
        if (car.lapsToGo < 0 || car.lapsToGo > laps + 3)
            return fail(why, size, "car %d has %d laps to go", i, car.lapsToGo);
        if (car.offTrack) continue;
        if (car.distance < 0 || car.distance >= length)
            return fail(why, size, "car %d is at distance %d", i, car.distance);
        int32_t low, high;
        if (bandSpan(car.distance, &low, &high) &&
            (car.lateral < low - BEYOND_EDGES || car.lateral > high + BEYOND_EDGES))
            return fail(why, size, "car %d is %d off the track", i, car.lateral);
    }
    if (raceEarly()) return fail(why, size, "a race its leader is still in the first laps of", 0);
    return true;
}
