// The wall contact of a collision body: its five points against the walls either side and
// against the ends of pit walls, resolved in a few passes of impulses, with the sparks, sound
// and kick of a hard hit.
#include "sim/race/crash_local.h"

#include "sim/race/race_events.h"
#include "sim/race/race_local.h"
#include "sim/race/world_local.h"
#include "sim/race/race_events.h"

#include "core/core_math.h"
#include "core/core_session.h"
#include "core/core_text.h"
#include "platform/vexcore/vexcore.h"

#include <vector>

namespace {

constexpr int WALL_PASSES = 10;
constexpr int32_t DAMAGE_IMPULSE = 400585, HEAVY_IMPULSE = 1201758;
constexpr int32_t TORQUE_LIMIT = 900000;
constexpr BinaryAngle FRICTION_TURN = 306783378u; // about 25.7 degrees
// Half a car's width: the collision outlines' corners across.
constexpr int32_t CAR_HALF_WIDTH = 17000;

// The end of a pit wall: a barrier strip inside the track's bands that starts or stops at a
// section boundary. A car can run its side onto it with every point still clear of walls.
struct WallEnd {
    int32_t distance;
    int32_t low, high; // the strip's laterals there
    int32_t toward;    // +1 the wall runs on toward greater distances, -1 back
};

struct WallEnds {
    uint32_t signature = 0;
    int32_t length = 0;
    std::vector<WallEnd> ends;
};
WallEnds s_ends;

bool interiorBarrier(const TrackSurfaceBand* b, int32_t n, int32_t i) {
    return i > 0 && i + 1 < n && (b[i].surface & TRK_BAND_BARRIER) != 0;
}

// True when section s has an interior barrier strip overlapping [low, high] at fraction f.
bool hasBarrierOver(int32_t s, Fixed30 f, int32_t low, int32_t high) {
    const TrackSurfaceBand* b = g_track.sectionBands[s];
    const int32_t n = b ? g_track.sections[s]->bandCount : 0;
    for (int32_t i = 1; i + 1 < n; ++i) {
        if (!interiorBarrier(b, n, i)) continue;
        const int32_t lo = trackBandBoundary(&b[i], f), hi = trackBandBoundary(&b[i + 1], f);
        if (lo < high && hi > low) return true;
    }
    return false;
}

const std::vector<WallEnd>& wallEnds(void) {
    const int32_t ns = g_track.sectionCount;
    if (s_ends.signature == trackSignature() && s_ends.length == trackLength()) return s_ends.ends;
    s_ends = WallEnds{};
    s_ends.signature = trackSignature();
    s_ends.length = trackLength();
    for (int32_t s = 0; s < ns; ++s) {
        const TrackSection* sec = g_track.sections[s];
        const TrackSurfaceBand* b = g_track.sectionBands[s];
        const int32_t n = b ? sec->bandCount : 0;
        const int32_t prev = (s + ns - 1) % ns, next = (s + 1) % ns;
        for (int32_t i = 1; i + 1 < n; ++i) {
            if (!interiorBarrier(b, n, i)) continue;
            const int32_t lo0 = trackBandBoundary(&b[i], 0), hi0 = trackBandBoundary(&b[i + 1], 0);
            const int32_t lo1 = trackBandBoundary(&b[i], 0x40000000);
            const int32_t hi1 = trackBandBoundary(&b[i + 1], 0x40000000);
            if (!hasBarrierOver(prev, 0x40000000, lo0, hi0))
                s_ends.ends.push_back({sec->start, lo0, hi0, 1});
            if (!hasBarrierOver(next, 0, lo1, hi1))
                s_ends.ends.push_back({sec->start + sec->length, lo1, hi1, -1});
        }
    }
    return s_ends.ends;
}

struct Contact {
    int point;          // the outline point that takes it
    int32_t depth;      // how far it must move back
    BinaryAngle normal; // the direction it is pushed, track frame (0 along the track)
    int32_t distance, lateral;
};

void placePoints(RigidBody* b) {
    const int64_t c = fixCos(b->heading), s = fixSin(b->heading);
    for (int i = 0; i < b->count; ++i) {
        RigidBodyPoint& p = b->points[i];
        p.distance = b->distance + static_cast<int32_t>((p.along * c - p.across * s) >> 30);
        p.lateral = b->lateral + static_cast<int32_t>((p.along * s + p.across * c) >> 30);
    }
}

// A point outside the run of drivable bands it came from. The run is looked up at the point's
// previous lateral, so a point that went deep into a thin wall is still pushed back to the
// side it came from; a point that stood inside a wall goes to the side of the body's centre
// (a corner over the edge of a pit wall goes back with the rest of the car).
bool pointContact(RigidBodyPoint& p, int32_t centreLateral, Contact* out) {
    trackWallsAt(&p.span, p.distance, p.prevLateral);
    if (p.prevLateral < p.span.leftLateral || p.prevLateral > p.span.rightLateral)
        trackWallsAt(&p.span, p.distance, centreLateral);
    p.depth = p.side = 0;
    if (p.lateral < p.span.leftLateral) {
        p.depth = p.span.leftLateral - p.lateral + 50;
        p.side = -1;
        out->normal = p.span.leftAngle + 0x40000000u;
    } else if (p.lateral > p.span.rightLateral) {
        p.depth = p.lateral - p.span.rightLateral + 50;
        p.side = 1;
        out->normal = p.span.rightAngle - 0x40000000u;
    } else {
        return false;
    }
    out->depth = p.depth;
    out->distance = p.distance;
    out->lateral = p.lateral;
    return true;
}

// Signed area test: > 0 when q lies left of the edge a -> b.
int64_t sideOf(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t qx, int64_t qy) {
    return (bx - ax) * (qy - ay) - (by - ay) * (qx - ax);
}

// A wall end inside the body's outline: the body is pushed off it across its nearest edge.
bool spearContact(RigidBody* b, Contact* out) {
    const int32_t length = trackLength();
    for (const WallEnd& e : wallEnds()) {
        const int32_t dd = trackDeltaSigned(b->distance, e.distance % length);
        if (dd > b->radius || dd < -b->radius) continue;
        const int32_t ed = b->distance + dd;
        const int32_t el = (e.low + e.high) / 2;
        // The outline runs counter-clockwise in (distance, lateral): every edge has the end
        // on its left when the end lies inside.
        int64_t best = INT64_MAX;
        int bestEdge = -1;
        bool inside = true;
        for (int i = 0; i < b->count && inside; ++i) {
            const RigidBodyPoint& p = b->points[i];
            const RigidBodyPoint& q = b->points[(i + 1) % b->count];
            const int64_t s = sideOf(q.distance, q.lateral, p.distance, p.lateral, ed, el);
            const int64_t len = fixHypot(p.distance - q.distance, p.lateral - q.lateral);
            if (s <= 0) {
                inside = false;
            } else if (len > 0 && s / len < best) {
                best = s / len;
                bestEdge = i;
            }
        }
        if (!inside) continue;
        if (bestEdge < 0) {
            _Error("Bad pitwall spear\n");
            continue;
        }
        const RigidBodyPoint& p = b->points[bestEdge];
        const RigidBodyPoint& q = b->points[(bestEdge + 1) % b->count];
        // Pushed along the edge's inward normal, so the edge moves past the wall end.
        out->normal = fixAtan2(q.distance - p.distance, q.lateral - p.lateral) + 0x40000000u;
        out->depth = static_cast<int32_t>(best) + 50;
        out->point =
            fixHypot(p.distance - ed, p.lateral - el) <= fixHypot(q.distance - ed, q.lateral - el)
                ? bestEdge
                : (bestEdge + 1) % b->count;
        out->distance = ed;
        out->lateral = el;
        return true;
    }
    return false;
}

// A thin wall (a pit wall) inside the track's bands at a distance: its section and band, and
// the band's two laterals there.
struct ThinWall {
    int32_t section = -1, band = -1;
    int32_t low = 0, high = 0;
    BinaryAngle lowAngle = 0, highAngle = 0;
};

int32_t wrapped(int32_t d) {
    const int32_t length = trackLength();
    if (length <= 0) return d;
    d %= length;
    return d < 0 ? d + length : d;
}

Fixed30 sectionFraction(const TrackSection* sec, int32_t d) {
    const int32_t rel = d - sec->start;
    if (rel <= 0) return 0;
    if (rel >= sec->length) return 0x40000000;
    return fixMulDiv(rel, 0x40000000, sec->length);
}

// The thin wall of section s nearest to `lateral` at distance d (wrapped), if any.
bool thinWallAt(int32_t s, int32_t d, int32_t lateral, ThinWall* out) {
    const TrackSection* sec = g_track.sections[s];
    const TrackSurfaceBand* b = g_track.sectionBands[s];
    const int32_t n = b ? sec->bandCount : 0;
    const Fixed30 f = sectionFraction(sec, d);
    bool found = false;
    int64_t best = INT64_MAX;
    for (int32_t i = 1; i + 1 < n; ++i) {
        if (!interiorBarrier(b, n, i)) continue;
        const int32_t lo = trackBandBoundary(&b[i], f), hi = trackBandBoundary(&b[i + 1], f);
        const int64_t off =
            lateral < lo ? int64_t{lo} - lateral : (lateral > hi ? int64_t{lateral} - hi : 0);
        if (off >= best) continue;
        best = off;
        found = true;
        out->section = s;
        out->band = i;
        out->low = lo;
        out->high = hi;
        out->lowAngle = fixAtan2(sec->length, b[i].endLateral - b[i].startLateral);
        out->highAngle = fixAtan2(sec->length, b[i + 1].endLateral - b[i + 1].startLateral);
    }
    return found;
}

// A body across a thin wall: two consecutive points on either side of it, none of them inside
// it (a wall thinner than the car passes between its corners). The body goes back to the side
// its centre is on: every point on or beyond the wall's other face is pushed back across it,
// the deepest taking the contact.
bool straddleContact(RigidBody* b, Contact* out) {
    const int32_t length = trackLength();
    for (int i = 0; i < b->count; ++i) {
        const RigidBodyPoint& p = b->points[i];
        const RigidBodyPoint& q = b->points[(i + 1) % b->count];
        const int32_t pd = wrapped(p.distance), qd = wrapped(q.distance);
        ThinWall wp, wq;
        if (!thinWallAt(trackSectionIndexCached(pd), pd, p.lateral, &wp) ||
            !thinWallAt(trackSectionIndexCached(qd), qd, q.lateral, &wq))
            continue;
        // The same wall at both points: overlapping laterals.
        if (wp.high < wq.low || wq.high < wp.low) continue;
        const bool across = (p.lateral < wp.low && q.lateral > wq.high) ||
                            (p.lateral > wp.high && q.lateral < wq.low);
        if (!across) continue;
        const int32_t cd = wrapped(b->distance);
        ThinWall wc = wp;
        thinWallAt(trackSectionIndexCached(cd), cd, b->lateral, &wc);
        const bool toLow = b->lateral < (int64_t{wc.low} + wc.high) / 2;
        int32_t deepest = 0, point = -1;
        for (int k = 0; k < b->count; ++k) {
            const RigidBodyPoint& r = b->points[k];
            const int32_t rd = wrapped(r.distance);
            ThinWall wr = wc;
            thinWallAt(trackSectionIndexCached(rd), rd, r.lateral, &wr);
            const int32_t depth = toLow ? r.lateral - wr.low : wr.high - r.lateral;
            if (depth > deepest) {
                deepest = depth;
                point = k;
            }
        }
        if (point < 0) continue;
        out->point = point;
        out->depth = deepest + 50;
        out->normal = toLow ? wc.lowAngle - 0x40000000u : wc.highAngle + 0x40000000u;
        out->distance = length > 0 ? b->points[point].distance : 0;
        out->lateral = b->points[point].lateral;
        b->points[point].side = toLow ? 1 : -1;
        return true;
    }
    return false;
}

int32_t roundAway(int64_t v) {
    return static_cast<int32_t>(v > 0 ? v + 1 : (v < 0 ? v - 1 : 0));
}

int32_t clampTorque(int64_t v) {
    return static_cast<int32_t>(v > TORQUE_LIMIT ? TORQUE_LIMIT
                                                 : (v < -TORQUE_LIMIT ? -TORQUE_LIMIT : v));
}

bool onClientForOtherCar(const RigidBody* b) {
    return netRole() == NET_SLAVE && carLink(b->slot) != g_playerCar;
}

// One contact's impulse of magnitude m: damage, then the body's velocity terms. The change is
// split between moving and turning by the contact's lever, so the point itself comes back by
// its depth whatever share the turn takes.
void wallImpulse(RigidBody* b, const Contact& c, int32_t m) {
    RigidBodyPoint& p = b->points[c.point];
    if (m > b->impulseMax) {
        b->impulseMax = m;
        b->impulseDistance = c.distance;
        b->impulseLateral = c.lateral;
        b->impulseSide = p.side;
    }
    BinaryAngle a = c.normal;
    const int32_t sa = static_cast<int32_t>(a);
    const uint32_t mag =
        sa < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(sa)) : static_cast<uint32_t>(sa);
    if (mag > 0x10000000u && mag < 0x70000000u) {
        // The wall drags against the point's motion along the track.
        const bool forward = p.distance - p.prevDistance >= 0;
        a += (sa > 0) == forward ? FRICTION_TURN : static_cast<BinaryAngle>(0u - FRICTION_TURN);
    }
    const int64_t cs = fixCos(a), sn = fixSin(a);
    RaceCar* car = carLink(b->slot);
    if (m > DAMAGE_IMPULSE && car && !onClientForOtherCar(b)) {
        const BinaryAngle world = a + static_cast<BinaryAngle>(car->pose[3]);
        const int64_t k = static_cast<int64_t>(m) * 256 / b->mass;
        const int32_t ix = static_cast<int32_t>((k * fixCos(world)) >> 30);
        const int32_t iy = static_cast<int32_t>((k * fixSin(world)) >> 30);
        (m < HEAVY_IMPULSE ? p.light : p.heavy)(car, ix, iy);
    }
    const int64_t dv = static_cast<int64_t>(m) * 256 / b->mass;
    const int64_t vd = (dv * cs) >> 30, vl = (dv * sn) >> 30;
    const int64_t rd = p.distance - b->distance, rl = p.lateral - b->lateral;
    // Lever across the push, and the body's radius of gyration squared (inertia << 22).
    const int64_t across = (rd * sn - rl * cs) >> 30;
    const int64_t gyration = static_cast<int64_t>(b->inertia) << 22;
    const int64_t share = gyration * 4096 / (gyration + across * across);
    const int64_t jd = clampTorque((static_cast<int64_t>(m) * cs) >> 30) * 256 / b->mass;
    const int64_t jl = clampTorque((static_cast<int64_t>(m) * sn) >> 30) * 256 / b->mass;
    const int64_t turn = (rd * jl - rl * jd) * 163 / b->inertia;
    b->velDistance += roundAway((vd * share) >> 12);
    b->velLateral += roundAway((vl * share) >> 12);
    b->velHeading += static_cast<int32_t>((turn * share) >> 12);
}

