// Track section drawing: the pieces chosen from the camera's track position, direction and
// draw-ahead level, queued farthest first ahead and behind, and drawn in runs of pieces
// that face the eye alike, role by role through each piece's two-plane rig.
#include "world3d/track_local.h"

#include "core/core_math.h"
#include "core/core_options.h"
#include "sim/data/data.h"

#include <algorithm>

using namespace trk;

namespace {

// The pool bounds both queues together. At level 6 the replay draw queues at most 17 full sections
// of 4 pieces, 18 side sections of 2 and 26 far ones of 1: 68 + 36 + 26 = 130 pieces.
constexpr int32_t POOL = 200;
constexpr int32_t MARKS = 256;
constexpr int32_t SHARED = 10;

// The low three bits select a row of the order table in drawRun. The two middle bits are left to
// drawMiddles, which reads them piece by piece.
enum : uint32_t {
    FACE_P = 1,
    FACE_Q = 2,
    FACE_OWN = 4,
    FACE_MIDDLE_FRONT = 8,
    FACE_MIDDLE_BSPA = 16,
};

// One queued piece with its rig already taken apart, so that drawing a role is only a pointer
// lookup. key is the wrapped section index times 16 plus a mask of the sub-sections the piece
// covers. The pointers lead into the track model.
struct Piece {
    int32_t key;
    int32_t direction;
    uint32_t facing;
    ObjPrimitive* qFace;
    ObjPrimitive* s1;
    ObjPrimitive* s0;
    ObjPrimitive* pFace;
    ObjPrimitive* r1;
    ObjPrimitive* r0;
    ObjPrimitive* middle;
    ObjLIST* list;
};

// State of one draw call. ahead and behind point into pool, so entries must stay where they are
// until drawQueued has finished. marked and shared remember which model primitives carry temporary
// flag bits.
struct Frame {
    Piece pool[POOL];
    int32_t used = 0;
    Piece* ahead[POOL];
    int32_t aheadCount = 0;
    Piece* behind[POOL];
    int32_t behindCount = 0;
    ObjPrimitive* marked[MARKS];
    int32_t markedCount = 0;
    ObjPrimitive* shared[SHARED];
    int32_t sharedCount = 0;
    ObjPrimitive* lastS1 = nullptr;
    ObjPrimitive* lastR1 = nullptr;
    Clipper* k = nullptr;
} s_f;

// Reach in sections for each draw-ahead level. In every column far >= side >= full must hold,
// because the queueing loops count down from one to the next.
const uint8_t kAlongFar[7] = {6, 8, 11, 14, 18, 23, 30};
const uint8_t kAlongSide[7] = {4, 5, 7, 9, 11, 14, 17};
const uint8_t kAlongFull[7] = {2, 3, 4, 5, 6, 7, 8};
const uint8_t kSideFar[7] = {5, 7, 9, 11, 13, 15, 17};
const uint8_t kSideSide[7] = {3, 4, 5, 6, 7, 9, 11};
const uint8_t kSideFull[7] = {2, 3, 3, 4, 4, 5, 6};
// Replay profiles: the full sections from -fullBack to fullAhead of the viewed point, side
// pieces out to -sideBack and sideAhead.
const int8_t kReplayFull[7][2] = {{2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 7}, {7, 7}, {8, 8}};
const int8_t kReplaySide[7][2] = {{4, 4}, {5, 5}, {7, 7}, {9, 9}, {11, 12}, {14, 14}, {17, 17}};

// Clamped because the result indexes the seven-entry tables directly.
int32_t level() {
    const int32_t l = g_gameOptions.drawAhead;
    return l < 0 ? 0 : (l > 6 ? 6 : l);
}

bool detailAt(int item, int value) {
    return (g_gameOptions.detail[item] & 7) == value;
}

// queue reads both types through ObjBSPF, so the fields it uses must mean the same in either.
bool isRig(ObjPrimitive* p) {
    return p && (p->Type() == OBJ_BSPF || p->Type() == OBJ_BSPA);
}

// Answers null for a missing list or an index past its end, so a rig may leave out roles.
ObjPrimitive* listItem(ObjPrimitive* p, int32_t i) {
    if (!p || p->Type() != OBJ_LIST) return nullptr;
    ObjLIST* l = static_cast<ObjLIST*>(p);
    return i < l->count ? l->children[i] : nullptr;
}

// Queues a piece of section i: child k with its key bits and direction.
void queue(const Layout& t, int32_t i, int32_t k, int32_t bits, int32_t direction) {
    // i may lie outside 0..count-1, since callers simply add offsets to the camera's section.
    ObjLIST* s = section(t, i);
    ObjPrimitive* p = piece(s, k);
    if (!p || p->Type() != OBJ_FACE) return;
    ObjFACE* face = static_cast<ObjFACE*>(p);
    // Tested before a pool entry is taken: a piece that does not fit is dropped and the counts
    // stay as they were.
    if (face->face->Type() != OBJ_LIST || s_f.used >= POOL) return;
    Piece& q = s_f.pool[s_f.used++];
    // Entries are reused from call to call, and the facing bits below are ORed in, so the old
    // contents have to go first.
    q = Piece{};
    q.list = static_cast<ObjLIST*>(face->face);
    const int32_t n = t.count;
    // The double modulo makes negative indices wrap: with 100 sections, i = -2 becomes 98, and
    // bits 12 give the key 98 * 16 + 12 = 1580.
    q.key = (((i % n) + n) % n) * 16 + bits;
    q.direction = direction;
    if (face->EyeInFront()) q.facing |= FACE_OWN;
    // Child 0 of the list is the rig: plane P with the r roles behind it and plane Q in front of
    // it; Q has the s roles in front and the middle behind.
    ObjPrimitive* rig = q.list->count > 0 ? q.list->children[0] : nullptr;
    if (isRig(rig)) {
        ObjBSPF* P = static_cast<ObjBSPF*>(rig);
        if (P->EyeInFront()) q.facing |= FACE_P;
        q.pFace = P->face;
        q.r0 = listItem(P->backTree, 0);
        q.r1 = listItem(P->backTree, 1);
        if (isRig(P->frontTree)) {
            ObjBSPF* Q = static_cast<ObjBSPF*>(P->frontTree);
            if (Q->EyeInFront()) q.facing |= FACE_Q;
            q.qFace = Q->face;
            q.s0 = listItem(Q->frontTree, 0);
            q.s1 = listItem(Q->frontTree, 1);
            q.middle = Q->backTree;
            if (q.middle->Type() == OBJ_BSPA) {
                q.facing |= FACE_MIDDLE_BSPA;
                if (static_cast<ObjBSPA*>(q.middle)->EyeInFront()) q.facing |= FACE_MIDDLE_FRONT;
            }
        }
    }
    (direction >= 0 ? s_f.ahead[s_f.aheadCount++] : s_f.behind[s_f.behindCount++]) = &q;
}

void queueAhead(const Layout& t, int32_t i, int32_t k, int32_t bits) {
    queue(t, i, k, bits, 1);
}

void queueBehind(const Layout& t, int32_t i, int32_t k, int32_t bits) {
    queue(t, i, k, bits, -1);
}

// Leaves the flag bits on the model alone; drawQueued clears those. Forgetting lastS1 and lastR1
// lets the first scenery list draw again even if it was the last one of the previous call.
void reset() {
    s_f.used = s_f.aheadCount = s_f.behindCount = 0;
    s_f.markedCount = s_f.sharedCount = 0;
    s_f.lastS1 = s_f.lastR1 = nullptr;
}

// ---- drawing the roles ----

void drawWhole(ObjPrimitive* p) {
    if (present(p)) p->Draw(s_f.k, 0);
}

// Draws a primitive once per frame.
void drawOnce(ObjPrimitive* p) {
    // Bit 1 on the primitive itself means already drawn. With the mark table full the primitive is
    // left out, since a flag that is not recorded would never be cleared.
    if (!present(p) || (p->flags & 1)) return;
    if (s_f.markedCount >= MARKS) return;
    p->flags |= 1;
    s_f.marked[s_f.markedCount++] = p;
    p->Draw(s_f.k, 0);
}

// Only a list in first place is entered; every other child is drawn as one unit, at most once per
// frame.
void drawScenery(ObjPrimitive* list) {
    if (!present(list)) return;
    if (list->Type() != OBJ_LIST) {
        drawOnce(list);
        return;
    }
    ObjLIST* l = static_cast<ObjLIST*>(list);
    for (int32_t i = 0; i < l->count; ++i) {
        ObjPrimitive* c = l->children[i];
        if (i == 0 && c->Type() == OBJ_LIST)
            drawScenery(c);
        else
            drawOnce(c);
    }
}

// Neighbouring pieces can point to the same scenery list. Remembering the last one avoids walking
// it again for each of them, and S1 and R1 keep separate memories because their roles alternate.
void drawSceneryRole(ObjPrimitive* list, ObjPrimitive** last) {
    if (!present(list) || list == *last) return;
    *last = list;
    drawScenery(list);
}

// These layers are held back from the first pass of drawSurfaces and drawn in its second.
bool isClass29(ObjPrimitive* p) {
    return p->Type() == OBJ_MATERIAL && (static_cast<ObjMATERIAL*>(p)->materialFlags & 4) &&
           static_cast<ObjMATERIAL*>(p)->renderClass == 29;
}

// The first surface layer of a piece's list.
int32_t firstLayer(ObjLIST* l) {
    // Needs at least two children. Child 1 is passed over when it is a list, which drawMiddles
    // handles, or when bit 1 says it was drawn already.
    ObjPrimitive* c1 = l->children[1];
    return c1->Type() == OBJ_LIST || (c1->flags & 1) ? 2 : 1;
}

// Works in two passes over the whole run, so that the skid marks of every piece are down before
// any class 29 layer covers them.
void drawSurfaces(Piece* const* run, int32_t n) {
    const bool accel = g_w3dAccelerated;
    const bool skids = detailAt(8, 1);
    bool aa = false;
    // Edge antialiasing is off for the first pass only; the caller's setting is saved here and put
    // back before the second.
    if (accel) {
        aa = getFxAAEnabled();
        setFxAAEnabled(false);
    }
    for (int32_t i = 0; i < n; ++i) {
        ObjLIST* l = run[i]->list;
        if (l->count < 2) continue;
        for (int32_t c = firstLayer(l); c < l->count; ++c) {
            ObjPrimitive* layer = l->children[c];
            // List layers depend on the same detail setting as the skid marks. The accelerated
            // path filters them by colour.
            if (layer->Type() == OBJ_LIST) {
                if (!skids) continue;
                if (accel)
                    trackSectionDrawFiltered(layer);
                else
                    drawWhole(layer);
            } else if (!isClass29(layer)) {
                // Child 1 may belong to several pieces, so it goes through the once-per-frame
                // mark; the later layers are drawn for each piece.
                if (c == 1)
                    drawOnce(layer);
                else
                    drawWhole(layer);
            }
        }
        if (accel && skids) {
            // The key unpacks into a section and its sub-sections: 604 is section 37 with bits 12,
            // which draws sub-sections 150 and 151.
            const int32_t key = run[i]->key;
            const int32_t n4 = trackSectionCount();
            const int32_t sec = n4 ? (key >> 4) % n4 : 0;
            for (int32_t b = 0; b < 4; ++b)
                if (key & (1 << b)) skidmarksDrawSubSection(4 * sec + b, run[i]->direction);
        }
    }
    if (accel) setFxAAEnabled(aa);
    for (int32_t i = 0; i < n; ++i) {
        ObjLIST* l = run[i]->list;
        // firstLayer is asked again here: a child 1 drawn in the first pass is now flagged and
        // skipped, while a class 29 child 1 not yet drawn still counts.
        if (accel && skids && l->count >= 2)
            for (int32_t c = firstLayer(l); c < l->count; ++c)
                if (isClass29(l->children[c])) drawWhole(l->children[c]);
        if (l->count >= 2) {
            ObjPrimitive* shared = l->children[1];
            // Bit 2 means collected, so a list used by many pieces enters the table once. It is
            // drawn at the next middle step, which may belong to a later run.
            if (shared->Type() == OBJ_LIST && !(shared->flags & 2) && s_f.sharedCount < SHARED) {
                shared->flags |= 2;
                s_f.shared[s_f.sharedCount++] = shared;
            }
        }
    }
}

// Goes from far to near in three passes, each over the whole run: the trees on the far side of
// each middle plane, the faces in those planes, then the near trees. With the eye in front of the
// plane, the back tree is the far one.
void drawMiddles(Piece* const* run, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const Piece& p = *run[i];
        if (!(p.facing & FACE_MIDDLE_BSPA)) continue;
        ObjBSPA* m = static_cast<ObjBSPA*>(p.middle);
        drawWhole(p.facing & FACE_MIDDLE_FRONT ? m->backTree : m->frontTree);
    }
    for (int32_t i = 0; i < n; ++i)
        if (run[i]->facing & FACE_MIDDLE_BSPA)
            drawWhole(static_cast<ObjBSPA*>(run[i]->middle)->face);
    for (int32_t i = 0; i < n; ++i) {
        const Piece& p = *run[i];
        if (p.facing & FACE_MIDDLE_BSPA) {
            ObjBSPA* m = static_cast<ObjBSPA*>(p.middle);
            drawWhole(p.facing & FACE_MIDDLE_FRONT ? m->frontTree : m->backTree);
        } else {
            // A middle without a plane of its own has no far part, so it is drawn whole in the
            // last pass.
            drawWhole(p.middle);
        }
    }
    // This detail setting leaves out the shared lists only; the middles themselves are already
    // drawn.
    if (detailAt(2, 2)) return;
    for (int32_t i = 0; i < s_f.sharedCount; ++i) {
        ObjPrimitive* s = s_f.shared[i];
        // The table is kept until the end of the frame, so later runs meet the same lists again
        // and must pass over those drawn.
        if (s->flags & 1) continue;
        s->flags |= 1;
        s->Draw(s_f.k, 0);
    }
}

