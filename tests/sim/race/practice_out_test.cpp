// Practice from the hub: the player's car at its stall, the up arrow held and the wheel left
// straight, gets going down the pit lane instead of into the car parked in the next stall.
#include "tests/fixtures/race_world_test.h"

#include "app/app.h"
#include "sim/data/data.h"
#include "sim/race/pit_local.h"
#include "sim/race/world_local.h"

namespace {

constexpr int32_t kMph = 58667 / 100; // speed units per mph

class PracticeOut : public RaceWorldTest, public ::testing::WithParamInterface<const char*> {
protected:
    const char* trackName() const override { return GetParam(); }

    // Five seconds of full throttle, the wheel straight, shifting automatic.
    void holdUp(void) {
        for (int32_t step = 0; step < 5 * 15; ++step) {
            g_controlValues = ControlValues{};
            g_controlValues.throttleInput = 1024;
            g_controlValues.shiftUpInput = g_controlValues.shiftDownInput = -1;
            for (int32_t& g : g_controlValues.gearInput) g = -1;
            raceStep();
        }
    }
};

TEST_P(PracticeOut, UpHeldAtTheStallGetsGoing) {
    sessionModeSet(1);
    sessionGoTo(1);
    ASSERT_EQ(sessionCurKind(), 2);
    RaceCar* p = g_playerCar;
    const PitStall* s = carPitStall(p);
    ASSERT_NE(s, nullptr);
    // Beside its stall, on the pit lane; the stalls ahead hold their parked cars.
    EXPECT_EQ(p->distance, s->centre);
    EXPECT_EQ(p->lateral, lineLateralAt(LINE_PIT, s->centre));
    EXPECT_NE(p->lateral, stallLateral(s));
    const int32_t start = p->distance;
    holdUp();
    EXPECT_GT(p->speed, 20 * kMph) << "after 5 s, " << trackDeltaForward(start, p->distance) / 6000
                                   << " ft from the stall";

    // Back at the stall (Esc to the hub) and out again.
    playerCarResetToStall(false);
    EXPECT_EQ(p->lateral, lineLateralAt(LINE_PIT, s->centre));
    holdUp();
    EXPECT_GT(p->speed, 20 * kMph);
}

INSTANTIATE_TEST_SUITE_P(SampleTracks, PracticeOut,
                         ::testing::Values("CRESTON", "TALLMOOR", "MILLBROK", "HARLOWRG"));

} // namespace
