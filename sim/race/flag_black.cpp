// Black flags: the per-car conditions, passing under caution, entering closed pits, the
// lap-end penalty count that ends in disqualification, and race control's module of the
// game-state save.
#include "sim/race/flag_local.h"
#include "sim/race/pace_local.h"
#include "sim/race/pit_local.h"
#include "sim/race/race_events.h"
#include "sim/race/rules_local.h"
#include "sim/race/world_local.h"

#include "sim/race/race_net.h"
#include "sim/data/data.h"

#include <string.h>

namespace {

// Keeps a word of condition bits and a penalty lap count for each car slot, and turns them into
// warnings, penalties and disqualification. carRulesCheck raises the bits: a pit entry that breaks
// the rule at once, a pass under caution first as a provisional bit, which underCaution drops
// again if the place is given back. penaliseCautionPasses turns a provisional bit that is still
// set into a penalty bit, and carLapPenaltyCheck counts the laps ended with such a bit until the
// car is disqualified. Passes are judged along the cautionAhead links, and flagsStateIO saves and
// restores the bits and counts.
constexpr uint32_t CONDITION_BITS = 0x3F;
// Only these bits make carLapPenaltyCheck count a lap. The provisional pass bits and
// BLACK_PITS_CLOSED are left out, so they do not advance the count by themselves.
constexpr uint32_t LAP_PENALTIES = BLACK_PIT_SPEEDING | BLACK_PENALTY_PACE | BLACK_PENALTY_CAR;

uint32_t s_conditions[RACE_CAR_SLOTS];
// Laps ended outside a caution with a penalty bit set. blackConditionClear zeroes the count
// whenever it removes a set bit.
int32_t s_penaltyLaps[RACE_CAR_SLOTS];
// The car each local car was last told to follow under caution, so the crew chief names it
// once rather than every step.
int32_t s_followNamed[RACE_CAR_SLOTS];

const char* nameOf(const RaceCar* car) {
    return rosterDriverName(linkOf(car));
}

bool isRemote(const RaceCar* car) {
    return carCategoryIs(car, CAT_REMOTE);
}

// Whether a car counts for the passing rules: computer cars always, a remote player only
// while its samples are current.
bool counts(const RaceCar* car) {
    return !isRemote(car) || !raceNetCarRemoteCoasting(car);
}

// A pass needs car to be ahead on the track of one that stands before it in the caution line. A
// coasting remote car or one with a lap match pending is skipped, as its position cannot be relied
// on for a penalty.
bool passable(RaceCar* car, RaceCar* other) {
    return carIsAhead(car, other) && counts(other) && !raceNetLapMatchPending(linkOf(other));
}

// The cars of a car's caution-line chain, from the car ahead of it up to the head.
template <class F> bool forChain(RaceCar* car, F f) {
    // Bounds the walk, because damaged links can loop without coming back to car. With a field of
    // 40 the limit is 42, and the 43rd car reached triggers the report, which also cuts this car's
    // own links.
    const int32_t limit = rosterFieldSize() + 2;
    int32_t n = 0;
    for (RaceCar* c = carLink(car->cautionAhead); c && c != car; c = carLink(c->cautionAhead)) {
        if (++n > limit) {
            paceLinksReport(car);
            return false;
        }
        // A true result from f ends the walk early and becomes the result of forChain; false moves
        // on to the next car ahead.
        if (f(c)) return true;
    }
    return false;
}

void reportPasses(RaceCar* car) {
    // The callback returns false throughout, so the walk goes up the whole chain and logs each
    // passable car, not just the nearest.
    forChain(car, [car](RaceCar* other) {
        if (passable(car, other))
            sessionLog("INFO: PASS %s (%d,%d) %s(%d) (%d,%d)", nameOf(car), car->lapsCompleted,
                       car->distance / 90000, nameOf(other), linkOf(other), other->lapsCompleted,
                       other->distance / 90000);
        return false;
    });
}

// A pass under caution becomes its penalty: condition 4 gives 16, 8 gives 32.
void penaliseCautionPasses(RaceCar* car, bool clearPasses) {
    // The bits are copied first because the clears below remove them, and the later tests must
    // still see what was set on entry.
    const uint32_t had = blackConditions(car);
    if (had & BLACK_PASSED_PACE) {
        if (clearPasses) blackConditionClear(car, BLACK_PASSED_PACE);
        blackConditionSet(car, BLACK_PENALTY_PACE);
    }
    if (had & BLACK_PASSED_CAR) {
        if (clearPasses) blackConditionClear(car, BLACK_PASSED_CAR);
        blackConditionSet(car, BLACK_PENALTY_CAR);
    }
    if (had & (BLACK_PASSED_PACE | BLACK_PASSED_CAR)) {
        // The crew chief speaks only when the pass bits are kept, which is the cautionPassCheck
        // route. The clearing route from carRulesCheck sets the penalty without a call.
        if (car == g_playerCar && !clearPasses) raceEmit(&RaceEvents::onSpotterBlackFlag, 2);
        reportPasses(car);
    }
}

void pitsClosedNotice(RaceCar* car) {
    if (isRemote(car))
        raceEmit(&RaceEvents::onNetFlagEvent, car, 9);
    else if (car == g_playerCar)
        raceEmit(&RaceEvents::onSpotterBlackFlag, 3);
}

void passedNotice(RaceCar* car, const RaceCar* other) {
    if (isRemote(car))
        carNumberNotice(car, linkOf(other));
    else if (car == g_playerCar)
        raceEmit(&RaceEvents::onSpotterCautionPass, 0, linkOf(other));
}

// The car this one follows in the caution line, found from the head.
RaceCar* cautionFollowed(RaceCar* car) {
    const int32_t limit = rosterFieldSize() + 2;
    RaceCar* prev = nullptr;
    RaceCar* c = cautionLineHead();
    // prev trails c by one car. The result is null both for the head, which follows nobody, and
    // for a car that is not in the line, so underCaution stops without naming anyone in either
    // case.
    for (int32_t n = 0; c && n <= limit; ++n, prev = c, c = carLink(c->cautionBehind))
        if (c == car) return prev;
    return nullptr;
}

void underCaution(RaceCar* car) {
    const RaceCar* pace = paceCarRecord();
    // A car that entered closed pits pays by losing its place in the line, once the caution has
    // its first car. The move comes before the pass scan so that the scan reads the links as the
    // move left them.
    if (blackConditionTest(car, BLACK_PITS_CLOSED) && cautionFirstCar() && pace &&
        pace->fuelLapsLeft < 1 && car->cautionValue == 0) {
        blackConditionClear(car, BLACK_PITS_CLOSED);
        cautionLineMoveToEnd(car);
        pitsClosedNotice(car);
    }
    RaceCar* passed = nullptr;
    // The walk starts directly ahead of the car and stops at the first match, so the nearest
    // passed car decides the bit. If a numbered car and, further up, the pace car were both
    // passed, this call sets BLACK_PASSED_CAR.
    forChain(car, [&](RaceCar* other) {
        if (!passable(car, other)) return false;
        passed = other;
        return true;
    });
    const int32_t slot = linkOf(car);
    if (passed) {
        const bool isPace = passed == pace;
        const uint32_t bit = isPace ? BLACK_PASSED_PACE : BLACK_PASSED_CAR;
        // The log line and the notice go out only when the bit is new; later checks find it set
        // and stay quiet while the pass stands.
        if (!blackConditionTest(car, bit)) {
            if (isPace)
                sessionLog("MAYBE_PASSED_PACE: %s", nameOf(car));
            else
                sessionLog("MAYBE_PASSED_NUM: %s (%s)", nameOf(car), nameOf(passed));
            blackConditionSet(car, bit);
            passedNotice(car, passed);
        }
        // Forgetting the named car makes the crew chief name it again once the place has been
        // given back.
        s_followNamed[slot] = -1;
        return;
    }
    // No passed car is left, so the provisional bits go before they can become penalties. If one
    // was set, this also zeroes the penalty lap count.
    blackConditionClear(car, BLACK_PASSED_PACE | BLACK_PASSED_CAR);
    RaceCar* follow = cautionFollowed(car);
    if (!follow) return;
    // A remote player is notified on each check, while the local player hears the name only when
    // the followed car changes.
    if (isRemote(car)) {
        NotifyInFront(car, linkOf(follow));
    } else if (car == g_playerCar && s_followNamed[slot] != linkOf(follow)) {
        raceEmit(&RaceEvents::onSpotterCautionPass, 1, linkOf(follow));
    }
    s_followNamed[slot] = linkOf(follow);
}

// The penalty cue of a lap: to a remote player on the network, to the local player from the
// crew chief.
void penaltyCue(RaceCar* car, int32_t cue, int32_t call) {
    if (isRemote(car))
        raceEmit(&RaceEvents::onNetFpTimer, car, cue);
    else if (car == g_playerCar)
        raceEmit(&RaceEvents::onSpotterBlackFlag, call);
}

} // namespace

