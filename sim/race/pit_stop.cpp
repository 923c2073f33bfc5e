// The player's pit stop, one step at a time: a schedule of air guns, jacks, tyre changes and
// fuelling drawn at random for each stop, repairs, the penalty holds of black flags, and the
// pit timer the cockpit shows.
#include "sim/race/pit_local.h"
#include "sim/race/race_events.h"

#include "sim/race/flag_local.h"
#include "sim/race/race_events.h"
#include "sim/race/world_local.h"

#include "core/core_options.h"
#include "core/core_text.h"
#include "sim/race/race_net.h"
#include "platform/vexcore/vexcore.h"

#include <initializer_list>

namespace {

enum : int32_t {
    SOUND_AIR_GUN = 0x3006,
    SOUND_GO = 0x3007,
    SOUND_REPAIR = 0x300A,
    SOUND_REPAIR_LOUD = 0x300B,
    SOUND_JACK = 0x300C,
    SOUND_VOLUME = 0x7FFF,
};

// Draws a value from 0 to n - 1; n must not be 0, since the remainder would divide by it.
int32_t r(uint32_t n) {
    return static_cast<int32_t>(randomNext() % n);
}

bool validSlot(int32_t slot) {
    return slot >= 0 && slot < RACE_CAR_SLOTS;
}

bool client(void) {
    return netRole() == NET_SLAVE;
}

// The physics wheel's screen row (rows 0..3 are wheels 3, 1, 0, 2).
int32_t rowOfWheel(int32_t wheel) {
    // The inverse of that row order: wheel 0 sits in row 2 and wheel 3 in row 0. The mask below
    // keeps the index inside the table.
    static const int32_t kRows[4] = {2, 1, 3, 0};
    return kRows[wheel & 3];
}

// A fresh tyre on each flagged wheel of a side, at the requested pressure unless the host
// fixed the setup.
void changeTyres(int32_t first, int32_t second) {
    for (const int32_t wheel : {first, second}) {
        if (!g_pit.tyreChange[wheel]) continue;
        const int32_t row = rowOfWheel(wheel);
        // A requested pressure of 0 or less leaves the wheel's present setting alone.
        if (!fixedSetupActive() && pitRequests.pressure[wheel] > 0)
            setupSetTirePressure(row, pitRequests.pressure[wheel]);
        tyreFitRow(row);
    }
}

// Lets the car go from a penalty hold. It returns 0 as the next state but does not store it, so
// pitStopAbort has to clear the state itself.
int32_t release(void) {
    if (prefsIsTenMode())
        flagShowGreen();
    else
        flagShowNone();
    raceEmit(&RaceEvents::onEffectSound, SOUND_GO, SOUND_VOLUME);
    raceEmit(&RaceEvents::onSpotterPitGo);
    g_pit.counter[g_world.playerSlot] = 0;
    return 0;
}

// The last service at the end of a stop: what the crew chief asked for in the setup.
void finalAdjustments(void) {
    // With a fixed setup in force the requests must not alter the car.
    if (fixedSetupActive()) return;
    int32_t stagger = pitRequests.stagger;
    stagger = stagger > 1500 ? 1500 : (stagger < -1500 ? -1500 : stagger);
    setupSetStagger(stagger);
    setupSetCrossWeight(pitRequests.crossWeight);
    for (const int32_t wheel : {0, 1, 3, 2}) {
        int32_t shock = pitRequests.shock[wheel];
        shock = shock < 0 ? 0 : (shock > 100 ? 100 : shock);
        setupSetShock(rowOfWheel(wheel), shock);
    }
}

// Service in this step of a running stop; the state it leaves.
int32_t serviceStep(RaceCar* car, int32_t state, int32_t b) {
    int32_t* s = g_pit.schedule;
    const int32_t clock = g_world.raceClock;
    // Repair noise while there is work and time left.
    const bool work =
        carDamageAnyWheel(car) || (!pitRequests.noRepair && g_pit.repairEstimate != 0);
    // No new noise starts within the last 45 counts of the stop. Further noises follow 1500 to
    // 2499 ms apart, about three in ten of them loud.
    if (clock > g_pit.nextNoise && s[PIT_SCHED_END] - b > 45 && work) {
        g_pit.repairEstimate = carDamageRepairEstimate(car);
        raceEmit(&RaceEvents::onEffectSound, r(100) < 30 ? SOUND_REPAIR_LOUD : SOUND_REPAIR,
                 SOUND_VOLUME);
        g_pit.nextNoise = clock + 1500 + static_cast<int32_t>((randomNext() >> 8) % 1000);
    }
    // Fuel runs in over the fuelling time.
    const int32_t fuelEnd = s[PIT_SCHED_FUEL_END];
    // Linear from startFuel at count 0 to exactly fuelTarget at fuelEnd. From 400 to 2300 over 200
    // counts, count 50 gives 400 + 1900 * 50 / 200 = 875. The product is taken in 64 bits so that
    // it cannot overflow.
    if (fuelEnd > 0 && b <= fuelEnd) {
        setupSetFuel(
            g_pit.startFuel +
            static_cast<int32_t>(int64_t{g_pit.fuelTarget - g_pit.startFuel} * b / fuelEnd));
        // The request is used up once fuel flows, so the next plan falls back to defaultFuel
        // unless a new amount is asked for.
        pitRequests.fuelToAdd = -1;
    }
    // Entries left at 0 are events that do not happen; they cannot match, because the count is at
    // least 1 by the time service runs.
    for (const int32_t gun : {0, 2, 4, 6})
        if (b == s[gun]) raceEmit(&RaceEvents::onEffectSound, SOUND_AIR_GUN, SOUND_VOLUME);
    struct Event {
        int32_t entry, result;
        bool jack;
    };
    static const Event kEvents[] = {{8, 3, true},    {9, 4, true},   {10, 12, false},
                                    {11, 13, false}, {12, 15, true}, {13, 16, true},
                                    {14, 24, false}, {15, 25, false}};
    // Each entry reached moves the stop on to its state. Tyres are fitted only at entries 11 and
    // 15, the last of each side, so a stop cut short before them leaves the old tyres on.
    for (const Event& e : kEvents) {
        if (b != s[e.entry]) continue;
        if (e.jack) raceEmit(&RaceEvents::onEffectSound, SOUND_JACK, SOUND_VOLUME);
        if (e.entry == 11) changeTyres(0, 1);
        if (e.entry == 15) changeTyres(3, 2);
        state = e.result;
    }
    return state;
}

} // namespace

