// The 3D world: objects and their reference cache, the clip and view pipeline, the world
// draw queue, track, car and flagman drawing, car models and damage, particles and skid
// marks, cameras, graphics detail and replays. This header is what the shell, the UI and
// the race simulation use of it.
#ifndef WORLD3D_WORLD3D_H
#define WORLD3D_WORLD3D_H

#include <stdint.h>

#include "app/app_math.h"
#include "platform/vexcore/vexcore.h"
#include "raster/api/raster.h"

struct RaceCar; // the race simulation's car record (sim/race)

// ---- objects and the reference cache ----

// A primitive of a loaded model (group, list, material and the other kinds).
struct ObjPrimitive;

// A loaded 3D model.
class Obj3d {
public:
    // The root primitive, or null when the model has no primitive block.
    ObjPrimitive* Root();
    // Draws the root primitive with the clipper; mode 0 fills, 1 outlines.
    void Draw(struct Clipper* clipper, int32_t mode);
};

class ObjGROUP {
public:
    // Item i; callers pass valid indices.
    static ObjPrimitive* Item(ObjPrimitive* group, int32_t i);
};

class ObjLIST {
public:
    // Child i; callers pass valid indices.
    static ObjPrimitive* Item(ObjPrimitive* list, int32_t i);
};

class ObjMATERIAL {
public:
    // A material made at run time; false when memory runs out.
    static bool Create(ObjMATERIAL** out, int32_t pairCount, bool withTexture, bool withRenderClass,
                       bool withColormap);
    // Releases the texture when the material owns one, then the record.
    static void Free(ObjMATERIAL* material);
    Mip* GetMip();
    void SetMip(Mip* texture);
    Colormap* GetColormap();
};

// Resource kinds of the reference cache.
enum ObjRefType : int32_t {
    OBJREF_MODEL = 0,
    OBJREF_MIP = 1,
    OBJREF_COLORMAP = 2,
    OBJREF_SPRITE = 4,
};

// Passed on to the model loader for type 0.
typedef bool (*ObjLoadCallback)(void* object);

class ObjReference {
public:
    // A cached resource by key name, loaded from the file name on a miss; true with the
    // object in out.
    static bool Reference(void** out, int32_t type, const char* fileName, const char* keyName,
                          ObjLoadCallback callback);
    // The same with one name as file and key.
    static bool ReferenceByName(void** out, int32_t type, const char* name,
                                ObjLoadCallback callback);
    // Drops one reference; a null pointer or an object not in the cache is ignored.
    static void Release(int32_t type, void* object);
};

// The destructor shared by the static external-object references (the pit-box objects).
void staticObjRefDestroy(void* reference);

// ---- clip and view pipeline ----

// A clip context bound to a target bitmap.
struct Clipper {
    Bitmap* bitmap;
    int32_t width, height;
    Fixed16 clipX, clipY;     // size * 0x10000 - 1
    Fixed16 centreX, centreY; // (size * 0x10000 - 0x10000) / 2
    static void Init(Clipper* clipper);
    static void SetBitmap(Clipper* clipper, Bitmap* bitmap);
};

// One record of the view stack.
struct ViewFrame {
    FixMat matrix;
    FixVec vectors[3];
    int32_t words[3];
    int32_t poolMark;
    ViewFrame* next;
};

bool viewAlloc(ViewFrame** out);
void viewFree(ViewFrame* frame);
void viewSetCurrent(ViewFrame* frame);
void viewPushMatrix(int32_t x, int32_t y, int32_t z, BinaryAngle a1, BinaryAngle a2,
                    BinaryAngle a3);
void viewPopMatrix(void);

// The clipper and target that 3D drawing uses; the track sprite sets it around its draw.
extern Clipper* activeClipper;

// The world's zoom, its base scale and the derived projection scale
// (640 * zoom / base, through fixMulDiv).
struct ProjectionScale {
    Fixed16 zoom;
    Fixed16 base;
    Fixed16 scale;
};
extern ProjectionScale projectionScale;

// An object whose first operation the track sprite calls with its stored argument.
class TrackMapCallback {
public:
    virtual void Draw(int32_t argument) = 0;

protected:
    ~TrackMapCallback() = default;
};

// ---- the 3D view window ----

// Creates the view window on the current screen; false after a logged failure.
bool windowInit(void);
void windowClose(void);
void windowEnd(void);

// ---- world draw queue and track drawing ----

void drawQueueBegin(int32_t distance, int32_t lateral, int32_t height, BinaryAngle heading);
// 1 when queued, 0 when the queue is full.
int32_t drawQueueAdd(void* item, int32_t distance, int32_t lateral, int32_t value, int32_t x,
                     int32_t y, int32_t z, int32_t v1, int32_t v2, int32_t v3, int32_t v4);
void drawQueueFlushAround(int32_t distance);
void drawQueueFlushView(int32_t distance, BinaryAngle heading);
void trackDrawSections(int32_t x, int32_t y, int32_t z, int32_t distance, BinaryAngle heading);
// The section list containing the distance; null with "Invalid TrackData\n" when the
// track object is no list.
ObjPrimitive* trackSectionObject(int32_t distance);
void playerCarPartsDraw(int32_t a1, int32_t a2, int32_t a3);

