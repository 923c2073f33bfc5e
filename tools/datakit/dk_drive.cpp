// The driving screen's pictures in "LAYOUT", drawn in the track palette the screen is shown
// in: the dashboard with its five dials for each screen width and dash variant, the pillars
// and roof of the cockpit round the windscreen, the mirror surround, the warning lamps and
// the heads-up plate of the chase views.
#include "tools/datakit/dk_drive.h"

#include <cmath>
#include <sstream>
#include <vector>

namespace dkdrive {

using dkui::Canvas;
using dkui::Face;
using dkui::face;
using dkui::mix;
using dkui::nearest;
using dkui::Rgb;
namespace fs = std::filesystem;

const Width kWidths[3] = {{640, 480, "6"}, {800, 600, "8"}, {1024, 768, "1"}};

// Make 1 a blue dash, make 2 a red one, make 3 green; the plain dash is black.
const DashLook kDashes[4] = {
    {"a", {46, 64, 110}, {14, 18, 34}, {150, 170, 210}},
    {"b", {120, 30, 26}, {34, 10, 10}, {220, 160, 140}},
    {"c", {36, 86, 52}, {10, 26, 16}, {170, 210, 170}},
    {"d", {44, 44, 48}, {12, 12, 14}, {170, 170, 176}},
};

const Gauge kGauges[5] = {
    {"gfxRpms", 400, 516, 66, 45, 315, 0, 10000, "RPM", "0|1|2|3|4|5|6|7|8|9|10", 0.9, 1.0},
    {"gfxFuel", 226, 512, 40, 60, 300, 0, 22, "FUEL", "E|1/2|F", 0.0, 0.12},
    {"gfxOilPress", 118, 530, 36, 60, 300, 0, 60, "OIL PSI", "0|30|60", 0.0, 0.15},
    {"gfxOilTemp", 574, 512, 40, 60, 300, 100, 300, "OIL TEMP", "100|200|300", 0.85, 1.0},
    {"gfxWaterTemp", 682, 530, 36, 60, 300, 100, 300, "WATER", "100|200|300", 0.85, 1.0},
};

const Box kMirrorBox{236, 10, 328, 44};
const Box kMirrors[3] = {{236, 10, 104, 44}, {348, 10, 104, 44}, {460, 10, 104, 44}};
const Box kMidBox{226, 0, 348, 62};
const Box kFlagBox{64, 36, 48, 36};
const Box kGearBox{272, 452, 58, 140};
const Box kPanelBox{520, 436, 276, 160};
const Box kHudBox{8, 8, 176, 96};
const Box kFuelLamp{210, 454, 32, 13};
const Box kOilLamp{102, 476, 32, 13};

const PanelDef kPanels[8] = {
    {"f1", "Running order"}, {"f2", "Standings"},    {"f3", "Fuel"},        {"f4", "Tire temps"},
    {"f5", "Tires"},         {"f6", "Cross weight"}, {"f7", "Screw jacks"}, {"f9", "Next pit stop"},
};

std::string pictureName(const Width& w, const char* part, const DashLook* dash) {
    return std::string("drv") + w.tag + (dash ? dash->tag : "") + part + ".pcx";
}

namespace {

const Rgb kBlack{6, 6, 8}, kWhite{250, 250, 250}, kFace{16, 16, 18};
const Rgb kHood = kHoodColour;
const Rgb kRed{220, 30, 20}, kAmber{250, 170, 20}, kChrome{196, 196, 200};
constexpr double PI = 3.14159265358979;

double rad(double degrees) {
    return degrees * PI / 180;
}

// A point of a dial at an angle (degrees clockwise from straight down) and radius.
std::pair<double, double> onDial(double cx, double cy, double degrees, double r) {
    return {cx - std::sin(rad(degrees)) * r, cy + std::cos(rad(degrees)) * r};
}

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string part;
    while (std::getline(in, part, '|')) out.push_back(part);
    return out;
}

bool save(const fs::path& dir, const std::string& name, const Canvas& c) {
    return dkui::writePcx(dir / name, c);
}

// A dial face: a chrome bezel, a black face, the ticks, the labels, the red arc and the
// caption, with the needle's hub in the centre.
void dial(Canvas& c, const Width& w, const Gauge& g) {
    const double cx = w.S(g.cx), cy = w.S(g.cy), r = g.r * w.Scale();
    c.Disc(cx + 1, cy + 2, r + 4, kBlack, 0.6);
    c.Disc(cx, cy, r + 3, kChrome);
    c.Disc(cx, cy, r + 1, Rgb{90, 90, 96});
    c.Disc(cx, cy, r, kFace);
    const double span = g.end - g.start;
    if (g.redTo > g.redFrom) {
        for (double a = g.start + span * g.redFrom; a <= g.start + span * g.redTo; a += 1.0) {
            const auto p = onDial(cx, cy, a, r * 0.86);
            c.Disc(p.first, p.second, std::max(1.2, r * 0.07), kRed);
        }
    }
    const std::vector<std::string> labels = split(g.labels);
    const int divisions = int(labels.size()) - 1;
    const int minor = divisions > 4 ? 2 : 4;
    Face* small = face("DejaVuSansCondensed-Bold.ttf", std::max(7, int(r * 0.22)));
    for (int i = 0; i <= divisions * minor; ++i) {
        const double a = g.start + span * i / (divisions * minor);
        const bool major = i % minor == 0;
        const auto p0 = onDial(cx, cy, a, r * (major ? 0.74 : 0.82));
        const auto p1 = onDial(cx, cy, a, r * 0.95);
        const double t = major ? std::max(1.0, r * 0.035) : std::max(0.6, r * 0.018);
        const double nx = std::cos(rad(a)) * t, ny = std::sin(rad(a)) * t;
        c.Polygon({{p0.first - nx, p0.second - ny},
                   {p1.first - nx, p1.second - ny},
                   {p1.first + nx, p1.second + ny},
                   {p0.first + nx, p0.second + ny}},
                  kWhite);
        if (!major) continue;
        const auto q = onDial(cx, cy, a, r * 0.56);
        const std::string& text = labels[size_t(i / minor)];
        const int tw = dkui::textWidth(small, text);
        c.Text(int(q.first - tw / 2.0), int(q.second - dkui::faceLineHeight(small) / 2.0), text,
               small, kWhite);
    }
    Face* cap = face("DejaVuSansCondensed-Bold.ttf", std::max(6, int(r * 0.16)));
    c.TextCentred(int(cx), int(cy + r * (divisions > 4 ? 0.24 : 0.42)), g.caption, cap,
                  Rgb{200, 200, 190});
    c.Disc(cx, cy, std::max(2.0, r * 0.09), Rgb{60, 60, 64});
}

// The dashboard: the panel below the windscreen with its dials, the lamps' sockets and the
// gauge cluster's hood; above it black, which the 3D view covers.
Canvas paintDash(const Width& w, const DashLook& d) {
    Canvas c(w.width, w.height, nearest(kBlack));
    const int top = w.S(VIEW_BOTTOM);
    c.Gradient(0, top, w.width, w.height - top, d.top, d.bottom);
    c.Stripes(0, top, w.width, w.height - top, w.S(6), 1, Rgb{0, 0, 0}, 0.18);
    c.Fill(0, top, w.width, std::max(2, w.S(3)), nearest(d.trim));
    c.Fill(0, top + std::max(2, w.S(3)), w.width, 1, nearest(kBlack));
    // The cluster's hood round the dials, as dark on every dash: the panels stand on it.
    c.RoundRect(w.S(56), top + w.S(8), w.S(740), w.S(156), w.S(18), kHood);
    for (const Gauge& g : kGauges) dial(c, w, g);
    for (const Box* lamp : {&kFuelLamp, &kOilLamp})
        c.RoundRect(w.S(lamp->x) - 1, w.S(lamp->y) - 1, w.S(lamp->w) + 2, w.S(lamp->h) + 2, 3,
                    Rgb{20, 20, 20});
    // The speed and gear read-out's recess.
    c.RoundRect(w.S(kGearBox.x) - 2, w.S(kGearBox.y) - 2, w.S(kGearBox.w) + 4, w.S(kGearBox.h) + 4,
                w.S(6), Rgb{8, 8, 10});
    return c;
}

// The A-pillar along the screen's edge; the right one is its mirror image.
Canvas paintPillar(const Width& w, bool right) {
    const int pw = w.S(60), ph = w.S(VIEW_BOTTOM);
    Canvas c(pw, ph);
    auto X = [&](double x) { return right ? pw - x : x; };
    c.Polygon({{X(0), 0}, {X(pw), 0}, {X(w.S(22)), double(ph)}, {X(0), double(ph)}},
              Rgb{28, 28, 32});
    c.Polygon(
        {{X(w.S(8)), 0}, {X(pw - w.S(14)), 0}, {X(w.S(16)), double(ph)}, {X(w.S(6)), double(ph)}},
        Rgb{52, 52, 58});
    // The window net on the driver's side, the roll cage's padding on the other.
    if (!right)
        for (int y = w.S(40); y < ph - w.S(30); y += w.S(14))
            c.Fill(0, y, std::max(2, w.S(10)), 2, nearest(Rgb{90, 90, 96}));
    return c;
}

Canvas paintRoof(const Width& w) {
    Canvas c(w.width, w.S(26));
    c.Gradient(0, 0, w.width, w.S(20), Rgb{40, 40, 44}, Rgb{18, 18, 20});
    c.Fill(0, w.S(20), w.width, w.S(6), nearest(Rgb{70, 70, 76}));
    c.Fill(0, w.S(25), w.width, 1, nearest(kBlack));
    return c;
}

// The mirror surround: a dark frame with three windows (transparent) where the mirrors are,
// and the stalk up to the roof.
Canvas paintMid(const Width& w) {
    const int mw = w.S(kMidBox.w), mh = w.S(kMidBox.h);
    Canvas c(mw, mh);
    const int ox = w.S(kMidBox.x), oy = w.S(kMidBox.y);
    c.Fill(mw / 2 - w.S(8), 0, w.S(16), w.S(12), nearest(Rgb{30, 30, 34}));
    c.RoundRect(w.S(kMirrorBox.x) - ox - w.S(6), w.S(kMirrorBox.y) - oy - w.S(5),
                w.S(kMirrorBox.w) + w.S(12), w.S(kMirrorBox.h) + w.S(10), w.S(8), Rgb{26, 26, 30});
    for (const Box& m : kMirrors) {
        const int x = w.S(m.x) - ox, y = w.S(m.y) - oy;
        c.Outline(x - 2, y - 2, w.S(m.w) + 4, w.S(m.h) + 4, Rgb{120, 120, 128});
        c.Fill(x, y, w.S(m.w), w.S(m.h), 0);
    }
    return c;
}

Canvas paintLamp(const Width& w, const Box& b, const char* text, Rgb colour) {
    Canvas c(w.S(b.w), w.S(b.h));
    c.RoundRect(0, 0, c.Width(), c.Height(), 3, colour);
    Face* f = face("DejaVuSansCondensed-Bold.ttf", std::max(7, c.Height() - 3));
    c.TextCentred(c.Width() / 2, 1, text, f, kBlack);
    return c;
}

Canvas paintHud(const Width& w) {
    Canvas c(w.S(kHudBox.w), w.S(kHudBox.h));
    c.RoundRect(0, 0, c.Width(), c.Height(), w.S(8), Rgb{12, 14, 20}, 0.75);
    c.RoundRect(2, 2, c.Width() - 4, c.Height() - 4, w.S(7), Rgb{30, 34, 44}, 0.55);
    return c;
}

} // namespace

