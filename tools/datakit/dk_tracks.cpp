// The sample tracks: reading the parametric descriptions and building the centre-line model
// that the other track steps write out.
#include "tools/datakit/dk_tracks.h"

#include "tools/datakit/dk_sim.h"

#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

namespace dktrack {

namespace {

double smoothstep(double u) {
    u = std::clamp(u, 0.0, 1.0);
    return u * u * (3 - 2 * u);
}

bool fail(const std::string& name, int line, const std::string& what) {
    datakit::fail("%s:%d: %s", name.c_str(), line, what.c_str());
    return false;
}

} // namespace

int32_t toUnits(double feet) {
    return static_cast<int32_t>(std::llround(feet * UNITS_PER_FOOT));
}

bool parseDef(const std::string& text, TrackDef& d, const std::string& name) {
    int n = 0;
    for (const dksim::SourceLine& l : dksim::sourceLines(text)) {
        n = l.number;
        std::istringstream w(l.text);
        std::string key;
        if (!(w >> key)) continue;
        std::string rest;
        std::getline(w >> std::ws, rest);
        std::istringstream v(rest);
        if (key == "folder")
            d.folder = rest;
        else if (key == "title")
            d.title = rest;
        else if (key == "fullname")
            d.fullName = rest;
        else if (key == "city")
            d.city = rest;
        else if (key == "series")
            d.series = rest;
        else if (key == "type")
            v >> d.type;
        else if (key == "speedway")
            v >> d.speedway;
        else if (key == "width")
            v >> d.width;
        else if (key == "apron")
            v >> d.apron;
        else if (key == "pitlane")
            v >> d.pitLane;
        else if (key == "straightbank")
            v >> d.straightBank;
        else if (key == "topspeed")
            v >> d.topSpeed;
        else if (key == "grip")
            v >> d.grip;
        else if (key == "accel")
            v >> d.accel;
        else if (key == "brake")
            v >> d.brake;
        else if (key == "pitspeed")
            v >> d.pitSpeed;
        else if (key == "pacespeed")
            v >> d.paceSpeed;
        else if (key == "laps")
            v >> d.laps[0] >> d.laps[1];
        else if (key == "cars")
            v >> d.cars;
        else if (key == "straight" || key == "turn") {
            Segment s;
            s.turn = key == "turn";
            if (s.turn)
                v >> s.radius >> s.angle >> s.bank;
            else
                v >> s.length;
            std::string opt;
            while (v >> opt) {
                if (opt == "rise") {
                    v >> s.rise;
                } else if (opt == "place") {
                    int id;
                    while (v >> id) s.places.push_back(id);
                    v.clear();
                } else {
                    return fail(name, n, "unknown segment option " + opt);
                }
            }
            if ((s.turn && (s.radius <= 0 || s.angle == 0)) || (!s.turn && s.length <= 0))
                return fail(name, n, "bad segment");
            d.segments.push_back(s);
        } else if (key == "pits") {
            d.pit.present = true;
            v >> d.pit.entry >> d.pit.wallStart >> d.pit.wallEnd >> d.pit.exit >> d.pit.merge >>
                d.pit.stalls;
        } else if (key == "desc") {
            d.descLines.push_back(rest);
        } else if (key == "record") {
            d.records.push_back(rest);
        } else {
            return fail(name, n, "unknown key " + key);
        }
        if (!v && !v.eof()) return fail(name, n, "bad value for " + key);
    }
    if (d.folder.size() > 8 || !vxIsPlainName(d.folder.c_str()) || d.title.empty() ||
        d.segments.empty())
        return fail(name, n,
                    "folder (a plain name, 8 characters at most), title and segments "
                    "are needed");
    return true;
}

bool buildModel(const TrackDef& d, TrackModel& m) {
    m = TrackModel{};
    m.def = &d;
    const double half = d.width / 2;
    m.surfaceIn = -half;
    m.surfaceOut = half;
    m.apronIn = -half - d.apron;
    m.pitWallIn = m.apronIn - 3;
    m.laneIn = m.pitWallIn - d.pitLane;
    m.wallOut = half;
    m.lateral = {m.laneIn - 10, m.laneIn,    m.apronIn, m.surfaceIn,
                 -d.width / 6,  d.width / 6, half,      half + 10};

    // Each segment's turn direction.
    const size_t ns = d.segments.size();
    auto turnDir = [&](size_t i) { return d.segments[i].angle > 0 ? 1 : -1; };
    double s = 0, x = 0, y = 0, h = 0, rise = 0;
    for (size_t i = 0; i < ns; ++i) {
        const Segment& g = d.segments[i];
        const double segLen = g.turn ? g.radius * std::abs(g.angle) * PI / 180 : g.length;
        m.segStart.push_back(s);
        m.segLength.push_back(segLen);
        m.segRise.push_back(rise);
        // Split points (feet into the segment) and the pit bands between them: straights at
        // the ends of their banking ramps, the pit marks and every 700 feet; turns every 45
        // degrees.
        std::vector<std::pair<double, PitBand>> cuts;
        if (!g.turn) {
            const double ramp = std::min(300.0, 0.3 * segLen);
            std::vector<std::pair<double, PitBand>> marks = {{ramp, PitBand::None},
                                                             {segLen - ramp, PitBand::None}};
            if (i == 0 && d.pit.present) {
                const std::pair<double, PitBand> pits[] = {{d.pit.entry, PitBand::Open},
                                                           {d.pit.wallStart, PitBand::Wall},
                                                           {d.pit.wallEnd, PitBand::Open},
                                                           {d.pit.exit, PitBand::None}};
                for (auto& mk : pits) {
                    if (mk.first <= 0 || mk.first >= segLen) {
                        datakit::fail("%s: pit road must lie on the first straight",
                                      d.folder.c_str());
                        return false;
                    }
                    marks.push_back(mk);
                }
            }
            std::sort(marks.begin(), marks.end());
            // Each mark's band applies from the mark on; the ramp marks keep the band.
            PitBand cur = PitBand::None;
            double last = 0;
            auto addPiece = [&](double to) {
                const int pieces = std::max(1, static_cast<int>(std::ceil((to - last) / 700.0)));
                for (int p = 1; p <= pieces; ++p)
                    cuts.push_back({last + (to - last) * p / pieces, cur});
                last = to;
            };
            for (auto& mk : marks) {
                if (mk.first - last > 1) addPiece(mk.first);
                bool pitMark = mk.first == d.pit.entry || mk.first == d.pit.wallStart ||
                               mk.first == d.pit.wallEnd || mk.first == d.pit.exit;
                if (i == 0 && d.pit.present && pitMark) cur = mk.second;
            }
            addPiece(segLen);
        } else {
            const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(g.angle) / 45.0)));
            for (int p = 1; p <= pieces; ++p) cuts.push_back({segLen * p / pieces, PitBand::None});
        }
        const int dir = g.turn ? turnDir(i) : 0;
        double from = 0;
        for (auto& c : cuts) {
            Section sec;
            sec.arc = g.turn;
            sec.start = s + from;
            sec.length = c.first - from;
            sec.pit = c.second;
            sec.segment = static_cast<int>(i);
            sec.segStart = s;
            if (g.turn) {
                sec.dir = dir;
                sec.radius = g.radius;
                sec.turn = sec.length / segLen * g.angle * PI / 180;
            }
            m.sections.push_back(sec);
            from = c.first;
        }
        // Advance the centre line over the segment.
        if (g.turn) {
            const double a = g.angle * PI / 180;
            const double r = g.radius;
            const double cx = x - dir * r * std::sin(h), cy = y + dir * r * std::cos(h);
            h += a;
            x = cx + dir * r * std::sin(h);
            y = cy - dir * r * std::cos(h);
        } else {
            x += g.length * std::cos(h);
            y += g.length * std::sin(h);
        }
        s += segLen;
        rise += g.rise;
    }
    if (std::hypot(x, y) > 0.05 || std::abs(std::remainder(h, 2 * PI)) > 1e-6 ||
        std::abs(rise) > 1e-6) {
        datakit::fail("%s: the track does not close (%.3f, %.3f ft, %.4f rad, rise %.2f)",
                      d.folder.c_str(), x, y, h, rise);
        return false;
    }
    m.length = s;
    m.lengthUnits = toUnits(s);
    // Each section's start pose, from the sections before it.
    double px = 0, py = 0, ph = 0;
    for (Section& sec : m.sections) {
        sec.x = px;
        sec.y = py;
        sec.heading = ph;
        if (sec.arc) {
            const double cx = px - sec.dir * sec.radius * std::sin(ph);
            const double cy = py + sec.dir * sec.radius * std::cos(ph);
            ph += sec.turn;
            px = cx + sec.dir * sec.radius * std::sin(ph);
            py = cy - sec.dir * sec.radius * std::cos(ph);
        } else {
            px += sec.length * std::cos(ph);
            py += sec.length * std::sin(ph);
        }
    }
    if (m.sections.size() > 200) {
        datakit::fail("%s: too many sections", d.folder.c_str());
        return false;
    }
    for (const Section& sec : m.sections)
        if (sec.arc && sec.radius + (sec.dir > 0 ? -m.lateral.back() : m.lateral.front()) <= 1) {
            datakit::fail("%s: a turn is too tight for the cross-section lines", d.folder.c_str());
            return false;
        }
    return true;
}

