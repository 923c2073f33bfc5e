// Full-distance races over many weekends, headless: on each sample track the race at its own
// length (Millbrook 500 laps, Creston 334, Tallmoor 200, Harlow Ridge 90) from a run of seeds
// that give different weekends, straight from qualifying, the computer cars alone. In every
// step no car's centre stands beyond a wall and none is inside another; every race reaches its
// chequered flag at its full length; no computer car races a lap on an empty tank.
//
// One case runs a group of the seeds, so that the groups run side by side. SWEEP_FIRST=n and
// SWEEP_COUNT=m run the m seeds from the n-th instead (weekendSeed); SWEEP_LAPS=l shortens
// the races. Run with -V for a line per race and the group's figures.
#include "tests/fixtures/race_field.h"
#include "tests/fixtures/race_weekend.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

namespace {

struct SweepCase {
    const char* track;
    int32_t first, count; // seeds weekendSeed(first) on
};

void PrintTo(const SweepCase& c, std::ostream* os) {
    *os << c.track << " seeds " << weekendSeed(c.first) << ".."
        << weekendSeed(c.first + c.count - 1);
}

int32_t envInt(const char* name, int32_t otherwise) {
    const char* v = std::getenv(name);
    return v && *v ? static_cast<int32_t>(std::strtol(v, nullptr, 10)) : otherwise;
}

class FullDistance : public ::testing::TestWithParam<SweepCase> {};

TEST_P(FullDistance, EveryRaceHoldsAndReachesItsFlag) {
    const char* kit = std::getenv("SORVIK_TEST_HOME");
    ASSERT_TRUE(kit);
    const SweepCase& sc = GetParam();
    const int32_t first = envInt("SWEEP_FIRST", sc.first);
    const int32_t count = envInt("SWEEP_COUNT", sc.count);
    WeekendPlan plan;
    plan.track = sc.track;
    plan.raceLaps = envInt("SWEEP_LAPS", 0);
    plan.spinLap = 0;
    plan.saveLap = 0;
    plan.practice = false;
    plan.home = raceFieldPrivateHome(kit, plan.track);
    ASSERT_FALSE(plan.home.empty());

    int32_t races = 0, flagged = 0, cautions = 0, offTrack = 0, overlaps = 0, empty = 0;
    double seconds = 0, raceMinutes = 0;
    for (int32_t n = first; n < first + count; ++n) {
        plan.seed = weekendSeed(n);
        SCOPED_TRACE(plan.track + " seed " + std::to_string(plan.seed));
        const WeekendLog log = weekendRun(plan);
        ASSERT_EQ(log.error, "");
        ++races;
        flagged += log.reachedFlag;
        cautions += log.cautions;
        offTrack += log.offTrackCars;
        overlaps += log.overlaps > 0;
        empty += log.emptyTankCars;
        seconds += log.raceSeconds;
        raceMinutes += log.raceSteps / 15.0 / 60.0;
        std::printf("%s seed %u: %d laps, %d steps (%.0f min) in %.1f s; flag %s (leader %d); "
                    "cautions %d (%.0f min, last on lap %d); beyond a wall %d cars (%d steps); "
                    "inside another %d; outlines %d; empty tank %d cars (%d laps)\n",
                    plan.track.c_str(), plan.seed, log.raceLaps, log.raceSteps,
                    log.raceSteps / 15.0 / 60.0, log.raceSeconds, log.reachedFlag ? "yes" : "NO",
                    log.leaderLaps, log.cautions, log.cautionSteps / 15.0 / 60.0,
                    log.lastCautionLap, log.offTrackCars, log.offTrack, log.overlaps,
                    log.outlineOverlaps, log.emptyTankCars, log.emptyTankLaps);
        for (const std::string& f : log.faults) std::printf("  %s\n", f.c_str());
        std::fflush(stdout);
        EXPECT_TRUE(log.reachedFlag)
            << "the race ended on lap " << log.leaderLaps << " of " << log.raceLaps;
        EXPECT_EQ(log.offTrack, 0) << "cars beyond a wall";
        EXPECT_EQ(log.overlaps, 0) << "cars inside one another";
        EXPECT_EQ(log.emptyTankCars, 0) << "computer cars racing on an empty tank";
    }
    raceFieldPrivateHomeRemove(plan.home);
    std::printf("%s: %d races, %d reached the flag, %d cautions, %d cars beyond a wall, %d races "
                "with cars inside another, %d cars on an empty tank; %.0f min of racing in "
                "%.1f s (%.0fx)\n",
                plan.track.c_str(), races, flagged, cautions, offTrack, overlaps, empty,
                raceMinutes, seconds, seconds > 0 ? raceMinutes * 60 / seconds : 0);
}

// Twenty weekends a track, in groups that run side by side.
std::vector<SweepCase> sweepCases(void) {
    std::vector<SweepCase> out;
    struct Track {
        const char* name;
        int32_t groups;
    };
    for (const Track& t :
         {Track{"MILLBROK", 4}, Track{"CRESTON", 5}, Track{"TALLMOOR", 4}, Track{"HARLOWRG", 4}}) {
        const int32_t per = 20 / t.groups;
        for (int32_t g = 0; g < t.groups; ++g) out.push_back({t.name, g * per, per});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(SampleTracks, FullDistance, ::testing::ValuesIn(sweepCases()),
                         [](const ::testing::TestParamInfo<SweepCase>& i) {
                             return std::string(i.param.track) + "_" +
                                    std::to_string(i.param.first / i.param.count);
                         });

} // namespace
