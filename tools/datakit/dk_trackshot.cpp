// The picture of each track that the quick race screen shows: the track seen from above,
// drawn from its own geometry, with the pit road and the start/finish line, into the track
// folder as "trkshot.tga".
#include "tools/datakit/dk_tracks.h"
#include "tools/datakit/dk_ui_paint.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace dkui;
using dktrack::TrackDef;
using dktrack::TrackModel;

constexpr int kWidth = 344, kHeight = 176, kMargin = 14;

// Maps world feet to picture pixels. Add every point first, then call Fit once, and use At after
// that; the reversed starting bounds let the first point set both ends.
struct Frame {
    double minX = 1e30, minY = 1e30, maxX = -1e30, maxY = -1e30;
    double scale = 1, offX = 0, offY = 0;
    void Add(double x, double y) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    // The picture's y grows downwards; the world's north is up.
    void Fit() {
        const double w = std::max(maxX - minX, 1.0), h = std::max(maxY - minY, 1.0);
        // The smaller scale keeps the track's proportions. A track 3160 by 1000 feet gets 0.1 from
        // its width, so it spans 14 to 330 across and 38 to 138 down. The lower limit of 1 on the
        // sizes prevents a division by zero.
        scale = std::min((kWidth - 2 * kMargin) / w, (kHeight - 2 * kMargin) / h);
        offX = (kWidth - w * scale) / 2 - minX * scale;
        offY = (kHeight + h * scale) / 2 + minY * scale;
    }
    std::pair<double, double> At(double x, double y) const {
        return {offX + x * scale, offY - y * scale};
    }
};

// The band between two laterals round the lap, as quads between neighbouring samples.
void band(Canvas& c, const TrackModel& m, const Frame& f, double from, double to, Rgb colour) {
    const int steps = 720;
    double px[2], py[2];
    // Runs through i == steps, so that the last quad reaches the full lap length and closes the
    // ring.
    for (int i = 0; i <= steps; ++i) {
        const double d = m.length * i / steps;
        double x[2], y[2];
        dktrack::worldAt(m, d, from, x[0], y[0]);
        dktrack::worldAt(m, d, to, x[1], y[1]);
        if (i > 0) {
            // The corners go round the quad: along the old sample, across, and back along the new
            // one. Another order would cross the sides and leave holes.
            const auto a = f.At(px[0], py[0]), b = f.At(px[1], py[1]);
            const auto cc = f.At(x[1], y[1]), dd = f.At(x[0], y[0]);
            c.Polygon({a, b, cc, dd}, colour);
        }
        px[0] = x[0], px[1] = x[1], py[0] = y[0], py[1] = y[1];
    }
}

bool paintTrack(const TrackDef& d, const std::filesystem::path& file) {
    TrackModel m;
    if (!dktrack::buildModel(d, m)) return false;
    Canvas c(kWidth, kHeight);
    c.Gradient(0, 0, kWidth, kHeight, Rgb{28, 84, 40}, Rgb{12, 44, 20});
    c.Stripes(0, 0, kWidth, kHeight, 16, 8, Rgb{60, 120, 60}, 0.12);
    Frame f;
    // The outer wall and the lane edge bound what is drawn, so their samples decide the frame. It
    // has to be complete before the first band asks for pixel positions.
    for (int i = 0; i < 360; ++i) {
        double x, y;
        dktrack::worldAt(m, m.length * i / 360, m.outerWall, x, y);
        f.Add(x, y);
        dktrack::worldAt(m, m.length * i / 360, m.laneEdge, x, y);
        f.Add(x, y);
    }
    f.Fit();
    const double in = m.inside;
    // Later bands cover earlier ones: the wall, the whole paved width, the line along the outer
    // edge, then the lighter strip from edgeIn to apronEdge.
    band(c, m, f, m.outerWall, m.outerWall - in * 1.5, Rgb{235, 235, 240});
    band(c, m, f, m.edgeOut, m.apronEdge, Rgb{70, 72, 78});
    band(c, m, f, m.edgeOut, m.edgeOut + in * 2, Rgb{200, 200, 205});
    band(c, m, f, m.edgeIn, m.apronEdge, Rgb{104, 106, 112});
    for (const dktrack::PitRoad& p : m.pits) {
        const int steps = 120;
        // The pit road is measured forwards from its entry. It can pass the end of the lap: entry
        // 12000 with a span of 2000 on a 13200 foot lap runs to 14000, which must wrap to 800
        // before worldAt is asked.
        const double span = dktrack::forwardFeet(m, p.entry, p.exit);
        for (int i = 0; i < steps; ++i) {
            double x[4], y[4];
            const double a = p.entry + span * i / steps, b = p.entry + span * (i + 1) / steps;
            dktrack::worldAt(m, dktrack::wrapFeet(m, a), m.pitWall, x[0], y[0]);
            dktrack::worldAt(m, dktrack::wrapFeet(m, a), m.laneEdge, x[1], y[1]);
            dktrack::worldAt(m, dktrack::wrapFeet(m, b), m.laneEdge, x[2], y[2]);
            dktrack::worldAt(m, dktrack::wrapFeet(m, b), m.pitWall, x[3], y[3]);
            c.Polygon({f.At(x[0], y[0]), f.At(x[1], y[1]), f.At(x[2], y[2]), f.At(x[3], y[3])},
                      Rgb{130, 130, 136});
        }
    }
    // The start/finish line across the racing surface, chequered.
    double x0, y0, x1, y1;
    dktrack::worldAt(m, 0, m.edgeOut, x0, y0);
    dktrack::worldAt(m, 0, m.edgeIn, x1, y1);
    const auto a = f.At(x0, y0), b = f.At(x1, y1);
    const double dx = b.first - a.first, dy = b.second - a.second;
    // The unit vector across the line, times 2.5 pixels to either side, makes the strip 5 pixels
    // thick. The lower limit on len guards the division when both ends coincide.
    const double len = std::max(std::hypot(dx, dy), 1.0), nx = -dy / len * 2.5, ny = dx / len * 2.5;
    c.Polygon({{a.first - nx, a.second - ny},
               {b.first - nx, b.second - ny},
               {b.first + nx, b.second + ny},
               {a.first + nx, a.second + ny}},
              Rgb{250, 250, 250});
    // Without the font the picture is still written, just without its length. The model's length
    // is in feet: 13200 gives "2.500 mi".
    if (Face* face = dkui::face("DejaVuSansCondensed-Bold.ttf", 12)) {
        char miles[32];
        std::snprintf(miles, sizeof miles, "%.3f mi", m.length / 5280);
        c.Text(8, kHeight - dkui::faceLineHeight(face) - 4, miles, face, Rgb{240, 240, 240});
    }
    c.Outline(0, 0, kWidth, kHeight, Rgb{24, 30, 42});
    return writeTga(file, c);
}

// The palette has to be loaded first, because every colour is turned into a palette index as it is
// painted. The first track that fails ends the step.
bool buildTrackShots(const datakit::Context& ctx) {
    if (!loadPalette(ctx)) return false;
    for (const TrackDef& d : dktrack::trackDefs(ctx))
        if (!paintTrack(d, ctx.homeDir / "TRACKS" / d.folder / "trkshot.tga")) {
            datakit::fail("cannot draw the picture of %s", d.folder.c_str());
            return false;
        }
    return true;
}

} // namespace

// After the tracks, whose folders it writes into.
DATAKIT_STEP(27, "track pictures", buildTrackShots);
