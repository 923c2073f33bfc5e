// The model sets every race loads from the cars folder: the tyres by speed band and hub
// colour, the four chassis classes' intact bodies, part sets and damaged pieces, the pace
// car with its light bar and "cars.3do"; and the pace car's roster entry.
#include "world3d/world3d_local.h"

#include "core/core_session.h"
#include "core/core_text.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

#include <atomic>
#include <stdio.h>

// Loads the models shared by the race's cars, keeps their references and hands out nodes and tyres
// for drawing. carsLoad changes to the cars folder, loads tyres and bodies, records the body
// nodes, fills the damage tables and then sets up the pace car; a step that fails releases what
// the earlier ones took. The node tables point into the loaded models, so they are cleared
// whenever those are released. The pace car's lights are split in two: the tick stores a number in
// an atomic, and the drawing turns it into an object on the light bar.
CarBodyNodes g_carBodies[CAR_MODEL_SETS];
CarBodyNodes g_paceBody;
Obj3d* g_carPartSets[CAR_MODEL_SETS];

namespace {

// Indexed by chassis class; the same prefixes begin the intact, damaged and piece file names.
const char* const kClassPrefix[CAR_MODEL_SETS] = {"sa", "sn", "ta", "tn"};
// The order is the hub number of the roster entry, so moving a name changes the tyres cars get.
const char* const kHubNames[TYRE_HUBS] = {"blk", "bgn", "dkb", "gld", "dkg",
                                          "ltb", "dkr", "dks", "wht", "dky"};
const char* const kBandNames[TYRE_BANDS] = {"slow", "medium", "fast"};

// The Obj3d pointers each own a reference, while holder, steady and lit only point into the pace
// car's model. As a static object it starts zeroed, so releasing before any load does nothing.
struct Sets {
    Obj3d* tyres[TYRE_BANDS][TYRE_HUBS];
    Obj3d* bodies[CAR_MODEL_SETS];
    Obj3d* pace;
    Obj3d* pieces[CAR_MODEL_SETS];
    Obj3d* cars;
    ObjDYNAMIC* holder; // the light bar's node
    ObjPrimitive* steady;
    ObjPrimitive* lit[2];
    // The counter runs from 0 to 31, and side is 0 or 1.
    int32_t counter, side; // the tick's flashing cycle
    // The object the light bar shows: the tick sets it, the drawing puts it on the bar (the
    // bar's node is only touched where the car is drawn).
    std::atomic<int32_t> shown;
    // Lent to the pace car's roster entry, so carsUnload must take it back before clearing it.
    CarModel paceObject;
    bool loaded;
} s;

// Leaves *out null on failure, so that a later release of the same pointer is harmless.
bool reference(Obj3d** out, const char* name) {
    void* o = nullptr;
    if (!ObjReference::ReferenceByName(&o, OBJREF_MODEL, name, nullptr)) {
        *out = nullptr;
        return false;
    }
    *out = static_cast<Obj3d*>(o);
    return true;
}

// Nulls the pointer after releasing, which lets the unload functions run over half-loaded or
// already emptied sets.
void release(Obj3d** m) {
    if (*m) ObjReference::Release(OBJREF_MODEL, *m);
    *m = nullptr;
}

void releaseBand(int32_t band) {
    for (Obj3d*& m : s.tyres[band]) release(&m);
}

// The first nodes of a model's root group; false when one is missing or no transform.
bool takeNodes(Obj3d* m, CarBodyNodes* out) {
    *out = CarBodyNodes{};
    // All or nothing: one bad node empties the set, and bodyReady then refuses it. own[] records
    // the children the model came with, for the drawing to put back.
    for (int32_t i = 0; i < CAR_BODY_NODES; ++i) {
        ObjDYNAMIC* n = objAsNode(objRootItem(m, i));
        if (!n) {
            *out = CarBodyNodes{};
            return false;
        }
        out->node[i] = n;
        out->own[i] = n->child;
    }
    return true;
}

void clearDamageRows(int32_t k) {
    for (int32_t n = 0; n < CAR_PARTS; ++n) {
        carPartNode[k][n] = nullptr;
        for (ObjPrimitive*& v : carPartVariant[k][n]) v = nullptr;
    }
}

// The class's rows of the damage tables; false when the files lack a node or a piece.
bool fillDamageRows(int32_t k, Obj3d* parts, Obj3d* pieces) {
    for (int32_t n = 0; n < CAR_PARTS; ++n) {
        ObjDYNAMIC* node = objAsNode(objRootItem(parts, n));
        if (!node) return false;
        carPartNode[k][n] = node;
        ObjPrimitive** v = carPartVariant[k][n];
        v[0] = node->child;
        // States without a piece of their own draw nothing; the fourth keeps this for every part.
        v[1] = v[2] = v[3] = objNull();
        // Parts 2 to 16 have two pieces each, stored in pairs: part 2 takes items 0 and 1, part 16
        // items 28 and 29.
        if (n >= 2 && n <= 16) {
            v[1] = objRootItem(pieces, 2 * n - 4);
            v[2] = objRootItem(pieces, 2 * n - 3);
            if (!v[1] || !v[2]) return false;
        }
    }
    return true;
}

// Clears the rows first, as they point into the two models released after them.
void releaseDamageClass(int32_t k) {
    clearDamageRows(k);
    release(&g_carPartSets[k]);
    release(&s.pieces[k]);
}

// A null object leaves the bar as it is, so this can be called before the light objects are known.
void setHolder(ObjPrimitive* p) {
    if (s.holder && p) s.holder->child = p;
}

} // namespace

