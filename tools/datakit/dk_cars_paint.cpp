// The car liveries: each car's texture painted in full colour (sides with the stripe and the
// door number, the top with the hood sponsor, the roof number and the deck) and put into
// the 3D palette level by level; and the remap pairs that paint its plain faces.
// This file sees the library side of the raster API.
#define RASTER_LIBRARY 1
#define RASTER_VARIANT_D3D 1
#include "raster/image/image.h"

#include "tools/datakit/dk_cars.h"
#include "tools/datakit/dk_paint_regions.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace dkcars {

using dkmodel::Image;
using dkmodel::Rgb;
using dkmodel::rgb;

namespace {

// The livery is painted on a flat sheet of its own (the left side on rows 0..31 from the
// belt, nose at column 0; the right side on rows 32..63, tail at column 0; the top on rows
// 64..127 from the left edge), then laid into the texture's regions.
constexpr int SIDE_H = 32, SHEET_W = 256, SHEET_H = 128;

Rgb shade(Rgb c, double k) {
    return Rgb{std::min(255.0, c.r * k), std::min(255.0, c.g * k), std::min(255.0, c.b * k)};
}

double luma(Rgb c) {
    return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

// A colour that reads on a background: the wanted one when it stands out, else black or
// white.
Rgb inkOn(Rgb background, Rgb wanted) {
    if (std::abs(luma(background) - luma(wanted)) >= 80) return wanted;
    return luma(background) > 128 ? rgb(20, 20, 22) : rgb(250, 250, 250);
}

// Text as coverage in a picture of its own, white on black.
Image textCoverage(const std::string& s, int px, bool bold = true) {
    const int w = std::max(4, dkmodel::textWidth(s, px, bold) + 4), h = px + 4;
    Image im(w, h, rgb(0, 0, 0));
    dkmodel::text(im, s, w / 2, h / 2, px, rgb(255, 255, 255), bold);
    return im;
}

// Places coverage into the texture: (sx, sy) of the text picture goes to the texel
// (cu + au*dx + bu*dy, cv + av*dx + bv*dy), dx, dy taken from its centre.
void stamp(Image& dst, const Image& cover, Rgb colour, double cu, double cv, int au, int bu, int av,
           int bv, int u0, int u1, int v0, int v1) {
    for (int sy = 0; sy < cover.h; ++sy)
        for (int sx = 0; sx < cover.w; ++sx) {
            const double a = cover.px[size_t(sy) * cover.w + sx].r / 255.0;
            if (a <= 0) continue;
            const double dx = sx - cover.w / 2.0, dy = sy - cover.h / 2.0;
            const int u = int(std::lround(cu + au * dx + bu * dy));
            const int v = int(std::lround(cv + av * dx + bv * dy));
            if (u < u0 || u >= u1 || v < v0 || v >= v1) continue;
            dst.Blend(u, v, colour, a);
        }
}

// A text fitted to a box: its height in pixels so that its width fits.
int fitText(const std::string& s, int wantHeight, int maxWidth) {
    int px = wantHeight;
    while (px > 5 && dkmodel::textWidth(s, px) > maxWidth) --px;
    return px;
}

// The number or the text on a door: a light panel with the number in the car's ink,
// outlined in its second colour.
void doorPanel(Image& im, const Livery& l, int cu, int row0) {
    const Rgb panel = l.paceCar ? rgb(236, 236, 236) : rgb(248, 248, 248);
    const std::string label = l.paceCar ? "PACE CAR" : std::to_string(l.number);
    const int halfW = l.paceCar ? 40 : 22;
    if (!l.paceCar) im.Rect(cu - halfW, row0 + 3, cu + halfW, row0 + SIDE_H - 4, panel);
    const int px = fitText(label, l.paceCar ? 11 : 22, 2 * halfW - 4);
    const Image cover = textCoverage(label, px);
    const Rgb ink = l.paceCar ? l.secondary : inkOn(panel, l.ink);
    for (int ox = -1; ox <= 1; ++ox)
        for (int oy = -1; oy <= 1; ++oy)
            if (ox || oy)
                stamp(im, cover, l.paceCar ? l.ink : l.secondary, cu + ox, row0 + SIDE_H / 2 + oy,
                      1, 0, 0, 1, 0, SHEET_W, row0, row0 + SIDE_H);
    stamp(im, cover, ink, cu, row0 + SIDE_H / 2, 1, 0, 0, 1, 0, SHEET_W, row0, row0 + SIDE_H);
}

void side(Image& im, const Livery& l, int row0, bool left) {
    const Rgb base = shade(l.primary, 0.86);
    im.Rect(0, row0, SHEET_W, row0 + SIDE_H, base);
    // The stripe along the car, with its pinstripes, and a darker rocker.
    im.Rect(0, row0 + 13, SHEET_W, row0 + 20, shade(l.secondary, 0.86));
    im.Rect(0, row0 + 12, SHEET_W, row0 + 13, rgb(230, 230, 230));
    im.Rect(0, row0 + 20, SHEET_W, row0 + 21, rgb(230, 230, 230));
    im.Rect(0, row0 + 28, SHEET_W, row0 + SIDE_H, shade(l.primary, 0.6));
    // Columns along the car from the nose (left side) or the tail (right side).
    auto column = [&](double fromNose) {
        return int(std::lround(left ? fromNose : 255 - fromNose));
    };
    doorPanel(im, l, column(l.doorU), row0);
    // The sponsor on the rear quarter, above the stripe.
    const int px = fitText(l.sponsor, 9, 70);
    const Image cover = textCoverage(l.sponsor, px);
    stamp(im, cover, inkOn(base, rgb(250, 250, 250)), column(l.quarterU), row0 + 6, 1, 0, 0, 1, 0,
          SHEET_W, row0, row0 + 12);
    // Small sponsors ahead of the door.
    const Rgb decals[3] = {rgb(250, 210, 30), rgb(30, 60, 160), rgb(200, 30, 30)};
    for (int k = 0; k < 3; ++k) {
        const int c = column(l.decalU + k * 7);
        im.Rect(c - 3, row0 + 22, c + 3, row0 + 26, decals[k]);
    }
}

void top(Image& im, const Livery& l) {
    const int row0 = 64, rows = 64;
    im.Rect(0, row0, SHEET_W, row0 + rows, l.primary);
    // A stripe of the second colour down the middle of the hood and the deck.
    const int hood0 = int(l.hoodU0), hood1 = int(l.hoodU1), deck0 = int(l.deckU0);
    im.Rect(0, row0 + 26, hood0, row0 + 38, l.secondary);
    im.Rect(deck0, row0 + 26, SHEET_W, row0 + 38, l.secondary);
    // The hood: the sponsor across it, read from the driver's seat and the roof camera (as
    // the deck's make is read from behind); from in front it would stand on its head there.
    const int hpx = fitText(l.sponsor, 14, 52);
    const Image hood = textCoverage(l.sponsor, hpx);
    stamp(im, hood, inkOn(l.primary, rgb(250, 250, 250)), (hood0 + hood1) / 2.0, row0 + 32, 0, 1, 1,
          0, hood0, hood1, row0, row0 + rows);
    // The roof: the number, read from the car's right side.
    const std::string label = l.paceCar ? "PACE" : std::to_string(l.number);
    const int r0 = int(l.roofU0) + 2, r1 = int(l.roofU1) - 2;
    const int v0 = int(l.roofV0) + 3, v1 = int(l.roofV1) - 3;
    const int rpx = fitText(label, v1 - v0 - 6, r1 - r0 - 4);
    const Image roof = textCoverage(label, rpx);
    const Rgb panel = l.paceCar ? l.primary : rgb(248, 248, 248);
    if (!l.paceCar) im.Rect(r0, v0, r1, v1, panel);
    stamp(im, roof, inkOn(panel, l.ink), (r0 + r1) / 2.0, (v0 + v1) / 2.0, -1, 0, 0, 1, r0, r1, v0,
          v1);
    // The deck: the make, read from behind.
    const int dpx = fitText(l.make, 10, 44);
    const Image deck = textCoverage(l.make, dpx);
    stamp(im, deck, inkOn(l.primary, rgb(250, 250, 250)), (deck0 + SHEET_W) / 2.0, row0 + 32, 0, 1,
          1, 0, deck0, SHEET_W, row0, row0 + rows);
}

Image sheet(const Livery& l) {
    Image im(SHEET_W, SHEET_H, l.primary);
    side(im, l, 0, true);
    side(im, l, SIDE_H, false);
    top(im, l);
    return im;
}

Rgb sample(const Image& im, double x, double y) {
    const int ix = std::clamp(int(std::floor(x)), 0, im.w - 1);
    const int iy = std::clamp(int(std::floor(y)), 0, im.h - 1);
    return im.px[size_t(iy) * im.w + ix];
}

// The texture: each panel's texels looked up on the sheet, the rest in the main colour.
Image texture(const Livery& l) {
    const Image s = sheet(l);
    Image im(TEX_W, TEX_H, l.primary);
    auto within = [](int v, int first, int rows) { return v >= first && v <= first + rows; };
    auto frac = [](int v, int first, int rows) {
        return std::clamp((v + 0.5 - first) / rows, 0.0, 1.0);
    };
    for (int v = 0; v < TEX_H; ++v)
        for (int u = 0; u < TEX_W; ++u) {
            const double along = std::min(1.0, (u + 0.5) / TEX_ALONG);
            Rgb c = l.primary;
            if (within(v, TEX_TOP0, TEX_TOP_ROWS))
                c = sample(s, along * SHEET_W, 64 + (1 - frac(v, TEX_TOP0, TEX_TOP_ROWS)) * 64);
            else if (within(v, TEX_RIGHT0, TEX_RIGHT_ROWS))
                c = sample(s, (1 - along) * SHEET_W,
                           SIDE_H + (1 - frac(v, TEX_RIGHT0, TEX_RIGHT_ROWS)) * SIDE_H);
            else if (within(v, TEX_LEFT0, TEX_LEFT_ROWS))
                c = sample(s, along * SHEET_W, frac(v, TEX_LEFT0, TEX_LEFT_ROWS) * SIDE_H);
            im.px[size_t(v) * TEX_W + u] = c;
        }
    return im;
}

} // namespace

void throughShop(std::vector<uint8_t>& tex, bool torino) {
    using dkpaint::DRAW_W;
    std::vector<int> drawn(size_t(DRAW_W) * dkpaint::DRAW_H, -1);
    dkpaint::walk(torino, [&](int x, int y, int dx, int dy) {
        if (x < TEX_W && y < TEX_H) drawn[size_t(dy) * DRAW_W + dx] = tex[size_t(y) * TEX_W + x];
    });
    std::vector<uint8_t> out(tex.size(), 0);
    dkpaint::walk(torino, [&](int x, int y, int dx, int dy) {
        const int c = drawn[size_t(dy) * DRAW_W + dx];
        if (x < TEX_W && y < TEX_H && c >= 0) out[size_t(y) * TEX_W + x] = uint8_t(c);
    });
    tex = std::move(out);
}

uint8_t nearestPaintable(Rgb c) {
    static std::map<uint32_t, uint8_t> cache;
    const int r = std::clamp(int(std::lround(c.r)), 0, 255),
              g = std::clamp(int(std::lround(c.g)), 0, 255),
              b = std::clamp(int(std::lround(c.b)), 0, 255);
    const uint32_t key = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    const dkmodel::Colour* pal = dkmodel::palette3d();
    int best = PAINT_FIRST;
    double bestD = 1e30;
    for (int i = PAINT_FIRST; i <= PAINT_LAST; ++i) {
        const double dr = pal[i].r - r, dg = pal[i].g - g, db = pal[i].b - b;
        const double d = 0.30 * dr * dr + 0.59 * dg * dg + 0.11 * db * db;
        if (d < bestD) bestD = d, best = i;
    }
    cache[key] = uint8_t(best);
    return uint8_t(best);
}

namespace {} // namespace

uint8_t nearestIndex(Rgb c) {
    static std::map<uint32_t, uint8_t> cache;
    const int r = std::clamp(int(std::lround(c.r)), 0, 255),
              g = std::clamp(int(std::lround(c.g)), 0, 255),
              b = std::clamp(int(std::lround(c.b)), 0, 255);
    const uint32_t key = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    const dkmodel::Colour* pal = dkmodel::palette3d();
    int best = 9;
    double bestD = 1e30;
    // Indexes 1 to 8 are the bodies' repainted slots and 0 the texture's black: never a texel.
    for (int i = 9; i < 256; ++i) {
        const double dr = pal[i].r - r, dg = pal[i].g - g, db = pal[i].b - b;
        const double d = 0.30 * dr * dr + 0.59 * dg * dg + 0.11 * db * db;
        if (d < bestD) bestD = d, best = i;
    }
    cache[key] = uint8_t(best);
    return uint8_t(best);
}

std::vector<std::pair<uint8_t, uint8_t>> liveryPairs(const Livery& l) {
    return {{SLOT_TOP, nearestIndex(l.primary)},
            {SLOT_SIDE, nearestIndex(shade(l.primary, 0.86))},
            {SLOT_END, nearestIndex(shade(l.primary, 0.7))},
            {SLOT_TRIM, nearestIndex(l.secondary)},
            {SLOT_TRIM2, nearestIndex(shade(l.secondary, 0.72))},
            {SLOT_INK, nearestIndex(l.ink)},
            {SLOT_COCKPIT, C_DARK},
            {SLOT_SEAT, nearestIndex(l.secondary)},
            {SLOT_NET, C_BLACK},
            {SLOT_TRUNK_TOP, C_DARK},
            {SLOT_BAY_TOP, C_GREY},
            {SLOT_BAY, C_DARK},
            {SLOT_TRUNK, C_DARK},
            {SLOT_HELMET_SIDE, nearestIndex(shade(l.primary, 0.86))},
            {SLOT_VISOR, C_BLACK},
            {SLOT_HELMET_TOP, nearestIndex(l.primary)}};
}

Mip* liveryMip(const Livery& l) {
    const Image im = texture(l);
    std::vector<uint8_t> tex(size_t(TEX_W) * TEX_H);
    for (size_t i = 0; i < tex.size(); ++i) tex[i] = nearestPaintable(im.px[i]);
    throughShop(tex, l.torino);
    Bitmap* b = nullptr;
    if (!bitmapAlloc(&b, PIXEL_PAL8, TEX_W, TEX_H, false)) return nullptr;
    Mip* m = nullptr;
    const bool ok = mipCreate(&m, b, 4, false);
    bitmapFree(b);
    if (!ok) return nullptr;
    // The smaller levels averaged in full colour from the first, then put into the palette.
    const dkmodel::Colour* pal = dkmodel::palette3d();
    for (int32_t i = 0; i < m->levelCount; ++i) {
        Bitmap* level = &m->levels[i];
        const int n = 1 << i;
        for (int y = 0; y < level->height; ++y)
            for (int x = 0; x < level->width; ++x) {
                Rgb sum{0, 0, 0};
                for (int j = 0; j < n; ++j)
                    for (int k = 0; k < n; ++k) {
                        const dkmodel::Colour& c =
                            pal[tex[size_t(y * n + j) * TEX_W + (x * n + k)]];
                        sum.r += c.r, sum.g += c.g, sum.b += c.b;
                    }
                const double w = 1.0 / (n * n);
                level->pixels[size_t(y) * level->stride + x] =
                    i == 0 ? tex[size_t(y) * TEX_W + x]
                           : nearestPaintable(Rgb{sum.r * w, sum.g * w, sum.b * w});
            }
    }
    return m;
}

} // namespace dkcars
