// The joystick port over virtual joysticks: numbering, calibration, button events, the
// calibration file, force effects, and the control reading on a real port.
#include "platform/input/joyport_local.h"
#include "app/app_local.h"
#include "screens/drive/drive_frame.h"
#include "screens/screens.h"
#include "ui/ui.h"

#include "fixtures/virtual_joystick.h"
#include "platform/vexcore/vexcore_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace {

class Joyport : public HomeFolder {
protected:
    JoystickSubsystem sdl;
    void SetUp() override {
        HomeFolder::SetUp();
        if (!sdl.usable()) GTEST_SKIP() << "SDL joysticks unusable or real joysticks attached";
        joyportEnd();
        joyportSetForceFeedback(false);
    }
    void TearDown() override {
        joyportEnd();
        inputRecordEnd();
        g_controls = g_controlsDefaults;
        g_gameOptions = g_gameOptionsDefaults;
        HomeFolder::TearDown();
    }
    static void poll() { joyportPoll(); }
    std::string file(const char* name) {
        std::ifstream f(home / name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Stretches a row over the whole travel of its axis and puts it back at rest.
    static void calibrate(VirtualJoystick& joy, int axis, int row, Sint16 rest) {
        joy.axis(axis, rest);
        joyportCalibStart(row);
        for (Sint16 v : {Sint16(-32768), Sint16(32767)}) {
            joy.axis(axis, v);
            poll();
            joyportCalibExtend(row);
        }
        joy.axis(axis, rest);
        poll();
    }
};

TEST_F(Joyport, NoJoystickReadsNothing) {
    EXPECT_EQ(joyportAxisCount(), 0);
    EXPECT_EQ(joyportAxisMin(0), 1);
    EXPECT_EQ(joyportAxisMax(0), 3);
    EXPECT_EQ(joyportAxisCenter(0), 2);
    for (int32_t driver : {1, 0}) {
        testing::internal::CaptureStderr();
        EXPECT_TRUE(joyportBegin(driver));
        std::string err = testing::internal::GetCapturedStderr();
        // The maker's own driver is not there to open.
        EXPECT_EQ(err.find("CreateFile") != std::string::npos, driver == 0) << err;
        poll();
        EXPECT_EQ(joyportAxisCount(), 0);
        EXPECT_EQ(joyportAxis(0), 0.0f);
        EXPECT_FALSE(joyportButtonDown(0));
        EXPECT_FALSE(joyportButtonPressed(0));
        EXPECT_FALSE(joyportAxisHasForce(0));
    }
}

TEST_F(Joyport, TwoDevicesShareOneNumbering) {
    VirtualJoystick a(3, 2, 1), b(2, 4, 0);
    ASSERT_TRUE(joyportBegin(1));
    // Axes: a's 0..2, b's 3..4. Buttons: a's 0..1, b's 2..5, then a's hat as 6..9.
    EXPECT_EQ(joyportAxisCount(), 5);
    EXPECT_EQ(g_joy.cal.deviceAxisMask, 0x1Fu);
    for (int r = 0; r < 5; r++) EXPECT_EQ(joyportRawAxis(r), 13000) << r;

    b.axis(1, 32767);
    a.axis(0, -32768);
    b.button(0, true);
    a.button(1, true);
    a.hat(0, SDL_HAT_RIGHT);
    poll();
    EXPECT_EQ(joyportRawAxis(4), 25000);
    EXPECT_EQ(joyportRawAxis(0), 1000);
    EXPECT_EQ(joyportRawAxis(3), 13000);
    for (int n = 0; n < 12; n++) EXPECT_EQ(joyportButtonDown(n), n == 1 || n == 2 || n == 7) << n;
    EXPECT_TRUE(joyportButtonPressed(2));
    EXPECT_FALSE(joyportButtonPressed(2)); // taken
    const struct {
        Uint8 hat;
        int button;
    } hats[] = {{SDL_HAT_UP, 6},
                {SDL_HAT_RIGHTUP, 6},
                {SDL_HAT_DOWN, 8},
                {SDL_HAT_LEFT, 9},
                {SDL_HAT_CENTERED, -1}};
    for (const auto& h : hats) {
        a.hat(0, h.hat);
        poll();
        for (int n = 6; n < 10; n++) EXPECT_EQ(joyportButtonDown(n), n == h.button) << n;
    }
    b.button(0, false);
    poll();
    EXPECT_TRUE(joyportButtonReleased(2));
    EXPECT_FALSE(joyportButtonReleased(2));
}

TEST_F(Joyport, AButtonHeldAtTheClearCountsOnlyWhenPressedAgain) {
    VirtualJoystick joy(2, 4, 0);
    joy.button(3, true);
    joyportBegin(1);
    poll();
    EXPECT_FALSE(joyportButtonDown(3));
    EXPECT_FALSE(joyportButtonPressed(3));
    joy.button(3, false);
    poll();
    EXPECT_FALSE(joyportButtonReleased(3));
    joy.button(3, true);
    poll();
    EXPECT_TRUE(joyportButtonDown(3));
    EXPECT_TRUE(joyportButtonPressed(3));
    joyportClearEvents();
    poll();
    EXPECT_FALSE(joyportButtonDown(3));
}

TEST_F(Joyport, CalibrationTables) {
    const struct {
        int32_t minimum, rest, maximum, raw;
        float value;
    } cases[] = {
        // A centred stick between edges 1000 and 25000.
        {500, 13000, 25500, 1000, -1.0f},
        {500, 13000, 25500, 13000, 0.0f},
        {500, 13000, 25500, 25000, 1.0f},
        {500, 13000, 25500, 500, -1.0f},
        {500, 13000, 25500, 7000, -0.5f},
        // Off centre: still -1, 0 and 1 at the edges and the rest.
        {500, 9000, 25500, 1000, -1.0f},
        {500, 9000, 25500, 9000, 0.0f},
        {500, 9000, 25500, 25000, 1.0f},
        // A range below a fifth of the rest reads 0.
        {12000, 13000, 14000, 14000, 0.0f},
        // Pedals: resting at the minimum, and at the maximum (inverted).
        {1000, 1000, 25000, 1000, 0.0f},
        {1000, 1000, 25000, 25000, 1.0f},
        {1000, 25000, 25000, 25000, 0.0f},
        {1000, 25000, 25000, 1000, 1.0f},
        {1000, 25000, 25000, 13000, 0.5f},
        // A rest exactly on the low edge leaves no curve to fit: the pedal's line.
        {1000, 1480, 25000, 1480, 0.0f},
        {1000, 1480, 25000, 25000, 1.0f},
        // No such axis.
        {500, 13000, 25500, -1, 0.0f},
    };
    for (const auto& c : cases) {
        JoyCalibration cal{};
        JoyRowFit f = joyRowFit(c.minimum, c.rest, c.maximum);
        cal.minimum[0] = c.minimum;
        cal.rest[0] = c.rest;
        cal.maximum[0] = c.maximum;
        cal.lowEdge[0] = f.lowEdge;
        cal.highEdge[0] = f.highEdge;
        cal.a[0] = f.a;
        cal.b[0] = f.b;
        cal.c[0] = f.c;
        cal.linearMask = f.linear ? 1 : 0;
        EXPECT_NEAR(joyRowEval(cal, 0, c.raw), c.value, 2e-3)
            << c.minimum << " " << c.rest << " " << c.maximum << " at " << c.raw;
    }
    // Edges that meet give a flat line, not a division by zero.
    JoyRowFit flat = joyRowFit(5000, 5000, 5000);
    EXPECT_TRUE(std::isfinite(flat.b) && std::isfinite(flat.c));
    EXPECT_EQ(flat.b, 0.0f);
}

TEST_F(Joyport, CalibratedAxesReadTheirTravel) {
    VirtualJoystick joy(2, 0, 0);
    joy.axis(1, 32767); // a pedal resting at its maximum
    joyportBegin(1);
    EXPECT_EQ(joyportAxis(0), 0.0f); // not calibrated yet: the range is too small
    calibrate(joy, 0, 0, 0);
    calibrate(joy, 1, 1, 32767);
    EXPECT_EQ(joyportAxisMin(0), 1000);
    EXPECT_EQ(joyportAxisMax(0), 25000);
    EXPECT_EQ(joyportAxisCenter(0), 13000);
    EXPECT_NEAR(joyportAxis(0), 0.0f, 1e-3);
    EXPECT_NEAR(joyportAxis(1), 0.0f, 1e-3);
    joy.axis(0, -32768);
    joy.axis(1, -32768);
    poll();
    EXPECT_NEAR(joyportAxis(0), -1.0f, 1e-3);
    EXPECT_NEAR(joyportAxis(1), 1.0f, 1e-3);
    joy.axis(0, 32767);
    poll();
    EXPECT_NEAR(joyportAxis(0), 1.0f, 1e-3);
}

TEST_F(Joyport, CalibrationFileRoundTrip) {
    VirtualJoystick joy(2, 0, 0);
    joyportBegin(1);
    calibrate(joy, 0, 0, 0);
    ASSERT_TRUE(joyportWriteCalibration("WCALIB.VAL"));
    std::string bytes = file("WCALIB.VAL");
    ASSERT_EQ(bytes.size(), 532u);
    EXPECT_EQ(bytes.substr(0, 4), "YOJT");
    int32_t words[4];
    memcpy(words, bytes.data(), sizeof words);
    EXPECT_EQ(words[1], 256);
    EXPECT_EQ(words[2], 2);
    EXPECT_EQ(words[3], 3);

    joyportBegin(1);
    EXPECT_EQ(joyportAxisMin(0), 12999);
    ASSERT_TRUE(joyportReadCalibration("wcalib.val"));
    EXPECT_EQ(joyportAxisMin(0), 1000);
    EXPECT_EQ(joyportAxisMax(0), 25000);
    joy.axis(0, 32767);
    poll();
    EXPECT_NEAR(joyportAxis(0), 1.0f, 1e-3);
}

TEST_F(Joyport, DamagedOrForeignCalibrationFilesAreRefused) {
    std::string good;
    {
        VirtualJoystick joy(3, 0, 0);
        joyportBegin(1);
        calibrate(joy, 0, 0, 0);
        joyportWriteCalibration("WCALIB.VAL");
        good = file("WCALIB.VAL");
        joyportEnd();
    }
    auto with = [&](size_t offset, const void* data, size_t size) {
        std::string s = good;
        memcpy(&s[offset], data, size);
        return s;
    };
    const float nan = NAN, inf = INFINITY;
    const int32_t version = 255;
    const struct {
        const char* what;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"short", good.substr(0, 531), "Unable to read calibration file"},
        {"magic", with(0, "TJOY", 4), "Invalid calibration file"},
        {"version", with(4, &version, 4), "Invalid calibration file"},
        {"nan", with(340, &nan, 4), "Invalid calibration file"},
        {"infinite", with(468 + 60, &inf, 4), "Invalid calibration file"},
        {"other axes", good, "Devices don't match"},
    };
    VirtualJoystick joy(2, 0, 0);
    for (const auto& c : cases) {
        joyportBegin(1);
        put("WCALIB.VAL", c.bytes);
        JoyCalibration before = g_joy.cal;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(joyportReadCalibration("WCALIB.VAL")) << c.what;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.error), std::string::npos) << c.what << ": " << err;
        EXPECT_EQ(memcmp(&before, &g_joy.cal, sizeof before), 0) << c.what;
    }
    std::filesystem::remove(home / "WCALIB.VAL");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(joyportReadCalibration("WCALIB.VAL"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Unable to open calibration file"),
              std::string::npos);
    // The port is opened again on each activation of the window: a missing file is told once.
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(joyportReadCalibration("WCALIB.VAL"));
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("Unable to open calibration file"),
              std::string::npos);
}

