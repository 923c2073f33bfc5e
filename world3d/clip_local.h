// The clipper's plane arithmetic, shared by the polygon and line clipping.
#ifndef WORLD3D_CLIP_LOCAL_H
#define WORLD3D_CLIP_LOCAL_H

#include "world3d/world3d_local.h"

namespace clip {

// The signed distance of a point from a plane (an outcode bit, CLIP_BEHIND the near
// plane), positive inside.
int64_t planeDistance(const ClipVertex* v, uint16_t plane);
bool insideOf(const ClipVertex* v, uint16_t plane);
// The Fixed30 parameter of the crossing from the end inside the plane towards the other.
uint32_t crossParameter(const ClipVertex* in, const ClipVertex* out, uint16_t plane);
// A new point where the segment from a (inside) towards b crosses the plane, set on it
// exactly and projected when it is on the screen (the near point never); null when the
// pool is full.
ClipVertex* intersect(const Clipper* k, const ClipVertex* a, const ClipVertex* b, uint16_t plane);
// The same from whichever end is inside.
ClipVertex* cross(const Clipper* k, const ClipVertex* a, const ClipVertex* b, uint16_t plane);
// Moves a point onto a corner of the screen.
void snapCorner(const Clipper* k, ClipVertex* v, bool left, bool above);

} // namespace clip

#endif