enum Role { S0, S1, R0, R1, SURFACE, QFACE, PFACE, MIDDLE };

// One role is drawn for all pieces of the run before the next role begins. Surfaces and middles
// need several passes of their own and so take the whole run.
void drawRole(Role role, Piece* const* run, int32_t n) {
    switch (role) {
    case SURFACE: drawSurfaces(run, n); return;
    case MIDDLE: drawMiddles(run, n); return;
    default: break;
    }
    for (int32_t i = 0; i < n; ++i) {
        const Piece& p = *run[i];
        switch (role) {
        case S0: drawWhole(p.s0); break;
        case S1: drawSceneryRole(p.s1, &s_f.lastS1); break;
        case R0: drawWhole(p.r0); break;
        case R1: drawSceneryRole(p.r1, &s_f.lastR1); break;
        case QFACE: drawWhole(p.qFace); break;
        case PFACE: drawWhole(p.pFace); break;
        default: break;
        }
    }
}

// Picks a back-to-front order for the run. In row 3 the eye is in front of both planes: the R
// roles, behind P, come first and the S roles, in front of Q, last. In row 0 it is behind both and
// the two swap ends.
void drawRun(Piece* const* run, int32_t n, uint32_t facing) {
    static const Role orders[8][8] = {
        {S0, S1, SURFACE, QFACE, MIDDLE, PFACE, R0, R1}, // 0
        {S0, S1, R0, R1, SURFACE, QFACE, PFACE, MIDDLE}, // 1
        {SURFACE, MIDDLE, QFACE, PFACE, S0, S1, R0, R1}, // 2
        {R0, R1, SURFACE, PFACE, MIDDLE, QFACE, S0, S1}, // 3
        {S0, S1, SURFACE, QFACE, MIDDLE, PFACE, R0, R1}, // 4
        {S0, S1, R0, R1, SURFACE, QFACE, PFACE, MIDDLE}, // 5
        {SURFACE, QFACE, PFACE, S0, S1, R0, R1, MIDDLE}, // 6: no middle step
        {R0, R1, SURFACE, PFACE, MIDDLE, QFACE, S0, S1}, // 7
    };
    // The row number is P + 2 * Q + 4 * own face; the middle bits are dropped because they do not
    // change the order of roles.
    const uint32_t bits = facing & 7;
    const int32_t steps = bits == 6 ? 7 : 8;
    for (int32_t s = 0; s < steps; ++s) drawRole(orders[bits][s], run, n);
}

