// The race simulation: the race world and its car records, the car-state machine, the race
// step, collisions and damage, the player car's setup and physics, computer drivers, pits,
// flags and cautions, sessions and their rules, race status and the game-state save. This
// header is what the shell, the UI, the 3D world, sound, the screens and the network use.
#ifndef SIM_RACE_RACE_H
#define SIM_RACE_RACE_H

#include <stddef.h>
#include <stdint.h>

#include "app/app_math.h"

// ---- the race world ----

enum { RACE_CAR_SLOTS = 44 };

// The time value that means no time is set.
enum : int32_t { RACE_NO_TIME = 0x1000000 };

// One car record per car slot (slot 0 the pace car).
struct RaceCar;

// The car record of a slot (0..43).
RaceCar* raceCarAt(int32_t slot);
int32_t raceCarSlot(const RaceCar* car);

// The local player's car record; null before a session set it.
extern RaceCar* g_playerCar;
// The local player's car slot: 1 in single play and on a host.
int32_t playerCarSlot(void);

// The flag and its companion value of FlagState.
enum FlagState : int32_t {
    FLAG_NONE = 0,
    FLAG_GREEN = 1,
    FLAG_YELLOW = 2,
    FLAG_WHITE = 3,
    FLAG_BLACK = 4,
    FLAG_BLACK2 = 5,
    FLAG_CHECKERED = 6,
    FLAG_CAUTION = 7,
};

// Car state categories and states (category 4 is a remote player's car).
void carSetState(RaceCar* car, int32_t category, int32_t state);
bool carIsAI(const RaceCar* car);
bool carIsPlayer(const RaceCar* car);
bool carIsAhead(const RaceCar* a, const RaceCar* b);
bool carOnPitRoad(const RaceCar* car);
bool onPitStalls(int32_t distance, int32_t lateral);
bool onPitApproach(int32_t distance, int32_t lateral);
int32_t carTroubleClass(const RaceCar* car);
void carJoinRemote(RaceCar* car);
void carClearRaceVars(int32_t slot);
void carRingRelink(void);
void carPlaceAtStall(RaceCar* car);
void carControlTableInit(void);
void carPoseBuffersInit(void);
bool crashBegin(void);
void crashEnd(void);
bool crashCarWall(void* body);
void collisionsHoldOff(int32_t steps);

// The running order: slot per place and place per slot.
const int32_t* runningOrderSnapshot(void);
const int32_t* runningOrderIndex(void);

// ---- the race step ----

void raceStep(void);
// The race step's module of the game-state save.
int32_t raceStepSaveState(int32_t direction, int32_t version);
void towTruckStart(void);
void towTruckStep(void);

// ---- car statistics and texts ----

int32_t carNumberOf(int32_t slot);
int32_t carRunningPosition(const RaceCar* car);
int32_t carQualPosition(const RaceCar* car);
int32_t carLaps(const RaceCar* car);
int32_t carRaceLaps(const RaceCar* car);
int32_t carLapsLed(const RaceCar* car);
int32_t carLapsBehind(const RaceCar* leader, const RaceCar* car);
int32_t carGapMs(const RaceCar* leader, const RaceCar* car);
int32_t carOutCode(const RaceCar* car);
int32_t carPitStopState(const RaceCar* car);
int32_t carLastLapTime(const RaceCar* car);
int32_t carBestLapTime(const RaceCar* car);
int32_t carAvgLapTime(const RaceCar* car);
int32_t carLapsToGo(const RaceCar* car);
int32_t raceCautionCount(void);
int32_t raceLeadChanges(void);
void raceSetOver(void);
void lapTimeText(char* buffer, const char* prefix, int32_t ms, bool withUnit);
void lapSpeedText(char* buffer, const char* prefix, int32_t ms, bool withUnit);

// ---- sessions and rules ----

