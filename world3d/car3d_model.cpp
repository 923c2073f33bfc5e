// A roster entry's car model built from the "COBJ" content of its ".car" file: the car's
// texture and colour remapping over the class body, and the writer of that content.
#include "world3d/world3d_local.h"

#include <stdio.h>

namespace {

// Turns the texture and colour pairs of a car file into a drawable CarModel, and writes them back.
// The chunk readers gather both into a CobjContent, and carLoad3D then links transform, texture,
// remapping and body in that order, each the child of the one before. The body's model is a
// counted reference shared by the chassis class, while the other nodes and the texture belong to
// the one car. writeCREP walks the same chain from the transform down to find what to save.
constexpr uint32_t ID_CREP = VIFF_ID('C', 'R', 'E', 'P');
constexpr uint32_t ID_MIP = VIFF_ID('M', 'I', 'P', ' ');
const char* const kClassPrefix[CAR_MODEL_SETS] = {"sa", "sn", "ta", "tn"};

// Holds what the readers found until a CarModel takes it over. A pairCount of 0 and a null mip
// mean that chunk is still lacking.
struct CobjContent {
    Mip* mip = nullptr;
    uint8_t pairs[2 * CAR_REMAP_PAIRS];
    int32_t pairCount = 0;
};

// Reads the chunk header itself, then two bytes for each pair: 512 bytes give 256 pairs. The count
// is stored only after the bytes have been read, so a short read leaves it as it was.
bool readPairs(void* context, uint32_t, uint32_t, int32_t, file_tag* f) {
    CobjContent* c = static_cast<CobjContent*>(context);
    uint32_t id, word;
    int32_t size;
    if (!viffReadChunkHeader(&id, &word, &size, f) || id != ID_CREP || size < 0) return false;
    const int32_t count = size / 2;
    // A model holds 256 pairs; a file with more is not one this game wrote.
    if (count > CAR_REMAP_PAIRS) {
        DebugPrintf("Too many colour pairs (%d) in CAR file\n", count);
        return false;
    }
    if (count && !libfileReadExact(f, c->pairs, uint32_t(2 * count))) return false;
    c->pairCount = count;
    return true;
}

// Loads the new texture before dropping the old one. On failure the content still holds the first,
// and carLoad3D unloads it.
bool readMip(void* context, uint32_t, uint32_t, int32_t, file_tag* f) {
    CobjContent* c = static_cast<CobjContent*>(context);
    Mip* m = nullptr;
    if (!mipLoad(&m, f, true)) return false;
    // A second texture replaces the first.
    if (c->mip) mipUnload(c->mip);
    c->mip = m;
    return true;
}

// Takes a reference the caller must release. Chassis 2 asks for "ta_norm.3do".
bool referenceBody(Obj3d** out, int32_t chassis) {
    char name[32];
    snprintf(name, sizeof name, "%s_norm.3do", kClassPrefix[chassis & 3]);
    void* o = nullptr;
    if (!ObjReference::ReferenceByName(&o, OBJREF_MODEL, name, nullptr)) {
        DebugPrintf("Cannot load VELDRO car model file %s\n", name);
        return false;
    }
    *out = static_cast<Obj3d*>(o);
    return true;
}

// Also called on a half-built model, so any member may still be unset. The body's model is
// released before the node that points to it is deleted, and the texture goes after the materials
// that use it.
void freeParts(CarModel* m) {
    if (m->body) {
        if (m->body->model) ObjReference::Release(OBJREF_MODEL, m->body->model);
        delete m->body;
    }
    ObjMATERIAL::Free(m->remap);
    ObjMATERIAL::Free(m->texture);
    delete m->pose;
    if (m->mip) mipUnload(m->mip);
    delete m;
}

} // namespace