// Not symmetrical. A run of facing 19 (P, Q and a BSPA middle) accepts a piece of facing 3, but a
// run of facing 3 does not accept 19. The first piece of a run therefore decides what may join.
bool compatible(uint32_t run, uint32_t piece) {
    return run == piece ||
           ((run & FACE_MIDDLE_BSPA) && !(piece & FACE_MIDDLE_BSPA) && (run & 7) == (piece & 7));
}

// The end of the run that starts at first.
int32_t runEnd(Piece* const* list, int32_t count, int32_t first) {
    // Each candidate is compared with the first piece and not with its neighbour, as drawRun is
    // given the first piece's facing.
    int32_t e = first + 1;
    while (e < count && compatible(list[first]->facing, list[e]->facing)) ++e;
    return e;
}

// Draws every run of a list but its last; answers where the last run starts.
int32_t drawAllButLast(Piece* const* list, int32_t count) {
    // The last run is held back because it lies nearest the camera, where drawQueued may join it
    // with the other list's. An empty list answers its count, 0, so nothing is left over.
    int32_t first = 0;
    while (first < count) {
        const int32_t e = runEnd(list, count, first);
        if (e >= count) return first;
        drawRun(list + first, e - first, list[first]->facing);
        first = e;
    }
    return count;
}

// Far runs of both lists go first, then the two nearest runs, joined when the ahead run accepts
// the behind one. Joined, their roles interleave, so no piece near the camera is finished before
// its neighbour is begun.
void drawQueued() {
    const int32_t a = drawAllButLast(s_f.ahead, s_f.aheadCount);
    const int32_t b = drawAllButLast(s_f.behind, s_f.behindCount);
    const int32_t na = s_f.aheadCount - a, nb = s_f.behindCount - b;
    if (na > 0 && nb > 0 && compatible(s_f.ahead[a]->facing, s_f.behind[b]->facing)) {
        Piece* both[POOL];
        int32_t n = 0;
        for (int32_t i = 0; i < na; ++i) both[n++] = s_f.ahead[a + i];
        for (int32_t i = 0; i < nb; ++i) both[n++] = s_f.behind[b + i];
        drawRun(both, n, s_f.ahead[a]->facing);
    } else {
        if (na > 0) drawRun(s_f.ahead + a, na, s_f.ahead[a]->facing);
        if (nb > 0) drawRun(s_f.behind + b, nb, s_f.behind[b]->facing);
    }
    // The bits sit on the model's primitives and outlast the call. Left set, they would keep those
    // primitives from being drawn in the next frame.
    for (int32_t i = 0; i < s_f.markedCount; ++i) s_f.marked[i]->flags &= ~3u;
    for (int32_t i = 0; i < s_f.sharedCount; ++i) s_f.shared[i]->flags &= ~3u;
    s_f.markedCount = s_f.sharedCount = 0;
}

