// The 3D world: objects and their reference cache, the clip and view pipeline, the world
// draw queue, track, car and flagman drawing, car models and damage, particles and skid
// marks, cameras, graphics detail and replays. This header is what the shell, the screens
// and the race simulation use of it; the UI's 3D view widgets are in world3d_sprite.h.
#ifndef WORLD3D_WORLD3D_H
#define WORLD3D_WORLD3D_H

#include <stddef.h>
#include <stdint.h>

#include "core/core_math.h"
#include "platform/vexcore/vexcore.h"
#include "raster/api/raster.h"

struct RaceCar; // the race simulation's car record (sim/race)
struct Clipper;
struct ClipVertex;
class Obj3d;

// The 3D world's part of the start-up wiring (appWireLayers calls it): the race data's car
// object hooks and the UI's makers of the 3D view widgets.
void world3dWire(void);

// ======================================================================================
// Vertices, normals and the view stack
// ======================================================================================

// A model vertex: the clip vertex made for it in the current view frame (none: null),
// then its model coordinates.
struct SourceVertex {
    ClipVertex* cache;
    Fixed16 x, y, z;
};

// A model normal: the highlight computed for it in the current frame (0 not yet, -1
// computed and zero, else the highlight strength in the top byte), then the unit normal.
struct SourceNormal {
    int32_t highlight;
    Fixed16 nx, ny, nz;
};

// Outcode bits of a view-space point (depth d, lateral x towards the left, vertical y up).
enum : uint16_t {
    CLIP_BEHIND = 0x01, // d < 0
    CLIP_RIGHT = 0x02,  // -x >= d
    CLIP_TOP = 0x04,    // d < y
    CLIP_LEFT = 0x08,   // d < x
    CLIP_BOTTOM = 0x10, // -y >= d
};

// One entry of the per-frame pool of transformed vertices. The rasteriser's vertex holds
// the screen position, the depth (its z), the texture position and the colours.
struct ClipVertex {
    SourceVertex* source; // the shared dummy for points made by clipping
    Fixed16 lateral, vertical;
    PolyVertex pv;
    uint16_t outcode;
};

enum { VIEW_FRAME_COUNT = 20, VERTEX_POOL_SIZE = 10000, LIT_NORMAL_MAX = 10000 };

// One level of the view stack.
struct ViewFrame {
    FixMat matrix;     // rotation into view space (the bottom frame's holds the projection)
    FixVec vectors[3]; // translation, the eye in the frame's coordinates, its unit direction
    int32_t words[3];  // the light direction in the frame's coordinates
    int32_t poolMark;  // the vertex-pool top when the frame was pushed
    ViewFrame* next;   // the frame below, or the next free frame
};

void viewInit(void);
// A frame from the free list; false (and null) when all 20 are in use.
bool viewAlloc(ViewFrame** out);
void viewFree(ViewFrame* frame);
void viewSetCurrent(ViewFrame* frame);
// The frame viewSetCurrent (or the last push or pop) made current; null for none.
ViewFrame* viewCurrent(void);
// The camera at a world position looking along heading, pitch and bank. A push that finds
// no free frame is refused and its pop is absorbed; nothing draws until then.
void viewPushMatrix(int32_t x, int32_t y, int32_t z, BinaryAngle a1, BinaryAngle a2,
                    BinaryAngle a3);
// An object frame at a position of the current frame, with its orientation and a uniform
// scale (0x10000 none). False when the push was refused (its pop is absorbed as above).
bool viewPushObject(int32_t x, int32_t y, int32_t z, BinaryAngle a1, BinaryAngle a2, BinaryAngle a3,
                    Fixed16 scale);
void viewPopMatrix(void);
// The rotation of the bottom frame of the stack (the projection scales).
void viewBaseMatrix(FixMat* out);
// True when the current eye lies on the positive side of the plane (sum in 64 bits).
bool viewEyeFrontOfPlane(Fixed16 nx, Fixed16 ny, Fixed16 nz, int64_t d);
// The current rotation times v, without translation.
void viewRotate(FixVec* out, const FixVec* v);
// The current eye position in the current frame's coordinates.
const FixVec* viewEyePosition(void);
// The vertex pool's top, for effects that take temporary entries and give them back.
int32_t vertexPoolTop(void);
void vertexPoolSetTop(int32_t top);
// The clip vertex of a source vertex in the current frame (transformed once per frame);
// null when the pool is full.
ClipVertex* vertexTransform(SourceVertex* source);
// Whether the lit highlights of accelerated rasterisers are computed.
bool viewHighlightsOn(void);

// A flat 2D polygon of at most 19 points in Fixed16 screen coordinates.
struct FillPolygon {
    int32_t count;
    const Fixed16 (*points)[2];
};
// The colour polyFillDraw uses.
extern uint32_t polyFillColour;
// Draws into bitmap, or into the screen's back buffer when bitmap is null.
void polyFillDraw(const FillPolygon* polygon, Bitmap* bitmap);

// ======================================================================================
// The clipper
// ======================================================================================

// A clip context bound to a target bitmap.
struct Clipper {
    Bitmap* bitmap;
    int32_t width, height;
    Fixed16 clipX, clipY;     // size * 0x10000 - 1
    Fixed16 centreX, centreY; // (size * 0x10000 - 0x10000) / 2
    uint32_t colour;          // the flat colour of the polygon being drawn
    uint8_t perVertexColour;
    ClipVertex* pendingNear;
    ClipVertex* pendingLeft;
    ClipVertex* pendingRight;
    uint8_t pendingInfo[2]; // what the waiting side points are: exit, above, below

    static void Init(Clipper* clipper);
    static void SetBitmap(Clipper* clipper, Bitmap* bitmap);

