// Not built yet: the race step and the drawing poses, the game-state save, collisions and
// damage, car trouble and the tow, the pace car's operations and track loading. Each body
// does the least that keeps its caller on its failure or empty path; the files that build
// these operations replace this one.
#include "sim/race/crash_local.h"
#include "sim/race/pace_local.h"
#include "sim/race/step_local.h"

// ---- the race step and the drawing poses ----
void raceStep(void) {}
// Goes on where the other state transfers report STATE_ERROR: the step holds no state here, so
// there is nothing that could fail to be stored.
int32_t raceStepSaveState(int32_t, int32_t) {
    return STATE_GO_ON;
}
void worldStep(void) {}
void worldStepSlave(void) {}
void playerCarSync(RaceCar*) {}
void playerGreenTick(RaceCar*) {}
void playerCautionTick(RaceCar*) {}
void carPosesSavePrev(void) {}
void carPosesSaveCur(void) {}
void carPosesInterpolate(void) {}
void raceFrameRecord(void) {}
void raceFrameInterpolate(void) {}
void raceFrameTakeCurrent(void) {}
void raceFrameBuildDrawList(void) {}
void raceFrameReset(void) {}
void raceFrameSessionReset(void) {}
void carPoseBuffersInit(void) {}
void carDrawListBuild(int32_t, BinaryAngle, int32_t, bool) {}
void carDrawListQueue(void) {}
// Null for every slot, since the functions that save and interpolate poses fill no buffer. A
// drawing loop has to skip the car in that case.
const CarPose* carDrawingPose(int32_t) {
    return nullptr;
}
void playerModesPrevInPitSet(int32_t) {}
void playerPitArmingClear(void) {}
void raceStandingStartSet(int32_t) {}
int32_t raceStandingStart(void) {
    return 0;
}
void delayedYellowSet(int32_t) {}

// ---- the game-state save: no file is written or read ----
const StateModule g_stateModules[] = {nullptr};
// The name is fixed, as stateFileNameSet changes nothing, and having a name says nothing about a
// file: stateFileExists answers false without looking at the disk.
const char* stateFileName(void) {
    return "racesave.biw";
}
void stateFileNameSet(void) {}
bool stateFileExists(void) {
    return false;
}
int32_t stateFileSave(void) {
    return STATE_ERROR;
}
int32_t stateFileRestore(void) {
    return STATE_ERROR;
}
bool stateFileDelete(void) {
    return false;
}

// ---- collisions and damage: no bodies, no contacts ----
bool crashBegin(void) {
    return false;
}
void crashEnd(void) {}
// TrackLoadIn passes this result straight to rigidBodyReinit without a check, so that function has
// to accept null for as long as this one returns it.
RigidBody* carBody(const RaceCar*) {
    return nullptr;
}
bool crashCarWall(RigidBody*) {
    return false;
}
void collisionsHoldOff(int32_t) {}
void rigidBodySetPose(RigidBody*, int32_t, int32_t, BinaryAngle, int32_t) {}
void rigidBodyMove(RigidBody*, int32_t, int32_t, BinaryAngle, int32_t) {}
void rigidBodyPointsRestore(RigidBody*) {}
// The four results are left untouched, so a caller may read them only after a true return;
// otherwise it would use uninitialised values.
bool rigidBodyPose(const RigidBody*, int32_t*, int32_t*, BinaryAngle*, int32_t*) {
    return false;
}
bool wallSpanAt(TrackWalls*, int32_t, int32_t) {
    return false;
}
int32_t playerFrontRepairTime(void) {
    return 0;
}
int32_t playerRearRepairTime(void) {
    return 0;
}
// Null for any chassis number, and TrackLoadIn hands it on unchecked as the outline argument of
// rigidBodyReinit.
const RigidBodyOutline* rigidBodyOutlineFor(int32_t) {
    return nullptr;
}
void rigidBodyInit(RigidBody*, int32_t, int32_t, int32_t, const RigidBodyOutline*) {}
// Must tolerate null in both arguments, as TrackLoadIn calls it for every car slot with whatever
// carBody and rigidBodyOutlineFor return.
void rigidBodyReinit(RigidBody*, const RigidBodyOutline*) {}
void crashBodyCurrentSet(RaceCar*) {}
bool carCarCollide(RaceCar*, RaceCar*) {
    return false;
}
void carApplyImpulse(RaceCar*, int32_t, int32_t, int32_t) {}
void carCollisionPass(void) {}
void carEnterCrash(RaceCar*) {}
bool carSpinning(RaceCar*) {
    return false;
}
void carCrashTick(RaceCar*) {}
void crashListInit(void) {}
void crashListRemove(RaceCar*) {}
void crashListCleanup(void) {}
void aiIncidentTimerSet(int32_t, int32_t) {}
void aiIncidentTimerRearm(void) {}
// Rests at 1, not 0, and neither aiIncidentTimerSet nor aiIncidentTimerRearm moves it.
int32_t aiIncidentTimerLap(void) {
    return 1;
}
int32_t damageApply(RaceCar*, int32_t, int32_t, int32_t) {
    return 0;
}
// Always 1, whatever range is passed, while damageApply reports 0 and does not use this value.
int32_t damageSeverityRoll(int32_t, int32_t, int32_t) {
    return 1;
}
void zoneFrontPosLight(RaceCar*, int32_t, int32_t) {}
void zoneNoseLight(RaceCar*, int32_t, int32_t) {}
void zoneFrontNegLight(RaceCar*, int32_t, int32_t) {}
void zoneRearNegLight(RaceCar*, int32_t, int32_t) {}
void zoneRearPosLight(RaceCar*, int32_t, int32_t) {}
void zoneFrontPosHeavy(RaceCar*, int32_t, int32_t) {}
void zoneNoseHeavy(RaceCar*, int32_t, int32_t) {}
void zoneFrontNegHeavy(RaceCar*, int32_t, int32_t) {}
void zoneRearNegHeavy(RaceCar*, int32_t, int32_t) {}
void zoneRearPosHeavy(RaceCar*, int32_t, int32_t) {}
int32_t carBodyRepairTime(const RaceCar*) {
    return 0;
}
// Does its full work, as vec2Copy does, so a vector set here holds defined values even though the
// operations further down leave it alone. The pointer must not be null.
void vec2Set(Vec2* v, Fixed30 x, Fixed30 y) {
    v->x = x, v->y = y;
}
void vec2Copy(Vec2* dst, const Vec2* src) {
    *dst = *src;
}
// The angle is ignored and the matrix has equal diagonal entries and zeros elsewhere. 0x40000000
// is 2 to the power of 30, which is 1.0 with 30 fraction bits, so this is the identity, or no
// rotation.
void mat2FromAngle(Mat2* m, BinaryAngle) {
    *m = Mat2{{0x40000000, 0, 0, 0x40000000}};
}
void vec2Scale(Fixed30, Vec2*) {}
void vec2Add(Vec2*, const Vec2*) {}
void vec2Sub(Vec2*, const Vec2*) {}
Fixed30 vec2Dot(const Vec2*, const Vec2*) {
    return 0;
}
void vec2PerpScale(int32_t, Vec2*, int32_t) {}
int64_t vec2Cross(const Vec2*, const Vec2*) {
    return 0;
}
// Leaves the vector as it is, which is what applying the identity from mat2FromAngle would do: (3,
// 4) stays (3, 4).
void mat2Apply(const Mat2*, Vec2*) {}
void mat2ApplyT(const Mat2*, Vec2*) {}
void vec2Perp(Vec2*) {}
void vec2Normalize(Vec2*) {}

