// Span selection: the loop for a call's target layout and state on the current pixel path.
#include "platform/softgpu/sg_span.h"

#include <atomic>

namespace sg {

// Turns a SpanKind into the function that draws it: one span, fringe pixels or a batch of rows.
// The selectors pack the kind's flags into a table index; on x86-64 the shared path in g_path also
// picks the instruction set's table, though fills and fringes ignore it. sgSetPath() affects later
// selections only, not pointers already handed out.
const uint8_t kDither[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

namespace {

// AVX-512 counts only with all four subsets present, else the choice drops to AVX2 or SSE2, which
// x86-64 guarantees.
SgPath widest() {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq"))
        return SgPath::Avx512;
    return __builtin_cpu_supports("avx2") ? SgPath::Avx2 : SgPath::Sse2;
#else
    return SgPath::Plain;
#endif
}

// Relaxed order is enough, as the value only picks among constant tables and publishes no other
// data.
std::atomic<SgPath> g_path{widest()};

#if defined(__x86_64__)
#define SG_VEC_PART_ADDR(ns, p) &kVecPart_##ns##_##p,
const VecPart* const kPartsSse2[] = {SG_VEC_PART_LIST(SG_VEC_PART_ADDR, sse2)};
const VecPart* const kPartsAvx2[] = {SG_VEC_PART_LIST(SG_VEC_PART_ADDR, avx2)};
const VecPart* const kPartsAvx512[] = {SG_VEC_PART_LIST(SG_VEC_PART_ADDR, avx512)};
#undef SG_VEC_PART_ADDR
static_assert(std::size(kPartsSse2) == kVecParts && std::size(kPartsAvx2) == kVecParts &&
              std::size(kPartsAvx512) == kVecParts);

// Finds the part only; the caller takes the slot within it. Mode 104 is part 13, slot 0.
const VecPart& vecPart(SgPath path, size_t mode) {
    const VecPart* const* parts = path == SgPath::Avx512 ? kPartsAvx512
                                  : path == SgPath::Avx2 ? kPartsAvx2
                                                         : kPartsSse2;
    return *parts[mode / kVecPartModes];
}
#endif

} // namespace

SpanFn selectSpan(const SpanKind& k) {
    bool modulate = k.modulate, wrap = k.wrap, key = k.colorKey;
    // Untextured entries with modulate or wrap set are null in the plain tables, so the flags are
    // cleared before indexing.
    if (k.tex == TexNone) modulate = wrap = key = false;
    SgPath path = g_path.load(std::memory_order_relaxed);
    // A constant colour is a fill, which the plain loop does with the library's own.
    bool fill = k.tex == TexNone && !k.gouraud && !k.blend;
#if defined(__x86_64__)
    if (!fill && path != SgPath::Plain) {
        size_t i = vecMode(k.tex, modulate, k.specular, k.blend, wrap, k.dither, key);
        return vecPart(path, i).spans[i % kVecPartModes];
    }
#else
    (void)fill, (void)path, (void)key;
#endif
    size_t i = spanMode(k.tex, k.gouraud, modulate, k.specular, k.blend, wrap);
    return k.format == SgFormat::Rgb555 ? kSpans555[i] : kSpans565[i];
}

FringeFn selectFringe(const SpanKind& k) {
    const bool textured = k.tex != TexNone;
    // Blend is passed as true whatever k.blend says, because the non-blending entries are null.
    const size_t i =
        spanMode(k.tex, k.gouraud, textured && k.modulate, k.specular, true, textured && k.wrap);
    return k.format == SgFormat::Rgb555 ? kFringes555[i] : kFringes565[i];
}

// Null on the plain path for all but a fill, so the caller must test the result.
RowsFn selectRows(const SpanKind& k) {
    // A constant colour's rows, alike on every path.
    if (k.tex == TexNone && !k.gouraud && !k.blend)
        return (k.format == SgFormat::Rgb555 ? kFillRows555 : kFillRows565)[k.specular];
#if defined(__x86_64__)
    SgPath path = g_path.load(std::memory_order_relaxed);
    if (path == SgPath::Plain) return nullptr;
    const bool textured = k.tex != TexNone;
    size_t i = vecMode(k.tex, textured && k.modulate, k.specular, k.blend, textured && k.wrap,
                       k.dither, textured && k.colorKey);
    return vecPart(path, i).rows[i % kVecPartModes];
#else
    (void)k;
    return nullptr;
#endif
}

} // namespace sg

SgPath sgSetPath(SgPath path) {
    // The paths from the narrowest up; one the processor lacks gives the widest it has.
    auto rank = [](SgPath p) {
        return p == SgPath::Avx512 ? 3 : p == SgPath::Avx2 ? 2 : p == SgPath::Sse2 ? 1 : 0;
    };
    SgPath best = sg::widest();
    // Best ranks 0 in the lambda and so needs its own test. Avx512 requested on an AVX2 machine
    // stores and returns Avx2.
    if (path == SgPath::Best || rank(path) > rank(best)) path = best;
    sg::g_path.store(path, std::memory_order_relaxed);
    return path;
}

SgPath sgCurrentPath() {
    return sg::g_path.load(std::memory_order_relaxed);
}
