// The player's car driven in a race with the keyboard alone, as the default controls have it:
// the arrow keys pressed and let go by a driver who follows the track (tests/fixtures/
// key_pilot), read by the controls as every drawn race reads them, stepped with the field.
// The car must go round lap after lap in the traffic without being thrown about.
#include "tests/fixtures/key_pilot.h"
#include "tests/fixtures/virtual_joystick.h"
#include "tests/fixtures/race_field.h"
#include "tests/fixtures/race_world_test.h"

#include "app/app.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "sim/race/race_car.h"
#include "sim/race/race_local.h"
#include "platform/input/joyport.h"
#include "ui/ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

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
    // The field lined up for a race of `laps` with the player's car in it, from `seed`: the
    // player's car, or null (the failure said) when the race could not start.
    RaceCar* startRace(int32_t laps, uint32_t seed = RaceFieldOptions{}.seed) {
        RaceFieldOptions o;
        o.playerRaces = true;
        o.laps = laps;
        o.seed = seed;
        if (!raceFieldStart(&world, o)) {
            ADD_FAILURE() << world.error;
            return nullptr;
        }
        return g_playerCar;
    }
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
    int32_t shortestPress = INT32_MAX; // steps an arrow was held, the shortest press
    bool collected = false; // a spin began beside a computer car spun or stopped in a wreck
};

// The race driven with the keys by the pilot to the flag (or 15 minutes), counting the spins
// (the car turned more than 60 degrees from the track) and the worst jump in a step; each
// step the pilot as it is after the step is shown to the caller's watch.
Drive driveRace(KeyboardRace& race, KeyPilot pilot,
                const std::function<void(const KeyPilot&)>& watch = {}) {
    Drive r;
    RaceCar* p = g_playerCar;
    KeyPilotKeys keys{};
    int32_t lastD = p->distance, lastL = p->lateral;
    bool spinning = false;
    char arrow = '-';
    int32_t held = 0;
    const bool trace = std::getenv("KEY_PILOT_TRACE") != nullptr;
    for (; r.steps < 15 * 60 * 6 && !p->finished; ++r.steps) {
        // The keys reach the game a step after the look, as across a busy desktop.
        const KeyPilotKeys before = keys;
        if (!keyPilotLook(&pilot, &keys)) break;
        if (r.steps > 0) race.hold(before.steer, before.pedal);
        if (r.steps > 0 && before.steer != arrow) {
            if (arrow != '-') r.shortestPress = std::min(r.shortestPress, held);
            arrow = before.steer;
            held = 0;
        }
        ++held;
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
        if (now && !spinning) {
            ++r.spins;
            for (int32_t slot = 1; slot < RACE_CAR_SLOTS; ++slot) {
                const RaceCar* c = raceCarAt(slot);
                if (c && c != p && carCategoryIs(c, CAT_COMPUTER) &&
                    (carStateIs(c, 7) || std::abs(c->speed) < 11720) &&
                    std::abs(trackDeltaSigned(p->distance, c->distance)) < 400000 &&
                    std::abs(c->lateral - p->lateral) < 160000)
                    r.collected = true;
            }
        }
        spinning = now;
        r.top = std::max(r.top, keys.mph);
        if (trace) {
            // The nearest other car: how far ahead (negative behind) and across.
            int32_t nearD = INT32_MAX, nearL = 0;
            for (int32_t slot = 1; slot < RACE_CAR_SLOTS; ++slot) {
                const RaceCar* c = raceCarAt(slot);
                if (!c || c == p || !carCategoryIs(c, CAT_COMPUTER)) continue;
                const int32_t ahead = trackDeltaSigned(p->distance, c->distance);
                if (std::abs(ahead) < std::abs(nearD))
                    nearD = ahead, nearL = c->lateral - p->lateral;
            }
            std::printf("%d d %d lat %d mph %d/%d hd %.1f ang %d/%d %c%c lap %d jump %d pit %d/%d "
                        "aim %d near %d/%d\n",
                        r.steps, p->distance, p->lateral, keys.mph, keys.targetMph, heading,
                        playerPoseBlock()->steerAngle, keys.wanted, keys.steer, keys.pedal,
                        p->lapsCompleted, jump, pilot.pitPhase, carPitStopState(p), keys.aim, nearD,
                        nearL);
        }
        if (watch) watch(pilot);
        lastD = p->distance;
        lastL = p->lateral;
    }
    std::printf("%d laps in %.1f s, top %d mph, spins %d, worst jump %d at %d (step %d)\n",
                p->lapsCompleted, r.steps / 15.0, r.top, r.spins, r.worst, r.worstAt, r.worstStep);
    return r;
}

TEST_F(KeyboardRace, TheKeysDriveFiveLapsInTraffic) {
    constexpr int32_t kLaps = 5;
    RaceCar* p = startRace(kLaps);
    ASSERT_NE(p, nullptr);
    const Drive r = driveRace(*this, KeyPilot{});
    // The driver is no racer: a slide in a turn now and then is its own (it says how many),
    // and the field laps it. But it goes round at its pace and takes the flag a lap down at
    // most, within 200 s, and the car is never thrown further in a step than it moves.
    EXPECT_TRUE(p->finished) << "laps " << p->lapsCompleted;
    EXPECT_GE(p->lapsCompleted, kLaps - 1);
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
        constexpr int32_t kLaps = 3;
        RaceCar* p = startRace(kLaps, seed);
        ASSERT_NE(p, nullptr);
        const Drive r = driveRace(*this, pilot);
        EXPECT_TRUE(p->finished) << "laps " << p->lapsCompleted;
        EXPECT_GE(p->lapsCompleted, kLaps - 1);
        EXPECT_EQ(r.spins, 0);
        raceFieldEnd();
        kbdReset();
    }
}

// A pit stop with the keys alone: after its first lap the pilot turns into pit road, keeps to
// the pit line, brakes to a stop in its stall and holds the brake; the crew's stop runs and
// ends, the car drives down pit road and back onto the track, and the race goes on to the
// flag. The pit speed limit holds all the way.
TEST_F(KeyboardRace, TheKeysPitOnceAndRaceOn) {
    RaceCar* p = startRace(6);
    ASSERT_NE(p, nullptr);
    KeyPilot pilot;
    pilot.topMph = 57;
    pilot.linePercent = 56;
    pilot.pitAfterLaps = 1;
    bool onStalls = false, stopRan = false;
    int32_t pitTop = 0, stopLap = -1, outLap = -1, stops = 0;
    const int32_t limit = trackDesc().pitSpeedMph;
    const Drive r = driveRace(*this, pilot, [&](const KeyPilot& k) {
        if (onPitStalls(p->distance, p->lateral)) {
            onStalls = true;
            pitTop = std::max(pitTop, playerSpeedMph() / 10);
        }
        if (carPitStopState(p) != 0 && !stopRan) {
            stopRan = true;
            stopLap = p->lapsCompleted;
        }
        if (k.pitPhase == KEY_PIT_DONE && outLap < 0) outLap = p->lapsCompleted;
        stops = k.stops;
    });
    std::printf("stop on lap %d, back on the track on lap %d, %d mph top on pit road (limit %d)\n",
                stopLap, outLap, pitTop, limit);
    EXPECT_TRUE(onStalls) << "the car never came down pit road";
    EXPECT_TRUE(stopRan) << "no stop began in the stall";
    EXPECT_EQ(stopLap, 1);
    EXPECT_EQ(stops, 1);
    EXPECT_GE(outLap, 1) << "the car did not leave pit road";
    EXPECT_LE(pitTop, limit) << "above the pit speed limit";
    // The stop costs laps (the crew's half a minute, pit road at its limit), but the car
    // races on after it and takes the flag.
    EXPECT_TRUE(p->finished) << "laps " << p->lapsCompleted;
    EXPECT_GT(p->lapsCompleted, outLap);
    EXPECT_EQ(r.spins, 0);
}

// The keys at 95 % of the racing line's speed on every sample track, driven as a racer (on
// the racing line, braking late): three laps from the grid to the flag, the best lap within
// 15 % of the computer cars' middle best lap (PACE_SEED races another seed).
class KeyboardPace : public KeyboardRace, public ::testing::WithParamInterface<const char*> {
protected:
    const char* trackName() const override { return GetParam(); }
    // The computer cars' middle best lap (0 without one).
    int32_t fieldMiddleBest(const RaceCar* player) {
        std::vector<int32_t> bests;
        for (int32_t slot = 1; slot < RACE_CAR_SLOTS; ++slot) {
            const RaceCar* c = car(slot);
            if (c && c != player && carCategoryIs(c, CAT_COMPUTER) && c->bestLap > 0 &&
                c->bestLap < RACE_NO_TIME)
                bests.push_back(c->bestLap);
        }
        if (bests.empty()) return 0;
        std::sort(bests.begin(), bests.end());
        return bests[bests.size() / 2];
    }
};

