// The whole chain on a generated oval, driven by scripted controls: the car must behave
// like a car.
#include "tests/sim/race/car_fixture.h"

#include <cmath>

namespace {

constexpr double kMph = 586.67; // track units per step

class Drive : public CarOnOval {
protected:
    // Full throttle on a straight long enough to reach the top speed.
    int32_t topSpeed(int seconds) {
        int32_t best = 0;
        for (int s = 0; s < seconds * 15; s++) {
            driveLine(0, 1024, 0, 1);
            best = std::max(best, speed());
        }
        return best;
    }
    void longStraight() {
        shape.straight = 200000000;
        loadTrack();
        placeCar(1000000, 0);
    }
};

TEST_F(Drive, AcceleratesThroughTheGearsToATopSpeed) {
    longStraight();
    // A top gear that puts the rev limit near 190 mph.
    setupSetGearRatio(4, 350);
    placeCar(1000000, 0);
    for (int s = 0; s < 150; s++) driveLine(0, 1024, 0, 1);
    int32_t at10 = speed();
    int32_t top = topSpeed(110);
    int32_t before = speed();
    topSpeed(10);
    int32_t after = speed();
    // Faster than a road car, slower than a speedway car, through all four gears.
    EXPECT_GT(at10, 50 * kMph);
    EXPECT_EQ(g_phys.gear, 3);
    EXPECT_GT(top, 180 * kMph);
    EXPECT_LT(top, 200 * kMph);
    // At the top speed the drive no longer beats the drag, with the engine near its limit.
    EXPECT_LT(std::abs(after - before), 2 * kMph);
    EXPECT_NEAR(playerRpm(), 2 * g_physSetup.revLimit, 400);
    EXPECT_FALSE(g_phys.flags & PHYS_ENGINE_FAILED);
    // The engine turns with the wheels through the fourth gear.
    int32_t expected = static_cast<int32_t>(
        (static_cast<int64_t>(g_phys.wheelSpeed) * g_physSetup.effRatio[4]) >> 16);
    EXPECT_NEAR(g_phys.engineSpeed, expected, 260);
    EXPECT_GT(g_phys.drag, 0);
}

TEST_F(Drive, MoreDragMeansALowerTopSpeed) {
    longStraight();
    int32_t smooth = topSpeed(120);
    setupBodyClassSet(1); // the draggier body
    placeCar(1000000, 0);
    int32_t draggy = topSpeed(120);
    EXPECT_LT(draggy, smooth - 3 * kMph);
}

TEST_F(Drive, ShortGearingRevsTheEngineToDestruction) {
    longStraight();
    setupSetGearRatio(4, 640);
    placeCar(1000000, 0);
    topSpeed(120);
    EXPECT_TRUE(g_phys.flags & PHYS_ENGINE_FAILED);
    EXPECT_EQ(g_phys.lastCrewCall, 3);
}

TEST_F(Drive, BrakesToAStop) {
    longStraight();
    while (speed() < 100 * kMph) driveLine(0, 1024, 0, 1);
    int32_t from = distance();
    int steps = 0;
    while (speed() > 0 && steps < 15 * 30) {
        driveLine(0, 0, 1024, 1);
        steps++;
    }
    EXPECT_LE(speed(), 0);
    double feet = travelledFrom(from) / 6000.0;
    double seconds = steps / 15.0;
    // 100 mph is 147 feet a second: between about a half and a whole g of braking.
    EXPECT_GT(feet, 250);
    EXPECT_LT(feet, 750);
    EXPECT_GT(seconds, 4);
    EXPECT_LT(seconds, 10);
    EXPECT_LT(std::abs(lateral()), 30000);
    // It stays stopped while the brake is held.
    int32_t at = distance();
    driveLine(0, 0, 1024, 30);
    EXPECT_LT(std::abs(trackDeltaSigned(at, distance())), 1000);
}

TEST_F(Drive, HoldsALineThroughTheBankedTurnBelowTheLimit) {
    // Into the first turn at a speed the tyres and banking can carry.
    placeCar(1000000, 0);
    int32_t turnEnd = shape.straight + (length - 2 * shape.straight) / 2;
    int32_t turnMiddle = (shape.straight + turnEnd) / 2;
    int32_t worstLateral = 0, worstHeading = 0, loadMiddle = 0;
    while (distance() < turnEnd) {
        driveAt(0, static_cast<int32_t>(70 * kMph), 1);
        if (distance() > shape.straight) {
            worstLateral = std::max(worstLateral, std::abs(lateral()));
            worstHeading = std::max(worstHeading, std::abs(headingError()));
        }
        if (std::abs(distance() - turnMiddle) < 1000000) loadMiddle = g_phys.totalLoad;
    }
    EXPECT_LT(worstLateral, 60000);          // within ten feet of the line
    EXPECT_LT(worstHeading, 0x04000000 / 2); // less than 3 degrees off the track
    EXPECT_EQ(g_phys.offTrackBits, 0);
    // The banking turns the car's path and presses it into the track.
    EXPECT_GT(loadMiddle, ((g_phys.totalWeight * 55) >> 7) * 103 / 100);
}

TEST_F(Drive, SlidesAboveTheLimit) {
    // Into the same turn far too fast, with the same driver.
    shape.straight = 40000000;
    loadTrack();
    placeCar(1000000, 0);
    while (distance() < shape.straight - 2000000) driveLine(0, 1024, 0, 1);
    ASSERT_GT(speed(), 140 * kMph);
    bool slid = false;
    for (int s = 0; s < 15 * 15 && !slid; s++) {
        driveLine(0, 1024, 0, 1);
        int32_t rearSlip = std::abs(angle16(g_phys.wheel[0].slipAngle));
        slid = rearSlip > 2730 || std::abs(lateral()) > shape.halfWidth || g_phys.offTrackBits != 0;
    }
    EXPECT_TRUE(slid);
}

TEST_F(Drive, UsesFuelAndTyresAsItGoes) {
    placeCar(1000000, 0);
    int32_t fuel = setupFuelLevel();
    for (int s = 0; s < 15 * 60; s++) driveRace(0, 1);
    EXPECT_LT(setupFuelLevel(), fuel);
    EXPECT_GT(setupFuelLevel(), fuel / 2);
    for (int row = 0; row < 4; row++) {
        EXPECT_LT(tireWearPercent(row), 100) << row;
        EXPECT_GT(tireWearPercent(row), 50) << row;
        int32_t a, b, c;
        playerTireTemps(row, &a, &b, &c);
        EXPECT_GT(b, 120) << row; // warmer than a fresh tyre
    }
}

} // namespace

