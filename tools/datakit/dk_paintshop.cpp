// The paint shop's files in "LAYOUT": the blend table, the tool cursors, the paintable masks
// and export drawings of both car bodies, the stamp font and decal lists and the decal sheet.
#include "tools/datakit/dk_ui_paint.h"
#include "tools/datakit/dk_paint_regions.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using dkui::Canvas;
using dkui::Rgb;

constexpr int FIRST = 24, LAST = 195;

// The nearest paintable colour, so blending never leaves the paintable range.
uint8_t nearestPaintable(Rgb c) {
    int best = FIRST;
    long bestD = -1;
    for (int i = FIRST; i <= LAST; ++i) {
        const Rgb& p = dkui::paletteEntry(i);
        const long d = long(p.r - c.r) * (p.r - c.r) + long(p.g - c.g) * (p.g - c.g) +
                       long(p.b - c.b) * (p.b - c.b);
        if (bestD < 0 || d < bestD) best = i, bestD = d;
    }
    return uint8_t(best);
}

bool writeBlend(const fs::path& dir) {
    std::vector<uint8_t> t(65536, FIRST);
    for (int b = FIRST; b <= LAST; ++b)
        for (int a = FIRST; a <= LAST; ++a)
            t[size_t(a + 256 * b)] = a == b
                                         ? uint8_t(a)
                                         : nearestPaintable(dkui::mix(dkui::paletteEntry(a),
                                                                      dkui::paletteEntry(b), 0.5));
    // Pairs with a fixed colour keep the paintable side.
    for (int b = 0; b < 256; ++b)
        for (int a = 0; a < 256; ++a) {
            const bool pa = a >= FIRST && a <= LAST, pb = b >= FIRST && b <= LAST;
            if (pa && pb) continue;
            t[size_t(a + 256 * b)] = uint8_t(pa ? a : pb ? b : FIRST);
        }
    return datakit::writeFile(dir / "blend.tbl", t.data(), t.size());
}

// 16 x 16 cursors: black outline, white body, transparent elsewhere.
bool writeCursors(const fs::path& dir) {
    const uint8_t ink = dkui::nearest({250, 250, 250}), rim = dkui::nearest({10, 10, 10});
    auto dot = [&](Canvas& c, int x, int y, uint8_t v) {
        if (x >= 0 && y >= 0 && x < 16 && y < 16) c.Set(x, y, v);
    };
    auto ring = [&](Canvas& c, int r) {
        for (int a = 0; a < 64; ++a) {
            const double t = a * 2 * M_PI / 64;
            dot(c, 7 + int(std::lround(r * std::cos(t))), 7 + int(std::lround(r * std::sin(t))),
                rim);
        }
        dot(c, 7, 7, ink);
    };
    struct Pic {
        const char* name;
        int kind;
    } pics[] = {{"select.pcx", 0}, {"dthin.pcx", 1},   {"dmedium.pcx", 2}, {"dthick.pcx", 3},
                {"copy.pcx", 4},   {"eyedrop.pcx", 5}, {"fill.pcx", 6}};
    for (const Pic& p : pics) {
        Canvas c(16, 16, 0);
        switch (p.kind) {
        case 0: // an arrow, hot spot at its tip
            for (int y = 1; y < 12; ++y)
                for (int x = 1; x <= y && x < 9; ++x) dot(c, x, y, x == 1 || x == y ? rim : ink);
            break;
        case 1:
        case 2:
        case 3: ring(c, p.kind * 2); break;
        case 4: // a cross
            for (int i = 0; i < 15; ++i) dot(c, i, 7, rim), dot(c, 7, i, rim);
            break;
        case 5: // a dropper leaning down to its tip at the centre
            for (int i = 0; i < 7; ++i) dot(c, 8 + i, 6 - i, rim), dot(c, 7 + i, 7 - i, ink);
            dot(c, 7, 7, rim);
            break;
        default: // a bucket, pouring at its lower left
            for (int y = 4; y < 14; ++y)
                for (int x = 4; x < 13; ++x)
                    dot(c, x, y, y == 4 || y == 13 || x == 4 || x == 12 ? rim : ink);
            for (int i = 0; i < 4; ++i) dot(c, 1 + i / 2, 15 - i, rim);
            break;
        }
        if (!dkui::writePcx(dir / p.name, c)) return false;
    }
    return true;
}

