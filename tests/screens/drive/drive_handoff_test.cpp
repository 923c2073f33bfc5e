// The frame hand-off seen from two threads: the tick thread runs the driving frame (a race
// under way) while the main thread takes the drawing state under the game lock, as the
// driving screen's per-pass hook does, and then reads its copies without the lock, as the 3D
// view draws. The copies stay as they were taken however far the race goes on meanwhile.
// (ThreadSanitizer runs this test too: nothing the drawing reads is written by the race.)
#include "app/app.h"
#include "screens/drive/drive_frame_local.h"
#include "tests/fixtures/race_field.h"
#include "tests/fixtures/race_world_test.h"

#include "sim/race/race.h"
#include "sim/race/step_local.h"
#include "world3d/world3d.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The screen whose tick is the driving frame.
class FrameScreen : public CSimWindow {
public:
    void Tick() override { driveSessionFrame(); }
};

class DriveHandOff : public RaceWorldTest {
protected:
    void SetUp() override {
        RaceWorldTest::SetUp();
        RaceFieldOptions o;
        o.playerRaces = true;
        ASSERT_TRUE(raceFieldStart(&world, o)) << world.error;
        g_drive.phase = 1;
        driveSessionBegin();
    }
    void TearDown() override {
        gameLockEnter();
        g_pSimWindow = nullptr;
        gameLockLeave();
        tickThreadStop();
        raceFieldEnd();
        RaceWorldTest::TearDown();
    }
    FrameScreen screen;
};

struct Taken {
    int32_t slot, distance, lateral;
};

TEST_F(DriveHandOff, TheDrawingReadsOnlyWhatTheHandOffTook) {
    ASSERT_TRUE(tickThreadStart(tickThreadProc));
    gameLockEnter();
    g_pSimWindow = &screen;
    screen.m_fActive = 1;
    gameLockLeave();

    int32_t framesWithCars = 0;
    const uint32_t firstTick = tickGetCount();
    for (int32_t frame = 0; frame < 60; ++frame) {
        std::vector<Taken> taken;
        int32_t viewDistance = 0, stepsAtHandOff = 0;
        gameLockEnter();
        driveForegroundFrame();
        for (int32_t i = 0; i < carDrawListCount(); ++i) {
            const CarPoseEntry* e = carDrawListEntry(i);
            taken.push_back({e->slot, e->distance, e->lateral});
        }
        viewDistance = playerViewFrame()->distance;
        stepsAtHandOff = driveStepCount();
        gameLockLeave();

        // The race goes on while the frame is drawn: two steps of its own past the hand-off
        // (the bound, 10 s, only catches a race that stopped).
        bool movedOn = false;
        for (int32_t wait = 0; wait < 10000 && !movedOn; ++wait) {
            gameLockEnter();
            movedOn = driveStepCount() >= stepsAtHandOff + 2;
            gameLockLeave();
            if (!movedOn) osSleep(1);
        }
        ASSERT_TRUE(movedOn) << "the race stood still at frame " << frame;

        // Drawing, without the lock: the copies are as the hand-off took them.
        ASSERT_EQ(carDrawListCount(), int32_t(taken.size()));
        for (size_t i = 0; i < taken.size(); ++i) {
            const CarPoseEntry* e = carDrawListEntry(int32_t(i));
            EXPECT_EQ(e->slot, taken[i].slot);
            EXPECT_EQ(e->distance, taken[i].distance);
            EXPECT_EQ(e->lateral, taken[i].lateral);
        }
        EXPECT_EQ(playerViewFrame()->distance, viewDistance);
        if (!taken.empty()) ++framesWithCars;
    }
    EXPECT_GT(framesWithCars, 0);
    // The steps were the tick thread's.
    EXPECT_GT(tickGetCount(), firstTick);
}

} // namespace
