// Frames a second through libvexd3d.so and libvexglide.so against libvexsoft.so in the same
// run, each bound by name as the program binds it, at 800 x 600: the main menu redrawn whole
// every frame through the UI library and presented, and the sample 1.5-mile oval's scenery once
// round the lap, each frame's pixels whole in the back buffer (its lock waits for them), with 1,
// 2 and 4 of softgpu's band workers ($SORVIK_SOFTGPU_WORKERS, read by each library as it
// starts). Each vexd3d and vexglide figure carries its ratio to vexsoft's (vs_vexsoft) at the
// same worker count, measured just before it; the CPU column is the process's, all threads.
// $VEXD3D_BENCH_FRAMES: that many frames each (a lap's 120 draws every camera once), so that
// instruction counts of runs to be compared cover the same frames.
#include "app/app.h"
#include "sim/data/data.h"
#include "tests/world3d/w3d_scene.h"
#include "ui/ui.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>

namespace {

constexpr int LAP_FRAMES = 120;

std::string s_home;
std::map<std::string, double> s_fps; // by workload and workers, vexsoft's

OsLResult menuProc(OsWindow* w, uint32_t message, OsWParam wp, OsLParam lp) {
    return osDefWindowProc(w, message, wp, lp);
}

void noAction(Workspace*, Widget*, intptr_t, int32_t) {}

// The main menu as its layout describes it, in a window of its own.
class Menu {
public:
    bool Begin(const char* library) {
        setenv("SORVIK_HOME", s_home.c_str(), 1);
        if (!fileBegin() || !libfileBegin(nullptr) || !rasterLoadDll(library)) return false;
        osShutdown();
        osRegisterClass("MenuBench", menuProc);
        window_ = osCreateWindow("MenuBench", "menu", OS_WS_POPUP, 0, 0, 800, 600);
        RasterStartBlock start{window_, {0, 0, 0, 0}, menuProc};
        ScreenMode m;
        setFxAA(1);
        if (!window_ || !ScreenBegin(window_, 1) || !rasterBegin(0, 1, &start) ||
            !screenGetFirstMode(&m))
            return false;
        while (m.width != 800 || m.bitsPerPixel != 16)
            if (!screenGetNextMode(&m)) return false;
        if (!screenBegin(&m)) return false;
        file_tag* f = nullptr;
        if (!libfileChDir(homedir) || !libfileChDir("LAYOUT") ||
            !libfileOpenRead(&f, "mainmenu.pcx"))
            return false;
        const bool loaded = paletteLoad(&palette_, f);
        libfileClose(f);
        if (!loaded) return false;
        paletteSetCurrent(palette_, 0, 256);
        if (!WinUtilsBegin(800, 600, m.bufferCount + 1) || !WinLoadLayout(&descriptor_))
            return false;
        dialog_ = dialogCreate(&descriptor_);
        if (!dialog_) return false;
        Passes(3);
        return true;
    }

    void End() {
        if (dialog_) wmCloseWindow(dialog_);
        dialog_ = nullptr;
        winFreeDescription(&descriptor_);
        WinUtilsEnd();
        if (palette_) paletteUnload(palette_);
        palette_ = nullptr;
        if (g_rasterProcs.rasterEnd) rasterEnd();
        osShutdown();
    }

    // One whole frame as the run loop draws it, every sprite of every page drawn again and
    // presented (without the loop's wait for the next tick).
    void Frame() {
        sprMgrDirtyAllPages();
        if (lockBitmap() != 1) return;
        sprMgrRedraw();
        unlockBitmap();
    }

private:
    static void Count() {
        if (++s_passes >= s_quitAt) wmQuit();
    }
    static void Passes(int n) {
        s_passes = 0;
        s_quitAt = n;
        wmSetIdleCallback(Count);
        wmRun();
        wmSetIdleCallback(nullptr);
    }

