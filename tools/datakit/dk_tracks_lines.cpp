// The ten racing lines of a sample track, computed from its geometry.
//
// Paths. The race line and the two passing lines are each the fastest smooth path within a
// band across the groove (TrackDef::race, pass1, pass2: 0 the bottom, 1 the top). A path is
// the minimum of E = sum of |p[j-1] - 2 p[j] + p[j+1]|^2 / h^3 + lambda sum of
// |p[j+1] - p[j]|^2 / h over points p[j] that move only across the track, within the band
// (h the point spacing): the first sum is the path's bending, the second its length, and
// lambda trades them. The kit solves it for a range of lambda and keeps the path with the
// shortest lap, so a turn the engine takes flat out gets the short way round the bottom
// and one the tyres limit gets the wide entry, the apex and the wide exit. The pace line
// holds its height; the bounds (minrace/maxrace the groove, minpanic/maxpanic everything
// drivable, spot1 the racing surface's edge) follow the track at constant offsets. The pit
// line leaves the race line for the apron, runs down the pit lane and stays on the apron
// until the blend line ends.
//
// Speeds (every line, from its own path). With kappa the path's curvature (1/ft), t the
// tangent of the banking into the turn at the path, mu = grip, g = 32.174 ft/s^2:
//   corner limit  v_c = sqrt(g (mu + t) / (|kappa| (1 - mu t))), at most topspeed;
//   speeding up   d(v^2)/ds <= 2 g accel (1 - v^2 / topspeed^2) f;
//   braking       -d(v^2)/ds <= 2 g brake f;
// where f = sqrt(1 - (v^2 / v_c^2)^2) is what the tyres have left beside cornering.
// grip, accel, brake and topspeed are the track's (data/tracks/*.def); the pit line is held
// at the pit speed limit from 100 feet before the pit entry to 100 feet past the exit.
#include "tools/datakit/dk_tracks.h"

#include "sim/data/data.h"

#include <algorithm>
#include <cmath>

