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
// A race that ends under caution: the leader has taken the flag and the pace car has pulled
// off (or is on its way in down pit road), so no green is to come. The car that followed the
// pace car now leads the line to the flag at the caution speed instead of following the pace
// car to its stall.
bool cautionLeadsToFlag(const RaceCar* car);
// The yellow-hold counter (steps; the world step counts it down) and the caution-lap value.
int32_t yellowHoldCounter(void);
void yellowHoldCounterSet(int32_t steps);
int32_t cautionLapValue(void);
// Clears the caution countdowns at the race world's set-up.
void cautionCountdownsClear(void);
// The hold of a caution (steps) on a track type with that many cars in the accident.
int32_t cautionHoldSteps(int32_t trackType, int32_t cars);
void carLapPenaltyCheck(RaceCar* car);
void paceLinksReport(RaceCar* car);
// The penalty laps counted for the car's black-flag conditions.
int32_t blackPenaltyLaps(const RaceCar* car);
// The caution's lap value, hold and active flag as race control saves them.
void cautionStateGet(int32_t words[3]);
void cautionStateSet(const int32_t words[3]);
// The flag display's changed flag and state as race control saves them.
void flagDisplaySaved(int32_t* changed, int32_t* state);
void flagDisplayRestore(int32_t changed, int32_t state);
int32_t flagsStateIO(int32_t direction, int32_t version);
int32_t flagDisplayStateIO(int32_t direction, int32_t version);

#endif
