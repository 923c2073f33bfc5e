// Pit stalls along the track's pit roads, the player's pit box and the zone tests of pit
// road.
#include "sim/race/pit_local.h"

#include "sim/race/world_local.h"
#include "sim/race/race_events.h"

PitWorld g_pit;

namespace {

// The pace car's stall lies beyond the last stall of road 0.
constexpr int32_t kPaceStallHalf = 135000;
// The first place of a road starts this far past its first stall.
constexpr int32_t kFirstPlaceOffset = 90000;
// The player's box around the stall centre and the stall line.
constexpr int32_t kBoxHalfLength = 42000, kBoxHalfWidth = 54000;

void stallSpan(PitStall& s, int32_t centre, int32_t length) {
    s.centre = aiWrap(centre);
    s.start = aiWrap(static_cast<int64_t>(s.centre) - length / 2);
    s.end = aiWrap(static_cast<int64_t>(s.centre) + length / 2);
    s.occupant = CAR_NONE;
}

// The pits lie on the negative side when road 0's stalls lie below the race line at its
// entry; without lines loaded the stall line's sign tells.
bool sideFromTrack(void) {
    const PitRoad& r = pitRoad(0);
    if (g_lines[LINE_RACE] && trackLength() > 0)
        return r.stallLateral < lineLateralAt(LINE_RACE, aiWrap(r.entry));
    return r.stallLateral < 0;
}

} // namespace

const PitRoad& pitRoad(int32_t road) {
    return trackDesc().pit[road == 1 && trackDesc().hasPit2 ? 1 : 0];
}

const PitRoad& carPitRoad(const RaceCar* car) {
    const PitStall* s = carPitStall(car);
    return pitRoad(s ? s->road : 0);
}

int32_t pitRoadCount(void) {
    return trackDesc().hasPit2 ? 2 : 1;
}

bool pitInForward(int32_t x, int32_t from, int32_t to) {
    if (to < from) return x >= from || x <= to;
    return x >= from && x <= to;
}

bool onPitSide(int32_t lateral, int32_t road) {
    const int32_t wall = pitRoad(road).wallLateral;
    return g_pit.sideNegative ? lateral < wall : lateral > wall;
}

bool pitSideNegative(void) {
    return g_pit.sideNegative;
}

void pitStallsClear(void) {
    for (PitStall& s : g_pit.stalls) s.occupant = CAR_NONE;
}

void pitStallsLayout(void) {
    g_pit.sideNegative = sideFromTrack();
    const int32_t length = trackLength();
    if (length <= 0) {
        for (PitStall& s : g_pit.stalls) s = PitStall{CAR_NONE, 0, 0, 0, 0};
        return;
    }
    const int32_t n = g_world.carCount > 1 ? g_world.carCount - 1 : 0;
    const PitRoad& r0 = pitRoad(0);

    PitStall& pace = g_pit.stalls[0];
    pace.road = 0;
    stallSpan(pace,
              static_cast<int32_t>(aiWrap(static_cast<int64_t>(r0.lastStall) + kPaceStallHalf)),
              2 * kPaceStallHalf);

    // Places per road: one road holds the whole field (spaced as for 7 cars at least); with
    // two roads and too few stalls on the first, the field is split between them.
    int32_t g, places[2];
    if (pitRoadCount() == 2 && r0.stallCount < n + 1) {
        g = (n + 1) / 2 < r0.stallCount ? (n + 1) / 2 : r0.stallCount;
        if (g < 0) g = 0;
        places[0] = g;
        places[1] = n - g + 1;
    } else {
        g = n < 7 ? 8 : n + 1;
        places[0] = g;
        places[1] = 0;
    }
    for (int32_t i = 1; i < RACE_CAR_SLOTS; ++i) {
        PitStall& s = g_pit.stalls[i];
        s.road = i > g ? 1 : 0;
        const int32_t k = s.road ? i - g : i;
        const PitRoad& r = pitRoad(s.road);
        const int32_t count = places[s.road] > 0 ? places[s.road] : 1;
        const int32_t from = aiWrap(static_cast<int64_t>(r.firstStall) + kFirstPlaceOffset);
        const int32_t e = trackDeltaForward(from, aiWrap(r.lastStall)) / count;
        const int64_t centre = static_cast<int64_t>(r.firstStall) +
                               int64_t{e} * (s.road ? k : k - 1) + kFirstPlaceOffset;
        stallSpan(s, static_cast<int32_t>(aiWrap(centre)), e);
    }
}

