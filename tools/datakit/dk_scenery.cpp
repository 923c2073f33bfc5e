// Each sample track's scenery ("<folder>.3do"): the track's sections in order, each with
// four sub-section pieces, two side pieces and a far piece, an index by distance, and the
// shared objects; written with the track's textures, sky, horizon and flagman.
#include "tools/datakit/dk_scenery.h"

#include "tools/datakit/dk_sim.h"
#include "tools/datakit/dk_tracks.h"

#include "sim/data/data.h"

#include <algorithm>

namespace dkmodel {
// buildTrack calls both after the model is written. `in` is the sign from insideSign, and groundZ
// is the height of the inner limit at distance 0.
bool writeSkyModels(const datakit::Context& ctx, const std::filesystem::path& folder, int in,
                    double groundZ);
bool writeFlagger(const datakit::Context& ctx, const std::filesystem::path& folder);
} // namespace dkmodel

namespace dkscen {

namespace {

constexpr double PI = 3.14159265358979323846;

// The full 32-bit range is one turn, so 0x40000000 gives a quarter turn, PI / 2.
double radians(BinaryAngle a) {
    return double(a) / 4294967296.0 * 2 * PI;
}

// The band under the centre line is asphalt whatever its class, so that test comes first. The same
// class above the grass range is apron on the track side of the pit wall and pit lane beyond it.
Kind kindOf(int32_t cls, bool inTrackRun, bool holdsZero) {
    if (holdsZero) return ASPHALT;
    if (cls < 12) return GRASS;
    return inTrackRun ? APRON : PITLANE;
}

// Classifies the bands of a ".trk" section from the band holding lateral 0 outward and
// inward; false when the section has no band table this scenery understands.
bool classify(int trk, int in, Layout* out) {
    const TrackSection* s = g_track.sections[trk];
    const TrackSurfaceBand* b = g_track.sectionBands[trk];
    const int n = b ? s->bandCount : 0;
    *out = Layout{};
    // Wall, surface and wall are the least that can be dressed. On a false return `out` may be
    // partly filled and must not be used.
    if (n < 3) return false;
    for (int i = 0; i < n; ++i)
        out->bands.push_back({b[i].startLateral, b[i].endLateral,
                              (b[i].surface & TRK_BAND_BARRIER) != 0, b[i].surface >> 1});
    const Fixed30 half = 0x20000000;
    // Picks the last band that starts at or below lateral 0 half way along the section; the walks
    // to both sides start from it.
    int t = 0;
    while (t + 1 < n && trackBandBoundary(&b[t + 1], half) <= 0) ++t;
    if (out->bands[t].barrier) return false;
    out->asphalt = t;
    // Band numbers rise with the lateral, so with the inside at positive laterals outward means
    // counting down.
    out->dirOut = in > 0 ? -1 : 1;
    const int o = out->dirOut;
    int w = t;
    while (w >= 0 && w < n && !out->bands[w].barrier) w += o;
    if (w < 0 || w >= n) return false;
    out->wall = w;
    int p = t;
    while (p >= 0 && p < n && !out->bands[p].barrier) p -= o;
    if (p < 0 || p >= n) return false;
    // A barrier that is the first or last band closes the section. One with bands behind it is the
    // pit wall, and the search goes on to the next barrier.
    const bool end = p == 0 || p == n - 1;
    std::vector<std::pair<int, Kind>> strips;
    for (int i = p + o; i != w; i += o)
        strips.push_back({i, kindOf(out->bands[i].cls, true, i == t)});
    if (end) {
        out->innerEnd = p;
    } else {
        out->pitWall = p;
        int q = p - o;
        std::vector<std::pair<int, Kind>> pit;
        while (q >= 0 && q < n && !out->bands[q].barrier) {
            pit.push_back({q, kindOf(out->bands[q].cls, false, false)});
            q -= o;
        }
        if (q < 0 || q >= n) return false;
        out->innerEnd = q;
        // Pit bands were collected walking inward, while strips run from the inside out, so they
        // are turned round and put in front. With the inside positive, asphalt in band 1, pit wall
        // 3 and pit band 4, the strips are 4, 2, 1.
        std::reverse(pit.begin(), pit.end());
        strips.insert(strips.begin(), pit.begin(), pit.end());
    }
    out->strips = strips;
    return true;
}

// The inside: the pit side of the description, else the side the track turns to.
int insideSign() {
    const TrackDescription& d = trackDesc();
    if (d.pit[0].stallLateral != 0) return d.pit[0].stallLateral > 0 ? 1 : -1;
    // The arcs' turns are summed in 64 bits, so opposite bends cancel and a long list cannot
    // overflow. A sum of 0 counts as positive.
    int64_t turn = 0;
    for (int i = 0; i < g_track.sectionCount; ++i)
        if (g_track.sections[i]->type == TRK_ARC) turn += g_track.sections[i]->v24;
    return turn >= 0 ? 1 : -1;
}

// The straight run of ".trk" sections that holds the distance, as [from, to] (from may lie
// before 0).
bool straightAround(int32_t d, int32_t* from, int32_t* to) {
    const int ns = g_track.sectionCount;
    int i = trkSection(d);
    if (g_track.sections[i]->type != TRK_STRAIGHT) return false;
    // Both walks share the guard, so a track made of straights alone still ends the loops. `from`
    // and `to` are left untouched when d lies on an arc.
    int a = i, b = i, guard = 0;
    while (g_track.sections[(a - 1 + ns) % ns]->type == TRK_STRAIGHT && ++guard < ns)
        a = (a - 1 + ns) % ns;
    while (g_track.sections[(b + 1) % ns]->type == TRK_STRAIGHT && ++guard < 2 * ns)
        b = (b + 1) % ns;
    *from = g_track.sections[a]->start;
    *to = g_track.sections[b]->start + g_track.sections[b]->length;
    // A run across the start line is shifted to surround d. On a track of 1000 with straights at
    // 900 to 1000 and 0 to 100, d = 50 gives [-100, 100] and d = 950 gives [900, 1100].
    if (*from > d) *from -= g_track.length;
    if (*to < d) *to += g_track.length;
    return true;
}

// The longest straight run of the track, for the back straight when it is not the front.
void findStraights(Track& t) {
    if (!straightAround(int32_t(6000), &t.frontFrom, &t.frontTo)) t.frontFrom = t.frontTo = 0;
    int32_t best = 0;
    for (int i = 0; i < g_track.sectionCount; ++i) {
        const TrackSection* s = g_track.sections[i];
        if (s->type != TRK_STRAIGHT) continue;
        int32_t a, b;
        const int32_t mid = s->start + s->length / 2;
        if (!straightAround(mid, &a, &b)) continue;
        // frontFrom may be negative, so the middle is wrapped before it is compared. Sections
        // whose middle lies within half the front straight plus 6000 of it are passed over. Needs
        // t.length set beforehand.
        const int32_t fm = wrap(t, (int64_t(t.frontFrom) + t.frontTo) / 2);
        if (std::abs(trackDeltaSigned(fm, mid)) < (t.frontTo - t.frontFrom) / 2 + 6000) continue;
        if (b - a > best) best = b - a, t.backFrom = a, t.backTo = b;
    }
}

// Whether the loop of inner-limit points bounds a convex infield.
bool infieldIsConvex(const Track& t) {
    // Samples the inner limit every 20 feet, so the layouts must be classified first.
    std::vector<V3> loop;
    for (int32_t d = 0; d < t.length; d += int32_t(20 * dkmodel::FOOT)) {
        const int k = trkSection(d);
        loop.push_back(at(d, innerLimit(t, k, d)));
    }
    double sign = 0;
    for (size_t i = 0; i < loop.size(); ++i) {
        const V3 a = loop[i], b = loop[(i + 1) % loop.size()], c = loop[(i + 2) % loop.size()];
        // The cross product's sign tells which way the loop bends at b: for (0,0), (100,0),
        // (100,100) it is 10000, a left turn. Nearly straight corners are ignored; the first clear
        // bend sets the sign and an opposite one ends the test.
        const double z = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        if (std::abs(z) < 1e3) continue;
        if (sign == 0) sign = z;
        if (z * sign < 0) return false;
    }
    return true;
}

// Loads one track into the global g_track, which the geometry helpers read, so tracks have to be
// built one after another. The length, inside sign and layouts are set before the steps that
// depend on them.
bool buildTrack(const datakit::Context& ctx, const dktrack::TrackDef& def) {
    const std::string folder = def.folder;
    if (!dktrack::selectGameTrack(def) || !trackChDir() ||
        !trackTextLoad((folder + ".txt").c_str()) || !trackLoadTrk((folder + ".trk").c_str())) {
        datakit::fail("cannot read the geometry of %s", folder.c_str());
        return false;
    }
    Track t;
    t.folder = folder;
    if (!dkmodel::readSource(ctx, "scenery.txt", &t.style)) return false;
    t.length = g_track.length;
    t.in = insideSign();
    t.layouts.resize(size_t(g_track.sectionCount));
    for (int i = 0; i < g_track.sectionCount; ++i)
        if (!classify(i, t.in, &t.layouts[size_t(i)])) {
            datakit::fail("%s: section %d has no walls and racing surface to dress", folder.c_str(),
                          i);
            return false;
        }
    const double feet = t.length / dkmodel::FOOT;
    // With 300 feet a section and limits of 16 and 60, a track of 5280 feet gets 18 sections,
    // while one of 2640 feet would get 9 and is raised to 16.
    t.sections = std::clamp(int(std::lround(feet / t.Num("section", 300))),
                            int(t.Num("sections_min", 16)), int(t.Num("sections_max", 60)));
    // One more start than sections: the last equals the track length, so section s runs from
    // starts[s] to starts[s + 1]. The product needs 64 bits.
    for (int i = 0; i <= t.sections; ++i)
        t.starts.push_back(int32_t(int64_t(t.length) * i / t.sections));
    t.convexInfield = infieldIsConvex(t);
    findStraights(t);
    t.outsideList.assign(size_t(t.sections), dk3do::NONE);
    t.insideList.assign(size_t(t.sections), dk3do::NONE);
    buildShared(t);

    dk3do::Model& m = t.m;
    // The index: for each 2^18 units of distance, the section that holds its start.
    std::vector<int32_t> index;
    for (int64_t j = 0; j <= (t.length >> 18); ++j) {
        const int64_t d = j << 18;
        // With starts at 0, 300000 and 600000, distances 0 and 262144 give section 0 and 524288
        // gives 1. A start after 0 that falls exactly on a step still counts as the section before
        // it.
        int s = 0;
        while (s + 1 < t.sections && t.starts[size_t(s) + 1] < d) ++s;
        index.push_back(s);
    }
    // The root's first entry is the index, so section s sits at entry s + 1.
    std::vector<int32_t> root{m.Data(index)};
    for (int s = 0; s < t.sections; ++s) {
        const int32_t a = t.starts[size_t(s)], b = t.starts[size_t(s) + 1];
        int32_t sub[5];
        for (int k = 0; k <= 4; ++k) sub[k] = a + int32_t(int64_t(b - a) * k / 4);
        // Positions matter: 0 to 3 are the full quarters, 4 and 5 the side halves, 6 the far
        // piece, 7 the quarters' start distances. For a section from 0 to 4000 those are 0, 1000,
        // 2000 and 3000.
        std::vector<int32_t> children;
        for (int k = 0; k < 4; ++k) children.push_back(buildPiece(t, s, sub[k], sub[k + 1], FULL));
        children.push_back(buildPiece(t, s, sub[0], sub[2], SIDE));
        children.push_back(buildPiece(t, s, sub[2], sub[4], SIDE));
        children.push_back(buildPiece(t, s, sub[0], sub[4], FAR));
        children.push_back(m.Data({sub[0], sub[1], sub[2], sub[3]}));
        root.push_back(m.List(children));
    }
    m.SetRoot(m.List(root));
    const std::filesystem::path dir = ctx.homeDir / "TRACKS" / folder;
    const int k0 = trkSection(0);
    const double groundZ = at(0, innerLimit(t, k0, 0)).z;
    // Stops at the first write that fails; the model goes first because its root was set just
    // above.
    if (!m.Write((dir / (folder + ".3do")).string()) || !dkmodel::writeTextures(ctx, dir) ||
        !dkmodel::writeSkyModels(ctx, dir, t.in, groundZ) || !dkmodel::writeFlagger(ctx, dir))
        return false;
    if (ctx.verbose)
        std::printf("datakit: scenery %s: %d sections, %zu records\n", folder.c_str(), t.sections,
                    m.RecordCount());
    return true;
}

bool buildScenery(const datakit::Context& ctx) {
    if (!dksim::gameBegin(ctx)) return false;
    if (!trackListBuild()) {
        datakit::fail("no track list for the scenery");
        return false;
    }
    for (const dktrack::TrackDef& d : dktrack::trackDefs(ctx))
        if (!buildTrack(ctx, d)) return false;
    trackFreeTrk();
    return true;
}

} // namespace

// ---- geometry of the loaded track ----

V3 at(int32_t d, double lateral) {
    // The pose comes from the game's own conversion, so scenery points follow the track surface.
    // The lateral is rounded to a whole unit.
    TrackPose p{};
    DtoXYZ(&p, d, int32_t(std::lround(lateral)));
    return V3{double(p.x), double(p.y), double(p.z)};
}

double headingAt(int32_t d) {
    TrackPose p{};
    DtoXYZ(&p, d, 0);
    return radians(p.heading);
}

int trkSection(int32_t d) {
    const int32_t L = g_track.length;
    // Accepts distances before the start or past a lap: on a track of 1000, -50 becomes 950 and
    // 1000 becomes 0.
    if (L > 0) d = int32_t(((int64_t(d) % L) + L) % L);
    return trackSectionIndexFor(0, d);
}

double fraction(int trk, int32_t d) {
    const TrackSection* s = g_track.sections[trk];
    // d is not wrapped here, so it must use the section's own distances; one from another lap
    // would be clamped to an end. Taking the section as an argument lets its end give 1 and not
    // the next section's 0.
    const double f = double(d - s->start) / double(s->length);
    return std::clamp(f, 0.0, 1.0);
}

int32_t wrap(const Track& t, int64_t d) {
    int64_t r = d % t.length;
    if (r < 0) r += t.length;
    return int32_t(r);
}

double edge(const Track& t, int trk, int band, int32_t d) {
    const Layout::Band& b = t.layouts[size_t(trk)].bands[size_t(band)];
    // A band stores its lower side only, at the section's start and end, and the side between is a
    // straight line: 100 and 300 give 200 half way. Its upper side is the lower side of band + 1.
    const double f = fraction(trk, d);
    return b.lo0 + (b.lo1 - b.lo0) * f;
}

double wallFace(const Track& t, int trk, int32_t d) {
    const Layout& l = t.layouts[size_t(trk)];
    // The side facing the track: the wall's lower side when outward is up, else its upper side,
    // read from the next band.
    return edge(t, trk, l.dirOut > 0 ? l.wall : l.wall + 1, d);
}

double innerLimit(const Track& t, int trk, int32_t d) {
    const Layout& l = t.layouts[size_t(trk)];
    // The mirror of wallFace: the inside lies the other way, so the choice of sides is swapped.
    return edge(t, trk, l.dirOut > 0 ? l.innerEnd + 1 : l.innerEnd, d);
}

V3 outward(const Track& t, int32_t d) {
    const double h = headingAt(d);
    // +lateral lies to the left of the heading; outward is away from the inside.
    return V3{std::sin(h) * t.in, -std::cos(h) * t.in, 0};
}

// Returns rising distances from a to b with both ends included, or just a when b is not beyond it.
// Cuts fall on section boundaries, so no piece spans two layouts. The step must come to at least
// one unit.
std::vector<int32_t> cuts(const Track& t, int32_t a, int32_t b, double step, double angle) {
    std::vector<int32_t> c{a};
    const int32_t ftStep = int32_t(step * dkmodel::FOOT);
    int32_t d = a;
    while (d < b) {
        const int k = trkSection(wrap(t, d));
        const TrackSection* s = g_track.sections[k];
        // b may lie past the end of the lap. The section's end is shifted by the laps removed in
        // wrapping: on a track of 1000, d = 1050 wraps to 50, and a section end at 100 becomes
        // 1100.
        int32_t next = std::min<int64_t>(b, int64_t(s->start) + s->length + (d - wrap(t, d)));
        int32_t limit = ftStep;
        if (s->type == TRK_ARC) {
            // The centre line's radius from the arc's turn over its length.
            const double turn = std::abs(double(s->v24)) / 4294967296.0 * 4 * PI;
            if (turn > 0) {
                // An arc turning 90 degrees over 90000 units has 1000 a degree, so an angle of 5
                // allows pieces of 5000, unless the plain step is shorter. The floor of three feet
                // keeps tight bends from being cut too finely.
                const double perDegree = s->length / (turn * 180 / PI);
                limit = std::min<int32_t>(limit,
                                          int32_t(std::max(perDegree * angle, 3 * dkmodel::FOOT)));
            }
        }
        // Guarantees progress when the section's end is not beyond d; otherwise the loop would not
        // finish.
        if (next <= d) next = std::min<int64_t>(b, int64_t(d) + limit);
        const int n = std::max(1, int(std::ceil(double(next - d) / limit)));
        // The last step lands exactly on `next`, so rounding does not build up from section to
        // section.
        for (int i = 1; i <= n; ++i) c.push_back(d + int32_t(int64_t(next - d) * i / n));
        d = next;
    }
    c.erase(std::unique(c.begin(), c.end()), c.end());
    return c;
}

} // namespace dkscen

DATAKIT_STEP(25, "track scenery", dkscen::buildScenery);