// Pieces ahead of the camera up to the counts, farthest first.
void queueAheadOf(const Layout& t, int32_t e, int32_t far, int32_t side, int32_t full) {
    // Three rings: piece 6 for a whole section, 5 and 4 for its later and earlier half, 3 to 0 for
    // single sub-sections. With counts 6, 4 and 2 the sections +6 and +5 take one piece, +4 and +3
    // two, +2 and +1 four. Piece 6 has no bits, so it gets no skid marks.
    for (int32_t i = far; i > side; --i) queueAhead(t, e + i, 6, 0);
    for (int32_t i = side; i > full; --i) {
        queueAhead(t, e + i, 5, 12);
        queueAhead(t, e + i, 4, 3);
    }
    for (int32_t i = full; i > 0; --i) {
        queueAhead(t, e + i, 3, 8);
        queueAhead(t, e + i, 2, 4);
        queueAhead(t, e + i, 1, 2);
        queueAhead(t, e + i, 0, 1);
    }
}

// The same rings, but the order inside a section is reversed: looking back, its start is the
// farthest part.
void queueBehindOf(const Layout& t, int32_t e, int32_t far, int32_t side, int32_t full) {
    for (int32_t i = far; i > side; --i) queueBehind(t, e - i, 6, 0);
    for (int32_t i = side; i > full; --i) {
        queueBehind(t, e - i, 4, 3);
        queueBehind(t, e - i, 5, 12);
    }
    for (int32_t i = full; i > 0; --i) {
        queueBehind(t, e - i, 0, 1);
        queueBehind(t, e - i, 1, 2);
        queueBehind(t, e - i, 2, 4);
        queueBehind(t, e - i, 3, 8);
    }
}

