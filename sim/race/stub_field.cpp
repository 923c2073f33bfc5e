// Not built yet: the computer drivers (vehicle model, field pass, lanes, line following,
// caution, pace laps and pit road), the pit stalls, the player's pit stop, computer pit
// stops and the caution line. Each body does the least that keeps its caller on its failure
// or empty path; the files that build these operations replace this one.
#include "sim/race/ai_local.h"
#include "sim/race/pit_local.h"

// ---- the vehicle model and the field pass: computer cars stand still ----
void aiCarSetup(RaceCar*) {}
void aiCarSetupPractice(RaceCar*) {}
void aiCarSetupRace(RaceCar*) {}
void aiTrackSetup(void) {}
void trackTurnRadiiInit(void) {}
void pitBrakeFactorsSet(int32_t, int32_t) {}
void aiSessionReset(void) {}
void aiDriverFlagsClear(void) {}
void aiFieldPass(void) {}
void aiForces(RaceCar*) {}
void draftPass(void) {}
void draftApply(RaceCar*, RaceCar*, int32_t, int32_t) {}
void aiArcadePacing(void) {}
// No advance for any car, in line with carPathAdvance and aiRaceProgress, so the three agree that
// the field stands still.
int32_t aiAdvance(RaceCar*) {
    return 0;
}
int32_t carPathAdvance(const RaceCar*) {
    return 0;
}
int32_t aiRaceProgress(const RaceCar*) {
    return 0;
}
void aiTyreWearUpdate(RaceCar*) {}
void aiFuelPowerUpdate(RaceCar*, int32_t) {}
void aiStintReset(RaceCar*) {}
void aiDamagePenaltyUpdate(RaceCar*) {}
// Non-zero, so a division by it stays defined: 100 laps over 20 gives 5.
int32_t aiLapsPerTank(void) {
    return 20;
}
int32_t aiSkillSum(const RaceCar*) {
    return 0;
}
void aiSkillAdjust(RaceCar*, int32_t) {}
// The same 4096 that turnRatioAt stores as ratio and scale, whatever the two arguments are.
int32_t aiRatingFactor(int32_t, int32_t) {
    return 4096;
}
int32_t aiTargetSpeed(const RaceCar*, int32_t) {
    return 0;
}
// All three results are written on every call and without a null check, so each pointer must be
// valid. Ratio and scale are equal, which makes their quotient exactly 1, and the drift is zero.
void turnRatioAt(int32_t, int32_t, int32_t, int32_t, int32_t* ratio, int32_t* scale,
                 int32_t* drift) {
    *ratio = *scale = 4096;
    *drift = 0;
}
// None of the six arguments counts. The value fits int32_t, but multiplied by 1658 or more it no
// longer does, so a caller that scales it has to widen it to 64 bits first.
int32_t stepsToReach(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return 1296000;
}
int32_t aiTurnAccel(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return 0;
}
// Zero at every offset, so it must not be used as a divisor.
int32_t trackLengthAtOffset(int32_t) {
    return 0;
}
RaceCar** aiSavePointers(void) {
    return nullptr;
}
int32_t* aiStateSaveWords(void) {
    return nullptr;
}
// A real answer among fixed ones: the category of the car decides, so computer cars are still told
// from the others although their driving functions do nothing. The pointer goes on to
// carCategoryIs unchecked.
bool carIsAI(const RaceCar* car) {
    return carCategoryIs(car, CAT_COMPUTER);
}
// Hands the speed back uncorrected: 500 comes out as 500 at any offset.
int32_t trackSpeedAtOffset(int32_t, int32_t, int32_t speed) {
    return speed;
}
int32_t carDraftGain(const RaceCar*) {
    return 0;
}
int32_t carPushGain(const RaceCar*) {
    return 0;
}

