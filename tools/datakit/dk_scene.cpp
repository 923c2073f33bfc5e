// The night-race scene: backdrop, stock cars and the title lettering (see dk_scene.h).
#include "tools/datakit/dk_scene.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace dkscene {

namespace {

using dkui::Face;
using dkui::face;
using dkui::mix;
using dkui::nearest;

// The two ends towards which shadeFill and tint mix. The black is slightly blue and sits a little
// above pure black.
const Rgb kBlack{8, 8, 10}, kWhite{255, 255, 255};

// A small generator of its own, so that every run draws the same picture.
struct Lcg {
    uint32_t s;
    // The state wraps modulo 2^32. The low bits of such a generator repeat with short periods, so
    // the lowest eight are dropped and 24 bits are returned.
    uint32_t Next() {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
    // Divides 16 bits by 65535, so both 0.0 and 1.0 can come out; code that scales the result must
    // allow for the upper end.
    double Unit() { return (Next() & 0xFFFF) / 65535.0; }
};

typedef std::vector<std::pair<double, double>> Points;

// Dither threshold from a 4x4 table that repeats every four pixels both ways. The half step keeps
// results between 0.03125 and 0.96875, so neither 0 nor 1 is reached.
double bayer(int x, int y) {
    static const int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (m[y & 3][x & 3] + 0.5) / 16.0;
}

// Points of a shape given in car lengths (x forward, y up from the ground), placed on a canvas.
Points carPoints(std::initializer_list<std::pair<double, double>> unit, double x0, double ground,
                 double length) {
    Points out;
    // Canvas rows grow downwards, so the height is subtracted. With length 200 and ground 70, the
    // point {0.43, 0.282} lands 86 pixels right of x0 on row 13.6.
    for (auto p : unit) out.push_back({x0 + p.first * length, ground - p.second * length});
    return out;
}

// Fills the shape drawn into `mask` (non-zero pixels) with a vertical shading of base.
void shadeFill(Canvas& c, const Canvas& mask, Rgb base, int top, int bottom) {
    // The colour depends on the row alone, so nearest() is asked once a row and not once a pixel.
    // Rows outside top..bottom take the end shades; an empty range gives t = 0.5, the plain base
    // colour.
    for (int y = 0; y < mask.Height(); ++y) {
        const double t =
            bottom > top ? std::clamp((double)(y - top) / (bottom - top), 0.0, 1.0) : 0.5;
        // Light along the shoulder line, darker towards the sills.
        Rgb colour = t < 0.18   ? mix(base, kWhite, 0.45 * (1 - t / 0.18))
                     : t < 0.75 ? base
                                : mix(base, kBlack, 0.5 * (t - 0.75) / 0.25);
        const uint8_t index = nearest(colour);
        for (int x = 0; x < mask.Width(); ++x)
            if (mask.Get(x, y)) c.Set(x, y, index);
    }
}

// The discs go from largest to smallest, each covering the middle of the one before, so their
// order makes the rings. A moving wheel gets a darker, plain rim; a standing one also gets five
// dark spots 72 degrees apart.
void wheel(Canvas& c, double cx, double cy, double r, bool moving) {
    c.Disc(cx, cy, r * 1.12, Rgb{14, 14, 18}); // the arch's shadow
    c.Disc(cx, cy, r, Rgb{22, 22, 26});
    c.Disc(cx, cy, r * 0.86, Rgb{40, 40, 46});
    c.Disc(cx, cy, r * 0.58, moving ? Rgb{150, 154, 162} : Rgb{196, 200, 208});
    if (!moving) {
        const double pi = 3.14159265358979;
        for (int i = 0; i < 5; ++i) {
            const double a = i * 2 * pi / 5;
            c.Disc(cx + std::cos(a) * r * 0.36, cy + std::sin(a) * r * 0.36, r * 0.1,
                   Rgb{90, 94, 104});
        }
    }
    c.Disc(cx, cy, r * 0.16, Rgb{60, 62, 70});
}

} // namespace

BlendTable blendTable(Rgb colour, double alpha) {
    BlendTable t;
    t.to[0] = alpha >= 0.5 ? nearest(colour) : 0;
    for (int i = 1; i < 256; ++i) t.to[i] = nearest(mix(dkui::paletteEntry(i), colour, alpha));
    return t;
}

// Blends with what the canvas holds now, so a second pass over the same pixel strengthens the
// effect, and whatever lies beneath must be painted first.
void apply(Canvas& c, int x, int y, const BlendTable& t) {
    c.Set(x, y, t.to[c.Get(x, y)]);
}

void gradient(Canvas& c, int x, int y, int w, int h, Rgb top, Rgb bottom) {
    for (int yy = 0; yy < h; ++yy) {
        // The last row reaches `bottom` exactly because the division is by h - 1; a single row
        // takes `top` and avoids dividing by zero.
        const Rgb row = mix(top, bottom, h > 1 ? (double)yy / (h - 1) : 0);
        uint8_t cell[4];
        for (int k = 0; k < 4; ++k) {
            // The threshold becomes an offset from -6 to 6 on all three channels. bayer repeats
            // every four columns, so four palette searches serve a whole row, stored by column
            // modulo 4 to keep the pattern tied to the canvas and not to x.
            const int d = (int)std::lround((bayer(x + k, y + yy) - 0.5) * 12);
            cell[(x + k) & 3] = nearest(Rgb{row.r + d, row.g + d, row.b + d});
        }
        for (int xx = x; xx < x + w; ++xx) c.Set(xx, y + yy, cell[xx & 3]);
    }
}

void stripes(Canvas& c, int x, int y, int w, int h, int period, int width, Rgb colour,
             double alpha) {
    // Pixels with the same x + y share a stripe. The double remainder keeps negative sums in
    // range: with period 8, a sum of -3 gives 5. With width 3, remainders 0 to 2 are painted and 3
    // to 7 left alone. The period must not be 0.
    const BlendTable t = blendTable(colour, alpha);
    for (int yy = y; yy < y + h; ++yy)
        for (int xx = x; xx < x + w; ++xx)
            if (((xx + yy) % period + period) % period < width) apply(c, xx, yy, t);
}

// The initialisers go by position: body, stripe, panel, number colour, number. Reordering the
// fields of CarLook would swap colours without a compile error.
CarLook redCar() {
    return CarLook{Rgb{210, 24, 20}, Rgb{255, 216, 40}, Rgb{250, 250, 250}, Rgb{16, 16, 20}, "7"};
}

CarLook blueCar() {
    return CarLook{Rgb{36, 96, 220}, Rgb{250, 250, 250}, Rgb{255, 216, 40}, Rgb{16, 16, 20}, "24"};
}

// Builds three canvases of one size, which placeCar later reads with a single index: opaque body
// pixels, a shadow mask and streak levels. Within the body the parts are painted over one another,
// so the order from shell to wheels matters.
CarSprite makeCar(const CarLook& look, int length, bool moving) {
    CarSprite car;
    const double L = length;
    car.streak = moving ? (int)(L * 0.9) : 0;
    // For a moving car of length 100 the streak is 90, the canvas 194 x 42 and the ground row 35.
    // The rows left under the ground hold the lower half of the shadow, and the roof at 0.288
    // lengths still fits above.
    const int width = car.streak + length + 4;
    const int height = (int)(L * 0.36) + 6;
    car.ground = height - (int)(L * 0.05) - 2;
    // The body starts one column after the streaks; placeCar takes off the same streak + 1, so
    // both must change together.
    const double x0 = car.streak + 1, g = car.ground;
    car.body = Canvas(width, height);
    car.shadow = Canvas(width, height);
    car.streaks = Canvas(width, height);

    // The shade on the track under the car.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // An ellipse centred just below the wheel row, 0.56 lengths to either side and 0.035
            // up and down. Only a mask is stored, since the darkening depends on the picture the
            // car is placed on.
            const double dx = (x - (x0 + L * 0.52)) / (L * 0.56),
                         dy = (y - (g + L * 0.006)) / (L * 0.035);
            if (dx * dx + dy * dy <= 1) car.shadow.Set(x, y, 1);
        }