    // A convex polygon of source vertices. flags is the rasteriser's polygon flag word:
    // 0x01 per-vertex colours (colours), 0x02 highlights from the normals, 0x04 textured
    // (texels: tu in the low and tv in the high 16 bits). Any array may be null when its
    // flag is clear.
    void DrawPolygon(uint32_t flags, int32_t count, SourceVertex* const* vertices,
                     const uint32_t* texels, const uint32_t* colours, SourceNormal* const* normals,
                     uint32_t colour);
    // The same for prepared clip vertices.
    void DrawVertexPolygon(uint32_t flags, int32_t count, ClipVertex* const* vertices,
                           uint32_t colour);
    // Transforms (and, when inside, projects) a source vertex with its texel and highlight;
    // false when the pool is full.
    bool PrepareVertex(ClipVertex** out, SourceVertex* source, const uint32_t* texel,
                       SourceNormal* normal);
    // Outcode and, when inside, the projection of a vertex whose view position is set.
    void ProjectVertex(ClipVertex* v);
    // An anti-aliased line between two source vertices.
    void DrawLine(SourceVertex* a, SourceVertex* b, uint32_t colour);

    // The clipping steps behind the operations above.
    ClipVertex* Prepare(SourceVertex* s, const uint32_t* texel, SourceNormal* normal,
                        int32_t logWidth, int32_t logHeight, uint32_t colour);
    void ClipPrepared(uint32_t flags, int32_t count, ClipVertex* const* vertices, uint32_t colour);
    void DispatchEdge(ClipVertex* a, ClipVertex* b);
    void ClipEdge(ClipVertex* a, ClipVertex* b);
};

// The clipper and target that 3D drawing uses: the 3D window's, or a 3D view widget's
// while it draws.
extern Clipper* activeClipper;
// The bitmap instance over the back buffer that the 3D window's clipper draws into.
extern Bitmap* windowBitmapInstance;

// The distance switches' scaling: the detail factor (Fixed16, 1.0), the reference width
// in pixels (640) and the scale derived from them (640 * zoom / base, through fixMulDiv).
// A zoom of 0 makes every distance 0, so the most detailed children are drawn.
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

// ======================================================================================
// Primitives of loaded models
// ======================================================================================

struct ObjFixup; // the model loader's view of one record (world3d internal)

// What a primitive's visit operation calls with each child.
class ObjVisitor {
public:
    virtual void Visit(class ObjPrimitive* child) = 0;

protected:
    ~ObjVisitor() = default;
};

// Type numbers of the primitive kinds.
enum : int32_t {
    OBJ_END = -1,
    OBJ_NULL = 1,
    OBJ_POLY = 2,
    OBJ_PATCHMAP = 3,
    OBJ_LIST = 4,
    OBJ_MATERIAL = 5,
    OBJ_FACE = 6,
    OBJ_FACE2 = 7,
    OBJ_BSP2 = 8,
    OBJ_BSPF = 9,
    OBJ_BSPA = 10,
    OBJ_BSPN = 11,
    OBJ_GROUP = 12,
    OBJ_DYNAMIC = 13,
    OBJ_EXTERN = 14,
    OBJ_FLUSH = 15,
    OBJ_DATA = 16,
    OBJ_OPERATION = 17,
    OBJ_TRANSFORM = 19,
    OBJ_LINE = 21,
};

// A primitive of a loaded model; its operation table is its class's.
class ObjPrimitive {
public:
    uint8_t flags = 0; // the record's flags byte; bits 0 and 1 are the track drawing's marks

    // Gives back what the fix-up referenced (model destruction).
    virtual void Release() {}
    // Reads the record's fields and resolves its references; false fails the load.
    virtual bool Fixup(ObjFixup& f) = 0;
    virtual int32_t Type() const = 0;
    virtual int32_t Size() const = 0;
    // mode 0 fills, 1 asks for outlines.
    virtual void Draw(Clipper* clipper, int32_t mode) = 0;
    // Calls the visitor with each child; false for kinds without children.
    virtual bool Visit(ObjVisitor&) { return false; }
    virtual ~ObjPrimitive() = default;
};

// The one static null primitive: a child of -1 in a file; draws nothing.
ObjPrimitive* objNull(void);

class ObjNULL : public ObjPrimitive {
public:
    bool Fixup(ObjFixup& f) override;
    int32_t Type() const override { return OBJ_NULL; }
    int32_t Size() const override { return 5; }
    void Draw(Clipper*, int32_t) override {}
};

// A polygon. Polygon flags: 1 texels, 2 per-vertex colours, 4 normals, 8 the colour is a
// packed colour (drawn only by accelerated rasterisers).
class ObjPOLY : public ObjPrimitive {
public:
    uint32_t polyFlags = 0;
    uint32_t colour = 0;
    int32_t count = 0;
    SourceVertex** vertices = nullptr;
    uint32_t* texels = nullptr;
    uint32_t* colours = nullptr;
    SourceNormal** normals = nullptr;

    bool Fixup(ObjFixup& f) override;
    int32_t Type() const override { return OBJ_POLY; }
    int32_t Size() const override;
    void Draw(Clipper* clipper, int32_t mode) override;
    void SetVertex(int32_t i, SourceVertex* v) { vertices[i] = v; }
    void SetTexel(int32_t i, uint32_t texel) { texels[i] = texel; }
    void SetColor(int32_t i, uint32_t c) { colours[i] = c; }
};

// A line through its first two vertices (line flags 1 texels, 2 colours, 8 packed colour).
class ObjLINE : public ObjPrimitive {
public:
    uint32_t lineFlags = 0;
    uint32_t colour = 0;
    int32_t count = 0;
    SourceVertex** vertices = nullptr;
    uint32_t* texels = nullptr;
    uint32_t* colours = nullptr;

    bool Fixup(ObjFixup& f) override;
    int32_t Type() const override { return OBJ_LINE; }
    int32_t Size() const override;
    void Draw(Clipper* clipper, int32_t mode) override;
};

class ObjLIST : public ObjPrimitive {
public:
    int32_t count = 0;
    ObjPrimitive** children = nullptr;

    bool Fixup(ObjFixup& f) override;
    int32_t Type() const override { return OBJ_LIST; }
    int32_t Size() const override { return 9 + 4 * count; }
    void Draw(Clipper* clipper, int32_t mode) override;
    bool Visit(ObjVisitor& v) override;
    // Child i; callers pass valid indices.
    static ObjPrimitive* Item(ObjPrimitive* list, int32_t i);
};

