// Sprites: ".srb" files and the sprite primitive, drawn as a billboard upright with the
// world, one upright on the screen, or a streak between two points.
#include "world3d/world3d_local.h"

#include <math.h>
#include <string.h>

namespace {

constexpr uint32_t ID_SRB = VIFF_ID('S', 'R', 'B', ' ');
constexpr uint32_t ID_SRHD = VIFF_ID('S', 'R', 'H', 'D');
constexpr uint32_t ID_SRH2 = VIFF_ID('S', 'R', 'H', '2');
// Covers the low 30 bits of the size word; with all of them set the sprite takes the size in its
// file. The two bits above choose the mirroring.
constexpr uint32_t SIZE_OWN = 0x3FFFFFFF;

uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A float of the header truncated toward zero, within 32 bits.
int32_t truncFloat(uint32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof f);
    // Fails for a NaN, which gives 0. The bounds below are the largest float under 2147483648 and
    // its negative, as converting a float out of range is undefined.
    if (!(f == f)) return 0;
    if (f >= 2147483520.0f) return 0x7FFFFF80;
    if (f <= -2147483520.0f) return -0x7FFFFF80;
    return int32_t(f);
}

// a * b / c in 64 bits, c at least 1.
int32_t scaled(int64_t a, int64_t b, int64_t c) {
    return int32_t(a * b / (c ? c : 1));
}

struct Corner {
    int32_t x, y; // lateral and vertical offsets
    uint32_t u, v;
};

} // namespace

// Reads the outer chunk header, the SRHD header, an SRH2 chunk to be skipped if there is one, and
// then the image. The file position carries from step to step, so their order is fixed.
bool Srb::Load(Srb** out, file_tag* f) {
    *out = nullptr;
    Srb* s = new (std::nothrow) Srb{};
    if (!s) {
        DebugPrintf("operator new() failed in Srb::Load()\n");
        return false;
    }
    uint32_t id, word;
    int32_t size, extra;
    uint8_t h[24];
    bool ok = false;
    if (!viffReadChunkHeader(&id, &word, &size, f)) {
        DebugPrintf("viffReadChunkHeader() failed in Srb::Load()\n");
    } else if (id != ID_SRB) {
        DebugPrintf("Invalid SRB in Srb::Load()\n");
    } else if (!viffReadChunkHeader(&id, &word, &size, f)) {
        DebugPrintf("viffReadChunkHeader() failed in Srb::Load()\n");
    } else if (id != ID_SRHD || (size != 16 && size != 24)) {
        DebugPrintf("Invalid SRB Header in Srb::Load()\n");
    } else if (!libfileReadExact(f, h, uint32_t(size))) {
        DebugPrintf("libfileReadExact() failed in Srb::Load()\n");
    } else {
        const int32_t third = int32_t(get32(h + 8));
        // The third word tells the two header forms apart: integers stay below 2000, while a float
        // such as 1.0 has the bits 1065353216.
        const bool integers = third >= 0 && third < 2000;
        if (integers) {
            s->w = int32_t(get32(h)), s->h = int32_t(get32(h + 4));
            s->ax = third, s->ay = int32_t(get32(h + 12));
            if (size == 24) s->ex = int32_t(get32(h + 16)), s->ey = int32_t(get32(h + 20));
        } else if (size == 24) {
            // The float form has the extents before the anchor, the integer form the other way
            // round.
            s->w = truncFloat(get32(h)), s->h = truncFloat(get32(h + 4));
            s->ex = truncFloat(get32(h + 8)), s->ey = truncFloat(get32(h + 12));
            s->ax = truncFloat(get32(h + 16)), s->ay = truncFloat(get32(h + 20));
        }
        if (!integers && size != 24) {
            // The float form needs the extents.
            DebugPrintf("Invalid SRB Header in Srb::Load()\n");
        } else if (viffPeekChunkHeader(&id, &word, &extra, f) && id == ID_SRH2 &&
                   (!viffReadChunkHeader(&id, &word, &extra, f) ||
                    !libfileSeekFromCurrent(f, extra))) {
            DebugPrintf("viffReadChunkHeader() failed in Srb::Load()\n");
        } else if (!mipLoad(&s->image, f, false)) {
            DebugPrintf("mipLoad() failed in Srb::Load()\n");
        } else {
            // A 16-byte header takes the extents from the image.
            if (size == 16) {
                s->ex = mipWidth(s->image) - 1;
                s->ey = mipHeight(s->image) - 1;
            }
            ok = true;
        }
    }
    if (!ok) {
        delete s;
        return false;
    }
    // A one-pixel image or a zero extent in the header counts as one pixel wide.
    if (s->ex < 1) s->ex = 1;
    if (s->ey < 1) s->ey = 1;
    *out = s;
    return true;
}

