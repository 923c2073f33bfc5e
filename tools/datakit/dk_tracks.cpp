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

// Clamping first lets callers pass a ratio outside 0 to 1. The slope is zero at both ends, so
// eased pieces meet flat ones without a kink; u = 0.25 gives 0.0625 * 2.5 = 0.156.
double smoothstep(double u) {
    u = std::clamp(u, 0.0, 1.0);
    return u * u * (3 - 2 * u);
}

// The constant false lets parseDef report an error and give up in one return statement.
bool fail(const std::string& name, int line, const std::string& what) {
    datakit::fail("%s:%d: %s", name.c_str(), line, what.c_str());
    return false;
}

} // namespace

// Rounds to the nearest unit, halves away from zero. At 6000 units a foot an int32_t holds about
// 357,900 feet, so longer distances do not fit.
int32_t toUnits(double feet) {
    return static_cast<int32_t>(std::llround(feet * UNITS_PER_FOOT));
}

// Fills d key by key and stops at the first bad line, leaving d partly filled. Fields whose key is
// absent keep TrackDef's defaults. A repeated number or text key overwrites the earlier value,
// while segments, pits, desc and record lines accumulate in file order.
bool parseDef(const std::string& text, TrackDef& d, const std::string& name) {
    // Lives outside the loop so that the final check can still name the last line read.
    int n = 0;
    for (const dksim::SourceLine& l : dksim::sourceLines(text)) {
        n = l.number;
        std::istringstream w(l.text);
        std::string key;
        if (!(w >> key)) continue;
        std::string rest;
        // The remainder of the line is kept whole, so titles and description lines may contain
        // spaces; the numeric keys read it again through v.
        std::getline(w >> std::ws, rest);
        std::istringstream v(rest);
        // Maps a key to a pointer to a member of TrackDef, so a further key of type double needs
        // just its field and an entry here. The values are stored without a range check.
        static const std::map<std::string, double TrackDef::*> numbers = {
            {"width", &TrackDef::width},         {"apron", &TrackDef::apron},
            {"pitlane", &TrackDef::pitLane},     {"straightbank", &TrackDef::straightBank},
            {"runoff", &TrackDef::runoff},       {"topspeed", &TrackDef::topSpeed},
            {"grip", &TrackDef::grip},           {"accel", &TrackDef::accel},
            {"brake", &TrackDef::brake},         {"pitspeed", &TrackDef::pitSpeed},
            {"pacespeed", &TrackDef::paceSpeed}, {"grid", &TrackDef::gridFront},
            {"tyres", &TrackDef::tyres},         {"qualpace", &TrackDef::qualLap},
        };
        static const std::map<std::string, Band TrackDef::*> lanes = {
            {"race", &TrackDef::race},
            {"pass1", &TrackDef::pass1},
            {"pass2", &TrackDef::pass2},
            {"pace", &TrackDef::pace},
        };
        if (auto num = numbers.find(key); num != numbers.end()) {
            v >> d.*(num->second);
        } else if (key == "folder") {
            d.folder = rest;
        } else if (key == "title") {
            d.title = rest;
        } else if (key == "fullname") {
            d.fullName = rest;
        } else if (key == "city") {
            d.city = rest;
        } else if (key == "series") {
            d.series = rest;
        } else if (key == "type") {
            v >> d.type;
        } else if (key == "speedway") {
            v >> d.speedway;
        } else if (key == "laps") {
            v >> d.laps[0] >> d.laps[1];
        } else if (key == "cars") {
            v >> d.cars;
        } else if (key == "lane") {
            std::string which;
            v >> which;
            auto lane = lanes.find(which);
            if (lane == lanes.end()) return fail(name, n, "unknown lane " + which);
            Band& b = d.*(lane->second);
            v >> b.low >> b.high;
            // Equal ends are allowed: such a band, like the default pace band of 0.3 to 0.3, holds
            // one height across the groove.
            if (v && (b.low < 0 || b.high > 1 || b.low > b.high))
                return fail(name, n, "a lane's band lies within 0 to 1, low first");
        } else if (key == "straight" || key == "turn") {
            Segment s;
            s.turn = key == "turn";
            if (s.turn)
                v >> s.radius >> s.angle >> s.bank;
            else
                v >> s.length;
            std::string opt;
            // Options follow the fixed numbers in any order. The loop ends when reading a word
            // runs into the end of the line, which leaves v failed with eof set; the check at the
            // bottom of the loop over lines allows for that.
            while (v >> opt) {
                if (opt == "rise") {
                    v >> s.rise;
                } else if (opt == "place") {
                    int id;
                    while (v >> id) s.places.push_back(id);
                    // The id loop ends on a failed read, and clearing it lets the next option be
                    // read. In "place 3 4 rise 2" the ids are 3 and 4, the read stops at "rise",
                    // and that word is then taken as an option. At the end of the line the next
                    // read of opt fails again and ends the outer loop.
                    v.clear();
                } else {
                    return fail(name, n, "unknown segment option " + opt);
                }
            }
            // A length, radius or angle left out keeps its default of 0 and is refused here. A
            // negative angle is valid: it is a right turn.
            if ((s.turn && (s.radius <= 0 || s.angle == 0)) || (!s.turn && s.length <= 0))
                return fail(name, n, "bad segment");
            d.segments.push_back(s);
        } else if (key == "pits") {
            PitDef p;
            v >> p.entry >> p.wallStart >> p.wallEnd >> p.exit >> p.merge >> p.stalls;
            // The marks are compared as written, before any wrapping, so a pit road that spans the
            // line must give the marks before it as negative feet, such as -600 for the wall's
            // start and 800 for its end.
            if (v && !(p.entry < p.wallStart && p.wallStart < p.wallEnd && p.wallEnd < p.exit &&
                       p.exit < p.merge && p.stalls > 0))
                return fail(name, n, "pit marks run entry, wall start, wall end, exit, merge");
            d.pits.push_back(p);
            if (d.pits.size() > 2) return fail(name, n, "two pit roads at most");
        } else if (key == "desc") {
            d.descLines.push_back(rest);
        } else if (key == "record") {
            d.records.push_back(rest);
        } else {
            return fail(name, n, "unknown key " + key);
        }
        // A read that stops on a wrong character is an error, but one that reached the end of the
        // line is not, since the segment options finish that way.
        if (!v && !v.eof()) return fail(name, n, "bad value for " + key);
    }
    // The folder name becomes both the track's directory and the stem of its files in buildTracks,
    // hence the limits on it.
    if (d.folder.size() > 8 || !vxIsPlainName(d.folder.c_str()) || d.title.empty() ||
        d.segments.empty())
        return fail(name, n,
                    "folder (a plain name, 8 characters at most), title and segments "
                    "are needed");
    return true;
}

