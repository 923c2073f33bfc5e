// The joystick's start: at start-up and whenever the main window becomes active again the
// port opens with the driver choice, reads the calibration from the home folder and starts
// or stops the steering axis' force effects. The controls tab restarts the effects the same
// way when the driver or the force-feedback choice changes.
#include "screens/options/options_local.h"

namespace {

bool enterHome(void) {
    bool ok = fileSetDrive(homedrivenum) && fileChDir(homedir);
    ok = libfileSetDrive(homedrivenum) && libfileChDir(homedir) && ok;
    if (!ok) _Error("Could not change to home directory\n");
    return ok;
}

} // namespace

// Starts the steering axis' effects at rest when force feedback is chosen (and, when asked,
// the DirectInput driver), else leaves the axis at rest with its own centring back on.
void forceFeedbackRestart(bool testDriver) {
    const int32_t axis = controllerDeviceIndex();
    const bool axes = joyportAxisCount() > 0;
    const bool driver = !testDriver || g_gameOptions.joystickDriver == 1;
    if (driver && axes && g_gameOptions.forceFeedback && joyportAxisHasForce(axis)) {
        joyportSetForceFeedback(true);
        joyportForceEnd(axis);
        joyportForceBegin(axis);
        joyportSetForce(axis, 0.0f);
        joyportSetSpring(axis, 0.0f, 0.0f, 0.0f);
        joyportSetInertia(axis, 0.0f);
        return;
    }
    if (axis >= 0 && axes && joyportAxisHasForce(axis)) {
        joyportSetForce(axis, 0.0f);
        joyportSetSpring(axis, 0.0f, 0.0f, 0.0f);
        joyportSetInertia(axis, 0.0f);
        joyportForceEnd(axis);
    }
    joyportSetForceFeedback(false);
}

void joystickCalibLoad(int32_t directInput) {
    // The window's activation runs outside the game lock; the tick thread polls the port.
    gameLockEnter();
    g_gameOptions.joystickDriver = directInput;
    joyportBegin(directInput);
    enterHome();
    if (joyportReadCalibration("WCALIB.VAL") && joyportAxisCount() > 0) forceFeedbackRestart(false);
    gameLockLeave();
}

void joystickRelease(void) {
    gameLockEnter();
    joyportEnd();
    gameLockLeave();
}