int32_t pitStopState(int32_t slot) {
    return validSlot(slot) ? g_pit.state[slot] : 0;
}

int32_t carPitStopState(const RaceCar* car) {
    return car ? pitStopState(linkOf(car)) : 0;
}

void pitStopSetState(int32_t slot, int32_t state) {
    if (!validSlot(slot)) return;
    g_pit.state[slot] = state;
    // Only a client reports its own car, as a plain in or out whatever the state number.
    if (client() && slot == g_world.playerSlot)
        raceEmit(&RaceEvents::onNetInPit, state != 0 ? 1 : 0);
}

void carPitStopSetState(RaceCar* car, int32_t state) {
    if (car) pitStopSetState(linkOf(car), state);
}

void pitStopPlan(void) {
    int32_t* s = g_pit.schedule;
    for (int i = 0; i < 20; ++i) s[i] = 0;
    RaceCar* car = g_playerCar;
    const bool caution = cautionActive();
    bool penalty = false;
    // Under caution no penalty is planned, and the stop gets normal service instead.
    if (car && !caution) {
        if (client() && raceNetPlayerHasBlackFlag()) {
            if (blackConditionTest(car, BLACK_PENALTY_CAR | BLACK_PENALTY_PACE)) {
                raceEmit(&RaceEvents::onNetInPit, 1);
                s[PIT_SCHED_PENALTY] = 5400;
                penalty = true;
            } else if (blackConditionTest(car, BLACK_PIT_SPEEDING)) {
                // The client tells the host that the speeding stop is being taken and drops its
                // own condition now, so state 27 later treats this as an ordinary stop.
                raceEmit(&RaceEvents::onNetEventToHost, 34, -1);
                blackConditionClear(car, BLACK_PIT_SPEEDING);
                s[PIT_SCHED_PENALTY] = 1;
                penalty = true;
            }
        } else if (!client()) {
            if (blackConditionTest(car, BLACK_PENALTY_CAR | BLACK_PENALTY_PACE)) {
                s[PIT_SCHED_PENALTY] = 54000;
                penalty = true;
            } else if (blackConditionTest(car, BLACK_PIT_SPEEDING)) {
                s[PIT_SCHED_PENALTY] = 1;
                penalty = true;
            }
        }
    }
    // A penalty stop plans neither fuel nor tyres. Its fuel entry stays 0, which keeps serviceStep
    // away from the target and start left by an earlier stop.
    if (!penalty) {
        g_pit.fuelTarget =
            pitRequests.fuelToAdd == -1 ? pitRequests.defaultFuel : pitRequests.fuelToAdd;
        g_pit.startFuel = setupFuelLevel();
        // Fuel is only ever added; a car already at or above the target gets no fuelling time.
        if (g_pit.startFuel < g_pit.fuelTarget) {
            const int32_t a = r(20), b2 = r(60);
            // Each 190 units take 15 counts, on top of 30 fixed and up to 78 random ones. Adding
            // 1900 units takes 150 + 30 = 180 to 258 counts.
            s[PIT_SCHED_FUEL_END] =
                a + b2 + 15 + (g_pit.fuelTarget - g_pit.startFuel) * 15 / 190 + 15;
        }
        for (int w = 0; w < 4; ++w) g_pit.tyreChange[w] = pitRequests.changeTyre[w] != 0;
        // A damaged wheel gets a new tyre whatever was asked.
        static const int32_t kPartWheel[4][2] = {{3, 0}, {2, 3}, {4, 2}, {5, 1}};
        for (const auto& pw : kPartWheel)
            if (car && carDamagePart(car, pw[0]) != 0) g_pit.tyreChange[pw[1]] = 1;

        const int32_t* t = g_pit.tyreChange;
        // b runs forward through the stop, each entry being the previous time plus a random gap.
        // With every draw 0 the right side gives s[0] = 30, s[8] = 37, s[9] = 47, s[2] = 114,
        // s[10] = 144 and s[11] = 147.
        int32_t b = r(30) + 15;
        const bool right = t[0] || t[1], left = t[2] || t[3];
        if (right) {
            b += r(30) + r(10) + 15;
            s[0] = b;
            b += r(6) + 7;
            s[8] = b;
            b += r(2) + 10;
            s[9] = s[1] = b;
            b += r(30) + 15;
            b += r(30) + 22;
            if (t[2] && t[3]) {
                s[4] = b;
                s[5] = b + 22;
            }
            b += r(7) + 30;
            s[2] = b;
            s[3] = b + 22;
            b += r(30) + 30;
            s[10] = b;
            b += 3;
            s[11] = b;
        }
        if (left) {
            int32_t c = 45;
            // With no right side before it, the left side needs its own opening air gun. b stays
            // 15 counts behind s[0], so the gap of 22 puts the jack 7 to 12 counts after the gun,
            // as on the right side.
            if (!right) {
                const int32_t d = r(30), e = r(10);
                s[0] = b + d + e + 15;
                s[1] = s[0] + 22;
                b += d + e;
                c = 22;
            }
            b += r(6) + c;
            s[12] = b;
            b += r(2) + 10;
            s[13] = b;
            b += r(30) + 30;
            s[6] = b;
            s[7] = b + 22;
            b += r(30) + 30;
            s[14] = b;
            s[15] = b + 3;
        }
    }
    int32_t end = 0;
    // The stop ends one count after its latest entry, so that entry is still served. With nothing
    // planned it ends at count 1.
    for (int i = 0; i < PIT_SCHED_END; ++i) end = s[i] > end ? s[i] : end;
    s[PIT_SCHED_END] = end + 1;
    // 150 counts are the 10 seconds of the log line, that is 15 counts a second.
    if (caution && s[PIT_SCHED_END] < 150) {
        DebugPrintf("Forcing pitting time up to 10 seconds\n");
        s[PIT_SCHED_END] = 150;
    }
    g_pit.repairEstimate = car ? carDamageRepairEstimate(car) : 0;
    if (g_pit.repairEstimate > 55) raceEmit(&RaceEvents::onSpotterFailure, 2);
    g_pit.nextNoise = g_world.raceClock + 2000 + static_cast<int32_t>((randomNext() >> 8) % 1000);
}

