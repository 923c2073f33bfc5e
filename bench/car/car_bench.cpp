// The player car's whole chain of stages, one simulation step at a time, on a generated oval;
// reported as how many times faster than the 15 steps a second the race needs.
#include "app/app.h"
#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "sim/race/race_local.h"
#include "tests/fixtures/trk_oval.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

RaceCar s_car;
double s_stepSeconds = 0;
std::filesystem::path s_home;

bool trackBegin(void) {
    char tmpl[] = "/tmp/car_bench_XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    s_home = tmpl;
    setenv("SORVIK_HOME", tmpl, 1);
    OvalShape shape;
    shape.straight = 150000000; // long enough not to reach the turn
    if (!writeOvalTrk(std::string(tmpl) + "/oval.trk", shape)) return false;
    if (!errBegin() || !fileBegin() || !libfileBegin(nullptr)) return false;
    return libfileSetDrive(homedrivenum) && libfileChDir(homedir) && trackLoadTrk("oval.trk");
}

void carAtStart(void) {
    s_car = RaceCar{};
    s_car.slot = 1;
    s_car.distance = 1000000;
    s_car.rideHeight = 15427;
    g_playerCar = &s_car;
    playerPhysicsInit();
    ControlValues& cv = g_controlValues;
    cv = ControlValues{};
    cv.throttleInput = 1024;
    cv.steerInput = 40; // a touch of steering keeps the tyres working
    cv.shiftUpInput = cv.shiftDownInput = -1;
    for (int32_t& g : cv.gearInput) g = -1;
}

void playerChainStep(benchmark::State& state) {
    carAtStart();
    int32_t steps = 0;
    for (auto _ : state) {
        playerPhysicsStep();
        // Start again before the straight runs out or the car leaves it.
        if (++steps == 15 * 60 || (g_phys.offTrackBits & 0xF) == 0xF) {
            state.PauseTiming();
            carAtStart();
            steps = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(playerChainStep)->MinTime(1.0);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred && r.iterations > 0)
                s_stepSeconds = r.real_accumulated_time / static_cast<double>(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (s_stepSeconds > 0)
            std::printf("\nratio (player chain steps a second / the 15 a race needs): %.0f\n",
                        1.0 / s_stepSeconds / 15.0);
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!trackBegin()) {
        std::fprintf(stderr, "car_bench: cannot build the test track\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(s_home);
    return 0;
}
