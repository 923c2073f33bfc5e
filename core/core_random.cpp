// A draw of the race's own stream for the race data (the rating draws, the flag stand): it
// must stay on the race's generator, which a save carries and every peer shares. Apart from
// randomNext, so that its draws cross into it as any other caller's do.
#include "core/core_text.h"

int32_t randomRange(int32_t a, int32_t b) {
    if (a >= b) return a;
    // The width of the range in 32 unsigned bits: b - a overflows a signed int for ranges
    // wider than half the integers, and the draw still lies in [a, b).
    const uint32_t width = static_cast<uint32_t>(b) - static_cast<uint32_t>(a);
    const uint32_t r = ((randomNext() >> 7) & 0xFFFFFF) % width;
    return static_cast<int32_t>(static_cast<uint32_t>(a) + r);
}
