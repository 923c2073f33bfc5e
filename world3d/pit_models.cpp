// The pit models: the crew and sign models by car make, the pit-box marker and the material
// that dresses the crew in the player's colours.
#include "world3d/world3d.h"

#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

namespace {

// Two model files: the marker is the cache's "tpits.3do" under a reference of its own, so
// three handles are taken and released over two files.
struct PitModels {
    void* crewModel[2]; // "spits.3do", "tpits.3do"
    void* marker;       // "tpits.3do"
    ObjMATERIAL* material;
    ObjPrimitive* crew; // the crew and sign object of the player's pit
    TrackPose pose;     // where it stands
};
PitModels s_models;

const char* const kCrewFiles[2] = {"spits.3do", "tpits.3do"};

void releaseAll(void) {
    for (void*& m : s_models.crewModel) {
        if (m) ObjReference::Release(OBJREF_MODEL, m);
        m = nullptr;
    }
    if (s_models.marker) ObjReference::Release(OBJREF_MODEL, s_models.marker);
    s_models.marker = nullptr;
    s_models.crew = nullptr;
}

} // namespace

bool pitBegin(void) {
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
    if (s_models.material) {
        s_models.material->SetMip(nullptr);
        ObjMATERIAL::Free(s_models.material);
        s_models.material = nullptr;
    }
    releaseAll();
}

// The player's pit: makes 1 and 2 use "tpits.3do", the others "spits.3do"; the root
// group's item on the pit side is the crew.
void pitModelsPlace(int32_t distance, int32_t lateral) {
    DtoXYZ(&s_models.pose, distance, lateral);
    const int32_t make = g_playerCar ? rosterMake(raceCarSlot(g_playerCar)) : 0;
    Obj3d* model = static_cast<Obj3d*>(s_models.crewModel[make == 1 || make == 2 ? 1 : 0]);
    ObjPrimitive* root = model ? model->Root() : nullptr;
    s_models.crew = root && root->Type() == OBJ_GROUP
                        ? ObjGROUP::Item(root, pitSideNegative() ? 0 : 1)
                        : nullptr;
    if (s_models.crew && s_models.crew->Type() == OBJ_DYNAMIC) {
        ObjDYNAMIC* d = static_cast<ObjDYNAMIC*>(s_models.crew);
        const TrackPose& p = s_models.pose;
        d->x = p.x;
        d->y = p.y;
        d->z = p.z;
        d->a1 = p.heading;
        d->a2 = p.pitch;
        d->a3 = p.bank;
        d->scale = 0x10000;
    }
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

// The crew turns round the car as the stop goes from one side to the other.
void pitCrewAnimSet(ObjPrimitive* crew, int32_t state) {
    if (crew && crew->Type() == OBJ_DYNAMIC)
        static_cast<ObjDYNAMIC*>(crew)->a1 += static_cast<BinaryAngle>(pitCrewRate(state));
}

// The pit-box markers are not attached to the track's section objects, so a track that
// goes away leaves nothing of the pits behind in it.
void pitRefsDetachAll(void) {}
