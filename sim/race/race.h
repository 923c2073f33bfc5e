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

#endif
