// The crew chief: failures of the player's car, fuel, tyre wear, the engine, damage, and the
// confirmations of the pit requests set in the blackbox.
#include "sound/spotter/spotter_local.h"

#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

#include <algorithm>

// Watches the player's car and pit requests and queues the crew chief's calls, each topic on its
// own sound slot. The checks for fuel, tyres and damage act at most once per pass through a
// stretch after the pit reference, using a flag that is armed again outside it. What has been
// measured, said or is waiting is kept in one shared state, and the played handlers advance it
// only when a clip has been heard. The reset has to run before the checks, since it sets the
// markers for no failure and no fuel reading and draws the random thresholds.
SpotterCrewState g_spotCrew;

namespace {

// In hundredths of a gallon, like the other fuel amounts here: 22 gallons.
constexpr int32_t kFullTank = 2200;
constexpr int32_t kSplash = 300; // less than 3 gallons to add
constexpr int32_t kRequestSettle = 3000;
constexpr int32_t kTen4 = 167;
// Bits of a mask, so several damaged areas fit in one value and can be compared with those already
// reported.
enum : int32_t { DAMAGE_LF = 1, DAMAGE_RF = 2, DAMAGE_REAR = 4 };

// The request groups the confirmations walk, in the order the crew chief speaks of them.
enum RequestGroup : int32_t {
    REQ_REPAIR,
    REQ_TYRES,
    REQ_PRESSURE,
    REQ_WEDGE,
    REQ_SPOILER,
    REQ_FUEL,
    REQ_TAPE,
    // The group values index announced and seen, so a new group goes before this count and needs
    // room in both arrays.
    REQ_GROUPS
};

// The pit stop reads a request's wheel as the physics wheel; its setup row (0 RF, 1 RR,
// 2 LR, 3 LF).
int32_t rowOfWheel(int32_t wheel) {
    // Wheels 1 and 3 give rows 1 and 0, the right side; wheels 0 and 2 give rows 2 and 3, the
    // left.
    static const int32_t kRows[4] = {2, 1, 3, 0};
    return kRows[wheel & 3];
}

bool playerMayTalk() {
    return spotterMayTalk();
}

int32_t trackMiles1000() {
    return std::max(trackDesc().lengthThousandths, 1);
}

// Average fuel a lap (hundredths of a gallon): the measured laps, else an estimate from the
// length; never 0, since the mileage and the laps of fuel divide by it.
int32_t averageUse() {
    const SpotterCrewState& c = g_spotCrew;
    int64_t sum = 0;
    for (int32_t i = 0; i < c.fuelHistoryCount; ++i) sum += c.fuelHistory[i];
    int64_t a = c.fuelHistoryCount > 0 ? sum / c.fuelHistoryCount : 0;
    // 350 is 3.50 miles a gallon in hundredths, the same figure the reset gives mileage. A 2.5
    // mile track gives 2500 * 10 / 350 = 71, or 0.71 gallons a lap.
    if (a <= 0) a = int64_t{trackMiles1000()} * 10 / 350;
    return static_cast<int32_t>(std::max<int64_t>(a, 1));
}

// Laps to go of the player's race in hundredths: the laps after this one and what is left
// of this one.
int32_t hundredthsToGo(const RaceCar* p) {
    const int32_t length = std::max(trackLength(), 1);
    // With 10 laps to go and 40 percent of this lap left, the result is 900 + 40 = 940. With no
    // laps to go the sum is negative and is clamped to 0.
    const int64_t left =
        int64_t{p->lapsToGo - 1} * 100 + int64_t{trackDeltaForward(p->distance, 0)} * 100 / length;
    return static_cast<int32_t>(std::clamp<int64_t>(left, 0, INT32_MAX / 4));
}

// Runs once a lap, so the drop since the last reading is one lap's use. A fuelPrevious of -1 means
// there is no reading yet, and the first lap only stores one.
void fuelMeasure(const RaceCar* p, int32_t fuel) {
    SpotterCrewState& c = g_spotCrew;
    if (c.fuelPrevious >= 0) {
        if (c.fuelPrevious >= fuel && !spotterCaution()) {
            const int32_t use = c.fuelPrevious - fuel;
            // A lap under caution or in the pits uses far less: it would spoil the average.
            if (c.fuelHistoryCount == 0 || use * 2 >= c.fuelHistory[0]) {
                for (int32_t i = SPOTTER_FUEL_HISTORY - 1; i > 0; --i)
                    c.fuelHistory[i] = c.fuelHistory[i - 1];
                // The newest lap sits at index 0, where the test above looks for it; the oldest
                // drops off the end.
                c.fuelHistory[0] = use;
                c.fuelHistoryCount =
                    std::min<int32_t>(c.fuelHistoryCount + 1, SPOTTER_FUEL_HISTORY);
            }
        }
        // More fuel than last time means the car was refuelled, so the low-fuel warnings start
        // over.
        if (fuel > c.fuelPrevious) c.fuelStage = 0;
    }
    c.fuelPrevious = fuel;
    const int32_t a = averageUse();
    if (c.fuelHistoryCount > 0)
        c.mileage =
            static_cast<int32_t>(std::min<int64_t>(int64_t{trackMiles1000()} * 10 / a, 999));
    // In a race the default fill is half as much again as the average use over the laps to go: 71
    // a lap and 10 laps give 1060 before clampFuel.
    if (spotterIsRace())
        pitRequests.defaultFuel =
            clampFuel(static_cast<int32_t>(int64_t{a} * 3 / 2 * std::max(p->lapsToGo, 0)));
    else
        pitRequests.defaultFuel = kFullTank;
}

void fuelCalls(const RaceCar* p, int32_t fuel) {
    SpotterCrewState& c = g_spotCrew;
    // Without a measured lap nothing is called: the estimate from the track length alone is not
    // enough for a warning.
    if (spotterVerbosity() > 2 || fuel > 220 || c.fuelHistoryCount == 0) return;
    const int32_t a = averageUse();
    const int32_t length = std::max(trackLength(), 1);
    const int32_t toEntry = trackDeltaForward(p->distance, trackDesc().pit[0].entry);
    // Hundredths of a lap the fuel lasts beyond the next pit entry. With 220 left, 71 a lap and
    // the entry 0.9 laps ahead, this is 309 - 90 = 219, so two laps.
    const int64_t h = int64_t{fuel} * 100 / a - int64_t{toEntry} * 100 / length;
    // In a race there is no warning when the fuel outlasts the distance to go by more than a third
    // of a lap.
    if (spotterIsRace() && h > hundredthsToGo(p) + 33) return;
    const int64_t laps = h / 100;
    // The stage rises as the fuel falls, and a branch whose stage has been reached returns, so a
    // warning is not repeated. Only the last branch, with no full lap left, calls again each lap.
    int32_t& g = c.fuelStage;
    if (laps <= 0) {
        g = 11;
        spotterQueueClip(SLOT_FUEL, 500000, 129);
    } else if (laps == 1) {
        if (g >= 9) return;
        // From stage 2 on the lead-in 125 has been used already, so the lap call goes out without
        // it.
        spotterQueueClips(SLOT_FUEL, 100000, g >= 2 ? 128 : 125, g >= 2 ? SPCC_NONE : 128,
                          SPCC_NONE);
        g = 9;
    } else if (laps == 2) {
        if (g >= 7) return;
        spotterQueueClips(SLOT_FUEL, 10000, g >= 2 ? 127 : 125, g >= 2 ? SPCC_NONE : 127,
                          SPCC_NONE);
        g = 7;
    } else if (laps <= 4) {
        if (g >= 4 || g == 2) return;
        g = 5;
        spotterQueueClip(SLOT_FUEL, static_cast<int32_t>(6 - laps) * 3000, 125);
    } else if (laps == 5) {
        if (g >= 3) return;
        spotterQueueClips(SLOT_FUEL, 3000, g >= 2 ? 126 : 125, g >= 2 ? SPCC_NONE : 126, SPCC_NONE);
        g = 3;
    } else if (laps >= 7 && g < 1) {
        g = 1;
        spotterQueueClip(SLOT_FUEL, 1000, 125);
    }
}

// ---- the blackbox's requests ----

int32_t fillTo() {
    // -1 stands for the crew's own figure, which fuelMeasure works out again each lap.
    return pitRequests.fuelToAdd == -1 ? pitRequests.defaultFuel : pitRequests.fuelToAdd;
}

// Packs a group's request into one number, so a change shows in a single comparison. Tyres on
// wheels 1 and 3 give 2 + 8 = 10.
int32_t requestValue(int32_t g) {
    const PitRequestBlock& r = pitRequests;
    switch (g) {
    case REQ_REPAIR: return r.noRepair;
    case REQ_TYRES: {
        int32_t bits = 0;
        for (int32_t w = 0; w < 4; ++w)
            if (r.changeTyre[w]) bits |= 1 << w;
        return bits;
    }
    case REQ_PRESSURE: {
        int32_t v = 0;
        // One byte a wheel: only the low eight bits of each pressure take part in the comparison.
        for (int32_t w = 0; w < 4; ++w) v |= (r.pressure[w] & 0xFF) << (8 * w);
        return v;
    }
    case REQ_WEDGE: return r.crossWeight;
    case REQ_SPOILER: return r.rearSpoiler;
    case REQ_FUEL: return fillTo();
    case REQ_TAPE: return r.grilleTape;
    default: return 0;
    }
}

// The confirmation of a group's request, or none when it leaves the car as it is.
SpotterClipId requestClip(int32_t g) {
    const PitRequestBlock& r = pitRequests;
    switch (g) {
    case REQ_REPAIR: return r.noRepair ? 164 : 163;
    case REQ_TYRES: {
        bool right = false, left = false;
        for (int32_t w = 0; w < 4; ++w) {
            if (!r.changeTyre[w]) continue;
            (rowOfWheel(w) <= 1 ? right : left) = true;
        }
        return right && left ? 151 : right ? 152 : left ? 153 : SPCC_NONE;
    }
    case REQ_PRESSURE: {
        bool up = false, down = false;
        for (int32_t w = 0; w < 4; ++w) {
            const int32_t now = setupTirePressure(rowOfWheel(w));
            up |= r.pressure[w] > now;
            // A pressure of 0 is not taken as a wish to lower it. If some wheels go up and others
            // down, the call for up wins.
            down |= r.pressure[w] > 0 && r.pressure[w] < now;
        }
        return up ? 159 : down ? 160 : SPCC_NONE;
    }
    case REQ_WEDGE:
        return r.crossWeight > setupCrossWeight()   ? 157
               : r.crossWeight < setupCrossWeight() ? 158
                                                    : SPCC_NONE;
    case REQ_SPOILER:
        return r.rearSpoiler > setupAero(1) ? 162 : r.rearSpoiler < setupAero(1) ? 161 : SPCC_NONE;
    case REQ_FUEL: {
        const int32_t to = fillTo(), fuel = setupFuelLevel();
        if (to <= fuel) return SPCC_NONE;
        if (to >= kFullTank) return 154;
        // With 1000 in the tank, a fill to 1250 adds 250 and counts as a splash; a fill to 1300
        // does not.
        return to - fuel < kSplash ? 156 : 155;
    }
    case REQ_TAPE:
        return r.grilleTape < setupGrilleTape()   ? 166
               : r.grilleTape > setupGrilleTape() ? 165
                                                  : SPCC_NONE;
    default: DebugPrintf("OOPS! spotter black box\n"); return SPCC_NONE;
    }
}

// Takes the present request as already confirmed, so no call follows until it changes again.
void noteGroup(int32_t g) {
    SpotterCrewState& c = g_spotCrew;
    c.announced[g] = c.seen[g] = requestValue(g);
}

// The held clip leads the first confirmation of a run. Once that is played it is cleared, and
// those that follow go out alone.
void confirm(int32_t priority, SpotterClipId clip) {
    SpotterCrewState& c = g_spotCrew;
    if (c.heldClip != SPCC_NONE)
        spotterQueueClips(SLOT_CONFIRM, priority, c.heldClip, clip, SPCC_NONE);
    else
        spotterQueueClip(SLOT_CONFIRM, priority, clip);
}

int32_t damageClasses(const RaceCar* p) {
    auto hit = [p](int32_t part) { return carDamagePart(p, part) != 0; };
    int32_t d = 0;
    if (hit(6) || hit(10)) d |= DAMAGE_LF;
    if (hit(7) || hit(11)) d |= DAMAGE_RF;
    for (int32_t part = 12; part <= 16; ++part)
        if (hit(part)) d |= DAMAGE_REAR;
    return d;
}

} // namespace

