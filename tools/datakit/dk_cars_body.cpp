// The stock-car body: a lower body lofted along the car from its plan outline and profile,
// with wheel arches cut in its sides, a cabin on top with open side windows, a spoiler, the
// cockpit inside with its driver, and the cut of all of it into the damage parts.
#include "tools/datakit/dk_cars.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace dkcars {

namespace {

constexpr double IN = dkmodel::FOOT / 12; // track units per inch
constexpr double PI = 3.14159265358979323846;

double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

// The body's plan outline, profile and livery mapping.
struct Shape {
    const BodyDims& d;
    double hoodLine() const { return d.nose - 14 * IN; }
    double length() const { return d.nose - d.tail; }
    double wheelZ() const { return -d.ride + d.tyreRadius; }
    // Half width in plan: the nose and the tail round in.
    double w(double x) const {
        if (x > d.nose - d.noseCut) {
            const double t = (x - (d.nose - d.noseCut)) / d.noseCut;
            return d.halfWidth - d.noseInset * t * t;
        }
        if (x < d.tail + d.tailCut) {
            const double t = ((d.tail + d.tailCut) - x) / d.tailCut;
            return d.halfWidth - d.tailInset * t * t;
        }
        return d.halfWidth;
    }
    double wt(double x) const { return w(x) - d.shoulder; }
    // The height of the top's edges (hood, cabin shoulders, deck).
    double zTop(double x) const {
        const double hl = hoodLine();
        if (x >= hl) {
            const double t = (x - hl) / (d.nose - hl);
            return d.noseTop + (d.hoodFront - d.noseTop) * (1 - t * t);
        }
        if (x >= d.cowl) return lerp(d.hoodRear, d.hoodFront, (x - d.cowl) / (hl - d.cowl));
        if (x >= d.deckStart)
            return lerp(d.deck + 0.4 * IN, d.hoodRear, (x - d.deckStart) / (d.cowl - d.deckStart));
        return lerp(d.deck - 0.6 * IN, d.deck + 0.4 * IN, (x - d.tail) / (d.deckStart - d.tail));
    }
    double zCentre(double x) const { return zTop(x) + d.crown; }
    double zSide(double x) const { return std::min(d.belt, zTop(x) - 0.6 * IN); }
    // The top's height at a lateral offset (the crown falls off toward the edges).
    double zTopAt(double x, double y) const {
        const double e = wt(x);
        return zTop(x) + d.crown * std::max(0.0, 1 - std::abs(y) / e);
    }
    double bottom(double x) const {
        if (x > d.nose - d.noseCut)
            return lerp(d.rocker, d.airDam, (x - (d.nose - d.noseCut)) / d.noseCut);
        return d.rocker;
    }
    // The livery's texture position of a point of the sides or the top.
    // The texture follows the paint shop's regions, each panel upright in its drawing:
    // the right side on rows from the rocker up, the left side on rows from the belt down,
    // the top on rows from the right edge across; columns from the nose.
    std::pair<double, double> sideUv(V3 p, bool left) const {
        const double t = std::clamp((d.belt - p.z) / (d.belt - d.rocker), 0.0, 1.0);
        const double u = (d.nose - p.x) / length() * TEX_ALONG;
        return left ? std::make_pair(u, TEX_LEFT0 + t * TEX_LEFT_ROWS)
                    : std::make_pair(u, TEX_RIGHT0 + (1 - t) * TEX_RIGHT_ROWS);
    }
    std::pair<double, double> topUv(V3 p) const {
        const double across = std::clamp((p.y + d.halfWidth) / (2 * d.halfWidth), 0.0, 1.0);
        return {(d.nose - p.x) / length() * TEX_ALONG, TEX_TOP0 + across * TEX_TOP_ROWS};
    }
};

Face flat(std::vector<V3> pts, uint8_t colour, V3 out) {
    Face f;
    f.pts = std::move(pts);
    f.colour = colour;
    f.out = out;
    return f;
}

Face side(const Shape& s, std::vector<V3> pts, bool left, uint8_t colour = SLOT_SIDE) {
    Face f = flat(std::move(pts), colour, V3{0, left ? 1.0 : -1.0, 0});
    f.textured = true;
    for (const V3& p : f.pts) f.uv.push_back(s.sideUv(p, left));
    return f;
}

Face top(const Shape& s, std::vector<V3> pts, V3 out, uint8_t colour = SLOT_TOP) {
    Face f = flat(std::move(pts), colour, out);
    f.textured = true;
    for (const V3& p : f.pts) f.uv.push_back(s.topUv(p));
    return f;
}

V3 mirrorY(V3 p) {
    return V3{p.x, -p.y, p.z};
}

std::vector<V3> mirrored(const std::vector<V3>& pts) {
    std::vector<V3> out;
    for (auto it = pts.rbegin(); it != pts.rend(); ++it) out.push_back(mirrorY(*it));
    return out;
}

// A box of faces seen from outside (inside: from within).
void box(std::vector<Face>& out, V3 lo, V3 hi, uint8_t colour, bool inside = false,
         uint8_t topColour = 0) {
    const double s = inside ? -1 : 1;
    const V3 a{lo.x, lo.y, lo.z}, b{hi.x, lo.y, lo.z}, c{hi.x, hi.y, lo.z}, e{lo.x, hi.y, lo.z};
    const V3 a2{lo.x, lo.y, hi.z}, b2{hi.x, lo.y, hi.z}, c2{hi.x, hi.y, hi.z}, e2{lo.x, hi.y, hi.z};
    out.push_back(flat({b, c, c2, b2}, colour, V3{s, 0, 0}));
    out.push_back(flat({a, a2, e2, e}, colour, V3{-s, 0, 0}));
    out.push_back(flat({e, e2, c2, c}, colour, V3{0, s, 0}));
    out.push_back(flat({a, b, b2, a2}, colour, V3{0, -s, 0}));
    out.push_back(flat({a2, b2, c2, e2}, topColour ? topColour : colour, V3{0, 0, s}));
    out.push_back(flat({a, e, c, b}, colour, V3{0, 0, -s}));
}

// The lower body's stations from the nose back, where its outline or a part changes.
std::vector<double> stations(const Shape& s) {
    const BodyDims& d = s.d;
    std::vector<double> x = {d.nose,
                             d.nose - d.noseCut / 3,
                             d.nose - 2 * d.noseCut / 3,
                             d.nose - d.noseCut,
                             s.hoodLine(),
                             d.cowl,
                             d.deckStart,
                             d.tail + d.tailCut,
                             d.tail + d.tailCut / 2,
                             d.tail};
    for (double ax : {d.frontAxle, d.rearAxle})
        for (int k = 0; k <= 8; ++k) x.push_back(ax + d.archRadius * std::cos(PI * k / 8));
    x.push_back(d.frontAxle - d.archRadius - 3 * IN);
    x.push_back(d.rearAxle + d.archRadius + 3 * IN);
    std::sort(x.begin(), x.end(), std::greater<double>());
    x.erase(std::unique(x.begin(), x.end(), [](double a, double b) { return std::abs(a - b) < 1; }),
            x.end());
    return x;
}

// The lower edge of the side at x, seen from the interval that lies on side `toward` of it:
// over an arch the arch's top, else the rocker.
double sideBottom(const Shape& s, double x, double mid) {
    const BodyDims& d = s.d;
    for (double ax : {d.frontAxle, d.rearAxle})
        if (std::abs(mid - ax) < d.archRadius) {
            const double dx = std::clamp(x - ax, -d.archRadius, d.archRadius);
            return s.wheelZ() + std::sqrt(d.archRadius * d.archRadius - dx * dx);
        }
    return s.bottom(x);
}

void lowerBody(const Shape& s, Body& b) {
    const BodyDims& d = s.d;
    const double doorFront = d.frontAxle - d.archRadius - 3 * IN;
    const double doorRear = d.rearAxle + d.archRadius + 3 * IN;
    const std::vector<double> x = stations(s);
    for (size_t i = 0; i + 1 < x.size(); ++i) {
        const double x1 = x[i], x0 = x[i + 1], xm = (x0 + x1) / 2;
        for (int sign : {1, -1}) {
            const bool left = sign > 0;
            const int sidePart = xm > doorFront  ? (left ? 10 : 11)
                                 : xm < doorRear ? (left ? 12 : 13)
                                                 : 0;
            auto P = [&](double xx, double y, double z) { return V3{xx, sign * y, z}; };
            std::vector<V3> sidePts = {P(x1, s.w(x1), sideBottom(s, x1, xm)),
                                       P(x1, s.w(x1), s.zSide(x1)), P(x0, s.w(x0), s.zSide(x0)),
                                       P(x0, s.w(x0), sideBottom(s, x0, xm))};
            b.parts[sidePart].push_back(side(s, sidePts, left));
            std::vector<V3> shoulder = {P(x1, s.w(x1), s.zSide(x1)), P(x1, s.wt(x1), s.zTop(x1)),
                                        P(x0, s.wt(x0), s.zTop(x0)), P(x0, s.w(x0), s.zSide(x0))};
            b.parts[sidePart].push_back(top(s, shoulder, V3{0, sign * 0.7, 0.7}, SLOT_TOP));
            // The top: nose, hood halves, the cabin's shoulders, the deck.
            int topPart = 14;
            double inner = 0;
            if (xm > s.hoodLine())
                topPart = 9;
            else if (xm > d.cowl)
                topPart = left ? 6 : 7;
            else if (xm > d.deckStart)
                topPart = 0, inner = d.glassHalf;
            std::vector<V3> topPts = {
                P(x1, s.wt(x1), s.zTop(x1)), P(x1, inner, s.zTopAt(x1, inner)),
                P(x0, inner, s.zTopAt(x0, inner)), P(x0, s.wt(x0), s.zTop(x0))};
            b.parts[topPart].push_back(top(s, topPts, V3{0, 0, 1}));
        }
    }
    // The nose: the air dam and the bumper cover with its grille and headlights.
    const double n = d.nose, wn = s.w(n), dam = d.airDam + 2.6 * IN;
    Face bumper = flat({V3{n, wn, dam}, V3{n, wn, s.zSide(n)}, V3{n, s.wt(n), s.zTop(n)},
                        V3{n, 0, s.zCentre(n)}, V3{n, -s.wt(n), s.zTop(n)}, V3{n, -wn, s.zSide(n)},
                        V3{n, -wn, dam}},
                       SLOT_END, V3{1, 0, 0});
    const double lamp = s.zSide(n) - 1.0 * IN;
    for (int sign : {1, -1}) {
        bumper.decals.push_back(
            flat({V3{n, sign * (wn - 1.5 * IN), lamp}, V3{n, sign * (wn - 11 * IN), lamp},
                  V3{n, sign * (wn - 11 * IN), lamp - 3.4 * IN},
                  V3{n, sign * (wn - 1.5 * IN), lamp - 3.4 * IN}},
                 C_LIGHT, V3{1, 0, 0}));
    }
    bumper.decals.push_back(flat({V3{n, 9 * IN, dam + 1.5 * IN}, V3{n, -9 * IN, dam + 1.5 * IN},
                                  V3{n, -11 * IN, dam + 6 * IN}, V3{n, 11 * IN, dam + 6 * IN}},
                                 C_BLACK, V3{1, 0, 0}));
    b.parts[8].push_back(bumper);
    b.parts[8].push_back(
        flat({V3{n, wn, d.airDam}, V3{n, wn, dam}, V3{n, -wn, dam}, V3{n, -wn, d.airDam}}, C_BLACK,
             V3{1, 0, 0}));
    // The tail: the rear bumper cover with its lights.
    const double t = d.tail, wtail = s.w(t);
    Face rear = flat({V3{t, -wtail, d.rocker}, V3{t, -wtail, s.zSide(t)},
                      V3{t, -s.wt(t), s.zTop(t)}, V3{t, 0, s.zCentre(t)}, V3{t, s.wt(t), s.zTop(t)},
                      V3{t, wtail, s.zSide(t)}, V3{t, wtail, d.rocker}},
                     SLOT_END, V3{-1, 0, 0});
    const double light = s.zSide(t) - 1.2 * IN;
    for (int sign : {1, -1})
        rear.decals.push_back(flat({V3{t, sign * (wtail - 1.2 * IN), light},
                                    V3{t, sign * (wtail - 1.2 * IN), light - 4.5 * IN},
                                    V3{t, sign * (wtail - 14 * IN), light - 4.5 * IN},
                                    V3{t, sign * (wtail - 14 * IN), light}},
                                   C_TAIL, V3{-1, 0, 0}));
    rear.decals.push_back(flat({V3{t, -wtail, d.rocker}, V3{t, -wtail, d.rocker + 4 * IN},
                                V3{t, wtail, d.rocker + 4 * IN}, V3{t, wtail, d.rocker}},
                               C_BLACK, V3{-1, 0, 0}));
    b.parts[16].push_back(rear);
}

// A disc of n corners in the plane x = at, facing back (toward the driver).
Face disc(double at, double y, double z, double r, uint8_t colour, int n = 12) {
    std::vector<V3> pts;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * PI * k / n;
        pts.push_back(V3{at, y - r * std::cos(a), z + r * std::sin(a)});
    }
    return flat(pts, colour, V3{-1, 0, 0});
}

