// Fixed-point sine, arctangent and square root against the C library's, measured in one run
// and reported as ratios (fixed-point time / library time) after the usual table.
#include "core/core_math.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Times each fixed-point function and its C library counterpart over one shared set of inputs, so
// their quotient compares like with like. Every benchmark iteration walks the whole set, which
// makes a recorded time the cost of kInputs calls. The reporter keeps those times as the runs
// finish and divides them pair by pair once the usual table is complete.
constexpr int kInputs = 4096;

struct Inputs {
    std::vector<uint32_t> angles;
    std::vector<double> radians;
    std::vector<int32_t> xs, ys;
    std::vector<double> dxs, dys;
    std::vector<uint64_t> squares;
    std::vector<double> dsquares;
    Inputs() {
        // The fixed seed gives every run of the program the same inputs.
        std::mt19937_64 gen(42);
        for (int i = 0; i < kInputs; ++i) {
            uint32_t a = (uint32_t)gen();
            angles.push_back(a);
            // A full turn is 2^32 units, so 0x40000000 becomes about 1.5708 radians, a quarter
            // turn.
            radians.push_back(a * (6.283185307179586 / 4294967296.0));
            // The casts bind before the shift, so the sign is kept and values lie from -2^23 to
            // 2^23 - 1, which a double holds exactly.
            int32_t x = (int32_t)(uint32_t)gen() >> 8, y = (int32_t)(uint32_t)gen() >> 8;
            xs.push_back(x);
            ys.push_back(y);
            dxs.push_back(x);
            dys.push_back(y);
            uint64_t s = gen() >> 4; // below 2^60
            squares.push_back(s);
            // Above 2^53 the conversion may round, so the two square roots can get slightly
            // different operands.
            dsquares.push_back((double)s);
        }
    }
};

const Inputs& inputs() {
    // Built on the first call, which each benchmark makes before its timed loop, so generating the
    // inputs is not measured.
    static const Inputs in;
    return in;
}

void fixSinBench(benchmark::State& state) {
    const Inputs& in = inputs();
    // DoNotOptimize uses each result, otherwise the compiler could drop the calls.
    for (auto _ : state)
        for (uint32_t a : in.angles) benchmark::DoNotOptimize(fixSin(a));
    state.SetItemsProcessed(state.iterations() * kInputs);
}

void libmSinBench(benchmark::State& state) {
    const Inputs& in = inputs();
    for (auto _ : state)
        for (double r : in.radians) benchmark::DoNotOptimize(std::sin(r));
    state.SetItemsProcessed(state.iterations() * kInputs);
}

void fixAtan2Bench(benchmark::State& state) {
    const Inputs& in = inputs();
    for (auto _ : state)
        for (int i = 0; i < kInputs; ++i) benchmark::DoNotOptimize(fixAtan2(in.xs[i], in.ys[i]));
    state.SetItemsProcessed(state.iterations() * kInputs);
}

// The library takes y first, while fixAtan2 is given x first.
void libmAtan2Bench(benchmark::State& state) {
    const Inputs& in = inputs();
    for (auto _ : state)
        for (int i = 0; i < kInputs; ++i)
            benchmark::DoNotOptimize(std::atan2(in.dys[i], in.dxs[i]));
    state.SetItemsProcessed(state.iterations() * kInputs);
}

// The operand is passed as two halves, low word first: 2^32 + 5 goes in as 5 and 1.
void fixSqrtBench(benchmark::State& state) {
    const Inputs& in = inputs();
    for (auto _ : state)
        for (uint64_t s : in.squares)
            benchmark::DoNotOptimize(fixSqrt64((uint32_t)s, (uint32_t)(s >> 32)));
    state.SetItemsProcessed(state.iterations() * kInputs);
}

void libmSqrtBench(benchmark::State& state) {
    const Inputs& in = inputs();
    for (auto _ : state)
        for (double s : in.dsquares) benchmark::DoNotOptimize(std::sqrt(s));
    state.SetItemsProcessed(state.iterations() * kInputs);
}

BENCHMARK(fixSinBench);
BENCHMARK(libmSinBench);
BENCHMARK(fixAtan2Bench);
BENCHMARK(libmAtan2Bench);
BENCHMARK(fixSqrtBench);
BENCHMARK(libmSqrtBench);

// Keeps each run's time per iteration so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Aggregates and failed runs are skipped, and a repeated name keeps its last time.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                times_[r.benchmark_name()] = r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const char* pairs[][3] = {{"fixSinBench", "libmSinBench", "fixSin / sin"},
                                  {"fixAtan2Bench", "libmAtan2Bench", "fixAtan2 / atan2"},
                                  {"fixSqrtBench", "libmSqrtBench", "fixSqrt64 / sqrt"}};
        std::printf("\nratio (fixed-point time / libm time, below 1 is faster):\n");
        for (auto& p : pairs) {
            // The names must match the registered functions. A pair with one side filtered out on
            // the command line prints no ratio; times of 20000 and 40000 print 0.50.
            auto f = times_.find(p[0]), l = times_.find(p[1]);
            if (f != times_.end() && l != times_.end() && l->second > 0)
                std::printf("  %-18s %6.2f\n", p[2], f->second / l->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
