// The player physics block and its chain of stages: stage 1 (the controls) here, the others
// in the tyre, body, engine and motion files.
#include "sim/race/race_local.h"

#include "sim/race/race_controls.h"
#include "sim/race/race_events.h"

// Advances the player's car by one step, with g_phys as the state that all stages share. The
// controls stage turns the input values into steering, throttle, brake and gear; the later stages
// turn those into forces, motion and sound. Each stage works on what earlier ones left in the
// block, so the call order is part of the calculation. Small setters and getters let other code
// hold the car or read its pose.
PlayerPhysics g_phys;

namespace {

constexpr int32_t kOutputMax = 0xC000;
constexpr int32_t kOutputStep = 0x1000;

// Twelve steps of 0x1000 take an output from zero to the ceiling of 0xC000.
int32_t raiseOutput(int32_t v) {
    return imin(v + kOutputStep, kOutputMax);
}
int32_t lowerOutput(int32_t v) {
    return v < kOutputStep ? 0 : v - kOutputStep;
}

int32_t isqrt64(uint64_t v) {
    return static_cast<int32_t>(
        fixSqrt64(static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)));
}

// The angle has the opposite sign to the input and scales with lock / 15. The linear curve is soft
// near the centre: input 240 gives 3 * (260 - 100) = 480. The other is quadratic up to 1024 and
// weakens with speed: at full input and lock 15 it gives 3000 at rest and 1800 at speedMag 9000,
// before steerClamp.
int32_t steeringFromInput(int32_t h) {
    int32_t lock = g_physSetup.steeringLock;
    if (g_phys.speedMag < 1200 && lock < 20) lock = 20;
    uint64_t magnitude;
    uint64_t h2 = static_cast<uint64_t>(static_cast<int64_t>(h) * h);
    if (g_phys.linearSteering) {
        magnitude = 3 * static_cast<uint64_t>(isqrt64(h2 + 100 * 100) - 100);
    } else {
        uint64_t clipped = h2 < 1048576 ? h2 : 1048576;
        uint64_t gain = 86400000u / static_cast<uint32_t>(imax(g_phys.speedMag, 0) + 9000) + 2400;
        magnitude = clipped * gain / 4194304;
    }
    magnitude = magnitude * static_cast<uint64_t>(lock) / 15;
    int32_t angle = static_cast<int32_t>(magnitude > 0x7FFFFFFF ? 0x7FFFFFFF : magnitude);
    if (h > 0) angle = -angle;
    steerClamp(&angle);
    return angle;
}

void launchStart(void) {
    // The clutch dropped with the engine turning: the launch runs for 15 steps.
    if (g_phys.speedMag <= 1499 && !(g_phys.flags & PHYS_ENGINE_DEAD) && !g_phys.standingStart &&
        g_phys.clutchState == 3)
        g_phys.launch = 15;
}

// Runs on each step without enough throttle, so slideYaw dies away over several calls: 100, 25, 6,
// 1, 0.
void launchStop(void) {
    g_phys.launch = 0;
    g_phys.slideYaw /= 4;
}

// Reaches state 3, which launchStart requires, when the throttle is pressed, released and pressed
// again. The count falls only while released, starting on the release step itself, so the second
// press must come after at most seven released steps; after eight the state drops to 0. A shift
// pause passes t as zero and counts as a release.
void clutchSequence(int32_t t) {
    PlayerPhysics& p = g_phys;
    switch (p.clutchState) {
    case 0:
        if (t > 500) {
            p.clutchState = 1;
            p.clutchCount = 8;
        }
        break;
    case 1:
    case 3:
        if (t <= 500) {
            p.clutchState = 2;
            p.clutchCount = 8;
        }
        break;
    case 2:
        if (t > 500) p.clutchState = 3;
        break;
    }
    if (p.clutchCount < 1)
        p.clutchState = 0;
    else if (t <= 500)
        p.clutchCount--;
}

