// Fill rate of the software rasteriser at 640 x 480 (32 x 32-pixel cells, two 512-pixel
// triangles each, receding in depth towards the top), in megapixels per second, as ratios to
// Mesa's llvmpipe drawing the same triangles in the same run (when it is built in: see
// llvmpipe_peer.h) and to memset (the memory-bandwidth limits: of a frame that stays in the
// caches, and of frames that go out to memory).
//
// Each workload runs on one thread (softgpu drawing at once; llvmpipe with LP_NUM_THREADS=0), on
// four and on "all" ($SORVIK_BENCH_THREADS, else the processors this process may run on),
// softgpu replaying a frame with that many workers and llvmpipe with that many rasteriser
// threads; and once more as softgpu's band path (recorded, cut in bands for four workers)
// replayed on one thread, in turn with the same frames drawn at once, which is what the bands
// cost. llvmpipe is given its best: it is measured through OpenGL ES 2 and desktop OpenGL 3.3
// core, each into a 5-6-5 and an 8-8-8-8 target, its colours interpolated along the screen as
// softgpu's are, and compared in the fastest of the four (named in the table). The sides take
// turns of a few frames each, so all see the same machine load. A table of every ratio follows
// the benchmark's own output. $SORVIK_BENCH_PATH ("plain", "sse2", "avx2") measures a narrower
// pixel path than the machine's widest.
#include "platform/softgpu/softgpu.h"
#include "platform/softgpu/softgpu_local.h"

#if SORVIK_LLVMPIPE_PEER
#include "bench/softgpu/llvmpipe_peer.h"
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kW = 640, kH = 480, kCell = 32, kTexSize = 256;
constexpr int kRun = 8; // frames a side draws in a row
constexpr double kPixels = double(kW) * kH;

using Clock = std::chrono::steady_clock;

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Frame {
    std::vector<uint16_t> px = std::vector<uint16_t>(size_t(kW) * kH, 0);
    SgTarget target() {
        SgTarget t;
        t.pixels = px.data();
        t.width = kW;
        t.height = kH;
        t.stride = kW * 2;
        return t;
    }
};

// Pixels per second of memset: the best of many passes over one frame (which stays in the
// caches), and over a buffer of frames far larger than the caches (each written from memory).
double memsetRate() {
    static const double rate = [] {
        Frame f;
        double best = 1e9;
        for (int i = 0; i < 200; ++i) {
            auto t0 = Clock::now();
            std::memset(f.px.data(), i & 0xFF, f.px.size() * 2);
            benchmark::ClobberMemory();
            best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
        }
        return kPixels / best;
    }();
    return rate;
}

double memsetMemoryRate() {
    static const double rate = [] {
        constexpr size_t kBytes = size_t(256) << 20;
        std::vector<uint8_t> big(kBytes, 1);
        double best = 1e9;
        for (int i = 0; i < 6; ++i) {
            auto t0 = Clock::now();
            std::memset(big.data(), i & 0xFF, kBytes);
            benchmark::ClobberMemory();
            best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
        }
        return double(kBytes / 2) / best;
    }();
    return rate;
}

// 256 x 256 with every level, alpha varying so blending has work to do.
const std::vector<std::vector<uint32_t>>& textureLevels() {
    static const std::vector<std::vector<uint32_t>> lv = [] {
        std::vector<std::vector<uint32_t>> out;
        for (int s = kTexSize; s >= 1; s /= 2) {
            std::vector<uint32_t> l(size_t(s) * s);
            for (int y = 0; y < s; ++y)
                for (int x = 0; x < s; ++x)
                    l[size_t(y) * s + x] = (0x80u + ((x ^ y) & 0x7F)) << 24 | uint32_t(x) << 16 |
                                           uint32_t(y) << 8 | uint32_t(x ^ y);
            out.push_back(std::move(l));
        }
        return out;
    }();
    return lv;
}