PitStall* pitStallAt(int32_t i) {
    return i >= 0 && i < RACE_CAR_SLOTS ? &g_pit.stalls[i] : nullptr;
}

void pitStallAssign(RaceCar* car, int32_t i) {
    if (PitStall* s = pitStallAt(i)) s->occupant = linkOf(car);
}

int32_t pitStallTakeFree(RaceCar* car) {
    // Stall 0 lies beyond the others and is the pace car's.
    for (int32_t i = car == g_world.paceCar ? 0 : 1; i < RACE_CAR_SLOTS; ++i) {
        if (g_pit.stalls[i].occupant == CAR_NONE) {
            pitStallAssign(car, i);
            return i;
        }
    }
    return -1;
}

int32_t stallLateral(const PitStall* stall) {
    return stall ? pitRoad(stall->road).stallLateral : 0;
}

void playerPitBoxSetup(void) {
    g_pit.sideNegative = sideFromTrack();
    const PitStall* s = carPitStall(g_playerCar);
    if (!s) {
        g_pit.boxFrom = g_pit.boxTo = 0;
        g_pit.boxLatLow = 1;
        g_pit.boxLatHigh = 0;
        return;
    }
    g_pit.boxFrom = aiWrap(static_cast<int64_t>(s->centre) - kBoxHalfLength);
    g_pit.boxTo = aiWrap(static_cast<int64_t>(s->centre) + kBoxHalfLength);
    const int32_t lateral = stallLateral(s);
    g_pit.boxLatLow = lateral - kBoxHalfWidth;
    g_pit.boxLatHigh = lateral + kBoxHalfWidth;
    raceEmit(&RaceEvents::onPitBoxPlaced, s->centre, lateral);
}

bool inPitBox(int32_t distance, int32_t lateral) {
    if (lateral < g_pit.boxLatLow || lateral > g_pit.boxLatHigh) return false;
    const int32_t from = g_pit.boxFrom, to = g_pit.boxTo;
    if (from == to) return false;
    if (to < from) return distance > from || distance < to;
    return distance > from && distance < to;
}

// ---- zone tests ----

bool onPitApproach(int32_t distance, int32_t lateral) {
    for (int32_t r = 0; r < pitRoadCount(); ++r) {
        const PitRoad& p = pitRoad(r);
        if (pitInForward(distance, p.approachZoneStart, p.approachZoneEnd) && onPitSide(lateral, r))
            return true;
    }
    return false;
}

bool carOnPitApproach(const RaceCar* car) {
    return car && onPitApproach(car->distance, car->lateral);
}

bool onPitStalls(int32_t distance, int32_t lateral) {
    for (int32_t r = 0; r < pitRoadCount(); ++r) {
        const PitRoad& p = pitRoad(r);
        if (pitInForward(distance, p.firstStall, p.lastStall) && onPitSide(lateral, r)) return true;
    }
    return false;
}

bool carOnPitRoad(const RaceCar* car) {
    if (!car) return false;
    for (int32_t r = 0; r < pitRoadCount(); ++r) {
        const PitRoad& p = pitRoad(r);
        if (pitInForward(car->distance, aiWrap(p.entryZoneStart), aiWrap(p.entry)) &&
            onPitSide(car->lateral, r))
            return true;
    }
    return false;
}

int32_t carPitStallCentre(const RaceCar* car) {
    const PitStall* s = carPitStall(car);
    return s ? s->centre : -1;
}

bool carInPitArea(const RaceCar* car) {
    return car &&
           (onPitApproach(car->distance, car->lateral) || onPitStalls(car->distance, car->lateral));
}