// Sets *out only on success, so the caller gets either a complete model or null.
bool carLoad3D(CarModel** out, file_tag* f, int32_t chassis) {
    *out = nullptr;
    // A race run without a rasteriser (the simulation on its own) has no textures to load.
    if (!g_rasterProcs.mipLoad) return false;
    CobjContent* c = new (std::nothrow) CobjContent;
    if (!c) return false;
    const viffParseEntry list[] = {{ID_CREP, readPairs}, {ID_MIP, readMip}};
    if (!viffParseContainer(c, list, 2, f)) {
        DebugPrintf("viffParseContainer() failed in carLoad3D()\n");
        if (c->mip) mipUnload(c->mip);
        delete c;
        return false;
    }
    if (c->pairCount == 0 || !c->mip) {
        DebugPrintf("Car fields not all present in CAR file\n");
        if (c->mip) mipUnload(c->mip);
        delete c;
        return false;
    }
    CarModel* m = new (std::nothrow) CarModel{};
    if (!m) {
        mipUnload(c->mip);
        delete c;
        return false;
    }
    // From here the model owns the texture and freeParts unloads it; the failure path below must
    // not unload it through c as well.
    m->mip = c->mip;
    const char* failure = nullptr;
    Obj3d* body = nullptr;
    if (!ObjDYNAMIC::Create(&m->pose)) {
        failure = "ObjDYNAMIC::new() failed in carLoad3D()\n";
    } else if (!ObjMATERIAL::Create(&m->texture, 0, true, true, false) ||
               !ObjMATERIAL::Create(&m->remap, c->pairCount, false, false, false)) {
        failure = "ObjMATERIAL::Create() failed in carLoad3D()\n";
    } else if (!ObjEXTERN::Create(&m->body)) {
        failure = "ObjEXTERN::Create() failed in carLoad3D()\n";
    } else if (!referenceBody(&body, chassis)) {
        // referenceBody prints its own message when it fails.
        failure = "";
    }
    if (failure) {
        if (*failure) DebugPrintf("%s", failure);
        freeParts(m);
        delete c;
        return false;
    }
    m->pose->scale = 0x10000;
    m->texture->SetMip(m->mip);
    m->texture->renderClass = 4;
    for (int32_t i = 0; i < c->pairCount; ++i)
        m->remap->SetRemapPair(i, c->pairs[2 * i], c->pairs[2 * i + 1]);
    // The reference taken by referenceBody passes to the body node, and freeParts or
    // carModelSetBody gives it up.
    m->body->model = body;
    m->pose->child = m->texture;
    m->texture->child = m->remap;
    m->remap->child = m->body;
    m->root = m->pose;
    delete c;
    *out = m;
    return true;
}

void carModelFree(CarModel* m) {
    // A borrowed drawable has nothing of its own to free.
    if (!m || !m->pose) return;
    freeParts(m);
}

// References the new body before releasing the old, so a failed load leaves the car with its
// present body, and choosing the same class again does not drop the model in between.
void carModelSetBody(CarModel* m, int32_t chassis) {
    if (!m || !m->body) return;
    Obj3d* body = nullptr;
    if (!referenceBody(&body, chassis)) return;
    if (m->body->model) ObjReference::Release(OBJREF_MODEL, m->body->model);
    m->body->model = body;
}

bool writeCREP(file_tag* f, CarModel* m) {
    if (!m || !m->pose) return false;
    ObjPrimitive* t = m->pose->child;
    // The texture may hang straight below the transform or be the root of a model held by an
    // extern node; both lead to the same material.
    if (t && t->Type() == OBJ_EXTERN) {
        ObjEXTERN* e = static_cast<ObjEXTERN*>(t);
        t = e->model ? e->model->Root() : nullptr;
    }
    if (!t || t->Type() != OBJ_MATERIAL) return false;
    ObjMATERIAL* texture = static_cast<ObjMATERIAL*>(t);
    ObjPrimitive* r = texture->child;
    if (!r || r->Type() != OBJ_MATERIAL || !texture->GetMip()) return false;
    ObjMATERIAL* remap = static_cast<ObjMATERIAL*>(r);
    if (!mipWrite(f, texture->GetMip(), nullptr, nullptr)) return false;
    viffChunk chunk;
    if (!viffStartChunk(f, &chunk, ID_CREP, 0)) {
        DebugPrintf("viffStartChunk() failed in writeCREP()\n");
        return false;
    }
    // Two bytes a pair, which readPairs halves again: 3 pairs make 6 bytes.
    for (int32_t i = 0; i < remap->pairCount; ++i) {
        uint8_t pair[2];
        remap->GetRemapPair(i, &pair[0], &pair[1]);
        if (!libfileWrite(f, pair, 2)) {
            DebugPrintf("fileWriteUint8() failed in writeCREP()\n");
            return false;
        }
    }
    if (!viffEndChunk(f, &chunk)) {
        DebugPrintf("viffEndChunk() failed in writeCREP()\n");
        return false;
    }
    return true;
}
