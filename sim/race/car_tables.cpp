// The player physics' static tables as one block of bytes, for the network data check.
#include "sim/race/race_local.h"

namespace {

uint8_t* put16(uint8_t* at, uint16_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
    return at + 2;
}

} // namespace

int32_t playerPhysicsTables(uint8_t* out, int32_t size) {
    if (!out || size < PLAYER_PHYSICS_TABLE_BYTES) return 0;
    uint8_t* at = out;
    for (int32_t c = 0; c < 3; ++c) {
        const uint16_t* curve = tyreGripCurveTable(c);
        for (int32_t i = 0; i < 66; ++i) at = put16(at, curve[i]);
    }
    const int16_t* bumps = surfaceBumpTable();
    for (int32_t i = 0; i < 256; ++i) at = put16(at, uint16_t(bumps[i]));
    return int32_t(at - out);
}