// Gives null for a missing model or root, and for a root that is neither a group nor a list.
ObjPrimitive* objRootItem(Obj3d* model, int32_t i) {
    ObjPrimitive* root = model ? model->Root() : nullptr;
    if (!root) return nullptr;
    if (root->Type() == OBJ_GROUP) return ObjGROUP::Item(root, i);
    if (root->Type() == OBJ_LIST) return ObjLIST::Item(root, i);
    return nullptr;
}

int32_t objRootCount(Obj3d* model) {
    ObjPrimitive* root = model ? model->Root() : nullptr;
    if (!root) return 0;
    if (root->Type() == OBJ_GROUP) return static_cast<ObjGROUP*>(root)->count;
    if (root->Type() == OBJ_LIST) return static_cast<ObjLIST*>(root)->count;
    return 0;
}

ObjDYNAMIC* objAsNode(ObjPrimitive* p) {
    if (!p || (p->Type() != OBJ_DYNAMIC && p->Type() != OBJ_TRANSFORM)) return nullptr;
    return static_cast<ObjDYNAMIC*>(p);
}

bool carModelLoad(void) {
    char name[32];
    for (int32_t band = 0; band < TYRE_BANDS; ++band) {
        for (int32_t hub = 0; hub < TYRE_HUBS; ++hub) {
            // Hub 7 in band 0 gives "tiredks1.3do"; the file numbers start at 1.
            snprintf(name, sizeof name, "tire%s%d.3do", kHubNames[hub], band + 1);
            if (reference(&s.tyres[band][hub], name)) continue;
            _Error("Error loading %s\n", name);
            DebugPrintf("Error loading %s\n", name);
            // The failing band may be partly loaded, so it is released here and the complete bands
            // below it in the loop that follows.
            releaseBand(band);
            _Error("Error loading 3d model for %s tires\n", kBandNames[band]);
            while (--band >= 0) releaseBand(band);
            return false;
        }
    }
    if (!reference(&s.pace, "pacecar.3do")) {
        _Error("Error loading pacecar.3do\n");
        for (int32_t band = 0; band < TYRE_BANDS; ++band) releaseBand(band);
        return false;
    }
    for (int32_t k = 0; k < CAR_MODEL_SETS; ++k) {
        snprintf(name, sizeof name, "%s_norm.3do", kClassPrefix[k]);
        if (reference(&s.bodies[k], name)) continue;
        _Error("Error loading %s\n", name);
        // Also drops the pace car and tyres already loaded, so the caller has nothing to undo.
        carModelUnload();
        return false;
    }
    return true;
}

