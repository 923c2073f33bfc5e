// Lines: whole-pixel stepped lines and sub-pixel plain and anti-aliased lines.
#include "platform/softgpu/softgpu_local.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using i128 = __int128;
using sg::ceilDiv;
using sg::floorDiv;

// Integer division truncates toward zero, which already rounds a negative quotient up, so only a
// positive n with a remainder needs the extra one: 3/2 gives 2, -3/2 gives -1.
inline i128 ceilDiv128(i128 n, i128 d) { // d > 0
    i128 q = n / d;
    return (n % d != 0 && n > 0) ? q + 1 : q;
}

// The right and bottom edges are exclusive, so an empty or inverted box accepts no pixel.
inline bool inBox(const SgRect& b, int64_t x, int64_t y) {
    return x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1;
}

// Does no bounds check: callers clip the coordinates or test them with inBox first.
inline void putPixel(const SgTarget& t, int64_t x, int64_t y, uint32_t pixel) {
    uint8_t* row = sg::rowAddress(t, static_cast<int32_t>(y));
    if (t.format == SgFormat::Index8)
        row[x] = static_cast<uint8_t>(pixel);
    else
        reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(pixel);
}

template <SgFormat F>
inline void blendAt(const SgTarget& t, int64_t x, int64_t y, uint32_t c, uint32_t a) {
    // Zero coverage or alpha leaves the stored pixel as it is, with no read or rewrite.
    if (a == 0) return;
    uint16_t* p = reinterpret_cast<uint16_t*>(sg::rowAddress(t, static_cast<int32_t>(y))) + x;
    uint32_t r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    // Full alpha skips the blend, so the destination is read only when it contributes to the
    // result.
    if (a < 255) sg::blendOver<F>(*p, r, g, b, a);
    *p = sg::pack<F>(r, g, b);
}

// Clips a segment to the guard square plane by plane, moving an outside end onto the plane
// (that coordinate exactly, so far-off axis-aligned lines keep their position); false when
// nothing is left.
bool clipToGuard(double& x0, double& y0, double& x1, double& y1) {
    // Planes 0 and 1 are the high and low x sides, 2 and 3 the same for y. Multiplying by `side`
    // mirrors the low side, so one "greater than kGuard" test serves both.
    for (int plane = 0; plane < 4; ++plane) {
        bool alongY = plane >> 1;
        double side = plane & 1 ? -1.0 : 1.0;
        double& a0 = alongY ? y0 : x0;
        double& a1 = alongY ? y1 : x1;
        double& b0 = alongY ? x0 : y0;
        double& b1 = alongY ? x1 : y1;
        double c0 = side * a0, c1 = side * a1;
        if (c0 > sg::kGuard && c1 > sg::kGuard) return false;
        if (c0 > sg::kGuard) {
            // Only one end is outside here, so the divisor is positive. An end 10 beyond the plane
            // with the other 30 inside moves 10/40, a quarter of the way along.
            b0 += (b1 - b0) * ((c0 - sg::kGuard) / (c0 - c1));
            a0 = side * sg::kGuard;
        } else if (c1 > sg::kGuard) {
            b1 += (b0 - b1) * ((c1 - sg::kGuard) / (c1 - c0));
            a1 = side * sg::kGuard;
        }
    }
    // Rounding may leave the other coordinate a hair outside.
    auto in = [](double v) { return std::clamp(v, -sg::kGuard, sg::kGuard); };
    x0 = in(x0);
    y0 = in(y0);
    x1 = in(x1);
    y1 = in(y1);
    return true;
}

template <SgFormat F>
void subPixelLine(const SgTarget& t, const SgRect& box, int64_t ax, int64_t ay, int64_t bx,
                  int64_t by, uint32_t color, bool aa) {
    constexpr int64_t S = sg::kSub;
    // Ties go to x. Stepping along the longer axis gives one centre per column or row, so the line
    // has no gaps.
    bool xMajor = std::llabs(bx - ax) >= std::llabs(by - ay);
    int64_t aM = xMajor ? ax : ay, am = xMajor ? ay : ax;
    int64_t bM = xMajor ? bx : by, bm = xMajor ? by : bx;
    // The major axis has the larger extent, so equal ends here mean a line of no length: nothing
    // is drawn, and den below can't be zero.
    if (aM == bM) return;
    // Pixel centres from the first end up to but not including the second.
    int64_t lo, hi; // inclusive pixel range along the major axis
    if (aM < bM) {
        // With 16 sub-units to a pixel, a line from 8 to 40 runs between the centres of pixels 0
        // and 2: lo is 0 and hi is 2 - 1 = 1. Drawn the other way it covers 2 and 1. Leaving out
        // the second end keeps joined segments from blending their shared pixel twice.
        lo = ceilDiv(aM - S / 2, S);
        hi = ceilDiv(bM - S / 2, S) - 1;
    } else {
        lo = floorDiv(bM - S / 2, S) + 1;
        hi = floorDiv(aM - S / 2, S);
    }
    // Only the major range is cut to the box here; the minor coordinate changes along the line and
    // is tested pixel by pixel.
    lo = std::max<int64_t>(lo, xMajor ? box.x0 : box.y0);
    hi = std::min<int64_t>(hi, (xMajor ? box.x1 : box.y1) - 1);
    int64_t den = bM - aM, dm = bm - am;
    // Negating both keeps the slope dm/den the same while making the divisor positive.
    if (den < 0) {
        den = -den;
        dm = -dm;
    }
    uint32_t alpha = color >> 24;
    for (int64_t p = lo; p <= hi; ++p) {
        int64_t c = p * S + S / 2;
        // Minor position at this centre in 1/256 pixel.
        int64_t m256 = floorDiv((am * den + (c - aM) * dm) * 16, den);
        if (!aa) {
            int64_t q = floorDiv(m256, 256);
            int64_t x = xMajor ? p : q, y = xMajor ? q : p;
            if (inBox(box, x, y)) blendAt<F>(t, x, y, color, alpha);
            continue;
        }
        // Taking off half a pixel measures from pixel centres: q is the pixel whose centre is at
        // or before the line, f the distance past it. A position of 192 gives s = 64, q = 0, f =
        // 64, so coverage is 191 for pixel q and 64 for q + 1.
        int64_t s = m256 - 128;
        int64_t q = floorDiv(s, 256);
        uint32_t f = static_cast<uint32_t>(s - q * 256);
        uint32_t cov[2] = {((256 - f) * 255 + 128) >> 8, (f * 255 + 128) >> 8};
        for (int k = 0; k < 2; ++k) {
            int64_t x = xMajor ? p : q + k, y = xMajor ? q + k : p;
            if (inBox(box, x, y)) blendAt<F>(t, x, y, color, sg::mul255(alpha, cov[k]));
        }
    }
}

} // namespace

