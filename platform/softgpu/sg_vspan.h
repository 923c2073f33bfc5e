// The vector span loops: kLanes pixels a step (eight, or sixteen with AVX-512), every channel
// of two pixels' worth in the 16-bit halves of 32-bit lanes (red with blue, alpha with green),
// the same integer arithmetic as the plain loops of sg_span.h, so the pixels are the same bit
// for bit. Included by the table's part
// sources (sg_vspan_part.cpp.in), each inside its instruction set's own namespace.
//
// What a state fixes for a whole call (dithering, the colour key, blending, specular, the
// combine) is a template argument; what is fixed per span (the target layout, flat or Gouraud,
// the alpha source, the addressing of a clamped axis) is set up once per span; nothing is tested
// per pixel.
#pragma once

#include "platform/softgpu/sg_span.h"
#include "platform/softgpu/sg_vec.h"

namespace sg {
namespace SG_VEC_NS {
namespace {

constexpr uint32_t kLow8x2 = 0x00FF00FF;

// round(t / 255) per 16-bit half, t in 0..65025.
SG_V V div255v(V t) {
    return mulhi16(add16(t, vset16(128)), vset16(257));
}
SG_V V mul255v(V a, V b) {
    return div255v(mul16(a, b));
}
// The value of each lane's low half copied into its high half.
SG_V V both(V lowHalf) {
    return vor(lowHalf, sll32(lowHalf, 16));
}

// Pixel layout and dither constants of one span.
struct Out {
    // Shift counts in vector registers, so that no step moves them there from memory.
    __m128i rbUp, gDown; // unpacking: red's bits up beside blue's; green's repeated bits down
    uint32_t gMask, gRepeat;
    __m128i gShift;    // packing: green from its 8 bits to its place, less the dropped bits
    V rbPlace, gField; // packing: red's place above blue; green's bits
    V ditherRB, ditherG;

    // The target's layout, without dithering.
    SG_V explicit Out(const Tri& t) {
        const bool is565 = t.format == SgFormat::Rgb565;
        const int rPos = is565 ? 11 : 10, gUp = is565 ? 2 : 3, down = is565 ? 4 : 2;
        rbUp = _mm_cvtsi32_si128(16 - rPos);
        gDown = _mm_cvtsi32_si128(down);
        gMask = is565 ? 63 : 31;
        gRepeat = (1u << (gUp + down)) + 1;
        gShift = _mm_cvtsi32_si128(is565 ? 3 : 2);
        rbPlace = vset((is565 ? 1u << 11 : 1u << 10) << 16 | 1u);
        gField = vset(is565 ? 0x7E0 : 0x3E0);
        ditherRB = ditherG = vzero();
    }
    SG_V Out(const Tri& t, int32_t x, int32_t y, bool dither) : Out(t) {
        if (dither) ditherFrom(x, y);
    }
    // The dither offsets of a step's pixels from (x, y) on.
    SG_V void ditherFrom(int32_t x, int32_t y) {
        const bool is565 = gMask == 63;
        alignas(64) uint32_t rb[kLanes], g[kLanes];
        for (int k = 0; k < kLanes; ++k) {
            uint32_t d = kDither[y & 3][(x + k) & 3];
            rb[k] = (d >> 1) * 0x10001u;
            g[k] = is565 ? d >> 2 : d >> 1;
        }
        ditherRB = vload(rb);
        ditherG = vload(g);
    }

    // The pixels of 8-bit channels (red and blue; green in the low half of g), one a lane.
    template <bool DITHER> SG_V V pack(V rb, V g) const {
        if constexpr (DITHER) {
            rb = min16(add16(rb, ditherRB), vset16(255));
            g = min16(add16(vand(g, vset(0xFF)), ditherG), vset16(255));
        }
        // Red's five bits times its place plus blue's: one multiply-add of the halves (each of
        // them 0..255, so a shift of the halves leaves just the five bits).
        V px = maddHalves(srl16(rb, 3), rbPlace);
        return vor(px, vand(sll32(g, gShift), gField));
    }

    // Destination pixels as 8-bit channels: red and blue, and green. A channel's bits repeated
    // below themselves (c << 3 | c >> 2 for five bits) is c x 33 >> 2 (x 65 >> 4 for six).
    SG_V void unpack(V d, V& rb, V& g) const {
        rb = vand(vor(sll32(d, rbUp), d), vset(0x001F001F));
        rb = srl16(mul16(rb, vset16(33)), 2);
        g = vand(srl32(d, 5), vset(gMask));
        g = srl32(mul16(g, vset(gRepeat)), gDown);
    }
};

// Up to four pixels as one 64-bit word, and back.
inline uint64_t loadUpTo4(const uint16_t* p, int n) {
    uint64_t v = 0;
    switch (n) {
    case 1: std::memcpy(&v, p, 2); break;
    case 2: std::memcpy(&v, p, 4); break;
    case 3: std::memcpy(&v, p, 6); break;
    case 4: std::memcpy(&v, p, 8); break;
    default: break;
    }
    return v;
}
inline void storeUpTo4(uint16_t* p, int n, uint64_t v) {
    switch (n) {
    case 1: std::memcpy(p, &v, 2); break;
    case 2: std::memcpy(p, &v, 4); break;
    case 3: std::memcpy(p, &v, 6); break;
    case 4: std::memcpy(p, &v, 8); break;
    default: break;
    }
}

// A span's pixels, read and written in steps of eight (m of them at the end of the span). The
// short steps go through general registers, not memory, which would stall the vector load; with
// AVX2 a short read is a masked read of pairs of pixels and the last pixel on its own, whatever
// m is (no branch on it), and a short write two overlapping writes of four pixels (of two below
// four), the first ones and the last ones: two branches, where writing each half of the step
// by its own count took two jumps on m that were hard to predict (a masked write measured slower
// than either).
#if SG_VEC_AVX2 && !SG_VEC_AVX512
// Row m: the 32-bit lanes holding two of the first m pixels; the 16-bit lane of pixel m - 1.
alignas(16) constexpr int32_t kPairLanes[8][4] = {{0, 0, 0, 0},    {0, 0, 0, 0},   {-1, 0, 0, 0},
                                                  {-1, 0, 0, 0},   {-1, -1, 0, 0}, {-1, -1, 0, 0},
                                                  {-1, -1, -1, 0}, {-1, -1, -1, 0}};
alignas(16) constexpr int16_t kLastLane[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},  {-1, 0, 0, 0, 0, 0, 0, 0}, {0, -1, 0, 0, 0, 0, 0, 0},
    {0, 0, -1, 0, 0, 0, 0, 0}, {0, 0, 0, -1, 0, 0, 0, 0}, {0, 0, 0, 0, -1, 0, 0, 0},
    {0, 0, 0, 0, 0, -1, 0, 0}, {0, 0, 0, 0, 0, 0, -1, 0}};
// Row m: the bytes of the last four of m pixels, low in the register (of the last two where m
// is 2 or 3).
template <int M> constexpr std::array<int8_t, 16> tailBytes() {
    std::array<int8_t, 16> b{};
    const int first = M >= 4 ? M - 4 : M >= 2 ? M - 2 : 0;
    for (int i = 0; i < 16; ++i) b[i] = static_cast<int8_t>(i < 8 ? 2 * first + i : -1);
    return b;
}
alignas(16) constexpr std::array<int8_t, 16> kTail[8] = {
    tailBytes<0>(), tailBytes<1>(), tailBytes<2>(), tailBytes<3>(),
    tailBytes<4>(), tailBytes<5>(), tailBytes<6>(), tailBytes<7>()};
#endif

#if SG_VEC_AVX512
// With AVX-512 a short step is one masked read or write.
SG_V Px loadPixels(const uint16_t* p, int m) {
    return _mm256_maskz_loadu_epi16(static_cast<__mmask16>((1u << m) - 1), p);
}
SG_V void storePixels(uint16_t* p, int m, Px px) {
    if (m == kLanes) return _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), px);
    _mm256_mask_storeu_epi16(p, static_cast<__mmask16>((1u << m) - 1), px);
}
#else
SG_V __m128i loadPixels(const uint16_t* p, int m) {
    if (m == 8) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
#if SG_VEC_AVX2
    const __m128i pairs = _mm_load_si128(reinterpret_cast<const __m128i*>(kPairLanes[m]));
    const __m128i lead = _mm_maskload_epi32(reinterpret_cast<const int*>(p), pairs);
    const __m128i last = _mm_set1_epi16(static_cast<int16_t>(p[m - 1]));
    return _mm_blendv_epi8(lead, last,
                           _mm_load_si128(reinterpret_cast<const __m128i*>(kLastLane[m])));
#else
    uint64_t lo = loadUpTo4(p, std::min(m, 4)), hi = loadUpTo4(p + 4, m - 4);
    return _mm_set_epi64x(static_cast<int64_t>(hi), static_cast<int64_t>(lo));
#endif
}
SG_V void storePixels(uint16_t* p, int m, __m128i px) {
    if (m == 8) return _mm_storeu_si128(reinterpret_cast<__m128i*>(p), px);
#if SG_VEC_AVX2
    // Two writes of the same width, which overlap: the first pixels and the last ones.
    const __m128i last =
        _mm_shuffle_epi8(px, _mm_load_si128(reinterpret_cast<const __m128i*>(kTail[m].data())));
    if (m >= 4) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), px);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + m - 4), last);
    } else if (m >= 2) {
        const int32_t a = _mm_cvtsi128_si32(px), b = _mm_cvtsi128_si32(last);
        std::memcpy(p, &a, 4);
        std::memcpy(p + m - 2, &b, 4);
    } else {
        *p = static_cast<uint16_t>(_mm_cvtsi128_si32(px));
    }
