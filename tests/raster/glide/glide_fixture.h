// The Glide library called directly (the test links libvexglide.so, so the records are
// complete) over the Glide stand-in the library uses, with its recording mode, a window of the
// OS layer to draw into, a scratch home folder and its log.
#ifndef TESTS_RASTER_GLIDE_GLIDE_FIXTURE_H
#define TESTS_RASTER_GLIDE_GLIDE_FIXTURE_H

#include "platform/glide/glide.h"
#include "raster/api/raster.h"
#include "tests/fixtures/raster_library.h"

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

class GlideTest : public LibraryTest {
protected:
    void SetUp() override {
        openHome("glide");
        ASSERT_TRUE(errBegin());
        fxConfigure({board()});
        fxRecord(false);
        openWindow("GlideTest", "vexglide");
    }

    void TearDown() override {
        mipSetCurrent(nullptr);
        rasterEnd();
        fxRecord(false);
        fxConfigure({board()});
        errEnd();
        closeHome();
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
        openMode(m);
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
};

// The back buffer's pixel at (x, y) of the screen.
inline uint16_t backAt(int x, int y) {
    return fxPixel(FxBuffer::Back, x, y);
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