void gearSound(int32_t id) {
    g_phys.lastEffect = id;
    raceEmit(&RaceEvents::onEffectSound, id, 0x5FFF);
}

void gearSet(int32_t gear, int32_t pause) {
    g_phys.gear = gear;
    g_phys.currentRatio = g_physSetup.effRatio[gear + 1];
    controlsSetShiftPause(pause);
}

// A negative shiftUpInput means automatic shifting: one gear at most per call, no upshift during a
// launch, and the manual inputs are ignored.
void gearbox(void) {
    PlayerPhysics& p = g_phys;
    const ControlValues& cv = g_controlValues;
    if (cv.shiftUpInput < 0) {
        if (p.launch <= 0 && p.engineSpeed > g_physSetup.upShift && p.gear < 3)
            gearSet(p.gear + 1, 10);
        else if (p.engineSpeed < g_physSetup.downShift && p.gear > 0)
            gearSet(p.gear - 1, 10);
        return;
    }
    if (cv.shiftUpInput == 1 && p.gear < 3) {
        gearSet(p.gear + 1, 7);
        gearSound(p.gear == 2 ? 0x3009 : 0x3008);
    }
    if (cv.shiftDownInput == 1 && p.gear > 0) {
        gearSet(p.gear - 1, 7);
        gearSound(p.gear == 1 ? 0x3009 : 0x3008);
    }
    // A direct gear choice overrides an up or down shift made above; if several inputs are 1, the
    // highest gear wins.
    for (int32_t g = 0; g < 4; g++) {
        if (cv.gearInput[g] != 1) continue;
        gearSet(g, 7);
        gearSound(g == 3 ? 0x3009 : 0x3008);
    }
}

} // namespace

void playerControlsStage(void) {
    PlayerPhysics& p = g_phys;
    ControlValues& cv = g_controlValues;
    bool frozen = p.hold != 0;
    int32_t t = cv.throttleInput;
    int32_t b = cv.brakeInput;
    bool directThrottle = false;

    if (!frozen) {
        if (cv.steerDigital)
            p.steerAngle = steeringAssist(p.steerAngle, cv.steerInput, p.steerRate, p.steerReturn);
        else
            p.steerAngle = steeringFromInput(cv.steerInput);

        directThrottle = cv.autoBrakeActive || !cv.throttleDigital;
        // During the pause the throttle takes the ramped branch below, so it falls by 0x1000 a
        // step instead of being cut at once.
        if (cv.shiftPause > 0) {
            cv.shiftPause--;
            t = 0;
            directThrottle = false;
        }
        if (cv.throttleDigital)
            clutchSequence(t);
        else
            p.clutchState = 3;
    }

    // Input 940 gives 49151, and from 941 up the ceiling of 49152 applies. The 800 threshold below
    // drops inputs of 15 or less.
    int32_t T = imin((t * 53544) >> 10, kOutputMax);
    int32_t B = imin((b * 53544) >> 10, kOutputMax);
    if (frozen || p.standingStart) {
        p.throttleOut = 0;
        p.brakeOut = raiseOutput(p.brakeOut);
    } else {
        if (directThrottle) {
            if (T < p.brakeOut) {
                p.throttleOut = 0;
            } else {
                p.brakeOut = 0;
                p.throttleOut = T >= 800 ? T : 0;
            }
            if (T < 40000)
                launchStop();
            else
                launchStart();
        } else if (t > 499) {
            if (playerForwardSpeed() < 2930)
                p.throttleOut = kOutputMax;
            else
                p.throttleOut = raiseOutput(p.throttleOut);
            p.brakeOut = 0;
            if (p.speedMag < 1500) launchStart();
        } else {
            launchStop();
            p.throttleOut = lowerOutput(p.throttleOut);
        }

        // This runs after the throttle branch, which zeroes brakeOut. With both digital pedals
        // pressed the brake is therefore raised once from zero each step and stays at 0x1000.
        if (cv.brakeDigital && !cv.autoBrakeActive) {
            p.brakeOut = b > 499 ? raiseOutput(p.brakeOut) : lowerOutput(p.brakeOut);
        } else if (B >= p.throttleOut) {
            p.throttleOut = 0;
            p.brakeOut = B >= 800 ? B : 0;
        } else {
            p.brakeOut = 0;
        }
    }

    // The reverse control holds the clutch: the rear wheels pull backwards at low speed.
    p.clutchHold = p.throttleOut + p.brakeOut < 12000 && cv.reverseInput > 499 &&
                   playerForwardSpeed() < 17580 && !(p.flags & PHYS_ENGINE_DEAD);

    if (!frozen) gearbox();
}

