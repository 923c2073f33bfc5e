// The spatial device's geometry: materials and polygon lists. The lists are kept as they are
// specified and counted when rendered; no reflections or occlusion are computed from them.
#include "platform/audio/audio_local.h"

#include <algorithm>
#include <new>

using namespace audio;

// Keeps materials and polygon lists for a device and checks the order in which they are specified.
// A list is opened with spatialGeomListBegin, filled by polygons that each run through
// spatialGeomBegin, spatialGeomVertex and spatialGeomEnd, then closed with spatialGeomListEnd. The
// device holds the state in between: the list being built, the current tag and material, and the
// vertices so far. Materials and lists belong to the device and remove themselves from it on
// release.
SpatialMaterial* spatialMaterialCreate(SpatialDevice* d, double reflectance, double reflectanceHigh,
                                       double transmittance, double transmittanceHigh) {
    if (!d) return nullptr;
    Guard g(mutex());
    auto* m = new (std::nothrow) SpatialMaterial;
    if (!m) return nullptr;
    m->id = nextObjectId();
    m->device = d;
    m->value[0] = reflectance;
    m->value[1] = reflectanceHigh;
    m->value[2] = transmittance;
    m->value[3] = transmittanceHigh;
    d->materials.push_back(m);
    // The record has room for three values, so transmittanceHigh is stored but not logged.
    record("spatialMaterialCreate", m->id, reflectance, reflectanceHigh, transmittance);
    return m;
}

void spatialMaterialRelease(SpatialMaterial* m) {
    if (!m) return;
    Guard g(mutex());
    record("spatialMaterialRelease", m->id);
    auto& v = m->device->materials;
    v.erase(std::remove(v.begin(), v.end(), m), v.end());
    // Unbinding keeps spatialGeomEnd from reading a deleted material. Finished polygons hold the
    // material's id, not a pointer, so they are unaffected.
    if (m->device->material == m) m->device->material = nullptr;
    delete m;
}

bool spatialSetMaxReflectionDelay(SpatialDevice* d, double seconds) {
    if (!d || seconds < 0) return false;
    Guard g(mutex());
    record("spatialSetMaxReflectionDelay", d->id, seconds);
    return true;
}

bool spatialGeometryEnable(SpatialDevice* d, bool on) {
    if (!d) return false;
    Guard g(mutex());
    record("spatialGeometryEnable", d->id, on);
    d->geometryOn = on;
    return true;
}

bool spatialGeometryIsOn(SpatialDevice* d) {
    Guard g(mutex());
    return d && d->geometryOn;
}

SpatialGeomList* spatialGeomListCreate(SpatialDevice* d) {
    if (!d) return nullptr;
    Guard g(mutex());
    auto* l = new (std::nothrow) SpatialGeomList;
    if (!l) return nullptr;
    l->id = nextObjectId();
    l->device = d;
    d->lists.push_back(l);
    record("spatialGeomListCreate", l->id);
    return l;
}

void spatialGeomListRelease(SpatialGeomList* l) {
    if (!l) return;
    Guard g(mutex());
    record("spatialGeomListRelease", l->id);
    auto& v = l->device->lists;
    v.erase(std::remove(v.begin(), v.end(), l), v.end());
    // Releasing the list under construction also frees the device to begin another.
    if (l->device->building == l) l->device->building = nullptr;
    delete l;
}

bool spatialGeomListBegin(SpatialGeomList* l) {
    if (!l) return false;
    Guard g(mutex());
    record("spatialGeomListBegin", l->id);
    // One list at a time per device; beginning again, even on the same list, is refused before its
    // polygons are cleared.
    if (l->device->building) return false;
    l->polygons.clear();
    l->open = true;
    l->device->building = l;
    // Drops any polygon left unfinished, since a nonzero count means one is open.
    l->device->vertexCount = 0;
    return true;
}

bool spatialGeomListEnd(SpatialGeomList* l) {
    if (!l) return false;
    Guard g(mutex());
    record("spatialGeomListEnd", l->id, static_cast<double>(l->polygons.size()));
    if (l->device->building != l) return false;
    l->open = false;
    l->device->building = nullptr;
    return true;
}

bool spatialGeomListRender(SpatialGeomList* l) {
    if (!l) return false;
    Guard g(mutex());
    record("spatialGeomListRender", l->id, static_cast<double>(l->polygons.size()));
    // Rendering only reports whether the list has been closed.
    return !l->open;
}

int spatialGeomListPolygonCount(const SpatialGeomList* l) {
    Guard g(mutex());
    return l ? static_cast<int>(l->polygons.size()) : 0;
}

bool spatialGeomBindMaterial(SpatialDevice* d, SpatialMaterial* m) {
    if (!d || !m) return false;
    Guard g(mutex());
    record("spatialGeomBindMaterial", d->id, m->id);
    d->material = m;
    return true;
}

bool spatialGeomTag(SpatialDevice* d, uint32_t tag) {
    if (!d) return false;
    Guard g(mutex());
    record("spatialGeomTag", d->id, tag);
    // Tag and material stay in force for every later polygon until replaced, across lists as well.
    d->tag = tag;
    return true;
}

bool spatialGeomBegin(SpatialDevice* d, int vertexCount) {
    if (!d) return false;
    Guard g(mutex());
    record("spatialGeomBegin", d->id, vertexCount);
    // Needs an open list and no open polygon, and takes only triangles and quads.
    if (!d->building || d->vertexCount != 0 || (vertexCount != 3 && vertexCount != 4)) return false;
    d->vertexCount = vertexCount;
    d->vertices.clear();
    return true;
}

bool spatialGeomVertex(SpatialDevice* d, double x, double y, double z) {
    if (!d) return false;
    Guard g(mutex());
    record("spatialGeomVertex", d->id, x, y, z);
    // Each vertex adds three numbers, so a quad is full at 12 and a fifth vertex is refused.
    if (d->vertexCount == 0 || static_cast<int>(d->vertices.size()) >= 3 * d->vertexCount)
        return false;
    d->vertices.insert(d->vertices.end(), {x, y, z});
    return true;
}

bool spatialGeomEnd(SpatialDevice* d) {
    if (!d) return false;
    Guard g(mutex());
    record("spatialGeomEnd", d->id);
    bool complete = d->building && d->vertexCount != 0 &&
                    static_cast<int>(d->vertices.size()) == 3 * d->vertexCount;
    // Ids start at 1, so a material id of 0 marks a polygon made with none bound.
    if (complete)
        d->building->polygons.push_back(
            SpatialGeomPolygon{d->tag, d->material ? d->material->id : 0, d->vertices});
    // Reset whether or not it was complete, so a short polygon is dropped and the next one can
    // begin.
    d->vertexCount = 0;
    d->vertices.clear();
    return complete;
}
