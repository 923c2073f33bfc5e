// Car against car: the contact of two outlines, the impulse between them, the kick the player
// feels, and the per-step pass that picks which pairs to test.
#include "sim/race/crash_local.h"

#include "sim/race/pit_local.h"
#include "sim/race/race_events.h"
#include "sim/race/race_local.h"
#include "sim/race/rules_local.h"
#include "sim/race/world_local.h"
#include "sim/race/race_events.h"

#include "sim/race/race_net.h"
#include "platform/vexcore/vexcore.h"

namespace {

constexpr int CAR_PASSES = 6;
// Passes over the field a step: a contact pushes a car into its other neighbour, and the next
// pass takes them apart again.
constexpr int FIELD_PASSES = 6;
constexpr int64_t RADIANS_TO_ANGLE = 683565275; // 2^32 / (2 pi)

struct Schedule {
    int32_t holdOff; // steps without car-car checks
    int32_t counter; // the 60-step counter of the incident timer
    int32_t timer;   // laps until an incident may happen; 0 when it does not run
    int32_t timerLow, timerHigh;
    int32_t kickTime; // race clock of the player's last kick; 0 none
    int32_t kickLevel;
};
Schedule s_sched{0, 60, 0, 0, 0, 0, 0};
// How far contacts pushed each car along the track this step; the movement adds it to the
// advance, so the re-sort sees it as motion.
int32_t s_push[RACE_CAR_SLOTS];
// The same for the player's car, whose response moves its physics at once, and how far across.
int32_t s_playerPush = 0, s_playerSide = 0;

int32_t scaleOf(const RaceCar* c) {
    return c->pathScale > 0 ? c->pathScale : 4096;
}

// A car's outline in the common frame of a contact.
struct Shape {
    RaceCar* car;
    Vec2 centre;   // in the frame
    Vec2 velocity; // per step: step speed along the track, step lateral speed across
    int32_t yaw;   // step yaw rate
    Vec2 points[RIGID_BODY_POINTS];
    const Vec2* normal; // of each edge, unit and outward
};

// The outline of each car about its own centre, kept while its heading and bank stay as they
// were: the pass offers most cars to several neighbours in one step.
struct LocalShape {
    BinaryAngle heading, bank;
    int32_t chassis;
    bool valid, upright; // upright: the unturned outline below is for this bank and chassis
    Vec2 points[RIGID_BODY_POINTS];
    Vec2 normal[RIGID_BODY_POINTS]; // unit, out of the outline through edge i
    Vec2 uprightPoints[RIGID_BODY_POINTS];
    Vec2 uprightNormal[RIGID_BODY_POINTS];
};
LocalShape s_local[RACE_CAR_SLOTS];

const LocalShape& localShape(const RaceCar* car) {
    const int32_t slot = linkOf(car);
    const int32_t chassis = slot == paceCarSlot() ? 0 : rosterChassis(slot);
    const BinaryAngle heading = car->heading + static_cast<BinaryAngle>(car->stepYawRate);
    const BinaryAngle bank = static_cast<BinaryAngle>(car->pose[5]);
    LocalShape& l = s_local[slot];
    if (l.valid && l.heading == heading && l.bank == bank && l.chassis == chassis) return l;
    // The outline narrowed by the bank, and its edge normals, change only with the bank; a
    // new heading turns them.
    if (!l.valid || !l.upright || l.bank != bank || l.chassis != chassis) {
        const RigidBodyOutline* outline = rigidBodyOutlineFor(chassis);
        const Fixed30 scale = fixCos(bank);
        for (int i = 0; i < RIGID_BODY_POINTS; ++i) {
            int32_t along, across;
            rigidBodyOutlinePoint(outline, i, &along, &across);
            l.uprightPoints[i] = Vec2{along, fixMul30(across, scale)};
        }
        for (int i = 0; i < RIGID_BODY_POINTS; ++i) {
            Vec2 n = l.uprightPoints[(i + 1) % RIGID_BODY_POINTS];
            vec2Sub(&n, &l.uprightPoints[i]);
            vec2Normalize(&n);
            // The outline runs clockwise in (distance, lateral): the left normal points out.
            vec2Perp(&n);
            l.uprightNormal[i] = n;
        }
        l.upright = true;
    }
    l.valid = true;
    l.heading = heading;
    l.bank = bank;
    l.chassis = chassis;
    Mat2 turn;
    mat2FromAngle(&turn, heading);
    for (int i = 0; i < RIGID_BODY_POINTS; ++i) {
        l.points[i] = l.uprightPoints[i];
        mat2Apply(&turn, &l.points[i]);
        l.normal[i] = l.uprightNormal[i];
        mat2Apply(&turn, &l.normal[i]);
    }
    return l;
}

void shapeBuild(Shape* s, RaceCar* car, const Vec2& centre) {
    s->car = car;
    s->centre = centre;
    vec2Set(&s->velocity, car->stepSpeed, car->stepLateralSpeed);
    s->yaw = car->stepYawRate;
    const LocalShape& l = localShape(car);
    for (int i = 0; i < RIGID_BODY_POINTS; ++i) {
        s->points[i] = l.points[i];
        vec2Add(&s->points[i], &centre);
    }
    s->normal = l.normal;
}

// True when the boxes round the two outlines meet: most pairs the pass offers are apart.
bool boxesMeet(const Shape& a, const Shape& b) {
    int32_t lo[2][2], hi[2][2];
    const Shape* s[2] = {&a, &b};
    for (int k = 0; k < 2; ++k) {
        lo[k][0] = hi[k][0] = s[k]->points[0].x;
        lo[k][1] = hi[k][1] = s[k]->points[0].y;
        for (const Vec2& p : s[k]->points) {
            lo[k][0] = imin(lo[k][0], p.x), hi[k][0] = imax(hi[k][0], p.x);
            lo[k][1] = imin(lo[k][1], p.y), hi[k][1] = imax(hi[k][1], p.y);
        }
    }
    return lo[0][0] <= hi[1][0] && lo[1][0] <= hi[0][0] && lo[0][1] <= hi[1][1] &&
           lo[1][1] <= hi[0][1];
}

void shapeMove(Shape* s, const Vec2& by) {
    vec2Add(&s->centre, &by);
    for (Vec2& p : s->points) vec2Add(&p, &by);
}

// The velocity of a point of the shape, the turn included.
Vec2 pointVelocity(const Shape& s, const Vec2& at) {
    Vec2 r = at;
    vec2Sub(&r, &s.centre);
    Vec2 v = s.velocity;
    v.x -= static_cast<int32_t>(static_cast<int64_t>(s.yaw) * r.y / RADIANS_TO_ANGLE);
    v.y += static_cast<int32_t>(static_cast<int64_t>(s.yaw) * r.x / RADIANS_TO_ANGLE);
    return v;
}

struct Penetration {
    int owner; // 0: a point of shape a inside b; 1: a point of b inside a
    int point; // the point
    int32_t depth;
    Vec2 normal; // unit, out of the other shape through its nearest edge
};

int64_t project(const Vec2& p, const Vec2& n) {
    return (static_cast<int64_t>(p.x) * n.x + static_cast<int64_t>(p.y) * n.y) >> 30;
}

void extent(const Shape& s, const Vec2& n, int64_t* lo, int64_t* hi, int* loPoint, int* hiPoint) {
    *lo = INT64_MAX, *hi = INT64_MIN;
    for (int i = 0; i < RIGID_BODY_POINTS; ++i) {
        const int64_t v = project(s.points[i], n);
        if (v < *lo) *lo = v, *loPoint = i;
        if (v > *hi) *hi = v, *hiPoint = i;
    }
}

// The least push that takes two convex outlines apart, over the normals of both outlines'
// edges: the point of one that lies deepest in the other, how deep, and the way out. False
// when an edge normal separates them.
bool deepest(const Shape& a, const Shape& b, Penetration* best) {
    bool found = false;
    for (int owner = 0; owner < 2; ++owner) {
        const Shape& edges = owner == 0 ? b : a; // the outline whose edge gives the normal
        const Shape& points = owner == 0 ? a : b;
        for (int e = 0; e < RIGID_BODY_POINTS; ++e) {
            const Vec2& n = edges.normal[e];
            int64_t elo, ehi, plo, phi;
            int eloPoint, ehiPoint, ploPoint, phiPoint;
            extent(edges, n, &elo, &ehi, &eloPoint, &ehiPoint);
            extent(points, n, &plo, &phi, &ploPoint, &phiPoint);
            const int64_t out = ehi - plo;  // the points' outline pushed along n
            const int64_t back = phi - elo; // pushed against n
            if (out <= 0 || back <= 0) return false;
            const bool along = out <= back;
            const int64_t depth = along ? out : back;
            if (found && depth >= best->depth) continue;
            best->owner = owner;
            best->point = along ? ploPoint : phiPoint;
            best->depth = static_cast<int32_t>(depth > INT32_MAX ? INT32_MAX : depth);
            best->normal = along ? n : Vec2{-n.x, -n.y};
            found = true;
        }
    }
    return found;
}

int32_t clampSpeed(int64_t v) {
    return static_cast<int32_t>(v > 2000000 ? 2000000 : (v < -2000000 ? -2000000 : v));
}

// An impulse in the contact frame as world axes for the damage roll.
void worldImpulse(const RaceCar* car, const Vec2& n, int32_t f, int32_t* ix, int32_t* iy) {
    Mat2 m;
    mat2FromAngle(&m, static_cast<BinaryAngle>(car->pose[3]));
    Vec2 v = n;
    mat2Apply(&m, &v);
    *ix = static_cast<int32_t>((static_cast<int64_t>(v.x) * f) >> 30);
    *iy = static_cast<int32_t>((static_cast<int64_t>(v.y) * f) >> 30);
}

int nearestPoint(const Shape& s, const Vec2& at) {
    int best = 0;
    uint32_t bestD = UINT32_MAX;
    for (int i = 0; i < RIGID_BODY_POINTS; ++i) {
        const uint32_t d = fixHypot(s.points[i].x - at.x, s.points[i].y - at.y);
        if (d < bestD) bestD = d, best = i;
    }
    return best;
}

void zoneHit(RaceCar* car, int point, bool heavy, int32_t ix, int32_t iy) {
    static constexpr ZoneHandler kLight[RIGID_BODY_POINTS] = {
        zoneFrontPosLight, zoneNoseLight, zoneFrontNegLight, zoneRearNegLight, zoneRearPosLight};
    static constexpr ZoneHandler kHeavy[RIGID_BODY_POINTS] = {
        zoneFrontPosHeavy, zoneNoseHeavy, zoneFrontNegHeavy, zoneRearNegHeavy, zoneRearPosHeavy};
    (heavy ? kHeavy : kLight)[point](car, ix, iy);
}

int32_t crashVolume(int32_t f) {
    if (f <= 5000) return 55;
    if (f <= 16000) return (f + 6000) / 200;
    if (f <= 28000) return 122;
    return 127;
}

bool towedOrBoxed(const RaceCar* a, const RaceCar* b) {
    if (a != g_playerCar && b != g_playerCar) return false;
    return towStranded() || inPitBox(playerPhysicsDistance(), playerPhysicsLateral());
}

// The car's collision flag, refreshed for one car per step.
void flagRefresh(RaceCar* c) {
    const bool quiet = s_sched.timer > 0 && s_sched.counter <= 0;
    if (crashListHas(c))
        c->collisionCheck = 1;
    else if (c->inPitArea ||
             (carCategoryIs(c, CAT_COMPUTER) && (carStateIs(c, 2) || carStateIs(c, 4))) || quiet)
        c->collisionCheck = 0;
    else
        c->collisionCheck = 1;
}

int32_t scaledGap(const RaceCar* behind, const RaceCar* ahead) {
    const int64_t d = trackDeltaForward(behind->distance, ahead->distance);
    return static_cast<int32_t>(d * ((scaleOf(behind) + scaleOf(ahead)) / 2) >> 12);
}

// How far the car moves along the track in this step's motion: a wreck's advance is already
// set by its slide, and the contacts tested before this one may have pushed the car.
int32_t stepAdvance(const RaceCar* c) {
    const int32_t own = crashAdvanceHeld(c) ? c->advance : c->stepSpeed;
    return own + (c == g_playerCar ? s_playerPush : s_push[linkOf(c)]);
}

// Where the car lies across the track after this step's motion.
int32_t stepLateral(const RaceCar* c) {
    return c->lateral + c->stepLateralSpeed + (c == g_playerCar ? s_playerSide : 0);
}

bool leftOut(const RaceCar* c) {
    return c == g_playerCar && (raceNetCarInWarpGrace(c) || sessionIsDedicatedHost());
}

bool fullPass(void) {
    RaceCar* start = carLink(g_world.trackAnchor);
    if (!start) return false;
    bool touched = false;
    const int32_t count = raceCarCount();
    RaceCar* c = start;
    for (int32_t n = 0; n < count; ++n) {
        if (!leftOut(c)) {
            RaceCar* q = carLink(c->trackAhead);
            for (int32_t m = 0; q && q != c && m < count; ++m) {
                const int32_t gap = scaledGap(c, q);
                if (gap > 402239) break;
                if (!leftOut(q) && gap + q->stepSpeed - c->stepSpeed < 201120 &&
                    (c->collisionCheck || q->collisionCheck))
                    touched |= carCarCollide(c, q);
                q = carLink(q->trackAhead);
            }
        }
        c = carLink(c->trackAhead);
        if (!c || c == start) break;
    }
    return touched;
}

// While the incident timer runs, single play only tests the cars of the crash list (the
// player's among them) against their neighbours.
bool crashListPass(void) {
    const int32_t count = raceCarCount();
    bool touched = false;
    for (RaceCar* c = g_playerCar; c; c = carLink(c->crashLink)) {
        if (c->offTrack) continue;
        RaceCar* q = carLink(c->trackAhead);
        for (int32_t m = 0; q && q != c && m < count; ++m) {
            const int32_t gap = scaledGap(c, q);
            if (gap > 359999) break;
            if (gap - (c->stepSpeed - q->stepSpeed) < 180000) touched |= carCarCollide(c, q);
            q = carLink(q->trackAhead);
        }
        q = carLink(c->trackBehind);
        for (int32_t m = 0; q && q != c && m < count; ++m) {
            const int32_t gap = scaledGap(q, c);
            if (gap > 359999) break;
            if (!crashListHas(q) && gap - (q->stepSpeed - c->stepSpeed) < 180000)
                touched |= carCarCollide(q, c);
            q = carLink(q->trackBehind);
        }
        if (c->crashLink == linkOf(c)) break;
    }
    return touched;
}

// A pass again while the one before had a contact, up to the step's passes.
void passesRun(bool (*pass)(void)) {
    for (int n = 0; n < FIELD_PASSES && pass(); ++n) {
    }
}

} // namespace

