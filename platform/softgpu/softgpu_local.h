// Internals shared by the softgpu sources.
#pragma once

#include "platform/softgpu/softgpu.h"

#include <cstddef>
#include <cstring>

namespace sg {

constexpr int kSubBits = 4; // vertex positions snap to 1/16 pixel
constexpr int kSub = 1 << kSubBits;
constexpr double kGuard = 1048576.0; // triangles and lines are clipped to +-2^20 pixels first
constexpr int32_t kMaxTargetSide = 32768;
constexpr int kSegment = 16; // pixels between two perspective divisions
constexpr int kMaxLevels = 12;

// round(a * b / 255) for a, b in 0..255.
inline uint32_t mul255(uint32_t a, uint32_t b) {
    uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}
// round(t / 255) for t in 0..65025.
inline uint32_t div255(uint32_t t) {
    t += 128;
    return (t + (t >> 8)) >> 8;
}
inline uint32_t sat255(uint32_t v) {
    return v > 255 ? 255 : v;
}

inline uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

inline int bytesPerPixel(SgFormat f) {
    return f == SgFormat::Index8 ? 1 : 2;
}

// 4x4 ordered dither thresholds 0..15.
extern const uint8_t kDither[4][4];

// 16-bit pixel from 8-bit channels plus a dither bias in 0..15 (0 truncates).
template <SgFormat F> inline uint16_t pack(uint32_t r, uint32_t g, uint32_t b, uint32_t bias) {
    uint32_t b5 = bias >> 1;
    r = sat255(r + b5) >> 3;
    b = sat255(b + b5) >> 3;
    if constexpr (F == SgFormat::Rgb565) {
        g = sat255(g + (bias >> 2)) >> 2;
        return static_cast<uint16_t>(r << 11 | g << 5 | b);
    } else {
        g = sat255(g + b5) >> 3;
        return static_cast<uint16_t>(r << 10 | g << 5 | b);
    }
}

template <SgFormat F> inline void unpack(uint16_t p, uint32_t& r, uint32_t& g, uint32_t& b) {
    if constexpr (F == SgFormat::Rgb565) {
        r = p >> 11;
        g = (p >> 5) & 63;
        b = p & 31;
        g = g << 2 | g >> 4;
    } else {
        r = (p >> 10) & 31;
        g = (p >> 5) & 31;
        b = p & 31;
        g = g << 3 | g >> 2;
    }
    r = r << 3 | r >> 2;
    b = b << 3 | b >> 2;
}

// Blends 8-bit source channels by alpha a (1..254) over the pixel and packs the result.
template <SgFormat F>
inline uint16_t blendPixel(uint16_t dst, uint32_t r, uint32_t g, uint32_t b, uint32_t a,
                           uint32_t bias) {
    uint32_t dr, dg, db;
    unpack<F>(dst, dr, dg, db);
    uint32_t ia = 255 - a;
    return pack<F>(div255(r * a + dr * ia), div255(g * a + dg * ia), div255(b * a + db * ia), bias);
}

// The drawable box: clip and target intersected (possibly empty). False for a damaged target.
bool clipBox(const SgTarget& target, SgRect& box);

inline uint8_t* rowAddress(const SgTarget& t, int32_t y) {
    return static_cast<uint8_t*>(t.pixels) + static_cast<ptrdiff_t>(y) * t.stride;
}

// ---- Triangle set-up shared by the span loops ------------------------------------------------

// value(x, y) = a0 + ax (x - ox) + ay (y - oy), x and y in pixels.
struct Plane {
    double a0 = 0, ax = 0, ay = 0;
};

struct Level {
    const uint32_t* texels;
    int32_t shift;         // log2 of the level width
    uint32_t maskU, maskV; // level width - 1, height - 1
};

struct Tri {
    double ox, oy;
    Plane color[4]; // a, r, g, b (Gouraud), 0..255
    Plane spec[3];  // r, g, b (Gouraud with specular)
    Plane q, u, v;  // 1/w, and level-0 texel coordinates times 1/w
    uint32_t flatColor, flatSpec;

    // texture
    Level level[kMaxLevels];
    int32_t levelCount;
    bool mipmap, wrapU, wrapV, colorKey;
    uint32_t forceTexAlpha, forceDiffuseAlpha; // 255 makes that factor of the alpha product 1
    double texWidth, texHeight;

    // target
    uint8_t* base;
    int32_t stride;
    bool dither;
    uint32_t coverage; // 255, or the coverage of an anti-aliased fringe pixel
};

// Draws n pixels of row y from column x (all inside the drawable box).
using SpanFn = void (*)(const Tri& tri, int32_t x, int32_t y, int32_t n);

enum TexMode { TexNone = 0, TexPoint = 1, TexBilinear = 2 };
SpanFn selectSpan(SgFormat format, TexMode tex, bool gouraud, bool modulate, bool specular,
                  bool blend);

} // namespace sg
