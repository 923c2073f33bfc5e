// A green-flag run of the sample field: the computer cars race each other on the racing
// lines.
#include "tests/fixtures/race_world_test.h"
#include "tests/sim/race/ai_field.h"

#include "sim/race/world_local.h"

#include <algorithm>
#include <cstdio>

namespace {

class GreenRun : public RaceWorldTest {};

TEST_F(GreenRun, FieldRacesTwentyLaps) {
    fieldGreenStart(&world);
    FieldRun run;
    fieldRunLaps(&run, 20, 15 * 60 * 30);
    std::vector<double> best;
    for (int32_t slot = 1; slot < world.cars; ++slot) {
        const auto& l = run.lapSteps[slot];
        ASSERT_GE(l.size(), 19u) << "car " << slot << " laps " << run.laps[slot];
        best.push_back(*std::min_element(l.begin(), l.end()) / 15.0);
    }
    std::sort(best.begin(), best.end());
    std::printf("best laps %.2f .. %.2f s, median %.2f; passes %d, overlaps %d, off track %d\n",
                best.front(), best.back(), best[best.size() / 2], run.passes, run.overlaps,
                run.offTrack);
    EXPECT_EQ(run.offTrack, 0);
    EXPECT_EQ(run.overlaps, 0);
    EXPECT_GT(run.passes, 0);
}

} // namespace
