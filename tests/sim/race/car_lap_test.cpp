// A scripted lap of the sample intermediate oval with the player physics alone.
#include "tests/sim/race/car_fixture.h"

#include <cstdio>
#include <cstdlib>

namespace {

class SampleOval : public CarOnOval {
protected:
    void SetUp() override {
        const char* sample = std::getenv("SORVIK_TEST_HOME");
        ASSERT_NE(sample, nullptr);
        startHome(sample);
        ASSERT_TRUE(trackListBuild());
        int index = trackFindByName("CRESTON");
        ASSERT_GE(index, 0);
        trackSetCurrent(index);
        ASSERT_TRUE(trackChDir());
        ASSERT_TRUE(trackTextLoad("CRESTON.txt"));
        ASSERT_TRUE(trackLoadTrk("CRESTON.trk"));
        length = trackLength();
    }
    void TearDown() override {
        CarOnOval::TearDown();
        trackListFree();
    }
};

TEST_F(SampleOval, ScriptedLapCompletes) {
    // The kit's default setup for the track, and a driver who asks the tyres for most of
    // what they give in the turns.
    ASSERT_TRUE(setupLoad("default.st1"));
    cornerGrip = 0.75;
    // A standing start half a lap before the line gives a flying lap.
    placeCar(length / 2 + 600000, 0);
    int32_t last = distance();
    int crossed = -1, step = 0, lapSteps = 0;
    int32_t topSpeed = 0;
    bool offTrack = false;
    const int limit = 15 * 240;
    for (; step < limit && lapSteps == 0; step++) {
        driveRace(0, 1);
        if (distance() < last - length / 2) {
            if (crossed >= 0)
                lapSteps = step - crossed;
            else
                crossed = step;
        }
        last = distance();
        if (crossed >= 0) {
            topSpeed = std::max(topSpeed, speed());
            offTrack = offTrack || g_phys.offTrackBits == 0xF;
        }
    }
    ASSERT_GT(lapSteps, 0) << "no flying lap within " << limit / 15 << " s";
    double seconds = lapSteps / 15.0;
    double mph = length / 6000.0 / 5280.0 / (seconds / 3600.0);
    std::printf("Lap of %s: %.2f s, %.1f mph average, %.1f mph at best\n", trackDesc().fullName,
                seconds, mph, topSpeed / 586.67);
    EXPECT_FALSE(offTrack);
    EXPECT_FALSE(g_phys.flags & (PHYS_ENGINE_FAILED | PHYS_ENGINE_DEAD));
    // A mile and a half at well over a hundred miles an hour: the tyres and the banking hold
    // the car at about 115 mph through the turns, and the straights take it past 130.
    EXPECT_LT(seconds, 50.0);
    EXPECT_GT(mph, 108.0);
    EXPECT_GT(topSpeed, 130 * 586.67);
}

} // namespace
