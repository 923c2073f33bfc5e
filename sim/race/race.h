// The race simulation: the race world and its car records, the car-state machine, the race
// step, collisions and damage, the player car's setup and physics, computer drivers, pits,
// flags and cautions, sessions and their rules, race status and the game-state save. This
// header is what the shell, the UI, the 3D world, sound, the screens and the network use.
#ifndef SIM_RACE_RACE_H
#define SIM_RACE_RACE_H

#include <stddef.h>
#include <stdint.h>

#include "core/core_math.h"
#include "sim/race/race_car.h"

struct RigidBody;       // a car's collision body
struct TrackWalls;      // the walls either side of a track position (sim/data)
class ObjPrimitive;     // a 3D model primitive (the pit crew)
struct QualTable;       // the qualifying table
struct file_tag;        // an open file of the kernel library
struct PlayerPoseBlock; // the player car's pose values (below)

// =======================================================================================
// The race world
// =======================================================================================

// The car record of a slot (0..43); null for any other slot.
RaceCar* raceCarAt(int32_t slot);
// The slot of a record; -1 for null.
int32_t raceCarSlot(const RaceCar* car);
// Records in use this session (the roster's car count, at most 44).
int32_t raceCarCount(void);

// The local player's car record; null before a session set it.
extern RaceCar* g_playerCar;
// The local player's car slot: 1 in single play and on a host; a client takes it from the
// host's handshake.
int32_t playerCarSlot(void);
void playerCarSlotSet(int32_t slot);
// The pace car's slot (0).
int32_t paceCarSlot(void);
bool carIsPlayer(const RaceCar* car);

// The car-control table (CarControl per slot).
void carControlTableInit(void);
int32_t carControl(int32_t slot);

// The world x, y of a corner of a car of a chassis class at (x, y) with a heading: kind 0
// front positive-lateral side, 2 front negative, 3 rear negative, 4 rear positive, any other
// kind the centre.
void carCornerXY(int32_t kind, int32_t chassis, int32_t x, int32_t y, BinaryAngle heading,
                 int32_t* outX, int32_t* outY);

// Session set-up of the race world for n records in use; the session's laps and values.
void raceWorldBegin(int32_t carCount);
void raceWorldSessionBegin(void);

// Placing and withdrawing.
bool carPlaceAtStall(RaceCar* car);
// The player's car at its stall; in practice and warm-up beside it on the pit lane.
bool playerCarPlaceAtStall(RaceCar* car);
void carJoinRemote(RaceCar* car);
void carClearRaceVars(int32_t slot);
void playerCarWithdraw(void);
void playerCarResetToStall(bool full);

// The distance ring's head (smallest distance) and the running order's leader; null when
// none.
RaceCar* raceRingHead(void);
RaceCar* raceOrderHead(void);
// Rebuilds the ring of cars on the track from the distance ring.
void carRingRelink(void);
// A ring made again car by car, as a network client does each step: restarted with one car
// alone (every other car out of it), each car put in by its distance without a log line or
// a relink, and carRingRelink once at the end.
void carRingRestart(RaceCar* car);
void carRingInsertQuiet(RaceCar* car);
// Copies the running order into the running-order array (ended by 0) and rebuilds the
// position table (not on a client); returns the array.
const int32_t* runningOrderSnapshot(void);
// Rebuilds the position table from the array; returns the table.
const int32_t* runningOrderIndex(void);
// The running-order array (slot per place, ended by 0) and the position table (place of
// each slot, 0 the leader, -1 for a slot not in the order), as they stand.
const int32_t* runningOrderSlots(void);
const int32_t* runningOrderPlaces(void);
// The car at the head of the running-order array; null when none is there.
RaceCar* runningOrderLeader(void);
// The cars of the running order as the results show it, leader first, the pace car passed
// over; at most capacity. A client's come from the host's places (its own order of the cars
// on the track is its view, not the race's result).
int32_t raceResultOrder(RaceCar** cars, int32_t capacity);
// The running-order array taken from a list of slots (the host's starting order; entries
// past count are 0), then the position table rebuilt.
void runningOrderSetSlots(const int32_t* slots, int32_t count);

// The race clock (ms) and the length of the step in progress (67 or 66 ms).
int32_t raceClockMs(void);
int32_t raceStepLength(void);

