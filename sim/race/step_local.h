// The race step inside the simulation: the world step, the player car's tick operations,
// the pose buffers and the game-state save's module sequence.
#ifndef SIM_RACE_STEP_LOCAL_H
#define SIM_RACE_STEP_LOCAL_H

#include "sim/race/race.h"

#include <stddef.h>
#include <vector>

void worldStep(void);
void worldStepSlave(void);
// The length of the next step: 67, 67, 66 ms by the race clock's place in its 200 ms cycle.
int32_t raceStepLengthNext(void);

// The player's tick operations (car-state cells (1, 6) and (1, 5)).
void playerCarSync(RaceCar* car);
void playerGreenTick(RaceCar* car);
void playerCautionTick(RaceCar* car);

void carPosesSavePrev(void);
void carPosesSaveCur(void);
void carPosesInterpolate(void);
// The player's frame to draw.
const PlayerPoseBlock* playerDrawingFrame(void);

// The player modes' in-pit-area value of the previous step (the motion reset keeps the
// car's value there).
void playerModesPrevInPitSet(int32_t value);
// The player modes back to a standing start; the player's stop counter.
void playerModesReset(void);
int32_t playerStopCounter(void);
// The player's pit-stop arming flag.
void playerPitArmingClear(void);
// The player's stop at the stall, once a step: started when the car stands in its box with
// the brake held (armed by arriving there), then run by the crew.
void playerPitStart(void);
// The standing-start hold the race rules set: steps until the standing start is released
// (1: at the next world step), 0 none.
void raceStandingStartSet(int32_t steps);
int32_t raceStandingStart(void);
// The delayed yellow: shows the yellow flag and counts a caution when it runs out.
void delayedYellowSet(int32_t steps);
int32_t delayedYellowSteps(void);

// The file the blocks of stateFileIO go to or come from while a save or restore runs; null
// between them.
void stateFileUse(struct file_tag* f);
// The same with memory: blocks are appended to `out` (saving) or read from [data, data +
// size) from *at on (restoring). Null detaches.
void stateMemoryUse(std::vector<uint8_t>* out, const uint8_t* data, size_t size, size_t* at);
// True while the save takes a copy of the game in memory (nothing is counted as a save).
bool stateSnapshotActive(void);
// The game as a save would hold it, every module's blocks in order, taken the way the
// restore takes its copy (nothing counted as a save): a refused restore leaves it as it was.
// starts, when given, gets where each module's blocks begin (in a file: after its header).
void stateImageTake(std::vector<uint8_t>* out, std::vector<size_t>* starts = nullptr);
// Seals a whole game-state file (header and blocks) as a save does: the header's check of
// the blocks after it. False when it is shorter than its header.
bool stateFileSeal(uint8_t* file, size_t size);
// The game-state save: the file name chosen by stateFileNameSet.
const char* stateFileName(void);
// The module sequence as installed, null-terminated (empty before stateModulesInstall).
const StateModule* stateModules(void);

#endif
