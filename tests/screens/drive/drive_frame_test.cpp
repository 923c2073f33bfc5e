// The driving frame on a race under way: one race step every second tick however the clock
// runs (on time, a late tick, a long gap), the drawing poses halfway after a stepping tick and
// at the new step after the tick between, the frames handed over, the pause, the phase
// alignment, the in-car keys, and the camera's stillness through the simulation's jitter.
#include "app/app.h"
#include "screens/drive/drive_frame_local.h"
#include "tests/fixtures/race_field.h"
#include "tests/fixtures/race_world_test.h"

#include "net/net_local.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "sim/race/race_net.h"
#include "sim/race/crash_local.h"
#include "sim/race/step_local.h"
#include "sim/race/world_local.h"
#include "ui/ui.h"
#include "world3d/world3d.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

uint32_t s_now = 0;
uint32_t fakeNow(void) {
    return s_now;
}

class DriveFrame : public RaceWorldTest {
protected:
    void SetUp() override {
        RaceWorldTest::SetUp();
        appWireLayers(); // as the program does at start-up
        RaceFieldOptions o;
        o.playerRaces = true;
        o.laps = 10;
        ASSERT_TRUE(raceFieldStart(&world, o)) << world.error;
        s_now = 100000;
        clockSetTimeSource(fakeNow);
        clockStart();
        kbdReset();
        g_drive.paused = false;
        g_drive.phase = 1;
        driveSessionBegin();
    }
    void TearDown() override {
        clockSetTimeSource(nullptr);
        kbdReset();
        raceFieldEnd();
        RaceWorldTest::TearDown();
    }

    // One tick as the tick thread runs it: the tick's own work (a millisecond, or as late
    // as it comes), the clock's step and its sleep, then the driving frame.
    int32_t tick(uint32_t late = 0) {
        s_now += 1 + late;
        const int32_t sleep = clockFrameStep();
        s_now += uint32_t(sleep);
        simTick(1);
        return sleep;
    }

    // A computer car on the move, away from the player.
    RaceCar* mover() {
        for (int32_t slot = raceCarCount() - 1; slot > 1; --slot)
            if (RaceCar* c = raceCarAt(slot); c->status == CAR_RUNNING) return c;
        return nullptr;
    }
};

TEST_F(DriveFrame, EverySecondTickStepsHoweverTheClockRuns) {
    // Get the field rolling first.
    for (int32_t i = 0; i < 300; ++i) tick();
    RaceCar* c = mover();
    ASSERT_NE(c, nullptr);
    struct Case {
        const char* name;
        uint32_t late;
        int32_t sleep; // what the clock lets the thread sleep
    } const cases[] = {
        {"on time", 0, 0},
        {"a late tick", 100, 0},
        {"a long gap", 1500, 0},
        {"on time again", 0, 0},
    };
    for (const Case& k : cases) {
        // The stepping tick: the pose drawn is halfway from the step before to the new one.
        ASSERT_EQ(g_drive.phase & 1, 1);
        const int32_t steps = driveStepCount();
        const int32_t before = c->distance;
        const int32_t sleep = tick(k.late);
        if (k.late) {
            EXPECT_EQ(sleep, k.sleep) << k.name;
        }
        EXPECT_EQ(driveStepCount(), steps + 1) << k.name;
        const int32_t moved = trackDeltaSigned(before, c->distance);
        EXPECT_GT(moved, 0) << k.name;
        EXPECT_NEAR(trackDeltaSigned(before, carDrawingPose(c->slot)->distance), moved / 2, 1)
            << k.name;
        // The tick between: no step, the new step's pose.
        tick();
        EXPECT_EQ(driveStepCount(), steps + 1) << k.name;
        EXPECT_EQ(carDrawingPose(c->slot)->distance, c->distance) << k.name;
    }
    // A gap of more than a second: the clock gives the time up.
    EXPECT_NEAR(clockTarget(), double(s_now - 100000) + double(TICK_PERIOD_MS),
                double(TICK_PERIOD_MS) * 8);
    // However late the ticks came, the steps are one for every two ticks.
    const int32_t steps = driveStepCount();
    for (int32_t i = 0; i < 20; ++i) tick(i % 5 == 0 ? 150 : 0);
    EXPECT_EQ(driveStepCount(), steps + 10);
    EXPECT_GT(clockOverrunEvents(), 4);
}

// The frame draws the copies its hand-off took: the ticks after it leave them as they were.
TEST_F(DriveFrame, EachDrawnFrameKeepsTheStateOfItsHandOff) {
    for (int32_t i = 0; i < 300; ++i) tick();
    const int32_t frames = driveFramesDrawn();
    int32_t checked = 0;
    for (int32_t i = 0; i < 40; ++i) {
        tick();
        driveForegroundFrame();
        ASSERT_GT(carDrawListCount(), 0);
        const CarPoseEntry* e = carDrawListEntry(0);
        const int32_t slot = e->slot, handed = e->distance;
        EXPECT_EQ(handed, carDrawingPose(slot)->distance);
        tick();
        EXPECT_EQ(carDrawListEntry(0)->distance, handed);
        if (carDrawingPose(slot)->distance != handed) ++checked;
        driveForegroundFrame();
    }
    EXPECT_GT(checked, 0); // the cars did move on meanwhile
    EXPECT_EQ(driveFramesDrawn(), frames + 80);
}