// What the driver sees of his cockpit (the replay's in-car camera): the dashboard across the
// car below the windshield, the gauges in their binnacle in front of him and the steering
// wheel between. The dash ends at the cockpit's front wall (x1).
void dashboard(const BodyDims& d, double x1, std::vector<Face>& in) {
    const double ex = d.eyeX, ey = d.eyeY, ez = d.eyeZ, gh = d.glassHalf;
    const double dashX = ex + 18 * IN, dashTop = ez - 3 * IN, floor = d.belt - 8 * IN;
    // The dash: its top and the face toward the driver.
    in.push_back(flat({V3{dashX, -(gh - 3 * IN), dashTop}, V3{x1, -(gh - 3 * IN), dashTop},
                       V3{x1, gh - 3 * IN, dashTop}, V3{dashX, gh - 3 * IN, dashTop}},
                      SLOT_COCKPIT, V3{0, 0, 1}));
    in.push_back(flat({V3{dashX, gh - 3 * IN, floor}, V3{dashX, gh - 3 * IN, dashTop},
                       V3{dashX, -(gh - 3 * IN), dashTop}, V3{dashX, -(gh - 3 * IN), floor}},
                      SLOT_COCKPIT, V3{-1, 0, 0}));
    // The binnacle over it in front of the driver, its gauges on the face he looks at: the
    // tachometer in the middle, oil pressure and water temperature beside it.
    const double bx = dashX - 1 * IN, bTop = dashTop + 2.6 * IN, half = 5 * IN;
    std::vector<Face> binnacle;
    box(binnacle, V3{bx, ey - half, dashTop - 1 * IN}, V3{dashX + 4 * IN, ey + half, bTop}, C_PANEL,
        false, SLOT_COCKPIT);
    Face& face = binnacle[1]; // the face toward the driver (x = bx)
    const double gz = dashTop + 1.3 * IN;
    const struct {
        double y, r;
    } gauges[] = {{ey, 1.2 * IN}, {ey + 3.2 * IN, 0.9 * IN}, {ey - 3.2 * IN, 0.9 * IN}};
    for (const auto& g : gauges) {
        face.decals.push_back(disc(bx, g.y, gz, g.r, C_GREY));
        face.decals.push_back(disc(bx, g.y, gz, g.r * 0.82, C_BLACK));
        // The needle, up and to the right.
        const double a = 0.6;
        face.decals.push_back(
            flat({V3{bx, g.y, gz - 0.12 * IN}, V3{bx, g.y, gz + 0.12 * IN},
                  V3{bx, g.y - g.r * 0.75 * std::sin(a), gz + g.r * 0.75 * std::cos(a)}},
                 C_RED, V3{-1, 0, 0}));
    }
    binnacle.erase(binnacle.begin()); // the front one faces the windshield
    in.insert(in.end(), binnacle.begin(), binnacle.end());
    // The wheel: a rim of segments round its hub, tilted back at the top, and three spokes;
    // both sides drawn (it is seen through the windshield too).
    const double wx = ex + 12 * IN, wz = ez - 8 * IN, r0 = 5.7 * IN, r1 = 6.5 * IN;
    const double tilt = 25 * PI / 180;
    auto at = [&](double r, double a) {
        const double up = r * std::sin(a);
        return V3{wx - up * std::sin(tilt), ey - r * std::cos(a), wz + up * std::cos(tilt)};
    };
    const V3 toDriver{-std::cos(tilt), 0, std::sin(tilt)};
    const V3 away{std::cos(tilt), 0, -std::sin(tilt)};
    auto both = [&](std::vector<V3> pts) {
        in.push_back(flat(pts, C_BLACK, toDriver));
        std::reverse(pts.begin(), pts.end());
        in.push_back(flat(pts, C_BLACK, away));
    };
    const int n = 16;
    for (int k = 0; k < n; ++k) {
        const double a0 = 2 * PI * k / n, a1 = 2 * PI * (k + 1) / n;
        both({at(r1, a0), at(r1, a1), at(r0, a1), at(r0, a0)});
    }
    for (double a : {0.0, PI, 1.5 * PI}) {
        const double w = 0.13;
        both({at(1.2 * IN, a - 0.5), at(r0, a - w), at(r0, a + w), at(1.2 * IN, a + 0.5)});
    }
    std::vector<V3> hub;
    for (int k = 0; k < 8; ++k) hub.push_back(at(1.5 * IN, 2 * PI * k / 8));
    both(hub);
}