void spotterCrewReset() {
    SpotterCrewState& c = g_spotCrew;
    c = SpotterCrewState{};
    c.failureKind = -1;
    c.fuelPrevious = -1;
    c.mileage = 350;
    c.engineUpper = 65 + spotterRandom(20);
    c.engineLower = 15 + spotterRandom(20);
    c.tyreThreshold = 25 + spotterRandom(10);
    c.heldClip = kTen4;
    const RaceCar* p = spotterPlayerCar();
    // Damage already on the car counts as reported, so only what comes later is called.
    c.damageReported = p ? damageClasses(p) : 0;
    pitRequests.defaultFuel = kFullTank;
    // Has to follow the default fuel above, because the fuel request noted here may be read from
    // it.
    crewChiefNotePitRequests();
}

// ---- failures ----

void spotterFailureCall(int32_t kind) {
    SpotterCrewState& c = g_spotCrew;
    if (spotterVerbosity() > 3) return;
    if (kind < 0 || kind > 6) {
        DebugPrintf("Improper enum in spotter.\n");
        return;
    }
    // A higher kind replaces a lower one; the same or a lower kind is ignored while a call or its
    // follow-up is outstanding.
    if (c.failureKind >= 0 && c.failureKind >= kind) return;
    c.failureStage = 0;
    switch (kind) {
    case 0:
        spotterDelay(SLOT_FAILURE, 3000);
        spotterQueueClip(SLOT_FAILURE, 1000000, spotterChance(50) ? 139 : 140);
        break;
    case 1:
        spotterDelay(SLOT_FAILURE, 3000);
        spotterQueueClip(SLOT_FAILURE, 1000000, 141);
        break;
    case 2:
        // Said at most once between resets and only by chance. Returning here leaves failureKind
        // as it was, so an unspoken call blocks nothing.
        if (c.bigTroubleSaid || !spotterChance(40)) return;
        c.bigTroubleSaid = 1;
        spotterQueueClip(SLOT_FAILURE, 10000, 138);
        break;
    case 3:
        spotterDelay(SLOT_FAILURE, 4000);
        spotterQueueClip(SLOT_FAILURE, 1000000, 142);
        break;
    case 4:
        spotterDelay(SLOT_FAILURE, 5000);
        // Kind 4 starts at one of two points: with 145, which 144 follows later, or straight with
        // 144. The stage records which.
        if (spotterChance(50)) {
            spotterQueueClip(SLOT_FAILURE, 1000000, 145);
            c.failureStage = 1;
        } else {
            spotterQueueClip(SLOT_FAILURE, 1000000, 144);
            c.failureStage = 2;
        }
        break;
    case 5:
        spotterDelay(SLOT_FAILURE, 6000);
        spotterQueueClip(SLOT_FAILURE, 1000000, 143);
        break;
    case 6: spotterQueueClip(SLOT_FAILURE, 10000, 150); break;
    }
    c.failureKind = kind;
}

