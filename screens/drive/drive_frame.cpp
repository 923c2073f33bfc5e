// The driving frame on the tick thread: one call per tick under the game lock, a race step
// on every second call (15 a second), the drawing state handed over on the call between,
// and the in-car keys, the pause and the session's begin and end around it.
#include "screens/drive/drive_frame_local.h"

#include "net/net.h"
#include "screens/screens.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "sound/sound.h"
#include "sound/spotter/spotter.h"
#include "ui/ui.h"
#include "world3d/world3d.h"

DriveState g_drive;

namespace {

void (*s_tickRunner)(int32_t count) = nullptr;

// Car-record speed below which a stopped car may call the tow truck.
constexpr int32_t TOW_SPEED_LIMIT = 2930;
constexpr int32_t FAILURE_ROLL_STEPS = 15;
constexpr int32_t NETWORK_HOLD_STEPS = 45;
constexpr int32_t PIT_STOP_BRAKE = 1000;

bool network(void) {
    return netRole() != NET_SINGLE;
}

// The accelerated standings step sessions without the driving screen.
bool offScreen(void) {
    return accelTimeActive();
}

bool raceSession(void) {
    return sessionCurKind() == 5;
}

void towRequest(void) {
    RaceCar* car = g_playerCar;
    if (!car || inPitBox(car->distance, car->lateral)) return;
    kbdClearPressed();
    if (towTruckTime() != 0) {
        spotterTowCall(towStranded() ? 2 : 1);
    } else if (driveTowAllowed(car->speed)) {
        spotterTowCall(0);
        towTruckArmTimer();
    }
}

// The keys of the stepping call while the driving screen runs.
void inCarKeys(void) {
    if (kbdWasPressed(OS_VK_ESCAPE)) g_drive.leave = true;
    if (!driveWindowChatActive()) {
        if (kbdWasPressedWithMods('I', KEY_ALT)) towRequest();
        if (kbdWasPressedWithMods('F', KEY_ALT)) {
            g_prefs.frameRate = !g_prefs.frameRate;
            ShowFrameRate(g_prefs.frameRate != 0);
            sprMgrSetDirtyPages(3);
        }
        if (kbdWasPressed('L')) {
            spotterRequestPosition();
            kbdClearPressed();
        }
        if (kbdWasPressed('O')) {
            spotterToggleLapTimes();
            kbdClearPressed();
        }
        for (int32_t n = 0; n < 10; ++n)
            if (kbdIsDown(OS_VK_CONTROL) && kbdWasPressed(OS_VK_F1 + n) &&
                arqSendQueueCount(0) == 0)
                chatSendCanned(n);
        gfxOptionsHotkeys();
        if (!network() && kbdWasPressed(OS_VK_PAUSE)) drivePauseToggle();
    }
}

// The network start: remote cars moved on and, while the start countdown runs, the car held
// (collisions off) until every machine is ready and the count has run out; false while held.
bool networkStart(void) {
    multiRemoteCarsTick();
    const int32_t count = multiStartCountdown();
    if (count == 0) {
        spotterWaitingForFieldCall(6);
        return true;
    }
    collisionsHoldOff(NETWORK_HOLD_STEPS);
    if (!multiStartCountdownRun()) {
        spotterWaitingForFieldCall(0);
        return false;
    }
    multiStartCountdownSet(count - 1);
    if (count - 1 == 0) {
        g_drive.raceStarted = true;
        replayStopRecording();
        replayStartRecording();
        spotterWaitingForFieldCall(6);
    }
    return false;
}

// Controls for the step: the player's own, held, or the crew's while the car is in its stop.
void stepControls(bool stepAllowed) {
    if (!stepAllowed) {
        controlsNeutral();
        return;
    }
    if (!g_drive.raceStarted) return;
    if (carPitStopState(g_playerCar)) {
        g_controlValues.brakeInput = PIT_STOP_BRAKE;
        g_controlValues.throttleInput = 0;
    } else {
        controlsRead();
    }
}

void betweenSteps(int32_t keys) {
    if (g_drive.paused) {
        chaseViewRestorePrevious();
        return;
    }
    raceFrameTakeCurrent();
    chaseViewRestorePrevious();
    if (keys) {
        spotterChecks();
        spotterPlayNext();
        paceCarLightsTick();
    } else if (network()) {
        spotterChecks();
    }
}

void steppingCall(int32_t keys) {
    bool stepAllowed = keys != 0;
    if (network() && !networkStart()) stepAllowed = false;
    if (!keys) {
        controlsNeutral();
        flagTick();
    } else {
        inCarKeys();
        if (!g_drive.paused) {
            if (kbdWasPressedWithMods('R', KEY_SHIFT)) screenPostKey('R', KEY_SHIFT);
            // Only a network session can end under the driver.
            if (network() && !multiFrame(6)) {
                g_drive.leave = true;
                screenPostKey(OS_VK_ESCAPE, 0);
            }
            stepControls(stepAllowed);
        }
    }
    if (!network() && (g_drive.paused || (shellIsMinimised() && !offScreen()))) {
        chaseViewUpdate();
        chaseViewInterpolate();
        chaseViewSavePrevious();
        return;
    }
    raceStep();
    chaseViewUpdate();
    particlesUpdate();
    ++g_drive.stepCount;
    gfxCountTick();
    if (network()) multiRaceSyncSend();
    raceFrameInterpolate();
    chaseViewInterpolate();
    particlesHalfStep();
    raceFrameRecord();
    chaseViewSavePrevious();
}

void carFailureTick(void) {
    if ((g_drive.phase & 1) == 0) return;
    if (--g_drive.failureCountdown > 0) return;
    g_drive.failureCountdown = FAILURE_ROLL_STEPS;
    if (g_playerCar) carFailureRoll(g_playerCar);
}

} // namespace