void sessionModeSet(int32_t mode);
int32_t sessionModeNumber(void);
// 0 pre-session, 1 single session, 2 practice, 3 warm-up, 4 qualifying, 5 race, 6 end.
int32_t sessionCurKind(void);
int32_t sessionCurIndex(void);
int32_t sessionNextIndex(void);
void sessionGoTo(int32_t step);
void sessionSetStepDuration(int32_t step, int32_t ms);
bool sessionIsLast(void);
bool sessionIsFinished(void);
void sessionHoldByOfficial(void);
void sessionAdvanceByOfficial(void);
void rulesLeave(void);
void rulesAmbience(void);
int32_t rulesTimeLeft(void);
void rulesBestLapUpdate(RaceCar* car);
void rulesQualTimeUpdate(RaceCar* car);
int32_t rulesLapsLeft(const RaceCar* car);
int32_t rulesCarCount(void);
RaceCar* rulesCarAt(int32_t i);
bool raceOverCheck(void);
bool raceIsOver(void);
bool raceNearFinish(void);

// ---- qualifying ----

int32_t qualLaps(void);
bool qualComplete(void);
void qualSetComplete(bool complete);
int32_t qualTableCount(void);
int32_t qualTableIndexOf(int32_t slot);
int32_t qualTableSlotAt(int32_t place);
int32_t qualTableTimeAt(int32_t place);
int32_t qualTableTimeOf(int32_t slot);
void qualTableSetTime(int32_t slot, int32_t time);
int32_t qualTimeGenerate(int32_t slot);
void qualOrderInsert(RaceCar* car);

// ---- flags and cautions ----

// Loads the flag pictures from "EFFECTS"; false when one is missing.
bool flagsBegin(void);
void flagsEnd(void);
void greenFlag(void);
void yellowFlag(void);
void cautionStart(void);
void cautionClear(void);
bool cautionActive(void);
void flagShowBlack(RaceCar* car);
void flagShowWhite(void);
void flagShowCheckered(void);
uint32_t blackConditions(const RaceCar* car);
void blackConditionSet(RaceCar* car, uint32_t bits);
void blackConditionClear(RaceCar* car, uint32_t bits);
void carRulesCheck(RaceCar* car);
void carDisqualify(RaceCar* car);
void flagTick(void);

// ---- pits ----

bool pitBegin(void);
void pitEnd(void);
int32_t pitStopState(int32_t slot);
void pitStopSetState(int32_t slot, int32_t state);
void pitStopAbort(void);
bool pitTimerActive(void);
void aiCarsPitCheck(void);
bool arcadeModeActive(void);

// ---- the game-state save ----

// One block of a state module: written or read as a whole.
struct StateBlock {
    void* data;
    uint32_t size;
};
// The three 32-bit words of the computer drivers' state that the race options' module of the
// save carries; null while there are none.
int32_t* aiStateSaveWords(void);
// Direction 0 saves, 1 restores the blocks of a list ending with a null data pointer;
// false on a failed read or write.
bool stateFileIO(int32_t direction, const StateBlock* blocks);

// ---- used by sound (the field sound and the car-sound tick); bodies in sim/race/pending.cpp
// until the race simulation is built ----
// The neighbours of a car in the cars' distance ring; null when none.
RaceCar* carRingAhead(const RaceCar* car);
RaceCar* carRingBehind(const RaceCar* car);
// Track distance and lateral offset; speed and lateral speed.
int32_t carDistance(const RaceCar* car);
int32_t carLateral(const RaceCar* car);
int32_t carSpeed(const RaceCar* car);
int32_t carLateralSpeed(const RaceCar* car);
// The mechanical-failure bit of the car's damage word.
bool carHasFailure(const RaceCar* car);
// The car's world pose used for sound positions.
void carSoundPose(const RaceCar* car, FixVec* position, BinaryAngle* heading);
// Gear 1 to 4 of the player's setup block, as the field sound's gear model reads it
// (rpm = speed x ratio / 512000).
int32_t setupBlockGearRatio(int32_t gear);
// ---- end of the sound block ----

// =======================================================================================
// The car record and the player's car: setup values, setup files, physics, gauges, aids
// =======================================================================================

struct RigidBody; // a car's collision body

