// Operations of the shell that are not built yet (the driving frame): each does the least
// that keeps its caller on its documented failure or empty path. The shell's own files
// replace them.
#include "app/app.h"

void simTick(int32_t) {}
void driveSessionBegin(void) {}
void driveSessionFrame(void) {}
void driveSessionEnd(void) {}
void driveSyncPhase(void) {}
void driveAlignStepCounter(void) {}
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

// No driving session runs.
bool driveSessionRunning(void) {
    return false;
}
