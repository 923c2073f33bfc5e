// The track description "%s.txt", the camera list "%s.cam" and the camera scripts "%s.scr"
// of a sample track.
#include "tools/datakit/dk_tracks.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

namespace dktrack {

namespace {

std::string keyOf(const std::string& line) {
    std::string k = line.substr(0, std::min<size_t>(5, line.size()));
    while (k.size() < 5) k += ' ';
    return k;
}

std::string join(std::initializer_list<long long> values) {
    std::ostringstream o;
    bool first = true;
    for (long long v : values) {
        if (!first) o << ' ';
        o << v;
        first = false;
    }
    return o.str();
}

int32_t feetToUnits(double feet) {
    return toUnits(feet);
}

// The places the spotter names: each segment, by the place number its description gives.
void places(const TrackModel& m, std::vector<int>& ends, std::vector<int>& ids) {
    double s = 0;
    for (const Segment& g : m.def->segments) {
        const double len = g.turn ? g.radius * std::abs(g.angle) * PI / 180 : g.length;
        const size_t n = g.places.size();
        for (size_t k = 0; k < n; ++k) {
            // Distances are kept in units of 100000, rounded up so the last reaches the line.
            const double end = s + len * (k + 1) / n;
            ends.push_back(static_cast<int>(std::ceil(end * UNITS_PER_FOOT / 100000.0)));
            ids.push_back(g.places[k]);
        }
        s += len;
    }
}

int32_t binaryAngle(double radians) {
    double t = radians / (2 * PI);
    t -= std::floor(t);
    return static_cast<int32_t>(
        static_cast<uint32_t>(static_cast<uint64_t>(std::llround(t * 4294967296.0))));
}

void putInts(std::string& out, std::initializer_list<int32_t> v) {
    for (int32_t x : v) out.append(reinterpret_cast<const char*>(&x), 4);
}

struct Camera {
    double at;       // feet, the point the camera looks at most squarely
    double from, to; // its stretch
    double x, y, z;  // feet
};

} // namespace

bool writeDescription(const TrackModel& m, const LineSet& lines,
                      const std::filesystem::path& file) {
    const TrackDef& d = *m.def;
    const int32_t lineLap = static_cast<int32_t>(std::lround(lines.lapSeconds * 1000));
    const int32_t blap =
        d.qualLap > 0 ? static_cast<int32_t>(std::lround(d.qualLap * 1000)) : lineLap;
    std::vector<std::pair<std::string, std::string>> kv;
    auto add = [&](const std::string& key, const std::string& values) {
        kv.push_back({key, values});
    };
    add("FVERS", "2");
    add("TNAME", d.title);
    add("SNAME", d.series.empty() ? "Veldro" : d.series);
    add("FNAME", d.fullName.empty() ? d.title : d.fullName);
    add("CITYN", d.city);
    add("LENGT", std::to_string(std::lround(m.length / 5.280)));
    add("LAPS ", join({d.laps[0], d.laps[1]}));
    add("TTYPE", std::to_string(d.type));
    add("SPDWY", join({d.speedway ? 1 : 0, 40, 60}));
    add("SPDWT", "0 0 0");
    // PIT and PIT2: wall lateral, entry, exit, first and last stall, stall lateral, merge
    // end, stall count, stall approach, and the stretch where the pit lane meets the track.
    for (size_t r = 0; r < m.pits.size(); ++r) {
        const PitRoad& p = m.pits[r];
        add(r ? "PIT2 " : "PIT  ",
            join({feetToUnits(p.wallLateral), feetToUnits(p.entry), feetToUnits(p.exit),
                  feetToUnits(p.firstStall), feetToUnits(p.lastStall), feetToUnits(p.stallLateral),
                  feetToUnits(p.merge), p.stalls, feetToUnits(p.firstStall) - 480000,
                  feetToUnits(p.entry), feetToUnits(p.exit)}));
    }
    add("PITSP", std::to_string(std::lround(d.pitSpeed)));
    // Two abreast: the pole (and the lead-lap line under caution) on the inside.
    add("PACEA", join({2, feetToUnits(d.gridFront), m.inside * 36000, -m.inside * 36000, 0,
                       std::lround(d.paceSpeed)}));
    add("QUAL ", "1 2");
    double minx = 1e18, maxx = -1e18, miny = 1e18, maxy = -1e18;
    for (const Section& s : m.sections) {
        minx = std::min(minx, s.x), maxx = std::max(maxx, s.x);
        miny = std::min(miny, s.y), maxy = std::max(maxy, s.y);
    }
    add("BLIMP", join({feetToUnits((minx + maxx) / 2), feetToUnits((miny + maxy) / 2)}));
    add("GFLAG", "120000");
    // CARS counts the slots of a field: the cars and the pace car.
    add("CARS ", join({d.cars + 1, d.cars + 1}));
    add("BLAPT", std::to_string(lineLap));
    add("BLAP ", std::to_string(blap));
    add("TEMP ", "750 80");
    add("TEMP2", "620 100");
    add("WIND ", "45 90 60 50 0");
    add("WIND2", "200 120 90 60 0");
    add("RELS ", "100");
    // Both sides' tyres alike: grip, heat factor, wear capacity.
    const long mu = std::clamp(std::lround(d.tyres * 32768), 1L, 65535L);
    const std::string tyres = join({mu, 5000, 76000000, mu, 5000, 76000000, 0});
    add("TIRES", tyres);
    add("TIRE2", tyres);
    add("SCTNS", "3 5 8");
    std::vector<int> ends, ids;
    places(m, ends, ids);
    std::ostringstream e, i;
    for (size_t k = 0; k < ends.size(); ++k) {
        e << (k ? " " : "") << ends[k];
        i << (k ? " " : "") << ids[k];
    }
    if (!ends.empty()) {
        add("DDLNG", e.str());
        add("DIDNT", i.str());
    }
    add("VERSN", "1");
    // The side mirrors look back along the car's sides, 15 degrees out from straight back.
    add("MIRRL", "0 0 8000 -178956971 150000 250000 93592");
    add("MIRRC", "0 0 8000 0 150000 275000 45888");
    add("MIRRR", "0 0 8000 178956971 150000 250000 93592");
    add("TMIRL", "0 0 8000 -178956971 150000 250000 93592");
    add("TMIRC", "0 0 8000 0 150000 275000 45888");
    add("TMIRR", "0 0 8000 178956971 150000 250000 93592");
    // The mirrors' background: asphalt below, the sky near the horizon above.
    add("COLOR", "247 236");
    add("ASTRN", "125");
    add("APOWR", "125");
    add("PTICK", "30 30");
    add("PCARL", "0 0");
    add("PBRKS", "35 50");
    add("AIDMG", "5 50");
    add("SUN  ", "35 40");
    add("PACCEL", "0 0");
    add("PEEK ", "1");

    // The description's own lines take the place of the computed ones of the same keyword.
    std::map<std::string, std::string> own;
    for (const std::string& l : d.descLines) own[keyOf(l)] = l;
    std::string text;
    for (auto& [key, values] : kv) {
        // Keywords shorter than five letters keep their blanks: lines match on five.
        auto it = own.find(keyOf(key));
        const std::string k = key.size() >= 5 ? key : keyOf(key);
        text += (it != own.end() ? it->second : k + " " + values) + "\r\n";
        if (it != own.end()) own.erase(it);
    }
    for (const std::string& l : d.descLines)
        if (own.count(keyOf(l))) text += l + "\r\n";
    return datakit::writeText(file, text);
}

namespace {

// A point of a camera's stretch where a car may be: on the track, a car's height up.
struct Target {
    double x, y, z;
};

std::vector<Target> stretchTargets(const TrackModel& m, double from, double to) {
    std::vector<Target> t;
    const double len = forwardFeet(m, from, to);
    const int n = std::max(2, static_cast<int>(len / 10));
    for (int k = 0; k <= n; ++k) {
        const double d = from + len * k / n;
        for (double h : {0.0, 0.5, 1.0}) {
            const double lat = grooveLateral(m, h);
            Target p;
            worldAt(m, d, lat, p.x, p.y);
            p.z = elevationAt(m, d, lat) + 2;
            t.push_back(p);
        }
    }
    return t;
}

// How a fixed camera at (x, y, z) sees a stretch: the aim that centres it and the field of
// view (horizontal, 4:3) that holds all of it; false when part of it lies behind.
struct View {
    double heading, pitch, fov, worst;
};

bool viewOf(const std::vector<Target>& pts, double x, double y, double z, View& v) {
    double mx = 0, my = 0;
    for (const Target& p : pts) {
        const double d = std::hypot(p.x - x, p.y - y);
        mx += (p.x - x) / d, my += (p.y - y) / d;
    }
    const double mid = std::atan2(my, mx);
    double h0 = 1e9, h1 = -1e9, p0 = 1e9, p1 = -1e9, far = 0;
    for (const Target& p : pts) {
        const double d = std::hypot(p.x - x, p.y - y);
        const double h = std::remainder(std::atan2(p.y - y, p.x - x) - mid, 2 * PI);
        if (std::abs(h) > PI * 0.45) return false;
        const double e = std::atan2(p.z - z, d);
        h0 = std::min(h0, h), h1 = std::max(h1, h);
        p0 = std::min(p0, e), p1 = std::max(p1, e);
        far = std::max(far, std::hypot(d, p.z - z));
    }
    const double margin = 4 * PI / 180;
    // At least the narrowest view the TV cameras' trackside view takes (20 degrees).
    const double half =
        std::max({(h1 - h0) / 2 + margin, std::atan(std::tan((p1 - p0) / 2 + margin) * 4 / 3),
                  10 * PI / 180});
    v.heading = mid + (h0 + h1) / 2;
    v.pitch = (p0 + p1) / 2;
    v.fov = 2 * half;
    // The view's half width at the farthest car: the smaller, the larger the car looks.
    v.worst = far * std::tan(half);
    return true;
}

// The centre line every 20 feet.
struct Centre {
    double d, x, y;
};

std::vector<Centre> centreLine(const TrackModel& m) {
    std::vector<Centre> c;
    for (double d = 0; d < m.length; d += 20) {
        Centre p{d, 0, 0};
        worldAt(m, d, 0, p.x, p.y);
        c.push_back(p);
    }
    return c;
}

// True when a camera spot stays clear of the other parts of the track (those more than
// 400 feet along from where the camera stands).
bool clearOfTrack(const TrackModel& m, const std::vector<Centre>& line, double at, double x,
                  double y) {
    const double reach = std::max(std::abs(m.laneEdge), std::abs(m.outerWall)) + 30;
    for (const Centre& c : line)
        if (std::abs(std::remainder(c.d - at, m.length)) >= 400 &&
            (c.x - x) * (c.x - x) + (c.y - y) * (c.y - y) < reach * reach)
            return false;
    return true;
}

struct FixedCam {
    double from, to, at;
    double x, y, z;
    View view;
};

// The best spot for a fixed camera over a stretch: beside the track near the stretch's end
// or past it, looking back at the cars as they come, with the narrowest view that holds
// the whole stretch.
// Outside the outer wall the cameras stand between the wall and the grandstands (which are
// set back 28 feet behind it, rising away from the track): one further out would stand in
// a stand and see its inside.
constexpr double STAND_CLEAR = 14;

bool placeFixed(const TrackModel& m, const std::vector<Centre>& line, FixedCam& c) {
    const std::vector<Target> pts = stretchTargets(m, c.from, c.to);
    const double len = forwardFeet(m, c.from, c.to);
    const double out = -m.inside;
    bool found = false;
    for (double back = -0.3 * len; back <= 400; back += 25) {
        const double at = c.to + back;
        const double laterals[] = {m.outerWall + out * STAND_CLEAR, m.laneEdge - out * 30,
                                   m.laneEdge - out * 80};
        for (double lat : laterals) {
            double x, y;
            worldAt(m, at, lat, x, y);
            if (!clearOfTrack(m, line, at, x, y)) continue;
            for (double up : {15.0, 30.0, 50.0}) {
                const double z = elevationAt(m, at, lat) + up;
                View v;
                if (!viewOf(pts, x, y, z, v) || v.fov > 80 * PI / 180) continue;
                if (!found || v.worst < c.view.worst) {
                    c.at = wrapFeet(m, at), c.x = x, c.y = y, c.z = z, c.view = v;
                    found = true;
                }
            }
        }
    }
    return found;
}

// The fixed cameras' stretches: each straight in pieces of up to 700 feet, each turn in
// pieces of up to 60 degrees; a stretch no spot can hold in view is halved.
std::vector<FixedCam> fixedCameras(const TrackModel& m, const std::vector<Centre>& line) {
    std::vector<FixedCam> cams;
    for (size_t i = 0; i < m.def->segments.size(); ++i) {
        const Segment& g = m.def->segments[i];
        const int pieces = g.turn ? static_cast<int>(std::ceil(std::abs(g.angle) / 60 - 1e-9))
                                  : static_cast<int>(std::ceil(m.segLength[i] / 700 - 1e-9));
        std::vector<std::pair<double, double>> todo;
        for (int k = 0; k < pieces; ++k)
            todo.push_back({m.segStart[i] + m.segLength[i] * k / pieces,
                            m.segStart[i] + m.segLength[i] * (k + 1) / pieces});
        while (!todo.empty()) {
            auto [from, to] = todo.front();
            todo.erase(todo.begin());
            FixedCam c{};
            c.from = from, c.to = to;
            if (placeFixed(m, line, c)) {
                cams.push_back(c);
            } else if (to - from > 50) {
                todo.insert(todo.begin(), {{from, (from + to) / 2}, {(from + to) / 2, to}});
            } else {
                datakit::fail("%s: no fixed camera holds %.0f..%.0f ft in view",
                              m.def->folder.c_str(), from, to);
                return {};
            }
        }
    }
    return cams;
}

} // namespace

bool writeCameras(const TrackModel& m, const std::filesystem::path& camFile,
                  const std::filesystem::path& scrFile) {
    // TV cameras: one per stretch of roughly equal length, outside the outer wall (or, where
    // another part of the track lies there, in the infield) and high enough to see over it;
    // they turn to follow the car and zoom in as it comes abeam.
    const int tv = std::clamp(static_cast<int>(m.length / 900), 6, 14);
    const double out = -m.inside;
    const std::vector<Centre> line = centreLine(m);
    std::vector<Camera> cams;
    for (int k = 0; k < tv; ++k) {
        Camera c;
        c.from = m.length * k / tv;
        c.to = m.length * (k + 1) / tv;
        c.at = (c.from + c.to) / 2;
        for (double lat : {m.outerWall + out * STAND_CLEAR, m.laneEdge - out * 40}) {
            worldAt(m, c.at, lat, c.x, c.y);
            c.z = elevationAt(m, c.at, lat) + 35;
            if (clearOfTrack(m, line, c.at, c.x, c.y)) break;
        }
        cams.push_back(c);
    }
    std::string cam;
    putInts(cam, {static_cast<int32_t>(cams.size())});
    for (const Camera& c : cams)
        putInts(cam, {feetToUnits(c.at), feetToUnits(c.x), feetToUnits(c.y), feetToUnits(c.z),
                      feetToUnits(c.from), 600000, 180000, feetToUnits(c.to), 600000});
    // The track cameras repeat the TV cameras' places; nothing draws from them.
    putInts(cam, {static_cast<int32_t>(cams.size())});
    for (const Camera& c : cams)
        putInts(cam, {feetToUnits(c.at), feetToUnits(c.x), feetToUnits(c.y), feetToUnits(c.z),
                      feetToUnits(c.from), 600000, 180000, feetToUnits(c.to), 600000});
    // Fixed cameras: each stands where it sees its whole stretch, its distance the point of
    // the track it stands by.
    const std::vector<FixedCam> fixed = fixedCameras(m, line);
    if (fixed.empty()) return false;
    putInts(cam, {static_cast<int32_t>(fixed.size())});
    for (const FixedCam& c : fixed)
        putInts(cam, {feetToUnits(c.at), feetToUnits(c.x), feetToUnits(c.y), feetToUnits(c.z),
                      binaryAngle(c.view.heading), binaryAngle(c.view.pitch), 0,
                      binaryAngle(c.view.fov), 0, 0, 0, 0});
    // Script 0 follows the TV cameras round the lap; script 1 the fixed cameras.
    std::string scr;
    putInts(scr, {2, static_cast<int32_t>(cams.size()), static_cast<int32_t>(fixed.size())});
    for (size_t k = 0; k < cams.size(); ++k)
        putInts(scr, {6, static_cast<int32_t>(k), feetToUnits(cams[k].from),
                      feetToUnits(cams[k].to) - 1});
    for (size_t k = 0; k < fixed.size(); ++k)
        putInts(scr, {7, static_cast<int32_t>(k), feetToUnits(fixed[k].from),
                      feetToUnits(fixed[k].to) - 1});
    return datakit::writeFile(camFile, cam.data(), cam.size()) &&
           datakit::writeFile(scrFile, scr.data(), scr.size());
}

} // namespace dktrack
