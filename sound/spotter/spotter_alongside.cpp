// Cars alongside: "Car low.", "Still there.", "You're in the middle, three wide.", "Clear."
// and their variants, from a small machine that follows the cars beside the player from
// step to step, paces its repeats and picks among equal phrasings at random.
#include "sound/spotter/spotter_local.h"

#include "core/core_text.h"
#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

// Looks for a car on the low and on the high side of the player at each check and turns what it
// finds into calls on one sound slot. Verbosity 0 and 1 run a numbered state machine: the check
// queues a call, and the played handler moves the state on once the clip has been heard, so both
// work on the same shared state. Verbosity 2 only remembers that a car was there and calls when it
// has gone. The clips are chosen from the state, which is therefore set before anything is queued.
SpotterAlongsideState g_spotAlongside = {0, 0, 0, 0, 0, 0, 0, SPCC_NONE, 0};

namespace {

// A car must be more than this far to one side; within it, it counts as neither low nor high.
constexpr int32_t kSideGap = 37500;
constexpr int32_t kSearchReach = 270000;
constexpr int32_t kLookSteps = 15;
constexpr int32_t kMoving = 11720;
constexpr int32_t kSession_Single = 1, kSession_Qualifying = 4;
constexpr int32_t kQuietBeforeNewCar = 4000;

// Indexed by searchIndex: 0 while no car is followed, 1 or 2 afterwards. The reach grows with the
// index, so a car on the limit is not lost and found again from step to step.
constexpr int32_t kAheadClose[3] = {45000, 126000, 180000};
constexpr int32_t kBehindClose[3] = {99000, 126000, 180000};
// By verbosity 0, 1, 2: how much faster the player and the car may be.
constexpr int32_t kPlayerFaster[3] = {16408, 11720, 7032};
constexpr int32_t kCarFaster[3] = {20510, 16408, 11720};
// By verbosity 0, 1 and side 1, 2.
constexpr int32_t kFirstBase[2][2] = {{0, 0}, {7500, 0}};
// A base of 0 means no wait, so at verbosity 0 first calls and repeats are due at once.
constexpr int32_t kRepeatBase[2][2] = {{0, 0}, {2500, 2500}};
constexpr int32_t kElapsedOffset[2] = {5000, 10000};

int32_t verbosity() {
    return spotterVerbosity();
}

int32_t isqrt(int64_t x) {
    if (x <= 0) return 0;
    // The root taken in double can be slightly off for large x; the two loops bring it to the
    // exact floor.
    int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(x)));
    while (r * r > x) --r;
    while ((r + 1) * (r + 1) <= x) ++r;
    return static_cast<int32_t>(r);
}

int32_t randomAround(int32_t base) {
    return base == 0 ? 0 : base / 2 + spotterRandom(base);
}

// Side tells who is faster, not where the car is: 1 when the player is faster, 2 otherwise and for
// three wide. The 0 left by a reset counts as 2.
int32_t sideIndex() {
    return g_spotAlongside.side == 1 ? 0 : 1;
}

// The wait grows with the square root of the episode's age. At verbosity 1 a fresh episode gives a
// root of 100 and a base of 2500; at an age of 30000 it gives 200 and 5000. The floor of 10000
// keeps the factor from falling below 1.
int32_t repeatDelay() {
    const SpotterAlongsideState& a = g_spotAlongside;
    const int32_t v = std::clamp(verbosity(), 0, 1);
    const int64_t elapsed = int64_t{kElapsedOffset[v]} + spotterNow() - a.episodeStart;
    const int32_t s = isqrt(std::max<int64_t>(10000, elapsed));
    return randomAround(static_cast<int32_t>(int64_t{kRepeatBase[v][sideIndex()]} * s / 100));
}

bool silenced(const RaceCar* p) {
    const int32_t kind = sessionCurKind();
    // The null test stands first because later terms read p.
    return !p || kind == kSession_Single || kind == kSession_Qualifying ||
           (spotterPlayerStatus() & PHYS_ENGINE_DEAD) != 0 || towStranded() || p->finished ||
           raceIsOver() || (spotterCaution() && !spotterInCautionLine(p)) || spotterHeld();
}