#else
    storeUpTo4(p, std::min(m, 4), static_cast<uint64_t>(_mm_cvtsi128_si64(px)));
    storeUpTo4(p + 4, m - 4, static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(px, px))));
#endif
}
#endif

// A 16.16 channel across the lanes and its step to the next step's pixels.
struct Chan {
    V v, d8;
    SG_V explicit Chan(Lerp l) {
        V d = vset(static_cast<uint32_t>(l.d));
        v = add32(vset(static_cast<uint32_t>(l.v)), mul32(d, vlanes()));
        d8 = sll32(d, kLaneShift);
    }
    SG_V Chan() : v(vzero()), d8(vzero()) {}
    SG_V void step() { v = add32(v, d8); }
    SG_V void advance(V k) { v = add32(v, mul32(d8, k)); }
};

inline Lerp channel(const Tri& t, int i, uint32_t flat, int32_t x, int32_t y, int32_t n) {
    if (t.gouraud) return lerpFor(t.chan[i], t, x, y, n);
    return Lerp{static_cast<int32_t>(flat << 16), 0};
}

// A channel's step as a triangle's spans mostly take it, worked out once for the triangle's
// rows: per pixel, across the lanes and across eight pixels.
struct ChanStep {
    int64_t d;
    V lanes, d8;
    SG_V ChanStep() : d(0), lanes(vzero()), d8(vzero()) {}
    SG_V ChanStep(const Tri& t, int i) : ChanStep() {
        if (!t.gouraud) return;
        d = lerpStep(t.chan[i]);
        V dv = vset(static_cast<uint32_t>(d));
        lanes = mul32(dv, vlanes());
        d8 = sll32(dv, kLaneShift);
    }
    // channel() on a span, through this step where the span keeps it.
    SG_V Chan at(const Tri& t, int i, uint32_t flat, int32_t x, int32_t y, int32_t n) const {
        if (!t.gouraud) return Chan(Lerp{static_cast<int32_t>(flat << 16), 0});
        int64_t s = lerpStart(t.chan[i], t, x, y);
        int64_t held = lerpHeld(s, d, n);
        if (held != d) return Chan(Lerp{static_cast<int32_t>(s), static_cast<int32_t>(held)});
        Chan c;
        c.v = add32(vset(static_cast<uint32_t>(s)), lanes);
        c.d8 = d8;
        return c;
    }
};

// Two channels' integer parts as the halves of each lane: hi << 16 | lo.
SG_V V pair(const Chan& hi, const Chan& lo) {
    return vor(vand(hi.v, vset(0xFFFF0000u)), srl32(lo.v, 16));
}

// The diffuse and specular colours of a span, as the combine needs them.
template <bool COLOR, bool ALPHA, bool SPEC> struct Shading {
    Chan a, r, g, b, sr, sg, sb;

    // The steps of a triangle's channels, shared by its spans.
    struct Steps {
        ChanStep a, r, g, b, sr, sg, sb;
        SG_V explicit Steps(const Tri& t) {
            if constexpr (ALPHA) a = ChanStep(t, 0);
            if constexpr (COLOR) r = ChanStep(t, 1), g = ChanStep(t, 2), b = ChanStep(t, 3);
            if constexpr (SPEC) sr = ChanStep(t, 4), sg = ChanStep(t, 5), sb = ChanStep(t, 6);
        }
    };
    SG_V Shading(const Tri& t, const Steps& k, int32_t x, int32_t y, int32_t n) {
        const uint32_t c = t.flatColor, s = t.flatSpec;
        if constexpr (ALPHA) a = k.a.at(t, 0, c >> 24, x, y, n);
        if constexpr (COLOR) {
            r = k.r.at(t, 1, (c >> 16) & 255, x, y, n);
            g = k.g.at(t, 2, (c >> 8) & 255, x, y, n);
            b = k.b.at(t, 3, c & 255, x, y, n);
        }
        if constexpr (SPEC) {
            sr = k.sr.at(t, 4, (s >> 16) & 255, x, y, n);
            sg = k.sg.at(t, 5, (s >> 8) & 255, x, y, n);
            sb = k.sb.at(t, 6, s & 255, x, y, n);
        }
    }
    SG_V Shading(const Tri& t, int32_t x, int32_t y, int32_t n) {
        const uint32_t c = t.flatColor, s = t.flatSpec;
        if constexpr (ALPHA) a = Chan(channel(t, 0, c >> 24, x, y, n));
        if constexpr (COLOR) {
            r = Chan(channel(t, 1, (c >> 16) & 255, x, y, n));
            g = Chan(channel(t, 2, (c >> 8) & 255, x, y, n));
            b = Chan(channel(t, 3, c & 255, x, y, n));
        }
        if constexpr (SPEC) {
            sr = Chan(channel(t, 4, (s >> 16) & 255, x, y, n));
            sg = Chan(channel(t, 5, (s >> 8) & 255, x, y, n));
            sb = Chan(channel(t, 6, s & 255, x, y, n));
        }
    }
    SG_V void step() {
        if constexpr (ALPHA) a.step();
        if constexpr (COLOR) {
            r.step();
            g.step();
            b.step();
        }
        if constexpr (SPEC) {
            sr.step();
            sg.step();
            sb.step();
        }
    }
    // k steps at once: the same wrapping sums.
    SG_V void advance(int32_t k) {
        const V n = vset(static_cast<uint32_t>(k));
        if constexpr (ALPHA) a.advance(n);
        if constexpr (COLOR) {
            r.advance(n);
            g.advance(n);
            b.advance(n);
        }
        if constexpr (SPEC) {
            sr.advance(n);
            sg.advance(n);
            sb.advance(n);
        }
    }
    SG_V V rb() const { return pair(r, b); }
    SG_V V green() const { return srl32(g.v, 16); }
    SG_V V alpha() const { return srl32(a.v, 16); }
    SG_V void addSpecular(V& rb, V& g) const {
        rb = min16(add16(rb, pair(sr, sb)), vset16(255));
        g = min16(add16(g, srl32(sg.v, 16)), vset16(255));
    }
};