const SgTexture& texture() {
    static const SgTexture tex = [] {
        SgTexture t;
        std::vector<SgImage> im;
        const auto& lv = textureLevels();
        for (size_t i = 0; i < lv.size(); ++i) {
            int s = kTexSize >> i;
            im.push_back({lv[i].data(), s, s, s * 4});
        }
        sgTextureBuild(t, {SgTexelFormat::Argb8888}, im.data(), int(im.size()));
        return t;
    }();
    return tex;
}

SgVertex gridVertex(int cx, int cy) {
    float x = float(cx * kCell), y = float(cy * kCell);
    float rhw = 1.0f / (1.0f + 3.0f * (kH - y) / kH);
    uint32_t c = 0xC0000000u | uint32_t(cx * 12) << 16 | uint32_t(cy * 16) << 8 | 0x80;
    return SgVertex{x, y, rhw, cx * 0.25f, cy * 0.25f, c, 0x00202020};
}

void drawGrid(const SgTarget& t, const SgState& st) {
    for (int cy = 0; cy < kH / kCell; ++cy)
        for (int cx = 0; cx < kW / kCell; ++cx) {
            SgVertex q[4] = {gridVertex(cx, cy), gridVertex(cx + 1, cy), gridVertex(cx + 1, cy + 1),
                             gridVertex(cx, cy + 1)};
            sgDrawFan(t, st, q, 4);
        }
}

// The grid as a triangle list, each fan's two triangles; flat: in the fan's first colour.
std::vector<SgVertex> gridTriangles(bool flat) {
    std::vector<SgVertex> out;
    for (int cy = 0; cy < kH / kCell; ++cy)
        for (int cx = 0; cx < kW / kCell; ++cx) {
            SgVertex q[4] = {gridVertex(cx, cy), gridVertex(cx + 1, cy), gridVertex(cx + 1, cy + 1),
                             gridVertex(cx, cy + 1)};
            if (flat)
                for (SgVertex& v : q) v.color = q[0].color;
            for (int i : {0, 1, 2, 0, 2, 3}) out.push_back(q[i]);
        }
    return out;
}

struct Workload {
    const char* name;
    SgState state;
    int peerShading; // peer::Shading
};

std::vector<Workload> workloads() {
    SgState flat, gouraud;
    gouraud.shade = SgShade::Gouraud;
    SgState bilinear = gouraud;
    bilinear.texture = &texture();
    bilinear.texOp = SgTexOp::Modulate;
    bilinear.filter = SgFilter::Bilinear;
    bilinear.mipmap = true;
    SgState point = bilinear;
    point.filter = SgFilter::Point;
    SgState blend = bilinear;
    blend.alpha = SgAlpha::Product;
    blend.blend = SgBlend::SrcAlpha;
    return {{"flat", flat, 0},
            {"gouraud", gouraud, 1},
            {"perspective_bilinear_modulate", bilinear, 2},
            {"perspective_point_modulate", point, 3},
            {"bilinear_alpha_blend", blend, 4}};
}

int allThreads() {
    if (const char* v = std::getenv("SORVIK_BENCH_THREADS"); v && std::atoi(v) > 0)
        return std::min(std::atoi(v), kSgMaxWorkers);
    cpu_set_t set;
    CPU_ZERO(&set);
    const int allowed = sched_getaffinity(0, sizeof set, &set) == 0
                            ? CPU_COUNT(&set)
                            : int(std::thread::hardware_concurrency());
    return std::clamp(allowed, 1, kSgMaxWorkers);
}

// How a workload is drawn: softgpu's workers and the threads of its replay (0: the workers),
// and llvmpipe's rasteriser threads (-1: no peer).
struct Threading {
    std::string name;
    int workers, replay, peerThreads;
};

std::vector<Threading> threadings() {
    const int n = allThreads();
    return {{"1", 1, 0, 0},
            {"bands_on_1", 4, 1, -1},
            {"4", 4, 0, 4},
            {"all_" + std::to_string(n), n, 0, n}};
}

