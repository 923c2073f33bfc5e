/*
 * Follows a running race step by step and gathers counts and lap times in a FieldRun that the
 * caller owns. The first watch of a new run only records where the cars stand; later ones compare
 * against it, so the watch has to follow each race step. The run loop alternates the two until the
 * cars are done, and the best lap is read from the step counts afterwards. Slot 0 is left out of
 * the counts.
 */
#include "tests/sim/race/ai_field.h"

#include "sim/data/data.h"
#include "sim/race/ai_local.h"
#include "sim/race/pit_local.h"
#include "sim/race/world_local.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Two cars closer than this along and across the track are inside one another (their
// collision bodies are 109500 long and 35000 wide).
constexpr int32_t kCarLength = 100000, kCarWidth = 32000;

// A car that fails this keeps its lap count and last distance as they were, and the run loop does
// not wait for it.
bool racing(const RaceCar* car) {
    return !car->offTrack && car->status == CAR_RUNNING;
}

// The distance a car has covered since the start, over its laps.
int64_t covered(const FieldRun* run, const RaceCar* car) {
    // The product is 64-bit because laps add up quickly: 11 laps of 200000000 units are already
    // past the int32_t range.
    return int64_t{run->laps[linkOf(car)]} * trackLength() + car->distance;
}

// Lap counting does not ask this, so a lap that ends near the pits still counts.
bool nearPitRoad(const RaceCar* car) {
    return car->inPitArea || carStateIs(car, 2) || carStateIs(car, 3) || carStateIs(car, 4);
}

} // namespace

void fieldWatch(FieldRun* run) {
    const int32_t length = trackLength();
    if (run->laps.empty()) {
        run->laps.assign(RACE_CAR_SLOTS, 0);
        run->lapSteps.assign(RACE_CAR_SLOTS, {});
        run->crossedAt.assign(RACE_CAR_SLOTS, -1);
        run->lastDistance.assign(RACE_CAR_SLOTS, -1);
        // Real distances, not the -1 fill, give the next call something to measure a crossing
        // from.
        for (int i = 0; i < RACE_CAR_SLOTS; ++i) run->lastDistance[i] = raceCarAt(i)->distance;
        return;
    }
    int64_t before[RACE_CAR_SLOTS];
    for (int i = 0; i < RACE_CAR_SLOTS; ++i) before[i] = covered(run, raceCarAt(i));
    for (int i = 1; i < g_world.carCount; ++i) {
        const RaceCar* c = raceCarAt(i);
        if (!racing(c)) continue;
        // Only a drop of more than half a lap is a crossing. On a lap of 1000, going from 990 to
        // 10 counts (10 < 490), while rolling back from 500 to 480 does not.
        if (c->distance < run->lastDistance[i] - length / 2) {
            // The first crossing only starts the clock, so laps runs one ahead of the number of
            // timed laps.
            if (run->crossedAt[i] >= 0) run->lapSteps[i].push_back(run->steps - run->crossedAt[i]);
            run->crossedAt[i] = run->steps;
            run->laps[i]++;
        }
        run->lastDistance[i] = c->distance;
    }
    run->steps++;
    // FIELD_CRASH=1 tells where a car spins out and who was beside it.
    static int32_t lastState[RACE_CAR_SLOTS];
    for (int i = 1; i < g_world.carCount && getenv("FIELD_CRASH"); ++i) {
        const RaceCar* a = raceCarAt(i);
        // Reported on the step the low four bits become 7, not on each step they stay there.
        if ((a->stateWord & 15) == 7 && (lastState[i] & 15) != 7) {
            printf("step %d car %d crashes: d %d lat %d v %d ls %d line %d>%d\n", run->steps, i,
                   a->distance, a->lateral, a->speed, a->lateralSpeed, a->currentLine,
                   a->lineChangeLine);
            for (int j = 1; j < g_world.carCount; ++j) {
                const RaceCar* b = raceCarAt(j);
                const int dd = trackDeltaSigned(a->distance, b->distance);
                if (j != i && std::abs(dd) < 200000 && std::abs(b->lateral - a->lateral) < 80000)
                    printf("   near car %d: dd %d dlat %d v %d ls %d line %d>%d st %x\n", j, dd,
                           b->lateral - a->lateral, b->speed, b->lateralSpeed, b->currentLine,
                           b->lineChangeLine, b->stateWord);
            }
        }
        lastState[i] = a->stateWord;
    }
    for (int i = 1; i < g_world.carCount; ++i) {
        const RaceCar* a = raceCarAt(i);
        if (!racing(a)) continue;
        const int32_t d = aiWrap(a->distance);
        // Each car outside adds one per step, with 6000 units (a foot) of slack beyond either
        // line.
        if (!nearPitRoad(a) && (a->lateral < lineLateralAt(LINE_MINPANIC, d) - 6000 ||
                                a->lateral > lineLateralAt(LINE_MAXPANIC, d) + 6000))
            run->offTrack++;
        // Starting at i + 1 takes each pair once.
        for (int j = i + 1; j < g_world.carCount; ++j) {
            const RaceCar* b = raceCarAt(j);
            if (!racing(b)) continue;
            // Cars on their way to or from their stalls pass through one another: the
            // collisions leave them out.
            if (!nearPitRoad(a) && !nearPitRoad(b) &&
                std::abs(trackDeltaSigned(d, aiWrap(b->distance))) < kCarLength &&
                std::abs(a->lateral - b->lateral) < kCarWidth) {
                // The increment stands first so that contacts are counted without FIELD_TRACE too;
                // only the first ten are printed.
                if (run->contacts++ < 10 && getenv("FIELD_TRACE"))
                    printf(
                        "step %d: car %d (%d,%d v%d line %d st %x) inside car %d (%d,%d v%d line "
                        "%d st %x)\n",
                        run->steps, i, a->distance, a->lateral, a->speed, a->currentLine,
                        a->stateWord, j, b->distance, b->lateral, b->speed, b->currentLine,
                        b->stateWord);
            }
            // A pass: two racing cars close together change places on the road.
            const int64_t now = covered(run, a) - covered(run, b);
            if (!nearPitRoad(a) && !nearPitRoad(b) && std::abs(now) < 300000 &&
                (before[i] < before[j]) != (now < 0))
                run->passes++;
        }
    }
}

void fieldRunLaps(FieldRun* run, int32_t laps, int32_t stepLimit) {
    fieldWatch(run);
    for (int32_t s = 0; s < stepLimit; ++s) {
        raceStep();
        fieldWatch(run);
        bool done = true;
        // The test is "more than laps" because the first crossing completes no timed lap: 3 laps
        // take 4 crossings.
        for (int32_t slot = 1; slot < g_world.carCount && done; ++slot)
            done = !racing(raceCarAt(slot)) || run->laps[slot] > laps;
        if (done) return;
    }
}

// The run must have been watched at least once, or lapSteps has no entry for the slot. There are
// 15 steps to a second, so 450 steps give 30.0.
double fieldBestLap(const FieldRun& run, int32_t slot) {
    const std::vector<int32_t>& l = run.lapSteps[slot];
    return l.empty() ? 0 : *std::min_element(l.begin(), l.end()) / 15.0;
}