namespace dktrack {

namespace {

constexpr double G = 32.174; // feet per second squared
constexpr double ROW_FEET = 65536.0 / UNITS_PER_FOOT;
constexpr double MPH = 5280.0 / 3600.0; // feet per second in one mile per hour

// Eases from 0 to 1 with no jump in slope or curvature at either end.
double ease(double u) {
    u = std::clamp(u, 0.0, 1.0);
    return u * u * u * (u * (u * 6 - 15) + 10);
}

// A closed path: lateral offsets at n equally spaced distances over the lap.
struct Path {
    double length = 0;
    std::vector<double> lat;
    // Catmull-Rom between the points.
    double at(double d) const {
        const size_t n = lat.size();
        double u = d / length * n;
        u -= std::floor(u / n) * n;
        const size_t i = static_cast<size_t>(u) % n;
        const double t = u - std::floor(u);
        const double a = lat[(i + n - 1) % n], b = lat[i], c = lat[(i + 1) % n],
                     e = lat[(i + 2) % n];
        return b + 0.5 * t * (c - a + t * (2 * a - 5 * b + 4 * c - e + t * (3 * (b - c) + e - a)));
    }
};

// Gauss-Seidel sweeps (over-relaxed) on the points of a path towards the bending-and-length
// minimum within [lo, hi] (constant offsets).
void relax(const TrackModel& m, Path& p, double lo, double hi, double lambda) {
    const int n = static_cast<int>(p.lat.size());
    const double h = m.length / n;
    // Per point: the centre line, its normal and the path's point; raw arrays keep the
    // sweeps quick in unoptimised builds too.
    std::vector<double> buf(6 * n);
    double *cx = buf.data(), *cy = cx + n, *nx = cy + n, *ny = nx + n, *px = ny + n, *py = px + n;
    double* l = p.lat.data();
    for (int j = 0; j < n; ++j) {
        const Point c = pointAt(m, j * h);
        cx[j] = c.x, cy[j] = c.y;
        nx[j] = -std::sin(c.heading), ny[j] = std::cos(c.heading);
        px[j] = cx[j] + l[j] * nx[j], py[j] = cy[j] + l[j] * ny[j];
    }
    const double s = lambda * h * h, w = 1 / (6 + 2 * s);
    for (int sweep = 0; sweep < 400; ++sweep) {
        double moved = 0;
        for (int j = 0; j < n; ++j) {
            const int a = j >= 2 ? j - 2 : j + n - 2, b = j >= 1 ? j - 1 : n - 1;
            const int c = j + 1 < n ? j + 1 : 0, d = j + 2 < n ? j + 2 : j + 2 - n;
            const double bx = px[a] - 4 * px[b] + 6 * cx[j] - 4 * px[c] + px[d];
            const double by = py[a] - 4 * py[b] + 6 * cy[j] - 4 * py[c] + py[d];
            const double sx = 2 * cx[j] - px[b] - px[c], sy = 2 * cy[j] - py[b] - py[c];
            const double best = -((bx + s * sx) * nx[j] + (by + s * sy) * ny[j]) * w;
            double v = l[j] + 1.6 * (best - l[j]);
            v = v < lo ? lo : v > hi ? hi : v;
            moved = std::max(moved, std::abs(v - l[j]));
            l[j] = v;
            px[j] = cx[j] + v * nx[j], py[j] = cy[j] + v * ny[j];
        }
        if (moved < 1e-3) break;
    }
}

// The path at twice the points.
Path refined(const TrackModel& m, const Path& p, double lo, double hi) {
    Path f;
    f.length = m.length;
    const size_t n = p.lat.size();
    f.lat.resize(2 * n);
    for (size_t j = 0; j < 2 * n; ++j) f.lat[j] = std::clamp(p.at(j * m.length / (2 * n)), lo, hi);
    return f;
}

// The path on a coarse set of points first and finer ones after, each level starting from
// the last; points about 24 feet apart at the end.
Path optimise(const TrackModel& m, double lo, double hi, double lambda) {
    Path p;
    p.length = m.length;
    p.lat.assign(std::max(12, static_cast<int>(std::ceil(m.length / (24.0 * 8)))), (lo + hi) / 2);
    for (int level = 0;; ++level) {
        relax(m, p, lo, hi, lambda);
        if (level == 3) return p;
        p = refined(m, p, lo, hi);
    }
}

// A sampled line: laterals, then speeds (feet per second), at samples k * L / n.
struct Sampled {
    std::vector<double> lat, speed;
    double lapSeconds = 0;
};

// The speeds a car can carry along a line (the formula at the top).
void solveSpeed(const TrackModel& m, Sampled& s, const std::vector<double>& cap) {
    const TrackDef& d = *m.def;
    const size_t n = s.lat.size();
    const double step = m.length / n;
    std::vector<double> x(n), y(n), vc(n), ds(n);
    for (size_t i = 0; i < n; ++i) worldAt(m, i * step, s.lat[i], x[i], y[i]);
    for (size_t i = 0; i < n; ++i) ds[i] = std::hypot(x[(i + 1) % n] - x[i], y[(i + 1) % n] - y[i]);
    const double top = d.topSpeed * MPH, mu = d.grip;
    for (size_t i = 0; i < n; ++i) {
        const size_t a = (i + n - 1) % n, b = (i + 1) % n;
        const double ax = x[i] - x[a], ay = y[i] - y[a], bx = x[b] - x[i], by = y[b] - y[i];
        const double la = std::hypot(ax, ay), lb = std::hypot(bx, by),
                     lc = std::hypot(x[b] - x[a], y[b] - y[a]);
        const double cross = ax * by - ay * bx;
        const double kappa = la > 0 && lb > 0 && lc > 0 ? 2 * cross / (la * lb * lc) : 0;
        // The banking into the turn: the surface's fall toward the turn's centre.
        const double e = 0.5;
        const double fall =
            (elevationAt(m, i * step, s.lat[i] - e) - elevationAt(m, i * step, s.lat[i] + e)) /
            (2 * e);
        const double t = kappa >= 0 ? fall : -fall;
        double v = top;
        if (std::abs(kappa) > 1e-7 && 1 - mu * t > 0.05)
            v = std::sqrt(G * (mu + t) / (std::abs(kappa) * (1 - mu * t)));
        vc[i] = std::min({v, top, cap[i]});
    }
    auto left = [&](double v, double limit) {
        const double r = std::min(1.0, v * v / (limit * limit));
        return std::sqrt(1 - r * r);
    };
    // From the slowest point, where the car is at its limit, forward under power and back
    // under the brakes.
    const size_t k0 = std::min_element(vc.begin(), vc.end()) - vc.begin();
    std::vector<double> v(vc);
    for (size_t step = 0; step < n; ++step) {
        const size_t i = (k0 + step) % n, j = (i + 1) % n;
        const double a =
            d.accel * G * std::max(0.0, 1 - v[i] * v[i] / (top * top)) * left(v[i], vc[i]);
        v[j] = std::min(v[j], std::sqrt(v[i] * v[i] + 2 * a * ds[i]));
    }
    for (size_t step = 0; step < n; ++step) {
        const size_t j = (k0 + n - step) % n, i = (j + n - 1) % n;
        const double b = d.brake * G * left(v[j], vc[j]);
        v[i] = std::min(v[i], std::sqrt(v[j] * v[j] + 2 * b * ds[i]));
    }
    double lap = 0;
    for (size_t i = 0; i < n; ++i) lap += ds[i] / std::max(0.5 * (v[i] + v[(i + 1) % n]), 1.0);
    s.speed = v;
    s.lapSeconds = lap;
}

size_t sampleCount(const TrackModel& m) {
    return static_cast<size_t>(std::lround(m.length / ROW_FEET));
}

Sampled sample(const TrackModel& m, const Path& p, const std::vector<double>& cap, double lo = -1e9,
               double hi = 1e9) {
    Sampled s;
    const size_t n = cap.size();
    s.lat.resize(n);
    for (size_t i = 0; i < n; ++i) s.lat[i] = std::clamp(p.at(i * m.length / n), lo, hi);
    solveSpeed(m, s, cap);
    return s;
}

// The fastest lap among the bending-and-length paths of a band.
Sampled fastestIn(const TrackModel& m, const Band& band, const std::vector<double>& cap) {
    const double a = grooveLateral(m, band.low), b = grooveLateral(m, band.high);
    const double lo = std::min(a, b), hi = std::max(a, b);
    Sampled best;
    best.lapSeconds = 1e30;
    if (hi - lo < 0.01) {
        Path p;
        p.length = m.length;
        p.lat.assign(4, lo);
        return sample(m, p, cap);
    }
    // The trade on points 24 feet apart, then the best one on points 12 feet apart.
    Path bestPath;
    double bestLambda = 0;
    for (double e = -9; e <= -3.01; e += 0.5) {
        const double lambda = std::pow(10.0, e);
        Path p = optimise(m, lo, hi, lambda);
        const Sampled s = sample(m, p, cap, lo, hi);
        if (s.lapSeconds < best.lapSeconds) best = s, bestPath = p, bestLambda = lambda;
    }
    bestPath = refined(m, bestPath, lo, hi);
    relax(m, bestPath, lo, hi, bestLambda);
    return sample(m, bestPath, cap, lo, hi);
}

Sampled constant(const TrackModel& m, double lateral, const std::vector<double>& cap) {
    Path p;
    p.length = m.length;
    p.lat.assign(4, lateral);
    return sample(m, p, cap);
}

// The pit line over the race line: down to the apron before each entry, along its pit lane,
// and on the apron from the exit to the end of the blend line.
Sampled pitLine(const TrackModel& m, const Sampled& race, std::vector<double>& cap) {
    const TrackDef& d = *m.def;
    const size_t n = race.lat.size();
    const double ds = m.length / n, in = m.inside;
    const double apron = m.edgeIn + in * std::min(CAR_HALF_WIDTH + 1.5, d.apron / 2);
    Sampled s;
    s.lat.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const double at = i * ds;
        double keep = 1, low = apron;
        for (const PitRoad& p : m.pits) {
            const double fromApproach = forwardFeet(m, p.approach, at);
            const double onApron = forwardFeet(m, p.approach, p.entry - 100);
            const double toClimb = forwardFeet(m, p.approach, p.merge);
            double w = 0;
            if (fromApproach <= toClimb)
                w = ease(fromApproach / onApron);
            else if (fromApproach <= toClimb + 400)
                w = 1 - ease((fromApproach - toClimb) / 400);
            keep *= 1 - w;
            // In the lane: across from the apron after the entry, back before the exit.
            const double fromEntry = forwardFeet(m, p.entry, at);
            const double lane = forwardFeet(m, p.entry, p.exit);
            if (fromEntry <= lane) {
                const double in1 = forwardFeet(m, p.entry, p.wallStart);
                const double out0 = forwardFeet(m, p.entry, p.wallEnd);
                const double u = fromEntry < in1     ? ease(fromEntry / in1)
                                 : fromEntry <= out0 ? 1
                                                     : 1 - ease((fromEntry - out0) / (lane - out0));
                low = apron + (p.laneLateral - apron) * u;
            }
            if (forwardFeet(m, p.entry - 100, at) <= forwardFeet(m, p.entry - 100, p.exit + 100))
                cap[i] = std::min(cap[i], d.pitSpeed * MPH);
        }
        s.lat[i] = race.lat[i] + (low - race.lat[i]) * (1 - keep);
    }
    solveSpeed(m, s, cap);
    return s;
}

void store(const TrackModel& m, LineSet& out, int line, const Sampled& s) {
    const size_t n = s.lat.size();
    const double ds = m.length / n;
    const int32_t rows = out.rows;
    out.speed[line].resize(rows);
    out.latSpeed[line].resize(rows);
    out.lateral[line].resize(rows);
    auto lerp = [&](const std::vector<double>& v, double d) {
        double u = d / ds;
        u -= std::floor(u / n) * n;
        const size_t i = static_cast<size_t>(u) % n;
        const double t = u - std::floor(u);
        return v[i] + (v[(i + 1) % n] - v[i]) * t;
    };
    for (int32_t r = 0; r < rows; ++r) {
        const double d = r * ROW_FEET;
        const double lat = lerp(s.lat, d), v = lerp(s.speed, d);
        // Lateral movement per step: the slope across the track times the distance covered,
        // which runs faster than the car on the inside of a turn.
        const double slope = (lerp(s.lat, d + ds) - lerp(s.lat, d - ds)) / (2 * ds);
        const double advance = v / std::max(0.2, 1 - curvatureAt(m, d) * lat);
        out.speed[line][r] = static_cast<int32_t>(std::lround(v * UNITS_PER_FOOT / 15));
        out.latSpeed[line][r] =
            static_cast<int32_t>(std::lround(slope * advance * UNITS_PER_FOOT / 15));
        out.lateral[line][r] = toUnits(lat);
    }
}

} // namespace

