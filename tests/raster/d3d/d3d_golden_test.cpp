// Golden frames: scenes drawn through libvexd3d.so, bound by name as the program binds it,
// against the same scenes through libvexsoft.so in the same run. The libraries share the
// rasteriser and the image half, so the frames agree; where the Direct3D path differs it is
// by at most one step of the 5-6-5 layout in a channel: its textures are sampled from 16-bit
// surfaces (each channel widened by repeating its top bits) where vexsoft samples the table's
// colours directly, and its device fills are flat polygons, which dither.
#include "app/app.h"
#include "raster/api/raster.h"
#include "tests/fixtures/raster_draw.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using namespace rastertest;

constexpr uint32_t TEAL = 6;

OsLResult windowProc(OsWindow* w, uint32_t message, OsWParam wp, OsLParam lp) {
    return osDefWindowProc(w, message, wp, lp);
}

template <typename F> Bitmap* picture(PixelType type, int w, int h, F value) {
    Bitmap* b = nullptr;
    EXPECT_TRUE(bitmapAlloc(&b, type, w, h, false));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) drawPixel(b, value(x, y), x, y);
    return b;
}

Mip* mipOf(Bitmap* b, int levels) {
    Mip* m = nullptr;
    EXPECT_TRUE(mipCreate(&m, b, levels, false));
    return m;
}

// Polygons of every kind: flat, Gouraud, specular, blended, and textured ones with and without
// perspective, mip levels, modulation and transparency.
void polygonScene(Bitmap* back) {
    fillRect(back, GREY, 0, 0, 800, 600);
    polygon(back, 0, {vertex(10, 10, GREEN), vertex(110, 10, RED), vertex(10, 110, BLUE)});
    polygon(back, 1,
            {vertex(200, 10, RED), vertex(300, 10, BLUE), vertex(300, 110, BLUE),
             vertex(200, 110, RED)});
    polygon(back, 2,
            {vertex(400, 10, BLACK, 0, 0, 0x40000000, 1), vertex(500, 10, RED, 0, 0, 0x40000000, 1),
             vertex(500, 110, BLACK, 0, 0, 0x80000000, 1), vertex(400, 110, TEAL, 0, 0, 0, 1)});
    polygon(back, 0,
            {vertex(600, 10, 0x80FFFFFFu), vertex(700, 10, 0x80FFFFFFu),
             vertex(700, 110, 0x80FFFFFFu), vertex(600, 110, 0x80FFFFFFu)});

    Bitmap* checks = picture(PIXEL_PAL8, 64, 64, [](int x, int y) {
        return ((x >> 3) ^ (y >> 3)) & 1 ? uint32_t(WHITE)
               : (x + y) % 5 == 0        ? TEAL
                                         : uint32_t(RED);
    });
    Mip* floor = mipOf(checks, 4);
    mipSetCurrent(floor);
    // A floor going away from the eye: perspective, minified levels.
    polygon(back, 7,
            {vertex(50, 580, WHITE, 0, 8, 0, 1), vertex(750, 580, GREEN, 8, 8, 0, 1),
             vertex(450, 200, BLUE, 8, 0, 0, 12), vertex(350, 200, WHITE, 0, 0, 0, 12)});
    polygon(back, 4,
            {vertex(20, 150, WHITE, 0, 0), vertex(84, 150, WHITE, 1, 0),
             vertex(84, 214, WHITE, 1, 1), vertex(20, 214, WHITE, 0, 1)});
    polygon(back, 5,
            {vertex(100, 150, 0x80FF8040u, 0, 0), vertex(228, 150, 0xFFFFFFFFu, 2, 0),
             vertex(228, 278, 0x40FFFFFFu, 2, 2), vertex(100, 278, 0xC0808080u, 0, 2)});
    polygon(back, 6,
            {vertex(240, 150, WHITE, 0, 0, 0x60000000, 1), vertex(300, 150, WHITE, 1, 0),
             vertex(300, 210, WHITE, 1, 1, 0x60000000, 1), vertex(240, 210, WHITE, 0, 1)});

    Bitmap* ring = picture(PIXEL_PAL8_KEY, 32, 32, [](int x, int y) {
        const int dx = x - 16, dy = y - 16, d = dx * dx + dy * dy;
        return d < 100 ? 0 : d < 220 ? BLUE : 0;
    });
    Mip* sprite = mipOf(ring, 2);
    mipSetCurrent(sprite);
    polygon(back, 4,
            {vertex(600, 150, WHITE, 0, 0), vertex(700, 150, WHITE, 1, 0),
             vertex(700, 250, WHITE, 1, 1), vertex(600, 250, WHITE, 0, 1)});
    polygon(back, 0, {vertex(600, 300, RED), vertex(700, 300, RED)}); // two vertices: nothing
    mipSetCurrent(nullptr);
    mipFree(floor);
    mipFree(sprite);
    bitmapFree(checks);
    bitmapFree(ring);
}