// The car record of one slot. Links are pointers here; the game-state save turns them into
// slot numbers. The fields keep the order of the record's documented layout; the comments
// give their offsets there.
struct RaceCar {
    char number[4];                  // 0: the car number as text
    RaceCar* ringNext;               // 4: the car physically behind
    RaceCar* ringPrev;               // 8: the car physically ahead
    RaceCar* orderNext;              // 12: one place behind in the running order
    RaceCar* orderPrev;              // 16
    RaceCar* trackAhead;             // 20: on-track ring
    RaceCar* trackBehind;            // 24
    RaceCar* crashLink;              // 28
    int32_t advance;                 // 32: distance moved this step
    int32_t lateral;                 // 36
    int32_t lateralSpeed;            // 40
    int32_t lateralAccel;            // 44
    int32_t rideHeight;              // 48
    BinaryAngle heading;             // 52: relative to the track direction
    int32_t yawRate;                 // 56: BinaryAngle per step
    BinaryAngle wheelAngle;          // 60
    int32_t wheelSpeed;              // 64
    BinaryAngle steerAngle;          // 68
    void (*tick)(RaceCar*);          // 72
    int32_t crossTime;               // 76
    int32_t prevCrossTime;           // 80
    int32_t lapsBehind;              // 84
    int32_t timeBehind;              // 88
    RigidBody* body;                 // 92
    int32_t slot;                    // 96
    uint8_t lapArmed;                // 100
    uint8_t offTrack;                // 101
    uint8_t spare102;                // 102
    uint8_t finished;                // 103
    int32_t distance;                // 104
    int32_t lapsToGo;                // 108
    int32_t bestLap;                 // 112
    int32_t bestQualLap;             // 116
    int32_t fuelLapsLeft;            // 120
    int32_t lapsLed;                 // 124
    int32_t status;                  // 128
    int32_t lapsCompleted;           // 132
    RaceCar* cautionAhead;           // 136
    RaceCar* cautionBehind;          // 140
    int32_t spare144;                // 144
    int32_t clockStamp;              // 148
    int32_t ai152[2];                // 152
    int32_t inPitArea;               // 160
    int32_t collisionCheck;          // 164
    int32_t ai168[9];                // 168..203
    uint32_t damage;                 // 204: CarDamage
    int32_t ai208[4];                // 208..223 (216 the driving mode)
    int32_t stateWord;               // 224
    int32_t chassisOrSeparation;     // 228
    int32_t speed;                   // 232: forward speed
    int32_t accel;                   // 236
    int32_t ai240[8];                // 240..271
    int32_t line272[7];              // 272..299 (276 the local distance scale)
    RaceCar* queueLinks[2];          // 300, 304
    int32_t ai308[32];               // 308..435 (312 draft gain, 320 push gain)
    int32_t stillCount;              // 436
    int32_t cautionValue;            // 440
    void* pitStall;                  // 444
    int32_t spinCount;               // 448
    int32_t failureKind;             // 452
    int32_t smokeStrength;           // 456
    int32_t smokeSteps;              // 460
    int32_t pose[6];                 // 464..487: x, y, z, heading, pitch, bank
    int32_t sectionHint;             // 488
    int32_t spare492[4];             // 492..507
    int32_t stepSpeed;               // 508
    int32_t stepLateralSpeed;        // 512
    int32_t stepYawRate;             // 516
    int32_t pitOpen;                 // 520
    int32_t draft524[6];             // 524..547
    int32_t skidX[5];                // 548
    int32_t skidY[5];                // 568
    int32_t skidXEnd[5];             // 588
    int32_t skidYEnd[5];             // 608
    int32_t skidLevel[5];            // 628
    int32_t prevPhysLateral;         // 648
    int32_t prevPhysDistance;        // 652
    int32_t pitchInput, rollInput;   // 656, 660
    int32_t pitchFilter, rollFilter; // 664, 668
    int32_t pitch, roll;             // 672, 676
};

// ---- setup values (screen rows 0..3 are wheels 3, 1, 0, 2; a row above 3 means wheel 0) ----

