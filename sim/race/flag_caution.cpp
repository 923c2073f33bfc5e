// The green flag and the caution: its hold time, taking the field into the caution at the
// line, and the caution order.
#include "sim/race/flag_local.h"
#include "sim/race/pace_local.h"
#include "sim/race/pit_local.h"
#include "sim/race/rules_local.h"
#include "sim/race/step_local.h"
#include "sim/race/world_local.h"

#include "core/core_options.h"
#include "sim/race/race_net.h"
#include "sim/data/data.h"

namespace {

struct Caution {
    bool active;
    int32_t lapValue; // steps
    int32_t hold;     // steps, counted down by the world step
} s_caution;

// The caution's first car: none, or the pace car once the leader has been caught at the line.
// It is the race world's pace-leader pointer, so the world's save block keeps it.
RaceCar*& first(void) {
    return g_world.paceLeader;
}

// The hold of one accident by track type.
constexpr int32_t kHold[5] = {2100, 2100, 2400, 2400, 3600};
// The yellow flag flies a moment after the accident.
constexpr int32_t YELLOW_DELAY_STEPS = 30;

bool outOrInPits(const RaceCar* car) {
    return car->status != CAR_RUNNING || car->inPitArea;
}

// The first car of the running order that is running and not in the pit area.
RaceCar* firstRunning(void) {
    RaceCar* c = raceOrderHead();
    for (int32_t n = 0; c && n < RACE_CAR_SLOTS; ++n, c = carLink(c->orderNext))
        if (!outOrInPits(c)) return c;
    return nullptr;
}

bool leaderFinished(void) {
    const RaceCar* leader = raceOrderHead();
    return leader && leader->finished;
}

// The leader is caught at the line when it is this car and the pace car is still out.
bool catchesLeader(const RaceCar* car) {
    return first() == nullptr && !paceCarPulledOff() && !leaderFinished() && firstRunning() == car;
}

// The cars in the crash state: the cars of this accident.
int32_t carsInAccident(void) {
    int32_t n = 0;
    for (int32_t i = 0; i < raceCarCount(); ++i) {
        const RaceCar* c = raceCarAt(i);
        if (carCategoryIs(c, CAT_COMPUTER) && carStateIs(c, 7)) ++n;
    }
    return n;
}

} // namespace

int32_t cautionHoldSteps(int32_t trackType, int32_t cars) {
    // The table has five track types; any other type takes the nearest.
    int32_t type = trackType;
    if (type < 0) type = 0;
    if (type > 4) type = 4;
    int32_t term = kHold[type], hold = term;
    for (int32_t k = 1; k < cars; ++k) {
        term /= 2;
        hold += term;
    }
    return hold;
}

namespace {

void sendEveryPlayer(int32_t code, int32_t value) {
    if (netRole() != NET_MASTER) return;
    for (int32_t c = 0; c < 32 && c + 2 < RACE_CAR_SLOTS; ++c)
        if (sessionSeatActive(c))
            raceEmit(&RaceEvents::onNetCarEvent, raceCarAt(c + 2), code, value);
}

} // namespace

void greenFlag(void) {
    sessionLog("GREEN FLAG");
    sendEveryPlayer(1, 0);
    flagShowGreen();
    s_caution.hold = 0;
    s_caution.lapValue = 0;
    s_caution.active = false;
    for (int32_t i = 0; i < raceCarCount(); ++i) {
        RaceCar* c = raceCarAt(i);
        if (carCategoryIs(c, CAT_COMPUTER) && (carStateIs(c, 5) || carStateIs(c, 1)))
            carSetState(c, CAT_COMPUTER, 6);
        else if (carCategoryIs(c, CAT_PLAYER) && carStateIs(c, 5))
            carSetState(c, CAT_PLAYER, 6);
        else if (carCategoryIs(c, CAT_REMOTE) && carStateIs(c, 5))
            carSetState(c, CAT_REMOTE, 6);
        c->cautionValue = 0;
    }
    pitRoadOpenAll();
}

void yellowFlag(void) {
    sessionLog("YELLOW FLAG");
    sendEveryPlayer(7, 900);
    if (netRole() == NET_SLAVE) cautionSet();
    flagShowCautionOn();
}