// The cabin: windshield, roof, rear window and the sides with their open windows.
void cabin(const Shape& s, Body& b) {
    const BodyDims& d = s.d;
    const double gh = d.glassHalf, rh = d.roofHalf;
    const double zc = s.zTopAt(d.cowl, gh), zd = s.zTopAt(d.deckStart, gh);
    const V3 cw{d.cowl, gh, zc}, rf{d.roofFront, rh, d.roof}, rr{d.roofRear, rh, d.roof},
        ds{d.deckStart, gh, zd};
    const size_t cabinFrom = b.parts[0].size();
    Face shield = flat({cw, rf, mirrorY(rf), mirrorY(cw)}, C_GLASS, V3{1, 0, 1.4});
    // A band across the top of the windshield in the car's second colour.
    const double band = 0.16;
    auto along = [](V3 a, V3 c, double t) { return a + (c - a) * t; };
    shield.decals.push_back(
        flat({along(cw, rf, 1 - band), rf, mirrorY(rf), mirrorY(along(cw, rf, 1 - band))},
             SLOT_TRIM, V3{1, 0, 1.4}));
    b.parts[0].push_back(shield);
    b.parts[0].push_back(top(s, {rf, rr, mirrorY(rr), mirrorY(rf)}, V3{0, 0, 1}));
    b.parts[15].push_back(flat({rr, ds, mirrorY(ds), mirrorY(rr)}, C_GLASS, V3{-1, 0, 1.6}));
    // A side at (x along the cabin's foot, t from its foot to the roof).
    auto at = [&](double x, double t) {
        const double u = std::clamp((x - d.deckStart) / (d.cowl - d.deckStart), 0.0, 1.0);
        const double xf = lerp(d.cowl, d.roofFront, t), xr = lerp(d.deckStart, d.roofRear, t);
        const double zb = lerp(zd, zc, u);
        return V3{lerp(xr, xf, u), lerp(gh, rh, t), lerp(zb, d.roof, t)};
    };
    const double xa = d.cowl - 5 * IN, xb = d.cowl - 0.52 * (d.cowl - d.deckStart);
    const double sill = 0.1, rail = 0.9;
    auto strip = [&](double x0, double x1, double t0, double t1) {
        return std::vector<V3>{at(x1, t0), at(x1, t1), at(x0, t1), at(x0, t0)};
    };
    for (int sign : {1, -1}) {
        auto put = [&](std::vector<V3> pts, uint8_t colour) {
            if (sign < 0) pts = mirrored(pts);
            b.parts[0].push_back(flat(pts, colour, V3{0, double(sign), 0.3}));
        };
        put(strip(xa, d.cowl + 1, 0, 1), SLOT_SIDE); // A pillar
        put(strip(xb, xa, 0, sill), SLOT_SIDE);      // below the window
        put(strip(xb, xa, rail, 1), SLOT_SIDE);      // above it
        Face rearSide = flat(strip(d.deckStart - 1, xb, 0, 1), SLOT_SIDE, V3{0, 1, 0.3});
        // The quarter glass behind the door window.
        rearSide.decals.push_back(
            flat(strip(xb - 0.45 * (xb - d.deckStart), xb - 4 * IN, 0.18, 0.84), C_GLASS,
                 V3{0, 1, 0.3}));
        if (sign < 0) {
            rearSide.pts = mirrored(rearSide.pts);
            rearSide.out = V3{0, -1, 0.3};
            for (Face& dc : rearSide.decals) dc.pts = mirrored(dc.pts), dc.out = rearSide.out;
        }
        b.parts[0].push_back(rearSide);
    }
    for (size_t i = cabinFrom; i < b.parts[0].size(); ++i) b.parts[0][i].upper = true;
    for (Face& f : b.parts[15]) f.upper = true;
    // The cockpit: the cabin's inside, the driver and the window net on his side.
    std::vector<Face>& in = b.parts[1];
    // Its walls stop below the glass, so that from the driver's seat (the in-car camera) the
    // track shows through the windshield and the windows; the roof's lining closes it above.
    const double x0 = d.deckStart + 8 * IN, x1 = d.cowl - 4 * IN;
    const double tub = std::min(zc, zd) - 1 * IN, lining = d.roof - 1.5 * IN;
    box(in, V3{x0, -(gh - 2 * IN), d.belt - 8 * IN}, V3{x1, gh - 2 * IN, tub}, SLOT_COCKPIT, true);
    const double lf = d.roofFront - 1 * IN, lr = d.roofRear + 1 * IN, lh = rh - 1 * IN;
    in.push_back(
        flat({V3{lf, lh, lining}, V3{lr, lh, lining}, V3{lr, -lh, lining}, V3{lf, -lh, lining}},
             SLOT_COCKPIT, V3{0, 0, -1}));
    // The driver: his helmet round the eye (seen from inside it shows nothing), the seat
    // behind and below it.
    const double hx = d.eyeX - 1 * IN, hz = d.eyeZ;
    box(in, V3{hx - 14 * IN, d.seatY - 9 * IN, d.belt - 6 * IN},
        V3{hx - 3 * IN, d.seatY + 9 * IN, hz}, SLOT_SEAT);
    std::vector<Face> helmet;
    box(helmet, V3{hx - 5 * IN, d.seatY - 4.5 * IN, hz - 5 * IN},
        V3{hx + 5 * IN, d.seatY + 4.5 * IN, hz + 5 * IN}, SLOT_HELMET_SIDE, false, SLOT_HELMET_TOP);
    helmet[0].decals.push_back(flat({V3{hx + 5 * IN, d.seatY + 4 * IN, hz - 1 * IN},
                                     V3{hx + 5 * IN, d.seatY - 4 * IN, hz - 1 * IN},
                                     V3{hx + 5 * IN, d.seatY - 4 * IN, hz + 2 * IN},
                                     V3{hx + 5 * IN, d.seatY + 4 * IN, hz + 2 * IN}},
                                    SLOT_VISOR, V3{1, 0, 0}));
    in.insert(in.end(), helmet.begin(), helmet.end());
    dashboard(d, x1, in);
    // The net: strings across the driver's window, just outside the cabin's side.
    const double side = d.seatY < 0 ? -1 : 1;
    auto net = [&](std::vector<V3> p) {
        for (V3& q : p) q.y += 0.4 * IN;
        if (side < 0) p = mirrored(p);
        in.push_back(flat(p, SLOT_NET, V3{0, side, 0.3}));
    };
    for (int k = 1; k <= 4; ++k) {
        const double t = lerp(sill, rail, k / 5.0);
        net(strip(xb + 1.2 * IN, xa - 1.2 * IN, t - 0.015, t + 0.015));
    }
    for (int k = 1; k <= 5; ++k) {
        const double xk = lerp(xb, xa, k / 6.0);
        net(strip(xk - 0.6 * IN, xk + 0.6 * IN, sill, rail));
    }
}