void spotterFailurePlayed() {
    SpotterCrewState& c = g_spotCrew;
    const bool follow = spotterIsRace() && spotterVerbosity() <= 2 && spotterMayTalk();
    const int32_t kind = c.failureKind;
    // Cleared first and put back only when a follow-up is queued, so a sequence that ends or may
    // not go on leaves the way open for any failure.
    c.failureKind = -1;
    if (!follow) return;
    // The follow-up of the engine calls, each after its own wait.
    int32_t delay = 0;
    SpotterClipId clip = SPCC_NONE;
    if ((kind == 3 || kind == 5) && c.failureStage == 0) {
        delay = kind == 3 ? 5000 : 6000;
        clip = 149;
        c.failureStage = 3;
    } else if (kind == 4 && c.failureStage == 1) {
        // The longest sequence is 145, then 144 after 12000, then 149 after 18000. Stage 3 matches
        // no branch, so the next played clip ends it.
        delay = 12000;
        clip = 144;
        c.failureStage = 2;
    } else if (kind == 4 && c.failureStage == 2) {
        delay = 18000;
        clip = 149;
        c.failureStage = 3;
    }
    if (clip == SPCC_NONE) return;
    spotterDelay(SLOT_FAILURE, delay);
    spotterQueueClip(SLOT_FAILURE, 1000000, clip);
    // Until the sequence has ended a lesser failure is not called.
    c.failureKind = kind;
}

