// The race status of the cars: their read-outs, the gaps and laps between two cars, the
// standings comparison, and the leader's stamp and margin.
#include "sim/race/rules_local.h"
#include "sim/race/world_local.h"

#include "sim/race/race_net.h"
#include "sim/data/data.h"

namespace {

// The validity rule of lap, best and qualifying times.
int32_t validLap(int64_t ms) {
    // Both ends count: 999 ms gives RACE_NO_TIME, 1000 and 0xFFFFFF pass. The 64-bit argument lets
    // a caller subtract two stamps without overflow before the range is tested.
    return ms >= 1000 && ms <= 0xFFFFFF ? static_cast<int32_t>(ms) : RACE_NO_TIME;
}

bool isOut(const RaceCar* car) {
    return car->status != CAR_RUNNING;
}

// The running-order place (0 the leader); cars not in the order come last.
int32_t place(const RaceCar* car) {
    const int32_t p = g_world.positions[linkOf(car)];
    return p >= 0 ? p : RACE_CAR_SLOTS;
}

bool noLapDone(const RaceCar* car) {
    return rulesLapsCompleted(car) < 1;
}

// Hundredths of a lap, rounded toward zero: three quarters round gives 75. A car whose lapArmed is
// 0 counts as 0, and the product is 64-bit because distance times 100 may not fit in 32.
int32_t lapFraction(const RaceCar* car, int32_t length) {
    if (!car->lapArmed || length <= 0) return 0;
    return static_cast<int32_t>(static_cast<int64_t>(car->distance) * 100 / length);
}

} // namespace

int32_t carNumberOf(int32_t slot) {
    return slot >= 0 && slot < RACE_CAR_SLOTS ? rosterCarNumber(slot) : 0;
}

int32_t carRunningPosition(const RaceCar* car) {
    if (!car) return 0;
    const int32_t p = g_world.positions[linkOf(car)];
    return p >= 0 ? p + 1 : 0;
}

// Unlike carStartPosition, a car in the table without a time gets 0 here.
int32_t carQualPosition(const RaceCar* car) {
    if (!car) return 0;
    const int32_t p = qualTableIndexOf(linkOf(car));
    return p >= 0 && qualTableTimeAt(p) < RACE_NO_TIME ? p + 1 : 0;
}

int32_t carStartPosition(const RaceCar* car) {
    return car ? qualTableIndexOf(linkOf(car)) + 1 : 0;
}

int32_t carLaps(const RaceCar* car) {
    return car ? car->lapsToGo : 0;
}

int32_t carRaceLaps(const RaceCar* car) {
    const int32_t laps = rulesLapsCompleted(car);
    return laps > 0 ? laps : 0;
}

int32_t carLapsLed(const RaceCar* car) {
    return car ? car->lapsLed : 0;
}

int32_t carOutCode(const RaceCar* car) {
    return car ? car->status : 0;
}

// The count is asked for only on the master; in any other role the answer is 0.
int32_t carIncidentCount(const RaceCar* car) {
    return car && netRole() == NET_MASTER ? raceNetSlaveIncident(const_cast<RaceCar*>(car)) : 0;
}

int32_t carLastLapTime(const RaceCar* car) {
    if (!car || noLapDone(car)) return RACE_NO_TIME;
    // For a client's own car, a non-zero predicted tick means the lap time comes from
    // clientLastLapTime, not from the car's crossing stamps.
    if (netRole() == NET_SLAVE && car == g_playerCar &&
        g_clientLaps.predictedTick[linkOf(car)] != 0)
        return clientLastLapTime();
    return validLap(static_cast<int64_t>(car->crossTime) - car->prevCrossTime);
}

int32_t carBestLapTime(const RaceCar* car) {
    return car ? validLap(car->bestLap) : RACE_NO_TIME;
}

int32_t carQualTime(const RaceCar* car) {
    return car ? validLap(car->bestQualLap) : RACE_NO_TIME;
}

