// kLanes 32-bit lanes (twice as many 16-bit ones) for the vector span loops: sixteen in one
// AVX-512 register when SG_VEC_AVX512 is 1, else eight in one AVX2 register, or in two SSE2
// registers when SG_VEC_AVX2 is 0. Included once per instruction set, each time into
// its own namespace sg::SG_VEC_NS with internal linkage; every function carries the instruction
// set as a target attribute, so the rest of the translation unit (and every inline function it
// shares with other units) stays plain x86-64.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if !defined(SG_VEC_AVX2) || !defined(SG_VEC_NS)
#error "define SG_VEC_AVX2 and SG_VEC_NS before including sg_vec.h"
#endif
// The SSE2 loops need only SSE2's header, far smaller than the one of every instruction set.
#if SG_VEC_AVX2
#include <immintrin.h>
#else
#include <emmintrin.h>
#endif

#ifndef SG_VEC_AVX512
#define SG_VEC_AVX512 0
#endif
#if SG_VEC_AVX512
#define SG_VT __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512dq")))
#elif SG_VEC_AVX2
#define SG_VT __attribute__((target("avx2")))
#else
#define SG_VT
#endif
// Forced inline only where the build optimises (see SG_INLINE).
#if defined(__OPTIMIZE__)
#define SG_V [[gnu::always_inline]] inline SG_VT
#else
#define SG_V inline SG_VT
#endif

