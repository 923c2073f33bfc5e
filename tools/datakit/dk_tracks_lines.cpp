// The ten racing lines of a sample track, computed from its geometry: a lateral path per
// line and the speed a car can carry along it (cornering grip on the banking, the engine's
// pull and the brakes).
#include "tools/datakit/dk_tracks.h"

#include "sim/data/data.h"

#include <algorithm>
#include <cmath>

namespace dktrack {

namespace {

constexpr double G = 32.174; // feet per second squared
constexpr double ROW_FEET = 65536.0 / UNITS_PER_FOOT;
constexpr double MPH = 5280.0 / 3600.0; // feet per second in one mile per hour

double smoothstep(double u) {
    u = std::clamp(u, 0.0, 1.0);
    return u * u * (3 - 2 * u);
}

struct Key {
    double at;  // feet
    double lat; // feet
};

// A lateral path through keyframes (sorted, wrapping over the line), eased between them.
double keyedLateral(const std::vector<Key>& keys, double at, double length) {
    if (keys.empty()) return 0;
    if (keys.size() == 1) return keys[0].lat;
    size_t i = 0;
    while (i < keys.size() && keys[i].at <= at) ++i;
    const Key& b = keys[i % keys.size()];
    const Key& a = keys[(i + keys.size() - 1) % keys.size()];
    double span = b.at - a.at, rel = at - a.at;
    if (span <= 0) span += length;
    if (rel < 0) rel += length;
    return a.lat + (b.lat - a.lat) * smoothstep(rel / span);
}

// Speed (feet per second) along a path of laterals, one per row: the cornering limit of
// each point, then the engine's pull forward and the brakes backward, over the wrap.
std::vector<double> solveSpeed(const TrackModel& m, const std::vector<double>& lat,
                               const std::vector<double>& cap, double* lapSeconds) {
    const TrackDef& d = *m.def;
    const size_t n = lat.size();
    std::vector<double> x(n), y(n), ds(n), v(n);
    for (size_t i = 0; i < n; ++i) worldAt(m, i * ROW_FEET, lat[i], x[i], y[i]);
    const double top = d.topSpeed * MPH;
    for (size_t i = 0; i < n; ++i) {
        const size_t a = (i + n - 1) % n, b = (i + 1) % n;
        const double ax = x[i] - x[a], ay = y[i] - y[a], bx = x[b] - x[i], by = y[b] - y[i];
        const double la = std::hypot(ax, ay), lb = std::hypot(bx, by),
                     lc = std::hypot(x[b] - x[a], y[b] - y[a]);
        const double cross = std::abs(ax * by - ay * bx);
        const double kappa = la > 0 && lb > 0 && lc > 0 ? 2 * cross / (la * lb * lc) : 0;
        ds[i] = std::max(lb, 1e-3);
        const double t = std::tan(bankAt(m, i * ROW_FEET) * PI / 180);
        const double mu = d.grip;
        double vmax = top;
        if (kappa > 1e-7 && 1 - mu * t > 0.05)
            vmax = std::sqrt(G / kappa * (mu + t) / (1 - mu * t));
        v[i] = std::min({vmax, top, cap[i]});
    }
    // The rows past the line repeat the first ones; solve over the lap and copy them.
    const size_t lapRows = static_cast<size_t>(std::ceil(m.length / ROW_FEET));
    const size_t L = std::min(n, std::max<size_t>(lapRows, 2));
    std::vector<double> w(v.begin(), v.begin() + L);
    for (int pass = 0; pass < 3; ++pass) {
        for (size_t k = 0; k < L; ++k) {
            const size_t i = k, j = (k + 1) % L;
            const double a = d.accel * G * std::max(0.0, 1 - (w[i] * w[i]) / (top * top));
            w[j] = std::min(w[j], std::sqrt(w[i] * w[i] + 2 * a * ds[i]));
        }
        for (size_t k = L; k-- > 0;) {
            const size_t i = k, j = (k + 1) % L;
            w[i] = std::min(w[i], std::sqrt(w[j] * w[j] + 2 * d.brake * G * ds[i]));
        }
    }
    double lap = 0;
    for (size_t i = 0; i < L; ++i) lap += ds[i] / std::max(w[i], 1.0);
    // The last row interval runs past the line; its share is what remains of the lap.
    lap -= ds[L - 1] / std::max(w[L - 1], 1.0) * (1 - (m.length - (L - 1) * ROW_FEET) / ROW_FEET);
    if (lapSeconds) *lapSeconds = lap;
    for (size_t i = 0; i < n; ++i) v[i] = w[i % L];
    return v;
}

void store(LineSet& out, int line, const std::vector<double>& lat,
           const std::vector<double>& speed) {
    const size_t n = lat.size();
    out.speed[line].resize(n);
    out.latSpeed[line].resize(n);
    out.lateral[line].resize(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t a = (i + n - 1) % n, b = (i + 1) % n;
        const double dlat = (lat[b] - lat[a]) / (2 * ROW_FEET); // feet per foot
        out.speed[line][i] = static_cast<int32_t>(std::lround(speed[i] * 400));
        out.latSpeed[line][i] =
            static_cast<int32_t>(std::lround(dlat * speed[i] * UNITS_PER_FOOT / 15));
        out.lateral[line][i] = toUnits(lat[i]);
    }
}

double wrapSigned(double v, double length) {
    v = std::fmod(v, length);
    if (v > length / 2) v -= length;
    if (v < -length / 2) v += length;
    return v;
}

} // namespace

bool computeLines(const TrackModel& m, LineSet& out) {
    const TrackDef& d = *m.def;
    const int32_t rows = (m.lengthUnits >> 16) + 2;
    out.rows = rows;
    const double L = m.length;
    auto at = [&](int i) { return std::fmod(i * ROW_FEET, L); };

    // The race line: wide into each turn, the apex at its middle, wide out.
    std::vector<Key> keys;
    const auto& segs = d.segments;
    double s = 0;
    std::vector<double> segStart;
    for (const Segment& g : segs) {
        segStart.push_back(s);
        s += g.turn ? g.radius * std::abs(g.angle) * PI / 180 : g.length;
    }
    const double outsideMargin = 5, insideMargin = 4;
    for (size_t i = 0; i < segs.size(); ++i) {
        if (!segs[i].turn) continue;
        const int dir = segs[i].angle > 0 ? 1 : -1;
        const double a = segStart[i];
        const double len = segs[i].radius * std::abs(segs[i].angle) * PI / 180;
        const double before = segs[(i + segs.size() - 1) % segs.size()].turn
                                  ? 0
                                  : segs[(i + segs.size() - 1) % segs.size()].length;
        const double after =
            segs[(i + 1) % segs.size()].turn ? 0 : segs[(i + 1) % segs.size()].length;
        const double outside = -dir * (d.width / 2 - outsideMargin);
        const double inside = dir * (d.width / 2 - insideMargin);
        keys.push_back({std::fmod(a - std::min(0.3 * before, 250.0) + L, L), outside});
        keys.push_back({a + len / 2, inside});
        keys.push_back({std::fmod(a + len + std::min(0.3 * after, 250.0), L), outside});
    }
    std::sort(keys.begin(), keys.end(), [](const Key& x, const Key& y) { return x.at < y.at; });

    std::vector<double> race(rows), noCap(rows, 1e9);
    for (int i = 0; i < rows; ++i) race[i] = keyedLateral(keys, at(i), L);
    const std::vector<double> raceSpeed = solveSpeed(m, race, noCap, &out.lapSeconds);
    store(out, LINE_RACE, race, raceSpeed);

    const double in = m.surfaceIn, outEdge = m.surfaceOut;
    auto clampLat = [&](double v, double lo, double hi) { return std::clamp(v, lo, hi); };
    std::vector<double> pass1(rows), pass2(rows), minRace(rows), maxRace(rows);
    for (int i = 0; i < rows; ++i) {
        pass1[i] = clampLat(race[i] - 12, in + 4, outEdge - 4);
        pass2[i] = clampLat(race[i] + 12, in + 4, outEdge - 4);
        minRace[i] = clampLat(race[i] - 20, in + 2, outEdge - 8);
        maxRace[i] = clampLat(race[i] + 20, in + 8, outEdge - 3);
    }
    store(out, LINE_PASS1, pass1, solveSpeed(m, pass1, noCap, nullptr));
    store(out, LINE_PASS2, pass2, solveSpeed(m, pass2, noCap, nullptr));
    store(out, LINE_MINRACE, minRace, raceSpeed);
    store(out, LINE_MAXRACE, maxRace, raceSpeed);

    // The pace line: the middle of the groove, a little below the race line's speed.
    std::vector<double> pace(rows);
    for (int i = 0; i < rows; ++i) pace[i] = in + d.width * 0.35;
    std::vector<double> paceSpeed = solveSpeed(m, pace, noCap, nullptr);
    for (double& v : paceSpeed) v *= 0.9;
    store(out, LINE_PACE, pace, paceSpeed);

    // The bounds of the usable track and of the spotter's band.
    std::vector<double> minPanic(rows, m.apronIn + 3), maxPanic(rows, outEdge - 3),
        spot(rows, outEdge - 3);
    store(out, LINE_MINPANIC, minPanic, raceSpeed);
    store(out, LINE_MAXPANIC, maxPanic, raceSpeed);
    store(out, LINE_SPOT, spot, raceSpeed);

    // The pit line: the race line, down onto the apron before the entry, into the pit
    // lane where it opens, along it at the pit speed limit, and back the same way by the
    // merge.
    std::vector<double> pit(race), pitCap(rows, 1e9);
    if (d.pit.present) {
        const PitDef& p = d.pit;
        const double lane = m.laneIn + d.pitLane * 0.4;
        const double apron = m.apronIn + 3;
        const double limit = d.pitSpeed * MPH;
        for (int i = 0; i < rows; ++i) {
            const double at_ = at(i);
            const double fromEntry = wrapSigned(at_ - p.entry, L);
            auto ease = [](double a, double b, double u) { return a + (b - a) * smoothstep(u); };
            if (fromEntry >= -500 && fromEntry < 0)
                pit[i] = ease(race[i], apron, (fromEntry + 500) / 500);
            else if (fromEntry >= 0 && at_ < p.wallStart)
                pit[i] = ease(apron, lane, (at_ - p.entry) / (p.wallStart - p.entry));
            else if (at_ >= p.wallStart && at_ <= p.wallEnd)
                pit[i] = lane;
            else if (at_ > p.wallEnd && at_ <= p.exit)
                pit[i] = ease(lane, apron, (at_ - p.wallEnd) / (p.exit - p.wallEnd));
            else if (at_ > p.exit && at_ <= p.merge)
                pit[i] = ease(apron, race[i], (at_ - p.exit) / (p.merge - p.exit));
            if (fromEntry >= 0 && at_ <= p.exit) pitCap[i] = limit;
        }
    }
    store(out, LINE_PIT, pit, solveSpeed(m, pit, pitCap, nullptr));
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