// Random damage to a good file: whatever is accepted gives readings in range and survives
// the calibration steps.
TEST_F(Joyport, RandomlyDamagedCalibrationFiles) {
    VirtualJoystick joy(2, 0, 0);
    joyportBegin(1);
    calibrate(joy, 0, 0, 0);
    joyportWriteCalibration("WCALIB.VAL");
    const std::string good = file("WCALIB.VAL");
    std::mt19937 rng(1234);
    const int32_t raws[] = {-1, 0, 1000, 13000, 25000, INT_MAX, INT_MIN};
    int accepted = 0;
    testing::internal::CaptureStderr();
    for (int round = 0; round < 400; round++) {
        std::string s = good;
        int hits = 1 + rng() % 8;
        for (int h = 0; h < hits; h++) {
            // Mostly past the header, so that many damaged files get as far as the rows.
            size_t at = round % 10 == 0 ? rng() % s.size() : 16 + rng() % (s.size() - 16);
            s[at] = static_cast<char>(rng());
        }
        if (round % 25 == 0) s.resize(rng() % s.size());
        put("WCALIB.VAL", s);
        if (!joyportReadCalibration("WCALIB.VAL")) continue;
        accepted++;
        for (int32_t r = 0; r < g_joy.cal.rowCount; r++) {
            for (int32_t raw : raws) {
                float v = joyRowEval(g_joy.cal, r, raw);
                ASSERT_TRUE(std::isfinite(v) && v >= -1.0f && v <= 1.0f) << round;
            }
            poll();
            joyportCalibExtend(r);
            joyportCalibSetCenter(r);
            ASSERT_TRUE(std::isfinite(joyportAxis(r)));
        }
        joyportBegin(1);
    }
    testing::internal::GetCapturedStderr();
    EXPECT_GT(accepted, 50);
}