uint32_t blackConditions(const RaceCar* car) {
    const int32_t slot = raceCarSlot(car);
    return slot >= 0 ? s_conditions[slot] : 0;
}

uint32_t blackConditionTest(const RaceCar* car, uint32_t bits) {
    return blackConditions(car) & bits;
}

// Bits outside CONDITION_BITS are dropped, and a finished car takes no new condition. The log line
// appears only if none of the given bits was already set.
void blackConditionSet(RaceCar* car, uint32_t bits) {
    const int32_t slot = raceCarSlot(car);
    if (slot < 0) return;
    bits &= CONDITION_BITS;
    if (car->finished) {
        sessionLog("Black condition ignored, race over for %s", nameOf(car));
        return;
    }
    if (!(s_conditions[slot] & bits)) sessionLog("Set black condition %s(%u)", nameOf(car), bits);
    s_conditions[slot] |= bits;
}

void blackConditionClear(RaceCar* car, uint32_t bits) {
    const int32_t slot = raceCarSlot(car);
    if (slot < 0) return;
    // Only a condition that was set is served: clearing nothing keeps the penalty count.
    if (!(s_conditions[slot] & bits)) return;
    sessionLog("ClearBlack 0x%x (%x) for %s", bits, s_conditions[slot], nameOf(car));
    s_conditions[slot] &= ~bits;
    // Clearing one set condition restarts the count even if other bits remain.
    s_penaltyLaps[slot] = 0;
}