void Srb::Free(Srb* s) {
    if (!s) return;
    if (s->image) mipUnload(s->image);
    delete s;
}

bool ObjPATCHMAP::Fixup(ObjFixup& f) {
    const char* name = nullptr;
    if (!f.Vertex(5, &anchor) || !f.Name(9, &name)) return false;
    sizeWord = f.U32(13);
    void* s = nullptr;
    if (!objReferenceName(&s, OBJREF_SPRITE, name, ".srb", 59, "ObjPATCHMAP::Fixup")) {
        DebugPrintf("ObjReference::Reference(%s) failed in ObjPATCHMAP::Fixup()\n", name);
        return false;
    }
    sprite = static_cast<Srb*>(s);
    return true;
}

void ObjPATCHMAP::Release() {
    if (sprite) ObjReference::Release(OBJREF_SPRITE, sprite);
    sprite = nullptr;
}

void ObjPATCHMAP::SetBaseColor(uint32_t colour) {
    if (!sprite) return;
    // Kept on the sprite and not on the primitive, so primitives pointing at the same sprite share
    // it. The next quad drawn with the sprite clears the mark, so the colour has to be set again
    // for each draw.
    sprite->baseColourSet = 1;
    sprite->baseColour = colour;
}

void ObjPATCHMAP::SetSecondPosition(int32_t x, int32_t y, int32_t z) {
    if (!sprite) return;
    sprite->second = SourceVertex{nullptr, x, y, z};
    sprite->secondSet = 1;
}

