// Fixed-point primitives, the {high, low} pair, integer roots, vectors, matrices and the
// segment crossing. Sums of several 64-bit products may pass 2^63; they are formed in
// unsigned arithmetic so they wrap as the machine's 64-bit adds do, and shifted as signed.
#include "core/core_math.h"

#include <string.h>

namespace {

inline int32_t low32(int64_t v) {
    return (int32_t)(uint32_t)(uint64_t)v;
}

inline int64_t toPair64(Fix64 v) {
    return (int64_t)(((uint64_t)(uint32_t)v.hi << 32) | v.lo);
}

inline void fromPair64(Fix64* out, uint64_t v) {
    out->hi = (int32_t)(uint32_t)(v >> 32);
    out->lo = (uint32_t)v;
}

inline uint64_t mul64(int32_t a, int32_t b) {
    return (uint64_t)((int64_t)a * b);
}

// Bits 16 to 47 of a wrapped 64-bit sum: floor(sum / 2^16).
inline Fixed16 sumShift16(uint64_t sum) {
    return low32((int64_t)sum >> 16);
}

inline Fixed16 dot3(int32_t a0, int32_t a1, int32_t a2, int32_t b0, int32_t b1, int32_t b2) {
    return sumShift16(mul64(a0, b0) + mul64(a1, b1) + mul64(a2, b2));
}

// Quotients that leave 32 bits are outside the routines' domain; -1 divisors are taken apart
// so that the one 64-bit overflow case stays defined.
inline int64_t divTrunc(int64_t a, int64_t b) {
    return b == -1 ? (int64_t)(0 - (uint64_t)a) : a / b;
}
inline int64_t remTrunc(int64_t a, int64_t b) {
    return b == -1 ? 0 : a % b;
}

} // namespace

// ---- primitives ----

int32_t fixMulDiv(int32_t a, int32_t b, int32_t c) {
    return low32(divTrunc((int64_t)a * b, c));
}

uint32_t fixMulDivU(uint32_t a, uint32_t b, uint32_t c) {
    return (uint32_t)((uint64_t)a * b / c);
}

Fixed16 fixMul(Fixed16 a, Fixed16 b) {
    return low32(((int64_t)a * b) >> 16);
}

Fixed30 fixMul30(Fixed30 a, Fixed30 b) {
    return low32(((int64_t)a * b) >> 30);
}

Fixed16 fixDiv(Fixed16 a, Fixed16 b) {
    return low32(divTrunc((int64_t)a * 65536, b));
}

Fixed30 fixDiv30U(uint32_t a, uint32_t b) {
    return (Fixed30)(uint32_t)(((uint64_t)a << 30) / b);
}

Fixed16 fixRecip(Fixed16 a) {
    return low32(divTrunc((int64_t)1 << 32, a));
}

int32_t fixDivRem(uint32_t a, int32_t b, int32_t* remainder) {
    int64_t n = (int64_t)a;
    *remainder = low32(remTrunc(n, b));
    return low32(divTrunc(n, b));
}

Fix64* fix64Mul(int32_t a, int32_t b, Fix64* out) {
    fromPair64(out, mul64(a, b));
    return out;
}

Fix64* fix64MulU(uint32_t a, uint32_t b, Fix64* out) {
    fromPair64(out, (uint64_t)a * b);
    return out;
}

Fix64* fix64Add(Fix64* d, Fix64 s) {
    fromPair64(d, (uint64_t)toPair64(*d) + (uint64_t)toPair64(s));
    return d;
}

Fix64* fix64Shr(Fix64* v, int n) {
    fromPair64(v, (uint64_t)(toPair64(*v) >> n));
    return v;
}

int32_t fix64DivRem(Fix64 v, int32_t d, int32_t* remainder) {
    int64_t n = toPair64(v);
    *remainder = low32(remTrunc(n, d));
    return low32(divTrunc(n, d));
}

