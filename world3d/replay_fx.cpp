// The live particles as replay records: 14 bytes each, in list order.
#include "world3d/fx_local.h"
#include "world3d/replay_local.h"

#include <string.h>

namespace {

int32_t clampTo(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : v > hi ? hi : v;
}
void put16(uint8_t* p, int32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put24(uint8_t* p, int32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
}
// A step >> 11, held at the ends once its size reaches 260000.
uint8_t stepByte(int32_t v) {
    // The shift alone ends at 126 for 259999 and at -127 for -259999, so 127 and -128 appear only
    // for steps that were held.
    if (v >= 260000) return 127;
    if (v <= -260000) return uint8_t(int8_t(-128));
    return uint8_t(int8_t(v >> 11));
}
// Packs a difference into ten bits of two's complement: -1024 >> 9 is -2, stored as 0x3FE. The
// subtraction is done in 64 bits so that distant points cannot overflow.
uint32_t delta10(int32_t far, int32_t near) {
    return uint32_t(clampTo(int32_t((int64_t(far) - near) >> 9), -511, 511)) & 0x3FFu;
}

// The kind in byte 0 decides the layout of the rest: sparks store x, y and z, the others track
// distance and lateral. Bytes that a layout skips stay zero.
void encode(const Particle& p, uint8_t* r) {
    memset(r, 0, REPLAY_PARTICLE_RECORD);
    r[0] = uint8_t(p.kind);
    r[1] = uint8_t(p.frame);
    if (p.kind == PK_SPARK) {
        put24(r + 2, p.x >> 5);
        put24(r + 5, p.y >> 5);
        put16(r + 9, clampTo(p.z >> 5, -32767, 32767));
        r[11] = uint8_t(int8_t(clampTo(p.vx >> 8, -127, 127)));
        r[12] = uint8_t(int8_t(clampTo(p.vy >> 8, -127, 127)));
        r[13] = 0xFF;
        return;
    }
    put24(r + 2, int32_t(uint32_t(p.distance) >> 8));
    put16(r + 5, clampTo(p.lateral >> 8, -32768, 32767));
    if (p.kind == PK_SMOKE_SEGMENT || p.kind == PK_DUST_SEGMENT) {
        // Three ten-bit offsets and the two-bit variant fill the word exactly. It is copied
        // because r + 7 may not be aligned.
        const uint32_t w = delta10(p.a1, p.x) | delta10(p.a2, p.y) << 10 |
                           delta10(p.a3, p.z) << 20 | uint32_t(p.variant & 3) << 30;
        memcpy(r + 7, &w, 4);
        r[11] = uint8_t(uint32_t(p.size) >> 24);
        r[12] = 0xFF;
        r[13] = uint8_t(uint32_t(p.fade) >> 24);
        return;
    }
    put16(r + 7, clampTo(p.height >> 8, 0, 0xFFFF));
    r[9] = uint8_t(uint32_t(p.a1) >> 24);
    r[10] = uint8_t(uint32_t(p.a2) >> 24);
    r[11] = uint8_t(uint32_t(p.kind == PK_SMOKE || p.kind == PK_DUST ? p.size : p.a3) >> 24);
    r[12] = stepByte(p.distanceStep);
    r[13] = stepByte(p.lateralStep);
}

} // namespace

// The caller's buffer must hold max records of 14 bytes. The lower of max and PARTICLE_POOL also
// bounds the local list.
int32_t particlesReplayRecords(uint8_t* out, int32_t max) {
    const Particle* list[PARTICLE_POOL];
    const int32_t n = particlesCopyActive(list, max < PARTICLE_POOL ? max : PARTICLE_POOL);
    for (int32_t i = 0; i < n; ++i) encode(*list[i], out + i * REPLAY_PARTICLE_RECORD);
    return n;
}
