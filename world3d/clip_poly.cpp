// Polygon clipping against the view volume: each edge is walked from its previous to its
// next vertex across the planes it crosses, in the order met along it. Crossings of the
// top and bottom planes inside the horizontal range are emitted at once; crossings of a
// side plane wait in that side's slot until the polygon comes back through it, and the
// pair then emits its points or the screen corners between them. Edges through the near
// plane are cut at depth 0 and the cut points joined.
#include "world3d/world3d_local.h"

#include "world3d/clip_local.h"

Clipper* activeClipper = nullptr;

namespace {

constexpr uint16_t SIDES = CLIP_LEFT | CLIP_RIGHT;
constexpr uint16_t PLANES = CLIP_LEFT | CLIP_RIGHT | CLIP_TOP | CLIP_BOTTOM;

// Side-slot classification of a waiting point.
enum : uint8_t { SLOT_EXIT = 1, SLOT_ABOVE = 2, SLOT_BELOW = 4 };

inline void emit(const ClipVertex* v) {
    polyVertex(&v->pv);
}

} // namespace

namespace clip {

int64_t planeDistance(const ClipVertex* v, uint16_t plane) {
    const int64_t d = v->pv.z, x = v->lateral, y = v->vertical;
    switch (plane) {
    case CLIP_LEFT: return d - x;
    case CLIP_RIGHT: return x + d;
    case CLIP_TOP: return d - y;
    case CLIP_BOTTOM: return y + d;
    default: return d; // near
    }
}

bool insideOf(const ClipVertex* v, uint16_t plane) {
    const int64_t f = planeDistance(v, plane);
    return plane == CLIP_RIGHT || plane == CLIP_BOTTOM ? f > 0 : f >= 0;
}

uint32_t crossParameter(const ClipVertex* in, const ClipVertex* out, uint16_t plane) {
    const int64_t fa = planeDistance(in, plane), fb = planeDistance(out, plane);
    const int64_t span = fa - fb;
    if (span <= 0 || fa <= 0) return 0;
    const uint64_t t = (uint64_t(fa) << 30) / uint64_t(span);
    return uint32_t(t > (1u << 30) ? (1u << 30) : t);
}

namespace {

inline int32_t lerp(int32_t a, int32_t b, uint32_t t) {
    return int32_t(a + ((int64_t(t) * (int64_t(b) - a)) >> 30));
}

uint32_t lerpBytes(uint32_t a, uint32_t b, uint32_t t) {
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) {
        const int32_t ca = int32_t((a >> s) & 0xFF), cb = int32_t((b >> s) & 0xFF);
        out |= uint32_t(lerp(ca, cb, t) & 0xFF) << s;
    }
    return out;
}

} // namespace

ClipVertex* intersect(const Clipper* k, const ClipVertex* a, const ClipVertex* b, uint16_t plane) {
    ClipVertex* v = poolTake();
    if (!v) return nullptr;
    const uint32_t t = crossParameter(a, b, plane);
    v->pv.z = lerp(a->pv.z, b->pv.z, t);
    v->lateral = lerp(a->lateral, b->lateral, t);
    v->vertical = lerp(a->vertical, b->vertical, t);
    v->pv.u = a->pv.u == b->pv.u ? a->pv.u : lerp(a->pv.u, b->pv.u, t);
    v->pv.v = a->pv.v == b->pv.v ? a->pv.v : lerp(a->pv.v, b->pv.v, t);
    v->pv.colour =
        a->pv.colour == b->pv.colour ? a->pv.colour : lerpBytes(a->pv.colour, b->pv.colour, t);
    if (a->pv.colour2 == b->pv.colour2)
        v->pv.colour2 = a->pv.colour2;
    else
        v->pv.colour2 =
            uint32_t(lerp(int32_t(a->pv.colour2 >> 24), int32_t(b->pv.colour2 >> 24), t)) << 24;
    const Fixed16 d = v->pv.z;
    switch (plane) {
    case CLIP_LEFT: v->lateral = d; break;
    case CLIP_RIGHT: v->lateral = 1 - d; break;
    case CLIP_TOP: v->vertical = d; break;
    case CLIP_BOTTOM: v->vertical = 1 - d; break;
    default: v->pv.z = 0; break;
    }
    v->outcode = clipOutcode(v->pv.z, v->lateral, v->vertical);
    if (v->outcode == 0 && plane != CLIP_BEHIND) {
        // On the plane's edge of the screen exactly; the other coordinate by projection.
        v->pv.x = plane == CLIP_LEFT    ? 0
                  : plane == CLIP_RIGHT ? k->clipX
                                        : k->centreX - fixMulDiv(k->centreX, v->lateral, d);
        v->pv.y = plane == CLIP_TOP      ? 0
                  : plane == CLIP_BOTTOM ? k->clipY
                                         : k->centreY - fixMulDiv(k->centreY, v->vertical, d);
    }
    return v;
}