// ---- trouble, failures and the tow: nobody is in trouble ----
int32_t carTroubleClass(const RaceCar*) {
    return 0;
}
void troubleCautionCheck(void) {}
void carFailureRoll(RaceCar*) {}
bool carWantsPit(RaceCar*) {
    return false;
}
void aiCarsPitCheck(void) {}
void towTruckStart(void) {}
void towTruckStep(void) {}
void towTruckReset(void) {}
void towTruckArmTimer(void) {}
bool towStranded(void) {
    return false;
}
// No collisions yet, so no kick.
int32_t playerKickTime(void) {
    return 0;
}
int32_t playerKickLevel(void) {
    return 0;
}
void playerKickTimeClear(void) {}
const char* carStatusText(int32_t) {
    return "";
}

// ---- the pace car: stays in its stall with its lights off ----
void paceCarOff(void) {}
void paceCarOn(void) {}
// Kept opposite to paceCarLeading, so a caller waiting for the car to leave the track is let
// through at once.
bool paceCarPulledOff(void) {
    return true;
}
bool paceCarLeading(void) {
    return false;
}
bool paceCarPitWatch(void) {
    return false;
}
int32_t* paceSaveWords(void) {
    return nullptr;
}
// The resting answer is 1, so the result is a state to compare and not a yes or no; testing it as
// a truth value would take the lights for lit.
int32_t paceCarLightsState(void) {
    return 1;
}
void paceCarLightsUpdate(void) {}
int32_t paceCarCautionLaps(void) {
    return 0;
}
void aiRacingEnter(RaceCar*) {}
void paceOutEnter(RaceCar*) {}
void paceTick(RaceCar*) {}
void paceStallEnter(RaceCar*) {}
void paceStallTick(RaceCar*) {}
void paceLeaveEnter(RaceCar*) {}
void paceLeaveTick(RaceCar*) {}
void paceCautionEnter(RaceCar*) {}
void paceCautionTick(RaceCar*) {}

// ---- track loading: no track loads ----
bool trackTextRead(const char*) {
    // Neither the folder nor the texts are touched. track_load.cpp defines this function and the
    // others of this block too, so a program can link only one of the two files.
    return false;
}
void trackTextNamesClear(void) {}
const char* trackFullName(void) {
    return "";
}
const char* trackLengthText(void) {
    return "";
}
const char* trackLapsText(void) {
    return "";
}
// Fails before doing anything, so there is nothing to take back, and a track that was already in
// place would stay. The loader in track_load.cpp begins by unloading everything.
bool TrackLoadIn(const char*) {
    return false;
}
// Raises no events, unlike its namesake in track_load.cpp, which tells the spotter and the pits;
// listeners must not count on hearing of an unload here.
void trackUnload(void) {}
