// The driving frame at 800 x 600 through libvexsoft.so on the sample 1.5-mile oval, the
// player's car kept just behind the rolling field so the whole field is ahead in the cockpit
// view: each iteration is one tick of the driving frame (a race step on every second) and one
// frame drawn from its hand-off, as the tick thread and the main thread share them. Reported
// as ratios: the frame against the 16 ms budget and against the 33 ms tick; the same frames
// without the fill (the rasteriser's polygon entries answering at once) and the tick alone
// give the shares of the simulation, the 3D world and the fill. Each frame's pixels are whole in
// the back buffer before the next begins (its lock waits for them); the CPU column is the
// process's, all threads, so a band worker's waiting shows. softgpu's band workers are
// $SORVIK_SOFTGPU_WORKERS (the library reads it as it starts), else its default.
// $DRIVE_BENCH_FRAMES fixes the iteration count. DrivingFrameAtTheTick draws the same frames
// shown and held to the 33 ms tick, as the game does (it sleeps to the next tick after each):
// its CPU column is the processor time a frame costs the game, band workers' waits and
// wake-ups included. DrivingFrameByWorkers takes turns of kTurnFrames frames on 1, 2 and 4
// band workers in one run (the library begun again for each turn), so that a loaded machine
// weighs on all three alike: wall and processor ms a frame for each, and four workers' and two
// workers' speed-up over one and their processor time against one's.
#include "app/app.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "sim/race/step_local.h"
#include "sim/race/world_local.h"
#include "tests/fixtures/race_field.h"
#include "tests/world3d/w3d_scene.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

namespace {

constexpr BinaryAngle COCKPIT_FIELD_OF_VIEW = 0x37777777u;
// How far behind the last car the player is put back, and how often (ticks).
constexpr int32_t BEHIND_FIELD = 300000;
constexpr int32_t REPLACE_TICKS = 90;

w3dscene::Scene s_scene;
RaceWorldHome s_world;
bool s_ok = false;
std::string s_error;

bool fail(const std::string& why) {
    s_error = why;
    return false;
}

bool setUp() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SORVIK_NO_DIALOGS", "1", 0);
    appWireLayers(); // as the program does at start-up
    const std::string home = w3dscene::kitHome(SORVIK_SOURCE_DIR);
    if (home.empty()) return fail("no data kit home");
    if (!s_scene.Begin(home, 800, "CRESTON", &s_error)) return false;
    g_gameOptions.drawAhead = 1;
    s_world.home = home;
    if (!raceWorldHomeBegin(&s_world)) return fail(s_world.error);
    // The cars' models, so the field is drawn as the game draws it.
    if (!carsChDir()) return fail("no cars folder");
    for (int32_t slot = 1; slot < s_world.cars; ++slot)
        if (CDriver* d = rosterDriver(slot); d && !d->ReadCarFile())
            return fail("a car file did not load");
    g_gameOptions.drawAhead = 1;
    // The whole field in the draw list.
    g_gameOptions.carsAhead = RACE_CAR_SLOTS;
    g_gameOptions.carsBehind = RACE_CAR_SLOTS;
    if (!TrackLoadIn("CRESTON")) return fail("the track did not load");
    RaceFieldOptions o;
    o.paceLap = true;
    o.playerRaces = true;
    if (!raceFieldStart(&s_world, o)) return fail(s_world.error);
    driveSessionBegin();
    return true;
}

bool begin() {
    static bool tried = false;
    if (!tried) {
        tried = true;
        s_ok = setUp();
    }
    return s_ok;
}