using dkpaint::DRAW_H;
using dkpaint::DRAW_W;

// The mask marks the texture pixels a region shows; the drawing is the flat car: its
// panels in a light paintable grey with dark outlines, on a dark fixed background.
bool writeBody(const fs::path& dir, bool torino) {
    Canvas mask(256, 256, 0), drawing(DRAW_W, DRAW_H, 0);
    const uint8_t panel = nearestPaintable({200, 200, 204});
    const uint8_t outline = dkui::nearest({8, 8, 8});
    dkpaint::walk(torino, [&](int x, int y, int dx, int dy) {
        if (x < 256 && y < 256) mask.Set(x, y, panel);
        drawing.Set(dx, dy, panel);
    });
    // Outlines around the panels, on the background: a panel pixel is a texel, and one
    // drawn over would lose the car's paint there on every save.
    Canvas out = drawing;
    for (int y = 0; y < DRAW_H; ++y)
        for (int x = 0; x < DRAW_W; ++x) {
            if (drawing.Get(x, y) != 0) continue;
            bool edge = false;
            for (auto [ox, oy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
                const int nx = x + ox, ny = y + oy;
                if (nx >= 0 && ny >= 0 && nx < DRAW_W && ny < DRAW_H && drawing.Get(nx, ny) != 0)
                    edge = true;
            }
            if (edge) out.Set(x, y, outline);
        }
    return dkui::writePcx(dir / (torino ? "CMASKTOR.PCX" : "CMASKSUP.PCX"), mask) &&
           dkui::writePcx(dir / (torino ? "DA_TORIN.PCX" : "DA_SUPER.PCX"), out);
}

// The decal sheet: numbers and stripes in paintable colours, one decal a cell.
bool writeDecals(const fs::path& dir) {
    dkui::Face* face = dkui::face("LiberationSans-Bold.ttf", 26);
    if (!face) return false;
    Canvas c(160, 120, 0);
    const Rgb colours[] = {{230, 40, 36}, {250, 250, 250}, {255, 216, 40}, {40, 90, 220}};
    std::string list = "StartDecalSet\n  Name \"Numbers and stripes\"\n  Picture decals.pcx\n";
    for (int i = 0; i < 12; ++i) {
        const int x = (i % 4) * 40, y = (i / 4) * 40;
        const Rgb ink = colours[i % 4];
        if (i < 8) {
            c.TextCentred(x + 20, y + 4, std::to_string(i + 1), face, ink);
        } else {
            for (int k = 0; k < 3; ++k) c.Fill(x + 4, y + 8 + k * 10, 32, 5, nearestPaintable(ink));
        }
        list += "  Decal " + std::to_string(x) + " " + std::to_string(y) + " " +
                std::to_string(x + 39) + " " + std::to_string(y + 39) + "\n";
    }
    // Text is drawn blended; every stamped pixel must be a paintable colour.
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x)
            if (c.Get(x, y)) c.Set(x, y, nearestPaintable(c.RgbAt(x, y)));
    list += "EndDecalSet\n";
    return dkui::writePcx(dir / "decals.pcx", c) &&
           datakit::writeFile(dir / "pkdecals.lst", list.data(), list.size());
}

