// Trouble on the track: the trouble class of every car is followed, and when it grows at one
// place of the track or just ahead of the player the spotter describes it ("There's a spin
// in Turn 3.", "Crash right in front of you!"), warns of slow cars and tells the player which
// lane to take. A host finds the accidents for everybody and sends each to its clients.
#include "sound/spotter/spotter_local.h"

#include "core/core_session.h"
#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

#include <algorithm>
#include <cstdlib>

// Follows the trouble class of every car and turns its growth into messages in the single accident
// slot. Each check first looks at the cars ahead of the player, then, except on a network slave,
// sums trouble by place and passes what it finds to spotterAccidentCall as a packed descriptor.
// The shared state holds the classes already known, the last records and a phase: 0 nothing
// pending, 1 an accident called by place, 2 one ahead of the player, 3 lane advice. Playing the
// message returns the phase to 0. spotterAccidentReset must run before the first check, so that
// cars start as unknown.
SpotterAccidentState g_spotAccident;

namespace {

SpotterAccidentSink s_accidentSink = nullptr;

// Marks a slot whose car has not been seen or is not in use; it has to fit the uint8_t tables of
// known classes.
constexpr int32_t kUnknown = 99;
constexpr int32_t kSlow = 11720;
constexpr int32_t kEarlyMs = 5000;
// The pits take the number after the track's last place, so up to TRACK_PLACES_MAX + 1 entries are
// used.
constexpr int32_t kPlaces = TRACK_PLACES_MAX + 2;

struct Totals {
    int32_t sum = 0, largest = 0, increase = 0, slow = 0;
    int32_t slowLane[4] = {0, 0, 0, 0};
    int32_t worstSlot = -1, worstIncrease = 0;
};

// One class followed towards the present one: a car seen for the first time reports
// nothing; a known class rises (and falls) a step at a time. Returns the unreported rise.
int32_t learn(uint8_t* known, int32_t present, bool mayFall) {
    // With 1 known and 4 present the rise is 3, or 2 when the chance step has just moved the known
    // class to 2. The rise comes back at each check until the known class catches up or a caller
    // sets it. Unknown is handled before the comparisons, or 99 would look like a class to fall
    // from.
    int32_t k = *known;
    int32_t increase = 0;
    if (present == kUnknown) {
        k = kUnknown;
    } else if (k == kUnknown) {
        k = present;
    } else if (k < present) {
        if (spotterChance(10)) ++k;
        increase = present - k;
    } else if (k > 0 && present < k && mayFall && spotterChance(10)) {
        --k;
    }
    *known = static_cast<uint8_t>(k);
    return increase;
}

// A tie goes to the lower lane, and with no slow cars the answer is lane 1.
int32_t busiestLane(const Totals& t) {
    int32_t lane = 1;
    for (int32_t l = 2; l <= 3; ++l)
        if (t.slowLane[l] > t.slowLane[lane]) lane = l;
    return lane;
}

void addCar(Totals& t, int32_t cls, const RaceCar* car) {
    t.sum += cls;
    t.largest = std::max(t.largest, cls);
    // In the first 5000 ms no car counts as slow. The lane is used as an index, so trackLane has
    // to stay within 0 to 3.
    if (car->speed < kSlow && spotterNow() > kEarlyMs) {
        ++t.slow;
        ++t.slowLane[trackLane(car->distance, car->lateral, nullptr)];
    }
}

// The limits are the widths of the descriptor's fields, 8 bits for the sum and 4 for the slow
// count and the largest class, so a sum of 300 is kept as 255.
SpotterAccidentRecord recordOf(int32_t place, int32_t lane, const Totals& t) {
    return SpotterAccidentRecord{place, lane, std::min(t.sum, 255), std::min(t.slow, 15),
                                 std::min(t.largest, 15)};
}

int32_t pitsPlace() {
    return std::clamp(trackDesc().placeCount, 0, TRACK_PLACES_MAX);
}

// At the pits the scale of a wreck stops at "We've got a wreck".
int32_t capAtPits(int32_t clip, int32_t place) {
    return place == pitsPlace() && clip >= 50 && clip <= 55 ? std::min(clip, 53) : clip;
}

bool playerAtLarge(const RaceCar* p) {
    return p && spotterMayTalk() && p->status != CAR_DISQUALIFIED;
}

// Compares the car's share of the racing line's speed with the player's share; 10000 means equal
// pace. A car at 5200 against a player at 8000 gives 6500. It returns 0, the slowest answer, when
// either reference is missing.
int32_t relativePace(const RaceCar* car, int32_t playerPace) {
    const int32_t line = lineSpeedAt(LINE_RACE, car->distance);
    if (line <= 0 || playerPace <= 0) return 0;
    return static_cast<int32_t>(int64_t{car->speed} * 10000 / line * 10000 / playerPace);
}

// The cars ahead of the player on its road, within the range.
template <typename F> void forEachAhead(RaceCar* p, F&& f) {
    for (RaceCar* c = spotterNextAheadSameRoad(p, p); c; c = spotterNextAheadSameRoad(p, c)) f(c);
}

void aheadRule(RaceCar* p) {
    SpotterAccidentState& s = g_spotAccident;
    // The player's own class is followed even when the spotter stays silent, because
    // spotterAccidentCall uses it to leave out an accident the player is part of. It rises at once
    // and falls a step at a time.
    const int32_t own = carTroubleClass(p);
    if (own > s.ownClass)
        s.ownClass = own;
    else if (own < s.ownClass && spotterChance(10))
        --s.ownClass;
    if (spotterVerbosity() >= 3 || spotterIsQualifying() ||
        (spotterPlayerStatus() & PHYS_ENGINE_DEAD) || towStranded() || !playerAtLarge(p))
        return;
    const int32_t line = lineSpeedAt(LINE_RACE, p->distance);
    const int32_t playerPace =
        line > 0 ? static_cast<int32_t>(int64_t{p->speed} * 10000 / line) : 0;
    const bool early = spotterNow() < kEarlyMs;
    bool isAhead[RACE_CAR_SLOTS] = {};
    Totals t;
    forEachAhead(p, [&](RaceCar* c) {
        int32_t cls = carTroubleClass(c);
        if (cls == 2 && early) cls = 0;
        addCar(t, cls, c);
        isAhead[c->slot] = true;
    });
    for (int32_t slot = 0; slot < RACE_CAR_SLOTS; ++slot) {
        RaceCar* c = raceCarAt(slot);
        const bool inUse = c && slot < raceCarCount() && !spotterCarParked(c) && c != p;
        const int32_t present = inUse ? carTroubleClass(c) : kUnknown;
        // Class 1 is also the mark left by the slow-car call below. It may not fall while the car
        // is still at 6499 or less of the player's pace, or the same car would be announced again.
        const bool mayFall =
            inUse && (s.knownAhead[slot] != 1 || playerPace < 2000 || spotterOnPitRoad(c) ||
                      spotterIsPaceCar(c) || relativePace(c, playerPace) > 6499);
        const int32_t inc = learn(&s.knownAhead[slot], present, mayFall);
        // Cars that are not ahead are still learned, so old trouble does not count as new when the
        // player comes up behind it.
        if (!isAhead[slot]) continue;
        t.increase += inc;
        if (inc > t.worstIncrease) {
            t.worstIncrease = inc;
            t.worstSlot = slot;
        }
    }
    // A pending call by place gives way only to at least half its trouble: against 10, a sum of 4
    // stops here and 5 goes on. A pending call ahead needs at least its own sum.
    if (s.phase == 1 && 2 * t.sum < s.sumAtCall) return;
    if (s.phase == 2 && t.sum < s.sumAtCall) return;
    const int32_t range = spotterRange();
    // With 3 on record, a sum of 8 with a rise of 4 is news and a sum of 7 is not. With nothing on
    // record a rise of 2 is enough.
    if (((t.sum > s.ahead.sum + 4 && t.increase > 3) || (t.increase >= 2 && s.ahead.sum == 0)) &&
        t.worstSlot >= 0) {
        RaceCar* worst = raceCarAt(t.worstSlot);
        const int32_t lane = busiestLane(t);
        const int32_t place = carPlace(worst);
        int32_t d = capAtPits(accidentDescription(t.sum, t.largest, t.slow, lane), place);
        // All cars ahead become fully known here, or the same rise would be found again at the
        // next check.
        forEachAhead(p, [&](RaceCar* c) {
            s.knownAhead[c->slot] = static_cast<uint8_t>(carTroubleClass(c));
        });
        s.ahead = recordOf(place, lane, t);
        s.aheadHold = 10 + spotterRandom(20);
        // The classes and the record are already taken, so an accident found during a hold is not
        // called afterwards for the same rise.
        if (spotterHeld()) return;
        s.phase = 2;
        s.sumAtCall = t.sum;
        spotterSetPriority(SLOT_ACCIDENT, 3000000);
        const int32_t gap = spotterGapAhead(p, worst);
        // The far half of the range names the place. Nearer, one clip has to do: with a range of
        // 800000, a gap of 400000 names the place, 250000 can give clip 61, and anything under
        // 180000 gives clip 58.
        if (gap >= range / 2) {
            spotterSetClips(SLOT_ACCIDENT, d, SPCC_PLACE_BASE + spotterPlaceNumber(place),
                            SPCC_NONE);
            return;
        }
        if (gap < 180000)
            d = 58;
        else if (t.largest <= 2)
            ;
        else if (d == 50)
            d = 59;
        else if (spotterChance(50))
            d = 60;
        else
            d = gap >= range / 4 ? 61 : 60;
        spotterSetClip(SLOT_ACCIDENT, d);
        return;
    }
    // Trouble that is not news brings lane advice, and only when nothing else is pending. The
    // advice is withdrawn once the sum falls below 2.
    if (t.sum >= 2) {
        if (spotterHeld() || s.phase != 0 || spotterOnPitRoad(p)) return;
        int32_t advice = 0;
        if (spotterSafeLane(&advice)) {
            spotterQueueClip(SLOT_ACCIDENT, 500000, spotAcc(advice));
            s.phase = 3;
            s.sumAtCall = t.sum;
            s.aheadHold = 10 + spotterRandom(12);
            // The sum stored here is what later growth is measured against, both above and in
            // spotterAccidentCall.
            s.ahead = recordOf(carPlace(p), 0, t);
        }
    } else if (s.phase == 3) {
        spotterEmpty(SLOT_ACCIDENT);
        s.phase = 0;
        s.sumAtCall = 0;
    }
    // A slow car ahead, at most once in 20 to 30 seconds.
    const int32_t now = spotterNow();
    if (now < s.nextSlowTime || spotterCaution() || !spotterIsRace() || spotterVerbosity() > 1 ||
        playerPace < 2000)
        return;
    for (RaceCar* c = spotterNextAheadSameRoad(p, p); c && spotterGapAhead(p, c) < range / 2;
         c = spotterNextAheadSameRoad(p, c)) {
        // Only a car known to be free of trouble is called slow; setting it to 1 below keeps it
        // from being called twice.
        if (s.knownAhead[c->slot] != 0 || spotterOnPitRoad(c) || spotterIsPaceCar(c)) continue;
        if (relativePace(c, playerPace) >= 6500) continue;
        const int32_t lane = trackLane(c->distance, c->lateral, nullptr);
        SpotterClipId clip = 57;
        if (!spotterChance(50)) clip = lane == 1 ? 207 : lane == 3 ? 208 : 57;
        spotterQueueClip(SLOT_ACCIDENT, 400000, clip);
        s.knownAhead[c->slot] = 1;
        s.nextSlowTime = now + 20000 + spotterRandom(10000);
        return;
    }
}

void anywhereRule() {
    SpotterAccidentState& s = g_spotAccident;
    const int32_t places = pitsPlace() + 1;
    Totals at[kPlaces];
    int32_t placeOf[RACE_CAR_SLOTS];
    int32_t present[RACE_CAR_SLOTS];
    for (int32_t slot = 0; slot < RACE_CAR_SLOTS; ++slot) {
        const RaceCar* c = raceCarAt(slot);
        present[slot] = kUnknown;
        placeOf[slot] = -1;
        if (!c || slot >= raceCarCount() || spotterIsPaceCar(c) || spotterCarParked(c)) continue;
        present[slot] = carTroubleClass(c);
        // The clamp keeps the place inside the totals array.
        placeOf[slot] = std::clamp(carPlace(c), 0, places - 1);
        addCar(at[placeOf[slot]], present[slot], c);
    }
    for (int32_t slot = 0; slot < RACE_CAR_SLOTS; ++slot) {
        const int32_t inc = learn(&s.knownAnywhere[slot], present[slot], true);
        if (placeOf[slot] >= 0) at[placeOf[slot]].increase += inc;
    }
    int32_t P = -1;
    // The place with the greatest rise wins, and a tie goes to the lower place number.
    for (int32_t i = 0; i < places; ++i)
        if (at[i].increase > 0 && (P < 0 || at[i].increase > at[P].increase)) P = i;
    if (P >= 0) {
        const Totals& t = at[P];
        const bool found = (t.sum > s.current.sum + 4 && t.increase > 3) ||
                           (t.increase >= 2 && s.current.sum == 0);
        if (found && s.current.sum < t.sum) {
            // Only the cars at the chosen place become known, so rises elsewhere stay unreported
            // for later checks.
            for (int32_t slot = 0; slot < RACE_CAR_SLOTS; ++slot)
                if (placeOf[slot] == P) s.knownAnywhere[slot] = static_cast<uint8_t>(present[slot]);
            s.current = recordOf(P, busiestLane(t), t);
            s.currentCountdown = 12 + spotterRandom(40);
            s.currentReported = 0;
        }
    }
    if (s.currentCountdown <= 0) return;
    // While the countdown runs, new trouble is measured against this record. At zero the record is
    // cleared, and a rise of 2 counts as news again.
    if (--s.currentCountdown == 0) {
        s.current = SpotterAccidentRecord{};
        s.currentReported = 0;
        return;
    }
    if (s.currentReported) return;
    const int32_t descriptor = accidentDescriptorPack(s.current);
    spotterAccidentCall(descriptor);
    // Sent whether or not the call above was made to the host's own player, since each client
    // decides for itself.
    if (netRole() == NET_MASTER && s_accidentSink) s_accidentSink(descriptor);
    s.currentReported = 1;
}

} // namespace

