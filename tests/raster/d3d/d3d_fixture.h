// The Direct3D library called directly (the test links libvexd3d.so, so the records are
// complete) over the DirectDraw stand-in the library uses, with its recording mode, a window
// of the OS layer to draw into, a scratch home folder and its log.
#ifndef TESTS_RASTER_D3D_D3D_FIXTURE_H
#define TESTS_RASTER_D3D_D3D_FIXTURE_H

#include "platform/ddraw/ddraw.h"
#include "raster/api/raster.h"
#include "tests/fixtures/raster_draw.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace d3dtest {

using namespace rastertest;

inline uint16_t rgb565(uint32_t c) {
    return uint16_t(((c >> 19) & 31) << 11 | ((c >> 10) & 63) << 5 | ((c >> 3) & 31));
}

class D3dTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/sorvik-d3d-XXXXXX";
        home_ = mkdtemp(tmpl);
        setenv("SORVIK_HOME", home_.c_str(), 1);
        ASSERT_TRUE(fileBegin());
        ASSERT_TRUE(errBegin());
        ddConfigure({});
        ddRecord(false);
        osShutdown();
        forwarded().clear();
        ASSERT_TRUE(osRegisterClass("D3dTest", programProc));
        window_ = osCreateWindow("D3dTest", "vexd3d", OS_WS_POPUP, 0, 0, 320, 240);
        ASSERT_NE(window_, nullptr);
        osShowWindow(window_, OS_SW_NORMAL);
        start_ = RasterStartBlock{window_, {0, 0, 0, 0}, programProc};
    }

    void TearDown() override {
        mipSetCurrent(nullptr);
        rasterEnd();
        rasterSetDevice(-1);
        ddRecord(false);
        for (int c = 0; c < int(DdCall::Count); ++c) ddFailNext(DdCall(c), DD_OK, 0);
        ddConfigure({});
        errEnd();
        osShutdown();
        std::filesystem::remove_all(home_);
    }

    // The game's start sequence, then the mode of the table's row.
    void begin(int32_t row = 3) {
        setFxAA(1);
        ASSERT_TRUE(ScreenBegin(window_, 1));
        ASSERT_TRUE(rasterBegin(0, 1, &start_));
        ScreenMode m;
        ASSERT_TRUE(screenGetFirstMode(&m));
        while (screenGetNextMode(&m)) {
        }
        m.index = row;
        ASSERT_TRUE(screenBegin(&m));
        back_ = screenGetBackBuffer();
        ASSERT_NE(back_, nullptr);
        usePalette();
    }

    // One palette for every test: the first palette made current also fixes the colours of
    // 8-bit textures for the rest of the run. Never freed: the library keeps pointing at it.
    void usePalette() {
        static Palette* shared = nullptr;
        if (!shared) {
            ASSERT_TRUE(paletteAlloc(&shared));
        }
        palette_ = shared;
        const uint32_t colours[6] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808080};
        for (int i = 0; i < 256; ++i)
            paletteSetEntry(palette_, i, i < 6 ? colours[i] : i == 255 ? 0xFFFFFF : 0x102030);
        paletteSetCurrent(palette_, 0, 256);
    }

    // What the log holds so far.
    std::string log() const {
        std::ifstream in(home_ + "/sorvik.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool logged(const std::string& line) const {
        return log().find(line + "\n") != std::string::npos;
    }
    // The recorded events of a kind.
    static std::vector<DdEvent> events(DdEventKind kind) {
        std::vector<DdEvent> out;
        for (const DdEvent& e : ddRecorded())
            if (e.kind == kind) out.push_back(e);
        return out;
    }

    // What the window last showed, as 5-6-5.
    uint16_t shownAt(int x, int y) {
        const ScreenMode* m = screenCurrentMode();
        std::vector<uint32_t> f(size_t(m->width) * m->height);
        if (!osLastPresented(window_, f.data(), m->width, m->height)) return 0xFFFF;
        return rgb565(f[size_t(y) * m->width + x]);
    }

    std::string home_;
    OsWindow* window_ = nullptr;
    RasterStartBlock start_{};
    Bitmap* back_ = nullptr;
    Palette* palette_ = nullptr;
};

inline uint16_t pixelAt(Bitmap* b, int x, int y) {
    ScreenLock lock;
    if (!getScreenInternalLock(&lock)) return 0xFFFF;
    uint16_t p;
    std::memcpy(&p,
                static_cast<uint8_t*>(lock.pixels) + (y + b->yOffset) * lock.pitch +
                    2 * (x + b->xOffset),
                2);
    freeScreenInternalLock(&lock);
    return p;
}

// A square of side s at (x, y), textured over the whole texture.
inline void texturedSquare(Bitmap* target, uint32_t flags, double x, double y, double s,
                           uint32_t colour = WHITE) {
    polygon(target, flags,
            {vertex(x, y, colour, 0, 0), vertex(x + s, y, colour, 1, 0),
             vertex(x + s, y + s, colour, 1, 1), vertex(x, y + s, colour, 0, 1)});
}

// A memory bitmap of the type, every pixel value(x, y).
template <typename F> Bitmap* makeBitmap(PixelType type, int w, int h, F value) {
    Bitmap* b = nullptr;
    EXPECT_TRUE(bitmapAlloc(&b, type, w, h, false));
    if (!b) return nullptr;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t v = value(x, y);
            uint8_t* p = b->pixels + y * b->stride;
            if (type >= PIXEL_565)
                std::memcpy(p + 2 * x, &v, 2);
            else
                p[x] = uint8_t(v);
        }
    return b;
}

} // namespace d3dtest

#endif
