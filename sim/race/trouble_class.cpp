// Car trouble: how bad a car's state is, the caution it throws, the random mechanical
// failures and the computer cars' calls to pit.
#include "sim/race/crash_local.h"

#include "sim/race/ai_local.h"
#include "sim/race/flag_local.h"
#include "sim/race/pit_local.h"
#include "sim/race/race_events.h"
#include "sim/race/race_local.h"
#include "sim/race/rules_local.h"
#include "sim/race/world_local.h"

#include "core/core_options.h"
#include "core/core_text.h"
#include "sim/race/race_net.h"

namespace {

// Grades each running car's state, turns the field's combined trouble into a caution, rolls random
// mechanical failures and decides when computer cars pit. carTroubleClass gives the grade, and
// troubleCautionCheck adds grades up around the track. carFailureRoll marks a failure on the car
// record, and for a computer car it may cut the fuel laps that carWantsPit later reads.
// aiCarsPitCheck applies carWantsPit down the field from the race leader. The loose-part query
// below stays null until it is installed, and until then no car is graded for debris.
bool (*s_hasLoosePart)(const RaceCar*) = nullptr;

// Indexed by failure kind. Entry 0 is never read, and a kind with weight 0 cannot be drawn by a
// pick from 0 to 70.
constexpr int32_t kFailureWeight[21] = {0, 35, 12, 6, 7, 0, 2, 0, 2, 0, 0,
                                        2, 1,  0,  1, 0, 0, 1, 1, 0, 1};
// Must equal the sum of the weights for kinds 1 to 20. A larger value would send the surplus picks
// to kind 20, and a smaller one would make the last kinds unreachable.
constexpr int32_t FAILURE_PICKS = 71;

const char* const kStatusText[24] = {
    "Internal error - RUNNING",
    "Internal error - WRECKED",
    "Engine failure",
    "Electrical system failure",
    "Gearbox failure",
    "Oil pump failure",
    "Clutch failure",
    "Water hose failure",
    "Header failure",
    "Excess vibration",
    "Fuel pump failure",
    "Suspension failure",
    "Fire!",
    "Water pump failure",
    "Valve failure",
    "Handling failure",
    "Oil leak",
    "Brake failure",
    "Mechanical failure",
    "Shifter failure",
    "Gasket failure",
    "Internal error - DNF",
    "Internal error - DISQUALIFIED",
    "Internal error - DNS",
};

// Parts 2 to 5 hold two bits each from the low end of the damage word, so part 4 sits in bits 4
// and 5. States 2 and 3 count, state 1 does not.
int32_t damagedWheels(const RaceCar* car) {
    int32_t n = 0;
    for (int part = 2; part <= 5; ++part)
        if (((car->damage >> ((part - 2) * 2)) & 3) >= 2) ++n;
    return n;
}

bool turnedAround(const RaceCar* car) {
    const int32_t h = static_cast<int32_t>(car->heading);
    // The negation is done in 64 bits because the most negative heading has no positive 32-bit
    // counterpart.
    const uint32_t m =
        h < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(h)) : static_cast<uint32_t>(h);
    // A full turn is 2^32, so 11930465 is about one degree and the limit is 60 degrees either way
    // from the track's direction.
    return m > 60u * 11930465u;
}

// A stopped car with a faster one coming up behind it in its lane.
bool blockingLane(const RaceCar* car) {
    if (iabs(car->speed) > 2930) return false;
    const RaceCar* behind = carLink(car->ringNext);
    // A car alone in the ring links to itself and must not count as its own follower.
    if (!behind || behind == car) return false;
    return trackDeltaForward(behind->distance, car->distance) <= 480000 &&
           behind->speed > car->speed && iabs(behind->lateral - car->lateral) <= 36000;
}

} // namespace

// Walks the weights, subtracting each until the pick goes negative. Pick 50 goes to 15, then 3,
// then -3, so it returns kind 3. Picks past the total fall through to 20.
int32_t failureKindForPick(int32_t pick) {
    int32_t k = pick;
    for (int32_t kind = 1; kind <= 20; ++kind) {
        k -= kFailureWeight[kind];
        if (k < 0) return kind;
    }
    return 20;
}

const char* carStatusText(int32_t status) {
    return status >= 0 && status < 24 ? kStatusText[status] : "";
}

void raceSetLoosePartQuery(bool (*hasLoosePart)(const RaceCar* car)) {
    s_hasLoosePart = hasLoosePart;
}