bool paintDrivingPictures(const datakit::Context& ctx) {
    dkui::Rgb world[256];
    if (!dkui::loadPalette(ctx) || !dkui::loadWorldPalette(ctx, world)) return false;
    dkui::usePalette(world);
    const fs::path dir = ctx.homeDir / "LAYOUT";
    bool ok = true;
    for (const Width& w : kWidths) {
        for (const DashLook& d : kDashes)
            ok = ok && save(dir, pictureName(w, "bg", &d), paintDash(w, d));
        ok = ok && save(dir, pictureName(w, "pl"), paintPillar(w, false)) &&
             save(dir, pictureName(w, "pr"), paintPillar(w, true)) &&
             save(dir, pictureName(w, "roof"), paintRoof(w)) &&
             save(dir, pictureName(w, "mid"), paintMid(w)) &&
             save(dir, pictureName(w, "fuel"), paintLamp(w, kFuelLamp, "FUEL", kAmber)) &&
             save(dir, pictureName(w, "oil"), paintLamp(w, kOilLamp, "OIL", kRed)) &&
             save(dir, pictureName(w, "hud"), paintHud(w));
    }
    dkui::useGamePalette();
    return ok && paintPanelPictures(ctx);
}

} // namespace dkdrive

namespace {

bool buildDriving(const datakit::Context& ctx) {
    return dkdrive::paintDrivingPictures(ctx) && dkdrive::writeDrivingLayouts(ctx) &&
           dkdrive::writePanelLayouts(ctx);
}

} // namespace

// After the fonts and the UI layouts: the windows need their pictures in LAYOUT.
DATAKIT_STEP(24, "driving screen", buildDriving);