void snapCorner(const Clipper* k, ClipVertex* v, bool left, bool above) {
    const Fixed16 z = v->pv.z > 1 ? v->pv.z : 1;
    if (left && above) {
        v->pv.z = z, v->lateral = z, v->vertical = z;
    } else if (above) {
        v->pv.z = z + 1, v->lateral = -z, v->vertical = z + 1;
    } else if (left) {
        v->pv.z = z + 1, v->lateral = z + 1, v->vertical = -z;
    } else {
        v->pv.z = z + 1, v->lateral = -z, v->vertical = -z;
    }
    v->pv.x = left ? 0 : k->clipX;
    v->pv.y = above ? 0 : k->clipY;
    v->outcode = 0;
}

// The crossing of a plane between two points, from the end inside it.
ClipVertex* cross(const Clipper* k, const ClipVertex* a, const ClipVertex* b, uint16_t plane) {
    return insideOf(a, plane) ? intersect(k, a, b, plane) : intersect(k, b, a, plane);
}

} // namespace clip

using namespace clip;

void Clipper::Init(Clipper* clipper) {
    if (clipper) *clipper = Clipper{};
}

void Clipper::SetBitmap(Clipper* k, Bitmap* bitmap) {
    if (!k) return;
    k->bitmap = bitmap;
    k->width = bitmap ? bitmapWidth(bitmap) : 0;
    k->height = bitmap ? bitmapHeight(bitmap) : 0;
    k->clipX = k->width * 65536 - 1;
    k->clipY = k->height * 65536 - 1;
    k->centreX = (k->width - 1) * 65536 / 2;
    k->centreY = (k->height - 1) * 65536 / 2;
}

void Clipper::ProjectVertex(ClipVertex* v) {
    v->outcode = clipOutcode(v->pv.z, v->lateral, v->vertical);
    if (v->outcode) return;
    v->pv.x = centreX - fixMulDiv(centreX, v->lateral, v->pv.z);
    v->pv.y = centreY - fixMulDiv(centreY, v->vertical, v->pv.z);
}