TEST_P(KeyboardPace, NinetyFivePercentOfTheLineKeepsUpWithTheField) {
    const char* env = std::getenv("PACE_SEED");
    const uint32_t seed = env ? uint32_t(std::atoi(env)) : RaceFieldOptions{}.seed;
    RaceCar* p = nullptr;
    Drive r;
    // A race in which the car runs into a wreck says nothing of its pace: the next seed's
    // race is driven instead (twice at most).
    for (uint32_t n = 0;; ++n) {
        p = startRace(3, seed + n);
        ASSERT_NE(p, nullptr);
        KeyPilot pilot;
        pilot.topMph = 300;
        pilot.linePercent = 95;
        pilot.onLine = true;
        pilot.braking = 10;
        pilot.wheel = 2000;
        r = driveRace(*this, pilot);
        if (!r.collected || n == 2) break;
        std::printf("%s: seed %u, the car ran into a wreck; the next seed\n", GetParam(), seed + n);
        raceFieldEnd();
    }
    const int32_t field = fieldMiddleBest(p);
    ASSERT_GT(field, 0);
    std::printf("%s: best lap %d ms against the field's %d ms (%.1f %%), spins %d\n", GetParam(),
                p->bestLap, field, 100.0 * p->bestLap / field, r.spins);
    EXPECT_TRUE(p->finished) << "laps " << p->lapsCompleted;
    EXPECT_LE(int64_t(p->bestLap) * 100, int64_t(field) * 115);
}

INSTANTIATE_TEST_SUITE_P(SampleTracks, KeyboardPace,
                         ::testing::Values("MILLBROK", "CRESTON", "HARLOWRG", "TALLMOOR"));

// A person tapping the arrows, every press at least a quarter of a second long, races at the
// field's pace (within 20 % of its middle best lap) on the 1.5-mile oval and the road course.
// Held that long, an arrow turns the wheel on by 200 a step, a quarter of full lock at
// once: a driver who picked the keys afresh each look with that rule weaved and never passed
// 42-86 mph (from 147 % of the field at Harlow Ridge to 228 % at Creston).
class KeyboardTaps : public KeyboardPace {};

TEST_P(KeyboardTaps, QuarterSecondPressesKeepUpWithTheField) {
    const char* seed = std::getenv("PACE_SEED");
    RaceCar* p = seed ? startRace(3, uint32_t(std::atoi(seed))) : startRace(3);
    ASSERT_NE(p, nullptr);
    KeyPilot pilot;
    pilot.topMph = 300;
    pilot.linePercent = 95;
    pilot.onLine = true;
    pilot.braking = 10;
    pilot.wheel = 2000;
    pilot.pressMs = 250;
    const Drive r = driveRace(*this, pilot);
    const int32_t field = fieldMiddleBest(p);
    ASSERT_GT(field, 0);
    std::printf("%s: best lap %d ms against the field's %d ms (%.1f %%), spins %d, shortest "
                "press %d steps\n",
                GetParam(), p->bestLap, field, 100.0 * p->bestLap / field, r.spins,
                r.shortestPress);
    EXPECT_TRUE(p->finished) << "laps " << p->lapsCompleted;
    EXPECT_GE(int64_t(r.shortestPress) * raceStepLength(), 250);
    EXPECT_LE(int64_t(p->bestLap) * 100, int64_t(field) * 120);
}

INSTANTIATE_TEST_SUITE_P(SampleTracks, KeyboardTaps, ::testing::Values("CRESTON", "HARLOWRG"));

