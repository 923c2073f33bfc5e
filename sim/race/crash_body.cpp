// The collision bodies: five points per car in track coordinates, their outlines by chassis
// class, and the bookkeeping of a body's pose from step to step.
#include "sim/race/crash_local.h"

#include "sim/race/world_local.h"

#include "platform/vexcore/vexcore.h"

#include <new>
#include <string.h>

// Holds one collision body per car slot, each with up to five outline points placed round the car
// in track distance and lateral. Constant tables become four shared outlines, one per chassis
// class, and rigidBodyInit copies one into a body. crashBodiesFit fills empty slots and crashEnd
// frees them, so a pointer from crashBodyOf or carBody is good only until crashEnd or the next
// crashBegin. rigidBodySetPose places a body afresh with no motion, while rigidBodyMove keeps the
// old pose and derives the step from it.
struct RigidBodyOutline {
    struct Point {
        int32_t along, across, height;
        int32_t contact[3];
        ZoneHandler light, heavy;
    } points[RIGID_BODY_POINTS];
};

namespace {

constexpr int32_t BODY_MASS = 17500, BODY_INERTIA = 168;

// Points: front corner on the positive side, nose, front corner on the negative side, rear
// corner on the negative side, rear corner on the positive side.
constexpr int32_t kOutline[4][RIGID_BODY_POINTS][3] = {
    {{56800, 17000, -7100},
     {58800, 0, -7100},
     {56800, -17000, -7100},
     {-52700, -17000, -5300},
     {-52700, 17000, -5300}},
    {{49700, 17000, -8500},
     {51700, 0, -8500},
     {49700, -17000, -8500},
     {-51700, -17000, -5300},
     {-51700, 17000, -5300}},
    {{54000, 17000, -6800},
     {55000, 0, -6800},
     {54000, -17000, -6800},
     {-49400, -18000, -4300},
     {-49400, 18000, -4300}},
    {{53000, 17000, -6800},
     {54000, 0, -6800},
     {53000, -17000, -6800},
     {-49400, -18000, -4300},
     {-49400, 18000, -4300}},
};
constexpr int32_t kContactPos[3] = {9001, -9000, 6000};
constexpr int32_t kContactNeg[3] = {9001, 9000, 6000};
constexpr int32_t kContactNose[3] = {-9000, 3001, 3001};
// Both handler tables follow the point order of kOutline; makeOutline joins them by index, so a
// reordered point needs its handlers moved too.
constexpr ZoneHandler kLight[RIGID_BODY_POINTS] = {
    zoneFrontPosLight, zoneNoseLight, zoneFrontNegLight, zoneRearNegLight, zoneRearPosLight};
constexpr ZoneHandler kHeavy[RIGID_BODY_POINTS] = {
    zoneFrontPosHeavy, zoneNoseHeavy, zoneFrontNegHeavy, zoneRearNegHeavy, zoneRearPosHeavy};

RigidBodyOutline makeOutline(int chassis) {
    RigidBodyOutline o{};
    for (int i = 0; i < RIGID_BODY_POINTS; ++i) {
        RigidBodyOutline::Point& p = o.points[i];
        p.along = kOutline[chassis][i][0];
        p.across = kOutline[chassis][i][1];
        p.height = kOutline[chassis][i][2];
        // Point 1 is the nose and has its own contact values. The corners choose theirs by the
        // sign of across, so front and rear on one side share a set.
        const int32_t* c = i == 1 ? kContactNose : (p.across > 0 ? kContactPos : kContactNeg);
        memcpy(p.contact, c, sizeof p.contact);
        p.light = kLight[i];
        p.heavy = kHeavy[i];
    }
    return o;
}

// Built at program start from constexpr tables and kept until exit, so pointers from
// rigidBodyOutlineFor do not expire.
const RigidBodyOutline kOutlines[4] = {makeOutline(0), makeOutline(1), makeOutline(2),
                                       makeOutline(3)};

// Owns the bodies, indexed by car slot; crashEnd deletes them.
RigidBody* s_bodies[RACE_CAR_SLOTS];
// Points at a body owned by s_bodies, so crashEnd must clear it along with them.
RigidBody* s_current = nullptr;

int32_t wrapHalfLap(int32_t d) {
    // Without a track length there is no lap to wrap round, and the difference is returned
    // unchanged.
    return trackLength() > 0 ? trackDeltaSigned(0, d) : d;
}

} // namespace

