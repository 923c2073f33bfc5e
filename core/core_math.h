// Fixed-point maths: the one maths module of the program (and of the rasteriser
// libraries, which link it too). Pure integer functions with 64-bit intermediates.
#ifndef CORE_CORE_MATH_H
#define CORE_CORE_MATH_H

#include <stdint.h>

typedef int32_t Fixed16;      // 16 fraction bits, 1.0 = 0x10000
typedef int32_t Fixed30;      // 30 fraction bits, 1.0 = 0x40000000
typedef uint32_t BinaryAngle; // 2^32 per turn

struct FixVec {
    Fixed16 x, y, z;
};

struct FixMat {
    Fixed16 m[9]; // row by row: m00 m01 m02 m10 ... m22
};

// A 64-bit value as {signed high word, unsigned low word}, in that memory order.
struct Fix64 {
    int32_t hi;
    uint32_t lo;
};
static_assert(sizeof(FixVec) == 12 && sizeof(FixMat) == 36 && sizeof(Fix64) == 8);

// ---- primitives ----
// Divisors must be non-zero (for fixRecip at least 2 in magnitude) and quotients must fit
// 32 bits; callers guarantee both.
int32_t fixMulDiv(int32_t a, int32_t b, int32_t c);           // (a*b)/c truncated
uint32_t fixMulDivU(uint32_t a, uint32_t b, uint32_t c);      // (a*b)/c
// floor(a*b / 2^n), low 32 bits; inline: the simulation's inner loops call it per car and line.
inline int32_t fixMulShift(int32_t a, int32_t b, int n) {
    return (int32_t)(uint32_t)(uint64_t)(((int64_t)a * b) >> n);
}
// (a*b) >> n, low 32 bits
inline uint32_t fixMulShiftU(uint32_t a, uint32_t b, int n) {
    return (uint32_t)(((uint64_t)a * b) >> n);
}
Fixed16 fixMul(Fixed16 a, Fixed16 b);                         // floor(a*b / 2^16)
Fixed30 fixMul30(Fixed30 a, Fixed30 b);                       // floor(a*b / 2^30)
Fixed16 fixDiv(Fixed16 a, Fixed16 b);                         // (a*2^16)/b truncated
Fixed30 fixDiv30U(uint32_t a, uint32_t b);                    // (a*2^30)/b, a <= b
Fixed16 fixRecip(Fixed16 a);                                  // 2^32/a truncated
int32_t fixDivRem(uint32_t a, int32_t b, int32_t* remainder); // a/b truncated, a unsigned
Fix64* fix64Mul(int32_t a, int32_t b, Fix64* out);
Fix64* fix64MulU(uint32_t a, uint32_t b, Fix64* out);
Fix64* fix64Add(Fix64* d, Fix64 s); // d += s
Fix64* fix64Shr(Fix64* v, int n);   // arithmetic, n 0 to 31
int32_t fix64DivRem(Fix64 v, int32_t d, int32_t* remainder);
uint32_t fix64DivRemU(Fix64 v, uint32_t d, uint32_t* remainder);

// ---- angles and roots ----
Fixed30 fixSin(BinaryAngle a);
Fixed30 fixCos(BinaryAngle a);
BinaryAngle fixAtanRatio(uint32_t r); // r a 0.32 fraction: atan(r), 0 to 45 degrees
int32_t fixAsin(Fixed30 x);           // signed binary angle, -90 to +90 degrees
// The angle of (x, y) from +x toward +y; 0 for (0, 0); neither may be INT32_MIN.
BinaryAngle fixAtan2(int32_t x, int32_t y);
uint32_t fixSqrt64(uint32_t lo, uint32_t hi); // value below 2^60
uint32_t fixHypot(int32_t a, int32_t b);
uint32_t fixSqrtDiffSq(int32_t a, int32_t b); // |a| >= |b|
uint32_t fixVecLength(const FixVec* v);

// ---- vectors and matrices (each returns its first argument) ----
FixVec* fixVecSet(FixVec* v, Fixed16 x, Fixed16 y, Fixed16 z);
FixVec* fixVecCopy(FixVec* d, const FixVec* s);
FixMat* fixMatIdentity(FixMat* m);
FixMat* fixMatCopy(FixMat* d, const FixMat* s);
FixMat* fixMatScale(FixMat* m, Fixed16 sx, Fixed16 sy, Fixed16 sz);
// Heading a, pitch b, bank c.
FixMat* fixMatRotation(FixMat* m, BinaryAngle a, BinaryAngle b, BinaryAngle c);
FixMat* fixMatTranspose(FixMat* d, const FixMat* s);                // d may be s
FixVec* fixMatMulVec(FixVec* o, const FixMat* m, const FixVec* v);  // o != v
FixVec* fixMatTMulVec(FixVec* o, const FixVec* v, const FixMat* m); // o = m^T v, o != v
FixMat* fixMatMul(FixMat* o, const FixMat* a, const FixMat* b);     // o != a, b
Fixed16 fixVecDot(const FixVec* a, const FixVec* b);
FixVec* fixVecCross(FixVec* o, const FixVec* a, const FixVec* b);
// True, with the crossing point, when segment P1P2 meets P3P4 (ends included); parallel
// and collinear segments never meet.
bool fixSegmentIntersect(int32_t* outX, int32_t* outY, int32_t x1, int32_t y1, int32_t x2,
                         int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4);

// ---- CRC-32 (reflected, polynomial 0xEDB88320) without initial or final inversion ----
uint32_t crc32Update(const void* data, uint32_t length, uint32_t crc);

#endif
