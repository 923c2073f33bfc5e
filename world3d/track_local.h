// The track model's layout as the track drawing reads it.
#ifndef WORLD3D_TRACK_LOCAL_H
#define WORLD3D_TRACK_LOCAL_H

#include "world3d/world3d_local.h"

namespace trk {

// The checked layout of the current track model: a list whose child 0 is the index and
// whose children 1..N are the sections, each a list of at least 8 children (4 sub-section
// pieces, 2 side pieces, the far piece and the sub-section starts).
struct Layout {
    bool valid = false;
    int32_t count = 0;              // N
    const int32_t* index = nullptr; // first section to try per 2^18 units of distance
    int32_t indexCount = 0;
    ObjLIST* const* sections = nullptr; // the root's children from 1
};

// The layout of the track root now, checked again when the root or the track changed;
// "Invalid TrackData\n" is logged once when it does not hold.
const Layout& layout(void);

inline ObjLIST* section(const Layout& t, int32_t i) {
    i %= t.count;
    if (i < 0) i += t.count;
    return static_cast<ObjLIST*>(t.sections[i]);
}

// Child k of a section (the null primitive when absent).
inline ObjPrimitive* piece(ObjLIST* s, int32_t k) {
    return s->children[k];
}

inline bool present(ObjPrimitive* p) {
    return p && p->Type() != OBJ_NULL;
}

// The start distance of sub-section k of a section.
inline int32_t subStart(ObjLIST* s, int32_t k) {
    return static_cast<ObjDATA*>(s->children[7])->values[k];
}

int32_t wrapDistance(int32_t d);

} // namespace trk

#endif
