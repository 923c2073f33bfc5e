// Operations of the race simulation that are not built yet: each does the least that keeps
// its caller on its documented failure or empty path (no session, no cars). The race
// simulation's own files replace them.
#include "sim/race/race.h"

RaceCar* g_playerCar = nullptr;

RaceCar* raceCarAt(int32_t) {
    return nullptr;
}
int32_t raceCarSlot(const RaceCar*) {
    return 0;
}
int32_t playerCarSlot(void) {
    return 1;
}

void carSetState(RaceCar*, int32_t, int32_t) {}
bool carIsAI(const RaceCar*) {
    return false;
}
bool carIsPlayer(const RaceCar*) {
    return false;
}
bool carIsAhead(const RaceCar*, const RaceCar*) {
    return false;
}
bool carOnPitRoad(const RaceCar*) {
    return false;
}
bool onPitStalls(int32_t, int32_t) {
    return false;
}
bool onPitApproach(int32_t, int32_t) {
    return false;
}
int32_t carTroubleClass(const RaceCar*) {
    return 0;
}
void carJoinRemote(RaceCar*) {}
void carClearRaceVars(int32_t) {}
void carRingRelink(void) {}
void carPlaceAtStall(RaceCar*) {}
void carControlTableInit(void) {}
void carPoseBuffersInit(void) {}
bool crashBegin(void) {
    return false;
}
void crashEnd(void) {}
bool crashCarWall(void*) {
    return false;
}
void collisionsHoldOff(int32_t) {}

const int32_t* runningOrderSnapshot(void) {
    return nullptr;
}
const int32_t* runningOrderIndex(void) {
    return nullptr;
}

void raceStep(void) {}
int32_t raceStepSaveState(int32_t, int32_t) {
    return 0;
}
int32_t raceClockMs(void) {
    return 0;
}
// No collisions yet, so no kick; no tow.
int32_t playerKickTime(void) {
    return 0;
}
int32_t playerKickLevel(void) {
    return 0;
}
void playerKickTimeClear(void) {}
bool towStranded(void) {
    return false;
}
void towTruckStart(void) {}
void towTruckStep(void) {}

int32_t carNumberOf(int32_t) {
    return 0;
}
int32_t carRunningPosition(const RaceCar*) {
    return 0;
}
int32_t carQualPosition(const RaceCar*) {
    return 0;
}
int32_t carLaps(const RaceCar*) {
    return 0;
}
int32_t carRaceLaps(const RaceCar*) {
    return 0;
}
int32_t carLapsLed(const RaceCar*) {
    return 0;
}
int32_t carLapsBehind(const RaceCar*, const RaceCar*) {
    return 0;
}
int32_t carGapMs(const RaceCar*, const RaceCar*) {
    return 0;
}
int32_t carOutCode(const RaceCar*) {
    return 0;
}
int32_t carPitStopState(const RaceCar*) {
    return 0;
}
int32_t carLastLapTime(const RaceCar*) {
    return RACE_NO_TIME;
}
int32_t carBestLapTime(const RaceCar*) {
    return RACE_NO_TIME;
}
int32_t carAvgLapTime(const RaceCar*) {
    return RACE_NO_TIME;
}
int32_t carLapsToGo(const RaceCar*) {
    return 0;
}
int32_t raceCautionCount(void) {
    return 0;
}
int32_t raceLeadChanges(void) {
    return 0;
}
void raceSetOver(void) {}
void lapTimeText(char* buffer, const char*, int32_t, bool) {
    if (buffer) buffer[0] = 0;
}
void lapSpeedText(char* buffer, const char*, int32_t, bool) {
    if (buffer) buffer[0] = 0;
}

void sessionModeSet(int32_t) {}
int32_t sessionModeNumber(void) {
    return 0;
}
int32_t sessionCurKind(void) {
    return 0;
}
int32_t sessionCurIndex(void) {
    return 0;
}
int32_t sessionNextIndex(void) {
    return 0;
}
void sessionGoTo(int32_t) {}
void sessionSetStepDuration(int32_t, int32_t) {}
bool sessionIsLast(void) {
    return true;
}
bool sessionIsFinished(void) {
    return true;
}
void sessionHoldByOfficial(void) {}
void sessionAdvanceByOfficial(void) {}
void rulesLeave(void) {}
void rulesAmbience(void) {}
int32_t rulesTimeLeft(void) {
    return 0;
}
void rulesBestLapUpdate(RaceCar*) {}
void rulesQualTimeUpdate(RaceCar*) {}
int32_t rulesLapsLeft(const RaceCar*) {
    return 0;
}
int32_t rulesCarCount(void) {
    return 0;
}
RaceCar* rulesCarAt(int32_t) {
    return nullptr;
}
bool raceOverCheck(void) {
    return false;
}
bool raceIsOver(void) {
    return false;
}
bool raceNearFinish(void) {
    return false;
}

