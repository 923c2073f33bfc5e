// The options tabs on the data kit's layouts: the sound and graphics choices reaching the
// options record and kept through its file, the detail rows, the frame-rate limits holding
// each other, the controls capture of a key, an axis and a button with the check of one
// gesture for two controls, and the calibration's scale.
#include "tests/screens/screens_fixture.h"

#include <SDL.h>

#include <cstring>

#include "fixtures/virtual_joystick.h"
#include "platform/os/os.h"
#include "screens/options/options_local.h"

namespace {

class Options : public ScreensTest {
protected:
    void TearDown() override {
        g_controls = g_controlsDefaults;
        ScreensTest::TearDown();
    }
    template <class W> void Act(W* w, int32_t which, int32_t value, Widget* widget = nullptr) {
        gameLockEnter();
        w->Action(which, widget, value);
        gameLockLeave();
    }
    // The record is packed: its fields are read by offset.
    static int32_t field(size_t offset) {
        int32_t v;
        std::memcpy(&v, reinterpret_cast<const uint8_t*>(&g_gameOptions) + offset, sizeof v);
        return v;
    }
    // Leaves through the tab's exit button: the record is saved.
    void Exit() {
        gameLockEnter();
        optionsExit(nullptr, nullptr, 0, 0);
        gameLockLeave();
    }
};

TEST_F(Options, SoundChoicesAreSavedAndReadBack) {
    CSoundSimWindow* s = soundWindow();
    ASSERT_NE(Open(s), nullptr);
    EXPECT_EQ(int32_t(g_gameOptions.optionsPage), TAB_SOUND);
    const struct {
        const char* widget;
        int32_t row, value;
        size_t field;
    } cases[] = {
        {"sliMasterSound", 0, 37, offsetof(GameOptions, volMaster)},
        {"sliOurEngine", 1, 12, offsetof(GameOptions, volOurEngine)},
        {"sliCrash", 4, 80, offsetof(GameOptions, volCrash)},
        {"sliSpeech", 6, 5, offsetof(GameOptions, volSpeech)},
    };
    for (const auto& c : cases) {
        Widget* w = Find(s, c.widget);
        ASSERT_NE(w, nullptr) << c.widget;
        gameLockEnter();
        w->SetValue(c.value);
        gameLockLeave();
        Act(s, SND_BOUND + c.row, c.value, w);
        EXPECT_EQ(field(c.field), c.value) << c.widget;
    }
    // The radio group's buttons carry 1 (on) and another value.
    Act(s, SND_RADIO, 1);
    EXPECT_EQ(int32_t(g_gameOptions.spotterRadio), 1);
    Act(s, SND_RADIO, 0);
    EXPECT_EQ(int32_t(g_gameOptions.spotterRadio), 0);
    Exit();
    ASSERT_TRUE(asked.empty()) << asked.back();
    g_gameOptions = g_gameOptionsDefaults;
    ASSERT_TRUE(gameoptsLoad());
    for (const auto& c : cases) EXPECT_EQ(field(c.field), c.value) << c.widget;
    EXPECT_EQ(int32_t(g_gameOptions.spotterRadio), 0);
    EXPECT_EQ(int32_t(g_gameOptions.optionsPage), TAB_SOUND);
}

TEST(OptionsDetail, RowsAndBytes) {
    const struct {
        int32_t kind;
        uint8_t value;
        int32_t row;
    } rows[] = {
        {0, 0, 0}, {0, 1, 1}, {0, 9, 2}, {1, 0, 0}, {1, 2, 2},  {1, 5, 2},
        {1, 8, 3}, {2, 2, 0}, {2, 1, 1}, {2, 8, 2}, {3, 0, -1},
    };
    for (const auto& r : rows)
        EXPECT_EQ(detailRowOf(r.kind, r.value), r.row) << r.kind << " " << int(r.value);
    // A chosen row keeps the byte's upper bits; Automatic adds its bit to the level.
    EXPECT_EQ(detailFromRow(0, 1, 0x30), 0x31);
    EXPECT_EQ(detailFromRow(2, 0, 0x01), 0x02);
    EXPECT_EQ(detailFromRow(1, 3, 0x02), 0x0A);
    EXPECT_EQ(detailFromRow(1, 4, 0), -1);
    for (int32_t i = 0; i < DETAIL_LISTS; ++i) {
        const int32_t k = detailKind(i);
        for (int32_t row = 0; row < detailRowCount(k); ++row)
            EXPECT_EQ(detailRowOf(k, (uint8_t)detailFromRow(k, row, 0)), row) << i << " " << row;
    }
}

TEST_F(Options, GraphicsDetailAndRatesAreSavedAndReadBack) {
    CGraphicsSimWindow* g = graphicsWindow();
    ASSERT_NE(Open(g), nullptr);
    // Grass (kind 0) on, smoke (kind 2) off.
    Act(g, GFX_DETAIL + 0, 1);
    Act(g, GFX_DETAIL + 7, 0);
    EXPECT_EQ(g_gameOptions.detail[0] & 0x0F, 1);
    EXPECT_EQ(g_gameOptions.detail[7] & 0x0F, 2);
    // Each frame-rate limit bounds the other's spin control.
    auto* lo = static_cast<ScrollBoss*>(g->m_pRateMin);
    auto* hi = static_cast<ScrollBoss*>(g->m_pRateMax);
    ASSERT_TRUE(lo && hi);
    gameLockEnter();
    lo->SetValue(nullptr, 15);
    gameLockLeave();
    Act(g, GFX_RATE_MIN, 15, lo);
    EXPECT_EQ(int32_t(g_gameOptions.frameRateMin), 15);
    EXPECT_EQ(hi->min, 15);
    // The rasteriser list names the software one by what it is; the record keeps its name.
    auto* accel = static_cast<Listbox*>(g->m_pAccel);
    ASSERT_NE(accel, nullptr);
    ASSERT_EQ(accel->GetCount(), 3);
    EXPECT_STREQ(accel->GetString(0), "Software");
    EXPECT_STREQ(accel->GetString(1), "3dfx Glide");
    EXPECT_STREQ(accel->GetString(2), "Direct 3D");
    Act(g, GFX_ACCEL, 1);
    EXPECT_STREQ(g_gameOptions.rasterName, "3dfx Glide");
    Act(g, GFX_ACCEL, 0);
    EXPECT_STREQ(g_gameOptions.rasterName, "None");
    Exit();
    const uint8_t grass = g_gameOptions.detail[0], smoke = g_gameOptions.detail[7];
    g_gameOptions = g_gameOptionsDefaults;
    ASSERT_TRUE(gameoptsLoad());
    EXPECT_EQ(g_gameOptions.detail[0], grass);
    EXPECT_EQ(g_gameOptions.detail[7], smoke);
    EXPECT_EQ(int32_t(g_gameOptions.frameRateMin), 15);
    EXPECT_EQ(int32_t(g_gameOptions.optionsPage), TAB_GRAPHICS);
}

TEST_F(Options, ACheckBoxKeepsOneInTheRecord) {
    CControlsSimWindow* c = controlsWindow();
    ASSERT_NE(Open(c), nullptr);
    Widget* box = Find(c, "chkShiftHelp");
    ASSERT_NE(box, nullptr);
    for (int32_t on : {1, 0, 1}) {
        gameLockEnter();
        box->SetValue(on);
        gameLockLeave();
        Act(c, CTL_BOUND + 0, on, box);
        EXPECT_EQ(int32_t(g_gameOptions.shiftHelp), on);
    }
}

// ---- the controls capture ----

class Capture : public Options {
protected:
    JoystickSubsystem sdl;
    CControlsSimWindow* c = controlsWindow();
    CControlDialog* d = &controlsWindow()->m_control;
    void SetUp() override {
        Options::SetUp();
        kbdReset();
    }
    void TearDown() override {
        joyportEnd();
        Options::TearDown();
    }
    // Opens the capture dialog of a control as the controls tab does.
    void Begin(int32_t control) {
        ASSERT_NE(Open(c), nullptr);
        d->m_control = control;
        ASSERT_NE(Open(d), nullptr);
        gameLockEnter();
        d->Refresh();
        gameLockLeave();
    }
    void Tick() {
        kbdResync();
        gameLockEnter();
        d->Tick();
        gameLockLeave();
    }
    void Key(int32_t vk) {
        osSimulateKey(vk, true);
        Tick();
        osSimulateKey(vk, false);
        kbdResync();
    }
};

TEST_F(Capture, AKeyIsTakenForTheAccelerator) {
    Begin(CONTROL_ACCEL);
    EXPECT_EQ(Text(d, "lblControl"), "Acceleration");
    Key('Q');
    EXPECT_EQ(g_controls.control[CONTROL_ACCEL].kind, CONTROL_KEYBOARD);
    EXPECT_EQ(g_controls.control[CONTROL_ACCEL].code, 'Q');
    EXPECT_FALSE(d->m_fActive) << "one gesture completes the capture";
}

TEST_F(Capture, KeyboardSteeringTakesTwoKeys) {
    Begin(CONTROL_STEER);
    Key('A');
    EXPECT_TRUE(d->m_fActive);
    Key('D');
    EXPECT_FALSE(d->m_fActive);
    const ControlAssignment& s = g_controls.control[CONTROL_STEER];
    EXPECT_EQ(s.kind, CONTROL_KEYBOARD);
    EXPECT_EQ(s.code, 'A');
    EXPECT_EQ(s.code2, 'D');
}

TEST_F(Capture, AnAxisAndAButtonOfAJoystick) {
    if (!sdl.usable()) GTEST_SKIP() << "SDL joysticks unusable or real joysticks attached";
    VirtualJoystick joy(2, 4, 0);
    ASSERT_TRUE(joyportBegin(1));
    // The stick's travel, so that its axis reads as a share of it.
    joyportCalibStart(1);
    for (Sint16 v : {Sint16(-32768), Sint16(32767)}) {
        joy.axis(1, v);
        joyportPoll();
        joyportCalibExtend(1);
    }
    joy.axis(1, 0);
    joyportPoll();
    joyportCalibSetCenter(1);
    const struct {
        int32_t control;
        bool axis;
        int32_t kind, code;
    } cases[] = {
        {CONTROL_BRAKE, true, CONTROL_JOY1_Y, 1},
        {CONTROL_SHIFT_UP, false, CONTROL_BUTTON2, 0},
    };
    for (const auto& k : cases) {
        joy.axis(1, 0);
        joyportPoll();
        Begin(k.control);
        if (k.axis) {
            joy.axis(1, 30000);
        } else {
            joy.button(1, true);
            Tick();
            joy.button(1, false);
        }
        Tick();
        EXPECT_EQ(g_controls.control[k.control].kind, k.kind) << k.control;
        EXPECT_EQ(g_controls.control[k.control].code, k.code) << k.control;
        Close(d);
        Close(c);
    }
}

TEST_F(Capture, OneGestureForTwoControlsKeepsThePlayerOnTheTab) {
    ASSERT_NE(Open(c), nullptr);
    g_controls.control[CONTROL_BRAKE] = g_controls.control[CONTROL_ACCEL] =
        ControlAssignment{CONTROL_KEYBOARD, 'Q', 0};
    Exit();
    ASSERT_FALSE(asked.empty());
    EXPECT_NE(asked.back().find("same gesture"), std::string::npos);
    EXPECT_EQ(g_pSimWindow, c) << "still on the controls tab";
    asked.clear();
    gameLockEnter();
    optionsTabSwitch(nullptr, nullptr, TAB_SOUND, 0);
    gameLockLeave();
    EXPECT_EQ(asked.size(), 1u) << "switching tabs is refused too";
}

// The controls tab names a joystick's inputs by the device and the input on it: a wheel's
// third axis is its Z axis, not "Joy 2", a key is quoted without a stray back-quote, and
// the driver is the system's joystick layer. The calibration of the second stick on a
// three-axis wheel names the axis it has and says that the fourth is not there.
TEST_F(Capture, InputsAreNamedByTheirDeviceAndAxis) {
    if (!sdl.usable()) GTEST_SKIP() << "SDL joysticks unusable or real joysticks attached";
    VirtualJoystick joy(3, 4, 0);
    ASSERT_TRUE(joyportBegin(1));
    g_controls.control[CONTROL_STEER] = {CONTROL_JOY1_X, 0, 1};
    g_controls.control[CONTROL_ACCEL] = {CONTROL_JOY2_X, 0, 0};
    g_controls.control[CONTROL_BRAKE] = {CONTROL_BUTTON3, 0, 0};
    g_controls.control[CONTROL_SHIFT_UP] = {CONTROL_KEYBOARD, 'A', 0};
    ASSERT_NE(Open(c), nullptr);
    const char* device = nullptr;
    char axis[32];
    ASSERT_TRUE(joyportRowName(2, &device, axis, sizeof axis));
    const std::string name = device;
    ASSERT_FALSE(name.empty());
    auto caption = [&](const char* button) -> std::string {
        auto* b = static_cast<TextButton*>(Find(c, button));
        return b && b->Text() ? b->Text()->GetText() : "<none>";
    };
    const std::string steer = caption("btnSteer"), accel = caption("btnAccel");
    EXPECT_EQ(steer.find(name.substr(0, 17) + (name.size() > 20 ? "... " : " ") + "X axis"), 0u)
        << steer;
    EXPECT_NE(accel.find("Z axis"), std::string::npos) << accel;
    EXPECT_EQ(accel.find("Joy 2"), std::string::npos) << accel;
    EXPECT_NE(caption("btnBrake").find("button 3"), std::string::npos) << caption("btnBrake");
    EXPECT_EQ(caption("btnShiftUp"), "Keyboard 'A'");
    auto* driver = static_cast<Listbox*>(Find(c, "lstJstkDrvr"));
    ASSERT_NE(driver, nullptr);
    EXPECT_STREQ(driver->GetString(0), "SDL");

    CCalibDialog* calib = &controlsWindow()->m_calib;
    calib->m_stick = 1;
    ASSERT_NE(Open(calib), nullptr);
    EXPECT_EQ(Text(calib, "lblAxisX"), "Z axis");
    EXPECT_EQ(Text(calib, "lblCenterY"), "No such axis");
    EXPECT_EQ(Text(calib, "lblMinY"), "");
    EXPECT_NE(Text(calib, "lblCenterX"), "No such axis");
    gameLockEnter();
    calib->m_fCalibrating = 0;
    calib->Cancel();
    gameLockLeave();
    Close(calib);
    Close(c);
}

TEST(Calibration, TheScaleOfAnAxis) {
    const struct {
        int32_t min, max, centre;
        int32_t outMin, outMax, outCentre;
    } cases[] = {
        {0, 65535, 32768, 0, 2048, 1024}, // scaled by 32
        {0, 1999, 1000, 0, 1999, 1000},   // k = 0: nothing to scale by
        {0, 0, 1500, 0, 0, 1500},         // no range at all
        {2000, 6000, 4000, 500, 1500, 1000},
    };
    for (const auto& c : cases) {
        int32_t lo = c.min, hi = c.max, mid = c.centre;
        calibScaleAxis(&lo, &hi, &mid);
        EXPECT_EQ(lo, c.outMin) << c.max;
        EXPECT_EQ(hi, c.outMax) << c.max;
        EXPECT_EQ(mid, c.outCentre) << c.max;
    }
    EXPECT_EQ(calibBarPosition(0, 0, 0), 0);
    EXPECT_EQ(calibBarPosition(0, 2000, 500), 250);
    EXPECT_TRUE(calibCentred(0, 1000, 501));
    EXPECT_FALSE(calibCentred(0, 1000, 560));
}

} // namespace