// Sets the texture, colormap, colour remapping and render class of what it holds.
// Material flags: 1 texture, 2 colormap, 4 render class, 8 and 16 two further slots.
class ObjMATERIAL : public ObjPrimitive {
public:
    ObjPrimitive* child = nullptr;
    uint16_t materialFlags = 0;
    int32_t pairCount = 0;
    uint8_t* pairs = nullptr; // pairCount {from, to} pairs
    Mip* texture = nullptr;
    Colormap* colormap = nullptr;
    int32_t renderClass = 256;
    int32_t slot8 = 0, slot16 = 0;
    bool runtime = false; // made by Create; its colormap (flag 2) is its own
    bool ownsPairs = false;

    enum { MAX_PAIRS = 256 };

    bool Fixup(ObjFixup& f) override;
    void Release() override;
    int32_t Type() const override { return OBJ_MATERIAL; }
    int32_t Size() const override;
    void Draw(Clipper* clipper, int32_t mode) override;
    bool Visit(ObjVisitor& v) override;
    ~ObjMATERIAL() override;

    // A material made at run time with the null primitive as its child; with a colormap,
    // one of its own (flag 2 only when that allocation succeeds). False when memory runs
    // out or the pair count is above 256.
    static bool Create(ObjMATERIAL** out, int32_t pairCount, bool withTexture, bool withRenderClass,
                       bool withColormap);
    // Frees a material made by Create and the colormap it owns.
    static void Free(ObjMATERIAL* material);
    void GetRemapPair(int32_t i, uint8_t* from, uint8_t* to) const;
    void SetRemapPair(int32_t i, uint8_t from, uint8_t to);
    Mip* GetMip();
    void SetMip(Mip* texture);
    Colormap* GetColormap();
    void SetColormap(Colormap* colormap);
};

// A plane in model coordinates, n.p + d >= 0 on its front; d in the units of a Fixed16 by
// Fixed16 product.
class ObjFacing : public ObjPrimitive {
public:
    Fixed16 nx = 0, ny = 0, nz = 0;
    int64_t d = 0;
    bool EyeInFront() const { return viewEyeFrontOfPlane(nx, ny, nz, d); }

protected:
    bool FixupPlane(ObjFixup& f);
};

// One-sided face: drawn only from its front.
class ObjFACE : public ObjFacing {
public:
    ObjPrimitive* face = nullptr;
    bool Fixup(ObjFixup& f) override;
    int32_t Type() const override { return OBJ_FACE; }
    int32_t Size() const override { return 29; }
    void Draw(Clipper* clipper, int32_t mode) override;
    bool Visit(ObjVisitor& v) override;
};

class ObjFACE2 : public ObjFacing {
public:
    ObjPrimitive* front = nullptr;
    ObjPrimitive* back = nullptr;
    bool Fixup(ObjFixup& f) override;
    int32_t Type() const override { return OBJ_FACE2; }
    int32_t Size() const override { return 33; }
    void Draw(Clipper* clipper, int32_t mode) override;
    bool Visit(ObjVisitor& v) override;
};

class ObjBSP2 : public ObjFacing {
public:
    ObjPrimitive* frontTree = nullptr;
    ObjPrimitive* frontFace = nullptr;
    ObjPrimitive* backFace = nullptr;
    ObjPrimitive* backTree = nullptr;
    bool Fixup(ObjFixup& f) override;
    int32_t Type() const override { return OBJ_BSP2; }
    int32_t Size() const override { return 41; }
    void Draw(Clipper* clipper, int32_t mode) override;
    bool Visit(ObjVisitor& v) override;
};

// A plane with a face and two subtrees: the face from its front only (BSPF), or from
// both sides (BSPA).
class ObjBSPF : public ObjFacing {
public:
    ObjPrimitive* frontTree = nullptr;
    ObjPrimitive* face = nullptr;
    ObjPrimitive* backTree = nullptr;
    bool Fixup(ObjFixup& f) override;
    int32_t Type() const override { return OBJ_BSPF; }
    int32_t Size() const override { return 37; }
    void Draw(Clipper* clipper, int32_t mode) override;
    bool Visit(ObjVisitor& v) override;
};

class ObjBSPA : public ObjBSPF {
public:
    bool Fixup(ObjFixup& f) override;
    int32_t Type() const override { return OBJ_BSPA; }
    void Draw(Clipper* clipper, int32_t mode) override;
};

// A node with no face of its own: the far side first.
class ObjBSPN : public ObjFacing {
public:
    ObjPrimitive* front = nullptr;
    ObjPrimitive* back = nullptr;
    bool Fixup(ObjFixup& f) override;
    int32_t Type() const override { return OBJ_BSPN; }
    int32_t Size() const override { return 33; }
    void Draw(Clipper* clipper, int32_t mode) override;
    bool Visit(ObjVisitor& v) override;
};

// Items of which the owner selects one to draw.
class ObjGROUP : public ObjPrimitive {
public:
    ObjPrimitive* selected = nullptr;
    int32_t count = 0;
    ObjPrimitive** items = nullptr;

    bool Fixup(ObjFixup& f) override;
    int32_t Type() const override { return OBJ_GROUP; }
    int32_t Size() const override { return 13 + 4 * count; }
    void Draw(Clipper* clipper, int32_t mode) override;
    bool Visit(ObjVisitor& v) override;
    // Item i; callers pass valid indices.
    static ObjPrimitive* Item(ObjPrimitive* group, int32_t i);
};

// Its child drawn at a pose: position, heading, pitch, bank and a uniform scale.
class ObjDYNAMIC : public ObjPrimitive {
public:
    int32_t x = 0, y = 0, z = 0;
    BinaryAngle a1 = 0, a2 = 0, a3 = 0;
    Fixed16 scale = 0x10000;
    ObjPrimitive* child = nullptr;

