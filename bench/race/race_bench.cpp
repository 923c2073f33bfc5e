// World steps of a race with the whole sample field on the 1.5-mile oval, reported as how
// many times faster than the 15 steps a second a race needs. The player's car is withdrawn,
// so the steps are the computer cars' (the player physics has its own benchmark).
#include "tests/fixtures/race_field.h"

#include "sim/race/race.h"
#include "world3d/world3d.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

RaceWorldHome s_world;

int32_t s_incidentLaps = 0;

bool raceBegin(void) {
    s_world = RaceWorldHome{};
    if (!std::getenv("SORVIK_TEST_HOME") && std::getenv("SORVIK_HOME"))
        s_world.home = std::getenv("SORVIK_HOME");
    if (!raceWorldHomeBegin(&s_world)) return false;
    world3dWireRace(); // the steps' particles and marks reach the effects, as in the game
    RaceFieldOptions o;
    o.laps = 500; // no finish inside the run
    o.incidentLaps = s_incidentLaps;
    return raceFieldStart(&s_world, o);
}

void raceEnd(void) {
    raceFieldEnd();
    raceWorldHomeEnd(&s_world);
}

void worldSteps(benchmark::State& state) {
    s_incidentLaps = static_cast<int32_t>(state.range(0));
    if (!raceBegin()) {
        state.SkipWithError(("no race: " + s_world.error).c_str());
        return;
    }
    // Past the start, the field strung out.
    raceFieldSteps(600);
    int32_t steps = 0;
    for (auto _ : state) {
        raceStep();
        if (++steps == 15 * 600) { // ten minutes of race, then a fresh start
            state.PauseTiming();
            raceEnd();
            raceBegin();
            raceFieldSteps(600);
            steps = 0;
            state.ResumeTiming();
        }
    }
    raceEnd();
    state.counters["cars"] = s_world.cars - 1;
    state.counters["x_real_time"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / 15.0, benchmark::Counter::kIsRate);
}
// 0: every contact counts from the start; 1000: the computer cars keep clear of one
// another, only the crash list is tested.
BENCHMARK(worldSteps)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace
