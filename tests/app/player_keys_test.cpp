// The player's car driven in a race with the keyboard alone, as the default controls have it:
// the arrow keys pressed and let go by a driver who follows the track (tests/fixtures/
// key_pilot), read by the controls as every drawn race reads them, stepped with the field.
// The car must go round lap after lap in the traffic without being thrown about.
#include "tests/fixtures/key_pilot.h"
#include "tests/fixtures/race_field.h"
#include "tests/fixtures/race_world_test.h"

#include "app/app.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "sim/race/race_car.h"
#include "sim/race/race_local.h"
#include "ui/ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

int32_t keyCode(char key) {
    const ControlAssignment* a = g_controls.control;
    switch (key) {
    case 'L': return a[CONTROL_STEER].code;
    case 'R': return a[CONTROL_STEER].code2;
    case 'U': return a[CONTROL_ACCEL].code;
    case 'D': return a[CONTROL_BRAKE].code;
    case 'X': return a[CONTROL_REVERSE].code;
    default: return 0;
    }
}

class KeyboardRace : public RaceWorldTest {
protected:
    const char* trackName() const override { return "MILLBROK"; }
    void SetUp() override {
        RaceWorldTest::SetUp();
        kbdReset();
        ASSERT_TRUE(controlsKeyboardFallback());
    }
    void TearDown() override {
        kbdReset();
        raceFieldEnd();
        RaceWorldTest::TearDown();
    }

public:
    // The keys held through this step: the table set again from them, as the desktop's key
    // state would have it.
    void hold(char steer, char pedal) {
        kbdReset();
        if (const int32_t k = keyCode(steer)) kbdKeyDown(k, 0);
        if (const int32_t k = keyCode(pedal)) kbdKeyDown(k, 0);
    }
};

struct Drive {
    int32_t steps = 0, spins = 0, top = 0, worst = 0, worstAt = -1, worstStep = -1;
};

// The race driven with the keys by the pilot to the flag (or 15 minutes), counting the spins
// (the car turned more than 60 degrees from the track) and the worst jump in a step.
Drive driveRace(KeyboardRace& race, KeyPilot pilot) {
    Drive r;
    RaceCar* p = g_playerCar;
    KeyPilotKeys keys{};
    int32_t lastD = p->distance, lastL = p->lateral;
    bool spinning = false;
    const bool trace = std::getenv("KEY_PILOT_TRACE") != nullptr;
    for (; r.steps < 15 * 60 * 6 && !p->finished; ++r.steps) {
        // The keys reach the game a step after the look, as across a busy desktop.
        const KeyPilotKeys before = keys;
        if (!keyPilotLook(&pilot, &keys)) break;
        if (r.steps > 0) race.hold(before.steer, before.pedal);
        controlsRead();
        raceFieldSteps(1);
        const int32_t dd = trackDeltaSigned(lastD, p->distance), dl = p->lateral - lastL;
        const int32_t jump =
            std::abs(dd) + std::abs(dl) - std::abs(p->speed) - std::abs(p->lateralSpeed);
        if (r.steps > 0 && jump > r.worst) {
            r.worst = jump;
            r.worstAt = p->distance;
            r.worstStep = r.steps;
        }
        const double heading = int32_t(p->heading) / 4294967296.0 * 360;
        const bool now = std::fabs(heading) > 60;
        if (now && !spinning) ++r.spins;
        spinning = now;
        r.top = std::max(r.top, keys.mph);
        if (trace)
            std::printf("%d d %d lat %d mph %d/%d hd %.1f ang %d/%d %c%c lap %d jump %d\n",
                        r.steps, p->distance, p->lateral, keys.mph, keys.targetMph, heading,
                        playerPoseBlock()->steerAngle, keys.wanted, keys.steer, keys.pedal,
                        p->lapsCompleted, jump);
        lastD = p->distance;
        lastL = p->lateral;
    }
    std::printf("%d laps in %.1f s, top %d mph, spins %d, worst jump %d at %d (step %d)\n",
                p->lapsCompleted, r.steps / 15.0, r.top, r.spins, r.worst, r.worstAt,
                r.worstStep);
    return r;
}

