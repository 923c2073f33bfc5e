// The scenery shared between pieces: the infield, the grandstands, the big boards outside
// the turns, the flag stand with the flagman, the garages and the scoring pylon. Each is one
// primitive in the shared lists of the sections it stands by, so it is drawn once a frame.
#include "tools/datakit/dk_scenery.h"

#include "sim/data/data.h"

#include <algorithm>

namespace dkscen {

namespace {

using dkmodel::FOOT;
using dkmodel::Mesh;

constexpr double PI = 3.14159265358979323846;

V3 up(double feet) {
    return V3{0, 0, feet * FOOT};
}

V3 tangent(int32_t d) {
    const double h = headingAt(d);
    return V3{std::cos(h), std::sin(h), 0};
}

// One shared object: its list in a view frame of its own, one primitive for the track
// drawing.
int32_t object(dk3do::Model& m, Mesh& mesh) {
    return dkmodel::framed(m, mesh.List());
}

int32_t texturedList(dk3do::Model& m, Mesh& mesh, const char* texture) {
    const int32_t list = mesh.List();
    return list == dk3do::NONE ? dk3do::NONE : dkmodel::textured(m, texture, list);
}

int sectionOf(const Track& t, int32_t d) {
    d = wrap(t, d);
    int s = 0;
    while (s + 1 < t.sections && t.starts[size_t(s) + 1] <= d) ++s;
    return s;
}

struct Shared {
    std::vector<std::vector<int32_t>> outside, inside;
};

void addOutside(Track& t, Shared& sh, int32_t from, int32_t to, int32_t record) {
    if (record == dk3do::NONE) return;
    for (int s = sectionOf(t, from);; s = (s + 1) % t.sections) {
        if (std::find(sh.outside[size_t(s)].begin(), sh.outside[size_t(s)].end(), record) ==
            sh.outside[size_t(s)].end())
            sh.outside[size_t(s)].push_back(record);
        if (s == sectionOf(t, to - 1)) break;
    }
}

// A grandstand segment over [a, b] of the outside: a deck of seats rising away from the
// track, its front and back walls, end walls where the stand ends, a press box on top.
int32_t standSegment(Track& t, int32_t a, int32_t b, int rows, bool first, bool last, bool press) {
    dk3do::Model& m = t.m;
    const double out = -t.in;
    const double depth = t.Num("row_depth", 3) * FOOT, rise = t.Num("row_rise", 1.7);
    const double setback = t.Num("setback", 28) * FOOT;
    const int ka = trkSection(wrap(t, a)), kb = trkSection(wrap(t, b - 1));
    const double la = wallFace(t, ka, wrap(t, a)) + out * setback;
    const double lb = wallFace(t, kb, wrap(t, b - 1)) + out * setback;
    const double groundZ = at(wrap(t, a), innerLimit(t, ka, wrap(t, a))).z;
    const double frontH = t.Num("wall_height", 4) + t.Num("fence_height", 14) * 0.5;
    const double wallZa = at(wrap(t, a), wallFace(t, ka, wrap(t, a))).z;
    const double z0 = std::max(groundZ / FOOT, wallZa / FOOT) + frontH;
    const double top = z0 + rows * rise;
    auto point = [&](int32_t d, double lat, double zFeet) {
        V3 p = at(wrap(t, d), lat);
        p.z = zFeet * FOOT;
        return p;
    };
    const double backA = la + out * rows * depth, backB = lb + out * rows * depth;
    const V3 inward = outward(t, a) * -1;
    Mesh faces(m), deck(m);
    if (press) {
        const double pd = 26 * FOOT;
        Mesh box(m);
        const V3 f0 = point(a, backA - out * pd, top), f1 = point(b, backB - out * pd, top);
        const V3 r0 = point(a, backA, top), r1 = point(b, backB, top);
        const double h = 18;
        const std::vector<V3> front{f0, f1, f1 + up(h), f0 + up(h)};
        box.Add(box.OneSided(box.Flat(front, t.Col("glass")), front, inward));
        const std::vector<V3> roof{f0 + up(h), f1 + up(h), r1 + up(h), r0 + up(h)};
        box.Add(box.OneSided(box.Flat(roof, t.Col("pressbox")), roof, up(1)));
        const std::vector<V3> back{r0, r0 + up(h), r1 + up(h), r1};
        box.Add(box.OneSided(box.Flat(back, t.Col("standback")), back, inward * -1));
        if (first) {
            const std::vector<V3> e{f0, f0 + up(h), r0 + up(h), r0};
            box.Add(box.OneSided(box.Flat(e, t.Col("pressbox")), e, tangent(a) * -1));
        }
        if (last) {
            const std::vector<V3> e{f1, r1, r1 + up(h), f1 + up(h)};
            box.Add(box.OneSided(box.Flat(e, t.Col("pressbox")), e, tangent(b)));
        }
        faces.Add(box.List());
    }
    const std::vector<V3> back{point(a, backA, groundZ / FOOT), point(b, backB, groundZ / FOOT),
                               point(b, backB, top), point(a, backA, top)};
    faces.Add(faces.OneSided(faces.Flat(back, t.Col("standback")), back, inward * -1));
    const std::vector<V3> seat{point(a, la, z0), point(b, lb, z0), point(b, lb, top),
                               point(a, la, top)};
    const double uA = a / FOOT * 128 / 40, uB = b / FOOT * 128 / 40;
    const double vTop = rows * 8.0;
    deck.Add(
        deck.OneSided(deck.Tex(seat, {{uA, vTop}, {uB, vTop}, {uB, 0}, {uA, 0}}, t.Col("seats")),
                      seat, inward + up(0.0001)));
    // The race's crowd (class 6) and the other sessions' near-empty seats (class 14), one
    // deck: the session shows one of the two, and with the grandstands detail off the deck
    // is drawn in its plain colour, without seats or crowd.
    const int32_t seats = deck.List();
    if (seats != dk3do::NONE) {
        faces.Add(dkmodel::textured(m, "seats", seats, 6));
        faces.Add(dkmodel::textured(m, "seatsmt", seats, 14));
    }
    const std::vector<V3> fascia{point(a, la, groundZ / FOOT), point(b, lb, groundZ / FOOT),
                                 point(b, lb, z0), point(a, la, z0)};
    faces.Add(faces.OneSided(faces.Flat(fascia, t.Col("fascia")), fascia, inward));
    if (first) {
        const std::vector<V3> e{point(a, la, groundZ / FOOT), point(a, la, z0),
                                point(a, backA, top), point(a, backA, groundZ / FOOT)};
        faces.Add(faces.OneSided(faces.Flat(e, t.Col("standback")), e, tangent(a) * -1));
    }
    if (last) {
        const std::vector<V3> e{point(b, lb, groundZ / FOOT), point(b, backB, groundZ / FOOT),
                                point(b, backB, top), point(b, lb, z0)};
        faces.Add(faces.OneSided(faces.Flat(e, t.Col("standback")), e, tangent(b)));
    }
    return object(m, faces);
}

void stands(Track& t, Shared& sh) {
    for (const auto& l : t.style.lines) {
        if (l.size() < 5 || l[0] != "stands" || l[1] != t.folder) continue;
        const bool front = l[2] == "front";
        const int32_t from = front ? t.frontFrom : t.backFrom, to = front ? t.frontTo : t.backTo;
        if (to <= from) continue;
        const double share = std::clamp(std::atof(l[3].c_str()), 0.05, 1.0);
        const int rows = std::clamp(std::atoi(l[4].c_str()), 4, 80);
        const int32_t mid = from + (to - from) / 2, half = int32_t((to - from) * share / 2);
        const int32_t a = mid - half, b = mid + half;
        // Cut at the section starts, so that each segment belongs to one section.
        std::vector<int32_t> cs{a};
        for (int s = 0; s <= t.sections * 2; ++s) {
            const int64_t d = int64_t(t.starts[size_t(s % t.sections)]) +
                              (s / t.sections) * int64_t(t.length) - (a < 0 ? t.length : 0);
            if (d > a && d < b) cs.push_back(int32_t(d));
        }
        cs.push_back(b);
        std::sort(cs.begin(), cs.end());
        for (size_t i = 0; i + 1 < cs.size(); ++i) {
            const int32_t seg = standSegment(t, cs[i], cs[i + 1], rows, i == 0, i + 2 == cs.size(),
                                             front && rows > 30);
            addOutside(t, sh, cs[i], cs[i + 1], seg);
        }
    }
}

// The big boards outside the middle of each turn, facing the infield.
void billboards(Track& t, Shared& sh) {
    dk3do::Model& m = t.m;
    const int ns = g_track.sectionCount;
    int panel = 0;
    for (int i = 0; i < ns; ++i) {
        const TrackSection* s = g_track.sections[i];
        const TrackSection* prev = g_track.sections[(i - 1 + ns) % ns];
        if (s->type != TRK_ARC || prev->type == TRK_ARC) continue;
        int j = i;
        int64_t len = 0;
        while (g_track.sections[j % ns]->type == TRK_ARC && len < t.length)
            len += g_track.sections[j % ns]->length, ++j;
        const int32_t dm = wrap(t, int64_t(s->start) + len / 2);
        const int k = trkSection(dm);
        const double out = -t.in;
        const double lat = wallFace(t, k, dm) + out * t.Num("billboard_setback", 70) * FOOT;
        V3 c = at(dm, lat);
        // On poles from the ground, the board above the top of the banking.
        const double groundZ = at(dm, innerLimit(t, k, dm)).z;
        c.z = groundZ;
        const double lift = std::max(0.0, at(dm, wallFace(t, k, dm)).z - groundZ) / FOOT + 14;
        const V3 along = tangent(dm) * (30 * FOOT);
        const V3 inward = outward(t, dm) * -1;
        Mesh board(m), posts(m);
        const std::vector<V3> face{c - along + up(lift), c + along + up(lift),
                                   c + along + up(lift + 16), c - along + up(lift + 16)};
        const int p = panel++ % 4;
        const double v0 = p * 32 + 31, v1 = p * 32 + 1;
        // Seen from the infield the board reads the same way as the wall's boards.
        const double ua = t.in > 0 ? 256 : 0, ub = 256 - ua;
        board.Add(board.OneSided(board.Tex(face, {{ua, v0}, {ub, v0}, {ub, v1}, {ua, v1}}), face,
                                 inward));
        const std::vector<V3> rear{face[1], face[0], face[3], face[2]};
        posts.Add(posts.OneSided(posts.Flat(rear, t.Col("standback")), rear, inward * -1));
        for (double f : {-0.7, 0.7}) {
            const V3 base = c + along * f;
            const V3 w = dkmodel::unit(along) * (0.6 * FOOT);
            posts.Add(posts.Flat({base - w, base + w, base + w + up(lift), base - w + up(lift)},
                                 t.Col("board_post")));
        }
        Mesh all(m);
        all.Add(posts.List());
        all.Add(texturedList(m, board, "signs"));
        addOutside(t, sh, dm, dm + 1, object(m, all));
    }
}

// The flag stand over the outer wall at the start line, with the flagman on it.
void flagStand(Track& t, Shared& sh) {
    dk3do::Model& m = t.m;
    const int k = trkSection(0);
    const double out = -t.in;
    const double wf = wallFace(t, k, 0);
    const double H = t.Num("wall_height", 4), fence = t.Num("fence_height", 14);
    const double z = at(0, wf).z / FOOT + H + fence + 3;
    auto point = [&](int32_t d, double lateralFeet, double zFeet) {
        V3 p = at(d, wf + lateralFeet * FOOT * out);
        p.z = zFeet * FOOT;
        return p;
    };
    Mesh mesh(m);
    const int32_t half = int32_t(5 * FOOT);
    // The platform, overhanging the track a little, and its two posts on the wall.
    dkmodel::box(mesh, point(-half, -4, z - 0.8),
                 point(half, -4, z - 0.8) - point(-half, -4, z - 0.8),
                 point(-half, 4, z - 0.8) - point(-half, -4, z - 0.8), up(0.8), t.Col("standback"),
                 t.Col("pressbox"));
    for (int32_t d : {-half, half - int32_t(FOOT)})
        dkmodel::box(
            mesh, point(d, 0.5, z - fence - 3), point(d + int32_t(FOOT), 0.5, 0) - point(d, 0.5, 0),
            point(d, 1.5, 0) - point(d, 0.5, 0), up(fence + 2.2), t.Col("post"), t.Col("post"));
    // The flagman stands at the front of the platform, facing the cars coming at him.
    const V3 feet = point(0, -2.5, z);
    const double face = headingAt(0) + PI + (t.in > 0 ? -PI / 6 : PI / 6);
    const int32_t pose[6] = {
        int32_t(std::lround(feet.x)),
        int32_t(std::lround(feet.y)),
        int32_t(std::lround(feet.z)),
        int32_t(uint32_t(int64_t(std::llround(face / (2 * PI) * 4294967296.0)) & 0xFFFFFFFF)),
        0,
        0};
    mesh.Add(m.Dynamic(dk3do::T_DYNAMIC, pose, 0x10000, m.Extern("flagger.3do")));
    const int32_t stand = object(m, mesh);
    addOutside(t, sh, -1, 1, stand);
}

// The infield of an oval: one flat surface inside the inner limit, cut into convex pieces
// around its middle.
int32_t infield(Track& t) {
    dk3do::Model& m = t.m;
    std::vector<V3> loop;
    for (int32_t d = 0; d < t.length; d += int32_t(40 * FOOT))
        loop.push_back(at(d, innerLimit(t, trkSection(d), d)));
    V3 c;
    for (const V3& p : loop) c = c + p;
    c = c * (1.0 / loop.size());
    Mesh mesh(m);
    const size_t chunk = 14;
    for (size_t i = 0; i < loop.size(); i += chunk) {
        std::vector<V3> pts{c};
        for (size_t j = i; j <= i + chunk && j <= loop.size(); ++j)
            pts.push_back(loop[j % loop.size()]);
        if (pts.size() >= 3) mesh.Add(mesh.Flat(pts, t.Col("grass_far")));
    }
    return object(m, mesh);
}

// The garages behind pit road and the scoring pylon, inside.
void insideObjects(Track& t, Shared& sh) {
    dk3do::Model& m = t.m;
    const TrackDescription& desc = trackDesc();
    const PitRoad& p = desc.pit[0];
    const double in = t.in;
    if (p.stallCount > 0 && p.firstStall != p.lastStall) {
        const int32_t a = p.firstStall - 60000,
                      span = trackDeltaForward(p.firstStall, p.lastStall) + 120000;
        const int n = std::max(1, int(span / (t.length / t.sections)));
        for (int i = 0; i < n; ++i) {
            const int32_t d0 = a + int32_t(int64_t(span) * i / n),
                          d1 = a + int32_t(int64_t(span) * (i + 1) / n);
            const int k0 = trkSection(wrap(t, d0)), k1 = trkSection(wrap(t, d1));
            const double g0 = innerLimit(t, k0, wrap(t, d0)) + in * 12 * FOOT;
            const double g1 = innerLimit(t, k1, wrap(t, d1)) + in * 12 * FOOT;
            V3 f0 = at(wrap(t, d0), g0), f1 = at(wrap(t, d1), g1);
            V3 b0 = at(wrap(t, d0), g0 + in * 40 * FOOT), b1 = at(wrap(t, d1), g1 + in * 40 * FOOT);
            const double z = std::min(f0.z, f1.z);
            f0.z = f1.z = b0.z = b1.z = z;
            Mesh facade(m), rest(m);
            const std::vector<V3> front{f0, f1, f1 + up(16), f0 + up(16)};
            // Seen from pit road the fronts read along the direction of travel when the pits
            // lie on the left.
            double u0 = d0 / FOOT * 128 / 60, u1 = d1 / FOOT * 128 / 60;
            if (t.in < 0) std::swap(u0, u1);
            facade.Add(facade.OneSided(facade.Tex(front, {{u0, 31}, {u1, 31}, {u1, 0}, {u0, 0}}),
                                       front, outward(t, wrap(t, d0))));
            const std::vector<V3> roof{f0 + up(16), f1 + up(16), b1 + up(16), b0 + up(16)};
            rest.Add(rest.OneSided(rest.Flat(roof, t.Col("pressbox")), roof, up(1)));
            Mesh all(m);
            all.Add(rest.List());
            all.Add(texturedList(m, facade, "garages"));
            const int32_t obj = object(m, all);
            for (int s = sectionOf(t, d0);; s = (s + 1) % t.sections) {
                sh.inside[size_t(s)].push_back(obj);
                if (s == sectionOf(t, d1 - 1)) break;
            }
        }
    }
    if (!t.convexInfield || t.frontTo <= t.frontFrom) return;
    // The pylon stands in the infield off the middle of the front straight.
    const int32_t dm = wrap(t, t.frontFrom + (t.frontTo - t.frontFrom) / 2);
    const int k = trkSection(dm);
    const V3 base = at(dm, innerLimit(t, k, dm) + in * 110 * FOOT);
    const V3 along = tangent(dm) * (5 * FOOT), across = outward(t, dm) * (-5 * FOOT);
    Mesh faces(m), tex(m);
    const V3 o = base - along * 0.5 - across * 0.5;
    const double h = 64;
    const V3 corners[4] = {o, o + along, o + along + across, o + across};
    for (int i = 0; i < 4; ++i) {
        const V3 p0 = corners[i], p1 = corners[(i + 1) % 4];
        const std::vector<V3> f{p0, p1, p1 + up(h), p0 + up(h)};
        const V3 mid = (p0 + p1) * 0.5 - (o + along * 0.5 + across * 0.5);
        tex.Add(tex.OneSided(tex.Tex(f, {{0, 127}, {32, 127}, {32, 0}, {0, 0}}), f, mid));
    }
    const std::vector<V3> top{corners[0] + up(h), corners[1] + up(h), corners[2] + up(h),
                              corners[3] + up(h)};
    faces.Add(faces.OneSided(faces.Flat(top, t.Col("pylon_post")), top, up(1)));
    Mesh all(m);
    all.Add(faces.List());
    all.Add(texturedList(m, tex, "pylon"));
    const int32_t pylon = object(m, all);
    sh.inside[size_t(sectionOf(t, dm))].push_back(pylon);
}

} // namespace

void buildShared(Track& t) {
    Shared sh;
    sh.outside.resize(size_t(t.sections));
    sh.inside.resize(size_t(t.sections));
    stands(t, sh);
    billboards(t, sh);
    flagStand(t, sh);
    insideObjects(t, sh);
    const int32_t field = t.convexInfield ? infield(t) : dk3do::NONE;
    for (int s = 0; s < t.sections; ++s) {
        std::vector<int32_t> in;
        if (field != dk3do::NONE) in.push_back(field);
        for (int32_t o : sh.inside[size_t(s)]) in.push_back(o);
        if (!in.empty()) t.insideList[size_t(s)] = t.m.List(in);
        if (!sh.outside[size_t(s)].empty())
            t.outsideList[size_t(s)] = t.m.List(sh.outside[size_t(s)]);
    }
}

} // namespace dkscen