void spotterSetAccidentSink(SpotterAccidentSink sink) {
    s_accidentSink = sink;
}

// The clip follows the worst class first: up to 1 a slow car, 2 a clip by lane, above that the
// scale from 50 to 55 by the sum. A sum of 20, a largest class of 6 and 4 slow cars give 54; a
// chance step could make it 55 or 53, but fewer than 6 slow cars hold it to 54.
int32_t accidentDescription(int32_t sum, int32_t largest, int32_t slowCount, int32_t lane) {
    if (largest <= 1) {
        if (lane == 1) return 207;
        if (lane == 3) return 208;
        if (lane != 0 && lane != 2) DebugPrintf("Improper trackLane in accidentDescription.\n");
        return 57;
    }
    if (largest == 2) {
        if (lane == 1) return 206;
        if (lane == 3) return 205;
        if (lane != 2) DebugPrintf("Improper trackLane in accidentDescription.\n");
        return 56;
    }
    int32_t d;
    if (sum < 3) {
        DebugPrintf("Too-low trouble in accidentDescription\n");
        d = 50;
    } else {
        d = sum == 3 ? 50 : sum == 4 ? 51 : sum <= 7 ? 52 : sum <= 17 ? 53 : sum <= 27 ? 54 : 55;
    }
    // These two limits come before the chance step, so it can pass them by one; the slow-car
    // limits after it are final.
    if (largest <= 3) d = std::min(d, 51);
    if (largest <= 5) d = std::min(d, 52);
    if (spotterChance(10))
        ++d;
    else if (spotterChance(10))
        --d;
    d = std::clamp(d, 50, 55);
    if (slowCount < 3) d = std::min(d, 53);
    if (slowCount < 6) d = std::min(d, 54);
    return d;
}