void spoiler(const Shape& s, Body& b) {
    const BodyDims& d = s.d;
    const double x = d.tail + 1.2 * IN, z0 = s.zTop(x), half = s.w(d.tail) - 2 * IN;
    const double lean = d.spoilerLean * PI / 180;
    const double x1 = x - d.spoiler * std::sin(lean), z1 = z0 + d.spoiler * std::cos(lean);
    const V3 a{x, half, z0}, c{x1, half, z1};
    b.parts[17].push_back(
        flat({a, c, mirrorY(c), mirrorY(a)}, C_DARK, V3{std::cos(lean), 0, std::sin(lean)}));
    b.parts[17].push_back(
        flat({mirrorY(a), mirrorY(c), c, a}, C_BLACK, V3{-std::cos(lean), 0, -std::sin(lean)}));
    b.spoilerX = x + 0.4 * IN;
}

// What a missing panel shows: the engine bay, the trunk, the sills.
void core(const Shape& s, Body& b) {
    const BodyDims& d = s.d;
    box(b.core, V3{d.cowl + 2 * IN, -16 * IN, d.rocker + 6 * IN},
        V3{s.hoodLine() - 4 * IN, 16 * IN, d.hoodFront - 2 * IN}, SLOT_BAY, false, SLOT_BAY_TOP);
    box(b.core, V3{d.tail + 5 * IN, -22 * IN, d.rocker + 8 * IN},
        V3{d.deckStart - 2 * IN, 22 * IN, d.deck - 2 * IN}, SLOT_TRUNK, false, SLOT_TRUNK_TOP);
}