namespace sg {
namespace SG_VEC_NS {
namespace {

#if SG_VEC_AVX512
// Sixteen lanes in one AVX-512 register; a step's pixels are one 256-bit register.
constexpr int kLanes = 16, kLaneShift = 4;
using Px = __m256i;
struct V {
    __m512i m;
};
SG_V V vzero() {
    return {_mm512_setzero_si512()};
}
SG_V V vset(uint32_t a) {
    return {_mm512_set1_epi32(static_cast<int>(a))};
}
SG_V V vset16(uint16_t a) {
    return {_mm512_set1_epi16(static_cast<short>(a))};
}
SG_V V vload(const void* p) {
    return {_mm512_loadu_si512(p)};
}
SG_V void vstore(void* p, V a) {
    _mm512_storeu_si512(p, a.m);
}
SG_V V add32(V a, V b) {
    return {_mm512_add_epi32(a.m, b.m)};
}
SG_V V sub32(V a, V b) {
    return {_mm512_sub_epi32(a.m, b.m)};
}
SG_V V mul32(V a, V b) {
    return {_mm512_mullo_epi32(a.m, b.m)};
}
SG_V V add16(V a, V b) {
    return {_mm512_add_epi16(a.m, b.m)};
}
SG_V V sub16(V a, V b) {
    return {_mm512_sub_epi16(a.m, b.m)};
}
SG_V V mul16(V a, V b) {
    return {_mm512_mullo_epi16(a.m, b.m)};
}
SG_V V mulhi16(V a, V b) {
    return {_mm512_mulhi_epu16(a.m, b.m)};
}
SG_V V min16(V a, V b) { // signed
    return {_mm512_min_epi16(a.m, b.m)};
}
SG_V V max16(V a, V b) { // signed
    return {_mm512_max_epi16(a.m, b.m)};
}
SG_V V min32(V a, V b) { // signed
    return {_mm512_min_epi32(a.m, b.m)};
}
SG_V V max32(V a, V b) { // signed
    return {_mm512_max_epi32(a.m, b.m)};
}
SG_V V vand(V a, V b) {
    return {_mm512_and_si512(a.m, b.m)};
}
SG_V V vor(V a, V b) {
    return {_mm512_or_si512(a.m, b.m)};
}
SG_V V srl32(V a, int n) {
    return {_mm512_srli_epi32(a.m, static_cast<unsigned>(n))};
}
SG_V V sll32(V a, int n) {
    return {_mm512_slli_epi32(a.m, static_cast<unsigned>(n))};
}
SG_V V sll32(V a, __m128i n) {
    return {_mm512_sll_epi32(a.m, n)};
}
SG_V V srl32(V a, __m128i n) {
    return {_mm512_srl_epi32(a.m, n)};
}
SG_V V sra32(V a, int n) {
    return {_mm512_srai_epi32(a.m, static_cast<unsigned>(n))};
}
SG_V V srl16(V a, int n) {
    return {_mm512_srli_epi16(a.m, static_cast<unsigned>(n))};
}
SG_V V sll16(V a, int n) {
    return {_mm512_slli_epi16(a.m, static_cast<unsigned>(n))};
}
// Comparisons answer lanes of all ones or zeros, as the other paths' do.
SG_V V cmpgt32(V a, V b) { // signed
    return {_mm512_movm_epi32(_mm512_cmpgt_epi32_mask(a.m, b.m))};
}
SG_V V cmpeq32(V a, V b) {
    return {_mm512_movm_epi32(_mm512_cmpeq_epi32_mask(a.m, b.m))};
}
// Bits of a where the mask is set, of b elsewhere.
SG_V V select(V mask, V a, V b) {
    return {_mm512_ternarylogic_epi32(mask.m, a.m, b.m, 0xCA)};
}
SG_V bool allSet(V mask) {
    return _mm512_cmpneq_epi32_mask(mask.m, _mm512_set1_epi32(-1)) == 0;
}
SG_V bool noneSet(V mask) {
    return _mm512_test_epi32_mask(mask.m, mask.m) == 0;
}
SG_V __m256i join(__m128i lo, __m128i hi) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}
// The low 16 bits of each lane, as sixteen packed 16-bit values.
SG_V Px narrow(V a) {
    return _mm512_cvtepi32_epi16(a.m);
}
SG_V V widen(Px a) {
    return {_mm512_cvtepu16_epi32(a)};
}
#elif SG_VEC_AVX2

constexpr int kLanes = 8, kLaneShift = 3;
using Px = __m128i;

struct V {
    __m256i m;
};

SG_V V vzero() {
    return {_mm256_setzero_si256()};
}
SG_V V vset(uint32_t a) {
    return {_mm256_set1_epi32(static_cast<int>(a))};
}
SG_V V vset16(uint16_t a) {
    return {_mm256_set1_epi16(static_cast<short>(a))};
}
SG_V V vload(const void* p) {
    return {_mm256_loadu_si256(static_cast<const __m256i*>(p))};
}
SG_V void vstore(void* p, V a) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), a.m);
}
SG_V V add32(V a, V b) {
    return {_mm256_add_epi32(a.m, b.m)};
}
SG_V V sub32(V a, V b) {
    return {_mm256_sub_epi32(a.m, b.m)};
}
SG_V V mul32(V a, V b) {
    return {_mm256_mullo_epi32(a.m, b.m)};
}
SG_V V add16(V a, V b) {
    return {_mm256_add_epi16(a.m, b.m)};
}
SG_V V sub16(V a, V b) {
    return {_mm256_sub_epi16(a.m, b.m)};
}
SG_V V mul16(V a, V b) {
    return {_mm256_mullo_epi16(a.m, b.m)};
}
SG_V V mulhi16(V a, V b) {
    return {_mm256_mulhi_epu16(a.m, b.m)};
}
SG_V V min16(V a, V b) { // signed
    return {_mm256_min_epi16(a.m, b.m)};
}
SG_V V max16(V a, V b) { // signed
    return {_mm256_max_epi16(a.m, b.m)};
}
SG_V V min32(V a, V b) { // signed
    return {_mm256_min_epi32(a.m, b.m)};
}
SG_V V max32(V a, V b) { // signed
    return {_mm256_max_epi32(a.m, b.m)};
}
SG_V V vand(V a, V b) {
    return {_mm256_and_si256(a.m, b.m)};
}
SG_V V vor(V a, V b) {
    return {_mm256_or_si256(a.m, b.m)};
}
SG_V V srl32(V a, int n) {
    return {_mm256_srli_epi32(a.m, n)};
}
SG_V V sll32(V a, int n) {
    return {_mm256_slli_epi32(a.m, n)};
}
// Shifts by a count held in a vector register (the low 64 bits of n), set up once per span.
SG_V V sll32(V a, __m128i n) {
    return {_mm256_sll_epi32(a.m, n)};
}
SG_V V srl32(V a, __m128i n) {
    return {_mm256_srl_epi32(a.m, n)};
}
SG_V V sra32(V a, int n) {
    return {_mm256_srai_epi32(a.m, n)};
}
SG_V V srl16(V a, int n) {
    return {_mm256_srli_epi16(a.m, n)};
}
SG_V V sll16(V a, int n) {
    return {_mm256_slli_epi16(a.m, n)};
}
SG_V V cmpgt32(V a, V b) { // signed
    return {_mm256_cmpgt_epi32(a.m, b.m)};
}
SG_V V cmpeq32(V a, V b) {
    return {_mm256_cmpeq_epi32(a.m, b.m)};
}
// Lanes of a where the mask is set, of b elsewhere.
SG_V V select(V mask, V a, V b) {
    return {_mm256_blendv_epi8(b.m, a.m, mask.m)};
}
SG_V bool allSet(V mask) {
    return _mm256_movemask_epi8(mask.m) == -1;
}
SG_V bool noneSet(V mask) {
    return _mm256_testz_si256(mask.m, mask.m);
}
SG_V __m256i join(__m128i lo, __m128i hi) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}
// The low 16 bits of each lane, as eight packed 16-bit values.
SG_V __m128i narrow(V a) {
    const __m256i low = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1,
                                         0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    __m256i s = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(a.m, low), 0x08);
    return _mm256_castsi256_si128(s);
}
SG_V V widen(__m128i a) {
    return {_mm256_cvtepu16_epi32(a)};
}

