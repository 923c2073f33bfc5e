// Race flags, cautions and the flag display inside the simulation.
#ifndef SIM_RACE_FLAG_LOCAL_H
#define SIM_RACE_FLAG_LOCAL_H

#include "sim/race/race.h"

void cautionCrossing(RaceCar* car);
bool cautionWouldTake(RaceCar* car);
void cautionTakeCar(RaceCar* car);
bool cautionLeaderInYellowZone(void);
bool cautionOrderKept(RaceCar* car);
// The caution's first car: none, or the pace car once the leader was caught at the line.
RaceCar* cautionFirstCar(void);
// The yellow-hold counter (steps; the world step counts it down) and the caution-lap value.
int32_t yellowHoldCounter(void);
void yellowHoldCounterSet(int32_t steps);
int32_t cautionLapValue(void);
// Clears the caution countdowns at the race world's set-up.
void cautionCountdownsClear(void);
void carLapPenaltyCheck(RaceCar* car);
void paceLinksReport(RaceCar* car);
int32_t flagsStateIO(int32_t direction, int32_t version);
int32_t flagDisplayStateIO(int32_t direction, int32_t version);

#endif
