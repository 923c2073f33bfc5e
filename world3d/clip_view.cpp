// The view stack, the pool of transformed vertices and the lit highlights.
#include "world3d/world3d_local.h"

#include <string.h>

// Keeps a stack of view transforms in frames from a fixed free list, along with the vertices and
// highlights computed under them. viewInit builds that list and empties the pool, so it must run
// before the first push. A push combines its rotation and translation with the current view,
// stores the result in a frame and loads it into g_view, which later pushes and the highlight code
// read. vertexTransform links a pooled point to its source for reuse. A pop cuts the pool back to
// its level at the push, forgets stored highlights and reloads the frame below.
ViewState g_view;
ClipVertex g_vertexPool[VERTEX_POOL_SIZE];
int32_t g_poolTop = 0;
bool g_w3dAccelerated = false;

namespace {

ViewFrame s_frames[VIEW_FRAME_COUNT];
ViewFrame* s_free = nullptr;
SourceVertex s_dummySource;
SourceNormal* s_lit[LIT_NORMAL_MAX];
int32_t s_litCount = 0;

struct StaticStart {
    StaticStart() {
        for (ViewFrame& f : s_frames) fixMatIdentity(&f.matrix);
        fixMatIdentity(&g_view.rot);
    }
} s_staticStart;

// Copies the frame into g_view, so later changes to g_view do not reach the frame. Null gives the
// identity view with its vectors zeroed.
void loadCurrent(ViewFrame* f) {
    g_view.frame = f;
    if (!f) {
        fixMatIdentity(&g_view.rot);
        g_view.trans = g_view.eye = g_view.eyeDir = g_view.light = FixVec{0, 0, 0};
        return;
    }
    g_view.rot = f->matrix;
    g_view.trans = f->vectors[0];
    g_view.eye = f->vectors[1];
    g_view.eyeDir = f->vectors[2];
    g_view.light = FixVec{f->words[0], f->words[1], f->words[2]};
}

// The frame's own copy of what a push computed.
void storeFrame(ViewFrame* f, const FixMat& rot, const FixVec& trans, const FixVec& eye,
                const FixVec& eyeDir, const FixVec& light) {
    f->matrix = rot;
    f->vectors[0] = trans;
    f->vectors[1] = eye;
    f->vectors[2] = eyeDir;
    f->words[0] = light.x;
    f->words[1] = light.y;
    f->words[2] = light.z;
}

ViewFrame* takeFrame() {
    ViewFrame* f = s_free;
    if (!f) return nullptr;
    s_free = f->next;
    f->next = nullptr;
    // Entries taken from here on belong to this frame; viewPopMatrix cuts the pool back to this
    // mark.
    f->poolMark = g_poolTop;
    return f;
}

// v scaled to unit length; zero when its length is 0.
FixVec unit(const FixVec& v) {
    const uint32_t len = fixVecLength(&v);
    // A length above the signed range would turn negative in the cast, so it gives zero as well.
    if (!len || len > 0x7FFFFFFFu) return FixVec{0, 0, 0};
    return FixVec{fixDiv(v.x, Fixed16(len)), fixDiv(v.y, Fixed16(len)), fixDiv(v.z, Fixed16(len))};
}

} // namespace

void viewInit(void) {
    s_free = nullptr;
    // Linked from the last frame backwards, so s_frames[0] is the first one handed out.
    for (int i = VIEW_FRAME_COUNT - 1; i >= 0; --i) {
        s_frames[i].next = s_free;
        s_free = &s_frames[i];
    }
    g_poolTop = 0;
    s_litCount = 0;
    g_view.refused = 0;
    g_view.base = nullptr;
    loadCurrent(nullptr);
    g_w3dAccelerated = g_rasterProcs.screenIsAccelerated && screenIsAccelerated();
    g_view.highlights = g_w3dAccelerated;
}

bool viewHighlightsOn(void) {
    return g_view.highlights;
}

bool viewAlloc(ViewFrame** out) {
    if (!out) return false;
    *out = takeFrame();
    return *out != nullptr;
}

void viewFree(ViewFrame* frame) {
    if (!frame) return;
    frame->next = s_free;
    s_free = frame;
}

