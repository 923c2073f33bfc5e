// Fixed-point maths: the exact edge cases, and random inputs against 128-bit integer or
// long double references within each routine's error.
#include "core/core_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using i128 = __int128;
constexpr long double kTurn = 4294967296.0L; // binary-angle units per full turn
constexpr long double kPi = 3.141592653589793238462643383279502884L;

// n is a shift count, not a divisor: floorDiv(-3, 1) is -2, where the division -3 / 2 would
// truncate to -1.
int64_t floorDiv(i128 a, int n) {
    return (int64_t)(a >> n);
} // arithmetic shift floors

// The seed is fixed, so a failure repeats on the next run. Each draw advances the one generator,
// so adding or reordering draws in a test changes all the inputs after it.
struct Rng {
    std::mt19937_64 gen{0x5eed1234};
    int32_t i32() { return (int32_t)(uint32_t)gen(); }
    uint32_t u32() { return (uint32_t)gen(); }
    int32_t range(int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(gen);
    }
    // A value of random magnitude, so small and large operands both occur.
    int32_t anyMagnitude() { return i32() >> (gen() % 31); }
};

// Distance between two binary angles, the short way round.
int64_t angleError(uint32_t got, long double radians) {
    // fmod keeps the sign of its first operand, so a negative angle comes out in (-kTurn, 0] and
    // is lifted by one turn to match the unsigned result.
    long double want = std::fmod(radians / (2 * kPi) * kTurn, kTurn);
    if (want < 0) want += kTurn;
    long double d = std::fabs((long double)got - want);
    // Near the wrap the plain difference is almost a whole turn: 0xFFFFFFFF against 1 gives
    // 4294967294, and the other way round gives the true 2. The cast drops any fraction of a unit.
    return (int64_t)std::min(d, kTurn - d);
}

} // namespace

// Pins the rounding direction of each routine, which differs between them: shifts floor, divisions
// truncate toward zero. Changing either shows up first on small negative operands such as these.
TEST(FixMath, EdgeCases) {
    EXPECT_EQ(fixMul(-1, 1), -1);         // floor
    EXPECT_EQ(fixMulDiv(-1, 1, 2), 0);    // truncation
    EXPECT_EQ(fixMulShift(-3, 1, 1), -2); // floor
    EXPECT_EQ(fixDiv(-1, 0x20000), 0);    // -0.5 units truncates to 0
    EXPECT_EQ(fixRecip(2), INT32_MIN);    // 2^31 keeps its low 32 bits
    EXPECT_EQ(fixRecip(-0x10000), -0x10000);
    EXPECT_EQ(fixDiv30U(1, 3), 0x40000000 / 3);
    EXPECT_EQ(fixDiv30U(7, 7), 0x40000000);

    // Angles are fractions of a 2^32 turn and results have 30 fraction bits, so 0x40000000 is a
    // quarter turn as the argument and 1.0 as the result.
    EXPECT_EQ(fixSin(0x40000000), 0x40000000);
    EXPECT_EQ(fixCos(0), 0x40000000);
    EXPECT_EQ(fixSin(0x80000000u), 0);
    EXPECT_EQ(fixSin(0xC0000000u), -0x40000000);
    EXPECT_EQ(fixCos(0x80000000u), -0x40000000);

    // fixAtan2 takes x before y, the reverse of std::atan2: (0, 5) points up the y axis and gives
    // a quarter turn. The zero vector has no direction and is defined as 0.
    EXPECT_EQ(fixAtan2(1, 1), 0x20000000u);
    EXPECT_EQ(fixAtan2(0, 5), 0x40000000u);
    EXPECT_EQ(fixAtan2(-1, 0), 0x80000000u);
    EXPECT_EQ(fixAtan2(0, -3), 0xC0000000u);
    EXPECT_EQ(fixAtan2(0, 0), 0u);
    EXPECT_EQ(fixAtan2(-7, -7), 0xA0000000u);
    EXPECT_EQ(fixAtan2(INT32_MAX, 0), 0u);

    EXPECT_EQ(fixAsin(0), 0);
    // The ends stop one unit short of the quarter turn, 2^30, on both sides.
    EXPECT_EQ(fixAsin(0x40000000), (1 << 30) - 1);
    EXPECT_EQ(fixAsin(-0x40000000), -(1 << 30) + 1);
    EXPECT_EQ(fixAtanRatio(0), 0u);

    // The low word comes first and the high word second, so (0, 1 << 27) is 2^27 * 2^32 = 2^59.
    EXPECT_EQ(fixSqrt64(0xFFFFFFFFu, 0), 65535u);
    EXPECT_EQ(fixSqrt64(0, 1u << 27), 759250124u); // 2^59
    EXPECT_EQ(fixSqrt64(0, 0), 0u);
    EXPECT_EQ(fixSqrt64(0xFFFFFFFFu, 0x0FFFFFFFu), (1u << 30) - 1); // 2^60 - 1
    EXPECT_EQ(fixHypot(3, -4), 5u);
    EXPECT_EQ(fixSqrtDiffSq(-5, 4), 3u);
}

