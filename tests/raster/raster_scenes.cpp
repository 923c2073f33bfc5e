// The golden-frame scenes and the comparison of their frames (see raster_scenes.h).
#include "tests/raster/raster_scenes.h"

#include "app/app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <utility>

namespace rscene {

namespace {

OsLResult windowProc(OsWindow* w, uint32_t message, OsWParam wp, OsLParam lp) {
    return osDefWindowProc(w, message, wp, lp);
}

// As the 3D world draws: a polygon without per-vertex colours is given its flat colour too.
void polygon(Bitmap* target, uint32_t flags, std::initializer_list<PolyVertex> vs) {
    polyBegin(target, flags);
    // Only bit 0 decides: flags 0, 2, 4 and 6 set the flat colour, while 1, 5 and 7 leave it to
    // the vertices. The size test keeps begin() from being read on an empty list.
    if (!(flags & 1) && vs.size()) polySetColor(vs.begin()->colour);
    for (const PolyVertex& v : vs) polyVertex(&v);
    polyEnd();
}

// Fills the picture row by row with whatever value(x, y) returns, here a palette or colormap
// index. The caller frees the bitmap.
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

} // namespace

void polygonScene(Bitmap* back) {
    fillRect(back, GREY, 0, 0, FRAME_W, FRAME_H);
    polygon(back, 0, {vertex(10, 10, GREEN), vertex(110, 10, RED), vertex(10, 110, BLUE)});
    polygon(back, 1,
            {vertex(200, 10, RED), vertex(300, 10, BLUE), vertex(300, 110, BLUE),
             vertex(200, 110, RED)});
    // The specular top bytes are 0x40, 0x40, 0x80 and 0, so the added grey varies over the square
    // along with the base colours.
    polygon(back, 2,
            {vertex(400, 10, BLACK, 0, 0, 0x40000000, 1), vertex(500, 10, RED, 0, 0, 0x40000000, 1),
             vertex(500, 110, BLACK, 0, 0, 0x80000000, 1), vertex(400, 110, TEAL, 0, 0, 0, 1)});
    // Half-alpha white needs the grey fill beneath it: 0x80 plus about half of the remaining 0x7F
    // gives roughly 0xC0.
    polygon(back, 0,
            {vertex(600, 10, 0x80FFFFFFu), vertex(700, 10, 0x80FFFFFFu),
             vertex(700, 110, 0x80FFFFFFu), vertex(600, 110, 0x80FFFFFFu)});

    // Squares of 8 x 8 texels: (8, 0) is white, (1, 0) red, and (0, 0) teal because its coordinate
    // sum divides by 5.
    Bitmap* checks = picture(PIXEL_PAL8, 64, 64, [](int x, int y) {
        return ((x >> 3) ^ (y >> 3)) & 1 ? uint32_t(WHITE)
               : (x + y) % 5 == 0        ? TEAL
                                         : uint32_t(RED);
    });
    Mip* floor = mipOf(checks, 4);
    // Stays current for the next four polygons. The floor's near edge puts 8 x 64 = 512 texels on
    // 700 pixels, its far edge the same 512 on 100, about five texels to a pixel.
    mipSetCurrent(floor);
    // A floor going away from the eye: perspective, minified levels.
    polygon(back, 7,
            {vertex(50, 580, WHITE, 0, 8, 0, 1), vertex(750, 580, GREEN, 8, 8, 0, 1),
             vertex(450, 200, BLUE, 8, 0, 0, 12), vertex(350, 200, WHITE, 0, 0, 0, 12)});
    // 64 pixels for 64 texels, so the picture is drawn at its own size.
    polygon(back, 4,
            {vertex(20, 150, WHITE, 0, 0), vertex(84, 150, WHITE, 1, 0),
             vertex(84, 214, WHITE, 1, 1), vertex(20, 214, WHITE, 0, 1)});
    polygon(back, 5,
            {vertex(100, 150, 0x80FF8040u, 0, 0), vertex(228, 150, 0xFFFFFFFFu, 2, 0),
             vertex(228, 278, 0x40FFFFFFu, 2, 2), vertex(100, 278, 0xC0808080u, 0, 2)});
    polygon(back, 6,
            {vertex(240, 150, WHITE, 0, 0, 0x60000000, 1), vertex(300, 150, WHITE, 1, 0),
             vertex(300, 210, WHITE, 1, 1, 0x60000000, 1), vertex(240, 210, WHITE, 0, 1)});

    // Squared distance from (16, 16) picks the index: (28, 16) gives 144 and is blue, while the
    // centre and (31, 16), at 225, get 0.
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
    // The library must not be left with a current mip that has been freed.
    mipSetCurrent(nullptr);
    mipFree(floor);
    mipFree(sprite);
    bitmapFree(checks);
    bitmapFree(ring);
}

void interfaceScene(Bitmap* back) {
    fillRect(back, BLACK, 0, 0, FRAME_W, FRAME_H);
    fillRect(back, RED, 0, 0, 100, 100);
    // A colour of 256 or more is taken as the pixel value itself; 0x07E0 is full green in 5-6-5.
    fillRect(back, 0x07E0, 700, 0, 100, 100);
    BitmapInstance* view = nullptr;
    ASSERT_TRUE(bitmapInstanceAlloc(&view, back, 200, 50, 120, 80));
    bitmapFill(view, TEAL);
    // Starts left of the 120-pixel view and ends right of it, so both ends have to be clipped: it
    // enters near row 8 and leaves near row 45.
    drawLine(view, WHITE, -10, 5, 200, 70);
    bitmapInstanceFree(view);

    Bitmap* photo = picture(PIXEL_PAL8, 90, 60, [](int x, int y) { return (x / 9 + y / 12) % 6; });
    bitmapCopy(back, 400, 200, photo);
    // The picture's first 30 columns fall off the left edge, leaving 60 to be copied.
    bitmapCopy(back, -30, 300, photo);
    Bitmap* glyph = picture(PIXEL_CMAP4_KEY, 24, 24, [](int x, int y) {
        return (x - 12) * (x - 12) + (y - 12) * (y - 12) < 100 ? 1 + (x + y) % 3 : 0;
    });
    Colormap* cm = nullptr;
    ASSERT_TRUE(colormapAlloc(&cm));
    // One entry for each 4-bit value, folded onto palette indices 0 to 5. The glyph uses only 0 to
    // 3, which map to themselves.
    for (int n = 0; n < 16; ++n) colormapSetEntry(cm, n, uint32_t(n % 6));
    colormapSetCurrent(cm);
    bitmapCopy(back, 520, 220, glyph);
    colormapSetCurrent(nullptr);

    drawLine(back, WHITE, 200, 200, 300, 300);
    drawLine(back, GREEN, 350, 420, 100, 410);
    // Coordinates are 16.16 fixed point, unlike the whole pixels drawLine takes.
    aaLine(back, WHITE, 10 << 16, 500 << 16, 390 << 16, 560 << 16);
    aaLine(back, 0x80FF0000u, 410 << 16, 590 << 16, 790 << 16, 450 << 16);
    drawDebugText(back, RED, 600, 500, "Lap 12 of 200", false);
    drawDebugText(back, WHITE, 600, 520, "0123456789()", true);
    colormapFree(cm);
    bitmapFree(photo);
    bitmapFree(glyph);
}

// A failure before the scene returns with error set and no pixels. "nothing shown" comes after it,
// with pixels already sized, so callers should test error and not the size.
Frame draw(const char* library, const std::function<void(Bitmap*)>& scene,
           const std::function<void()>& setup) {
    Frame out;
    char tmpl[] = "/tmp/sorvik-golden-XXXXXX";
    // mkdtemp writes the folder's name over the X's, so tmpl has to be a writable array.
    const std::string home = mkdtemp(tmpl);
    setenv("SORVIK_HOME", home.c_str(), 1);
    fileBegin();
    if (!rasterLoadDll(library)) {
        out.error = std::string("cannot bind ") + library;
        return out;
    }
    osShutdown();
    osRegisterClass("Golden", windowProc);
    OsWindow* window = osCreateWindow("Golden", "golden", OS_WS_POPUP, 0, 0, FRAME_W, FRAME_H);
    osShowWindow(window, OS_SW_NORMAL);
    RasterStartBlock start{window, {0, 0, 0, 0}, windowProc};
    ScreenMode m, found;
    int foundBits = 0;
    setFxAA(1);
    ScreenBegin(window, 1);
    if (!rasterBegin(0, 1, &start) || !screenGetFirstMode(&m)) {
        out.error = std::string("cannot start ") + library;
        return out;
    }
    // The 16-bit 800 x 600 row, else the 8-bit one (a Glide board's frame buffer is 16-bit
    // whatever the row says).
    do {
        // m already holds the first mode, hence the do loop. Strictly greater keeps the first row
        // of the highest depth: 8 then 16 ends on 16.
        if (m.width == FRAME_W && m.height == FRAME_H && m.bitsPerPixel > foundBits) {
            found = m;
            foundBits = m.bitsPerPixel;
        }
    } while (screenGetNextMode(&m));
    // foundBits comes first because found is not filled in while it is 0.
    if (!foundBits || !screenBegin(&found) || !lockBitmap()) {
        out.error = std::string("no screen from ") + library;
        return out;
    }
    // Reached from the library's state until the end of the run, as the game's palette is.
    static std::vector<std::pair<std::string, Palette*>> palettes;
    Palette* p = nullptr;
    for (auto& e : palettes)
        if (e.first == library) p = e.second;
    // Allocated once per library name; later draws reuse it but write all 256 entries again.
    if (!p) {
        paletteAlloc(&p);
        palettes.emplace_back(library, p);
    }
    // Entry 6, cut to 5-6-5 and widened again, becomes 0x218E8C, so it cannot come back exact from
    // a 16-bit frame.
    const uint32_t colours[7] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF,
                                 0xFFFFFF, 0x808080, 0x208F8A};
    for (int i = 0; i < 256; ++i) paletteSetEntry(p, i, i < 7 ? colours[i] : 0x102030);
    paletteSetCurrent(p, 0, 256);
    // An empty std::function tests false; calling it would throw.
    if (setup) setup();
    scene(screenGetBackBuffer());
    screenDisplay(screenGetBackBuffer());
    unlockBitmap();
    out.pixels.resize(FRAME_W * FRAME_H);
    if (!osLastPresented(window, out.pixels.data(), 800, 600)) out.error = "nothing shown";
    rasterEnd();
    osShutdown();
    std::filesystem::remove_all(home);
    return out;
}

