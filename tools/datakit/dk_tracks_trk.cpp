// The track geometry file "%s.trk" of a sample track, by its layout.
#include "tools/datakit/dk_tracks.h"

#include "sim/data/data.h"

#include <cmath>
#include <cstring>

namespace dktrack {

namespace {

// Stores v with 30 fractional bits, so 1.0 becomes 1073741824. The result fits 32 bits while v
// lies between -2 and 2, which sines and cosines do.
int32_t fixed30(double v) {
    return static_cast<int32_t>(std::llround(v * 1073741824.0));
}

// One full turn is 2^32. Taking off the floor brings negative and multiple turns into 0 to 1:
// -PI/2 is -0.25 turns, then 0.75, stored as 3221225472. A fraction that rounds up to 2^32 falls
// back to 0 in the narrowing cast.
uint32_t binaryAngle(double radians) {
    double turns = radians / (2 * PI);
    turns -= std::floor(turns);
    return static_cast<uint32_t>(static_cast<uint64_t>(std::llround(turns * 4294967296.0)));
}

// The elevation along one lateral line of a section, as a cubic in the fraction 0 to 1 of the
// section's length, plus where that line lies in plan.
TrackXSection xsection(const TrackModel& m, const Section& s, double lateral, int32_t lengthUnits) {
    TrackXSection x{};
    const double h = 0.25; // feet, for the slopes
    const double s0 = s.start, s1 = s.start + s.length;
    const double p0 = elevationAt(m, s0, lateral) * UNITS_PER_FOOT;
    // Sampled a hair before the end, so that the point still belongs to this section and not to
    // the start of the next.
    const double p1 = elevationAt(m, s1 - 1e-6, lateral) * UNITS_PER_FOOT;
    const double d0 = (elevationAt(m, s0 + h, lateral) - elevationAt(m, s0, lateral)) / h;
    const double d1 = (elevationAt(m, s1 - 1e-6, lateral) - elevationAt(m, s1 - h, lateral)) / h;
    const double len = lengthUnits; // units
    // Slopes are rise per run; times the length they become rise per whole section, the measure
    // the cubic needs. A slope of 0.02 over 1000 units gives 20.
    const double m0 = d0 * len, m1 = d1 * len;
    // Cubic Hermite: the same elevation and slope as the neighbours at both ends.
    const double c3 = 2 * p0 + m0 - 2 * p1 + m1;
    const double c2 = -3 * p0 - 2 * m0 + 3 * p1 - m1;
    x.c3 = static_cast<int32_t>(std::llround(c3));
    x.c2 = static_cast<int32_t>(std::llround(c2));
    x.c1 = static_cast<int32_t>(std::llround(m0));
    x.c0 = static_cast<int32_t>(std::llround(p0));
    // The derivative's coefficients come from the rounded cubic, so slope and height stay
    // consistent.
    x.d2 = 3 * x.c3;
    x.d1 = 2 * x.c2;
    if (s.arc) {
        // Positive lateral lies on the side of the centre when dir is positive: radius 500 at
        // lateral 20 gives 480, and -520 for the other direction. The sign carries the direction
        // of the turn.
        const double r = s.dir > 0 ? s.radius - lateral : -(s.radius + lateral);
        x.v24 = toUnits(r);
    } else {
        x.v24 = toUnits(s.x - lateral * std::sin(s.heading));
        x.v28 = toUnits(s.y + lateral * std::cos(s.heading));
    }
    return x;
}

} // namespace

bool writeTrk(const TrackModel& m, const std::filesystem::path& file) {
    const int32_t ns = static_cast<int32_t>(m.sections.size());
    const int32_t nx = static_cast<int32_t>(m.lateral.size());
    std::vector<int32_t> starts(ns + 1);
    for (int32_t i = 0; i < ns; ++i) starts[i] = toUnits(m.sections[i].start);
    // The extra entry closes the lap. Lengths are differences of rounded starts, so rounding
    // errors don't add up along the lap.
    starts[ns] = m.lengthUnits;

    std::vector<TrackXSection> xs;
    std::vector<TrackSurfaceBand> bands;
    std::vector<TrackSection> secs(ns);
    for (int32_t i = 0; i < ns; ++i) {
        const Section& s = m.sections[i];
        TrackSection& t = secs[i];
        t = TrackSection{};
        t.type = s.arc ? TRK_ARC : TRK_STRAIGHT;
        t.start = starts[i];
        t.length = starts[i + 1] - starts[i];
        t.heading = binaryAngle(s.heading);
        if (s.arc) {
            t.v16 = toUnits(s.x - s.dir * s.radius * std::sin(s.heading));
            t.v20 = toUnits(s.y + s.dir * s.radius * std::cos(s.heading));
            t.v24 = static_cast<int32_t>(std::llround(s.turn / 2 / (2 * PI) * 4294967296.0));
        } else {
            t.v16 = fixed30(std::cos(s.heading));
            t.v20 = fixed30(std::sin(s.heading));
            t.v24 = fixed30(-std::sin(s.heading));
            t.v28 = fixed30(std::cos(s.heading));
            // The squared length of the rounded direction, close to 1.0 in the same 30-bit form.
            // Each product can reach 2^60, hence the 64-bit arithmetic.
            t.projScale = static_cast<int32_t>(
                (static_cast<int64_t>(t.v16) * t.v16 + static_cast<int64_t>(t.v20) * t.v20) >> 30);
        }
        t.xsectionIndex = i * nx;
        for (double lat : m.lateral) xs.push_back(xsection(m, s, lat, t.length));
        std::vector<TrackSurfaceBand> b;
        for (const SurfaceBand& sb : surfaceBands(m, s)) {
            const int32_t at = toUnits(sb.lateral);
            b.push_back({at, at, (sb.surface << 1) | (sb.barrier ? TRK_BAND_BARRIER : 0)});
        }
        // Taken before the insert, so it is the index of this section's first band in the shared
        // list.
        t.bandIndex = static_cast<int32_t>(bands.size());
        t.bandCount = static_cast<int32_t>(b.size());
        bands.insert(bands.end(), b.begin(), b.end());
    }

    TrkHeader h{};
    h.magic = TRK_MAGIC;
    h.version = TRK_VERSION;
    h.length = m.lengthUnits;
    h.lineCount = nx;
    h.sectionCount = ns;
    h.bandBytes = static_cast<int32_t>(bands.size() * sizeof(TrackSurfaceBand));
    h.sectionBytes = static_cast<int32_t>(secs.size() * sizeof(TrackSection));
    for (int32_t k = 0; k < nx; ++k) h.lateral[k] = toUnits(m.lateral[k]);

    std::string out;
    auto put = [&](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
    put(&h, sizeof h);
    for (int32_t i = 0; i < ns; ++i) {
        // Byte offsets count from the first section record, not from the start of the file.
        const int32_t off = i * static_cast<int32_t>(sizeof(TrackSection));
        put(&off, 4);
    }
    put(xs.data(), xs.size() * sizeof(TrackXSection));
    put(bands.data(), bands.size() * sizeof(TrackSurfaceBand));
    put(secs.data(), secs.size() * sizeof(TrackSection));
    return datakit::writeFile(file, out.data(), out.size());
}

} // namespace dktrack
