// Table-driven sine, cosine, arctangent and arcsine. The tables are computed by the compiler
// (series in long double, rounded to the nearest integer), so they hold the same values on
// every build and need no start-up step.
#include "core/core_math.h"

namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;

constexpr long double sinSeries(long double x) { // |x| <= pi/4
    long double term = x, sum = x;
    for (int n = 1; n < 16; ++n) {
        term *= -x * x / ((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

constexpr long double cosSeries(long double x) { // |x| <= pi/4
    long double term = 1, sum = 1;
    for (int n = 1; n < 16; ++n) {
        term *= -x * x / ((2 * n - 1) * (2 * n));
        sum += term;
    }
    return sum;
}

// sin(2 pi k / 1024), exact at the quarter turns.
constexpr long double sinStep(int k) {
    auto firstQuadrant = [](int r) { // r in 0..256
        return r <= 128 ? sinSeries(kPi * r / 512) : cosSeries(kPi * (256 - r) / 512);
    };
    k &= 1023;
    int r = k & 255;
    switch (k >> 8) {
    case 0: return firstQuadrant(r);
    case 1: return firstQuadrant(256 - r);
    case 2: return -firstQuadrant(r);
    default: return -firstQuadrant(256 - r);
    }
}

// Euler's series, ratio x^2/(1+x^2) <= 1/2 per term for |x| <= 1.
constexpr long double atanSeries(long double x) {
    long double q = x * x / (1 + x * x);
    long double term = x / (1 + x * x), sum = term;
    for (int n = 1; n < 80; ++n) {
        term *= q * (2 * n) / (2 * n + 1);
        sum += term;
    }
    return sum;
}

constexpr long double sqrtNewton(long double v) {
    if (v <= 0) return 0;
    long double r = v < 1 ? 1 : v;
    for (int i = 0; i < 80; ++i) r = (r + v / r) / 2;
    return r;
}

constexpr long double asinValue(long double x) { // |x| <= 1
    return 2 * atanSeries(x / (1 + sqrtNewton(1 - x * x)));
}

constexpr int64_t roundNearest(long double v) {
    return v >= 0 ? (int64_t)(v + 0.5L) : -(int64_t)(-v + 0.5L);
}

struct SinTable {
    Fixed30 v[1281];
};
constexpr SinTable makeSinTable() {
    SinTable t{};
    for (int i = 0; i < 1281; ++i) t.v[i] = (Fixed30)roundNearest(sinStep(i) * 1073741824.0L);
    return t;
}

struct AtanTable {
    int32_t v[257];
};
constexpr AtanTable makeAtanTable() {
    AtanTable t{};
    for (int i = 0; i < 257; ++i)
        t.v[i] = (int32_t)roundNearest(atanSeries(i / 256.0L) / (2 * kPi) * 4294967296.0L);
    return t;
}

struct AsinTable {
    int32_t v[129];
};
constexpr AsinTable makeAsinTable() {
    // The ends stop one unit short of a quarter turn.
    constexpr int64_t limit = (1 << 30) - 1;
    AsinTable t{};
    for (int j = 0; j < 129; ++j) {
        int64_t a = roundNearest(asinValue((j - 64) / 64.0L) / (2 * kPi) * 4294967296.0L);
        t.v[j] = (int32_t)(a > limit ? limit : a < -limit ? -limit : a);
    }
    return t;
}

constexpr SinTable kSin = makeSinTable();
constexpr AtanTable kAtan = makeAtanTable();
constexpr AsinTable kAsin = makeAsinTable();

static_assert(kSin.v[0] == 0 && kSin.v[256] == 0x40000000 && kSin.v[512] == 0 &&
              kSin.v[768] == -0x40000000 && kSin.v[1280] == 0x40000000);
static_assert(kAtan.v[0] == 0 && kAtan.v[256] == 0x20000000);
static_assert(kAsin.v[0] == -(1 << 30) + 1 && kAsin.v[64] == 0 && kAsin.v[128] == (1 << 30) - 1);

inline int32_t lerp(const int32_t* t, uint32_t i, uint32_t f, int bits) {
    return t[i] + fixMulShift(t[i + 1] - t[i], (int32_t)f, bits);
}

} // namespace

Fixed30 fixSin(BinaryAngle a) {
    return lerp(kSin.v, a >> 22, a & 0x3FFFFF, 22);
}

Fixed30 fixCos(BinaryAngle a) {
    return lerp(kSin.v + 256, a >> 22, a & 0x3FFFFF, 22);
}

BinaryAngle fixAtanRatio(uint32_t r) {
    return (BinaryAngle)lerp(kAtan.v, r >> 24, r & 0xFFFFFF, 24);
}

int32_t fixAsin(Fixed30 x) {
    uint32_t j = ((uint32_t)x + 0x40000000u) >> 24;
    if (j >= 128) return kAsin.v[128]; // x = 1.0: no entry beyond the last
    return lerp(kAsin.v, j, (uint32_t)x & 0xFFFFFF, 24);
}

BinaryAngle fixAtan2(int32_t x, int32_t y) {
    // Fold into the first octant by quadrant; p and q are then both non-negative.
    BinaryAngle base;
    uint32_t p, q;
    if (x >= 0) {
        if (y >= 0) {
            base = 0;
            p = (uint32_t)x;
            q = (uint32_t)y;
        } else {
            base = 0xC0000000u;
            p = 0 - (uint32_t)y;
            q = (uint32_t)x;
        }
    } else {
        if (y >= 0) {
            base = 0x40000000u;
            p = (uint32_t)y;
            q = 0 - (uint32_t)x;
        } else {
            base = 0x80000000u;
            p = 0 - (uint32_t)x;
            q = 0 - (uint32_t)y;
        }
    }
    if (p == 0 && q == 0) return 0;
    if (q == p) return base + 0x20000000u;
    if (q < p) return base + fixAtanRatio((uint32_t)(((uint64_t)q << 32) / p));
    return base + 0x40000000u - fixAtanRatio((uint32_t)(((uint64_t)p << 32) / q));
}
