// Targets, pixel values, rectangle fills and pixel writes.
#include "platform/softgpu/softgpu_local.h"

#include <algorithm>

namespace sg {

// Checks the target and cuts its clip to the surface. True doesn't mean there is anything to draw:
// the box may be empty or inverted, and callers test for that. On false the box is left unset.
bool clipBox(const SgTarget& t, SgRect& box) {
    if (!t.pixels || t.width < 1 || t.height < 1 || t.width > kMaxTargetSide ||
        t.height > kMaxTargetSide)
        return false;
    if (t.format != SgFormat::Rgb565 && t.format != SgFormat::Rgb555 &&
        t.format != SgFormat::Index8)
        return false;
    // Also turns away zero and negative strides, since the width is at least 1 by now.
    if (t.stride < t.width * bytesPerPixel(t.format)) return false;
    box.x0 = std::max(t.clip.x0, 0);
    box.y0 = std::max(t.clip.y0, 0);
    box.x1 = std::min(t.clip.x1, t.width);
    box.y1 = std::min(t.clip.y1, t.height);
    return true;
}

} // namespace sg

using namespace sg;

// Drops the low bits of each channel without rounding and ignores alpha: 0xFF8040 becomes 0xFC08
// in Rgb565 and 0x7E08 in Rgb555.
uint32_t sgPack(SgFormat f, uint32_t c) {
    switch (f) {
    case SgFormat::Rgb565: return ((c >> 8) & 0xF800) | ((c >> 5) & 0x7E0) | ((c >> 3) & 0x1F);
    case SgFormat::Rgb555: return ((c >> 9) & 0x7C00) | ((c >> 6) & 0x3E0) | ((c >> 3) & 0x1F);
    case SgFormat::Index8: return c & 0xFF;
    }
    return 0;
}

// The 16-bit formats come back opaque; an Index8 value stays a bare index, with no alpha added.
uint32_t sgUnpack(SgFormat f, uint32_t p) {
    uint32_t r, g, b;
    switch (f) {
    case SgFormat::Rgb565: unpack<SgFormat::Rgb565>(static_cast<uint16_t>(p), r, g, b); break;
    case SgFormat::Rgb555: unpack<SgFormat::Rgb555>(static_cast<uint16_t>(p), r, g, b); break;
    default: return p & 0xFF;
    }
    return argb(255, r, g, b);
}

void sgFillRect(const SgTarget& t, SgRect r, uint32_t pixel) {
    if (t.frame) return recordFill(t, r, pixel);
    SgRect box;
    if (!clipBox(t, box)) return;
    int32_t x0 = std::max(r.x0, box.x0), x1 = std::min(r.x1, box.x1);
    int32_t y0 = std::max(r.y0, box.y0), y1 = std::min(r.y1, box.y1);
    // Needed before the fill: a negative width would turn into a huge size_t in memset.
    if (x0 >= x1 || y0 >= y1) return;
    for (int32_t y = y0; y < y1; ++y) {
        uint8_t* row = rowAddress(t, y);
        if (t.format == SgFormat::Index8)
            std::memset(row + x0, static_cast<int>(pixel & 0xFF), static_cast<size_t>(x1 - x0));
        else
            std::fill_n(reinterpret_cast<uint16_t*>(row) + x0, x1 - x0,
                        static_cast<uint16_t>(pixel));
    }
}

namespace {

// Expects p and colors already moved to the first visible pixel and count cut to match.
template <SgFormat F>
void writeSpan(uint16_t* p, const uint32_t* colors, int32_t count, SgBlend blend) {
    for (int32_t i = 0; i < count; ++i) {
        uint32_t c = colors[i], a = c >> 24;
        uint32_t r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
        // In other blend modes alpha is ignored, so even a colour with alpha 0 overwrites the
        // pixel.
        if (blend == SgBlend::SrcAlpha && a != 255) {
            if (a == 0) continue;
            blendOver<F>(p[i], r, g, b, a);
        }
        p[i] = pack<F>(r, g, b);
    }
}

} // namespace

void sgWriteSpan(const SgTarget& t, int32_t x, int32_t y, const uint32_t* colors, int32_t count,
                 SgBlend blend) {
    if (t.frame) return recordSpan(t, x, y, colors, count, blend);
    SgRect box;
    if (!colors || count <= 0 || t.format == SgFormat::Index8 || !clipBox(t, box)) return;
    if (y < box.y0 || y >= box.y1) return;
    // Summed in 64 bits so that x + count can't overflow.
    int64_t x0 = std::max<int64_t>(x, box.x0), x1 = std::min<int64_t>(int64_t{x} + count, box.x1);
    if (x0 >= x1) return;
    uint16_t* p = reinterpret_cast<uint16_t*>(rowAddress(t, y)) + x0;
    // Skips the colours cut off at the left: a span of 10 at x = -3 with the box starting at 0
    // begins with colors[3] and writes at most 7 pixels.
    const uint32_t* c = colors + (x0 - x);
    int32_t n = static_cast<int32_t>(x1 - x0);
    if (t.format == SgFormat::Rgb565)
        writeSpan<SgFormat::Rgb565>(p, c, n, blend);
    else
        writeSpan<SgFormat::Rgb555>(p, c, n, blend);
}
