// The flagman: "flagger.3do" of the track folder waves the flag of the flag code, in the
// colours of one of five colormaps that a material of this module switches.
#include "world3d/world3d_local.h"

#include "sim/data/data.h"

namespace {

// Recolours the flagman rather than changing his model. flaggerBegin loads the model, hangs its
// geometry below a material made here, fills one colormap per flag and publishes the material
// through g_flagHook. After that flaggerShowFlag just puts another colormap on the material.
// flaggerEnd undoes all of it, and both of these return at once while there is no material.
enum { NONE, GREEN, WHITE, BLACK, CHECKERED, KINDS };

const uint8_t kFlagColours[KINDS][5] = {
    {0, 110, 101, 104, 106}, {0, 176, 64, 156, 66}, {0, 188, 49, 50, 53},
    {0, 57, 59, 61, 155},    {0, 49, 53, 61, 155},
};
// Entries 5 to 15: the flagman himself, the same under every flag.
const uint8_t kBodyColours[11] = {141, 130, 189, 51, 54, 57, 99, 172, 174, 85, 87};

struct Flagman {
    Obj3d* model = nullptr;
    ObjMATERIAL* material = nullptr;
    Colormap* own = nullptr;
    Colormap* maps[KINDS] = {};
} s_flag;

void freeMaps() {
    for (Colormap*& c : s_flag.maps) {
        if (c) colormapFree(c);
        c = nullptr;
    }
}

} // namespace

bool flaggerBegin(void) {
    if (!trackChDir()) {
        _Error("can't get to track directory");
        return false;
    }
    // A second begin without an end first tears the old set down, or its model reference, material
    // and colormaps would be lost.
    if (s_flag.material) flaggerEnd();
    void* m = nullptr;
    if (!ObjReference::ReferenceByName(&m, OBJREF_MODEL, "flagger.3do", nullptr)) {
        _Error("can't load flagger.3do");
        return false;
    }
    s_flag.model = static_cast<Obj3d*>(m);
    ObjMATERIAL* mat = nullptr;
    if (!ObjMATERIAL::Create(&mat, 0, false, false, true)) {
        _Error("ObjMATERIAL::Create() failed in flaggerBegin()");
        ObjReference::Release(OBJREF_MODEL, s_flag.model);
        s_flag.model = nullptr;
        return false;
    }
    // If the model's root is itself a material, its child is taken, so the new material stands in
    // its place and its colormap decides the colours.
    ObjPrimitive* root = s_flag.model->Root();
    mat->child =
        root && root->Type() == OBJ_MATERIAL ? static_cast<ObjMATERIAL*>(root)->child : objNull();
    s_flag.material = mat;
    // Kept so that flaggerEnd can give the material its own colormap back.
    s_flag.own = mat->GetColormap();
    for (int k = 0; k < KINDS; ++k) {
        if (!colormapAlloc(&s_flag.maps[k])) {
            s_flag.maps[k] = nullptr;
            continue;
        }
        for (int i = 0; i < 5; ++i) colormapSetEntry(s_flag.maps[k], i, kFlagColours[k][i]);
    }
    for (int i = 5; i < 16; ++i)
        if (s_flag.maps[NONE]) colormapSetEntry(s_flag.maps[NONE], i, kBodyColours[i - 5]);
    for (int k = GREEN; k < KINDS; ++k)
        if (s_flag.maps[k] && s_flag.maps[NONE])
            for (int i = 5; i < 16; ++i)
                colormapSetEntry(s_flag.maps[k], i, colormapGetEntry(s_flag.maps[NONE], i));
    g_flagHook = FlagHook{mat, false, nullptr, nullptr};
    // Until the flag code says otherwise the flagman holds no flag.
    if (s_flag.maps[NONE]) mat->SetColormap(s_flag.maps[NONE]);
    return true;
}

// Codes 4 and 5 both show black; a code without a case, such as 2, shows no flag. If that colormap
// could not be allocated, the present colours stay.
void flaggerShowFlag(int32_t kind) {
    if (!s_flag.material) return;
    int k = NONE;
    switch (kind) {
    case 1: k = GREEN; break;
    case 3: k = WHITE; break;
    case 4:
    case 5: k = BLACK; break;
    case 6: k = CHECKERED; break;
    default: break;
    }
    if (s_flag.maps[k]) s_flag.material->SetColormap(s_flag.maps[k]);
}

void flaggerEnd(void) {
    if (!s_flag.material) return;
    // This comes before freeMaps, or the material would still point to a freed colormap.
    s_flag.material->SetColormap(s_flag.own);
    freeMaps();
    // Takes the material out of the tree it was inserted in, before it is freed below.
    if (g_flagHook.inserted && g_flagHook.under) g_flagHook.under->child = g_flagHook.oldChild;
    g_flagHook = FlagHook{};
    if (s_flag.model) ObjReference::Release(OBJREF_MODEL, s_flag.model);
    s_flag.model = nullptr;
    ObjMATERIAL::Free(s_flag.material);
    s_flag.material = nullptr;
    s_flag.own = nullptr;
}