// The last lap of the car taken as its best lap or qualifying time by the session rules;
// true when taken.
bool rulesBestLapUpdate(RaceCar* car);
bool rulesQualTimeUpdate(RaceCar* car);
// The car's lap done at that crossing time, by the running session's rules (the host
// credits a remote player's lap this way once it has checked it).
void rulesLapDone(RaceCar* car, int32_t crossTime);
// The player's last lap from the client's own crossing times; RACE_NO_TIME when under
// 1000 ms or not a time.
int32_t clientLastLapTime(void);
// Set when the qualifying session is announced.
bool qualTimesGenerated(void);
void qualTimesGeneratedSet(bool value);

// The lap record a network client sends to the host (reliable message 26).
#pragma pack(push, 1)
struct LapRecord {
    int32_t prevCrossTime;
    int32_t crossTime;
    int32_t netTick;
    int32_t sessionCode; // 1 race, 2 qualifying, 0 any other session
    int32_t counter;     // -1 for the first record of the run, then -2, ...
    uint8_t stepByte;    // the client's step byte at the crossing, as its packets carry it
    uint32_t check;      // CRC-32 over the 25 bytes with the placeholder here
};
#pragma pack(pop)
static_assert(sizeof(LapRecord) == 25 && offsetof(LapRecord, check) == 21);
enum : uint32_t {
    LAP_RECORD_CRC_SEED = 0x5EC0A1D5u,
    LAP_RECORD_CRC_PLACEHOLDER = 0x7A9B3C4Du,
};
enum { LAP_RECORD_MESSAGE = 26 };
// The check value of a record as the sender computes it (the record's check field is
// ignored); the host verifies with the same.
uint32_t lapRecordCheck(const LapRecord* record);

// A network client's own lap bookkeeping, read by the reconciliation of the network race.
struct ClientLaps {
    int32_t confirmedTick[RACE_CAR_SLOTS]; // net tick of the last lap change the host confirmed
    int32_t predictedTick[RACE_CAR_SLOTS]; // net tick of the last locally predicted crossing
    int16_t predictedLapsToGo[RACE_CAR_SLOTS];
    int32_t lastCrossTime, prevCrossTime; // the local player's
    int32_t lapRecordCounter;             // 0 at the start of the run
};
extern ClientLaps g_clientLaps;

// The saves of the game state in this session, and those made outside the last two laps
// of a race (the results export reads them).
int32_t stateSaveCount(void);
int32_t stateSaveEarlyCount(void);
// Both counts back to 0 (a new race is set up).
void stateSaveCountsClear(void);

// ---- used by sound (the field sound and the car-sound tick) ----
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

// ---- used by the spotter ----
// The centre distance of the car's pit stall; -1 when it has none.
int32_t carPitStallCentre(const RaceCar* car);
// ---- end of the spotter's block ----

// =======================================================================================
// The car-state machine
// =======================================================================================

// Leaves the car's state (unless parked) and enters (category, state); a pair outside the
// table is refused and leaves the car as it was.
void carSetState(RaceCar* car, int32_t category, int32_t state);
// The tick operation from the state word (after a restore).
void carTickRefresh(RaceCar* car);
bool carCategoryIs(const RaceCar* car, int32_t category);
bool carStateIs(const RaceCar* car, int32_t state);
int32_t carCategory(const RaceCar* car);
int32_t carStateOf(const RaceCar* car);
// The program-wide empty operations.
void nullProc(void);
int32_t nullProcZero(void);

// =======================================================================================
// The race step and the drawing poses
// =======================================================================================

// A car's pose for drawing, from the race's drawing poses or the replay.
struct CarPoseEntry {
    int32_t slot;
    int32_t distance, lateral, height;
    BinaryAngle heading; // relative to the track
    int32_t wheelSpeed;
    BinaryAngle wheelSpin, wheelAngle;
    uint32_t damage;
    BinaryAngle pitch, roll;
    int32_t wheelHeights[4];
};

