// Collisions and damage, car trouble, failures and the tow inside the simulation.
#ifndef SIM_RACE_CRASH_LOCAL_H
#define SIM_RACE_CRASH_LOCAL_H

#include "core/core_text.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

// A number in [0, n) from the high bits of the program's generator: its low bits repeat in a
// few draws.
inline int32_t raceRandom(int32_t n) {
    return n > 0 ? static_cast<int32_t>((static_cast<uint64_t>(randomNext()) * n) >> 32) : 0;
}

// ---- collision bodies ----
typedef void (*ZoneHandler)(RaceCar* car, int32_t impulseX, int32_t impulseY);

// One point of a collision outline: where it sits on the chassis, what it touched and which
// damage it rolls when it takes an impact.
struct RigidBodyPoint {
    int32_t along, across, height; // chassis offset
    int32_t distance, lateral;     // track position (distance not wrapped)
    int32_t prevDistance, prevLateral;
    TrackWalls span;
    int32_t depth; // outside the walls by this much; 0 inside
    int32_t side;  // -1 the wall toward negative laterals, 1 the other, 0 none
    int32_t contact[3];
    int32_t values[9];
    ZoneHandler light, heavy;
};

enum { RIGID_BODY_POINTS = 5 };

struct RigidBody {
    int32_t slot; // the car it belongs to
    int32_t mass, inertia, count, radius;
    int32_t distance, lateral; // pose
    BinaryAngle heading;
    int32_t height;
    int32_t prevDistance, prevLateral;
    BinaryAngle prevHeading;
    int32_t prevHeight;
    int32_t stepDistance, stepLateral; // the step's deltas (distance wrapped to half a lap)
    int32_t stepHeading;
    int32_t velDistance, velLateral, velHeading; // the resolution's velocity terms
    int32_t impulseMax;                          // the step's largest impulse and where
    int32_t impulseDistance, impulseLateral, impulseSide;
    RigidBodyPoint points[RIGID_BODY_POINTS];
};

// A chassis class's collision outline (five points with their values and handlers).
struct RigidBodyOutline;
const RigidBodyOutline* rigidBodyOutlineFor(int32_t chassis);
void rigidBodyOutlinePoint(const RigidBodyOutline* outline, int32_t i, int32_t* along,
                           int32_t* across);
void rigidBodyInit(RigidBody* body, int32_t mass, int32_t inertia, int32_t count,
                   const RigidBodyOutline* outline);
void rigidBodyReinit(RigidBody* body, const RigidBodyOutline* outline);
// The current collision body (the player's at session set-up).
void crashBodyCurrentSet(RaceCar* car);
// The collision body of a slot; null before crashBegin.
RigidBody* crashBodyOf(int32_t slot);
// Makes the bodies that are missing (every slot has one); false when memory ran out.
bool crashBodiesFit(void);

// ---- contacts ----
// A car driven along its lines (not a body in contact with the walls) that this step's motion
// carried beyond a wall of the run it stood in (at fromLateral): put back against that wall,
// its lateral motion stopped. True when it was.
bool carWallHold(RaceCar* car, int32_t fromLateral);
bool carCarCollide(RaceCar* a, RaceCar* b);
void carApplyImpulse(RaceCar* car, int32_t speedChange, int32_t lateralChange, int32_t yawChange);
// The car-car collision pass of a world step.
void carCollisionPass(void);
// The distance contacts pushed the car along the track since the last call.
int32_t carPushTake(const RaceCar* car);
// The scheduling values of the collision pass back to a session's start: the 60-step
// counter full, no contact pushes pending, the player's kick cleared (the hold-off stays).
void collisionScheduleReset(void);
// The player's collision kick: the force-feedback and chair jolt of an impact, at most every
// 400 ms of race clock. level is the chair's kick level; force the signed steering force
// before the scale (0 for none).
void playerKick(int32_t level, float force);