// The body seen from afar: the lower body as one prism and the cabin as another.
void far(const Shape& s, Body& b) {
    const BodyDims& d = s.d;
    const double n = d.nose - d.noseCut / 2, t = d.tail + d.tailCut / 2;
    const double w = d.halfWidth, wt = w - d.shoulder;
    std::vector<Face>& f = b.far;
    for (int sign : {1, -1}) {
        const bool left = sign > 0;
        auto P = [&](double x, double y, double z) { return V3{x, sign * y, z}; };
        f.push_back(side(
            s, {P(n, w, d.rocker), P(n, w, d.belt), P(t, w, d.belt), P(t, w, d.rocker)}, left));
        f.push_back(
            top(s, {P(n, w, d.belt), P(n, wt, s.zTop(n)), P(t, wt, s.zTop(t)), P(t, w, d.belt)},
                V3{0, 0.7 * sign, 0.7}));
    }
    f.push_back(top(s,
                    {V3{n, wt, s.zTop(n)}, V3{n, -wt, s.zTop(n)}, V3{d.cowl, -wt, s.zTop(d.cowl)},
                     V3{d.cowl, wt, s.zTop(d.cowl)}},
                    V3{0, 0, 1}));
    f.push_back(
        top(s,
            {V3{d.deckStart, wt, s.zTop(d.deckStart)}, V3{d.deckStart, -wt, s.zTop(d.deckStart)},
             V3{t, -wt, s.zTop(t)}, V3{t, wt, s.zTop(t)}},
            V3{0, 0, 1}));
    f.push_back(flat({V3{n, w, d.airDam}, V3{n, w, d.belt}, V3{n, -w, d.belt}, V3{n, -w, d.airDam}},
                     SLOT_END, V3{1, 0, 0}));
    f.push_back(flat({V3{t, -w, d.rocker}, V3{t, -w, d.belt}, V3{t, w, d.belt}, V3{t, w, d.rocker}},
                     SLOT_END, V3{-1, 0, 0}));
    const double gh = d.glassHalf, rh = d.roofHalf, zc = s.zTop(d.cowl), zd = s.zTop(d.deckStart);
    const V3 cw{d.cowl, gh, zc}, rf{d.roofFront, rh, d.roof}, rr{d.roofRear, rh, d.roof},
        ds{d.deckStart, gh, zd};
    const size_t cabinFrom = f.size();
    f.push_back(flat({cw, rf, mirrorY(rf), mirrorY(cw)}, C_GLASS, V3{1, 0, 1.4}));
    f.push_back(top(s, {rf, rr, mirrorY(rr), mirrorY(rf)}, V3{0, 0, 1}));
    f.push_back(flat({rr, ds, mirrorY(ds), mirrorY(rr)}, C_GLASS, V3{-1, 0, 1.6}));
    f.push_back(flat({cw, ds, rr, rf}, SLOT_SIDE, V3{0, 1, 0.3}));
    f.push_back(flat(mirrored({cw, ds, rr, rf}), SLOT_SIDE, V3{0, -1, 0.3}));
    for (size_t i = cabinFrom; i < f.size(); ++i) f[i].upper = true;
}

