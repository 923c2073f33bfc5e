// What the 3D world's own files share: the current view frame, the model loader's fix-up
// context, the render state of the primitives and the flagman's material hook.
#ifndef WORLD3D_WORLD3D_LOCAL_H
#define WORLD3D_WORLD3D_LOCAL_H

#include "world3d/world3d.h"

#include <memory>
#include <new>
#include <vector>

// ---- the current view frame (main thread only) ----

struct ViewState {
    FixMat rot;   // rotation into view space
    FixVec trans; // where the frame's origin lies in view space
    FixVec eye;   // the eye in the frame's coordinates
    FixVec eyeDir;
    FixVec light;
    ViewFrame* frame; // the current frame
    ViewFrame* base;  // the bottom frame of the stack
    int32_t refused;  // pushes refused for want of a frame, not yet popped
    bool highlights;  // lit highlights (accelerated rasterisers)
};
extern ViewState g_view;

// The pool of transformed vertices.
extern ClipVertex g_vertexPool[VERTEX_POOL_SIZE];
extern int32_t g_poolTop;

// View-space position of a source vertex in the current frame.
inline void viewTransformPoint(const SourceVertex* s, Fixed16* depth, Fixed16* lateral,
                               Fixed16* vertical) {
    const Fixed16* m = g_view.rot.m;
    const int64_t x = s->x, y = s->y, z = s->z;
    *depth = Fixed16(((m[0] * x + m[1] * y + m[2] * z) >> 16) + g_view.trans.x);
    *lateral = Fixed16(((m[3] * x + m[4] * y + m[5] * z) >> 16) + g_view.trans.y);
    *vertical = Fixed16(((m[6] * x + m[7] * y + m[8] * z) >> 16) + g_view.trans.z);
}

inline uint16_t clipOutcode(Fixed16 d, Fixed16 x, Fixed16 y) {
    uint16_t c = 0;
    if (d < 0) c |= CLIP_BEHIND;
    if (-int64_t(x) >= d) c |= CLIP_RIGHT;
    if (d < y) c |= CLIP_TOP;
    if (d < x) c |= CLIP_LEFT;
    if (-int64_t(y) >= d) c |= CLIP_BOTTOM;
    return c;
}

// A fresh pool entry linked to the shared dummy source; null when the pool is full.
ClipVertex* poolTake(void);
// The highlight word of a normal in the current frame.
uint32_t vertexHighlight(SourceNormal* normal);
// True when drawing is suspended by a refused push.
inline bool viewSuspended() {
    return g_view.refused != 0;
}

// Whether the bound rasteriser draws with 3D hardware; read when the 3D window begins.
extern bool g_w3dAccelerated;

// ---- the model loader ----

// A bump allocator that lives as long as its model.
class ObjArena {
public:
    void* Allocate(size_t size, size_t align);
    template <class T> T* Array(int32_t n) {
        if (n <= 0) return nullptr;
        void* p = Allocate(sizeof(T) * size_t(n), alignof(T));
        return p ? new (p) T[n]() : nullptr;
    }
    template <class T> T* Make() {
        void* p = Allocate(sizeof(T), alignof(T));
        return p ? new (p) T() : nullptr;
    }
    ~ObjArena();

private:
    std::vector<char*> chunks_;
    size_t used_ = 0, capacity_ = 0;
};

struct ObjModelData {
    ObjArena arena;
    std::vector<ObjPrimitive*> records; // in block order
    int32_t fixedUp = 0;                // records whose fix-up ran (their release runs)
    ObjPrimitive* root = nullptr;
    ObjEND end;
};

// One record as the loader hands it to its kind's fix-up: its bytes, the model's blocks
// and the resolution of offsets, indexes and names, each checked against what was read.
struct ObjFixup {
    Obj3d* model;
    ObjLoadCallback callback;
    const uint8_t* block; // the primitive block
    int32_t blockSize;
    int32_t at;   // the record's offset in the block
    int32_t size; // the record's size, measured before the fix-up
    int32_t index;
    const std::vector<int32_t>* offsets; // record offsets, ascending
    std::vector<std::vector<int32_t>>* edges;
    ObjArena* arena;