TEST_F(KeyboardRace, TheKeysDriveFiveLapsInTraffic) {
    RaceFieldOptions o;
    o.playerRaces = true;
    o.laps = 5;
    ASSERT_TRUE(raceFieldStart(&world, o)) << world.error;
    RaceCar* p = g_playerCar;
    ASSERT_NE(p, nullptr);
    const Drive r = driveRace(*this, KeyPilot{});
    // The driver is no racer: a slide in a turn now and then is its own (it says how many),
    // and the field laps it. But it goes round at its pace and takes the flag a lap down at
    // most, within 200 s, and the car is never thrown further in a step than it moves.
    EXPECT_TRUE(p->finished) << "laps " << p->lapsCompleted;
    EXPECT_GE(p->lapsCompleted, o.laps - 1);
    EXPECT_LT(r.steps, 15 * 200);
    EXPECT_LT(r.worst, 8000) << "at " << r.worstAt << ", step " << r.worstStep;
}

// The driver the end-to-end race test puts in the car (its speed cap and share of the line's
// speed, KEY_PILOT_MPH / KEY_PILOT_SHARE to try others), over races that go differently: it
// takes the flag every time without spinning.
TEST_F(KeyboardRace, TheRaceTestsDriverFinishesWithoutSpinning) {
    KeyPilot pilot;
    pilot.topMph = 57;
    pilot.linePercent = 56;
    if (const char* v = std::getenv("KEY_PILOT_MPH")) pilot.topMph = std::atoi(v);
    if (const char* v = std::getenv("KEY_PILOT_SHARE")) pilot.linePercent = std::atoi(v);
    for (const uint32_t seed : {2u, 4u, 6u, 8u}) {
        SCOPED_TRACE(seed);
        RaceFieldOptions o;
        o.playerRaces = true;
        o.laps = 3;
        o.seed = seed;
        ASSERT_TRUE(raceFieldStart(&world, o)) << world.error;
        RaceCar* p = g_playerCar;
        ASSERT_NE(p, nullptr);
        const Drive r = driveRace(*this, pilot);
        EXPECT_TRUE(p->finished) << "laps " << p->lapsCompleted;
        EXPECT_GE(p->lapsCompleted, o.laps - 1);
        EXPECT_EQ(r.spins, 0);
        raceFieldEnd();
        kbdReset();
    }
}


// Up held from rest with the wheels straight, on the banked grid: the car
// must pull away straight (a little wheelspin is its own) and gather speed, alone on the track
// (long enough to pass the launch speed, where the tyres' grip split changes) and with the
// field around it.
TEST_F(KeyboardRace, FullThrottleFromTheGridPullsAwayStraight) {
    for (const bool field : {false, true}) {
        SCOPED_TRACE(field ? "with the field" : "alone");
        RaceCar* p = nullptr;
        if (field) {
            RaceFieldOptions o;
            o.playerRaces = true;
            o.laps = 5;
            ASSERT_TRUE(raceFieldStart(&world, o)) << world.error;
            p = g_playerCar;
        } else {
            raceWorldGrid(&world);
            p = car(1);
            g_playerCar = p;
            playerPhysicsInit();
        }
        ASSERT_NE(p, nullptr);
        const int32_t from = p->distance;
        // The grid may reach into a turn: straight is the car's own heading, not the track's.
        BinaryAngle start = 0;
        double worst = 0;
        int32_t mph = 0;
        for (int32_t step = 0; step < (field ? 15 * 6 : 15 * 9); ++step) {
            hold('-', 'U');
            controlsRead();
            if (field) {
                raceFieldSteps(1);
            } else {
                playerPhysicsStep();
                p->distance = g_phys.distance;
                p->lateral = g_phys.lateral;
                p->heading = g_phys.relHeading;
                p->speed = playerForwardSpeed();
            }
            if (step == 0) start = g_phys.worldHeading;
            const double heading = int32_t(g_phys.worldHeading - start) / 4294967296.0 * 360;
            worst = std::max(worst, std::fabs(heading));
            mph = playerSpeedMph() / 10;
            if (std::getenv("KEY_PILOT_TRACE"))
                std::printf("%d hd %.2f mph %d rpm %d lat %d\n", step, heading, mph, playerRpm(),
                            p->lateral);
        }
        EXPECT_LT(worst, 4.0);
        EXPECT_GT(mph, 15);
        EXPECT_GT(trackDeltaForward(from, p->distance), 0);
        if (field) raceFieldEnd();
        kbdReset();
    }
}

} // namespace