// Leaves lastPlay alone, since fullMachine measures from it how recently the slot spoke.
void machineReset() {
    SpotterAlongsideState& a = g_spotAlongside;
    a.state = 0;
    a.lastClip = SPCC_NONE;
    a.side = a.searchIndex = a.delay = a.threeWide = 0;
    spotterQueueClip(SLOT_ALONGSIDE, 0, SPCC_NONE);
    spotterClearPending(SLOT_ALONGSIDE);
}

void queue(int32_t priority) {
    SpotterClipId a, b, c;
    setSoundClips(&a, &b, &c);
    spotterQueueClips(SLOT_ALONGSIDE, priority, a, b, c);
    spotterSetPending(SLOT_ALONGSIDE);
}

// A car newly alongside must be moving and near the player's speed.
bool inSpeedWindow(const RaceCar* car, const RaceCar* p, int32_t v) {
    return car->advance >= kMoving && p->speed - car->speed <= kPlayerFaster[v] &&
           car->speed - p->speed <= kCarFaster[v];
}

bool stateIn(int32_t state, std::initializer_list<int32_t> list) {
    return std::find(list.begin(), list.end(), state) != list.end();
}

// Cars ahead are tried before those behind, so one ahead wins even when one behind is closer.
RaceCar* alongside(RaceCar* c, bool low) {
    if (!c) return nullptr;
    const int32_t index = std::clamp(g_spotAlongside.searchIndex, 0, 2);
    const int32_t length = std::max(trackLength(), 1);
    auto qualifies = [&](const RaceCar* car, bool isAhead, int32_t gap) {
        if (low ? car->lateral <= c->lateral + kSideGap : car->lateral >= c->lateral - kSideGap)
            return false;
        if (!spotterSameRoad(c, car) || car->lateral == LATERAL_OFF_WORLD) return false;
        // Moves c by its speed surplus over kLookSteps, so closing cars count early: with 2000
        // more speed, a car 70000 ahead is judged at 40000, inside the 45000 of index 0.
        int64_t from = int64_t{c->distance} + int64_t{kLookSteps} * (c->speed - car->speed);
        // The remainder is negative when a faster car pulls the point back over the line, hence
        // the length added below.
        from %= length;
        if (from < 0) from += length;
        const int32_t p = trackDeltaSigned(static_cast<int32_t>(from), car->distance);
        return isAhead ? (p < kAheadClose[index] || gap < kAheadClose[index])
                       : (-p < kBehindClose[index] || gap < kBehindClose[index]);
    };
    int32_t guard = RACE_CAR_SLOTS;
    // The guard bounds the walk should the ring not lead back to c.
    for (RaceCar* car = carRingAhead(c); car && car != c && guard-- > 0; car = carRingAhead(car)) {
        const int32_t gap = spotterGapAhead(c, car);
        // Stopping here relies on the ring being in track order: later cars are further still.
        if (gap >= kSearchReach) break;
        if (qualifies(car, true, gap)) return car;
    }
    guard = RACE_CAR_SLOTS;
    for (RaceCar* car = carRingBehind(c); car && car != c && guard-- > 0;
         car = carRingBehind(car)) {
        const int32_t gap = spotterGapAhead(car, c);
        if (gap >= kSearchReach) break;
        if (qualifies(car, false, gap)) return car;
    }
    return nullptr;
}

// Never gives 0, which is kept for finding a new car.
int32_t searchIndexFor(const RaceCar* p, const RaceCar* lo, const RaceCar* hi) {
    if ((lo && std::abs(lo->advance - p->advance) > 10548) ||
        (hi && std::abs(hi->advance - p->advance) > 8790))
        return 2;
    return 1;
}