// The last crossing stamp spread over the completed laps: 90000 after 3 laps gives 30000. The
// noLapDone test also keeps the divisor at 1 or more.
int32_t carAvgLapTime(const RaceCar* car) {
    if (!car || noLapDone(car)) return RACE_NO_TIME;
    return car->crossTime / rulesLapsCompleted(car);
}

int32_t carCurrentLap(const RaceCar* car) {
    return rulesLapsCompleted(car) + 1;
}

int32_t carLapsToGo(const RaceCar* car) {
    return carCurrentLap(car);
}

// Subtracts crossing stamps, choosing a pair that belongs to the same passage of the line; between
// two running cars the gap is positive when b crossed after a.
int32_t carGapMs(const RaceCar* a, const RaceCar* b) {
    if (!a || !b) return RACE_NO_TIME;
    if (a == b) return 0;
    if (isOut(a) || isOut(b)) return RACE_NO_TIME;
    int64_t gap;
    if (a->finished) {
        if (b->finished)
            gap = static_cast<int64_t>(b->crossTime) - a->crossTime;
        else if (b->lapsToGo == 1)
            gap = static_cast<int64_t>(b->crossTime) - a->prevCrossTime;
        else
            gap = static_cast<int64_t>(a->prevCrossTime) - b->prevCrossTime;
    } else if (b->finished) {
        if (a->lapsToGo == 1)
            gap = static_cast<int64_t>(b->prevCrossTime) - a->crossTime;
        else
            gap = static_cast<int64_t>(a->prevCrossTime) - b->prevCrossTime;
    } else {
        // Each running car needs a completed lap, or there is no crossing to compare.
        if (noLapDone(a) || noLapDone(b)) return RACE_NO_TIME;
        // The car ahead in the order may have crossed the line once more than the other, which
        // shows as a smaller distance; its previous stamp is then the matching one. With a ahead,
        // stamped 60000 then 95000, and b still on the old lap, stamped 62000, the gap is 62000 -
        // 60000 = 2000.
        if (place(a) >= place(b))
            gap =
                static_cast<int64_t>(b->distance < a->distance ? b->prevCrossTime : b->crossTime) -
                a->crossTime;
        else
            gap = static_cast<int64_t>(b->crossTime) -
                  (a->distance >= b->distance ? a->crossTime : a->prevCrossTime);
    }
    if (gap > 599990 || gap < -599990) return RACE_NO_TIME;
    return static_cast<int32_t>(gap);
}

// Positive when b is laps down on a. The raw difference in lapsToGo is one too large while the car
// ahead has crossed the line and the other has not, so the branches below correct it by one.
int32_t carLapsBehind(const RaceCar* a, const RaceCar* b) {
    if (!a || !b || a == b) return 0;
    const int32_t d = b->lapsToGo - a->lapsToGo;
    if (a->finished) {
        if (b->finished || isOut(b)) return d;
        // b is still on the lap a has ended: with 0 and 1 to go, d is 1 and the result 0.
        return d - 1;
    }
    if (b->finished) return isOut(a) ? d : d + 1;
    if (noLapDone(a) && noLapDone(b)) return 0;
    // With a on 9 to go just past the line and b on 10 further round, d is 1 but b is not a lap
    // down, so 0 is returned.
    if (place(a) < place(b)) return a->distance < b->distance ? d - 1 : d;
    return b->distance >= a->distance ? d : d + 1;
}

// In hundredths of a lap, positive when a is behind b: equal lapsToGo with a at 30 and b at 50
// gives 20.
int32_t carPositionDiff(const RaceCar* a, const RaceCar* b) {
    if (!a || !b) return 0;
    const int32_t length = trackLength();
    return (a->lapsToGo - b->lapsToGo) * 100 + lapFraction(b, length) - lapFraction(a, length);
}

