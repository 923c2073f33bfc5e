// The kit's painting helpers (see dk_paint.h).
#include "tools/datakit/dk_paint.h"

#include "tools/datakit/dk_ui_paint.h"

#include <cmath>

namespace dkmodel {

// Mixes colours, computes repeatable noise from integer hashes and draws text from glyph coverage.
// fractal sums three tiledNoise layers, while text passes each covered glyph pixel to
// Image::Blend, which clamps the weight and calls mixRgb. The noise depends only on its arguments,
// so equal seeds repaint the same pattern.
Rgb mixRgb(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Value noise that tiles over the picture: a lattice of `cells` per side, smoothly
// interpolated.
double tiledNoise(int x, int y, int w, int h, int cells, uint32_t seed) {
    auto lattice = [&](int i, int j) {
        // Wrapping makes opposite edges meet; adding cells keeps negatives in range: with 4 cells,
        // -1 becomes 3 and 4 becomes 0.
        i = ((i % cells) + cells) % cells;
        j = ((j % cells) + cells) % cells;
        uint32_t v = uint32_t(i) * 73856093u ^ uint32_t(j) * 19349663u ^ seed * 83492791u;
        v ^= v >> 13;
        v *= 0x5bd1e995u;
        v ^= v >> 15;
        return double(v & 0xFFFF) / 65535.0;
    };
    const double fx = double(x) * cells / w, fy = double(y) * cells / h;
    const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    const double tx = fx - ix, ty = fy - iy;
    // The slope is zero at lattice points, so cells join without creases; 0.25 becomes 0.15625.
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const double a = lattice(ix, iy), b = lattice(ix + 1, iy);
    const double c = lattice(ix, iy + 1), d = lattice(ix + 1, iy + 1);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

double fractal(int x, int y, int w, int h, uint32_t seed) {
    // The weights sum to 1, keeping the result within 0..1.
    return 0.5 * tiledNoise(x, y, w, h, 4, seed) + 0.3 * tiledNoise(x, y, w, h, 8, seed + 1) +
           0.2 * tiledNoise(x, y, w, h, 16, seed + 2);
}

Rgb rgb(int r, int g, int b) {
    return {double(r), double(g), double(b)};
}

// Text drawn into a picture with the free fonts, centred in a box.
void text(Image& im, const std::string& s, int cx, int cy, int px, Rgb c, bool bold) {
    const std::string file =
        dkui::findFontFile(bold ? "LiberationSans-Bold.ttf" : "LiberationSans-Regular.ttf");
    // Without the font the picture stays unchanged and the caller gets no signal.
    if (file.empty()) return;
    dkui::Face* f = dkui::face(file, px);
    if (!f) return;
    const int width = dkui::textWidth(f, s);
    int pen = cx - width / 2;
    const int base = cy + dkui::faceAscender(f) / 2 - 1;
    for (unsigned char ch : s) {
        dkui::Glyph g;
        if (!dkui::renderGlyph(f, ch, &g)) continue;
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                const double a = g.coverage[size_t(y) * g.width + x] / 255.0;
                // Image::At wraps coordinates, so text running past one edge reappears at the
                // opposite one.
                if (a > 0) im.Blend(pen + g.left + x, base - g.top + y, c, a);
            }
        pen += g.advance;
    }
}

int textWidth(const std::string& s, int px, bool bold) {
    const std::string file =
        dkui::findFontFile(bold ? "LiberationSans-Bold.ttf" : "LiberationSans-Regular.ttf");
    // Uses the same font choice as text, and gives 0 when it cannot be loaded.
    dkui::Face* f = file.empty() ? nullptr : dkui::face(file, px);
    return f ? dkui::textWidth(f, s) : 0;
}

} // namespace dkmodel