    bool Fixup(ObjFixup& f) override;
    int32_t Type() const override { return OBJ_DYNAMIC; }
    int32_t Size() const override { return 37; }
    void Draw(Clipper* clipper, int32_t mode) override;
    bool Visit(ObjVisitor& v) override;
    // A record whose fields the caller fills (child: the null primitive); false when memory
    // runs out.
    static bool Create(ObjDYNAMIC** out);
};

class ObjTRANSFORM : public ObjDYNAMIC {
public:
    int32_t Type() const override { return OBJ_TRANSFORM; }
};

// Another model drawn in place.
class ObjEXTERN : public ObjPrimitive {
public:
    Obj3d* model = nullptr;
    const char* name = nullptr; // in the string block, while loading
    int32_t word = 0;
    bool fromFile = false;

    bool Fixup(ObjFixup& f) override;
    void Release() override;
    int32_t Type() const override { return OBJ_EXTERN; }
    int32_t Size() const override { return 13; }
    void Draw(Clipper* clipper, int32_t mode) override;
    bool Visit(ObjVisitor& v) override;
    // A record with no model that the caller points at one; false when memory runs out.
    static bool Create(ObjEXTERN** out);
};

// A draw-queue window: the queued items within the distance and lateral ranges.
class ObjFLUSH : public ObjPrimitive {
public:
    int32_t distanceFrom = 0, lateralFrom = 0, distanceTo = 0, lateralTo = 0;
    bool Fixup(ObjFixup& f) override;
    int32_t Type() const override { return OBJ_FLUSH; }
    int32_t Size() const override { return 21; }
    void Draw(Clipper* clipper, int32_t mode) override;
};

class ObjDATA : public ObjPrimitive {
public:
    int32_t count = 0;
    int32_t* values = nullptr;
    bool Fixup(ObjFixup& f) override;
    int32_t Type() const override { return OBJ_DATA; }
    int32_t Size() const override { return 9 + 4 * count; }
    void Draw(Clipper*, int32_t) override {}
};

// A switch: a function's value compared with thresholds chooses one child. Function types:
// 0 distance of a vertex, 4 an animation variable by name; comparison kinds 1 less, 2
// greater, 3 equal, 4 both non-zero.
class ObjOperation : public ObjPrimitive {
public:
    int32_t functionType = 0;
    int32_t functionValue = 0;
    SourceVertex* vertex = nullptr; // type 0
    const char* variable = nullptr; // type 4
    const int32_t* variablePointer = nullptr;
    int32_t compareKind = 0;
    int32_t count = 0;
    int32_t* thresholds = nullptr;
    ObjPrimitive** children = nullptr;

    bool Fixup(ObjFixup& f) override;
    int32_t Type() const override { return OBJ_OPERATION; }
    int32_t Size() const override { return 21 + 8 * count; }
    void Draw(Clipper* clipper, int32_t mode) override;
    bool Visit(ObjVisitor& v) override;
    // The function's value now.
    int32_t Evaluate() const;
    // The child the value chooses.
    int32_t Choose(int32_t value) const;
};

struct Srb;

// A sprite at an anchor vertex. The size word's bits 31 and 30, when clear, set the flags
// c and d of the texture's orientation; its low 30 bits are the height (all ones: the
// sprite's own size).
class ObjPATCHMAP : public ObjPrimitive {
public:
    SourceVertex* anchor = nullptr;
    Srb* sprite = nullptr;
    uint32_t sizeWord = 0x3FFFFFFF;

    bool Fixup(ObjFixup& f) override;
    void Release() override;
    int32_t Type() const override { return OBJ_PATCHMAP; }
    int32_t Size() const override { return 17; }
    void Draw(Clipper* clipper, int32_t mode) override;
    virtual void SetBaseColor(uint32_t colour);
    virtual void SetSecondPosition(int32_t x, int32_t y, int32_t z);
};

// The marker behind a model's primitive block.
class ObjEND : public ObjPrimitive {
public:
    Obj3d* model = nullptr;
    bool Fixup(ObjFixup&) override { return true; }
    int32_t Type() const override { return OBJ_END; }
    int32_t Size() const override { return 0; }
    void Draw(Clipper*, int32_t) override;
};

// A sprite: a textured rectangle W by H model units whose image point (AX, AY) of an
// EX by EY image sits on the anchor.
struct Srb {
    Mip* image;
    int32_t ax, ay, w, h, ex, ey;
    uint8_t mode; // 0 billboard forms; non-zero upright billboard or streak
    uint8_t baseColourSet;
    uint32_t baseColour;
    uint8_t secondSet;
    SourceVertex second;

    // Reads an "SRB " chunk at the file position; false after a logged failure.
    static bool Load(Srb** out, file_tag* f);
    static void Free(Srb* sprite);
};

// ======================================================================================
// Models and the reference cache
// ======================================================================================

// Called with each external reference of a model and its name before the name is
// resolved; false fails the load.
typedef bool (*ObjLoadCallback)(ObjEXTERN* external, const char* name);

struct ObjModelData; // the loader's blocks (world3d internal)

// A loaded 3D model.
class Obj3d {
public:
    SourceVertex* vertices = nullptr;
    int32_t vertexCount = 0;
    SourceNormal* normals = nullptr;
    int32_t normalCount = 0;
    uint8_t* handles = nullptr; // 8-byte records, kept and not interpreted
    int32_t handleCount = 0;
    char* strings = nullptr;
    int32_t stringSize = 0;
    ObjModelData* data = nullptr;

    // Loads and fixes up a model by library-file name; true on success. Called by the
    // reference cache only.
    static bool Load(Obj3d** out, const char* path, ObjLoadCallback callback);
    // Releases what each primitive referenced and frees the blocks.
    static void Destroy(Obj3d* model);
    // The root primitive, or null when the model has no primitive block.
    ObjPrimitive* Root();
    // Draws the root primitive with the clipper; mode 0 fills, 1 outlines.
    void Draw(Clipper* clipper, int32_t mode);
};

// Resource kinds of the reference cache.
enum ObjRefType : int32_t {
    OBJREF_MODEL = 0,
    OBJREF_MIP = 1,
    OBJREF_COLORMAP = 2,
    OBJREF_SPRITE = 4,
};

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
    // The references held on an object (0 when it is not cached).
    static int32_t Count(int32_t type, const void* object);
};

