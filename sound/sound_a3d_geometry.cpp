// The 3D driver's sound geometry: materials and up to 8 polygon lists, sent to the device.
#include "sound/sound_local.h"

#include "platform/audio/audio.h"
#include "platform/vexcore/vexcore.h"

#include <algorithm>
#include <new>

namespace {

// Reflectance, its high-frequency part, transmittance and its high-frequency part, by kind:
// 1 car boxes, 3 walls.
constexpr double kMaterials[5][4] = {
    {0, 0, 1, 1}, {1.0, 0.9, 1, 1}, {1.0, 0.7, 1, 1}, {0.6, 0.7, 1, 1}, {0.75, 0.65, 1, 1}};

} // namespace

// The lists go before the materials that their polygons were bound to. The device pointer is only
// used here, not released.
sndGeometry::~sndGeometry() {
    PolyListDestroyAll();
    for (SpatialMaterial*& m : materials_) {
        spatialMaterialRelease(m);
        m = nullptr;
    }
}

// Needs device_ to be set. If a material fails part way, the ones already made stay in materials_
// for the destructor to release.
bool sndGeometry::Init() {
    if (!device_) {
        _Error("Error - no A3dGeom class pointer\n");
        return false;
    }
    // The table row becomes the index into materials_, and PolyListRespecify picks a material by
    // the polygon's kind, so the row order must not change.
    for (int k = 0; k < 5; ++k) {
        const double* v = kMaterials[k];
        materials_[k] = spatialMaterialCreate(device_, v[0], v[1], v[2], v[3]);
        if (!materials_[k]) {
            _Error("IA3dGeom::NewMaterial() failed\n");
            return false;
        }
    }
    spatialSetMaxReflectionDelay(device_, 0.025);
    return true;
}

// Handles count from 1 and the array from 0: handle 8 is lists_[7], and 0 means no list. The name
// in where serves the message only.
sndGeomPolyList* sndGeometry::find(int32_t list, const char* where) {
    if (list < 1 || list > 8 || !lists_[list - 1]) {
        _Error("Error - No Sound Geometry Polygon List in sndGeometry::%s()\n", where);
        return nullptr;
    }
    return lists_[list - 1];
}

// The same lookup without the error message; an empty slot also gives null.
const sndGeomPolyList* sndGeometry::List(int32_t list) const {
    return list >= 1 && list <= 8 ? lists_[list - 1] : nullptr;
}

// Takes the lowest free slot, so a destroyed list's handle comes round again: with handles 1 and 3
// in use, the new list gets 2. On failure the handle is 0. The device's own list is made later, by
// PolyListAddList.
bool sndGeometry::PolyListCreate(int32_t* outList, int32_t kind) {
    *outList = 0;
    int index = -1;
    for (int i = 0; i < 8 && index < 0; ++i)
        if (!lists_[i]) index = i;
    if (index < 0) {
        _Error("Error - sndGeometry::newPolyListIndex() failed\n");
        return false;
    }
    auto* l = new (std::nothrow) sndGeomPolyList;
    if (!l) {
        _Error("Error - Sound Geometry Polygon List constructor failed\n");
        return false;
    }
    // This kind is the polygon shape that PolygonAdd checks, 0 for triangles and 1 for quads. It
    // is not the material kind that each polygon carries.
    l->kind = kind;
    lists_[index] = l;
    *outList = index + 1;
    return true;
}

bool sndGeometry::PolyListDestroy(int32_t list) {
    sndGeomPolyList* l = find(list, "PolyListDestroy");
    if (!l) return false;
    spatialGeomListRelease(l->list);
    delete l;
    lists_[list - 1] = nullptr;
    return true;
}

// A second call keeps the device list that is there. Until this has run, PolyListRespecify fails
// and PolyListRenderAll passes the list over.
bool sndGeometry::PolyListAddList(int32_t list) {
    sndGeomPolyList* l = find(list, "PolyListAddList");
    if (!l) return false;
    if (!l->list) l->list = spatialGeomListCreate(device_);
    if (!l->list) {
        _Error("Error - makeNewGeomList() failed\n");
        return false;
    }
    return true;
}