namespace {

void drawQuad(Clipper* k, Srb* s, ClipVertex* const* corners, uint32_t flags, uint32_t colour) {
    Mip* saved = mipGetCurrent();
    mipSetCurrent(s->image);
    k->DrawVertexPolygon(flags, 4, corners, colour);
    mipSetCurrent(saved);
    s->baseColourSet = 0;
}

// Draws the sprite as a flat quad at the anchor's depth. With upright set it stands upright on the
// screen; otherwise it is turned to follow the world's up direction and shortened as that tilts
// away.
void billboard(Clipper* k, ObjPATCHMAP* p, int32_t w, int32_t h, bool c, bool d, bool upright) {
    Srb* s = p->sprite;
    if (!mipWidth(s->image) || !mipHeight(s->image)) return;
    FixMat b;
    viewBaseMatrix(&b);
    int32_t wp = fixMul(w, b.m[4]);
    int32_t hp = fixMul(h, b.m[8]);
    BinaryAngle roll = 0;
    if (!upright) {
        const FixVec up{0, 0, 0x10000};
        FixVec u;
        viewRotate(&u, &up);
        // The root of this is the length of the up vector's screen part. In a level view it is
        // 0x10000 and the height stays; looking straight down it is 0 and the quad goes flat.
        const uint64_t sq = uint64_t(int64_t(u.y) * u.y + int64_t(u.z) * u.z);
        hp = int32_t((int64_t(hp) * fixSqrt64(uint32_t(sq), uint32_t(sq >> 32))) >> 16);
        if (u.z == 0)
            roll = u.y >= 0 ? 0xC0000000u : 0x40000000u;
        else
            roll = 0u - fixAtan2(u.z, u.y);
    }
    ClipVertex* anchor = nullptr;
    if (!k->PrepareVertex(&anchor, p->anchor, nullptr, nullptr)) return;
    // Lateral offsets grow to the left, and ax divides the width: with ax 16 and ex 64 a quarter
    // of it lies left of the anchor and three quarters right.
    const int32_t left = scaled(wp, s->ax, s->ex);
    const int32_t right = -scaled(wp, s->ex - s->ax, s->ex);
    const int32_t upE = scaled(hp, s->ay, s->ey);
    const int32_t down = -scaled(hp, s->ey - s->ay, s->ey);
    const Corner table[4] = {
        {left, upE, c ? 0xFF00u : 0xFFu, d ? 0xFF00u : 0xFFu},
        {right, upE, c ? 0xFFu : 0xFF00u, d ? 0xFF00u : 0xFFu},
        {right, down, c ? 0xFFu : 0xFF00u, d ? 0xFFu : 0xFF00u},
        {left, down, c ? 0xFF00u : 0xFFu, d ? 0xFFu : 0xFF00u},
    };
    const Fixed30 co = fixCos(roll), si = fixSin(roll);
    // Taken after PrepareVertex, so going back to it returns just the corners taken in this loop.
    const int32_t mark = g_poolTop;
    ClipVertex* corners[4];
    for (int i = 0; i < 4; ++i) {
        ClipVertex* v = poolTake();
        if (!v) {
            g_poolTop = mark;
            return;
        }
        const Corner& e = table[i];
        v->pv = anchor->pv;
        v->pv.u = Fixed16(e.u);
        v->pv.v = Fixed16(e.v);
        v->lateral = anchor->lateral + fixMul30(e.x, co) - fixMul30(e.y, si);
        v->vertical = anchor->vertical + fixMul30(e.x, si) + fixMul30(e.y, co);
        k->ProjectVertex(v);
        corners[i] = v;
    }
    drawQuad(k, s, corners, 4, 0);
    g_poolTop = mark;
}

FixVec eyeDirection(const ClipVertex& p, int32_t a2) {
    FixVec e{p.pv.z, p.lateral, p.vertical};
    const uint32_t len = fixVecLength(&e);
    if (!len) return FixVec{0x10000, 0, 0};
    // k is twice a2 over the distance. Above 1 the sideways parts are divided by its square, so
    // near the eye the direction bends to straight ahead: at a distance equal to a2, k is 2 and
    // they shrink to a quarter.
    const int32_t k = len > 0x7FFFFFFFu ? 0 : fixMulDiv(2 * a2, 0x10000, int32_t(len));
    if (k > 0x10000) {
        const Fixed16 kk = fixMul(k, k);
        if (kk) {
            e.y = fixMulDiv(e.y, 0x10000, kk);
            e.z = fixMulDiv(e.z, 0x10000, kk);
        }
    }
    return e;
}

FixVec normalised(const FixVec& v, const FixVec& fallback) {
    const uint32_t len = fixVecLength(&v);
    if (!len || len > 0x7FFFFFFFu) return fallback;
    return FixVec{fixMulDiv(v.x, 0x10000, int32_t(len)), fixMulDiv(v.y, 0x10000, int32_t(len)),
                  fixMulDiv(v.z, 0x10000, int32_t(len))};
}

void streak(Clipper* k, ObjPATCHMAP* p, int32_t a, bool c, bool d) {
    Srb* s = p->sprite;
    const int32_t iw = mipWidth(s->image), ih = mipHeight(s->image);
    if (!iw || !ih) return;
    FixMat b;
    viewBaseMatrix(&b);
    const int32_t ap = fixMul(a, b.m[8]);
    const int32_t mark = g_poolTop;
    ClipVertex* pv = nullptr;
    ClipVertex* qv = nullptr;
    if (!k->PrepareVertex(&pv, p->anchor, nullptr, nullptr)) return;
    // Both ends are worked on as copies, so that the changes below do not reach the prepared
    // vertices.
    ClipVertex P = *pv;
    if (!k->PrepareVertex(&qv, &s->second, nullptr, nullptr)) return;
    ClipVertex Q = *qv;
    s->second.cache = nullptr; // the second position is a one-frame request
    // With both ends at a depth below 1 nothing is drawn; with one, the loop below moves that end
    // up to depth 10 and the streak is kept.
    if (P.pv.z < 1 && Q.pv.z < 1) {
        g_poolTop = mark;
        return;
    }
    for (ClipVertex* v : {&P, &Q}) {
        if (v->pv.z < 10) v->pv.z = 10;
        v->lateral += scaled(ap, s->ax - iw / 2, s->ex);
        v->vertical += scaled(ap, s->ay - ih / 2, s->ey);
    }
    const FixVec D{Q.pv.z - P.pv.z, Q.lateral - P.lateral, Q.vertical - P.vertical};
    const FixVec ep = eyeDirection(P, ap), eq = eyeDirection(Q, ap);
    const FixVec sum{ep.x + eq.x, ep.y + eq.y, ep.z + eq.z};
    const FixVec M = normalised(sum, ep);
    FixVec I0;
    fixVecCross(&I0, &D, &M);
    const FixVec I = normalised(I0, FixVec{0, 0x10000, 0});
    FixVec J;
    fixVecCross(&J, &M, &I);
    // Half the size goes to each side of the line and as much beyond each end, so a streak of no
    // length is still a square.
    const int32_t r = ap >> 1;
    const FixVec rI{fixMul(r, I.x), fixMul(r, I.y), fixMul(r, I.z)};
    const FixVec rJ{fixMul(r, J.x), fixMul(r, J.y), fixMul(r, J.z)};
    struct Place {
        const ClipVertex* at;
        int si, sj;
        uint32_t u, v;
    } const places[4] = {
        {&P, -1, -1, c ? 0xFFu : 0xFF00u, d ? 0xFF00u : 0xFFu},
        {&P, 1, -1, c ? 0xFFu : 0xFF00u, d ? 0xFFu : 0xFF00u},
        {&Q, 1, 1, c ? 0xFF00u : 0xFFu, d ? 0xFFu : 0xFF00u},
        {&Q, -1, 1, c ? 0xFF00u : 0xFFu, d ? 0xFF00u : 0xFFu},
    };
    // With a base colour the flags are 5, the 4 for texture and the 1 for vertex colours as in
    // ObjPOLY::Draw; without acceleration the colour is ignored.
    const bool coloured = g_w3dAccelerated && s->baseColourSet;
    ClipVertex* corners[4];
    for (int i = 0; i < 4; ++i) {
        ClipVertex* v = poolTake();
        if (!v) {
            g_poolTop = mark;
            return;
        }
        const Place& e = places[i];
        v->pv = e.at->pv;
        v->pv.z = e.at->pv.z + e.si * rI.x + e.sj * rJ.x;
        v->lateral = e.at->lateral + e.si * rI.y + e.sj * rJ.y;
        v->vertical = e.at->vertical + e.si * rI.z + e.sj * rJ.z;
        v->pv.u = Fixed16(e.u);
        v->pv.v = Fixed16(e.v);
        if (coloured) v->pv.colour = s->baseColour;
        k->ProjectVertex(v);
        corners[i] = v;
    }
    drawQuad(k, s, corners, coloured ? 5 : 4, coloured ? s->baseColour : 0);
    g_poolTop = mark;
}

} // namespace

