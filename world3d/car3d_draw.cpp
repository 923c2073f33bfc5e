// Drawing a roster entry's car: the intact class body with its tyres turned and spun, or,
// for a damaged car, the class's part set with each part's object chosen by its damage;
// parts and loose pieces drawn through the car's own texture and colours; and the sprite
// operations the effects use.
#include "world3d/world3d_local.h"

#include "sim/data/data.h"
#include "sim/race/race.h"

#include <stdio.h>

namespace {

// Draws one car at a pose by changing nodes its whole chassis class shares, drawing, then putting
// them back. A slot leads to its roster driver and so to a CarModel, and the damage word picks
// either the class's part set or the intact body. Loose parts go through the same model chain so
// that they take the car's own texture and colours. A change left on a shared node would show on
// the next car of that class, so the set-up, draw and restore steps must stay together. The
// patchmap functions stand apart and edit a single effect sprite.
constexpr uint32_t FAILURE_BIT = 0x80000000u;

// The intact body's wheels and body node set up for one draw and put back after it.
struct IntactDraw {
    // Stays null until intactBegin runs, which makes intactEnd do nothing on an unused state.
    CarBodyNodes* body = nullptr;
    int32_t z[4];
    BinaryAngle wheel[4][3];
    BinaryAngle bodyAngles[3];
};

// Hangs the tyre for this speed and hub on nodes 2 to 5 and turns them. The second and fourth
// wheels stand half a turn round, so their spin is negated to roll the same way: a spin of
// 0x10000000 becomes 0xF0000000 there. Only the first two wheels steer.
void intactBegin(IntactDraw& d, CarBodyNodes* b, int32_t tyreSpeed, int32_t hub, BinaryAngle spin,
                 BinaryAngle steering, BinaryAngle pitch, BinaryAngle bank,
                 const int32_t heights[4], int32_t t, int32_t u) {
    d.body = b;
    ObjPrimitive* tyre = carModelGetTire(tyreSpeed, 0, hub);
    const BinaryAngle angles[4][2] = {
        {steering, spin}, {steering + 0x80000000u, 0u - spin}, {0, spin}, {0x80000000u, 0u - spin}};
    for (int32_t i = 0; i < 4; ++i) {
        ObjDYNAMIC* n = b->node[2 + i];
        d.z[i] = n->z;
        d.wheel[i][0] = n->a1, d.wheel[i][1] = n->a2, d.wheel[i][2] = n->a3;
        // Without a loaded tyre the wheel shows the model's own child.
        n->child = tyre ? tyre : b->own[2 + i];
        n->a1 = angles[i][0];
        n->a2 = angles[i][1];
        n->a3 = 0;
        // Added to the model's own height, so intactEnd must restore z or the offsets would pile
        // up from draw to draw.
        n->z += heights ? heights[i] : 0;
    }
    // A zero t or u hides that node's object behind objNull(); own[] still holds the real child
    // for intactEnd.
    b->node[1]->child = t ? b->own[1] : objNull();
    b->node[0]->child = u ? b->own[0] : objNull();
    ObjDYNAMIC* body = b->node[0];
    d.bodyAngles[0] = body->a1, d.bodyAngles[1] = body->a2, d.bodyAngles[2] = body->a3;
    body->a1 = 0;
    body->a2 = pitch;
    body->a3 = bank;
}

// Restores heights and angles from the saved state and the first two children from own[]. The
// wheels keep their last tyre, which the next intactBegin replaces.
void intactEnd(IntactDraw& d) {
    CarBodyNodes* b = d.body;
    if (!b) return;
    for (int32_t i = 0; i < 4; ++i) {
        ObjDYNAMIC* n = b->node[2 + i];
        n->z = d.z[i];
        n->a1 = d.wheel[i][0], n->a2 = d.wheel[i][1], n->a3 = d.wheel[i][2];
    }
    ObjDYNAMIC* body = b->node[0];
    body->a1 = d.bodyAngles[0], body->a2 = d.bodyAngles[1], body->a3 = d.bodyAngles[2];
    b->node[0]->child = b->own[0];
    b->node[1]->child = b->own[1];
}

// The model's root at a pose: through its own transform, or in a frame pushed for it.
void drawAt(CarModel* m, ObjPrimitive* what, const int32_t p[6]) {
    Clipper* k = activeClipper;
    if (!k || !what) return;
    // With its own transform the model draws from that node down, and `what` only has to be
    // non-null.
    if (m->pose) {
        m->pose->x = p[0], m->pose->y = p[1], m->pose->z = p[2];
        m->pose->a1 = BinaryAngle(p[3]), m->pose->a2 = BinaryAngle(p[4]);
        m->pose->a3 = BinaryAngle(p[5]);
        m->pose->Draw(k, 0);
        return;
    }
    if (viewPushObject(p[0], p[1], p[2], BinaryAngle(p[3]), BinaryAngle(p[4]), BinaryAngle(p[5]),
                       0x10000))
        what->Draw(k, 0);
    // Runs whichever result viewPushObject gave; only the draw depends on it.
    viewPopMatrix();
}

// takeNodes empties the whole set when one node is missing, so a set is either complete or
// unusable.
bool bodyReady(const CarBodyNodes& b) {
    for (ObjDYNAMIC* n : b.node)
        if (!n) return false;
    return true;
}

CDriver* driverOf(int32_t slot) {
    return slot >= 0 && slot < RACE_CAR_SLOTS ? rosterDriver(slot) : nullptr;
}

} // namespace

