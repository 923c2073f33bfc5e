// Not built yet: race flags and cautions, the flag display, session modes, session and race
// rules, qualifying and the race status of the HUD and standings. Each body does the least
// that keeps its caller on its failure or empty path (no session, no flag, no time); the
// files that build these operations replace this one.
#include "sim/race/flag_local.h"
#include "sim/race/rules_local.h"

// Answers every query about flags, sessions, rules, qualifying and race status with a fixed value
// and ignores every order, so callers run on as if no race were under way. The setters keep
// nothing, which means a set followed by its getter still gives the fixed value. g_sessionKind is
// the one piece of state here: sessionCurKind reads it back, and no function in the file writes
// it. Lookups give nullptr or -1, times give RACE_NO_TIME, state transfers give STATE_ERROR, and
// the text functions end the caller's buffer at its first byte. No function depends on another
// having run, so they may be called in any order.
int32_t g_sessionKind = 0;

// ---- flags and cautions: no caution, no black flag ----
bool flagsBegin(void) {
    // False is returned before anything is acquired, so flagsEnd has nothing to release and is
    // harmless with or without an earlier flagsBegin.
    return false;
}
void flagsEnd(void) {}
void flagsShow(int32_t, int32_t) {}
bool flagsSetWidget(Widget*) {
    return false;
}
void flagsUnsetWidget(Widget*) {}
void greenFlag(void) {}
void yellowFlag(void) {}
void cautionStart(void) {}
void cautionClear(void) {}
void cautionSet(void) {}
bool cautionActive(void) {
    return false;
}
void cautionNotifyCar(RaceCar*) {}
void cautionPassCheck(RaceCar*) {}
bool raceNoBreak(void) {
    return true;
}
uint32_t blackConditions(const RaceCar*) {
    return 0;
}
// The mask argument is not looked at: blackConditionSet(car, 4) followed by
// blackConditionTest(car, 4) still gives 0, in step with blackConditions.
uint32_t blackConditionTest(const RaceCar*, uint32_t) {
    return 0;
}
void blackConditionSet(RaceCar*, uint32_t) {}
void blackConditionClear(RaceCar*, uint32_t) {}
void blackConditionsReset(void) {}
void carRulesCheck(RaceCar*) {}
void carDisqualify(RaceCar*) {}
bool pitSpeedWarning(void) {
    return false;
}
void cautionCrossing(RaceCar*) {}
// False for every car, which matches cautionTakeCar doing nothing; if one of the pair gets a real
// body, the other has to follow.
bool cautionWouldTake(RaceCar*) {
    return false;
}
void cautionTakeCar(RaceCar*) {}
bool cautionLeaderInYellowZone(void) {
    return false;
}
// True, unlike most queries around it, because with no caution there is no order that a car could
// have broken.
bool cautionOrderKept(RaceCar*) {
    return true;
}
// Null is a regular answer here, so callers have to test it before reading the car.
// cautionLineHead in the field file answers the same way.
RaceCar* cautionFirstCar(void) {
    return nullptr;
}
// Stays at 0 even after yellowHoldCounterSet(5). yellowHoldNone further down answers true on its
// own, without reading this counter, so the two must be kept in agreement by hand.
int32_t yellowHoldCounter(void) {
    return 0;
}
void yellowHoldCounterSet(int32_t) {}
int32_t cautionLapValue(void) {
    return 0;
}
void cautionCountdownsClear(void) {}
void carLapPenaltyCheck(RaceCar*) {}
void paceLinksReport(RaceCar*) {}
// Neither argument is read and no data is moved. The error result tells the caller that the
// transfer did not happen, where a success code would let it count on state that was never stored.
int32_t flagsStateIO(int32_t, int32_t) {
    return STATE_ERROR;
}

// ---- the flag display: shows no flag ----
void flagShowNone(void) {}
void flagShowGreen(void) {}
void flagShowYellow(void) {}
void flagShowWhite(void) {}
void flagShowBlack(void) {}
void flagShowCheckered(void) {}
void flagShowCautionOn(void) {}
// The flagShow functions leave no trace, so this is FLAG_NONE even straight after flagShowYellow.
int32_t flagDisplayState(void) {
    return FLAG_NONE;
}
void flagDisplayActiveSet(bool) {}
bool flagDisplayActive(void) {
    return false;
}
void flagDisplayEndedSet(bool) {}
void flagTick(void) {}
int32_t flagLampPhase(int32_t, int32_t, bool) {
    return 0;
}
int32_t flagLampMode(void) {
    return 0;
}
// Gives 3 where flagLampPhase, with the same parameter types, gives 0, so the two do not share a
// resting value and a caller cannot test both against zero.
int32_t flagmanPhase(int32_t, int32_t, bool) {
    return 3;
}
int32_t paceLightPhase(bool) {
    return 0;
}
void flagDisplayReset(void) {}
void flagDisplayUpdate(void) {}
void flagWidgetsUpdate(void) {}
void flagsShowCurrent(void) {}
int32_t flagDisplayStateIO(int32_t, int32_t) {
    return STATE_ERROR;
}