class JoyportForce : public Joyport {
protected:
    std::unique_ptr<VirtualJoystick> wheel;
    void SetUp() override {
        Joyport::SetUp();
        if (IsSkipped()) return;
        inputRecordBegin();
        wheel = std::make_unique<VirtualJoystick>(2, 2, 0);
        inputRecordForceAxes(wheel->index(), 0x1);
        joyportBegin(1);
    }
    void TearDown() override {
        joyportEnd();
        wheel.reset();
        Joyport::TearDown();
    }
    static std::vector<std::string> names(const std::vector<InputCall>& calls) {
        std::vector<std::string> out;
        for (const InputCall& c : calls) out.push_back(c.name);
        return out;
    }
};

TEST_F(JoyportForce, EffectsOfTheSteeringAxis) {
    EXPECT_TRUE(joyportAxisHasForce(0));
    EXPECT_FALSE(joyportAxisHasForce(1));
    EXPECT_FALSE(joyportAxisHasForce(-1));
    ASSERT_TRUE(joyportForceBegin(0));
    std::vector<InputCall> calls = inputRecordEnd();
    EXPECT_EQ(names(calls), (std::vector<std::string>{
                                "inputDeviceSetAutocenter", "inputEffectCreate", "inputEffectStart",
                                "inputEffectCreate", "inputEffectStart", "inputEffectCreate",
                                "inputEffectStart", "inputEffectCreate", "inputEffectStart"}));
    ASSERT_EQ(calls.size(), 9u);
    EXPECT_EQ(calls[0].value[0], 0); // centring off
    const int32_t kinds[4] = {INPUT_EFFECT_SPRING, INPUT_EFFECT_DAMPER, INPUT_EFFECT_INERTIA,
                              INPUT_EFFECT_CONSTANT};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(calls[1 + 2 * i].kind, kinds[i]);
        EXPECT_EQ(calls[1 + 2 * i].slot, 0);
    }
    EXPECT_EQ(calls[1].value[1], 10000);

    inputRecordBegin();
    joyportSetForce(0, 1.0f); // force feedback is off: nothing goes out
    EXPECT_TRUE(inputRecordPeek().empty());
    joyportSetForceFeedback(true);
    testing::internal::CaptureStderr();
    joyportSetForce(0, 3.0f);
    joyportSetSpring(0, 0.5f, 0.25f, 0.75f);
    joyportSetInertia(0, 0.1f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // truncation counts as success
    calls = inputRecordEnd();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].kind, INPUT_EFFECT_CONSTANT);
    EXPECT_EQ(calls[0].value[3], 30000);
    EXPECT_EQ(calls[0].result, INPUT_TRUNCATED); // changed in place: it plays
    EXPECT_EQ(calls[1].kind, INPUT_EFFECT_SPRING);
    EXPECT_EQ(calls[1].value[0], 5000);
    EXPECT_EQ(calls[1].value[1], 2500);
    EXPECT_EQ(calls[2].kind, INPUT_EFFECT_DAMPER);
    EXPECT_EQ(calls[2].value[0], 0);
    EXPECT_EQ(calls[2].value[2], 7500);
    EXPECT_EQ(calls[3].kind, INPUT_EFFECT_INERTIA);
    EXPECT_EQ(calls[3].value[1], 1000);

    inputRecordBegin();
    joyportPauseEffects();
    joyportResumeEffects();
    joyportForceEnd(0);
    calls = inputRecordEnd();
    std::vector<std::string> expect(4, "inputEffectStop");
    expect.insert(expect.end(), 4, "inputEffectStart");
    expect.insert(expect.end(), 4, "inputEffectRelease");
    expect.push_back("inputDeviceSetAutocenter");
    EXPECT_EQ(names(calls), expect);
    EXPECT_EQ(calls.back().value[0], 1);
}

