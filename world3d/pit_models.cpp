// The pit models: the crew and sign models by car make, the pit-box marker and the material
// that dresses the crew in the player's colours; and the three references that put them into
// the track's pieces at the player's stall.
#include "world3d/world3d_local.h"

#include "core/core_math.h"
#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

#include <algorithm>

namespace {

// A pit-box reference: it stands in one child link of a track piece (on the pit side of its
// middle part) and draws, with what stood there, the pit-box objects: the markers on the
// ground under the cars of pit road, the crew and sign over them.
class PitBoxRef : public ObjEXTERN {
public:
    ObjPrimitive** link = nullptr; // the parent's link it stands in; null when detached
    ObjPrimitive* next = nullptr;  // what stood there
    void Draw(Clipper* clipper, int32_t mode) override;
    bool Visit(ObjVisitor& v) override {
        if (next) v.Visit(next);
        return true;
    }
};

// Two model files: the marker is the cache's "tpits.3do" under a reference of its own, so
// three handles are taken and released over two files.
struct PitModels {
    void* crewModel[2]; // "spits.3do", "tpits.3do"
    void* marker;       // "tpits.3do"
    ObjMATERIAL* material;
    ObjPrimitive* crew;    // the crew and sign object of the player's pit
    ObjPrimitive* markers; // the pit-box markers (item 2 of the marker model's root)
    TrackPose pose;        // where they stand
    int32_t distance, lateral;
    int64_t turned; // the crew's turn from its place, 0 to a half turn
};
PitModels s_models;
// One for each detail of the stall's section: the far piece, a side piece, a sub-section.
PitBoxRef s_refs[3];

const char* const kCrewFiles[2] = {"spits.3do", "tpits.3do"};
constexpr int64_t HALF_TURN = int64_t{1} << 31;

// The crew in the draw queue, so that the cars of pit road and the crew are drawn farthest
// first among each other: keyed by where the men stand, on the side of the car the crew is
// turned to.
DrawItem s_crewItem{2, 0, 0, nullptr};

bool queueCrew(void) {
    if (!s_models.material || !s_models.crew) return false;
    s_crewItem.object = s_models.material;
    const TrackPose& p = s_models.pose;
    constexpr int32_t ACROSS = 57000; // the men's line, 9.5 feet from the stall's centre
    const int32_t side = pitSideNegative() ? ACROSS : -ACROSS;
    const BinaryAngle a = p.heading + BinaryAngle(s_models.turned) + 0x40000000u;
    const int32_t x = p.x + fixMul30(side, fixCos(a)), y = p.y + fixMul30(side, fixSin(a));
    drawQueueTake(&s_crewItem);
    return drawQueueAdd(&s_crewItem, s_models.distance, s_models.lateral, 0, x, y, p.z, 0, 0, 0,
                        0) != 0;
}

void PitBoxRef::Draw(Clipper* k, int32_t mode) {
    if (s_models.markers) s_models.markers->Draw(k, mode);
    const bool queued = queueCrew();
    if (next) next->Draw(k, mode);
    // Not drawn among the cars (no window of pit road here): drawn after them.
    if (queued && drawQueueTake(&s_crewItem)) s_models.material->Draw(k, mode);
}

bool isRef(const ObjPrimitive* p) {
    for (const PitBoxRef& r : s_refs)
        if (p == &r) return true;
    return false;
}

void attach(PitBoxRef& r, ObjPrimitive** link) {
    if (!link || !*link || isRef(*link)) return;
    r.next = *link;
    *link = &r;
    r.link = link;
}

// Each puts back the link it took.
void detachAll(void) {
    for (PitBoxRef& r : s_refs) {
        if (r.link && *r.link == &r) *r.link = r.next;
        r.link = nullptr;
        r.next = nullptr;
    }
}

bool isRig(const ObjPrimitive* p) {
    return p && (p->Type() == OBJ_BSPF || p->Type() == OBJ_BSPA);
}

bool inFront(const ObjFacing* f, const TrackPose& at) {
    return int64_t(f->nx) * at.x + int64_t(f->ny) * at.y + int64_t(f->nz) * at.z + f->d >= 0;
}

// The link on the pit side of a piece: in its rig's middle part (between the inner limit and
// the outer wall), the side of the pit wall the stall is on; a piece without the rig takes
// its last surface layer's link.
ObjPrimitive** pitSideLink(ObjPrimitive* piece, const TrackPose& at) {
    if (!piece || piece->Type() != OBJ_FACE) return nullptr;
    ObjPrimitive* face = static_cast<ObjFACE*>(piece)->face;
    if (!face || face->Type() != OBJ_LIST) return nullptr;
    ObjLIST* l = static_cast<ObjLIST*>(face);
    if (l->count < 1) return nullptr;
    ObjPrimitive* rig = l->children[0];
    if (isRig(rig) && isRig(static_cast<ObjBSPF*>(rig)->frontTree)) {
        ObjBSPF* q = static_cast<ObjBSPF*>(static_cast<ObjBSPF*>(rig)->frontTree);
        if (q->backTree && q->backTree->Type() == OBJ_BSPA) {
            ObjBSPA* wall = static_cast<ObjBSPA*>(q->backTree);
            return inFront(wall, at) ? &wall->frontTree : &wall->backTree;
        }
        return &q->backTree;
    }
    return &l->children[l->count - 1];
}

// The section at the stall: the first reference to its far piece (item 6), the second to the
// side piece over the stall's sub-section (4 over 0 and 1, 5 over 2 and 3), the third to that
// sub-section's piece.
void attachAtStall(int32_t distance) {
    detachAll();
    if ((!s_models.crew && !s_models.markers) || !trackRoot() || trackSectionCount() <= 0) return;
    ObjPrimitive* section = trackSectionObject(distance);
    if (!section || section->Type() != OBJ_LIST || static_cast<ObjLIST*>(section)->count < 8)
        return;
    ObjLIST* s = static_cast<ObjLIST*>(section);
    const int32_t sub = trackSubSection(distance, nullptr) & 3;
    const int32_t items[3] = {6, sub < 2 ? 4 : 5, sub};
    for (int32_t i = 0; i < 3; ++i)
        attach(s_refs[i], pitSideLink(s->children[items[i]], s_models.pose));
}

void releaseAll(void) {
    detachAll();
    for (void*& m : s_models.crewModel) {
        if (m) ObjReference::Release(OBJREF_MODEL, m);
        m = nullptr;
    }
    if (s_models.marker) ObjReference::Release(OBJREF_MODEL, s_models.marker);
    s_models.marker = nullptr;
    s_models.crew = nullptr;
    s_models.markers = nullptr;
}

ObjPrimitive* rootItem(void* model, int32_t i) {
    ObjPrimitive* root = model ? static_cast<Obj3d*>(model)->Root() : nullptr;
    return root && root->Type() == OBJ_GROUP ? ObjGROUP::Item(root, i) : nullptr;
}

void placeDynamic(ObjPrimitive* p, BinaryAngle turn) {
    if (!p || p->Type() != OBJ_DYNAMIC) return;
    ObjDYNAMIC* d = static_cast<ObjDYNAMIC*>(p);
    const TrackPose& pose = s_models.pose;
    d->x = pose.x;
    d->y = pose.y;
    d->z = pose.z;
    d->a1 = pose.heading + turn;
    d->a2 = pose.pitch;
    d->a3 = pose.bank;
    d->scale = 0x10000;
}

// The player's car dresses the crew: its texture (the sign's board) and its driver's crew
// colours (entries 1 to 15 of the colormap, as the paint shop's pit-crew shop sets them).
void dressCrew(int32_t slot) {
    ObjMATERIAL* m = s_models.material;
    if (!m) return;
    const CDriver* d = slot > 0 ? rosterDriver(slot) : nullptr;
    const CarModel* car = d ? d->GetCarObject() : nullptr;
    m->SetMip(car && car->texture ? car->texture->GetMip() : nullptr);
    if (Colormap* map = m->GetColormap())
        for (int32_t i = 0; i < 16; ++i)
            colormapSetEntry(map, i, d ? uint32_t(d->GetPrepValue(i)) : 0u);
    m->child = s_models.crew ? s_models.crew : objNull();
}

} // namespace