// ---- session modes: no mode, the schedule already finished ----
void sessionModeSet(int32_t) {}
int32_t sessionModeNumber(void) {
    return 0;
}
// Follows the global, so whatever is stored there shows up at once. sessionModeSet does not touch
// it: after sessionModeSet(2) the mode number is 0 and the kind is unchanged.
int32_t sessionCurKind(void) {
    return g_sessionKind;
}
int32_t sessionCurIndex(void) {
    return 0;
}
// Equal to sessionCurIndex, so a walk through the schedule cannot wait for the index to move; it
// has to stop on sessionIsLast or sessionIsFinished, which are both true.
int32_t sessionNextIndex(void) {
    return 0;
}
void sessionGoTo(int32_t) {}
void sessionSetStepDuration(int32_t, int32_t) {}
// Negative, so it cannot be taken for a step of length zero. sessionSetStepDuration(0, 600) does
// not change it.
int32_t sessionCurDuration(void) {
    return -1;
}
// The result is a literal that stays valid for the whole run; the caller must not free it or write
// to it.
const char* sessionStepName(void) {
    return "";
}
bool sessionIsLast(void) {
    return true;
}
// True although raceIsOver is false at the same time, so one cannot be used in place of the other.
bool sessionIsFinished(void) {
    return true;
}
void sessionHoldByOfficial(void) {}
void sessionAdvanceByOfficial(void) {}
int32_t sessionStateIO(int32_t, int32_t) {
    return STATE_ERROR;
}
int32_t sessionStateContinue(int32_t, int32_t) {
    return STATE_ERROR;
}

// ---- session and race rules: no rules engaged ----
void rulesEngage(int32_t, QualTable*, int32_t) {}
void rulesRestart(void) {}
void rulesLeave(void) {}
void rulesAmbience(void) {}
void rulesTakeRecords(void) {}
// Zero left does not imply the end of the race here, since raceOverCheck and raceIsOver both stay
// false.
int32_t rulesTimeLeft(void) {
    return 0;
}
int32_t rulesLapsCompleted(const RaceCar*) {
    return 0;
}
int32_t rulesLapsLeft(const RaceCar*) {
    return 0;
}
// A loop bounded by this count makes no pass, which keeps it from ever reaching the null that
// rulesCarAt gives for any index, 0 included.
int32_t rulesCarCount(void) {
    return 0;
}
RaceCar* rulesCarAt(int32_t) {
    return nullptr;
}
void carLapAdd(int32_t) {}
void carLapRemove(int32_t) {}
bool raceOverCheck(void) {
    return false;
}
bool raceIsOver(void) {
    return false;
}
bool raceNearFinish(void) {
    return false;
}
// Kept opposite to raceNearFinish; making both true would put the race at its start and its end at
// once.
bool raceEarly(void) {
    return true;
}
void fastestLapReset(void) {}
void fastestLapUpdate(RaceCar*) {}
bool yellowHoldNone(void) {
    return true;
}
int32_t carRaceLapsToGo(const RaceCar*) {
    return 0;
}
void rulesLapDone(RaceCar*, int32_t) {}
void rulesLapUndone(RaceCar*) {}
void rulesCarJoins(RaceCar*) {}
int32_t rulesTotalLaps(void) {
    return 0;
}
bool rulesTakeBestLap(RaceCar*) {
    return false;
}
bool rulesTakeQualTime(RaceCar*) {
    return false;
}
int32_t rulesSessionType(void) {
    return 0;
}
void raceCautionCounted(void) {}
void raceLapsSet(int32_t) {}
int32_t raceLaps(void) {
    return 0;
}
// There is no array behind this, so a caller that saves or restores words through the pointer must
// check it for null first.
int32_t* rulesSaveWords(void) {
    return nullptr;
}
void paceCarLightsReset(void) {}

