// The span loops, instantiated once per target layout (sg_span_565.cpp, sg_span_555.cpp):
// one loop per texture filter, shading, texture combine, specular, blending and addressing.
#pragma once

#include "platform/softgpu/softgpu_local.h"

#include <algorithm>
#include <array>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sg {

// Span modes: texture mode x 32 + Gouraud 16 + modulate 8 + specular 4 + blend 2 + both-wrap 1.
constexpr size_t kSpanModes = 3 * 32;
constexpr size_t spanMode(int tex, bool gouraud, bool modulate, bool specular, bool blend,
                          bool wrap) {
    return static_cast<size_t>(tex) * 32 + gouraud * 16 + modulate * 8 + specular * 4 + blend * 2 +
           wrap;
}

extern const std::array<SpanFn, kSpanModes> kSpans565, kSpans555;
// The fringe loops, by span mode (blending ones only).
extern const std::array<FringeFn, kSpanModes> kFringes565, kFringes555;
// Constant-colour rows, without and with specular.
extern const std::array<RowsFn, 2> kFillRows565, kFillRows555;

// Vector span modes: texture mode x 64 + modulate 32 + specular 16 + blend 8 + both-wrap 4 +
// dither 2 + colour key 1 (untextured modes: specular, blend and dither only). The target
// layout and flat or Gouraud shading are read per span.
constexpr size_t kVecModes = 3 * 64;
constexpr size_t vecMode(int tex, bool modulate, bool specular, bool blend, bool wrap, bool dither,
                         bool key) {
    return static_cast<size_t>(tex) * 64 + modulate * 32 + specular * 16 + blend * 8 + wrap * 4 +
           dither * 2 + key;
}

// The vector table comes in parts of eight modes, each part built in its own translation unit
// (sg_vspan_part.cpp.in) so that the loops' instantiations are spread over the build.
constexpr size_t kVecPartModes = 8;
constexpr size_t kVecParts = kVecModes / kVecPartModes;
struct VecPart {
    std::array<SpanFn, kVecPartModes> spans;
    std::array<RowsFn, kVecPartModes> rows;
};
// X(ns, part) for every part; the build's part lists must match.
#define SG_VEC_PART_LIST(X, ns)                                                                    \
    X(ns, 0)                                                                                       \
    X(ns, 1)                                                                                       \
    X(ns, 2)                                                                                       \
    X(ns, 3)                                                                                       \
    X(ns, 4)                                                                                       \
    X(ns, 5) X(ns, 6) X(ns, 7) X(ns, 8) X(ns, 9) X(ns, 10) X(ns, 11) X(ns, 12) X(ns, 13) X(ns, 14) \
        X(ns, 15) X(ns, 16) X(ns, 17) X(ns, 18) X(ns, 19) X(ns, 20) X(ns, 21) X(ns, 22) X(ns, 23)
#define SG_VEC_PART_DECL(ns, p) extern const VecPart kVecPart_##ns##_##p;
SG_VEC_PART_LIST(SG_VEC_PART_DECL, sse2)
SG_VEC_PART_LIST(SG_VEC_PART_DECL, avx2)
SG_VEC_PART_LIST(SG_VEC_PART_DECL, avx512)
#undef SG_VEC_PART_DECL

