// Texture conversion into the sampling layout (0xAARRGGBB, levels packed).
#include "platform/softgpu/softgpu_local.h"

#include <algorithm>

namespace {

// Converts palette, intensity, 16-bit and 32-bit texels into one array of 32-bit colours, and
// reads single texels back. sgTextureBuild empties the texture, checks each level before it
// allocates, then takes each texel through readRaw, the colour key test and decode. A refused
// build therefore leaves a texture of zero levels, for which sgTextureTexel returns 0.
int texelBytes(SgTexelFormat f) {
    switch (f) {
    case SgTexelFormat::Index4:
    case SgTexelFormat::Index8:
    case SgTexelFormat::Intensity8: return 1;
    case SgTexelFormat::Argb8888: return 4;
    default: return 2;
    }
}

bool needsColors(SgTexelFormat f) {
    return f == SgTexelFormat::Index4 || f == SgTexelFormat::Index8 ||
           f == SgTexelFormat::AlphaIndex88;
}

// The top bits are repeated at the bottom so that the full range is reached: 31 gives 248 | 7 =
// 255, and 16 gives 128 | 4 = 132.
inline uint32_t widen5(uint32_t v) {
    return v << 3 | v >> 2;
}

// The stored value of a texel (what the colour key compares) and its colour.
inline uint32_t decode(const SgTexelSource& src, uint32_t raw) {
    switch (src.format) {
    case SgTexelFormat::Index4: return src.colors[raw & 15];
    case SgTexelFormat::Index8: return src.colors[raw & 255];
    // Alpha comes from the texel's high byte; the palette entry's own alpha is masked off.
    case SgTexelFormat::AlphaIndex88: return (raw >> 8) << 24 | (src.colors[raw & 255] & 0xFFFFFF);
    case SgTexelFormat::Intensity8: return 0xFF000000u | raw * 0x010101u;
    case SgTexelFormat::Rgb565: {
        uint32_t g = (raw >> 5) & 63;
        return sg::argb(255, widen5(raw >> 11), g << 2 | g >> 4, widen5(raw & 31));
    }
    case SgTexelFormat::Argb1555:
        return sg::argb(raw & 0x8000 ? 255 : 0, widen5((raw >> 10) & 31), widen5((raw >> 5) & 31),
                        widen5(raw & 31));
    case SgTexelFormat::Argb4444:
        // Multiplying by 17 repeats the four bits: 15 becomes 255 and 8 becomes 136.
        return sg::argb((raw >> 12) * 17, ((raw >> 8) & 15) * 17, ((raw >> 4) & 15) * 17,
                        (raw & 15) * 17);
    case SgTexelFormat::Argb8888: return raw;
    }
    return 0;
}

inline uint32_t readRaw(const uint8_t* p, int bytes, SgTexelFormat f) {
    // The upper half of an Index4 byte is dropped before the key test, so key bounds meet values 0
    // to 15.
    if (bytes == 1) return f == SgTexelFormat::Index4 ? *p & 15u : *p;
    if (bytes == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Gives -1 for anything but a power of two; 1 gives 0 and 2048 gives 11.
int log2Exact(int32_t v) {
    if (v < 1 || (v & (v - 1)) != 0) return -1;
    int l = 0;
    while ((1 << l) < v) ++l;
    return l;
}

} // namespace

bool sgTextureBuild(SgTexture& tex, const SgTexelSource& src, const SgImage* levels,
                    int levelCount) {
    sgTextureClear(tex);
    if (!levels || levelCount < 1 || levelCount > sg::kMaxLevels) return false;
    if (needsColors(src.format) && !src.colors) return false;
    int lw = log2Exact(levels[0].width), lh = log2Exact(levels[0].height);
    // Sides stop at 2048, and the chain may not go past 1x1: 256x64 allows max(8, 6) + 1 = 9
    // levels.
    if (lw < 0 || lh < 0 || lw > 11 || lh > 11 || levelCount > std::max(lw, lh) + 1) return false;
    int bytes = texelBytes(src.format);

    size_t total = 0;
    uint32_t offset[sg::kMaxLevels] = {};
    for (int l = 0; l < levelCount; ++l) {
        const SgImage& im = levels[l];
        // Each side halves until it sticks at 1: 8x2 is followed by 4x1, 2x1 and 1x1.
        int32_t w = std::max(1, levels[0].width >> l), h = std::max(1, levels[0].height >> l);
        if (!im.pixels || im.width != w || im.height != h || im.stride < w * bytes) return false;
        offset[l] = static_cast<uint32_t>(total);
        total += static_cast<size_t>(w) * h;
    }

    tex.texels.resize(total);
    for (int l = 0; l < levelCount; ++l) {
        const SgImage& im = levels[l];
        uint32_t* out = tex.texels.data() + offset[l];
        for (int32_t y = 0; y < im.height; ++y) {
            const uint8_t* row =
                static_cast<const uint8_t*>(im.pixels) + static_cast<ptrdiff_t>(y) * im.stride;
            for (int32_t x = 0; x < im.width; ++x) {
                uint32_t raw = readRaw(row + x * bytes, bytes, src.format);
                // Both key bounds are inclusive and meet the stored value, not the colour; a match
                // becomes 0, which has zero alpha.
                bool keyed = src.keyed && raw >= src.keyLow && raw <= src.keyHigh;
                *out++ = keyed ? 0 : decode(src, raw);
            }
        }
        tex.levelOffset[l] = offset[l];
    }
    tex.width = levels[0].width;
    tex.height = levels[0].height;
    tex.levels = levelCount;
    tex.log2Width = static_cast<uint8_t>(lw);
    tex.log2Height = static_cast<uint8_t>(lh);
    // One texel below full alpha on any level, keyed ones included, clears this flag; triangle
    // set-up reads it to replace blending with a copy.
    tex.opaque = std::all_of(tex.texels.begin(), tex.texels.end(),
                             [](uint32_t t) { return t >> 24 == 255; });
    return true;
}

void sgTextureClear(SgTexture& tex) {
    sg::flushUsersOf(tex); // a frame may still draw with the old texels
    tex.width = tex.height = tex.levels = 0;
    tex.log2Width = tex.log2Height = 0;
    std::fill(std::begin(tex.levelOffset), std::end(tex.levelOffset), 0u);
    tex.texels.clear();
    tex.opaque = false;
}

uint32_t sgTextureTexel(const SgTexture& tex, int level, int x, int y) {
    if (level < 0 || level >= tex.levels) return 0;
    int32_t w = std::max(1, tex.width >> level), h = std::max(1, tex.height >> level);
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    size_t i = tex.levelOffset[level] + static_cast<size_t>(y) * w + x;
    return i < tex.texels.size() ? tex.texels[i] : 0;
}