int32_t carPushTake(const RaceCar* car) {
    const int32_t slot = raceCarSlot(car);
    if (slot < 0) return 0;
    const int32_t push = s_push[slot];
    s_push[slot] = 0;
    return push;
}

void collisionsHoldOff(int32_t steps) {
    s_sched.holdOff = steps < 0 ? 0 : steps;
}

void collisionScheduleReset(void) {
    s_sched.counter = 60;
    s_sched.kickTime = 0;
    s_sched.kickLevel = 0;
    for (int32_t& p : s_push) p = 0;
    s_playerPush = s_playerSide = 0;
}

void aiIncidentTimerSet(int32_t low, int32_t high) {
    s_sched.timerLow = low < 0 ? 0 : low;
    s_sched.timerHigh = high < s_sched.timerLow ? s_sched.timerLow : high;
    aiIncidentTimerRearm();
}

void aiIncidentTimerRearm(void) {
    // An empty range gives its low end rather than a draw modulo nothing.
    const int32_t span = s_sched.timerHigh - s_sched.timerLow;
    s_sched.timer = s_sched.timerLow + (span > 0 ? raceRandom(span) : 0);
}

int32_t aiIncidentTimerLap(void) {
    if (s_sched.timer > 0 && --s_sched.timer == 0) DebugPrintf("%s\n", "SETTING AI_PING!");
    return s_sched.timer;
}