namespace {

// A turn is measured along the centre line's arc: radius 1000 and 90 degrees either way give
// 1570.8 feet.
double segmentLength(const Segment& g) {
    return g.turn ? g.radius * std::abs(g.angle) * PI / 180 : g.length;
}

// Straights that follow one another form one run between two turns: its banking ramps at
// the run's two ends only, so a straight split at the line banks as one.
struct Run {
    int first = 0;     // the run's first segment
    double offset = 0; // where the segment starts within its run, feet
    double length = 0; // the whole run, feet
    int before = -1;   // the turn before the run and after it (-1 without turns)
    int after = -1;
};

// Expects seg to be a straight. The walk lets a fall below 0 and b rise past n - 1, so a <= seg <=
// b holds across the line, and the lambda folds indices back. With segments straight 500, turn,
// straight, turn, straight 700, segment 0 gives a = -1: offset 700, length 1200, before 3, after
// 1.
Run runOf(const TrackDef& d, int seg) {
    const int n = static_cast<int>(d.segments.size());
    auto at = [&](int i) -> const Segment& { return d.segments[((i % n) + n) % n]; };
    Run r;
    int a = seg, b = seg;
    // The bound on k ends the walk when no segment is a turn.
    for (int k = 0; k < n && !at(a - 1).turn; ++k) --a;
    for (int k = 0; k < n && !at(b + 1).turn; ++k) ++b;
    for (int i = a; i < seg; ++i) r.offset += at(i).length;
    for (int i = a; i <= b; ++i) r.length += at(i).length;
    r.first = ((a % n) + n) % n;
    if (at(a - 1).turn) r.before = (((a - 1) % n) + n) % n;
    if (at(b + 1).turn) r.after = (((b + 1) % n) + n) % n;
    return r;
}

// The two ramps take at most 60% of the run together, so they cannot overlap: a run of 800 feet
// has ramps of 240, and from 1000 feet on they stay at 300.
double rampOf(const Run& r) {
    return std::min(300.0, 0.3 * r.length);
}

// Tests from <= x < to going forward round a lap of L feet, so a range may cross the line. With L
// = 5000, from 4800 to 200, x = 100 lies 300 feet on, within the range's 400. Equal ends make an
// empty range.
bool onForward(double x, double from, double to, double L) {
    auto fwd = [&](double a, double b) {
        double v = std::fmod(b - a, L);
        return v < 0 ? v + L : v;
    };
    return fwd(from, x) < fwd(from, to);
}

} // namespace

