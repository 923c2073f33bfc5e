// Stage 1 of the player physics: steering, throttle and brake outputs, the clutch sequence
// and the gearbox.
#include "tests/sim/race/phys_fresh.h"

#include <gtest/gtest.h>

namespace {

struct SteerCase {
    int32_t input, speed, lock;
    bool linear;
    int32_t angle;
};

class PlayerControls : public ::testing::Test {
protected:
    void SetUp() override { physicsFresh(); }
    void steps(int n) {
        for (int i = 0; i < n; i++) playerControlsStage();
    }
};

TEST_F(PlayerControls, SteeringOverInputSpeedLockAndLinearity) {
    const SteerCase cases[] = {
        {1024, 0, 30, false, -1600}, // 6000 before the clamp: the largest angle
        {512, 0, 5, false, -1000},   // standing still the lock is at least 20
        {512, 15000, 15, false, -375},
        {-512, 15000, 15, false, 375},
        {512, 15000, 30, false, -750},
        {1100, 15000, 15, false, -1500}, // the input's square is capped at 1024^2
        {300, 15000, 15, true, -648},    // 3 x (sqrt(300^2 + 100^2) - 100)
        {-1024, 15000, 5, true, 928},
        {0, 5000, 15, false, 0},
    };
    for (const SteerCase& c : cases) {
        g_phys.speedMag = c.speed;
        setupSetSteeringLock(c.lock);
        playerLinearSteering(c.linear);
        analogControls(c.input, 0, 0);
        playerControlsStage();
        EXPECT_EQ(g_phys.steerAngle, c.angle) << "input " << c.input << " speed " << c.speed;
    }
    playerLinearSteering(0);
}

TEST_F(PlayerControls, AnalogPedals) {
    struct Case {
        int32_t throttle, brake, throttleOut, brakeOut;
    } cases[] = {
        {1024, 0, 0xC000, 0},
        {512, 0, (512 * 53544) >> 10, 0},
        {10, 0, 0, 0}, // 522 is below the dead band of 800
        {1024, 1024, 0, 0xC000},
        {0, 10, 0, 0},
        {300, 600, 0, (600 * 53544) >> 10},
    };
    for (const Case& c : cases) {
        g_phys.throttleOut = g_phys.brakeOut = 0;
        analogControls(0, c.throttle, c.brake);
        playerControlsStage();
        EXPECT_EQ(g_phys.throttleOut, c.throttleOut) << c.throttle << "/" << c.brake;
        EXPECT_EQ(g_phys.brakeOut, c.brakeOut) << c.throttle << "/" << c.brake;
    }
}

TEST_F(PlayerControls, DigitalPedalsRampAndHoldBrakes) {
    g_controlValues.throttleDigital = 1;
    g_controlValues.brakeDigital = 1;
    // Rolling: the throttle opens a step at a time.
    g_phys.velX = 20000;
    g_phys.speedMag = 2600;
    analogControls(0, 1024, 0);
    steps(3);
    EXPECT_EQ(g_phys.throttleOut, 3 * 0x1000);
    analogControls(0, 0, 0);
    steps(1);
    EXPECT_EQ(g_phys.throttleOut, 2 * 0x1000);
    // Almost still: full throttle at once.
    g_phys.velX = 1000;
    analogControls(0, 1024, 0);
    steps(1);
    EXPECT_EQ(g_phys.throttleOut, 0xC000);
    // The brake rises and falls the same way, and the throttle goes.
    analogControls(0, 0, 1024);
    steps(12);
    EXPECT_EQ(g_phys.brakeOut, 0xC000);
    analogControls(0, 0, 0);
    steps(11);
    EXPECT_EQ(g_phys.brakeOut, 0x1000);
    steps(1);
    EXPECT_EQ(g_phys.brakeOut, 0);
    // Held: no throttle, the brake comes on.
    playerControlsHold(1);
    analogControls(0, 1024, 0);
    steps(2);
    EXPECT_EQ(g_phys.throttleOut, 0);
    EXPECT_EQ(g_phys.brakeOut, 0x2000);
    playerControlsHold(0);
}

TEST_F(PlayerControls, ClutchSequenceReturnsToRestAfterEightSteps) {
    g_controlValues.throttleDigital = 1;
    g_phys.velX = 20000;
    analogControls(0, 1024, 0);
    steps(1);
    EXPECT_EQ(g_phys.clutchState, 1);
    analogControls(0, 0, 0);
    steps(1);
    EXPECT_EQ(g_phys.clutchState, 2);
    steps(7);
    EXPECT_EQ(g_phys.clutchState, 2);
    steps(1);
    EXPECT_EQ(g_phys.clutchState, 0);
    // A second press within the window drops the clutch.
    analogControls(0, 1024, 0);
    steps(1);
    analogControls(0, 0, 0);
    steps(3);
    analogControls(0, 1024, 0);
    steps(1);
    EXPECT_EQ(g_phys.clutchState, 3);
    // Analog throttle: always engaged.
    g_controlValues.throttleDigital = 0;
    steps(1);
    EXPECT_EQ(g_phys.clutchState, 3);
}

TEST_F(PlayerControls, GearChangesPauseTheThrottleAndSound) {
    analogControls(0, 1024, 0, true);
    g_controlValues.shiftUpInput = 1;
    steps(1);
    EXPECT_EQ(g_phys.gear, 1);
    EXPECT_EQ(g_phys.lastEffect, 0x3008);
    EXPECT_EQ(g_controlValues.shiftPause, 7);
    g_controlValues.shiftUpInput = 0;
    // The pause takes the throttle input away: the throttle closes a step at a time.
    for (int i = 1; i <= 7; i++) {
        steps(1);
        EXPECT_EQ(g_phys.throttleOut, 0xC000 - i * 0x1000) << "step " << i;
    }
    steps(1);
    EXPECT_EQ(g_phys.throttleOut, 0xC000);

    g_controlValues.shiftUpInput = 1;
    steps(1);
    EXPECT_EQ(g_phys.gear, 2);
    EXPECT_EQ(g_phys.lastEffect, 0x3009);
    g_controlValues.shiftUpInput = 0;
    g_controlValues.shiftDownInput = 1;
    steps(1);
    EXPECT_EQ(g_phys.gear, 1);
    EXPECT_EQ(g_phys.lastEffect, 0x3009);
    steps(1);
    EXPECT_EQ(g_phys.gear, 0);
    EXPECT_EQ(g_phys.lastEffect, 0x3008);
    steps(1);
    EXPECT_EQ(g_phys.gear, 0); // no gear below the first
    g_controlValues.shiftDownInput = 0;
    g_controlValues.gearInput[3] = 1;
    steps(1);
    EXPECT_EQ(g_phys.gear, 3);
    EXPECT_EQ(g_phys.lastEffect, 0x3009);
    EXPECT_EQ(g_phys.currentRatio, g_physSetup.effRatio[4]);
}

TEST_F(PlayerControls, AutomaticGearboxShiftsOnEngineSpeed) {
    analogControls(0, 1024, 0);
    g_phys.speedMag = 3000; // rolling: full throttle does not start a launch
    g_phys.engineSpeed = g_physSetup.upShift + 1;
    steps(1);
    EXPECT_EQ(g_phys.gear, 1);
    EXPECT_EQ(g_controlValues.shiftPause, 10);
    EXPECT_EQ(g_phys.lastEffect, 0);
    // No up-shift while a launch runs.
    g_controlValues.shiftPause = 0;
    g_phys.launch = 5;
    steps(1);
    EXPECT_EQ(g_phys.gear, 1);
    g_phys.launch = 0;
    g_phys.engineSpeed = g_physSetup.downShift - 1;
    steps(1);
    EXPECT_EQ(g_phys.gear, 0);
}

TEST_F(PlayerControls, ReverseHoldsTheClutchAtLowSpeed) {
    analogControls(0, 0, 0);
    g_controlValues.reverseInput = 1024;
    steps(1);
    EXPECT_TRUE(g_phys.clutchHold);
    g_phys.velX = 20000; // faster than 30 mph
    steps(1);
    EXPECT_FALSE(g_phys.clutchHold);
}

} // namespace
