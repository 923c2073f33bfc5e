// The joystick port: every attached joystick and wheel as calibrated rows of axes, numbered
// buttons with their press and release events, the calibration file and the force effects of
// a force-capable axis. The driving controls, the steering force and the controls screens
// read it.
#ifndef PLATFORM_INPUT_JOYPORT_H
#define PLATFORM_INPUT_JOYPORT_H

#include <stddef.h>
#include <stdint.h>

// Opens every attached joystick and wheel when the argument is 1, else the maker's own
// driver (not on this system: no devices); true, the port is open.
bool joyportBegin(int32_t useDirectInput);
void joyportEnd(void);
// Rows (0 when not open).
int32_t joyportAxisCount(void);
void joyportPoll(void);
void joyportClearEvents(void);
float joyportAxis(int32_t row);
bool joyportButtonDown(int32_t n);
bool joyportButtonPressed(int32_t n);
bool joyportButtonReleased(int32_t n);
int32_t joyportRawAxis(int32_t row);
int32_t joyportAxisMin(int32_t row);
int32_t joyportAxisMax(int32_t row);
int32_t joyportAxisCenter(int32_t row);
void joyportCalibStart(int32_t row);
void joyportCalibExtend(int32_t row);
void joyportCalibSetCenter(int32_t row);
// The 532-byte "WCALIB.VAL" in the current library folder, written through a temporary file;
// a file for other axes, or damaged, is refused and the calibration kept.
bool joyportWriteCalibration(const char* fileName);
bool joyportReadCalibration(const char* fileName);
void joyportSetForceFeedback(bool on);
bool joyportAxisHasForce(int32_t axis);
bool joyportForceBegin(int32_t axis);
void joyportForceEnd(int32_t axis);
void joyportSetSpring(int32_t axis, float offset, float coefficient, float damping);
void joyportSetForce(int32_t axis, float force);
void joyportSetInertia(int32_t axis, float value);
// What the controls screen calls an input: the device that row `row` (or button n, a hat's
// direction included) belongs to and the input's name on it ("Z axis", "button 3",
// "hat 1 left"); false when the port has no such input (not open, or the own driver).
bool joyportRowName(int32_t row, const char** device, char* input, size_t inputSize);
bool joyportButtonName(int32_t n, const char** device, char* input, size_t inputSize);
void joyportPauseEffects(void);
void joyportResumeEffects(void);

#endif