// The destructor shared by the static external-object references (the pit-box objects).
void staticObjRefDestroy(void* reference);

// Animation variables the race's flag code sets and the switches read.
extern int32_t l_signal, which_flag, flaganim_frame, pit_flag_state;

// Render state the graphics detail options set: a material of class c below 32 draws
// only when bit c of the class mask is set; its polygons are textured, and its sprites
// drawn, only when bit c of the render flags is set.
extern uint32_t renderClassMask;
extern uint32_t renderFlags;

// ======================================================================================
// The 3D window
// ======================================================================================

struct Window3d {
    int32_t x, y, width, height;
    int32_t centreX, centreY;
    BinaryAngle fieldOfView;
    Fixed16 scale;
    ViewFrame* frame;
};

// Creates the view window on the current screen; false after a logged failure.
bool windowInit(void);
void windowSetProjection(Window3d* window, int32_t centreX, int32_t centreY, BinaryAngle fov);
void windowOpen(Window3d* window);
void windowClose(void);
void windowEnd(void);
// The window open now (the main window while the screen runs), or null.
Window3d* windowCurrent(void);

// ======================================================================================
// World draw queue and track drawing
// ======================================================================================

struct CarPoseEntry;

// What the queue draws: kind 0 a car (its pose entry), 1 a particle (its kind and
// variant), 2 an object placed in the world (the pit crew); other kinds are dropped without
// drawing.
struct DrawItem {
    int32_t kind;
    int16_t particleKind, particleVariant;
    CarPoseEntry* car;
    ObjPrimitive* object = nullptr;
};

// The race's cars in view (carDrawListBuild) handed to the draw queue, each with its wheel
// heights against the ground under it; the race's list is empty after.
void carDrawListQueue(void);

enum { DRAW_QUEUE_SIZE = 320 };

void drawQueueBegin(int32_t distance, int32_t lateral, int32_t height, BinaryAngle heading);
// 1 when queued, 0 when the queue is full. x, y, z the world position; v1..v4 passed on
// to the item's draw (orientation and size, by kind).
int32_t drawQueueAdd(void* item, int32_t distance, int32_t lateral, int32_t value, int32_t x,
                     int32_t y, int32_t z, int32_t v1, int32_t v2, int32_t v3, int32_t v4);
// The draw of a draw-queue window: the queued items inside it, with that clipper.
void drawQueueFlushWindow(Clipper* clipper, int32_t distanceFrom, int32_t distanceTo,
                          int32_t lateralFrom, int32_t lateralTo);
void drawQueueFlushAround(int32_t distance);
void drawQueueFlushView(int32_t distance, BinaryAngle heading);
// The number of items queued now.
int32_t drawQueueCount(void);

void trackDrawSections(int32_t x, int32_t y, int32_t z, int32_t distance, BinaryAngle heading);
void trackDrawSectionsReplay(int32_t x, int32_t y, int32_t z, int32_t cameraDistance,
                             int32_t viewedDistance);
// The track model's data list, set by the track loader (null: no track to draw).
void trackSetRoot(ObjPrimitive* root);
// The scenery of the track being loaded, from the track's folder: the clouds (when cloudy),
// the sky and the horizon; the track model, whose data becomes the root. False, told, when a
// model is missing; the release takes back whatever was loaded.
bool trackSceneryBackdrop(bool cloudy);
bool trackSceneryModel(const char* file);
void trackSceneryRelease(void);
// The loaded track's sky (drawn round the eye) and the land round it; null without scenery.
Obj3d* trackSkyModel(void);
Obj3d* trackHorizonModel(void);
ObjPrimitive* trackRoot(void);
// The index of the section containing the distance (0 with "Invalid TrackData\n" when the
// track model is not what the drawing needs).
int32_t trackSectionIndex(int32_t distance);
// 4 x section + the last present sub-section that starts at or before the distance.
int32_t trackSubSection(int32_t distance, int32_t* start);
// The lowest and highest sub-section of four distances; true when they differ.
bool trackSubSectionSpan(const int32_t distances[4], int32_t* lowest, int32_t* highest,
                         int32_t* start);
// The section list containing the distance; null with "Invalid TrackData\n" when the
// track object is no list.
ObjPrimitive* trackSectionObject(int32_t distance);
ObjPrimitive* trackSectionByIndex(int32_t i);
int32_t trackSectionCount(void);
void trackSectionDrawFiltered(ObjPrimitive* list);
void playerCarPartsDraw(int32_t a1, int32_t a2, int32_t a3);

// ======================================================================================
// Flagman
// ======================================================================================

bool flaggerBegin(void);
void flaggerEnd(void);
void flaggerShowFlag(int32_t kind);

// ======================================================================================
// The pit models
// ======================================================================================

// The crew and sign models by car make, the pit-box marker, and the material that dresses
// the crew in the player's colours.
bool pitBegin(void);
void pitEnd(void);
// Places the player's pit models at a stall.
void pitModelsPlace(int32_t distance, int32_t lateral);
// The crew and sign object of the player's pit (null without the models) and the crew's
// turning rate for a pit-stop state.
ObjPrimitive* pitCrewObject(void);
int32_t pitCrewRate(int32_t state);
void pitCrewAnimSet(ObjPrimitive* crew, int32_t state);
void pitRefsDetachAll(void);

// ======================================================================================
// The race's events the 3D world hears
// ======================================================================================

// Subscribes the effects, the flagman and the replay recorder to the race and answers the
// race's loose-piece question; the shell calls it once at start-up.
void world3dWireRace(void);

// ======================================================================================
// Car models, model sets and damage
// ======================================================================================

class CDriver; // the roster's driver and car record (sim/data)

// A roster entry's drawable car. From a car file: a pose transform over the car's texture
// material, its colour remapping and an external reference to its class body. The pace
// car's is a primitive borrowed from "cars.3do" (pose, materials and body are null).
struct CarModel {
    ObjPrimitive* root;
    ObjDYNAMIC* pose;
    ObjMATERIAL* texture;
    ObjMATERIAL* remap;
    ObjEXTERN* body;
    Mip* mip;
};

