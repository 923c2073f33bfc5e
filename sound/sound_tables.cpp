// The attenuation table and the conversions of volumes and pans for the drivers.
#include "sound/sound_local.h"

#include "platform/vexcore/vexcore.h"

#include <array>
#include <cmath>

namespace {

// The table rises from 0 through these points (geometrically between them) to 10000.
struct Anchor {
    int index;
    double value;
};
// Indexes must rise and end at 128, which is what stops the search in buildTable.
constexpr Anchor kAnchors[] = {{16, 7},     {64, 181},   {96, 725},
                               {120, 2900}, {127, 8881}, {128, 10000}};

std::array<int32_t, 129> buildTable() {
    std::array<int32_t, 129> t{};
    for (int i = 0; i <= 128; ++i) {
        double v;
        if (i <= kAnchors[0].index) {
            // A square curve can start at 0, where a geometric one cannot: index 8 gives 7 * 0.25,
            // rounded to 2.
            v = kAnchors[0].value * std::pow(static_cast<double>(i) / kAnchors[0].index, 2);
        } else {
            int k = 1;
            while (kAnchors[k].index < i) ++k;
            const Anchor& a = kAnchors[k - 1];
            const Anchor& b = kAnchors[k];
            double f = static_cast<double>(i - a.index) / (b.index - a.index);
            // Index 80 lies halfway from 64 to 96, so it gives 181 * (725 / 181)^0.5, about 362.
            v = a.value * std::pow(b.value / a.value, f);
        }
        t[i] = static_cast<int32_t>(std::lround(v));
    }
    return t;
}

} // namespace

int32_t soundAttenuation(int index) {
    static const std::array<int32_t, 129> table = buildTable();
    if (index < 0) index = 0;
    if (index > 128) index = 128;
    return table[index];
}

// Pan 0x8000 is the centre and gives 0. Pan 0 becomes step -128 and gives -10000; 0xFFFF becomes
// step 127 and gives 8881.
int32_t soundPanToDriver(uint32_t pan) {
    int32_t d = (static_cast<int32_t>(pan & 0xFFFF) - 0x8000) >> 8;
    if (d < 0) return -soundAttenuation(-d);
    return soundAttenuation(d);
}

int32_t soundVolumeToDriver(int32_t volume) {
    if (volume < 0) volume = 0;
    if (volume > 0x7FFF) volume = 0x7FFF;
    int h = (volume >> 8) & 127;
    int l = volume & 255;
    int32_t hi = soundAttenuation(128 - h);
    int32_t lo = soundAttenuation(127 - h);
    // Volume 0x80 has h 0 and l 128, so 10000 moves by -559 towards 8881 and the result is -9441.
    return -(hi + (lo - hi) * l / 256);
}

int32_t soundPackedVolume(uint32_t packed) {
    if (packed != 0 && packed < 0x10000) _Error("Sound Warning - left channel volume is zero.\n");
    uint32_t sum = ((packed >> 16) + (packed & 0xFFFF)) & 0x1FFFF;
    // Two halves of 0x4000 average to 0x4000; sums from 0x10000 up are capped at 0x7FFF.
    return sum >= 0x10000 ? 0x7FFF : static_cast<int32_t>(sum / 2);
}