// The player's car on the racing line just behind the last car of the field.
void behindTheField() {
    RaceCar* p = g_playerCar;
    if (!p) return;
    const int32_t length = trackLength();
    int32_t tail = p->distance, gap = 0;
    for (int32_t slot = 0; slot < raceCarCount(); ++slot) {
        const RaceCar* c = raceCarAt(slot);
        if (!c || c == p || c->status != CAR_RUNNING) continue;
        // How far ahead of the player's last spot the car is, round the lap.
        int32_t ahead = c->distance - p->distance;
        if (ahead < 0) ahead += length;
        if (ahead > length / 2) continue;
        if (gap == 0 || ahead < gap) gap = ahead, tail = c->distance;
    }
    int32_t d = tail - BEHIND_FIELD;
    if (d < 0) d += length;
    carPlaceAt(p, d, lineLateralAt(LINE_RACE, d));
    carRingReposition(p);
    playerPhysicsInit();
}

void NoPolygon(Bitmap*, uint32_t) {}
void NoVertex(const PolyVertex*) {}
void NoEnd() {}

void drawFrame() {
    if (!lockBitmap()) return;
    Bitmap* back = screenGetBackBuffer();
    fillRect(back, 0, 0, 0, s_scene.width, s_scene.height);
    windowSetProjection(windowCurrent(), s_scene.width / 2, s_scene.height / 2,
                        COCKPIT_FIELD_OF_VIEW);
    drivePushCameraView();
    unlockBitmap();
    // The back buffer's lock: every pixel drawn is in memory when it is given.
    ScreenLock lock;
    if (getScreenInternalLock(&lock)) freeScreenInternalLock(&lock);
}

enum class Part { Frame, NoFill, TickOnly, AtTheTick };

