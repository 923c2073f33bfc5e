// Pit stalls, the player's pit stop, pit road, computer pit stops and the caution line
// inside the simulation.
#ifndef SIM_RACE_PIT_LOCAL_H
#define SIM_RACE_PIT_LOCAL_H

#include "sim/data/data.h"
#include "sim/race/ai_local.h"
#include "sim/race/race.h"

// One car's pit stall.
struct PitStall {
    CarLink occupant;
    int32_t start, centre, end;
    int32_t road; // 0 or 1
};
static_assert(sizeof(PitStall) == 20);

// The pit module's globals, one set for the program.
struct PitWorld {
    PitStall stalls[RACE_CAR_SLOTS];
    bool sideNegative;      // the stalls lie below the race line
    int32_t closed;         // pit road closed for the caution
    int32_t boxFrom, boxTo; // the player's pit box: distances (exclusive) and laterals
    int32_t boxLatLow, boxLatHigh;
    // The player's stop and every slot's pit-stop state and step counter.
    int32_t state[RACE_CAR_SLOTS];
    int32_t counter[RACE_CAR_SLOTS];
    int32_t schedule[20];
    int32_t startFuel, fuelTarget, stopStart, repairEstimate, nextNoise;
    int32_t tyreChange[4]; // the wheels changed in this stop
    int32_t timerFlag;     // set by a stop, cleared a while after it
    int32_t timerShown, timerElapsed, timerLinger;
};
extern PitWorld g_pit;

// Stop schedule entries.
enum {
    PIT_SCHED_PENALTY = 17,
    PIT_SCHED_FUEL_END = 18,
    PIT_SCHED_END = 19,
};

// The pit road's values of the track, road 0 or 1.
const PitRoad& pitRoad(int32_t road);
// The pit road of the car's stall (road 0 without a stall).
const PitRoad& carPitRoad(const RaceCar* car);
// The number of pit roads of the track (1 or 2).
int32_t pitRoadCount(void);
// x lies inside the forward interval [from, to] of the lap (wrapping when to < from).
bool pitInForward(int32_t x, int32_t from, int32_t to);
// The lateral lies on the pit side of the road's wall.
bool onPitSide(int32_t lateral, int32_t road);

// ---- stalls ----
void pitStallsLayout(void);
void pitStallsClear(void);
// Stall i (0..43); null outside.
PitStall* pitStallAt(int32_t i);
void pitStallAssign(RaceCar* car, int32_t i);
// The first stall without an occupant, now the car's; -1 when all are taken.
int32_t pitStallTakeFree(RaceCar* car);
int32_t stallLateral(const PitStall* stall);
// The stall stored in the car record; null when none.
inline PitStall* carPitStall(const RaceCar* car) {
    return car && car->pitStall > 0 ? pitStallAt(car->pitStall - 1) : nullptr;
}
bool inPitBox(int32_t distance, int32_t lateral);

// ---- the player's stop ----
void carPitStopSetState(RaceCar* car, int32_t state);
int32_t pitStopStep(int32_t slot);
void pitStopPlan(void);
void pitTimerTick(void);
void pitTimerReset(void);
// The green-flag pit reset of the world step.
void pitGreenFlagReset(void);
// Clears the player's pit request (placing the player at its stall).
void playerPitRequestClear(void);
int32_t pitStateIO(int32_t direction, int32_t version);
// The five pit values of the race world's save block.
int32_t* pitSaveWords(void);
constexpr int32_t PIT_SAVE_WORDS = 5;

// ---- pit road ----
// The pit-area test of the world step.
bool carInPitArea(const RaceCar* car);
void pitRoadCloseFor(RaceCar* car);
void pitRoadOpenAll(void);

// ---- computer pit stops ----
void aiPitStopEnter(RaceCar* car);
void aiPitStopTick(RaceCar* car);
void aiPitStopHold(RaceCar* car);
void aiPitStopService(RaceCar* car);
void aiPitWindowChoose(RaceCar* car);
void aiPitSetup(RaceCar* car);
void aiTroubleCheck(RaceCar* car);
void carFailureSpin(RaceCar* car);

// ---- the caution line ----
void cautionLineRaceStart(void);
void cautionLineReset(void);
void cautionLineAppend(RaceCar* car, int32_t line);
void cautionLineAppendWithLaps(RaceCar* car, int32_t line);
void initCautionLine(void);
void cautionLineMoveToEnd(RaceCar* car);
// Places a car that rejoins by its laps-behind value.
void cautionLinePlaceByLaps(RaceCar* car);
void cautionTwoLinesClear(void);
void cautionTwoLinesCheck(void);
void cautionTwoLinesPlace(RaceCar* car);
void cautionLineToSecond(RaceCar* car);
bool cautionTwoLines(void);
// A restore sets whether the caution runs in two lines.
void cautionTwoLinesSet(bool on);
RaceCar* cautionLineHead(void);
RaceCar* cautionPaceLeader(int32_t line);
// The caution line's head and three pace leaders for the race world's save block.
RaceCar** cautionLineSavePointers(void);
constexpr int32_t CAUTION_SAVE_POINTERS = 4;

#endif