bool writeFontList(const fs::path& dir) {
    const std::string list = "StartFontFile\n"
                             "  StartFontSet Name \"Block letters\"\n"
                             "    StartFont Name \"Bold 14\" Font ARIAL14H CMap Stamp "
                             "Charset AlphaNumeric EndFont\n"
                             "    StartFont Name \"Numbers\" Font GIB12F CMap Stamp "
                             "Charset Numeric EndFont\n"
                             "  EndFontSet\n"
                             "  StartFontSet Name Typewriter\n"
                             "    StartFont Name \"Mono caps\" Font CHAR1 CMap Stamp "
                             "Charset AllCaps EndFont\n"
                             "  EndFontSet\n"
                             "EndFontFile\n";
    return datakit::writeFile(dir / "pkfonts.lst", list.data(), list.size());
}

// An 8-bit PCX as the kit writes it (one plane, run-length coded, the palette at the end)
// into a canvas of the colours it shows.
bool readPcx(const fs::path& file, int* w, int* h, std::vector<Rgb>* colours,
             std::vector<uint8_t>* index) {
    std::string bytes;
    if (!datakit::readText(file, bytes) || bytes.size() < 128 + 769) return false;
    const auto u16 = [&](size_t at) {
        return int(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
    };
    *w = u16(8) - u16(4) + 1, *h = u16(10) - u16(6) + 1;
    const int line = u16(66);
    if (bytes[65] != 1 || *w <= 0 || *h <= 0 || line < *w) return false;
    const size_t pal = bytes.size() - 768;
    colours->resize(256);
    for (int i = 0; i < 256; ++i)
        (*colours)[size_t(i)] = {uint8_t(bytes[pal + 3 * i]), uint8_t(bytes[pal + 3 * i + 1]),
                                 uint8_t(bytes[pal + 3 * i + 2])};
    index->assign(size_t(*w) * size_t(*h), 0);
    size_t at = 128;
    for (int y = 0; y < *h; ++y)
        for (int x = 0; x < line;) {
            if (at >= pal - 1) return false;
            int run = 1;
            uint8_t v = uint8_t(bytes[at++]);
            if ((v & 0xC0) == 0xC0) run = v & 0x3F, v = uint8_t(bytes[at++]);
            for (; run > 0 && x < line; --run, ++x)
                if (x < *w) (*index)[size_t(y) * size_t(*w) + size_t(x)] = v;
        }
    return true;
}

// The shop is shown in the palette the car's texture is painted in, so the colours the
// player picks are the colours the car shows. Its pictures drawn by the other steps in the
// game palette are drawn again in that one.
bool inWorldColours(const fs::path& file) {
    int w = 0, h = 0;
    std::vector<Rgb> colours;
    std::vector<uint8_t> index;
    if (!readPcx(file, &w, &h, &colours, &index)) {
        datakit::fail("%s: not a picture the kit wrote", file.filename().string().c_str());
        return false;
    }
    Canvas c(w, h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (const uint8_t i = index[size_t(y) * size_t(w) + size_t(x)])
                c.Set(x, y, dkui::nearest(colours[i]));
    return dkui::writePcx(file, c);
}

bool shopPicturesInWorldColours(const fs::path& dir) {
    std::error_code ec;
    std::vector<fs::path> files{dir / "detail.pcx", dir / "ubody.pcx", dir / "pitcrew.pcx"};
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() > 6 && name.rfind("pk", 0) == 0 && name.substr(name.size() - 4) == ".pcx")
            files.push_back(e.path());
    }
    for (const fs::path& f : files)
        if (!inWorldColours(f)) return false;
    return true;
}

// ---- the chassis and pit-crew shops' number pictures ----
// Their pixels are colour numbers, not colours: every shape is set whole, never blended.

void setRect(Canvas& c, int x0, int y0, int x1, int y1, uint8_t v) {
    for (int y = std::max(0, y0); y < std::min(c.Height(), y1); ++y)
        for (int x = std::max(0, x0); x < std::min(c.Width(), x1); ++x) c.Set(x, y, v);
}