// Queue membership was settled when the piece was queued; after that the direction is only handed
// to the skid marks, so 0 affects nothing else.
void markLastBehind() {
    if (s_f.behindCount) s_f.behind[s_f.behindCount - 1]->direction = 0;
}

// Resets even when it then refuses to draw, so no piece pointers of an earlier call stay queued.
bool begin(const Layout& t) {
    reset();
    s_f.k = activeClipper;
    return t.valid && s_f.k;
}

} // namespace

// Chooses by the size of the heading: up to an eighth of the 32-bit range only sections ahead are
// queued, from three eighths only those behind, and between them both, with shorter reaches. The
// camera's own section is queued last, piece by piece.
void trackDrawSections(int32_t, int32_t, int32_t, int32_t d, BinaryAngle heading) {
    const Layout& t = layout();
    if (!begin(t)) return;
    d = wrapDistance(d);
    // G limits the reach ahead and N - G the reach behind, so both together never exceed one lap:
    // 20 sections give 12 and 8.
    const int32_t N = t.count, G = (N + 5) / 2, lv = level();
    const int32_t e = trackSectionIndex(d);
    ObjLIST* cam = section(t, e);
    const int32_t h = int32_t(heading);
    // Negated in 64 bits because the lowest int32_t has no positive counterpart; it becomes
    // 0x80000000 and falls in the looking-back case.
    const uint32_t H = h < 0 ? uint32_t(-int64_t(h)) : uint32_t(h);
    auto starts = [&](int32_t k) { return subStart(cam, k); };
    if (H <= 0x1FFFFFFFu) {
        queueAheadOf(t, e, std::min<int32_t>(kAlongFar[lv], G),
                     std::min<int32_t>(kAlongSide[lv], G), std::min<int32_t>(kAlongFull[lv], G));
        // A sub-section is left out once the next one has started before d. With starts 1000, 2000
        // and 3000 for pieces 1 to 3 and d = 1500, pieces 3, 2 and 1 are queued and piece 0 is
        // not.
        if (present(piece(cam, 3))) {
            queueAhead(t, e, 3, 8);
            if (d <= starts(3)) queueAhead(t, e, 2, 4);
            if (d <= starts(2)) queueAhead(t, e, 1, 2);
            if (d <= starts(1)) queueAhead(t, e, 0, 1);
        } else if (present(piece(cam, 1))) {
            // Without piece 3, piece 1 stands for the rest of the section and carries the bits of
            // all three later sub-sections.
            queueAhead(t, e, 1, 2 | 4 | 8);
            if (d <= starts(1)) queueAhead(t, e, 0, 1);
        } else {
            queueAhead(t, e, 0, 1 | 2 | 4 | 8);
        }
    } else if (H >= 0x60000000u) {
        const int32_t B = N - G;
        queueBehindOf(t, e, std::min<int32_t>(kAlongFar[lv], B),
                      std::min<int32_t>(kAlongSide[lv], B), std::min<int32_t>(kAlongFull[lv], B));
        // Piece 0 needs no test, since it starts the section; the others join only once d has
        // reached their start.
        queueBehind(t, e, 0, 1);
        for (int32_t k = 1; k <= 3; ++k)
            if (present(piece(cam, k)) && starts(k) <= d) queueBehind(t, e, k, 1 << k);
    } else {
        const int32_t B = N - G;
        queueAheadOf(t, e, std::min<int32_t>(kSideFar[lv], G), std::min<int32_t>(kSideSide[lv], G),
                     std::min<int32_t>(kSideFull[lv], G));
        queueBehindOf(t, e, std::min<int32_t>(kSideFar[lv], B), std::min<int32_t>(kSideSide[lv], B),
                      std::min<int32_t>(kSideFull[lv], B));
        // The camera's section is split at d: with starts 1000, 2000 and 3000 and d = 1500, pieces
        // 3 and 2 go ahead, 0 and 1 behind. The last one behind is then the piece d lies in, which
        // markLastBehind relies on.
        for (int32_t k = 3; k >= 1; --k)
            if (present(piece(cam, k)) && starts(k) > d) queueAhead(t, e, k, 1 << k);
        queueBehind(t, e, 0, 1);
        for (int32_t k = 1; k <= 3; ++k)
            if (present(piece(cam, k)) && starts(k) <= d) queueBehind(t, e, k, 1 << k);
        markLastBehind();
    }
    drawQueued();
}