// fmod keeps the sign of its first argument, so a negative distance needs one lap added: -250 on a
// 5000-foot lap becomes 4750. The model's length must be set first.
double wrapFeet(const TrackModel& m, double feet) {
    feet = std::fmod(feet, m.length);
    return feet < 0 ? feet + m.length : feet;
}

// The result is not the shorter way round: on a 5000-foot lap, 4900 to 100 is 200 feet, but 100 to
// 4900 is 4800. Equal points give 0.
double forwardFeet(const TrackModel& m, double a, double b) {
    return wrapFeet(m, b - a);
}

// The model keeps a pointer to d, so d must outlive it and stay in place. The steps build on one
// another: laterals, lap length, pit roads, then sections split at the pit marks, and finally
// their poses. A false return leaves m partly built.
bool buildModel(const TrackDef& d, TrackModel& m) {
    m = TrackModel{};
    m.def = &d;
    double turned = 0;
    for (const Segment& g : d.segments) turned += g.turn ? g.angle : 0;
    // The infield lies on the side the track turns to.
    m.inside = turned >= 0 ? 1 : -1;
    // Multiplying by in or out gives each landmark its sign, so one set of formulas serves both
    // directions. With width 50, apron 15, pit lane 40, no runoff and the infield on the left:
    // edgeIn 25, edgeOut -25, apronEdge 40, pitWall 43 (the wall is 3 feet thick), laneEdge 83.
    const double half = d.width / 2, in = m.inside, out = -in;
    m.edgeIn = in * half;
    m.edgeOut = out * half;
    m.outerWall = out * (half + d.runoff);
    m.apronEdge = in * (half + d.apron);
    m.pitWall = in * (half + d.apron + 3);
    m.laneEdge = in * (half + d.apron + 3 + d.pitLane);
    m.lateral = {m.laneEdge + 10 * in, m.laneEdge,  m.apronEdge, m.edgeIn,
                 -d.width / 6,         d.width / 6, m.edgeOut,   m.outerWall + 10 * out};
    // Without runoff the wall stands on edgeOut, which is already listed, so adding it would
    // repeat a line.
    if (d.runoff > 0) m.lateral.push_back(m.outerWall);
    // The order depends on the infield's side; the check for tight turns below relies on front and
    // back being the extremes.
    std::sort(m.lateral.begin(), m.lateral.end());

    const size_t ns = d.segments.size();
    double total = 0;
    for (const Segment& g : d.segments) total += segmentLength(g);
    // Must be set before the pit roads, because wrapFeet divides by it.
    m.length = total;
    // Pit roads in track distances.
    const int cars = d.cars;
    for (size_t r = 0; r < d.pits.size(); ++r) {
        const PitDef& p = d.pits[r];
        PitRoad road{};
        road.entry = wrapFeet(m, p.entry);
        road.wallStart = wrapFeet(m, p.wallStart);
        road.wallEnd = wrapFeet(m, p.wallEnd);
        road.exit = wrapFeet(m, p.exit);
        road.merge = wrapFeet(m, p.merge);
        // Laps longer than 3750 feet use the 8%: a 13,200-foot lap starts the approach 1056 feet
        // before the entry.
        road.approach = wrapFeet(m, p.entry - std::max(300.0, 0.08 * m.length));
        road.stalls = p.stalls;
        road.wallLateral = m.apronEdge + in * 1.5;
        road.laneLateral = m.pitWall + in * 0.3 * d.pitLane;
        road.stallLateral = m.laneEdge - in * 10;
        // The stall layout spreads its places evenly from the first stall (plus a car
        // length) to the last: on road 0 the pace car's stall follows the last one, on
        // road 1 the last place is centred on it. Both keep 10 feet to the wall's ends.
        road.firstStall = road.wallStart + 15;
        // Taken from the unwrapped marks, so it stays right when the wall crosses the line. A wall
        // from -600 to 800 gives 1375 feet, measured from the first stall to 10 feet short of the
        // wall's end; on road 0 the last stall then lies 1330 feet after the first.
        const double span = p.wallEnd - p.wallStart - 25;
        const int g = d.pits.size() > 1 && p.stalls < cars + 1 ? std::min((cars + 1) / 2, p.stalls)
                                                               : cars + 1;
        if (r == 0) {
            road.lastStall = road.firstStall + span - 45;
        } else {
            const double places = cars - g + 1;
            // Solves last + (last - 15) / (2 * places) = span for last, counted from the first
            // stall: half a place beyond the last centre must end at the span. With span 1375 and
            // 22 places, last is 1344.8 and half a place 30.2.
            road.lastStall = road.firstStall + (span + 15 / (2 * places)) / (1 + 1 / (2 * places));
        }
        road.lastStall = wrapFeet(m, road.lastStall);
        m.pits.push_back(road);
    }
    // Ranges include their start but not their end, and the first road that matches decides. The
    // stretch from exit to merge counts as None, as the cars are back on the apron there.
    auto pitBandAt = [&](double at) {
        for (const PitRoad& p : m.pits) {
            if (onForward(at, p.entry, p.wallStart, m.length)) return PitBand::Open;
            if (onForward(at, p.wallStart, p.wallEnd, m.length)) return PitBand::Wall;
            if (onForward(at, p.wallEnd, p.exit, m.length)) return PitBand::Open;
        }
        return PitBand::None;
    };

    // The lap starts at the origin, heading along +x at elevation 0, so the closing test below can
    // compare the end pose with zero.
    double s = 0, x = 0, y = 0, h = 0, rise = 0;
    for (size_t i = 0; i < ns; ++i) {
        const Segment& g = d.segments[i];
        const double segLen = segmentLength(g);
        m.segStart.push_back(s);
        m.segLength.push_back(segLen);
        m.segRise.push_back(rise);
        // Split points (feet into the segment): the ends of the banking ramps, the pit marks,
        // and then every 700 feet of a straight or 45 degrees of a turn.
        std::vector<double> marks = {0, segLen};
        if (!g.turn) {
            const Run run = runOf(d, static_cast<int>(i));
            // Ramp ends are known in feet along the run, so the segment's offset is taken off. A
            // ramp end that falls in another segment of the run is skipped here, and the one-foot
            // margin avoids sliver sections.
            for (double rp : {rampOf(run), run.length - rampOf(run)})
                if (rp - run.offset > 1 && rp - run.offset < segLen - 1)
                    marks.push_back(rp - run.offset);
        }
        // The model's pit marks are already wrapped into the lap, as s is, so the difference
        // locates them within the segment.
        for (const PitRoad& p : m.pits)
            for (double mk : {p.entry, p.wallStart, p.wallEnd, p.exit})
                if (mk - s > 1 && mk - s < segLen - 1) marks.push_back(mk - s);
        std::sort(marks.begin(), marks.end());
        const double piece = g.turn ? segLen * 45 / std::abs(g.angle) : 700.0;
        std::vector<double> cuts;
        for (size_t k = 1; k < marks.size(); ++k) {
            const double from = marks[k - 1], to = marks[k];
            // The small subtraction keeps rounding from adding a piece when the length is an exact
            // multiple: a 90-degree turn gives 2 pieces, not 3. A 1500-foot stretch of straight
            // gives 3 of 500 feet.
            const int pieces = std::max(1, static_cast<int>(std::ceil((to - from) / piece - 1e-9)));
            for (int p = 1; p <= pieces; ++p) cuts.push_back(from + (to - from) * p / pieces);
        }
        const int dir = g.turn ? (g.angle > 0 ? 1 : -1) : 0;
        double from = 0;
        for (double c : cuts) {
            Section sec;
            sec.arc = g.turn;
            sec.start = s + from;
            sec.length = c - from;
            // Sections are cut at the pit marks, so the middle speaks for the whole section and
            // avoids a tie at its ends.
            sec.pit = pitBandAt(sec.start + sec.length / 2);
            sec.segment = static_cast<int>(i);
            sec.segStart = s;
            if (g.turn) {
                sec.dir = dir;
                sec.radius = g.radius;
                sec.turn = sec.length / segLen * g.angle * PI / 180;
            }
            m.sections.push_back(sec);
            from = c;
        }
        // Advance the centre line over the segment.
        if (g.turn) {
            const double a = g.angle * PI / 180;
            const double r = g.radius;
            // The turn's centre lies one radius to the left of travel, or to the right when dir is
            // -1. From the origin at heading 0, a left turn of radius 500 has its centre at (0,
            // 500), and 90 degrees later the line is at (500, 500).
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
    // remainder folds the heading to the nearest full turn, so a lap to the left or to the right
    // both come out near 0. Position may miss by 0.05 feet; the rises must cancel out over the
    // lap.
    if (std::hypot(x, y) > 0.05 || std::abs(std::remainder(h, 2 * PI)) > 1e-6 ||
        std::abs(rise) > 1e-6) {
        datakit::fail("%s: the track does not close (%.3f, %.3f ft, %.4f rad, rise %.2f)",
                      d.folder.c_str(), x, y, h, rise);
        return false;
    }
    m.lengthUnits = toUnits(s);
    // Each section's start pose, from the sections before it.
    double px = 0, py = 0, ph = 0;
    // Each pose is stored before it is advanced, so a section starts exactly where the previous
    // one ends.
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
    // At a lateral offset, an arc's radius is radius - lateral on a left turn and radius + lateral
    // on a right one. The tightest line is therefore the highest lateral or the lowest, and must
    // keep more than a foot of radius: with the outermost line at 93 feet, a left turn needs a
    // radius above 94.
    for (const Section& sec : m.sections)
        if (sec.arc && sec.radius + (sec.dir > 0 ? -m.lateral.back() : m.lateral.front()) <= 1) {
            datakit::fail("%s: a turn is too tight for the cross-section lines", d.folder.c_str());
            return false;
        }
    return true;
}

// Relies on sections being in order of start, the first at 0. A distance on a boundary belongs to
// the later section.
static int sectionAt(const TrackModel& m, double feet) {
    feet = wrapFeet(m, feet);
    int i = 0;
    while (i + 1 < static_cast<int>(m.sections.size()) && feet >= m.sections[i + 1].start) ++i;
    return i;
}

// Wraps before looking up the section, because rel needs the wrapped distance. On an arc the
// heading grows in proportion to distance and the position follows from it on the circle. Headings
// are not folded: they add up over the lap.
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

// (-sin, cos) of the heading points left, so a positive lateral moves left: at heading 0, a
// lateral of 10 adds 10 to y.
void worldAt(const TrackModel& m, double feet, double lateral, double& x, double& y) {
    Point p = pointAt(m, feet);
    x = p.x - lateral * std::sin(p.heading);
    y = p.y + lateral * std::cos(p.heading);
}

// Constant along a section, with a step where a straight meets a turn.
double curvatureAt(const TrackModel& m, double feet) {
    const Section& s = m.sections[sectionAt(m, feet)];
    return s.arc ? s.dir / s.radius : 0.0;
}

double grooveLateral(const TrackModel& m, double height) {
    // The groove keeps a car's width inside the white line and off the wall (a kerb
    // outside may take a wheel).
    const double bottom = m.edgeIn - m.inside * (CAR_HALF_WIDTH + 0.3);
    const double top = m.edgeOut + m.inside * (m.def->runoff > 0 ? CAR_HALF_WIDTH : 5.0);
    // With width 50, no runoff and the infield on the left, bottom is 21.5 and top -20, so height
    // 0.5 gives 0.75. With the infield on the right, laterals rise with height instead, so callers
    // that need low and high must order the two. Height is not clamped.
    return bottom + (top - bottom) * height;
}

namespace {

struct Banking {
    double degrees;
    double dir; // +1 the banking of a left turn, -1 of a right turn, between on transitions
};

// Turns are banked fully; a run of straights ramps from the turn before it to its own
// banking and up again to the turn after it over its ends.
Banking bankingAt(const TrackModel& m, int seg, double u) {
    const TrackDef& d = *m.def;
    const Segment& g = d.segments[seg];
    if (g.turn) return {g.bank, g.angle > 0 ? 1.0 : -1.0};
    const Run r = runOf(d, seg);
    // Without a turn on that side the ramp runs from the straight's own banking to itself, so it
    // has no effect.
    const double pb = r.before >= 0 ? d.segments[r.before].bank : d.straightBank;
    const double nb = r.after >= 0 ? d.segments[r.after].bank : d.straightBank;
    const double pd = r.before >= 0 && d.segments[r.before].angle > 0 ? 1 : -1;
    const double nd = r.after >= 0 && d.segments[r.after].angle > 0 ? 1 : -1;
    const double ramp = rampOf(r);
    // Distance within the whole run, so neighbouring straights continue the same curves.
    const double at = r.offset + u;
    double b = d.straightBank;
    if (at < ramp)
        b = pb + (d.straightBank - pb) * smoothstep(at / ramp);
    else if (at > r.length - ramp)
        b = d.straightBank + (nb - d.straightBank) * smoothstep((at - (r.length - ramp)) / ramp);
    // The direction eases over the whole run, not just the ramps. Between two left turns it stays
    // 1; from a left to a right it passes 0 halfway.
    return {b, pd + (nd - pd) * smoothstep(at / r.length)};
}

} // namespace

// Gives the angle alone; which side is high comes from Banking::dir, which elevationAt uses.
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
    // The banking rises away from the centre of the turn; the apron and the grass beyond
    // either edge lie flat.
    const double w = half - b.dir * std::clamp(lateral, -half, half);
    // The segment's own rise is eased, so the grade is zero where segments meet.
    const double rise = m.segRise[s.segment] +
                        m.def->segments[s.segment].rise * smoothstep(u / m.segLength[s.segment]);
    return rise + std::tan(b.degrees * PI / 180) * w;
}

std::vector<SurfaceBand> surfaceBands(const TrackModel& m, const Section& s) {
    // From the outer wall in, as (lateral where the run starts, surface, barrier); then put
    // in rising lateral order.
    const double in = m.inside, kerb = 4;
    // The first band starts 100 feet behind the wall's face, to cover the ground beyond it.
    std::vector<SurfaceBand> inward = {{m.outerWall - 100 * in, SURF_WALL, true}};
    if (m.def->runoff > 0) {
        inward.push_back({m.outerWall, SURF_GRASS, false});
        inward.push_back({m.edgeOut - kerb * in, SURF_APRON, false});
    }
    inward.push_back({m.edgeOut, SURF_ASPHALT, false});
    inward.push_back({m.edgeIn, SURF_APRON, false});
    // Open leaves the way between apron and pit lane clear; along the pit wall a barrier fills the
    // 3 feet up to pitWall before the lane begins.
    if (s.pit == PitBand::None) {
        inward.push_back({m.apronEdge, SURF_GRASS, false});
    } else if (s.pit == PitBand::Open) {
        inward.push_back({m.apronEdge, SURF_PIT_LANE, false});
    } else {
        inward.push_back({m.apronEdge, SURF_PIT_WALL, true});
        inward.push_back({m.pitWall, SURF_PIT_LANE, false});
    }
    inward.push_back({m.laneEdge, SURF_WALL, true});
    if (in > 0) return inward;
    // Mirrored: each run now starts where the next one inward used to.
    std::vector<SurfaceBand> up;
    // Going backwards, a band's lower end is the start of the next one inward. On a 50-foot track
    // with the infield on the right, no runoff and no pits, starts of 125, 25, -25, -40, -83
    // become -183, -83, -40, -25, 25: wall, grass, apron, asphalt, wall.
    for (size_t k = inward.size(); k-- > 0;)
        up.push_back({k + 1 < inward.size() ? inward[k + 1].lateral : inward[k].lateral - 100,
                      inward[k].surface, inward[k].barrier});
    return up;
}

// Reads the descriptions on the first call and returns the same list afterwards, whatever ctx is
// passed. The list is not changed again, so models may keep pointers to its entries.
const std::vector<TrackDef>& trackDefs(const datakit::Context& ctx) {
    static std::vector<TrackDef> defs;
    static bool loaded = false;
    if (loaded) return defs;
    // Set before reading, so a failed load is not tried again; later calls get the empty list.
    loaded = true;
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(ctx.dataDir / "tracks", ec))
        if (e.path().extension() == ".def") files.push_back(e.path());
    // Directory iteration has no fixed order, so sorting makes the track order repeatable.
    std::sort(files.begin(), files.end());
    for (auto& f : files) {
        std::string text;
        TrackDef d;
        if (!datakit::readText(f, text) || !parseDef(text, d, f.filename().string())) {
            // One unreadable or invalid file drops the whole list, so callers see either every
            // description or none.
            defs.clear();
            return defs;
        }
        defs.push_back(d);
    }
    return defs;
}

// Looks the track up by folder name and changes the game's current track, which stays selected
// after the call.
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

// Handles the tracks in turn and stops at the first failure; files already written for earlier
// tracks stay in place.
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
        // The model comes first, since the lines are computed from it, and both are ready before
        // the track's first file is written.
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