// Place 5, lane 2, sum 20, count 4 and largest 6 give the bytes 133, 20 and 100, or 6558853. The
// place is masked and not clamped, so it must be below 64.
int32_t accidentDescriptorPack(const SpotterAccidentRecord& r) {
    const uint32_t b0 =
        (static_cast<uint32_t>(r.place) & 63) | ((static_cast<uint32_t>(r.lane) & 3) << 6);
    const uint32_t b1 = static_cast<uint32_t>(std::clamp(r.sum, 0, 255));
    const uint32_t b2 = static_cast<uint32_t>(std::clamp(r.count, 0, 15)) |
                        (static_cast<uint32_t>(std::clamp(r.largest, 0, 15)) << 4);
    return static_cast<int32_t>(b0 | b1 << 8 | b2 << 16);
}

// The record is filled in even when the answer is false, so the caller has to test the result
// before using it.
bool accidentDescriptorUnpack(int32_t descriptor, SpotterAccidentRecord* r) {
    const uint32_t d = static_cast<uint32_t>(descriptor);
    r->place = d & 63;
    r->lane = (d >> 6) & 3;
    r->sum = (d >> 8) & 255;
    r->count = (d >> 16) & 15;
    r->largest = (d >> 20) & 15;
    // A descriptor from the network names a place and a lane of this track, or nothing.
    return r->place <= pitsPlace() && r->lane >= 1 && r->lane <= 3;
}