namespace {

enum Profile { FULL, SIDE, FAR };

// t is the signed offset from the viewed section. FULL is tested first because its range lies
// inside the SIDE range: at level 4, -6 to 7 is FULL and -7 is SIDE.
Profile profileAt(int32_t lv, int32_t t) {
    if (t >= -kReplayFull[lv][0] && t <= kReplayFull[lv][1]) return FULL;
    if (t >= -kReplaySide[lv][0] && t <= kReplaySide[lv][1]) return SIDE;
    return FAR;
}

// Both directions queue the same pieces, but in opposite order, so that the end farther from the
// camera always comes first.
void queueProfile(const Layout& t, int32_t i, Profile p, bool ahead) {
    if (ahead) {
        if (p == FULL)
            for (int32_t k = 3; k >= 0; --k) queueAhead(t, i, k, 1 << k);
        else if (p == SIDE)
            queueAhead(t, i, 5, 12), queueAhead(t, i, 4, 3);
        else
            queueAhead(t, i, 6, 0);
    } else {
        if (p == FULL)
            for (int32_t k = 0; k <= 3; ++k) queueBehind(t, i, k, 1 << k);
        else if (p == SIDE)
            queueBehind(t, i, 4, 3), queueBehind(t, i, 5, 12);
        else
            queueBehind(t, i, 6, 0);
    }
}

} // namespace

