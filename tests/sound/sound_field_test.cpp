// The opponent field sound: choosing the cars, keeping them on their channels, the gear
// model, the Doppler shift, the per-tick ramps, and the replay's variant.
#include "sound/sound_fixture.h"

namespace {

class FieldSound : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        testHost().set(SOUND_OPT_OPP_CHANNELS, 2);
    }
    // The player (slot 1) at distance 1000000, the others along the ring in this order.
    void field(std::initializer_list<std::pair<int32_t, int32_t>> others) {
        testHost().addCar(1, 1000000);
        for (auto [slot, distance] : others) testHost().addCar(slot, distance);
        fieldSoundBegin();
    }
    void select(int32_t speed = 0, int32_t lateralSpeed = 0) {
        fieldSoundSelect(1000000, 0, 0, 0, speed, lateralSpeed);
    }
    static int32_t car(int ch) { return g_fieldSound.channel[ch].car; }
    // The base pitch the channel heads for.
    static int32_t target(int ch) {
        const FieldChannel& c = g_fieldSound.channel[ch];
        return c.pitch + 4 * c.increment;
    }
};

TEST_F(FieldSound, TakesTheNearestCarsBothWays) {
    testHost().set(SOUND_OPT_OPP_CHANNELS, 3);
    field({{2, 1100000}, {3, 1500000}, {4, 6000000}, {5, 800000}, {6, 950000}});
    select();
    EXPECT_EQ(car(0), 6); // 50000 behind
    EXPECT_EQ(car(1), 2); // 100000 ahead
    EXPECT_EQ(car(2), 5); // 200000 behind
    EXPECT_TRUE(g_fieldSound.listener.valid);
    EXPECT_EQ(g_fieldSound.listener.pose.z, 24000);
    EXPECT_EQ(g_fieldSound.listener.section, 1);
}

TEST_F(FieldSound, ABrokenCarIsPassedOverAndTheNextOneTaken) {
    field({{2, 1100000}, {3, 1200000}, {4, 600000}});
    testHost().car(2)->failed = true;
    select();
    EXPECT_EQ(car(0), 3);
    EXPECT_EQ(car(1), 4);
}

TEST_F(FieldSound, ASingleOpponentIsTakenOnce) {
    field({{2, 1100000}});
    select();
    EXPECT_EQ(car(0), 2);
    EXPECT_EQ(car(1), -1);
    EXPECT_EQ(g_fieldSound.channel[1].position.x, INT32_MAX);
}

TEST_F(FieldSound, CarsStayOnTheirChannels) {
    field({{2, 1100000}, {3, 950000}});
    select();
    ASSERT_EQ(car(0), 3);
    ASSERT_EQ(car(1), 2);
    // Car 2 is now nearer; both keep their channels.
    testHost().car(2)->distance = 1010000;
    select();
    EXPECT_EQ(car(0), 3);
    EXPECT_EQ(car(1), 2);
    fieldSoundResetCars();
    EXPECT_EQ(car(0), -1);
    EXPECT_EQ(g_fieldSound.channel[0].gear, -3);
}

TEST_F(FieldSound, NoChannelsNoEngines) {
    testHost().set(SOUND_OPT_OPP_CHANNELS, 0);
    field({{2, 1100000}});
    select();
    EXPECT_EQ(g_fieldSound.channels, 0);
    EXPECT_EQ(car(0), -1);
}

TEST_F(FieldSound, TheGearModelHoldsAGearOnTheWayDown) {
    // Beside the listener: no Doppler shift, the target is the gear model's pitch.
    testHost().set(SOUND_OPT_OPP_CHANNELS, 1);
    field({{2, 1000000}});
    testHost().car(2)->lateral = 100000;
    struct Case {
        int32_t speed;
        int32_t gear, pitch;
    } cases[] = {{10000, 1, 2000},   // rpm 390: idle
                 {51200, 1, 4000},   // rpm 2000
                 {108800, 2, 5950},  // rpm 4250 in first: second gear
                 {100000, 2, 5468},  // first would do, but second still turns 2734
                 {82286, 1, 6428},   // second down to 2250: back to first
                 {400000, 4, 9156}}; // kept to 293000: fourth gear
    for (const Case& c : cases) {
        testHost().car(2)->speed = c.speed;
        select();
        EXPECT_EQ(g_fieldSound.channel[0].gear, c.gear) << c.speed;
        EXPECT_NEAR(target(0), c.pitch, 3) << c.speed;
    }
}