// What the interface draws: fills, copies of 8-bit and 4-bit pictures, lines, text.
void interfaceScene(Bitmap* back) {
    fillRect(back, BLACK, 0, 0, 800, 600);
    fillRect(back, RED, 0, 0, 100, 100);
    fillRect(back, 0x07E0, 700, 0, 100, 100);
    BitmapInstance* view = nullptr;
    ASSERT_TRUE(bitmapInstanceAlloc(&view, back, 200, 50, 120, 80));
    bitmapFill(view, TEAL);
    drawLine(view, WHITE, -10, 5, 200, 70);
    bitmapInstanceFree(view);

    Bitmap* photo = picture(PIXEL_PAL8, 90, 60, [](int x, int y) { return (x / 9 + y / 12) % 6; });
    bitmapCopy(back, 400, 200, photo);
    bitmapCopy(back, -30, 300, photo);
    Bitmap* glyph = picture(PIXEL_CMAP4_KEY, 24, 24, [](int x, int y) {
        return (x - 12) * (x - 12) + (y - 12) * (y - 12) < 100 ? 1 + (x + y) % 3 : 0;
    });
    Colormap* cm = nullptr;
    ASSERT_TRUE(colormapAlloc(&cm));
    for (int n = 0; n < 16; ++n) colormapSetEntry(cm, n, uint32_t(n % 6));
    colormapSetCurrent(cm);
    bitmapCopy(back, 520, 220, glyph);
    colormapSetCurrent(nullptr);

    drawLine(back, WHITE, 200, 200, 300, 300);
    drawLine(back, GREEN, 350, 420, 100, 410);
    aaLine(back, WHITE, 10 << 16, 500 << 16, 390 << 16, 560 << 16);
    aaLine(back, 0x80FF0000u, 410 << 16, 590 << 16, 790 << 16, 450 << 16);
    drawDebugText(back, RED, 600, 500, "Lap 12 of 200", false);
    drawDebugText(back, WHITE, 600, 520, "0123456789()", true);
    colormapFree(cm);
    bitmapFree(photo);
    bitmapFree(glyph);
}

struct Frame {
    std::vector<uint32_t> pixels;
    std::string error;
};

