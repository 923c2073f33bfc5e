// The control values of one step. controlsSetShiftPause stays in an object of its own, apart
// from its caller in the player physics: the seam trace wraps it at link time.
#include "sim/race/race_controls.h"

ControlValues g_controlValues = {};

void controlsSetShiftPause(int32_t steps) {
    g_controlValues.shiftPause = steps;
}