#else

constexpr int kLanes = 8, kLaneShift = 3;
using Px = __m128i;
struct V {
    __m128i lo, hi;
};

#define SG_V2(expr_lo, expr_hi)                                                                    \
    return V {                                                                                     \
        expr_lo, expr_hi                                                                           \
    }

SG_V V vzero() {
    return {_mm_setzero_si128(), _mm_setzero_si128()};
}
SG_V V vset(uint32_t a) {
    __m128i v = _mm_set1_epi32(static_cast<int>(a));
    return {v, v};
}
SG_V V vset16(uint16_t a) {
    __m128i v = _mm_set1_epi16(static_cast<short>(a));
    return {v, v};
}
SG_V V vload(const void* p) {
    const __m128i* q = static_cast<const __m128i*>(p);
    return {_mm_loadu_si128(q), _mm_loadu_si128(q + 1)};
}
SG_V void vstore(void* p, V a) {
    __m128i* q = static_cast<__m128i*>(p);
    _mm_storeu_si128(q, a.lo);
    _mm_storeu_si128(q + 1, a.hi);
}
SG_V V add32(V a, V b) {
    SG_V2(_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi));
}
SG_V V sub32(V a, V b) {
    SG_V2(_mm_sub_epi32(a.lo, b.lo), _mm_sub_epi32(a.hi, b.hi));
}
SG_V __m128i mul32x4(__m128i a, __m128i b) {
    __m128i even = _mm_mul_epu32(a, b);
    __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
}
SG_V V mul32(V a, V b) {
    SG_V2(mul32x4(a.lo, b.lo), mul32x4(a.hi, b.hi));
}
SG_V V add16(V a, V b) {
    SG_V2(_mm_add_epi16(a.lo, b.lo), _mm_add_epi16(a.hi, b.hi));
}
SG_V V sub16(V a, V b) {
    SG_V2(_mm_sub_epi16(a.lo, b.lo), _mm_sub_epi16(a.hi, b.hi));
}
SG_V V mul16(V a, V b) {
    SG_V2(_mm_mullo_epi16(a.lo, b.lo), _mm_mullo_epi16(a.hi, b.hi));
}
SG_V V mulhi16(V a, V b) {
    SG_V2(_mm_mulhi_epu16(a.lo, b.lo), _mm_mulhi_epu16(a.hi, b.hi));
}
SG_V V min16(V a, V b) {
    SG_V2(_mm_min_epi16(a.lo, b.lo), _mm_min_epi16(a.hi, b.hi));
}
SG_V V max16(V a, V b) {
    SG_V2(_mm_max_epi16(a.lo, b.lo), _mm_max_epi16(a.hi, b.hi));
}
SG_V V vand(V a, V b) {
    SG_V2(_mm_and_si128(a.lo, b.lo), _mm_and_si128(a.hi, b.hi));
}
SG_V V vor(V a, V b) {
    SG_V2(_mm_or_si128(a.lo, b.lo), _mm_or_si128(a.hi, b.hi));
}
SG_V V srl32(V a, int n) {
    SG_V2(_mm_srli_epi32(a.lo, n), _mm_srli_epi32(a.hi, n));
}
SG_V V sll32(V a, int n) {
    SG_V2(_mm_slli_epi32(a.lo, n), _mm_slli_epi32(a.hi, n));
}
SG_V V sll32(V a, __m128i n) {
    SG_V2(_mm_sll_epi32(a.lo, n), _mm_sll_epi32(a.hi, n));
}
SG_V V srl32(V a, __m128i n) {
    SG_V2(_mm_srl_epi32(a.lo, n), _mm_srl_epi32(a.hi, n));
}
SG_V V sra32(V a, int n) {
    SG_V2(_mm_srai_epi32(a.lo, n), _mm_srai_epi32(a.hi, n));
}
SG_V V srl16(V a, int n) {
    SG_V2(_mm_srli_epi16(a.lo, n), _mm_srli_epi16(a.hi, n));
}
SG_V V sll16(V a, int n) {
    SG_V2(_mm_slli_epi16(a.lo, n), _mm_slli_epi16(a.hi, n));
}
SG_V V cmpgt32(V a, V b) {
    SG_V2(_mm_cmpgt_epi32(a.lo, b.lo), _mm_cmpgt_epi32(a.hi, b.hi));
}
SG_V V cmpeq32(V a, V b) {
    SG_V2(_mm_cmpeq_epi32(a.lo, b.lo), _mm_cmpeq_epi32(a.hi, b.hi));
}
SG_V V select(V mask, V a, V b) {
    SG_V2(_mm_or_si128(_mm_and_si128(mask.lo, a.lo), _mm_andnot_si128(mask.lo, b.lo)),
          _mm_or_si128(_mm_and_si128(mask.hi, a.hi), _mm_andnot_si128(mask.hi, b.hi)));
}
SG_V V min32(V a, V b) {
    return select(cmpgt32(a, b), b, a);
}
SG_V V max32(V a, V b) {
    return select(cmpgt32(a, b), a, b);
}
SG_V bool allSet(V mask) {
    return _mm_movemask_epi8(_mm_and_si128(mask.lo, mask.hi)) == 0xFFFF;
}
SG_V bool noneSet(V mask) {
    return _mm_movemask_epi8(_mm_or_si128(mask.lo, mask.hi)) == 0;
}