namespace {
// A channel of a widened 5-6-5 colour in steps of its layout.
inline int step(uint32_t c, int channel) {
    // For 0x848284 the steps are 16, 32 and 16.
    return channel == 0 ? int(c >> 19 & 31) : channel == 1 ? int(c >> 10 & 63) : int(c >> 3 & 31);
}
} // namespace

Difference compare(const Frame& a, const Frame& b, const Rule& rule) {
    Difference d;
    // Runs over the shorter frame only, so an empty one yields no differences at all.
    for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
        const uint32_t x = a.pixels[i], y = b.pixels[i];
        if (x == y) continue;
        ++d.differing;
        const Agree r = rule(int(i % FRAME_W), int(i / FRAME_W));
        // Free pixels still count in differing, but never in beyond.
        bool bad = r == Agree::Equal;
        for (int c = 0; c < 3 && r == Agree::Step; ++c)
            bad = bad || std::abs(step(x, c) - step(y, c)) > 1;
        // The increment happens only for bad pixels, and first keeps the index of the earliest, y
        // * FRAME_W + x.
        if (bad && d.beyond++ == 0) d.first = int(i);
    }
    return d;
}

bool blockMeansAgree(const Frame& a, const Frame& b, int x0, int y0, int w, int h, int block,
                     int steps, std::string* where) {
    // Only whole blocks are compared: a width of 100 with blocks of 16 leaves the last 4 columns
    // out. block must be positive, and the rectangle must lie inside two full frames.
    for (int by = y0; by + block <= y0 + h; by += block)
        for (int bx = x0; bx + block <= x0 + w; bx += block) {
            double sa[3] = {}, sb[3] = {};
            for (int y = by; y < by + block; ++y)
                for (int x = bx; x < bx + block; ++x)
                    for (int c = 0; c < 3; ++c) {
                        sa[c] += step(a.pixels[size_t(y) * FRAME_W + x], c);
                        sb[c] += step(b.pixels[size_t(y) * FRAME_W + x], c);
                    }
            for (int c = 0; c < 3; ++c)
                if (std::abs(sa[c] - sb[c]) / (block * block) > steps) {
                    if (where) *where = std::to_string(bx) + "," + std::to_string(by);
                    return false;
                }
        }
    return true;
}

bool writePpm(const std::string& path, const Frame& f) {
    // Turns away the empty frame of a failed draw.
    if (f.pixels.size() != size_t(FRAME_W) * FRAME_H) return false;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    std::fprintf(out, "P6\n%d %d\n255\n", int(FRAME_W), int(FRAME_H));
    for (uint32_t p : f.pixels) {
        const unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
        std::fwrite(rgb, 1, 3, out);
    }
    // fclose writes out what is still buffered, so a failure there also makes the result false.
    return std::fclose(out) == 0;
}

} // namespace rscene
