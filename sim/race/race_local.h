// Internals of the race simulation shared by its files.
#ifndef SIM_RACE_RACE_LOCAL_H
#define SIM_RACE_RACE_LOCAL_H

#include "core/core_math.h"
#include "core/core_options.h"
#include "sim/race/race.h"

#include <stdint.h>

// =======================================================================================
// The player's car: the physics block and its helpers
// =======================================================================================

enum { PHYS_WHEELS = 4 };

// 2.14 sine and cosine of a 16-bit angle (65536 per turn) and of a BinaryAngle.
inline int32_t sin14(int32_t angle16) {
    return fixSin(static_cast<uint32_t>(static_cast<uint16_t>(angle16)) << 16) >> 16;
}
inline int32_t cos14(int32_t angle16) {
    return fixCos(static_cast<uint32_t>(static_cast<uint16_t>(angle16)) << 16) >> 16;
}
inline int32_t sin14a(BinaryAngle a) {
    return fixSin(a) >> 16;
}
inline int32_t cos14a(BinaryAngle a) {
    return fixCos(a) >> 16;
}
// A 16-bit angle as a signed value.
inline int32_t angle16(int32_t a) {
    return static_cast<int16_t>(static_cast<uint16_t>(a));
}
// An angle folded into 0..90 degrees (0..16384).
inline int32_t angleFold90(int32_t a) {
    int32_t v = angle16(a);
    if (v < 0) v = -v;
    if (v > 16384) v = 32768 - v;
    return v;
}
inline int32_t iabs(int32_t v) {
    return v < 0 ? -v : v;
}
inline int32_t iclamp(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
inline int32_t imin(int32_t a, int32_t b) {
    return a < b ? a : b;
}
inline int32_t imax(int32_t a, int32_t b) {
    return a > b ? a : b;
}
// One unit toward zero.
inline int32_t towardZero1(int32_t v) {
    return v > 0 ? v - 1 : (v < 0 ? v + 1 : 0);
}
// Truncation to a signed 16-bit value, as the chain's 16-bit stores do.
inline int32_t s16(int64_t v) {
    return static_cast<int16_t>(static_cast<uint16_t>(v));
}
inline int32_t u16(int64_t v) {
    return static_cast<uint16_t>(v);
}

// Skid marks are drawn (the skids detail of the game options).
inline bool skidMarksOn(void) {
    return (g_gameOptions.detail[8] & 7) != 0;
}

// The chain's two-step length estimate of a pair.
int32_t physLength(int32_t a, int32_t b);

// One wheel of the player's car: 0 and 1 rear, 2 and 3 front; 0 and 2 on the positive-lateral
// side.
struct PhysWheel {
    // Tyre.
    int32_t zone[3]; // tread temperatures (raw): first outer, middle, other outer
    int32_t optimumTemp;
    int32_t life;
    int32_t capacity;
    int32_t wearDivisor; // (capacity >> 16)^2 / 22000
    int32_t gripMu;
    int32_t heatFactor;
    int32_t cooling;
    int32_t coldPressure;
    int32_t hotPressure;
    int32_t setupPressure; // pressure value of the setup
    int32_t pressureDev;   // hot pressure - 20000, from the last tyre interval
    int32_t rollResistance;
    int32_t resistance; // rolling resistance plus the surface's drag add, this step
    int32_t tempFactor;
    int32_t wearMagnitude;
    int32_t tempCount;
    int32_t pressureCount;
    int32_t tyreKind;
    // Surface.
    int32_t surfaceState;
    int32_t offTrack;
    int32_t buildUp;
    int32_t trackGrip;
    int32_t bump;
    int32_t bumpDelta;
    int32_t gripFactor;
    int32_t contactDistance;
    int32_t contactLateral;
    int32_t worldX, worldY, worldZ;
    // Loads.
    int32_t staticLoad;
    int32_t load;
    int32_t loadFactor;
    // Slip and forces.
    int32_t slipAngle;
    int32_t wheelSpeed;
    int32_t latSlip;
    int32_t longVel;
    int32_t latCapacity;
    int32_t longLimit;
    int32_t drive;     // drive demand (rear)
    int32_t brake;     // brake term (rear) or longitudinal demand (front)
    int32_t longShare; // 16.16 shares of the force limit
    int32_t latShare;
    int32_t forceLimit;
    int32_t forceLong;
    int32_t forceLat;
    int32_t frictionPower;
    uint32_t slipWork;
    int32_t squeal;
    int32_t slide;
    // Geometry (from the weight distribution) and the suspension's camber value.
    int32_t arm;
    int32_t armAngle; // 16-bit, the direction of the arm's motion in the body frame
    int32_t camber;
    int32_t camberTerm;
    int32_t damping;
    // Effects.
    int32_t effectX, effectY; // effect velocity, track units per step
    int32_t effectSpeed;
    int32_t effectCount;
    uint32_t skidEnergy;
    int32_t skidEnds[4]; // last ends: x1, y1, x2, y2
    int32_t skidLevel;
};

// The player's setup as live values, with the class presets and the derived terms.
struct PhysSetup {
    int32_t pressurePsi[PHYS_WHEELS];
    int32_t camber[PHYS_WHEELS];
    int32_t camberTerm2[PHYS_WHEELS];
    int32_t shock[PHYS_WHEELS];
    int32_t damping2[PHYS_WHEELS];
    int32_t swayBar[2]; // bar values 2700..4400
    int32_t rearJack, leftJack, crossJack;
    Fixed30 rearShare, leftShare, crossShare;
    Fixed30 cornerShare[PHYS_WHEELS];
    int32_t fuelAmount;
    int32_t fuelTerm;
    int32_t gearRatio[5]; // gears 1..4
    int32_t effRatio[5];
    int32_t steeringLock;
    int32_t spoilerAngle;
    int32_t spoilerTerm;
    int32_t frontAero;
    int32_t frontAeroTerm;
    int32_t grilleTape;
    int32_t grilleTerm;
    int32_t stagger;
    int32_t stagger2;
    // Engine class.
    int32_t fuelRate, upShift, downShift, torque1, torque2, idleTorque, revLimit, wearCoef;
    // Body class.
    int32_t emptyWeight, dragCoef, downSplit, downPct;
    int32_t bodyClass;
    // Derived.
    int32_t frontRollShare; // Q15
    int32_t sideAShare;     // Q15
    int32_t frontAxleTerm, rearAxleTerm, sideATerm, sideBTerm;
};

struct PlayerPhysics {
    // Pose.
    int32_t x, y, z;
    int32_t prevX, prevY, prevZ;
    int32_t distance, lateral, rideHeight;
    int32_t sectionHint;
    BinaryAngle worldHeading;
    int32_t heading16;
    BinaryAngle relHeading;
    BinaryAngle pitch, bank; // slope under the car
    Fixed30 up[3];
    PlayerPoseBlock poseBlock;
    // Motion.
    int32_t velX, velY;     // world, track units per step
    int32_t vel16X, vel16Y; // 500/64 units per step; y points the other way
    int32_t speedMag;
    int32_t speedShown;
    int32_t travelDir; // 16-bit
    int32_t yawRate, prevYawRate;
    // Controls.
    int32_t steerAngle;
    int32_t brakeOut, throttleOut;
    int32_t clutchState, clutchCount;
    int32_t launch;
    int32_t slideYaw; // the power-slide yaw term
    int32_t gear;
    int32_t currentRatio;
    int32_t hold;
    int32_t clutchHold;
    int32_t standingStart;
    int32_t linearSteering;
    int32_t steerRate, steerReturn;
    // Wheels.
    PhysWheel wheel[PHYS_WHEELS];
    int32_t offTrackBits;
    int32_t lostTyre[2]; // front wheels 2 and 3
    int32_t rumble;
    // Engine and drivetrain.
    int32_t engineSpeed;
    int32_t engineTemp;
    int32_t condition;
    int32_t warnLamp;
    int32_t oilValue, oilAux;
    int32_t tank;
    int32_t fuelUse, fuelUseShown, fuelUseRun;
    int32_t fuelCount;
    int32_t wheelSpeed; // rear longitudinal mean
    int32_t driveTerm;
    int32_t throttleGain, throttleGainTarget, throttleCap;
    int32_t engineLoad, engineLoadAvg;
    int32_t staggerTarget;
    // Body.
    int32_t totalWeight;
    int32_t totalLoad;
    int32_t totalLoad16;
    int32_t latTransfer[2];  // front, rear stored parts
    int32_t longTransfer[2]; // side A, side B stored parts
    int32_t rollOffset, pitchOffset;
    int32_t rollFirst, pitchFirst;
    int32_t camberDraw[2];
    int32_t drag;
    int32_t pitchMoment, rollMoment;
    int32_t slideAngle;
    int32_t airS1, airS2, airS12;
    int32_t forceX, forceY; // totals of the last body-force stage
    int32_t bumpSum[4];     // rear, front, side A, side B
    // Sound outputs.
    int32_t squealBytes[3];
    int32_t squealPitch;
    int32_t skidLevel;
    // Misc.
    uint32_t flags;
    int32_t ambient;
    int32_t wheelSpin;
    int32_t resultsShown;
    // The last sound effect and crew chief call the chain started, and how many calls.
    int32_t lastEffect;
    int32_t lastCrewCall;
    int32_t crewCalls;
    int32_t tyreInit[2][3]; // per side: grip, heat factor, capacity
    // The collision body's last pose.
    BinaryAngle lastBodyHeading;
};

extern PlayerPhysics g_phys;
extern PhysSetup g_physSetup;

// Stages of the chain, in order.
void playerControlsStage(void);
void loadsAeroStage(void);
void tyreTempStage(void);
void tyreGripStage(void);
void tyrePressureStage(void);
void wheelContactStage(void);
void suspensionStage(void);
void tyreForceStage(void);
void brakeStage(void);
void engineStage(void);
void frictionCircleStage(void);
void wheelDamageStage(void);
void bodyForceStage(void);
void integrationStage(void);
void positionStage(void);
void soundOutputStage(void);

// Tyres.
void tyreGripCurve(int32_t wheel, int32_t speed, int32_t slipAngle, int32_t* longLimit,
                   int32_t* latCapacity);
int32_t tyreSaturate(int32_t latSlip, int32_t longVel, int32_t* longShare, int32_t* latShare);
void tyreSlipScaleSet(int32_t scale);
int32_t tyreGripCurveValue(int32_t wheel, int32_t folded);
void tyreCurvesSelect(bool arcade);
// The surface handler of a class; the returned value scales the grip factor.
typedef int32_t (*SurfaceHandler)(int32_t distance, int32_t lateral, int32_t* bump,
                                  int32_t* dragAdd, int32_t* offTrack, int32_t wheel);
SurfaceHandler surfaceHandlerOf(int32_t surfaceClass);
int32_t surfaceOffTrack3(int32_t distance, int32_t lateral, int32_t* bump, int32_t* dragAdd,
                         int32_t* offTrack, int32_t wheel);
int32_t surfaceOffTrack4(int32_t distance, int32_t lateral, int32_t* bump, int32_t* dragAdd,
                         int32_t* offTrack, int32_t wheel);
int32_t surfaceTrack1(int32_t distance, int32_t lateral, int32_t* bump, int32_t* dragAdd,
                      int32_t* offTrack, int32_t wheel);
int32_t surfaceTrack0(int32_t distance, int32_t lateral, int32_t* bump, int32_t* dragAdd,
                      int32_t* offTrack, int32_t wheel);
int32_t surfaceTrack2(int32_t distance, int32_t lateral, int32_t* bump, int32_t* dragAdd,
                      int32_t* offTrack, int32_t wheel);
// The rough-ground bump table (index taken modulo 256).
int32_t surfaceBumpAt(int32_t index);
// The wear term of a tyre's grip: 65535 for a new tyre, about 43535 at the end of its life.
int32_t tyreWearGrip(const PhysWheel& w);

// Setup helpers.
bool setupFixedReceived(void);
// This machine hosts a network race whose players all drive the host's setup.
bool hostWithFixedSetup(void);
// A setup's shown name from a file name: up to the first '.', at most 12 characters, the
// first in upper case and the rest in lower case (out holds 13 bytes).
void setupDisplayName(char* out, const char* file);
// The setup file name of a setup name (".stg" added when it has no '.'); false when the name
// is not a plain file name or does not fit.
bool setupFileName(char* out, size_t size, const char* name);
void setupWeightDistribution(Fixed30 left, Fixed30 rear);
void setupRollSharesUpdate(void);
// The rear share with the fuel now in the tank.
void setupFuelRearShare(int32_t fuelTerm);
void setupDefaults(void);
void setupEffectiveRatios(void);

// The crew chief's failure call for the player's car.
void physCrewCall(int32_t kind);
// The player's car record, or null before a session set one.
RaceCar* physCar(void);
// The world position and pose from the track position.
void physPoseFromTrack(void);
void physPoseBlockRefresh(void);

// The physics' static tables, read-only (car_tables.cpp makes one block of them).
const uint16_t* tyreGripCurveTable(int32_t which); // 0 normal, 1 arcade rear, 2 arcade front
const int16_t* surfaceBumpTable(void);             // 256 entries

#endif