// ---- fuel ----

void spotterFuelCheck() {
    SpotterCrewState& c = g_spotCrew;
    const RaceCar* p = spotterPlayerCar();
    if (!p) {
        DebugPrintf("Bad player car in crewChiefCheckFuel\n");
        return;
    }
    const int32_t fuel = setupFuelLevel();
    if (fuel <= 0 && !c.fuelOutSaid && spotterVerbosity() <= 2) {
        c.fuelOutSaid = 1;
        spotterQueueClip(SLOT_FUEL, 100000, 130);
    }
    // Fuel in the tank again lets the empty call be made another time.
    if (fuel > 0) c.fuelOutSaid = 0;
    if (spotterIsQualifying() || !spotterRunning() || !spotterMayTalk()) return;
    // True in the half lap after the pit reference. The flag makes the first step there the only
    // one to measure; the other half arms it again.
    const bool window = spotterPastPitReference() < trackLength() / 2;
    if (!window) {
        c.fuelWindow = 0;
        return;
    }
    if (c.fuelWindow) return;
    c.fuelWindow = 1;
    // The measurement comes first, because the calls work from the average and the stage it
    // updates.
    fuelMeasure(p, fuel);
    fuelCalls(p, fuel);
}

int32_t crewChiefFuelMileage() {
    return g_spotCrew.mileage;
}