namespace {

SG_INLINE double at(const Plane& p, const Tri& t, double x, double y) {
    return p.a0 + p.ax * (x - t.ox) + p.ay * (y - t.oy);
}

// A 16.16 channel stepped across a span, held inside 0..255 at both ends (so everywhere).
struct Lerp {
    int32_t v, d;
    uint32_t get() const { return static_cast<uint32_t>(v) >> 16; }
    void step() { v += d; }
};

constexpr int64_t kLerpTop = 255 * 65536 + 65535;
// The step a channel takes across every span whose far end it does not carry out of range.
SG_INLINE int64_t lerpStep(const Channel& ch) {
    return std::clamp<int64_t>(ch.dx >> 16, -kLerpTop, kLerpTop);
}
// The channel at the span's first pixel; with step d, the step that holds its far end in range
// (d itself where it stays in).
SG_INLINE int64_t lerpStart(const Channel& ch, const Tri& t, int32_t x, int32_t y) {
    int64_t v = ch.c + ch.dx * (x - t.bx) + ch.dy * (y - t.by);
    return std::clamp<int64_t>(v >> 16, 0, kLerpTop);
}
// s is lerpStart()'s, inside the range: one unsigned test finds a far end out of it.
SG_INLINE int64_t lerpHeld(int64_t s, int64_t d, int32_t n) {
    int64_t e = s + d * (n - 1);
    if (n > 1 && static_cast<uint64_t>(e) > static_cast<uint64_t>(kLerpTop))
        d = (std::clamp<int64_t>(e, 0, kLerpTop) - s) / (n - 1);
    return d;
}

SG_INLINE Lerp lerpFor(const Channel& ch, const Tri& t, int32_t x, int32_t y, int32_t n) {
    int64_t s = lerpStart(ch, t, x, y);
    return {static_cast<int32_t>(s), static_cast<int32_t>(lerpHeld(s, lerpStep(ch), n))};
}

// ---- texture coordinates -----------------------------------------------------------------

struct TexAt {
    double u, v; // level-0 texels
    int32_t level;
};

// Nearest level: floor(log2(footprint) + 1/2), taken from the exponent of 2 x footprint^2.
inline int32_t levelOf(double footprint2, int32_t levels) {
    double r = footprint2 * 2.0;
    if (!(r >= 1.0)) return 0;
    uint64_t bits;
    std::memcpy(&bits, &r, sizeof bits);
    int32_t e = static_cast<int32_t>((bits >> 52) & 0x7FF) - 1023;
    return std::min(e >> 1, levels - 1);
}

template <bool MIP> inline TexAt texAt(const Tri& t, double x, double y) {
    double q = at(t.q, t, x, y);
    if (!(q > 1e-30)) q = 1e-30;
    double iq = 1.0 / q;
    double u = at(t.u, t, x, y) * iq;
    double v = at(t.v, t, x, y) * iq;
    int32_t level = 0;
    if constexpr (MIP) {
        double ux = (t.u.ax - u * t.q.ax) * iq, uy = (t.u.ay - u * t.q.ay) * iq;
        double vx = (t.v.ax - v * t.q.ax) * iq, vy = (t.v.ay - v * t.q.ay) * iq;
        level = levelOf(std::max(ux * ux + vx * vx, uy * uy + vy * vy), t.levelCount);
    }
    return {u, v, level};
}

constexpr double kTexLimit = 1073741824.0; // 2^30 texels

// Held inside +-2^30; NaN (only from absurd but finite vertices) becomes the lower limit.
inline double tame(double v) {
    if (v >= -kTexLimit && v <= kTexLimit) return v;
    return v > 0 ? kTexLimit : -kTexLimit;
}

inline int64_t fix16(double v) {
    return floorToInt(tame(v) * 65536.0 + 0.5);
}

// Start of a segment in 16.16 texels: reduced to one period when wrapping so that any distance
// from the origin keeps its fraction.
inline int64_t fixStart(double v, bool wrap, double period, double inverse) {
    v = tame(v);
    if (wrap) v -= static_cast<double>(floorToInt(v * inverse)) * period;
    return fix16(v);
}

SG_INLINE uint32_t address(int64_t i, bool wrap, uint32_t mask) {
    if (wrap) return static_cast<uint32_t>(i) & mask;
    return i < 0 ? 0 : (i > mask ? mask : static_cast<uint32_t>(i));
}

SG_INLINE uint32_t lerpTexel(uint32_t a, uint32_t b, uint32_t f) {
    uint32_t g = 256 - f;
    uint32_t rb = (((a & 0xFF00FF) * g + (b & 0xFF00FF) * f) >> 8) & 0xFF00FF;
    uint32_t ag = (((a >> 8) & 0xFF00FF) * g + ((b >> 8) & 0xFF00FF) * f) & 0xFF00FF00;
    return rb | ag;
}

// ---- packing ------------------------------------------------------------------------------

// Channel bits in place, indexed by an 8-bit value plus its dither offset (saturating).
struct PackTable {
    uint16_t r[272], g[272], b[272];
};

template <SgFormat F> constexpr PackTable makePack() {
    PackTable t{};
    for (uint32_t i = 0; i < 272; ++i) {
        uint32_t v = i > 255 ? 255 : i;
        t.r[i] = pack<F>(v, 0, 0);
        t.g[i] = pack<F>(0, v, 0);
        t.b[i] = pack<F>(0, 0, v);
    }
    return t;
}

template <SgFormat F> constexpr PackTable kPack = makePack<F>();

// What the pixel loop reads of the triangle, copied so that it can live in registers: the
// row's dither offsets by x & 3 (5-bit channels, green) and the combine constants.
struct Pixel {
    uint32_t c5[4], g6[4];
    bool colorKey;
    uint32_t forceTexAlpha, forceDiffuseAlpha;
    uint32_t coverage; // 255 but at a fringe's pixel