uint32_t fix64DivRemU(Fix64 v, uint32_t d, uint32_t* remainder) {
    uint64_t n = (uint64_t)toPair64(v);
    *remainder = (uint32_t)(n % d);
    return (uint32_t)(n / d);
}

// ---- roots ----

uint32_t fixSqrt64(uint32_t lo, uint32_t hi) {
    // Two bits per round from the top; the 32-bit remainder is exact below 2^60.
    // Rounds over leading zero pairs leave root and remainder 0, so they are skipped; the
    // step is branch-free because its outcome is as good as random.
    uint64_t value = ((uint64_t)hi << 32) | lo;
    if (value == 0) return 0;
    uint32_t root = 0;
    uint32_t rem = 0;
    for (int shift = (63 - __builtin_clzll(value)) & ~1; shift >= 0; shift -= 2) {
        rem = (rem << 2) | (uint32_t)((value >> shift) & 3);
        uint32_t trial = (root << 2) + 1;
        uint32_t take = 0 - (uint32_t)(rem >= trial);
        rem -= trial & take;
        root = (root << 1) + (take & 1);
    }
    return root;
}

static uint32_t sqrtU64(uint64_t v) {
    return fixSqrt64((uint32_t)v, (uint32_t)(v >> 32));
}

uint32_t fixHypot(int32_t a, int32_t b) {
    return sqrtU64(mul64(a, a) + mul64(b, b));
}

uint32_t fixSqrtDiffSq(int32_t a, int32_t b) {
    return sqrtU64(mul64(a, a) - mul64(b, b));
}

uint32_t fixVecLength(const FixVec* v) {
    return sqrtU64(mul64(v->x, v->x) + mul64(v->y, v->y) + mul64(v->z, v->z));
}

// ---- vectors and matrices ----

FixVec* fixVecSet(FixVec* v, Fixed16 x, Fixed16 y, Fixed16 z) {
    v->x = x;
    v->y = y;
    v->z = z;
    return v;
}

FixVec* fixVecCopy(FixVec* d, const FixVec* s) {
    *d = *s;
    return d;
}

FixMat* fixMatScale(FixMat* m, Fixed16 sx, Fixed16 sy, Fixed16 sz) {
    memset(m->m, 0, sizeof m->m);
    m->m[0] = sx;
    m->m[4] = sy;
    m->m[8] = sz;
    return m;
}

FixMat* fixMatIdentity(FixMat* m) {
    return fixMatScale(m, 0x10000, 0x10000, 0x10000);
}

FixMat* fixMatCopy(FixMat* d, const FixMat* s) {
    *d = *s;
    return d;
}

FixMat* fixMatRotation(FixMat* m, BinaryAngle a, BinaryAngle b, BinaryAngle c) {
    // 2.30 to 16.16 by a division, which truncates toward zero.
    Fixed16 sa = fixSin(a) / 16384, ca = fixCos(a) / 16384;
    Fixed16 sb = fixSin(b) / 16384, cb = fixCos(b) / 16384;
    Fixed16 sc = fixSin(c) / 16384, cc = fixCos(c) / 16384;
    Fixed16 u = fixMul(sb, sc);
    Fixed16 w = fixMul(sb, cc);
    // The negated intermediate is multiplied again, which is how the rounding comes out.
    m->m[0] = fixMul(ca, cb);
    m->m[1] = fixMul(-u, ca) - fixMul(sa, cc);
    m->m[2] = fixMul(sa, sc) + fixMul(-w, ca);
    m->m[3] = fixMul(sa, cb);
    m->m[4] = fixMul(-u, sa) + fixMul(ca, cc);
    m->m[5] = fixMul(-w, sa) - fixMul(ca, sc);
    m->m[6] = sb;
    m->m[7] = fixMul(cb, sc);
    m->m[8] = fixMul(cb, cc);
    return m;
}

FixMat* fixMatTranspose(FixMat* d, const FixMat* s) {
    FixMat t = *s;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) d->m[r * 3 + c] = t.m[c * 3 + r];
    return d;
}