// The steering force of every step changes the playing effects in place: none is stopped and
// started again (the wheel jerked at each restart, 15 times a second). An effect stopped by a
// pause starts again with its next parameters.
TEST_F(JoyportForce, TheSteeringForceChangesPlayingEffectsInPlace) {
    ASSERT_TRUE(joyportForceBegin(0));
    joyportSetForceFeedback(true);
    g_controls = g_controlsDefaults;
    controlsDeriveFlags();
    g_gameOptions.forceFeedback = 1;
    g_prefs.forceScale = 1.5f;
    inputRecordEnd();
    inputRecordBegin();
    for (int step = 0; step < 16; ++step) {
        wheel->axis(0, Sint16(step * 2000 - 16000));
        controlsRead();
        joyportSetInertia(0, step / 16.0f);
    }
    std::vector<InputCall> calls = inputRecordEnd();
    int32_t changes[4] = {};
    for (const InputCall& c : calls) {
        EXPECT_EQ(c.name, "inputEffectSetParams");
        EXPECT_EQ(c.result, INPUT_OK) << c.name << " of effect kind " << c.kind;
        if (c.kind >= 0 && c.kind < 4) ++changes[c.kind];
    }
    for (int32_t kind = 0; kind < 4; ++kind) EXPECT_EQ(changes[kind], 16) << kind;

    inputRecordBegin();
    joyportPauseEffects();
    joyportSetForce(0, 0.5f);
    calls = inputRecordEnd();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls.back().name, "inputEffectSetParams");
    EXPECT_EQ(calls.back().result, INPUT_RESTARTED);
}