void viewSetCurrent(ViewFrame* frame) {
    loadCurrent(frame);
    // The bottom of the chain becomes the base, which viewPopMatrix refuses to remove.
    ViewFrame* b = frame;
    while (b && b->next) b = b->next;
    g_view.base = b;
}

ViewFrame* viewCurrent(void) {
    return g_view.frame;
}

// Places the eye at a position with a rotation. The transposed rotation undoes the eye's own turn,
// and the translation is the negated position taken through that and the current view.
void viewPushMatrix(int32_t x, int32_t y, int32_t z, BinaryAngle a1, BinaryAngle a2,
                    BinaryAngle a3) {
    // Once a push is refused, those nested in it are refused too, even if a frame has come free,
    // so that each pop can be matched by counting alone.
    ViewFrame* f = g_view.refused ? nullptr : takeFrame();
    if (!f) {
        ++g_view.refused;
        return;
    }
    FixMat m, r;
    fixMatRotation(&m, a1, a2, a3);
    fixMatTranspose(&r, &m);
    const FixVec p{x, y, z};
    const FixVec negP{-x, -y, -z};
    FixVec rp, qrp;
    fixMatMulVec(&rp, &r, &negP);
    fixMatMulVec(&qrp, &g_view.rot, &rp);
    const FixVec trans{qrp.x + g_view.trans.x, qrp.y + g_view.trans.y, qrp.z + g_view.trans.z};
    FixVec eyeDir{0, 0, 0}, light{0, 0, 0};
    if (g_view.highlights) {
        eyeDir = unit(p);
        light = g_view.light;
    }
    FixMat rot;
    fixMatMul(&rot, &g_view.rot, &r);
    storeFrame(f, rot, trans, p, eyeDir, light);
    f->next = g_view.frame;
    loadCurrent(f);
}

bool viewPushObject(int32_t x, int32_t y, int32_t z, BinaryAngle a1, BinaryAngle a2, BinaryAngle a3,
                    Fixed16 scale) {
    ViewFrame* f = g_view.refused ? nullptr : takeFrame();
    if (!f) {
        ++g_view.refused;
        return false;
    }
    FixMat r;
    fixMatRotation(&r, a1, a2, a3);
    if (scale != 0x10000)
        for (Fixed16& e : r.m) e = fixMul(e, scale);
    // The eye is carried into the object's own axes by the transposed matrix, so tests against the
    // object's planes need no transform of the planes.
    const FixVec offset{g_view.eye.x - x, g_view.eye.y - y, g_view.eye.z - z};
    FixVec eye;
    fixMatTMulVec(&eye, &offset, &r);
    const FixVec p{x, y, z};
    FixVec qp;
    fixMatMulVec(&qp, &g_view.rot, &p);
    const FixVec trans{qp.x + g_view.trans.x, qp.y + g_view.trans.y, qp.z + g_view.trans.z};
    FixVec eyeDir{0, 0, 0}, light{0, 0, 0};
    if (g_view.highlights) {
        eyeDir = unit(eye);
        // The light is turned into the object's axes as well, because normals are used there
        // untransformed.
        fixMatTMulVec(&light, &g_view.light, &r);
    }
    FixMat rot;
    fixMatMul(&rot, &g_view.rot, &r);
    storeFrame(f, rot, trans, eye, eyeDir, light);
    f->next = g_view.frame;
    loadCurrent(f);
    return true;
}

void viewPopMatrix(void) {
    // Refused pushes are the innermost ones, so their pops are used up before a real frame is
    // removed.
    if (g_view.refused) {
        --g_view.refused;
        return;
    }
    ViewFrame* f = g_view.frame;
    if (!f || f == g_view.base) return;
    const int32_t mark = f->poolMark < 0 ? 0 : f->poolMark;
    for (int32_t i = g_poolTop - 1; i >= mark; --i) {
        SourceVertex* s = g_vertexPool[i].source;
        // The link is cleared only if it still names this entry, since the source may have been
        // given a newer one.
        if (s && s->cache == &g_vertexPool[i]) s->cache = nullptr;
    }
    if (mark < g_poolTop) g_poolTop = mark;
    // Highlights depend on the eye direction and light of the view being left, so they must be
    // computed again.
    for (int32_t i = 0; i < s_litCount; ++i) s_lit[i]->highlight = 0;
    s_litCount = 0;
    // Read before viewFree, which reuses the next field for the free list.
    ViewFrame* below = f->next;
    viewFree(f);
    loadCurrent(below);
}