// Returns -2 when a belongs behind b, 2 when a is rightly ahead, and 0 when the two are too close
// to call.
int32_t carOrderCompare(const RaceCar* a, const RaceCar* b) {
    if (a->finished && b->finished) {
        // Equal crossings are in order either way, so the check never swaps them back and
        // forth.
        if (b->lapsToGo < a->lapsToGo) return -2;
        if (b->lapsToGo == a->lapsToGo && b->crossTime < a->crossTime) return -2;
        return 2;
    }
    // Differences from -1 to 1 are left undecided, so rounding in the lap fractions cannot reorder
    // cars running side by side.
    const int32_t d = carPositionDiff(a, b);
    if (d >= 2) return -2;
    if (d < -1) return 2;
    return 0;
}

int32_t carLapsBehindLeader(const RaceCar* car) {
    if (!car) return 0;
    // A client reads the stored field instead of working the figure out from its own running
    // order.
    if (netRole() == NET_SLAVE) return car->lapsBehind;
    return carLapsBehind(raceOrderHead(), car);
}

int32_t carGapToLeader(const RaceCar* car) {
    if (!car) return RACE_NO_TIME;
    if (netRole() == NET_SLAVE) return car->timeBehind;
    return carGapMs(raceOrderHead(), car);
}

namespace {
// The host's margin once its race status has come; -1 before.
int32_t s_hostMarginMs = -1;

// The results' leader: a client's is the host's winner, not the head of its own order.
const RaceCar* resultLeader(void) {
    if (netRole() != NET_SLAVE) return raceOrderHead();
    RaceCar* top[1] = {};
    // Until the result order yields a car, the head of the client's own order stands in.
    return raceResultOrder(top, 1) == 1 ? top[0] : raceOrderHead();
}
} // namespace

// The two counts go into the rules' own words, where raceCautionCount and raceLeadChanges read
// them. The margin is kept apart, and a negative one leaves leaderMarginMs to its own reckoning.
void raceTakeHostStatus(int32_t cautions, int32_t leadChanges, int32_t marginMs) {
    rulesSaveWords()[RW_CAUTIONS] = cautions;
    rulesSaveWords()[RW_LEAD_CHANGES] = leadChanges;
    s_hostMarginMs = marginMs;
}

void raceHostStatusClear(void) {
    s_hostMarginMs = -1;
}

int32_t leaderLapStamp(void) {
    const RaceCar* leader = resultLeader();
    return leader ? leader->crossTime : RACE_NO_TIME;
}

// Gives -1 when there is no margin yet: fewer than two cars in the result or, except on a client,
// either of the first two unfinished.
int32_t leaderMarginMs(void) {
    RaceCar* top[2] = {};
    if (raceResultOrder(top, 2) < 2) return -1;
    const RaceCar *leader = top[0], *second = top[1];
    // A client has the host's crossing times of both, once both have run the same laps; at the
    // end the host's own figure.
    if (netRole() == NET_SLAVE && s_hostMarginMs >= 0) return s_hostMarginMs;
    // With unequal laps or a missing stamp the crossings cannot be subtracted, so the second car's
    // stored timeBehind is used.
    if (netRole() == NET_SLAVE)
        return leader->lapsToGo == second->lapsToGo && leader->crossTime != RACE_NO_TIME &&
                       second->crossTime != RACE_NO_TIME
                   ? second->crossTime - leader->crossTime
                   : second->timeBehind;
    if (!leader->finished || !second->finished) return -1;
    return second->crossTime - leader->crossTime;
}

// Reads 0 outside a race or finished session, whatever the saved word holds.
int32_t raceCautionCount(void) {
    if (!sessionIsRace() && !sessionIsFinished()) return 0;
    return rulesSaveWords()[RW_CAUTIONS];
}

int32_t raceLeadChanges(void) {
    if (!sessionIsRace() && !sessionIsFinished()) return 0;
    return rulesSaveWords()[RW_LEAD_CHANGES];
}

int32_t timeNotAvailable(void) {
    return RACE_NO_TIME;
}

int32_t raceTotalLaps(void) {
    return rulesTotalLaps();
}