// Detail is centred on the section of b, while a splits the range into ahead and behind. Two loops
// run inward from the ends of the range and meet at one section, which neither of them queues.
void trackDrawSectionsReplay(int32_t, int32_t, int32_t, int32_t a, int32_t b) {
    const Layout& t = layout();
    if (!begin(t)) return;
    a = wrapDistance(a);
    b = wrapDistance(b);
    const int32_t N = t.count, G = (N + 5) / 2, lv = level();
    const int32_t L = kAlongFar[lv];
    const int32_t A = std::min(L, G), B = std::min(L, N - G);
    const int32_t v = trackSectionIndex(b), c = trackSectionIndex(a);
    // Compared by first child because i can run past either end of the track: with 100 sections, i
    // = -2 is section 98 and would never equal a c of 98.
    ObjPrimitive* camFirst = section(t, c)->children[0];
    auto isCamera = [&](int32_t i) { return section(t, i)->children[0] == camFirst; };
    int32_t stop;
    if (trackDeltaSigned(a, b) < 0) {
        // If the camera's section is not met, the loop stops at the far end of the range; the
        // second loop then has nothing to do and that end section is queued below.
        int32_t i = v - B;
        for (; i < v + A && !isCamera(i); ++i) queueProfile(t, i, profileAt(lv, i - v), false);
        stop = i;
        for (int32_t j = v + A; j > stop; --j) queueProfile(t, j, profileAt(lv, j - v), true);
    } else {
        int32_t i = v + A;
        for (; i > v - B && !isCamera(i); --i) queueProfile(t, i, profileAt(lv, i - v), true);
        stop = i;
        for (int32_t j = v - B; j < stop; ++j) queueProfile(t, j, profileAt(lv, j - v), false);
    }
    // The meeting section is split at a in as many parts as its profile has: four, two or one.
    ObjLIST* s = section(t, stop);
    switch (profileAt(lv, stop - v)) {
    case FULL:
        for (int32_t k = 3; k >= 1; --k)
            if (present(piece(s, k)) && subStart(s, k) > a) queueAhead(t, stop, k, 1 << k);
        queueBehind(t, stop, 0, 1);
        for (int32_t k = 1; k <= 3; ++k)
            if (present(piece(s, k)) && subStart(s, k) <= a) queueBehind(t, stop, k, 1 << k);
        break;
    case SIDE:
        // Only the later half can lie ahead of a; the earlier half always goes behind.
        if (subStart(s, 2) > a) queueAhead(t, stop, 5, 12);
        queueBehind(t, stop, 4, 3);
        if (subStart(s, 2) <= a) queueBehind(t, stop, 5, 12);
        break;
    case FAR: queueBehind(t, stop, 6, 0); break;
    }
    markLastBehind();
    drawQueued();
}
