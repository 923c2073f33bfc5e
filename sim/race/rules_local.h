// Session modes, session rules, race rules and race status inside the simulation.
#ifndef SIM_RACE_RULES_LOCAL_H
#define SIM_RACE_RULES_LOCAL_H

#include "sim/race/race.h"

// The current session step's kind (0 pre-session .. 5 race, 6 end), the copy the rest of
// the simulation reads.
extern int32_t g_sessionKind;
inline bool sessionIsRace(void) {
    return g_sessionKind == 5;
}

// Forwarders to the current session rules object.
void rulesLapDone(RaceCar* car, int32_t crossTime);
void rulesLapUndone(RaceCar* car);
void rulesCarJoins(RaceCar* car);
int32_t rulesTotalLaps(void);
bool rulesTakeBestLap(RaceCar* car);
bool rulesTakeQualTime(RaceCar* car);
// The running session's type: 0 none, 1 practice, 2..4 qualifying, 5 race.
int32_t rulesSessionType(void);

// Counts one caution of the race (the world step's delayed yellow).
void raceCautionCounted(void);
// The race laps (total and remaining) of the race rules.
void raceLapsSet(int32_t laps);
int32_t raceLaps(void);
// The rules' eight words of the race world's save block: caution count, lead-change count,
// race laps, the halftime state and four race-status values.
int32_t* rulesSaveWords(void);
constexpr int32_t RULES_SAVE_WORDS = 8;

#endif
