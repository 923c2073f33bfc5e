// Pictures of the sample tracks for looking at them: with SORVIK_TRACK_PLOTS set to a folder,
// each track is drawn there as read by the game (surfaces, the ten lines, pit roads and
// stalls, cameras) in "<track>_map.ppm" and "<track>_pits.ppm", and its lines' lateral
// offsets and speeds over the lap in "<track>_lines.ppm". Without it the test is skipped.
#include "sample_tracks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Paints the loaded track into pixel buffers in memory and writes them out as binary PPM images.
// The test gathers world points in feet, fit turns them into a View, and drawWorld sends its
// drawing through that View onto a Canvas. Layers are painted in order, so whatever is drawn later
// covers what lies beneath. The charts skip the View and scale distance, lateral and speed
// straight to pixels. Track, lines and cameras are global state that must be loaded before any
// drawing starts.
struct Rgb {
    uint8_t r, g, b;
};

// Indexed by the LINE_ constants, so the entries must keep their order. Map and charts share the
// table, which gives a line the same colour in each picture.
const Rgb kLineColours[LINE_COUNT] = {
    {255, 40, 40},   // race
    {40, 120, 255},  // pass1
    {255, 150, 0},   // pass2
    {255, 255, 255}, // pit
    {40, 220, 60},   // pace
    {200, 0, 200},   // minrace
    {120, 0, 120},   // maxrace
    {0, 200, 200},   // minpanic
    {0, 110, 110},   // maxpanic
    {255, 255, 0},   // spot1
};

class Canvas {
public:
    Canvas(int w, int h, Rgb fill) : w_(w), h_(h), px_(size_t(w) * h, fill) {}
    // Pixels outside the canvas are dropped here, so the callers can draw past the edges without
    // checking.
    void set(int x, int y, Rgb c) {
        if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[size_t(y) * w_ + x] = c;
    }
    // Fills the disc of pixels whose offset is within r of the centre: r = 1 gives a plus of 5
    // pixels, r = 2 gives 13.
    void dot(double x, double y, int r, Rgb c) {
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                if (dx * dx + dy * dy <= r * r) set(int(x) + dx, int(y) + dy, c);
    }
    void line(double x0, double y0, double x1, double y1, Rgb c, int r = 0) {
        // One step per pixel along the longer axis leaves no gaps: (0,0) to (10,4) takes 10 steps
        // of 0.4 in y. The minimum of 1 keeps a line of no length from dividing by zero.
        const int n = std::max(1, int(std::max(std::abs(x1 - x0), std::abs(y1 - y0))));
        for (int i = 0; i <= n; ++i) {
            const double t = double(i) / n;
            if (r == 0)
                set(int(x0 + (x1 - x0) * t), int(y0 + (y1 - y0) * t), c);
            else
                dot(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, r, c);
        }
    }
    int width() const { return w_; }
    int height() const { return h_; }
    bool save(const std::string& path) const {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        std::fprintf(f, "P6\n%d %d\n255\n", w_, h_);
        // Written straight from memory, which works because Rgb is exactly three bytes in the red,
        // green, blue order that P6 expects.
        std::fwrite(px_.data(), 3, px_.size(), f);
        // Closing flushes what is still buffered, so a failure at that point also makes save
        // return false.
        return std::fclose(f) == 0;
    }

private:
    int w_, h_;
    std::vector<Rgb> px_;
};

Rgb surfaceColour(int cls) {
    switch (cls) {
    case 0: return {40, 90, 40};
    case 4: return {200, 200, 200};
    case 5: return {230, 230, 120};
    case 12: return {95, 95, 100};
    case 13: return {60, 60, 90};
    case 20: return {55, 55, 60};
    // Classes without a colour of their own show as shades of red, for example class 7 as red 63.
    default: return {uint8_t(cls * 9), 0, 0};
    }
}