void carDriverDraw(CDriver* d, uint32_t damage, const int32_t pose[6], int32_t tyreSpeed,
                   BinaryAngle spin, BinaryAngle steering, BinaryAngle pitch, BinaryAngle bank,
                   const int32_t heights[4], int32_t t, int32_t u) {
    CarModel* m = d ? d->GetCarObject() : nullptr;
    if (!m || !m->root) return;
    const bool pace = !m->pose;
    // The mask keeps the index inside the four class tables: chassis 5 gives set 1.
    const int32_t set = d->GetCarChassis() & (CAR_MODEL_SETS - 1);
    const int32_t hub = d->GetHubSelect();
    // A damaged car draws its class's part set in place of the intact body.
    if (!pace && (damage & ~FAILURE_BIT) && m->body && g_carPartSets[set] && carPartNode[set][0]) {
        // Lent for this one draw without taking a reference, so the intact model must be back
        // before anything releases or swaps the body. A damage word holding only FAILURE_BIT does
        // not come here.
        Obj3d* intact = m->body->model;
        m->body->model = g_carPartSets[set];
        carModelBeginDraw(set, damage, tyreSpeed, int32_t(spin), int32_t(steering), pitch, bank,
                          heights, 0, hub, t, u);
        drawAt(m, m->root, pose);
        carModelEndDraw();
        m->body->model = intact;
        return;
    }
    if (pace) paceCarLightsApply();
    CarBodyNodes* b = pace ? &g_paceBody : &g_carBodies[set];
    if (!bodyReady(*b)) {
        drawAt(m, m->root, pose);
        return;
    }
    IntactDraw state;
    intactBegin(state, b, tyreSpeed, hub, spin, steering, pitch, bank, heights, t, u);
    drawAt(m, m->root, pose);
    intactEnd(state);
}

// Hangs the object below the colour remapping in place of the class body, then draws from the
// root.
void carDriverDrawSub(CDriver* d, ObjPrimitive* object, const int32_t placement[6]) {
    CarModel* m = d ? d->GetCarObject() : nullptr;
    if (!m || !object) return;
    if (!m->remap) {
        drawAt(m, object, placement);
        return;
    }
    ObjPrimitive* kept = m->remap->child;
    m->remap->child = object;
    drawAt(m, m->root, placement);
    m->remap->child = kept;
}

void carDraw(int32_t slot, uint32_t damage, const int32_t pose[6], int32_t tyreSpeed,
             BinaryAngle spin, BinaryAngle steering, BinaryAngle pitch, BinaryAngle bank,
             const int32_t heights[4]) {
    carDriverDraw(driverOf(slot), damage, pose, tyreSpeed, spin, steering, pitch, bank, heights, 1,
                  1);
}

void carDrawObject(int32_t slot, int32_t part, const int32_t placement[6]) {
    CDriver* d = driverOf(slot);
    if (!d || part < 0 || part >= CAR_PARTS) return;
    carDriverDrawSub(d, carPartNode[d->GetCarChassis() & (CAR_MODEL_SETS - 1)][part], placement);
}

void carDrawSubObject(int32_t slot, ObjPrimitive* object, const int32_t placement[6]) {
    carDriverDrawSub(driverOf(slot), object, placement);
}

// Borrows the body's first wheel node. Speed 1500 falls in the lowest tyre band, whose limit is
// 1700.
void carLooseWheelDraw(int32_t slot, int32_t x, int32_t y, int32_t z, BinaryAngle a1,
                       BinaryAngle a2, BinaryAngle a3) {
    CDriver* d = driverOf(slot);
    Clipper* k = activeClipper;
    if (!d || !k) return;
    CarBodyNodes& b = slot == paceCarSlot() ? g_paceBody : g_carBodies[d->GetCarChassis() & 3];
    ObjDYNAMIC* n = b.node[2];
    ObjPrimitive* tyre = carModelGetTire(1500, 0, d->GetHubSelect());
    if (!n || !tyre) return;
    const ObjDYNAMIC kept = *n;
    // The pushed frame carries the position, so the node's own offset must be zero.
    n->x = n->y = n->z = 0;
    n->a1 = a1, n->a2 = a2, n->a3 = a3;
    n->child = tyre;
    if (viewPushObject(x, y, z, 0, 0, 0, 0x10000)) n->Draw(k, 0);
    viewPopMatrix();
    n->x = kept.x, n->y = kept.y, n->z = kept.z;
    n->a1 = kept.a1, n->a2 = kept.a2, n->a3 = kept.a3;
    n->child = b.own[2];
}

// Replaces the low 30 bits and keeps the top two: 0x80000010 resized to 0x20 becomes 0x80000020.
void patchmapResize(ObjPrimitive* p, uint32_t size) {
    if (!p || p->Type() != OBJ_PATCHMAP) {
        DebugPrintf("ERROR: patchmap resize called with non-SRB\n");
        return;
    }
    ObjPATCHMAP* s = static_cast<ObjPATCHMAP*>(p);
    s->sizeWord = (s->sizeWord & 0xC0000000u) | (size & 0x3FFFFFFFu);
}

void patchmapSetBaseColor(ObjPrimitive* p, uint32_t colour) {
    if (!p || p->Type() != OBJ_PATCHMAP) {
        DebugPrintf("ERROR: patchmap setbasecolor called with non-SRB\n");
        return;
    }
    static_cast<ObjPATCHMAP*>(p)->SetBaseColor(colour);
}

void patchmapSetSecondPosition(ObjPrimitive* p, int32_t x, int32_t y, int32_t z) {
    if (!p || p->Type() != OBJ_PATCHMAP) {
        DebugPrintf("ERROR: patchmap setsecondposition called with non-SRB\n");
        return;
    }
    static_cast<ObjPATCHMAP*>(p)->SetSecondPosition(x, y, z);
}
