// The race as the spotter's checks see it: the player's car and what it may be told, the
// range of ten seconds at the track's reference lap, pit roads and their zones, and the
// spotter's own random draws.
#include "sound/spotter/spotter_local.h"

#include "core/core_math.h"
#include "core/core_options.h"
#include "core/core_text.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace {

constexpr int32_t kSession_Qualifying = 4, kSession_Race = 5;
constexpr int32_t kSlow = 11719;
constexpr uint32_t kEighthTurn = 0x20000000u;
constexpr int32_t kContactHoldMs = 2000;
constexpr int32_t kPitZoneInside = 37500;
// Ten seconds at about 180 mph, for a track without a reference lap time.
constexpr int32_t kDefaultRange = 15840000;

int32_t absAngle(BinaryAngle a) {
    const int32_t s = static_cast<int32_t>(a);
    return s == INT32_MIN ? INT32_MAX : std::abs(s);
}

} // namespace

int32_t spotterVerbosity() {
    return g_gameOptions.spotterLevel;
}

RaceCar* spotterPlayerCar() {
    return g_playerCar;
}

int32_t spotterNow() {
    return raceClockMs();
}

bool spotterIsRace() {
    return sessionCurKind() == kSession_Race;
}

bool spotterIsQualifying() {
    return sessionCurKind() == kSession_Qualifying;
}

bool spotterCaution() {
    return cautionActive();
}

bool spotterMayTalk() {
    const RaceCar* p = spotterPlayerCar();
    return p && !p->finished && !raceIsOver() && p->status != CAR_DISQUALIFIED;
}

uint32_t spotterPlayerStatus() {
    return playerPhysicsFlags();
}

bool spotterRunning() {
    return (spotterPlayerStatus() & PHYS_ENGINE_DEAD) == 0 && !towStranded();
}

bool spotterContactHold() {
    const int32_t t = g_spotFlags.contactTime;
    return t != 0 && spotterNow() - t < kContactHoldMs && spotterNow() >= t;
}

bool spotterHeld() {
    const RaceCar* p = spotterPlayerCar();
    if (!p) return true;
    return static_cast<uint32_t>(absAngle(p->heading)) > kEighthTurn || p->speed <= kSlow ||
           spotterContactHold();
}

int32_t spotterRange() {
    const int32_t length = trackLength();
    const TrackDescription& d = trackDesc();
    // A description without BLAPT falls back to the base lap, and one with neither to a
    // nominal ten seconds.
    const int32_t lap = d.blapt > 0 ? d.blapt : d.blap;
    if (lap <= 0 || length <= 0) return kDefaultRange;
    return static_cast<int32_t>(std::min<int64_t>(int64_t{length} * 10000 / lap, INT32_MAX));
}

bool spotterOnPitRoad(const RaceCar* car) {
    return car && car->inPitArea != 0;
}

bool spotterInCautionLine(const RaceCar* car) {
    return car && car->cautionValue == 0;
}

bool spotterInPitZone(const RaceCar* car) {
    if (!car) return false;
    const TrackDescription& d = trackDesc();
    const int32_t range = spotterRange();
    for (int32_t r = 0; r < (d.hasPit2 ? 2 : 1); ++r) {
        const PitRoad& p = d.pit[r];
        const int32_t start = p.entry - range / 6;
        const int32_t span = trackDeltaForward(start, p.exit);
        const int32_t along = trackDeltaForward(start, car->distance);
        if (span <= 0 || along > span) continue;
        // The line from inside the wall line at the entry to inside it at the exit; a car
        // beyond it, on the pit side, is in the zone.
        const int32_t side = p.stallLateral < 0 ? -1 : 1;
        const int32_t from = lineLateralAt(LINE_MAXPANIC, p.entry) - side * kPitZoneInside;
        const int32_t to = lineLateralAt(LINE_MINPANIC, p.exit) - side * kPitZoneInside;
        const int32_t entryAlong = trackDeltaForward(start, p.entry);
        int64_t boundary = from;
        if (along > entryAlong && span > entryAlong)
            boundary = from + (int64_t{to} - from) * (along - entryAlong) / (span - entryAlong);
        if (int64_t{side} * (car->lateral - boundary) > 0) return true;
    }
    return false;
}

int32_t spotterPitReference() {
    const int32_t centre = carPitStallCentre(spotterPlayerCar());
    return centre >= 0 ? centre : 0;
}

int32_t spotterPastPitReference() {
    const RaceCar* p = spotterPlayerCar();
    return p ? trackDeltaForward(spotterPitReference(), p->distance) : 0;
}

// The spotter draws from a stream of its own: what it says depends on when its clips end,
// and the race's stream must not, or a replayed or networked race would drift.
namespace {
std::atomic<uint32_t> s_spotterSeed{0x2545F491u};
}

void spotterRandomSeed(uint32_t value) {
    s_spotterSeed.store(value | 1u, std::memory_order_relaxed);
}

uint32_t spotterRandomNext() {
    uint32_t seed = s_spotterSeed.load(std::memory_order_relaxed) * 1664525u;
    s_spotterSeed.store(seed, std::memory_order_relaxed);
    return seed;
}

int32_t spotterRandom(int32_t n) {
    return n > 0 ? static_cast<int32_t>((spotterRandomNext() >> 8) % static_cast<uint32_t>(n)) : 0;
}

bool spotterChance(int32_t percent) {
    return spotterRandom(100000) < percent * 1000;
}

bool spotterChanceMilli(int32_t thousandths) {
    return spotterRandom(100000) < thousandths;
}

int32_t spotterGapAhead(const RaceCar* a, const RaceCar* b) {
    return trackDeltaForward(a->distance, b->distance);
}

bool spotterSameRoad(const RaceCar* a, const RaceCar* b) {
    return spotterOnPitRoad(a) == spotterOnPitRoad(b);
}

bool spotterIsPaceCar(const RaceCar* car) {
    return car && car->slot == paceCarSlot();
}

bool spotterCarParked(const RaceCar* car) {
    return !car || car->lateral == LATERAL_OFF_WORLD || car->offTrack != 0;
}

RaceCar* spotterNextAheadSameRoad(const RaceCar* from, const RaceCar* car) {
    const int32_t range = spotterRange();
    int32_t guard = RACE_CAR_SLOTS;
    for (RaceCar* c = carRingAhead(car); c && c != from && guard-- > 0; c = carRingAhead(c)) {
        if (spotterGapAhead(from, c) >= range) return nullptr;
        if (spotterIsPaceCar(c) || spotterCarParked(c) || !spotterSameRoad(from, c)) continue;
        return c;
    }
    return nullptr;
}
