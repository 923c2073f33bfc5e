// The world draw queue: cars and effects queued with their track position, drawn by the
// track's draw-queue windows among the scenery, the rest handed to the mirrors or drawn at
// the end; and the per-car selection of model parts by damage, speed and steering.
#include "world3d/world3d_local.h"

#include "core/core_math.h"
#include "core/core_text.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

#include <algorithm>

// Keeps a list of cars, particles and objects sorted farthest first, and sets up the car model's
// part nodes for drawing. A view starts with drawQueueBegin, which fixes the camera and empties
// the list; drawQueueAdd then measures each item against that camera, so it must come later. The
// flush functions unlink what falls in their range and draw it, hand it to the mirrors or drop it,
// so an entry is dealt with once. The car part functions work on the shared nodes, and
// carModelBeginDraw must be paired with carModelEndDraw.
ObjDYNAMIC* carPartNode[CAR_MODEL_SETS][CAR_PARTS];
ObjPrimitive* carPartVariant[CAR_MODEL_SETS][CAR_PARTS][4];

namespace {

struct Entry {
    DrawItem* item;
    int32_t distance, lateral, value;
    int32_t x, y, z;
    int32_t v[4];
    uint32_t key;
    Entry* next;
};

constexpr int32_t NEAR_SHIFT = 48750;
constexpr int32_t AROUND = 3000000;
constexpr int32_t SIDEWAYS = 480000;
constexpr int32_t LOW_CAMERA = 36000;

// Slots are handed out in order by nextFree and come back only at a reset, while count follows the
// entries still linked. Taking an item out therefore makes no room for another.
struct Queue {
    Entry pool[DRAW_QUEUE_SIZE];
    Entry* head = nullptr;
    int32_t count = 0;
    int32_t nextFree = 0;
    FixVec origin{0, 0, 0};
    int32_t distance = 0, lateral = 0;
    BinaryAngle heading = 0;
    bool low = false;
    int32_t bandLo = 0, bandHi = 0;
} s_q;

int32_t wrap(int32_t d) {
    const int32_t L = trackLength();
    if (L <= 0) return d;
    // The remainder keeps the sign of d: on a lap of 1000, -50 stays -50 and needs the lap added
    // to become 950.
    d %= L;
    return d < 0 ? d + L : d;
}

// Whether d lies in [lo, hi] taken along the track (the range may cross the line).
bool inTrackRange(int32_t d, int32_t lo, int32_t hi) {
    const int32_t L = trackLength();
    if (L <= 0) return d >= lo && d <= hi;
    if (int64_t(hi) - lo >= L) return true;
    // Measuring forward from lo handles a range over the line. On a lap of 1000 with lo -100 and
    // hi 100, 950 lies 50 past 900 and is inside the 200; 500 lies 600 past it and is not.
    return trackDeltaForward(wrap(lo), wrap(d)) <= hi - lo;
}

// The camera's strip: the run of drivable bands, between barriers, that holds its lateral
// (the band stays the whole width when none does).
void findBand(int32_t d, int32_t l) {
    if (g_track.sectionCount <= 0) return;
    const int32_t si = trackSectionIndexCached(wrap(d));
    const TrackSection* s = g_track.sections[si];
    const TrackSurfaceBand* b = g_track.sectionBands[si];
    const int32_t n = b ? s->bandCount : 0;
    if (n <= 2) return;
    // A band's lateral may grow or shrink along the section, so its outer limits are taken from
    // both ends.
    auto lo = [&](int32_t i) { return std::min(b[i].startLateral, b[i].endLateral); };
    auto hi = [&](int32_t i) { return std::max(b[i].startLateral, b[i].endLateral); };
    for (int32_t i = 0; i + 1 < n; ++i) {
        if (b[i].surface & TRK_BAND_BARRIER) continue;
        int32_t j = i;
        while (j + 1 < n && !(b[j + 1].surface & TRK_BAND_BARRIER)) ++j;
        if (j + 1 >= n) break;
        // The strip reaches to the far edge of the barrier that closes it. If bands 0 and 1 are
        // drivable and 2 is a barrier, it runs from the low edge of 0 to the high edge of 2.
        if (l >= lo(i) && l < hi(j + 1)) {
            s_q.bandLo = lo(i);
            s_q.bandHi = hi(j + 1);
            return;
        }
        i = j;
    }
}

bool inBand(int32_t l) {
    return l >= s_q.bandLo && l < s_q.bandHi;
}

// Unlinks only: the slot is not reused before a reset, so callers can still draw from e
// afterwards. A null prev means e is the head.
void removeAfter(Entry* prev, Entry* e) {
    (prev ? prev->next : s_q.head) = e->next;
    --s_q.count;
}

void drawCar(const Entry& e) {
    CarPoseEntry* r = e.item->car;
    if (!r) return;
    const int32_t angles[3] = {e.v[0], e.v[1], e.v[2]};
    bool visible = true;
    if (mirrorsActive()) {
        const BinaryAngle bearing = fixAtan2(e.x - s_q.origin.x, e.y - s_q.origin.y) - s_q.heading;
        const int32_t b = int32_t(bearing);
        // The signed bearing keeps cars within a quarter turn either side of the camera's heading.
        // Those behind are not drawn here but still go to the mirror list below.
        visible = b >= -0x40000000 && b <= 0x40000000;
    }
    if (visible) {
        const int32_t pose[6] = {e.x, e.y, e.z, e.v[0], e.v[1], e.v[2]};
        carDraw(r->slot, r->damage, pose, r->wheelSpeed, r->wheelSpin, r->wheelAngle, 0u - r->pitch,
                0u - r->roll, r->wheelHeights);
    }
    if (mirrorsActive()) mirrorListAdd(e.item, e.x, e.y, e.z, angles);
}

void drawEntry(const Entry& e) {
    if (!e.item) return;
    if (e.item->kind == 1)
        particleDraw(e.item->particleKind, e.item->particleVariant, e.x, e.y, e.z, e.v[0], e.v[1],
                     e.v[2], e.v[3]);
    else if (e.item->kind == 0)
        drawCar(e);
    else if (e.item->kind == 2 && e.item->object && activeClipper)
        e.item->object->Draw(activeClipper, 0);
}

} // namespace

