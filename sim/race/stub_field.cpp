// Not built yet: the computer drivers (vehicle model, field pass, lanes, line following,
// caution, pace laps and pit road), the pit stalls, the player's pit stop, computer pit
// stops and the caution line. Each body does the least that keeps its caller on its failure
// or empty path; the files that build these operations replace this one.
#include "sim/race/ai_local.h"
#include "sim/race/pit_local.h"

// ---- the vehicle model and the field pass: computer cars stand still ----
void aiArcadePacing(void) {}

// ---- lanes and line following ----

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
int32_t aiPitEntryPoint(RaceCar*) {
    return 0;
}
int32_t aiPitEntryLead(RaceCar*) {
    return 0;
}
void aiPitLaneBounds(RaceCar* car, int32_t* offset, int32_t* min, int32_t* max) {
    *offset = 0;
    *min = *max = car->lateral;
}
RaceCar* carAheadInBand(RaceCar*) {
    return nullptr;
}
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
int32_t pitStopState(int32_t) {
    return 0;
}
void pitStopSetState(int32_t, int32_t) {}
void pitStopAbort(void) {}
bool pitTimerActive(void) {
    return false;
}
void pitTimerUpdate(void) {}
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
int32_t pitStateIO(int32_t, int32_t) {
    return STATE_ERROR;
}
int32_t* pitSaveWords(void) {
    return nullptr;
}

// ---- pit road and computer stops ----
bool pitRoadClosed(void) {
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
RaceCar* cautionLineHead(void) {
    return nullptr;
}
RaceCar* cautionPaceLeader(int32_t) {
    return nullptr;
}
RaceCar** cautionLineSavePointers(void) {
    return nullptr;
}
