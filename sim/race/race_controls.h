// The control values of one step: written by the shell's control reading, read by the
// player physics.
#ifndef SIM_RACE_RACE_CONTROLS_H
#define SIM_RACE_RACE_CONTROLS_H

#include <stdint.h>

struct ControlValues {
    int32_t steerInput;    // -1024..1024, negative steers left
    int32_t throttleInput; // 0..1024
    int32_t brakeInput;
    int32_t reverseInput;
    int32_t shiftUpInput; // 0 or 1; -1 with automatic shifting
    int32_t shiftDownInput;
    int32_t gearInput[4];
    int32_t shiftPause; // steps
    int32_t steerDigital, throttleDigital, brakeDigital, reverseDigital;
    int32_t autoBrakeActive;
    int32_t previousCombined; // the braking help's rate limit
};
extern ControlValues g_controlValues;

// The steps before the next shift is taken.
void controlsSetShiftPause(int32_t steps);

#endif