    template <SgFormat F> static Pixel of(const Tri& t, int32_t y) {
        Pixel px{{}, {}, t.colorKey, t.forceTexAlpha, t.forceDiffuseAlpha, 255};
        if (t.dither)
            for (int i = 0; i < 4; ++i) {
                uint32_t d = kDither[y & 3][i];
                px.c5[i] = d >> 1;
                px.g6[i] = F == SgFormat::Rgb565 ? d >> 2 : d >> 1;
            }
        return px;
    }
    template <SgFormat F>
    SG_INLINE uint16_t pack(uint32_t r, uint32_t g, uint32_t b, int32_t x) const {
        const PackTable& t = kPack<F>;
        uint32_t i = static_cast<uint32_t>(x) & 3;
        return t.r[r + c5[i]] | t.g[g + g6[i]] | t.b[b + c5[i]];
    }
};

// ---- shading ------------------------------------------------------------------------------

// The diffuse (and specular) colour across a span: stepped channels or the flat colours.
template <bool GOURAUD, bool ALPHA, bool SPEC> struct Shade {
    Lerp a, r, g, b, sr, sg, sb;

    Shade(const Tri& t, int32_t x, int32_t y, int32_t n) {
        if constexpr (GOURAUD) {
            if constexpr (ALPHA) a = lerpFor(t.chan[0], t, x, y, n);
            r = lerpFor(t.chan[1], t, x, y, n);
            g = lerpFor(t.chan[2], t, x, y, n);
            b = lerpFor(t.chan[3], t, x, y, n);
            if constexpr (SPEC) {
                sr = lerpFor(t.chan[4], t, x, y, n);
                sg = lerpFor(t.chan[5], t, x, y, n);
                sb = lerpFor(t.chan[6], t, x, y, n);
            }
        } else {
            auto flat = [](uint32_t v) { return Lerp{static_cast<int32_t>(v << 16), 0}; };
            a = flat(t.flatColor >> 24);
            r = flat((t.flatColor >> 16) & 255);
            g = flat((t.flatColor >> 8) & 255);
            b = flat(t.flatColor & 255);
            sr = flat((t.flatSpec >> 16) & 255);
            sg = flat((t.flatSpec >> 8) & 255);
            sb = flat(t.flatSpec & 255);
        }
    }
    SG_INLINE void step() {
        if constexpr (GOURAUD) {
            if constexpr (ALPHA) a.step();
            r.step();
            g.step();
            b.step();
            if constexpr (SPEC) {
                sr.step();
                sg.step();
                sb.step();
            }
        }
    }
};

// ---- sampling -----------------------------------------------------------------------------

// One texture level as the pixel loop samples it; coordinates in 16.16 texels of that level.
template <int TEX, bool WRAP> struct Sampler {
    const uint32_t* texels;
    int32_t shift;
    uint32_t maskU, maskV;
    bool wrapU, wrapV;

    SG_INLINE uint32_t column(int64_t i) const {
        if constexpr (WRAP)
            return static_cast<uint32_t>(i) & maskU;
        else
            return address(i, wrapU, maskU);
    }
    SG_INLINE const uint32_t* row(int64_t i) const {
        if constexpr (WRAP)
            return texels + ((static_cast<uint32_t>(i) & maskV) << shift);
        else
            return texels + (address(i, wrapV, maskV) << shift);
    }
    SG_INLINE uint32_t operator()(int64_t u, int64_t v) const {
        if constexpr (TEX == TexPoint) {
            return row(v >> 16)[column(u >> 16)];
        } else {
            int64_t su = u - 32768, sv = v - 32768;
            int64_t iu = su >> 16, iv = sv >> 16;
            uint32_t fu = static_cast<uint32_t>(su >> 8) & 255;
            uint32_t fv = static_cast<uint32_t>(sv >> 8) & 255;
            uint32_t x0 = column(iu), x1 = column(iu + 1);
            const uint32_t* r0 = row(iv);
            const uint32_t* r1 = row(iv + 1);
            return lerpTexel(lerpTexel(r0[x0], r0[x1], fu), lerpTexel(r1[x0], r1[x1], fu), fv);
        }
    }
};

constexpr double kInverse[kSegment + 1] = {
    0,       1,        1.0 / 2,  1.0 / 3,  1.0 / 4,  1.0 / 5,  1.0 / 6,  1.0 / 7, 1.0 / 8,
    1.0 / 9, 1.0 / 10, 1.0 / 11, 1.0 / 12, 1.0 / 13, 1.0 / 14, 1.0 / 15, 1.0 / 16};

// ---- constant colour ----------------------------------------------------------------------

// The pixel values of a constant colour on one row, by column & 3 (all four alike without
// dithering).
template <SgFormat F, bool SPEC>
SG_INLINE void fillValues(const Pixel& px, const Shade<false, false, SPEC>& c, uint16_t* v) {
    uint32_t r = c.r.get(), g = c.g.get(), b = c.b.get();
    if constexpr (SPEC) {
        r = sat255(r + c.sr.get());
        g = sat255(g + c.sg.get());
        b = sat255(b + c.sb.get());
    }
    for (int32_t i = 0; i < 4; ++i) v[i] = px.pack<F>(r, g, b, i);
}

// A row's four values by column & 3, repeated: the eight pixels from any column c are the
// eight from c & 3 on.
struct FillRun {
    uint16_t v[16];
    FillRun() = default;
    SG_INLINE explicit FillRun(const uint16_t* four) {
        for (int32_t i = 0; i < 16; ++i) v[i] = four[i & 3];
    }
    SG_INLINE const uint16_t* from(int32_t column) const { return v + (column & 3); }
};

// A fill of n pixels from column x: whole stores of eight, the last of them (or the pair of
// four or two for shorter rows) overlapping the one before, so no pixel is stored alone.
SG_INLINE void fillRow(uint16_t* p, int32_t x, int32_t n, const FillRun& run) {
    const uint16_t* v = run.from(x);
    if (n >= 8) {
        for (int32_t k = 0; k + 8 < n; k += 8) std::memcpy(p + k, v, 16);
        std::memcpy(p + n - 8, run.from(x + n - 8), 16);
    } else if (n >= 4) {
        std::memcpy(p, v, 8);
        std::memcpy(p + n - 4, run.from(x + n - 4), 8);
    } else if (n >= 2) {
        std::memcpy(p, v, 4);
        std::memcpy(p + n - 2, run.from(x + n - 2), 4);
    } else if (n == 1) {
        *p = *v;
    }
}

// Rows of a constant colour: its values worked out once for each row of the dither.
template <SgFormat F, bool SPEC> void fillRows(const Tri& t, const SpanRow* rows, int count) {
    const Shade<false, false, SPEC> c(t, 0, 0, 1);
    uint16_t v[4];
    FillRun run[4];
    bool made[4] = {};
    for (int r = 0; r < count; ++r) {
        const SpanRow& row = rows[r];
        const int d = t.dither ? row.y & 3 : 0;
        if (!made[d]) {
            fillValues<F, SPEC>(Pixel::of<F>(t, row.y), c, v);
            run[d] = FillRun(v);
            made[d] = true;
        }
        fillRow(reinterpret_cast<uint16_t*>(t.base + static_cast<ptrdiff_t>(row.y) * t.stride) +
                    row.x,
                row.x, row.n, run[d]);
    }
}

// ---- the span -----------------------------------------------------------------------------

template <SgFormat F, int TEX, bool GOURAUD, bool MOD, bool SPEC, bool BLEND, bool WRAP>
struct Span {
    using Colours = Shade<GOURAUD, BLEND, SPEC>; // alpha only matters when blending