// The node sets are emptied along with the models they point into, and bodyReady then fails for
// them.
void carModelUnload(void) {
    for (Obj3d*& m : s.bodies) release(&m);
    release(&s.pace);
    for (int32_t band = 0; band < TYRE_BANDS; ++band) releaseBand(band);
    for (CarBodyNodes& b : g_carBodies) b = CarBodyNodes{};
    g_paceBody = CarBodyNodes{};
}

bool carModelLoadDamage(void) {
    char parts[32], pieces[32];
    for (int32_t k = 0; k < CAR_MODEL_SETS; ++k) {
        snprintf(parts, sizeof parts, "%s_dmg.3do", kClassPrefix[k]);
        snprintf(pieces, sizeof pieces, "%s_pcs.3do", kClassPrefix[k]);
        const char* failed = nullptr;
        if (!reference(&g_carPartSets[k], parts))
            failed = parts;
        else if (!reference(&s.pieces[k], pieces))
            failed = pieces;
        else if (!fillDamageRows(k, g_carPartSets[k], s.pieces[k]))
            failed = parts;
        if (!failed) continue;
        _Error("Unable to load %s\n", failed);
        // Starts at the class that failed, as it may hold one of its two models, and works down to
        // class 0.
        for (; k >= 0; --k) releaseDamageClass(k);
        return false;
    }
    return true;
}

bool damageBegin(void) {
    if (carModelLoadDamage()) return true;
    _Error("carModelLoadDamage failed\n");
    return false;
}

void damageEnd(void) {
    for (int32_t k = 0; k < CAR_MODEL_SETS; ++k) releaseDamageClass(k);
}

bool LoadPacecar(void) {
    CDriver* d = rosterDriver(paceCarSlot());
    if (!d) return false;
    d->SetCarObject(nullptr, false);
    d->Clear();
    d->SetName(msgText(386));
    d->SetCarNumber(0);
    d->SetCarChassis(1);
    d->ClearInfoByte3();
    // Tyres are looked up by this number, so the pace car runs on the "dks" set.
    d->SetHubSelect(7);
    d->SetPowerRange(375, 562);
    d->SetShortRange(375, 562);
    d->SetDragRange(387, 562);
    d->SetAggRange(375, 562);
    return true;
}

void carsResetControl(void) {
    // A client drives the car of the slot its login was given, not the host's slot 1.
    playerCarSlotSet(sessionLocalSlot());
    carControlTableInit();
}

bool carsLoad(void) {
    // Loading again over loaded sets starts afresh rather than holding two of each.
    if (s.loaded) carsUnload();
    carsResetControl();
    // The model names below carry no folder, so this must come before the first load.
    if (!carsChDir()) return false;
    if (!carModelLoad()) {
        _Error("carModelLoad failed.\n");
        return false;
    }
    // A false result is not fatal: the set stays empty and carDriverDraw draws that body without
    // turning its wheels.
    for (int32_t k = 0; k < CAR_MODEL_SETS; ++k) takeNodes(s.bodies[k], &g_carBodies[k]);
    takeNodes(s.pace, &g_paceBody);
    if (!damageBegin()) {
        _Error("damageBegin failed.\n");
        carModelUnload();
        return false;
    }
    // Loaded a second time only to reach the light bar's nodes.
    Obj3d* second = nullptr;
    if (!reference(&second, "pacecar.3do")) {
        _Error("Unable to load pacecar.3do\n");
        damageEnd();
        carModelUnload();
        return false;
    }
    if (!reference(&s.cars, "cars.3do")) {
        _Error("Unable to load cars.3do\n");
        release(&second);
        damageEnd();
        carModelUnload();
        return false;
    }
    if (!LoadPacecar()) {
        _Error("LoadPacecar() failed\n");
        release(&s.cars);
        release(&second);
        damageEnd();
        carModelUnload();
        return false;
    }
    // Has a root but no transform of its own, which is how carDriverDraw recognises the pace car
    // and carModelFree knows to leave it alone.
    s.paceObject = CarModel{};
    s.paceObject.root = objRootItem(s.cars, paceCarSlot());
    if (s.paceObject.root) rosterDriver(paceCarSlot())->SetCarObject(&s.paceObject, true);
    s.holder = nullptr;
    s.steady = s.lit[0] = s.lit[1] = nullptr;
    ObjDYNAMIC* bar[3] = {objAsNode(objRootItem(second, 6)), objAsNode(objRootItem(second, 7)),
                          objAsNode(objRootItem(second, 8))};
    // Node 6 is the bar itself, and nodes 7 and 8 supply the two lit objects. If one of the three
    // is missing the holder stays null and the lights do not change.
    if (bar[0] && bar[1] && bar[2]) {
        s.holder = bar[0];
        s.steady = bar[0]->child;
        s.lit[0] = bar[1]->child;
        s.lit[1] = bar[2]->child;
    }
    s.counter = s.side = s.shown = 0;
    // The first reference keeps the model; the light bar's nodes stay valid.
    release(&second);
    s.loaded = true;
    return true;
}