bool pitBegin(void) {
    // A second begin starts again from nothing.
    pitEnd();
    s_models = PitModels{};
    if (!libfileChDir(homedir)) {
        _Error("can't get to homedir\n");
        return false;
    }
    if (!libfileChDir("OBJS")) {
        _Error("can't get to OBJS dir\n");
        return false;
    }
    bool ok = true;
    for (int i = 0; i < 2 && ok; ++i)
        ok = ObjReference::ReferenceByName(&s_models.crewModel[i], OBJREF_MODEL, kCrewFiles[i],
                                           nullptr);
    ok =
        ok && ObjReference::ReferenceByName(&s_models.marker, OBJREF_MODEL, kCrewFiles[1], nullptr);
    if (!ok) {
        _Error("can't load pits.3do\n");
        releaseAll();
        return false;
    }
    // The material's colormap lives in the rasteriser, which a headless run has not bound.
    const bool raster = g_rasterProcs.colormapAlloc != nullptr;
    if (!ObjMATERIAL::Create(&s_models.material, 1, true, false, raster) || !s_models.material) {
        _Error("ObjMATERIAL::Create() failed in pitBegin()\n");
        s_models.material = nullptr;
        releaseAll();
        return false;
    }
    if (Colormap* map = s_models.material->GetColormap())
        for (int i = 0; i < 16; ++i) colormapSetEntry(map, i, 0);
    s_models.material->SetMip(nullptr);
    return true;
}