// round((s x a + d x (255 - a)) / 255) per 16-bit half, as div255v() of (s - d) x a + 255 x d in
// wrapping arithmetic: the same value, which fits, for one multiply; 255 x d and div255v's
// rounding are added to it from the destination alone, away from the wait for alpha.
SG_V V blendOver(V s, V d, V a) {
    V rest = sub16(sll16(d, 8), sub16(d, vset16(128))); // 255 x d + 128
    return mulhi16(add16(mul16(sub16(s, d), a), rest), vset16(257));
}

// Blends (rb, g) by alpha (in both halves) over the m destination pixels and stores the pixels
// whose lanes are set in `keep`; without blending it only stores them.
template <bool BLEND, bool MASKED, bool DITHER>
SG_V void finish(const Out& o, uint16_t* p, int m, V rb, V g, V alpha, V keep) {
    if constexpr (!BLEND && !MASKED) {
        storePixels(p, m, narrow(o.pack<DITHER>(rb, g)));
    } else {
        // Kept and new pixels chosen one a lane, before they are narrowed together.
        const V old = widen(loadPixels(p, m));
        if constexpr (BLEND) {
            V drb, dg;
            o.unpack(old, drb, dg);
            rb = blendOver(rb, drb, alpha);
            // Green's lane halves above it carry the texel's alpha along, dropped when packed.
            g = blendOver(g, dg, alpha);
        }
        storePixels(p, m, narrow(select(keep, o.pack<DITHER>(rb, g), old)));
    }
}

// ---- untextured -----------------------------------------------------------------------------

// The pixels of a span from p on, its shading begun at its first pixel.
template <bool SPEC, bool BLEND, bool DITHER, typename Shade>
SG_V void shadePixels(const Out& o, uint16_t* p, int32_t n, Shade& c) {
    for (int32_t k = 0; k < n; k += kLanes) {
        V rb = c.rb(), g = c.green();
        if constexpr (SPEC) c.addSpecular(rb, g);
        V alpha = vzero(), keep = vzero();
        if constexpr (BLEND) {
            V a = c.alpha();
            alpha = both(a);
            keep = cmpgt32(a, vzero());
        }
        finish<BLEND, BLEND, DITHER>(o, p + k, std::min(kLanes, n - k), rb, g, alpha, keep);
        c.step();
    }
}

template <bool SPEC, bool BLEND, bool DITHER>
SG_VT void shadeSpan(const Tri& t, int32_t x, int32_t y, int32_t n) {
    uint16_t* p = reinterpret_cast<uint16_t*>(t.base + static_cast<ptrdiff_t>(y) * t.stride) + x;
    const Out o(t, x, y, DITHER);
    Shading<true, BLEND, SPEC> c(t, x, y, n);
    shadePixels<SPEC, BLEND, DITHER>(o, p, n, c);
}

// Rows of one triangle: the layout and the channels' steps worked out once for them all (the
// same channels as each span's own).
template <bool SPEC, bool BLEND, bool DITHER>
SG_VT void shadeRows(const Tri& t, const SpanRow* rows, int count) {
    using Shade = Shading<true, BLEND, SPEC>;
    const typename Shade::Steps steps(t);
    const Out layout(t);
    for (int r = 0; r < count; ++r) {
        const SpanRow& row = rows[r];
        uint16_t* p =
            reinterpret_cast<uint16_t*>(t.base + static_cast<ptrdiff_t>(row.y) * t.stride) + row.x;
        Out o = layout;
        if constexpr (DITHER) o.ditherFrom(row.x, row.y);
        Shade c(t, steps, row.x, row.y, row.n);
        shadePixels<SPEC, BLEND, DITHER>(o, p, row.n, c);
    }
}

// ---- textured -------------------------------------------------------------------------------

// One level as the loop samples it: coordinates in 16.16 texels of that level.
struct Texels {
    const uint32_t* texels;
    int shift;
    V maskU, maskV, andU,
        andV; // and*: the level mask on a wrapping axis, all bits on a clamped one
};

template <bool WRAP> SG_V V addressOf(V i, V mask, V andMask) {
    if constexpr (WRAP) return vand(i, mask);
    return min32(max32(vand(i, andMask), vzero()), mask);
}

// Lanes k of the coordinate start + k step for the 16 pixels of a segment (one step of sixteen
// or two of eight).
// On a clamped axis whose values leave the 32-bit range, each is held to the range in which the
// clamp gives the same texels and weights.
SG_V void axisLanes(int64_t start, int64_t step, int len, bool clamped, uint32_t mask, V out[2]) {
    constexpr int64_t kSafe = int64_t{1} << 30;
    int64_t last = start + step * (len - 1);
    if (!clamped || (start >= -kSafe && start <= kSafe && last >= -kSafe && last <= kSafe)) {
        V d = vset(static_cast<uint32_t>(step));
        out[0] = add32(vset(static_cast<uint32_t>(start)), mul32(d, vlanes()));
        if constexpr (kLanes < kSegment) out[1] = add32(out[0], sll32(d, kLaneShift));
        return;
    }
    const int64_t lo = -65536, hi = (int64_t{mask} + 2) << 16;
    alignas(64) uint32_t lane[kSegment];
    for (int k = 0; k < kSegment; ++k)
        lane[k] = static_cast<uint32_t>(std::clamp(start + step * k, lo, hi));
    out[0] = vload(lane);
    if constexpr (kLanes < kSegment) out[1] = vload(lane + kLanes);
}

// (a x (256 - f) + b x f) / 256 per channel, the plain loops' lerpTexel: results in (rb, ag).
SG_V void lerpTexels(V a, V b, V f, V& rb, V& ag) {
    const V m = vset(kLow8x2);
    V g = sub16(vset16(256), f);
    rb = srl16(add16(mul16(vand(a, m), g), mul16(vand(b, m), f)), 8);
    ag = srl16(add16(mul16(oddBytes(a), g), mul16(oddBytes(b), f)), 8);
}
SG_V V lerpPairs(V a, V b, V f) {
    return srl16(add16(mul16(a, sub16(vset16(256), f)), mul16(b, f)), 8);
}