    // Combines, blends and stores one pixel.
    SG_INLINE static void put(const Pixel& px, uint16_t* p, int32_t x, const Colours& c,
                              uint32_t texel) {
        uint32_t r, g, b, a = c.a.get();
        if constexpr (TEX != TexNone) {
            uint32_t ta = texel >> 24;
            if (px.colorKey && ta < 128) return;
            r = (texel >> 16) & 255;
            g = (texel >> 8) & 255;
            b = texel & 255;
            if constexpr (MOD) {
                r = mul255(r, c.r.get());
                g = mul255(g, c.g.get());
                b = mul255(b, c.b.get());
            }
            if constexpr (BLEND)
                a = mul255(std::max(ta, px.forceTexAlpha), std::max(a, px.forceDiffuseAlpha));
        } else {
            r = c.r.get();
            g = c.g.get();
            b = c.b.get();
        }
        if constexpr (SPEC) {
            r = sat255(r + c.sr.get());
            g = sat255(g + c.sg.get());
            b = sat255(b + c.sb.get());
        }
        if constexpr (BLEND) {
            a = mul255(a, px.coverage);
            if (a == 0) return;
            if (a < 255) blendOver<F>(*p, r, g, b, a);
        }
        *p = px.pack<F>(r, g, b, x);
    }

