// Watching a race of the sample field from the stands: each car's laps and lap times, the
// places it gains, and what a spectator would see go wrong (cars inside one another, cars
// off the track).
#ifndef TESTS_SIM_RACE_AI_FIELD_H
#define TESTS_SIM_RACE_AI_FIELD_H

#include <stdint.h>

#include <vector>

struct FieldRun {
    std::vector<int32_t> laps;                  // per slot: laps completed
    std::vector<std::vector<int32_t>> lapSteps; // per slot: steps of each complete lap
    std::vector<int32_t> crossedAt;             // per slot: step of the last crossing, -1 none
    std::vector<int32_t> lastDistance;
    int32_t steps = 0;
    int32_t contacts = 0; // steps two cars' bodies overlap
    int32_t offTrack = 0; // steps a car is outside the usable track, away from pit road
    int32_t passes = 0;   // changes of place between two cars on the track
};

// Takes note of the field after a race step.
void fieldWatch(FieldRun* run);
// Race steps, watched, until every running car has completed laps (or the limit passes).
void fieldRunLaps(FieldRun* run, int32_t laps, int32_t stepLimit);
// The fastest of a car's complete laps, in seconds; 0 without one.
double fieldBestLap(const FieldRun& run, int32_t slot);

#endif