TEST_F(JoyportForce, FailedStarts) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(joyportForceBegin(1));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("FFBegin - can't lookup or isn't FF capable."), std::string::npos);

    // The third effect finds the device full: the two made are let go.
    inputFailNext("inputEffectCreate", INPUT_DEVICE_FULL, 2);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(joyportForceBegin(0));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("DIERR_DEVICEFULL"), std::string::npos);
    int released = 0;
    for (const InputCall& c : inputRecordPeek()) released += c.name == "inputEffectRelease";
    EXPECT_EQ(released, 2);

    ASSERT_TRUE(joyportForceBegin(0));
    joyportSetForceFeedback(true);
    inputFailNext("inputEffectSetParams", INPUT_GENERIC);
    testing::internal::CaptureStderr();
    joyportSetSpring(0, 0.0f, 0.0f, 0.0f);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("joyportAxisSetSpring: Failed spring"), std::string::npos) << err;
    EXPECT_EQ(err.find("Failed damper"), std::string::npos) << err;
}

// At start-up the port opens, reads the calibration and starts the steering axis' effects
// when force feedback is chosen.
TEST_F(JoyportForce, StartUpWithAndWithoutForceFeedback) {
    joyportWriteCalibration("WCALIB.VAL");
    joyportEnd();
    g_gameOptions.forceFeedback = 1;
    g_gameOptions.joystickDriver = 0;
    inputRecordEnd();
    inputRecordBegin();
    inputRecordForceAxes(wheel->index(), 0x1);
    joystickCalibLoad(1);
    int32_t driver = g_gameOptions.joystickDriver; // a packed field: no reference to it
    EXPECT_EQ(driver, 1);
    EXPECT_TRUE(g_joy.forceEnabled);
    int creates = 0, zeroForce = 0;
    for (const InputCall& c : inputRecordPeek()) {
        creates += c.name == "inputEffectCreate";
        zeroForce +=
            c.name == "inputEffectSetParams" && c.kind == INPUT_EFFECT_CONSTANT && c.value[3] == 0;
    }
    EXPECT_EQ(creates, 4);
    EXPECT_EQ(zeroForce, 1);

    g_gameOptions.forceFeedback = 0;
    joystickRelease();
    EXPECT_EQ(joyportAxisCount(), 0);
    joystickCalibLoad(1);
    EXPECT_FALSE(g_joy.forceEnabled);
    EXPECT_EQ(inputRecordPeek().back().name, "inputDeviceSetAutocenter");
    EXPECT_EQ(inputRecordPeek().back().value[0], 1);
}