    static inline int s_passes = 0, s_quitAt = 0;
    const ActionEntry actions_[8] = {
        {"QUICK RACE", ACT_ACTIVATE, noAction, 0},  {"CHAMPIONSHIP", ACT_ACTIVATE, noAction, 0},
        {"MULTIPLAYER", ACT_ACTIVATE, noAction, 0}, {"DRIVER INFO", ACT_ACTIVATE, noAction, 0},
        {"OPTIONS", ACT_ACTIVATE, noAction, 0},     {"btnViewReplay", ACT_ACTIVATE, noAction, 0},
        {"EXIT", ACT_ACTIVATE, noAction, 0},        {nullptr, 0, nullptr, 0}};
    ScreenDescriptor descriptor_{"mainmenu.win", nullptr, actions_, "mainmenu.lyt",
                                 nullptr,        nullptr, nullptr};
    OsWindow* window_ = nullptr;
    Palette* palette_ = nullptr;
    Dialog* dialog_ = nullptr;
};

// What is begun now: one workload through one library at a time.
Menu s_menu;
w3dscene::Scene s_scene;
std::string s_begun; // "<workload> <library> <workers>"

bool ensure(const std::string& workload, const char* library, int workers, std::string* error) {
    const std::string want = workload + " " + library + " " + std::to_string(workers);
    if (s_begun == want) return true;
    if (s_begun.rfind("menu", 0) == 0) s_menu.End();
    if (s_begun.rfind("track", 0) == 0) s_scene.End();
    s_begun.clear();
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SORVIK_NO_DIALOGS", "1", 0);
    setenv("SORVIK_SOFTGPU_WORKERS", std::to_string(workers).c_str(), 1);
    if (s_home.empty()) s_home = w3dscene::kitHome(SORVIK_SOURCE_DIR);
    if (s_home.empty()) {
        *error = "no data kit home";
        return false;
    }
    bool ok;
    if (workload == "menu") {
        ok = s_menu.Begin(library);
        if (!ok) s_menu.End();
    } else {
        g_gameOptions.drawAhead = 1; // the game's default
        ok = s_scene.Begin(s_home, 800, "CRESTON", error, library);
    }
    if (ok) s_begun = want;
    if (!ok && error->empty()) *error = "cannot begin " + want;
    return ok;
}

// The back buffer's lock: every pixel drawn is in memory when it is given.
void pixelsWhole() {
    ScreenLock lock;
    if (getScreenInternalLock(&lock)) freeScreenInternalLock(&lock);
}

void run(benchmark::State& state, const std::string& workload, const char* library, int workers) {
    std::string error;
    if (!ensure(workload, library, workers, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    int frame = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (workload == "menu")
            s_menu.Frame();
        else {
            s_scene.Draw(w3dscene::lapCamera(frame, LAP_FRAMES));
            pixelsWhole();
        }
        frame = (frame + 1) % LAP_FRAMES;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double fps = seconds > 0 ? double(state.iterations()) / seconds : 0;
    state.counters["fps"] = fps;
    const std::string key = workload + std::to_string(workers);
    if (std::string(library) == "libvexsoft.so")
        s_fps[key] = fps;
    else if (s_fps[key] > 0)
        state.counters["vs_vexsoft"] = fps / s_fps[key];
}

void fixedFrames(benchmark::internal::Benchmark* b) {
    const char* v = std::getenv("VEXD3D_BENCH_FRAMES");
    if (const long n = v ? std::strtol(v, nullptr, 10) : 0; n > 0) b->Iterations(n);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (const char* workload : {"menu", "track"})
        for (int workers : {1, 2, 4})
            for (const char* library : {"vexsoft", "vexd3d", "vexglide"}) {
                const std::string name =
                    std::string(workload == std::string("menu") ? "MainMenu/" : "TrackScene/") +
                    library + "/workers:" + std::to_string(workers);
                const std::string file = std::string("lib") + library + ".so";
                benchmark::RegisterBenchmark(name.c_str(),
                                             [workload, file, workers](benchmark::State& s) {
                                                 run(s, workload, file.c_str(), workers);
                                             })
                    ->Unit(benchmark::kMillisecond)
                    ->MeasureProcessCPUTime()
                    ->UseRealTime()
                    ->Apply(fixedFrames);
            }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