namespace {

// A side point waits for its partner; the pair then emits what lies between them on that
// side of the screen.
void sidePoint(Clipper* k, ClipVertex* p, uint16_t side, bool exit, uint16_t vertical) {
    if (!p) return;
    const int s = side == CLIP_LEFT ? 0 : 1;
    ClipVertex*& slot = s == 0 ? k->pendingLeft : k->pendingRight;
    const uint8_t info = uint8_t((exit ? SLOT_EXIT : 0) | (vertical & CLIP_TOP ? SLOT_ABOVE : 0) |
                                 (vertical & CLIP_BOTTOM ? SLOT_BELOW : 0));
    // A side point that must lie inside vertically but tests outside moves to a corner.
    if (!(info & (SLOT_ABOVE | SLOT_BELOW)) && p->outcode)
        snapCorner(k, p, s == 0, p->vertical > 0);
    if (!slot) {
        slot = p;
        k->pendingInfo[s] = info;
        return;
    }
    ClipVertex* x = slot; // the exit comes first
    uint8_t xi = k->pendingInfo[s];
    ClipVertex* n = p;
    uint8_t ni = info;
    slot = nullptr;
    if (!(xi & SLOT_EXIT)) {
        std::swap(x, n);
        std::swap(xi, ni);
    }
    const int index = (xi & SLOT_ABOVE ? 1 : 0) | (ni & SLOT_ABOVE ? 2 : 0) |
                      (xi & SLOT_BELOW ? 4 : 0) | (ni & SLOT_BELOW ? 8 : 0);
    auto corner = [&](bool above) {
        ClipVertex* c = cross(k, x, n, above ? CLIP_TOP : CLIP_BOTTOM);
        if (!c) return;
        snapCorner(k, c, s == 0, above);
        emit(c);
    };
    switch (index) {
    case 0: emit(x), emit(n); break;
    case 1: corner(true), emit(n); break;
    case 2: emit(x), corner(true); break;
    case 4: corner(false), emit(n); break;
    case 6: corner(false), corner(true); break;
    case 8: emit(x), corner(false); break;
    case 9: corner(true), corner(false); break;
    default: break; // the side segment lies wholly above or below
    }
}

struct Crossing {
    uint32_t along; // parameter from the previous vertex, Fixed30
    uint16_t plane;
    bool entry; // into the plane's inside
};

// Crossings met at one point (within rounding, as where the side planes meet the near
// plane) are taken entry first: the edge is inside between them.
bool before(const Crossing& a, const Crossing& b) {
    constexpr uint32_t TIE = 4;
    const uint32_t gap = a.along > b.along ? a.along - b.along : b.along - a.along;
    if (gap <= TIE && a.entry != b.entry) return a.entry;
    return a.along < b.along;
}

} // namespace

// One edge between two points in front of the eye.
void Clipper::ClipEdge(ClipVertex* a, ClipVertex* b) {
    const uint16_t ca = a->outcode & PLANES, cb = b->outcode & PLANES;
    const uint16_t diff = ca ^ cb;
    if (!diff) {
        if (!cb) emit(b);
        return;
    }
    if (ca & cb & SIDES) return; // beyond the same side plane all along
    Crossing list[4];
    int n = 0;
    for (uint16_t plane : {CLIP_LEFT, CLIP_RIGHT, CLIP_TOP, CLIP_BOTTOM}) {
        if (!(diff & plane)) continue;
        const bool aInside = !(ca & plane);
        const uint32_t t = aInside ? crossParameter(a, b, plane) : crossParameter(b, a, plane);
        list[n++] = Crossing{aInside ? t : (1u << 30) - t, plane, !aInside};
    }
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && before(list[j], list[j - 1]); --j) std::swap(list[j], list[j - 1]);
    uint16_t state = ca;
    for (int i = 0; i < n; ++i) {
        const uint16_t plane = list[i].plane;
        state ^= plane;
        if (plane == CLIP_TOP || plane == CLIP_BOTTOM) {
            if (state & SIDES) continue; // outside the horizontal range there
            ClipVertex* p = cross(this, a, b, plane);
            if (!p) continue;
            if (p->outcode) snapCorner(this, p, p->lateral > 0, p->vertical > 0);
            emit(p);
        } else {
            sidePoint(this, cross(this, a, b, plane), plane, (state & plane) != 0,
                      state & (CLIP_TOP | CLIP_BOTTOM));
        }
    }
    if (!cb) emit(b);
}

// One edge of the polygon, with the near plane.
void Clipper::DispatchEdge(ClipVertex* a, ClipVertex* b) {
    const bool ab = a->outcode & CLIP_BEHIND, bb = b->outcode & CLIP_BEHIND;
    if (!ab && !bb) {
        ClipEdge(a, b);
    } else if (!ab) {
        ClipVertex* c = intersect(this, a, b, CLIP_BEHIND);
        if (!c) return;
        ClipEdge(a, c);
        if (pendingNear) ClipEdge(c, pendingNear);
        pendingNear = c;
    } else if (!bb) {
        ClipVertex* c = intersect(this, b, a, CLIP_BEHIND);
        if (!c) return;
        if (pendingNear) ClipEdge(pendingNear, c);
        ClipEdge(c, b);
        pendingNear = c;
    }
}

