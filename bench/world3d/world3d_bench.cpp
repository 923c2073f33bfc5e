// Frames of the sample 1.5-mile oval through libvexsoft.so at 800 x 600, the camera driving
// once round the lap on the racing line: the frame rate as a ratio to the 30 frames a second
// the game runs at, and the share of the frame spent transforming and clipping (the same
// frames with the rasteriser's polygon entries answering at once). Then the same lap with
// the whole field of 43 cars in view: the chase camera behind the last of them, the others
// two by two ahead of it.
#include "app/app.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "tests/world3d/w3d_cars.h"
#include "tests/world3d/w3d_scene.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int FRAMES = 120;

w3dscene::Scene s_scene;
bool s_ok = false;
std::string s_error;

bool begin() {
    static bool tried = false;
    if (tried) return s_ok;
    tried = true;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SORVIK_NO_DIALOGS", "1", 0);
    const std::string home = w3dscene::kitHome(SORVIK_SOURCE_DIR);
    s_ok =
        !home.empty() && s_scene.Begin(home, 800, "CRESTON", &s_error) && w3dcars::begin(&s_error);
    g_gameOptions.drawAhead = 1; // the game's default
    g_gameOptions.viewMode = 1;
    return s_ok;
}

constexpr int32_t FIELD = 43;
constexpr int32_t FOOT = 6000;

int32_t wrap(int64_t d) {
    const int64_t L = trackLength();
    return int32_t(((d % L) + L) % L);
}

// The field two by two from the camera's car forward, on the racing line, and the chase
// camera behind the last car.
CameraRecord fieldAt(int frame, w3dcars::PlacedCar* cars) {
    const int32_t d0 = int32_t(int64_t(trackLength()) * frame / FRAMES);
    for (int32_t i = 0; i < FIELD; ++i) {
        const int32_t row = (FIELD - 1 - i) / 2;
        const int32_t d = wrap(int64_t(d0) + row * 26 * FOOT);
        const int32_t lane = i == FIELD - 1 ? 0 : (i % 2 ? 6 : -6) * FOOT;
        w3dcars::place(&cars[i], 1 + i % (rosterCarCount() - 1), d,
                       lineLateralAt(LINE_RACE, d) + lane, 0, 0, 40000,
                       BinaryAngle(i * 0x0F0F0F0Fu));
    }
    const w3dcars::PlacedCar& last = cars[FIELD - 1];
    TrackPose a{}, b{};
    DtoXYZ(&a, last.entry.distance, last.entry.lateral);
    DtoXYZ(&b, wrap(int64_t(last.entry.distance) + 5000), last.entry.lateral);
    const ChaseInput in{last.pose[0],
                        last.pose[1],
                        last.pose[2],
                        BinaryAngle(last.pose[3]),
                        b.x - a.x,
                        b.y - a.y,
                        0};
    chaseViewUpdateFrom(in);
    chaseViewSavePrevious();
    chaseViewRestorePrevious();
    chaseViewApply();
    return *chaseViewCamera(nullptr);
}

void NoPolygon(Bitmap*, uint32_t) {}
void NoVertex(const PolyVertex*) {}
void NoEnd() {}

void lap(benchmark::State& state, bool fill) {
    if (!begin()) {
        state.SkipWithError(("scene: " + s_error).c_str());
        return;
    }
    const RasterProcs saved = g_rasterProcs;
    if (!fill) {
        g_rasterProcs.polyBegin = NoPolygon;
        g_rasterProcs.polyVertex = NoVertex;
        g_rasterProcs.polyEnd = NoEnd;
    }
    int frame = 0;
    for (auto _ : state) {
        s_scene.Draw(w3dscene::lapCamera(frame, FRAMES));
        frame = (frame + 1) % FRAMES;
    }
    g_rasterProcs = saved;
    const double perSecond = double(state.iterations());
    state.counters["fps"] = benchmark::Counter(perSecond, benchmark::Counter::kIsRate);
    state.counters["vs_30fps"] = benchmark::Counter(perSecond / 30.0, benchmark::Counter::kIsRate);
}

void BM_ScenerySoftware800x600(benchmark::State& state) {
    lap(state, true);
}

void BM_FieldOf43Software800x600(benchmark::State& state) {
    if (!begin()) {
        state.SkipWithError(("scene: " + s_error).c_str());
        return;
    }
    static w3dcars::PlacedCar cars[FIELD];
    int frame = 0;
    for (auto _ : state) {
        const CameraRecord cam = fieldAt(frame, cars);
        s_scene.DrawFrom(cam, [] {
            for (w3dcars::PlacedCar& c : cars) w3dcars::queue(&c);
        });
        frame = (frame + 1) % FRAMES;
    }
    const double perSecond = double(state.iterations());
    state.counters["fps"] = benchmark::Counter(perSecond, benchmark::Counter::kIsRate);
    state.counters["vs_30fps"] = benchmark::Counter(perSecond / 30.0, benchmark::Counter::kIsRate);
}
void BM_SceneryTransformAndClipOnly(benchmark::State& state) {
    lap(state, false);
}

} // namespace

BENCHMARK(BM_ScenerySoftware800x600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FieldOf43Software800x600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SceneryTransformAndClipOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