int32_t aiIncidentTimer(void) {
    return s_sched.timer;
}

int32_t playerKickTime(void) {
    return s_sched.kickTime;
}

int32_t playerKickLevel(void) {
    return s_sched.kickLevel;
}

void playerKickTimeClear(void) {
    s_sched.kickTime = 0;
}

void playerKick(int32_t level, float force) {
    const int32_t now = raceClockMs();
    if (s_sched.kickTime != 0 && now >= s_sched.kickTime && now - s_sched.kickTime < 400) return;
    s_sched.kickTime = now > 0 ? now : 1;
    s_sched.kickLevel = level;
    raceEmit(&RaceEvents::onPlayerKick, level, force);
}

void carApplyImpulse(RaceCar* car, int32_t speedChange, int32_t lateralChange, int32_t yawChange) {
    if (!car) return;
    car->speed = clampSpeed(static_cast<int64_t>(car->speed) + speedChange);
    car->lateralSpeed = clampSpeed(static_cast<int64_t>(car->lateralSpeed) + lateralChange);
    car->yawRate += yawChange;
    car->accel = car->lateralAccel = 0;
    if (car != g_playerCar) return;
    if (iabs(speedChange) > 20000 || iabs(lateralChange) > 20000 || iabs(yawChange) > 10000000) {
        float force = static_cast<float>(yawChange) * 1e-7f;
        force = force > 1.0f ? 1.0f : (force < -1.0f ? -1.0f : force);
        playerKick(iabs(lateralChange) / 10000 + iabs(yawChange) / 10000000 +
                       iabs(speedChange) / 10000,
                   force);
    }
    playerWallResponse();
}