// A wheel plugged in before the controls were ever set up: the keys still drive (the
// built-in assignments want a calibrated joystick, and an uncalibrated one reads nothing),
// and the driving screen is given the line that says where to set the wheel up, until the
// controls are saved.
TEST_F(JoyportForce, WithoutSetUpControlsTheKeysDriveBesideAJoystick) {
    g_controls = g_controlsDefaults;
    g_gameOptions.shiftHelp = 0;
    g_gameOptions.brakeHelp = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(controlsLoad(), 0); // no "wcntrls.cfg" in the home folder
    testing::internal::GetCapturedStderr();
    joystickCalibLoad(1);
    ASSERT_GT(joyportAxisCount(), 0);
    ASSERT_TRUE(controlsKeyboardFallback());
    ASSERT_NE(controlsSetUpNotice(), nullptr);
    EXPECT_NE(std::string(controlsSetUpNotice()).find("OPTIONS, CONTROLS"), std::string::npos);
    const struct {
        int32_t key;
        int32_t steer, throttle, brake;
    } cases[] = {{38, 0, 1024, 0}, {40, 0, 0, 1024}, {37, -1024, 0, 0}, {39, 1024, 0, 0}};
    for (const auto& c : cases) {
        kbdReset();
        kbdKeyDown(c.key, 0);
        controlsRead();
        EXPECT_EQ(g_controlValues.steerInput, c.steer) << c.key;
        EXPECT_EQ(g_controlValues.throttleInput, c.throttle) << c.key;
        EXPECT_EQ(g_controlValues.brakeInput, c.brake) << c.key;
    }
    // Up no longer shifts: A does.
    kbdReset();
    kbdKeyDown(38, 0);
    controlsRead();
    EXPECT_EQ(g_controlValues.shiftUpInput, 0);
    kbdKeyDown('A', 0);
    controlsRead();
    EXPECT_EQ(g_controlValues.shiftUpInput, 1);
    kbdReset();

    // Set up on the controls screen and saved: the player's record, and no more notice.
    ASSERT_EQ(controlsSave(), 1);
    EXPECT_EQ(controlsSetUpNotice(), nullptr);
    EXPECT_EQ(controlsLoad(), 1);
    EXPECT_FALSE(controlsKeyboardFallback());
}

// The control reading and its capture on a real port: a calibrated wheel steers, a button
// accelerates, and a moved pedal is captured with its direction.
TEST_F(JoyportForce, ControlsReadTheWheel) {
    calibrate(*wheel, 0, 0, 0);
    calibrate(*wheel, 1, 1, 0);
    g_controls = g_controlsDefaults;
    controlsDeriveFlags();
    g_gameOptions.shiftHelp = 0;
    g_gameOptions.brakeHelp = 0;
    wheel->axis(0, -32768);
    wheel->button(0, true);
    controlsRead();
    EXPECT_EQ(g_controlValues.steerInput, -1024);
    EXPECT_EQ(g_controlValues.throttleInput, 1024);
    EXPECT_EQ(g_controlValues.brakeInput, 0);
    wheel->axis(0, 32767);
    wheel->button(0, false);
    wheel->button(1, true);
    controlsRead();
    EXPECT_EQ(g_controlValues.steerInput, 1024);
    EXPECT_EQ(g_controlValues.throttleInput, 0);
    EXPECT_EQ(g_controlValues.brakeInput, 1024);

    // With force feedback on, the reading drives the steering axis.
    joyportForceBegin(0);
    joyportSetForceFeedback(true);
    g_gameOptions.forceFeedback = 1;
    g_prefs.forceScale = 1.5f;
    inputRecordEnd();
    inputRecordBegin();
    controlsRead();
    EXPECT_FALSE(inputRecordPeek().empty());

    wheel->axis(0, 0);
    wheel->button(1, false);
    poll();
    joyportClearEvents();
    ControlAssignment a = {CONTROL_BUTTON1, 0, 0};
    int32_t steps = controlCaptureBegin(CONTROL_BRAKE);
    EXPECT_EQ(controlCaptureAssignment(CONTROL_BRAKE, steps, &a), steps);
    wheel->axis(1, 20000);
    EXPECT_EQ(controlCaptureAssignment(CONTROL_BRAKE, steps, &a), 0);
    EXPECT_EQ(a.kind, CONTROL_JOY1_Y);
    EXPECT_EQ(a.code, 1);
}

} // namespace