enum {
    CAR_MODEL_SETS = 4, // chassis classes 0..3
    CAR_PARTS = 18,     // nodes of a class's part set
    CAR_BODY_NODES = 6, // nodes of an intact body: body, details, four wheels
    TYRE_BANDS = 3,     // slow, medium, fast
    TYRE_HUBS = 10,
    CAR_REMAP_PAIRS = 256,
};

// Damage tables: per chassis class and part, the node of the part set whose child the car
// drawing chooses, and its four objects by damage state.
extern ObjDYNAMIC* carPartNode[CAR_MODEL_SETS][CAR_PARTS];
extern ObjPrimitive* carPartVariant[CAR_MODEL_SETS][CAR_PARTS][4];

// The race's model sets, the car-control table and the pace car; false after a logged
// failure with nothing left loaded.
bool carsLoad(void);
void carsUnload(void);
void carsResetControl(void);
bool carModelLoad(void);
void carModelUnload(void);
bool damageBegin(void);
void damageEnd(void);
bool carModelLoadDamage(void);
// The pace car's roster entry.
bool LoadPacecar(void);

// A car model from an open ".car" file at its "COBJ" chunk; false after a logged failure
// with nothing kept.
bool carLoad3D(CarModel** out, file_tag* f, int32_t chassis);
// The texture and the remapping written back as the "COBJ" content.
bool writeCREP(file_tag* f, CarModel* model);
void carModelFree(CarModel* model);
void carModelSetBody(CarModel* model, int32_t chassis);
// The tyre of a speed band (by the car's wheel speed) and hub colour.
ObjPrimitive* carModelGetTire(int32_t speed, int32_t brand, int32_t hub);
void carModelBeginDraw(int32_t set, uint32_t damage, int32_t tyreSpeed, int32_t spin,
                       int32_t steering, BinaryAngle pitch, BinaryAngle bank,
                       const int32_t heights[4], int32_t brand, int32_t hub, int32_t switch1,
                       int32_t switch2);
void carModelEndDraw(void);
// A roster entry's car at a world pose (x, y, z, heading, pitch, bank): the intact body
// unless the damage word has a bit below the failure bit. switch1 draws part 1 (the
// details), switch2 part 0 (the body).
void carDriverDraw(CDriver* driver, uint32_t damage, const int32_t pose[6], int32_t tyreSpeed,
                   BinaryAngle spin, BinaryAngle steering, BinaryAngle pitch, BinaryAngle bank,
                   const int32_t heights[4], int32_t switch1, int32_t switch2);
// One primitive drawn through the entry's texture and colour remapping at a placement.
void carDriverDrawSub(CDriver* driver, ObjPrimitive* object, const int32_t placement[6]);
// The same by car slot. carDraw draws the queued car of a slot with both part switches on.
void carDraw(int32_t slot, uint32_t damage, const int32_t pose[6], int32_t tyreSpeed,
             BinaryAngle spin, BinaryAngle steering, BinaryAngle pitch, BinaryAngle bank,
             const int32_t heights[4]);
void carDrawObject(int32_t slot, int32_t part, const int32_t placement[6]);
void carDrawSubObject(int32_t slot, ObjPrimitive* object, const int32_t placement[6]);
// A slot's loose wheel (the node of its class body with the slow tyre of its hub) at a
// world position with three angles.
void carLooseWheelDraw(int32_t slot, int32_t x, int32_t y, int32_t z, BinaryAngle a1,
                       BinaryAngle a2, BinaryAngle a3);
// The pace car's light bar, once per driving tick; the step for a light state (0 flashing).
void paceCarLightsTick(void);
void paceCarLightsStep(int32_t state);
// The light bar's object now: 0 steady, 1 or 2 a lit side.
int32_t paceCarLightsShown(void);
// The car files of human entries not read yet for this session are read (a network race).
void rosterReloadCars(void);

// The sprite operations the effects use; on any primitive but a sprite they print an error.
void patchmapResize(ObjPrimitive* sprite, uint32_t size);
void patchmapSetBaseColor(ObjPrimitive* sprite, uint32_t colour);
void patchmapSetSecondPosition(ObjPrimitive* sprite, int32_t x, int32_t y, int32_t z);

// The race field: car slots from the entry list, pose buffers and collision bodies.
bool raceCarsBegin(void);
void raceCarsEnd(void);
// The player's two car files of the options as the local player's network file names.
void playerCarFromOptions(void);
// The car files a replay names, one 49-byte entry per car slot (file name at bytes 32..47);
// a name that is no car-file base name keeps the slot's own car.
void replayApplyCarNames(const uint8_t* entries, int32_t count);

// ======================================================================================
// Particles and skid marks
// ======================================================================================

enum {
    PARTICLE_POOL = 255,
    PARTICLE_KIND_MAX = 25, // 9 + damage part 16
    SKID_RING_MAX = 2000,
    SKID_BUCKETS = 600,
    SKID_STEP_MAX = 200,
    SKID_RECORD_BYTES = 16,
    REPLAY_PARTICLE_BYTES = 14,
};

// Particle kinds.
enum : int32_t {
    PK_SMOKE = 1,
    PK_DUST = 2,
    PK_FLAT_SPARK = 3,
    PK_FLAME = 4,
    PK_WHEEL = 5,
    PK_SMOKE_SEGMENT = 6,
    PK_DUST_SEGMENT = 7,
    PK_SPARK = 8,
    PK_BODY_PART = 9, // + the damage part
};

// Sets up the pools and loads the effect models and the skid-mark texture from "EFFECTS".
bool effectsBegin(void);
void effectsEnd(void);
void effectsReset(void);
void effectsSetForceSmoke(bool on);
bool effectsGetForceSmoke(void);
bool effectsCarHasLoosePart(const RaceCar* car);
// Emitters. effectsSmoke, effectsDust and effectsSparks take a track point (distance and
// lateral) and a second one's deltas; the Emit forms and the loose pieces a world point (x, y)
// with a world drift or velocity, the pieces a world heading.
void effectsDust(int32_t distance, int32_t lateral, int32_t distanceDelta, int32_t lateralDelta,
                 int32_t strength, int32_t life, int32_t spread);
