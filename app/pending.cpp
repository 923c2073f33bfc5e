// Operations of the shell that are not built yet (the screen framework, the display modes
// and the driving frame, the controls record): each does the least that keeps its caller
// on its documented failure or empty path. The shell's own files replace them.
#include "app/app.h"

CSimWindow* g_pSimWindow = nullptr;

// No screen is active and no network session runs.
void timerTick(void) {}
// No first screen is chosen yet, so the screen loop has nothing to show and ends at once.
bool gameRunSetup(void) {
    return true;
}
void screenLoop(void) {
    tickThreadRequestStop();
}
Workspace* getActiveWS(void) {
    return nullptr;
}
void screenPush(CSimWindow*, CSimWindow*) {}
void screenReplace(CSimWindow*, CSimWindow*) {}
void screenPostTimerTick(int32_t) {}
void screenPostKey(int32_t, int32_t) {}
CSimWindow* getMainMenuWindow(void) {
    return nullptr;
}
void idleCallback(void) {}
bool mainMenuLoaded(void) {
    return false;
}

bool videoModesScan(ScreenMode* out, int32_t) {
    if (out) *out = ScreenMode{};
    return false;
}
int32_t stockcarScreenBegin(const ScreenMode*) {
    return 0;
}
void stockcarScreenEnd(void) {}
bool driveModulesBegin(void) {
    return false;
}
void driveModulesEnd(void) {}
int32_t numOffscreenBuffers(void) {
    return 1;
}
bool screenBeginForView(int32_t, int32_t) {
    return false;
}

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