    // The body's outline, from the rear bumper round the roof to the splitter.
    const Points body = carPoints({{0.01, 0.045},
                                   {0.0, 0.13},
                                   {0.015, 0.172},
                                   {0.20, 0.185},
                                   {0.33, 0.20},
                                   {0.43, 0.282},
                                   {0.62, 0.288},
                                   {0.71, 0.205},
                                   {0.93, 0.165},
                                   {0.995, 0.13},
                                   {1.0, 0.075},
                                   {0.985, 0.045}},
                                  x0, g, L);
    // The outline goes into a mask first because shadeFill needs to know which pixels belong to
    // the shell; the mask's colour is not used, only that it is non-zero. The shading range
    // matches the outline's highest and lowest points.
    Canvas mask(width, height);
    mask.Polygon(body, kWhite);
    shadeFill(car.body, mask, look.body, (int)(g - L * 0.29), (int)(g - L * 0.045));

    // The stripe along the flank, the number panel and the number.
    car.body.Polygon(
        carPoints({{0.012, 0.118}, {0.99, 0.108}, {0.99, 0.09}, {0.01, 0.1}}, x0, g, L),
        look.stripe);
    car.body.RoundRect(x0 + L * 0.43, g - L * 0.19, L * 0.17, L * 0.13, L * 0.02, look.panel);
    // The text is centred on the panel: 0.43 + 0.17 / 2 = 0.515 lengths along and 0.19 - 0.13 / 2
    // = 0.125 up. Without the font the panel stays blank and the rest of the car is still drawn.
    if (Face* f = face("LiberationSans-BoldItalic.ttf", std::max(8, (int)(L * 0.115)))) {
        const int w = dkui::textWidth(f, look.number);
        car.body.Text((int)(x0 + L * 0.515) - w / 2,
                      (int)(g - L * 0.125) - dkui::faceLineHeight(f) / 2, look.number, f,
                      look.numberColour);
    }
    // The glasshouse: side window with its reflection, and the rear spoiler.
    car.body.Polygon(
        carPoints({{0.35, 0.205}, {0.44, 0.272}, {0.61, 0.277}, {0.685, 0.208}}, x0, g, L),
        Rgb{26, 32, 44});
    car.body.Polygon(
        carPoints({{0.45, 0.262}, {0.50, 0.268}, {0.43, 0.214}, {0.39, 0.212}}, x0, g, L),
        Rgb{120, 140, 170}, 0.6);
    car.body.Polygon(
        carPoints({{0.004, 0.17}, {0.07, 0.176}, {0.05, 0.215}, {0.0, 0.21}}, x0, g, L),
        mix(look.body, kBlack, 0.35));
    // Lamps: headlight decal at the nose, tail light at the rear.
    car.body.Polygon(
        carPoints({{0.95, 0.15}, {0.99, 0.135}, {0.99, 0.115}, {0.955, 0.128}}, x0, g, L),
        Rgb{255, 248, 190});
    car.body.Polygon(
        carPoints({{0.003, 0.15}, {0.025, 0.152}, {0.025, 0.135}, {0.002, 0.133}}, x0, g, L),
        Rgb{255, 60, 40});
    // Wheels in their arches.
    const double r = L * 0.074;
    // The centre lies one radius above the ground row, so the tyre touches it. Coming last, the
    // wheels cover the shell and stripe where they overlap.
    wheel(car.body, x0 + L * 0.19, g - r, r, moving);
    wheel(car.body, x0 + L * 0.79, g - r, r, moving);

