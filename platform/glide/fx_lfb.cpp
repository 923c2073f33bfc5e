// Linear frame-buffer access: locks of the 16-bit buffers, and region writes stored as they
// are or sent through the pixel pipeline.
#include "platform/glide/fx_local.h"

#include <algorithm>

using namespace fx;

// Gives callers direct access to the 16-bit buffers, or copies a rectangle of their pixels into a
// colour buffer for them. Both routes take their base pointer from bufferPixels and step rows by
// the fixed FX_LFB_STRIDE, not by the screen width. Machine's lock count rises only when a pointer
// is handed out, so a refused lock must not be followed by an unlock. Region writes take no lock;
// they clip first, then store each pixel directly or pass it through combine and, if blending is
// on, blendPixel.
bool fxLfbLock(FxLockType type, FxBuffer buffer, FxLfbWriteMode mode, FxOrigin origin,
               bool pixelPipeline, FxLfbInfo* out) {
    Machine& m = machine();
    const bool write = type == FxLockType::WriteOnly;
    record(nullptr, 0, "lfbLock %s %s", write ? "write" : "read",
           buffer == FxBuffer::Front  ? "front"
           : buffer == FxBuffer::Back ? "back"
                                      : "aux");
    if (!out) return false;
    // Cleared before the checks that can refuse, so a failed lock leaves null and zero here, not
    // stale values.
    out->pointer = nullptr;
    out->strideBytes = 0;
    // Pipeline writes are region writes here: a locked pointer gives direct 16-bit access.
    if (origin != FxOrigin::UpperLeft ||
        (write && (mode != FxLfbWriteMode::Rgb565 || pixelPipeline)))
        return false;
    uint16_t* p = bufferPixels(buffer);
    if (!p) return false;
    ++m.locks;
    out->pointer = p;
    out->strideBytes = FX_LFB_STRIDE;
    return true;
}

bool fxLfbUnlock(FxLockType type, FxBuffer) {
    Machine& m = machine();
    record(nullptr, 0, "lfbUnlock %s", type == FxLockType::WriteOnly ? "write" : "read");
    if (!m.open || m.locks <= 0) return false;
    --m.locks;
    return true;
}

bool fxLfbWriteRegion(FxBuffer buffer, int32_t x, int32_t y, FxLfbWriteMode format, int32_t width,
                      int32_t height, int32_t strideBytes, const void* data, bool pixelPipeline) {
    Machine& m = machine();
    record(nullptr, 0, "lfbWriteRegion %d,%d %dx%d %s%s", x, y, width, height,
           format == FxLfbWriteMode::Rgb565 ? "565" : "8888", pixelPipeline ? " pipeline" : "");
    uint16_t* base = buffer == FxBuffer::Aux ? nullptr : bufferPixels(buffer);
    if (!base || !data || width <= 0 || height <= 0) return false;
    const int32_t bpp = format == FxLfbWriteMode::Rgb565 ? 2 : 4;
    // A row must hold width packed pixels: 10 pixels of 8888 need 40 bytes. This also refuses
    // negative strides.
    if (strideBytes < width * bpp) return false;
    // Clipping is done in 64 bits so that x + width cannot overflow. With x = -3 and width = 10,
    // columns 0 to 6 are written, starting from source pixel 3.
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(x) + width, m.width);
    const int64_t y1 = std::min<int64_t>(int64_t(y) + height, m.height);
    if (x0 >= x1 || y0 >= y1) return true;
    const bool blend = pixelPipeline && blending();
    for (int64_t row = y0; row < y1; ++row) {
        const uint8_t* src = static_cast<const uint8_t*>(data) + (row - y) * strideBytes;
        uint16_t* dst = base + row * (FX_LFB_STRIDE / 2);
        for (int64_t col = x0; col < x1; ++col) {
            const uint8_t* s = src + (col - x) * bpp;
            if (format == FxLfbWriteMode::Rgb565 && !pixelPipeline) {
                dst[col] = uint16_t(s[0] | s[1] << 8);
                continue;
            }
            Rgba c;
            if (format == FxLfbWriteMode::Rgb565) {
                const uint32_t p = uint32_t(s[0] | s[1] << 8);
                // 5-6-5 carries no alpha, so the pixel enters the pipeline with alpha 255.
                c = unpackArgb(0xFF000000u | sgUnpack(SgFormat::Rgb565, p));
            } else {
                c = unpackArgb(uint32_t(s[0] | s[1] << 8 | s[2] << 16 | uint32_t(s[3]) << 24));
            }
            if (pixelPipeline) c = combine(c, c);
            dst[col] =
                blend ? blendPixel(c, dst[col]) : uint16_t(sgPack(SgFormat::Rgb565, packArgb(c)));
        }
    }
    m.stats.lfbPixelsOut += uint64_t((x1 - x0) * (y1 - y0));
    return true;
}
