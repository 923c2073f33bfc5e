// Green-flag runs of the sample field: the computer cars race each other on the racing
// lines without running into one another or off the track.
#include "tests/fixtures/race_field.h"
#include "tests/fixtures/race_world_test.h"
#include "tests/sim/race/ai_field.h"

#include "sim/data/data.h"
#include "sim/race/world_local.h"

#include <algorithm>
#include <cstdio>

namespace {

// Runs whole races of the computer field and judges them by the counters in the run record and by
// the best laps. The helper starts the field, runs it for the given laps and returns the sorted
// best laps of cars still running on the track, so retired cars drop out of the list. Changes to
// the drivers have to be made before it is called.
class GreenRun : public RaceWorldTest {
protected:
    void TearDown() override {
        raceFieldEnd();
        RaceWorldTest::TearDown();
    }

    // Runs the race; the best laps of the running cars, sorted.
    std::vector<double> race(FieldRun* run, int32_t laps, bool paceLap = false) {
        RaceFieldOptions o;
        o.laps = laps;
        o.paceLap = paceLap;
        // A method that returns a value cannot use ASSERT, so a failed start is recorded and the
        // run goes on.
        EXPECT_TRUE(raceFieldStart(&world, o)) << world.error;
        fieldRunLaps(run, laps, 15 * 60 * 30);
        std::vector<double> best;
        for (int32_t slot = 1; slot < world.cars; ++slot)
            if (!car(slot)->offTrack && car(slot)->status == CAR_RUNNING)
                best.push_back(fieldBestLap(*run, slot));
        std::sort(best.begin(), best.end());
        // The first, last and middle elements exist only in a list that is not empty.
        if (!best.empty())
            std::printf("%zu cars: best laps %.2f .. %.2f s, median %.2f; passes %d, contacts %d, "
                        "off track %d\n",
                        best.size(), best.front(), best.back(), best[best.size() / 2], run->passes,
                        run->contacts, run->offTrack);
        return best;
    }
};

TEST_F(GreenRun, FieldRacesTwentyLapsCleanly) {
    FieldRun run;
    const std::vector<double> best = race(&run, 20);
    // At least 36 cars must be left; stopping here also keeps front() off an empty list.
    ASSERT_GT(best.size(), 35u);
    for (int32_t slot = 1; slot < world.cars; ++slot)
        if (!car(slot)->offTrack && car(slot)->status == CAR_RUNNING) {
            EXPECT_GE(run.laps[slot], 20) << "car " << slot;
        }
    EXPECT_EQ(run.offTrack, 0);
    EXPECT_EQ(run.contacts, 0);
    // Shows that the field stayed free of contacts while overtaking, not by following in file.
    EXPECT_GT(run.passes, 40);
    EXPECT_GT(best.front(), 0.0);
}

TEST_F(GreenRun, RollingStartBehindThePaceCar) {
    FieldRun run;
    const std::vector<double> best = race(&run, 6, true);
    ASSERT_GT(best.size(), 35u);
    EXPECT_EQ(run.offTrack, 0);
    EXPECT_EQ(run.contacts, 0);
}

TEST_F(GreenRun, EqualDriversLapAlike) {
    for (int32_t slot = 1; slot < world.cars; ++slot) {
        CDriver* d = rosterDriver(slot);
        d->SetPowerRange(450, 550);
        d->SetShortRange(450, 550);
        d->SetDragRange(450, 550);
        d->SetAggRange(450, 550);
    }
    FieldRun run;
    const std::vector<double> best = race(&run, 6);
    ASSERT_GT(best.size(), 35u);
    EXPECT_GT(best.front(), 0.0);
    // With a quickest best lap of 30 s, the slowest must stay under 30.9 s.
    EXPECT_LT(best.back() / best.front(), 1.03);
}

} // namespace