// The tow truck may come for a car standing still; it comes under a caution, when there are
// no cautions, or outside a race. The speed limit holds in every case: a car that still
// moves drives to its pit.
bool driveTowAllowed(int32_t speed) {
    return speed < TOW_SPEED_LIMIT &&
           (cautionActive() || g_raceOptions.yellows == 0 || !raceSession());
}

void driveSetTickRunner(void (*run)(int32_t count)) {
    s_tickRunner = run;
}

void simTick(int32_t keys) {
    if ((g_drive.phase & 1) == 0)
        betweenSteps(keys);
    else
        steppingCall(keys);
    g_drive.phase = uint8_t(g_drive.phase + 1);
}

void driveSyncPhase(void) {
    g_drive.phase = uint8_t(multiNetTick());
    if ((g_drive.phase & 1) == 0) {
        if (s_tickRunner) s_tickRunner(1);
        g_drive.phase = uint8_t(g_drive.phase + 1);
    }
    multiSessionSetRunning();
    g_drive.raceStarted = true;
}

void driveAlignStepCounter(void) {
    // The tick byte's count with this frame's own parity: a stepping tick stays a stepping
    // tick, so the alignment neither drops nor doubles a step.
    g_drive.phase = uint8_t((uint8_t(multiNetTick()) & 0xFE) | (g_drive.phase & 1));
}

void drivePauseToggle(void) {
    if (g_drive.paused) {
        joyportResumeEffects();
        soundHookSessionStart();
        g_drive.paused = false;
    } else {
        if (g_prefs.vibeOn) vibeChairReset();
        joyportPauseEffects();
        soundHookSessionEnd();
        g_drive.paused = true;
        g_drive.viewTicks = 0;
    }
}

void driveViewReset(void) {
    controlsDeriveFlags();
    if (!g_drive.paused && !offScreen()) cockpitGaugesUpdate();
    blackboxPageReset();
    const int32_t chassis = rosterChassis(playerCarSlot());
    setupBodyClassSet(chassis);
    setupEngineClassSet(chassis);
    g_drive.viewReady = true;
}

void driveSessionBegin(void) {
    g_drive.framesDrawn = 0;
    g_drive.stepCount = 0;
    g_drive.failureCountdown = FAILURE_ROLL_STEPS;
    g_drive.leave = false;
    g_drive.viewReady = false;
    driveViewReset();
    g_drive.cameraCut[0] = g_drive.cameraCut[1] = -1;
    if (!offScreen() && !g_drive.paused) soundHookSessionStart();
    gfxOptionsApply();
    if (sessionIsFinished()) return;
    const int32_t slot = playerCarSlot();
    // No start tick: a client's start countdown is the host's to arm (its car event 32).
    if (netRole() == NET_SLAVE) {
        multiEnterField(slot, 0);
        multiSendEventToHost(33, 0);
    } else if (netRole() == NET_MASTER) {
        multiEnterField(slot, 0);
    }
}

void driveSessionFrame(void) {
    if (g_drive.leave || offScreen()) return;
    simTick(1);
    if (!g_drive.paused && g_raceOptions.breakdowns && raceSession()) carFailureTick();
    ++g_drive.viewTicks;
    if ((g_drive.phase & 1) != 0 && g_playerCar) {
        const RaceCar* p = g_playerCar;
        fieldSoundSelect(p->distance, p->lateral, 0, p->heading, p->speed, p->lateralSpeed);
    }
    if (!g_drive.paused) soundHookTick();
    gfxAutoDetail();
}

void driveSessionEnd(void) {
    g_drive.viewReady = false;
    if (!g_drive.paused) soundHookSessionEnd();
    if (g_drive.stepCount == 0) g_drive.stepCount = 1;
}

void driveRestartSession(void) {
    rulesRestart();
    raceFrameSessionReset();
    g_drive.framesDrawn = 0;
    g_drive.stepCount = 0;
    driveViewReset();
    g_drive.cameraCut[0] = g_drive.cameraCut[1] = -1;
    gfxOptionsApply();
}

bool driveLeaveRequested(void) {
    return g_drive.leave;
}

void driveSetLeaveRequested(bool value) {
    g_drive.leave = value;
}

bool driveIsPaused(void) {
    return g_drive.paused;
}

void driveClearPause(void) {
    g_drive.paused = false;
}

int32_t driveStepCount(void) {
    return g_drive.stepCount;
}

int32_t driveFramesDrawn(void) {
    return g_drive.framesDrawn;
}