    if (moving) {
        // Streaks of light trailing the car: level 1 next to it, 4 at the far end.
        Lcg rng{(uint32_t)length * 977u};
        // The generator is seeded from the length, so cars of one length get the same streaks.
        // Each streak lies 0.03 to 0.28 lengths above the ground and covers 40 to 100 percent of
        // the streak area.
        for (int k = 0; k < 9; ++k) {
            const int y = (int)(g - L * (0.03 + 0.25 * rng.Unit()));
            const int len = (int)(car.streak * (0.4 + 0.6 * rng.Unit()));
            const int thick = 1 + (int)(rng.Next() % 2);
            for (int x = 0; x < len; ++x) {
                // Integer steps split the streak into quarters: with len 100, x 0 to 24 gives 1,
                // 25 to 49 gives 2, and 75 to 99 gives 4. Where streaks cross, the one drawn first
                // keeps its level.
                const int level = 1 + 4 * x / std::max(1, len);
                for (int t = 0; t < thick; ++t)
                    if (!car.streaks.Get(car.streak - x, y + t))
                        car.streaks.Set(car.streak - x, y + t, (uint8_t)std::min(level, 4));
            }
        }
    }
    return car;
}

// Index 0 maps to itself, so a transparent pixel stays transparent. The sign picks the direction
// and the size is the strength: -0.55 mixes 55 percent towards black.
std::array<uint8_t, 256> tint(double amount) {
    std::array<uint8_t, 256> t{};
    t[0] = 0;
    for (int i = 1; i < 256; ++i) {
        const Rgb& c = dkui::paletteEntry(i);
        t[i] = nearest(amount < 0 ? mix(c, kBlack, -amount) : mix(c, kWhite, amount));
    }
    return t;
}