void setEllipse(Canvas& c, double cx, double cy, double rx, double ry, uint8_t v) {
    for (int y = int(cy - ry); y <= int(cy + ry) + 1; ++y)
        for (int x = int(cx - rx); x <= int(cx + rx) + 1; ++x) {
            const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy <= 1 && x >= 0 && y >= 0 && x < c.Width() && y < c.Height())
                c.Set(x, y, v);
        }
}

// Even-odd scan-line fill through the pixel centres.
void setPolygon(Canvas& c, const std::vector<std::pair<double, double>>& p, uint8_t v) {
    for (int y = 0; y < c.Height(); ++y) {
        const double sy = y + 0.5;
        std::vector<double> xs;
        for (size_t i = 0; i < p.size(); ++i) {
            const auto& a = p[i];
            const auto& b = p[(i + 1) % p.size()];
            if ((a.second <= sy) != (b.second <= sy))
                xs.push_back(a.first + (sy - a.second) * (b.first - a.first) / (b.second - a.second));
        }
        std::sort(xs.begin(), xs.end());
        for (size_t i = 0; i + 1 < xs.size(); i += 2)
            for (int x = std::max(0, int(std::ceil(xs[i] - 0.5)));
                 x < std::min(c.Width(), int(std::ceil(xs[i + 1] - 0.5))); ++x)
                c.Set(x, y, v);
    }
}

// The car from its left side: numbers 1 (the top: roof, hood and deck), 2 (the sides),
// 3 (nose and tail), 4 (trim: bumpers and the superbird's wing) and 5 (the rocker); through
// the window the cockpit (8 inside, 9 seat, 10 the net) and the driver's helmet (23 top,
// 16 sides, 22 visor); below the car the engine bay (12 top, 13 sides) and the trunk
// (11 top, 14 sides) as the open body shows them. Glass, tyres and hubs in fixed colours of
// their own, on a fixed ground.
bool writeChassis(const fs::path& dir, bool torino) {
    const uint8_t ground = 249, glass = 40, tyre = 241, hub = 183;
    Canvas c(384, 200, ground);
    const double nose = torino ? 28 : 14, tail = 356;
    // The body's side, and its top seen as a band over it.
    setPolygon(c, {{nose + 12, 96}, {tail - 6, 90}, {tail, 100}, {tail, 138}, {nose, 140},
                   {nose, 110}},
               2);
    setPolygon(c, {{nose + 12, 96}, {130, 88}, {160, 58}, {258, 56}, {290, 84}, {tail - 6, 90},
                   {tail - 6, 96}, {nose + 14, 102}},
               1);
    setPolygon(c, {{166, 64}, {254, 62}, {278, 86}, {150, 88}}, glass);
    setPolygon(c, {{158, 80}, {270, 78}, {278, 86}, {150, 88}}, 8); // the cockpit's inside
    setRect(c, 222, 70, 240, 86, 9);                                  // the seat's back
    setEllipse(c, 230, 70, 9, 9, 16);                                 // the helmet
    setRect(c, 221, 61, 240, 67, 23);
    setPolygon(c, {{221, 67}, {230, 67}, {228, 73}, {221, 73}}, 22);
    for (int k = 0; k < 4; ++k) setRect(c, 168 + 8 * k, 66, 170 + 8 * k, 86, 10); // the net
    setRect(c, 166, 72, 200, 74, 10);
    setRect(c, 206, 62, 210, 88, 1); // the door pillar
    if (!torino) {
        // The superbird's cone and wing.
        setPolygon(c, {{nose + 14, 100}, {nose, 112}, {2, 124}, {nose, 132}, {nose + 4, 110}}, 3);
        setRect(c, 318, 26, 362, 34, 4);
        setRect(c, 330, 34, 338, 92, 4);
    }
    setRect(c, int(nose), 104, int(nose) + 10, 140, 3);
    setRect(c, int(tail) - 10, 96, int(tail), 138, 3);
    setRect(c, int(nose) - 2, 128, int(nose) + 20, 136, 4);
    setRect(c, int(tail) - 20, 126, int(tail) + 4, 134, 4);
    setRect(c, int(nose) + 20, 134, int(tail) - 20, 146, 5);
    // The engine bay under the hood and the trunk under the deck lid.
    setRect(c, int(nose) + 30, 174, int(nose) + 120, 180, 12);
    setRect(c, int(nose) + 30, 180, int(nose) + 120, 196, 13);
    setRect(c, int(tail) - 110, 174, int(tail) - 20, 180, 11);
    setRect(c, int(tail) - 110, 180, int(tail) - 20, 196, 14);
    for (double wx : {nose + 64, tail - 66}) {
        setEllipse(c, wx, 142, 27, 27, ground);
        setEllipse(c, wx, 142, 24, 24, tyre);
        setEllipse(c, wx, 142, 11, 11, hub);
    }
    return dkui::writePcx(dir / (torino ? "UB_TORIN.PCX" : "UB_SUPER.PCX"), c);
}