void integrate(RigidBody* b) {
    const int32_t blend = arcadeBodyBlend();
    b->distance += static_cast<int32_t>(static_cast<int64_t>(b->velDistance) * blend / 100);
    b->lateral += static_cast<int32_t>(static_cast<int64_t>(b->velLateral) * blend / 100);
    b->heading += static_cast<BinaryAngle>(static_cast<int64_t>(b->velHeading) * blend / 100);
    const int32_t length = trackLength();
    if (length > 0) {
        b->distance %= length;
        if (b->distance < 0) b->distance += length;
    }
    b->velDistance = b->velLateral = b->velHeading = 0;
}

// The force-feedback value of a wall kick: the impulse scaled to 0..1, signed by the wall's
// side.
float wallKickForce(int32_t impulse, int32_t side) {
    float v = static_cast<float>(impulse) * 2.5e-6f;
    if (v > 1.0f) v = 1.0f;
    if (v < 0.0f) v = 0.0f;
    return side < 0 ? -v : v;
}

void wallEffects(RigidBody* b) {
    if (onClientForOtherCar(b)) return;
    const int32_t moved = iabs(b->stepDistance) + iabs(b->stepLateral);
    const int32_t m = b->impulseMax;
    if (moved <= 5859 || m <= 2499) return;
    const int32_t d = b->impulseDistance, l = b->impulseLateral;
    RaceCar* car = carLink(b->slot);
    const int32_t speed = car ? car->speed : 0, lateralSpeed = car ? car->lateralSpeed : 0;
    if (moved < 14650 || m < 10000) {
        raceEmit(&RaceEvents::onCrashSound, m / 984, d, l, 0);
    } else if (m < 125000) {
        raceEmit(&RaceEvents::onSparks, d, l, 8500, speed, lateralSpeed, m / 4);
        raceEmit(&RaceEvents::onCrashSound, m / 984, d, l, 0);
    } else {
        raceEmit(&RaceEvents::onSparks, d, l, 8500, speed, lateralSpeed, m / 4);
        if (car && car == g_playerCar) {
            if (m > 400000) raceEmit(&RaceEvents::onSpotterHoldAfterContact);
            playerKick(m / 100000, wallKickForce(m, b->impulseSide));
        }
        raceEmit(&RaceEvents::onCrashSound, 127, d, l, 0);
    }
}

} // namespace