void blit(Canvas& dst, const Canvas& src, int x, int y, int limit) {
    for (int sy = 0; sy < src.Height(); ++sy)
        for (int sx = 0; sx < src.Width() && x + sx < limit; ++sx)
            if (uint8_t v = src.Get(sx, sy)) dst.Set(x + sx, y + sy, v);
}

// Pixels outside the picture are skipped, so a car may be partly or wholly off any side. `picture`
// must hold width * height entries, row by row.
void placeCar(std::vector<uint8_t>& picture, int width, int height, const CarSprite& car, int x,
              int y) {
    // Worked out from the palette at the first call and kept for later ones. The four light tables
    // match streak levels 1 to 4, strongest first, so a level above 4 would index past the end.
    static const std::array<uint8_t, 256> shade = tint(-0.55);
    static const std::array<std::array<uint8_t, 256>, 4> light = {tint(0.28), tint(0.2), tint(0.12),
                                                                  tint(0.06)};
    const int left = x - car.streak - 1, top = y - car.ground;
    const int w = car.body.Width();
    const auto& body = car.body.Pixels();
    const auto& shadow = car.shadow.Pixels();
    const auto& streaks = car.streaks.Pixels();
    for (int sy = 0; sy < car.body.Height(); ++sy) {
        const int dy = top + sy;
        if (dy < 0 || dy >= height) continue;
        for (int sx = 0; sx < w; ++sx) {
            const int dx = left + sx;
            if (dx < 0 || dx >= width) continue;
            const size_t s = (size_t)sy * w + sx;
            uint8_t& p = picture[(size_t)dy * width + dx];
            // The order matters: the shade darkens the track, the streak lightens the result, and
            // a body pixel then replaces both.
            if (shadow[s]) p = shade[p];
            if (streaks[s]) p = light[streaks[s] - 1][p];
            if (body[s]) p = body[s];
        }
    }
}

// Works on a copy of the pixels and writes the whole canvas back, so its cost follows the canvas
// size and not the car's. Code that already holds raw pixels can use the other overload.
void placeCar(Canvas& c, const CarSprite& car, int x, int y) {
    std::vector<uint8_t> picture = c.Pixels();
    placeCar(picture, c.Width(), c.Height(), car, x, y);
    for (int yy = 0; yy < c.Height(); ++yy)
        for (int xx = 0; xx < c.Width(); ++xx) c.Set(xx, yy, picture[(size_t)yy * c.Width() + xx]);
}