// ---- the crash state and the crash list ----
void carEnterCrash(RaceCar* car);
bool carSpinning(RaceCar* car);
void carCrashTick(RaceCar* car);
void crashListInit(void);
void crashListAdd(RaceCar* car);
void crashListRemove(RaceCar* car);
void crashListCleanup(void);
bool crashListHas(const RaceCar* car);
// The list after a restore: the cars' own links when they make a sound list (the player, then
// each computer car in the crash state once), else the player and those cars in slot order.
void crashListRebuild(void);
// The removal delay and its base, as one word a save can carry, and back (a word from no save
// or with values no race reaches leaves the fresh ones).
int32_t crashListTimersWord(void);
void crashListTimersSet(int32_t word);
// True when the crash tick set the car's advance this step (the world step keeps it).
bool crashAdvanceHeld(const RaceCar* car);

// ---- the incident timer (laps) ----
void aiIncidentTimerSet(int32_t low, int32_t high);
void aiIncidentTimerRearm(void);
int32_t aiIncidentTimerLap(void);
// The laps left on the timer; 0 when it does not run.
int32_t aiIncidentTimer(void);

// ---- damage ----
int32_t damageApply(RaceCar* car, int32_t part, int32_t impulseX, int32_t impulseY);
int32_t damageSeverityRoll(int32_t part, int32_t impulseX, int32_t impulseY);
void zoneFrontPosLight(RaceCar* car, int32_t impulseX, int32_t impulseY);
void zoneNoseLight(RaceCar* car, int32_t impulseX, int32_t impulseY);
void zoneFrontNegLight(RaceCar* car, int32_t impulseX, int32_t impulseY);
void zoneRearNegLight(RaceCar* car, int32_t impulseX, int32_t impulseY);
void zoneRearPosLight(RaceCar* car, int32_t impulseX, int32_t impulseY);
void zoneFrontPosHeavy(RaceCar* car, int32_t impulseX, int32_t impulseY);
void zoneNoseHeavy(RaceCar* car, int32_t impulseX, int32_t impulseY);
void zoneFrontNegHeavy(RaceCar* car, int32_t impulseX, int32_t impulseY);
void zoneRearNegHeavy(RaceCar* car, int32_t impulseX, int32_t impulseY);
void zoneRearPosHeavy(RaceCar* car, int32_t impulseX, int32_t impulseY);
int32_t carBodyRepairTime(const RaceCar* car);

// ---- 2-D helpers on Fixed30 pairs ----
struct Vec2 {
    Fixed30 x, y;
};
struct Mat2 {
    Fixed30 m[4]; // {cos, -sin, sin, cos}
};
void vec2Set(Vec2* v, Fixed30 x, Fixed30 y);
void vec2Copy(Vec2* dst, const Vec2* src);
void mat2FromAngle(Mat2* m, BinaryAngle angle);
void vec2Scale(Fixed30 s, Vec2* v);
void vec2Add(Vec2* a, const Vec2* b);
void vec2Sub(Vec2* a, const Vec2* b);
Fixed30 vec2Dot(const Vec2* a, const Vec2* b);
void vec2PerpScale(int32_t s, Vec2* v, int32_t d);
int64_t vec2Cross(const Vec2* a, const Vec2* b);
void mat2Apply(const Mat2* m, Vec2* v);
void mat2ApplyT(const Mat2* m, Vec2* v);
void vec2Perp(Vec2* v);
void vec2Normalize(Vec2* v);

// ---- trouble, failures and the tow ----
void troubleCautionCheck(void);
bool carWantsPit(RaceCar* car);
// Damage a computer car comes in for: a failure, a wheel off, or a part worse than dented that
// the crew can mend.
bool carNeedsPitForRepair(const RaceCar* car);
void towTruckReset(void);
void towTruckArmTimer(void);
// The race-clock time the tow arrives; 0 none.
int32_t towTruckTime(void);
// The text of a CarStatus code ("Engine failure", ...).
const char* carStatusText(int32_t status);
// The failure kind for a pick in [0, 71) of the weighted table.
int32_t failureKindForPick(int32_t pick);

#endif