// Mpix/s and CPU seconds a frame of each side, by workload and threading.
struct Result {
    double softgpu = 0, softgpuCpu = 0;
    double direct = 0;   // the band path's run: the same frames drawn at once, in turn with it
    double peer[4] = {}; // by peerConfig
    double best() const { return *std::max_element(peer, peer + 4); }
    int bestConfig() const { return int(std::max_element(peer, peer + 4) - peer); }
};
std::map<std::string, std::map<std::string, Result>> g_results; // [threading][workload]

#if SORVIK_LLVMPIPE_PEER
int g_peerThreads = -2; // what the open peer was opened with; -2: not open
std::string g_peerError;

bool peerFor(int threads) {
    if (g_peerThreads == threads) return peer::isOpen();
    g_peerThreads = threads;
    g_peerError.clear();
    if (!peer::open(threads, g_peerError)) return false;
    if (!peer::load(gridTriangles(false), gridTriangles(true), kW, kH, textureLevels(), kTexSize)) {
        g_peerError = "llvmpipe could not load the scene";
        peer::close();
        return false;
    }
    return true;
}
#endif

#if SORVIK_LLVMPIPE_PEER
// The peer's four ways of drawing: API x target.
constexpr int kPeerConfigs = 4;
peer::Api apiOf(int config) {
    return peer::kApis[config / 2];
}
peer::Target targetOf(int config) {
    return peer::kTargets[config % 2];
}
std::string configName(int config) {
    return std::string(peer::name(apiOf(config))) + "/" + peer::name(targetOf(config));
}
#endif

void runWorkload(benchmark::State& state, const Workload& w, const Threading& th) {
    memsetRate();
    memsetMemoryRate();
    sgSetWorkers(th.workers);
    sg::g_replayThreads.store(th.replay);
    Frame f;
    SgFrame* frame = sgFrameCreate();
    bool withPeer[4] = {};
#if SORVIK_LLVMPIPE_PEER
    if (th.peerThreads >= 0 && peerFor(th.peerThreads))
        for (int k = 0; k < kPeerConfigs; ++k) {
            if (!peer::has(apiOf(k), targetOf(k))) continue;
            peer::use(apiOf(k), targetOf(k), peer::Shading(w.peerShading));
            for (int i = 0; i < 3; ++i) peer::frame(); // shaders compiled, threads started
            withPeer[k] = peer::drawnPixels() > 0;
        }
#endif
    for (int i = 0; i < 3; ++i) {
        drawGrid(sgFrameBegin(frame, f.target()), w.state);
        sgFrameFlush(frame);
    }
    // A step is a run of frames of each side: each works warm, as it would drawing a game's
    // frames one after the other, and all see the same machine.
    double sgTime = 0, sgCpu = 0, directTime = 0, peerTime[4] = {};
    int64_t frames = 0;
    for (auto _ : state) {
        // As the peer's below: the step's first frame, which meets the caches as the other
        // side left them, is not timed.
        drawGrid(sgFrameBegin(frame, f.target()), w.state);
        sgFrameFlush(frame);
        const double c0 = processSeconds();
        auto t0 = Clock::now();
        for (int i = 0; i < kRun; ++i) {
            drawGrid(sgFrameBegin(frame, f.target()), w.state);
            sgFrameFlush(frame);
            benchmark::ClobberMemory();
        }
        sgTime += std::chrono::duration<double>(Clock::now() - t0).count();
        sgCpu += processSeconds() - c0;
        if (th.replay == 1) {
            // The band path's reference: the same frames drawn at once, in the same steps.
            sgSetWorkers(1);
            auto d0 = Clock::now();
            for (int i = 0; i < kRun; ++i) {
                drawGrid(sgFrameBegin(frame, f.target()), w.state);
                sgFrameFlush(frame);
                benchmark::ClobberMemory();
            }
            directTime += std::chrono::duration<double>(Clock::now() - d0).count();
            sgSetWorkers(th.workers);
        }
#if SORVIK_LLVMPIPE_PEER
        for (int k = 0; k < kPeerConfigs; ++k) {
            if (!withPeer[k]) continue;
            peer::use(apiOf(k), targetOf(k), peer::Shading(w.peerShading));
            peer::frame(); // the switch's own cost left out
            auto p0 = Clock::now();
            for (int i = 0; i < kRun; ++i) peer::frame();
            peerTime[k] += std::chrono::duration<double>(Clock::now() - p0).count();
        }
#endif
        frames += kRun;
    }
    sgFrameDestroy(frame);
    sg::g_replayThreads.store(0);
    Result r;
    r.softgpu = kPixels * double(frames) / sgTime;
    r.softgpuCpu = sgCpu / double(frames);
    state.counters["Mpix_per_s"] = r.softgpu / 1e6;
    state.counters["cpu_ms_per_frame"] = r.softgpuCpu * 1e3;
    state.counters["vs_memset_dram"] = r.softgpu / memsetMemoryRate();
    if (directTime > 0) {
        r.direct = kPixels * double(frames) / directTime;
        state.counters["vs_at_once"] = r.softgpu / r.direct;
    }
    for (int a = 0; a < 4; ++a)
        if (withPeer[a]) r.peer[a] = kPixels * double(frames) / peerTime[a];
    if (r.best() > 0) {
        state.counters["llvmpipe_Mpix_per_s"] = r.best() / 1e6;
        state.counters["vs_llvmpipe"] = r.softgpu / r.best();
    }
    g_results[th.name][w.name] = r;
}

