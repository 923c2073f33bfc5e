// Lines through the view volume, and flat screen polygons.
#include "world3d/clip_local.h"

using namespace clip;

// Draws a line between two source points by cutting it at the near plane and then at the four
// sides of the view, and fills small polygons whose points are already in screen coordinates. The
// polygon path does no clipping of its own and takes one colour for all its points from
// polyFillColour, so that must be set before the call.
uint32_t polyFillColour = 0;

void Clipper::DrawLine(SourceVertex* s0, SourceVertex* s1, uint32_t c) {
    if (viewSuspended() || g_poolTop + 8 > VERTEX_POOL_SIZE) return;
    ClipVertex* a = Prepare(s0, nullptr, nullptr, 0, 0, c);
    ClipVertex* b = a ? Prepare(s1, nullptr, nullptr, 0, 0, c) : nullptr;
    if (!b) return;
    // Taken after both ends are prepared, so the reset at the end drops only the cut points and
    // leaves the ends cached for their sources.
    const int32_t mark = g_poolTop;
    const bool ab = a->outcode & CLIP_BEHIND, bb = b->outcode & CLIP_BEHIND;
    if (ab && bb) return;
    if (ab) a = intersect(this, b, a, CLIP_BEHIND);
    if (bb) b = intersect(this, a, b, CLIP_BEHIND);
    // Each end in turn against the right, left, top and bottom planes.
    for (int end = 0; end < 2 && a && b; ++end) {
        ClipVertex*& p = end == 0 ? a : b;
        ClipVertex* other = end == 0 ? b : a;
        for (uint16_t plane : {CLIP_RIGHT, CLIP_LEFT, CLIP_TOP, CLIP_BOTTOM}) {
            if (!p || (p->outcode & other->outcode)) {
                p = nullptr;
                break;
            }
            if (p->outcode & plane) p = intersect(this, other, p, plane);
        }
        // An end still outside after its cuts means the line passes the screen by, for example
        // across a corner.
        if (p && p->outcode) p = nullptr;
    }
    if (a && b) aaLine(bitmap, c, a->pv.x, a->pv.y, b->pv.x, b->pv.y);
    g_poolTop = mark;
}

void polyFillDraw(const FillPolygon* polygon, Bitmap* bitmap) {
    if (!polygon || polygon->count >= 20 || polygon->count < 0) return;
    Bitmap* target = bitmap ? bitmap : screenGetBackBuffer();
    polyBegin(target, 0);
    polySetColor(polyFillColour);
    for (int32_t i = 0; i < polygon->count; ++i) {
        PolyVertex v{};
        v.x = polygon->points[i][0];
        v.y = polygon->points[i][1];
        v.colour = polyFillColour;
        polyVertex(&v);
    }
    polyEnd();
}