void effectsDustEmit(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t strength, int32_t life,
                     int32_t spread);
bool effectsSmoke(int32_t distance, int32_t lateral, int32_t distanceDelta, int32_t lateralDelta,
                  int32_t variant, int32_t strength, int32_t life, int32_t spread);
void effectsSmokeEmit(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t variant,
                      int32_t strength, int32_t life, int32_t spread);
void effectsSparks(int32_t distance, int32_t lateral, int32_t height, int32_t distanceDelta,
                   int32_t lateralDelta, int32_t strength);
void effectsLoosePart(RaceCar* car, int32_t part, int32_t x, int32_t y, BinaryAngle heading,
                      int32_t vx, int32_t vy, int32_t vz);
void effectsLooseWheel(RaceCar* car, int32_t x, int32_t y, int32_t vx, int32_t vy, int32_t vz,
                       BinaryAngle heading, BinaryAngle angle);
// Once per simulation step, and the half step on the tick between.
void particlesUpdate(void);
void particlesHalfStep(void);
// The live particles copied for drawing at the frame hand-off; queued by the view.
void particlesSnapshot(void);
void particlesQueueDraw(void);
int32_t particlesActiveCount(void);
// Draws one queued particle (the draw queue's particle draw).
void particleDraw(int32_t kind, int32_t frame, int32_t x, int32_t y, int32_t z, int32_t v1,
                  int32_t v2, int32_t v3, int32_t v4);
// A replay frame's particle records decoded and queued; records of unknown kinds or car
// slots are skipped.
void replayParticlesDraw(const uint8_t* records, int32_t count);

// One mark per wheel and step: four world corners (x, y), the current step's edge (1, 2)
// and the previous one (3, 4), and the shades of the two edges.
void skidmarkAdd(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                 int32_t y4, int32_t shade1, int32_t shade2);
// The live (0) or replay (1) ring for drawing.
void skidmarksSelect(int32_t replay);
void skidmarksReset(int32_t replay);
// Draws the selected ring's marks of one sub-section; a positive filter skips the copies
// filed in the higher bucket, a negative one the originals.
void skidmarksDrawSubSection(int32_t subSection, int32_t filter);
// The step's skid records for the replay (16 bytes each) and their count; emptied after.
int32_t skidmarksStepRecords(const uint8_t** records);
void skidmarksStepClear(void);
// A replay frame's skid records added to the replay ring under its token, and taken off.
void replaySkidsApply(const uint8_t* records, int32_t count, intptr_t frame);
void replaySkidsRemove(intptr_t frame);

// ======================================================================================
// Rear-view mirrors
// ======================================================================================

enum { MIRROR_CARS = 44 };

// The mirror rectangles (x0, y0, x1, y1 on the screen) of the driving screen's widgets.
void mirrorListLayout(const int32_t left[4], const int32_t centre[4], const int32_t right[4]);
// The driving screen's cockpit view turns the mirrors on.
void mirrorsSetActive(bool on);
// True while the rear-view mirrors take the cars behind the view.
bool mirrorsActive(void);
// Offers a queued car to the mirror list.
void mirrorListAdd(const DrawItem* item, int32_t x, int32_t y, int32_t z, const int32_t angles[3]);
int32_t mirrorListCount(void);
// The mirror widget's draw with the clipper of its bitmap; empties the list.
void mirrorListDraw(Clipper* clipper);

// ======================================================================================
// Cameras
// ======================================================================================

// A camera: world position, heading, pitch, roll and field of view.
struct CameraRecord {
    int32_t x, y, z;
    BinaryAngle heading, pitch, roll, fieldOfView;
};

// Aims a camera along (dx, dy, dz) so that an object of the size fills the view.
void camAimAt(CameraRecord* camera, int32_t dx, int32_t dy, int32_t dz, int32_t size);

// The chase camera of the driving view (view modes 0 cockpit, 1 near, 2 far).
// chaseViewUpdate follows the player's car; chaseViewUpdateFrom any car: its world position
// and heading, its world velocity per step and its cached track section.
struct ChaseInput {
    int32_t x, y, z;
    BinaryAngle heading;
    int32_t vx, vy;
    int32_t section;
};
void chaseViewUpdate(void);
void chaseViewUpdateFrom(const ChaseInput& car);
void chaseViewSavePrevious(void);
void chaseViewInterpolate(void);
void chaseViewRestorePrevious(void);
void chaseViewApply(void);
bool chaseViewIsOn(void);
void chaseViewCycle(void);
BinaryAngle chaseViewFieldOfView(void);
// What chaseViewApply handed to the renderer: the camera and the chase flag (the view
// mode, 0 in the cockpit).
const CameraRecord* chaseViewCamera(int32_t* chase);
// The chase state from the player car afresh (a new session).
void chaseViewReset(void);

// The replay cameras, modes 0..11.
enum { CAM_MODES = 12 };
bool camScriptsLoad(const char* path);
void camScriptsFree(void);
void camReset(void);
void camSetMode(int32_t mode);
int32_t camMode(void);
void camNextMode(void);
void camPrevMode(void);
// The viewed car: track position, height, heading against the track, its world pose (x, y,
// z, heading, pitch, roll) when known, and the pitch and roll offsets.
void camTargetSet(int32_t distance, int32_t lateral, int32_t height, BinaryAngle heading,
                  const int32_t* pose, BinaryAngle pitch, BinaryAngle roll);