void fullMachine() {
    SpotterAlongsideState& a = g_spotAlongside;
    RaceCar* p = spotterPlayerCar();
    if (silenced(p)) {
        machineReset();
        return;
    }
    const int32_t v = std::clamp(verbosity(), 0, 1);
    const int32_t now = spotterNow();
    // The search still uses the searchIndex of the step before; the one set further down takes
    // effect on the next step.
    RaceCar* lo = carAlongsideLow(p);
    RaceCar* hi = carAlongsideHigh(p);
    bool twoHigh = hi && !lo && carAlongsideHigh(hi);
    bool twoLow = lo && !hi && carAlongsideLow(lo);
    // The speed window applies only to a side not yet being followed. A car already called stays
    // in play whatever its speed, until it is out of reach.
    if (lo && !stateIn(a.state, {1, 2, 7, 8, 10, 14, 15}) && !inSpeedWindow(lo, p, v)) {
        lo = nullptr;
        twoLow = false;
    }
    if (hi && !stateIn(a.state, {4, 5, 7, 8, 9, 12, 13}) && !inSpeedWindow(hi, p, v)) {
        hi = nullptr;
        twoHigh = false;
    }
    a.searchIndex = a.state == 0 ? 0 : searchIndexFor(p, lo, hi);

    if (lo && hi) {
        int32_t priority = 200000;
        // From any state outside 7 to 11 this is a new three-wide episode; from 9, 10 or 11 it
        // resumes as the repeating state 8.
        if (a.state < 7 || a.state > 11) {
            a.state = 7;
            a.episodeStart = a.lastPlay = now;
            a.side = 2;
            priority = 1000000;
        } else if (a.state == 7 || a.state == 8) {
            // The first call, or the last repeat, must have left the slot before another is
            // queued.
            if (spotterPriority(SLOT_ALONGSIDE) != 0) return;
            a.state = 8;
        } else {
            a.state = 8;
        }
        a.delay = 0;
        queue(priority);
        return;
    }
    // Queues the clear call once: states 3, 6 and 11 fall through to the return, as does idle.
    if (!lo && !hi) {
        if (stateIn(a.state, {1, 2, 14, 15}))
            a.state = 3;
        else if (stateIn(a.state, {4, 5, 12, 13}))
            a.state = 6;
        else if (a.state >= 7 && a.state <= 10)
            a.state = 11;
        else
            return;
        SpotterClipId ca, cb, cc;
        setSoundClips(&ca, &cb, &cc);
        spotterQueueClips(SLOT_ALONGSIDE, 2000000, ca, cb, cc);
        return;
    }
    RaceCar* f = lo ? lo : hi;
    bool isNew = false, announce = false, repeat = false;
    switch (a.state) {
    case 0:
    case 3:
    case 6:
    case 7:
    case 11: isNew = true; break;
    case 1:
    case 14:
        if (hi) {
            isNew = true;
        } else {
            // The state follows a second car coming or going on the same side without starting a
            // new episode or wait.
            if (a.state == 1 && twoLow) a.state = 14;
            if (a.state == 14 && !twoLow) a.state = 1;
            announce = true;
        }
        break;
    case 4:
    case 12:
        if (lo) {
            isNew = true;
        } else {
            if (a.state == 4 && twoHigh) a.state = 12;
            if (a.state == 12 && !twoHigh) a.state = 4;
            announce = true;
        }
        break;
    case 2:
    case 15:
        if (hi) {
            isNew = true;
        } else {
            if (a.state == 2 && twoLow) a.state = 15;
            if (a.state == 15 && !twoLow) a.state = 2;
            repeat = true;
        }
        break;
    case 5:
    case 13:
        if (lo) {
            isNew = true;
        } else {
            if (a.state == 5 && twoHigh) a.state = 13;
            if (a.state == 13 && !twoHigh) a.state = 5;
            repeat = true;
        }
        break;
    case 8:
        // One of the two sides has emptied: 10 means the low car remains, 9 the high one.
        a.state = lo ? 10 : 9;
        queue(2000000);
        return;
    case 9:
        if (hi) return;
        a.state = 10;
        queue(1000000);
        return;
    case 10:
        if (lo) return;
        a.state = 9;
        queue(1000000);
        return;
    default: DebugPrintf("Unhandled modHiLoState.\n"); return;
    }
    if (announce) {
        // Until the clip is played the state stays put, so the call is queued again on later steps
        // with its clips chosen afresh.
        if (now - a.episodeStart < a.delay) return;
        queue(a.side == 1 ? 20000 : 1000000);
        return;
    }
    if (repeat) {
        if (now - a.lastPlay < a.delay) return;
        // A new wait is drawn for each repeat, but lastPlay moves only when the clip is heard.
        a.delay = repeatDelay();
        queue(100000);
        return;
    }
    if (!isNew) return;
    // Drops what is still queued, such as a clear call that the new car has made untrue.
    spotterQueueClip(SLOT_ALONGSIDE, 0, SPCC_NONE);
    // Idle for less than 4000 since the last play: the new car is called without the random first
    // wait.
    const bool justIdle = a.state == 0 && now - a.lastPlay < kQuietBeforeNewCar;
    a.episodeStart = now;
    a.side = f->speed >= p->speed ? 2 : 1;
    // Only a slower car at verbosity 1 waits: 3750 plus a random part of 7500. A car at least as
    // fast is called at once.
    const int32_t first = justIdle ? 0 : randomAround(kFirstBase[v][sideIndex()]);
    a.state = twoHigh ? 12 : twoLow ? 14 : f == lo ? 1 : 4;
    a.lastPlay = now;
    a.delay = first;
    if (first != 0) return;
    // The first call goes out now, so the delay already holds the wait before it may be queued
    // again.
    a.delay = repeatDelay();
    queue(1000000);
}

