// The distance ring (every placed car, sorted by distance) and the ring of the cars still
// on the track that is rebuilt from it.
#include "sim/race/world_local.h"

#include "sim/data/data.h"

#include "platform/vexcore/vexcore.h"

namespace {

RaceCar* ringHead(void) {
    return carLink(g_world.ringHead);
}

// Takes the car out of the ring; it links to itself afterwards.
void ringUnlink(RaceCar* car) {
    const CarLink self = linkOf(car);
    if (car->ringNext != self) {
        RaceCar* next = carLink(car->ringNext);
        RaceCar* prev = carLink(car->ringPrev);
        if (next && prev) {
            prev->ringNext = car->ringNext;
            next->ringPrev = car->ringPrev;
        }
        if (g_world.ringHead == self) g_world.ringHead = car->ringNext;
    } else if (g_world.ringHead == self) {
        g_world.ringHead = CAR_NONE;
    }
    car->ringNext = car->ringPrev = self;
}

// Puts a lone car into the ring behind `ahead` (ahead.ringNext := car).
void ringInsertBehind(RaceCar* car, RaceCar* ahead) {
    RaceCar* behind = carLink(ahead->ringNext);
    car->ringPrev = linkOf(ahead);
    car->ringNext = linkOf(behind);
    ahead->ringNext = linkOf(car);
    behind->ringPrev = linkOf(car);
}

// The car with the smallest distance, walking ring-next from `start`; on ties the last one
// met.
RaceCar* headSearch(RaceCar* start) {
    RaceCar* best = start;
    RaceCar* c = start;
    for (int n = 0; n < RACE_CAR_SLOTS; ++n) {
        if (c->distance <= best->distance) best = c;
        c = carLink(c->ringNext);
        if (!c || c == start) break;
    }
    return best;
}

// True when the car is in the ring that the head starts.
bool ringContains(const RaceCar* car) {
    RaceCar* head = ringHead();
    RaceCar* c = head;
    for (int n = 0; c && n < RACE_CAR_SLOTS; ++n) {
        if (c == car) return true;
        c = carLink(c->ringNext);
        if (c == head) break;
    }
    return false;
}

// Where the head search starts: the player's car (ties go to the last car met from it)
// when it is in the ring.
RaceCar* headSearchStart(RaceCar* fallback) {
    return g_playerCar && ringContains(g_playerCar) ? g_playerCar : fallback;
}

} // namespace

RaceCar* raceRingHead(void) {
    return ringHead();
}

void carRingAppend(RaceCar* car) {
    ringUnlink(car);
    RaceCar* head = ringHead();
    if (!head) {
        g_world.ringHead = linkOf(car);
        return;
    }
    ringInsertBehind(car, carLink(head->ringPrev));
}

void carRingPrepend(RaceCar* car) {
    carRingAppend(car);
    g_world.ringHead = linkOf(car);
}

namespace {

// Puts the car into the ring by its distance and recomputes the head; false when the ring
// was empty and the car alone makes it.
bool ringPlaceByDistance(RaceCar* car) {
    ringUnlink(car);
    RaceCar* head = ringHead();
    if (!head) {
        g_world.ringHead = linkOf(car);
        return false;
    }
    // From the head (the smallest distance) toward greater distances, to the first car
    // that lies ahead of this one; the car goes in just behind it. Past every car it goes
    // behind the head, which is then recomputed.
    RaceCar* stop = head;
    for (int n = 0; n < RACE_CAR_SLOTS; ++n) {
        if (car->distance < stop->distance) break;
        RaceCar* next = carLink(stop->ringPrev);
        if (next == head) {
            stop = head;
            break;
        }
        stop = next;
    }
    ringInsertBehind(car, stop);
    g_world.ringHead = linkOf(headSearch(headSearchStart(car)));
    return true;
}

} // namespace

void carRingInsertByDistance(RaceCar* car) {
    if (ringPlaceByDistance(car))
        DebugPrintf("Add car %s ahead of %s behind %s\n", car->number,
                    carLink(car->ringNext)->number, carLink(car->ringPrev)->number);
    carRingRelink();
}

void carRingRestart(RaceCar* car) {
    for (RaceCar& c : g_raceCars) c.ringNext = c.ringPrev = linkOf(&c);
    g_world.ringHead = linkOf(car);
}

void carRingInsertQuiet(RaceCar* car) {
    if (car) ringPlaceByDistance(car);
}

void carRingRebuild(void) {
    RaceCar* head = ringHead();
    if (!head) return;
    g_world.ringHead = linkOf(headSearch(headSearchStart(head)));
    carRingRelink();
}

void carRingReposition(RaceCar* car) {
    carRingInsertByDistance(car);
}

void carRingRelink(void) {
    RaceCar* head = ringHead();
    if (!head) {
        g_world.trackAnchor = CAR_NONE;
        return;
    }
    // The anchor: the first car on the track from the head, walking toward the cars ahead.
    RaceCar* anchor = head;
    for (int n = 0; anchor->offTrack && n < RACE_CAR_SLOTS; ++n) {
        anchor = carLink(anchor->ringPrev);
        if (anchor == head) break;
    }
    if (anchor->offTrack) {
        // Nobody is on the track: every car's on-track links lead to itself.
        RaceCar* c = head;
        for (int n = 0; n < RACE_CAR_SLOTS; ++n) {
            c->trackAhead = c->trackBehind = linkOf(c);
            c = carLink(c->ringPrev);
            if (c == head) break;
        }
        g_world.trackAnchor = CAR_NONE;
        return;
    }
    g_world.trackAnchor = linkOf(anchor);
    // Round the ring from the anchor toward the cars ahead: each car on the track becomes
    // the track-ahead of the one before. A car off the track is left out of the ring but
    // keeps links to its on-track neighbours, so a walk that starts at it still finds them.
    RaceCar* lastOn = anchor;
    RaceCar* pending[RACE_CAR_SLOTS];
    int pendingCount = 0;
    RaceCar* c = carLink(anchor->ringPrev);
    for (int n = 0; n < RACE_CAR_SLOTS; ++n) {
        if (c->offTrack) {
            c->trackBehind = linkOf(lastOn);
            pending[pendingCount++] = c;
        } else {
            lastOn->trackAhead = linkOf(c);
            c->trackBehind = linkOf(lastOn);
            for (int i = 0; i < pendingCount; ++i) pending[i]->trackAhead = linkOf(c);
            pendingCount = 0;
            lastOn = c;
        }
        if (c == anchor) break;
        c = carLink(c->ringPrev);
    }
}