void BM_Memset(benchmark::State& state) {
    memsetRate();
    Frame f;
    int64_t frames = 0;
    auto t0 = Clock::now();
    for (auto _ : state) {
        std::memset(f.px.data(), int(frames & 0xFF), f.px.size() * 2);
        benchmark::ClobberMemory();
        ++frames;
    }
    double rate =
        kPixels * double(frames) / std::chrono::duration<double>(Clock::now() - t0).count();
    state.counters["Mpix_per_s"] = rate / 1e6;
    state.counters["vs_memset"] = rate / memsetRate();
}

void printSummary() {
    const std::vector<Threading> ths = threadings();
    std::printf("\nsoftgpu %s; memset %.0f Mpix/s in the caches, %.0f Mpix/s to memory\n",
                sgCurrentPath() == SgPath::Avx512 ? "AVX-512"
                : sgCurrentPath() == SgPath::Avx2 ? "AVX2"
                : sgCurrentPath() == SgPath::Sse2 ? "SSE2"
                                                  : "plain",
                memsetRate() / 1e6, memsetMemoryRate() / 1e6);
#if SORVIK_LLVMPIPE_PEER
    if (!g_peerError.empty()) std::printf("llvmpipe: %s\n", g_peerError.c_str());
#endif
    auto ratio = [](double x, double y) { return y > 0 ? x / y : 0.0; };
    auto at = [](const std::string& th, const char* w) -> const Result* {
        auto t = g_results.find(th);
        if (t == g_results.end()) return nullptr;
        auto r = t->second.find(w);
        return r == t->second.end() ? nullptr : &r->second;
    };
    std::printf(
        "\nMpix/s (llvmpipe in its fastest way: ES2 = OpenGL ES 2, GL3.3 = OpenGL 3.3 core; "
        "565 or RGBA8 target)\n");
    std::printf("%-30s", "workload");
    for (const Threading& th : ths) std::printf(" %11s", ("sg " + th.name).c_str());
    for (const Threading& th : ths)
        if (th.peerThreads >= 0) std::printf(" %20s", ("lp " + th.name).c_str());
    std::printf("\n");
    for (const Workload& w : workloads()) {
        std::printf("%-30s", w.name);
        for (const Threading& th : ths) {
            const Result* r = at(th.name, w.name);
            std::printf(" %11.1f", r ? r->softgpu / 1e6 : 0.0);
        }
        for (const Threading& th : ths) {
            if (th.peerThreads < 0) continue;
            const Result* r = at(th.name, w.name);
#if SORVIK_LLVMPIPE_PEER
            const std::string way = r && r->best() > 0 ? configName(r->bestConfig()) : "--";
#else
            const std::string way = "--";
#endif
            std::printf(" %8.1f %11s", r ? r->best() / 1e6 : 0.0, way.c_str());
        }
        std::printf("\n");
    }
#if SORVIK_LLVMPIPE_PEER
    std::printf("\nllvmpipe each way, Mpix/s (");
    for (int k = 0; k < kPeerConfigs; ++k)
        std::printf("%s%s", k ? " / " : "", configName(k).c_str());
    std::printf(")\n");
    for (const Workload& w : workloads()) {
        std::printf("%-30s", w.name);
        for (const Threading& th : ths) {
            if (th.peerThreads < 0) continue;
            const Result* r = at(th.name, w.name);
            std::printf("  %s:", th.name.c_str());
            for (int k = 0; k < kPeerConfigs; ++k)
                std::printf(" %6.1f", r ? r->peer[k] / 1e6 : 0.0);
        }
        std::printf("\n");
    }
#endif
    std::printf("\nratios\n%-30s", "workload");
    for (const Threading& th : ths)
        if (th.peerThreads >= 0) std::printf(" %9s", ("sg/lp " + th.name).c_str());
    std::printf(" %9s %9s %9s %9s %9s\n", "bands/1", "4/1", "cpu 4/1", "1/memset", "1/dram");
    for (const Workload& w : workloads()) {
        std::printf("%-30s", w.name);
        for (const Threading& th : ths) {
            if (th.peerThreads < 0) continue;
            const Result* r = at(th.name, w.name);
            std::printf(" %9.2f", r ? ratio(r->softgpu, r->best()) : 0.0);
        }
        const Result* one = at("1", w.name);
        const Result* bands = at("bands_on_1", w.name);
        const Result* four = at("4", w.name);
        // A side not run (filtered out) gives 0.
        const Result none;
        if (!one) one = &none;
        if (!bands) bands = &none;
        if (!four) four = &none;
        std::printf(" %9.3f %9.2f %9.3f %9.5f %9.4f\n", ratio(bands->softgpu, bands->direct),
                    ratio(four->softgpu, one->softgpu), ratio(four->softgpuCpu, one->softgpuCpu),
                    one->softgpu / memsetRate(), one->softgpu / memsetMemoryRate());
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // $SORVIK_BENCH_PATH: "plain", "sse2" or "avx2" measures that pixel path instead of the widest.
    if (const char* p = std::getenv("SORVIK_BENCH_PATH"))
        sgSetPath(std::strcmp(p, "plain") == 0  ? SgPath::Plain
                  : std::strcmp(p, "sse2") == 0 ? SgPath::Sse2
                  : std::strcmp(p, "avx2") == 0 ? SgPath::Avx2
                                                : SgPath::Best);
    benchmark::RegisterBenchmark("BM_Memset", BM_Memset);
    static const std::vector<Workload> list = workloads();
    static const std::vector<Threading> ths = threadings();
    for (const Threading& th : ths)
        for (const Workload& w : list) {
            std::string name = std::string("BM_") + w.name + "/" + th.name;
            benchmark::RegisterBenchmark(name.c_str(), [&w, &th](benchmark::State& s) {
                runWorkload(s, w, th);
            })->UseRealTime();
        }
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
#if SORVIK_LLVMPIPE_PEER
    peer::close();
#endif
    benchmark::Shutdown();
    return 0;
}