int32_t crewChiefFuelLapsLeft() {
    // With 2200 in the tank, a mileage of 350 and a 2.5 mile track, this gives 770000 / 25000 = 30
    // full laps.
    return static_cast<int32_t>(int64_t{setupFuelLevel()} * g_spotCrew.mileage /
                                (int64_t{trackMiles1000()} * 10));
}

void crewChiefFuelWatchStart() {
    if (spotterVerbosity() <= 1 && (spotterPlayerStatus() & PHYS_ENGINE_FAILED) == 0 &&
        playerMayTalk())
        g_spotCrew.watchArmed = 1;
}

void crewChiefFuelCall() {
    const RaceCar* p = spotterPlayerCar();
    if (!(spotterVerbosity() <= 1 && spotterIsRace() && spotterRunning() && playerMayTalk()))
        return;
    const int64_t need = int64_t{averageUse()} * hundredthsToGo(p) / 100;
    const int64_t fuel = setupFuelLevel();
    // No call when even one more full tank would not reach the end.
    if (fuel + kFullTank < need) return;
    // Leaves a margin of 8 percent either way. For a need of 1000, fuel of 1100 says nothing, 950
    // gives 123 as a close thing, and 900 gives 124.
    if (fuel * 108 / 100 >= need) {
        if (fuel * 92 / 100 < need) spotterQueueClip(SLOT_CONFIRM, 100000, 123);
    } else {
        spotterQueueClip(SLOT_CONFIRM, 100000, 124);
    }
    g_spotCrew.watchArmed = 0;
}

