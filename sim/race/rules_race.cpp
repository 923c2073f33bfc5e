// The race rules: the grid in qualifying order, laps counted down to the finish, lead changes
// and laps led, the white and checkered flags, the finish of each car, the pit countdowns
// and the field's fastest lap.
#include "sim/race/ai_local.h"
#include "sim/race/crash_local.h"
#include "sim/race/flag_local.h"
#include "sim/race/pace_local.h"
#include "sim/race/pit_local.h"
#include "sim/race/race_events.h"
#include "sim/race/rules_local.h"
#include "sim/race/step_local.h"
#include "sim/race/world_local.h"

#include "core/core_options.h"
#include "sim/race/race_net.h"
#include "sim/data/data.h"

namespace {

// Runs the race from grid to finish. Distribute resets the race values, lines the cars up from the
// qualifying table and links them into the running order, the car ring and the caution line;
// Finish then readies the pace car. After that LapDone handles each crossing: the pace car's goes
// to PaceCarLap, the order head's through LeaderLap, and PlayerLap deals with flags and messages
// for people. Race-wide results live in these words, which are also the save block, so their order
// and packing must stay as they are.
int32_t s_words[RULES_SAVE_WORDS];

// The status word: the fastest car's slot, the race-end state, flag-display-on and
// last-lap-noted.
constexpr uint32_t STATUS_CAR = 0xFF, STATUS_END_SHIFT = 8, STATUS_END = 0xFFu << 8;
// Slot 12 with end state 3 and the flag display on packs to 12 + 768 + 65536 = 66316.
constexpr uint32_t STATUS_FLAGS_ON = 1u << 16, STATUS_LAST_LAP = 1u << 17;

uint32_t status(void) {
    return static_cast<uint32_t>(s_words[RW_STATUS]);
}
// Changes just the bits in mask; value must already be shifted into place, and whatever lies
// outside the mask is dropped.
void statusSet(uint32_t mask, uint32_t value) {
    s_words[RW_STATUS] = static_cast<int32_t>((status() & ~mask) | (value & mask));
}
void endStateSet(int32_t state) {
    statusSet(STATUS_END, static_cast<uint32_t>(state) << STATUS_END_SHIFT);
}

// With one of these open, a car earns no led lap and cannot become the last leader, and it is
// disqualified when its lap count reaches 0.
constexpr uint32_t FINISH_PENALTIES = BLACK_PIT_SPEEDING | BLACK_PASSED_PACE | BLACK_PASSED_CAR |
                                      BLACK_PENALTY_PACE | BLACK_PENALTY_CAR;

void sendEveryPlayer(int32_t value) {
    if (netRole() != NET_MASTER) return;
    for (int32_t c = 0; c < 32 && c + 2 < RACE_CAR_SLOTS; ++c)
        if (sessionSeatActive(c)) raceEmit(&RaceEvents::onNetFlagEvent, raceCarAt(c + 2), value);
}

// The grid distance of a front row, as the cars of row 0 get it.
int32_t frontRowDistance(int32_t frontRow, int32_t length) {
    // Has to agree with raceGridSpotFrom for place 1, because Distribute compares car distances
    // with it. On a track of 1000000, -5000 becomes 995000 and 1500 becomes 999999.
    int32_t d = frontRow;
    if (length > 0) {
        if (d < 0) d = d % length + length;
        if (d < 2000) d = length - 1;
    }
    return d;
}

} // namespace

// ---- the race values ----

int32_t* rulesSaveWords(void) {
    return s_words;
}

void raceValuesReset(void) {
    // The lap total is not written here; Distribute reads raceLaps() after this call, so it must
    // be set beforehand.
    s_words[RW_CAUTIONS] = s_words[RW_LEAD_CHANGES] = 0;
    raceHostStatusClear();
    s_words[RW_HALFTIME] = 0;
    s_words[RW_LAST_LEADER] = CAR_NONE;
    endStateSet(0);
    // The leader's white and checkered flags show to the player.
    statusSet(STATUS_FLAGS_ON | STATUS_LAST_LAP, STATUS_FLAGS_ON);
    fastestLapReset();
    yellowHoldCounterSet(0);
}

void raceCautionCounted(void) {
    s_words[RW_CAUTIONS] += 1;
}