// ---- lanes and line following ----
void aiRacingTick(RaceCar*) {}
void aiBoundsSet(RaceCar*, int32_t, int32_t) {}
void aiLanesClear(RaceCar*, int32_t, int32_t) {}
void aiLanesEvaluate(RaceCar*, int32_t, int32_t, const int32_t*, const int32_t*) {}
int32_t aiLaneScore(RaceCar*, int32_t) {
    return 0;
}
// -1 stands for no lane, so it must be tested before it is used to index the lane arrays. It does
// not follow from aiLaneScore, which gives every lane 0.
int32_t aiLaneBest(RaceCar*, bool, int32_t, const int32_t*) {
    return -1;
}
// The two arrays keep the order and the contents they came with, so the caller must have filled
// them before reading them afterwards.
void aiLanesSortByLateral(int32_t, int32_t*, int32_t*) {}
void aiLaneApply(RaceCar*, int32_t, const int32_t*, const int32_t*, int32_t) {}
void aiLaneFallback(RaceCar*, int32_t, const int32_t*, const int32_t*) {}
void aiLineChange(RaceCar*, int32_t, int32_t, int32_t, int32_t) {}
// The target is the place where the car already is, so there is no sideways error to steer out: a
// car at lateral 300 gets 300, with both speeds zero. The car and the three result pointers must
// be valid.
void aiLineTarget(RaceCar* car, int32_t, int32_t* lateral, int32_t* lateralSpeed, int32_t* speed) {
    *lateral = car->lateral;
    *lateralSpeed = 0;
    *speed = 0;
}
// The band has no width. Clamping to it puts a car at lateral 300 back at 300, and max minus min
// is 0, so nobody may divide by that width.
void aiLateralLimits(RaceCar* car, int32_t* min, int32_t* max) {
    *min = *max = car->lateral;
}
void aiDrive(RaceCar*) {}

// ---- caution, pace laps and pit road ----
void aiPaceTick(RaceCar*) {}
void aiCautionGapsSet(RaceCar*) {}
void aiPaceExit(RaceCar*) {}
void aiCautionEnter(RaceCar*) {}
void aiCautionTick(RaceCar*) {}
void aiCautionExit(RaceCar*) {}
void aiPitRoadTick(RaceCar*) {}
void aiLeavePitEnter(RaceCar*) {}
void aiLeavePitTick(RaceCar*) {}
void aiLeavePitExit(RaceCar*) {}
void aiRacingGapsSet(RaceCar*) {}
int32_t aiPitEntryPoint(RaceCar*) {
    return 0;
}
int32_t aiPitEntryLead(RaceCar*) {
    return 0;
}
// The same zero-width band as in aiLateralLimits, with offset 0, so the two limits cannot pull a
// car in different directions.
void aiPitLaneBounds(RaceCar* car, int32_t* offset, int32_t* min, int32_t* max) {
    *offset = 0;
    *min = *max = car->lateral;
}
RaceCar* carAheadInBand(RaceCar*) {
    return nullptr;
}
// False for (a, b) and for (b, a) alike, so a false answer does not prove that the second car is
// in front. carIsAhead behaves the same.
bool cautionLineAheadBy(const RaceCar*, const RaceCar*) {
    return false;
}
int32_t aiCautionSpeed(const RaceCar*) {
    return 0;
}
int32_t aiStopDistance(int32_t, int32_t) {
    return 0;
}

