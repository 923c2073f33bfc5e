// A scripted lap of the sample intermediate oval with the player physics alone.
#include "tests/sim/race/car_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class SampleOval : public CarOnOval {
protected:
    void SetUp() override { load("CRESTON"); }
    void load(const std::string& name) {
        const char* sample = std::getenv("SORVIK_TEST_HOME");
        ASSERT_NE(sample, nullptr);
        startHome(sample);
        ASSERT_TRUE(trackListBuild());
        int index = trackFindByName(name.c_str());
        ASSERT_GE(index, 0);
        trackSetCurrent(index);
        ASSERT_TRUE(trackChDir());
        ASSERT_TRUE(trackTextLoad((name + ".txt").c_str()));
        ASSERT_TRUE(trackLoadTrk((name + ".trk").c_str()));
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

// A car that went off into the infield grass drives back: the wheels spin on the grass, but
// steered to the track at full throttle it is back on the asphalt and under way.
TEST_F(SampleOval, CarOnTheGrassDrivesBack) {
    ASSERT_TRUE(setupLoad("default.st1"));
    for (const int32_t start : {-300000, -420000, -480000}) {
        placeCar(3000000, start);
        bool grass = false;
        int s = 0;
        for (; s < 15 * 10; s++) {
            driveAt(0, 50 * 58667 / 100, 1);
            grass = grass || g_phys.offTrackBits == 0xF;
            if (grass && g_phys.offTrackBits == 0 && speed() > 25 * 58667 / 100) break;
        }
        EXPECT_TRUE(grass) << start << ": the car did not start on the grass";
        EXPECT_LT(s, 15 * 10) << start << ": still off or slow after 10 s, at " << lateral()
                              << ", " << speed() / 586.67 << " mph";
    }
}

class SampleRoad : public SampleOval {
protected:
    void SetUp() override { load("MILLBROK"); }
};

// Slow laps across the track: nothing the car meets on the way may move it further in a
// step than it drives.
TEST_F(SampleRoad, SlowLapsHaveNoJumps) {
    ASSERT_TRUE(setupLoad("default.st1"));
    for (const int32_t line : {-60000, 0, 60000}) {
        placeCar(0, line);
        int32_t lastD = distance(), lastL = lateral(), travelled = 0, worst = 0, worstAt = -1;
        for (int s = 0; s < 15 * 600 && travelled < length; ++s) {
            driveAt(line, 40 * 58667 / 100, 1);
            const int32_t dd = trackDeltaSigned(lastD, distance()), dl = lateral() - lastL;
            const int32_t jump = std::abs(dd) + std::abs(dl) - std::max(speed(), 0);
            if (s > 0 && jump > worst) {
                worst = jump;
                worstAt = distance();
            }
            travelled += dd;
            lastD = distance();
            lastL = lateral();
        }
        EXPECT_GE(travelled, length) << line;
        EXPECT_LT(worst, 8000) << line << ": at " << worstAt;
    }
}

} // namespace
