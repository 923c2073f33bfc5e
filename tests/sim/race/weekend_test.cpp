// The whole weekend on each sample track: practice, qualifying and the race run to the end
// through the real simulation with no screen. Run with -V to read its summary.
#include "tests/fixtures/race_field.h"
#include "tests/fixtures/race_weekend.h"

#include "sim/data/data.h"
#include "sim/race/ai_local.h"
#include "sim/race/race_local.h"
#include "sim/race/rules_local.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct TrackCase {
    const char* track;
    int32_t laps;
    const char* calendar = ""; // a season's event of this calendar, or a quick race
    int32_t selector = 0;      // the event's weather selector
    const char* name = track;
    // The most computer cars crawling after a green.
    int32_t slowAllowed = 0;
    // A restrictor-plate track, where a drafting pack beats a lone car's pole.
    bool plate = false;
};

void PrintTo(const TrackCase& c, std::ostream* os) {
    *os << c.name;
}

class RaceWeekend : public ::testing::TestWithParam<TrackCase> {};

// What a finished race must show of every car and of the race.
void expectResults(const WeekendPlan& plan, const WeekendLog& log) {
    ASSERT_EQ(log.cars.size(), 43u) << "the whole entry list";
    for (const WeekendCar& c : log.cars) {
        EXPECT_GT(c.qualPlace, 0) << c.name << " has no qualifying place";
        EXPECT_LT(c.qualTime, 0x1000000) << c.name << " has no qualifying time";
        EXPECT_GT(c.gridPlace, 0) << c.name;
        // Classified by its place and laps, or out with the reason why.
        EXPECT_GT(c.finishPlace, 0) << c.name;
        if (c.status != 0) {
            EXPECT_FALSE(c.statusText.empty()) << c.name << " out without a reason";
        }
    }
    int32_t led = 0;
    for (const WeekendCar& c : log.cars) led += c.lapsLed;
    EXPECT_EQ(led, plan.raceLaps) << "every lap after the start has a leader";
    EXPECT_EQ(log.cars.front().laps, plan.raceLaps) << "the winner ran the distance";
    EXPECT_GT(log.fastestLap, 0);
    EXPECT_LT(log.fastestLap, 0x1000000);
    EXPECT_FALSE(log.margin.empty()) << "a winning margin";
}

// The pole, a car alone on fresh tyres, is the weekend's fastest lap (it was the racing line's
// lap, which the field in the draft beat by 0.5-7 %).
void expectPoleFastest(const WeekendLog& log) {
    int32_t pole = RACE_NO_TIME;
    for (const WeekendCar& c : log.cars) pole = std::min(pole, c.qualTime);
    EXPECT_LT(pole, log.fastestLap) << "the race's fastest lap beat the pole";
}