void viewBaseMatrix(FixMat* out) {
    if (g_view.base)
        *out = g_view.base->matrix;
    else
        fixMatIdentity(out);
}

bool viewEyeFrontOfPlane(Fixed16 nx, Fixed16 ny, Fixed16 nz, int64_t d) {
    // The products are summed in 64 bits to keep their full range. An eye exactly on the plane
    // counts as in front.
    const int64_t s =
        int64_t(nx) * g_view.eye.x + int64_t(ny) * g_view.eye.y + int64_t(nz) * g_view.eye.z + d;
    return s >= 0;
}

void viewRotate(FixVec* out, const FixVec* v) {
    fixMatMulVec(out, &g_view.rot, v);
}

const FixVec* viewEyePosition(void) {
    return &g_view.eye;
}

int32_t vertexPoolTop(void) {
    return g_poolTop;
}

void vertexPoolSetTop(int32_t top) {
    if (top < 0) top = 0;
    if (top > VERTEX_POOL_SIZE) top = VERTEX_POOL_SIZE;
    g_poolTop = top;
}

ClipVertex* poolTake(void) {
    if (g_poolTop >= VERTEX_POOL_SIZE) return nullptr;
    ClipVertex* v = &g_vertexPool[g_poolTop++];
    // Points made by clipping have no source of their own. The dummy gives viewPopMatrix something
    // harmless to compare, and stops an old cache link to this slot from matching.
    v->source = &s_dummySource;
    return v;
}

ClipVertex* vertexTransform(SourceVertex* s) {
    ClipVertex* c = s->cache;
    // A link is trusted only while it still points at this source's live entry.
    if (c && c != reinterpret_cast<ClipVertex*>(intptr_t(-1)) && c >= g_vertexPool &&
        c < g_vertexPool + g_poolTop && c->source == s)
        return c;
    if (g_poolTop >= VERTEX_POOL_SIZE) return nullptr;
    c = &g_vertexPool[g_poolTop++];
    c->source = s;
    s->cache = c;
    Fixed16 d, x, y;
    viewTransformPoint(s, &d, &x, &y);
    c->pv.z = d;
    c->lateral = x;
    c->vertical = y;
    c->outcode = clipOutcode(d, x, y);
    return c;
}

uint32_t vertexHighlight(SourceNormal* n) {
    if (!g_view.highlights) return 0;
    // Zero means not yet computed and -1 means computed but dark. A real highlight has its low 24
    // bits clear, so it cannot be mistaken for -1.
    if (n->highlight) return n->highlight == -1 ? 0 : uint32_t(n->highlight);
    const FixVec N{n->nx, n->ny, n->nz};
    const FixVec& E = g_view.eyeDir;
    const Fixed16 en = fixVecDot(&E, &N);
    // Mirrors the eye direction about the normal; the highlight grows as the mirrored direction
    // turns against the light.
    const FixVec r{E.x - 2 * fixMul(en, N.x), E.y - 2 * fixMul(en, N.y), E.z - 2 * fixMul(en, N.z)};
    const Fixed16 h = -fixVecDot(&g_view.light, &r);
    uint32_t word = 0;
    if (h >= 1) {
        Fixed16 p = h;
        // Fifteen multiplications give the 16th power, which narrows the highlight. With h at
        // 0x10000 the result is 160; at 0x8000 the power is 1, q comes to 0 and is raised to 1.
        for (int i = 0; i < 15; ++i) p = fixMul(p, h);
        const int32_t q = int32_t((int64_t(p) * 160) >> 16);
        word = uint32_t(q > 160 ? 160 : (q < 1 ? 1 : q)) << 24;
    }
    // Highlights of normals seen again in this frame are read back; a full list keeps
    // computing them instead.
    if (s_litCount < LIT_NORMAL_MAX) {
        s_lit[s_litCount++] = n;
        n->highlight = word ? int32_t(word) : -1;
    }
    return word;
}