TEST_F(FieldSound, ApproachingSoundsHigherAndLeavingLower) {
    testHost().set(SOUND_OPT_OPP_CHANNELS, 1);
    struct Case {
        int32_t distance, speed, listenerSpeed;
        int sign;                          // of the shift against the base pitch
    } cases[] = {{900000, 100000, 0, +1},  // behind and coming up
                 {1100000, 100000, 0, -1}, // ahead and pulling away
                 {1100000, 0, 100000, +1}, // the listener drives at it
                 {900000, 0, 100000, -1}}; // the listener drives away
    for (const Case& c : cases) {
        testHost() = TestHost{};
        testHostReset();
        testHost().set(SOUND_OPT_OPP_CHANNELS, 1);
        field({{2, c.distance}});
        testHost().car(2)->speed = c.speed;
        select(c.listenerSpeed);
        int32_t shifted = target(0);
        int32_t speed = testHost().car(2)->speed;
        testHost().car(2)->lateral = 1000000000; // far to the side: no shift
        testHost().car(2)->distance = 1000000;
        select(0);
        testHost().car(2)->speed = speed;
        int32_t base = target(0);
        EXPECT_EQ((shifted > base) - (shifted < base), c.sign) << c.distance << " " << c.speed;
    }
}

TEST_F(FieldSound, TheTickRampsTheMasterVolumeAndMovesPitchesAndLevels) {
    soundHookSetTick(nullptr);
    field({{2, 1100000}});
    select();
    FieldSoundPlayer* p = fieldSoundPlayer();
    p->engineStep = 300;
    p->tyreLevel[0] = 120;
    p->tyreStep[0] = 5;
    p->tyreLevel[1] = 3;
    p->tyreStep[1] = -1;
    const int32_t inc = g_fieldSound.channel[0].increment;
    for (int tick = 1; tick <= 10; ++tick) {
        soundHookTick();
        if (tick == 9) {
            EXPECT_LT(g_fieldSound.masterCurrent, 0x7FFF);
        }
    }
    EXPECT_EQ(g_fieldSound.masterCurrent, 0x7FFF);
    EXPECT_EQ(p->enginePitch, 2000 + 10 * 300);
    EXPECT_EQ(p->tyreLevel[0], 127);
    EXPECT_EQ(p->tyreLevel[1], 0);
    EXPECT_EQ(g_fieldSound.channel[0].pitch, 2000 + 10 * inc);
    // After the session the master fades out over ten ticks.
    fieldSoundReset();
    EXPECT_FALSE(g_fieldSound.listener.valid);
    for (int tick = 1; tick <= 10; ++tick) fieldSoundUpdate();
    EXPECT_EQ(g_fieldSound.masterCurrent, 0);
}

TEST_F(FieldSound, TheReplayChoosesAmongTheFramesCars) {
    fieldSoundBegin();
    const FieldSoundReplayCar cars[] = {{7, 5000000, 0, 0, 0},
                                        {1, 1000000, 0, 50000, 0},
                                        {3, 1200000, 0, 50000, 0},
                                        {9, 900000, 0, 0, 0},
                                        {4, 1000000 + 13000000 / 2, 0, 0, 0}};
    fieldSoundSelectReplay(cars, 5, 1, 1000000, 0, 180000, 0, 50000, 0, true);
    EXPECT_EQ(car(0), 9);
    EXPECT_EQ(car(1), 3);
    EXPECT_EQ(g_fieldSound.listener.pose.z, 180000);
    EXPECT_EQ(g_fieldSound.channel[0].position.x, 900000);
    // A car beyond reach has no place.
    testHost().set(SOUND_OPT_OPP_CHANNELS, 1);
    fieldSoundBegin();
    const FieldSoundReplayCar far[] = {{1, 1000000, 0, 0, 0}, {2, 14000000, 0, 0, 0}};
    testHost().trackLength = 30000000;
    fieldSoundSelectReplay(far, 2, 0, 1000000, 0, 180000, 0, 0, 0, true);
    EXPECT_EQ(car(0), 2);
    EXPECT_EQ(g_fieldSound.channel[0].position.x, INT32_MAX);
    EXPECT_EQ(g_fieldSound.channel[0].increment, 0);
    fieldSoundSelectReplay(far, 2, 0, 1000000, 0, 180000, 0, 0, 0, false);
    EXPECT_EQ(car(0), -1);
}

} // namespace
