// Control reading, the braking help and the capture of new assignments.
#include "app/app.h"
#include "app/app_local.h"

#include "sim/race/race.h"
#include "ui/ui.h"

#include <gtest/gtest.h>

namespace {

// Feeds made-up key presses and axis values to the control reading and checks what comes out,
// mostly in g_controlValues. The fixture starts every test with no key down, the default
// assignments, cleared values and both driving aids off, and lends its own car as the player's.
// Key tests press first and then call controlsRead, while the axis, shift and braking helpers are
// called directly with numbers. Capture tests start with controlCaptureBegin, which gives the
// number of keys still wanted, and pass that number on through the controlCaptureAssignment calls.
class ControlsRead : public ::testing::Test {
protected:
    RaceCar car{};
    void SetUp() override {
        kbdReset();
        g_controls = g_controlsDefaults;
        g_controlValues = ControlValues{};
        g_gameOptions.shiftHelp = 0;
        g_gameOptions.brakeHelp = 0;
        g_playerCar = &car;
    }
    void TearDown() override {
        kbdReset();
        // The car is a member of the fixture and dies with it, so the global must not go on
        // pointing at it.
        g_playerCar = nullptr;
        g_controls = g_controlsDefaults;
    }
    void keyboardDriving() {
        g_controls.control[CONTROL_STEER] = {CONTROL_KEYBOARD, 37, 39};
        g_controls.control[CONTROL_ACCEL] = {CONTROL_KEYBOARD, 65, 0};
        g_controls.control[CONTROL_BRAKE] = {CONTROL_KEYBOARD, 90, 0};
        g_controls.control[CONTROL_REVERSE] = {CONTROL_KEYBOARD, 82, 0};
        // The digital flags are worked out from the kinds of the assignments, so they have to be
        // derived again after the table is changed by hand.
        controlsDeriveFlags();
    }
    static void press(int32_t key) { kbdKeyDown(key, 0); }
    // The key table lets go of keys when it follows the system's keyboard: all at once.
    static void releaseAll() { kbdReset(); }
};

TEST_F(ControlsRead, KeyboardSteeringAndPedals) {
    keyboardDriving();
    controlsRead();
    EXPECT_EQ(g_controlValues.steerInput, 0);
    press(37);
    controlsRead();
    EXPECT_EQ(g_controlValues.steerInput, -1024);
    press(39);
    controlsRead();
    EXPECT_EQ(g_controlValues.steerInput, 0); // both keys down
    releaseAll();
    press(39);
    press(65);
    controlsRead();
    EXPECT_EQ(g_controlValues.steerInput, 1024);
    EXPECT_EQ(g_controlValues.throttleInput, 1024);
    EXPECT_EQ(g_controlValues.brakeInput, 0);
    press(90);
    press(82);
    controlsRead();
    EXPECT_EQ(g_controlValues.brakeInput, 1024);
    EXPECT_EQ(g_controlValues.reverseInput, 1024);
    EXPECT_EQ(g_tyreBrakeVA, 900);
    EXPECT_EQ(g_tyreBrakeVB, 700);
}

TEST_F(ControlsRead, AnalogHalvesAndTheDeadBand) {
    // Code 1 picks the upper half of the axis and code 0 the lower one, which comes back as a
    // positive amount: -300 gives 300. The dead band ends just below 50, and what passes it is not
    // rescaled: 49 gives 0, 50 gives 50.
    const ControlAssignment positive = {CONTROL_JOY1_Y, 1, 0}, negative = {CONTROL_JOY1_Y, 0, 0};
    const struct {
        int32_t value, positive, negative;
    } cases[] = {{49, 0, 0}, {50, 50, 0}, {-300, 0, 300}, {1024, 1024, 0}, {-49, 0, 0}, {0, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(controlsAxisHalf(positive, c.value), c.positive) << c.value;
        EXPECT_EQ(controlsAxisHalf(negative, c.value), c.negative) << c.value;
    }
}

TEST_F(ControlsRead, AnalogShiftShiftsOncePerPush) {
    const ControlAssignment up = {CONTROL_JOY1_Y, 1, 0};
    // The latch carries the state between calls, and true means ready to shift. Ten readings at
    // 600 shift once, 501 still counts as held, and only after the fall to 500 does another 600
    // shift again.
    bool latch = true;
    int shifts = 0;
    for (int i = 0; i < 10; i++) shifts += controlsShiftAxis(up, latch, 600);
    EXPECT_EQ(shifts, 1);
    shifts += controlsShiftAxis(up, latch, 501);
    EXPECT_EQ(shifts, 1);
    shifts += controlsShiftAxis(up, latch, 500);
    shifts += controlsShiftAxis(up, latch, 600);
    EXPECT_EQ(shifts, 2);
    // The negative direction counts only values not above 0.
    const ControlAssignment down = {CONTROL_JOY1_Y, 0, 0};
    latch = true;
    // A push the other way neither shifts nor uses up the latch, so the -700 that follows still
    // counts.
    EXPECT_EQ(controlsShiftAxis(down, latch, 700), 0);
    EXPECT_EQ(controlsShiftAxis(down, latch, -700), 1);
}

TEST_F(ControlsRead, KeyShiftsAndAutomaticShifting) {
    keyboardDriving();
    press(38);
    controlsRead();
    EXPECT_EQ(g_controlValues.shiftUpInput, 1);
    controlsRead();
    EXPECT_EQ(g_controlValues.shiftUpInput, 0); // once per press
    g_controls.control[CONTROL_GEAR1 + 2] = {CONTROL_KEYBOARD, 71, 0};
    press(71);
    controlsRead();
    EXPECT_EQ(g_controlValues.gearInput[2], 1);
    EXPECT_EQ(g_controlValues.gearInput[0], 0);

    // With the shifting help on, the shift and gear inputs all read -1 even though key 38 is
    // pressed; throttle and steering are read as usual.
    g_gameOptions.shiftHelp = 1;
    press(38);
    press(65);
    press(37);
    controlsRead();
    EXPECT_EQ(g_controlValues.shiftUpInput, -1);
    EXPECT_EQ(g_controlValues.shiftDownInput, -1);
    for (int g = 0; g < 4; g++) EXPECT_EQ(g_controlValues.gearInput[g], -1);
    EXPECT_EQ(g_controlValues.throttleInput, 1024);
    EXPECT_EQ(g_controlValues.steerInput, -1024);
}

TEST_F(ControlsRead, ShiftPauseCountsDown) {
    controlsSetShiftPause(2);
    controlsRead();
    EXPECT_EQ(g_controlValues.shiftPause, 1);
    // Two more reads from 1: the count stops at 0 and does not go negative.
    controlsRead();
    controlsRead();
    EXPECT_EQ(g_controlValues.shiftPause, 0);
}

TEST_F(ControlsRead, BrakingHelpFollowsTheTargetSpeed) {
    g_gameOptions.brakeHelp = 1;
    // Without racing lines the target is 58600 everywhere: ratio 100000 x speed / 58600.
    const struct {
        int32_t speed, throttle, brake;
    } cases[] = {
        {61530, 0, 1024}, // exactly 105000: cap -1024, so full brake
        {61531, 0, 1024}, // beyond it
        {56842, 1024, 0}, // below 97000: untouched
        {58014, 512, 0},  // 99000: throttle capped
        {60358, 0, 512},  // 103000: some brake
    };
    // The expected amounts lie on one line that falls by 256 for each 1000 of ratio above 97000.
    // 99000 gives 1024 - 512 = 512 of throttle; 103000 gives 1024 - 1536 = -512, which means no
    // throttle and 512 of brake.
    for (const auto& c : cases) {
        car.speed = c.speed;
        int32_t throttle = 1024, brake = 0;
        // The help moves by at most 256 a call and remembers where it was, so ten calls settle it
        // even from one extreme to the other (2048 / 256 = 8). The pedals are set afresh each time
        // because the call changes them in place.
        for (int i = 0; i < 10; i++) {
            throttle = 1024;
            brake = 0;
            controlsBrakeHelp(throttle, brake);
        }
        EXPECT_EQ(throttle, c.throttle) << c.speed;
        EXPECT_EQ(brake, c.brake) << c.speed;
        EXPECT_EQ(g_controlValues.autoBrakeActive, 1);
    }
    // From full throttle to full brake in eight steps of 256.
    car.speed = 50000;
    int32_t t = 1024, b = 0;
    for (int i = 0; i < 10; i++) {
        t = 1024;
        b = 0;
        controlsBrakeHelp(t, b);
    }
    car.speed = 70000;
    int steps = 0;
    // The limit of 20 ends the loop should the brake never fill.
    do {
        t = 1024;
        b = 0;
        controlsBrakeHelp(t, b);
        steps++;
    } while (b < 1024 && steps < 20);
    EXPECT_EQ(steps, 8);
    // Off: the pedals pass through.
    g_gameOptions.brakeHelp = 0;
    t = 1024;
    b = 0;
    controlsBrakeHelp(t, b);
    EXPECT_EQ(t, 1024);
    EXPECT_EQ(g_controlValues.autoBrakeActive, 0);
}

TEST_F(ControlsRead, CaptureSteeringKeys) {
    ControlAssignment a = {CONTROL_JOY1_X, 0, 0};
    int32_t steps = controlCaptureBegin(CONTROL_STEER);
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(controlCaptureBegin(CONTROL_BRAKE), 1);
    steps = controlCaptureBegin(CONTROL_STEER);
    // Nothing pressed, or keys that cannot drive: nothing changes.
    EXPECT_EQ(controlCaptureAssignment(CONTROL_STEER, steps, &a), 2);
    // Neither F1 nor the space bar can be assigned, so two keys are still wanted after each.
    for (int32_t key : {112, 32}) {
        press(key);
        EXPECT_EQ(controlCaptureAssignment(CONTROL_STEER, steps, &a), 2) << key;
        releaseAll();
    }
    EXPECT_EQ(a.kind, CONTROL_JOY1_X);
    // Escape ends the capture (the dialog closes) and keeps the assignment.
    press(27);
    EXPECT_EQ(controlCaptureAssignment(CONTROL_STEER, steps, &a), 0);
    releaseAll();
    EXPECT_EQ(a.kind, CONTROL_JOY1_X);
    steps = controlCaptureBegin(CONTROL_STEER);
    press(74);
    // The first key goes to code, and code2 holds 255 until the second key replaces it.
    steps = controlCaptureAssignment(CONTROL_STEER, steps, &a);
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(a.kind, CONTROL_KEYBOARD);
    EXPECT_EQ(a.code, 74);
    EXPECT_EQ(a.code2, 255);
    releaseAll();
    press(75); // K
    steps = controlCaptureAssignment(CONTROL_STEER, steps, &a);
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(a.code, 74);
    EXPECT_EQ(a.code2, 75);
    EXPECT_EQ(controlCaptureAssignment(CONTROL_STEER, 0, &a), 0);
}

TEST_F(ControlsRead, CaptureTakesOnlyThisCapturesKeys) {
    ControlAssignment a = {CONTROL_JOY1_X, 0, 0};
    // A capture that ended after its first key leaves that key behind.
    controlCaptureBegin(CONTROL_STEER);
    press(74);
    controlCaptureAssignment(CONTROL_STEER, 2, &a);
    releaseAll();
    // A new capture asked for its second key at once: the key is its first.
    controlCaptureBegin(CONTROL_STEER);
    press(77);
    // The count of 1 passed in does not match a capture that has just begun. The key still goes to
    // code and the answer is 1 again, so the old 74 is not paired with 77.
    int32_t steps = controlCaptureAssignment(CONTROL_STEER, 1, &a);
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(a.code, 77);
    EXPECT_EQ(a.code2, 255);
}

TEST_F(ControlsRead, CaptureOtherControls) {
    ControlAssignment a = {CONTROL_BUTTON1, 0, 0};
    int32_t steps = controlCaptureBegin(CONTROL_ACCEL);
    press(81);
    EXPECT_EQ(controlCaptureAssignment(CONTROL_ACCEL, steps, &a), 0);
    EXPECT_EQ(a.kind, CONTROL_KEYBOARD);
    EXPECT_EQ(a.code, 81);
    // Gear buttons are not stored by the capture.
    ControlAssignment gear = {CONTROL_NONE, 0, 0};
    steps = controlCaptureBegin(CONTROL_GEAR1);
    press(85);
    EXPECT_EQ(controlCaptureAssignment(CONTROL_GEAR1, steps, &gear), 0);
    EXPECT_EQ(gear.kind, CONTROL_NONE);
    // Without a joystick there is nothing else to capture.
    steps = controlCaptureBegin(CONTROL_BRAKE);
    // Keys 81 and 85 went down before this begin and were never released; they do not count, and
    // one key is still wanted.
    EXPECT_EQ(controlCaptureAssignment(CONTROL_BRAKE, steps, &a), 1);
}

} // namespace