void Clipper::ClipPrepared(uint32_t flags, int32_t count, ClipVertex* const* v, uint32_t flat) {
    polyBegin(bitmap, flags);
    if (flags & 1) {
        perVertexColour = 1;
    } else {
        perVertexColour = 0;
        colour = flat;
        polySetColor(flat);
    }
    pendingNear = pendingLeft = pendingRight = nullptr;
    uint16_t all = 0xFFFF, any = 0;
    for (int32_t i = 0; i < count; ++i) {
        all &= v[i]->outcode;
        any |= v[i]->outcode;
    }
    if (count > 0 && !all) {
        if (!any) {
            // Wholly inside: each edge emits its next vertex, the closing edge the first.
            for (int32_t i = 1; i < count; ++i) emit(v[i]);
            emit(v[0]);
        } else {
            for (int32_t i = 1; i < count; ++i) DispatchEdge(v[i - 1], v[i]);
            DispatchEdge(v[count - 1], v[0]);
        }
    }
    polyEnd();
}

namespace {

// Room for the vertices and every point clipping can make for them.
bool poolHasRoom(int32_t count) {
    return count >= 0 && int64_t(g_poolTop) + 7 * int64_t(count) + 8 <= VERTEX_POOL_SIZE;
}

} // namespace

bool Clipper::PrepareVertex(ClipVertex** out, SourceVertex* s, const uint32_t* texel,
                            SourceNormal* normal) {
    const int32_t lw = texel ? mipLogWidth(mipGetCurrent()) : 0;
    const int32_t lh = texel ? mipLogHeight(mipGetCurrent()) : 0;
    *out = Prepare(s, texel, normal, lw, lh, colour);
    return *out != nullptr;
}

ClipVertex* Clipper::Prepare(SourceVertex* s, const uint32_t* texel, SourceNormal* normal,
                             int32_t logW, int32_t logH, uint32_t c) {
    ClipVertex* v = vertexTransform(s);
    if (!v) return nullptr;
    if (!v->outcode) {
        v->pv.x = centreX - fixMulDiv(centreX, v->lateral, v->pv.z);
        v->pv.y = centreY - fixMulDiv(centreY, v->vertical, v->pv.z);
    }
    if (texel) {
        v->pv.u = Fixed16((*texel & 0xFFFF) << (16 - logW));
        v->pv.v = Fixed16((*texel >> 16) << (16 - logH));
    } else {
        v->pv.u = v->pv.v = 0;
    }
    v->pv.colour2 = normal ? vertexHighlight(normal) : 0;
    v->pv.colour = c;
    return v;
}

void Clipper::DrawPolygon(uint32_t flags, int32_t count, SourceVertex* const* vertices,
                          const uint32_t* texels, const uint32_t* colours,
                          SourceNormal* const* normals, uint32_t flat) {
    if (viewSuspended() || count <= 0 || !poolHasRoom(count)) return;
    enum { MAX_VERTICES = 64 };
    ClipVertex* prepared[MAX_VERTICES];
    if (count > MAX_VERTICES) count = MAX_VERTICES;
    int32_t lw = 0, lh = 0;
    if (flags & 4) {
        Mip* m = mipGetCurrent();
        lw = mipLogWidth(m);
        lh = mipLogHeight(m);
    }
    const bool withTexels = (flags & 4) && texels;
    const bool withColours = (flags & 1) && colours;
    const bool withNormals = (flags & 2) && normals;
    for (int32_t i = 0; i < count; ++i) {
        prepared[i] =
            Prepare(vertices[i], withTexels ? &texels[i] : nullptr,
                    withNormals ? normals[i] : nullptr, lw, lh, withColours ? colours[i] : flat);
        if (!prepared[i]) return;
    }
    const int32_t mark = g_poolTop;
    ClipPrepared(flags, count, prepared, flat);
    // Points made by clipping are this polygon's alone.
    g_poolTop = mark;
}

void Clipper::DrawVertexPolygon(uint32_t flags, int32_t count, ClipVertex* const* vertices,
                                uint32_t flat) {
    if (viewSuspended() || count <= 0 || !poolHasRoom(count)) return;
    const int32_t mark = g_poolTop;
    ClipPrepared(flags, count, vertices, flat);
    g_poolTop = mark;
}