// Maps world feet onto a canvas: a window of the world, y up.
struct View {
    double x0, y0, scale;
    int h;
    double px(double x) const { return (x - x0) * scale; }
    // Image rows count downward while world y grows upward, hence the subtraction. With y0 = 100,
    // scale 2 and h = 1800, y = 200 lands on row 1600.
    double py(double y) const { return h - (y - y0) * scale; }
};

// The lateral bounds are in feet, while the track functions take units of 1/6000 foot. detail adds
// the pit stalls.
void drawWorld(Canvas& c, const View& v, double minLat, double maxLat, bool detail) {
    const int32_t L = trackLength();
    // Samples lie 0.7 pixel apart so that the surface has no holes: at 0.5 pixels per foot the
    // step is 1.4 feet. Above 2.8 pixels per foot the floor of 0.25 feet takes over and limits the
    // work.
    const double stepFt = std::max(0.25, 0.7 / v.scale);
    // Surfaces.
    for (double d = 0; d < L / 6000.0; d += stepFt)
        for (double lat = minLat; lat <= maxLat; lat += stepFt) {
            const int32_t du = int32_t(d * 6000), lu = int32_t(lat * 6000);
            const Xy p = worldFeet(du, lu);
            c.set(int(v.px(p.x)), int(v.py(p.y)), surfaceColour(trackSurfaceAt(du, lu)));
        }
    // The start/finish line and a tick every 500 feet.
    for (double d = 0; d < L / 6000.0; d += 500) {
        const Xy a = worldFeet(int32_t(d * 6000), int32_t(minLat * 6000 * 0.5));
        const Xy b = worldFeet(int32_t(d * 6000), int32_t(maxLat * 6000 * 0.5));
        c.line(v.px(a.x), v.py(a.y), v.px(b.x), v.py(b.y),
               d == 0 ? Rgb{255, 255, 255} : Rgb{90, 90, 90}, d == 0 ? 1 : 0);
    }
    // The lines.
    const int order[] = {LINE_MINPANIC, LINE_MAXPANIC, LINE_SPOT,  LINE_MINRACE, LINE_MAXRACE,
                         LINE_PACE,     LINE_PASS1,    LINE_PASS2, LINE_PIT,     LINE_RACE};
    // The race line comes last so that it stays visible where lines coincide.
    for (int k : order) {
        Xy last{};
        // The loop runs up to L but samples no further than L - 1. With L = 12000 the points are
        // 0, 6000 and 11999, which brings the line round to the start.
        for (int32_t d = 0; d <= L; d += 6000) {
            const Xy p = worldFeet(std::min(d, L - 1), lineLateralAt(k, std::min(d, L - 1)));
            if (d) c.line(v.px(last.x), v.py(last.y), v.px(p.x), v.py(p.y), kLineColours[k]);
            last = p;
        }
    }
    // Pit roads: entry, exit and merge marks, and the stalls of a full field.
    const TrackDescription& desc = trackDesc();
    for (int r = 0; r < (desc.hasPit2 ? 2 : 1); ++r) {
        const PitRoad& p = desc.pit[r];
        // Marks at the same distance cover the same segment, so the later entry's colour is the
        // one that shows.
        const std::pair<int32_t, Rgb> marks[] = {{p.entry, {0, 255, 0}},
                                                 {p.exit, {255, 0, 0}},
                                                 {p.mergeEnd, {255, 120, 255}},
                                                 {p.approachZoneStart, {0, 120, 0}},
                                                 {p.approachZoneEnd, {120, 0, 0}}};
        for (auto& [d, colour] : marks) {
            const Xy a = worldFeet(d, p.wallLateral), b = worldFeet(d, p.stallLateral);
            c.line(v.px(a.x), v.py(a.y), v.px(b.x), v.py(b.y), colour, 1);
        }
    }
    if (detail) {
        for (const Stall& s : stallLayout(43)) {
            const int32_t lat = desc.pit[s.road].stallLateral;
            // A stall across the finish line has an end smaller than its start, so a plain
            // subtraction would not give its length.
            const int32_t len = trackDeltaForward(s.start, s.end);
            for (int k = 0; k <= 1; ++k) {
                // Each edge is drawn half a foot inside the stall, which keeps the marks of
                // touching neighbours apart.
                const int32_t d = s.start + (k ? len - 3000 : 3000);
                const Xy a = worldFeet(d, lat - 40000), b = worldFeet(d, lat + 40000);
                c.line(v.px(a.x), v.py(a.y), v.px(b.x), v.py(b.y), {255, 255, 0});
            }
            const Xy m = worldFeet(s.centre, lat);
            c.dot(v.px(m.x), v.py(m.y), 2, {255, 255, 0});
        }
    }
    // Cameras: TV cameras as dots, fixed ones with the edges of their view.
    for (int i = 0; i < g_trackCams.tvCount; ++i) {
        const TrackTvCamera& t = g_trackCams.tv[i];
        c.dot(v.px(t.x / 6000.0), v.py(t.y / 6000.0), 3, {0, 255, 255});
    }
    for (int i = 0; i < g_trackCams.fixedCount; ++i) {
        const TrackFixedCamera& f = g_trackCams.fixed[i];
        const double x = f.x / 6000.0, y = f.y / 6000.0;
        c.dot(v.px(x), v.py(y), 4, {255, 0, 255});
        const double h = f.heading * 2 * M_PI / 4294967296.0;
        // A full circle is 2^32, so multiplying by pi instead of 2 pi gives half the angle:
        // 0x40000000, or 90 degrees, becomes pi/4.
        const double half = f.fieldOfView * M_PI / 4294967296.0;
        for (double a : {h - half, h + half})
            c.line(v.px(x), v.py(y), v.px(x + 400 * std::cos(a)), v.py(y + 400 * std::sin(a)),
                   {255, 0, 255});
    }
}

