// Collisions and damage, car trouble, failures and the tow inside the simulation.
#ifndef SIM_RACE_CRASH_LOCAL_H
#define SIM_RACE_CRASH_LOCAL_H

#include "sim/race/race.h"

// ---- collision bodies ----
// A chassis class's collision outline (five points with their values and handlers).
struct RigidBodyOutline;
const RigidBodyOutline* rigidBodyOutlineFor(int32_t chassis);
void rigidBodyInit(RigidBody* body, int32_t mass, int32_t inertia, int32_t count,
                   const RigidBodyOutline* outline);
void rigidBodyReinit(RigidBody* body, const RigidBodyOutline* outline);
// The current collision body (the player's at session set-up).
void crashBodyCurrentSet(RaceCar* car);

// ---- contacts ----
bool carCarCollide(RaceCar* a, RaceCar* b);
void carApplyImpulse(RaceCar* car, int32_t speedChange, int32_t lateralChange, int32_t yawChange);
// The car-car collision pass of a world step.
void carCollisionPass(void);

// ---- the crash state and the crash list ----
void carEnterCrash(RaceCar* car);
bool carSpinning(RaceCar* car);
void carCrashTick(RaceCar* car);
void crashListInit(void);
void crashListRemove(RaceCar* car);
void crashListCleanup(void);

// ---- the incident timer (laps) ----
void aiIncidentTimerSet(int32_t low, int32_t high);
void aiIncidentTimerRearm(void);
int32_t aiIncidentTimerLap(void);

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
void towTruckReset(void);
void towTruckArmTimer(void);
// The text of a CarStatus code ("Engine failure", ...).
const char* carStatusText(int32_t status);

#endif
