// The race flags the driving screen shows in "EFFECTS": each flag waving on its stick over
// 16 frames (8 for the caution in progress and the second black flag), and the empty
// picture shown when no flag flies.
#include "tools/datakit/datakit.h"
#include "tools/datakit/dk_ui_paint.h"

#include <cmath>
#include <cstdio>

namespace {

namespace fs = std::filesystem;
using dkui::Canvas;
using dkui::Rgb;

constexpr int kWidth = 48, kHeight = 36;
constexpr double kPi = 3.14159265358979;

enum class Cloth { Plain, Checkered, Crossed, Striped };

struct FlagLook {
    const char* name;
    int frames;
    int first; // number of the first frame file
    Cloth cloth;
    Rgb colour;
};

const FlagLook kFlags[] = {
    {"HG", 16, 0, Cloth::Plain, {30, 170, 60}},      {"HY", 16, 0, Cloth::Plain, {245, 210, 30}},
    {"HW", 16, 0, Cloth::Plain, {242, 242, 238}},    {"HB", 16, 0, Cloth::Plain, {18, 18, 22}},
    {"HCHK", 16, 0, Cloth::Checkered, {18, 18, 22}}, {"HWY", 8, 0, Cloth::Striped, {245, 210, 30}},
    {"HWB", 8, 1, Cloth::Crossed, {18, 18, 22}},
};

// The cloth's colour at a point of the flat flag (u, v in 0..1), before the light.
Rgb clothAt(const FlagLook& f, double u, double v) {
    const Rgb white{242, 242, 238};
    switch (f.cloth) {
    case Cloth::Checkered: {
        const int cu = static_cast<int>(u * 6), cv = static_cast<int>(v * 4);
        return (cu + cv) % 2 ? white : f.colour;
    }
    case Cloth::Crossed: {
        // The black flag with the white cross: the car is no longer scored.
        const double d1 = std::fabs(u - v), d2 = std::fabs(u + v - 1);
        return d1 < 0.09 || d2 < 0.09 ? white : f.colour;
    }
    case Cloth::Striped: {
        // Caution in progress: the yellow with white bands.
        const int band = static_cast<int>((u + v) * 5);
        return band % 2 ? white : f.colour;
    }
    default: return f.colour;
    }
}

// One frame: a stick on the left, the cloth rippling away from it with a wave that runs
// once along the flag over the frames.
Canvas paintFrame(const FlagLook& f, int frame) {
    Canvas c(kWidth, kHeight);
    const Rgb stick{150, 120, 80};
    c.FillRgb(3, 2, 2, kHeight - 2, stick);
    const int left = 5, top = 4, clothW = kWidth - left - 3, clothH = 22;
    const double phase = 2 * kPi * frame / f.frames;
    for (int x = 0; x < clothW; ++x) {
        const double u = static_cast<double>(x) / (clothW - 1);
        // The free end moves most; the edge at the stick is held.
        const double amp = 3.5 * u;
        const double wave = std::sin(2 * kPi * u * 1.3 - phase);
        const double dy = amp * wave;
        const double slope = std::cos(2 * kPi * u * 1.3 - phase);
        const double light = 0.78 + 0.22 * slope;
        for (int y = 0; y < clothH; ++y) {
            const double v = static_cast<double>(y) / (clothH - 1);
            Rgb col = clothAt(f, u, v);
            col = dkui::mix(Rgb{0, 0, 0}, col, light);
            const int py = top + y + static_cast<int>(std::lround(dy));
            if (py >= 0 && py < kHeight) c.FillRgb(left + x, py, 1, 1, col);
        }
    }
    return c;
}

bool writeFlags(const fs::path& dir) {
    for (const FlagLook& f : kFlags) {
        for (int i = 0; i < f.frames; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%s%04d.pcx", f.name, f.first + i);
            if (!dkui::writePcx(dir / name, paintFrame(f, i))) {
                datakit::fail("cannot write %s", (dir / name).c_str());
                return false;
            }
        }
    }
    // No flag: a picture of the same size with nothing in it.
    if (!dkui::writePcx(dir / "HNOFLAG.PCX", Canvas(kWidth, kHeight))) {
        datakit::fail("cannot write HNOFLAG.PCX");
        return false;
    }
    return true;
}

// The driving screen shows the flags in the track's palette, the replay screens and the
// weekend hub in the game's: their colours are chosen to show alike in both (a green flag
// must not turn dark red beside the replay).
bool buildFlags(const datakit::Context& ctx) {
    Rgb world[256];
    if (!dkui::loadPalette(ctx) || !dkui::loadWorldPalette(ctx, world)) return false;
    dkui::useGameAndOtherPalette(world);
    const bool ok = writeFlags(ctx.homeDir / "EFFECTS");
    dkui::useGamePalette();
    return ok;
}

} // namespace

DATAKIT_STEP(24, "flag pictures", buildFlags);
