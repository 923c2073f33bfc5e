// The driving frame: the driving screen's step on the tick thread and its drawing on the
// main thread, the display modes it draws in, the reading of the player's controls each step
// and the steering force and the chair's step that go with it.
#ifndef SCREENS_DRIVE_DRIVE_FRAME_H
#define SCREENS_DRIVE_DRIVE_FRAME_H

#include <stdint.h>

#include "core/core_controls.h"
#include "raster/api/raster.h"

// ---- control reading (the controls record: core/core_controls.h; the values of a step:
// sim/race/race_controls.h) ----

// With no "wcntrls.cfg" read (the controls never set up), the driving controls take the
// keyboard's assignments, joystick or not (the gears keep theirs); true when they did.
// Start-up calls it once the joystick port is open.
bool controlsKeyboardFallback(void);
// While a joystick is attached and the keys drive because the controls were never set up:
// the line that says so and where to set them up; else null.
const char* controlsSetUpNotice(void);
void controlsDeriveFlags(void);
void controlsRead(void);
void controlsNeutral(void);
// Starts capturing control 0..5; the steps to pass to the first capture poll.
int32_t controlCaptureBegin(int32_t control);
// One poll of the capture; the steps left, 0 when the capture is complete.
int32_t controlCaptureAssignment(int32_t control, int32_t steps, ControlAssignment* out);

// The steering force of one step (force feedback on a force-capable steering axis).
void ffbSteeringUpdate(void);
// The chair's step (the chair itself: platform/parport/chair.h).
void vibeChairUpdate(void);
// True once the driving frame has started its session (the host then sends a fixed setup).
bool driveSessionRunning(void);

// The readings of one step, for the control reading, the capture and their tests.
// Joystick axis 0..3 now, -1024..1024; 0 for an axis the joystick does not have.
int32_t controlsAxisNow(int32_t axis);
// A pedal on half an axis (code 0 the negative half, 1 the positive half), with its dead band.
int32_t controlsAxisHalf(const ControlAssignment& a, int32_t value);
// A shift control on an axis: 1 once when the axis passes 500 in its direction; the latch
// remembers that it has not come back yet.
int32_t controlsShiftAxis(const ControlAssignment& a, bool& latch, int32_t value);
// The braking help: caps the throttle and adds brake from the racing lines' target speed.
void controlsBrakeHelp(int32_t& throttle, int32_t& brake);

// ---- display modes and the driving frame ----

enum { VIDEO_MODE_640 = 257, VIDEO_MODE_800 = 512, VIDEO_MODE_1024 = 544 };
// Walks the rasteriser's modes into the mode table; true with the mode for the request
// (VIDEO_MODE_*: the 16-bit one when there is one, else the 8-bit one).
bool videoModesScan(ScreenMode* out, int32_t request);
int32_t stockcarScreenBegin(const ScreenMode* mode);
void stockcarScreenEnd(void);
// The cockpit instruments, the blackbox and the pit models; false when one failed.
bool driveModulesBegin(void);
void driveModulesEnd(void);
// The number of display buffers (1 to 3), set when the screen begins.
int32_t numOffscreenBuffers(void);
// The pixel aspect of the mode shown, in percent (100 when the mode gives none).
int32_t screenAspectPercent(void);
// Begins the 8-bit display mode of the view's size (640x480, 800x600 or 1024x768).
bool screenBeginForView(int32_t width, int32_t height);

// The driving frame: one call per timer tick on the tick thread under the game lock; 1 from
// the driving screen, 0 when a session runs without it.
void simTick(int32_t keys);
void driveSessionBegin(void);
void driveSessionFrame(void);
void driveSessionEnd(void);
void driveSyncPhase(void);
// A new weekend: the driving frame's step counter takes the network tick, its step parity
// kept.
void driveAlignStepCounter(void);
// Per drawn frame on the main thread.
void driveForegroundFrame(void);
void drivePushCameraView(void);
void driveRestartSession(void);
bool driveLeaveRequested(void);
void driveSetLeaveRequested(bool value);
bool driveIsPaused(void);
void driveClearPause(void);
bool driveIsReplayMode(void);
void driveClearReplayMode(void);
// The low byte of the driving screen's frame counter (the client's lap record carries it).
uint8_t driveFrameCounterByte(void);

// What stockcarScreenBegin keeps of the shown mode.
struct DriveScreenState {
    Bitmap* backBuffer = nullptr;
    int32_t pages = 1; // display buffers, 1 to 3
    int32_t width = 0, height = 0;
    int32_t aspect = 0; // the mode's third word (pixel aspect in percent)
    int32_t status = 0;
};
const DriveScreenState& driveScreenState(void);

// The runner of the tick thread's tick periods (release, sleep, network pumps), installed by
// the shell: the first step of a network session waits for one (driveSyncPhase).
void driveSetTickRunner(void (*run)(int32_t count));

#endif