void camTargetGet(int32_t* distance, int32_t* lateral, int32_t* height, BinaryAngle* heading);
void camInitMode(void);
void camUpdate(void);
const CameraRecord* camRecord(void);
// 0 no camera yet, 1 fixed, 2 aimed at the target each tick.
int32_t camAimState(void);
void camMarkChanged(int32_t flag);
bool camOnCarMode(int32_t mode);
void camPickScriptElement(void);
// The camera's offsets (forward, lateral, up in x, y, z, and its own angles) placed against
// a reference pose turned by heading, pitch and roll.
void cameraPlaceRelative(CameraRecord* camera, const int32_t pose[6], BinaryAngle heading,
                         BinaryAngle pitch, BinaryAngle roll);
void cameraPlaceOnTrack(CameraRecord* camera, int32_t distance, int32_t lateral, int32_t height,
                        BinaryAngle heading, BinaryAngle pitch, BinaryAngle roll);
// The framing size of TV camera i for a target distance.
int32_t camTvFramingSize(int32_t camera, int32_t distance);

// ======================================================================================
// Graphics detail
// ======================================================================================

enum { GFX_OPTIONS = 15 };

void gfxOptSetLevel(uint8_t* option, int32_t level);
void gfxOptSetAuto(uint8_t* option, bool on);
void gfxOptionsApply(void);
void gfxRaceScenery(void);
void gfxPracticeScenery(void);
void gfxOptionsHotkeys(void);
void gfxCountTick(void);
void gfxCountFrame(void);
void gfxAutoDetail(void);

// ======================================================================================
// Replays
// ======================================================================================

// Recording (tick thread). The ring is allocated at race start from the replay-length option
// (preference 0 at every race start); false after a logged failure.
bool replayAllocate(int32_t preference);
void replayFree(void);
int32_t replayRingBytes(void);
void replayRecordTick(void);
void replayRestart(void);
void replayStartRecording(void);
void replayStopRecording(void);
bool replayIsRecording(void);
// The check value of the player physics' static tables that network peers compare.
enum { STATIC_DATA_CRC_SEED = 1848 };
uint32_t staticDataCrc(void);

// Playback (tick thread). framesBack -1 plays from the oldest frame, 0 follows the recorder
// live, n stands n frames before the newest.
void replayEnter(int32_t framesBack);
void replayResetView(void);
void replayAdvance(void);
void replayGoToStart(void);
void replayRewind(void);
void replayPlayPause(void);
void replayFastForward(void);
void replayGoToEnd(void);
void replayRewindStart(void);
void replayForwardStart(void);
// 0 go to start, 1 rewind, 2 play, 3 pause, 4 fast forward, 5 live.
int32_t replayPlayState(void);
// Any rewind or fast-forward key or button held, set by the replay screen each tick: those
// two last only while held.
void replayTapeHeldSet(bool held);
bool replayTapeHeld(void);
int32_t replayStepSize(void);
bool replayPresent(void);
// The number of the frame shown (the tape position at 15 frames a second).
int32_t replayFrameCounter(void);
// The car the replay cameras look at.
int32_t replayViewedCar(void);
void replaySetViewedCar(int32_t slot);
// direction 2 the previous car of the frame, any other the next; parked cars are skipped.
void replayCycleCar(int32_t direction);
void replayNextLap(void);
void replayPrevLap(void);
void replayNextIncident(void);
void replayPrevIncident(void);
// True while the replay stands at its end.
bool replayAtEnd(void);
// 0 first mark set, 1 the second mark on the first one's frame (nothing), 2 range marked.
int32_t replayMarkRange(void);
// The frame counter of the first cut mark, -1 while none is set.
int32_t replayCutMarkFrame(void);

// One row of the replay's standings (times RACE_NO_TIME when none, position 100 when none).
struct ReplaySortRow {
    int32_t slot, position, lastCross, lapsToGo, bestLap, lastLap;
};
// One row per car slot 1..count-1 sorted by position (key 0), last lap (1) or best lap (2);
// rows holds 44; the row count.
int32_t replaySortCars(ReplaySortRow* rows, int32_t key);
int32_t replayViewedCarLaps(void);
int32_t replayViewedCarSpeed(void);
int32_t replayCarSpeed(int32_t slot);
int32_t replayCarLateralStep(int32_t slot);
int32_t replayCarDistance(int32_t slot, int32_t distance, int32_t lateral);
const char* replayCamName(int32_t mode);
// The view follow-up after each playback step.
void replayFollowFrame(void);
// The camera target for the viewed car of the current frame.
void replayCameraTarget(void);
// The view hand-off: per simulation step of the replay, tick A keeps the previous frame,
// advances and prepares the halfway picture; tick B prepares the picture of the new frame.
void replayKeepPrevious(void);
void replayInterpolate(void);
void replayPrepareFrame(void);
// Main thread: the prepared picture becomes the one drawn, its flags shown.
void replayPublishFrame(void);
void replayShowFlags(void);
// Draws the published picture into the current view from its camera (nothing, false, before
// one was published); replayRender does so while a replay is present.
bool replayDrawView(void);
void replayRender(void);
// Fills and queues the published picture's car poses (replayDrawView calls it).
void replayCarsQueue(void);
// The replay view draws the loaded track's sky and horizon; a view drawn without the track
// loader names its own here (null: the loaded track's again).
void replayViewSetBackdrop(Obj3d* sky, Obj3d* horizon);
const CameraRecord* replayPublishedCamera(void);
int32_t replayWheelSpeed(int32_t slot);
BinaryAngle replayWheelSpin(int32_t slot);

// Replay files in "REPLAYS" below the home folder (made when missing). Names are plain base
// names with their extension.
void replayFillHeader(void);
bool replayChDir(void);
bool replaySave(const char* name);
// The marked range (first mark up to, not including, the second); clears the marks.
bool replaySaveRange(const char* name);
bool replayLoad(const char* name);
bool replayRead(file_tag* f);
// What the replay list shows of a file, from its header alone.
struct ReplayInfo {
    char drivers[44][32];
    char track[16];
    char description[80];
    int32_t framesLessOne;
    int32_t viewedCar;
};
bool replayReadInfo(const char* name, ReplayInfo* out);

// What the recorder takes from the effects: the active particles as replay records (14 bytes
// each) and their count.
int32_t particlesReplayRecords(uint8_t* out, int32_t max);

#endif