void blackConditionsReset(void) {
    memset(s_conditions, 0, sizeof s_conditions);
    memset(s_penaltyLaps, 0, sizeof s_penaltyLaps);
    // Slot 0 is a real index, so these entries need -1 rather than the zero fill used above.
    for (int32_t& f : s_followNamed) f = -1;
}

int32_t blackPenaltyLaps(const RaceCar* car) {
    const int32_t slot = raceCarSlot(car);
    return slot >= 0 ? s_penaltyLaps[slot] : 0;
}

void cautionPassCheck(RaceCar* car) {
    if (!car || !cautionActive() || car->cautionValue != 0) return;
    penaliseCautionPasses(car, false);
}

bool pitSpeedWarning(void) {
    return false;
}

void carRulesCheck(RaceCar* car) {
    if (!car || !sessionIsRace() || netRole() == NET_SLAVE) return;
    // The rules judge the people driving: the computer cars keep the caution order by how
    // they drive, and a momentary misplacement at the line must not disqualify one.
    if (car != g_playerCar && !isRemote(car)) return;
    // Setting pitOpen to 1 below keeps one pit entry from being charged again, even after
    // underCaution has cleared the condition, for as long as pitOpen stays nonzero.
    if (carPitStopState(car) != 0 && car->pitOpen == 0 &&
        !blackConditionTest(car, BLACK_PITS_CLOSED)) {
        pitsClosedNotice(car);
        blackConditionSet(car, BLACK_PITS_CLOSED);
        car->pitOpen = 1;
        if (netRole() != NET_SINGLE) raceEmit(&RaceEvents::onNetYieldFlag, car, 1);
    }
    // A provisional pass still standing when the caution ends becomes a penalty here. For a
    // finished car the pass bits are cleared too, but blackConditionSet ignores the penalty.
    if (car->finished || !cautionActive()) {
        penaliseCautionPasses(car, true);
        return;
    }
    underCaution(car);
}

