// The car model files of the cars folder: per chassis class the intact body, the part set
// and the damaged pieces; the tyres by speed band and hub colour; the pace car with its light
// bar and its texture; and "cars.3do", which holds the pace car's drawable.
//
// Every body's root is a group: its items are the nodes the car drawing turns, swaps or
// hides (0 the body, 1 the cockpit, 2..5 the wheels, then the damage parts or the pace car's
// light bar), and its selected tree draws them in an order that needs no sorting: the far
// wheels, the cockpit, the near wheels, then the shell with its cabin and spoiler split by
// planes.
#include "tools/datakit/dk_cars.h"

#include "tools/datakit/dk_sim.h"
#include "world3d/world3d.h"

#include <cmath>
#include <cstdio>

namespace dkcars {

namespace {

constexpr double PI = 3.14159265358979323846;
// Where the intact body and its cockpit give way to their far forms (the distance
// switches' measure).
constexpr int32_t BODY_NEAR = 520000;
constexpr int32_t COCKPIT_NEAR = 260000;

using dk3do::Model;
using dk3do::NONE;

const int32_t kZero[6] = {0, 0, 0, 0, 0, 0};

int32_t node(Model& m, V3 at, int32_t child) {
    const int32_t pose[6] = {int32_t(std::lround(at.x)),
                             int32_t(std::lround(at.y)),
                             int32_t(std::lround(at.z)),
                             0,
                             0,
                             0};
    return m.Dynamic(dk3do::T_DYNAMIC, pose, 0x10000, child);
}

int32_t bspn(Model& m, double nx, double ny, double nz, V3 p, int32_t front, int32_t back) {
    return m.Facing(dk3do::T_BSPN, dk3do::planeThrough(nx, ny, nz, p.x, p.y, p.z), {front, back});
}

// The far wheels, the cockpit, the near wheels, by the cockpit's side walls: seen from
// outside on the left, the right wheels, the cockpit, the left wheels (and the other way on
// the right); seen from inside (the in-car camera), both wheels' pairs before the cockpit,
// which hides them.
int32_t runningGear(Model& m, const BodyDims& d, const int32_t wheels[4], int32_t cockpit) {
    const int32_t left = bspn(m, 1, 0, 0, V3{}, wheels[0], wheels[2]);
    const int32_t right = bspn(m, 1, 0, 0, V3{}, wheels[1], wheels[3]);
    const double wall = d.glassHalf - 2 * dkmodel::FOOT / 12;
    const int32_t inner = bspn(m, 0, 1, 0, V3{0, -wall, 0}, cockpit, right);
    return bspn(m, 0, 1, 0, V3{0, wall, 0}, left, inner);
}

// The shell: the spoiler behind a plane across the tail, the cabin above one at the belt.
int32_t shellTree(Model& m, const Body& b, int32_t lower, int32_t cabin, int32_t wing) {
    const int32_t body = bspn(m, 0, 0, 1, V3{0, 0, b.beltTop}, cabin, lower);
    return wing == NONE ? body : bspn(m, 1, 0, 0, V3{b.spoilerX, 0, 0}, body, wing);
}

std::vector<Face> part(const Body& b, int p, bool upper) {
    std::vector<Face> out;
    for (const Face& f : b.parts[p])
        if (f.upper == upper) out.push_back(f);
    return out;
}

void append(std::vector<Face>& to, const std::vector<Face>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

int32_t wheelNodes(Model& m, const BodyDims& d, int32_t out[4]) {
    const double z = -d.ride + d.tyreRadius;
    const V3 at[4] = {{d.frontAxle, d.frontTrack, z},
                      {d.frontAxle, -d.frontTrack, z},
                      {d.rearAxle, d.rearTrack, z},
                      {d.rearAxle, -d.rearTrack, z}};
    for (int i = 0; i < 4; ++i) out[i] = node(m, at[i], NONE);
    return out[0];
}

// The distance switch: near or far by the depth of the body's origin.
int32_t byDistance(Model& m, int32_t threshold, int32_t nearRecord, int32_t farRecord) {
    const int32_t origin = m.Vertex(0, 0, 0);
    return m.Operation(0, origin, 1, {{threshold, nearRecord}, {0, farRecord}});
}

bool writeModel(const Model& m, const std::filesystem::path& file) {
    return m.Write(file.string());
}

// An intact body: the whole shell as one node, its far form beyond the switch.
int32_t intactRoot(Model& m, const BodyDims& d, const Body& b, int32_t* items, int32_t extra,
                   int32_t shellMaterial(Model&, int32_t)) {
    std::vector<Face> lower, cabin, wing = b.parts[17];
    for (int p : {0, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}) {
        append(lower, part(b, p, false));
        append(cabin, part(b, p, true));
    }
    const int32_t nearShell = shellTree(m, b, writeFaces(m, lower, V3{}),
                                        writeFaces(m, cabin, V3{}), writeFaces(m, wing, V3{}));
    std::vector<Face> farLower, farCabin;
    for (const Face& f : b.far) (f.upper ? farCabin : farLower).push_back(f);
    const int32_t farShell =
        shellTree(m, b, writeFaces(m, farLower, V3{}), writeFaces(m, farCabin, V3{}), NONE);
    const int32_t shell = shellMaterial(m, byDistance(m, BODY_NEAR, nearShell, farShell));
    items[0] = node(m, V3{}, shell);
    items[1] = node(m, V3{}, byDistance(m, COCKPIT_NEAR, writeFaces(m, b.parts[1], V3{}), NONE));
    int32_t wheels[4];
    wheelNodes(m, d, wheels);
    for (int i = 0; i < 4; ++i) items[2 + i] = wheels[i];
    const int32_t gear = runningGear(m, d, wheels, items[1]);
    return extra == NONE ? m.List({gear, items[0]}) : m.List({gear, items[0], extra});
}

int32_t noMaterial(Model&, int32_t child) {
    return child;
}

bool writeIntact(const std::filesystem::path& dir, const BodyDims& d, const Body& b) {
    Model m;
    int32_t items[6];
    const int32_t selected = intactRoot(m, d, b, items, NONE, noMaterial);
    m.SetRoot(m.Group(selected, std::vector<int32_t>(items, items + 6)));
    return writeModel(m, dir / (d.prefix + "_norm.3do"));
}

bool writePartSet(const std::filesystem::path& dir, const BodyDims& d, const Body& b) {
    Model m;
    std::vector<int32_t> items(18, NONE);
    for (int p = 6; p <= 17; ++p)
        items[p] = node(m, b.centre[p], writeFaces(m, b.parts[p], b.centre[p]));
    // The fixed shell holds the panels' nodes, so they tilt with the body.
    std::vector<Face> lowerFixed = part(b, 0, false), cabinFixed = part(b, 0, true);
    int32_t lowerList = writeFaces(m, lowerFixed, V3{});
    std::vector<int32_t> lower = {writeFaces(m, b.core, V3{})};
    if (lowerList != NONE) lower.push_back(lowerList);
    for (int p : {6, 7, 8, 9, 10, 11, 12, 13, 14, 16}) lower.push_back(items[p]);
    const int32_t cabin = m.List({writeFaces(m, cabinFixed, V3{}), items[15]});
    items[0] = node(m, V3{}, shellTree(m, b, m.List(lower), cabin, items[17]));
    items[1] = node(m, V3{}, writeFaces(m, b.parts[1], V3{}));
    int32_t wheels[4];
    wheelNodes(m, d, wheels);
    for (int i = 0; i < 4; ++i) items[2 + i] = wheels[i];
    const int32_t selected = m.List({runningGear(m, d, wheels, items[1]), items[0]});
    m.SetRoot(m.Group(selected, items));
    return writeModel(m, dir / (d.prefix + "_dmg.3do"));
}

bool writePieces(const std::filesystem::path& dir, const BodyDims& d, const Body& b,
                 uint32_t seed) {
    Model m;
    std::vector<int32_t> items;
    for (int p = 2; p <= 16; ++p) {
        for (int level : {1, 2}) {
            if (p <= 5) {
                items.push_back(NONE);
                continue;
            }
            items.push_back(writeFaces(
                m, damaged(b.parts[p], b.centre[p], level, seed + p * 7 + level), b.centre[p]));
        }
    }
    m.SetRoot(m.Group(NONE, items));
    return writeModel(m, dir / (d.prefix + "_pcs.3do"));
}

// ---- tyres ----

struct Hub {
    const char* name;
    uint8_t colour, dark;
};
const Hub kHubs[10] = {{"blk", 61, 57},  {"bgn", 130, 85}, {"dkb", 170, 173}, {"gld", 104, 100},
                       {"dkg", 76, 78},  {"ltb", 42, 38},  {"dkr", 198, 195}, {"dks", 166, 169},
                       {"wht", 188, 51}, {"dky", 101, 98}};

// A tyre about its axle (y), its outer face toward +y: the tread, the sidewall with the
// wheel, and the inner face. The slow band shows the lug nuts, the fast one a blurred
// wheel.
bool writeTyre(const std::filesystem::path& dir, const BodyDims& d, const Hub& hub, int band) {
    Model m;
    dkmodel::Mesh faces(m);
    const double r = d.tyreRadius, hw = d.tyreHalfWidth;
    const int n = band == 3 ? 8 : 12;
    auto rim = [&](double radius, double y, int k, int count, double phase = 0) {
        const double a = 2 * PI * k / count + phase;
        return V3{radius * std::cos(a), y, radius * std::sin(a)};
    };
    for (int k = 0; k < n; ++k) {
        const std::vector<V3> q = {rim(r, hw, k, n), rim(r, hw, k + 1, n), rim(r, -hw, k + 1, n),
                                   rim(r, -hw, k, n)};
        const V3 mid = rim(r, 0, k, n, PI / n);
        faces.Add(faces.OneSided(faces.Flat(q, k % 2 ? C_RUBBER : C_DARK), q, mid));
    }
    auto disc = [&](double radius, double y, int count, double phase = 0) {
        std::vector<V3> p;
        for (int k = 0; k < count; ++k) p.push_back(rim(radius, y, k, count, phase));
        return p;
    };
    dkmodel::Mesh outer(m);
    const std::vector<V3> wall = disc(r, hw, n);
    outer.Add(outer.Flat(wall, C_RUBBER));
    const double hubR = r * 0.58;
    outer.Add(outer.Flat(disc(hubR, hw, band == 3 ? 8 : 10), band == 3 ? hub.dark : hub.colour));
    if (band < 3) outer.Add(outer.Flat(disc(r * 0.18, hw, 6), hub.dark));
    if (band == 1)
        for (int k = 0; k < 5; ++k) {
            const V3 c = rim(r * 0.33, hw, k, 5);
            const double s = r * 0.045;
            outer.Add(outer.Flat(
                {c + V3{s, 0, s}, c + V3{-s, 0, s}, c + V3{-s, 0, -s}, c + V3{s, 0, -s}}, C_GREY));
        }
    faces.Add(faces.OneSided(outer.List(), wall, V3{0, 1, 0}));
    const std::vector<V3> inner = disc(r, -hw, n);
    faces.Add(faces.OneSided(faces.Flat(inner, C_RUBBER), inner, V3{0, -1, 0}));
    m.SetRoot(faces.List());
    char name[32];
    std::snprintf(name, sizeof name, "tire%s%d.3do", hub.name, band);
    return writeModel(m, dir / name);
}

// ---- the pace car ----

// The bar of lamps across the roof: both halves dim, or one of them lit.
int32_t lightBar(Model& m, const BodyDims& d, int lit) {
    std::vector<Face> bar;
    const double IN = dkmodel::FOOT / 12;
    const double x = (d.roofFront + d.roofRear) / 2, half = d.roofHalf - 3 * IN, z = d.roof;
    auto lampBox = [&](double y0, double y1, uint8_t colour) {
        const V3 lo{x - 4 * IN, y0, z + 1 * IN}, hi{x + 4 * IN, y1, z + 6 * IN};
        const V3 a{lo.x, lo.y, lo.z}, b{hi.x, lo.y, lo.z}, c{hi.x, hi.y, lo.z}, e{lo.x, hi.y, lo.z};
        const V3 a2{lo.x, lo.y, hi.z}, b2{hi.x, lo.y, hi.z}, c2{hi.x, hi.y, hi.z},
            e2{lo.x, hi.y, hi.z};
        Face f;
        f.colour = colour;
        auto put = [&](std::vector<V3> p, V3 out) {
            f.pts = std::move(p);
            f.out = out;
            bar.push_back(f);
        };
        put({b, c, c2, b2}, V3{1, 0, 0});
        put({a, a2, e2, e}, V3{-1, 0, 0});
        put({a2, b2, c2, e2}, V3{0, 0, 1});
        put({e, e2, c2, c}, V3{0, 1, 0});
        put({a, b, b2, a2}, V3{0, -1, 0});
    };
    // The base, then amber lamps outboard and red ones inboard on each side.
    lampBox(-half, half, C_BLACK);
    for (int side = 0; side < 2; ++side) {
        const double s = side == 0 ? 1 : -1;
        const bool on = lit == side + 1;
        auto y = [&](double t) { return s * t * half; };
        auto span = [&](double t0, double t1, uint8_t c) {
            lampBox(std::min(y(t0), y(t1)), std::max(y(t0), y(t1)), c);
        };
        span(0.55, 0.95, on ? C_AMBER : C_AMBER_DIM);
        span(0.12, 0.5, on ? C_RED : C_RED_DIM);
    }
    return writeFaces(m, bar, V3{x, 0, z});
}

int32_t paceMaterial(Model& m, int32_t child) {
    dk3do::Material mat;
    mat.child = child;
    mat.texture = "pacecar";
    mat.hasClass = true;
    mat.renderClass = 4;
    return m.Mat(mat);
}

bool writePaceCar(const std::filesystem::path& dir, const BodyDims& d, const Body& b) {
    Model m;
    int32_t items[9];
    const double x = (d.roofFront + d.roofRear) / 2;
    const V3 barAt{x, 0, d.roof};
    items[6] = node(m, barAt, lightBar(m, d, 0));
    items[7] = node(m, barAt, lightBar(m, d, 1));
    items[8] = node(m, barAt, lightBar(m, d, 2));
    const int32_t drawn = intactRoot(m, d, b, items, items[6], paceMaterial);
    // The pace car's own colours in its plain faces.
    Livery l;
    l.primary = dkmodel::rgb(240, 240, 242);
    l.secondary = dkmodel::rgb(214, 172, 40);
    l.ink = dkmodel::rgb(200, 30, 28);
    dk3do::Material colours;
    colours.child = drawn;
    colours.pairs = liveryPairs(l);
    m.SetRoot(m.Group(m.Mat(colours), std::vector<int32_t>(items, items + 9)));
    return writeModel(m, dir / "pacecar.3do");
}

bool writePaceTexture(const std::filesystem::path& dir, const BodyDims& d) {
    Livery l;
    l.primary = dkmodel::rgb(240, 240, 242);
    l.secondary = dkmodel::rgb(214, 172, 40);
    l.ink = dkmodel::rgb(200, 30, 28);
    l.sponsor = "OFFICIAL";
    l.make = "PACE";
    l.paceCar = true;
    liveryLayout(d, &l);
    Mip* mip = liveryMip(l);
    file_tag* f = nullptr;
    const std::string file = (dir / "pacecar.mip").string();
    const bool ok = mip && libfileCreate(&f, file.c_str()) && mipWrite(f, mip, nullptr, nullptr);
    if (f) libfileClose(f);
    if (mip) mipFree(mip);
    if (!ok) datakit::fail("cannot write %s", file.c_str());
    return ok;
}

bool writeCarsList(const std::filesystem::path& dir) {
    Model m;
    m.SetRoot(m.Group(NONE, {m.Extern("pacecar.3do")}));
    return writeModel(m, dir / "cars.3do");
}

bool buildCarModels(const datakit::Context& ctx) {
    std::vector<BodyDims> bodies;
    if (!dkmodel::loadPalette3d(ctx) || !readBodies(ctx, &bodies) || !dksim::gameBegin(ctx))
        return false;
    const std::filesystem::path dir = ctx.homeDir / "cars";
    for (size_t k = 0; k < bodies.size(); ++k) {
        const Body b = buildBody(bodies[k], false);
        if (!writeIntact(dir, bodies[k], b) || !writePartSet(dir, bodies[k], b) ||
            !writePieces(dir, bodies[k], b, uint32_t(101 + 37 * k)))
            return false;
    }
    for (int band = 1; band <= 3; ++band)
        for (const Hub& h : kHubs)
            if (!writeTyre(dir, bodies[0], h, band)) return false;
    const Body pace = buildBody(bodies[0], true);
    return writePaceTexture(dir, bodies[0]) && writePaceCar(dir, bodies[0], pace) &&
           writeCarsList(dir);
}

} // namespace

} // namespace dkcars

DATAKIT_STEP(29, "car models", dkcars::buildCarModels);