bool carCarCollide(RaceCar* a, RaceCar* b) {
    if (!a || !b || a == b || towedOrBoxed(a, b)) return false;
    const int32_t latA = stepLateral(a), latB = stepLateral(b);
    if (iabs(latB - latA) > 101999) return false;

    // Where the two will be after this step's motion, in a frame on car a.
    const int64_t along = static_cast<int64_t>(trackDeltaSigned(a->distance, b->distance)) +
                          stepAdvance(b) - stepAdvance(a);
    const int32_t scale = (scaleOf(a) + scaleOf(b)) / 2;
    // Farther apart than two outlines' reach (59290 from the centre at most): no contact.
    const int64_t apart = along * scale >> 12;
    if (apart >= 2 * 59290 || apart <= -2 * 59290) return false;
    Shape s[2];
    shapeBuild(&s[0], a, Vec2{0, 0});
    shapeBuild(&s[1], b, Vec2{static_cast<int32_t>(along * scale >> 12), latB - latA});

    if (!boxesMeet(s[0], s[1])) return false;
    Vec2 moved[2] = {{0, 0}, {0, 0}};
    int32_t yaw[2] = {0, 0};
    Vec2 dv[2] = {{0, 0}, {0, 0}};
    int32_t strongest = 0;
    Vec2 where{0, 0};
    bool touched = false;
    for (int pass = 0; pass < CAR_PASSES; ++pass) {
        Penetration p{};
        if (!deepest(s[0], s[1], &p)) break;
        touched = true;
        // x owns the point, y the edge; n points out of y, so x is pushed along n.
        const int x = p.owner, y = 1 - p.owner;
        const Vec2 at = s[x].points[p.point];
        Vec2 rel = pointVelocity(s[x], at);
        const Vec2 other = pointVelocity(s[y], at);
        vec2Sub(&rel, &other);
        const int64_t closing =
            (static_cast<int64_t>(rel.x) * p.normal.x + static_cast<int64_t>(rel.y) * p.normal.y) >>
            30;
        Vec2 rx = at, ry = at;
        vec2Sub(&rx, &s[x].centre);
        vec2Sub(&ry, &s[y].centre);
        const int32_t leverX = static_cast<int32_t>(vec2Cross(&rx, &p.normal) >> 30);
        const int32_t leverY = static_cast<int32_t>(vec2Cross(&ry, &p.normal) >> 30);
        if (closing >= 0) {
            DebugPrintf("impact with Vrel >= 0\n");
        } else {
            const int64_t turning =
                (static_cast<int64_t>(leverX) * leverX + static_cast<int64_t>(leverY) * leverY) /
                22430;
            int64_t f = 27500 * (-closing * 9 / 8) / (turning + 55000) + 800;
            if (netRole() != NET_SINGLE) f = f * raceNetCollisionWeight(a, b) / 225;
            if (netRole() == NET_MASTER && f > 16000) f = 16000;
            const int32_t force = static_cast<int32_t>(f > 4000000 ? 4000000 : f);
            if (force > strongest) {
                strongest = force;
                where = at;
            }
            if (force > 5000) {
                for (int k = 0; k < 2; ++k) {
                    int32_t ix, iy;
                    worldImpulse(s[k].car, p.normal, k == x ? force : -force, &ix, &iy);
                    zoneHit(s[k].car, nearestPoint(s[k], at), force > 16000, ix, iy);
                }
            }
            if (force > 16000)
                raceEmit(&RaceEvents::onSparks, a->distance + at.x, a->lateral + at.y, 8500,
                         a->speed, a->lateralSpeed, force);
            yaw[x] += arcadeYawImpulse(force, leverX);
            yaw[y] += arcadeYawImpulse(-force, leverY);
            const Vec2 push{static_cast<int32_t>((static_cast<int64_t>(p.normal.x) * force) >> 30),
                            static_cast<int32_t>((static_cast<int64_t>(p.normal.y) * force) >> 30)};
            vec2Add(&dv[x], &push);
            vec2Sub(&dv[y], &push);
            vec2Add(&s[x].velocity, &push);
            vec2Sub(&s[y].velocity, &push);
        }
        // Apart by the depth, half each.
        const Vec2 half{
            static_cast<int32_t>((static_cast<int64_t>(p.normal.x) * (p.depth / 2 + 1)) >> 30),
            static_cast<int32_t>((static_cast<int64_t>(p.normal.y) * (p.depth / 2 + 1)) >> 30)};
        const Vec2 back{-half.x, -half.y};
        shapeMove(&s[x], half);
        shapeMove(&s[y], back);
        vec2Add(&moved[x], &half);
        vec2Add(&moved[y], &back);
    }
    if (!touched) return false;

    RaceCar* cars[2] = {a, b};
    const bool player = a == g_playerCar || b == g_playerCar;
    if (player && strongest > 3500) raceEmit(&RaceEvents::onSpotterHoldAfterContact);
    if (player && (a == paceCarRecord() || b == paceCarRecord()))
        raceEmit(&RaceEvents::onSpotterCollisionRemark);
    if (strongest > 0)
        raceEmit(&RaceEvents::onCrashSound, crashVolume(strongest), a->distance + where.x,
                 a->lateral + where.y, 0);
    for (int k = 0; k < 2; ++k) {
        RaceCar* c = cars[k];
        int32_t ix, iy;
        Vec2 unit = dv[k];
        vec2Normalize(&unit);
        worldImpulse(c, unit, static_cast<int32_t>(fixHypot(dv[k].x, dv[k].y)), &ix, &iy);
        raceEmit(&RaceEvents::onNetCarImpact, c, uint8_t(raceFrameCounter()), ix, iy, yaw[k]);
    }
    for (int k = 0; k < 2; ++k) {
        RaceCar* c = cars[k];
        carApplyImpulse(c, dv[k].x, dv[k].y, yaw[k]);
        c->spinCount = 0;
        const int32_t sepD = static_cast<int32_t>(static_cast<int64_t>(moved[k].x) * 4096 / scale);
        if (c == g_playerCar) {
            s_playerPush += sepD;
            s_playerSide += moved[k].y;
            playerCarResponse(playerPhysicsDistance() + sepD, playerPhysicsLateral() + moved[k].y,
                              playerPhysicsRelHeading());
        } else {
            s_push[linkOf(c)] += sepD;
            c->lateral += moved[k].y;
            if (carIsAI(c) && !carStateIs(c, 7) && carSpinning(c)) carEnterCrash(c);
        }
        c->stepSpeed = c->speed;
        c->stepLateralSpeed = c->lateralSpeed;
        c->stepYawRate = c->yawRate;
    }
    return true;
}

void carCollisionPass(void) {
    s_playerPush = s_playerSide = 0;
    if (s_sched.holdOff > 0) {
        --s_sched.holdOff;
        return;
    }
    // Every car's flag, every step: the save does not carry the flags, and a restored race
    // must test the same pairs as the race it was saved from.
    for (int32_t i = 0; i < raceCarCount(); ++i) flagRefresh(raceCarAt(i));
    if (s_sched.timer > 0) {
        if (s_sched.counter <= 0) {
            if (netRole() == NET_SINGLE)
                passesRun(crashListPass);
            else if (!(netRole() == NET_MASTER && rulesSessionType() >= 2 &&
                       rulesSessionType() <= 4) &&
                     !sessionIsDedicatedHost())
                passesRun(fullPass);
            return;
        }
        --s_sched.counter;
    } else {
        s_sched.counter = 60;
    }
    passesRun(fullPass);
}