// Each routine is compared with the same operation done in 128 or 64 bits. Products are cut to
// their low 32 bits, so overflow must wrap; quotients are compared only when they fit.
TEST(FixMath, ProductsAndQuotientsMatchWideArithmetic) {
    Rng r;
    for (int i = 0; i < 200000; ++i) {
        int32_t a = r.anyMagnitude(), b = r.anyMagnitude(), c = r.anyMagnitude();
        int n = (int)(r.gen() % 32);
        i128 ab = (i128)a * b;
        ASSERT_EQ(fixMulShift(a, b, n), (int32_t)(uint32_t)floorDiv(ab, n)) << a << " " << b;
        ASSERT_EQ(fixMul(a, b), (int32_t)(uint32_t)floorDiv(ab, 16));
        ASSERT_EQ(fixMul30(a, b), (int32_t)(uint32_t)floorDiv(ab, 30));
        uint32_t ua = (uint32_t)a, ub = (uint32_t)b;
        ASSERT_EQ(fixMulShiftU(ua, ub, n), (uint32_t)(((unsigned __int128)ua * ub) >> n));

        Fix64 p;
        fix64Mul(a, b, &p);
        // hi carries the sign and lo is unsigned, so widening lo fills its upper half with zeros
        // and the OR leaves hi intact.
        ASSERT_EQ(((int64_t)p.hi << 32 | p.lo), (int64_t)ab);
        fix64MulU(ua, ub, &p);
        ASSERT_EQ(((uint64_t)(uint32_t)p.hi << 32 | p.lo), (uint64_t)ua * ub);

        // Divisions only where the quotient fits, as callers guarantee.
        if (c != 0 && ab / c >= INT32_MIN && ab / c <= INT32_MAX) {
            ASSERT_EQ(fixMulDiv(a, b, c), (int32_t)(ab / c)) << a << " " << b << " " << c;
        }
        if (ub != 0 && (uint64_t)ua * (uint32_t)c / ub <= UINT32_MAX) {
            ASSERT_EQ(fixMulDivU(ua, (uint32_t)c, ub), (uint32_t)((uint64_t)ua * (uint32_t)c / ub));
        }
        // The quotient is worked out before b is tested, so a zero b is replaced by 1 to keep the
        // reference itself from dividing by zero.
        i128 q = ((i128)a << 16) / (b ? b : 1);
        if (b != 0 && q >= INT32_MIN && q <= INT32_MAX) {
            ASSERT_EQ(fixDiv(a, b), (int32_t)q);
        }
        // Zero has no reciprocal, and for 1 and -1 the quotient 2^32 / a needs more than 32 bits.
        if (a >= 2 || a <= -2) {
            ASSERT_EQ(fixRecip(a), (int32_t)(uint32_t)(((i128)1 << 32) / a));
        }
        // The dividend is unsigned and the divisor signed, so the remainder is never negative: 7 /
        // -2 gives -3 with remainder 1.
        if (b != 0 && (i128)ua / b >= INT32_MIN && (i128)ua / b <= INT32_MAX) {
            int32_t rem = 0;
            ASSERT_EQ(fixDivRem(ua, b, &rem), (int32_t)((i128)ua / b));
            ASSERT_EQ(rem, (int32_t)((i128)ua % b));
        }
        // Ordering the operands keeps the ratio at or below 1, so the result is at most 2^30 and
        // fits a signed word.
        uint32_t lo = std::min(ua, ub), hi = std::max(ua, ub);
        if (hi != 0) {
            ASSERT_EQ(fixDiv30U(lo, hi), (int32_t)(((uint64_t)lo << 30) / hi));
        }
    }
}

