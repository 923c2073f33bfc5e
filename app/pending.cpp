// Operations of the shell that are not built yet (the driving frame, the force and chair
// outputs, the joystick port): each does the least that keeps its caller on its documented
// failure or empty path. The shell's own files replace them.
#include "app/app.h"

void simTick(int32_t) {}
void driveSessionBegin(void) {}
void driveSessionFrame(void) {}
void driveSessionEnd(void) {}
void driveSyncPhase(void) {}
void driveForegroundFrame(void) {}
void drivePushCameraView(void) {}
void driveRestartSession(void) {}
bool driveLeaveRequested(void) {
    return false;
}
void driveSetLeaveRequested(bool) {}
bool driveIsPaused(void) {
    return false;
}
void driveClearPause(void) {}
bool driveIsReplayMode(void) {
    return false;
}
void driveClearReplayMode(void) {}
uint8_t driveFrameCounterByte(void) {
    return 0;
}

void vibeChairReset(void) {}
// No force output and no chair yet; no driving session runs.
void ffbSteeringUpdate(void) {}
void vibeChairUpdate(void) {}
void vibeChairChannelWrite(int32_t) {}
bool driveSessionRunning(void) {
    return false;
}

// No joystick: the port never opens.
bool joyportBegin(int32_t) {
    return false;
}
void joyportEnd(void) {}
int32_t joyportAxisCount(void) {
    return 0;
}
void joyportPoll(void) {}
void joyportClearEvents(void) {}
float joyportAxis(int32_t) {
    return 0.0f;
}
bool joyportButtonDown(int32_t) {
    return false;
}
bool joyportButtonPressed(int32_t) {
    return false;
}
bool joyportButtonReleased(int32_t) {
    return false;
}
int32_t joyportRawAxis(int32_t) {
    return 0;
}
int32_t joyportAxisMin(int32_t) {
    return 1;
}
int32_t joyportAxisMax(int32_t) {
    return 3;
}
int32_t joyportAxisCenter(int32_t) {
    return 2;
}
void joyportCalibStart(int32_t) {}
void joyportCalibExtend(int32_t) {}
void joyportCalibSetCenter(int32_t) {}
bool joyportWriteCalibration(const char*) {
    return false;
}
bool joyportReadCalibration(const char*) {
    return false;
}
void joyportSetForceFeedback(bool) {}
bool joyportAxisHasForce(int32_t) {
    return false;
}
bool joyportForceBegin(int32_t) {
    return false;
}
void joyportForceEnd(int32_t) {}
void joyportSetSpring(int32_t, float, float, float) {}
void joyportSetForce(int32_t, float) {}
void joyportSetInertia(int32_t, float) {}
void joyportPauseEffects(void) {}
void joyportResumeEffects(void) {}
