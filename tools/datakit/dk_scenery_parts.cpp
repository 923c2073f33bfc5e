// One scenery piece: the road surfaces and their lines, the outer wall with its signs and
// catch fence, the pit wall, the ground either side, and the two planes (the inner limit and
// the outer wall) that order them for the track drawing, with the draw-queue windows where
// the cars are drawn among them.
#include "tools/datakit/dk_scenery.h"

#include "sim/data/data.h"

#include <algorithm>

namespace dkscen {

namespace {

using dkmodel::FOOT;
using dkmodel::Mesh;

// It stands for the open end of the laterals in the draw-queue windows of buildPiece, on either
// sign.
constexpr int32_t FAR_LATERAL = 20000000; // beyond anything beside the track

// One mesh for each material or depth group. The intervals of a piece add to them in turn, and
// only at the end of buildPiece does each become a list, hung in the rig or listed after it. A
// polygon put in the wrong mesh therefore gets the wrong texture or sorts on the wrong side of a
// plane.
struct Layers {
    Layers(dk3do::Model& m)
        : asphalt(m), apron(m), pit(m), grass(m), lines(m), finish(m), wallFace(m), signs(m),
          wallFlat(m), inner(m), pitWall(m), outside(m), insideGround(m) {}
    Mesh asphalt, apron, pit, grass, lines, finish, wallFace, signs, wallFlat, inner, pitWall,
        outside, insideGround;
};

// Divides the texture's width by the feet one repeat should cover: a width of 128 over 16 feet
// gives 8 texels per foot. A texture that isn't found gives 1.
double texelsPerFoot(const char* texture, double feet) {
    const dkmodel::Texture* t = dkmodel::texture(texture);
    return t ? t->width / feet : 1;
}

V3 up(double feet) {
    return V3{0, 0, feet * FOOT};
}

// A band of road between two laterals at each end of an interval, cut at the cross-section
// lines so that each quad is flat.
void road(Mesh& mesh, const char* texture, double repeatFeet, uint8_t colour, int32_t c0,
          int32_t c1, double lo0, double hi0, double lo1, double hi1, bool split, int32_t origin) {
    std::vector<double> cuts0{lo0}, cuts1{lo1};
    // A cross-section line counts only when it lies strictly inside the band at both ends. Both
    // lists then stay equally long, and entry i of one pairs with entry i of the other.
    if (split)
        for (int k = 0; k < g_track.lineCount; ++k) {
            const double x = g_track.lateral[k];
            if (x > std::min(lo0, hi0) && x < std::max(lo0, hi0) && x > std::min(lo1, hi1) &&
                x < std::max(lo1, hi1)) {
                cuts0.push_back(x);
                cuts1.push_back(x);
            }
        }
    cuts0.push_back(hi0);
    cuts1.push_back(hi1);
    // Only the inner cuts are sorted; the ends stay put because they carry the band's direction. A
    // band from 100 down to 0 with lines at 30 and 60 sorts to 100, 30, 60, 0, and the reversal
    // below makes it 100, 60, 30, 0.
    std::sort(cuts0.begin() + 1, cuts0.end() - 1);
    std::sort(cuts1.begin() + 1, cuts1.end() - 1);
    if (lo0 > hi0) std::reverse(cuts0.begin() + 1, cuts0.end() - 1);
    if (lo1 > hi1) std::reverse(cuts1.begin() + 1, cuts1.end() - 1);
    const double tpf = texture ? texelsPerFoot(texture, repeatFeet) : 0;
    for (size_t i = 0; i + 1 < cuts0.size(); ++i) {
        const std::vector<V3> pts{at(c0, cuts0[i]), at(c1, cuts1[i]), at(c1, cuts1[i + 1]),
                                  at(c0, cuts0[i + 1])};
        if (!texture) {
            mesh.Add(mesh.Flat(pts, colour));
            continue;
        }
        // Measured from the origin, the start of the piece, so the texture runs on from one
        // interval to the next within it.
        const double v0 = (c0 - origin) / FOOT * tpf, v1 = (c1 - origin) / FOOT * tpf;
        // The u coordinate depends on the lateral alone, which keeps the pattern in line across
        // cuts and intervals. The added 2000 feet keep it positive for negative laterals: -30 feet
        // counts as 1970.
        auto u = [&](double lat) { return (lat / FOOT + 2000) * tpf; };
        mesh.Add(mesh.Tex(
            pts,
            {{u(cuts0[i]), v0}, {u(cuts1[i]), v1}, {u(cuts1[i + 1]), v1}, {u(cuts0[i + 1]), v0}}));
    }
}

// A flat quad between two distances over a lateral range, raised by `lift` feet.
void strip(Mesh& mesh, int32_t c0, int32_t c1, double a0, double b0, double a1, double b1,
           uint8_t colour) {
    // The corners take their heights straight from the track surface, so the strip lies in the
    // road itself. That is why the lines have their own layer, listed after the asphalt.
    mesh.Add(mesh.Flat({at(c0, a0), at(c1, a1), at(c1, b1), at(c0, b0)}, colour));
}

// Ground beside the track: from a lateral outward (sign) over a width, falling or rising to
// a height.
void ground(Mesh& mesh, int32_t c0, int32_t c1, double from0, double from1, double width, int sign,
            double z, uint8_t colour) {
    // The near edge follows the track's own heights, while both far corners get the one height z.
    // The width is in world units, and sign picks the side.
    V3 a = at(c0, from0), b = at(c1, from1);
    V3 c = at(c1, from1 + sign * width), d = at(c0, from0 + sign * width);
    c.z = d.z = z;
    mesh.Add(mesh.Flat({a, b, c, d}, colour));
}

// The stall boxes of pit road along an interval.
void stallLines(Track& t, Mesh& mesh, int32_t c0, int32_t c1) {
    const TrackDescription& desc = trackDesc();
    const PitRoad& p = desc.pit[0];
    // With no stalls, or with the first and last at one place, there is no row to divide.
    if (p.stallCount <= 0 || p.lastStall == p.firstStall) return;
    const uint8_t colour = t.Col("stall_line");
    const double half = 9 * FOOT, w = 0.5 * FOOT;
    const double lat = p.stallLateral;
    // The row is taken 45000 units past the first and last stall, then divided by the stall count.
    // Ten stalls over 810000 units give a span of 900000 and boxes of 90000, so evenly spaced
    // stalls sit in the middle of their boxes. Ten boxes need eleven cross lines, hence the loop
    // up to and including the count.
    const int64_t span = trackDeltaForward(p.firstStall, p.lastStall) + 90000;
    const int64_t e = span / std::max<int32_t>(1, p.stallCount);
    for (int k = 0; k <= p.stallCount; ++k) {
        const int32_t d = wrap(t, int64_t(p.firstStall) - 45000 + e * k);
        // The range is half open, so a line that falls exactly on a cut is drawn by the interval
        // starting there and not by both.
        if (d < c0 || d >= c1) continue;
        strip(mesh, d, d + int32_t(w), lat - half, lat + half, lat - half, lat + half, colour);
    }
    // The long lines of the boxes where the stalls run.
    const int32_t mid = c0 + (c1 - c0) / 2;
    // Tested once, at the interval's middle: the long lines cover the whole interval or none of
    // it, and so end at a cut rather than exactly at the last cross line.
    if (trackDeltaForward(p.firstStall - 45000, mid) <= span) {
        for (double side : {-half, half})
            strip(mesh, c0, c1, lat + side - w / 2, lat + side + w / 2, lat + side - w / 2,
                  lat + side + w / 2, colour);
    }
}

// The outer wall over an interval: its face (seen from the track), its top and the catch
// fence with its posts on the grid of the whole track.
void wall(Track& t, Layers& ly, int32_t c0, int32_t c1, Detail detail) {
    // The top and the fence are plain colour and go to wallFlat; only the face goes to wallFace,
    // which is drawn with the wall texture.
    Mesh& mesh = ly.wallFlat;
    const int k = trkSection(wrap(t, c0 + (c1 - c0) / 2));
    const double H = t.Num("wall_height", 4), thick = t.Num("wall_thick", 2) * FOOT;
    const double out = -t.in;
    const double w0 = wallFace(t, k, c0), w1 = wallFace(t, k, c1);
    const V3 a = at(c0, w0), b = at(c1, w1);
    const V3 inward = outward(t, c0) * -1;
    const double tpf = texelsPerFoot("wall", 16);
    const std::vector<V3> face{a, b, b + up(H), a + up(H)};
    // Distance runs along the texture's first coordinate here, counted from the start of the lap
    // and not of the piece, so the pattern carries on across pieces. It repeats every 16 feet.
    const double v0 = c0 / FOOT * tpf, v1 = c1 / FOOT * tpf;
    Mesh& faces = ly.wallFace;
    faces.Add(
        faces.OneSided(faces.Tex(face, {{v0, 31}, {v1, 31}, {v1, 0}, {v0, 0}}), face, inward));
    // The top, then the fence standing on it.
    V3 ao = at(c0, w0 + out * thick), bo = at(c1, w1 + out * thick);
    // The back edge takes the front edge's height. On banking, the surface height further out
    // would differ and tilt the top.
    ao.z = a.z, bo.z = b.z;
    mesh.Add(mesh.Flat({a + up(H), b + up(H), bo + up(H), ao + up(H)}, t.Col("wall_top")));
    const double fence = t.Num("fence_height", 14), lean = t.Num("fence_lean", 2.5);
    const V3 inwardLean = outward(t, c0) * (-lean * FOOT);
    // Gives a point of the fence, which stands on the middle of the wall's thickness and leans
    // toward the track in proportion to height: with the defaults 1.25 feet at 7 feet up and 2.5
    // at the full 14. It divides by the fence height, which must not be zero.
    auto fencePoint = [&](int32_t d, double w, double height) {
        V3 p = at(d, w + out * thick * 0.5);
        p.z = at(d, w).z;
        return p + up(H + height) + inwardLean * (height / fence);
    };
    // A far piece keeps one strip 0.4 feet high at the fence's top edge, without posts or lower
    // cables.
    if (detail == FAR) {
        mesh.Add(mesh.Flat({fencePoint(c0, w0, fence - 0.4), fencePoint(c1, w1, fence - 0.4),
                            fencePoint(c1, w1, fence), fencePoint(c0, w0, fence)},
                           t.Col("cable")));
        return;
    }
    // Doubling the spacing for SIDE leaves every second post of the FULL grid, so the remaining
    // posts don't move between the two details.
    const int32_t posts = int32_t(t.Num("fence_posts", 25) * FOOT) * (detail == SIDE ? 2 : 1);
    const int32_t half = int32_t(0.3 * FOOT);
    // Rounds c0 up to the next multiple of the spacing: with a spacing of 25, a start of 30 gives
    // 50 and a start of 50 stays 50. A post on c1 is left to the next interval, so none is
    // doubled. The sum is done in 64 bits.
    for (int64_t d = (int64_t(c0) + posts - 1) / posts * posts; d < c1; d += posts) {
        const double wd = wallFace(t, k, int32_t(d));
        mesh.Add(mesh.Flat(
            {fencePoint(int32_t(d) - half, wd, 0), fencePoint(int32_t(d) + half, wd, 0),
             fencePoint(int32_t(d) + half, wd, fence), fencePoint(int32_t(d) - half, wd, fence)},
            t.Col("post")));
    }
    // Heights of the cable centres. A 14-foot fence has them at 4.9, 9.52 and 13.65 feet in full
    // detail, each 0.36 feet thick, so the top one stays below the fence's edge.
    const std::vector<double> cables =
        detail == FULL ? std::vector<double>{fence * 0.35, fence * 0.68, fence - 0.35}
                       : std::vector<double>{fence * 0.5, fence - 0.35};
    for (double h : cables)
        mesh.Add(mesh.Flat({fencePoint(c0, w0, h - 0.18), fencePoint(c1, w1, h - 0.18),
                            fencePoint(c1, w1, h + 0.18), fencePoint(c0, w0, h + 0.18)},
                           t.Col("cable")));
}

// Sponsor boards on the wall of a straight: one on every third full piece.
void signs(Track& t, Mesh& mesh, int32_t a, int32_t b) {
    const double len = t.Num("sign_length", 42) * FOOT, h = t.Num("sign_height", 3);
    // The spacing counted in quarters of an average scenery section. With sections of 280 feet a
    // quarter is 70 feet, and 210 * 4 / 280 = 3 puts a board on quarters 0, 3, 6 and so on. The
    // floor of 1 keeps the remainder below from dividing by zero.
    const int every =
        std::max(1, int(t.Num("sign_every", 210) * FOOT * 4 / (t.length / t.sections)));
    const int32_t quarter = std::max<int32_t>(1, t.length / t.sections / 4);
    // Quarters are numbered from the start of the lap, so a board's place and panel don't depend
    // on how the pieces are cut. The first one may begin before a; the test on m0 drops a board
    // that would stick out.
    for (int64_t q = a / quarter; q * quarter < b; ++q) {
        const int32_t s0 = int32_t(q * quarter), s1 = std::min<int64_t>(b, s0 + quarter);
        if (q % every || s1 - s0 < len + 2 * FOOT) continue;
        // Centres the board in its quarter: 42 feet in 70 leaves 14 on either side.
        const int32_t m0 = s0 + int32_t((s1 - s0 - len) / 2), m1 = m0 + int32_t(len);
        const int k0 = trkSection(wrap(t, m0)), k1 = trkSection(wrap(t, m1));
        // The board is a single flat quad, so it must lie within one straight section, where the
        // wall doesn't curve away from it, and wholly inside the piece.
        if (k0 != k1 || g_track.sections[k0]->type != TRK_STRAIGHT || m0 < a || m1 > b) continue;
        const double w0 = wallFace(t, k0, m0), w1 = wallFace(t, k0, m1);
        const V3 p0 = at(m0, w0) + up(0.45), p1 = at(m1, w1) + up(0.45);
        const std::vector<V3> pts{p0, p1, p1 + up(h), p0 + up(h)};
        // The signs texture holds four panels of 32 rows, used in turn. Panel 1 runs from row 63
        // at the bottom to row 33 at the top.
        const int panel = int((q / every) % 4);
        const double v0 = panel * 32 + 31, v1 = panel * 32 + 1;
        // Read from the track the board runs to the right against the direction of travel
        // when the outside lies on the right.
        const double ua = t.in > 0 ? 256 : 0, ub = 256 - ua;
        mesh.Add(mesh.OneSided(mesh.Tex(pts, {{ua, v0}, {ub, v0}, {ub, v1}, {ua, v1}}), pts,
                               outward(t, m0) * -1));
    }
}

// The pit wall over an interval: both faces and its top.
void pitWall(Track& t, Mesh& mesh, int k, int32_t c0, int32_t c1) {
    // The section must have a pit wall, which the caller checks, since its band number is used as
    // an index. A band's other side is the low boundary of the next band, hence pitWall + 1.
    const Layout& l = t.layouts[size_t(k)];
    const double H = t.Num("pit_wall", 3.5);
    const double i0 = edge(t, k, l.pitWall, c0), o0 = edge(t, k, l.pitWall + 1, c0);
    const double i1 = edge(t, k, l.pitWall, c1), o1 = edge(t, k, l.pitWall + 1, c1);
    const V3 a = at(c0, i0), b = at(c1, i1), c = at(c1, o1), d = at(c0, o0);
    const uint8_t col = t.Col("pitwall");
    // Points from the band's low boundary to its high one. Facing the two sides by it works
    // whether the pits lie at positive or negative laterals.
    const V3 across = dkmodel::unit(d - a);
    const std::vector<V3> f1{a, b, b + up(H), a + up(H)}, f2{d, c, c + up(H), d + up(H)};
    mesh.Add(mesh.OneSided(mesh.Flat(f1, col), f1, across * -1));
    mesh.Add(mesh.OneSided(mesh.Flat(f2, col), f2, across));
    mesh.Add(mesh.Flat({a + up(H), b + up(H), c + up(H), d + up(H)}, t.Col("pitwall_top")));
}

// Trees along the track on a grid of the whole lap, two rows deep: outside beyond the
// embankment where no grandstand stands, and inside a road course.
void trees(Track& t, Layers& ly, int32_t a, int32_t b) {
    const int32_t step = int32_t(t.Num("tree_every", 70) * FOOT);
    const double out = -t.in, thick = t.Num("wall_thick", 2) * FOOT;
    dk3do::Model& m = t.m;
    // The same rounding up to a lap-wide grid as for the fence posts, so neighbouring pieces
    // neither repeat nor lose a tree.
    for (int64_t d = (int64_t(a) + step - 1) / step * step; d < b; d += step) {
        const int32_t dd = int32_t(d);
        const int k = trkSection(wrap(t, dd));
        // The front straight may start before the line, at a negative distance, so the test goes
        // by distance forward from its start. On a lap of 10000 with the straight from -1000 to
        // 1000, distance 500 is 1500 past 9000, within the 2000. The whole straight counts,
        // whatever share of it the stands fill.
        const int64_t fromFront = int64_t(trackDeltaForward(wrap(t, t.frontFrom), wrap(t, dd)));
        const bool byStands = fromFront <= int64_t(t.frontTo) - t.frontFrom;
        const double groundZ = at(dd, innerLimit(t, k, dd)).z;
        const double w = wallFace(t, k, dd) + out * thick;
        const double drop = std::max(0.0, at(dd, w).z - groundZ) / FOOT;
        // Must match the embankment's width in buildPiece, or the outside trees would no longer
        // keep their distance from its foot.
        const double slope = std::max(8.0, drop * t.Num("embankment", 2.5));
        // Trees alternate between the near row and one 50 feet further out.
        const int row = int((d / step) % 2);
        auto plant = [&](Mesh& mesh, double lateral) {
            V3 p = at(dd, lateral);
            p.z = groundZ;
            mesh.Add(m.Patchmap(m.Vertex(int32_t(std::lround(p.x)), int32_t(std::lround(p.y)),
                                         int32_t(std::lround(p.z))),
                                "tree", 0xFFFFFFFFu));
        };
        if (!byStands)
            plant(ly.outside, w + out * (slope + t.Num("tree_rows", 110) + 50 * row) * FOOT);
        if (!t.convexInfield)
            plant(ly.insideGround,
                  innerLimit(t, k, dd) + t.in * (t.Num("tree_rows", 110) + 50 * row) * FOOT);
    }
}

// Wraps a mesh's polygons in one material, textured or plain. An empty mesh gives NONE instead of
// a material around nothing, and buildPiece leaves such road layers out.
int32_t layer(dk3do::Model& m, Mesh& mesh, const char* texture) {
    const int32_t list = mesh.List();
    if (list == dk3do::NONE) return dk3do::NONE;
    if (texture) return dkmodel::textured(m, texture, list);
    dk3do::Material plain;
    plain.child = list;
    return m.Mat(plain);
}

} // namespace

// Fills the layers interval by interval over [a, b], then hangs them in a rig of nested planes and
// returns its record. The section number only selects the shared lists, so buildShared must have
// filled these before the pieces are built.
int32_t buildPiece(Track& t, int section, int32_t a, int32_t b, Detail detail) {
    dk3do::Model& m = t.m;
    Layers ly(m);
    // Coarser details allow longer steps and sharper turns between cuts: by default 40 feet and 3
    // degrees, then 80 and 6, then 160 and 12.
    const double factor = detail == FULL ? 1 : (detail == SIDE ? 2 : 4);
    const std::vector<int32_t> cs =
        cuts(t, a, b, t.Num("step_full", 40) * factor, t.Num("step_angle", 3) * factor);
    const double out = -t.in;
    const double thick = t.Num("wall_thick", 2) * FOOT;
    bool anyPitWall = false;
    double pitWallMid = 0;
    const int32_t dm = a + (b - a) / 2;
    for (size_t i = 0; i + 1 < cs.size(); ++i) {
        const int32_t c0 = cs[i], c1 = cs[i + 1];
        // The cuts include the section starts, so an interval lies within one section. Its middle
        // is looked up because c1 may already be the start of the next.
        const int k = trkSection(wrap(t, c0 + (c1 - c0) / 2));
        const Layout& l = t.layouts[size_t(k)];
        for (auto& s : l.strips) {
            const int lo = std::min(s.first, s.first + 1), hi = lo + 1;
            const double lo0 = edge(t, k, lo, c0), lo1 = edge(t, k, lo, c1);
            const double hi0 = edge(t, k, hi, c0), hi1 = edge(t, k, hi, c1);
            switch (s.second) {
            case ASPHALT:
                // Only the asphalt is cut at the cross-section lines, and not in far pieces; the
                // other bands are one quad per interval.
                road(ly.asphalt, "asphalt", 14, 0, c0, c1, lo0, hi0, lo1, hi1, detail != FAR, a);
                break;
            case APRON:
                road(ly.apron, nullptr, 0, t.Col("apron"), c0, c1, lo0, hi0, lo1, hi1, false, a);
                break;
            case PITLANE:
                road(ly.pit, nullptr, 0, t.Col("pitlane"), c0, c1, lo0, hi0, lo1, hi1, false, a);
                break;
            case GRASS:
                road(ly.grass, nullptr, 0, t.Col(detail == FAR ? "grass_far" : "grass"), c0, c1,
                     lo0, hi0, lo1, hi1, false, a);
                break;
            }
        }
        if (detail != FAR) {
            // The white line at the bottom of the racing surface.
            const int e = l.dirOut > 0 ? l.asphalt : l.asphalt + 1;
            const double e0 = edge(t, k, e, c0), e1 = edge(t, k, e, c1);
            strip(ly.lines, c0, c1, e0, e0 + out * FOOT, e1, e1 + out * FOOT, t.Col("white"));
            if (detail == FULL) stallLines(t, ly.lines, c0, c1);
        }
        wall(t, ly, c0, c1, detail);
        if (l.pitWall >= 0) {
            anyPitWall = true;
            pitWall(t, ly.pitWall, k, c0, c1);
            // The garage side of pit road: a low wall facing the track.
            const double g0 = innerLimit(t, k, c0), g1 = innerLimit(t, k, c1);
            const double H = t.Num("pit_inner", 3);
            const std::vector<V3> f{at(c0, g0), at(c1, g1), at(c1, g1) + up(H), at(c0, g0) + up(H)};
            ly.inner.Add(ly.inner.OneSided(ly.inner.Flat(f, t.Col("pitwall")), f, outward(t, c0)));
        }
        // Behind the wall the ground falls from the top of the banking to the land around.
        const double w0 = wallFace(t, k, c0) + out * thick, w1 = wallFace(t, k, c1) + out * thick;
        // The height of the inner limit stands for the level of the surrounding land.
        const double groundZ = at(c0, innerLimit(t, k, c0)).z;
        const double drop = std::max(0.0, at(c0, w0).z - groundZ) / FOOT;
        // The slope is 2.5 times as wide as the drop by default, and at least 8 feet: a drop of 10
        // feet gives 25, a drop of 2 gives 8. Where the wall is no higher than the land, the drop
        // counts as 0.
        const double slope = std::max(8.0, drop * t.Num("embankment", 2.5));
        ground(ly.outside, c0, c1, w0, w1, slope * FOOT, int(out), groundZ, t.Col("grass"));
        {
            // The flat verge starts where the slope ends, at the same laterals and height, so no
            // gap opens between them.
            V3 p0 = at(c0, w0 + out * slope * FOOT), p1 = at(c1, w1 + out * slope * FOOT);
            p0.z = p1.z = groundZ;
            V3 q0 = at(c0, w0 + out * (slope + t.Num("verge", 160)) * FOOT);
            V3 q1 = at(c1, w1 + out * (slope + t.Num("verge", 160)) * FOOT);
            q0.z = q1.z = groundZ;
            ly.outside.Add(ly.outside.Flat({p0, p1, q1, q0}, t.Col("grass_far")));
        }
        // A convex infield is one shared surface made by buildShared; otherwise the piece needs
        // its own strip of ground on the inside.
        if (!t.convexInfield) {
            const double g0 = innerLimit(t, k, c0), g1 = innerLimit(t, k, c1);
            ground(ly.insideGround, c0, c1, g0, g1, t.Num("verge", 160) * FOOT, t.in, at(c0, g0).z,
                   t.Col("grass_far"));
        }
        const int32_t mid = c0 + (c1 - c0) / 2;
        // The middle plane needs one lateral for the whole piece, so it is taken from the interval
        // that holds the piece's middle.
        if (l.pitWall >= 0 && dm >= c0 && dm <= c1)
            pitWallMid = (edge(t, k, l.pitWall, mid) + edge(t, k, l.pitWall + 1, mid)) / 2;
    }
    // Signs and trees follow grids of their own, so they are laid over the whole piece and not per
    // interval.
    if (detail != FAR) signs(t, ly.signs, a, b);
    trees(t, ly, a, b);
    // The start and finish line.
    if (a == 0 && detail != FAR) {
        const int k = trkSection(0);
        const Layout& l = t.layouts[size_t(k)];
        const int32_t len = int32_t(4 * FOOT);
        const double tpf = texelsPerFoot("sfline", 32);
        for (auto& s : l.strips) {
            if (s.second != ASPHALT && s.second != APRON) continue;
            const double lo = edge(t, k, std::min(s.first, s.first + 1), 0);
            const double hi = edge(t, k, std::min(s.first, s.first + 1) + 1, 0);
            const std::vector<V3> pts{at(0, lo), at(len, lo), at(len, hi), at(0, hi)};
            auto u = [&](double lat) { return (lat / FOOT + 2000) * tpf; };
            ly.finish.Add(ly.finish.Tex(pts, {{u(lo), 0}, {u(lo), 16}, {u(hi), 16}, {u(hi), 0}}));
        }
    }
    // Zero doubles as "not found yet", so the middle's own section is asked again. If that has no
    // pit wall there is no lateral to split at, and the piece gets a single window for the cars.
    if (pitWallMid == 0 && anyPitWall) {
        const int k = trkSection(wrap(t, dm));
        const Layout& l = t.layouts[size_t(k)];
        if (l.pitWall >= 0)
            pitWallMid = (edge(t, k, l.pitWall, dm) + edge(t, k, l.pitWall + 1, dm)) / 2;
        else
            anyPitWall = false;
    }

    // The rig: P the inner limit, Q the outer wall, both facing outward.
    const int km = trkSection(wrap(t, dm));
    const V3 n = outward(t, dm);
    const V3 pPoint = at(dm, innerLimit(t, km, dm)), qPoint = at(dm, wallFace(t, km, dm));
    const dk3do::Plane P = dk3do::planeThrough(n.x, n.y, 0, pPoint.x, pPoint.y, pPoint.z);
    const dk3do::Plane Q = dk3do::planeThrough(n.x, n.y, 0, qPoint.x, qPoint.y, qPoint.z);
    // The window's end must stay on the lap, so a piece that ends at the track length stops one
    // unit short: 900 to 1000 on a lap of 1000 becomes 900 to 999.
    const int32_t d0 = a, d1 = b >= t.length ? t.length - 1 : b;
    int32_t middle;
    if (anyPitWall) {
        // Pit road behind the pit wall, the track in front of it.
        const int32_t split = int32_t(std::lround(pitWallMid));
        // With the inside at positive laterals, the track is everything below the split and pit
        // road everything above it; otherwise the two swap. Both windows use the same split, so no
        // gap is left between them.
        const int32_t trackW =
            t.in > 0 ? m.Flush(d0, -FAR_LATERAL, d1, split) : m.Flush(d0, split, d1, FAR_LATERAL);
        const int32_t pitW =
            t.in > 0 ? m.Flush(d0, split, d1, FAR_LATERAL) : m.Flush(d0, -FAR_LATERAL, d1, split);
        const V3 w = at(dm, pitWallMid);
        // The planes face outward, so the first child is what lies on the outer side, the second
        // what stands on the plane, and the third what lies on the inner side. Swapping the first
        // and third would sort the track behind pit road.
        middle = m.Facing(dk3do::T_BSPA, dk3do::planeThrough(n.x, n.y, 0, w.x, w.y, w.z),
                          {trackW, dkmodel::framed(m, ly.pitWall.List()), pitW});
    } else {
        middle = m.Flush(d0, -FAR_LATERAL, d1, FAR_LATERAL);
    }
    const int32_t S =
        m.List({dkmodel::framed(m, ly.outside.List()), t.outsideList[size_t(section)]});
    const int32_t R =
        m.List({dkmodel::framed(m, ly.insideGround.List()), t.insideList[size_t(section)]});
    Mesh qFace(m);
    // The signs lie in the plane of the wall's face, so they follow it in the same list.
    qFace.Add(layer(m, ly.wallFace, "wall"));
    qFace.Add(layer(m, ly.signs, "signs"));
    qFace.Add(ly.wallFlat.List());
    const int32_t q = m.Facing(dk3do::T_BSPF, Q, {S, dkmodel::framed(m, qFace.List()), middle});
    // The planes nest from the inside out: P parts the infield from the rest, Q within it parts
    // the land behind the wall from the road, and the pit wall, if there is one, divides what
    // remains.
    const int32_t p = m.Facing(dk3do::T_BSPF, P, {q, dkmodel::framed(m, ly.inner.List()), R});
    // The road layers stay outside the planes and follow the rig in the list. The lines and the
    // finish come last, after the surfaces they lie on.
    std::vector<int32_t> l{p, dk3do::NONE};
    for (int32_t lay : {layer(m, ly.grass, nullptr), layer(m, ly.pit, nullptr),
                        layer(m, ly.apron, nullptr), layer(m, ly.asphalt, "asphalt"),
                        layer(m, ly.lines, nullptr), layer(m, ly.finish, "sfline")})
        if (lay != dk3do::NONE) l.push_back(dkmodel::framed(m, lay));
    // The piece's own plane lies below everything, so the eye is always in front of it.
    const dk3do::Plane own = dk3do::planeThrough(0, 0, 1, 0, 0, -2000 * FOOT);
    return m.Facing(dk3do::T_FACE, own, {m.List(l)});
}

} // namespace dkscen