V3 centreOf(const std::vector<Face>& faces) {
    V3 lo{1e18, 1e18, 1e18}, hi{-1e18, -1e18, -1e18};
    for (const Face& f : faces)
        for (const V3& p : f.pts) {
            lo = V3{std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = V3{std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
    if (faces.empty()) return V3{};
    return V3{std::round((lo.x + hi.x) / 2), std::round((lo.y + hi.y) / 2),
              std::round((lo.z + hi.z) / 2)};
}

// A repeatable number in -1..1 for a point and a seed.
double noiseAt(V3 p, uint32_t seed) {
    uint32_t h = uint32_t(std::llround(p.x)) * 73856093u ^ uint32_t(std::llround(p.y)) * 19349663u ^
                 uint32_t(std::llround(p.z)) * 83492791u ^ seed * 2654435761u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (h & 0xFFFF) / 32767.5 - 1;
}

} // namespace

bool readBodies(const datakit::Context& ctx, std::vector<BodyDims>* out) {
    dkmodel::Source src;
    if (!dkmodel::readSource(ctx, "cars.txt", &src)) return false;
    std::map<std::string, std::map<std::string, double>> v;
    for (const auto& l : src.lines)
        if (l.size() >= 3) v[l[0]][l[1]] = std::atof(l[2].c_str());
    out->clear();
    for (const char* prefix : {"sa", "sn", "ta", "tn"}) {
        const std::string family(1, prefix[0]), form(1, prefix[1]);
        bool ok = true;
        auto get = [&](const std::string& key) {
            for (const std::string& k : {family, form}) {
                auto it = v[k].find(key);
                if (it != v[k].end()) return it->second * IN;
            }
            datakit::fail("models/cars.txt: no %s for %s", key.c_str(), prefix);
            ok = false;
            return 0.0;
        };
        BodyDims d;
        d.prefix = prefix;
        d.ride = get("ride");
        d.nose = get("nose"), d.tail = get("tail");
        d.frontAxle = get("front_axle"), d.rearAxle = get("rear_axle");
        d.frontTrack = get("front_track"), d.rearTrack = get("rear_track");
        d.tyreRadius = get("tyre_radius"), d.tyreHalfWidth = get("tyre_half");
        d.archRadius = get("arch_radius");
        d.halfWidth = get("half_width");
        d.noseInset = get("nose_inset"), d.noseCut = get("nose_cut");
        d.tailInset = get("tail_inset"), d.tailCut = get("tail_cut");
        d.rocker = get("rocker"), d.belt = get("belt"), d.noseTop = get("nose_top");
        d.hoodFront = get("hood_front"), d.hoodRear = get("hood_rear"), d.deck = get("deck");
        d.crown = get("crown"), d.shoulder = get("shoulder");
        d.cowl = get("cowl"), d.roofFront = get("roof_front"), d.roofRear = get("roof_rear");
        d.deckStart = get("deck_start"), d.roof = get("roof");
        d.glassHalf = get("glass_half"), d.roofHalf = get("roof_half");
        d.spoiler = get("spoiler");
        d.spoilerLean = get("spoiler_lean") / IN;
        d.airDam = -d.ride + get("air_gap");
        d.seatY = get("seat_y");
        d.eyeX = get("eye_x"), d.eyeY = get("eye_y"), d.eyeZ = get("eye_z");
        if (!ok) return false;
        out->push_back(d);
    }
    return true;
}

void liveryLayout(const BodyDims& d, Livery* l) {
    const Shape s{d};
    auto u = [&](double x) { return (d.nose - x) / s.length() * 255; };
    auto v = [&](double y) { return 64 + (d.halfWidth - y) / (2 * d.halfWidth) * 63; };
    const double doorFront = d.frontAxle - d.archRadius - 3 * IN;
    const double doorRear = d.rearAxle + d.archRadius + 3 * IN;
    l->doorU = u((doorFront + doorRear) / 2);
    l->quarterU = u((doorRear + d.tail) / 2 - 4 * IN);
    l->decalU = u(d.frontAxle + d.archRadius + 6 * IN);
    l->hoodU0 = u(s.hoodLine()), l->hoodU1 = u(d.cowl);
    l->roofU0 = u(d.roofFront), l->roofU1 = u(d.roofRear);
    l->roofV0 = v(d.roofHalf), l->roofV1 = v(-d.roofHalf);
    l->deckU0 = u(d.deckStart);
}

Body buildBody(const BodyDims& d, bool) {
    Body b;
    const Shape s{d};
    lowerBody(s, b);
    cabin(s, b);
    spoiler(s, b);
    core(s, b);
    far(s, b);
    b.beltTop = d.belt + 0.5 * IN;
    for (int p = 0; p < 18; ++p) b.centre[p] = p >= 6 ? centreOf(b.parts[p]) : V3{};
    return b;
}

std::vector<Face> damaged(const std::vector<Face>& faces, V3 centre, int level, uint32_t seed) {
    std::vector<Face> out;
    const double depth = level >= 2 ? 3.2 * IN : 0.5 * IN;
    for (const Face& f : faces) {
        const V3 n = dkmodel::unit(f.out);
        auto push = [&](V3 p, double scale) {
            return p - n * (depth * scale * (0.6 + 0.4 * noiseAt(p, seed)));
        };
        if (level < 2) {
            Face g = f;
            for (V3& p : g.pts) p = push(p, 0.3);
            for (Face& dc : g.decals)
                for (V3& p : dc.pts) p = push(p, 0.3);
            // Scrapes: rubber from another car and bare metal where the paint came off.
            V3 mid{};
            for (const V3& p : g.pts) mid = mid + p * (1.0 / g.pts.size());
            if (g.pts.size() >= 3 && noiseAt(mid, seed + 1) > -0.4) {
                const V3 a = g.pts[0], c = g.pts[2];
                auto q = [&](double s, double t) { return mid + (a - mid) * s + (c - mid) * t; };
                const bool rubber = noiseAt(mid, seed + 2) > 0;
                g.decals.push_back(flat({q(0.55, 0.1), q(0.1, 0.55), q(-0.05, 0.45), q(0.45, 0.0)},
                                        rubber ? C_BLACK : C_METAL, f.out));
            }
            out.push_back(g);
            continue;
        }
        // A dent: each face folds in about its middle, which goes in furthest.
        V3 mid{};
        std::pair<double, double> muv{0, 0};
        for (size_t i = 0; i < f.pts.size(); ++i) {
            mid = mid + f.pts[i] * (1.0 / f.pts.size());
            if (f.textured)
                muv.first += f.uv[i].first / f.pts.size(),
                    muv.second += f.uv[i].second / f.pts.size();
        }
        const V3 dentMid = push(mid, 1.0);
        for (size_t i = 0; i < f.pts.size(); ++i) {
            const size_t j = (i + 1) % f.pts.size();
            const bool bare = noiseAt(f.pts[i] + f.pts[j], seed + 3) > 0.55;
            Face t = flat({push(f.pts[i], 0.45), push(f.pts[j], 0.45), dentMid},
                          bare ? uint8_t(C_METAL) : f.colour, f.out);
            if (f.textured && !bare) {
                t.textured = true;
                t.uv = {f.uv[i], f.uv[j], muv};
            }
            out.push_back(t);
        }
    }
    (void)centre;
    return out;
}

int32_t writeFaces(dk3do::Model& m, const std::vector<Face>& faces, V3 origin) {
    dkmodel::Mesh list(m);
    for (const Face& f : faces) {
        dkmodel::Mesh one(m);
        std::vector<V3> pts;
        for (const V3& p : f.pts) pts.push_back(p - origin);
        one.Add(f.textured ? one.Tex(pts, f.uv, f.colour) : one.Flat(pts, f.colour));
        for (const Face& dc : f.decals) {
            std::vector<V3> q;
            for (const V3& p : dc.pts) q.push_back(p - origin);
            one.Add(dc.textured ? one.Tex(q, dc.uv, dc.colour) : one.Flat(q, dc.colour));
        }
        list.Add(one.OneSided(one.List(), pts, f.out));
    }
    return list.List();
}

} // namespace dkcars