// The physics wheel of a screen row.
int32_t setupWheelOfRow(int32_t row);
int32_t clampTirePressure(int32_t x, int32_t psi);
void setupSetTirePressure(int32_t row, int32_t psi);
int32_t setupTirePressure(int32_t row);
// Fuel in hundredths of a gallon.
int32_t clampFuel(int32_t amount);
int32_t setupSetFuel(int32_t amount);
int32_t setupFuelLevel(void);
int32_t setupFuelSetting(void);
int32_t clampRearSpoiler(int32_t x, int32_t angle);
// which 0: the front aero value; otherwise the rear spoiler (hundredths of a degree).
void setupSetAero(int32_t which, int32_t value);
int32_t setupAero(int32_t which);
void setupSetStagger(int32_t value);
int32_t setupStagger(void);
void setupSetCamber(int32_t row, int32_t value);
int32_t setupCamber(int32_t row);
void setupSetRearWeight(int32_t value);
void setupSetLeftWeight(int32_t value);
void setupSetCrossWeight(int32_t value);
int32_t setupRearWeight(void);
int32_t setupLeftWeight(void);
int32_t setupCrossWeight(void);
// Tenths of a percent.
int32_t setupRearWeightPct(void);
int32_t setupLeftWeightPct(void);
int32_t setupCrossWeightPct(void);
// The three jack shares as Fixed30 fractions.
Fixed30 setupRearShare(void);
Fixed30 setupLeftShare(void);
Fixed30 setupCrossShare(void);
// Fixed30 weight share of a physics wheel (0..3).
Fixed30 setupCornerShare(int32_t wheel);
void setupCornerSharesUpdate(void);
int32_t clampGrilleTape(int32_t x, int32_t value);
void setupSetGrilleTape(int32_t value);
int32_t setupGrilleTape(void);
void setupSetShock(int32_t row, int32_t value);
int32_t setupShock(int32_t row);
int32_t setupShockShown(int32_t row);
// which 0 front, 1 rear; 0..100.
void setupSetSwayBar(int32_t which, int32_t value);
int32_t setupSwayBar(int32_t which);
// Gears 1..4, ratios in hundredths (250..1190).
void setupSetGearRatio(int32_t gear, int32_t ratio);
int32_t setupGearRatio(int32_t gear);
void setupSetSteeringLock(int32_t degrees);
int32_t setupSteeringLock(void);
void setupEngineClassSet(int32_t chassisClass);
void setupBodyClassSet(int32_t chassisClass);
void setupTyreApply(int32_t row);
int32_t setupTyreKind(int32_t row);
void tyreFitRow(int32_t row);

// ---- setup files (".stg" in the track's folder) and the setup block ----

#pragma pack(push, 1)
// The 124 bytes of a setup file. Per-wheel values in the order RF, RR, LR, LF.
struct SetupData {
    int32_t gear[6];
    int16_t compound[4];
    int32_t pressure[4];
    int32_t camber[4];
    int32_t shock[4];
    int32_t swayBar[2]; // front, rear
    int32_t aero[2];    // 1 the rear spoiler
    int32_t stagger;
    int32_t grilleTape;
    int32_t steeringLock;
    int32_t fuel;
    int32_t leftWeight;
    int32_t rearWeight;
    int32_t crossWeight;
};
// The older 128-byte setup: older files, the host's fixed setup and the game-state save.
struct SetupBlock {
    struct {
        int32_t compound; // low 16 bits used
        int32_t pressure;
    } wheel[4];
    int32_t fuel;
    int32_t aero0;
    int32_t aero1;
    int32_t stagger;
    int32_t camber[4];
    int32_t shock[4];
    int32_t gear[6];
    int32_t lockAndFrontBar; // steering lock << 16 | front sway bar
    int32_t rearBar;
    int32_t grilleTape;
    int32_t leftWeight;
    int32_t crossWeight;
    int32_t rearWeight;
};
#pragma pack(pop)
static_assert(sizeof(SetupData) == 124 && offsetof(SetupData, compound) == 24);
static_assert(offsetof(SetupData, pressure) == 32 && offsetof(SetupData, swayBar) == 80);
static_assert(offsetof(SetupData, stagger) == 96 && offsetof(SetupData, crossWeight) == 120);
static_assert(sizeof(SetupBlock) == 128 && offsetof(SetupBlock, fuel) == 32);
static_assert(offsetof(SetupBlock, camber) == 48 && offsetof(SetupBlock, gear) == 80);
static_assert(offsetof(SetupBlock, lockAndFrontBar) == 104 &&
              offsetof(SetupBlock, rearWeight) == 124);

