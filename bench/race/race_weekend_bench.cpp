// A whole race of the weekend: 30 laps of the sample 1.5-mile oval with the default 43-car
// field after practice and qualifying, every step checked as in the weekend test. Reported as
// how many times faster than real race time the race runs.
#include "tests/fixtures/race_field.h"
#include "tests/fixtures/race_weekend.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void wholeRace(benchmark::State& state) {
    const char* kit = std::getenv("SORVIK_TEST_HOME");
    if (!kit) kit = std::getenv("SORVIK_HOME");
    if (!kit) {
        state.SkipWithError("SORVIK_TEST_HOME is not set");
        return;
    }
    WeekendPlan plan;
    plan.raceLaps = 30;
    plan.spinLap = 8;
    plan.home = raceFieldPrivateHome(kit, plan.track);
    double raceTime = 0, machineTime = 0;
    for (auto _ : state) {
        const WeekendLog log = weekendRun(plan);
        if (!log.error.empty()) {
            state.SkipWithError(log.error.c_str());
            break;
        }
        state.SetIterationTime(log.raceSeconds);
        raceTime += log.raceSteps / 15.0;
        machineTime += log.raceSeconds;
    }
    raceFieldPrivateHomeRemove(plan.home);
    state.counters["race_s"] = raceTime / state.iterations();
    state.counters["x_real_time"] = machineTime > 0 ? raceTime / machineTime : 0;
}
BENCHMARK(wholeRace)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