void raceLapsSet(int32_t laps) {
    s_words[RW_LAPS] = laps;
}

int32_t raceLaps(void) {
    return s_words[RW_LAPS];
}

void raceFlagDisplayOnClear(void) {
    // While the bit is clear, LeaderLap shows no flag and leaves the end state alone.
    statusSet(STATUS_FLAGS_ON, 0);
}

RaceCar* raceLastLeader(void) {
    return raceCarAt(s_words[RW_LAST_LEADER]);
}

int32_t raceFastestLap(void) {
    return s_words[RW_FASTEST_LAP];
}

RaceCar* raceFastestCar(void) {
    return raceCarAt(static_cast<int32_t>(status() & STATUS_CAR));
}

int32_t raceEndState(void) {
    return static_cast<int32_t>((status() & STATUS_END) >> STATUS_END_SHIFT);
}

void raceLastLapNotedSet(void) {
    statusSet(STATUS_LAST_LAP, STATUS_LAST_LAP);
}

bool raceLastLapNoted(void) {
    return (status() & STATUS_LAST_LAP) != 0;
}

void fastestLapReset(void) {
    s_words[RW_FASTEST_LAP] = RACE_NO_TIME;
    // Until a lap is timed the player's car stands as the fastest one, so check raceFastestLap()
    // against RACE_NO_TIME before trusting raceFastestCar().
    statusSet(STATUS_CAR, static_cast<uint32_t>(playerCarSlot()));
}

void fastestLapUpdate(RaceCar* car) {
    const int32_t slot = raceCarSlot(car);
    // An equal lap does not replace the record; the car that set it first keeps it.
    if (slot < 0 || car->bestLap >= s_words[RW_FASTEST_LAP]) return;
    s_words[RW_FASTEST_LAP] = car->bestLap;
    statusSet(STATUS_CAR, static_cast<uint32_t>(slot));
}

bool raceEarly(void) {
    const RaceCar* leader = raceOrderHead();
    // In a 50-lap race this holds until the leader's count drops to 48. During the pace lap the
    // difference is zero or negative, which also counts as early.
    return !leader || raceLaps() - leader->lapsToGo < 2;
}

bool raceNearFinish(void) {
    const RaceCar* leader = raceOrderHead();
    return sessionIsRace() && leader && leader->lapsToGo < 2;
}

int32_t carRaceLapsToGo(const RaceCar* car) {
    return car ? car->lapsToGo : 0;
}

// ---- the grid ----

GridSpot raceGridSpotFrom(const int32_t pacea[5], int32_t length, int32_t place) {
    // A track that gives no cars per row lines the field up single file.
    const int32_t perRow = pacea[0] >= 1 ? pacea[0] : 1;
    // With two cars per row, a front row at 10000 and a length of 2000000, place 4 is row 1,
    // column 1. 10000 - 240000 wraps to 1770000, the column takes off 500 more, and the spot is
    // 1769500 with the offset pacea[3].
    const int32_t row = (place - 1) / perRow, column = (place - 1) % perRow;
    int32_t d = pacea[1] - row * 240000;
    if (length > 0) {
        while (d < 0) d += length;
        // A row less than 2000 past the line moves back to the last unit before it.
        if (d < 2000) d = length - 1;
    }
    d -= column * 500;
    if (d < 0 && length > 0) d += length;
    int32_t offset;
    // In rows of more than two, columns 2 and 3 share pacea[4], and column 4 starts again at
    // pacea[2].
    if (perRow == 1)
        offset = pacea[2];
    else if (perRow == 2)
        offset = column == 1 ? pacea[3] : pacea[2];
    else
        offset = column % 4 == 0 ? pacea[2] : column % 4 == 1 ? pacea[3] : pacea[4];
    return GridSpot{d, offset, column};
}

GridSpot raceGridSpot(int32_t place) {
    const TrackDescription& t = trackDesc();
    const int32_t pacea[5] = {t.paceCarsPerRow, t.paceFrontRow, t.paceColumns[0], t.paceColumns[1],
                              t.paceColumns[2]};
    return raceGridSpotFrom(pacea, trackLength(), place);
}

// ---- the rules object ----

int32_t RaceRules::Type() {
    return 5;
}

