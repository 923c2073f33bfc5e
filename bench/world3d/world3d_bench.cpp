// Frames of the sample 1.5-mile oval through libvexsoft.so at 800 x 600, the camera driving
// once round the lap on the racing line: the frame rate as a ratio to the 30 frames a second
// the game runs at, and the share of the frame spent transforming and clipping (the same
// frames with the rasteriser's polygon entries answering at once).
#include "app/app.h"
#include "sim/data/data.h"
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
    s_ok = !home.empty() && s_scene.Begin(home, 800, "CRESTON", &s_error);
    g_gameOptions.drawAhead = 1; // the game's default
    return s_ok;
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
void BM_SceneryTransformAndClipOnly(benchmark::State& state) {
    lap(state, false);
}

} // namespace

BENCHMARK(BM_ScenerySoftware800x600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SceneryTransformAndClipOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