    int32_t I32(int32_t offset) const;
    uint32_t U32(int32_t offset) const { return uint32_t(I32(offset)); }
    uint16_t U16(int32_t offset) const;
    // A child reference at a record offset: -1 the null primitive, else a record start.
    bool Child(int32_t offset, ObjPrimitive** out);
    bool Vertex(int32_t offset, SourceVertex** out);
    bool Normal(int32_t offset, SourceNormal** out);
    // A name (a string-block offset) that ends inside the block.
    bool Name(int32_t offset, const char** out);
};

// The byte size of the record at offset in the block, from its own fields;
// OBJ_SIZE_UNKNOWN for a kind that files may not hold, OBJ_SIZE_OVERRUN when it does not
// fit.
enum : int32_t { OBJ_SIZE_UNKNOWN = -1, OBJ_SIZE_OVERRUN = -2 };
int32_t objRecordSize(const uint8_t* block, int32_t blockSize, int32_t offset);
// A new primitive of a file type number in the arena; null for unknown kinds.
ObjPrimitive* objCreate(int32_t type, ObjArena* arena);
// Resolves a name through the cache for a fix-up: a plain base name below the model's
// folder with an extension appended, at most `limit` characters before it.
bool objReferenceName(void** out, int32_t type, const char* name, const char* extension,
                      size_t limit, const char* caller);

// ---- render state shared by the primitive kinds ----

extern uint8_t g_remap[256];
extern int32_t g_renderClass; // 256: no class
extern int32_t g_externDepth;

inline bool renderClassTextured() {
    return g_renderClass >= 32 || (renderFlags >> (g_renderClass & 31)) & 1;
}

// ---- the flagman's material hook ----

struct FlagHook {
    ObjMATERIAL* material; // the flag material, null when none
    bool inserted;
    ObjMATERIAL* under;
    ObjPrimitive* oldChild;
};
extern FlagHook g_flagHook;

// ---- the track drawing's use of the draw queue ----

// Whether the drawing clipper is the window's or a widget's is the caller's business;
// the track draws with activeClipper.
void drawQueueReset(void);
// Takes an item out of the queue: true when it was still there (not yet drawn or dropped).
bool drawQueueTake(const DrawItem* item);
// The queued items in list order with the distances they were stored at; their count.
int32_t drawQueueList(const DrawItem** items, int32_t* distances, int32_t max);
// The camera the queue was begun for: its world position, heading and track distance.
void drawQueueCamera(int32_t* x, int32_t* y, int32_t* z, BinaryAngle* heading, int32_t* distance);

// ---- models and their parts ----

// Item i of a model's root group (or list); null when there is none.
ObjPrimitive* objRootItem(Obj3d* model, int32_t i);
int32_t objRootCount(Obj3d* model);
// The primitive as a transform node (ObjDYNAMIC or ObjTRANSFORM); null for other kinds.
ObjDYNAMIC* objAsNode(ObjPrimitive* p);

// ---- the car model sets (main thread, under the game lock) ----

struct CarBodyNodes {
    ObjDYNAMIC* node[CAR_BODY_NODES];
    ObjPrimitive* own[CAR_BODY_NODES]; // each node's child as loaded
};
// The intact bodies of the four classes, and the pace car's.
extern CarBodyNodes g_carBodies[CAR_MODEL_SETS];
extern CarBodyNodes g_paceBody;
// Puts the light bar's object of the last tick on the pace car, before the car is drawn.
void paceCarLightsApply(void);
// The part set of each class (what a damaged car draws in place of its body).
extern Obj3d* g_carPartSets[CAR_MODEL_SETS];

// ---- effects ----

// The skid-mark texture, loaded with the effect objects.
extern Mip* g_skidMip;
// True with an accelerated rasteriser: segments instead of flat puffs.
extern bool g_effects3d;

#endif
