// Operations of the 3D world that are not built yet: each does the least that keeps its
// caller on its documented failure or empty path. The 3D world's own files replace them.
#include "world3d/world3d.h"

#include <string.h>

#include <new>

// No car models yet: loading none succeeds, so the screens that load the cars open.
bool carsLoad(void) {
    return true;
}
void carsUnload(void) {}
void carsResetControl(void) {}
bool carLoad3D(CarModel** out, file_tag*, int32_t) {
    if (out) *out = nullptr;
    return false;
}
bool writeCREP(file_tag*, CarModel*) {
    return false;
}
void carModelFree(CarModel*) {}
void carModelSetBody(CarModel*, int32_t) {}
ObjPrimitive* carModelGetTire(int32_t, int32_t, int32_t) {
    return nullptr;
}
void carDraw(int32_t, uint32_t, const int32_t*, int32_t, BinaryAngle, BinaryAngle, BinaryAngle,
             BinaryAngle, const int32_t*) {}
void carDrawObject(int32_t, int32_t, const int32_t*) {}
void paceCarLightsTick(void) {}

void carDamageClear(RaceCar*) {}
void carSetFailure(RaceCar*) {}
void carClearFailure(RaceCar*) {}
void carFailureSmokeTick(RaceCar*) {}
int32_t carDamagePart(const RaceCar*, int32_t) {
    return 0;
}
int32_t carDamageRaise(RaceCar*, int32_t, int32_t) {
    return 0;
}
int32_t carDamageRepairTime(const RaceCar*, int32_t, int32_t) {
    return 0;
}
int32_t carDamageCountWheels(const RaceCar*, int32_t) {
    return 0;
}
bool carDamageAnyWheel(const RaceCar*) {
    return false;
}
bool carNeedsRepair(const RaceCar*) {
    return false;
}
bool carNeedsPitForDamage(const RaceCar*) {
    return false;
}
int32_t carDamageRepairAll(RaceCar*) {
    return 0;
}
int32_t carDamageRepairEstimate(RaceCar*) {
    return 0;
}
int32_t carDamageRepairFirst(RaceCar*) {
    return 0;
}
int32_t carDamageRepairWheels(RaceCar*) {
    return 0;
}

bool effectsBegin(void) {
    return false;
}
void effectsEnd(void) {}
void effectsReset(void) {}
bool effectsCarHasLoosePart(const RaceCar*) {
    return false;
}
void effectsDust(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void effectsDustEmit(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
bool effectsSmoke(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return false;
}
void effectsSmokeEmit(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void effectsSparks(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void effectsLoosePart(RaceCar*, int32_t, int32_t, int32_t, BinaryAngle, int32_t, int32_t, int32_t) {
}
void effectsLooseWheel(RaceCar*, int32_t, int32_t, int32_t, int32_t, int32_t, BinaryAngle,
                       BinaryAngle) {}
void particlesUpdate(void) {}
void particlesHalfStep(void) {}
void particlesSnapshot(void) {}
void particlesQueueDraw(void) {}
void skidmarkAdd(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                 int32_t) {}
void skidmarksSelect(int32_t) {}
void skidmarksDrawSubSection(int32_t, int32_t) {}
void particleDraw(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
}

// No rear-view mirrors yet: every queued car is drawn in the main view.
bool mirrorsActive(void) {
    return false;
}
void mirrorListAdd(const DrawItem*, int32_t, int32_t, int32_t, const int32_t*) {}

bool camScriptsLoad(const char*) {
    return false;
}
void camScriptsFree(void) {}
void camReset(void) {}
void camMarkChanged(int32_t) {}
void chaseViewApply(void) {}
void chaseViewInterpolate(void) {}
bool chaseViewIsOn(void) {
    return false;
}
void chaseViewRestorePrevious(void) {}
void chaseViewSavePrevious(void) {}
void chaseViewUpdate(void) {}

void gfxAutoDetail(void) {}
void gfxCountTick(void) {}
void gfxOptionsApply(void) {}
void gfxOptionsHotkeys(void) {}
void gfxRaceScenery(void) {}
void gfxPracticeScenery(void) {}

int32_t particlesReplayRecords(uint8_t*, int32_t) {
    return 0;
}
int32_t skidmarksStepRecords(const uint8_t** records) {
    if (records) *records = nullptr;
    return 0;
}
void skidmarksStepClear(void) {}
void skidmarksReset(int32_t) {}
void replaySkidsApply(const uint8_t*, int32_t, intptr_t) {}
void replaySkidsRemove(intptr_t) {}
void replayApplyCarNames(const uint8_t*, int32_t) {}