// ---- flagman ----

bool flaggerBegin(void);
void flaggerEnd(void);
void flaggerShowFlag(int32_t kind);

// ---- car models, model sets and damage ----

struct CarModel;
class CDriver; // the roster's driver and car record (sim/data)

bool carsLoad(void);
void carsUnload(void);
void carsResetControl(void);
// Home drive, home folder, then "cars"; false with a message.
bool carsChDir(void);
bool carLoad3D(CarModel** out, file_tag* f, int32_t chassis);
bool writeCREP(file_tag* f, CarModel* model);
void carModelFree(CarModel* model);
void carModelSetBody(CarModel* model, int32_t chassis);
ObjPrimitive* carModelGetTire(int32_t speed, int32_t brand, int32_t hub);
void carModelBeginDraw(int32_t set, uint32_t damage, int32_t tyreSpeed, int32_t spin,
                       int32_t steering, BinaryAngle pitch, BinaryAngle bank,
                       const int32_t heights[4], int32_t brand, int32_t hub, int32_t switch1,
                       int32_t switch2);
void carModelEndDraw(void);
void paceCarLightsTick(void);

void carDamageClear(RaceCar* car);
void carSetFailure(RaceCar* car);
void carClearFailure(RaceCar* car);
void carFailureSmokeTick(RaceCar* car);
int32_t carDamagePart(const RaceCar* car, int32_t part);
// Raises the part to at least the level; the state before.
int32_t carDamageRaise(RaceCar* car, int32_t part, int32_t level);
int32_t carDamageRepairTime(const RaceCar* car, int32_t first, int32_t last);
int32_t carDamageCountWheels(const RaceCar* car, int32_t level);
bool carDamageAnyWheel(const RaceCar* car);
bool carNeedsRepair(const RaceCar* car);
bool carNeedsPitForDamage(const RaceCar* car);
int32_t carDamageRepairAll(RaceCar* car);
int32_t carDamageRepairEstimate(RaceCar* car);
int32_t carDamageRepairFirst(RaceCar* car);
int32_t carDamageRepairWheels(RaceCar* car);

// A random integer in [a, b) from the program's generator; a when b <= a.
int32_t randomRange(int32_t a, int32_t b);

// ---- particles and skid marks ----

// Sets up the pools and loads the effect pictures and models from "EFFECTS".
bool effectsBegin(void);
void effectsEnd(void);
void effectsReset(void);
bool effectsCarHasLoosePart(const RaceCar* car);
void effectsDust(int32_t distance, int32_t lateral, int32_t speed, int32_t lateralSpeed,
                 int32_t strength, int32_t size, int32_t colour);
void effectsDustEmit(int32_t x, int32_t y, int32_t driftX, int32_t driftY, int32_t strength,
                     int32_t size, int32_t colour);
bool effectsSmoke(int32_t distance, int32_t lateral, int32_t speed, int32_t lateralSpeed,
                  int32_t kind, int32_t strength, int32_t size, int32_t colour);
void effectsSmokeEmit(int32_t x, int32_t y, int32_t driftX, int32_t driftY, int32_t kind,
                      int32_t strength, int32_t size, int32_t colour);
void effectsSparks(int32_t distance, int32_t lateral, int32_t height, int32_t speed,
                   int32_t lateralSpeed, int32_t strength);
void effectsLoosePart(RaceCar* car, int32_t part, int32_t x, int32_t y, BinaryAngle heading,
                      int32_t velocityX, int32_t velocityY, int32_t lift);
void effectsLooseWheel(RaceCar* car, int32_t x, int32_t y, int32_t velocityX, int32_t velocityY,
                       int32_t lift, BinaryAngle heading, BinaryAngle wheelAngle);
void particlesUpdate(void);
void particlesHalfStep(void);
void particlesSnapshot(void);
void particlesQueueDraw(void);
void skidmarkAdd(int32_t d1, int32_t l1, int32_t d2, int32_t l2, int32_t d3, int32_t l3, int32_t d4,
                 int32_t l4, int32_t shade1, int32_t shade2);
void skidmarksSelect(int32_t replay);

// ---- cameras ----

bool camScriptsLoad(const char* path);
void camScriptsFree(void);
void camReset(void);
void chaseViewApply(void);
void chaseViewInterpolate(void);
bool chaseViewIsOn(void);
void chaseViewRestorePrevious(void);
void chaseViewSavePrevious(void);
void chaseViewUpdate(void);

// ---- graphics detail ----

void gfxAutoDetail(void);
void gfxCountTick(void);
void gfxOptionsApply(void);
void gfxOptionsHotkeys(void);
void gfxRaceScenery(void);
void gfxPracticeScenery(void);

// ---- replays ----

void replayRecordTick(void);
void replayRestart(void);
void replayStartRecording(void);
void replayStopRecording(void);

#endif
