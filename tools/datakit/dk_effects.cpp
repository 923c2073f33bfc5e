// The effect objects of "EFFECTS": puffs of tyre smoke and dust as 21 frames from a dense
// young puff to a thin wide one, sparks in five frames, a flame, their single-frame forms
// for accelerated rasterisers (white, coloured by the particle), and the skid-mark texture.
#include "tools/datakit/dk_models.h"
#include "tools/datakit/dk_paint.h"
#include "tools/datakit/dk_sim.h"

#include <cmath>
#include <cstdio>

namespace {

using dkmodel::Image;
using dkmodel::Rgb;
using dkmodel::rgb;

// The first and last frames sit at ages 0 and 1 because puffs divides by FRAMES - 1, so this must
// stay above one.
constexpr int FRAMES = 21;

// A soft round puff: coverage falling off from the middle, broken up by noise.
Image puff(int n, Rgb colour, double density, double reach, uint32_t seed) {
    Image im(n, n, colour);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Pixel centres are mapped to -1..1, so the picture is symmetric: with n = 64 the
            // outer columns lie at -0.984 and 0.984.
            const double dx = (x + 0.5) / n * 2 - 1, dy = (y + 0.5) / n * 2 - 1;
            const double r = std::sqrt(dx * dx + dy * dy) / reach;
            // The noise scales the coverage but never takes away its base of 0.35, and the clamp
            // below caps the dense spots at solid.
            const double lumps = 0.35 + 1.0 * dkmodel::fractal(x, y, n, n, seed);
            const double a = std::clamp((1 - r * r) * density * lumps, 0.0, 1.0);
            im.alpha[size_t(y) * n + x] = r < 1 ? a : 0;
            // The shade samples the noise at another offset and seed, so dark patches don't simply
            // follow the thick ones.
            const double dark = 0.88 + 0.12 * dkmodel::fractal(x + 7, y + 3, n, n, seed + 9);
            im.At(x, y) = Rgb{colour.r * dark, colour.g * dark, colour.b * dark};
        }
    return im;
}

Image spark(int n, Rgb core, Rgb glow, double reach) {
    Image im(n, n, glow);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double dx = (x + 0.5) / n * 2 - 1, dy = (y + 0.5) / n * 2 - 1;
            const double r = std::sqrt(dx * dx + dy * dy) / reach;
            // A star: bright along its two arms.
            const double arms = std::max(0.0, 1 - 6 * std::min(std::abs(dx), std::abs(dy)));
            // On an arm the factor is 1.4, away from both it is 0.6. In a 16-pixel picture the
            // pixels next to the middle lie 0.0625 off each axis, which gives arms = 0.625 and a
            // factor of 1.1.
            const double a = std::clamp((1 - r) * (0.6 + 0.8 * arms), 0.0, 1.0);
            im.alpha[size_t(y) * n + x] = r < 1 ? a : 0;
            // The core colour fades out before the coverage does: from r = 0.71 outwards only the
            // glow is left.
            im.At(x, y) = dkmodel::mixRgb(glow, core, std::clamp(1 - r * 1.4, 0.0, 1.0));
        }
    return im;
}

Image flame(int w, int h) {
    Image im(w, h, rgb(240, 110, 20));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double up = 1 - (y + 0.5) / h; // 0 at the bottom row... 1 at the top
            const double dx = std::abs((x + 0.5) / w * 2 - 1);
            // The half-width runs from about 0.9 at the bottom through 0.65 at mid-height to 0.05
            // at the tip. That last 0.05 also keeps the divisions by width away from zero.
            const double width = 0.85 * std::sqrt(1 - up) + 0.05;
            const double flicker = 0.85 + 0.3 * dkmodel::fractal(x, y, w, h, 17);
            const double a = std::clamp((1 - dx / width) * flicker * 1.6, 0.0, 1.0);
            im.alpha[size_t(y) * w + x] = dx < width ? a : 0;
            // Both distance from the axis and height move the colour towards red, so the yellow
            // heart sits low and the tip is already half red on the axis.
            im.At(x, y) = dkmodel::mixRgb(rgb(255, 236, 120), rgb(220, 70, 10),
                                          std::clamp(dx / width + up * 0.5, 0.0, 1.0));
        }
    return im;
}