RaceCar* RaceRules::CarAt(int32_t place) {
    // Place 0 is the pace car and place 1 the first entry of the qualifying table, which is why
    // CarCount adds one.
    if (place <= 0) return paceCarRecord();
    return raceCarAt(qualTableSlotAt(place - 1));
}

int32_t RaceRules::CarCount() {
    return qualTableCount() + 1;
}

void RaceRules::CarJoins(RaceCar*) {}

int32_t RaceRules::TotalLaps() {
    return raceLaps();
}

void RaceRules::LapUndone(RaceCar* car) {
    const int32_t cap = raceLaps() + 2;
    if (car->lapsToGo > cap) car->lapsToGo = cap;
}

void RaceRules::DriverReset() {
    aiSessionReset();
}

void RaceRules::Distribute() {
    const bool paceLap = g_raceOptions.paceLap != 0;
    const int32_t length = trackLength();
    raceValuesReset();
    g_world.raceClock = 0;
    flagShowNone();
    raceStandingStartSet(paceLap ? 0 : 15);
    if (netRole() != NET_MASTER)
        weatherSetup(seasonIsActive() ? calendarEventSelector(calendarCurrentEvent()) : 0, false);
    aiWindSet();

    const int32_t front = frontRowDistance(trackDesc().paceFrontRow, length);
    // The count includes the crossings before the start: one for a pace lap and one more when the
    // front row lies past the line. A 50-lap race with both starts at 52.
    int32_t base = raceLaps() + (paceLap ? 1 : 0);
    if (trackDeltaSigned(length - 1, front) < 1) base += 1;
    if (base < 2) base = 2;

    RaceCar* pace = paceCarRecord();
    carStallFindDefault(pace);
    // The caution line has to be started before the loop below appends cars to it.
    cautionLineRaceStart();
    paceCarPlace();
    if (g_playerCar) carStallFind(g_playerCar, playerCarSlot());

    const int32_t count = CarCount();
    const bool host = netRole() == NET_MASTER;
    const int32_t highestPlayer = host ? sessionSeatHighestSlot() : 0;
    RaceCar* prev = nullptr;
    for (int32_t i = 1; i < count; ++i) {
        RaceCar* c = CarAt(i);
        if (!c) continue;
        const int32_t slot = linkOf(c);
        carStallFindDefault(c);
        carMotionReset(c);
        const GridSpot spot = raceGridSpot(i);
        // Only two bits hold the column, so column 4 is stored as 0.
        c->driverFlags = (c->driverFlags & ~AIF_LINE_INDEX_MASK) |
                         (static_cast<uint32_t>(spot.column & 3) << AIF_LINE_INDEX_SHIFT);
        if (sessionIsDedicatedHost() && c == g_playerCar) {
            carPlaceAtStall(c);
        } else {
            carPlaceAt(c, spot.distance, lineLateralAt(4, spot.distance) + spot.offset);
            c->lineOffset = spot.offset;
        }
        c->lapArmed = 1;
        if (host && i - 1 < RACE_CAR_SLOTS) g_world.orderArray[i - 1] = slot;
        // Reads the distance set by the placement above. Rows that wrapped back behind the line
        // must cross it once more than the front row, so they carry an extra lap.
        c->lapsToGo = base + (c->distance > front ? 1 : 0);
        aiPitSetup(c);
        if (arcadeModeActive()) c->pacingGap = c->pacingTrend = 0;

        const int32_t control = carControl(slot);
        if (control == CONTROL_COMPUTER) {
            // On a host a computer car races only from a slot above the highest player's and if
            // computer cars are allowed. Otherwise it is parked as not started, yet it stays in
            // the running order and the ring; the status test below keeps it out of the caution
            // line.
            const bool drives = !host || (slot > highestPlayer && g_gameOptions.allowAI);
            if (drives) {
                carSetState(c, CAT_COMPUTER, 1);
            } else {
                carSetState(c, CAT_PARKED, 0);
                carClearRaceVars(slot);
                c->status = CAR_DID_NOT_START;
            }
            CountPlaced();
        } else if (control == CONTROL_REMOTE) {
            carSetState(c, CAT_REMOTE, 6);
            CountPlaced();
        }
        const bool inLine =
            !host || c == g_playerCar || control == CONTROL_REMOTE || c->status == CAR_RUNNING;
        if (inLine && c->status == CAR_RUNNING) cautionLineAppend(c, spot.column);
        if (carCategoryIs(c, CAT_COMPUTER) && carStateIs(c, 1)) aiCarSetupRace(c);
        carRingAppend(c);

        c->orderPrev = linkOf(prev);
        c->orderNext = CAR_NONE;
        if (prev)
            prev->orderNext = slot;
        else
            g_world.orderHead = slot;
        prev = c;
    }
    // Goes in by distance, so the grid cars must already be in the ring.
    carRingInsertByDistance(pace);
    Finish();
}