// The scene drawn through a library in 800 x 600 and presented: what the window shows.
Frame draw(const char* library, const std::function<void(Bitmap*)>& scene) {
    Frame out;
    char tmpl[] = "/tmp/sorvik-golden-XXXXXX";
    const std::string home = mkdtemp(tmpl);
    setenv("SORVIK_HOME", home.c_str(), 1);
    fileBegin();
    if (!rasterLoadDll(library)) {
        out.error = std::string("cannot bind ") + library;
        return out;
    }
    osShutdown();
    osRegisterClass("Golden", windowProc);
    OsWindow* window = osCreateWindow("Golden", "golden", OS_WS_POPUP, 0, 0, 800, 600);
    osShowWindow(window, OS_SW_NORMAL);
    RasterStartBlock start{window, {0, 0, 0, 0}, windowProc};
    ScreenMode m;
    setFxAA(1);
    ScreenBegin(window, 1);
    if (!rasterBegin(0, 1, &start) || !screenGetFirstMode(&m)) {
        out.error = std::string("cannot start ") + library;
        return out;
    }
    while (screenGetNextMode(&m)) {
    }
    m.index = 3;
    if (!screenBegin(&m) || !lockBitmap()) {
        out.error = std::string("no screen from ") + library;
        return out;
    }
    // Reached from the library's state until the end of the run, as the game's palette is.
    static Palette* palette[2];
    Palette*& p = palette[std::string(library) == "libvexd3d.so"];
    if (!p) paletteAlloc(&p);
    const uint32_t colours[7] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF,
                                 0xFFFFFF, 0x808080, 0x208F8A};
    for (int i = 0; i < 256; ++i) paletteSetEntry(p, i, i < 7 ? colours[i] : 0x102030);
    paletteSetCurrent(p, 0, 256);
    scene(screenGetBackBuffer());
    screenDisplay(screenGetBackBuffer());
    unlockBitmap();
    out.pixels.resize(800 * 600);
    if (!osLastPresented(window, out.pixels.data(), 800, 600)) out.error = "nothing shown";
    rasterEnd();
    osShutdown();
    std::filesystem::remove_all(home);
    return out;
}

struct Difference {
    int differing = 0; // pixels not equal
    int beyond = 0;    // pixels beyond the tolerance, or differing where they must be equal
    int first = -1;
};

// Pixels where the two paths must give the same: (x, y) -> true.
using Exact = std::function<bool(int, int)>;

Difference compare(const Frame& a, const Frame& b, const Exact& exact) {
    Difference d;
    for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
        const uint32_t x = a.pixels[i], y = b.pixels[i];
        if (x == y) continue;
        ++d.differing;
        if (exact(int(i % 800), int(i / 800))) {
            if (d.beyond++ == 0) d.first = int(i);
            continue;
        }
        // The frames are 5-6-5 widened: compared in steps of that layout.
        const int dr = std::abs(int(x >> 19 & 31) - int(y >> 19 & 31));
        const int dg = std::abs(int(x >> 10 & 63) - int(y >> 10 & 63));
        const int db = std::abs(int(x >> 3 & 31) - int(y >> 3 & 31));
        if (dr > 1 || dg > 1 || db > 1) {
            if (d.beyond++ == 0) d.first = int(i);
        }
    }
    return d;
}

void expectGolden(const char* name, const std::function<void(Bitmap*)>& scene, const Exact& exact) {
    const Frame soft = draw("libvexsoft.so", scene);
    const Frame d3d = draw("libvexd3d.so", scene);
    ASSERT_TRUE(soft.error.empty()) << soft.error;
    ASSERT_TRUE(d3d.error.empty()) << d3d.error;
    const Difference d = compare(soft, d3d, exact);
    EXPECT_EQ(d.beyond, 0) << name << ": first at " << d.first % 800 << "," << d.first / 800
                           << " vexsoft " << std::hex << soft.pixels[size_t(std::max(0, d.first))]
                           << " vexd3d " << d3d.pixels[size_t(std::max(0, d.first))];
    std::printf("%s: %d of 480000 pixels differ, by one 5-6-5 step at most\n", name, d.differing);
}

TEST(Golden, PolygonsMatchTheSoftwareRasteriserWithinOneStep) {
    // The untextured polygons along the top are the same.
    expectGolden("polygons", polygonScene, [](int, int y) { return y < 120; });
}

TEST(Golden, InterfaceDrawingMatchesTheSoftwareRasteriser) {
    // Only the device fill of the view is drawn another way.
    expectGolden("interface", interfaceScene,
                 [](int x, int y) { return x < 200 || x >= 320 || y < 50 || y >= 130; });
}

} // namespace
