// The pace car's light bar between the threads: the tick thread steps the flashing while the
// main thread draws the pace car, which shows the light of the last step.
#include "app/app.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "tests/fixtures/locked_ticker.h"
#include "tests/world3d/w3d_record.h"
#include "world3d/world3d_local.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

class PaceLights : public ::testing::Test {
protected:
    void SetUp() override {
        const char* home = std::getenv("SORVIK_TEST_HOME");
        ASSERT_NE(home, nullptr);
        setenv("SORVIK_HOME", home, 1);
        ASSERT_TRUE(fileBegin() && libfileBegin(nullptr));
        view.Begin(w3dtest::recordBind());
        activeClipper = &view.clipper;
        ASSERT_TRUE(carsLoad());
        pace = rosterDriver(paceCarSlot());
        ASSERT_NE(pace, nullptr);
    }
    void TearDown() override {
        carsUnload();
        activeClipper = nullptr;
        view.End();
        w3dtest::recordUnbind();
    }
    // The pace car 40 feet ahead of the eye; the colours it was drawn in.
    std::set<uint32_t> Draw() {
        w3dtest::recorder().polys.clear();
        const int32_t pose[6] = {240000, 20000, -20000, int32_t(0xA0000000u), 0, 0};
        const int32_t heights[4] = {0, 0, 0, 0};
        carDriverDraw(pace, 0, pose, 500, 0, 0, 0, 0, heights, 1, 1);
        std::set<uint32_t> c;
        for (const w3dtest::Poly& p : w3dtest::recorder().polys) c.insert(p.colour);
        return c;
    }
    w3dtest::View view;
    CDriver* pace = nullptr;
};

TEST_F(PaceLights, TheLightBarFlashesOnTheTickThreadWhileThePaceCarIsDrawn) {
    {
        LockedTicker ticker([] { paceCarLightsStep(0); });
        ASSERT_TRUE(ticker.Started());
        for (int32_t frame = 0; frame < 100; ++frame) {
            ASSERT_TRUE(ticker.WaitPasses(1));
            EXPECT_FALSE(Draw().empty()) << "frame " << frame;
        }
    }
    // What is drawn is the light of the last step.
    paceCarLightsStep(2);
    const std::set<uint32_t> steady = Draw();
    do paceCarLightsStep(0);
    while (paceCarLightsShown() == 0);
    EXPECT_NE(Draw(), steady);
    paceCarLightsStep(2);
    EXPECT_EQ(Draw(), steady);
}

} // namespace