void RaceRules::Finish() {
    RaceCar* pace = paceCarRecord();
    if (!pace) return;
    paceCarPlace();
    aiCarSetup(pace);
    carSetFailure(pace);
    carSetState(pace, CAT_PACE, g_raceOptions.paceLap ? 1 : 3);
    paceCarOn();
    CountPlaced();
}

void RaceRules::PaceCarLap(void) {
    const RaceCar* leader = raceOrderHead();
    // Nothing happens before the leader has taken the start, after its finish, while the yellow is
    // held, with fewer than 3 laps to go, or once the pace car has pulled off.
    if (!leader || leader->lapsToGo > raceLaps() || leader->finished || !yellowHoldNone() ||
        leader->lapsToGo < 3 || paceCarPulledOff())
        return;
    // The hold is over: the pace car pulls off at the end of this lap, and for the restart
    // pit road opens to every car.
    paceCarOn();
    pitRoadOpenAll();
    // Two lines are considered only with at least 10 laps left.
    if (g_raceOptions.doubleFile && leader->lapsToGo > 9) cautionTwoLinesCheck();
    if (!blackConditionTest(g_playerCar, BLACK_PITS_CLOSED))
        raceEmit(&RaceEvents::onSpotterGreenNextLap);
    sendEveryPlayer(5);
    RaceCar* player = g_playerCar;
    if (player && carTroubleClass(player) >= 3 && !player->inPitArea) {
        towTruckStart();
        raceEmit(&RaceEvents::onSpotterTow, 0);
    }
}

void RaceRules::LeaderLap(RaceCar* car) {
    aiIncidentTimerLap();
    if (netRole() == NET_MASTER) raceEmit(&RaceEvents::onNetListingRefresh);
    // lapsToGo is already counted down, so in a 50-lap race the crossing that leaves 50 is the
    // start. Earlier pace crossings reset the same values harmlessly.
    if (car->lapsToGo >= raceLaps()) {
        // The start: the race's counts and clock begin here.
        s_words[RW_LEAD_CHANGES] = 0;
        s_words[RW_CAUTIONS] = 0;
        s_words[RW_LAST_LEADER] = linkOf(car);
        g_world.raceClock = 0;
    } else if (!car->finished && !blackConditionTest(car, FINISH_PENALTIES)) {
        car->lapsLed += 1;
        // A standing start has no start crossing: its first leader takes the lead from
        // nobody, which is no change.
        if (s_words[RW_LAST_LEADER] != linkOf(car)) {
            if (s_words[RW_LAST_LEADER] != CAR_NONE) s_words[RW_LEAD_CHANGES] += 1;
            s_words[RW_LAST_LEADER] = linkOf(car);
        }
    }
    if (!(status() & STATUS_FLAGS_ON)) return;
    if (car->lapsToGo == 1) {
        flagShowWhite();
        endStateSet(2);
    } else if (car->lapsToGo <= 0 || car->finished) {
        flagShowCheckered();
        endStateSet(3);
    }
}

