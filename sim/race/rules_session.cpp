// Session rules: the base rules object, engaging a session, the forwarders the rest of the
// program calls, and the dedicated host's hold and advance commands.
#include "sim/race/ai_local.h"
#include "sim/race/flag_local.h"
#include "sim/race/pace_local.h"
#include "sim/race/pit_local.h"
#include "sim/race/race_events.h"
#include "sim/race/rules_local.h"
#include "sim/race/step_local.h"
#include "sim/race/world_local.h"
#include "sim/race/race_events.h"

#include "core/core_options.h"
#include "sim/race/race_net.h"
#include "sim/data/data.h"

namespace {

// Keeps one of four static rule objects engaged behind s_rules and lets other code reach it
// through forwarders that do nothing or return zero, false or null while none is engaged.
// rulesEngage leaves the old rules, picks the new object, hands it the qualifying table and the
// end time, and only then calls Begin, which wipes the car records, places the field and resets
// the order. After that, LapDone takes a car's crossing and updates its stamps, best lap and
// counters. The officials' commands steer a session by its end time, or a race by the yellow hold
// counter.
SessionRules s_baseRules;
PracticeRules s_practiceRules;
QualifyingRules s_qualifyingRules;
RaceRules s_raceRules;
SessionRules* s_rules = nullptr;

// Begin sets this from Type(), but rulesSessionTypeSet can change it alone, so it can differ from
// the engaged object; rulesAmbience goes by this value.
int32_t s_sessionType = 0;
int32_t s_placed = 0;

void tellPlayers(const char* text) {
    if (netRole() != NET_MASTER) return;
    for (int32_t c = 0; c < 32; ++c)
        if (sessionSeatActive(c)) raceEmit(&RaceEvents::onNetChatTo, c, text);
}

} // namespace

// ---- the base rules ----

int32_t SessionRules::Type() {
    return 0;
}

RaceCar* SessionRules::CarAt(int32_t place) {
    return raceCarAt(place);
}

int32_t SessionRules::CarCount() {
    return 2;
}

// Fills the order with slot numbers: a field of 3 gives 0, 1, 2 and then zeros. A network slave
// takes no snapshot; it announces the reset and the places, then rebuilds the index.
void SessionRules::ResetOrder() {
    int32_t* order = g_world.orderArray;
    const int32_t field = rosterFieldSize();
    for (int32_t i = 0; i < RACE_CAR_SLOTS; ++i) order[i] = i < field ? i : 0;
    if (netRole() != NET_SLAVE) {
        runningOrderSnapshot();
    } else {
        raceEmit(&RaceEvents::onClientOrderReset);
        raceEmit(&RaceEvents::onNetPlaces);
        runningOrderIndex();
    }
}

void SessionRules::Begin() {
    s_sessionType = Type();
    raceEmit(&RaceEvents::onSpotterSessionClipsLoad);
    // The caution lines are reset before the grid, which builds the race's line.
    cautionLineReset();
    Regrid();
    playerPitBoxSetup();
    pitRoadOpenAll();
    ResetOrder();
    DriverReset();
    raceFrameSessionReset();
    raceEmit(&RaceEvents::onFieldSoundCarsReset);
    raceEmit(&RaceEvents::onSpotterInit);
}

void SessionRules::Restart() {
    Begin();
}

void SessionRules::Leave() {
    raceEmit(&RaceEvents::onSpotterSessionClipsFree);
}

void SessionRules::TakeRecords() {
    if (g_raceOptions.driveMode != 1) recordsUpdate();
}

void SessionRules::CarJoins(RaceCar* car) {
    LapCountInit(car);
}

// A positive delta to distance 0 costs one more crossing: with 10 total laps the car starts at 11
// to go, and LapsCompleted reads 10 - 11 = -1 until the first LapDone brings it to 0.
void SessionRules::LapCountInit(RaceCar* car) {
    car->lapsToGo = TotalLaps();
    if (trackDeltaSigned(car->distance, 0) > 0) car->lapsToGo += 1;
}

// With a total of zero, lapsToGo runs below zero, and three laps after a start at 0 LapsCompleted
// gives 0 - (-3) = 3.
int32_t SessionRules::TotalLaps() {
    return 0;
}

int32_t SessionRules::LapsCompleted(const RaceCar* car) {
    return TotalLaps() - car->lapsToGo;
}

void SessionRules::TakeStamps(RaceCar* car, int32_t t) {
    car->prevCrossTime = car->crossTime;
    car->crossTime = t;
    car->lapsCompleted += 1;
}

void SessionRules::CountPlaced(void) {
    ++s_placed;
}

