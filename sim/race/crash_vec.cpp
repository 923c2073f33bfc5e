// Small 2-D helpers on Fixed30 pairs for the car-car contact: track offsets times unit
// vectors and rotations.
#include "sim/race/crash_local.h"

void vec2Set(Vec2* v, Fixed30 x, Fixed30 y) {
    v->x = x;
    v->y = y;
}

void vec2Copy(Vec2* dst, const Vec2* src) {
    *dst = *src;
}

// The rows are (c, -s) and (s, c), so mat2Apply turns a vector by +angle and mat2ApplyT by -angle.
void mat2FromAngle(Mat2* m, BinaryAngle angle) {
    const Fixed30 c = fixCos(angle), s = fixSin(angle);
    m->m[0] = c;
    m->m[1] = -s;
    m->m[2] = s;
    m->m[3] = c;
}

void vec2Scale(Fixed30 s, Vec2* v) {
    v->x = fixMul30(s, v->x);
    v->y = fixMul30(s, v->y);
}

void vec2Add(Vec2* a, const Vec2* b) {
    a->x += b->x;
    a->y += b->y;
}

void vec2Sub(Vec2* a, const Vec2* b) {
    a->x -= b->x;
    a->y -= b->y;
}

// One operand should be a Fixed30 unit vector; the result then keeps the other's units.
Fixed30 vec2Dot(const Vec2* a, const Vec2* b) {
    return fixMul30(a->x, b->x) + fixMul30(a->y, b->y);
}

// Quarter turn and scale by s/d in one step: (3, 4) with s = 2, d = 1 gives (-8, 6). A zero d
// leaves v unturned as well as unscaled.
void vec2PerpScale(int32_t s, Vec2* v, int32_t d) {
    if (d == 0) return;
    const int32_t x = v->x;
    v->x = fixMulDiv(-s, v->y, d);
    v->y = fixMulDiv(s, x, d);
}

// The raw 64-bit product is not shifted back, so perpendicular Fixed30 unit vectors give about
// 2^60, not 2^30 as in vec2Dot's scale.
int64_t vec2Cross(const Vec2* a, const Vec2* b) {
    return static_cast<int64_t>(a->x) * b->y - static_cast<int64_t>(b->x) * a->y;
}

void mat2Apply(const Mat2* m, Vec2* v) {
    const Fixed30 x = v->x, y = v->y;
    v->x = fixMul30(m->m[0], x) + fixMul30(m->m[1], y);
    v->y = fixMul30(m->m[2], x) + fixMul30(m->m[3], y);
}

// Multiplies by the transpose, which undoes mat2Apply for a rotation, up to rounding.
void mat2ApplyT(const Mat2* m, Vec2* v) {
    const Fixed30 x = v->x, y = v->y;
    v->x = fixMul30(m->m[0], x) + fixMul30(m->m[2], y);
    v->y = fixMul30(m->m[1], x) + fixMul30(m->m[3], y);
}

void vec2Perp(Vec2* v) {
    const Fixed30 x = v->x;
    v->x = -v->y;
    v->y = x;
}

void vec2Normalize(Vec2* v) {
    const uint32_t length = fixHypot(v->x, v->y);
    if (length == 0) return;
    // The 64-bit numerator prevents overflow and keeps the division signed despite the unsigned
    // length: (-3000, 4000) has length 5000, so x becomes -0.6 in Fixed30.
    v->x = static_cast<Fixed30>(static_cast<int64_t>(v->x) * 0x40000000 / length);
    v->y = static_cast<Fixed30>(static_cast<int64_t>(v->y) * 0x40000000 / length);
}