static int sectionAt(const TrackModel& m, double feet) {
    feet = std::fmod(feet, m.length);
    if (feet < 0) feet += m.length;
    int i = 0;
    while (i + 1 < static_cast<int>(m.sections.size()) && feet >= m.sections[i + 1].start) ++i;
    return i;
}

static double wrapFeet(const TrackModel& m, double feet) {
    feet = std::fmod(feet, m.length);
    return feet < 0 ? feet + m.length : feet;
}

Point pointAt(const TrackModel& m, double feet) {
    feet = wrapFeet(m, feet);
    const int i = sectionAt(m, feet);
    const Section& s = m.sections[i];
    const double rel = feet - s.start;
    if (!s.arc)
        return {s.x + rel * std::cos(s.heading), s.y + rel * std::sin(s.heading), s.heading, i};
    const double cx = s.x - s.dir * s.radius * std::sin(s.heading);
    const double cy = s.y + s.dir * s.radius * std::cos(s.heading);
    const double h = s.heading + s.turn * rel / s.length;
    return {cx + s.dir * s.radius * std::sin(h), cy - s.dir * s.radius * std::cos(h), h, i};
}

void worldAt(const TrackModel& m, double feet, double lateral, double& x, double& y) {
    Point p = pointAt(m, feet);
    x = p.x - lateral * std::sin(p.heading);
    y = p.y + lateral * std::cos(p.heading);
}

