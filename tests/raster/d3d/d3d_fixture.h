// The Direct3D library called directly (the test links libvexd3d.so, so the records are
// complete) over the DirectDraw stand-in the library uses, with its recording mode, a window
// of the OS layer to draw into, a scratch home folder and its log.
#ifndef TESTS_RASTER_D3D_D3D_FIXTURE_H
#define TESTS_RASTER_D3D_D3D_FIXTURE_H

#include "platform/ddraw/ddraw.h"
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

namespace d3dtest {

using namespace rastertest;

class D3dTest : public LibraryTest {
protected:
    void SetUp() override {
        openHome("d3d");
        ASSERT_TRUE(errBegin());
        ddConfigure({});
        ddRecord(false);
        openWindow("D3dTest", "vexd3d");
    }

    void TearDown() override {
        mipSetCurrent(nullptr);
        rasterEnd();
        rasterSetDevice(-1);
        ddRecord(false);
        for (int c = 0; c < int(DdCall::Count); ++c) ddFailNext(DdCall(c), DD_OK, 0);
        ddConfigure({});
        errEnd();
        closeHome();
    }

    // The game's start sequence, then the mode of the table's row.
    void begin(int32_t row = 3) { beginRow(row); }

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

} // namespace d3dtest

#endif