    static void draw(const Tri& t, int32_t x, int32_t y, int32_t n) {
        uint16_t* p =
            reinterpret_cast<uint16_t*>(t.base + static_cast<ptrdiff_t>(y) * t.stride) + x;
        const Pixel px = Pixel::of<F>(t, y);
        Colours c(t, x, y, n);

        if constexpr (TEX == TexNone && !GOURAUD && !BLEND) {
            uint16_t v[4];
            fillValues<F, SPEC>(px, c, v);
            fillRow(p, x, n, FillRun(v));
        } else if constexpr (TEX == TexNone) {
            for (int32_t k = 0; k < n; ++k) {
                put(px, p + k, x + k, c, 0);
                c.step();
            }
        } else {
            const double yc = y + 0.5;
            TexAt cur = t.mipmap ? texAt<true>(t, x + 0.5, yc) : texAt<false>(t, x + 0.5, yc);
            for (int32_t done = 0; done < n;) {
                int32_t len = std::min(kSegment, n - done);
                int32_t steps = done + len == n ? len - 1 : len; // the far end stays in the span
                double xe = x + done + steps + 0.5;
                TexAt end = t.mipmap ? texAt<true>(t, xe, yc) : texAt<false>(t, xe, yc);
                const int32_t level = cur.level;
                const Level& lv = t.level[level];
                const Sampler<TEX, WRAP> sample{lv.texels, lv.shift, lv.maskU,
                                                lv.maskV,  t.wrapU,  t.wrapV};
                int64_t u = fixStart(cur.u, t.wrapU, t.texWidth, t.invTexWidth) >> level;
                int64_t v = fixStart(cur.v, t.wrapV, t.texHeight, t.invTexHeight) >> level;
                const int64_t du = fix16((end.u - cur.u) * kInverse[steps]) >> level;
                const int64_t dv = fix16((end.v - cur.v) * kInverse[steps]) >> level;
                for (int32_t k = done; k < done + len; ++k) {
                    put(px, p + k, x + k, c, sample(u, v));
                    c.step();
                    u += du;
                    v += dv;
                }
                done += len;
                cur = end;
            }
        }
    }

    // Each pixel as draw(t, x, y, 1) draws it with the triangle's coverage the pixel's: its
    // texel sampled once, at the pixel's centre, without the span's set-up around it.
    static void fringe(const Tri& t, const FringePixel* f, int count) {
        static_assert(BLEND);
        if constexpr (TEX == TexNone && !GOURAUD)
            flatFringe(t, f, count);
        else if constexpr (TEX != TexNone)
            t.mipmap ? fringeLoop<true>(t, f, count) : fringeLoop<false>(t, f, count);
        else
            fringeLoop<false>(t, f, count);
    }