// The tests run from worst to mildest and the first match wins, so their order sets the grade. A
// car that is not running gets 0, and the master takes a remote car's grade from the network
// instead of judging it here.
int32_t carTroubleClass(const RaceCar* car) {
    if (!car || car->status != CAR_RUNNING) return 0;
    RaceCar* c = const_cast<RaceCar*>(car);
    if (netRole() == NET_MASTER && carCategoryIs(car, CAT_REMOTE)) return raceNetSlaveIncident(c);
    if (carNeedsPitForDamage(car)) return 8;
    const int32_t wheels = damagedWheels(car);
    if (wheels >= 2) return 7;
    const bool debris = netRole() != NET_MASTER && s_hasLoosePart && s_hasLoosePart(car);
    const bool turned = turnedAround(car);
    if (wheels == 1 && (debris || turned)) return 6;
    if (debris) return 5;
    if (wheels == 1) return 4;
    if (turned) return 3;
    // Grade 2 is merely slow. troubleCautionCheck adds nothing for it, though it can still appear
    // in the log.
    if (iabs(car->speed) < 11720 && !car->inPitArea) return 2;
    return 0;
}

// A caution needs a total of 2: one car graded 6 or more, two milder cars, or one mild car
// blocking its lane. Cars in the pit area add nothing. The count bounds the walk even if the links
// do not lead back to the start.
void troubleCautionCheck(void) {
    RaceCar* start = carLink(g_world.trackAnchor);
    if (!start) return;
    const int32_t count = raceCarCount();
    int32_t total = 0;
    RaceCar* c = start;
    for (int32_t n = 0; n < count; ++n) {
        if (!c->inPitArea) {
            const int32_t cls = carTroubleClass(c);
            if (cls >= 6)
                total += 2;
            else if (cls >= 3)
                total += blockingLane(c) ? 2 : 1;
        }
        c = carLink(c->trackBehind);
        if (!c || c == start) break;
    }
    if (total < 2) return;
    // Runs before the option and session tests, so the timer is rearmed even when no caution may
    // follow.
    aiIncidentTimerRearm();
    if (!g_raceOptions.yellows || cautionActive() || !sessionIsRace()) return;
    // A race started without a pace lap gets its first five seconds free of cautions.
    if (raceClockMs() <= 5000 && !g_raceOptions.paceLap) return;
    cautionStart();
    if (netRole() != NET_MASTER) return;
    c = start;
    for (int32_t n = 0; n < count; ++n) {
        const int32_t cls = carTroubleClass(c);
        if (cls != 0) sessionLog("TROUBLE (%s, %d)", rosterDriverName(linkOf(c)), cls);
        c = carLink(c->trackBehind);
        if (!c || c == start) break;
    }
}

// Kind 1 is a delayed spin and the other kinds act at once. A car that already has a failure never
// reaches the random check again.
void carFailureRoll(RaceCar* car) {
    if (!car) return;
    if (car->failureKind == 1) {
        // The delayed failure counts down only while the car is on the limit at speed.
        if (!carCategoryIs(car, CAT_COMPUTER) || car->speed <= 41020 ||
            car->grip - iabs(car->lateralError) >= 853)
            return;
        // Qualifying calls need not be consecutive. A count of 3 returns twice and spins the car
        // on the third.
        if (--car->spinCount > 0) return;
        // The kick is about 5 degrees on the heading's scale and takes the sign of the lateral
        // error. It comes before the step copies so that they include it.
        car->yawRate += car->lateralError < 0 ? -59652322 : 59652322;
        car->stepSpeed = car->speed;
        car->stepLateralSpeed = car->lateralSpeed;
        car->stepYawRate = car->yawRate;
        carEnterCrash(car);
        return;
    }
    if (car->failureKind != 0 || !arcadeFailureCheck()) return;
    const int32_t kind = failureKindForPick(raceRandom(FAILURE_PICKS));
    car->failureKind = kind;
    if (carCategoryIs(car, CAT_COMPUTER)) {
        if (kind == 1) {
            car->spinCount = raceRandom(5) + 2;
        } else if (car->fuelLapsLeft > 0) {
            // Leaves one lap of fuel, so the normal pit decision soon brings the car in. A car
            // already at zero or below is left as it is.
            car->fuelLapsLeft = 1;
            car->smokeStrength = 0x8000;
            car->smokeSteps = -1;
        }
    } else if (car == g_playerCar) {
        if (kind == 1) {
            // The delayed spin is for computer cars. Clearing the kind leaves the player open to a
            // later roll.
            car->failureKind = 0;
            return;
        }
        engineBlow(car);
        carSetFailure(car);
        raceEmit(&RaceEvents::onCrashSound, 127, playerPhysicsDistance(), playerPhysicsLateral(),
                 0);
        raceEmit(&RaceEvents::onSpotterFailure, 5);
    }
}

