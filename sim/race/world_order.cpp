// The running order: passes on the track, the re-sort of the distance ring after each step,
// the periodic check of the order and the running-order and position arrays.
#include "sim/race/world_local.h"

#include "sim/data/data.h"
#include "sim/race/rules_local.h"

#include "sim/race/race_net.h"
#include "platform/vexcore/vexcore.h"

namespace {

// Swaps the ring neighbours b (ahead) and a (directly behind it).
void ringSwap(RaceCar* a, RaceCar* b) {
    if (a == b || a->ringPrev != linkOf(b)) return;
    // In a ring of two each car is both ahead of and behind the other: nothing to relink.
    if (b->ringPrev == linkOf(a)) return;
    RaceCar* ahead = carLink(b->ringPrev);
    RaceCar* behind = carLink(a->ringNext);
    ahead->ringNext = linkOf(a);
    a->ringPrev = linkOf(ahead);
    a->ringNext = linkOf(b);
    b->ringPrev = linkOf(a);
    b->ringNext = linkOf(behind);
    behind->ringPrev = linkOf(b);
}

int32_t wrapDistance(int64_t d, int32_t length) {
    if (length <= 0) return static_cast<int32_t>(d);
    d %= length;
    return static_cast<int32_t>(d < 0 ? d + length : d);
}

// Rebuilds the ring from the cars' distances alone, with no passes: for a ring whose order
// no longer matches the cars' places (a car moved by placing rather than driving).
void ringRebuildByDistance(RaceCar* head) {
    RaceCar* cars[RACE_CAR_SLOTS];
    int n = 0;
    RaceCar* c = head;
    do {
        cars[n++] = c;
        c = carLink(c->ringNext);
    } while (c && c != head && n < RACE_CAR_SLOTS);
    for (int i = 0; i < n; ++i) cars[i]->ringNext = cars[i]->ringPrev = linkOf(cars[i]);
    g_world.ringHead = CAR_NONE;
    for (int i = 0; i < n; ++i) carRingInsertByDistance(cars[i]);
}

} // namespace

RaceCar* raceOrderHead(void) {
    return carLink(g_world.orderHead);
}

void orderMoveToBack(RaceCar* car) {
    const CarLink self = linkOf(car);
    RaceCar* prev = carLink(car->orderPrev);
    RaceCar* next = carLink(car->orderNext);
    if (prev) prev->orderNext = car->orderNext;
    if (next) next->orderPrev = car->orderPrev;
    if (g_world.orderHead == self) g_world.orderHead = car->orderNext;
    car->orderNext = car->orderPrev = CAR_NONE;
    RaceCar* last = raceOrderHead();
    if (!last) {
        g_world.orderHead = self;
        return;
    }
    for (int n = 0; n < RACE_CAR_SLOTS && carLink(last->orderNext); ++n)
        last = carLink(last->orderNext);
    last->orderNext = self;
    car->orderPrev = linkOf(last);
}

void orderSwap(RaceCar* a, RaceCar* b) {
    if (!a || !b || a == b || a->orderPrev != linkOf(b)) return;
    RaceCar* ahead = carLink(b->orderPrev);
    RaceCar* behind = carLink(a->orderNext);
    a->orderPrev = b->orderPrev;
    a->orderNext = linkOf(b);
    b->orderPrev = linkOf(a);
    b->orderNext = behind ? linkOf(behind) : CAR_NONE;
    if (ahead)
        ahead->orderNext = linkOf(a);
    else
        g_world.orderHead = linkOf(a);
    if (behind) behind->orderPrev = linkOf(b);
    raceEmit(&RaceEvents::onNetCarUpdate, linkOf(a));
    raceEmit(&RaceEvents::onNetCarUpdate, linkOf(b));
}

void carPass(RaceCar* a, RaceCar* b) {
    if (!a || !b || a == b) return;
    ringSwap(a, b);
    if (sessionIsRace() && netRole() != NET_SLAVE && a->orderPrev == linkOf(b) && !b->finished) {
        const bool crossedFirst = a->distance < b->distance && a->lapsToGo < b->lapsToGo;
        const bool sameLap = a->distance >= b->distance && b->lapsToGo >= a->lapsToGo;
        if (crossedFirst || sameLap) orderSwap(a, b);
    }
    raceEmit(&RaceEvents::onNetCarUpdate, linkOf(a));
    raceEmit(&RaceEvents::onNetCarUpdate, linkOf(b));
}