TEST(FixMath, PairArithmetic) {
    Rng r;
    for (int i = 0; i < 100000; ++i) {
        int64_t x = (int64_t)r.gen(), y = (int64_t)r.gen();
        Fix64 a{(int32_t)(x >> 32), (uint32_t)x}, b{(int32_t)(y >> 32), (uint32_t)y};
        Fix64 s = a;
        EXPECT_EQ(fix64Add(&s, b), &s);
        // The sum is compared unsigned because x + y may pass the signed range; the pair has to
        // carry from lo into hi and wrap at 64 bits.
        ASSERT_EQ((uint64_t)(uint32_t)s.hi << 32 | s.lo, (uint64_t)x + (uint64_t)y);
        int n = (int)(r.gen() % 32);
        s = a;
        fix64Shr(&s, n);
        ASSERT_EQ(((int64_t)s.hi << 32 | s.lo), x >> n);

        int32_t d = r.anyMagnitude();
        // Only the divisions below need a nonzero d; the addition and shift have already been
        // checked for this round.
        if (d == 0) continue;
        int64_t v = (int64_t)r.i32() * r.anyMagnitude() / 2; // keeps most quotients in range
        Fix64 pv{(int32_t)(v >> 32), (uint32_t)v};
        if (v / d >= INT32_MIN && v / d <= INT32_MAX) {
            int32_t rem = 0;
            ASSERT_EQ(fix64DivRem(pv, d, &rem), (int32_t)(v / d));
            ASSERT_EQ(rem, (int32_t)(v % d));
        }
        // The same bits are read again as unsigned numbers, so a negative v becomes a dividend
        // above 2^63 and a negative d a divisor of at least 2^31.
        uint64_t uv = (uint64_t)v, ud = (uint32_t)d;
        if (uv / ud <= UINT32_MAX) {
            uint32_t rem = 0;
            ASSERT_EQ(fix64DivRemU(pv, (uint32_t)ud, &rem), (uint32_t)(uv / ud));
            ASSERT_EQ(rem, (uint32_t)(uv % ud));
        }
    }
    // Fixes the layout with hi first, which the brace initialisers above also rely on.
    static_assert(offsetof(Fix64, hi) == 0 && offsetof(Fix64, lo) == 4);
}

TEST(FixMath, TablesHoldTheRoundedValues) {
    // Table entries are what the routines give with no fraction.
    for (int i = 0; i < 1024; ++i) {
        // A full turn over 1024 entries is 2^22 units a step, so i = 256 lands on the quarter turn
        // 0x40000000.
        ASSERT_EQ(fixSin((uint32_t)i << 22),
                  (int32_t)std::llround(std::sin(2 * kPi * i / 1024) * 1073741824.0L))
            << i;
        ASSERT_EQ(fixCos((uint32_t)i << 22),
                  (int32_t)std::llround(std::cos(2 * kPi * i / 1024) * 1073741824.0L))
            << i;
    }
    // The argument is a ratio with 32 fraction bits, so i << 24 is i / 256; a ratio of exactly 1
    // can't be expressed.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(fixAtanRatio((uint32_t)i << 24),
                  (uint32_t)std::llround(std::atan(i / 256.0L) / (2 * kPi) * kTurn))
            << i;
    // Nodes lie 2^24 apart, 1/64 of the 2^30 that stands for 1.0, with j = 64 at zero. The two end
    // nodes are left out because they are held one unit short of the rounded value.
    for (int j = 1; j < 128; ++j)
        ASSERT_EQ(fixAsin((j - 64) * (1 << 24)),
                  (int32_t)std::llround(std::asin((j - 64) / 64.0L) / (2 * kPi) * kTurn))
            << j;
}

