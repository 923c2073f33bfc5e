// The qualifying rules: the open session and the timed runs, the qualifying values of the
// track, and the computer cars' generated times.
#include "sim/race/ai_local.h"
#include "sim/race/pace_local.h"
#include "sim/race/rules_local.h"
#include "sim/race/world_local.h"

#include "core/core_math.h"
#include "core/core_options.h"
#include "sim/race/race_net.h"
#include "sim/data/data.h"

#include <string.h>

namespace {

// Runs qualifying from the track's settings to the field's times. Distribute loads the format, lap
// count and flags into s_qual, which the rules object and the free functions below share. LapDone
// then takes crossings down one of two paths, the open session or a timed run; both count lapsToGo
// down, let RunCheck show the flags and mark runs done, and put the car's time in the qualifying
// table. Computer cars get times from their ratings instead, on the host as part of Distribute.
// qualOrderInsert keeps the linked running order sorted by those times.
struct Qualifying {
    int32_t format = 0; // 0 open session, 1 and 2 timed runs
    int32_t laps = 10;  // laps of one timed run
    bool fast = false;  // FQUAL
    bool complete = false;
    uint8_t runDone[RACE_CAR_SLOTS] = {};
    int32_t best = RACE_NO_TIME; // the field's best qualifying time
} s_qual;

bool isHost(void) {
    return netRole() == NET_MASTER;
}

bool carIsComputer(const RaceCar* car) {
    return carCategoryIs(car, CAT_COMPUTER);
}

bool inRaceOrPit(const RaceCar* car) {
    return carStateIs(car, 5) || carStateIs(car, 6);
}

// A computer car out on track goes in once qualifying is over or its countdown runs out.
void pitCallAfterLap(RaceCar* car) {
    if (!carIsComputer(car) || !inRaceOrPit(car)) return;
    if (s_qual.complete) {
        carSetState(car, CAT_COMPUTER, 2);
        return;
    }
    car->fuelLapsLeft -= 1;
    if (car->fuelLapsLeft <= 0) carSetState(car, CAT_COMPUTER, 2);
}

void carEventToPlayer(RaceCar* car, int32_t code) {
    if (carCategoryIs(car, CAT_REMOTE)) raceEmit(&RaceEvents::onNetCarEvent, car, code, 0);
}

// The open session waits for every player still on a run; the local one too on a host that
// is not dedicated.
bool anyoneRunning(void) {
    bool running = false;
    DebugPrintf("Qual wait for:");
    // Seat c drives the car in slot c + 2; the second bound keeps that slot inside runDone.
    for (int32_t c = 0; c < 32 && c + 2 < RACE_CAR_SLOTS; ++c) {
        if (!sessionSeatActive(c) || s_qual.runDone[c + 2]) continue;
        DebugPrintf(" %s", rosterDriverName(c + 2));
        running = true;
    }
    DebugPrintf("\n");
    if (isHost() && !sessionIsDedicatedHost() && g_playerCar && !s_qual.runDone[linkOf(g_playerCar)]) {
        DebugPrintf("Qual waiting on player\n");
        running = true;
    }
    return running;
}

void qualifyingComplete(void) {
    s_qual.complete = true;
    SessionRules* rules = rulesCurrent();
    // Cuts a long remainder to 15 seconds from now: with 60000 ms left the end moves up, with 8000
    // ms left it stays where it is.
    if (rules && rules->TimeLeft() > 15000) rules->SetEndTime(raceClockMs() + 15000);
    raceEmit(&RaceEvents::onNetChat, "Qualifying Complete", 0);
    for (int32_t c = 0; c < 32 && c + 2 < RACE_CAR_SLOTS; ++c)
        if (sessionSeatActive(c)) raceEmit(&RaceEvents::onNetCarEvent, raceCarAt(c + 2), 42, 0);
}

} // namespace

// ---- the rules object ----

int32_t QualifyingRules::Type() {
    return 2;
}