// One simulation step (the driving frame runs it on every second tick).
void raceStep(void);
void raceFrameRecord(void);
void raceFrameInterpolate(void);
void raceFrameTakeCurrent(void);
// The draw list of the frame's view; with the player's own car when the chase view is on.
void raceFrameBuildDrawList(bool chaseView);
void raceFrameReset(void);
void raceFrameSessionReset(void);
void carPoseBuffersInit(void);
// The cars in view around a view distance and heading, copied from the drawing poses (call
// with the game lock held, as the frame's drawing does); the 3D world queues them for drawing
// (carDrawListQueue) and empties the list.
void carDrawListBuild(int32_t viewDistance, BinaryAngle viewHeading, int32_t window,
                      bool includeViewed);
// The draw list as it was last built.
int32_t carDrawListCount(void);
const CarPoseEntry* carDrawListEntry(int32_t i);
void carDrawListClear(void);
// The chassis half sizes of the drawing outline (also the wheel offsets of the draw list).
void carChassisHalfSizes(int32_t chassis, int32_t* frontLength, int32_t* frontWidth,
                         int32_t* rearLength, int32_t* rearWidth);
// The driving frame's values the race reads. The frames drawn so far: its low byte goes into
// the network's impact records.
void raceSetFrameCounter(uint32_t frames);
uint32_t raceFrameCounter(void);
// The frame's replay mode; a restart of the race's frame clears it.
bool driveIsReplayMode(void);
void driveClearReplayMode(void);
// The drawing pose of a slot; null outside 0..43. Read it under the game lock.
const CarPoseEntry* carDrawingPose(int32_t slot);
// The player's pose as the last raceFrameBuildDrawList took it: the drawing thread's own
// copy, read by the frame's drawing outside the game lock.
const PlayerPoseBlock* playerViewFrame(void);

// =======================================================================================
// The game-state save
// =======================================================================================

// One block of a state module: written or read as a whole.
struct StateBlock {
    void* data;
    uint32_t size;
};
// A module of the save: direction 0 save, 1 restore; 0 go on, 1 error, 2 end the sequence.
typedef int32_t (*StateModule)(int32_t direction, int32_t version);
enum { STATE_GO_ON = 0, STATE_ERROR = 1, STATE_END = 2 };
// The modules of the save that belong to the layers above the race: the shell installs them
// at start-up, each in its fixed place of the file; until then a save or restore is refused.
struct StateModulesAbove {
    StateModule spotter;
    StateModule cockpit;
    StateModule spotterMessages;
};
void stateModulesInstall(const StateModulesAbove& above);

void stateFileNameSet(void);
bool stateFileExists(void);
// 0 done, 1 failed, 2 ended by a module.
int32_t stateFileSave(void);
int32_t stateFileRestore(void);
bool stateFileDelete(void);
// The box that tells the player a save or a restore failed ("Cannot save game."); the shell
// installs the UI's error box. Without one the message goes to the log, as the UI's does
// before its dialogs are loaded.
void raceSetErrorBox(void (*box)(const char* message));
// Direction 0 saves, 1 restores the blocks of a list ending with a null data pointer;
// false on a failed read or write.
bool stateFileIO(int32_t direction, const StateBlock* blocks);
// The three 32-bit words of the computer drivers' state that the race options' module of the
// save carries; null while there are none.
int32_t* aiStateSaveWords(void);
// The race options' module of the save: 0 when it succeeded, 1 otherwise.
int32_t raceoptsStateIO(int32_t direction, int32_t version);
// The weather's module of the save (the race data's weather record and sky flag).
int weatherStateIO(int direction, int version);

// =======================================================================================
// Collisions, damage, trouble and the tow
// =======================================================================================

bool crashBegin(void);
void crashEnd(void);
// The collision body of a car; null before crashBegin.
RigidBody* carBody(const RaceCar* car);
bool crashCarWall(RigidBody* body);
// Smoke, dust, sparks and skid marks at the car's corners from its speed, lateral speed and
// heading, as for a sliding car (a car another machine drives gets its effects this way).
void carSlideEffects(RaceCar* car);
void collisionsHoldOff(int32_t steps);
void rigidBodySetPose(RigidBody* body, int32_t distance, int32_t lateral, BinaryAngle heading,
                      int32_t height);
void rigidBodyMove(RigidBody* body, int32_t distance, int32_t lateral, BinaryAngle heading,
                   int32_t height);