// Five crew members, suit n in its numbers 3n (shirt), 3n - 1 (trousers) and 3n - 2 (cap,
// belt and shoes); faces and hands in the skin ramp, on the ground colour 0.
bool writePitGuy(const fs::path& dir) {
    const uint8_t skin = 131, eye = 8;
    Canvas c(400, 260, 0);
    for (int n = 1; n <= 5; ++n) {
        const double x = 40 + (n - 1) * 80;
        const uint8_t a = uint8_t(3 * n), b = uint8_t(3 * n - 1), k = uint8_t(3 * n - 2);
        setEllipse(c, x, 44, 15, 17, skin);                            // head
        setEllipse(c, x - 5, 44, 2, 2, eye), setEllipse(c, x + 5, 44, 2, 2, eye);
        setPolygon(c, {{x - 17, 36}, {x - 15, 22}, {x, 16}, {x + 15, 22}, {x + 17, 36}}, k);
        setRect(c, int(x) - 2, 34, int(x) + 26, 38, k);                // the cap's peak
        setRect(c, int(x) - 5, 60, int(x) + 5, 68, skin);              // neck
        setPolygon(c, {{x - 24, 68}, {x + 24, 68}, {x + 28, 146}, {x - 28, 146}}, a);
        setPolygon(c, {{x - 24, 70}, {x - 36, 136}, {x - 28, 140}, {x - 18, 92}}, a); // arms
        setPolygon(c, {{x + 24, 70}, {x + 36, 136}, {x + 28, 140}, {x + 18, 92}}, a);
        setEllipse(c, x - 33, 142, 6, 6, skin), setEllipse(c, x + 33, 142, 6, 6, skin);
        setRect(c, int(x) - 28, 140, int(x) + 28, 148, k);             // belt
        setPolygon(c, {{x - 26, 148}, {x + 26, 148}, {x + 24, 238}, {x + 4, 238}, {x, 170},
                       {x - 4, 238}, {x - 24, 238}},
                   b);
        setRect(c, int(x) - 28, 238, int(x) - 2, 248, k);              // shoes
        setRect(c, int(x) + 2, 238, int(x) + 28, 248, k);
    }
    return dkui::writePcx(dir / "pitguy.pcx", c);
}

// The tyre colours' pictures: a tyre seen from its side with the hub in the colour.
bool writeTyres(const fs::path& dir) {
    const struct {
        const char* file;
        Rgb hub;
    } tyres[] = {{"tire_blk.pcx", {24, 24, 26}},   {"tire_cyn.pcx", {0, 160, 160}},
                 {"tire_dbl.pcx", {24, 44, 140}},  {"tire_gld.pcx", {214, 170, 30}},
                 {"tire_gry.pcx", {112, 112, 112}}, {"tire_lbl.pcx", {120, 180, 240}},
                 {"tire_red.pcx", {190, 30, 30}},  {"tire_slv.pcx", {200, 202, 210}},
                 {"tire_wht.pcx", {245, 245, 245}}, {"tire_ylw.pcx", {240, 220, 40}}};
    for (const auto& t : tyres) {
        Canvas c(48, 48, 0);
        c.Disc(24, 24, 23, {18, 18, 20});
        c.Disc(24, 24, 15, {60, 60, 62});
        c.Disc(24, 24, 13, t.hub);
        c.Disc(24, 24, 4, dkui::mix(t.hub, {0, 0, 0}, 0.5));
        if (!dkui::writePcx(dir / t.file, c)) return false;
    }
    return true;
}