int32_t qualLaps(void) {
    return 0;
}
bool qualComplete(void) {
    return false;
}
void qualSetComplete(bool) {}
int32_t qualTableCount(void) {
    return 0;
}
int32_t qualTableIndexOf(int32_t) {
    return -1;
}
int32_t qualTableSlotAt(int32_t) {
    return 0;
}
int32_t qualTableTimeAt(int32_t) {
    return RACE_NO_TIME;
}
int32_t qualTableTimeOf(int32_t) {
    return RACE_NO_TIME;
}
void qualTableSetTime(int32_t, int32_t) {}
int32_t qualTimeGenerate(int32_t) {
    return RACE_NO_TIME;
}
void qualOrderInsert(RaceCar*) {}

bool flagsBegin(void) {
    return false;
}
void flagsEnd(void) {}
void greenFlag(void) {}
void yellowFlag(void) {}
void cautionStart(void) {}
void cautionClear(void) {}
bool cautionActive(void) {
    return false;
}
void flagShowBlack(RaceCar*) {}
void flagShowWhite(void) {}
void flagShowCheckered(void) {}
uint32_t blackConditions(const RaceCar*) {
    return 0;
}
void blackConditionSet(RaceCar*, uint32_t) {}
void blackConditionClear(RaceCar*, uint32_t) {}
void carRulesCheck(RaceCar*) {}
void carDisqualify(RaceCar*) {}
void flagTick(void) {}

bool pitBegin(void) {
    return false;
}
void pitEnd(void) {}
int32_t pitStopState(int32_t) {
    return 0;
}
void pitStopSetState(int32_t, int32_t) {}
void pitStopAbort(void) {}
bool pitTimerActive(void) {
    return false;
}
void aiCarsPitCheck(void) {}
int32_t* aiStateSaveWords(void) {
    return nullptr;
}
bool stateFileIO(int32_t, const StateBlock*) {
    return false;
}

// ---- the sound block: no cars, so the field sound carries none ----
RaceCar* carRingAhead(const RaceCar*) {
    return nullptr;
}
RaceCar* carRingBehind(const RaceCar*) {
    return nullptr;
}
int32_t carDistance(const RaceCar*) {
    return 0;
}
int32_t carLateral(const RaceCar*) {
    return 0;
}
int32_t carSpeed(const RaceCar*) {
    return 0;
}
int32_t carLateralSpeed(const RaceCar*) {
    return 0;
}
bool carHasFailure(const RaceCar*) {
    return false;
}
void carSoundPose(const RaceCar*, FixVec* position, BinaryAngle* heading) {
    *position = FixVec{0, 0, 0};
    *heading = 0;
}

// ---- collisions, rules and pits as the player's car uses them ----
void rigidBodySetPose(RigidBody*, int32_t, int32_t, BinaryAngle, int32_t) {}
void rigidBodyMove(RigidBody*, int32_t, int32_t, BinaryAngle, int32_t) {}
bool rigidBodyPose(const RigidBody*, int32_t*, int32_t*, BinaryAngle*, int32_t*) {
    return false;
}
int32_t playerFrontRepairTime(void) {
    return 0;
}
int32_t playerRearRepairTime(void) {
    return 0;
}
bool pitSpeedWarning(void) {
    return false;
}

// ---- used by the race data ----
char* carNumberText(char* buffer, int32_t) {
    if (buffer) buffer[0] = 0;
    return buffer;
}
int32_t leaderLapStamp(void) {
    return RACE_NO_TIME;
}
char* leaderMarginText(char* buffer) {
    if (buffer) buffer[0] = 0;
    return buffer;
}
int32_t raceTotalLaps(void) {
    return 0;
}
int32_t paceCarCautionLaps(void) {
    return 0;
}
// ---- end of the race data's block ----
