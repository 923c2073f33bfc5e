// Where the detail shop's palette picture shows each paintable colour: five columns of
// vertical ramps, laid out once per screen width.
#include "screens/paint/paint_local.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Covers the consecutive indices first to first + length - 1, so {47, 14} is 47 to 60.
struct Ramp {
    int16_t first, length;
};

// Ramps by column; colour 0 pads the last column and is never picked.
std::vector<std::vector<Ramp>> rampColumns() {
    // The ramps hold each index from 24 to 195 exactly once, and each column adds up to 37 cells,
    // padding included, so the columns end level.
    std::vector<std::vector<Ramp>> c(5);
    auto ones = [](std::vector<Ramp>& v, int first, int last) {
        for (int i = first; i <= last; ++i) v.push_back({int16_t(i), 1});
    };
    ones(c[0], 24, 27);
    c[0].push_back({28, 4});
    ones(c[0], 32, 46);
    c[0].push_back({47, 14});
    c[1] = {{61, 1}, {62, 5}, {67, 5}, {72, 5}, {77, 11}, {88, 5}, {93, 4}, {97, 1}};
    c[2] = {{98, 3}, {101, 7}, {108, 7}, {115, 4}, {119, 8}, {127, 5}, {132, 3}};
    c[3] = {{135, 2}, {137, 5}, {142, 5}, {147, 5}, {152, 4}, {156, 4}, {160, 11}, {171, 1}};
    c[4].push_back({172, 4});
    ones(c[4], 176, 183);
    c[4].push_back({184, 4});
    c[4].push_back({188, 8});
    // The real ramps here fill 24 cells, so 13 blanks bring the column to 37.
    for (int i = 0; i < 13; ++i) c[4].push_back({0, 1});
    return c;
}

struct Layout {
    std::array<PaletteCell, 256> cells{};
    std::array<bool, 256> shown{};
};

Layout makeLayout(bool wide) {
    Layout l;
    const int32_t cellH = wide ? 13 : 10, extra = wide ? 0 : 12;
    const auto columns = rampColumns();
    for (size_t k = 0; k < columns.size(); ++k) {
        const auto& ramps = columns[k];
        int32_t y = 1, extraLeft = extra;
        for (size_t i = 0; i < ramps.size(); ++i) {
            const Ramp r = ramps[i];
            // A padding ramp stores no cell but still moves y down below.
            for (int32_t j = 0; j < r.length && r.first != 0; ++j) {
                const int32_t index = r.first + j;
                l.cells[size_t(index)] = {1 + int32_t(k) * 12, y + j * cellH, 10, cellH};
                l.shown[size_t(index)] = true;
            }
            y += r.length * cellH;
            const int32_t gapsLeft = int32_t(ramps.size() - 1 - i);
            if (gapsLeft > 0) {
                // Dividing what is left by the gaps left uses up all 12 spare pixels despite
                // rounding: seven gaps get 1, 1, 2, 2, 2, 2, 2. With more than 12 gaps, the first
                // ones get 0.
                const int32_t share = extraLeft / gapsLeft;
                y += share;
                extraLeft -= share;
            }
        }
    }
    return l;
}

const Layout& layoutFor(bool wide) {
    // Both layouts are built on the first call and then kept, so the returned reference stays
    // valid.
    static const Layout narrow = makeLayout(false), broad = makeLayout(true);
    return wide ? broad : narrow;
}

} // namespace

bool paletteCellOf(int32_t index, bool wide, PaletteCell* out) {
    if (index < 0 || index > 255) return false;
    const Layout& l = layoutFor(wide);
    if (!l.shown[size_t(index)]) return false;
    *out = l.cells[size_t(index)];
    return true;
}

// Cells are 10 wide at a pitch of 12 and exclude their right and bottom edges, so a point between
// columns or in a gap between ramps gives -1.
int32_t palettePick(int32_t x, int32_t y, bool wide) {
    const Layout& l = layoutFor(wide);
    for (int32_t i = 1; i < 256; ++i) {
        if (!l.shown[size_t(i)]) continue;
        const PaletteCell& c = l.cells[size_t(i)];
        if (x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h) return i;
    }
    return -1;
}

// When no ramp holds c, first and last are left untouched.
bool paletteRampOf(uint32_t c, int32_t* first, int32_t* last) {
    static const auto columns = rampColumns();
    for (const auto& ramps : columns)
        for (const Ramp& r : ramps)
            if (r.first != 0 && int32_t(c) >= r.first && int32_t(c) < r.first + r.length) {
                *first = r.first;
                *last = r.first + r.length - 1;
                return true;
            }
    return false;
}

namespace {

// Greys (and near-black) have no hue of their own; a chromatic colour has one in degrees.
bool hueOf(uint32_t argb, double* hue) {
    const double r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
    if (hi < 24 || hi - lo < 0.18 * hi) return false;
    const double d = hi - lo;
    // The test above keeps d from being zero. Adding 6 before fmod wraps negative values: 0xFF0080
    // gives about -0.5, then 5.5, so 330 degrees.
    double h = hi == r   ? std::fmod((g - b) / d + 6, 6)
               : hi == g ? (b - r) / d + 2
                         : (r - g) / d + 4;
    *hue = 60 * h;
    return true;
}

bool sameHue(uint32_t a, uint32_t b) {
    double ha = 0, hb = 0;
    const bool ca = hueOf(a, &ha), cb = hueOf(b, &hb);
    if (ca != cb) return false;
    if (!ca) return true;
    // Hue is circular: 350 and 10 differ by 340, but the shorter way round is 20, within the limit
    // of 24.
    const double d = std::fabs(ha - hb);
    return std::min(d, 360 - d) <= 24;
}

} // namespace

// On entry first and last must bracket c, as paletteRampOf leaves them. Each step compares
// neighbours, not c itself, so a run may drift gradually by more than 24 degrees in total.
void paletteHueRun(uint32_t c, const uint32_t colours[256], int32_t* first, int32_t* last) {
    const int32_t at = int32_t(c & 0xFF);
    int32_t lo = at, hi = at;
    while (lo > *first && sameHue(colours[lo - 1], colours[lo])) --lo;
    while (hi < *last && sameHue(colours[hi + 1], colours[hi])) ++hi;
    *first = lo;
    *last = hi;
}
