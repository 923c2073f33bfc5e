// The car-state machine: who drives each car (its category) and what the car does (its
// state) select one cell of a constant table, whose tick the world step runs every step.
#include "sim/race/world_local.h"

#include "sim/race/ai_local.h"
#include "sim/race/crash_local.h"
#include "sim/race/pace_local.h"
#include "sim/race/pit_local.h"
#include "sim/race/step_local.h"

#include "sim/race/race_net.h"
#include "platform/vexcore/vexcore.h"

namespace {

void none(RaceCar*) {}

// The remote players' cars are driven by the network race.
void remoteCaution(RaceCar* car) {
    raceEmit(&RaceEvents::onNetRemoteCarCaution, car);
}
void remoteGreen(RaceCar* car) {
    raceEmit(&RaceEvents::onNetRemoteCarGreen, car);
}

constexpr CarStateEntry kNone = {none, none, none};
constexpr CarStateEntry kParked = {none, carParkedTick, none};
constexpr CarStateEntry kStop = {none, carStopTick, none};
constexpr CarStateEntry kHalt = {none, carHaltTick, none};

// [category][state]. Every parked state holds the car still, state 8 too, so no state word
// the table accepts leads to a cell without operations.
const CarStateEntry kTable[CAR_CATEGORIES][CAR_STATES] = {
    // 0 parked
    {kParked, kParked, kParked, kParked, kParked, kParked, kParked, kParked, kParked},
    // 1 local player
    {kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     {none, playerCautionTick, none},
     {none, playerGreenTick, none},
     kNone,
     kNone},
    // 2 computer driver
    {kStop,
     {aiCautionGapsSet, aiPaceTick, aiPaceExit},
     {none, aiPitRoadTick, none},
     {aiPitStopEnter, aiPitStopTick, none},
     {aiLeavePitEnter, aiLeavePitTick, aiLeavePitExit},
     {aiCautionEnter, aiCautionTick, aiCautionExit},
     {aiRacingEnter, aiRacingTick, none},
     {none, carCrashTick, none},
     kStop},
    // 3 pace car
    {kStop,
     {paceOutEnter, paceTick, none},
     kNone,
     {paceStallEnter, paceStallTick, none},
     {paceLeaveEnter, paceLeaveTick, none},
     {paceCautionEnter, paceCautionTick, none},
     kNone,
     kNone,
     kNone},
    // 4 remote player
    {kHalt,
     kNone,
     kNone,
     kNone,
     kNone,
     {none, remoteCaution, none},
     {none, remoteGreen, none},
     kNone,
     kNone},
    // 5 spare: only a restored state word reaches it
    {kHalt, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone},
};

int32_t cellOf(int32_t category, int32_t state) {
    return category * CAR_STATES + state;
}

const CarStateEntry& cellEntry(int32_t cell) {
    if (cell < 0 || cell >= CAR_CATEGORIES * CAR_STATES) return kTable[0][0];
    return kTable[cell / CAR_STATES][cell % CAR_STATES];
}

} // namespace

const CarStateEntry* carStateEntry(int32_t category, int32_t state) {
    if (category < 0 || category >= CAR_CATEGORIES || state < 0 || state >= CAR_STATES)
        return nullptr;
    return &kTable[category][state];
}

bool carStateWordValid(int32_t word) {
    if (word & ~0x7F) return false;
    return carStateEntry(word >> 4, word & 0xF) != nullptr;
}

void carSetState(RaceCar* car, int32_t category, int32_t state) {
    const CarStateEntry* next = carStateEntry(category, state);
    if (!car || !next) {
        _Error("carSetState: no car state (%d, %d)\n", category, state);
        return;
    }
    if (carCategory(car) != CAT_PARKED && carStateWordValid(car->stateWord)) {
        const CarStateEntry& old = cellEntry(cellOf(carCategory(car), carStateOf(car)));
        old.exit(car);
    }
    next->enter(car);
    car->stateWord = state | category << 4;
    car->tickCell = cellOf(category, state);
}

void carTickRefresh(RaceCar* car) {
    // A word outside the table becomes the parked car's state rather than a cell that does
    // not exist.
    if (!carStateWordValid(car->stateWord)) car->stateWord = 0;
    car->tickCell = cellOf(carCategory(car), carStateOf(car));
}

void carTickRun(RaceCar* car) {
    cellEntry(car->tickCell).tick(car);
}

bool carCategoryIs(const RaceCar* car, int32_t category) {
    return car && carCategory(car) == category;
}

bool carStateIs(const RaceCar* car, int32_t state) {
    return car && carStateOf(car) == state;
}

int32_t carCategory(const RaceCar* car) {
    return (car->stateWord >> 4) & 7;
}

int32_t carStateOf(const RaceCar* car) {
    return car->stateWord & 0xF;
}

void nullProc(void) {}

int32_t nullProcZero(void) {
    return 0;
}

void carParkedTick(RaceCar* car) {
    car->rideHeight = carChassisRideHeight(linkOf(car));
    carMotionZero(car, true);
}

void carStopTick(RaceCar* car) {
    carMotionZero(car, true);
}

void carHaltTick(RaceCar* car) {
    carMotionZero(car, false);
}