void spotterAccidentCall(int32_t descriptor) {
    SpotterAccidentState& s = g_spotAccident;
    SpotterAccidentRecord a;
    if (!accidentDescriptorUnpack(descriptor, &a)) {
        DebugPrintf("spotter: an accident at no place of this track is not called\n");
        return;
    }
    RaceCar* p = spotterPlayerCar();
    if ((a.place == s.called.place && a.sum == s.called.sum) || spotterVerbosity() == 4) return;
    if (s.phase == 1 && a.sum < s.sumAtCall) return;
    // A pending call ahead or lane advice gives way only to more than twice its sum: against 6, it
    // takes 13.
    if ((s.phase == 2 || s.phase == 3) && a.sum <= 2 * s.sumAtCall) return;
    if (a.sum <= 2 * s.ahead.sum) return;
    // No call when the player is at that place in trouble at least as bad as the worst car there.
    if (!p || (s.ownClass >= a.largest && a.place == carPlace(p))) return;
    if (spotterContactHold() || !playerAtLarge(p)) return;
    const int32_t d = capAtPits(accidentDescription(a.sum, a.largest, a.count, a.lane), a.place);
    s.called = a;
    s.calledHold = 30;
    s.phase = 1;
    s.sumAtCall = a.sum;
    spotterQueueClips(SLOT_ACCIDENT, 3000000, d, SPCC_PLACE_BASE + spotterPlaceNumber(a.place),
                      SPCC_NONE);
}