// The texel of each lane as (red, blue) and (alpha, green) halves.
template <int TEX, bool WRAP> SG_V void sample(const Texels& s, V u, V v, V& rb, V& ag) {
    if constexpr (TEX == TexPoint) {
        V col = addressOf<WRAP>(sra32(u, 16), s.maskU, s.andU);
        V row = addressOf<WRAP>(sra32(v, 16), s.maskV, s.andV);
        V tx = gather(s.texels, add32(sll32(row, s.shift), col));
        rb = vand(tx, vset(kLow8x2));
        ag = oddBytes(tx);
    } else {
        V su = sub32(u, vset(32768)), sv = sub32(v, vset(32768));
        V iu = sra32(su, 16), iv = sra32(sv, 16);
        V fu = byte1Twice(su);
        V fv = byte1Twice(sv);
        V one = vset(1);
        V x0 = addressOf<WRAP>(iu, s.maskU, s.andU);
        V y0 = addressOf<WRAP>(iv, s.maskV, s.andV);
        V t00, t01, t10, t11;
        // No texel pair split by an edge of the level: the right texel is the next one, the one
        // below a row further on. On a wrapping axis that is every column (row) but the last.
        bool whole;
        V x1, y1;
        if constexpr (WRAP) {
            whole = noneSet(vor(cmpeq32(x0, s.maskU), cmpeq32(y0, s.maskV)));
        } else {
            x1 = addressOf<WRAP>(add32(iu, one), s.maskU, s.andU);
            y1 = addressOf<WRAP>(add32(iv, one), s.maskV, s.andV);
            whole = allSet(vand(cmpeq32(add32(x0, one), x1), cmpeq32(add32(y0, one), y1)));
        }
        V r0 = sll32(y0, s.shift);
        if (whole) {
            // Two loads a pixel, from one set of addresses.
            gatherQuads(s.texels, ptrdiff_t{1} << s.shift, add32(r0, x0), t00, t01, t10, t11);
        } else {
            if constexpr (WRAP) {
                x1 = addressOf<WRAP>(add32(iu, one), s.maskU, s.andU);
                y1 = addressOf<WRAP>(add32(iv, one), s.maskV, s.andV);
            }
            V r1 = sll32(y1, s.shift);
            if (allSet(cmpeq32(add32(x0, one), x1))) {
                gatherPairs(s.texels, add32(r0, x0), t00, t01);
                gatherPairs(s.texels, add32(r1, x0), t10, t11);
            } else {
                t00 = gather(s.texels, add32(r0, x0));
                t01 = gather(s.texels, add32(r0, x1));
                t10 = gather(s.texels, add32(r1, x0));
                t11 = gather(s.texels, add32(r1, x1));
            }
        }
        V rbT, agT, rbB, agB;
        lerpTexels(t00, t01, fu, rbT, agT);
        lerpTexels(t10, t11, fu, rbB, agB);
        rb = lerpPairs(rbT, rbB, fv);
        ag = lerpPairs(agT, agB, fv);
    }
}

// Where one segment of a span samples: its level and its start and step in 16.16 texels of that
// level.
struct Segment {
    int64_t u, v, du, dv;
    int32_t level, len;
};
constexpr int kSegmentsAhead = 32;

// The segments of pixels [done, to) of a span of n, at most kSegmentsAhead of them, computed ahead
// of the pixels so that their divisions overlap instead of waiting for each other.
template <bool MIP>
int segmentsOf(const Tri& t, int32_t x, double yc, int32_t n, int32_t to, int32_t& done, TexAt& cur,
               Segment* out) {
    int count = 0;
    for (; count < kSegmentsAhead && done < to; ++count) {
        int32_t len = std::min(kSegment, n - done);
        int32_t steps = done + len == n ? len - 1 : len; // the far end stays in the span
        // The level at the far end of the span is never used.
        double xe = x + done + steps + 0.5;
        TexAt end = done + len < n ? texAt<MIP>(t, xe, yc) : texAt<false>(t, xe, yc);
        const int32_t level = cur.level;
        Segment& g = out[count];
        g.u = fixStart(cur.u, t.wrapU, t.texWidth, t.invTexWidth) >> level;
        g.v = fixStart(cur.v, t.wrapV, t.texHeight, t.invTexHeight) >> level;
        g.du = fix16((end.u - cur.u) * kInverse[steps]) >> level;
        g.dv = fix16((end.v - cur.v) * kInverse[steps]) >> level;
        g.level = level;
        g.len = len;
        done += len;
        cur = end;
    }
    return count;
}

// What the spans of one call share: the target's layout, the channels' steps, the alpha
// factors and the level the last segment sampled.
template <bool MOD, bool BLEND, bool SPEC> struct TexCall {
    using Shade = Shading<MOD, BLEND, SPEC>;
    const Tri& t;
    const Out out;
    const typename Shade::Steps steps;
    const V forceTex, forceDiffuse;
    int32_t level = -1;
    Texels tex{};

    SG_V explicit TexCall(const Tri& tri)
        : t(tri), out(tri), steps(tri), forceTex(vset16(static_cast<uint16_t>(tri.forceTexAlpha))),
          forceDiffuse(vset16(static_cast<uint16_t>(tri.forceDiffuseAlpha))) {}

    SG_V const Texels& levelAt(int32_t l) {
        if (l != level) {
            const Level& lv = t.level[l];
            tex = {lv.texels,
                   lv.shift,
                   vset(lv.maskU),
                   vset(lv.maskV),
                   vset(t.wrapU ? lv.maskU : ~0u),
                   vset(t.wrapV ? lv.maskV : ~0u)};
            level = l;
        }
        return tex;
    }
};

// The pixels of one span, drawn segment by segment from the segments' sampling.
template <int TEX, bool MOD, bool SPEC, bool BLEND, bool WRAP, bool DITHER, bool KEY>
struct TexPixels {
    using Call = TexCall<MOD, BLEND, SPEC>;
    using Shade = typename Call::Shade;
    Call& call;
    const Tri& t;
    uint16_t* p;
    int32_t at = 0; // pixels done
    Out o;
    Shade c;

    // The span of n pixels from column x, drawn on from pixel `from` (a whole number of
    // segments in): the shading as the pixels before it would have stepped it.
    SG_V TexPixels(Call& k, int32_t x, int32_t y, int32_t n, int32_t from)
        : call(k), t(k.t),
          p(reinterpret_cast<uint16_t*>(k.t.base + static_cast<ptrdiff_t>(y) * k.t.stride) + x),
          at(from), o(k.out), c(k.t, k.steps, x, y, n) {
        if constexpr (DITHER) o.ditherFrom(x, y);
        if (from) c.advance(from >> kLaneShift);
    }

