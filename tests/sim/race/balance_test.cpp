// The player and the field race each other: on every sample track a computer car of middling
// ratings laps within a few per cent of the player's car driven at its limit on the race line.
#include "tests/sim/race/car_fixture.h"

#include "sim/race/ai_local.h"
#include "sim/race/pit_local.h"
#include "sim/race/world_local.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class Balance : public CarOnOval, public ::testing::WithParamInterface<const char*> {
protected:
    int32_t profile[4][41] = {};
    void SetUp() override {
        const char* sample = std::getenv("SORVIK_TEST_HOME");
        ASSERT_NE(sample, nullptr);
        startHome(sample);
        ASSERT_TRUE(trackListBuild());
        const std::string name = GetParam();
        const int index = trackFindByName(name.c_str());
        ASSERT_GE(index, 0);
        trackSetCurrent(index);
        ASSERT_TRUE(trackChDir());
        ASSERT_TRUE(trackTextLoad((name + ".txt").c_str()));
        ASSERT_TRUE(trackLoadTrk((name + ".trk").c_str()));
        ASSERT_TRUE(linesLoad());
        length = trackLength();
    }
    void TearDown() override {
        linesFree();
        CarOnOval::TearDown();
        trackListFree();
    }

    // A flying lap of the player's car on the race line, the driver asking the tyres for a
    // share of a g in the turns; 0 when the car leaves the track or no lap comes.
    double playerLap(double grip, double braking) {
        if (!setupLoad("default.st1")) setupDefaults();
        cornerGrip = grip;
        brakeDecel = braking;
        followLine = LINE_RACE;
        placeCar(length / 2, lineLateralAt(LINE_RACE, length / 2));
        int32_t last = distance();
        int crossed = -1;
        for (int step = 0; step < 15 * 300; step++) {
            driveRace(0, 1);
            if (crossed >= 0 && g_phys.offTrackBits == 0xF) return 0;
            if (distance() < last - length / 2) {
                if (crossed >= 0) return (step - crossed) / 15.0;
                crossed = step;
            }
            if (crossed >= 0) profile[0][static_cast<int64_t>(distance()) * 40 / length] = speed();
            last = distance();
        }
        return 0;
    }

    // A flying lap of a computer car of middling ratings alone on the track.
    double computerLap() {
        aiTrackSetup();
        raceWorldBegin(2);
        RaceCar* c = raceCarAt(1);
        carSetState(c, CAT_COMPUTER, 6);
        const int32_t d = length / 2;
        carPlaceAt(c, d, lineLateralAt(LINE_RACE, d));
        carRingAppend(c);
        carRingRebuild();
        // A driver in the middle of every rating, on warm tyres.
        CDriver* driver = rosterDriver(1);
        driver->Clear();
        driver->SetPowerRange(499, 500);
        driver->SetShortRange(499, 500);
        driver->SetDragRange(499, 500);
        driver->SetAggRange(499, 500);
        aiCarSetup(c);
        c->stintStart = aiRaceProgress(c) + 1000000;
        c->warmUp = 0;
        c->fuelLapsLeft = c->stintLength = aiLapsPerTank();
        int crossed = -1;
        for (int step = 0; step < 15 * 300; step++) {
            aiFieldPass();
            c->inPitArea = carInPitArea(c);
            carTickRun(c);
            c->lateral += c->lateralSpeed + c->lateralAccel / 2;
            c->lateralSpeed += c->lateralAccel;
            c->heading += static_cast<BinaryAngle>(c->yawRate);
            c->advance = aiAdvance(c);
            c->distance += c->advance;
            if (c->distance >= length) {
                c->distance -= length;
                if (crossed >= 0) return (step - crossed) / 15.0;
                crossed = step;
            }
            if (crossed >= 0) {
                const int bin = static_cast<int>(static_cast<int64_t>(c->distance) * 40 / length);
                profile[1][bin] = c->speed;
                profile[2][bin] = lineSpeedAt(LINE_RACE, c->distance);
                profile[3][bin] = c->lateral - lineLateralAt(LINE_RACE, c->distance);
            }
            raceResort();
        }
        return 0;
    }
};

// The scripted driver at the limit of the player's car on each track: the share of a g it
// asks of the tyres in the turns and the deceleration it plans its braking with, the
// fastest clean lap of a search over 0.5..3 g and 250..600.
struct Limit {
    const char* track;
    double grip, braking;
};
constexpr Limit kLimits[] = {
    {"CRESTON", 1.7, 600}, {"TALLMOOR", 2.0, 250}, {"MILLBROK", 1.3, 250}, {"HARLOWRG", 1.1, 400}};

TEST_P(Balance, ComputerCarLapsWithinAFewPerCentOfThePlayer) {
    const Limit* limit = nullptr;
    for (const Limit& l : kLimits)
        if (std::string(l.track) == GetParam()) limit = &l;
    ASSERT_NE(limit, nullptr);
    // BALANCE_SEARCH=1 searches the driver's limit again (after a change to the player's car).
    if (std::getenv("BALANCE_SEARCH"))
        for (const double braking : {250.0, 400.0, 600.0})
            for (double grip = 0.5; grip < 3.01; grip += 0.1)
                std::printf("  grip %.2f braking %.0f: %.2f s\n", grip, braking,
                            playerLap(grip, braking));
    const double player = playerLap(limit->grip, limit->braking);
    const double field = computerLap();
    if (std::getenv("BALANCE_TRACE"))
        for (int i = 0; i < 40; ++i)
            std::printf("  %2d player %3d computer %3d line %3d off %7d\n", i,
                        profile[0][i] * 100 / 58667, profile[1][i] * 100 / 58667,
                        profile[2][i] * 100 / 58667, profile[3][i]);
    std::printf("%s: player %.2f s, computer car %.2f s (%+.1f%%)\n", GetParam(), player, field,
                100.0 * (field - player) / player);
    ASSERT_GT(player, 0.0);
    ASSERT_GT(field, 0.0);
    EXPECT_NEAR(field / player, 1.0, 0.03);
}

INSTANTIATE_TEST_SUITE_P(SampleTracks, Balance,
                         ::testing::Values("CRESTON", "TALLMOOR", "MILLBROK", "HARLOWRG"));

} // namespace