// Paints from back to front, since blends read what is already there. Positions are fractions of
// the canvas, rounded to pixels. The random details share one fixed seed, so an added or removed
// draw changes every detail after it.
void paintBackdrop(Canvas& c) {
    const int W = c.Width(), H = c.Height();
    auto Y = [&](double f) { return (int)std::lround(f * H); };
    auto X = [&](double f) { return (int)std::lround(f * W); };
    Lcg rng{12345};

    // Night sky with a few stars.
    gradient(c, 0, 0, W, Y(0.42), Rgb{4, 8, 26}, Rgb{30, 50, 108});
    const BlendTable star[3] = {blendTable(kWhite, 0.45), blendTable(kWhite, 0.65),
                                blendTable(kWhite, 0.9)};
    // One star for every 1800 pixels, 170 at 640 x 480, kept to the top quarter so that they stay
    // above the stand.
    for (int i = 0; i < W * H / 1800; ++i) {
        const int x = (int)(rng.Next() % (uint32_t)W), y = (int)(rng.Next() % (uint32_t)Y(0.25));
        apply(c, x, y, star[rng.Next() % 3]);
    }

    // The grandstand: a long sloping block with lit rows of spectators.
    const int standTopL = Y(0.27), standTopR = Y(0.205), standBottom = Y(0.42);
    c.Polygon({{0, (double)standTopL},
               {(double)W, (double)standTopR},
               {(double)W, (double)standBottom},
               {0, (double)standBottom}},
              Rgb{26, 30, 44});
    static const Rgb crowd[] = {{200, 40, 36}, {230, 200, 60}, {90, 140, 220}, {220, 220, 226},
                                {60, 160, 80}, {240, 120, 30}, {160, 100, 190}};
    std::vector<BlendTable> people;
    for (const Rgb& p : crowd)
        for (double a : {0.4, 0.55, 0.7}) people.push_back(blendTable(p, a));
    const BlendTable aisle = blendTable(Rgb{70, 78, 96}, 0.6);
    // Starts at the stand's highest point, its right end; columns where the sloping roof is still
    // lower down are skipped until the row passes it.
    for (int y = standTopR + 2; y < standBottom - 2; y += 3) {
        for (int x = 0; x < W; ++x) {
            const int top = standTopL + (standTopR - standTopL) * x / std::max(1, W);
            if (y < top + 2) continue;
            // Rows advance by 3, so y / 3 grows by one each time and every fourth row is an aisle:
            // at height 480 the rows begin at 100, and 109 and 121 are aisles. Elsewhere about one
            // pixel in three gets one of 21 colour and strength pairs.
            if ((y / 3) % 4 == 0)
                apply(c, x, y, aisle); // the aisles between the tiers
            else if (rng.Next() % 3 == 0)
                apply(c, x, y, people[rng.Next() % people.size()]);
        }
    }
    // The stand's roof edge.
    c.Polygon({{0, (double)standTopL - 3},
               {(double)W, (double)standTopR - 3},
               {(double)W, (double)standTopR},
               {0, (double)standTopL}},
              Rgb{150, 160, 178});

    // The concourse under the stands, with the lit suites.
    gradient(c, 0, standBottom, W, Y(0.47) - standBottom, Rgb{30, 34, 50}, Rgb{12, 14, 22});
    for (int x = 4; x + 8 < W; x += 14)
        c.Fill(x, standBottom + 2, 8, std::max(2, Y(0.012)), nearest(Rgb{255, 200, 110}));

    // Light towers, each lamp bank with a soft glow round it.
    // Strengths 0.02 to 0.24 in steps, fading to nothing at the edge.
    BlendTable glow[12];
    for (int k = 0; k < 12; ++k) glow[k] = blendTable(Rgb{255, 240, 190}, 0.02 * (k + 1));
    for (double fx : {0.1, 0.5, 0.9}) {
        const int x = X(fx), top = Y(0.07);
        const int bw = X(0.075), bh = Y(0.045);
        const double reach = bw * 1.8;
        for (int y = (int)(top - reach); y <= top + reach; ++y)
            for (int xx = (int)(x - reach); xx <= x + reach; ++xx) {
                const double d = std::hypot(xx - x, y - top) / reach;
                // Falls off with the square of the distance: the centre gives level 11, strength
                // 0.24; half way out, 0.25 * 12.5 = 3.125 gives level 2, strength 0.06. Beyond
                // about 0.72 of the reach the level is negative.
                const int level = (int)((1 - d) * (1 - d) * 12.5) - 1;
                // The test d < 1 is needed as well: in the square's corners (1 - d) squared grows
                // again and would light them.
                if (d < 1 && level >= 0) apply(c, xx, y, glow[std::min(11, level)]);
            }
        // Mast, bank and lamps follow the glow so that it does not tint them.
        c.Fill(x - 1, top, 3, Y(0.42) - top, nearest(Rgb{70, 76, 90}));
        c.Fill(x - bw / 2, top - bh / 2, bw, bh, nearest(Rgb{40, 44, 56}));
        for (int gy = 0; gy < 2; ++gy)
            for (int gx = 0; gx < 5; ++gx)
                c.Disc(x - bw / 2 + (gx + 0.5) * bw / 5.0, top - bh / 2 + (gy + 0.5) * bh / 2.0,
                       std::max(1.0, bh / 5.0), Rgb{255, 252, 230});
    }

    // Catch fence on the wall: posts and a fine mesh.
    const int fenceTop = Y(0.33), wallTop = Y(0.47), wallBottom = Y(0.535);
    const BlendTable mesh = blendTable(Rgb{170, 176, 190}, 0.12);
    for (int y = fenceTop; y < wallTop; y += 4)
        for (int x = 0; x < W; ++x) apply(c, x, y, mesh);
    // The wires shift by one pixel every four rows, which gives the mesh its zigzag.
    for (int x = 0; x < W; x += 5)
        for (int y = fenceTop; y < wallTop; ++y) apply(c, x + (y / 4) % 2, y, mesh);
    // The step X(0.08) must round to at least 1 for the loop to advance, which takes a canvas of 7
    // or more columns.
    for (int x = X(0.03); x < W; x += X(0.08))
        c.Fill(x, fenceTop - 2, 2, wallTop - fenceTop + 2, nearest(Rgb{120, 126, 140}));

    // The outer wall: white concrete with a red band and the series boards.
    gradient(c, 0, wallTop, W, wallBottom - wallTop, Rgb{220, 224, 232}, Rgb{140, 146, 158});
    c.Fill(0, wallTop, W, 1, nearest(Rgb{250, 250, 252}));
    c.Fill(0, Y(0.497), W, std::max(2, Y(0.012)), nearest(Rgb{200, 20, 20}));
    c.Fill(0, wallBottom - 1, W, 1, nearest(Rgb{40, 42, 48}));
    if (Face* f = face("LiberationSans-BoldItalic.ttf", std::max(7, Y(0.022)))) {
        for (int x = X(0.06); x < W; x += X(0.34))
            c.Text(x, Y(0.474), "VELDRO ELDERON", f, Rgb{40, 50, 80});
    }

    // The track: asphalt lighter towards the wall, grain, the rubbered groove, the lines.
    const int trackBottom = Y(0.93);
    gradient(c, 0, wallBottom, W, trackBottom - wallBottom, Rgb{80, 80, 86}, Rgb{34, 34, 38});
    const BlendTable grain[2] = {blendTable(kWhite, 0.08), blendTable(kBlack, 0.08)};
    // One speck for every six pixels of track, lighter or darker with equal chance; specks may
    // fall on the same pixel and then add up.
    for (int i = 0; i < W * (trackBottom - wallBottom) / 6; ++i) {
        const int x = (int)(rng.Next() % (uint32_t)W);
        const int y = wallBottom + (int)(rng.Next() % (uint32_t)(trackBottom - wallBottom));
        apply(c, x, y, grain[rng.Next() % 2]);
    }
    const int grooveTop = Y(0.66), grooveBottom = Y(0.80);
    for (int y = grooveTop; y < grooveBottom; ++y) {
        // Half a sine wave across the groove: strength 0 at its upper edge, 0.18 in the middle and
        // nearly 0 again at the lower edge, so no hard border shows. The strength is constant
        // along a row, so one table serves it.
        const BlendTable rubber =
            blendTable(kBlack, 0.18 * std::sin(3.1416 * (y - grooveTop) /
                                               std::max(1, grooveBottom - grooveTop)));
        for (int x = 0; x < W; ++x) apply(c, x, y, rubber);
    }
    c.Fill(0, Y(0.56), W, std::max(1, Y(0.006)), nearest(Rgb{230, 232, 236}));
    c.Fill(0, trackBottom, W, std::max(2, Y(0.01)), nearest(Rgb{255, 216, 40}));
    gradient(c, 0, trackBottom + std::max(2, Y(0.01)), W, H - trackBottom, Rgb{24, 70, 30},
             Rgb{10, 34, 14});
    // Pools of light on the track under the towers.
    const BlendTable pool = blendTable(Rgb{255, 240, 200}, 0.05);
    for (double fx : {0.1, 0.5, 0.9})
        for (int y = wallBottom; y < trackBottom; ++y) {
            // Half the pixels are left out as a checkerboard. On the rest bayer stays between 0.03
            // and 0.47, so the pool is full to about 0.52 of the reach and thins out by 0.73. For
            // a reach of 128 that is 66 to 94 pixels.
            const double reach =
                X(0.2) * (1.0 - 0.5 * (y - wallBottom) / (trackBottom - wallBottom));
            for (int x = (int)(X(fx) - reach); x < X(fx) + reach; ++x)
                if (((x + y) & 1) == 0 && std::abs(x - X(fx)) < reach * (0.5 + 0.5 * bayer(x, y)))
                    apply(c, x, y, pool);
        }
}