void SessionRules::LapDone(RaceCar* car, int32_t t) {
    TakeStamps(car, t);
    // Widened to 64 bits so that the subtraction cannot overflow, whatever the stamps hold; a lap
    // of zero or less is not taken as a best.
    const int64_t lap = static_cast<int64_t>(t) - car->prevCrossTime;
    if (lap > 0 && lap < car->bestLap) {
        car->bestLap = static_cast<int32_t>(lap);
        fastestLapUpdate(car);
    }
    car->lapsToGo -= 1;
    if (car == g_playerCar) carLapRulesCheck(car);
    car->fuelLapsLeft -= 1;
    // Tests for exactly zero, so it acts only on the crossing that takes the count from 1 to 0; a
    // computer car in neither state 5 nor 6 at that moment is left as it is.
    if (car->fuelLapsLeft == 0 && carCategoryIs(car, CAT_COMPUTER) &&
        (carStateIs(car, 5) || carStateIs(car, 6)))
        carSetState(car, CAT_COMPUTER, 2);
}

void SessionRules::LapUndone(RaceCar*) {}

void SessionRules::SetEndTime(int32_t ms) {
    endTime = ms;
}

// endTime is a point on the race clock, not a length: with an end of 108000 and a clock of 100000,
// 8000 is left, and once the end has passed the answer stays 0.
int32_t SessionRules::TimeLeft() {
    const int32_t left = endTime - raceClockMs();
    return left > 0 ? left : 0;
}

void SessionRules::Regrid() {
    // Nothing of the last session's driving carries into this one: the set-up starts from
    // clean records, so a session runs the same whatever ran before it.
    for (int32_t i = 0; i < RACE_CAR_SLOTS; ++i) {
        g_raceCars[i] = RaceCar{};
        g_raceCars[i].slot = i;
    }
    raceWorldBegin(CarCount());
    Distribute();
    carRingRebuild();
    raceEmit(&RaceEvents::onNetLapValidateReset);
}

void SessionRules::DriverReset() {
    aiDriverFlagsClear();
}

void SessionRules::ToStall(RaceCar* car) {
    playerCarPlaceAtStall(car);
    carSetState(car, CAT_PLAYER, 6);
    LapCountInit(car);
    cautionClear();
}

void SessionRules::ComputerToStall(RaceCar* car) {
    carPlaceAtStall(car);
    carSetState(car, CAT_COMPUTER, 6);
    LapCountInit(car);
    CountPlaced();
}

void SessionRules::RemoteToStall(RaceCar* car) {
    carPlaceAtStall(car);
    carSetState(car, CAT_REMOTE, 6);
    LapCountInit(car);
    CountPlaced();
}

// Reads the control of each car, so the control table must be filled before the rules are engaged;
// GoToStep does this. An empty place is skipped, any other car joins the ring, and Finish sets up
// the pace car last.
void SessionRules::Distribute() {
    const int32_t count = CarCount();
    for (int32_t place = 0; place < count; ++place) {
        RaceCar* car = CarAt(place);
        if (!car) continue;
        switch (carControl(linkOf(car))) {
        case CONTROL_COMPUTER: ComputerToStall(car); break;
        case CONTROL_REMOTE: RemoteToStall(car); break;
        case CONTROL_LOCAL: ToStall(car); break;
        default: carStallFindDefault(car); break;
        }
        carRingAppend(car);
    }
    Finish();
}

void SessionRules::Finish() {
    RaceCar* pace = paceCarRecord();
    if (!pace) return;
    paceCarPlace();
    carClearRaceVars(linkOf(pace));
    carSetFailure(pace);
    carSetState(pace, CAT_PACE, 0);
    paceCarOn();
    CountPlaced();
}

// Works on stamps already taken, so TakeStamps has to run first. The result only says that the
// difference is below the stored best: a zero or negative difference also returns true, but
// changes nothing.
bool SessionRules::TakeBestLap(RaceCar* car) {
    const int64_t lap = static_cast<int64_t>(car->crossTime) - car->prevCrossTime;
    if (lap >= car->bestLap) return false;
    if (lap > 0) {
        car->bestLap = static_cast<int32_t>(lap);
        fastestLapUpdate(car);
    }
    return true;
}

// Unlike TakeBestLap it refuses a difference of zero or less, and it keeps its best apart from
// bestLap.
bool SessionRules::TakeQualTime(RaceCar* car) {
    const int64_t lap = static_cast<int64_t>(car->crossTime) - car->prevCrossTime;
    if (lap <= 0 || lap >= car->bestQualLap) return false;
    car->bestQualLap = static_cast<int32_t>(lap);
    qualOrderInsert(car);
    return true;
}

// ---- engaging and the forwarders ----

SessionRules* rulesCurrent(void) {
    return s_rules;
}

int32_t rulesPlacedCount(void) {
    return s_placed;
}

int32_t rulesSessionType(void) {
    return s_sessionType;
}

void rulesSessionTypeSet(int32_t type) {
    s_sessionType = type;
}