void pitEnd(void) {
    detachAll();
    if (s_models.material) {
        s_models.material->SetMip(nullptr);
        ObjMATERIAL::Free(s_models.material);
        s_models.material = nullptr;
    }
    releaseAll();
}

// The player's pit: makes 1 and 2 use "tpits.3do", the others "spits.3do"; the root group's
// item on the pit side is the crew. It stands at the stall centre on the box's middle
// lateral, the markers with it, and is put into the track there.
void pitModelsPlace(int32_t distance, int32_t lateral) {
    DtoXYZ(&s_models.pose, distance, lateral);
    s_models.distance = distance;
    s_models.lateral = lateral;
    const int32_t slot = playerCarSlot();
    const int32_t make = slot > 0 ? rosterMake(slot) : 0;
    s_models.crew =
        rootItem(s_models.crewModel[make == 1 || make == 2 ? 1 : 0], pitSideNegative() ? 0 : 1);
    s_models.markers = rootItem(s_models.marker, 2);
    s_models.turned = 0;
    placeDynamic(s_models.crew, 0);
    placeDynamic(s_models.markers, 0);
    dressCrew(slot);
    attachAtStall(distance);
}

ObjPrimitive* pitCrewObject(void) {
    return s_models.crew;
}

int32_t pitCrewRate(int32_t state) {
    switch (state) {
    case 3:
    case 12: return -25565281;
    case 4: return -51130563;
    case 15:
    case 24: return 25565281;
    case 16: return 51130563;
    default: return 0;
    }
}

// The crew turns round the car as the stop goes from one side to the other: held on the
// track side while the right side is serviced, round to the other side for the left, and
// back in its place when the stop is over.
void pitCrewAnimSet(ObjPrimitive* crew, int32_t state) {
    if (!crew || crew->Type() != OBJ_DYNAMIC) return;
    if (crew == s_models.crew) {
        s_models.turned =
            state == 0 ? 0
                       : std::clamp<int64_t>(s_models.turned + pitCrewRate(state), 0, HALF_TURN);
        static_cast<ObjDYNAMIC*>(crew)->a1 = s_models.pose.heading + BinaryAngle(s_models.turned);
        return;
    }
    static_cast<ObjDYNAMIC*>(crew)->a1 += static_cast<BinaryAngle>(pitCrewRate(state));
}

// A track that goes away takes nothing of the pits with it: each reference puts back the
// link it took.
void pitRefsDetachAll(void) {
    detachAll();
}