bool carNeedsPitForRepair(const RaceCar* car) {
    if (carNeedsPitForDamage(car)) return true;
    if (!carNeedsRepair(car)) return false;
    // A dent (every part at most in state 1) is driven on; the crew mends it at the next stop.
    for (int32_t p = 2; p <= 16; ++p)
        if (carDamagePart(car, p) >= 2) return true;
    return false;
}

// Damage or a finished leader settles it first, then fuel. Under caution nobody stops for fuel
// until the caution line has formed, and the random draw comes last, so the earlier returns use up
// no random number.
bool carWantsPit(RaceCar* car) {
    if (!car || (carCategoryIs(car, CAT_COMPUTER) && carStateIs(car, 7))) return false;
    const RaceCar* leader = raceOrderHead();
    if (carNeedsPitForRepair(car) || (leader && leader->finished)) return true;
    if (car->fuelLapsLeft >= car->lapsToGo) return false;
    const bool caution = cautionActive();
    const bool line = cautionLineHead() != nullptr;
    if (caution && !line) return false;
    const int32_t window = car->stintLength > 0 ? car->stintLength : aiLapsPerTank();
    // Percentage of a stint still in the tank: 10 laps left of 40 gives 25. Without a usable
    // window it counts as 0.
    const int32_t p = window > 0 ? 100 * car->fuelLapsLeft / window : 0;
    if (p > 80) return false;
    // With no fuel laps left the tank holds this lap: the car comes in unless it is its last
    // (a lapped car's race ends with the leader's).
    int32_t toRun = car->lapsToGo;
    // With the leader on his last 0 laps to go and this car showing 3, toRun becomes 1 and the
    // fuel rule no longer calls it in.
    if (leader && leader->lapsToGo + 1 < toRun) toRun = leader->lapsToGo + 1;
    const bool fuelRule = car->fuelLapsLeft <= 0 && toRun > 1;
    if (!caution) return fuelRule;
    const PitStall* stall = carPitStall(car);
    const bool secondRoad = stall && stall->road == 1;
    const bool leaderLap = leader && car->lapsToGo == leader->lapsToGo;
    // On the second pit road pitOpen must be set for every car. Elsewhere cars on the leader's lap
    // go when it is 0 and the others when it is not.
    const bool chance =
        secondRoad ? car->pitOpen != 0 : (leaderLap ? car->pitOpen == 0 : car->pitOpen != 0);
    if (!chance) return fuelRule;
    // Late in the caution only a car that cannot go on comes in.
    if (yellowHoldCounter() <= 0) return fuelRule;
    int32_t e = 35;
    // A leader who is pitting himself raises the base from 35 to 50, which makes others more
    // likely to follow.
    if (leader && ((carCategoryIs(leader, CAT_COMPUTER) && carStateIs(leader, 2) &&
                    leader->fuelLapsLeft == 0) ||
                   ((carCategoryIs(leader, CAT_PLAYER) || carCategoryIs(leader, CAT_REMOTE)) &&
                    carOnPitRoad(leader))))
        e = 50;
    // At 50 percent fuel and a base of 35, the draw must exceed 15 for the car to stop.
    return p < raceRandom(45) + e;
}

// The leader is looked at first, so his decision to pit already raises the odds for the cars
// checked after him in the same pass. Zero fuel laps together with state 2 is what carWantsPit
// looks for in a computer leader.
void aiCarsPitCheck(void) {
    RaceCar* c = raceOrderHead();
    const int32_t count = raceCarCount();
    for (int32_t n = 0; c && n < count; ++n) {
        if (carCategoryIs(c, CAT_COMPUTER) && !carStateIs(c, 2) && carWantsPit(c)) {
            c->fuelLapsLeft = 0;
            carSetState(c, CAT_COMPUTER, 2);
        }
        RaceCar* next = carLink(c->trackBehind);
        if (next == raceOrderHead()) break;
        c = next;
    }
}