// Never calls a car's arrival. The alongside flag carries its presence from step to step and is
// dropped as soon as the clear call is set.
void clearOnly() {
    SpotterAlongsideState& a = g_spotAlongside;
    RaceCar* p = spotterPlayerCar();
    if (silenced(p)) {
        a.searchIndex = a.alongside = 0;
        spotterQueueClip(SLOT_ALONGSIDE, 0, SPCC_NONE);
        return;
    }
    if (!a.alongside) a.searchIndex = 0;
    RaceCar* lo = carAlongsideLow(p);
    RaceCar* hi = carAlongsideHigh(p);
    if (!a.alongside) {
        // Index 2 holds the tightest speed limits, and they apply only before a car is followed.
        if (lo && !inSpeedWindow(lo, p, 2)) lo = nullptr;
        if (hi && !inSpeedWindow(hi, p, 2)) hi = nullptr;
    } else {
        a.searchIndex = searchIndexFor(p, lo, hi);
    }
    if (a.alongside && !lo && !hi) {
        const int32_t r = spotterRandom(12);
        spotterSetPriority(SLOT_ALONGSIDE, 2000000);
        if (r <= 5)
            spotterSetClip(SLOT_ALONGSIDE, 70);
        else if (r == 6)
            spotterSetClips(SLOT_ALONGSIDE, 70, 70, SPCC_NONE);
        else if (r <= 8)
            spotterSetClips(SLOT_ALONGSIDE, 70, 71, SPCC_NONE);
        else
            spotterSetClip(SLOT_ALONGSIDE, 71);
        a.alongside = 0;
        return;
    }
    if (!lo && !hi) {
        a.alongside = 0;
    } else {
        // Empties the slot, so a clear call not yet played is withdrawn when a car is back
        // alongside.
        spotterQueueClip(SLOT_ALONGSIDE, 0, SPCC_NONE);
        a.alongside = 1;
    }
}

} // namespace

RaceCar* carAlongsideLow(RaceCar* c) {
    return alongside(c, true);
}

RaceCar* carAlongsideHigh(RaceCar* c) {
    return alongside(c, false);
}