bool carWallHold(RaceCar* car, int32_t fromLateral) {
    if (!car || car->offTrack || trackLength() <= 0) return false;
    // The walls of the run the car drove in: a step may not carry it through a thin wall into
    // the run beyond, nor leave its centre inside a wall (the end of a pit wall it ran onto).
    TrackWalls w;
    if (!trackWallsAt(&w, car->distance, fromLateral)) return false;
    if (car->lateral >= w.leftLateral && car->lateral <= w.rightLateral) return false;
    // Back against the wall it met, its side on the wall's line where the run is wide enough.
    const int32_t room = (w.rightLateral - w.leftLateral) / 2;
    const int32_t side = room < CAR_HALF_WIDTH ? room : CAR_HALF_WIDTH;
    car->lateral = car->lateral < w.leftLateral ? w.leftLateral + side : w.rightLateral - side;
    car->lateralSpeed = car->lateralAccel = 0;
    return true;
}

bool crashCarWall(RigidBody* body) {
    if (!body || trackLength() <= 0) return false;
    RaceCar* car = carLink(body->slot);
    if (car && car == g_playerCar && towStranded()) return false;

    placePoints(body);
    // Clear of both walls by the body's radius at both ends, between the same walls: no
    // point can touch anything this step.
    TrackWalls a, z;
    trackWallsAt(&a, body->distance - body->radius, body->lateral);
    trackWallsAt(&z, body->distance + body->radius, body->lateral);
    const int32_t r = body->radius;
    if (a.section == z.section && a.leftBand == z.leftBand && a.rightBand == z.rightBand &&
        body->lateral - a.leftLateral >= r && a.rightLateral - body->lateral >= r &&
        body->lateral - z.leftLateral >= r && z.rightLateral - body->lateral >= r) {
        for (int i = 0; i < body->count; ++i) {
            body->points[i].prevDistance = body->points[i].distance;
            body->points[i].prevLateral = body->points[i].lateral;
        }
        return false;
    }

    body->impulseMax = 0;
    bool touched = false;
    for (int pass = 0; pass < WALL_PASSES; ++pass) {
        Contact first{-1, 0, 0, 0, 0}, second{-1, 0, 0, 0, 0};
        for (int i = 0; i < body->count; ++i) {
            Contact c{i, 0, 0, 0, 0};
            if (!pointContact(body->points[i], body->lateral, &c)) continue;
            if (c.depth > first.depth) {
                second = first;
                first = c;
            } else if (c.depth > second.depth) {
                second = c;
            }
        }
        // A body across a thin wall is put back on one side before anything else: the points
        // beyond it may all stand clear of walls of their own.
        Contact across{-1, 0, 0, 0, 0};
        if (straddleContact(body, &across) && across.depth > first.depth) {
            first = across;
            second = Contact{-1, 0, 0, 0, 0};
        }
        if (first.point < 0 && !spearContact(body, &first)) break;
        touched = true;
        // mass x the mean depth, shared by depth.
        const int32_t n = second.point >= 0 ? 2 : 1;
        const int64_t sum = static_cast<int64_t>(first.depth) + (n == 2 ? second.depth : 0);
        const int64_t total = static_cast<int64_t>(body->mass) * (sum / n) / 256;
        wallImpulse(body, first, static_cast<int32_t>(total * first.depth / sum));
        if (n == 2) wallImpulse(body, second, static_cast<int32_t>(total * second.depth / sum));
        integrate(body);
        placePoints(body);
    }
    for (int i = 0; i < body->count; ++i) {
        body->points[i].prevDistance = body->points[i].distance;
        body->points[i].prevLateral = body->points[i].lateral;
    }
    const int32_t length = trackLength();
    body->stepDistance = length > 0 ? trackDeltaSigned(body->prevDistance, body->distance)
                                    : body->distance - body->prevDistance;
    body->stepLateral = body->lateral - body->prevLateral;
    body->stepHeading = static_cast<int32_t>(body->heading - body->prevHeading);
    if (touched) wallEffects(body);
    return touched;
}