enum : uint32_t { SETUP_FILE_MAGIC = 0xCDEF0002 };
enum { SETUP_NAME_BYTES = 12, SETUP_POINTER_BYTES = 16 };

extern SetupData g_setupData;
extern SetupBlock g_setupBlock;

void setupFromCar(void);
void setupToCar(void);
void setupNormalise(void);
void setupBlockBuild(void);
void settingsToCar(void);
int32_t settingsReadOld(const char* name);
bool setupLoad(const char* name);
bool setupSave(const char* name);
bool setupSaveDefault(void);
bool setupExists(const char* name);
bool setupDelete(const char* name);
void setupLoadDefault(void);
void setupLoadRace(void);
void setupLoadQual(void);
bool setupWritePointer(const char* file, const char* name);
// out holds at least 13 bytes.
bool setupReadPointer(const char* file, char* out);
bool setupSetRaceName(const char* name);
bool setupSetQualName(const char* name);
void setupRaceName(char* out);
void setupQualName(char* out);
void setupNameSet(const char* fileName);
const char* setupName(void);
void setupCommentSet(const char* text);
const char* setupComment(void);
// Writes the setup sheet to an open file; true when the whole text was written.
bool setupExportText(struct file_tag* f);
uint32_t setupChecksum(void);
bool fixedSetupActive(void);
void setupSendFixed(int32_t channel);
void setupInstallFixed(const void* block128);
bool setupReinstallFixed(void);
void fixedSetupForget(void);
int32_t fixedFuel(void);
int32_t setupStateIO(int32_t direction, int32_t version);
int32_t staggerFromPressures(int32_t a, int32_t b);

// ---- the player physics ----

void playerPhysicsStep(void);
void playerPhysicsInit(void);
void playerPhysicsRestart(void);
void playerPhysicsReset(void);
void playerPoseReset(int32_t mode);
void playerWallResponse(void);
void playerCarResponse(int32_t distance, int32_t lateral, BinaryAngle heading);
void playerFlagSet0(int32_t on);
void playerFlagSet1(int32_t on);
int32_t playerPhysicsStateIO(int32_t direction, int32_t version);
// The 18 values the race frame copies each step.
struct PlayerPoseBlock {
    int32_t x, y, z;
    BinaryAngle heading, pitch, bank;
    int32_t distance, lateral, rideHeight;
    BinaryAngle relHeading;
    int32_t steerAngle, wheelSpin, wheelSpeed;
    int32_t camberDraw[2];
    int32_t rollOffset, pitchOffset;
    int32_t spare;
};
static_assert(sizeof(PlayerPoseBlock) == 18 * 4);
const PlayerPoseBlock* playerPoseBlock(void);
// The physics flags: bits 0..3 a wheel destroyed, 4 engine failure, 5 engine dead.
enum : uint32_t { PHYS_ENGINE_FAILED = 0x10, PHYS_ENGINE_DEAD = 0x20 };
uint32_t playerPhysicsFlags(void);
// The physics' own world velocity (track units per step) and its track position.
void playerWorldVelocity(int32_t* x, int32_t* y);
int32_t playerPhysicsDistance(void);
int32_t playerPhysicsLateral(void);
BinaryAngle playerPhysicsRelHeading(void);
// Forward speed along the heading, track units per step.
int32_t playerForwardSpeed(void);
// The standing-start hold that the race rules set.
void playerStandingStartHold(int32_t on);
// Freezes the controls (brake applied, no throttle).
void playerControlsHold(int32_t on);
// The steering follows the input linearly (off by default).
void playerLinearSteering(int32_t on);
// The flag the race-end screens set once the standings were shown.
void playerResultsShownSet(int32_t value);
int32_t playerResultsShown(void);

