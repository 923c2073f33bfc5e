// What the replay camera files share: the camera scripts.
#ifndef WORLD3D_CAM_LOCAL_H
#define WORLD3D_CAM_LOCAL_H

#include "world3d/world3d_local.h"

#pragma pack(push, 1)
// One stretch of a script: a TV (6) or fixed (7) camera of the camera list and the track
// distances it covers (an end below the start crosses the line).
struct CamScriptElement {
    int32_t type;
    int32_t camera;
    int32_t start;
    int32_t end;
};
#pragma pack(pop)
static_assert(sizeof(CamScriptElement) == 16);

struct CamScripts {
    int32_t count = 0;
    uint32_t* counts = nullptr; // elements per script
    CamScriptElement* elements = nullptr;
    int32_t total = 0;
};
extern CamScripts g_camScripts;

int32_t camScriptCount(void);
// Script i's elements and their count; null for a script that is not there.
const CamScriptElement* camScriptElements(int32_t script, int32_t* count);
// The element of a script whose stretch holds the distance: the first, element 0 when none
// does, -1 for an empty or missing script.
int32_t camScriptFind(int32_t script, int32_t distance);
bool camOnStretch(int32_t distance, int32_t from, int32_t to);

#endif
