// The steering force on a simulated force wheel, and the vibration chair on a recording port.
#include "app/app.h"
#include "screens/drive/drive_force_local.h"
#include "platform/input/joyport_local.h"

#include "fixtures/virtual_joystick.h"
#include "platform/parport/parport.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

// ---- the steering force ----

class SteeringForce : public ::testing::Test {
protected:
    JoystickSubsystem sdl;
    ForceWheel wheel;
    FeedbackRace race{};
    void SetUp() override {
        if (!sdl.usable()) GTEST_SKIP() << "SDL joysticks unusable or real joysticks attached";
        ASSERT_NO_FATAL_FAILURE(wheel.begin());
        g_prefs.forceScale = 1.5f;
        g_prefs.forceDamping = 0.5f;
        race.surface = 12;
        race.clock = 10000;
        inputRecordEnd();
        inputRecordBegin();
    }
    void TearDown() override { wheel.end(); }
    // What one step sent: the constant force and the spring and damper.
    WheelEffects step() {
        inputRecordEnd();
        inputRecordBegin();
        ffbSteeringStep(race);
        return wheelEffectsRecorded();
    }
};

TEST_F(SteeringForce, FollowsTheSteeringAngleAndTheTyres) {
    const struct {
        int32_t angle, load, grip;
        int32_t force, offset, coefficient;
    } cases[] = {
        {0, 0, 0, 0, 0, 0},
        // A quarter turn of lock the other way: 1.5 on the axis, the spring at its end stop.
        {104857600, 0, 0, -15000, -10000, 0},
        {-52428800, 0, 0, 7500, 7500, 0},
        // Loaded tyres stiffen the spring; their grip pulls on the wheel.
        {0, 5500, 0, 0, 0, 5000},
        {0, 5500, 5500, 15000, 10000, 5000},
        {0, 11000, 5500, 7500, 7500, 5000},
        {0, 2750, 0, 0, 0, 2500},
    };
    for (const auto& c : cases) {
        race.steerAngle = c.angle;
        race.wheelLoad[0] = race.wheelLoad[1] = c.load;
        race.wheelForce[0] = race.wheelForce[1] = c.grip;
        const WheelEffects o = step();
        EXPECT_NEAR(o.force, c.force, 1) << c.angle << " " << c.load << " " << c.grip;
        EXPECT_NEAR(o.springOffset, c.offset, 1) << c.angle << " " << c.load << " " << c.grip;
        EXPECT_NEAR(o.springCoefficient, c.coefficient, 1) << c.load;
        EXPECT_EQ(o.damper, 5000);
    }
}

TEST_F(SteeringForce, DamageAndRoughSurfaceShakeTheWheel) {
    // 6.5536 makes the force on the axis the internal value itself.
    g_prefs.forceScale = 6.5536f;
    race.advance = 1000;
    const struct {
        uint32_t damage;
        int32_t distance, surface, force;
    } cases[] = {
        {0x1, 0, 12, 4000},       {0x1, 0x2000, 12, 0},      {0x2, 0x1000, 12, 4000},
        {0x4, 0x1000, 12, -4000}, {0x8, 0x2000, 12, -4000},  {0x4, 0, 12, 0},
        {0x10, 0, 12, 2000},      {0x80, 0x4000, 12, -2000}, {0x20, 0x1000, 12, -2000},
        {0, 0, 5, 1000},          {0, 0x1000, 11, -1000},    {0, 0x1000, 12, 0},
        {0x15, 0, 0, 7000},
    };
    for (const auto& c : cases) {
        race.damage = c.damage;
        race.distance = c.distance;
        race.surface = c.surface;
        EXPECT_NEAR(step().force, c.force, 2)
            << std::hex << c.damage << " " << c.distance << " " << std::dec << c.surface;
    }
}

TEST_F(SteeringForce, KicksStrandingAndAScaleOfZero) {
    race.steerAngle = -52428800;
    g_prefs.forceScale = 0.0f;
    EXPECT_FALSE(step().sent);
    g_prefs.forceScale = 1.5f;

    // The collision's own kick plays for 300 ms.
    race.kickTime = 9800;
    EXPECT_FALSE(step().sent);
    race.clock = 10100;
    EXPECT_TRUE(step().sent);
    // A kick in the future is forgotten.
    race.kickTime = 20000;
    EXPECT_TRUE(step().sent);
    EXPECT_EQ(race.kickTime, 0);
    // Near the start of the race the guard does not hold.
    race.clock = 150;
    race.kickTime = 100;
    EXPECT_TRUE(step().sent);

    race.stranded = true;
    const WheelEffects o = step();
    EXPECT_TRUE(o.sent);
    EXPECT_EQ(o.force, 0);
    EXPECT_EQ(o.springOffset, 0);
    EXPECT_EQ(o.springCoefficient, 0);
    EXPECT_EQ(o.damper, 0);
}

// ---- the vibration chair ----

