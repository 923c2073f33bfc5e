// Lap crossings: counting a lap on single player and host, the client's own crossing with
// the lap record it sends, the lap undone, and the forwarders of the best-lap rules.
#include "sim/race/world_local.h"

#include "sim/data/data.h"
#include "sim/race/ai_local.h"
#include "sim/race/flag_local.h"
#include "sim/race/rules_local.h"

#include "core/core_math.h"
#include "sim/race/race_net.h"

#include <string.h>

namespace {

int32_t wrapIntoLap(int32_t distance, int32_t length) {
    int32_t d = distance % length;
    return d < 0 ? d + length : d;
}

// The crossing placed inside the step by how far past the line the advance carried the car.
int32_t crossingTime(const RaceCar* car) {
    const RaceWorld& w = g_world;
    int32_t t = w.raceClock;
    if (car->advance > 0) {
        int32_t into = car->advance - car->distance;
        if (into < 0) into = 0;
        if (into > car->advance) into = car->advance;
        t += fixMulDiv(w.stepLength, into, car->advance);
    }
    return t;
}

bool remoteInWarpGrace(RaceCar* car) {
    return netRole() == NET_MASTER && carCategoryIs(car, CAT_REMOTE) && raceNetCarInWarpGrace(car);
}

int32_t sessionCode(void) {
    switch (sessionCurKind()) {
    case 5: return 1;
    case 4: return 2;
    default: return 0;
    }
}

} // namespace

void carLapCrossing(RaceCar* car) {
    const int32_t length = trackLength();
    if (length <= 0) return;
    // A modulo rather than one subtraction: an advance of a lap or more (a network jump)
    // still leaves the car on the lap.
    car->distance = wrapIntoLap(car->distance, length);
    g_world.lastCrossing = linkOf(car);
    const int32_t t = crossingTime(car);
    if (remoteInWarpGrace(car)) {
        sessionLog("ERR: SLAVE LAPDONE %s %d", rosterDriverName(linkOf(car)), car->lapsToGo);
        return;
    }
    if (car->lapArmed) {
        if (netRole() == NET_MASTER && carCategoryIs(car, CAT_REMOTE))
            raceEmit(&RaceEvents::onNetLapHostCrossing, linkOf(car), t, car->lapsToGo - 1);
        else
            rulesLapDone(car, t);
        if (carCategoryIs(car, CAT_COMPUTER)) {
            int32_t w = 0;
            if (car->stintLength >= 3) {
                const int32_t tank = aiLapsPerTank();
                w = 4096 - fixMulDiv(4096, car->fuelLapsLeft, tank > 0 ? tank : 20);
            }
            aiTyreWearUpdate(car);
            aiFuelPowerUpdate(car, w);
        }
    }
    car->lapArmed = 1;
}

void carLapUndone(RaceCar* car) {
    const int32_t length = trackLength();
    if (length <= 0) return;
    car->distance = wrapIntoLap(car->distance, length);
    if (g_world.firstWrapped == CAR_NONE) g_world.firstWrapped = linkOf(car);
    if (remoteInWarpGrace(car)) {
        sessionLog("ERR: SLAVE LAPUNDONE %s %d", rosterDriverName(linkOf(car)), car->lapsToGo);
        return;
    }
    rulesLapUndone(car);
    car->lapArmed = 0;
}

uint32_t lapRecordCheck(const LapRecord* record) {
    LapRecord copy;
    memcpy(&copy, record, sizeof copy);
    copy.check = LAP_RECORD_CRC_PLACEHOLDER;
    return crc32Update(&copy, sizeof copy, LAP_RECORD_CRC_SEED);
}

void clientLapCrossing(RaceCar* car) {
    const int32_t length = trackLength();
    if (length <= 0) return;
    car->distance = wrapIntoLap(car->distance, length);
    g_world.lastCrossing = linkOf(car);
    if (!car->lapArmed) {
        car->lapArmed = 1;
        return;
    }
    const CarLink slot = linkOf(car);
    const int32_t tick = raceNetTick();
    if (tick - g_clientLaps.confirmedTick[slot] > 210) {
        car->lapsToGo -= 1;
        g_clientLaps.predictedLapsToGo[slot] = static_cast<int16_t>(car->lapsToGo);
        g_clientLaps.predictedTick[slot] = tick;
        // Until the host's data has it, the host's older count does not undo this crossing.
        raceEmit(&RaceEvents::onNetLapMark, slot, tick, car->lapsToGo);
    }
    if (car != g_playerCar) return;
    const int32_t t = crossingTime(car);
    ClientLaps& cl = g_clientLaps;
    cl.lapRecordCounter -= 1;
    cl.prevCrossTime = cl.lastCrossTime;
    cl.lastCrossTime = t;
    LapRecord rec{};
    rec.prevCrossTime = cl.prevCrossTime;
    rec.crossTime = t;
    rec.netTick = tick;
    rec.sessionCode = sessionCode();
    rec.counter = cl.lapRecordCounter;
    // The step byte runs with the host's (the drawn frames do not): the host's estimate of
    // the crossing is made from the two.
    rec.stepByte = raceNetStepByte();
    rec.check = lapRecordCheck(&rec);
    raceEmit(&RaceEvents::onNetLapRecord, rec);
    sessionLog("CLIENT LAP %d,%d,%d", cl.lapRecordCounter, t, t - cl.prevCrossTime);
}

bool rulesBestLapUpdate(RaceCar* car) {
    return car && rulesTakeBestLap(car);
}

bool rulesQualTimeUpdate(RaceCar* car) {
    return car && rulesTakeQualTime(car);
}

int32_t clientLastLapTime(void) {
    const int64_t d = static_cast<int64_t>(g_clientLaps.lastCrossTime) - g_clientLaps.prevCrossTime;
    if (d < 1000 || d > 0xFFFFFF) return RACE_NO_TIME;
    return static_cast<int32_t>(d);
}

void carLapRulesCheck(RaceCar* car) {
    carLapPenaltyCheck(car);
    if (car == g_playerCar) g_world.playerLapChecked = true;
}