SG_V __m128i narrow(V a) {
    // Sign-extend the low halves so that the saturating pack keeps them as they are.
    __m128i lo = _mm_srai_epi32(_mm_slli_epi32(a.lo, 16), 16);
    __m128i hi = _mm_srai_epi32(_mm_slli_epi32(a.hi, 16), 16);
    return _mm_packs_epi32(lo, hi);
}
SG_V V widen(__m128i a) {
    return {_mm_unpacklo_epi16(a, _mm_setzero_si128()), _mm_unpackhi_epi16(a, _mm_setzero_si128())};
}

#undef SG_V2

#endif

// Texel loads. Plain loads beat the gather instructions of the processors we have measured,
// and a pair of neighbours is one 64-bit load.

SG_V __m128i load1(const uint32_t* base, uint32_t i) {
    return _mm_cvtsi32_si128(static_cast<int>(base[i]));
}
SG_V __m128i load4(const uint32_t* base, const uint32_t* i) {
    __m128i a = _mm_unpacklo_epi32(load1(base, i[0]), load1(base, i[1]));
    __m128i b = _mm_unpacklo_epi32(load1(base, i[2]), load1(base, i[3]));
    return _mm_unpacklo_epi64(a, b);
}
// base[i[a]], base[i[a] + 1], base[i[b]], base[i[b] + 1].
SG_V __m128i loadPairs(const uint32_t* base, const uint32_t* i, int a, int b) {
    __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + i[a]));
    return _mm_castpd_si128(
        _mm_loadh_pd(_mm_castsi128_pd(x), reinterpret_cast<const double*>(base + i[b])));
}
SG_V __m128i evens(__m128i a, __m128i b) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), 0x88));
}
SG_V __m128i odds(__m128i a, __m128i b) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), 0xDD));
}