// ---- tyres, engine and damage ----

void spotterTyreCheck() {
    SpotterCrewState& c = g_spotCrew;
    const RaceCar* p = spotterPlayerCar();
    const bool window = spotterPastPitReference() < spotterRange() / 10;
    if (!window) c.tyreWindow = 0;
    if (!(spotterVerbosity() <= 3 && !spotterIsQualifying() &&
          (spotterPlayerStatus() & 0x3F) == 0 && playerMayTalk() && carTroubleClass(p) <= 1)) {
        // Empties the slot as well, so a warning queued earlier is not spoken after the conditions
        // have ended.
        spotterEmpty(SLOT_TYRES);
        return;
    }
    if (!window || c.tyreWindow) return;
    c.tyreWindow = 1;
    int32_t worn = -1;
    // Stops at the first row below the threshold, so row 0 decides the clip even when others are
    // worn too.
    for (int32_t row = 0; row < 4 && worn < 0; ++row)
        if (tireWearPercent(row) < c.tyreThreshold) worn = row;
    if (worn < 0) {
        // New tyres: the warning is armed again, at a threshold of its own.
        if (c.tyreSaid) c.tyreThreshold = 25 + spotterRandom(10);
        c.tyreSaid = 0;
        return;
    }
    // One warning lasts until a later pass finds no tyre below the threshold.
    if (c.tyreSaid) return;
    c.tyreSaid = 1;
    const SpotterClipId clip = worn == 0 ? 131 : 132;
    const int32_t r = spotterRandom(7);
    if (r < 2)
        spotterQueueClips(SLOT_TYRES, 10000, 133, clip, SPCC_NONE);
    else if (r < 4)
        spotterQueueClips(SLOT_TYRES, 10000, clip, 133, SPCC_NONE);
    else
        spotterQueueClip(SLOT_TYRES, 10000, clip);
}

void spotterEngineCheck() {
    SpotterCrewState& c = g_spotCrew;
    const RaceCar* p = spotterPlayerCar();
    if (!(spotterVerbosity() <= 1 && !spotterIsQualifying() && spotterRunning() &&
          playerMayTalk() && carTroubleClass(p) <= 1)) {
        spotterEmpty(SLOT_ENGINE);
        return;
    }
    const int32_t condition = engineConditionPct();
    bool call = false;
    if (condition > 0 && condition < c.engineLower && !c.engineLowerSaid) {
        // Reaching the lower threshold also marks the upper one as said, so an engine that drops
        // past both at once is called once.
        c.engineLowerSaid = c.engineUpperSaid = 1;
        call = true;
    } else if (condition < c.engineUpper && !c.engineUpperSaid && !c.engineLowerSaid) {
        c.engineUpperSaid = 1;
        call = true;
    }
    if (!call) return;
    if (spotterChance(25))
        spotterQueueClips(SLOT_ENGINE, 10000, 133, 122, SPCC_NONE);
    else
        spotterQueueClip(SLOT_ENGINE, 10000, 122);
}