void ObjPATCHMAP::Draw(Clipper* k, int32_t mode) {
    if (mode != 0 || !sprite || !anchor) return;
    // The class comes from the materials around the sprite; 32 and above are drawn whatever the
    // mask holds.
    if (g_renderClass < 32 && !((renderFlags >> g_renderClass) & 1)) return;
    Srb* s = sprite;
    int32_t w = s->w, h = s->h;
    // A size in the record sets the height, and the width follows from the extents: a height of
    // 0x10000 with ex 64 and ey 32 gives a width of 0x20000.
    if ((sizeWord & SIZE_OWN) != SIZE_OWN) {
        h = int32_t(sizeWord & SIZE_OWN);
        w = scaled(h, s->ex, s->ey);
    }
    const bool c = !(sizeWord & 0x80000000u), d = !(sizeWord & 0x40000000u);
    if (s->secondSet) {
        // Cleared before drawing, so a second position counts for one draw and has to be set again
        // for the next.
        s->secondSet = 0;
        // The mode picks twice: with a second position it chooses the streak over the billboard
        // that follows the world, and without one the billboard upright on the screen over that
        // same one.
        if (s->mode)
            streak(k, this, h, c, d);
        else
            billboard(k, this, w, h, c, d, false);
    } else {
        billboard(k, this, w, h, c, d, s->mode != 0);
    }
}