void RaceRules::PlayerLap(RaceCar* car, RaceCar* leader) {
    // When the car is the leader this is still false at its own finish, because LapDone sets
    // finished after this call; the lapsToGo tests cover that case.
    const bool leaderDone = leader && leader->finished;
    if (car == g_playerCar) {
        if (car->lapsToGo == 1 || (leader && leader->lapsToGo == 1 && !leaderDone)) flagShowWhite();
        // A lapped car also takes the checkered flag here once the leader is done. It comes after
        // the white flag test, so the checkered flag is shown last if both apply.
        if (car->lapsToGo <= 0 || leaderDone) {
            flagShowCheckered();
            raceEmit(&RaceEvents::onSpotterFinish, car == leader ? 0 : 1);
            endStateSet(3);
        }
        carLapRulesCheck(car);
    } else if (netRole() != NET_SINGLE && carCategoryIs(car, CAT_REMOTE)) {
        if (car->lapsToGo == 1) raceEmit(&RaceEvents::onNetCarEvent, car, 3, 0);
        if (car->lapsToGo <= 0 || leaderDone) raceEmit(&RaceEvents::onNetCarEvent, car, 6, 0);
        // A remote winner ends the race for everyone, so the players are told and the end time is
        // set.
        if (car == leader && car->lapsToGo <= 0) {
            sendEveryPlayer(17);
            raceEndTimeSet(car);
        }
        carLapPenaltyCheck(car);
    }
}

void RaceRules::LapDone(RaceCar* car, int32_t t) {
    const int32_t slot = linkOf(car);
    if (car->lapsCompleted >= 0) car->lapsCompleted += 1;
    if (netRole() != NET_SINGLE) raceEmit(&RaceEvents::onNetCarUpdate, slot);
    // Leaves before the lap countdown, as the pace car has no race distance to finish.
    if (car == paceCarRecord()) {
        PaceCarLap();
        return;
    }
    if (!car->finished) car->lapsToGo -= 1;
    if (cautionActive()) {
        cautionCrossing(car);
        carRulesCheck(car);
        if (!car->inPitArea && cautionTwoLines()) cautionTwoLinesPlace(car);
    }
    if (car->lapsToGo == 0 && blackConditionTest(car, FINISH_PENALTIES)) carDisqualify(car);

    // Read after the caution and penalty steps, so a change they make to the order is seen here.
    RaceCar* leader = raceOrderHead();
    const bool leads = car == leader;
    if (leads) {
        // LeaderLap may set the clock to 0. With 84000 before and a stamp of 83990, t becomes -10,
        // on the new clock's scale; on other laps the difference is 0.
        const int32_t before = g_world.raceClock;
        LeaderLap(car);
        // The race clock starts at the leader's green-flag crossing; its stamp moves with it.
        t -= before - g_world.raceClock;
    }
    // Pace laps are not timed: the leader's count must first be down to the race distance.
    const bool raceOn = leader && leader->lapsToGo <= raceLaps();
    if (!car->finished && raceOn) {
        // The old stamp must be saved first, as the lap time is the difference of the two.
        car->prevCrossTime = car->crossTime;
        car->crossTime = t;
        TakeBestLap(car);
        if (leader) {
            car->timeBehind = car->crossTime - leader->crossTime;
            // A car with 12 laps to go behind a leader with 10 is 2 laps down; the leader itself
            // gets 0 for both values.
            car->lapsBehind = car->lapsToGo - leader->lapsToGo;
        }
        PlayerLap(car, leader);
    }
    const bool leaderDone = leader && leader->finished && leader != car;
    // Once the leader has finished, other cars finish at their next crossing, whatever laps they
    // have left. This must follow PlayerLap, which is skipped for finished cars.
    if (!car->finished && (car->lapsToGo == 0 || leaderDone)) {
        car->finished = 1;
        // A car in the caution line keeps the line's caution speed round to pit road: at a
        // quarter of its power it would hold up every car still to take the flag.
        if (!(cautionActive() && car->cautionValue == 0)) car->power /= 4;
        if (leads) {
            if (cautionActive() && !paceCarPulledOff()) paceCarOn();
            raceEndTimeSet(car);
        }
    }
    // Under caution the count drops only on odd completed laps, at half the normal rate: after
    // laps 7 and 9 but not after 8.
    if (car->fuelLapsLeft > 0 && (!cautionActive() || (car->lapsCompleted & 1)))
        car->fuelLapsLeft -= 1;
    if (carCategoryIs(car, CAT_COMPUTER) && (carStateIs(car, 5) || carStateIs(car, 6)) &&
        carWantsPit(car)) {
        car->fuelLapsLeft = 0;
        carSetState(car, CAT_COMPUTER, 2);
    }
    if (netRole() == NET_MASTER)
        sessionLog("Race lapDone %s: %d, %d", rosterDriverName(slot), car->lapsToGo,
                   car->crossTime - car->prevCrossTime);
}