// ---- tyres, wheels and engine ----

// The brake values of the tyre forces, set by the control reading every step.
extern int32_t g_tyreBrakeVA;
extern int32_t g_tyreBrakeVB;
void tyreFit(int32_t wheel);
void tyreFit0(void);
void tyreFit1(void);
void tyreFit2(void);
void tyreFit3(void);
void wheelFail0(RaceCar* car);
void wheelFail1(RaceCar* car);
void wheelFail2(RaceCar* car);
void wheelFail3(RaceCar* car);
void engineBlow(RaceCar* car);
// The computer drivers' grip factor for a speed.
int32_t tractionCircle(int32_t speed);
int32_t tractionCircleArcade(int32_t speed);
int32_t tireWearPercent(int32_t row);
void playerTireTemps(int32_t row, int32_t* first, int32_t* middle, int32_t* other);
int32_t playerSpeedMph(void);
int32_t playerRpm(void);
bool shiftLightOn(void);
int32_t waterTempF(void);
int32_t oilTempF(void);
int32_t oilPressure(void);
bool engineHot(void);
bool engineOverheat(void);
bool engineWarnLight(void);
bool fuelLow(void);
int32_t engineConditionPct(void);
int32_t playerGearNumber(void);
int32_t gearCount(void);

// ---- arcade driving aids ----

void arcadeModeSet(int32_t on);
int32_t arcadeBodyBlend(void);
int32_t arcadeYawImpulse(int32_t impulse, int32_t lever);
BinaryAngle arcadeSpinAngle(void);
bool arcadeFailureCheck(void);
bool arcadeHandling(void);
bool arcadeRevLimiter(void);
// Clamps a 16-bit steering angle to +-1600; true when clamped.
bool steerClamp(int32_t* angle);
int32_t steeringAssist(int32_t angle, int32_t input, int32_t rate, int32_t returnFactor);

// ---- collisions, rules and the race step as the player's car uses them ----

void rigidBodySetPose(RigidBody* body, int32_t distance, int32_t lateral, BinaryAngle heading,
                      int32_t height);
void rigidBodyMove(RigidBody* body, int32_t distance, int32_t lateral, BinaryAngle heading,
                   int32_t height);
// The body's resolved pose and heading change after a wall test; false without a body.
bool rigidBodyPose(const RigidBody* body, int32_t* distance, int32_t* lateral, BinaryAngle* heading,
                   int32_t* yawRate);
int32_t playerFrontRepairTime(void);
int32_t playerRearRepairTime(void);
bool pitSpeedWarning(void);

// ---- read by the steering force and the vibration chair ----
// The race clock in milliseconds.
int32_t raceClockMs(void);
// The player's last collision kick: its race-clock time (0 none) and its level.
int32_t playerKickTime(void);
int32_t playerKickLevel(void);
void playerKickTimeClear(void);
// True while the player's car is stranded, waiting for the tow.
bool towStranded(void);
// Wheel 0..3 of the player physics: its load from the suspension and the lateral force the
// friction circle left it.
int32_t playerWheelLoad(int32_t wheel);
int32_t playerWheelLateralForce(int32_t wheel);

// ---- end of the player's car ----

// ---- used by the race data (season statistics, car numbers) ----
// The number text of a car: 1 to 99 as digits, 100 to 109 as "0" and the last digit,
// 110 to 150 in full, anything else empty; returns the buffer (at least 4 bytes).
char* carNumberText(char* buffer, int32_t number);
// The race-clock stamp of the leader's last line crossing.
int32_t leaderLapStamp(void);
// The margin of victory as text; returns the buffer.
char* leaderMarginText(char* buffer);
// The running session's total laps.
int32_t raceTotalLaps(void);
// The pace car's caution laps (half-lap crossings on the pace line).
int32_t paceCarCautionLaps(void);
// ---- end of the race data's block ----

#endif
