// Shared helpers of the softgpu tests: targets with a guard band, vertices, image dumps.
#pragma once

#include "platform/softgpu/softgpu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// How the tests draw, from the environment (each is a CTest entry of its own, so every pixel
// test runs on every path and with band threads): SORVIK_SOFTGPU_TEST_PATH (plain, sse2, avx2,
// avx512) picks the pixel path; SORVIK_SOFTGPU_TEST_WORKERS above 1 makes every canvas record
// its draws into a frame that that many threads replay, flushed before anything reads the
// canvas.
int testWorkers();

// A target of width x height pixels inside a frame of `guard` sentinel pixels on every side,
// so that any write outside the target shows.
class Canvas {
public:
    static constexpr uint16_t kSentinel = 0xA5C3;

    Canvas(int width, int height, SgFormat format = SgFormat::Rgb565, int guard = 8,
           uint16_t fill = 0)
        : w_(width), h_(height), g_(guard), format_(format),
          frame_(testWorkers() > 1 ? sgFrameCreate() : nullptr, sgFrameDestroy) {
        int bpp = format == SgFormat::Index8 ? 1 : 2;
        rowBytes_ = (w_ + 2 * g_) * bpp;
        mem_.assign(static_cast<size_t>(rowBytes_) * (h_ + 2 * g_), 0);
        for (int y = 0; y < h_ + 2 * g_; ++y)
            for (int x = 0; x < w_ + 2 * g_; ++x) raw(x, y) = kSentinel;
        clear(fill);
    }

    // The target to draw on (framed when the tests run with band threads).
    SgTarget target() {
        SgTarget t = plainTarget();
        return frame_ ? sgFrameBegin(frame_.get(), t) : t;
    }
    SgTarget plainTarget() {
        SgTarget t;
        int bpp = format_ == SgFormat::Index8 ? 1 : 2;
        t.pixels = mem_.data() + static_cast<size_t>(g_) * rowBytes_ + g_ * bpp;
        t.width = w_;
        t.height = h_;
        t.stride = rowBytes_;
        t.format = format_;
        return t;
    }

    // Draws what the frame holds.
    void flush() const {
        if (frame_) sgFrameFlush(frame_.get());
    }

    void clear(uint16_t v) {
        flush();
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) raw(x + g_, y + g_) = v;
    }

    uint32_t at(int x, int y) const {
        flush();
        return raw(x + g_, y + g_);
    }
    // The pixel as 0xFFRRGGBB.
    uint32_t color(int x, int y) const { return sgUnpack(format_, at(x, y)); }

    bool guardIntact() const {
        flush();
        for (int y = 0; y < h_ + 2 * g_; ++y)
            for (int x = 0; x < w_ + 2 * g_; ++x) {
                bool inside = x >= g_ && x < g_ + w_ && y >= g_ && y < g_ + h_;
                if (!inside && raw(x, y) != sentinel()) return false;
            }
        return true;
    }

    // Count of pixels that differ from v.
    int countNot(uint16_t v) const {
        int n = 0;
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) n += at(x, y) != v;
        return n;
    }

    int width() const { return w_; }
    int height() const { return h_; }
    SgFormat format() const { return format_; }
    // The target's pixels as 16-bit words, row after row (16-bit formats).
    std::vector<uint16_t> pixels() const {
        std::vector<uint16_t> out;
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) out.push_back(static_cast<uint16_t>(at(x, y)));
        return out;
    }

private:
    uint16_t sentinel() const {
        return format_ == SgFormat::Index8 ? static_cast<uint16_t>(kSentinel & 0xFF) : kSentinel;
    }
    uint32_t raw(int x, int y) const {
        const uint8_t* p = mem_.data() + static_cast<size_t>(y) * rowBytes_;
        if (format_ == SgFormat::Index8) return p[x];
        uint16_t v;
        std::memcpy(&v, p + 2 * x, 2);
        return v;
    }
    struct Ref {
        Canvas& c;
        int x, y;
        Ref& operator=(uint16_t v) {
            uint8_t* p = c.mem_.data() + static_cast<size_t>(y) * c.rowBytes_;
            if (c.format_ == SgFormat::Index8)
                p[x] = static_cast<uint8_t>(v);
            else
                std::memcpy(p + 2 * x, &v, 2);
            return *this;
        }
    };
    Ref raw(int x, int y) { return Ref{*this, x, y}; }

    int w_, h_, g_, rowBytes_;
    SgFormat format_;
    std::vector<uint8_t> mem_;
    std::unique_ptr<SgFrame, void (*)(SgFrame*)> frame_;
};

inline SgVertex vtx(float x, float y, uint32_t color = 0xFFFFFFFF, float u = 0, float v = 0,
                    float rhw = 1, uint32_t specular = 0) {
    return SgVertex{x, y, rhw, u, v, color, specular};
}

// Draws the quad (x0, y0)-(x1, y1) as a fan with texture coordinates (u0, v0)-(u1, v1).
inline bool drawQuad(const SgTarget& t, const SgState& st, float x0, float y0, float x1, float y1,
                     uint32_t color = 0xFFFFFFFF, float u0 = 0, float v0 = 0, float u1 = 1,
                     float v1 = 1) {
    SgVertex q[4] = {vtx(x0, y0, color, u0, v0), vtx(x1, y0, color, u1, v0),
                     vtx(x1, y1, color, u1, v1), vtx(x0, y1, color, u0, v1)};
    return sgDrawFan(t, st, q, 4);
}

// Writes the canvas as an RGB PNG (for a human to look at when a test fails).
bool writePng(const std::string& path, const Canvas& canvas);
// FNV-1a of the target's pixels.
uint64_t frameHash(const Canvas& canvas);
