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
    const int32_t blap = static_cast<int32_t>(std::lround(lines.lapSeconds * 1000));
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
    if (d.pit.present) {
        const double wall = m.pitWallIn + 1.5;
        const double stall = m.pitWallIn - 8;
        const double first = d.pit.wallStart + 15, last = d.pit.wallEnd - 15;
        add("PIT  ", join({feetToUnits(wall), feetToUnits(d.pit.entry), feetToUnits(d.pit.exit),
                           feetToUnits(first), feetToUnits(last), feetToUnits(stall),
                           feetToUnits(d.pit.merge), d.pit.stalls, feetToUnits(first) - 480000,
                           feetToUnits(d.pit.entry) - 1800000, feetToUnits(d.pit.exit) + 600000}));
    }
    add("PITSP", std::to_string(std::lround(d.pitSpeed)));
    add("PACEA", join({2, 1500000, -36000, 36000, 0, std::lround(d.paceSpeed)}));
    add("QUAL ", "1 2");
    double minx = 1e18, maxx = -1e18, miny = 1e18, maxy = -1e18;
    for (const Section& s : m.sections) {
        minx = std::min(minx, s.x), maxx = std::max(maxx, s.x);
        miny = std::min(miny, s.y), maxy = std::max(maxy, s.y);
    }
    add("BLIMP", join({feetToUnits((minx + maxx) / 2), feetToUnits((miny + maxy) / 2)}));
    add("GFLAG", "120000");
    add("CARS ", join({d.cars, d.cars}));
    add("BLAPT", std::to_string(blap));
    add("BLAP ", std::to_string(blap));
    add("TEMP ", "750 80");
    add("TEMP2", "620 100");
    add("WIND ", "45 90 60 50 0");
    add("WIND2", "200 120 90 60 0");
    add("RELS ", "100");
    add("TIRES", "32768 5000 76000000 32768 5000 76000000 0");
    add("TIRE2", "32768 5000 76000000 32768 5000 76000000 0");
    add("SCTNS", "3 5 8");
    std::vector<int> ends, ids;
    places(m, ends, ids);
    std::string e, i;
    for (size_t k = 0; k < ends.size(); ++k) {
        e.append(k ? " " : "").append(std::to_string(ends[k]));
        i.append(k ? " " : "").append(std::to_string(ids[k]));
    }
    if (!ends.empty()) {
        add("DDLNG", e);
        add("DIDNT", i);
    }
    add("VERSN", "1");
    add("MIRRL", "0 0 8000 -1226000000 150000 250000 93592");
    add("MIRRC", "0 0 8000 0 150000 275000 45888");
    add("MIRRR", "0 0 8000 1226000000 150000 250000 93592");
    add("TMIRL", "0 0 8000 -1226000000 150000 250000 93592");
    add("TMIRC", "0 0 8000 0 150000 275000 45888");
    add("TMIRR", "0 0 8000 1226000000 150000 250000 93592");
    add("COLOR", "214 236");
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

bool writeCameras(const TrackModel& m, const std::filesystem::path& camFile,
                  const std::filesystem::path& scrFile) {
    // TV cameras: one per stretch of roughly equal length outside the outer wall, high
    // enough to see over it; fixed cameras on the infield side looking across.
    const int tv = std::clamp(static_cast<int>(m.length / 900), 6, 14);
    std::vector<Camera> cams;
    for (int k = 0; k < tv; ++k) {
        Camera c;
        c.from = m.length * k / tv;
        c.to = m.length * (k + 1) / tv;
        c.at = (c.from + c.to) / 2;
        worldAt(m, c.at, m.wallOut + 60, c.x, c.y);
        c.z = elevationAt(m, c.at, m.wallOut) + 35;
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
    const int fixedCount = std::max(4, tv / 2);
    std::vector<Camera> fixed;
    for (int k = 0; k < fixedCount; ++k) {
        Camera c;
        c.from = m.length * k / fixedCount;
        c.to = m.length * (k + 1) / fixedCount;
        c.at = c.from + (c.to - c.from) * 0.6;
        worldAt(m, c.from + (c.to - c.from) * 0.3, m.apronIn - 20, c.x, c.y);
        c.z = elevationAt(m, c.at, 0) + 12;
        fixed.push_back(c);
    }
    putInts(cam, {static_cast<int32_t>(fixed.size())});
    for (const Camera& c : fixed) {
        double tx, ty;
        worldAt(m, c.at, 0, tx, ty);
        const double dx = tx - c.x, dy = ty - c.y, dz = elevationAt(m, c.at, 0) - c.z;
        const double h = std::atan2(dy, dx), p = std::atan2(dz, std::hypot(dx, dy));
        putInts(cam, {feetToUnits(c.from), feetToUnits(c.x), feetToUnits(c.y), feetToUnits(c.z),
                      binaryAngle(h), binaryAngle(p), 0, binaryAngle(50 * PI / 180), 0, 0, 0, 0});
    }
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