void rigidBodyPointsRestore(RigidBody* body);
// The body's resolved pose and heading change after a wall test; false without a body.
bool rigidBodyPose(const RigidBody* body, int32_t* distance, int32_t* lateral, BinaryAngle* heading,
                   int32_t* yawRate);
// The walls either side of a track position; false without a track.
bool wallSpanAt(TrackWalls* out, int32_t distance, int32_t lateral);
int32_t playerFrontRepairTime(void);
int32_t playerRearRepairTime(void);

// Damage parts 2..16 hold two bits each (0 intact, 1 light, 2 dented, 3 wrecked); parts 2..5
// are the wheels; bit 31 marks a mechanical failure.
int32_t carDamagePartState(uint32_t damage, int32_t part);
void carDamageClear(RaceCar* car);
void carSetFailure(RaceCar* car);
void carClearFailure(RaceCar* car);
uint32_t carFailureBit(uint32_t damage);
void carFailureSmokeTick(RaceCar* car);
int32_t carDamagePart(const RaceCar* car, int32_t part);
// Raises the part to at least the level; the state before.
int32_t carDamageRaise(RaceCar* car, int32_t part, int32_t level);
int32_t carDamageRepairTime(const RaceCar* car, int32_t first, int32_t last);
int32_t carDamageCountWheels(const RaceCar* car, int32_t level);
bool carDamageAnyWheel(const RaceCar* car);
bool carNeedsRepair(const RaceCar* car);
bool carNeedsPitForDamage(const RaceCar* car);
// One part repaired by the crew; the time it took.
int32_t carDamageRepairPart(RaceCar* car, int32_t part);
int32_t carDamageRepairAll(RaceCar* car);
int32_t carDamageRepairEstimate(RaceCar* car);
int32_t carDamageRepairFirst(RaceCar* car);
int32_t carDamageRepairWheels(RaceCar* car);

// 0 none .. 8 needs the pits for damage.
int32_t carTroubleClass(const RaceCar* car);
// Whether a piece torn off the car still lies on the track: the 3D world keeps the pieces and
// the shell installs its answer; none until then.
void raceSetLoosePartQuery(bool (*hasLoosePart)(const RaceCar* car));
void carFailureRoll(RaceCar* car);
void towTruckStart(void);
void towTruckStep(void);
// True while the player's car is stranded, waiting for the tow.
bool towStranded(void);
// Arms the tow truck (once); the race-clock time it arrives, 0 when none is coming.
void towTruckArmTimer(void);
int32_t towTruckTime(void);
// The player's last collision kick for the steering force and the chair: its race-clock
// time (0 none) and its level.
int32_t playerKickTime(void);
int32_t playerKickLevel(void);
void playerKickTimeClear(void);
// Sends every computer car that wants to pit into the pits.
void aiCarsPitCheck(void);

// =======================================================================================
// The pace car, computer drivers and track loading
// =======================================================================================

// 0 the light bar flashes, 1 lights off (pulls off at the end of the lap), 2 on a client:
// no caution in force.
int32_t paceCarLightsState(void);
void paceCarLightsUpdate(void);
void paceCarLightsReset(void);
// The pace car's caution laps (half-lap crossings on the pace line).
int32_t paceCarCautionLaps(void);

bool carIsAI(const RaceCar* car);
// Speed x path scale at a track point.
int32_t trackSpeedAtOffset(int32_t distance, int32_t lateral, int32_t speed);
int32_t carDraftGain(const RaceCar* car);
int32_t carPushGain(const RaceCar* car);
bool arcadeModeActive(void);

bool trackTextRead(const char* trackName);
void trackTextNamesClear(void);
const char* trackFullName(void);
const char* trackLengthText(void);
const char* trackLapsText(void);
const char* trackCityText(void);
const char* trackWeatherText(void);
bool TrackLoadIn(const char* trackName);
void trackUnload(void);
// The shell's part of a track load, each called at its step of the load (see track_load.cpp):
// the palette the track's art converts with; the scenery, which a load with a rasteriser
// needs (false: missing, already told; the load fails); the camera scripts; the flagman;
// the cameras back to their start; and their releases, in reverse order, on unload. A hook
// not installed is left out (a race nobody sees).
struct TrackLoadHooks {
    void (*palette)(void);
    bool (*backdrop)(bool cloudy);
    bool (*model)(const char* file);
    bool (*scripts)(const char* file);
    bool (*flagger)(void);
    void (*camReset)(void);
    void (*flaggerEnd)(void);
    void (*scriptsFree)(void);
    void (*sceneryRelease)(void);
};
void trackLoadHooksInstall(const TrackLoadHooks& hooks);

