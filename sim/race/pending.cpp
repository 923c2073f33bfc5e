// Operations of the race simulation that are not built yet: each does the least that keeps
// its caller on its documented failure or empty path. The simulation's own files replace them.
#include "sim/race/race.h"

// The counts are the race world's; until it keeps them there is nothing to clear.
void stateSaveCountsClear(void) {}

// No session modes yet: a mode without steps.
int32_t sessionStepCount(void) {
    return 0;
}