TEST(FixMath, SineAndCosineWithinInterpolationError) {
    // Linear steps of 1/1024 turn: at most h^2/8 = 4.7e-6 off, about 5053 units of 2^30.
    Rng r;
    for (int i = 0; i < 200000; ++i) {
        uint32_t a = r.u32();
        long double rad = a / kTurn * 2 * kPi;
        // The limit is the 5053 units of chord error plus a few for rounding.
        ASSERT_NEAR(fixSin(a), std::sin(rad) * 1073741824.0L, 5060) << a;
        ASSERT_NEAR(fixCos(a), std::cos(rad) * 1073741824.0L, 5060) << a;
    }
}

TEST(FixMath, Atan2InEveryOctant) {
    struct Case {
        int32_t x, y;
    };
    // One vector in each octant, and on each boundary between them.
    const Case cases[] = {{1000, 300},   {300, 1000},   {-300, 1000}, {-1000, 300},
                          {-1000, -300}, {-300, -1000}, {300, -1000}, {1000, -300},
                          {5, 5},        {-5, 5},       {-5, -5},     {5, -5},
                          {9, 0},        {0, 9},        {-9, 0},      {0, -9}};
    for (const Case& c : cases)
        EXPECT_LE(angleError(fixAtan2(c.x, c.y), std::atan2((long double)c.y, (long double)c.x)),
                  850)
            << c.x << "," << c.y;

    // Steps of 1/256 in the ratio: at most 0.65 h^2/8 = 1.24e-6 radians, about 850 units.
    Rng r;
    for (int i = 0; i < 200000; ++i) {
        int32_t x = r.anyMagnitude(), y = r.anyMagnitude();
        // INT32_MIN has no positive counterpart in 32 bits, and the zero vector has no angle to
        // compare with.
        if (x == INT32_MIN || y == INT32_MIN || (x == 0 && y == 0)) continue;
        ASSERT_LE(angleError(fixAtan2(x, y), std::atan2((long double)y, (long double)x)), 850)
            << x << "," << y;
    }
}

TEST(FixMath, AsinWithinChordError) {
    // Steps of 1/64: the chord is at most h^2/8 times the largest |asin''| = |x|/(1-x^2)^1.5
    // of the step off the arcsine, which grows toward the ends; plus rounding.
    auto node = [](int k) {
        // Table node k as an ideal value, for k from 0 to 128. The clamp changes only the two
        // ends, pulling a quarter turn of 2^30 in by one unit.
        long double v = std::asin((k - 64) / 64.0L) / (2 * kPi) * kTurn;
        return std::clamp(v, -(long double)((1 << 30) - 1), (long double)((1 << 30) - 1));
    };
    Rng r;
    for (int i = 0; i < 200000; ++i) {
        int32_t x = r.range(-0x40000000, 0x40000000);
        // Shifts x from -2^30..2^30 to a table position from 0 to 128; x = 0 gives 64.
        long double pos = ((long double)x + 0x40000000) / (1 << 24);
        // At x = 0x40000000 the position is 128, so the cap keeps j at 127 with a fraction of 1,
        // which yields node(128) and never asks for node(129).
        int j = std::min((int)pos, 127);
        // Exactly between its two table neighbours, to rounding.
        long double chord = node(j) + (node(j + 1) - node(j)) * (pos - j);
        ASSERT_NEAR(fixAsin(x), chord, 3) << x;
        if (j == 0 || j == 127) continue; // the last steps reach the infinite slope
        // The second derivative grows with |x|, so the end of the step farther from zero gives the
        // worst case: for j = 100 that is 37/64, not 36/64.
        long double edge = std::max(std::fabs((j - 64) / 64.0L), std::fabs((j - 63) / 64.0L));
        long double bend = edge / std::pow(1 - edge * edge, 1.5L);
        // Here h is 1/64, so h^2/8 is 1 / (64 * 64 * 8); the rest turns radians into angle units
        // and adds the rounding allowance of the chord check.
        long double bound = bend / (64.0L * 64 * 8) / (2 * kPi) * kTurn + 3;
        ASSERT_LE(angleError((uint32_t)fixAsin(x), std::asin(x / 1073741824.0L)), bound) << x;
    }
}