// =======================================================================================
// Pits, pit road and the caution line
// =======================================================================================

// The pits lie on the negative-lateral side.
bool pitSideNegative(void);
int32_t pitStopState(int32_t slot);
void pitStopSetState(int32_t slot, int32_t state);
void pitStopAbort(void);
bool pitTimerActive(void);
// The player's stop time shown by the pit timer (ms).
int32_t pitTimerElapsed(void);
void pitTimerUpdate(void);
void playerPitBoxSetup(void);

bool carOnPitRoad(const RaceCar* car);
bool carOnPitApproach(const RaceCar* car);
bool onPitStalls(int32_t distance, int32_t lateral);
bool onPitApproach(int32_t distance, int32_t lateral);
// Inside the player's pit box.
bool inPitBox(int32_t distance, int32_t lateral);
// The program-wide pit-closed flag of a caution.
bool pitRoadClosed(void);

// The pit-stop requests: the in-car blackbox sets them, the pit stop reads them.
struct PitRequestBlock {
    int32_t fuelToAdd; // -1 for the default
    int32_t defaultFuel;
    int32_t changeTyre[4];
    int32_t stagger;
    int32_t crossWeight;
    int32_t pressure[4];
    int32_t shock[4];
    int32_t rearSpoiler;
    int32_t grilleTape;
    int32_t noRepair;
};
extern PitRequestBlock pitRequests;
// Bits 0 and 1 are set and cleared by the player physics; the blackbox pages read them.
extern uint32_t pitRequestSideWord;

// The caution order: a ahead of b.
bool carIsAhead(const RaceCar* a, const RaceCar* b);
void AddToCautionLine(RaceCar* car);
void RemoveFromCautionLine(RaceCar* car);
void carNumberNotice(RaceCar* car, int32_t number);
void NotifyInFront(RaceCar* car, int32_t number);
void spotterNetCarsReset(void);
void spotterNetCarASet(int32_t number);
void spotterNetCarBSet(int32_t number);
int32_t spotterNetCarATake(void);
int32_t spotterNetCarBTake(void);

// =======================================================================================
// Flags, cautions and the flag display
// =======================================================================================

// The displayed flag.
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
// Black-flag condition bits.
enum : uint32_t {
    BLACK_PIT_SPEEDING = 1,
    BLACK_PITS_CLOSED = 2,
    BLACK_PASSED_PACE = 4,
    BLACK_PASSED_CAR = 8,
    BLACK_PENALTY_PACE = 16,
    BLACK_PENALTY_CAR = 32,
};

// Shows flag picture set 0..7 (0 none, else as the flag states) at a frame of its animation,
// in every flag widget the screens registered: raised as the flag picture event.
void flagsShow(int32_t set, int32_t frame);
void greenFlag(void);
void yellowFlag(void);
void cautionStart(void);
void cautionClear(void);
void cautionSet(void);
bool cautionActive(void);
void cautionNotifyCar(RaceCar* car);
void cautionPassCheck(RaceCar* car);
bool raceNoBreak(void);
uint32_t blackConditions(const RaceCar* car);
uint32_t blackConditionTest(const RaceCar* car, uint32_t bits);
void blackConditionSet(RaceCar* car, uint32_t bits);
void blackConditionClear(RaceCar* car, uint32_t bits);
void blackConditionsReset(void);
void carRulesCheck(RaceCar* car);
void carDisqualify(RaceCar* car);
bool pitSpeedWarning(void);

