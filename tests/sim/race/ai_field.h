// Computer cars on a sample track without the race rules: a field set up to race from the
// fixture's grid, stepped by the computer drivers' share of the world step, with each car's
// laps and lap times and the contacts between cars counted.
#ifndef TESTS_SIM_RACE_AI_FIELD_H
#define TESTS_SIM_RACE_AI_FIELD_H

#include "tests/fixtures/race_world.h"

#include "sim/race/race.h"

#include <vector>

struct FieldRun {
    std::vector<int32_t> laps;                  // per slot: laps completed
    std::vector<std::vector<int32_t>> lapSteps; // per slot: steps of each complete lap
    std::vector<int32_t> crossedAt;             // per slot: step of the last crossing, -1 none
    int32_t steps = 0;
    int32_t overlaps = 0; // car pairs found inside one another
    int32_t offTrack = 0; // cars found outside the usable track
    int32_t passes = 0;   // changes of place between two cars on the track
};

// Gives every car of the field but the pace car to the computer drivers, racing (the pace
// car leaves the track), after the fixture's grid.
void fieldGreenStart(RaceWorldHome* world);
// One step of the computer cars: the field pass, each car's tick, the movement and the
// order, as the world step runs them; counts into run.
void fieldStep(FieldRun* run);
// Steps until every car has completed laps (or the limit passes).
void fieldRunLaps(FieldRun* run, int32_t laps, int32_t stepLimit);

#endif