void cautionStart(void) {
    cautionTwoLinesClear();
    if (netRole() == NET_SLAVE) return;
    if (!sessionIsRace() || !g_raceOptions.yellows) return;
    if (!s_caution.active) {
        s_caution.lapValue = trackDesc().blap / 5 * 15 / 1000;
        s_caution.active = true;
        first() = nullptr;
        for (int32_t i = 0; i < raceCarCount(); ++i) {
            RaceCar* c = raceCarAt(i);
            if (carCategoryIs(c, CAT_COMPUTER) && carStateIs(c, 1)) carSetState(c, CAT_COMPUTER, 6);
        }
        const RaceCar* head = raceRingHead();
        RaceCar* c = raceRingHead();
        for (int32_t n = 0; c && n < RACE_CAR_SLOTS; ++n) {
            pitRoadCloseFor(c);
            c = carLink(c->ringNext);
            if (c == head) break;
        }
        initCautionLine();
        delayedYellowSet(YELLOW_DELAY_STEPS);
    }
    s_caution.hold = cautionHoldSteps(trackDesc().trackType, carsInAccident());
    // The pace car comes out, or stays out for the new hold.
    paceCarOff();
}

bool cautionActive(void) {
    return s_caution.active;
}

void cautionClear(void) {
    s_caution = Caution{};
    first() = nullptr;
}

void cautionSet(void) {
    s_caution.active = true;
}

void cautionNotifyCar(RaceCar* car) {
    if (!car) return;
    if (netRole() == NET_MASTER && carCategoryIs(car, CAT_REMOTE))
        raceEmit(&RaceEvents::onNetCarEvent, car, 2, 900);
    if (netRole() == NET_SLAVE) {
        cautionSet();
        if (g_playerCar) g_playerCar->cautionValue = 0;
    }
    if (car == g_playerCar && flagStandPending()) flagShowYellow();
}

bool cautionWouldTake(RaceCar* car) {
    if (!car || netRole() == NET_SLAVE) return false;
    if (first() == nullptr) return catchesLeader(car);
    return car->status == CAR_RUNNING;
}

void cautionCrossing(RaceCar* car) {
    if (!car || netRole() == NET_SLAVE) return;
    if (first() == nullptr) {
        if (!catchesLeader(car)) return;
        first() = paceCarRecord();
        cautionTakeCar(car);
        return;
    }
    if (car->status == CAR_RUNNING) cautionTakeCar(car);
}

void cautionTakeCar(RaceCar* car) {
    if (!car) return;
    if (carCategoryIs(car, CAT_COMPUTER) && carStateIs(car, 6))
        carSetState(car, CAT_COMPUTER, 5);
    else if (carCategoryIs(car, CAT_PLAYER) && carStateIs(car, 6))
        carSetState(car, CAT_PLAYER, 5);
    else if (carCategoryIs(car, CAT_REMOTE) && carStateIs(car, 6))
        carSetState(car, CAT_REMOTE, 5);
    if (car->cautionValue == 2) car->cautionValue = 1;
    AddToCautionLine(car);
}

bool cautionLeaderInYellowZone(void) {
    const RaceCar* c = firstRunning();
    const int64_t length = trackLength();
    if (!c || length <= 0) return false;
    return c->distance >= length * 5 / 8 && c->distance <= length * 3 / 4;
}

bool cautionOrderKept(RaceCar* car) {
    if (!car) return true;
    const RaceCar* pace = paceCarRecord();
    RaceCar* c = carLink(car->cautionAhead);
    for (int32_t n = 0; c && c != car && n < RACE_CAR_SLOTS + 2; ++n) {
        if (c->status == CAR_RUNNING && c != pace && carIsAhead(car, c)) return false;
        if (c == pace) break;
        c = carLink(c->cautionAhead);
    }
    return true;
}

RaceCar* cautionFirstCar(void) {
    return first();
}

bool cautionLeadsToFlag(const RaceCar* car) {
    const RaceCar* pace = paceCarRecord();
    if (!car || !pace || !s_caution.active || car->cautionValue != 0 || !leaderFinished())
        return false;
    // Once the pace car is down pit road it no longer leads, though it counts as pulled off
    // only past the flag stand.
    const bool leaving = paceCarPulledOff() || (paceCarLightsState() == 1 && pace->inPitArea);
    return leaving && car->cautionAhead == linkOf(pace);
}

int32_t yellowHoldCounter(void) {
    return s_caution.hold;
}

void yellowHoldCounterSet(int32_t steps) {
    s_caution.hold = steps < 0 ? 0 : steps;
}

bool yellowHoldNone(void) {
    return s_caution.hold == 0;
}

int32_t cautionLapValue(void) {
    return s_caution.lapValue;
}

void cautionCountdownsClear(void) {
    // A session never starts inside the last one's caution.
    s_caution = Caution{};
}

bool raceNoBreak(void) {
    return true;
}

void cautionStateGet(int32_t words[3]) {
    words[0] = s_caution.lapValue;
    words[1] = s_caution.hold;
    words[2] = s_caution.active ? 1 : 0;
}

void cautionStateSet(const int32_t words[3]) {
    s_caution.lapValue = words[0] < 0 ? 0 : words[0];
    s_caution.hold = words[1] < 0 ? 0 : words[1];
    s_caution.active = words[2] != 0;
}
