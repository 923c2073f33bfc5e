// Operations of the 3D world that are not built yet: each does the least that keeps its
// caller on its documented failure or empty path. The 3D world's own files replace them.
#include "world3d/world3d.h"

#include <string.h>

#include <new>

Clipper* activeClipper = nullptr;
ProjectionScale projectionScale = {0x10000, 0x10000, 640 << 16};

ObjPrimitive* Obj3d::Root() {
    return nullptr;
}
void Obj3d::Draw(Clipper*, int32_t) {}
ObjPrimitive* ObjGROUP::Item(ObjPrimitive*, int32_t) {
    return nullptr;
}
ObjPrimitive* ObjLIST::Item(ObjPrimitive*, int32_t) {
    return nullptr;
}
bool ObjMATERIAL::Create(ObjMATERIAL** out, int32_t, bool, bool, bool) {
    if (out) *out = nullptr;
    return false;
}
void ObjMATERIAL::Free(ObjMATERIAL*) {}
Mip* ObjMATERIAL::GetMip() {
    return nullptr;
}
void ObjMATERIAL::SetMip(Mip*) {}
Colormap* ObjMATERIAL::GetColormap() {
    return nullptr;
}
bool ObjReference::Reference(void** out, int32_t, const char*, const char*, ObjLoadCallback) {
    if (out) *out = nullptr;
    return false;
}
bool ObjReference::ReferenceByName(void** out, int32_t, const char*, ObjLoadCallback) {
    if (out) *out = nullptr;
    return false;
}
void ObjReference::Release(int32_t, void*) {}
void staticObjRefDestroy(void*) {}

void Clipper::Init(Clipper* clipper) {
    if (clipper) memset(clipper, 0, sizeof *clipper);
}
void Clipper::SetBitmap(Clipper* clipper, Bitmap* bitmap) {
    if (!clipper) return;
    clipper->bitmap = bitmap;
}

// A blank frame, so that the UI's 3D views (the title screen's movie area among them) are
// made and drawn; nothing is transformed through it yet.
bool viewAlloc(ViewFrame** out) {
    if (!out) return false;
    *out = new (std::nothrow) ViewFrame{};
    return *out != nullptr;
}
void viewFree(ViewFrame* frame) {
    delete frame;
}
void viewSetCurrent(ViewFrame*) {}
void viewPushMatrix(int32_t, int32_t, int32_t, BinaryAngle, BinaryAngle, BinaryAngle) {}
void viewPopMatrix(void) {}

// No 3D view window yet: nothing draws through it, and the screen begins without it.
bool windowInit(void) {
    return true;
}
void windowClose(void) {}
void windowEnd(void) {}

void drawQueueBegin(int32_t, int32_t, int32_t, BinaryAngle) {}
int32_t drawQueueAdd(void*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                     int32_t, int32_t) {
    return 0;
}
void drawQueueFlushAround(int32_t) {}
void drawQueueFlushView(int32_t, BinaryAngle) {}
void trackDrawSections(int32_t, int32_t, int32_t, int32_t, BinaryAngle) {}
ObjPrimitive* trackSectionObject(int32_t) {
    return nullptr;
}
void playerCarPartsDraw(int32_t, int32_t, int32_t) {}

bool flaggerBegin(void) {
    return false;
}
void flaggerEnd(void) {}
void flaggerShowFlag(int32_t) {}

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
void carModelBeginDraw(int32_t, uint32_t, int32_t, int32_t, int32_t, BinaryAngle, BinaryAngle,
                       const int32_t*, int32_t, int32_t, int32_t, int32_t) {}
void carModelEndDraw(void) {}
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

bool camScriptsLoad(const char*) {
    return false;
}
void camScriptsFree(void) {}
void camReset(void) {}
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

void replayRecordTick(void) {}
void replayRestart(void) {}
void replayStartRecording(void) {}
void replayStopRecording(void) {}