Image streak(int w, int h) {
    Image im(w, h, rgb(255, 255, 255));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double across = std::abs((y + 0.5) / h * 2 - 1);
            const double along = std::abs((x + 0.5) / w * 2 - 1);
            // Taking along from 1.2 rather than 1 keeps some coverage at the two ends, while the
            // long edges fade nearly to nothing.
            im.alpha[size_t(y) * w + x] = std::clamp((1 - across) * (1.2 - along), 0.0, 1.0);
        }
    return im;
}

// An effect model: its frames as sprites at the model's origin, one per group item.
bool effectModel(const std::filesystem::path& dir, const std::string& name,
                 const std::vector<std::string>& sprites) {
    dk3do::Model m;
    const int32_t origin = m.Vertex(0, 0, 0);
    std::vector<int32_t> items;
    // Every sprite hangs on the same vertex, and the order of the names becomes the order of the
    // frames. A name carries no extension and must match a written .srb file.
    for (const std::string& s : sprites) items.push_back(m.Patchmap(origin, s, 0x3FFFFFFF));
    m.SetRoot(m.Group(dk3do::NONE, items));
    return m.Write((dir / (name + ".3do")).string());
}

bool puffs(const std::filesystem::path& dir, const std::string& name, Rgb colour, uint32_t seed) {
    std::vector<std::string> frames;
    for (int f = 0; f < FRAMES; ++f) {
        const double age = f / double(FRAMES - 1);
        char sprite[32];
        std::snprintf(sprite, sizeof sprite, "%s%02d", name.c_str(), f);
        // Over the 21 frames density falls from 0.75 to 0.25 while reach grows from 0.6 to 0.98;
        // frame 10 has 0.5 and 0.79. Adding f to the seed gives each frame its own lumps.
        const Image im = puff(64, colour, 0.75 - 0.5 * age, 0.6 + 0.38 * age, seed + f);
        if (!dkmodel::writeSprite(dir / (std::string(sprite) + ".srb"), im, 4, 4, 32, 32))
            return false;
        frames.push_back(sprite);
    }
    return effectModel(dir, name, frames);
}

bool single(const std::filesystem::path& dir, const std::string& name, const Image& im, double w,
            double h, int ax, int ay) {
    // The sprite goes first, and if it fails no model naming it is written.
    return dkmodel::writeSprite(dir / (name + ".srb"), im, w, h, ax, ay) &&
           effectModel(dir, name, {name});
}

bool buildEffects(const datakit::Context& ctx) {
    const std::filesystem::path dir = ctx.homeDir / "EFFECTS";
    if (!dksim::gameBegin(ctx)) return false;
    if (!puffs(dir, "smoke", rgb(208, 212, 200), 3) || !puffs(dir, "dust", rgb(170, 142, 104), 41))
        return false;
    if (!single(dir, "smoke3d", puff(64, rgb(255, 255, 255), 0.8, 0.8, 5), 4, 4, 32, 32) ||
        !single(dir, "dust3d", puff(64, rgb(255, 255, 255), 0.7, 0.85, 45), 4, 4, 32, 32))
        return false;
    std::vector<std::string> sparks;
    // Each frame is smaller and redder: frame 4 has the glow 255, 80, 30 and a reach of 0.44. With
    // these steps the colours would turn negative from an eighth frame on.
    for (int f = 0; f < 5; ++f) {
        const std::string sprite = "spark" + std::to_string(f);
        const Image im = spark(16, rgb(255, 255, 230 - f * 30), rgb(255, 200 - f * 30, 90 - f * 15),
                               1.0 - f * 0.14);
        if (!dkmodel::writeSprite(dir / (sprite + ".srb"), im, 0.7, 0.7, 8, 8)) return false;
        sparks.push_back(sprite);
    }
    if (!effectModel(dir, "sparks", sparks) ||
        !single(dir, "sparks3d", streak(16, 8), 0.6, 0.3, 8, 4) ||
        !single(dir, "flame", flame(32, 64), 2.2, 4.4, 16, 63))
        return false;
    // The skid mark: dark rubber across the tyre's width, softer at its edges.
    Image skid(16, 8, rgb(22, 22, 24));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const double across = std::abs((x + 0.5) / 16 * 2 - 1);
            // Coverage depends on x alone, so the mark is even along its length: about 0.85 in the
            // middle columns and 0.28 in the outer ones.
            skid.alpha[size_t(y) * 16 + x] = 0.85 - 0.65 * across * across;
        }
    return dkmodel::writeMip(dir / "skidmark.mip", skid, true);
}

} // namespace

DATAKIT_STEP(28, "effects", buildEffects);