// The detail shop's press-and-hold menus: grids of 21 x 21 cells, each showing its choice;
// the base picture has no cell lit, variant n the n-th (row by row).
constexpr int MENU_CELL = 21;

void menuCell(Canvas& c, int x, int y, bool lit, const std::string& menu, int choice) {
    const Rgb face = lit ? Rgb{236, 196, 64} : Rgb{58, 62, 72};
    const Rgb ink = lit ? Rgb{16, 16, 20} : Rgb{236, 236, 240};
    c.FillRgb(x, y, MENU_CELL, MENU_CELL, face);
    c.Bevel(x, y, MENU_CELL, MENU_CELL, 1, dkui::mix(face, {255, 255, 255}, 0.5),
            dkui::mix(face, {0, 0, 0}, 0.5));
    const double cx = x + 10.5, cy = y + 10.5;
    if (menu == "drp") {
        c.Disc(cx, cy, 1.5 + 2.0 * choice, ink);
    } else if (menu == "blnd") {
        if (choice == 0) c.FillRgb(x + 5, y + 5, 11, 11, ink);
        if (choice == 1) c.Checker(x + 5, y + 5, 11, 11, 2, ink, face);
        if (choice == 2) c.HGradient(x + 5, y + 5, 11, 11, ink, face);
    } else {
        if (choice == 0) c.Outline(x + 4, y + 6, 13, 9, ink);
        if (choice == 1) {
            c.Disc(cx, cy, 6, ink);
            c.Disc(cx, cy, 4.8, face);
        }
        if (choice == 2) c.FillRgb(x + 4, y + 6, 13, 9, ink);
        if (choice == 3) c.Disc(cx, cy, 6, ink);
    }
}

bool writeMenus(const fs::path& dir) {
    const struct {
        const char* name;
        int columns, rows;
    } menus[] = {{"drp", 1, 3}, {"blnd", 1, 3}, {"shp", 2, 2}};
    for (const auto& m : menus) {
        const int cells = m.columns * m.rows;
        for (int lit = -1; lit < cells; ++lit) {
            Canvas c(m.columns * MENU_CELL, m.rows * MENU_CELL, 0);
            for (int i = 0; i < cells; ++i)
                menuCell(c, (i % m.columns) * MENU_CELL, (i / m.columns) * MENU_CELL, i == lit,
                         m.name, i);
            const std::string file = std::string("mnu") + m.name +
                                     (lit < 0 ? std::string() : std::to_string(lit + 1)) + ".pcx";
            if (!dkui::writePcx(dir / file, c)) return false;
        }
    }
    return true;
}

bool buildPaintShop(const datakit::Context& ctx) {
    Rgb world[256];
    if (!dkui::loadPalette(ctx) || !dkui::loadWorldPalette(ctx, world)) return false;
    const fs::path dir = ctx.homeDir / "LAYOUT";
    dkui::usePalette(world);
    const bool ok = shopPicturesInWorldColours(dir) && writeBlend(dir) && writeCursors(dir) &&
                    writeBody(dir, false) && writeBody(dir, true) && writeDecals(dir) &&
                    writeFontList(dir) && writeChassis(dir, false) && writeChassis(dir, true) &&
                    writePitGuy(dir) && writeTyres(dir) && writeMenus(dir);
    dkui::useGamePalette();
    return ok;
}

} // namespace

DATAKIT_STEP(27, "paint shop", buildPaintShop);