TEST(FixMath, RootsAreExactFloors) {
    Rng r;
    // A floor root satisfies root^2 <= v < (root + 1)^2. The squares are taken in 128 bits because
    // (root + 1)^2 can reach 2^64.
    auto check = [](uint64_t v, uint32_t root) {
        return (unsigned __int128)root * root <= v &&
               (unsigned __int128)(root + 1ull) * (root + 1ull) > v;
    };
    for (int i = 0; i < 200000; ++i) {
        uint64_t v = r.gen() >> (4 + r.gen() % 60); // below 2^60
        ASSERT_TRUE(check(v, fixSqrt64((uint32_t)v, (uint32_t)(v >> 32)))) << v;
        // With components up to 2^29 each square is at most 2^58, so even the three-part sum below
        // is 3 * 2^58 and stays under 2^60.
        int32_t a = r.range(-(1 << 29), 1 << 29), b = r.range(-(1 << 29), 1 << 29);
        ASSERT_TRUE(check((uint64_t)((int64_t)a * a + (int64_t)b * b), fixHypot(a, b)));
        // The larger magnitude must come first, or the difference of squares would be negative and
        // have no root.
        if (std::abs(a) < std::abs(b)) std::swap(a, b);
        ASSERT_TRUE(check((uint64_t)((int64_t)a * a - (int64_t)b * b), fixSqrtDiffSq(a, b)));
        FixVec v3{a, b, r.range(-(1 << 29), 1 << 29)};
        uint64_t sq = (uint64_t)((int64_t)v3.x * v3.x) + (uint64_t)((int64_t)v3.y * v3.y) +
                      (uint64_t)((int64_t)v3.z * v3.z);
        ASSERT_TRUE(check(sq, fixVecLength(&v3)));
    }
}

TEST(FixMath, VectorAndMatrixProductsFloorTheWideSum) {
    Rng r;
    // The three products are added at full width and floored once. Flooring each one first would
    // lose the fractions: three products of 0x8000 add to 1.5 and give 1, but separately give 0.
    auto dot = [](int32_t a0, int32_t a1, int32_t a2, int32_t b0, int32_t b1, int32_t b2) {
        i128 s = (i128)a0 * b0 + (i128)a1 * b1 + (i128)a2 * b2;
        return (int32_t)(uint32_t)(uint64_t)(s >> 16);
    };
    for (int i = 0; i < 20000; ++i) {
        FixMat a, b, o;
        FixVec v, w, ov;
        for (int k = 0; k < 9; ++k) {
            // Entries reach 2^24, so a sum can be 3 * 2^48 and still exceed 32 bits after the
            // shift; the comparison is then on the wrapped low word.
            a.m[k] = r.range(-(1 << 24), 1 << 24);
            b.m[k] = r.range(-(1 << 24), 1 << 24);
        }
        fixVecSet(&v, r.range(-(1 << 24), 1 << 24), r.range(-(1 << 24), 1 << 24),
                  r.range(-(1 << 24), 1 << 24));
        fixVecSet(&w, r.anyMagnitude(), r.anyMagnitude(), r.anyMagnitude());

        ASSERT_EQ(fixMatMul(&o, &a, &b), &o);
        // Matrices are stored row by row, and each element is a row of a against a column of b.
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                ASSERT_EQ(o.m[row * 3 + col], dot(a.m[row * 3], a.m[row * 3 + 1], a.m[row * 3 + 2],
                                                  b.m[col], b.m[3 + col], b.m[6 + col]));
        fixMatMulVec(&ov, &a, &v);
        EXPECT_EQ(ov.x, dot(a.m[0], a.m[1], a.m[2], v.x, v.y, v.z));
        EXPECT_EQ(ov.y, dot(a.m[3], a.m[4], a.m[5], v.x, v.y, v.z));
        EXPECT_EQ(ov.z, dot(a.m[6], a.m[7], a.m[8], v.x, v.y, v.z));
        // This one takes the vector before the matrix and uses the columns of a, which is the
        // product with its transpose; fixMatMulVec above uses the rows.
        fixMatTMulVec(&ov, &v, &a);
        EXPECT_EQ(ov.x, dot(a.m[0], a.m[3], a.m[6], v.x, v.y, v.z));
        EXPECT_EQ(ov.y, dot(a.m[1], a.m[4], a.m[7], v.x, v.y, v.z));
        EXPECT_EQ(ov.z, dot(a.m[2], a.m[5], a.m[8], v.x, v.y, v.z));
        EXPECT_EQ(fixVecDot(&v, &w), dot(v.x, v.y, v.z, w.x, w.y, w.z));
        fixVecCross(&ov, &v, &w);
        // As in dot, the subtraction comes before the shift, so there is a single floor.
        auto cross = [](int32_t p, int32_t q, int32_t s, int32_t t) {
            return (int32_t)(uint32_t)(uint64_t)(((i128)p * q - (i128)s * t) >> 16);
        };
        EXPECT_EQ(ov.x, cross(v.y, w.z, v.z, w.y));
        EXPECT_EQ(ov.y, cross(v.z, w.x, v.x, w.z));
        EXPECT_EQ(ov.z, cross(v.x, w.y, v.y, w.x));
    }
    // Full-range sums pass 2^63 and wrap as the machine's adds do.
    FixVec big{INT32_MIN, INT32_MIN, INT32_MIN};
    // Each square is 2^62 and the sum 3 * 2^62 passes the signed limit. Unsigned it is
    // 0xC000000000000000, whose bits 16 to 47 are all zero, so the expected result is 0.
    EXPECT_EQ(fixVecDot(&big, &big), (int32_t)(uint32_t)(((uint64_t)3 << 62) >> 16));
}