// After the movement of a step: each car's position before the step is its distance less
// its advance, and two neighbours swap places exactly when one's advance carried it past the
// other. Walking the ring from behind the widest gap, no step can carry a car past the start
// of the walk, so a plain insertion sort on positions before the step plus advance finds
// every pass, whichever cars crossed the line or moved back over it.
void raceResort(void) {
    RaceCar* head = carLink(g_world.ringHead);
    if (!head) return;
    const int32_t length = trackLength();
    RaceCar* ring[RACE_CAR_SLOTS];
    int32_t old[RACE_CAR_SLOTS];
    int n = 0;
    RaceCar* c = head;
    do {
        ring[n] = c;
        old[n] = wrapDistance(static_cast<int64_t>(c->distance) - c->advance, length);
        ++n;
        c = carLink(c->ringNext);
    } while (c && c != head && n < RACE_CAR_SLOTS);

    if (n > 1 && length > 0) {
        // gap[i]: from ring[i + 1] (behind) forward to ring[i].
        int start = 0;
        int32_t widest = -1;
        for (int i = 0; i < n; ++i) {
            const int32_t gap = trackDeltaForward(old[(i + 1) % n], old[i]);
            if (gap > widest) widest = gap, start = (i + 1) % n;
        }
        RaceCar* seq[RACE_CAR_SLOTS];
        int64_t key[RACE_CAR_SLOTS];
        int64_t u = 0;
        for (int k = 0; k < n; ++k) {
            const int i = (start + k) % n;
            if (k > 0) u -= trackDeltaForward(old[i], old[(i + n - 1) % n]);
            seq[k] = ring[i];
            key[k] = u + ring[i]->advance;
        }
        for (int k = 1; k < n; ++k) {
            for (int j = k; j > 0 && key[j] > key[j - 1]; --j) {
                carPass(seq[j], seq[j - 1]);
                RaceCar* t = seq[j];
                seq[j] = seq[j - 1];
                seq[j - 1] = t;
                const int64_t tk = key[j];
                key[j] = key[j - 1];
                key[j - 1] = tk;
            }
        }
        // Sorted, the forward gaps round the ring add up to one lap (or nothing when every
        // car stands on one spot); more means a car was put down elsewhere since the last
        // step, and the ring is rebuilt from the distances.
        int64_t around = 0;
        c = head;
        for (int k = 0; k < n; ++k) {
            RaceCar* ahead = carLink(c->ringPrev);
            around += trackDeltaForward(c->distance, ahead->distance);
            c = ahead;
        }
        if (around > length) ringRebuildByDistance(head);
    }

    head = carLink(g_world.ringHead);
    RaceCar* best = head;
    c = head;
    for (int k = 0; k < RACE_CAR_SLOTS; ++k) {
        TrackPose p{};
        c->sectionHint = DtoXYZSection(c->sectionHint, &p, c->distance, c->lateral);
        c->pose[0] = p.x;
        c->pose[1] = p.y;
        c->pose[2] = p.z;
        c->pose[3] = static_cast<int32_t>(p.heading);
        c->pose[4] = static_cast<int32_t>(p.pitch);
        c->pose[5] = static_cast<int32_t>(p.bank);
        if (c->distance < best->distance) best = c;
        c = carLink(c->ringNext);
        if (c == head) break;
    }
    g_world.ringHead = linkOf(best);
    carRingRelink();
}

void orderCheck(void) {
    if (!sessionIsRace()) return;
    if (--g_world.orderCheckCountdown > 0) return;
    RaceCar* a = raceOrderHead();
    for (int n = 0; a && n < RACE_CAR_SLOTS; ++n) {
        RaceCar* b = carLink(a->orderNext);
        if (!b) break;
        const CarLink slot = linkOf(a);
        if (carOrderCompare(a, b) < 0) {
            if (g_world.orderWrongOnce[slot]) {
                DebugPrintf("ERR: Position(%s,%s) %d,%d %d,%d %d,%d\n", rosterDriverName(slot),
                            rosterDriverName(linkOf(b)), a->lapsToGo, b->lapsToGo, a->distance,
                            b->distance, a->crossTime, b->crossTime);
                g_world.orderWrongOnce[slot] = 0;
                orderSwap(b, a);
                g_world.orderCheckCountdown = 1;
                return;
            }
            g_world.orderWrongOnce[slot] = 1;
        } else {
            g_world.orderWrongOnce[slot] = 0;
        }
        a = b;
    }
    g_world.orderCheckCountdown = 105;
}

const int32_t* runningOrderSnapshot(void) {
    if (netRole() != NET_SLAVE) {
        int n = 0;
        RaceCar* c = raceOrderHead();
        for (; c && n < RACE_CAR_SLOTS; ++n) {
            g_world.orderArray[n] = linkOf(c);
            c = carLink(c->orderNext);
        }
        for (int i = n; i < RACE_CAR_SLOTS; ++i) g_world.orderArray[i] = 0;
        runningOrderIndex();
    }
    return g_world.orderArray;
}

const int32_t* runningOrderIndex(void) {
    for (int32_t& p : g_world.positions) p = -1;
    const int32_t count = g_world.carCount < RACE_CAR_SLOTS ? g_world.carCount : RACE_CAR_SLOTS;
    for (int i = 0; i < count; ++i) {
        const int32_t slot = g_world.orderArray[i];
        if (slot <= 0 || slot >= RACE_CAR_SLOTS) break;
        g_world.positions[slot] = i;
    }
    return g_world.positions;
}

void runningOrderSetSlots(const int32_t* slots, int32_t count) {
    for (int32_t i = 0; i < RACE_CAR_SLOTS; ++i) {
        const int32_t slot = slots && i < count ? slots[i] : 0;
        g_world.orderArray[i] = slot > 0 && slot < RACE_CAR_SLOTS ? slot : 0;
    }
    runningOrderIndex();
}

const int32_t* runningOrderSlots(void) {
    return g_world.orderArray;
}

RaceCar* runningOrderLeader(void) {
    const int32_t slot = g_world.orderArray[0];
    return slot > 0 && slot < raceCarCount() ? raceCarAt(slot) : nullptr;
}

int32_t raceResultOrder(RaceCar** cars, int32_t capacity) {
    int32_t n = 0;
    if (netRole() == NET_SLAVE) {
        const int32_t* slots = g_world.orderArray;
        for (int32_t i = 0; i < RACE_CAR_SLOTS && n < capacity; ++i) {
            const int32_t slot = slots[i];
            if (slot <= 0 || slot >= RACE_CAR_SLOTS) break;
            if (slot != g_world.paceSlot) cars[n++] = raceCarAt(slot);
        }
        return n;
    }
    RaceCar* car = raceOrderHead();
    for (int32_t steps = 0; car && n < capacity && steps++ <= RACE_CAR_SLOTS;
         car = carLink(car->orderNext))
        if (linkOf(car) != g_world.paceSlot) cars[n++] = car;
    return n;
}

const int32_t* runningOrderPlaces(void) {
    return g_world.positions;
}
