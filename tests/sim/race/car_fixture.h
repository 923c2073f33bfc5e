// The player's car on a generated oval, driven through the real chain with scripted controls.
#ifndef TESTS_SIM_RACE_CAR_FIXTURE_H
#define TESTS_SIM_RACE_CAR_FIXTURE_H

#include "app/app.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "sim/race/race_local.h"
#include "tests/fixtures/trk_oval.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class CarOnOval : public ::testing::Test {
protected:
    std::filesystem::path home;
    OvalShape shape;
    RaceCar car{};
    int32_t length = 0;

    bool ownHome = false;

    void SetUp() override;
    void TearDown() override;
    // Starts the kernel library on a home folder.
    void startHome(const std::filesystem::path& folder);
    // Loads the oval (after shape changes) and puts the car at rest on it.
    void loadTrack();
    void placeCar(int32_t distance, int32_t lateral);

    // Analog controls: steering -1024..1024, pedals 0..1024, automatic gears.
    void controls(int32_t steer, int32_t throttle, int32_t brake);
    void step(int n = 1);
    // Steps with the throttle and brake given, steering to hold a lateral offset.
    void driveLine(int32_t lateral, int32_t throttle, int32_t brake, int n);
    // Holds a lateral offset and a speed (track units per step).
    void driveAt(int32_t lateral, int32_t speed, int n);
    // Drives the line as fast as the turns allow, braking for them in time.
    void driveRace(int32_t lateral, int n);
    int32_t raceSpeed(int32_t lateral) const;
    double curvatureAt(int32_t distance, int32_t lateral) const;
    double cornerSpeedAt(int32_t distance, int32_t lateral) const;
    double cornerGrip = 0.45; // g the driver asks of the tyres in a turn
    // A racing line (0..9) the driving follows instead of the lateral it is given; -1 none.
    int followLine = -1;
    // The lateral the driving aims for at a distance.
    int32_t lateralAt(int32_t distance, int32_t lateral) const;
    double brakeDecel = 250.0; // track units per step per step the driver plans with

    int32_t speed() const { return playerForwardSpeed(); }
    int32_t mph() const { return speed() * 100 / 58667; }
    int32_t distance() const { return g_phys.distance; }
    int32_t lateral() const { return g_phys.lateral; }
    int32_t headingError() const { return static_cast<int32_t>(g_phys.relHeading); }
    // The signed travel along the track since a distance.
    int32_t travelledFrom(int32_t from) const { return trackDeltaForward(from, distance()); }
};

#endif