int32_t QualifyingRules::CarCount() {
    if (isHost()) {
        // Asking for the count has a side effect here: a host without computer cars shrinks the
        // roster's field to end at the highest player's slot.
        if (!g_gameOptions.allowAI) rosterSetFieldSize(sessionSeatHighestSlot() + 1);
        return rosterFieldSize();
    }
    if (netRole() == NET_SLAVE) return rosterFieldSize();
    return 2;
}

void QualifyingRules::LapCountInit(RaceCar* car) {
    // The extra lap is the run up to the green flag, since RunCheck ignores a car until its count
    // falls to TotalLaps(). A two-lap run starts at 3, or at 4 where one more crossing comes
    // before the green.
    car->lapsToGo = TotalLaps() + 1;
    const bool lineBehind = trackDeltaSigned(car->distance, 0) < 1;
    if (s_qual.fast || isHost() || !lineBehind) car->lapsToGo += 1;
}

int32_t QualifyingRules::TotalLaps() {
    // 1024 stands in for no limit, so an open session ends by time or by finished runs rather than
    // by laps.
    return s_qual.format != 0 ? s_qual.laps : 1024;
}

void QualifyingRules::DriverReset() {
    aiDriverFlagsClear();
}

void QualifyingRules::ComputerToStall(RaceCar* car) {
    if (netRole() == NET_SINGLE) {
        SessionRules::ComputerToStall(car);
        return;
    }
    // In a network session a computer car is placed at its stall and then parked, so it does not
    // drive; its time comes from qualTimeGenerate.
    carPlaceAtStall(car);
    carSetState(car, CAT_COMPUTER, 6);
    carClearRaceVars(linkOf(car));
    carSetState(car, CAT_PARKED, 0);
}

void QualifyingRules::RemoteToStall(RaceCar* car) {
    if (isHost()) SessionRules::RemoteToStall(car);
}

void QualifyingRules::Distribute() {
    const TrackDescription& t = trackDesc();
    qualSetFormat(t.qualFormat);
    qualSetLaps(t.qualLaps);
    s_qual.fast = t.fastQual;
    s_qual.complete = false;
    memset(s_qual.runDone, 0, sizeof s_qual.runDone);
    // Follows qualSetFormat because it needs the clamped format: formats 0, 1 and 2 give types 2,
    // 3 and 4, and a track value of 7 falls back to 0 and so to type 2.
    rulesSessionTypeSet(2 + s_qual.format);
    if (g_playerCar) carStallFind(g_playerCar, playerCarSlot());
    SessionRules::Distribute();
    if (isHost()) qualTimesGenerateAll(table);
}

// Expects lapsToGo to be counted down already. In a two-lap run the crossing that leaves 2 shows
// green, 1 white and 0 checkered. In a one-lap run the count of 1 equals the total, so green is
// shown and the white flag is skipped.
void QualifyingRules::RunCheck(RaceCar* car) {
    const int32_t total = TotalLaps();
    if (car->lapsToGo > total) return;
    const bool local = car == g_playerCar;
    if (car->lapsToGo < 1) {
        carEventToPlayer(car, 6);
        s_qual.runDone[linkOf(car)] = 1;
        if (local) flagShowCheckered();
    } else if (car->lapsToGo == total) {
        carEventToPlayer(car, 1);
        if (local) flagShowGreen();
    } else if (car->lapsToGo == 1) {
        carEventToPlayer(car, 3);
        if (local) flagShowWhite();
    }
}

void QualifyingRules::TakeAsQualTime(RaceCar* car) {
    RunCheck(car);
    // The crossing that brings the count to the total starts the run, so the lap that ended there
    // is not a qualifying lap.
    if (car->lapsToGo >= TotalLaps()) return;
    TakeQualTime(car);
    qualTableSetTime(linkOf(car), carQualTime(car));
}