    // A constant colour: put() with its colour worked out once and the dither's offsets by
    // pixel, eight pixels at a time where no two of them are one.
    static void flatFringe(const Tri& t, const FringePixel* f, int count) {
        const Colours c(t, 0, 0, 1);
        uint32_t r = c.r.get(), g = c.g.get(), b = c.b.get();
        if constexpr (SPEC) {
            r = sat255(r + c.sr.get());
            g = sat255(g + c.sg.get());
            b = sat255(b + c.sb.get());
        }
        const uint32_t alpha = c.a.get();
        uint8_t c5[16] = {}, g6[16] = {}; // by (y & 3) * 4 + (x & 3)
        if (t.dither)
            for (int32_t i = 0; i < 16; ++i) {
                const uint32_t d = kDither[i >> 2][i & 3];
                c5[i] = static_cast<uint8_t>(d >> 1);
                g6[i] = static_cast<uint8_t>(F == SgFormat::Rgb565 ? d >> 2 : d >> 1);
            }
        uint8_t* const base = t.base;
        const ptrdiff_t stride = t.stride;
        auto at = [&](const FringePixel& q) SG_LAMBDA_INLINE {
            return reinterpret_cast<uint16_t*>(base + static_cast<ptrdiff_t>(q.y) * stride) + q.x;
        };
        auto one = [&](const FringePixel& q) SG_LAMBDA_INLINE {
            const uint32_t a = mul255(alpha, q.coverage);
            if (a == 0) return;
            uint16_t* p = at(q);
            uint32_t pr = r, pg = g, pb = b;
            if (a < 255) blendOver<F>(*p, pr, pg, pb, a);
            const uint32_t d = static_cast<uint32_t>((q.y & 3) << 2 | (q.x & 3));
            const PackTable& pt = kPack<F>;
            *p = pt.r[pr + c5[d]] | pt.g[pg + g6[d]] | pt.b[pb + c5[d]];
        };
        int i = 0;
#if defined(__SSE2__)
        // The same sums in 16-bit lanes: every product and sum stays below 2^16, a blend by 255
        // gives the colour itself, and a pixel whose alpha is 0 is not stored.
        const __m128i k128 = _mm_set1_epi16(128), k257 = _mm_set1_epi16(257),
                      k255 = _mm_set1_epi16(255), k31 = _mm_set1_epi16(31),
                      k63 = _mm_set1_epi16(63);
        const __m128i va = _mm_set1_epi16(static_cast<int16_t>(alpha)),
                      vr = _mm_set1_epi16(static_cast<int16_t>(r)),
                      vg = _mm_set1_epi16(static_cast<int16_t>(g)),
                      vb = _mm_set1_epi16(static_cast<int16_t>(b));
        auto div255v = [&](__m128i v) SG_LAMBDA_INLINE {
            return _mm_mulhi_epu16(_mm_add_epi16(v, k128), k257);
        };
        auto expand5 = [&](__m128i v) SG_LAMBDA_INLINE {
            return _mm_or_si128(_mm_slli_epi16(v, 3), _mm_srli_epi16(v, 2));
        };
        for (; i + 8 <= count; i += 8) {
            const FringePixel* q = f + i;
            // Two of the eight at one pixel (where two edges' fringes meet) are drawn in turn.
            const __m128i k0 = _mm_setr_epi32(q[0].y << 16 | q[0].x, q[1].y << 16 | q[1].x,
                                              q[2].y << 16 | q[2].x, q[3].y << 16 | q[3].x);
            const __m128i k1 = _mm_setr_epi32(q[4].y << 16 | q[4].x, q[5].y << 16 | q[5].x,
                                              q[6].y << 16 | q[6].x, q[7].y << 16 | q[7].x);
            __m128i same = _mm_or_si128(_mm_cmpeq_epi32(k0, _mm_shuffle_epi32(k0, 0x39)),
                                        _mm_cmpeq_epi32(k0, _mm_shuffle_epi32(k0, 0x4E)));
            same = _mm_or_si128(same, _mm_cmpeq_epi32(k1, _mm_shuffle_epi32(k1, 0x39)));
            same = _mm_or_si128(same, _mm_cmpeq_epi32(k1, _mm_shuffle_epi32(k1, 0x4E)));
            same = _mm_or_si128(same, _mm_cmpeq_epi32(k0, k1));
            same = _mm_or_si128(same, _mm_cmpeq_epi32(k0, _mm_shuffle_epi32(k1, 0x39)));
            same = _mm_or_si128(same, _mm_cmpeq_epi32(k0, _mm_shuffle_epi32(k1, 0x4E)));
            same = _mm_or_si128(same, _mm_cmpeq_epi32(k0, _mm_shuffle_epi32(k1, 0x93)));
            if (_mm_movemask_epi8(same)) {
                for (int k = 0; k < 8; ++k) one(q[k]);
                continue;
            }
            uint16_t* p[8];
            uint16_t dst[8], cov[8], o5[8], o6[8];
            for (int k = 0; k < 8; ++k) {
                p[k] = at(q[k]);
                dst[k] = *p[k];
                cov[k] = static_cast<uint16_t>(q[k].coverage);
                const uint32_t d = static_cast<uint32_t>((q[k].y & 3) << 2 | (q[k].x & 3));
                o5[k] = c5[d];
                o6[k] = g6[d];
            }
            const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
            const __m128i a = div255v(
                _mm_mullo_epi16(va, _mm_loadu_si128(reinterpret_cast<const __m128i*>(cov))));
            const __m128i ia = _mm_sub_epi16(k255, a);
            __m128i dr, dg, db;
            if constexpr (F == SgFormat::Rgb565) {
                dr = expand5(_mm_srli_epi16(vd, 11));
                const __m128i g6v = _mm_and_si128(_mm_srli_epi16(vd, 5), k63);
                dg = _mm_or_si128(_mm_slli_epi16(g6v, 2), _mm_srli_epi16(g6v, 4));
            } else {
                dr = expand5(_mm_and_si128(_mm_srli_epi16(vd, 10), k31));
                dg = expand5(_mm_and_si128(_mm_srli_epi16(vd, 5), k31));
            }
            db = expand5(_mm_and_si128(vd, k31));
            auto blend = [&](__m128i s, __m128i d) SG_LAMBDA_INLINE {
                return div255v(_mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, ia)));
            };
            const __m128i v5 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o5));
            const __m128i v6 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o6));
            const __m128i pr = _mm_min_epi16(_mm_add_epi16(blend(vr, dr), v5), k255);
            const __m128i pg = _mm_min_epi16(_mm_add_epi16(blend(vg, dg), v6), k255);
            const __m128i pb = _mm_min_epi16(_mm_add_epi16(blend(vb, db), v5), k255);
            __m128i out;
            if constexpr (F == SgFormat::Rgb565)
                out = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_srli_epi16(pr, 3), 11),
                                                _mm_slli_epi16(_mm_srli_epi16(pg, 2), 5)),
                                   _mm_srli_epi16(pb, 3));
            else
                out = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_srli_epi16(pr, 3), 10),
                                                _mm_slli_epi16(_mm_srli_epi16(pg, 3), 5)),
                                   _mm_srli_epi16(pb, 3));
            uint16_t v[8];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(v), out);
            const int drawn = ~_mm_movemask_epi8(_mm_cmpeq_epi16(a, _mm_setzero_si128()));
            for (int k = 0; k < 8; ++k)
                if (drawn >> (2 * k) & 1) *p[k] = v[k];
        }