TEST(FixMath, MatrixHelpers) {
    FixMat m, t;
    for (int k = 0; k < 9; ++k) m.m[k] = k + 1;
    fixMatCopy(&t, &m);
    // Source and destination are the same matrix, so each mirrored pair has to be swapped without
    // overwriting a value still to be read.
    EXPECT_EQ(fixMatTranspose(&t, &t), &t); // in place
    const Fixed16 want[9] = {1, 4, 7, 2, 5, 8, 3, 6, 9};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(t.m[k], want[k]);
    fixMatTranspose(&m, &t);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(m.m[k], k + 1);

    // m still holds 1 to 9 here, so the zeros off the diagonal show that the scale matrix is built
    // afresh and not multiplied into the old contents.
    fixMatScale(&m, 2, 3, 4);
    const Fixed16 diag[9] = {2, 0, 0, 0, 3, 0, 0, 0, 4};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(m.m[k], diag[k]);
    fixMatIdentity(&m);
    FixVec v{5, -6, 7}, o;
    fixMatMulVec(&o, &m, &v);
    EXPECT_EQ(o.x, 5);
    EXPECT_EQ(o.y, -6);
    EXPECT_EQ(o.z, 7);
}

// The reference is the formula in long double, row by row. With b and c zero it reduces to a plain
// turn by a in the first two axes, which is a quick way to check the signs.
TEST(FixMath, RotationMatchesItsFormulaAndIsARotation) {
    Rng r;
    for (int i = 0; i < 20000; ++i) {
        uint32_t a = r.u32(), b = r.u32(), c = r.u32();
        FixMat m;
        fixMatRotation(&m, a, b, c);
        auto rad = [](uint32_t x) { return x / kTurn * 2 * kPi; };
        long double sa = std::sin(rad(a)), ca = std::cos(rad(a)), sb = std::sin(rad(b)),
                    cb = std::cos(rad(b)), sc = std::sin(rad(c)), cc = std::cos(rad(c));
        const long double want[9] = {ca * cb,
                                     -sb * sc * ca - sa * cc,
                                     sa * sc - sb * cc * ca,
                                     sa * cb,
                                     -sb * sc * sa + ca * cc,
                                     -sb * cc * sa - ca * sc,
                                     sb,
                                     cb * sc,
                                     cb * cc};
        // Each sine or cosine is within 1.31 units of 2^-16 (interpolation, then the 2.30 to
        // 16.16 cut); each product adds its factors' errors and a unit of flooring, and the
        // two-product elements sum two such errors: at most about 8.5 units.
        for (int k = 0; k < 9; ++k) ASSERT_NEAR(m.m[k], want[k] * 65536, 9) << i << " " << k;

        // Rows are orthonormal to within those units.
        FixMat t, p;
        // For a rotation the transpose is the inverse, so m times t should be the identity: 65536
        // at k = 0, 4 and 8, where k % 4 is 0, and zero elsewhere.
        fixMatTranspose(&t, &m);
        fixMatMul(&p, &m, &t);
        for (int k = 0; k < 9; ++k) ASSERT_NEAR(p.m[k], k % 4 == 0 ? 65536 : 0, 12) << k;
    }
    FixMat m;
    // Zero angles fall exactly on table entries, so the identity must come out with no tolerance
    // at all.
    fixMatRotation(&m, 0, 0, 0);
    const Fixed16 id[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(m.m[k], id[k]);
}

TEST(FixMath, SegmentIntersectEdgeCases) {
    int32_t x = 0, y = 0;
    // Meeting at an endpoint gives that endpoint.
    EXPECT_TRUE(fixSegmentIntersect(&x, &y, 0, 0, 10, 10, 10, 10, 20, 0));
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 10);
    EXPECT_TRUE(fixSegmentIntersect(&x, &y, 0, 0, 10, 10, 20, 0, 10, 10));
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 10);
    // A crossing inside both segments: the second runs up the line x = 50 and meets the first
    // halfway along each.
    EXPECT_TRUE(fixSegmentIntersect(&x, &y, 0, 0, 100, 0, 50, -50, 50, 50));
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 0);
    // Parallel, collinear and missing segments never cross.
    EXPECT_FALSE(fixSegmentIntersect(&x, &y, 0, 0, 10, 0, 0, 5, 10, 5));
    EXPECT_FALSE(fixSegmentIntersect(&x, &y, 0, 0, 10, 0, 5, 0, 20, 0));
    // Near misses by one unit: this segment passes just beyond the end at x = 10, and the next
    // starts just above the line at y = 1.
    EXPECT_FALSE(fixSegmentIntersect(&x, &y, 0, 0, 10, 0, 11, -5, 11, 5));
    EXPECT_FALSE(fixSegmentIntersect(&x, &y, 0, 0, 10, 0, 5, 1, 5, 9));
}