void QualifyingRules::OpenSessionLap(RaceCar* car) {
    if (netRole() != NET_SINGLE) {
        car->lapsToGo -= 1;
        // Tested before RunCheck can set the byte, so the lap that ends a run still counts and
        // later ones do not. The wait check further down then sees the run as done.
        if (!s_qual.runDone[linkOf(car)]) {
            TakeBestLap(car);
            TakeAsQualTime(car);
        }
        sessionLog("Qual lapDone %s: %d, %d", rosterDriverName(linkOf(car)), car->lapsToGo,
                   car->crossTime - car->prevCrossTime);
        if (!s_qual.complete && !anyoneRunning()) qualifyingComplete();
    } else {
        if (car == g_playerCar && TimeLeft() == 0) {
            // A count of 0 makes RunCheck show the checkered flag and mark the run done on this
            // same crossing, however many laps were left.
            car->lapsToGo = 0;
            s_qual.complete = true;
        } else {
            car->lapsToGo -= 1;
        }
        TakeAsQualTime(car);
    }
    if (car == g_playerCar) carLapRulesCheck(car);
    pitCallAfterLap(car);
}

void QualifyingRules::LapDone(RaceCar* car, int32_t t) {
    TakeStamps(car, t);
    if (netRole() != NET_SINGLE) raceEmit(&RaceEvents::onNetCarUpdate, linkOf(car));
    if (s_qual.complete) return;
    const int32_t type = rulesSessionType();
    if (isHost() || type == 2) {
        OpenSessionLap(car);
        return;
    }
    // A timed run (formats 1 and 2): its laps count down from the green flag to the
    // checkered flag, and the best of them is the car's time.
    if (s_qual.runDone[linkOf(car)]) return;
    TakeBestLap(car);
    car->lapsToGo -= 1;
    if (car == g_playerCar) carLapRulesCheck(car);
    // Set here as well as in RunCheck, which returns early while the count is above the total.
    if (car->lapsToGo <= 0) s_qual.runDone[linkOf(car)] = 1;
    RunCheck(car);
    if (car->lapsToGo < TotalLaps()) {
        TakeQualTime(car);
        qualTableSetTime(linkOf(car), carQualTime(car));
    }
}

void QualifyingRules::LapUndone(RaceCar* car) {
    const int32_t type = rulesSessionType();
    if (type != 3 && type != 4) return;
    // Two above the total is the most LapCountInit hands out, so crossing the line backwards
    // cannot add further laps to a timed run.
    const int32_t cap = TotalLaps() + 2;
    if (car->lapsToGo > cap) car->lapsToGo = cap;
}

// ---- the qualifying values and helpers ----

void qualSetFormat(int32_t format) {
    s_qual.format = format >= 0 && format <= 2 ? format : 0;
}

void qualSetLaps(int32_t laps) {
    s_qual.laps = laps >= 1 ? laps : 1;
}

int32_t qualLaps(void) {
    return s_qual.laps;
}

bool qualComplete(void) {
    return s_qual.complete;
}

void qualifyingMarkComplete(void) {
    s_qual.complete = true;
}

void qualSetComplete(bool complete) {
    s_qual.complete = complete;
}

void qualBestReset(void) {
    s_qual.best = RACE_NO_TIME;
}

bool qualRunDone(int32_t slot) {
    return slot >= 0 && slot < RACE_CAR_SLOTS && s_qual.runDone[slot];
}

void qualCarRunDone(RaceCar* car) {
    const int32_t slot = raceCarSlot(car);
    // The byte also makes the event go out once: a second call for the same slot returns here.
    if (slot < 0 || s_qual.runDone[slot]) return;
    raceEmit(&RaceEvents::onNetCarEvent, car, 6, 0);
    s_qual.runDone[slot] = 1;
}

bool qualCarIsRunDone(const RaceCar* car) {
    return qualRunDone(raceCarSlot(car));
}