#endif
        for (; i < count; ++i) one(f[i]);
    }

    // The sampler's bilinear texel, its channels weighed in 16-bit lanes: each sum is below
    // 2^16, and shifted down as the packed channels are.
    SG_INLINE static uint32_t bilinear(const Sampler<TEX, WRAP>& s, int64_t u, int64_t v) {
#if defined(__SSE2__)
        const int64_t su = u - 32768, sv = v - 32768;
        const int64_t iu = su >> 16, iv = sv >> 16;
        const int16_t fu = static_cast<int16_t>((su >> 8) & 255),
                      fv = static_cast<int16_t>((sv >> 8) & 255);
        const uint32_t x0 = s.column(iu), x1 = s.column(iu + 1);
        const uint32_t* r0 = s.row(iv);
        const uint32_t* r1 = s.row(iv + 1);
        const __m128i zero = _mm_setzero_si128();
        const __m128i texels =
            _mm_setr_epi32(static_cast<int32_t>(r0[x0]), static_cast<int32_t>(r0[x1]),
                           static_cast<int32_t>(r1[x0]), static_cast<int32_t>(r1[x1]));
        const __m128i lo = _mm_unpacklo_epi8(texels, zero), hi = _mm_unpackhi_epi8(texels, zero);
        const __m128i left = _mm_unpacklo_epi64(lo, hi), right = _mm_unpackhi_epi64(lo, hi);
        const __m128i across = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(left, _mm_set1_epi16(static_cast<int16_t>(256 - fu))),
                          _mm_mullo_epi16(right, _mm_set1_epi16(fu))),
            8);
        const __m128i down = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(across, _mm_set1_epi16(static_cast<int16_t>(256 - fv))),
                          _mm_mullo_epi16(_mm_unpackhi_epi64(across, across), _mm_set1_epi16(fv))),
            8);
        return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(down, down)));
