// A track's scenery for the 3D world: the clouds, the sky and the horizon, and the track model
// whose data the track drawing walks. The race's track load asks for them at its own steps
// and takes back what it had on a failed load.
#include "world3d/world3d.h"

#include "platform/vexcore/vexcore.h"

namespace {

struct Scenery {
    void* clouds[3];
    void* sky;
    void* horizon;
    void* model;
};
Scenery s_scenery{};

bool reference(void** out, int32_t type, const char* file, const char* key) {
    *out = nullptr;
    return key ? ObjReference::Reference(out, type, file, key, nullptr)
               : ObjReference::ReferenceByName(out, type, file, nullptr);
}

} // namespace

bool trackSceneryBackdrop(bool cloudy) {
    if (cloudy) {
        if (!reference(&s_scenery.clouds[0], OBJREF_MIP, "cldindex.mip", "skyindex.mip"))
            _Error("Couldn't load cldindex.mip\n");
        if (!reference(&s_scenery.clouds[1], OBJREF_MIP, "cld03.mip", "page03.mip"))
            _Error("Couldn't load cld03.mip\n");
        reference(&s_scenery.clouds[2], OBJREF_MIP, "cld03b.mip", "page03b.mip");
    }
    if (!reference(&s_scenery.sky, OBJREF_MODEL, "sky.3do", nullptr)) {
        _Error("Unable to load sky.3do\n");
        return false;
    }
    if (!reference(&s_scenery.horizon, OBJREF_MODEL, "horiz.3do", nullptr)) {
        _Error("Unable to load horiz.3do\n");
        return false;
    }
    return true;
}

bool trackSceneryModel(const char* file) {
    if (!reference(&s_scenery.model, OBJREF_MODEL, file, nullptr)) {
        _Error("can't load track 3do file\n");
        return false;
    }
    // The track data is the model's root, or the first item of a root group.
    ObjPrimitive* root = static_cast<Obj3d*>(s_scenery.model)->Root();
    if (root && root->Type() == OBJ_GROUP) root = ObjGROUP::Item(root, 0);
    trackSetRoot(root);
    return true;
}

void trackSceneryRelease(void) {
    // The pit-box references stand in the model's pieces: out before it goes back to the cache.
    pitRefsDetachAll();
    if (s_scenery.model) trackSetRoot(nullptr);
    if (s_scenery.model) ObjReference::Release(OBJREF_MODEL, s_scenery.model);
    if (s_scenery.horizon) ObjReference::Release(OBJREF_MODEL, s_scenery.horizon);
    if (s_scenery.sky) ObjReference::Release(OBJREF_MODEL, s_scenery.sky);
    for (void*& c : s_scenery.clouds) {
        if (c) ObjReference::Release(OBJREF_MIP, c);
        c = nullptr;
    }
    s_scenery.model = s_scenery.horizon = s_scenery.sky = nullptr;
}

Obj3d* trackSkyModel(void) {
    return static_cast<Obj3d*>(s_scenery.sky);
}

Obj3d* trackHorizonModel(void) {
    return static_cast<Obj3d*>(s_scenery.horizon);
}