void qualOrderInsert(RaceCar* car) {
    if (!car) return;
    // Comes before the role test below, so a client keeps the field's best time too, although it
    // leaves the order alone.
    if (car->bestQualLap < s_qual.best) s_qual.best = car->bestQualLap;
    const bool practiceOffClient = rulesSessionType() == 1 && netRole() != NET_SLAVE;
    if (!isHost() && !practiceOffClient) return;
    // Out of the order, then back in before the first car with a slower time.
    RaceCar* ahead = raceCarAt(car->orderPrev);
    RaceCar* behind = raceCarAt(car->orderNext);
    // A car alone in the order has no neighbours, so the head has to be checked as well. A car
    // that is not listed is left out, not added.
    const bool listed = ahead || behind || g_world.orderHead == linkOf(car);
    if (!listed) return;
    if (ahead) ahead->orderNext = car->orderNext;
    if (behind) behind->orderPrev = car->orderPrev;
    if (g_world.orderHead == linkOf(car)) g_world.orderHead = linkOf(behind);
    car->orderPrev = car->orderNext = CAR_NONE;
    RaceCar* prev = nullptr;
    RaceCar* c = raceCarAt(g_world.orderHead);
    // Equal times are passed over, so the car that set the time first stays ahead: 30500 goes in
    // behind an existing 30500. The step limit ends the walk even if the links form a loop.
    for (int32_t n = 0; c && n < RACE_CAR_SLOTS && c->bestQualLap <= car->bestQualLap; ++n) {
        prev = c;
        c = raceCarAt(c->orderNext);
    }
    car->orderPrev = linkOf(prev);
    car->orderNext = linkOf(c);
    if (prev)
        prev->orderNext = linkOf(car);
    else
        g_world.orderHead = linkOf(car);
    if (c) c->orderPrev = linkOf(car);
    runningOrderSnapshot();
}

int32_t qualTimeFromRatings(int32_t qual, int32_t drag, int32_t shortRating, int32_t power,
                            int32_t strength, int32_t rels, int32_t blap) {
    // Taking fixMulDiv(a, b, c) as a * b / c, four ratings of 500 give g = 50000. With strength
    // and rels at 100, m is 50000, n is 0, o is 50000 and the result is blap itself. At strength
    // 50, m is 25000, n is 1250 and o is 102500, or 2.05 times blap. Better ratings raise m and
    // shorten the time; drag works the other way.
    const int32_t g = fixMulDiv(2 * qual + shortRating + power - drag + 1000, 100, 5);
    const int32_t h = fixMulDiv(g, strength, 100);
    const int32_t m = fixMulDiv(h != 0 ? h : 1, rels, 100);
    const int32_t n = fixMulDiv(50000 - m, 5, 100);
    // The floor of 10 keeps a zero strength from becoming the divisor.
    const int32_t o = fixMulDiv(n + 50000, 100, strength > 10 ? strength : 10);
    return fixMulDiv(blap, o, 50000);
}

int32_t qualTimeGenerate(int32_t slot) {
    RaceCar* car = raceCarAt(slot);
    if (!car || slot == paceCarSlot()) return RACE_NO_TIME;
    const bool human = car == g_playerCar || (isHost() && carControl(slot) == CONTROL_REMOTE);
    // On a host the slots up to the highest seat are kept for players, so no time is made up for
    // them even when nobody drives the car.
    const bool playerSlot = isHost() && slot <= sessionSeatHighestSlot();
    int32_t time = RACE_NO_TIME;
    if (!human && !playerSlot) {
        const int32_t q = rosterRollQual(slot), d = rosterRollDrag(slot), s = rosterRollShort(slot),
                      p = rosterRollPower(slot);
        time = qualTimeFromRatings(q, d, s, p, g_raceOptions.oppStrength, trackValueRels(),
                                   trackDesc().blap);
    }
    if (time >= RACE_NO_TIME || time <= 0) {
        car->bestQualLap = RACE_NO_TIME;
        qualTableAddWithoutTime(slot);
        return RACE_NO_TIME;
    }
    // Must be set before qualOrderInsert, which sorts by this field.
    car->bestQualLap = time;
    qualOrderInsert(car);
    qualTableSetTime(slot, time);
    return time;
}

void qualTimesGenerateAll(QualTable* table) {
    if (!table || table->carCount < 2) return;
    for (int32_t slot = 1; slot < table->carCount && qualTableMissing() > 0; ++slot) {
        // A car already in the order keeps its time; generating again would draw new ratings and
        // replace it.
        if (table->entries[slot].inOrder) continue;
        qualTimeGenerate(slot);
    }
}

void paceCarLightsReset(void) {
    if (netRole() == NET_SLAVE) paceCarOn();
}