void drawQueueReset(void) {
    s_q.head = nullptr;
    s_q.count = 0;
    s_q.nextFree = 0;
}

void drawQueueBegin(int32_t d, int32_t l, int32_t h, BinaryAngle heading) {
    TrackPose p{};
    DtoXYZ(&p, d, l);
    Fixed30 up[3];
    trackPoseUpVector(up, &p);
    const int32_t c = h - p.z;
    // The height above the surface is applied along the road's up vector, so on a banked track the
    // camera also shifts sideways.
    s_q.origin =
        FixVec{p.x + fixMul30(up[0], c), p.y + fixMul30(up[1], c), p.z + fixMul30(up[2], c)};
    s_q.heading = heading;
    s_q.distance = d;
    s_q.lateral = l;
    s_q.low = c < LOW_CAMERA;
    // Each frame's band is its own camera's: the whole width unless a low camera finds its
    // strip (a band left from another view, or none at all, would keep every car from the
    // mirrors).
    s_q.bandLo = -AROUND;
    s_q.bandHi = AROUND;
    if (s_q.low) findBand(d, l);
    drawQueueReset();
}

// The result tells the caller whether the item was still waiting. The pit crew uses this to draw
// itself only when no window has done so.
bool drawQueueTake(const DrawItem* item) {
    Entry* prev = nullptr;
    for (Entry* e = s_q.head; e; prev = e, e = e->next)
        if (e->item == item) {
            removeAfter(prev, e);
            return true;
        }
    return false;
}

int32_t drawQueueAdd(void* item, int32_t d, int32_t l, int32_t value, int32_t x, int32_t y,
                     int32_t z, int32_t v1, int32_t v2, int32_t v3, int32_t v4) {
    if (s_q.count >= DRAW_QUEUE_SIZE || s_q.nextFree >= DRAW_QUEUE_SIZE) return 0;
    Entry* e = &s_q.pool[s_q.nextFree++];
    const FixVec rel{x - s_q.origin.x, y - s_q.origin.y, z - s_q.origin.z};
    e->key = fixVecLength(&rel);
    const int32_t s = trackDeltaSigned(s_q.distance, d);
    // The filed distance is pulled towards the camera but never past it. With the camera at
    // 100000, an item at 200000 is filed at 151250 and one at 140000 at 100000. The windows test
    // this distance, while x, y and z stay true.
    if (s >= -(NEAR_SHIFT - 1) && s <= NEAR_SHIFT - 1)
        e->distance = s_q.distance;
    else
        e->distance = wrap(s < 0 ? d + NEAR_SHIFT : d - NEAR_SHIFT);
    e->item = static_cast<DrawItem*>(item);
    e->lateral = l;
    e->value = value;
    e->x = x, e->y = y, e->z = z;
    e->v[0] = v1, e->v[1] = v2, e->v[2] = v3, e->v[3] = v4;
    Entry* prev = nullptr;
    // Larger keys come first, so walking the list paints far items before near ones. An item with
    // an equal key goes ahead of those already there.
    Entry* at = s_q.head;
    while (at && at->key > e->key) prev = at, at = at->next;
    e->next = at;
    (prev ? prev->next : s_q.head) = e;
    ++s_q.count;
    return 1;
}