    // The texels of a step combined with its shading: the pixel's channels, its alpha (in both
    // halves) and the lanes to store.
    SG_V void combine(const Shade& sh, V& rb, V& ag, V& alpha, V& keep) const {
        const V alphaKeep = vset(0x00FF0000u); // (alpha, green) x (255, g): alpha kept as it is
        keep = vset(~0u);
        if constexpr (KEY) keep = cmpgt32(srl32(ag, 16), vset(127));
        // The texel's alpha, which the combine below leaves as it is.
        [[maybe_unused]] const V ta = highTwice(ag);
        if constexpr (MOD) {
            rb = mul255v(rb, sh.rb());
            ag = mul255v(ag, vor(sh.green(), alphaKeep));
        }
        if constexpr (SPEC) sh.addSpecular(rb, ag);
        alpha = vzero();
        if constexpr (BLEND) {
            V da = highTwice(sh.a.v);
            alpha = mul255v(max16(ta, call.forceTex), max16(da, call.forceDiffuse));
            const V drawn = cmpgt32(alpha, vzero()); // alpha in both halves, 0..255
            keep = KEY ? vand(keep, drawn) : drawn;
        }
    }

    SG_V void run(const Segment* segs, int count) {
        for (int i = 0; i < count; ++i) {
            const Segment& g = segs[i];
            const Texels& s = call.levelAt(g.level);
            const Level& lv = t.level[g.level];
            V us[2], vs[2];
            axisLanes(g.u, g.du, g.len, !WRAP && !t.wrapU, lv.maskU, us);
            axisLanes(g.v, g.dv, g.len, !WRAP && !t.wrapV, lv.maskV, vs);
            if constexpr (kLanes < kSegment) {
                if (g.len > kLanes) {
                    bothSteps(s, us, vs, g.len);
                    at += g.len;
                    continue;
                }
            }
            V rb, ag, alpha, keep;
            sample<TEX, WRAP>(s, us[0], vs[0], rb, ag);
            combine(c, rb, ag, alpha, keep);
            finish<BLEND, BLEND || KEY, DITHER>(o, p + at, g.len, rb, ag, alpha, keep);
            c.step();
            at += g.len;
        }
    }

    // Both steps of a segment side by side, so that each one's work fills the other's waits
    // for its loads.
    SG_V void bothSteps(const Texels& s, const V* us, const V* vs, int len) {
        // Named one by one: as arrays the texels went through memory.
        V rb0, ag0, alpha0, keep0, rb1, ag1, alpha1, keep1;
        sample<TEX, WRAP>(s, us[0], vs[0], rb0, ag0);
        sample<TEX, WRAP>(s, us[1], vs[1], rb1, ag1);
        Shade next = c;
        next.step();
        combine(c, rb0, ag0, alpha0, keep0);
        combine(next, rb1, ag1, alpha1, keep1);
        finish<BLEND, BLEND || KEY, DITHER>(o, p + at, kLanes, rb0, ag0, alpha0, keep0);
        finish<BLEND, BLEND || KEY, DITHER>(o, p + at + kLanes, len - kLanes, rb1, ag1, alpha1,
                                            keep1);
        c = next;
        c.step();
    }
};

// ---- rows planned together ------------------------------------------------------------------

// Rows up to this long have their segments worked out together, the longer ones alone.
constexpr int kPlanPixels = 256;
constexpr int kPlanSegments = kRowBatch * (kPlanPixels / kSegment);
// Pixels [from, to) of a row of n pixels from column x; from is a whole number of segments in.
struct Piece {
    int32_t x, y, n, from, to;
};
// A row no longer than a plan is its own one piece.
inline int32_t pieceFrom(const Piece& p) {
    return p.from;
}
inline int32_t pieceTo(const Piece& p) {
    return p.to;
}
inline int32_t pieceFrom(const SpanRow&) {
    return 0;
}
inline int32_t pieceTo(const SpanRow& r) {
    return r.n;
}

#if SG_VEC_AVX2

// Four doubles. The arithmetic is the plain loops' operation for operation, so every lane gives
// what they give.
SG_V __m256d dset(double a) {
    return _mm256_set1_pd(a);
}
SG_V __m256d atPlane(const Plane& p, __m256d dx, __m256d dy) {
    return _mm256_add_pd(_mm256_add_pd(dset(p.a0), _mm256_mul_pd(dset(p.ax), dx)),
                         _mm256_mul_pd(dset(p.ay), dy));
}
// tame(): held inside +-2^30, NaN to the lower limit (max answers its second operand for NaN).
SG_V __m256d tame4(__m256d v) {
    return _mm256_min_pd(_mm256_max_pd(v, dset(-kTexLimit)), dset(kTexLimit));
}
// floorToInt() of values below 2^51: the floor made exact in the mantissa of 1.5 x 2^52.
SG_V __m256i floor64(__m256d v) {
    const __m256d magic = dset(6755399441055744.0);
    __m256d f = _mm256_add_pd(_mm256_floor_pd(v), magic);
    return _mm256_sub_epi64(_mm256_castpd_si256(f), _mm256_castpd_si256(magic));
}
SG_V __m256i fix16x4(__m256d v) {
    return floor64(_mm256_add_pd(_mm256_mul_pd(tame4(v), dset(65536.0)), dset(0.5)));
}
SG_V __m256i fixStart4(__m256d v, bool wrap, double period, double inverse) {
    v = tame4(v);
    if (wrap)
        v = _mm256_sub_pd(
            v, _mm256_mul_pd(_mm256_floor_pd(_mm256_mul_pd(v, dset(inverse))), dset(period)));
    return fix16x4(v);
}
// v >> n per 64-bit lane, arithmetic.
SG_V __m256i sra64(__m256i v, __m256i n) {
    __m256i sign = _mm256_cmpgt_epi64(_mm256_setzero_si256(), v);
    return _mm256_xor_si256(_mm256_srlv_epi64(_mm256_xor_si256(v, sign), n), sign);
}

// texAt() at four points of one row of each (their centres' x and y), in registers; the level
// only when `mip` (else zero).
SG_V void texAt4(const Tri& t, __m256d x, __m256d y, bool mip, __m256d& u, __m256d& v,
                 __m256i& level) {
    __m256d dx = _mm256_sub_pd(x, dset(t.ox));
    __m256d dy = _mm256_sub_pd(y, dset(t.oy));
    __m256d q = atPlane(t.q, dx, dy);
    q = _mm256_blendv_pd(dset(1e-30), q, _mm256_cmp_pd(q, dset(1e-30), _CMP_GT_OQ));
    __m256d iq = _mm256_div_pd(dset(1.0), q);
    u = _mm256_mul_pd(atPlane(t.u, dx, dy), iq);
    v = _mm256_mul_pd(atPlane(t.v, dx, dy), iq);
    level = _mm256_setzero_si256();
    if (mip) {
        auto slope = [&](__m256d c, double a, double qa) SG_VT {
            return _mm256_mul_pd(_mm256_sub_pd(dset(a), _mm256_mul_pd(c, dset(qa))), iq);
        };
        __m256d ux = slope(u, t.u.ax, t.q.ax), uy = slope(u, t.u.ay, t.q.ay);
        __m256d vx = slope(v, t.v.ax, t.q.ax), vy = slope(v, t.v.ay, t.q.ay);
        __m256d a = _mm256_add_pd(_mm256_mul_pd(ux, ux), _mm256_mul_pd(vx, vx));
        __m256d b = _mm256_add_pd(_mm256_mul_pd(uy, uy), _mm256_mul_pd(vy, vy));
        // levelOf(std::max(a, b)): (a < b ? b : a) is max(b, a).
        __m256d r = _mm256_mul_pd(_mm256_max_pd(b, a), dset(2.0));
        __m256i e = _mm256_sub_epi64(_mm256_and_si256(_mm256_srli_epi64(_mm256_castpd_si256(r), 52),
                                                      _mm256_set1_epi64x(0x7FF)),
                                     _mm256_set1_epi64x(1023));
        e = _mm256_min_epi32(_mm256_srli_epi64(e, 1), _mm256_set1_epi64x(t.levelCount - 1));
        level = _mm256_and_si256(e, _mm256_castpd_si256(_mm256_cmp_pd(r, dset(1.0), _CMP_GE_OQ)));
    }
}