void rulesEngage(int32_t type, QualTable* table, int32_t duration) {
    if (s_rules) s_rules->Leave();
    raceEmit(&RaceEvents::onNetCountdownSet, 0);
    raceEmit(&RaceEvents::onRaceScenery);
    s_placed = 0;
    switch (type) {
    case 0: s_rules = &s_baseRules; break;
    case 1: s_rules = &s_practiceRules; break;
    case 5:
        s_rules = &s_raceRules;
        raceEmit(&RaceEvents::onSpotterRaceClipsLoad);
        raceEmit(&RaceEvents::onNetCountdownSet, netRole() != NET_SINGLE ? 10 : 0);
        break;
    // Any number but 0, 1 and 5 lands here, not just 2.
    default: s_rules = &s_qualifyingRules; break;
    }
    if (type != 5) raceEmit(&RaceEvents::onPracticeScenery);
    s_rules->table = table;
    s_rules->SetEndTime(duration);
    s_rules->Begin();
}

void rulesRestart(void) {
    if (s_rules) s_rules->Restart();
}

void rulesLeave(void) {
    if (s_rules) s_rules->Leave();
}

void rulesAmbience(void) {
    if (s_sessionType == 5)
        raceEmit(&RaceEvents::onRaceScenery);
    else
        raceEmit(&RaceEvents::onPracticeScenery);
}

void rulesTakeRecords(void) {
    if (s_rules) s_rules->TakeRecords();
}

int32_t rulesTimeLeft(void) {
    return s_rules ? s_rules->TimeLeft() : 0;
}

int32_t rulesLapsCompleted(const RaceCar* car) {
    return s_rules && car ? s_rules->LapsCompleted(car) : 0;
}

// Returns the laps completed, the same figure as rulesLapsCompleted; fillRow stores it as the
// car's laps.
int32_t rulesLapsLeft(const RaceCar* car) {
    return rulesLapsCompleted(car);
}

int32_t rulesCarCount(void) {
    return s_rules ? s_rules->CarCount() : 0;
}

RaceCar* rulesCarAt(int32_t i) {
    return s_rules ? s_rules->CarAt(i) : nullptr;
}

void rulesLapDone(RaceCar* car, int32_t crossTime) {
    if (s_rules && car) s_rules->LapDone(car, crossTime);
}

void rulesLapUndone(RaceCar* car) {
    if (s_rules && car) s_rules->LapUndone(car);
}

void rulesCarJoins(RaceCar* car) {
    if (s_rules && car) s_rules->CarJoins(car);
}

int32_t rulesTotalLaps(void) {
    return s_rules ? s_rules->TotalLaps() : 0;
}

bool rulesTakeBestLap(RaceCar* car) {
    return s_rules && car && s_rules->TakeBestLap(car);
}

bool rulesTakeQualTime(RaceCar* car) {
    return s_rules && car && s_rules->TakeQualTime(car);
}

// Works on laps to go, so an added lap lowers the completed count: with 10 total laps and 4 to go,
// 6 completed becomes 5.
void carLapAdd(int32_t slot) {
    if (RaceCar* car = raceCarAt(slot)) car->lapsToGo += 1;
}

void carLapRemove(int32_t slot) {
    if (RaceCar* car = raceCarAt(slot)) car->lapsToGo -= 1;
}

// ---- the dedicated host's officials ----

void sessionHoldByOfficial(void) {
    if (!sessionIsRace()) {
        tellPlayers("Session delayed by official!");
        const int32_t kind = sessionCurKind();
        // Only practice, warm-up and qualifying get a new end, 601 seconds from now; other kinds
        // just get the message.
        if (s_rules && (kind == 2 || kind == 3 || kind == 4))
            s_rules->SetEndTime(raceClockMs() + 601000);
        return;
    }
    if (!cautionActive()) return;
    const int32_t hold = yellowHoldCounter();
    if (hold != 0) {
        // A short hold is raised to 900 and a longer one kept: 300 becomes 900 and logs 60, while
        // 1500 stays and logs 100.
        yellowHoldCounterSet(hold < 900 ? 900 : hold);
        sessionLog("INFO: YELLOW HOLD %d", yellowHoldCounter() / 15);
    } else {
        sessionLog("INFO: YELLOW HOLD FAILED");
    }
}

void sessionAdvanceByOfficial(void) {
    if (sessionIsRace()) {
        if (!cautionActive()) return;
        if (yellowHoldCounter() != 0) {
            sessionLog("INFO: YELLOW ADVANCE");
            yellowHoldCounterSet(0);
        } else {
            sessionLog("INFO: YELLOW ADVANCE FAILED ");
        }
        return;
    }
    tellPlayers("Session advanced by official!");
    // The session does not end at once: its end moves to 20 seconds from now, which lengthens it
    // when less was left.
    if (s_rules) s_rules->SetEndTime(raceClockMs() + 20000);
}