const RigidBodyOutline* rigidBodyOutlineFor(int32_t chassis) {
    // The mask keeps any number inside the four outlines: 5 uses outline 1.
    return &kOutlines[chassis & 3];
}

void rigidBodyOutlinePoint(const RigidBodyOutline* outline, int32_t i, int32_t* along,
                           int32_t* across) {
    // Indexes past the end wrap, so 5 is point 0 again and i + 1 can close the outline. i must not
    // be negative.
    const RigidBodyOutline::Point& p = outline->points[i % RIGID_BODY_POINTS];
    *along = p.along;
    *across = p.across;
}

void rigidBodyInit(RigidBody* body, int32_t mass, int32_t inertia, int32_t count,
                   const RigidBodyOutline* outline) {
    if (!body) return;
    // The slot is saved across the memset, so the caller must have set it before this call.
    const int32_t slot = body->slot;
    memset(body, 0, sizeof *body);
    body->slot = slot;
    body->mass = mass;
    body->inertia = inertia;
    body->count = count < 0 ? 0 : (count > RIGID_BODY_POINTS ? RIGID_BODY_POINTS : count);
    // With a null outline this does nothing, leaving the cleared points and a radius of 0.
    rigidBodyReinit(body, outline);
}

void rigidBodyReinit(RigidBody* body, const RigidBodyOutline* outline) {
    if (!body || !outline) return;
    uint32_t largest = 0;
    for (int i = 0; i < body->count; ++i) {
        const RigidBodyOutline::Point& o = outline->points[i];
        RigidBodyPoint& p = body->points[i];
        p.along = o.along;
        p.across = o.across;
        p.height = o.height;
        memcpy(p.contact, o.contact, sizeof p.contact);
        for (int32_t& v : p.values) v = 10000;
        p.light = o.light;
        p.heavy = o.heavy;
        // The points are laid out as if the heading were zero; rigidBodySetPose turns them to the
        // real heading afterwards.
        p.distance = p.prevDistance = body->distance + o.along;
        p.lateral = p.prevLateral = body->lateral + o.across;
        p.depth = p.side = 0;
        const uint32_t r = fixHypot(o.along, o.across);
        if (r > largest) largest = r;
    }
    // Twice the reach of the farthest point. For outline 0 that is a front corner, 56800 by 17000,
    // about 59290 from the centre, so the radius is about 118580.
    body->radius = static_cast<int32_t>(2 * largest);
}

// A body for every slot that has none. Every slot gets one, not only the cars of the world
// as it stands: the sessions set their own car counts after the bodies are made (a quick
// race makes them before its first session engages, a network race never calls crashBegin),
// and a car without a body would touch no wall.
bool crashBodiesFit(void) {
    for (int32_t i = 0; i < RACE_CAR_SLOTS; ++i) {
        // Existing bodies keep their pose and outline, so this can be called repeatedly to fill
        // gaps.
        if (s_bodies[i]) continue;
        RigidBody* b = new (std::nothrow) RigidBody;
        if (!b) {
            _Error("Out of memory in rigidBodyAlloc()\n");
            // Bodies made so far stay in the table; crashBegin removes them with crashEnd when
            // this fails.
            return false;
        }
        // Set first because rigidBodyInit carries the slot over its clearing.
        b->slot = i;
        rigidBodyInit(b, BODY_MASS, BODY_INERTIA, RIGID_BODY_POINTS,
                      rigidBodyOutlineFor(i == paceCarSlot() ? 0 : rosterChassis(i)));
        const RaceCar* c = raceCarAt(i);
        if (c) rigidBodySetPose(b, c->distance, c->lateral, c->heading, c->rideHeight);
        s_bodies[i] = b;
    }
    // A current body already chosen is kept, whereas crashBegin picks the player's again.
    if (!s_current && g_playerCar) s_current = s_bodies[linkOf(g_playerCar)];
    return true;
}