// The window round a set of track points, with a margin.
View fit(const std::vector<Xy>& pts, int w, int h, double margin) {
    // The first point replaces these limits, so pts must hold at least one.
    double minx = 1e18, maxx = -1e18, miny = 1e18, maxy = -1e18;
    for (const Xy& p : pts) {
        minx = std::min(minx, p.x), maxx = std::max(maxx, p.x);
        miny = std::min(miny, p.y), maxy = std::max(maxy, p.y);
    }
    minx -= margin, maxx += margin, miny -= margin, maxy += margin;
    // The smaller scale lets both directions fit: 4800 by 1800 feet on 2400 by 1800 pixels gives
    // min(0.5, 1) = 0.5.
    const double s = std::min(w / (maxx - minx), h / (maxy - miny));
    // Centres the points by splitting the spare room. In that example the canvas shows 3600 feet
    // of height, so the window starts 900 feet below miny.
    return {minx - (w / s - (maxx - minx)) / 2, miny - (h / s - (maxy - miny)) / 2, s, h};
}

void drawCharts(const std::string& path) {
    const int32_t L = trackLength();
    Canvas c(1800, 1000, {20, 20, 24});
    // The extremes over all lines are needed first, because the scales below divide by them.
    int32_t minLat = INT32_MAX, maxLat = INT32_MIN, maxV = 0;
    for (int k = 0; k < LINE_COUNT; ++k)
        for (int32_t d = 0; d < L; d += 65536) {
            minLat = std::min(minLat, lineLateralAt(k, d));
            maxLat = std::max(maxLat, lineLateralAt(k, d));
            maxV = std::max(maxV, lineSpeedAt(k, d));
        }
    const double top = 480, bottom = 500, w = c.width();
    auto X = [&](int32_t d) { return double(d) / L * w; };
    // Laterals fill rows 0 to 480 with the largest on top; speeds fill rows 500 to 1000 with zero
    // at the bottom.
    auto LY = [&](int32_t lat) { return top - double(lat - minLat) / (maxLat - minLat) * top; };
    auto VY = [&](int32_t v) { return c.height() - double(v) / maxV * (c.height() - bottom); };
    // A speed of 1 mph is 586.67 units, so the grid lines are about 11733 apart.
    for (int mph = 0; mph * 586.67 < maxV; mph += 20)
        c.line(0, VY(int32_t(mph * 586.67)), w, VY(int32_t(mph * 586.67)), {50, 50, 50});
    // Division truncates toward zero, so a minLat of -130000 starts the grid at -120000, inside
    // the chart, and the steps of ten feet hit 0 exactly.
    for (int32_t lat = (minLat / 60000) * 60000; lat <= maxLat; lat += 60000)
        c.line(0, LY(lat), w, LY(lat), lat == 0 ? Rgb{90, 90, 90} : Rgb{45, 45, 45});
    // Counting down paints the race line, the first in the table, on top.
    for (int k = LINE_COUNT - 1; k >= 0; --k)
        for (int32_t d = 65536; d < L; d += 65536) {
            c.line(X(d - 65536), LY(lineLateralAt(k, d - 65536)), X(d), LY(lineLateralAt(k, d)),
                   kLineColours[k]);
            c.line(X(d - 65536), VY(lineSpeedAt(k, d - 65536)), X(d), VY(lineSpeedAt(k, d)),
                   kLineColours[k]);
        }
    c.save(path);
}