SG_V void store4(__m256i u, __m256i v, __m256i du, __m256i dv, __m256i lv, Segment* out);

// Four segments from the x of their first and last pixels' centres, the y of their rows' and
// 1 / their steps: sampled at both ends, their starts and steps in 16.16 texels of the level at
// the start.
SG_V void plan4(const Tri& t, const double* xs, const double* xe, const double* ys,
                const double* inv, Segment* out) {
    const __m256d y = _mm256_load_pd(ys);
    __m256d u0, v0, u1, v1;
    __m256i lv, unused;
    texAt4(t, _mm256_load_pd(xs), y, t.mipmap, u0, v0, lv);
    texAt4(t, _mm256_load_pd(xe), y, false, u1, v1, unused);
    const __m256d k = _mm256_load_pd(inv);
    __m256i u = sra64(fixStart4(u0, t.wrapU, t.texWidth, t.invTexWidth), lv);
    __m256i v = sra64(fixStart4(v0, t.wrapV, t.texHeight, t.invTexHeight), lv);
    __m256i du = sra64(fix16x4(_mm256_mul_pd(_mm256_sub_pd(u1, u0), k)), lv);
    __m256i dv = sra64(fix16x4(_mm256_mul_pd(_mm256_sub_pd(v1, v0), k)), lv);
    store4(u, v, du, dv, lv, out);
}

// Four segments' starts, steps and levels (one a 64-bit lane) into them.
SG_V void store4(__m256i u, __m256i v, __m256i du, __m256i dv, __m256i lv, Segment* out) {
    // Transposed: segment j's u, v, du and dv, which lie side by side in it.
    __m256i uv01 = _mm256_unpacklo_epi64(u, v), uv23 = _mm256_unpackhi_epi64(u, v);
    __m256i d01 = _mm256_unpacklo_epi64(du, dv), d23 = _mm256_unpackhi_epi64(du, dv);
    __m256i s0 = _mm256_permute2x128_si256(uv01, d01, 0x20);
    __m256i s1 = _mm256_permute2x128_si256(uv23, d23, 0x20);
    __m256i s2 = _mm256_permute2x128_si256(uv01, d01, 0x31);
    __m256i s3 = _mm256_permute2x128_si256(uv23, d23, 0x31);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(&out[0].u), s0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(&out[1].u), s1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(&out[2].u), s2);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(&out[3].u), s3);
    out[0].level = _mm256_extract_epi32(lv, 0);
    out[1].level = _mm256_extract_epi32(lv, 2);
    out[2].level = _mm256_extract_epi32(lv, 4);
    out[3].level = _mm256_extract_epi32(lv, 6);
}

#if SG_VEC_AVX512
// Eight doubles: texAt() and the segments' fixed point as the four-wide code above works them
// out, operation for operation.
SG_V __m512d dset8(double a) {
    return _mm512_set1_pd(a);
}
SG_V __m512d atPlane8(const Plane& p, __m512d dx, __m512d dy) {
    return _mm512_add_pd(_mm512_add_pd(dset8(p.a0), _mm512_mul_pd(dset8(p.ax), dx)),
                         _mm512_mul_pd(dset8(p.ay), dy));
}
SG_V __m512d tame8(__m512d v) {
    return _mm512_min_pd(_mm512_max_pd(v, dset8(-kTexLimit)), dset8(kTexLimit));
}
SG_V __m512d floor8(__m512d v) {
    return _mm512_roundscale_pd(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
}
SG_V __m512i floor64x8(__m512d v) {
    const __m512d magic = dset8(6755399441055744.0);
    __m512d f = _mm512_add_pd(floor8(v), magic);
    return _mm512_sub_epi64(_mm512_castpd_si512(f), _mm512_castpd_si512(magic));
}
SG_V __m512i fix16x8(__m512d v) {
    return floor64x8(_mm512_add_pd(_mm512_mul_pd(tame8(v), dset8(65536.0)), dset8(0.5)));
}
SG_V __m512i fixStart8(__m512d v, bool wrap, double period, double inverse) {
    v = tame8(v);
    if (wrap)
        v = _mm512_sub_pd(v,
                          _mm512_mul_pd(floor8(_mm512_mul_pd(v, dset8(inverse))), dset8(period)));
    return fix16x8(v);
}

SG_V void texAt8(const Tri& t, __m512d x, __m512d y, bool mip, __m512d& u, __m512d& v,
                 __m512i& level) {
    __m512d dx = _mm512_sub_pd(x, dset8(t.ox));
    __m512d dy = _mm512_sub_pd(y, dset8(t.oy));
    __m512d q = atPlane8(t.q, dx, dy);
    q = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(q, dset8(1e-30), _CMP_GT_OQ), dset8(1e-30), q);
    __m512d iq = _mm512_div_pd(dset8(1.0), q);
    u = _mm512_mul_pd(atPlane8(t.u, dx, dy), iq);
    v = _mm512_mul_pd(atPlane8(t.v, dx, dy), iq);
    level = _mm512_setzero_si512();
    if (mip) {
        auto slope = [&](__m512d c, double a, double qa) SG_VT {
            return _mm512_mul_pd(_mm512_sub_pd(dset8(a), _mm512_mul_pd(c, dset8(qa))), iq);
        };
        __m512d ux = slope(u, t.u.ax, t.q.ax), uy = slope(u, t.u.ay, t.q.ay);
        __m512d vx = slope(v, t.v.ax, t.q.ax), vy = slope(v, t.v.ay, t.q.ay);
        __m512d a = _mm512_add_pd(_mm512_mul_pd(ux, ux), _mm512_mul_pd(vx, vx));
        __m512d b = _mm512_add_pd(_mm512_mul_pd(uy, uy), _mm512_mul_pd(vy, vy));
        __m512d r = _mm512_mul_pd(_mm512_max_pd(b, a), dset8(2.0));
        __m512i e = _mm512_sub_epi64(_mm512_and_si512(_mm512_srli_epi64(_mm512_castpd_si512(r), 52),
                                                      _mm512_set1_epi64(0x7FF)),
                                     _mm512_set1_epi64(1023));
        e = _mm512_min_epi32(_mm512_srli_epi64(e, 1), _mm512_set1_epi64(t.levelCount - 1));
        level = _mm512_maskz_mov_epi64(_mm512_cmp_pd_mask(r, dset8(1.0), _CMP_GE_OQ), e);
    }
}