bool crashBegin(void) {
    // Dropping the old bodies first makes each one anew from the present chassis and pose.
    crashEnd();
    if (!crashBodiesFit()) {
        _Error("Unable to allocate rigid bodies for cars\n");
        crashEnd();
        return false;
    }
    s_current = g_playerCar ? s_bodies[linkOf(g_playerCar)] : nullptr;
    return true;
}

void crashEnd(void) {
    for (RigidBody*& b : s_bodies) {
        // Deleting a null pointer does nothing, so calling this twice or before any body exists is
        // fine.
        delete b;
        b = nullptr;
    }
    s_current = nullptr;
}

RigidBody* crashBodyOf(int32_t slot) {
    return slot >= 0 && slot < RACE_CAR_SLOTS ? s_bodies[slot] : nullptr;
}

RigidBody* carBody(const RaceCar* car) {
    return crashBodyOf(raceCarSlot(car));
}

void crashBodyCurrentSet(RaceCar* car) {
    s_current = carBody(car);
}

void rigidBodySetPose(RigidBody* body, int32_t distance, int32_t lateral, BinaryAngle heading,
                      int32_t height) {
    if (!body) return;
    // The previous pose is set equal to the new one, so the jump does not count as motion.
    body->distance = body->prevDistance = distance;
    body->lateral = body->prevLateral = lateral;
    body->heading = body->prevHeading = heading;
    body->height = body->prevHeight = height;
    body->stepDistance = body->stepLateral = body->stepHeading = 0;
    body->velDistance = body->velLateral = body->velHeading = 0;
    for (int i = 0; i < body->count; ++i) {
        RigidBodyPoint& p = body->points[i];
        // Sine and cosine have 30 fraction bits, so the products need 64 bits: 58800 times 1.0 is
        // already about 6.3e13. At heading zero the nose of outline 0 lies 58800 farther along;
        // after a quarter turn it lies 58800 across instead.
        const int64_t c = fixCos(heading), s = fixSin(heading);
        p.distance = p.prevDistance =
            distance + static_cast<int32_t>((p.along * c - p.across * s) >> 30);
        p.lateral = p.prevLateral =
            lateral + static_cast<int32_t>((p.along * s + p.across * c) >> 30);
        p.depth = p.side = 0;
    }
}

void rigidBodyMove(RigidBody* body, int32_t distance, int32_t lateral, BinaryAngle heading,
                   int32_t height) {
    if (!body) return;
    // The old pose must be saved before it is overwritten, since the steps below are differences
    // from it. The outline points are not moved here.
    body->prevDistance = body->distance;
    body->prevLateral = body->lateral;
    body->prevHeading = body->heading;
    body->prevHeight = body->height;
    body->distance = distance;
    body->lateral = lateral;
    body->heading = heading;
    body->height = height;
    // Wrapped so that crossing the start of the lap stays a small step. On a track of 1000000,
    // going from 999000 to 1000 is +2000, not -998000.
    body->stepDistance = wrapHalfLap(distance - body->prevDistance);
    body->stepLateral = lateral - body->prevLateral;
    body->stepHeading = static_cast<int32_t>(heading - body->prevHeading);
    body->velDistance = body->velLateral = body->velHeading = 0;
}

// Puts the points back where they were before, leaving the pose of the body itself untouched.
void rigidBodyPointsRestore(RigidBody* body) {
    if (!body) return;
    for (int i = 0; i < body->count; ++i) {
        body->points[i].distance = body->points[i].prevDistance;
        body->points[i].lateral = body->points[i].prevLateral;
    }
}

bool rigidBodyPose(const RigidBody* body, int32_t* distance, int32_t* lateral, BinaryAngle* heading,
                   int32_t* yawRate) {
    // On a missing body the outputs are not written, so the caller must check the result. The yaw
    // rate is the turn since the previous pose, zero right after rigidBodySetPose.
    if (!body) return false;
    *distance = body->distance;
    *lateral = body->lateral;
    *heading = body->heading;
    *yawRate = static_cast<int32_t>(body->heading - body->prevHeading);
    return true;
}

bool wallSpanAt(TrackWalls* out, int32_t distance, int32_t lateral) {
    return trackWallsAt(out, distance, lateral);
}