// base[index] of each lane.
SG_V V gather(const uint32_t* base, V index) {
    alignas(64) uint32_t i[kLanes];
    vstore(i, index);
#if SG_VEC_AVX512
    __m256i lo = join(load4(base, i), load4(base, i + 4)),
            hi = join(load4(base, i + 8), load4(base, i + 12));
    return {_mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1)};
#elif SG_VEC_AVX2
    return {join(load4(base, i), load4(base, i + 4))};
#else
    return {load4(base, i), load4(base, i + 4)};
#endif
}

// base[i[k]] and base[i[k] + 1] of each lane k.
SG_V void pairsAt(const uint32_t* base, const uint32_t* i, V& first, V& second) {
    __m128i p01 = loadPairs(base, i, 0, 1), p23 = loadPairs(base, i, 2, 3);
    __m128i p45 = loadPairs(base, i, 4, 5), p67 = loadPairs(base, i, 6, 7);
#if SG_VEC_AVX512
    __m128i p89 = loadPairs(base, i, 8, 9), pab = loadPairs(base, i, 10, 11);
    __m128i pcd = loadPairs(base, i, 12, 13), pef = loadPairs(base, i, 14, 15);
    __m512i a = _mm512_inserti64x4(_mm512_castsi256_si512(join(p01, p45)), join(p89, pcd), 1);
    __m512i b = _mm512_inserti64x4(_mm512_castsi256_si512(join(p23, p67)), join(pab, pef), 1);
    first.m = _mm512_castps_si512(
        _mm512_shuffle_ps(_mm512_castsi512_ps(a), _mm512_castsi512_ps(b), 0x88));
    second.m = _mm512_castps_si512(
        _mm512_shuffle_ps(_mm512_castsi512_ps(a), _mm512_castsi512_ps(b), 0xDD));
#elif SG_VEC_AVX2
    __m256i a = join(p01, p45), b = join(p23, p67);
    first.m = _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), 0x88));
    second.m = _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), 0xDD));
#else
    first = {evens(p01, p23), evens(p45, p67)};
    second = {odds(p01, p23), odds(p45, p67)};
#endif
}

// base[index] and base[index + 1] of each lane.
SG_V void gatherPairs(const uint32_t* base, V index, V& first, V& second) {
    alignas(64) uint32_t i[kLanes];
    vstore(i, index);
    pairsAt(base, i, first, second);
}

// gatherPairs() at index and at index + below, the lanes' indices taken out once for both.
SG_V void gatherQuads(const uint32_t* base, ptrdiff_t below, V index, V& t00, V& t01, V& t10,
                      V& t11) {
    alignas(64) uint32_t i[kLanes];
    vstore(i, index);
    pairsAt(base, i, t00, t01);
    pairsAt(base + below, i, t10, t11);
}