void flagShowNone(void);
void flagShowGreen(void);
void flagShowYellow(void);
void flagShowWhite(void);
void flagShowBlack(void);
void flagShowCheckered(void);
void flagShowCautionOn(void);
int32_t flagDisplayState(void);
void flagDisplayActiveSet(bool value);
bool flagDisplayActive(void);
void flagDisplayEndedSet(bool value);
void flagTick(void);
// The lamp frame (its mode through flagLampMode), the flagman frame and the pace-light
// phase, live or from a replay.
int32_t flagLampPhase(int32_t state, int32_t count, bool fromReplay);
int32_t flagLampMode(void);
int32_t flagmanPhase(int32_t state, int32_t count, bool fromReplay);
int32_t paceLightPhase(bool fromReplay);
// The live pace-light phase as it stands (0 off, 1 on, 2 blinking off), without moving it on.
int32_t paceLightPhaseNow(void);
// The lamp mode (0 off, 1 on, 2 waving) and the pace-light phase a replay recorded, for the
// phases played back from it.
void flagReplayPhasesSet(int32_t lampMode, int32_t paceLight);
void flagDisplayReset(void);
void flagDisplayUpdate(void);
void flagWidgetsUpdate(void);
void flagsShowCurrent(void);

// =======================================================================================
// Sessions, rules and qualifying
// =======================================================================================

void sessionModeSet(int32_t mode);
int32_t sessionModeNumber(void);
// 0 pre-session, 1 single session, 2 practice, 3 warm-up, 4 qualifying, 5 race, 6 end.
int32_t sessionCurKind(void);
int32_t sessionCurIndex(void);
int32_t sessionNextIndex(void);
void sessionGoTo(int32_t step);
void sessionSetStepDuration(int32_t step, int32_t ms);
int32_t sessionCurDuration(void);
const char* sessionStepName(void);
bool sessionIsLast(void);
bool sessionIsFinished(void);
// The steps of the current session mode before its end.
int32_t sessionStepCount(void);
void sessionHoldByOfficial(void);
void sessionAdvanceByOfficial(void);
int32_t sessionStateIO(int32_t direction, int32_t version);
int32_t sessionStateContinue(int32_t direction, int32_t version);

void rulesEngage(int32_t type, QualTable* table, int32_t duration);
void rulesRestart(void);
void rulesLeave(void);
void rulesAmbience(void);
void rulesTakeRecords(void);
int32_t rulesTimeLeft(void);
int32_t rulesLapsCompleted(const RaceCar* car);
// The same count under the name the screens use.
int32_t rulesLapsLeft(const RaceCar* car);
int32_t rulesCarCount(void);
RaceCar* rulesCarAt(int32_t i);
void carLapAdd(int32_t slot);
void carLapRemove(int32_t slot);
bool raceOverCheck(void);
// The race's distance in laps.
void raceLapsSet(int32_t laps);
bool raceIsOver(void);
bool raceNearFinish(void);
bool raceEarly(void);
void fastestLapReset(void);
void fastestLapUpdate(RaceCar* car);
bool yellowHoldNone(void);
int32_t carRaceLapsToGo(const RaceCar* car);

QualTable* qualTable(void);
int32_t qualLaps(void);
void qualSetLaps(int32_t laps);
void qualSetFormat(int32_t format);
bool qualComplete(void);
// A host's car event about this client's car that the race shows or says (flags, the finish,
// race notices, pits open, the end of qualifying); false for a code that is not the race's.
bool raceClientCarEvent(int32_t code, int32_t value);
void qualSetComplete(bool complete);
void qualBestReset(void);
int32_t qualTableCount(void);
int32_t qualTableMissing(void);
int32_t qualTableIndexOf(int32_t slot);
int32_t qualTableSlotAt(int32_t place);
int32_t qualTableTimeAt(int32_t place);
int32_t qualTableTimeOf(int32_t slot);
void qualTableSetTime(int32_t slot, int32_t time);
void qualTableAddWithoutTime(int32_t slot);
bool qualTableRunCounts(int32_t slot);
int32_t qualTimeGenerate(int32_t slot);
void qualTimesGenerateAll(QualTable* table);
void qualOrderInsert(RaceCar* car);
void qualCarRunDone(RaceCar* car);
bool qualCarIsRunDone(const RaceCar* car);

// =======================================================================================
// Race status for the HUD and standings
// =======================================================================================

void flagStandInit(void);
int32_t flagStandZoneCheck(RaceCar* car);
void flagStandTrigger(RaceCar* car);
void flagStandLeave(RaceCar* car);
bool flagStandPending(void);
bool flagStandResetPlayer(void);