bool computeLines(const TrackModel& m, LineSet& out) {
    const TrackDef& d = *m.def;
    out.rows = (m.lengthUnits >> 16) + 2;
    const size_t n = sampleCount(m);
    const std::vector<double> noCap(n, 1e9);
    const double in = m.inside;

    const Sampled race = fastestIn(m, d.race, noCap);
    out.lapSeconds = race.lapSeconds;
    store(m, out, LINE_RACE, race);
    store(m, out, LINE_PASS1, fastestIn(m, d.pass1, noCap));
    store(m, out, LINE_PASS2, fastestIn(m, d.pass2, noCap));
    store(m, out, LINE_PACE, fastestIn(m, d.pace, noCap));

    // The bounds: the groove's two edges; everything a car may use, from off the outer
    // wall (or the kerb's far side) to the apron's far edge; and the racing surface's edge
    // across from line 7, which closes the spotter's band.
    const double g0 = grooveLateral(m, 0), g1 = grooveLateral(m, 1);
    const double panicOut =
        d.runoff > 0 ? m.edgeOut - in * (4 - CAR_HALF_WIDTH) : m.edgeOut + in * 4;
    const double panicIn = m.apronEdge - in * (CAR_HALF_WIDTH + 0.8);
    const double minPanic = std::min(panicIn, panicOut), maxPanic = std::max(panicIn, panicOut);
    store(m, out, LINE_MINRACE, constant(m, std::min(g0, g1), noCap));
    store(m, out, LINE_MAXRACE, constant(m, std::max(g0, g1), noCap));
    store(m, out, LINE_MINPANIC, constant(m, minPanic, noCap));
    store(m, out, LINE_MAXPANIC, constant(m, maxPanic, noCap));
    store(m, out, LINE_SPOT, constant(m, minPanic == panicOut ? m.edgeIn : m.edgeOut, noCap));

    std::vector<double> pitCap(noCap);
    store(m, out, LINE_PIT, pitLine(m, race, pitCap));
    return true;
}

bool writeLines(const LineSet& lines, const std::filesystem::path& folder) {
    for (int k = 0; k < LINE_COUNT; ++k) {
        std::string data;
        const int32_t n = lines.rows;
        data.append(reinterpret_cast<const char*>(&n), 4);
        for (int32_t i = 0; i < n; ++i) {
            const LineRow r = {lines.speed[k][i], lines.latSpeed[k][i], lines.lateral[k][i]};
            data.append(reinterpret_cast<const char*>(&r), sizeof r);
        }
        if (!datakit::writeFile(folder / g_lineFileNames[k], data.data(), data.size()))
            return false;
    }
    return true;
}

} // namespace dktrack