// Byte moves within each lane, one shuffle with AVX2 (SSE2 has none: shifts and masks there).
#if SG_VEC_AVX512
SG_V V bytesOf(V a, char b0, char b1, char b2, char b3) {
    auto at = [](char b, int k) { return static_cast<char>(b < 0 ? -1 : b + k); };
    const __m128i k = _mm_setr_epi8(b0, b1, b2, b3, at(b0, 4), at(b1, 4), at(b2, 4), at(b3, 4),
                                    at(b0, 8), at(b1, 8), at(b2, 8), at(b3, 8), at(b0, 12),
                                    at(b1, 12), at(b2, 12), at(b3, 12));
    return {_mm512_shuffle_epi8(a.m, _mm512_broadcast_i32x4(k))};
}
#elif SG_VEC_AVX2
SG_V V bytesOf(V a, char b0, char b1, char b2, char b3) {
    const __m256i k = _mm256_setr_epi8(
        b0, b1, b2, b3, char(b0 < 0 ? -1 : b0 + 4), char(b1 < 0 ? -1 : b1 + 4),
        char(b2 < 0 ? -1 : b2 + 4), char(b3 < 0 ? -1 : b3 + 4), char(b0 < 0 ? -1 : b0 + 8),
        char(b1 < 0 ? -1 : b1 + 8), char(b2 < 0 ? -1 : b2 + 8), char(b3 < 0 ? -1 : b3 + 8),
        char(b0 < 0 ? -1 : b0 + 12), char(b1 < 0 ? -1 : b1 + 12), char(b2 < 0 ? -1 : b2 + 12),
        char(b3 < 0 ? -1 : b3 + 12), b0, b1, b2, b3, char(b0 < 0 ? -1 : b0 + 4),
        char(b1 < 0 ? -1 : b1 + 4), char(b2 < 0 ? -1 : b2 + 4), char(b3 < 0 ? -1 : b3 + 4),
        char(b0 < 0 ? -1 : b0 + 8), char(b1 < 0 ? -1 : b1 + 8), char(b2 < 0 ? -1 : b2 + 8),
        char(b3 < 0 ? -1 : b3 + 8), char(b0 < 0 ? -1 : b0 + 12), char(b1 < 0 ? -1 : b1 + 12),
        char(b2 < 0 ? -1 : b2 + 12), char(b3 < 0 ? -1 : b3 + 12));
    return {_mm256_shuffle_epi8(a.m, k)};
}
#endif
// Bytes 1 and 3 of each lane, in its two halves: (a >> 8) & 0x00FF00FF.
SG_V V oddBytes(V a) {
#if SG_VEC_AVX2
    return bytesOf(a, 1, -1, 3, -1);
#else
    return vand(srl32(a, 8), vset(0x00FF00FF));
#endif
}
// Byte 1 of each lane in both its halves: ((a >> 8) & 255) x 0x10001.
SG_V V byte1Twice(V a) {
#if SG_VEC_AVX2
    return bytesOf(a, 1, -1, 1, -1);
#else
    V b = vand(srl32(a, 8), vset(255));
    return vor(b, sll32(b, 16));
#endif
}
// The high half of each lane in both its halves: (a >> 16) x 0x10001.
SG_V V highTwice(V a) {
#if SG_VEC_AVX2
    return bytesOf(a, 2, 3, 2, 3);
#else
    V h = srl32(a, 16);
    return vor(h, sll32(h, 16));
#endif
}
// Per lane, the sums of its halves' signed products: a.lo x b.lo + a.hi x b.hi.
SG_V V maddHalves(V a, V b) {
#if SG_VEC_AVX512
    return {_mm512_madd_epi16(a.m, b.m)};
#elif SG_VEC_AVX2
    return {_mm256_madd_epi16(a.m, b.m)};
#else
    return {_mm_madd_epi16(a.lo, b.lo), _mm_madd_epi16(a.hi, b.hi)};
#endif
}

// Lane numbers 0..7.
SG_V V vlanes() {
    alignas(64) static const uint32_t k[16] = {0, 1, 2,  3,  4,  5,  6,  7,
                                               8, 9, 10, 11, 12, 13, 14, 15};
    return vload(k);
}

} // namespace
} // namespace SG_VEC_NS
} // namespace sg