// ---- qualifying: an empty table ----
QualTable* qualTable(void) {
    // No table exists at all, which is different from a table without rows. The qualTable
    // functions below can still be called, as none of them goes through this pointer.
    return nullptr;
}
int32_t qualLaps(void) {
    return 0;
}
void qualSetLaps(int32_t) {}
void qualSetFormat(int32_t) {}
bool qualComplete(void) {
    return false;
}
void qualSetComplete(bool) {}
void qualBestReset(void) {}
int32_t qualTableCount(void) {
    return 0;
}
// Zero missing goes with a zero count and does not mean that qualifying is done: qualComplete is
// false.
int32_t qualTableMissing(void) {
    return 0;
}
// -1 can never be a row, so the caller has to check it before using it as an index.
int32_t qualTableIndexOf(int32_t) {
    return -1;
}
// 0 is also a real slot number, as the loop over the slots in TrackLoadIn starts there. The result
// therefore signals nothing, and only an index below qualTableCount may be trusted.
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
void qualTableAddWithoutTime(int32_t) {}
bool qualTableRunCounts(int32_t) {
    return false;
}
int32_t qualTimeGenerate(int32_t) {
    return RACE_NO_TIME;
}
void qualTimesGenerateAll(QualTable*) {}
void qualOrderInsert(RaceCar*) {}
void qualCarRunDone(RaceCar*) {}
bool qualCarIsRunDone(const RaceCar*) {
    return false;
}

// ---- race status: nothing to show ----
void flagStandInit(void) {}
int32_t flagStandZoneCheck(RaceCar*) {
    return 0;
}
void flagStandTrigger(RaceCar*) {}
void flagStandLeave(RaceCar*) {}
bool flagStandPending(void) {
    return false;
}
bool flagStandResetPlayer(void) {
    return false;
}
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
int32_t carOutCode(const RaceCar*) {
    return 0;
}
int32_t carIncidentCount(const RaceCar*) {
    return 0;
}
int32_t carLastLapTime(const RaceCar*) {
    return RACE_NO_TIME;
}
int32_t carBestLapTime(const RaceCar*) {
    return RACE_NO_TIME;
}
int32_t carQualTime(const RaceCar*) {
    return RACE_NO_TIME;
}
int32_t carAvgLapTime(const RaceCar*) {
    return RACE_NO_TIME;
}
int32_t carCurrentLap(const RaceCar*) {
    return 0;
}
int32_t carLapsToGo(const RaceCar*) {
    return 0;
}
int32_t carGapMs(const RaceCar*, const RaceCar*) {
    return RACE_NO_TIME;
}
int32_t carLapsBehind(const RaceCar*, const RaceCar*) {
    return 0;
}
int32_t carPositionDiff(const RaceCar*, const RaceCar*) {
    return 0;
}
// Every pair compares as equal. That is consistent enough for a sort, but qsort leaves the order
// of equal elements unspecified.
int32_t carOrderCompare(const RaceCar*, const RaceCar*) {
    return 0;
}
int32_t carLapsBehindLeader(const RaceCar*) {
    return 0;
}
int32_t carGapToLeader(const RaceCar*) {
    return RACE_NO_TIME;
}
// A plain -1 and not the RACE_NO_TIME that carGapToLeader returns, so each of the two needs its
// own check.
int32_t leaderMarginMs(void) {
    return -1;
}
int32_t raceCautionCount(void) {
    return 0;
}
int32_t raceLeadChanges(void) {
    return 0;
}
int32_t timeNotAvailable(void) {
    return RACE_NO_TIME;
}
void raceOverReset(void) {}
void raceSetOver(void) {}
void raceEndTimeSet(RaceCar*) {}
// The caller owns the buffer and gets the same pointer back, so a null buffer comes back as null.
// One byte of room is enough here.
char* carNumberText(char* buffer, int32_t) {
    // Without the terminator a caller that prints the buffer would read whatever was in it before.
    if (buffer) buffer[0] = 0;
    return buffer;
}
char* carNumberTextHash(char* buffer, int32_t) {
    if (buffer) buffer[0] = 0;
    return buffer;
}
char* carDriverNameText(char* buffer, int32_t) {
    if (buffer) buffer[0] = 0;
    return buffer;
}
char* carMakeNameText(char* buffer, int32_t) {
    if (buffer) buffer[0] = 0;
    return buffer;
}
const char* ordinalSuffix(int32_t) {
    return "";
}
// Returns nothing, so the buffer is the only result; the text passed as second argument is not
// copied into it.
void lapTimeText(char* buffer, const char*, int32_t, bool) {
    if (buffer) buffer[0] = 0;
}
void lapSpeedText(char* buffer, const char*, int32_t, bool) {
    if (buffer) buffer[0] = 0;
}
void lapTimeOrSpeedText(char* buffer, const char*, int32_t, bool) {
    if (buffer) buffer[0] = 0;
}
void gapText(char* buffer, const char*, int32_t, const char*, int32_t) {
    if (buffer) buffer[0] = 0;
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