void run(benchmark::State& state, Part part) {
    if (!begin()) {
        state.SkipWithError(("set-up: " + s_error).c_str());
        return;
    }
    const RasterProcs saved = g_rasterProcs;
    if (part == Part::NoFill) {
        g_rasterProcs.polyBegin = NoPolygon;
        g_rasterProcs.polyVertex = NoVertex;
        g_rasterProcs.polyEnd = NoEnd;
    }
    behindTheField();
    int32_t ticks = 0;
    int64_t listed = 0;
    const auto tick = std::chrono::microseconds(33333);
    auto next = std::chrono::steady_clock::now() + tick;
    for (auto _ : state) {
        if (++ticks % REPLACE_TICKS == 0) {
            state.PauseTiming();
            behindTheField();
            state.ResumeTiming();
        }
        simTick(1);
        if (part == Part::TickOnly) continue;
        driveForegroundFrame();
        listed += carDrawListCount();
        drawFrame();
        if (part == Part::AtTheTick) {
            screenDisplay(screenGetBackBuffer()); // shown, as the game's frame ends
            std::this_thread::sleep_until(next);
            next += tick;
        }
    }
    g_rasterProcs = saved;
    // $DRIVE_BENCH_PNG: the last frame drawn, to see what was measured.
    if (const char* png = std::getenv("DRIVE_BENCH_PNG"); png && part == Part::Frame)
        w3dscene::writePng(png, s_scene.width, s_scene.height, s_scene.Pixels());
    const double n = double(state.iterations());
    state.counters["per_frame_ms"] =
        benchmark::Counter(n / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Above 1: faster than the budget or the tick.
    state.counters["vs_16ms"] = benchmark::Counter(n * 0.016, benchmark::Counter::kIsRate);
    state.counters["vs_33ms_tick"] = benchmark::Counter(n * 0.033, benchmark::Counter::kIsRate);
    if (part != Part::TickOnly && n > 0) state.counters["cars_listed"] = double(listed) / n;
}

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

double wallMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The band workers the library begins with from now on.
bool useWorkers(int workers, std::string* error) {
    setenv("SORVIK_SOFTGPU_WORKERS", std::to_string(workers).c_str(), 1);
    return s_scene.RestartDevice(error);
}

void BM_DrivingFrameByWorkers(benchmark::State& state) {
    if (!begin()) {
        state.SkipWithError(("set-up: " + s_error).c_str());
        return;
    }
    constexpr int kWorkers[] = {1, 2, 4};
    constexpr int kTurnFrames = 30;
    const char* was = std::getenv("SORVIK_SOFTGPU_WORKERS");
    const std::string saved = was ? was : "";
    std::string error;
    // The same frame before and after a restart: the library's state must survive it.
    drawFrame();
    const uint64_t before = w3dscene::frameHash(s_scene.Pixels());
    if (!useWorkers(kWorkers[0], &error)) {
        state.SkipWithError(("restart: " + error).c_str());
        return;
    }
    drawFrame();
    if (w3dscene::frameHash(s_scene.Pixels()) != before) {
        state.SkipWithError("the frame changed with the restart");
        return;
    }
    behindTheField();
    double wall[3] = {}, cpu[3] = {};
    int64_t frames[3] = {}, done = 0;
    int turn = 0;
    for (auto _ : state) {
        if (done > 0 && done % kTurnFrames == 0) {
            state.PauseTiming();
            turn = (turn + 1) % 3;
            if (!useWorkers(kWorkers[turn], &error)) {
                state.SkipWithError(("restart: " + error).c_str());
                break;
            }
            if (done % (REPLACE_TICKS * 3) == 0) behindTheField();
            state.ResumeTiming();
        }
        const double w0 = wallMs(), c0 = processCpuMs();
        simTick(1);
        driveForegroundFrame();
        drawFrame();
        wall[turn] += wallMs() - w0;
        cpu[turn] += processCpuMs() - c0;
        ++frames[turn];
        ++done;
    }
    if (saved.empty())
        unsetenv("SORVIK_SOFTGPU_WORKERS");
    else
        setenv("SORVIK_SOFTGPU_WORKERS", saved.c_str(), 1);
    if (!useWorkers(0, &error)) return;
    const char* names[] = {"w1", "w2", "w4"};
    double wallPer[3] = {}, cpuPer[3] = {};
    for (int i = 0; i < 3; ++i) {
        if (frames[i] == 0) return;
        wallPer[i] = wall[i] / double(frames[i]);
        cpuPer[i] = cpu[i] / double(frames[i]);
        state.counters[std::string(names[i]) + "_ms"] = wallPer[i];
        state.counters[std::string(names[i]) + "_cpu_ms"] = cpuPer[i];
    }
    // Above 1: faster than one worker; at or below 1.2: little processor time beyond one's.
    state.counters["w2_speedup"] = wallPer[0] / wallPer[1];
    state.counters["w4_speedup"] = wallPer[0] / wallPer[2];
    state.counters["w2_cpu_vs_w1"] = cpuPer[1] / cpuPer[0];
    state.counters["w4_cpu_vs_w1"] = cpuPer[2] / cpuPer[0];
}

void BM_DrivingFrame800x600(benchmark::State& state) {
    run(state, Part::Frame);
}
void BM_DrivingFrameWithoutFill(benchmark::State& state) {
    run(state, Part::NoFill);
}
void BM_DrivingTickOnly(benchmark::State& state) {
    run(state, Part::TickOnly);
}
void BM_DrivingFrameAtTheTick(benchmark::State& state) {
    run(state, Part::AtTheTick);
}

// $DRIVE_BENCH_FRAMES: that many iterations, so that runs to be compared draw the same frames
// (the race goes on from iteration to iteration, and what the view holds with it).
void fixedFrames(benchmark::internal::Benchmark* b) {
    const char* v = std::getenv("DRIVE_BENCH_FRAMES");
    if (const long n = v ? std::strtol(v, nullptr, 10) : 0; n > 0) b->Iterations(n);
}

} // namespace

BENCHMARK(BM_DrivingFrame800x600)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Apply(fixedFrames);
BENCHMARK(BM_DrivingFrameWithoutFill)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Apply(fixedFrames);
BENCHMARK(BM_DrivingTickOnly)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Apply(fixedFrames);
BENCHMARK(BM_DrivingFrameByWorkers)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(1800);
// Eight seconds of frames at the tick.
BENCHMARK(BM_DrivingFrameAtTheTick)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(240);