void sgStepLine(const SgTarget& t, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t pixel) {
    // A target with a frame attached records the call instead of touching pixels.
    if (t.frame) return sg::recordStepLine(t, x0, y0, x1, y1, pixel);
    SgRect box;
    if (!sg::clipBox(t, box)) return;
    if (y0 == y1) {
        if (y0 < box.y0 || y0 >= box.y1) return;
        int64_t a = std::max<int64_t>(std::min(x0, x1), box.x0);
        // Both ends are drawn. The subtraction is done in 64 bits since the clip edge may be as
        // low as the smallest int32.
        int64_t b = std::min<int64_t>(std::max(x0, x1), int64_t{box.x1} - 1);
        for (int64_t x = a; x <= b; ++x) putPixel(t, x, y0, pixel);
        return;
    }
    // Widened before subtracting, as two int32 ends can lie further apart than int32 holds.
    // Horizontal lines have returned already, so M is at least 1 and the divisions by 2M are
    // sound.
    int64_t dx = std::llabs(int64_t{x1} - x0), dy = std::llabs(int64_t{y1} - y0);
    bool xMajor = dy <= dx;
    int64_t M = xMajor ? dx : dy, m = xMajor ? dy : dx;
    int64_t startM = xMajor ? x0 : y0, startm = xMajor ? y0 : x0;
    int64_t sM = (xMajor ? x1 > x0 : y1 > y0) ? 1 : -1;
    int64_t sm = (xMajor ? y1 > y0 : x1 > x0) ? 1 : -1;
    int64_t boxLo = xMajor ? box.x0 : box.y0, boxHi = (xMajor ? box.x1 : box.y1) - 1;
    // Steps whose major coordinate lies in the box.
    int64_t iLo = sM > 0 ? boxLo - startM : startM - boxHi;
    int64_t iHi = sM > 0 ? boxHi - startM : startM - boxLo;
    // Step 0 is the first end and step M the last, both drawn. Starting at the box edge keeps the
    // loop short however long the line is.
    iLo = std::max<int64_t>(iLo, 0);
    iHi = std::min(iHi, M);
    if (iLo > iHi) return;
    // After i steps the shorter axis has moved ceil((2 m i - M) / 2M) pixels; from there the
    // decision value carries on as the stepping rule has it.
    i128 moved = ceilDiv128(i128{2} * m * iLo - M, i128{2} * M);
    int64_t minor = static_cast<int64_t>(moved);
    // With M = 4 and m = 1 the minor offsets are 0, 0, 0, 1, 1. Entering at step 3 gives moved = 1
    // and d = 8 - 4 - 8 = -4, just what stepping from 0 arrives at, so clipping never shifts the
    // pixels. The products need 128 bits because M and iLo can both approach 2^32.
    int64_t d = static_cast<int64_t>(i128{2} * m * (iLo + 1) - M - i128{2} * M * moved);
    for (int64_t i = iLo; i <= iHi; ++i) {
        int64_t a = startM + sM * i, b = startm + sm * minor;
        int64_t x = xMajor ? a : b, y = xMajor ? b : a;
        if (inBox(box, x, y)) putPixel(t, x, y, pixel);
        // Tested after the pixel is drawn, so d decides the next step's offset; an exact tie (d =
        // 0) stays on the current row or column.
        if (d > 0) {
            ++minor;
            d -= 2 * M;
        }
        d += 2 * m;
    }
}

bool sgLine(const SgTarget& t, float x0, float y0, float x1, float y1, uint32_t color,
            SgLineMode mode) {
    if (t.frame) return sg::recordLine(t, x0, y0, x1, y1, color, mode);
    // Rejected before clipping, where comparisons with NaN would all be false and let it through
    // to the integer conversion.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return false;
    SgRect box;
    if (t.format == SgFormat::Index8 || !sg::clipBox(t, box)) return false;
    double ax = x0, ay = y0, bx = x1, by = y1;
    // A line wholly outside the guard square counts as handled, so it returns true, unlike a bad
    // target or format.
    if (!clipToGuard(ax, ay, bx, by)) return true;
    // Rounds to the nearest sub-pixel unit, halves upward.
    auto snap = [](double v) { return sg::floorToInt(v * sg::kSub + 0.5); };
    bool aa = mode == SgLineMode::AntiAliased;
    if (t.format == SgFormat::Rgb565)
        subPixelLine<SgFormat::Rgb565>(t, box, snap(ax), snap(ay), snap(bx), snap(by), color, aa);
    else
        subPixelLine<SgFormat::Rgb555>(t, box, snap(ax), snap(ay), snap(bx), snap(by), color, aa);
    return true;
}