void drawQueueCamera(int32_t* x, int32_t* y, int32_t* z, BinaryAngle* heading, int32_t* distance) {
    *x = s_q.origin.x;
    *y = s_q.origin.y;
    *z = s_q.origin.z;
    *heading = s_q.heading;
    *distance = s_q.distance;
}

int32_t drawQueueCount(void) {
    return s_q.count;
}

int32_t drawQueueList(const DrawItem** items, int32_t* distances, int32_t max) {
    int32_t n = 0;
    for (const Entry* e = s_q.head; e && n < max; e = e->next, ++n) {
        if (items) items[n] = e->item;
        if (distances) distances[n] = e->distance;
    }
    return n;
}

void drawQueueFlushWindow(Clipper* k, int32_t d0, int32_t d1, int32_t l0, int32_t l1) {
    if (!s_q.head) return;
    Clipper* saved = activeClipper;
    activeClipper = k;
    // A low camera outside this window's laterals loses the entries outside its own strip: they
    // are unlinked without being drawn, and so do not reach the mirrors from here either.
    const bool cameraOutside = s_q.low && (s_q.lateral < l0 || s_q.lateral > l1);
    Entry* prev = nullptr;
    for (Entry* e = s_q.head; e;) {
        Entry* next = e->next;
        if (e->distance >= d0 && e->distance <= d1 && e->lateral >= l0 && e->lateral <= l1) {
            removeAfter(prev, e);
            if (!(cameraOutside && !inBand(e->lateral))) drawEntry(*e);
        } else {
            prev = e;
        }
        e = next;
    }
    activeClipper = saved;
}

// Empties the list for AROUND on both sides of d, but draws only the particles. Cars and objects
// still queued there are dropped, so whatever needs them must run first.
void drawQueueFlushAround(int32_t d) {
    Entry* prev = nullptr;
    for (Entry* e = s_q.head; e;) {
        Entry* next = e->next;
        if (inTrackRange(e->distance, d - AROUND, d + AROUND)) {
            removeAfter(prev, e);
            if (e->item && e->item->kind == 1) drawEntry(*e);
        } else {
            prev = e;
        }
        e = next;
    }
}

void drawQueueFlushView(int32_t d, BinaryAngle heading) {
    if (mirrorsActive()) {
        const int32_t h = int32_t(heading);
        // Negating in 64 bits keeps the half turn, the most negative value, from overflowing.
        const uint32_t a = h < 0 ? uint32_t(-int64_t(h)) : uint32_t(h);
        int32_t lo, hi;
        // Within an eighth of a turn of zero the range lies behind d, beyond three eighths it lies
        // ahead, and in between it is a short stretch on both sides.
        if (a <= 0x1FFFFFFFu)
            lo = d - AROUND, hi = d;
        else if (a <= 0x60000000u)
            lo = d - SIDEWAYS, hi = d + SIDEWAYS;
        else
            lo = d, hi = d + AROUND;
        Entry* prev = nullptr;
        for (Entry* e = s_q.head; e;) {
            Entry* next = e->next;
            if (inTrackRange(e->distance, lo, hi)) {
                removeAfter(prev, e);
                if (e->item && e->item->kind == 0 && inBand(e->lateral)) {
                    const int32_t angles[3] = {e->v[0], e->v[1], e->v[2]};
                    mirrorListAdd(e->item, e->x, e->y, e->z, angles);
                }
            } else {
                prev = e;
            }
            e = next;
        }
    }
    drawQueueFlushAround(d);
}

// ---- car parts ----