namespace {

// A session starts from the car at rest, not from how the car moved before it: after a
// slalom the body's roll and pitch, the steering's rates, the engine's load and the tyres'
// slip and forces are back at nothing (a later race in the same process went otherwise).
TEST_F(Drive, StartsEachSessionFromRest) {
    placeCar(2000000, 0);
    for (int s = 0; s < 150; s++) {
        controls(s % 20 < 10 ? 1024 : -1024, 1024, 0);
        step();
    }
    ASSERT_NE(g_phys.steerReturn, 0);
    placeCar(1000000, 0);
    EXPECT_EQ(g_phys.rollOffset, 0);
    EXPECT_EQ(g_phys.pitchOffset, 0);
    EXPECT_EQ(g_phys.steerRate, 0);
    EXPECT_EQ(g_phys.steerReturn, 0);
    EXPECT_EQ(g_phys.engineLoadAvg, 0);
    EXPECT_EQ(g_phys.slideAngle, 0);
    for (const PhysWheel& w : g_phys.wheel) {
        EXPECT_EQ(w.slipAngle, 0);
        EXPECT_EQ(w.wheelSpeed, 0);
        EXPECT_EQ(w.forceLat, 0);
        EXPECT_EQ(w.forceLong, 0);
    }
    EXPECT_EQ(playerPoseBlock()->steerAngle, 0);
}

TEST_F(Drive, ReseatsOnTheCarRecord) {
    placeCar(3000000, 60000);
    EXPECT_EQ(g_phys.distance, 3000000);
    EXPECT_EQ(g_phys.lateral, 60000);
    EXPECT_EQ(playerPoseBlock()->distance, 3000000);
    // The world position is the track's, lifted by the ride height.
    TrackPose pose;
    DtoXYZ(&pose, 3000000, 60000);
    EXPECT_NEAR(g_phys.x, pose.x, 10);
    EXPECT_NEAR(g_phys.y, pose.y, 10);
    EXPECT_NEAR(g_phys.z, pose.z + 15427, 10);
    // A reset takes the record's motion along.
    car.distance = 4000000;
    car.lateral = -30000;
    car.speed = 40000;
    car.lateralSpeed = 0;
    car.pose[3] = 0;
    playerPhysicsReset();
    EXPECT_EQ(g_phys.distance, 4000000);
    EXPECT_EQ(g_phys.lateral, -30000);
    EXPECT_NEAR(playerForwardSpeed(), 40000, 100);
    // The collision response moves the car and turns it.
    playerCarResponse(4100000, -20000, 0x01000000);
    EXPECT_EQ(g_phys.distance, 4100000);
    EXPECT_EQ(g_phys.relHeading, 0x01000000u);
    EXPECT_EQ(g_phys.yawRate, 0x0100);
    EXPECT_EQ(playerPhysicsStateIO(0, 299), 1);
    EXPECT_EQ(playerPhysicsStateIO(1, 302), 1);
}

} // namespace

namespace {

TEST_F(Drive, WildControlsKeepTheChainSound) {
    // Random pedals, steering, reverse and gear keys, on and off the track: every stage's
    // arithmetic must stay defined (the sanitizers watch) and the motion bounded.
    placeCar(1000000, 0);
    uint32_t seed = 12345;
    auto next = [&seed](int32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(range));
    };
    for (int s = 0; s < 15 * 300; s++) {
        ControlValues& cv = g_controlValues;
        if (s % 20 == 0) {
            cv.steerInput = next(2049) - 1024;
            cv.throttleInput = next(1025);
            cv.brakeInput = next(4) == 0 ? next(1025) : 0;
            cv.reverseInput = next(8) == 0 ? 1024 : 0;
            cv.steerDigital = next(6) == 0;
            cv.throttleDigital = next(6) == 0;
        }
        cv.shiftUpInput = next(30) == 0;
        cv.shiftDownInput = next(30) == 0;
        step();
        ASSERT_LT(std::abs(g_phys.vel16X), 32768) << s;
        ASSERT_LT(std::abs(g_phys.vel16Y), 32768) << s;
        ASSERT_GE(g_phys.distance, 0);
        ASSERT_LT(g_phys.distance, length);
    }
}

} // namespace