void carLapPenaltyCheck(RaceCar* car) {
    if (!car) return;
    const int32_t slot = linkOf(car);
    // A car already out is not counted further. Calling carDisqualify again renews its laps to go
    // and its place at the back.
    if (car->status == CAR_DISQUALIFIED) {
        if (isRemote(car)) {
            raceEmit(&RaceEvents::onNetFpTimer, car, 21);
        } else if (car == g_playerCar && flagStandPending()) {
            flagShowBlack();
            raceEmit(&RaceEvents::onSpotterBlackFlag, 6);
        }
        carDisqualify(car);
        return;
    }
    // Laps ended under caution leave the count as it is, so a penalty is not used up or made worse
    // by them.
    if (!sessionIsRace() || cautionActive()) return;
    const uint32_t bits = blackConditionTest(car, LAP_PENALTIES);
    if (!bits) return;
    if (car == g_playerCar) flagShowBlack();
    const int32_t laps = ++s_penaltyLaps[slot];
    // With the bit kept, laps 1 and 2 give the ordinary cue, laps 3 to 5 the final warning unless
    // the car is in the pit area, and lap 6 disqualifies.
    if (laps > 5) {
        penaltyCue(car, 21, 6);
        carDisqualify(car);
        return;
    }
    // One cue a lap: the final warning outranks the passing penalty, which outranks speeding.
    if (laps >= 3 && !car->inPitArea)
        penaltyCue(car, 11, 5);
    else if (bits & (BLACK_PENALTY_PACE | BLACK_PENALTY_CAR))
        penaltyCue(car, 10, 2);
    else
        penaltyCue(car, 8, 1);
}

void carDisqualify(RaceCar* car) {
    if (!car) return;
    car->status = CAR_DISQUALIFIED;
    // One more than the race length, so in a 200 lap race the car is given 201 laps to go.
    car->lapsToGo = raceLaps() + 1;
    orderMoveToBack(car);
}

void paceLinksReport(RaceCar* car) {
    if (!car) return;
    DebugPrintf("\n");
    DebugPrintf("Bogus pace links for %s(%d)\n", nameOf(car), linkOf(car));
    const int32_t count = raceCarCount();
    for (int32_t i = 0; i < count; ++i) {
        const RaceCar* c = raceCarAt(i);
        DebugPrintf("ERR: Pace[%s(%d)]   %d,%d\n", nameOf(c), i, c->cautionAhead, c->cautionBehind);
    }
    if (linkOf(car) >= count) DebugPrintf("ERR: Pace out of range: %d\n", linkOf(car));
    DebugPrintf("\n");
    // Detaches only the reported car; the links other cars hold are left as they are.
    car->cautionAhead = car->cautionBehind = CAR_NONE;
}

int32_t flagsStateIO(int32_t direction, int32_t version) {
    if (version != 300 && version != 301) return STATE_GO_ON;
    struct {
        uint32_t conditions[RACE_CAR_SLOTS];
        int32_t penaltyLaps[RACE_CAR_SLOTS];
        int32_t changed, state;
        int32_t caution[3];
    } b;
    // The block has a fixed size in the save: two arrays of 176 bytes, which is 44 slots of 4
    // bytes, and five words, 372 bytes in all. Changing RACE_CAR_SLOTS or adding a field stops the
    // build here.
    static_assert(sizeof b == 176 + 176 + 4 * 5);
    // The block is filled from the live state in both directions; on a load stateFileIO replaces
    // the contents and the code after the direction test applies them.
    memcpy(b.conditions, s_conditions, sizeof b.conditions);
    memcpy(b.penaltyLaps, s_penaltyLaps, sizeof b.penaltyLaps);
    flagDisplaySaved(&b.changed, &b.state);
    cautionStateGet(b.caution);
    const StateBlock blocks[] = {{&b, sizeof b}, {nullptr, 0}};
    if (!stateFileIO(direction, blocks)) return STATE_ERROR;
    if (direction != 1) return STATE_GO_ON;
    for (int32_t i = 0; i < RACE_CAR_SLOTS; ++i) {
        // Loaded values are brought back into range: unknown bits are masked off and a negative
        // count becomes 0.
        s_conditions[i] = b.conditions[i] & CONDITION_BITS;
        s_penaltyLaps[i] = b.penaltyLaps[i] < 0 ? 0 : b.penaltyLaps[i];
    }
    flagDisplayRestore(b.changed, b.state);
    cautionStateSet(b.caution);
    return STATE_GO_ON;
}
