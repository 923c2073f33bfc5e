// Fill rate of the software rasteriser at 640 x 480, in megapixels per second and as a ratio to
// memset of the same frame measured in the same run (the memory-bandwidth limit).
#include "platform/softgpu/softgpu.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr int kW = 640, kH = 480, kCell = 32;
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

struct Texture {
    SgTexture tex;
    Texture() {
        // 256 x 256 with every level, alpha varying so blending has work to do.
        std::vector<std::vector<uint32_t>> lv;
        std::vector<SgImage> im;
        for (int s = 256; s >= 1; s /= 2) {
            std::vector<uint32_t> l(size_t(s) * s);
            for (int y = 0; y < s; ++y)
                for (int x = 0; x < s; ++x)
                    l[size_t(y) * s + x] = (0x80u + ((x ^ y) & 0x7F)) << 24 | uint32_t(x) << 16 |
                                           uint32_t(y) << 8 | uint32_t(x ^ y);
            lv.push_back(std::move(l));
        }
        for (size_t i = 0; i < lv.size(); ++i) {
            int s = 256 >> i;
            im.push_back({lv[i].data(), s, s, s * 4});
        }
        sgTextureBuild(tex, {SgTexelFormat::Argb8888}, im.data(), int(im.size()));
    }
};

const SgTexture& texture() {
    static Texture t;
    return t.tex;
}

// The frame as a grid of 32 x 32 cells, two triangles each, receding in depth towards the top.
void drawGrid(const SgTarget& t, const SgState& st) {
    auto at = [](int cx, int cy) {
        float x = float(cx * kCell), y = float(cy * kCell);
        float rhw = 1.0f / (1.0f + 3.0f * (kH - y) / kH);
        uint32_t c = 0xC0000000u | uint32_t(cx * 12) << 16 | uint32_t(cy * 16) << 8 | 0x80;
        return SgVertex{x, y, rhw, cx * 0.25f, cy * 0.25f, c, 0x00202020};
    };
    for (int cy = 0; cy < kH / kCell; ++cy)
        for (int cx = 0; cx < kW / kCell; ++cx) {
            SgVertex q[4] = {at(cx, cy), at(cx + 1, cy), at(cx + 1, cy + 1), at(cx, cy + 1)};
            sgDrawFan(t, st, q, 4);
        }
}

void report(benchmark::State& state, double seconds, int64_t frames) {
    double rate = kPixels * double(frames) / seconds;
    state.counters["Mpix_per_s"] = rate / 1e6;
    state.counters["vs_memset"] = rate / memsetRate();
}

void runGrid(benchmark::State& state, const SgState& st) {
    memsetRate();
    Frame f;
    SgTarget t = f.target();
    int64_t frames = 0;
    auto t0 = Clock::now();
    for (auto _ : state) {
        drawGrid(t, st);
        benchmark::ClobberMemory();
        ++frames;
    }
    report(state, std::chrono::duration<double>(Clock::now() - t0).count(), frames);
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
    report(state, std::chrono::duration<double>(Clock::now() - t0).count(), frames);
}

void BM_Flat(benchmark::State& state) {
    runGrid(state, SgState{});
}

void BM_Gouraud(benchmark::State& state) {
    SgState st;
    st.shade = SgShade::Gouraud;
    runGrid(state, st);
}

SgState textured() {
    SgState st;
    st.shade = SgShade::Gouraud;
    st.texture = &texture();
    st.texOp = SgTexOp::Modulate;
    st.filter = SgFilter::Bilinear;
    st.mipmap = true;
    return st;
}

void BM_PerspectiveTexturedModulated(benchmark::State& state) {
    runGrid(state, textured());
}

void BM_PerspectiveTexturedPointSampled(benchmark::State& state) {
    SgState st = textured();
    st.filter = SgFilter::Point;
    runGrid(state, st);
}

void BM_TexturedAlphaBlended(benchmark::State& state) {
    SgState st = textured();
    st.alpha = SgAlpha::Product;
    st.blend = SgBlend::SrcAlpha;
    runGrid(state, st);
}

} // namespace

BENCHMARK(BM_Memset);
BENCHMARK(BM_Flat);
BENCHMARK(BM_Gouraud);
BENCHMARK(BM_PerspectiveTexturedModulated);
BENCHMARK(BM_PerspectiveTexturedPointSampled);
BENCHMARK(BM_TexturedAlphaBlended);