// Advances the slot's count and returns its next state without storing it; the caller must do
// that. Only the player's car has a schedule, so other slots just count. The player's stop goes
// from state 1, which plans it, through the service states to 27, which closes it, and then to 0.
int32_t pitStopStep(int32_t slot) {
    if (!validSlot(slot)) return 0;
    const int32_t b = ++g_pit.counter[slot];
    int32_t state = g_pit.state[slot];
    RaceCar* car = g_playerCar;
    if (slot != g_world.playerSlot || !car) return state;
    int32_t* s = g_pit.schedule;

    if (state == 1) {
        g_pit.stopStart = g_world.raceClock;
        g_pit.timerFlag = 1;
        pitStopPlan();
        // Schedule entries are counted from here, so the next call is count 1.
        g_pit.counter[slot] = 0;
        if (!client()) RemoveFromCautionLine(car);
        return 2;
    }
    if (state == 27) {
        g_pit.counter[slot] = 0;
        // A speeding stop away from a client ends here with the condition cleared; the setup
        // requests are neither applied nor reset.
        if (!client() && !cautionActive() && blackConditionTest(car, BLACK_PIT_SPEEDING)) {
            blackConditionClear(car, BLACK_PIT_SPEEDING);
            if (prefsIsTenMode())
                flagShowGreen();
            else
                flagShowNone();
            return 0;
        }
        finalAdjustments();
        raceEmit(&RaceEvents::onPitRequestsReset);
        return 0;
    }

    state = serviceStep(car, state, b);

    // A penalty hold ends once it is served: on single player and the host when the car
    // kept its place in the caution order; on a client only when the host lifts the flag.
    if (!cautionActive()) {
        if (!client()) {
            if (blackConditionTest(car, BLACK_PENALTY_CAR | BLACK_PENALTY_PACE) &&
                cautionOrderKept(car)) {
                blackConditionClear(car, BLACK_PENALTY_CAR | BLACK_PENALTY_PACE);
                return release();
            }
        } else if (s[PIT_SCHED_PENALTY] > 1) {
            // The hold returns before the end test below, so the schedule alone cannot free a
            // client while the flag stands. A speeding stop has the value 1 and does not come this
            // way.
            if (!raceNetPlayerHasBlackFlag()) return release();
            if (b == s[PIT_SCHED_PENALTY]) {
                raceEmit(&RaceEvents::onNetInPit, 0);
                raceEmit(&RaceEvents::onNetInPit, 1);
            }
            // Held until the host lifts the flag or aborts the stop.
            return state;
        }
    }

    // The test is for equality, so whatever prolongs the stop must move the end past the present
    // count, or the stop would never finish.
    if (b == s[PIT_SCHED_END]) {
        const bool repairsFirst =
            client() || cautionActive() || !blackConditionTest(car, BLACK_PIT_SPEEDING);
        // Wheel damage is repaired even when noRepair is set; that request only holds back the
        // repairs further down.
        if (repairsFirst && carDamageAnyWheel(car)) {
            const int32_t parts = carDamageRepairWheels(car);
            // At least 15 counts are added even for a result of 0. An end of 288 becomes 333 for a
            // result of 3, and this test runs again then, until no repair is left to do.
            s[PIT_SCHED_END] += 15 * (parts > 0 ? parts : 1);
            return 25;
        }
        if (!pitRequests.noRepair && carNeedsRepair(car)) {
            // The estimate is in seconds and the race clock in milliseconds.
            raceEmit(&RaceEvents::onPitRepairTime, g_world.raceClock + g_pit.repairEstimate * 1000);
            const int32_t parts = carDamageRepairFirst(car);
            raceEmit(&RaceEvents::onCrewChiefCarDamage);
            s[PIT_SCHED_END] += 15 * (parts > 0 ? parts : 1);
            return 25;
        }
        raceEmit(&RaceEvents::onEffectSound, SOUND_GO, SOUND_VOLUME);
        raceEmit(&RaceEvents::onSpotterPitGo);
        return 27;
    }
    return state;
}