TEST_P(SampleTrack, Pictures) {
    const char* dir = std::getenv("SORVIK_TRACK_PLOTS");
    if (!dir) GTEST_SKIP() << "SORVIK_TRACK_PLOTS names no folder";
    // SetUp does not load the cameras, and both the window and drawWorld need them.
    ASSERT_TRUE(trackCamsRead((name + ".cam").c_str()));
    const int32_t L = trackLength();
    const int32_t lo = g_track.lateral[0], hi = g_track.lateral[g_track.lineCount - 1];
    std::vector<Xy> all;
    for (int32_t d = 0; d < L; d += 60000) {
        all.push_back(worldFeet(d, lo));
        all.push_back(worldFeet(d, hi));
    }
    for (int i = 0; i < g_trackCams.fixedCount; ++i)
        all.push_back({g_trackCams.fixed[i].x / 6000.0, g_trackCams.fixed[i].y / 6000.0});
    for (int i = 0; i < g_trackCams.tvCount; ++i)
        all.push_back({g_trackCams.tv[i].x / 6000.0, g_trackCams.tv[i].y / 6000.0});
    Canvas map(2400, 1800, {10, 30, 10});
    // The surface is drawn 20 feet beyond the outermost lateral lines, within the 60 feet of
    // margin.
    drawWorld(map, fit(all, map.width(), map.height(), 60), lo / 6000.0 - 20, hi / 6000.0 + 20,
              false);
    // EXPECT lets the test go on after a failed save, so the other pictures are still drawn and
    // the cameras freed.
    EXPECT_TRUE(map.save(std::string(dir) + "/" + name + "_map.ppm"));

    // Pit roads, closer.
    const TrackDescription& desc = trackDesc();
    std::vector<Xy> pit;
    for (int r = 0; r < (desc.hasPit2 ? 2 : 1); ++r) {
        const PitRoad& p = desc.pit[r];
        const int32_t from = p.entry, len = trackDeltaForward(p.entry, p.exit);
        // Takes 21 points along each road, at the stall line and at the track's lowest lateral, so
        // the window spans the width between them.
        for (int32_t k = 0; k <= 20; ++k) {
            pit.push_back(worldFeet(from + int32_t(int64_t(len) * k / 20), p.stallLateral));
            pit.push_back(worldFeet(from + int32_t(int64_t(len) * k / 20), lo));
        }
    }
    Canvas pits(2400, 1800, {10, 30, 10});
    // Still draws the whole track; the canvas drops what falls outside the closer window.
    drawWorld(pits, fit(pit, pits.width(), pits.height(), 40), lo / 6000.0 - 20, hi / 6000.0 + 20,
              true);
    EXPECT_TRUE(pits.save(std::string(dir) + "/" + name + "_pits.ppm"));
    drawCharts(std::string(dir) + "/" + name + "_lines.ppm");
    trackCamsFree();
}

} // namespace