// Eight segments, as plan4 plans four.
SG_V void plan8(const Tri& t, const double* xs, const double* xe, const double* ys,
                const double* inv, Segment* out) {
    const __m512d y = _mm512_load_pd(ys);
    __m512d u0, v0, u1, v1;
    __m512i lv, unused;
    texAt8(t, _mm512_load_pd(xs), y, t.mipmap, u0, v0, lv);
    texAt8(t, _mm512_load_pd(xe), y, false, u1, v1, unused);
    const __m512d k = _mm512_load_pd(inv);
    __m512i u = _mm512_srav_epi64(fixStart8(u0, t.wrapU, t.texWidth, t.invTexWidth), lv);
    __m512i v = _mm512_srav_epi64(fixStart8(v0, t.wrapV, t.texHeight, t.invTexHeight), lv);
    __m512i du = _mm512_srav_epi64(fix16x8(_mm512_mul_pd(_mm512_sub_pd(u1, u0), k)), lv);
    __m512i dv = _mm512_srav_epi64(fix16x8(_mm512_mul_pd(_mm512_sub_pd(v1, v0), k)), lv);
    auto lo = [](__m512i a) SG_VT { return _mm512_castsi512_si256(a); };
    auto hi = [](__m512i a) SG_VT { return _mm512_extracti64x4_epi64(a, 1); };
    store4(lo(u), lo(v), lo(du), lo(dv), lo(lv), out);
    store4(hi(u), hi(v), hi(du), hi(dv), hi(lv), out + 4);
}
constexpr int kPlanBlock = 8;
#else
constexpr int kPlanBlock = 4;
#endif

#elif defined(__SSE2__)

// Two doubles, in the same operations as the plain loops, so every lane gives what they give.
SG_V __m128d dset(double a) {
    return _mm_set1_pd(a);
}
SG_V __m128d atPlane(const Plane& p, __m128d dx, __m128d dy) {
    return _mm_add_pd(_mm_add_pd(dset(p.a0), _mm_mul_pd(dset(p.ax), dx)),
                      _mm_mul_pd(dset(p.ay), dy));
}
// tame(): held inside +-2^30, NaN to the lower limit (max answers its second operand for NaN).
SG_V __m128d tame2(__m128d v) {
    return _mm_min_pd(_mm_max_pd(v, dset(-kTexLimit)), dset(kTexLimit));
}
// The nearest integer of values below 2^51 by the mantissa of 1.5 x 2^52, as a double and as
// bits; one less where it lies above the value: the floor.
SG_V __m128d floor2(__m128d v) {
    const __m128d magic = dset(6755399441055744.0);
    __m128d n = _mm_sub_pd(_mm_add_pd(v, magic), magic);
    return _mm_sub_pd(n, _mm_and_pd(_mm_cmpgt_pd(n, v), dset(1.0)));
}
SG_V __m128i floor64(__m128d v) {
    const __m128d magic = dset(6755399441055744.0);
    __m128d r = _mm_add_pd(v, magic);
    __m128i i = _mm_sub_epi64(_mm_castpd_si128(r), _mm_castpd_si128(magic));
    return _mm_add_epi64(i, _mm_castpd_si128(_mm_cmpgt_pd(_mm_sub_pd(r, magic), v)));
}
SG_V __m128i fix16x2(__m128d v) {
    return floor64(_mm_add_pd(_mm_mul_pd(tame2(v), dset(65536.0)), dset(0.5)));
}
SG_V __m128i fixStart2(__m128d v, bool wrap, double period, double inverse) {
    v = tame2(v);
    if (wrap) v = _mm_sub_pd(v, _mm_mul_pd(floor2(_mm_mul_pd(v, dset(inverse))), dset(period)));
    return fix16x2(v);
}

// texAt() at two points of one row of each, in registers; the level (from the larger footprint
// as levelOf() takes it) only when `mip`, else zero.
SG_V void texAt2(const Tri& t, __m128d x, __m128d y, bool mip, __m128d& u, __m128d& v,
                 int64_t* level) {
    __m128d dx = _mm_sub_pd(x, dset(t.ox));
    __m128d dy = _mm_sub_pd(y, dset(t.oy));
    __m128d q = atPlane(t.q, dx, dy);
    const __m128d above = _mm_cmpgt_pd(q, dset(1e-30));
    q = _mm_or_pd(_mm_and_pd(above, q), _mm_andnot_pd(above, dset(1e-30)));
    __m128d iq = _mm_div_pd(dset(1.0), q);
    u = _mm_mul_pd(atPlane(t.u, dx, dy), iq);
    v = _mm_mul_pd(atPlane(t.v, dx, dy), iq);
    level[0] = level[1] = 0;
    if (!mip) return;
    auto slope = [&](__m128d c, double a, double qa) {
        return _mm_mul_pd(_mm_sub_pd(dset(a), _mm_mul_pd(c, dset(qa))), iq);
    };
    __m128d ux = slope(u, t.u.ax, t.q.ax), uy = slope(u, t.u.ay, t.q.ay);
    __m128d vx = slope(v, t.v.ax, t.q.ax), vy = slope(v, t.v.ay, t.q.ay);
    __m128d a = _mm_add_pd(_mm_mul_pd(ux, ux), _mm_mul_pd(vx, vx));
    __m128d b = _mm_add_pd(_mm_mul_pd(uy, uy), _mm_mul_pd(vy, vy));
    alignas(16) double footprint[2];
    _mm_store_pd(footprint, _mm_max_pd(b, a)); // std::max(a, b), NaN included
    level[0] = levelOf(footprint[0], t.levelCount);
    level[1] = levelOf(footprint[1], t.levelCount);
}

// Four segments from the x of their first and last pixels' centres, the y of their rows' and
// 1 / their steps: sampled at both ends, their starts and steps in 16.16 texels of the level at
// the start.
SG_V void plan4(const Tri& t, const double* xs, const double* xe, const double* ys,
                const double* inv, Segment* out) {
    alignas(16) int64_t u[4], v[4], du[4], dv[4], level[4], unused[2];
    for (int h = 0; h < 4; h += 2) {
        const __m128d y = _mm_load_pd(ys + h);
        __m128d u0, v0, u1, v1;
        texAt2(t, _mm_load_pd(xs + h), y, t.mipmap, u0, v0, level + h);
        texAt2(t, _mm_load_pd(xe + h), y, false, u1, v1, unused);
        const __m128d k = _mm_load_pd(inv + h);
        _mm_store_si128(reinterpret_cast<__m128i*>(u + h),
                        fixStart2(u0, t.wrapU, t.texWidth, t.invTexWidth));
        _mm_store_si128(reinterpret_cast<__m128i*>(v + h),
                        fixStart2(v0, t.wrapV, t.texHeight, t.invTexHeight));
        _mm_store_si128(reinterpret_cast<__m128i*>(du + h),
                        fix16x2(_mm_mul_pd(_mm_sub_pd(u1, u0), k)));
        _mm_store_si128(reinterpret_cast<__m128i*>(dv + h),
                        fix16x2(_mm_mul_pd(_mm_sub_pd(v1, v0), k)));
    }
    // SSE2 has no 64-bit arithmetic shift.
    for (int j = 0; j < 4; ++j) {
        Segment& g = out[j];
        g.u = u[j] >> level[j];
        g.v = v[j] >> level[j];
        g.du = du[j] >> level[j];
        g.dv = dv[j] >> level[j];
        g.level = static_cast<int32_t>(level[j]);
    }
}
constexpr int kPlanBlock = 4;