double curvatureAt(const TrackModel& m, double feet) {
    const Section& s = m.sections[sectionAt(m, wrapFeet(m, feet))];
    return s.arc ? s.dir / s.radius : 0.0;
}

namespace {

// The turn before or after segment i (its index), or -1 when the track has none.
int adjacentTurn(const TrackModel& m, int i, int step) {
    const int n = static_cast<int>(m.def->segments.size());
    for (int k = 1; k <= n; ++k) {
        const int j = ((i + step * k) % n + n) % n;
        if (m.def->segments[j].turn) return j;
    }
    return -1;
}

struct Banking {
    double degrees;
    double dir; // +1 the banking of a left turn, -1 of a right turn, between on transitions
};

// Turns are banked fully; a straight ramps from the turn before it to its own banking and
// up again to the turn after it over its ends.
Banking bankingAt(const TrackModel& m, int seg, double u) {
    const TrackDef& d = *m.def;
    const Segment& g = d.segments[seg];
    if (g.turn) return {g.bank, g.angle > 0 ? 1.0 : -1.0};
    const int pt = adjacentTurn(m, seg, -1), nt = adjacentTurn(m, seg, +1);
    const double pb = pt >= 0 ? d.segments[pt].bank : d.straightBank;
    const double nb = nt >= 0 ? d.segments[nt].bank : d.straightBank;
    const double pd = pt >= 0 && d.segments[pt].angle > 0 ? 1 : -1;
    const double nd = nt >= 0 && d.segments[nt].angle > 0 ? 1 : -1;
    const double len = m.segLength[seg];
    const double ramp = std::min(300.0, 0.3 * len);
    double b = d.straightBank;
    if (u < ramp)
        b = pb + (d.straightBank - pb) * smoothstep(u / ramp);
    else if (u > len - ramp)
        b = d.straightBank + (nb - d.straightBank) * smoothstep((u - (len - ramp)) / ramp);
    return {b, pd + (nd - pd) * smoothstep(u / len)};
}

} // namespace