TEST_F(DriveFrame, ThePauseStopsTheStepsAndTheSecondPauseGoesOn) {
    for (int32_t i = 0; i < 10; ++i) tick();
    const int32_t steps = driveStepCount();
    drivePauseToggle();
    EXPECT_TRUE(driveIsPaused());
    for (int32_t i = 0; i < 10; ++i) tick();
    EXPECT_EQ(driveStepCount(), steps);
    drivePauseToggle();
    for (int32_t i = 0; i < 10; ++i) tick();
    EXPECT_EQ(driveStepCount(), steps + 5);
}

TEST_F(DriveFrame, ThePhaseAlignmentStepsOnTheNextTick) {
    g_drive.phase = 0;
    driveSyncPhase(); // no network session: tick 0, even, so one period passes
    EXPECT_EQ(g_drive.phase & 1, 1);
    EXPECT_TRUE(raceSessionRunning());
    // The one flag the network session keys its car exchange on.
    EXPECT_TRUE(multiSessionRunning());
    const int32_t steps = driveStepCount();
    tick();
    EXPECT_EQ(driveStepCount(), steps + 1);
}

// A new weekend takes the network's tick count into the frame's phase but keeps which of
// the two calls steps next, however the two counts stood.
TEST_F(DriveFrame, TheWeekendAlignmentKeepsTheStepParity) {
    struct Case {
        uint8_t phase;
        uint32_t netTick;
        uint8_t want;
    };
    const Case cases[] = {{1, 0, 1},       {0, 0, 0},           {1, 0x46, 0x47},
                          {0, 0x47, 0x46}, {0xFF, 0x102, 0x03}, {0x80, 0xFFFF, 0xFE}};
    const uint32_t saved = g_sess.netTick;
    for (const Case& c : cases) {
        g_drive.phase = c.phase;
        g_sess.netTick = c.netTick;
        driveAlignStepCounter();
        EXPECT_EQ(int(g_drive.phase), int(c.want)) << int(c.phase) << " " << c.netTick;
    }
    g_sess.netTick = saved;
    // From a stepping phase the next tick still steps.
    g_drive.phase = 1;
    g_sess.netTick = 0x20;
    driveAlignStepCounter();
    g_sess.netTick = saved;
    const int32_t steps = driveStepCount();
    tick();
    EXPECT_EQ(driveStepCount(), steps + 1);
}

TEST_F(DriveFrame, EscapeOnTheSteppingTickAsksToLeave) {
    driveSetLeaveRequested(false);
    kbdKeyDown(OS_VK_ESCAPE, 0);
    kbdKeyUp(OS_VK_ESCAPE, 0);
    tick();
    EXPECT_TRUE(driveLeaveRequested());
    driveSetLeaveRequested(false);
}

// The tow comes for a car standing still, under a caution, with cautions off, or outside a
// race; a car that still moves never calls it, whatever else holds.
TEST_F(DriveFrame, TheTowComesOnlyForACarStandingStill) {
    ASSERT_EQ(sessionCurKind(), 5);
    ASSERT_FALSE(cautionActive());
    struct Case {
        int32_t speed, yellows;
        bool allowed;
    } const cases[] = {
        {0, 1, false},     // a race under green with cautions on
        {0, 0, true},      // cautions off
        {10000, 0, false}, // at speed
        {2929, 0, true},   {2930, 0, false}, {2930, 1, false},
    };
    for (const Case& k : cases) {
        g_raceOptions.yellows = k.yellows;
        EXPECT_EQ(driveTowAllowed(k.speed), k.allowed) << k.speed << " yellows " << k.yellows;
    }
}

TEST(DriveView, EyeOffsetsAndCameraJitter) {
    const struct { int32_t chassis, row; } eyes[] = {{0, 0}, {3, 3}, {-1, 0}, {4, 0}, {200, 0}};
    for (const auto& e : eyes) EXPECT_EQ(driveEyeClass(e.chassis), e.row) << e.chassis;

    cameraJitterReset();
    DriveCamera c{1000, 2000, 3000, 0x10000000u, 0, 0};
    cameraJitterFilter(&c);
    struct Step {
        DriveCamera in, out;
    } const steps[] = {
        // Moves of at most 256 and angles of at most 0x100000 keep the camera where it was.
        {{1256, 1744, 3100, 0x10100000u, 0xFFF00000u, 0}, {1000, 2000, 3000, 0x10000000u, 0, 0}},
        // Larger ones are taken, each coordinate by itself.
        {{1257, 2000, 3000, 0x10100001u, 0, 0}, {1257, 2000, 3000, 0x10100001u, 0, 0}},
        // Half a turn of heading is always taken.
        {{1257, 2000, 3000, 0x90100001u, 0, 0}, {1257, 2000, 3000, 0x90100001u, 0, 0}},
    };
    for (const Step& s : steps) {
        DriveCamera k = s.in;
        cameraJitterFilter(&k);
        EXPECT_EQ(k.x, s.out.x);
        EXPECT_EQ(k.y, s.out.y);
        EXPECT_EQ(k.z, s.out.z);
        EXPECT_EQ(k.heading, s.out.heading);
        EXPECT_EQ(k.pitch, s.out.pitch);
    }
}

} // namespace
