// The Glide library called directly (the test links libvexglide.so, so the records are
// complete) over the Glide stand-in the library uses, with its recording mode, a window of the
// OS layer to draw into, a scratch home folder and its log.
#ifndef TESTS_RASTER_GLIDE_GLIDE_FIXTURE_H
#define TESTS_RASTER_GLIDE_GLIDE_FIXTURE_H

#include "platform/glide/glide.h"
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

namespace gltest {

using namespace rastertest;

// The messages the library passed on to the program, in order.
inline std::vector<uint32_t> forwardedMessages() {
    std::vector<uint32_t> out;
    for (const Seen& s : forwarded()) out.push_back(s.message);
    return out;
}

inline uint16_t rgb565(uint32_t c) {
    return uint16_t(((c >> 19) & 31) << 11 | ((c >> 10) & 63) << 5 | ((c >> 3) & 31));
}

inline FxBoardInfo board(int32_t frameBufferMB = 4, int32_t units = 2, int32_t textureKB = 4096,
                         FxBoardType type = FxBoardType::Voodoo, bool sli = false) {
    FxBoardInfo b;
    b.type = type;
    b.frameBufferMB = frameBufferMB;
    b.textureUnits = units;
    b.textureKB = textureKB;
    b.sli = sli;
    return b;
}

class GlideTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/sorvik-glide-XXXXXX";
        home_ = mkdtemp(tmpl);
        setenv("SORVIK_HOME", home_.c_str(), 1);
        ASSERT_TRUE(fileBegin());
        ASSERT_TRUE(errBegin());
        fxConfigure({board()});
        fxRecord(false);
        osShutdown();
        forwarded().clear();
        ASSERT_TRUE(osRegisterClass("GlideTest", programProc));
        window_ = osCreateWindow("GlideTest", "vexglide", OS_WS_POPUP, 0, 0, 320, 240);
        ASSERT_NE(window_, nullptr);
        osShowWindow(window_, OS_SW_NORMAL);
        start_ = RasterStartBlock{window_, {0, 0, 0, 0}, programProc};
    }

    void TearDown() override {
        mipSetCurrent(nullptr);
        rasterEnd();
        fxRecord(false);
        fxConfigure({board()});
        errEnd();
        osShutdown();
        std::filesystem::remove_all(home_);
    }

    // The game's start sequence.
    void start() {
        setFxAA(1);
        ASSERT_TRUE(ScreenBegin(window_, 1));
        ASSERT_TRUE(rasterBegin(0, 1, &start_));
    }

    // The library's row of that size and depth, as its enumeration gives it.
    static bool findMode(int32_t width, int32_t bits, ScreenMode* out) {
        ScreenMode m;
        bool found = false;
        for (bool more = screenGetFirstMode(&m); more; more = screenGetNextMode(&m))
            if (!found && m.width == width && m.bitsPerPixel == bits) {
                *out = m;
                found = true;
            }
        return found;
    }

    // Started, with the mode of that size open, a palette and the back buffer.
    void begin(int32_t width = 800, int32_t bits = 16) {
        start();
        ScreenMode m;
        ASSERT_TRUE(findMode(width, bits, &m));
        ASSERT_TRUE(screenBegin(&m));
        back_ = screenGetBackBuffer();
        ASSERT_NE(back_, nullptr);
        usePalette();
    }

    // One palette for every test. Never freed: the library keeps pointing at it.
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

    std::string log() const {
        std::ifstream in(home_ + "/sorvik.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool logged(const std::string& line) const {
        return log().find(line + "\n") != std::string::npos;
    }
    static size_t count(const char* prefix) { return fxRecordedTexts(prefix).size(); }

    // What the window last showed, as 5-6-5, row by row.
    std::vector<uint16_t> shown() {
        const ScreenMode* m = screenCurrentMode();
        std::vector<uint32_t> f(size_t(m->width) * m->height);
        std::vector<uint16_t> out;
        if (!osLastPresented(window_, f.data(), m->width, m->height)) return out;
        for (uint32_t c : f) out.push_back(rgb565(c));
        return out;
    }

    std::string home_;
    OsWindow* window_ = nullptr;
    RasterStartBlock start_{};
    Bitmap* back_ = nullptr;
    Palette* palette_ = nullptr;
};

// The back buffer's pixel at (x, y) of the screen.
inline uint16_t backAt(int x, int y) {
    return fxPixel(FxBuffer::Back, x, y);
}

inline void square(Bitmap* target, uint32_t flags, double x, double y, double s,
                   uint32_t colour = WHITE) {
    polygon(target, flags,
            {vertex(x, y, colour, 0, 0), vertex(x + s, y, colour, 1, 0),
             vertex(x + s, y + s, colour, 1, 1), vertex(x, y + s, colour, 0, 1)});
}

// A memory bitmap of the type, every pixel value(x, y).
// Coverage glyphs are made as 8-bit pictures, as bitmapLoad8a makes them.
template <typename F> Bitmap* makeBitmap(PixelType type, int w, int h, F value) {
    Bitmap* b = nullptr;
    EXPECT_TRUE(bitmapAlloc(&b, type == PIXEL_GLYPH ? PixelType(PIXEL_PAL8) : type, w, h, false));
    if (!b) return nullptr;
    b->pixelType = type;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t v = value(x, y);
            uint8_t* p = b->pixels + y * b->stride;
            if (type >= PIXEL_565 && type != PIXEL_GLYPH)
                std::memcpy(p + 2 * x, &v, 2);
            else
                p[x] = uint8_t(v);
        }
    return b;
}

// A mip of a w x h bitmap of the type, with up to `levels` levels.
template <typename F> Mip* makeMip(PixelType type, int w, int h, int levels, F value) {
    Bitmap* b = makeBitmap(type, w, h, value);
    Mip* m = nullptr;
    EXPECT_TRUE(mipCreate(&m, b, levels, false));
    bitmapFree(b);
    return m;
}

// The download records: "texDownload <unit> <address> <size> <format> lod <large>-<small> ...".
struct Download {
    int unit = -1;
    uint32_t address = 0, size = 0;
    std::string format;
    int largeLod = -1, smallLod = -1;
};
inline std::vector<Download> downloads() {
    std::vector<Download> out;
    for (const std::string& t : fxRecordedTexts("texDownload ")) {
        Download d;
        char format[16] = {};
        if (std::sscanf(t.c_str(), "texDownload %d %x %u %15s lod %d-%d", &d.unit, &d.address,
                        &d.size, format, &d.largeLod, &d.smallLod) == 6) {
            d.format = format;
            out.push_back(d);
        }
    }
    return out;
}

} // namespace gltest

#endif