// Empties our copy only; the device list is not touched until PolyListRespecify records it again.
bool sndGeometry::PolyListClear(int32_t list) {
    sndGeomPolyList* l = find(list, "PolyListClear");
    if (!l) return false;
    l->polygons.clear();
    return true;
}

void sndGeometry::PolyListDestroyAll() {
    for (int i = 0; i < 8; ++i)
        if (lists_[i]) PolyListDestroy(i + 1);
}

// Records the whole list anew between begin and end. Polygons added, removed or cleared reach the
// device only through this call.
bool sndGeometry::PolyListRespecify(int32_t list) {
    sndGeomPolyList* l = list >= 1 && list <= 8 ? lists_[list - 1] : nullptr;
    if (!l || !l->list) {
        _Error("Error - No Sound Geometry Polygon List in sndGeometry::specifyGeomPolys()\n");
        return false;
    }
    spatialGeomListBegin(l->list);
    // No stored kind is -1, so the first polygon always binds its material. After that a bind
    // happens only on a change: kinds 1, 1, 3 bind twice.
    int32_t kind = -1;
    for (const sndGeomPolygon& p : l->polygons) {
        if (p.kind != kind) spatialGeomBindMaterial(device_, materials_[p.kind]);
        kind = p.kind;
        spatialGeomTag(device_, static_cast<uint32_t>(p.id));
        spatialGeomBegin(device_, p.count);
        for (int v = 0; v < p.count; ++v)
            spatialGeomVertex(device_, p.vertex[v][0] / SOUND_UNITS_PER_METRE,
                              p.vertex[v][1] / SOUND_UNITS_PER_METRE,
                              p.vertex[v][2] / SOUND_UNITS_PER_METRE);
        spatialGeomEnd(device_);
    }
    return spatialGeomListEnd(l->list);
}

bool sndGeometry::PolyListRenderAll() {
    for (sndGeomPolyList* l : lists_)
        if (l && l->list) spatialGeomListRender(l->list);
    return true;
}

bool sndGeometry::PolygonAdd(int32_t id, int32_t list, int32_t count, const FixVec* vertices,
                             int32_t kind) {
    sndGeomPolyList* l = find(list, "PolygonAdd");
    if (!l) return false;
    // A list holds polygons of its own kind only.
    if (!vertices || (l->kind == 1 && count != 4) || (l->kind == 0 && count != 3) || l->kind < 0 ||
        l->kind > 1) {
        _Error("Error sndGeomPolygon() constructor mem allocation failed.\n");
        return false;
    }
    sndGeomPolygon p{};
    p.id = id;
    // Keeps the index inside the five materials: 7 becomes 4 and -2 becomes 0.
    p.kind = std::clamp(kind, 0, 4);
    p.count = count;
    // Height is z here but the second coordinate on the device, and y turns into the negative
    // third: (10, 20, 5) is stored as (10, 5, -20). The units stay ours until PolyListRespecify
    // divides them.
    for (int v = 0; v < count; ++v) {
        p.vertex[v][0] = vertices[v].x;
        p.vertex[v][1] = vertices[v].z;
        p.vertex[v][2] = -static_cast<double>(vertices[v].y);
    }
    l->polygons.push_back(p);
    return true;
}

// Removes every polygon with this id, since PolygonAdd accepts repeated ids. Finding none still
// counts as success.
bool sndGeometry::PolygonRemove(int32_t id, int32_t list) {
    sndGeomPolyList* l = find(list, "PolygonRemove");
    if (!l) return false;
    auto& v = l->polygons;
    v.erase(
        std::remove_if(v.begin(), v.end(), [id](const sndGeomPolygon& p) { return p.id == id; }),
        v.end());
    return true;
}
