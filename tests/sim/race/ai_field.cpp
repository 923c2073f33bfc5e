#include "tests/sim/race/ai_field.h"

#include "sim/data/data.h"
#include "sim/race/ai_local.h"
#include "sim/race/pit_local.h"
#include "sim/race/world_local.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Two cars closer than this along and across the track are inside one another (the
// cars' outline: about 58000 long and 28500 wide).
constexpr int32_t kCarLength = 58000, kCarWidth = 28500;

// The distance a car has covered since the start, over its laps.
int64_t covered(const FieldRun* run, const RaceCar* car) {
    return int64_t{run->laps[linkOf(car)]} * trackLength() + car->distance;
}

} // namespace

void fieldGreenStart(RaceWorldHome* world) {
    aiTrackSetup();
    raceWorldGrid(world);
    for (int32_t slot = 1; slot < world->cars; ++slot) {
        RaceCar* c = raceCarAt(slot);
        carSetState(c, CAT_COMPUTER, 6);
        aiCarSetup(c);
        c->fuelLapsLeft = aiLapsPerTank();
        c->stintLength = aiLapsPerTank();
    }
    RaceCar* pace = raceCarAt(0);
    carClearRaceVars(0);
    carSetState(pace, CAT_PARKED, 0);
    carRingRelink();
}

void fieldStep(FieldRun* run) {
    const int32_t length = trackLength();
    if (run->laps.empty()) {
        run->laps.assign(RACE_CAR_SLOTS, 0);
        run->lapSteps.assign(RACE_CAR_SLOTS, {});
        run->crossedAt.assign(RACE_CAR_SLOTS, -1);
    }
    int64_t before[RACE_CAR_SLOTS];
    for (int i = 0; i < RACE_CAR_SLOTS; ++i) before[i] = covered(run, raceCarAt(i));

    aiFieldPass();
    RaceCar* leader = raceOrderHead();
    RaceCar* c = leader;
    for (int n = 0; c && n < RACE_CAR_SLOTS; ++n) {
        c->inPitArea = carInPitArea(c);
        carTickRun(c);
        c->stepSpeed = c->speed;
        c->stillCount = std::abs(c->speed) >= 195 ? 0 : c->stillCount + 1;
        c->stepLateralSpeed = c->lateralSpeed;
        c->stepYawRate = c->yawRate;
        c = carLink(c->ringNext);
        if (c == leader) break;
    }
    RaceCar* head = raceRingHead();
    c = head;
    for (int n = 0; c && n < RACE_CAR_SLOTS; ++n) {
        if (!c->offTrack) {
            c->lateral += c->stepLateralSpeed + c->lateralAccel / 2;
            c->lateralSpeed += c->lateralAccel;
            c->heading += static_cast<BinaryAngle>(c->stepYawRate);
            c->advance = aiAdvance(c);
            c->distance += c->advance;
            const int32_t slot = linkOf(c);
            if (c->distance >= length) {
                carLapCrossing(c);
                if (run->crossedAt[slot] >= 0)
                    run->lapSteps[slot].push_back(run->steps - run->crossedAt[slot]);
                run->crossedAt[slot] = run->steps;
                run->laps[slot]++;
            } else if (c->distance < 0) {
                carLapUndone(c);
            }
        }
        c = carLink(c->ringNext);
        if (c == head) break;
    }
    raceResort();
    runningOrderSnapshot();
    run->steps++;

    // What a spectator would see go wrong: cars inside one another or off the track.
    RaceCar* a = carLink(g_world.trackAnchor);
    for (int n = 0; a && n < RACE_CAR_SLOTS; ++n) {
        const int32_t d = aiWrap(a->distance);
        if (a->lateral < lineLateralAt(LINE_MINPANIC, d) - 6000 ||
            a->lateral > lineLateralAt(LINE_MAXPANIC, d) + 6000)
            run->offTrack++;
        RaceCar* b = carLink(a->trackAhead);
        for (int m = 0; b && b != a && m < 3; ++m) {
            if (trackDeltaForward(d, aiWrap(b->distance)) < kCarLength &&
                std::abs(a->lateral - b->lateral) < kCarWidth) {
                if (run->overlaps++ < 10 && getenv("FIELD_TRACE"))
                    printf(
                        "step %d: car %d (%d,%d v%d line %d) inside car %d (%d,%d v%d line %d)\n",
                        run->steps, linkOf(a), a->distance, a->lateral, a->speed, a->currentLine,
                        linkOf(b), b->distance, b->lateral, b->speed, b->currentLine);
            }
            b = carLink(b->trackAhead);
        }
        a = carLink(a->trackBehind);
        if (a == carLink(g_world.trackAnchor)) break;
    }
    for (int i = 1; i < g_world.carCount; ++i) {
        const RaceCar* x = raceCarAt(i);
        if (x->offTrack) continue;
        for (int j = 1; j < g_world.carCount; ++j) {
            const RaceCar* y = raceCarAt(j);
            if (j == i || y->offTrack) continue;
            if (before[i] < before[j] && covered(run, x) > covered(run, y)) run->passes++;
        }
    }
}

void fieldRunLaps(FieldRun* run, int32_t laps, int32_t stepLimit) {
    for (int32_t s = 0; s < stepLimit; ++s) {
        fieldStep(run);
        bool done = true;
        for (int32_t slot = 1; slot < g_world.carCount && done; ++slot)
            done = raceCarAt(slot)->offTrack || run->laps[slot] > laps;
        if (done) return;
    }
}