void carsUnload(void) {
    // Taken back only if the entry still shows this object, so another one set since then is left
    // in place.
    if (CDriver* d = rosterDriver(paceCarSlot()))
        if (d->GetCarObject() == &s.paceObject) d->SetCarObject(nullptr, true);
    // Must come before the pace model is released, because the holder node lies inside it.
    setHolder(s.steady);
    s.holder = nullptr;
    s.steady = s.lit[0] = s.lit[1] = nullptr;
    s.paceObject = CarModel{};
    release(&s.cars);
    damageEnd();
    carModelUnload();
    s.loaded = false;
}

// The band limits are inclusive: 1700 is band 0, 1701 to 3000 band 1, and 3001 band 2. A bad hub
// is reported and wrapped into range, so 12 gives 2 and -3 gives 7. Returns null while the tyres
// are not loaded.
ObjPrimitive* carModelGetTire(int32_t speed, int32_t brand, int32_t hub) {
    const int32_t band = speed <= 1700 ? 0 : speed <= 3000 ? 1 : 2;
    if (brand) DebugPrintf("carModelGetTire: bad brand value\n");
    if (hub < 0 || hub >= TYRE_HUBS) {
        DebugPrintf("carModelGetTire: bad hub value\n");
        hub %= TYRE_HUBS;
        // The remainder of a negative number is zero or negative in C++.
        if (hub < 0) hub += TYRE_HUBS;
    }
    Obj3d* m = s.tyres[band][hub];
    return m ? m->Root() : nullptr;
}

void paceCarLightsTick(void) {
    // A network slave refreshes the light state first, so that the step below uses the current
    // one.
    if (netRole() == NET_SLAVE) paceCarLightsUpdate();
    paceCarLightsStep(paceCarLightsState());
}

// State 0 flashes and any other state shows the steady object, leaving the cycle where it stood.
// In each 32 ticks one side lights at counts 0, 1, 5 and 6, then the sides change at count 0.
// After a load the first step reaches count 1 and shows 1; 31 steps later the count is 0 and 2 is
// shown.
void paceCarLightsStep(int32_t state) {
    if (state != 0) {
        s.shown = 0;
        return;
    }
    s.counter = (s.counter + 1) & 31;
    if (s.counter == 0) s.side = 1 - s.side;
    const bool lit = s.counter == 0 || s.counter == 1 || s.counter == 5 || s.counter == 6;
    s.shown = lit ? 1 + s.side : 0;
}

void paceCarLightsApply(void) {
    // Read once, so a tick between the test and the indexing cannot change the value being used.
    const int32_t shown = s.shown;
    setHolder(shown == 1 || shown == 2 ? s.lit[shown - 1] : s.steady);
}

int32_t paceCarLightsShown(void) {
    return s.shown;
}