FixVec* fixMatMulVec(FixVec* o, const FixMat* m, const FixVec* v) {
    const Fixed16* e = m->m;
    o->x = dot3(e[0], e[1], e[2], v->x, v->y, v->z);
    o->y = dot3(e[3], e[4], e[5], v->x, v->y, v->z);
    o->z = dot3(e[6], e[7], e[8], v->x, v->y, v->z);
    return o;
}

FixVec* fixMatTMulVec(FixVec* o, const FixVec* v, const FixMat* m) {
    const Fixed16* e = m->m;
    o->x = dot3(e[0], e[3], e[6], v->x, v->y, v->z);
    o->y = dot3(e[1], e[4], e[7], v->x, v->y, v->z);
    o->z = dot3(e[2], e[5], e[8], v->x, v->y, v->z);
    return o;
}

FixMat* fixMatMul(FixMat* o, const FixMat* a, const FixMat* b) {
    const Fixed16* x = a->m;
    const Fixed16* y = b->m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            o->m[r * 3 + c] = dot3(x[r * 3], x[r * 3 + 1], x[r * 3 + 2], y[c], y[3 + c], y[6 + c]);
    return o;
}

Fixed16 fixVecDot(const FixVec* a, const FixVec* b) {
    return dot3(a->x, a->y, a->z, b->x, b->y, b->z);
}

FixVec* fixVecCross(FixVec* o, const FixVec* a, const FixVec* b) {
    Fixed16 x = sumShift16(mul64(a->y, b->z) - mul64(a->z, b->y));
    Fixed16 y = sumShift16(mul64(a->z, b->x) - mul64(a->x, b->z));
    Fixed16 z = sumShift16(mul64(a->x, b->y) - mul64(a->y, b->x));
    return fixVecSet(o, x, y, z);
}

// ---- segment crossing ----

bool fixSegmentIntersect(int32_t* outX, int32_t* outY, int32_t x1, int32_t y1, int32_t x2,
                         int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) {
    // Coordinate differences are taken in 64 bits; products and sums wrap as 64-bit adds.
    auto prod = [](int64_t p, int64_t q) { return (uint64_t)p * (uint64_t)q; };
    int64_t n = (int64_t)(prod(x1, (int64_t)y3 - y2) + prod(x2, (int64_t)y1 - y3) +
                          prod(x3, (int64_t)y2 - y1));
    int64_t d = (int64_t)(prod((int64_t)x1 - x2, (int64_t)y3 - y4) +
                          prod((int64_t)x3 - x4, (int64_t)y2 - y1));
    int64_t m = (int64_t)(prod(x1, (int64_t)y3 - y4) + prod(x3, (int64_t)y4 - y1) +
                          prod(x4, (int64_t)y1 - y3));
    if (d == 0) return false;
    if (d < 0) {
        d = (int64_t)(0 - (uint64_t)d);
        n = (int64_t)(0 - (uint64_t)n);
        m = (int64_t)(0 - (uint64_t)m);
    }
    if (d < 0 || n < 0 || n > d) return false; // d < 0 only when the negation overflowed
    if (m < 0 || m > d) return false;

    // s = n/d as a 2.30 value: normalise d to bit 62 and divide by its top 32 bits (doubled).
    uint64_t ds = (uint64_t)d;
    uint64_t ns = (uint64_t)n;
    while (ds < ((uint64_t)1 << 62)) {
        ds <<= 1;
        ns <<= 1;
    }
    uint64_t divisor = (ds << 1) >> 32;
    int64_t s = (int64_t)(((ns & ~((uint64_t)1 << 63)) / divisor) >> 1);

    *outX =
        (int32_t)((uint32_t)x3 + (uint32_t)(uint64_t)((int64_t)(prod((int64_t)x4 - x3, s)) >> 30));
    *outY =
        (int32_t)((uint32_t)y3 + (uint32_t)(uint64_t)((int64_t)(prod((int64_t)y4 - y3, s)) >> 30));
    return true;
}