void spotterAccidentCheck() {
    SpotterAccidentState& s = g_spotAccident;
    RaceCar* p = spotterPlayerCar();
    // The cars ahead go first: the phase and sum they leave make spotterAccidentCall turn down the
    // same accident by place unless it is more than twice as large.
    if (p) aheadRule(p);
    if (netRole() != NET_SLAVE && !spotterIsQualifying()) anywhereRule();
    // The holds count checks, not milliseconds; when one runs out its record is cleared and a
    // similar accident can be called again.
    if (s.calledHold > 0 && --s.calledHold == 0) s.called = SpotterAccidentRecord{};
    if (s.aheadHold > 0 && --s.aheadHold == 0) s.ahead = SpotterAccidentRecord{};
}

void spotterAccidentPlayed() {
    SpotterAccidentState& s = g_spotAccident;
    s.phase = 0;
    s.sumAtCall = 0;
    s.lastClip = spotterClip(SLOT_ACCIDENT);
}

// Sets the known class directly, so the car's present trouble is not reported as a rise. A slave
// leaves the by-place table alone because it never runs that rule.
int32_t spotterNoteCarTrouble(RaceCar* car) {
    if (!car || car->slot < 0 || car->slot >= RACE_CAR_SLOTS) return 0;
    const int32_t cls = carTroubleClass(car);
    SpotterAccidentState& s = g_spotAccident;
    s.knownAhead[car->slot] = static_cast<uint8_t>(cls);
    if (netRole() != NET_SLAVE) s.knownAnywhere[car->slot] = static_cast<uint8_t>(cls);
    return cls;
}

void spotterAccidentReset() {
    SpotterAccidentState& s = g_spotAccident;
    s = SpotterAccidentState{};
    s.lastClip = SPCC_NONE;
    // Unknown and not 0: from 0, a car already in trouble at first sight would count as a fresh
    // rise.
    for (uint8_t& k : s.knownAnywhere) k = kUnknown;
    for (uint8_t& k : s.knownAhead) k = kUnknown;
}