double bankAt(const TrackModel& m, double feet) {
    feet = wrapFeet(m, feet);
    const Section& s = m.sections[sectionAt(m, feet)];
    return bankingAt(m, s.segment, feet - s.segStart).degrees;
}

double elevationAt(const TrackModel& m, double feet, double lateral) {
    feet = wrapFeet(m, feet);
    const Section& s = m.sections[sectionAt(m, feet)];
    const double u = feet - s.segStart;
    const Banking b = bankingAt(m, s.segment, u);
    const double half = m.def->width / 2;
    const double w = half - b.dir * std::clamp(lateral, -half, half);
    const double rise = m.segRise[s.segment] +
                        m.def->segments[s.segment].rise * smoothstep(u / m.segLength[s.segment]);
    return rise + std::tan(b.degrees * PI / 180) * w;
}

const std::vector<TrackDef>& trackDefs(const datakit::Context& ctx) {
    static std::vector<TrackDef> defs;
    static bool loaded = false;
    if (loaded) return defs;
    loaded = true;
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(ctx.dataDir / "tracks", ec))
        if (e.path().extension() == ".def") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (auto& f : files) {
        std::string text;
        TrackDef d;
        if (!datakit::readText(f, text) || !parseDef(text, d, f.filename().string())) {
            defs.clear();
            return defs;
        }
        defs.push_back(d);
    }
    return defs;
}

bool selectGameTrack(const TrackDef& d) {
    const int i = trackFindByName(d.folder.c_str());
    if (i < 0) {
        datakit::fail("track %s is not in the game's track list", d.folder.c_str());
        return false;
    }
    trackSetCurrent(i);
    return true;
}

namespace {

bool buildTracks(const datakit::Context& ctx) {
    const std::vector<TrackDef>& defs = trackDefs(ctx);
    if (defs.empty()) {
        datakit::fail("no track descriptions in %s", (ctx.dataDir / "tracks").c_str());
        return false;
    }
    for (const TrackDef& d : defs) {
        TrackModel m;
        LineSet lines;
        const std::filesystem::path dir = ctx.homeDir / "TRACKS" / d.folder;
        if (!buildModel(d, m) || !computeLines(m, lines)) return false;
        const std::string dat = "Veldro track data\r\n" + d.folder + "\r\n";
        if (!writeTrk(m, dir / (d.folder + ".trk")) || !writeLines(lines, dir) ||
            !writeDescription(m, lines, dir / (d.folder + ".txt")) ||
            !writeCameras(m, dir / (d.folder + ".cam"), dir / (d.folder + ".scr")) ||
            !datakit::writeText(dir / (d.folder + ".DAT"), dat))
            return false;
        if (ctx.verbose)
            std::printf("datakit: track %s %.3f miles, %zu sections, lap %.2f s\n",
                        d.folder.c_str(), m.length / 5280, m.sections.size(), lines.lapSeconds);
    }
    return true;
}

} // namespace

} // namespace dktrack

DATAKIT_STEP(20, "tracks", dktrack::buildTracks);
