// The copies of a driving frame's 8-bit pictures onto the 16-bit back buffer (img::indexRows,
// which bitmapCopy uses for PAL8 and PAL8_KEY sources) and an 800 x 600 frame through
// osPresent to the window (SDL's dummy desktop unless $SDL_VIDEODRIVER says otherwise).
// Each case carries, measured in the same run: vs_plain, the plain per-pixel loop's time over
// this one's (above 1: faster than it), and per_memcpy, this one's time over memcpy of the
// bytes it writes.
#include "platform/os/os.h"
#include "raster/image/image_local.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr int32_t W = 800, H = 600, VIEW_H = 432;

double secondsOf(int reps, const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times the case in the benchmark's loop, then the two references as many times.
void measure(benchmark::State& state, const std::function<void()>& subject,
             const std::function<void()>& plain, const std::function<void()>& copy) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        subject();
        benchmark::ClobberMemory();
    }
    const double own =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int reps = int(state.iterations());
    const double p = secondsOf(reps, plain), m = secondsOf(reps, copy);
    if (own > 0) state.counters["vs_plain"] = p / own;
    if (m > 0) state.counters["per_memcpy"] = own / m;
}

// ---- 8-bit pictures to 16 bits ----

// The loop every PAL8 copy ran before, the key tested at each pixel.
__attribute__((noinline)) void plainIndexRows(uint8_t* dst, int32_t ds, const uint8_t* src,
                                              int32_t ss, int32_t w, int32_t h,
                                              const uint16_t* table, bool keep) {
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = src + ptrdiff_t(y) * ss;
        uint16_t* d = reinterpret_cast<uint16_t*>(dst + ptrdiff_t(y) * ds);
        for (int32_t x = 0; x < w; ++x)
            if (s[x] || !keep) d[x] = table[s[x]];
    }
}

struct Picture {
    int32_t w, h;
    bool keyed;
    std::vector<uint8_t> pixels; // W wide, as a part of the 800 x 600 cockpit picture
};

// What the cockpit view copies each frame: the window's picture behind the 3D view, the
// two pillars (their outer third transparent), and two made-up keyed pictures, one mostly
// transparent and one of scattered transparent pixels.
Picture picture(int kind) {
    std::mt19937 rng(7 + kind);
    Picture p{W, VIEW_H, kind != 0, std::vector<uint8_t>(size_t(W) * H)};
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            uint8_t v = uint8_t(1 + rng() % 255);
            if (kind == 1 && x > 40 - y / 24) v = 0; // a pillar's slanting inner edge
            if (kind == 2 && (x < 300 || x >= 380 + y % 7)) v = 0;
            if (kind == 3 && rng() % 2) v = 0;
            p.pixels[size_t(y) * W + x] = v;
        }
    if (kind == 1) p.w = 60;
    return p;
}

void BM_IndexRows(benchmark::State& state) {
    static const char* names[] = {"view_picture_800x432", "pillar_keyed_60x432",
                                  "mostly_transparent_keyed_800x432", "scattered_keyed_800x432"};
    const Picture p = picture(int(state.range(0)));
    state.SetLabel(names[state.range(0)]);
    uint16_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = uint16_t(i * 0x0101 ^ 0x5A5A);
    std::vector<uint16_t> back(size_t(W) * H);
    uint8_t* dst = reinterpret_cast<uint8_t*>(back.data());
    const int32_t ds = W * 2;
    measure(
        state, [&] { img::indexRows(dst, ds, p.pixels.data(), W, p.w, p.h, table, p.keyed); },
        [&] { plainIndexRows(dst, ds, p.pixels.data(), W, p.w, p.h, table, p.keyed); },
        [&] {
            for (int32_t y = 0; y < p.h; ++y)
                std::memcpy(dst + ptrdiff_t(y) * ds, back.data() + size_t(H - 1 - y) * W,
                            size_t(p.w) * 2);
        });
    state.SetItemsProcessed(int64_t(state.iterations()) * p.w * p.h);
}
BENCHMARK(BM_IndexRows)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// ---- the frame to the window ----

// The conversion osPresent made before, the format tested at each pixel.
__attribute__((noinline)) void plainConvertRow(uint32_t* out, const uint8_t* row, int width,
                                               int format) {
    for (int x = 0; x < width; ++x) {
        if (format == OS_PIXELS_XRGB8888) {
            uint32_t p;
            std::memcpy(&p, row + 4 * x, 4);
            out[x] = p & 0x00FFFFFF;
            continue;
        }
        uint16_t p;
        std::memcpy(&p, row + 2 * x, 2);
        uint32_t r, g, b;
        if (format == OS_PIXELS_RGB565) {
            r = (p >> 11) << 3 | (p >> 13);
            g = ((p >> 5) & 0x3F) << 2 | ((p >> 9) & 3);
            b = (p & 0x1F) << 3 | ((p >> 2) & 7);
        } else {
            r = ((p >> 10) & 0x1F) << 3 | ((p >> 12) & 7);
            g = ((p >> 5) & 0x1F) << 3 | ((p >> 7) & 7);
            b = (p & 0x1F) << 3 | ((p >> 2) & 7);
        }
        out[x] = (r << 16) | (g << 8) | b;
    }
}

OsLResult benchProc(OsWindow* w, uint32_t message, OsWParam wp, OsLParam lp) {
    return osDefWindowProc(w, message, wp, lp);
}

OsWindow* presentWindow() {
    static OsWindow* window = [] {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        osRegisterClass("PixelsBench", benchProc);
        OsWindow* w = osCreateWindow("PixelsBench", "pixels", OS_WS_POPUP, 0, 0, W, H);
        if (w) osShowWindow(w, OS_SW_NORMAL);
        return w;
    }();
    return window;
}

void BM_Present(benchmark::State& state) {
    static const int formats[] = {OS_PIXELS_RGB565, OS_PIXELS_RGB555, OS_PIXELS_XRGB8888};
    static const char* names[] = {"565", "555", "xrgb8888"};
    const int format = formats[state.range(0)];
    state.SetLabel(names[state.range(0)]);
    OsWindow* w = presentWindow();
    if (!w) {
        state.SkipWithError("no window");
        return;
    }
    const int bytes = format == OS_PIXELS_XRGB8888 ? 4 : 2;
    std::vector<uint8_t> frame(size_t(W) * H * bytes);
    std::mt19937 rng(3);
    for (uint8_t& b : frame) b = uint8_t(rng());
    std::vector<uint32_t> out(size_t(W) * H), other(size_t(W) * H);
    measure(
        state,
        [&] {
            if (!osPresent(w, frame.data(), W, H, W * bytes, format)) std::abort();
        },
        [&] {
            for (int y = 0; y < H; ++y)
                plainConvertRow(out.data() + size_t(y) * W, frame.data() + size_t(y) * W * bytes, W,
                                format);
        },
        [&] { std::memcpy(out.data(), other.data(), out.size() * 4); });
}
BENCHMARK(BM_Present)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

} // namespace