// Vector length from two Newton steps on the guess big + small / 2. For 3000 and 4000 the guess
// 5500 becomes 5022, then 5000. Two zeros return early, as the division needs a nonzero guess.
int32_t physLength(int32_t a, int32_t b) {
    int64_t aa = a < 0 ? -static_cast<int64_t>(a) : a;
    int64_t bb = b < 0 ? -static_cast<int64_t>(b) : b;
    int64_t big = aa > bb ? aa : bb, small = aa > bb ? bb : aa;
    int64_t e = big + small / 2;
    if (e == 0) return 0;
    int64_t sq = aa * aa + bb * bb;
    e = (e + sq / e) / 2;
    if (e < 1) e = 1;
    return static_cast<int32_t>((e + sq / e) / 2);
}

RaceCar* physCar(void) {
    return g_playerCar;
}

void physCrewCall(int32_t kind) {
    g_phys.lastCrewCall = kind;
    g_phys.crewCalls++;
    raceEmit(&RaceEvents::onSpotterFailure, kind);
}

// Projects the world velocity on the car's heading, so rolling backwards gives a negative speed.
// The sine and cosine are scaled by 2^30.
int32_t playerForwardSpeed(void) {
    int64_t along = static_cast<int64_t>(g_phys.velX) * fixCos(g_phys.worldHeading) +
                    static_cast<int64_t>(g_phys.velY) * fixSin(g_phys.worldHeading);
    return static_cast<int32_t>(along >> 30);
}

// brakeStage must precede frictionCircleStage, which reads its demand; wheelDamageStage then
// alters the resulting forces. positionStage needs the x and y that integrationStage has just
// moved.
void playerPhysicsStep(void) {
    playerControlsStage();
    loadsAeroStage();
    tyreTempStage();
    tyreGripStage();
    tyrePressureStage();
    wheelContactStage();
    suspensionStage();
    tyreForceStage();
    brakeStage();
    engineStage();
    frictionCircleStage();
    wheelDamageStage();
    bodyForceStage();
    integrationStage();
    positionStage();
    soundOutputStage();
}

// Unlike the controls hold, this still allows steering and gear changes while the throttle is shut
// and the brake rises. playerPhysicsInit does not clear it.
void playerStandingStartHold(int32_t on) {
    g_phys.standingStart = on != 0;
}
void playerControlsHold(int32_t on) {
    g_phys.hold = on != 0;
}
void playerLinearSteering(int32_t on) {
    g_phys.linearSteering = on != 0;
}
uint32_t playerPhysicsFlags(void) {
    return g_phys.flags;
}
int32_t playerPhysicsDistance(void) {
    return g_phys.distance;
}
int32_t playerPhysicsLateral(void) {
    return g_phys.lateral;
}
BinaryAngle playerPhysicsRelHeading(void) {
    return g_phys.relHeading;
}
// Points at the live block, whose contents change with each physPoseBlockRefresh.
const PlayerPoseBlock* playerPoseBlock(void) {
    return &g_phys.poseBlock;
}
void playerResultsShownSet(int32_t value) {
    g_phys.resultsShown = value;
}
int32_t playerResultsShown(void) {
    return g_phys.resultsShown;
}

void playerWorldVelocity(int32_t* x, int32_t* y) {
    if (x) *x = g_phys.velX;
    if (y) *y = g_phys.velY;
}
