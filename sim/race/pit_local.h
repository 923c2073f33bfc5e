// Pit stalls, the player's pit stop, pit road, computer pit stops and the caution line
// inside the simulation.
#ifndef SIM_RACE_PIT_LOCAL_H
#define SIM_RACE_PIT_LOCAL_H

#include "sim/race/race.h"

// One car's pit stall.
struct PitStall {
    CarLink occupant;
    int32_t start, centre, end;
    int32_t road; // 0 or 1
};
static_assert(sizeof(PitStall) == 20);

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
// The pits lie on the negative-lateral side.
bool pitSideNegative(void);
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
void pitRefsDetachAll(void);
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
RaceCar* cautionLineHead(void);
RaceCar* cautionPaceLeader(int32_t line);
// The caution line's head and three pace leaders for the race world's save block.
RaceCar** cautionLineSavePointers(void);
constexpr int32_t CAUTION_SAVE_POINTERS = 4;

#endif