namespace {

// There is room for one car only. A second begin before the end would save wheel heights that
// already carry the first one's offsets.
struct Saved {
    bool active = false;
    int32_t z[4];
    BinaryAngle pitch, bank;
    int32_t set;
} s_saved;

void pick(int32_t k, int32_t p, int32_t variant) {
    if (ObjDYNAMIC* n = carPartNode[k][p])
        if (ObjPrimitive* v = carPartVariant[k][p][variant]) n->child = v;
}

} // namespace

void carModelBeginDraw(int32_t set, uint32_t w, int32_t tyreSpeed, int32_t spin, int32_t steering,
                       BinaryAngle pitch, BinaryAngle bank, const int32_t heights[4], int32_t brand,
                       int32_t hub, int32_t t, int32_t u) {
    const int32_t k = set & (CAR_MODEL_SETS - 1);
    // Two bits for each part from 2 to 16, lowest first: part 5 sits at bit 6, so a w of 0x40
    // gives it state 1. Other parts read as 0.
    auto state = [&](int32_t p) { return p >= 2 && p <= 16 ? int32_t((w >> (2 * p - 4)) & 3) : 0; };
    for (int32_t p = 0; p < CAR_PARTS; ++p) pick(k, p, state(p));
    ObjPrimitive* tyre = carModelGetTire(tyreSpeed, brand, hub);
    for (int32_t p = 2; p <= 5; ++p) {
        ObjDYNAMIC* n = carPartNode[k][p];
        if (!n) continue;
        // An undamaged wheel takes the tyre chosen for its speed, and any other state shows
        // variant 3, replacing what the loop above picked.
        if (state(p) == 0) {
            if (tyre) n->child = tyre;
        } else {
            pick(k, p, 3);
        }
    }
    if (state(12) >= 2 && state(13) >= 2) pick(k, 17, 3);
    s_saved.active = true;
    s_saved.set = k;
    const BinaryAngle e = BinaryAngle(steering), s = BinaryAngle(spin);
    // Only the first two wheels steer. The second and fourth are turned half round, so their spin
    // is negated to roll the same way as the others.
    const BinaryAngle wheel[4][2] = {
        {e, s}, {e + 0x80000000u, 0u - s}, {0, s}, {0x80000000u, 0u - s}};
    for (int32_t i = 0; i < 4; ++i) {
        ObjDYNAMIC* n = carPartNode[k][2 + i];
        if (!n) continue;
        // Saved before the offset is added, since the node is shared and the heights would
        // otherwise pile up from draw to draw.
        s_saved.z[i] = n->z;
        n->a1 = wheel[i][0];
        n->a2 = wheel[i][1];
        n->a3 = 0;
        n->z += heights ? heights[i] : 0;
    }
    pick(k, 1, t ? 0 : 3);
    pick(k, 0, u ? 0 : 3);
    if (ObjDYNAMIC* body = carPartNode[k][0]) {
        s_saved.pitch = body->a2;
        s_saved.bank = body->a3;
        body->a1 = 0;
        body->a2 = pitch;
        body->a3 = bank;
    }
}

// Puts back the wheel heights and the body's pitch and bank. The chosen children and the wheel
// angles stay until the next begin sets them.
void carModelEndDraw(void) {
    if (!s_saved.active) return;
    const int32_t k = s_saved.set;
    for (int32_t i = 0; i < 4; ++i)
        if (ObjDYNAMIC* n = carPartNode[k][2 + i]) n->z = s_saved.z[i];
    if (ObjDYNAMIC* body = carPartNode[k][0]) {
        body->a2 = s_saved.pitch;
        body->a3 = s_saved.bank;
    }
    s_saved.active = false;
}

void playerCarPartsDraw(int32_t a1, int32_t a2, int32_t a3) {
    if (!g_playerCar) return;
    const int32_t slot = playerCarSlot();
    const int32_t k = rosterChassis(slot) & (CAR_MODEL_SETS - 1);
    for (int32_t p : {7, 6, 9}) {
        const int32_t state = carDamagePart(g_playerCar, p);
        // An undamaged part is drawn only when g_w3dAccelerated is set.
        if (state == 0 && !g_w3dAccelerated) continue;
        pick(k, p, state);
        const int32_t pose[6] = {0, 0, 0, a1, a2, a3};
        carDrawObject(slot, p, pose);
    }
}