// Up held from rest with the wheels straight, on the banked grid: the car must pull away
// straight (a little wheelspin is its own) and gather speed, alone on the track (long enough
// to pass the launch speed, where the tyres' grip split changes) and with the field around it.
// Straight is the car's own heading, not the track's (the grid may reach into a turn), and
// on the banking a car held straight with grip turns down it slowly, as a real one does
// (the driver steers up the bank): what must not happen is the car slewed round, in a step
// or in a second, or moved across the track where it stands, as a car put down off the
// surface is when it drops onto it. With the field the run ends before the car, drifting
// down the bank, reaches the cars beside it.
TEST_F(KeyboardRace, FullThrottleFromTheGridPullsAwayStraight) {
    constexpr int32_t kSecond = 15;
    for (const bool field : {false, true}) {
        SCOPED_TRACE(field ? "with the field" : "alone");
        RaceCar* p = nullptr;
        if (field) {
            p = startRace(5);
            ASSERT_NE(p, nullptr);
        } else {
            raceWorldGrid(&world);
            p = car(1);
            g_playerCar = p;
            playerPhysicsInit();
        }
        ASSERT_NE(p, nullptr);
        const int32_t from = p->distance;
        // Alone it ends before the straight does: held straight on into the turn, the car
        // meets its wall.
        const int32_t steps = field ? kSecond * 5 : kSecond * 6;
        // The heading from where the car was put down, before its first step.
        const BinaryAngle start = g_phys.worldHeading;
        const int32_t startLateral = p->lateral;
        int32_t settle = 0;
        std::vector<double> heading(1, 0.0);
        double worstStep = 0, worstSecond = 0;
        int32_t worstStepAt = -1, worstSecondAt = -1;
        int32_t mph = 0;
        for (int32_t step = 0; step < steps; ++step) {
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
            heading.push_back(int32_t(g_phys.worldHeading - start) / 4294967296.0 * 360);
            const size_t n = heading.size() - 1;
            if (const double d = std::fabs(heading[n] - heading[n - 1]); d > worstStep) {
                worstStep = d;
                worstStepAt = step;
            }
            const size_t back = n >= size_t(kSecond) ? n - kSecond : 0;
            if (const double d = std::fabs(heading[n] - heading[back]); d > worstSecond) {
                worstSecond = d;
                worstSecondAt = step;
            }
            mph = playerSpeedMph() / 10;
            if (step < kSecond) settle = std::max(settle, std::abs(p->lateral - startLateral));
            if (std::getenv("KEY_PILOT_TRACE"))
                std::printf("%d hd %.2f mph %d rpm %d lat %d\n", step, heading[n], mph, playerRpm(),
                            p->lateral);
        }
        std::printf("%s: %.2f deg in a step (%d), %.2f in a second (to %d), %.2f in all, "
                    "%d across at rest, %d mph\n",
                    field ? "with the field" : "alone", worstStep, worstStepAt, worstSecond,
                    worstSecondAt, heading.back(), settle, mph);
        // Held straight down the bank the car turns at up to 2 degrees a second, a quarter
        // of a degree in a step at most; dropped onto the banking it slewed 1.7 in a step
        // and 5 in its first second.
        EXPECT_LT(worstStep, 0.5) << "step " << worstStepAt;
        EXPECT_LT(worstSecond, 3.0) << "to step " << worstSecondAt;
        // Nor does it move across the track while it still stands (it dropped 1800 units
        // down the banking alone, 6800 with the field, in its first step).
        EXPECT_LT(settle, 1000);
        EXPECT_GT(mph, 15);
        EXPECT_GT(trackDeltaForward(from, p->distance), 0);
        if (field) raceFieldEnd();
        kbdReset();
    }
}

// A wheel plugged in, the controls never set up (no "wcntrls.cfg"): the keys drive all the
// same. With the built-in assignments a held Up shifted up and the car stayed on the grid at
// 0 mph (the accelerator was the wheel's button 1, the uncalibrated axes read nothing).
TEST_F(KeyboardRace, TheKeysDriveWithAWheelAttached) {
    JoystickSubsystem sdl;
    if (!sdl.usable()) GTEST_SKIP() << "SDL joysticks unusable or real joysticks attached";
    VirtualJoystick wheel(3, 12, 1);
    g_controls = g_controlsDefaults;
    testing::internal::CaptureStderr();
    controlsLoad();
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(joyportBegin(1));
    ASSERT_GT(joyportAxisCount(), 0);
    controlsKeyboardFallback();
    RaceCar* p = startRace(3);
    ASSERT_NE(p, nullptr);
    const int32_t from = p->distance;
    for (int32_t step = 0; step < 15 * 4; ++step) {
        hold('-', 'U');
        controlsRead();
        raceFieldSteps(1);
    }
    EXPECT_GT(playerSpeedMph() / 10, 15);
    EXPECT_GT(trackDeltaForward(from, p->distance), 0);
    joyportEnd();
}

} // namespace
