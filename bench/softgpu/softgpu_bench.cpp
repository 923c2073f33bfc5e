// Fill rate of the software rasteriser at 640 x 480 (32 x 32-pixel cells, two 512-pixel
// triangles each, receding in depth towards the top), in megapixels per second, as ratios to
// Mesa's llvmpipe drawing the same triangles in the same run (when it is built in: see
// llvmpipe_peer.h) and to memset of the frame (the memory-bandwidth limit).
//
// Each workload runs single-threaded (softgpu drawing at once; llvmpipe with LP_NUM_THREADS=0)
// and with all threads (a softgpu frame replayed by one worker a processor; llvmpipe's
// default). The two rasterisers take turns of a few frames each, so both see the same machine
// load. A table of every ratio follows the benchmark's own output.
#include "platform/softgpu/softgpu.h"

#if SORVIK_LLVMPIPE_PEER
#include "bench/softgpu/llvmpipe_peer.h"
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kW = 640, kH = 480, kCell = 32, kTexSize = 256;
constexpr int kRun = 8; // frames a side draws in a row
constexpr double kPixels = double(kW) * kH;

using Clock = std::chrono::steady_clock;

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

// Pixels per second of memset over the frame: the best of many passes.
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
    return std::max(1, int(std::thread::hardware_concurrency()));
}

// Mpix/s of each side, by workload and threading.
struct Result {
    double softgpu = 0, peer = 0;
};
std::map<std::string, Result> g_results[2]; // [0] single, [1] all threads

#if SORVIK_LLVMPIPE_PEER
int g_peerThreads = -2; // what the open peer was opened with; -2: not open
std::string g_peerError;

bool peerFor(bool all) {
    int want = all ? -1 : 0;
    if (g_peerThreads == want) return peer::isOpen();
    g_peerThreads = want;
    g_peerError.clear();
    if (!peer::open(want, g_peerError)) return false;
    if (!peer::load(gridTriangles(false), gridTriangles(true), kW, kH, textureLevels(), kTexSize)) {
        g_peerError = "llvmpipe could not load the scene";
        peer::close();
        return false;
    }
    return true;
}
#endif

void runWorkload(benchmark::State& state, const Workload& w, bool all) {
    memsetRate();
    sgSetWorkers(all ? allThreads() : 1);
    Frame f;
    SgFrame* frame = sgFrameCreate();
    bool withPeer = false;
#if SORVIK_LLVMPIPE_PEER
    withPeer = peerFor(all);
    if (withPeer) {
        peer::use(peer::Shading(w.peerShading));
        for (int i = 0; i < 3; ++i) peer::frame(); // shaders compiled, threads started
        if (peer::drawnPixels() == 0) withPeer = false;
    }
#endif
    for (int i = 0; i < 3; ++i) {
        drawGrid(sgFrameBegin(frame, f.target()), w.state);
        sgFrameFlush(frame);
    }
    // A step is a run of frames of each side: each works warm, as it would drawing a game's
    // frames one after the other, and both see the same machine.
    double sgTime = 0, peerTime = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < kRun; ++i) {
            drawGrid(sgFrameBegin(frame, f.target()), w.state);
            sgFrameFlush(frame);
            benchmark::ClobberMemory();
        }
        auto t1 = Clock::now();
        sgTime += std::chrono::duration<double>(t1 - t0).count();
#if SORVIK_LLVMPIPE_PEER
        if (withPeer) {
            for (int i = 0; i < kRun; ++i) peer::frame();
            peerTime += std::chrono::duration<double>(Clock::now() - t1).count();
        }
#endif
        frames += kRun;
    }
    sgFrameDestroy(frame);
    Result r;
    r.softgpu = kPixels * double(frames) / sgTime;
    state.counters["Mpix_per_s"] = r.softgpu / 1e6;
    state.counters["vs_memset"] = r.softgpu / memsetRate();
    if (withPeer) {
        r.peer = kPixels * double(frames) / peerTime;
        state.counters["llvmpipe_Mpix_per_s"] = r.peer / 1e6;
        state.counters["vs_llvmpipe"] = r.softgpu / r.peer;
    }
    g_results[all][w.name] = r;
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
    std::printf("\nsoftgpu %s, %d threads for \"all\"; memset %.0f Mpix/s\n",
                sgCurrentPath() == SgPath::Avx2   ? "AVX2"
                : sgCurrentPath() == SgPath::Sse2 ? "SSE2"
                                                  : "plain",
                allThreads(), memsetRate() / 1e6);
#if SORVIK_LLVMPIPE_PEER
    if (!g_peerError.empty()) std::printf("llvmpipe: %s\n", g_peerError.c_str());
#endif
    std::printf("%-30s %9s %9s %9s %9s %7s %7s %9s %9s %7s\n", "workload", "sg 1", "sg all", "lp 1",
                "lp all", "sg/lp 1", "sg/lp N", "1/memset", "N/memset", "N/1");
    for (const Workload& w : workloads()) {
        auto one = g_results[0].find(w.name), all = g_results[1].find(w.name);
        if (one == g_results[0].end() || all == g_results[1].end()) continue;
        const Result &a = one->second, &b = all->second;
        auto ratio = [](double x, double y) { return y > 0 ? x / y : 0.0; };
        std::printf("%-30s %9.1f %9.1f %9.1f %9.1f %7.2f %7.2f %9.5f %9.5f %7.2f\n", w.name,
                    a.softgpu / 1e6, b.softgpu / 1e6, a.peer / 1e6, b.peer / 1e6,
                    ratio(a.softgpu, a.peer), ratio(b.softgpu, b.peer), a.softgpu / memsetRate(),
                    b.softgpu / memsetRate(), ratio(b.softgpu, a.softgpu));
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("BM_Memset", BM_Memset);
    static const std::vector<Workload> list = workloads();
    for (bool all : {false, true})
        for (const Workload& w : list) {
            std::string name = std::string("BM_") + w.name + (all ? "/all_threads" : "/single");
            benchmark::RegisterBenchmark(name.c_str(), [&w, all](benchmark::State& s) {
                runWorkload(s, w, all);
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
