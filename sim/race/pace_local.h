// The pace car and its state operations inside the simulation.
#ifndef SIM_RACE_PACE_LOCAL_H
#define SIM_RACE_PACE_LOCAL_H

#include "sim/race/race.h"

// Lights on (flashing: the pace car stays out) at a caution; off (it pulls off at the end of
// this lap) at the start, a lap done and a restart.
void paceCarOff(void);
void paceCarOn(void);
bool paceCarPulledOff(void);
// The pace car leads the field on the pace line (lights flashing or not); its pit-entry
// watch is on (it leads with its lights off: it pulls off this lap).
bool paceCarLeading(void);
bool paceCarPitWatch(void);
// Commits the pace car to the pit road ahead.
void paceCarEnterPitRoad(void);
// The light bar's state (0, 1 or 2) as a client's reset sets it.
void paceCarLightsSet(int32_t state);
// A session's start: lights off, in its stall, no caution laps.
void paceCarSessionReset(void);
// The pace car's five phase values of the race world's save block.
int32_t* paceSaveWords(void);
constexpr int32_t PACE_SAVE_WORDS = 5;

// The computer car's racing enter operation (cell (2, 6)).
void aiRacingEnter(RaceCar* car);
// The pace car's cells.
void paceOutEnter(RaceCar* car);
void paceTick(RaceCar* car);
void paceStallEnter(RaceCar* car);
void paceStallTick(RaceCar* car);
void paceLeaveEnter(RaceCar* car);
void paceLeaveTick(RaceCar* car);
void paceCautionEnter(RaceCar* car);
void paceCautionTick(RaceCar* car);

#endif