class Chair : public ::testing::Test {
protected:
    FeedbackRace race{};
    void SetUp() override {
        appWireLayers(); // the chair reads the preferences through the shell's source
        vibeChairForget();
        parportRecordBegin();
        g_prefs.vibeOn = 1;
        g_prefs.vibePortAddress = 0x378;
        g_prefs.vibeSmoothingSamples = 4;
        g_prefs.vibeMphScale = g_prefs.vibeRpmScale = 100;
        g_prefs.vibeLatGScale = g_prefs.vibeLongGScale = 100;
        g_prefs.vibeSurfaceEffectScale = 100;
        g_prefs.vibeSurfaceEffectCutoff = 128;
        race.surface = 12;
    }
    void TearDown() override {
        vibeChairForget();
        parportRecordEnd();
        g_prefs.vibeOn = 0;
    }
    using Writes = std::vector<std::pair<int, int>>;
    // The writes of a call, as (address, value).
    template <class F> Writes writes(F call) {
        parportRecordEnd();
        parportRecordBegin();
        call();
        Writes out;
        for (const ParPortWrite& w : parportRecordPeek()) out.push_back({w.address, w.value});
        return out;
    }
    Writes update() {
        return writes([&] { vibeChairStep(race); });
    }
    // Steps until the smoothing has seen only this step's values.
    void settle() {
        for (int i = 0; i < 6; i++) vibeChairStep(race);
    }
};

TEST_F(Chair, StartsIdleAndSitsStillAtRest) {
    EXPECT_EQ(update(), (Writes{{0x37A, 0}, {0x378, 1}}));
    // Standing still, or backing up, on a smooth surface: every channel at 1.
    for (int32_t mph : {0, -20, -200}) {
        race.mph = mph;
        settle();
        EXPECT_EQ(update(), (Writes{{0x37A, 0}, {0x378, 1}})) << mph;
        EXPECT_EQ(writes([] {
                      for (int ch = 1; ch <= 3; ch++) vibeChairChannelWrite(ch);
                  }),
                  (Writes{{0x37A, 1}, {0x378, 1}, {0x37A, 2}, {0x378, 1}, {0x37A, 3}, {0x378, 1}}))
            << mph;
    }
    // The reset closes the secondary channels; the next update starts again.
    EXPECT_EQ(writes([] { vibeChairReset(); }), (Writes{{0x37A, 9}, {0x378, 1}}));
    EXPECT_EQ(writes([] { vibeChairReset(); }), (Writes{{0x37A, 0}, {0x378, 1}}));
    EXPECT_EQ(writes([] { vibeChairChannelWrite(1); }), Writes{});
    EXPECT_EQ(update(), (Writes{{0x37A, 0}, {0x378, 1}}));
    EXPECT_EQ(writes([] { vibeChairJolt(); }), (Writes{{0x37A, 0x0F}, {0x378, 1}}));
}

TEST_F(Chair, ChannelLevelsStopAtTheTop) {
    update();
    // Level 200: speed 150, rough surface 20, damage in every field 30; then pitch and roll
    // lean the channels.
    race.mph = 5000;
    race.surface = 5;
    race.damage = 0x1555555;
    const struct {
        int32_t pitch, roll;
        int ch1, ch2, ch3;
    } cases[] = {
        {0, 0, 200, 200, 200},
        // 200 x 1.5 stops at 255 (it wrapped to 44).
        {3, 0, 252, 200, 200},
        {0, 66, 200, 132, 252},
        {0, -66, 200, 252, 132},
        {0, 440, 200, 100, 252},
        {-3, 0, 200, 252, 252},
    };
    for (const auto& c : cases) {
        race.pitchFilter = c.pitch;
        race.rollFilter = c.roll;
        settle();
        EXPECT_EQ(g_chair.ring[1][3], c.ch1 == 252 ? 255 : c.ch1) << c.pitch << " " << c.roll;
        EXPECT_EQ(g_chair.channel[1], c.ch1) << c.pitch << " " << c.roll;
        EXPECT_EQ(g_chair.channel[2], c.ch2) << c.pitch << " " << c.roll;
        EXPECT_EQ(g_chair.channel[3], c.ch3) << c.pitch << " " << c.roll;
    }
}

TEST_F(Chair, CollisionJolt) {
    update();
    race.kickTime = 10000;
    race.kickLevel = 4;
    const struct {
        int32_t clock;
        Writes out;
    } cases[] = {
        {10050, {{0x37A, 9}, {0x378, 0}}},    {10100, {{0x37A, 9}, {0x378, 0}}},
        {10101, {{0x37A, 0}, {0x378, 255}}},  {10300, {{0x37A, 0}, {0x378, 255}}},
        {10350, {{0x37A, 0x0F}, {0x378, 0}}}, {10400, {{0x37A, 0}, {0x378, 1}}},
    };
    for (const auto& c : cases) {
        race.clock = c.clock;
        EXPECT_EQ(update(), c.out) << c.clock;
    }
    // A light kick standing still: a quarter of the way to the top.
    race.kickLevel = 1;
    race.clock = 10200;
    EXPECT_EQ(update(), (Writes{{0x37A, 0}, {0x378, 63}}));
    // The kick sequence keeps the secondary channels shut.
    EXPECT_EQ(writes([] { vibeChairChannelWrite(2); }), Writes{});
    // A kick in the future is forgotten.
    race.kickTime = 20000;
    EXPECT_EQ(update(), Writes{});
    EXPECT_EQ(race.kickTime, 0);
}

TEST_F(Chair, TheSecondPortAndNoChair) {
    g_prefs.vibePortAddress = 0x278;
    EXPECT_EQ(update(), (Writes{{0x27A, 0}, {0x278, 1}}));
    vibeChairForget();
    g_prefs.vibeOn = 0;
    EXPECT_EQ(update(), Writes{});
    EXPECT_EQ(writes([] { vibeChairJolt(); }), Writes{});
}

} // namespace