#endif

#if SG_VEC_AVX2 || defined(__SSE2__)

// The segments of every piece, kPlanBlock at a time: each sampled at its first and its last pixel
// (where the segment before ended: the same point, so the same values). segs has room for
// kPlanSegments + kPlanBlock - 1.
template <typename Row>
inline SG_VT void planRows(const Tri& t, const Row* rows, int count, Segment* segs, int* first) {
    alignas(64) double xs[kPlanSegments + kPlanBlock], xe[kPlanSegments + kPlanBlock],
        ys[kPlanSegments + kPlanBlock], inv[kPlanSegments + kPlanBlock];
    int n = 0;
    for (int r = 0; r < count; ++r) {
        first[r] = n;
        const Row& row = rows[r];
        const double y = row.y + 0.5;
        const int32_t to = pieceTo(row);
        // Whole segments up to the piece's end or the span's last one, whose far end stays in
        // the span.
        int32_t done = pieceFrom(row);
        for (; row.n - done > kSegment && done < to; done += kSegment, ++n) {
            xs[n] = row.x + done + 0.5;
            xe[n] = row.x + done + kSegment + 0.5;
            ys[n] = y;
            inv[n] = kInverse[kSegment];
            segs[n].len = kSegment;
        }
        if (done < to) {
            const int32_t len = row.n - done;
            xs[n] = row.x + done + 0.5;
            xe[n] = row.x + row.n - 1 + 0.5;
            ys[n] = y;
            inv[n] = kInverse[len - 1];
            segs[n].len = len;
            ++n;
        }
    }
    first[count] = n;
    for (int i = n; i % kPlanBlock; ++i) xs[i] = xe[i] = ys[i] = 0.5, inv[i] = 0;
#if SG_VEC_AVX512
    for (int i = 0; i < n; i += 8) plan8(t, xs + i, xe + i, ys + i, inv + i, segs + i);
#else
    for (int i = 0; i < n; i += 4) plan4(t, xs + i, xe + i, ys + i, inv + i, segs + i);
#endif
}

#else

template <typename Row>
inline void planRows(const Tri& t, const Row* rows, int count, Segment* segs, int* first) {
    int n = 0;
    for (int r = 0; r < count; ++r) {
        first[r] = n;
        const Row& row = rows[r];
        const int32_t to = pieceTo(row);
        const double yc = row.y + 0.5, xc = row.x + pieceFrom(row) + 0.5;
        TexAt cur = t.mipmap ? texAt<true>(t, xc, yc) : texAt<false>(t, xc, yc);
        for (int32_t done = pieceFrom(row); done < to;)
            n += t.mipmap ? segmentsOf<true>(t, row.x, yc, row.n, to, done, cur, segs + n)
                          : segmentsOf<false>(t, row.x, yc, row.n, to, done, cur, segs + n);
    }
    first[count] = n;
}

#endif

// Rows of any length, planned in pieces of up to kPlanPixels, kRowBatch pieces at a time: a
// long row's pieces one after the other, each drawn on from where the one before ended. One loop
// serves both the rows handed over together and a span on its own, so that the pixel loop is
// built once for each mode.
template <int TEX, bool MOD, bool SPEC, bool BLEND, bool WRAP, bool DITHER, bool KEY>
[[gnu::noinline]] SG_VT void texRows(const Tri& t, const SpanRow* rows, int count) {
    using Pixels = TexPixels<TEX, MOD, SPEC, BLEND, WRAP, DITHER, KEY>;
    typename Pixels::Call call(t);
    Segment segs[kPlanSegments + 7]; // room for the last block planned together
    int first[kRowBatch + 1];
    // Most batches: rows no longer than a plan, planned and drawn as they stand.
    bool short_ = count <= kRowBatch;
    for (int r = 0; r < count; ++r) short_ &= rows[r].n <= kPlanPixels;
    if (short_) {
        planRows(t, rows, count, segs, first);
        for (int k = 0; k < count; ++k) {
            Pixels px(call, rows[k].x, rows[k].y, rows[k].n, 0);
            px.run(segs + first[k], first[k + 1] - first[k]);
        }
        return;
    }
    Piece pieces[kRowBatch]; // only the first n of a batch are read
    for (int r = 0, done = 0; r < count;) {
        int n = 0;
        for (; n < kRowBatch && r < count; ++n) {
            const SpanRow& row = rows[r];
            const int32_t to = row.n - done > kPlanPixels ? done + kPlanPixels : row.n;
            pieces[n] = {row.x, row.y, row.n, done, to};
            done = to;
            if (done == row.n) ++r, done = 0;
        }
        planRows(t, pieces, n, segs, first);
        for (int k = 0; k < n; ++k) {
            const Piece& piece = pieces[k];
            Pixels px(call, piece.x, piece.y, piece.n, piece.from);
            px.run(segs + first[k], first[k + 1] - first[k]);
        }
    }
}

template <int TEX, bool MOD, bool SPEC, bool BLEND, bool WRAP, bool DITHER, bool KEY>
SG_VT void texSpan(const Tri& t, int32_t x, int32_t y, int32_t n) {
    const SpanRow row{x, y, n};
    texRows<TEX, MOD, SPEC, BLEND, WRAP, DITHER, KEY>(t, &row, 1);
}

// ---- the table ------------------------------------------------------------------------------

template <size_t I> constexpr SpanFn vecSpanAt() {
    constexpr int tex = static_cast<int>(I / 64);
    constexpr bool mod = (I >> 5) & 1, spec = (I >> 4) & 1, blend = (I >> 3) & 1,
                   wrap = (I >> 2) & 1, dither = (I >> 1) & 1, key = I & 1;
    if constexpr (tex == TexNone) {
        if constexpr (mod || wrap || key)
            return nullptr; // never selected
        else
            return &shadeSpan<spec, blend, dither>;
    } else {
        return &texSpan<tex, mod, spec, blend, wrap, dither, key>;
    }
}

template <size_t I> constexpr RowsFn vecRowsAt() {
    constexpr int tex = static_cast<int>(I / 64);
    constexpr bool mod = (I >> 5) & 1, spec = (I >> 4) & 1, blend = (I >> 3) & 1,
                   wrap = (I >> 2) & 1, dither = (I >> 1) & 1, key = I & 1;
    if constexpr (tex == TexNone) {
        if constexpr (mod || wrap || key)
            return nullptr; // never selected
        else
            return &shadeRows<spec, blend, dither>;
    } else {
        return &texRows<tex, mod, spec, blend, wrap, dither, key>;
    }
}

template <size_t... I> constexpr VecPart vecPartOf(std::index_sequence<I...>) {
    return {{vecSpanAt<I>()...}, {vecRowsAt<I>()...}};
}

// The modes [FIRST, FIRST + kVecPartModes) of the table.
template <size_t FIRST, size_t... I> constexpr VecPart vecPartAt(std::index_sequence<I...>) {
    return vecPartOf(std::index_sequence<FIRST + I...>());
}

} // namespace
} // namespace SG_VEC_NS
} // namespace sg

#define SG_VEC_PART(ns, p)                                                                         \
    const VecPart kVecPart_##ns##_##p =                                                            \
        ns::vecPartAt<(p)*kVecPartModes>(std::make_index_sequence<kVecPartModes>());