void pitStopAbort(void) {
    const int32_t slot = g_world.playerSlot;
    // Only a penalty stop can be aborted. The schedule outlives its stop, so the state must also
    // show that one is running.
    if (g_pit.schedule[PIT_SCHED_PENALTY] == 0 || g_pit.state[slot] == 0) return;
    release();
    g_pit.state[slot] = 0;
    g_pit.counter[slot] = 0;
}

// ---- the pit timer ----

bool pitTimerActive(void) {
    return g_pit.timerShown != 0;
}

// Copies the flag to the shown value. The elapsed time moves only while the stop runs, so the
// final time stays on display afterwards.
void pitTimerUpdate(void) {
    g_pit.timerShown = g_pit.timerFlag;
    if (g_pit.state[g_world.playerSlot] != 0)
        g_pit.timerElapsed = g_world.raceClock - g_pit.stopStart;
}

int32_t pitTimerElapsed(void) {
    return g_pit.timerElapsed;
}

// Keeps the finished time up for 75 ticks, then drops the flag; the display goes off at the next
// pitTimerUpdate.
void pitTimerTick(void) {
    if (!g_pit.timerShown || g_pit.state[g_world.playerSlot] != 0) return;
    if (++g_pit.timerLinger > 74) {
        g_pit.timerFlag = 0;
        g_pit.timerLinger = 0;
    }
}

// Clears the shown value too, so the timer vanishes at once without waiting for an update.
void pitTimerReset(void) {
    g_pit.timerFlag = g_pit.timerShown = 0;
    g_pit.timerLinger = 0;
}

void pitGreenFlagReset(void) {
    pitRoadOpenAll();
}

// Drops the player's stop state and count without raising the network event of pitStopSetState.
// The values in pitRequests stay as they are.
void playerPitRequestClear(void) {
    const int32_t slot = g_world.playerSlot;
    g_pit.state[slot] = 0;
    g_pit.counter[slot] = 0;
}
