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

#include "sim/race/race_car.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

namespace {

struct SweepCase {
    const char* track;
    int32_t first, count; // seeds weekendSeed(first) on
};

// What a track's races show of cautions and crashes, over a group's races: cautions per 500
// miles, cars out after an accident a race and cars on the lead lap a race, each within a band
// wide enough for a group's seeds; and, but on the restrictor-plate track, the pole (a car
// alone on fresh tyres) faster than the race's fastest lap in every race. docs/pace.md has the
// real races' rates of the time and their sources. The short track's and the road course's
// cautions bands are the real ones (10-15 a race of 250 miles, 20-30 per 500 miles; 3-6 a race
// of 180-220 miles, 7-17 per 500 miles) widened by what a group of four or five races spreads.
// The big ovals' bands hold what the field's own causes of trouble give, for they miss the real
// rates, below their 5-8 (3-8 at the plate track). The accidents' bound is the most a real race
// of the kind had.
struct RaceRates {
    const char* track;
    double miles; // a lap
    bool plate;
    double cautionsLow, cautionsHigh; // per 500 miles
    double accidentsHigh;             // a race
    double leadLapLow;                // a race
};
constexpr RaceRates kRates[] = {
    {"MILLBROK", 0.5, false, 18.0, 36.0, 4.0, 1.0},
    {"CRESTON", 1.5, false, 1.0, 8.0, 5.0, 1.0},
    {"TALLMOOR", 2.5, true, 0.5, 8.0, 8.0, 1.0},
    {"HARLOWRG", 2.0, false, 5.0, 20.0, 2.0, 3.0},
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
    plan.damage = 0;
    plan.cautionCauses = true;
    plan.home = raceFieldPrivateHome(kit, plan.track);
    ASSERT_FALSE(plan.home.empty());

    const RaceRates* rates = nullptr;
    for (const RaceRates& r : kRates)
        if (plan.track == r.track) rates = &r;
    ASSERT_NE(rates, nullptr);
    int32_t races = 0, flagged = 0, cautions = 0, offTrack = 0, overlaps = 0, empty = 0;
    int32_t accidents = 0, leadLap = 0, laps = 0;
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
        std::printf("  spins after contact %d (and %d under caution), failure spins %d; cautions "
                    "for a spin %d, debris %d, damage %d; wrecked with a wheel gone %d, taken "
                    "off %d\n",
                    log.contactSpins, log.contactSpinsCaution, log.failureSpins, log.cautionsBySpin,
                    log.cautionsByDebris, log.cautionsByDamage, log.wreckedWheel,
                    log.wreckedCleared);
        for (const std::string& f : log.faults) std::printf("  %s\n", f.c_str());
        std::fflush(stdout);
        EXPECT_TRUE(log.reachedFlag)
            << "the race ended on lap " << log.leaderLaps << " of " << log.raceLaps;
        EXPECT_EQ(log.offTrack, 0) << "cars beyond a wall";
        EXPECT_EQ(log.overlaps, 0) << "cars inside one another";
        EXPECT_EQ(log.emptyTankCars, 0) << "computer cars racing on an empty tank";
        int32_t pole = RACE_NO_TIME, out = 0, onLead = 0;
        for (const WeekendCar& c : log.cars) {
            pole = std::min(pole, c.qualTime);
            out += c.status == CAR_WRECKED;
            onLead +=
                c.status == CAR_RUNNING && !log.cars.empty() && c.laps == log.cars.front().laps;
        }
        accidents += out;
        leadLap += onLead;
        laps += log.raceLaps;
        std::printf("  pole %.3f s, fastest lap %.3f s; out after an accident %d, on the lead "
                    "lap %d\n",
                    pole / 1000.0, log.fastestLap / 1000.0, out, onLead);
        if (!rates->plate) {
            EXPECT_LT(pole, log.fastestLap) << "the race's fastest lap beat the pole";
        }
    }
    raceFieldPrivateHomeRemove(plan.home);
    if (races > 0 && laps > 0) {
        const double per500 = cautions * 500.0 / (laps * rates->miles);
        std::printf("%s: %.1f cautions per 500 miles, %.2f out after an accident and %.1f on the "
                    "lead lap a race\n",
                    plan.track.c_str(), per500, double(accidents) / races, double(leadLap) / races);
        EXPECT_GE(per500, rates->cautionsLow);
        EXPECT_LE(per500, rates->cautionsHigh);
        EXPECT_LE(double(accidents) / races, rates->accidentsHigh);
        EXPECT_GE(double(leadLap) / races, rates->leadLapLow);
    }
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