TEST_P(RaceWeekend, RunsToTheFinish) {
    const char* kit = std::getenv("SORVIK_TEST_HOME");
    ASSERT_TRUE(kit);
    WeekendPlan plan;
    plan.track = GetParam().track;
    plan.raceLaps = GetParam().laps;
    plan.calendar = GetParam().calendar;
    plan.eventSelector = GetParam().selector;
    plan.saveLap = plan.raceLaps / 2;
    plan.spinLap = plan.raceLaps / 4 > 2 ? plan.raceLaps / 4 : 2;
    // WEEKEND_SEED=n runs the weekend from another seed (for looking into a fault).
    if (const char* seed = std::getenv("WEEKEND_SEED"))
        plan.seed = static_cast<uint32_t>(std::strtoul(seed, nullptr, 10));
    plan.home = raceFieldPrivateHome(kit, plan.track);
    ASSERT_FALSE(plan.home.empty());

    const WeekendLog a = weekendRun(plan);
    std::printf("%s", weekendSummary(plan, a).c_str());
    ASSERT_EQ(a.error, "");
    // The grid follows qualifying: the grid is the qualifying order.
    for (const WeekendCar& c : a.cars) EXPECT_EQ(c.gridPlace, c.qualPlace) << c.name;
    expectResults(plan, a);
    if (!GetParam().plate) expectPoleFastest(a);
    // The course of the race.
    EXPECT_TRUE(a.pacedStart) << "the start behind the pace car";
    EXPECT_TRUE(a.wentGreen) << "the start goes green";
    EXPECT_GE(a.cautionsSeen, 1);
    EXPECT_GE(a.cautions, 1) << "cautions counted";
    EXPECT_GE(a.lineupsBehindPace, 1) << "the field lined up behind the pace car";
    EXPECT_GE(a.pitClosedSeen, 1) << "pit road closed";
    EXPECT_GE(a.pitOpenedUnderCaution, 1) << "and opened again";
    EXPECT_GE(a.stopsUnderCaution, 1) << "computer cars pitting";
    EXPECT_GE(a.restarts, 1) << "the restart";
    EXPECT_LE(a.slowAfterGreen, GetParam().slowAllowed) << "the field gets going after a green";
    EXPECT_EQ(a.overlaps, 0) << "no car passes through another";
    // No two cars' collision outlines overlap by more than a foot in any step.
    EXPECT_EQ(a.outlineOverlaps, 0) << "collision outlines apart";
    EXPECT_EQ(a.offTrack, 0) << "no car leaves the track";
    EXPECT_EQ(a.unsound, 0) << "every step's world is one a restore takes";

    // A save at half distance, restored, runs to the same results.
    ASSERT_TRUE(a.saved) << "the save at lap " << plan.saveLap;
    const WeekendLog b = weekendResume(plan, a);
    ASSERT_EQ(b.error, "");
    EXPECT_EQ(weekendResults(b), weekendResults(a)) << "the restored race goes on as the saved one";
    EXPECT_EQ(b.overlaps + b.offTrack + b.unsound, 0);

    // The same seed gives the same weekend.
    WeekendPlan again = plan;
    again.saveLap = 0;
    const WeekendLog c = weekendRun(again);
    ASSERT_EQ(c.error, "");
    EXPECT_EQ(weekendResults(c), weekendResults(a)) << "the same seed, the same results";
    raceFieldPrivateHomeRemove(plan.home);
}

// The start and the green laps over a few weekends (WEEKEND_SEED=n starts the series at n): no
// computer car out of the race from the first green lap (a touch in the pack may spin a car
// there), and under green none crawling below 20 mph that was not wrecked. A short race with
// no staged incident, straight from qualifying.
TEST_P(RaceWeekend, StartsAndRunsCleanOverSeeds) {
    const char* kit = std::getenv("SORVIK_TEST_HOME");
    ASSERT_TRUE(kit);
    // The weekends weekendSeed(50) on (seeds 101, 103, ...): WEEKEND_SEED=n starts at n's.
    int32_t first = 50;
    if (const char* seed = std::getenv("WEEKEND_SEED"))
        first = static_cast<int32_t>(std::strtoul(seed, nullptr, 10) / 2);
    WeekendPlan plan;
    plan.track = GetParam().track;
    plan.calendar = GetParam().calendar;
    plan.eventSelector = GetParam().selector;
    plan.raceLaps = 3;
    plan.spinLap = 0;
    plan.practice = false;
    plan.home = raceFieldPrivateHome(kit, plan.track);
    ASSERT_FALSE(plan.home.empty());
    for (int32_t n = first; n < first + 4; ++n) {
        plan.seed = weekendSeed(n);
        SCOPED_TRACE("seed " + std::to_string(plan.seed));
        const WeekendLog log = weekendRun(plan);
        ASSERT_EQ(log.error, "");
        EXPECT_TRUE(log.wentGreen);
        EXPECT_EQ(log.startOut, 0) << "cars out of the race on the first green lap";
        EXPECT_EQ(log.greenSlow, 0) << "crawling under green: " << log.greenSlowSeen;
        EXPECT_EQ(log.overlaps + log.offTrack, 0);
        EXPECT_EQ(log.outlineOverlaps, 0) << "collision outlines apart";
        EXPECT_EQ(log.cars.front().laps, plan.raceLaps) << "the winner ran the distance";
    }
    raceFieldPrivateHomeRemove(plan.home);
}

INSTANTIATE_TEST_SUITE_P(
    Tracks, RaceWeekend,
    ::testing::Values(TrackCase{"CRESTON", 30}, TrackCase{"MILLBROK", 20},
                      TrackCase{"TALLMOOR", 12, "", 0, "TALLMOOR", 0, true},
                      TrackCase{"HARLOWRG", 8},
                      // The rookie series' night race, fewer laps.
                      TrackCase{"MILLBROK", 20, "ROOKIE.CAL", 1, "MILLBROK_NIGHT"}),
    [](const ::testing::TestParamInfo<TrackCase>& i) { return std::string(i.param.name); });