void setSoundClips(SpotterClipId* outA, SpotterClipId* outB, SpotterClipId* outC) {
    const SpotterAlongsideState& s = g_spotAlongside;
    SpotterClipId a = SPCC_NONE, b = SPCC_NONE;
    // Keeps the last phrase by chance, but only if it belongs to the present state; a clip left
    // over from another state is never repeated here.
    auto keepLast = [](std::initializer_list<int32_t> set) {
        const SpotterClipId last = g_spotAlongside.lastClip;
        return spotterChance(70) && std::find(set.begin(), set.end(), last) != set.end();
    };
    switch (s.state) {
    case 1: a = spotterChance(70) ? 195 : 196; break;
    case 4: a = spotterChance(70) ? 197 : 198; break;
    case 2:
        if (keepLast({69, 202, 204})) {
            a = s.lastClip;
        } else {
            const int32_t r = spotterRandom(13);
            a = r <= 2 ? 202 : r <= 5 ? 204 : r <= 11 ? 69 : (spotterChance(70) ? 195 : 196);
        }
        break;
    case 5:
        if (keepLast({69, 201, 203})) {
            a = s.lastClip;
        } else {
            const int32_t r = spotterRandom(10);
            a = r <= 2 ? 201 : r <= 5 ? 203 : 69;
        }
        break;
    case 3:
    case 6: {
        const int32_t r = spotterRandom(6);
        a = r <= 2 ? 70 : r <= 4 ? 71 : (s.state == 3 ? 209 : 210);
        // Once a three-wide call has been heard, the clip for a single side is not used for the
        // clear call.
        if (s.threeWide) a = 71;
        if (spotterChance(20)) {
            b = a;
            a = 70;
        }
        break;
    }
    case 7: a = 65; break;
    case 8:
        if (keepLast({69, 68})) {
            a = s.lastClip;
        } else {
            const int32_t r = spotterRandom(8);
            a = r <= 3 ? 68 : r <= 6 ? 69 : 65;
        }
        break;
    case 9: a = 209; break;
    case 10: a = 210; break;
    case 11:
        a = 71;
        if (spotterChance(20)) {
            b = 71;
            a = 70;
        }
        break;
    case 12:
    case 13: a = 67; break;
    case 14:
    case 15: a = 66; break;
    default: DebugPrintf("Improper modHiLoState in setSoundClips.\n"); break;
    }
    *outA = a;
    *outB = b;
    *outC = SPCC_NONE;
}

void spotterAlongsideCheck() {
    const int32_t v = verbosity();
    if (v == 0 || v == 1)
        fullMachine();
    else if (v == 2)
        clearOnly();
    else if (v != 3 && v != 4)
        DebugPrintf("You've been messing with spotter verbosity, haven't you?!? >(\n");
}

// Verbosity 2 needs nothing here, because clearOnly settles its flag when it sets the call.
void spotterAlongsidePlayed() {
    SpotterAlongsideState& a = g_spotAlongside;
    const int32_t v = verbosity();
    if (v < 0 || v > 4) {
        DebugPrintf("Well, DON'T mess with spotter verbosity!!!  >>{\n");
        return;
    }
    if (v > 1) return;
    const int32_t now = spotterNow();
    a.lastPlay = now;
    a.lastClip = spotterClip(SLOT_ALONGSIDE);
    switch (a.state) {
    case 1:
    case 4:
    case 12:
    case 14:
        a.state = a.state == 1 ? 2 : a.state == 4 ? 5 : a.state == 12 ? 13 : 15;
        a.delay = repeatDelay();
        break;
    case 3:
    case 6:
    // The clear call has been heard, so the episode ends; the lastPlay just stored survives the
    // reset.
    case 11: machineReset(); break;
    // The state stays 7; fullMachine moves it to 8 once the slot is empty.
    case 7: a.threeWide = 1; break;
    case 9:
    case 10:
        a.state = a.state == 9 ? 2 : 5;
        a.episodeStart = now;
        a.delay = repeatDelay();
        break;
    default: break;
    }
}

void spotterAlongsideReset() {
    SpotterAlongsideState& a = g_spotAlongside;
    const int32_t v = verbosity();
    if (v == 0 || v == 1) {
        a.state = 0;
        a.lastClip = SPCC_NONE;
        a.delay = a.lastPlay = a.episodeStart = a.side = a.searchIndex = a.threeWide = 0;
    } else if (v == 2) {
        a.alongside = a.searchIndex = 0;
    } else if (v != 3 && v != 4) {
        DebugPrintf("You've been messing with spotter verbosity, haven't you?!? >(\n");
    }
}