// ---- pit stalls and the player's stop: no stalls, no stop ----
bool pitBegin(void) {
    return false;
}
void pitEnd(void) {}
// pitStopSetState stores nothing, so a caller must not loop until the state it has just set shows
// up here.
int32_t pitStopState(int32_t) {
    return 0;
}
void pitStopSetState(int32_t, int32_t) {}
void pitStopAbort(void) {}
bool pitTimerActive(void) {
    return false;
}
void pitTimerUpdate(void) {}
void playerPitBoxSetup(void) {}
void pitCrewAnimSet(ObjPrimitive*, int32_t) {}
// TrackLoadIn runs this after reading the track and before it sets up the cars. With no stalls
// laid out, pitStallAt gives null for every index afterwards.
void pitStallsLayout(void) {}
void pitStallsClear(void) {}
PitStall* pitStallAt(int32_t) {
    return nullptr;
}
void pitStallAssign(RaceCar*, int32_t) {}
// -1 means that no stall was taken; the car is left unchanged and there is nothing to give back.
int32_t pitStallTakeFree(RaceCar*) {
    return -1;
}
int32_t stallLateral(const PitStall*) {
    return 0;
}
bool pitSideNegative(void) {
    return false;
}
bool inPitBox(int32_t, int32_t) {
    return false;
}
int32_t carPitStopState(const RaceCar*) {
    return 0;
}
void carPitStopSetState(RaceCar*, int32_t) {}
int32_t pitStopStep(int32_t) {
    return 0;
}
void pitStopPlan(void) {}
void pitTimerTick(void) {}
void pitTimerReset(void) {}
void pitGreenFlagReset(void) {}
void playerPitRequestClear(void) {}
void pitRefsDetachAll(void) {}
// Fails without moving any data, as the flag and session transfers do.
int32_t pitStateIO(int32_t, int32_t) {
    return STATE_ERROR;
}
int32_t* pitSaveWords(void) {
    return nullptr;
}

// ---- pit road and computer stops ----
bool carOnPitRoad(const RaceCar*) {
    return false;
}
bool carOnPitApproach(const RaceCar*) {
    return false;
}
bool onPitStalls(int32_t, int32_t) {
    return false;
}
bool onPitApproach(int32_t, int32_t) {
    return false;
}
// Stays open even after pitRoadCloseFor, since that call keeps no record of the car.
bool pitRoadClosed(void) {
    return false;
}
bool carInPitArea(const RaceCar*) {
    return false;
}
void pitRoadCloseFor(RaceCar*) {}
void pitRoadOpenAll(void) {}
void aiPitStopEnter(RaceCar*) {}
void aiPitStopTick(RaceCar*) {}
void aiPitStopHold(RaceCar*) {}
void aiPitStopService(RaceCar*) {}
void aiPitWindowChoose(RaceCar*) {}
void aiPitSetup(RaceCar*) {}
void aiTroubleCheck(RaceCar*) {}
void carFailureSpin(RaceCar*) {}

// ---- the caution line: empty ----
bool carIsAhead(const RaceCar*, const RaceCar*) {
    return false;
}
void AddToCautionLine(RaceCar*) {}
void RemoveFromCautionLine(RaceCar*) {}
void carNumberNotice(RaceCar*, int32_t) {}
void NotifyInFront(RaceCar*, int32_t) {}
void spotterNetCarsReset(void) {}
void spotterNetCarASet(int32_t) {}
void spotterNetCarBSet(int32_t) {}
// spotterNetCarASet(7) followed by this still gives -1. The value lies outside the slot numbers,
// which begin at 0, so it cannot be mistaken for a car.
int32_t spotterNetCarATake(void) {
    return -1;
}
int32_t spotterNetCarBTake(void) {
    return -1;
}
void cautionLineRaceStart(void) {}
void cautionLineReset(void) {}
void cautionLineAppend(RaceCar*, int32_t) {}
void cautionLineAppendWithLaps(RaceCar*, int32_t) {}
void initCautionLine(void) {}
void cautionLineMoveToEnd(RaceCar*) {}
void cautionLinePlaceByLaps(RaceCar*) {}
void cautionTwoLinesClear(void) {}
void cautionTwoLinesCheck(void) {}
void cautionTwoLinesPlace(RaceCar*) {}
void cautionLineToSecond(RaceCar*) {}
bool cautionTwoLines(void) {
    return false;
}
// A walk that starts from the head ends at once, because the cautionLine functions that add or
// move cars store nothing.
RaceCar* cautionLineHead(void) {
    return nullptr;
}
// Null for any argument, in keeping with cautionTwoLines being false; the caller has to test it
// before using the car.
RaceCar* cautionPaceLeader(int32_t) {
    return nullptr;
}
// No pointer array exists to be saved, so the result needs a null check before anything is copied.
RaceCar** cautionLineSavePointers(void) {
    return nullptr;
}