#else
        return s(u, v);
#endif
    }

    template <bool MIP> static void fringeLoop(const Tri& t, const FringePixel* f, int count) {
        // The dither's four rows; a constant colour worked out once.
        Pixel px[4];
        for (int32_t d = 0; d < 4; ++d) px[d] = Pixel::of<F>(t, d);
        const Colours flat(t, 0, 0, 1);
        for (int i = 0; i < count; ++i) {
            const int32_t x = f[i].x, y = f[i].y;
            Pixel& row = px[y & 3];
            row.coverage = f[i].coverage;
            uint16_t* p =
                reinterpret_cast<uint16_t*>(t.base + static_cast<ptrdiff_t>(y) * t.stride) + x;
            const Colours c = GOURAUD ? Colours(t, x, y, 1) : flat;
            uint32_t texel = 0;
            if constexpr (TEX != TexNone) {
                const TexAt at = texAt<MIP>(t, x + 0.5, y + 0.5);
                const Level& lv = t.level[at.level];
                const Sampler<TEX, WRAP> sample{lv.texels, lv.shift, lv.maskU,
                                                lv.maskV,  t.wrapU,  t.wrapV};
                const int64_t u = fixStart(at.u, t.wrapU, t.texWidth, t.invTexWidth) >> at.level,
                              v = fixStart(at.v, t.wrapV, t.texHeight, t.invTexHeight) >> at.level;
                texel = TEX == TexBilinear ? bilinear(sample, u, v) : sample(u, v);
            }
            put(row, p, x, c, texel);
        }
    }
};

template <SgFormat F, size_t I> constexpr SpanFn spanAt() {
    constexpr int tex = static_cast<int>(I / 32);
    constexpr bool gouraud = (I >> 4) & 1, modulate = (I >> 3) & 1, spec = (I >> 2) & 1,
                   blend = (I >> 1) & 1, wrap = I & 1;
    // Untextured spans ignore the texture bits; the selection never asks for those.
    if constexpr (tex == TexNone && (modulate || wrap))
        return nullptr;
    else
        return &Span<F, tex, gouraud, modulate, spec, blend, wrap>::draw;
}

template <SgFormat F, size_t... I>
constexpr std::array<SpanFn, kSpanModes> spanTable(std::index_sequence<I...>) {
    return {spanAt<F, I>()...};
}

template <SgFormat F, size_t I> constexpr FringeFn fringeAt() {
    constexpr int tex = static_cast<int>(I / 32);
    constexpr bool gouraud = (I >> 4) & 1, modulate = (I >> 3) & 1, spec = (I >> 2) & 1,
                   blend = (I >> 1) & 1, wrap = I & 1;
    if constexpr (!blend || (tex == TexNone && (modulate || wrap)))
        return nullptr;
    else
        return &Span<F, tex, gouraud, modulate, spec, blend, wrap>::fringe;
}

template <SgFormat F, size_t... I>
constexpr std::array<FringeFn, kSpanModes> fringeTable(std::index_sequence<I...>) {
    return {fringeAt<F, I>()...};
}

} // namespace

template <SgFormat F> constexpr std::array<FringeFn, kSpanModes> makeFringeTable() {
    return fringeTable<F>(std::make_index_sequence<kSpanModes>());
}

template <SgFormat F> constexpr std::array<SpanFn, kSpanModes> makeSpanTable() {
    return spanTable<F>(std::make_index_sequence<kSpanModes>());
}

} // namespace sg