// The reference stays valid when other sizes are added, because a std::map does not move its
// elements. Callers that paint on the picture must copy it first, as titleCard does.
const Canvas& backdrop(int width, int height) {
    static std::map<std::pair<int, int>, Canvas> made;
    auto it = made.find({width, height});
    if (it == made.end()) {
        it = made.emplace(std::make_pair(width, height), Canvas(width, height)).first;
        paintBackdrop(it->second);
    }
    return it->second;
}

void paintTitle(Canvas& c, int* topOut, int* bottomOut) {
    const int W = c.Width(), H = c.Height();
    const TitleCardPlace place = titleCardPlace(W, H);
    const int top = place.bandTop, bottom = place.bandBottom;
    static const std::array<uint8_t, 256> dark = tint(-0.6);
    for (int y = top; y < bottom; ++y) {
        // The band fades in and out at its edges.
        const int edge = std::min(y - top, bottom - 1 - y);
        for (int x = 0; x < W; ++x)
            if (edge >= 6 || ((x + y) & 1) == 0) c.Set(x, y, dark[c.Get(x, y)]);
    }
    const std::string name = "VELDRO ELDERON";
    Face* big = face("LiberationSans-BoldItalic.ttf", std::max(10, W / 13));
    Face* small = face("DejaVuSansCondensed-Bold.ttf", std::max(7, W / 30));
    if (big) {
        const int w = dkui::textWidth(big, name);
        // Sits above the band's middle by three quarters of a line, leaving room below for the
        // rule and the second line.
        const int x = (W - w) / 2, y = top + (bottom - top) / 2 - dkui::faceLineHeight(big) * 3 / 4;
        // Red, black and white copies step back towards the upper left, so the white face must
        // come last to stay whole.
        c.Text(x + 4, y + 4, name, big, Rgb{150, 10, 10});
        c.Text(x + 2, y + 2, name, big, kBlack);
        c.Text(x, y, name, big, kWhite);
        const int ruleY = y + dkui::faceLineHeight(big) + 2;
        c.Fill(x, ruleY, w, std::max(2, H / 120), nearest(Rgb{255, 216, 40}));
        // Placed from the rule under the large name, so without the large font this line is left
        // out too.
        if (small) {
            const std::string sub = "STOCK CAR RACING";
            const int sw = dkui::textWidth(small, sub);
            c.Text((W - sw) / 2, ruleY + H / 60 + 2, sub, small, Rgb{255, 216, 40});
        }
    }
    if (topOut) *topOut = top;
    if (bottomOut) *bottomOut = bottom;
}

// paintTitle and titleCard both take their positions from here, which keeps car and lettering
// apart. At 640 x 480: length 236, rear at 202, wheels on row 417, band from row 28 up to but not
// including 182.
TitleCardPlace titleCardPlace(int width, int height) {
    TitleCardPlace p;
    p.carLength = width * 37 / 100;
    p.carX = (width - p.carLength) / 2;
    p.carGround = height * 87 / 100;
    p.bandTop = (int)(height * 0.06);
    p.bandBottom = (int)(height * 0.38);
    return p;
}

Canvas titleCard(int width, int height) {
    // A copy, so the lettering and the car do not end up in the cached backdrop.
    Canvas c = backdrop(width, height);
    paintTitle(c);
    const TitleCardPlace p = titleCardPlace(width, height);
    placeCar(c, makeCar(redCar(), p.carLength, false), p.carX, p.carGround);
    return c;
}

} // namespace dkscene
