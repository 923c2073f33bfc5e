// The span loops: one instantiation per target layout, texture filter, shading, texture
// combine, specular and blending, chosen once per call.
#include "platform/softgpu/softgpu_local.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace sg {

const uint8_t kDither[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

namespace {

const uint8_t kNoDither[4] = {0, 0, 0, 0};

inline double at(const Plane& p, const Tri& t, double x, double y) {
    return p.a0 + p.ax * (x - t.ox) + p.ay * (y - t.oy);
}

// A 16.16 channel stepped across a span, held inside 0..255 at both ends (so everywhere).
struct Lerp {
    int32_t v, d;
    uint32_t get() const { return static_cast<uint32_t>(v) >> 16; }
    void step() { v += d; }
};

Lerp lerpFor(const Plane& p, const Tri& t, int32_t x, int32_t y, int32_t n) {
    constexpr double kTop = 255.0 * 65536.0 + 65535.0;
    double start = at(p, t, x + 0.5, y + 0.5) * 65536.0 + 0.5;
    double step = p.ax * 65536.0 + 0.5;
    int64_t s = static_cast<int64_t>(std::floor(std::clamp(start, 0.0, kTop)));
    int64_t d = static_cast<int64_t>(std::floor(std::clamp(step, -kTop, kTop)));
    if (n > 1) {
        int64_t e = s + d * (n - 1);
        int64_t ce = std::clamp<int64_t>(e, 0, static_cast<int64_t>(kTop));
        if (ce != e) d = (ce - s) / (n - 1);
    }
    return {static_cast<int32_t>(s), static_cast<int32_t>(d)};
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

inline int64_t fix16(double v) {
    v = std::clamp(v, -kTexLimit, kTexLimit);
    return static_cast<int64_t>(std::floor(v * 65536.0 + 0.5));
}

// Start of a segment in 16.16 texels: reduced to one period when wrapping so that any distance
// from the origin keeps its fraction.
inline int64_t fixStart(double v, bool wrap, double period) {
    if (wrap) v -= std::floor(v / period) * period;
    return fix16(v);
}

inline uint32_t address(int64_t i, bool wrap, uint32_t mask) {
    if (wrap) return static_cast<uint32_t>(i) & mask;
    return i < 0 ? 0 : (i > mask ? mask : static_cast<uint32_t>(i));
}

inline uint32_t lerpTexel(uint32_t a, uint32_t b, uint32_t f) {
    uint32_t g = 256 - f;
    uint32_t rb = (((a & 0xFF00FF) * g + (b & 0xFF00FF) * f) >> 8) & 0xFF00FF;
    uint32_t ag = (((a >> 8) & 0xFF00FF) * g + ((b >> 8) & 0xFF00FF) * f) & 0xFF00FF00;
    return rb | ag;
}

template <int TEX>
inline uint32_t sample(const Tri& t, const Level& lv, int32_t level, int64_t u, int64_t v) {
    if constexpr (TEX == TexPoint) {
        uint32_t x = address(u >> (16 + level), t.wrapU, lv.maskU);
        uint32_t y = address(v >> (16 + level), t.wrapV, lv.maskV);
        return lv.texels[(y << lv.shift) + x];
    } else {
        int64_t su = (u >> level) - 32768, sv = (v >> level) - 32768;
        int64_t iu = su >> 16, iv = sv >> 16;
        uint32_t fu = static_cast<uint32_t>(su >> 8) & 255,
                 fv = static_cast<uint32_t>(sv >> 8) & 255;
        uint32_t x0 = address(iu, t.wrapU, lv.maskU), x1 = address(iu + 1, t.wrapU, lv.maskU);
        uint32_t y0 = address(iv, t.wrapV, lv.maskV) << lv.shift;
        uint32_t y1 = address(iv + 1, t.wrapV, lv.maskV) << lv.shift;
        uint32_t top = lerpTexel(lv.texels[y0 + x0], lv.texels[y0 + x1], fu);
        uint32_t bottom = lerpTexel(lv.texels[y1 + x0], lv.texels[y1 + x1], fu);
        return lerpTexel(top, bottom, fv);
    }
}

// ---- the span ----------------------------------------------------------------------------

struct Colour {
    uint32_t a, r, g, b;
};

template <SgFormat F, int TEX, bool GOURAUD, bool MOD, bool SPEC, bool BLEND> struct Span {
    // Combines, blends and stores one pixel.
    static inline void put(const Tri& t, uint16_t* p, uint32_t bias, Colour d, uint32_t texel,
                           uint32_t sr, uint32_t sg, uint32_t sb) {
        uint32_t r, g, b, a;
        if constexpr (TEX != TexNone) {
            uint32_t ta = texel >> 24;
            if (t.colorKey && ta < 128) return;
            r = (texel >> 16) & 255;
            g = (texel >> 8) & 255;
            b = texel & 255;
            if constexpr (MOD) {
                r = mul255(r, d.r);
                g = mul255(g, d.g);
                b = mul255(b, d.b);
            }
            a = mul255(std::max(ta, t.forceTexAlpha), std::max(d.a, t.forceDiffuseAlpha));
        } else {
            r = d.r;
            g = d.g;
            b = d.b;
            a = d.a;
        }
        if constexpr (SPEC) {
            r = sat255(r + sr);
            g = sat255(g + sg);
            b = sat255(b + sb);
        }
        if constexpr (BLEND) {
            a = mul255(a, t.coverage);
            if (a == 0) return;
            if (a < 255) {
                *p = blendPixel<F>(*p, r, g, b, a, bias);
                return;
            }
        }
        *p = pack<F>(r, g, b, bias);
    }

    static void draw(const Tri& t, int32_t x, int32_t y, int32_t n) {
        uint16_t* p =
            reinterpret_cast<uint16_t*>(t.base + static_cast<ptrdiff_t>(y) * t.stride) + x;
        const uint8_t* dither = t.dither ? kDither[y & 3] : kNoDither;

        Colour flat{t.flatColor >> 24, (t.flatColor >> 16) & 255, (t.flatColor >> 8) & 255,
                    t.flatColor & 255};
        uint32_t fsr = (t.flatSpec >> 16) & 255, fsg = (t.flatSpec >> 8) & 255,
                 fsb = t.flatSpec & 255;

        if constexpr (TEX == TexNone && !GOURAUD && !BLEND) {
            // Constant colour: a fill of one pixel value (four with dithering).
            uint32_t r = flat.r, g = flat.g, b = flat.b;
            if constexpr (SPEC) {
                r = sat255(r + fsr);
                g = sat255(g + fsg);
                b = sat255(b + fsb);
            }
            if (!t.dither) {
                std::fill_n(p, n, pack<F>(r, g, b, 0));
                return;
            }
            uint16_t v[4];
            for (int i = 0; i < 4; ++i) v[(x + i) & 3] = pack<F>(r, g, b, dither[(x + i) & 3]);
            for (int32_t k = 0; k < n; ++k) p[k] = v[(x + k) & 3];
            return;
        } else {
            Lerp c[4], s[3];
            if constexpr (GOURAUD) {
                for (int i = 0; i < 4; ++i) c[i] = lerpFor(t.color[i], t, x, y, n);
                if constexpr (SPEC)
                    for (int i = 0; i < 3; ++i) s[i] = lerpFor(t.spec[i], t, x, y, n);
            }
            auto diffuse = [&]() -> Colour {
                if constexpr (GOURAUD)
                    return {c[0].get(), c[1].get(), c[2].get(), c[3].get()};
                else
                    return flat;
            };
            auto next = [&]() {
                if constexpr (GOURAUD) {
                    for (auto& l : c) l.step();
                    if constexpr (SPEC)
                        for (auto& l : s) l.step();
                }
            };
            auto specR = [&]() {
                if constexpr (GOURAUD && SPEC)
                    return s[0].get();
                else
                    return fsr;
            };
            auto specG = [&]() {
                if constexpr (GOURAUD && SPEC)
                    return s[1].get();
                else
                    return fsg;
            };
            auto specB = [&]() {
                if constexpr (GOURAUD && SPEC)
                    return s[2].get();
                else
                    return fsb;
            };

            if constexpr (TEX == TexNone) {
                for (int32_t k = 0; k < n; ++k) {
                    put(t, p + k, dither[(x + k) & 3], diffuse(), 0, specR(), specG(), specB());
                    next();
                }
            } else {
                const double yc = y + 0.5;
                TexAt cur = t.mipmap ? texAt<true>(t, x + 0.5, yc) : texAt<false>(t, x + 0.5, yc);
                for (int32_t done = 0; done < n;) {
                    int32_t len = std::min(kSegment, n - done);
                    bool last = done + len == n;
                    int32_t steps = last ? len - 1 : len; // the far end stays inside the span
                    double xe = x + done + steps + 0.5;
                    TexAt end = t.mipmap ? texAt<true>(t, xe, yc) : texAt<false>(t, xe, yc);
                    int64_t u = fixStart(cur.u, t.wrapU, t.texWidth);
                    int64_t v = fixStart(cur.v, t.wrapV, t.texHeight);
                    int64_t du = steps ? fix16(end.u - cur.u) / steps : 0;
                    int64_t dv = steps ? fix16(end.v - cur.v) / steps : 0;
                    const Level& lv = t.level[cur.level];
                    for (int32_t k = done; k < done + len; ++k) {
                        uint32_t texel = sample<TEX>(t, lv, cur.level, u, v);
                        put(t, p + k, dither[(x + k) & 3], diffuse(), texel, specR(), specG(),
                            specB());
                        next();
                        u += du;
                        v += dv;
                    }
                    done += len;
                    cur = end;
                }
            }
        }
    }
};

constexpr size_t kSpans = 2 * 3 * 16;

template <size_t I> constexpr SpanFn spanAt() {
    constexpr SgFormat f = I / 48 ? SgFormat::Rgb555 : SgFormat::Rgb565;
    constexpr int tex = (I / 16) % 3;
    constexpr bool gouraud = (I >> 3) & 1, modulate = (I >> 2) & 1, spec = (I >> 1) & 1,
                   blend = I & 1;
    if constexpr (tex == TexNone && modulate)
        return nullptr;
    else
        return &Span<f, tex, gouraud, modulate, spec, blend>::draw;
}

template <size_t... I> constexpr std::array<SpanFn, kSpans> spanTable(std::index_sequence<I...>) {
    return {spanAt<I>()...};
}

constexpr std::array<SpanFn, kSpans> kSpanTable = spanTable(std::make_index_sequence<kSpans>());

} // namespace

SpanFn selectSpan(SgFormat format, TexMode tex, bool gouraud, bool modulate, bool specular,
                  bool blend) {
    if (tex == TexNone) modulate = false;
    size_t i = (format == SgFormat::Rgb555 ? 48 : 0) + static_cast<size_t>(tex) * 16 +
               (gouraud ? 8 : 0) + (modulate ? 4 : 0) + (specular ? 2 : 0) + (blend ? 1 : 0);
    return kSpanTable[i];
}

} // namespace sg