// A race that ends under caution: the incident on lap 2 of 4 keeps the yellow out to the end.
// The field follows the leader across the line at the caution speed, every running car takes
// the flag within a caution lap of the leader, and the race is over.
// A track and a weekend seed (0: the plan's own).
struct CautionCase {
    const char* track;
    uint32_t seed;
};

class CautionFinish : public ::testing::TestWithParam<CautionCase> {};

// Steps for a lap at the caution speed of the computer cars.
int32_t cautionLapSteps(void) {
    const int32_t length = trackLength();
    constexpr int32_t kSlice = 60000;
    RaceCar probe{};
    int64_t steps = 0;
    for (int32_t d = 0; d < length; d += kSlice) {
        probe.distance = d;
        const int32_t v = aiCautionSpeed(&probe);
        steps += v > 0 ? (kSlice + v - 1) / v : kSlice;
    }
    return static_cast<int32_t>(steps);
}

TEST_P(CautionFinish, EveryCarTakesTheFlagBehindTheLeader) {
    const char* kit = std::getenv("SORVIK_TEST_HOME");
    ASSERT_TRUE(kit);
    WeekendPlan plan;
    plan.track = GetParam().track;
    if (GetParam().seed != 0) plan.seed = GetParam().seed;
    plan.raceLaps = 4;
    plan.spinLap = 2;
    plan.saveLap = 0;
    plan.sessionMs[0] = 10000;
    plan.sessionMs[1] = 20000;
    plan.sessionMs[2] = 4000;
    if (const char* seed = std::getenv("WEEKEND_SEED"))
        plan.seed = static_cast<uint32_t>(std::strtoul(seed, nullptr, 10));
    plan.home = raceFieldPrivateHome(kit, plan.track);
    ASSERT_FALSE(plan.home.empty());

    int32_t step = 0, leaderFlag = -1, lastFlag = -1, cautionLap = 0;
    bool underCaution = false;
    std::vector<bool> flagged(RACE_CAR_SLOTS, false);
    plan.afterStep = [&] {
        if (!sessionIsRace()) return;
        ++step;
        const RaceCar* leader = raceOrderHead();
        if (leaderFlag < 0 && leader && leader->finished) {
            leaderFlag = step;
            underCaution = cautionActive();
            cautionLap = cautionLapSteps();
        }
        for (int32_t i = 1; i < raceCarCount(); ++i) {
            if (!raceCarAt(i)->finished || flagged[i]) continue;
            flagged[i] = true;
            lastFlag = step;
        }
    };
    const WeekendLog log = weekendRun(plan);
    raceFieldPrivateHomeRemove(plan.home);
    ASSERT_EQ(log.error, "");
    ASSERT_GT(leaderFlag, 0) << "the leader took the flag";
    ASSERT_TRUE(underCaution) << "the race ended under caution";
    ASSERT_GT(cautionLap, 0);
    int32_t running = 0;
    for (const WeekendCar& c : log.cars) {
        if (c.status != 0) continue;
        ++running;
        EXPECT_TRUE(c.finished) << c.name << " running, never flagged";
    }
    EXPECT_GT(running, 30);
    // The line may reach most of a lap back from the leader: a caution lap and an eighth.
    const int32_t bound = cautionLap * 9 / 8;
    EXPECT_LE(lastFlag - leaderFlag, bound)
        << "the last car flagged " << lastFlag - leaderFlag << " steps after the leader";
    EXPECT_LE(log.raceSteps - leaderFlag, bound)
        << "the race ended " << log.raceSteps - leaderFlag << " steps after the leader's flag";
}

// At Millbrook the line of a full field wraps most of the half-mile; these seeds end the race
// with the pace car still on its way in and the line spread round the lap.
INSTANTIATE_TEST_SUITE_P(Tracks, CautionFinish,
                         ::testing::Values(CautionCase{"MILLBROK", 0}, CautionCase{"MILLBROK", 3},
                                           CautionCase{"MILLBROK", 8}, CautionCase{"MILLBROK", 21},
                                           CautionCase{"CRESTON", 0}, CautionCase{"TALLMOOR", 0},
                                           CautionCase{"HARLOWRG", 0}),
                         [](const ::testing::TestParamInfo<CautionCase>& i) {
                             std::string name = i.param.track;
                             if (i.param.seed != 0) name += "_seed" + std::to_string(i.param.seed);
                             return name;
                         });

} // namespace