TEST(FixMath, SegmentIntersectMatchesDoubleReference) {
    Rng r;
    int crossings = 0;
    for (int i = 0; i < 200000; ++i) {
        int32_t c[8];
        for (int32_t& v : c) v = r.range(-(1 << 20), 1 << 20);
        long double x1 = c[0], y1 = c[1], x2 = c[2], y2 = c[3], x3 = c[4], y3 = c[5], x4 = c[6],
                    y4 = c[7];
        // P1 + t (P2 - P1) = P3 + s (P4 - P3)
        long double den = (x2 - x1) * (y4 - y3) - (y2 - y1) * (x4 - x3);
        // A zero determinant means parallel segments or one of no length, where s and t are
        // undefined.
        if (den == 0) continue;
        // s runs along the second segment and t along the first. For (0,0)-(100,0) and
        // (50,-50)-(50,50), den is 10000 and both come out as 5000 / 10000 = 0.5.
        long double s = ((x3 - x1) * (y2 - y1) - (y3 - y1) * (x2 - x1)) / den;
        long double t = ((x3 - x1) * (y4 - y3) - (y3 - y1) * (x4 - x3)) / den;
        const long double eps = 1e-9L;
        // Both parameters must lie within 0 to 1 for a crossing. The narrow band around the ends
        // belongs to neither flag, so once it is skipped, not inside means outside.
        bool inside = s > eps && s < 1 - eps && t > eps && t < 1 - eps;
        bool outside = s < -eps || s > 1 + eps || t < -eps || t > 1 + eps;
        if (!inside && !outside) continue; // too close to an end to call
        int32_t x = 0, y = 0;
        bool got = fixSegmentIntersect(&x, &y, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
        ASSERT_EQ(got, inside) << i;
        if (!got) continue;
        ++crossings;
        // s is cut to 2^-30 and the product floored: within two units for these spans.
        ASSERT_NEAR(x, x3 + s * (x4 - x3), 2) << i;
        ASSERT_NEAR(y, y3 + s * (y4 - y3), 2) << i;
    }
    // Makes sure the random draw really produced crossings, since the position checks run only for
    // those.
    EXPECT_GT(crossings, 10000);
}