int32_t carNumberOf(int32_t slot);
int32_t carRunningPosition(const RaceCar* car);
int32_t carQualPosition(const RaceCar* car);
// The place the car started the race from: its place in the qualifying order, with a time
// or without one (the grid is lined up in that order); 0 when it is not in the order.
int32_t carStartPosition(const RaceCar* car);
int32_t carLaps(const RaceCar* car);
int32_t carRaceLaps(const RaceCar* car);
int32_t carLapsLed(const RaceCar* car);
int32_t carOutCode(const RaceCar* car);
int32_t carPitStopState(const RaceCar* car);
int32_t carIncidentCount(const RaceCar* car);
int32_t carLastLapTime(const RaceCar* car);
int32_t carBestLapTime(const RaceCar* car);
int32_t carQualTime(const RaceCar* car);
int32_t carAvgLapTime(const RaceCar* car);
// The lap the car is on (laps completed + 1); the screens' name is carLapsToGo.
int32_t carCurrentLap(const RaceCar* car);
int32_t carLapsToGo(const RaceCar* car);
int32_t carGapMs(const RaceCar* leader, const RaceCar* car);
int32_t carLapsBehind(const RaceCar* leader, const RaceCar* car);
int32_t carPositionDiff(const RaceCar* a, const RaceCar* b);
int32_t carOrderCompare(const RaceCar* a, const RaceCar* b);
int32_t carLapsBehindLeader(const RaceCar* car);
int32_t carGapToLeader(const RaceCar* car);
int32_t leaderMarginMs(void);
int32_t raceCautionCount(void);
int32_t raceLeadChanges(void);
int32_t timeNotAvailable(void);
void raceOverReset(void);
void raceSetOver(void);
// A client's race figures as the host sent them at the race's end: the caution and lead-change
// counts and the winner's margin (ms, -1 none). Its own counts are only its view of the race.
void raceTakeHostStatus(int32_t cautions, int32_t leadChanges, int32_t marginMs);
void raceEndTimeSet(RaceCar* leader);

// Texts: each writes into the buffer and returns it.
char* carNumberTextHash(char* buffer, int32_t slot);
char* carDriverNameText(char* buffer, int32_t slot);
char* carMakeNameText(char* buffer, int32_t slot);
const char* ordinalSuffix(int32_t n);
void lapTimeText(char* buffer, const char* prefix, int32_t ms, bool withUnit);
void lapSpeedText(char* buffer, const char* prefix, int32_t ms, bool withUnit);
void lapTimeOrSpeedText(char* buffer, const char* prefix, int32_t ms, bool withUnit);
void gapText(char* buffer, const char* lapPrefix, int32_t laps, const char* timePrefix, int32_t ms);

// ---- the race's part of the race data's season file and track records ----
// The race-clock stamp of the leader's last line crossing.
int32_t leaderLapStamp(void);
// The margin of victory as text; returns the buffer.
char* leaderMarginText(char* buffer);
// The running session's total laps.
int32_t raceTotalLaps(void);
// The race just run into the season file, as the season's next race; false, and nothing
// changed, when the file cannot take it.
bool seasonWriteRace(void);
// The player's car leads the season's standings (the season file is read again).
bool seasonPlayerIsLeader(void);
// The field's best laps of the race just run into the track records.
void recordsUpdate(void);
// ---- end of the season and records block ----

// =======================================================================================
// The player's car: setup values, setup files, physics, gauges, aids
// =======================================================================================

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
// The sway-bar size text of a setup value (front 0, rear 1); a static text.
const char* setupSwayBarText(int32_t rear, int32_t value);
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

// ---- read by the steering force and the vibration chair ----
// Wheel 0..3 of the player physics: its load from the suspension and the lateral force the
// friction circle left it.
int32_t playerWheelLoad(int32_t wheel);
int32_t playerWheelLateralForce(int32_t wheel);

// ---- the player physics' static tables ----
// The grip curves (normal, arcade rear, arcade front; 66 16-bit entries each) and the bump
// table (256 signed 16-bit entries), in that order, as one little-endian block: what two
// machines must agree on to race each other. Returns the block's size, or 0 (nothing
// written) when `size` is smaller.
enum { PLAYER_PHYSICS_TABLE_BYTES = 3 * 66 * 2 + 256 * 2 };
int32_t playerPhysicsTables(uint8_t* out, int32_t size);

#endif