// Reports only areas not yet reported, at the first allowed step of each pass through the tenth
// after the pit reference.
void spotterDamageCheck() {
    SpotterCrewState& c = g_spotCrew;
    const RaceCar* p = spotterPlayerCar();
    const bool window = spotterPastPitReference() < spotterRange() / 10;
    if (!window) c.damageWindow = 0;
    if (!(spotterVerbosity() <= 2 && spotterRunning() && playerMayTalk())) {
        spotterEmpty(SLOT_DAMAGE);
        return;
    }
    if (!window || c.damageWindow) return;
    c.damageWindow = 1;
    const int32_t now = damageClasses(p);
    const int32_t fresh = now & ~c.damageReported;
    if (!fresh) return;
    SpotterClipId clips[2] = {SPCC_NONE, SPCC_NONE};
    int32_t n = 0;
    // Both front corners share one call even if one was reported before: left front known and
    // right front new gives now 3 and fresh 2, so 137.
    if ((now & DAMAGE_LF) && (now & DAMAGE_RF) && (fresh & (DAMAGE_LF | DAMAGE_RF)))
        clips[n++] = 137;
    else if (fresh & DAMAGE_LF)
        clips[n++] = 134;
    else if (fresh & DAMAGE_RF)
        clips[n++] = 135;
    if (fresh & DAMAGE_REAR) clips[n++] = 136;
    // Held apart from damageReported until the clip is heard; a call that is never played comes up
    // again on a later lap.
    c.damageNew = fresh;
    spotterQueueClips(SLOT_DAMAGE, 10000, clips[0], clips[1], SPCC_NONE);
}

void spotterDamagePlayed() {
    SpotterCrewState& c = g_spotCrew;
    c.damageReported |= c.damageNew;
    c.damageNew = 0;
}

// Sets the reported areas to the present damage, so an area that has been repaired can be called
// again if it is hit later.
void crewChiefCheckCarDamage() {
    const RaceCar* p = spotterPlayerCar();
    g_spotCrew.damageReported = p ? damageClasses(p) : 0;
    g_spotCrew.damageNew = 0;
}

// ---- pit-request confirmations ----

void crewChiefNotePitRequests() {
    for (int32_t g = 0; g < REQ_GROUPS; ++g) noteGroup(g);
}

void crewChiefNoteRepairRequest() {
    noteGroup(REQ_REPAIR);
}

// Tyre changes and pressures are separate groups, and both are noted so that neither is confirmed
// afterwards.
void crewChiefNoteTireRequest() {
    noteGroup(REQ_TYRES);
    noteGroup(REQ_PRESSURE);
}

void spotterConfirmationCheck() {
    SpotterCrewState& c = g_spotCrew;
    if (!(spotterVerbosity() <= 1 && (spotterPlayerStatus() & PHYS_ENGINE_FAILED) == 0 &&
          playerMayTalk()))
        return;
    // One confirmation at a time: the next group waits until the slot is free.
    if (spotterPriority(SLOT_CONFIRM) != 0) return;
    const int32_t now = spotterNow();
    for (int32_t g = 0; g < REQ_GROUPS; ++g) {
        const int32_t value = requestValue(g);
        // A request put back to its announced value before it settles gets no call.
        if (value == c.announced[g]) continue;
        const SpotterClipId clip = requestClip(g);
        if (c.watchArmed) {
            // Marked before the clip is tested, so a request that leaves the car as it is counts
            // as dealt with.
            c.announced[g] = c.seen[g] = value;
            if (clip == SPCC_NONE) continue;
            confirm(1000000, clip);
            return;
        }
        // A request the player is still changing is confirmed once it has settled.
        if (value != c.seen[g]) {
            c.seen[g] = value;
            // Each further change restarts the wait: changes at 1000 and 2500 are confirmed at
            // 5500 at the earliest. The return also holds back the groups after this one.
            c.seenTime = now;
            return;
        }
        if (now - c.seenTime < kRequestSettle) return;
        c.announced[g] = value;
        if (clip == SPCC_NONE) continue;
        confirm(300000, clip);
        return;
    }
    // Reached only when no request is left to confirm: the next run opens with the held clip
    // again, and the watch ends.
    c.heldClip = kTen4;
    c.watchArmed = 0;
}

void spotterConfirmationPlayed() {
    g_spotCrew.heldClip = SPCC_NONE;
}
