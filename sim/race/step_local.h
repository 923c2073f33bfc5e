// The race step inside the simulation: the world step, the player car's tick operations,
// the pose buffers and the game-state save's module sequence.
#ifndef SIM_RACE_STEP_LOCAL_H
#define SIM_RACE_STEP_LOCAL_H

#include "sim/race/race.h"

void worldStep(void);
void worldStepSlave(void);

// The player's tick operations (car-state cells (1, 6) and (1, 5)).
void playerCarSync(RaceCar* car);
void playerGreenTick(RaceCar* car);
void playerCautionTick(RaceCar* car);

void carPosesSavePrev(void);
void carPosesSaveCur(void);
void carPosesInterpolate(void);

// The player modes' in-pit-area value of the previous step (the motion reset keeps the
// car's value there).
void playerModesPrevInPitSet(int32_t value);
// The player's pit-stop arming flag.
void playerPitArmingClear(void);
// The standing-start hold the race rules set: steps until the standing start is released,
// 0 none.
void raceStandingStartSet(int32_t steps);
int32_t raceStandingStart(void);
// The delayed yellow: shows the yellow flag and counts a caution when it runs out.
void delayedYellowSet(int32_t steps);

// The file the blocks of stateFileIO go to or come from while a save or restore runs; null
// between them.
void stateFileUse(struct file_tag* f);
// The game-state save: the file name chosen by stateFileNameSet.
const char* stateFileName(void);
// The module sequence, null-terminated.
extern const StateModule g_stateModules[];

#endif
