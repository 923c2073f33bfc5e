// Race status: the number, ordinal, time and gap texts, the validity of times, the gaps and
// laps between two cars and the standings comparison.
#include "tests/sim/race/control_fixture.h"

#include "sim/race/rules_local.h"
#include "sim/race/world_local.h"

#include "app/app.h"
#include "sim/data/data.h"

#include <string>

namespace {

// Checks the race status layer by exact values. Plain table tests cover the number, ordinal, time
// and gap texts; the tests on the oval fixture write lap counts, distances and crossing stamps
// straight into the car records and read back the times, gaps and order derived from them. No race
// is stepped, so a result depends on what the test last wrote, and fields set for one check carry
// over to the next.
TEST(StatusTexts, CarNumbers) {
    const struct {
        int32_t number;
        const char* text;
    } cases[] = {{1, "1"},    {9, "9"},     {10, "10"},   {99, "99"}, {100, "00"}, {107, "07"},
                 {109, "09"}, {110, "110"}, {150, "150"}, {0, ""},    {151, ""},   {-4, ""}};
    for (const auto& c : cases) {
        // Filled beforehand, so a buffer returned without being written would read as junk and not
        // as the empty text expected for 0, 151 and -4.
        char buffer[8] = "junk";
        EXPECT_STREQ(carNumberText(buffer, c.number), c.text) << c.number;
    }
}

// The teens are the exception: 11 to 13 take th, while 21 to 23 go by their last digit.
TEST(StatusTexts, Ordinals) {
    const struct {
        int32_t n;
        const char* suffix;
    } cases[] = {{1, "st"},  {2, "nd"},   {3, "rd"},   {4, "th"},  {11, "th"}, {12, "th"},
                 {13, "th"}, {21, "st"},  {22, "nd"},  {23, "rd"}, {91, "st"}, {93, "rd"},
                 {94, "th"}, {101, "th"}, {111, "th"}, {0, "th"}};
    for (const auto& c : cases) EXPECT_STREQ(ordinalSuffix(c.n), c.suffix) << c.n;
}

TEST(StatusTexts, LapTimesAndGaps) {
    char b[32];
    // The unit appears only below a minute: 61005 ms gives 1:01.005 even with the unit asked for.
    // Zero is a time like others, but a negative one or 0x1000000 gives an empty text.
    const struct {
        int32_t ms;
        bool unit;
        const char* text;
    } times[] = {{29512, true, "29.512sec"}, {29512, false, "29.512"}, {61005, true, "1:01.005"},
                 {0, true, "0.000sec"},      {-1, true, ""},           {0x1000000, true, ""}};
    for (const auto& t : times) {
        lapTimeText(b, "", t.ms, t.unit);
        EXPECT_STREQ(b, t.text) << t.ms;
    }
    lapTimeText(b, "Best ", 30000, false);
    EXPECT_STREQ(b, "Best 30.000");

    // A lap count above zero wins over the time. Otherwise the time is rounded to tenths: 1250
    // gives 1.3, and 61949 stays at 1:01.9. A negative value in either argument empties the text.
    const struct {
        int32_t laps, ms;
        const char* text;
    } gaps[] = {{2, 5000, "+2L"}, {0, 1234, "-1.2"}, {0, 1250, "-1.3"}, {0, 61949, "-1:01.9"},
                {-1, 1000, ""},   {0, -5, ""},       {0, 0x1000000, ""}};
    for (const auto& g : gaps) {
        gapText(b, "+", g.laps, "-", g.ms);
        EXPECT_STREQ(b, g.text) << g.laps << " " << g.ms;
    }
}

class StatusOnOval : public RaceControlTest {
protected:
    void raceEngaged() { raceOf(10); }
    // Places a and b as the leader and the second with their laps to go and stamps.
    void pair(RaceCar* a, RaceCar* b) {
        // Only the places are written here, counted from 0 and indexed by slot; lap counts and
        // stamps are left to the caller.
        g_world.positions[a->slot] = 0;
        g_world.positions[b->slot] = 1;
    }
};

TEST_F(StatusOnOval, LapSpeedOfTheTrackLength) {
    char b[32];
    // 1.5 miles in 30 s: 180 mph. The track's thousandths times 3600000 pass 32 bits.
    ASSERT_EQ(trackDesc().lengthThousandths, 1500);
    // 1500 * 3600000 / 30000 = 180000, which is 180.000 in thousandths of a mph.
    lapSpeedText(b, "", 30000, true);
    EXPECT_STREQ(b, "180.000mph");
    // One millisecond under the shortest valid lap, so there is no speed to show.
    lapSpeedText(b, "", 999, true);
    EXPECT_STREQ(b, "");
    g_gameOptions.lapDisplay = 1;
    lapTimeOrSpeedText(b, "", 30000, false);
    EXPECT_STREQ(b, "30.000");
    g_gameOptions.lapDisplay = 0;
    lapTimeOrSpeedText(b, "", 30000, false);
    EXPECT_STREQ(b, "180.000");
}

TEST_F(StatusOnOval, TimesAreValidFromOneSecond) {
    raceEngaged();
    RaceCar* c = car(5);
    // Three laps are completed, which is the divisor for the average further down.
    c->lapsToGo = raceLaps() - 3;
    // The last lap is the difference of the two stamps: 40999 - 40000 = 999, just too short.
    c->prevCrossTime = 40000;
    c->crossTime = 40999;
    EXPECT_EQ(carLastLapTime(c), RACE_NO_TIME) << "999 ms is no lap";
    c->crossTime = 41000;
    EXPECT_EQ(carLastLapTime(c), 1000);
    c->bestLap = 999;
    EXPECT_EQ(carBestLapTime(c), RACE_NO_TIME);
    c->bestLap = 0x1000000;
    EXPECT_EQ(carBestLapTime(c), RACE_NO_TIME);
    c->bestQualLap = 29000;
    EXPECT_EQ(carQualTime(c), 29000);
    c->crossTime = 90000;
    EXPECT_EQ(carAvgLapTime(c), 30000) << "90 s over three laps";
    // The stamps stay set, so it is the lap count alone that now rules out a last lap and an
    // average.
    c->lapsToGo = raceLaps();
    EXPECT_EQ(carLastLapTime(c), RACE_NO_TIME) << "no lap completed yet";
    EXPECT_EQ(carAvgLapTime(c), RACE_NO_TIME);
    EXPECT_EQ(carCurrentLap(c), 1);
}

TEST_F(StatusOnOval, GapsAndLapsBetweenTwoCars) {
    raceEngaged();
    RaceCar* a = car(2);
    RaceCar* b = car(3);
    pair(a, b);
    const int32_t laps = raceLaps();
    struct Case {
        const char* what;
        int32_t aToGo, bToGo;
        uint8_t aDone, bDone;
        int32_t aDist, bDist;
        int32_t aPrev, aCur, bPrev, bCur;
        int32_t gap, behind;
    };
    // Distances within the lap. They tell a car that has yet to cross the line from one truly
    // lapped: with one lap between them, b is a lap down only if a is also further round.
    const int32_t far = 40000000, near = 1000000;
    // On the same lap the gap is the difference of the latest stamps, 131500 - 130000 = 1500. When
    // b has yet to cross, its latest stamp is set against the leader's previous one, 101000 -
    // 100000 = 1000. A gap of exactly 600000 ms already counts as no time.
    const Case cases[] = {
        {"same lap, b behind on the track", laps - 5, laps - 5, 0, 0, far, near, 100000, 130000,
         101000, 131500, 1500, 0},
        {"a crossed, b not yet", laps - 6, laps - 5, 0, 0, near, far, 100000, 130000, 70500, 101000,
         1000, 0},
        {"b a lap down behind a", laps - 6, laps - 5, 0, 0, far, near, 130000, 160000, 101000,
         131500, -28500, 1},
        {"both finished", 0, 0, 1, 1, near, near, 300000, 330000, 301000, 335000, 5000, 0},
        {"b finished a lap down", 0, 1, 1, 1, near, near, 300000, 330000, 301000, 335000, 5000, 1},
        {"a finished, b on its last lap", 0, 1, 1, 0, near, far, 300000, 330000, 272000, 302000,
         2000, 0},
        {"a finished, b two down", 0, 2, 1, 0, near, far, 300000, 330000, 301000, 332000, -1000, 1},
        {"beyond ten minutes", laps - 5, laps - 5, 0, 0, far, near, 100000, 130000, 101000, 730000,
         RACE_NO_TIME, 0},
        {"no lap yet", laps, laps, 0, 0, far, near, RACE_NO_CROSSING, RACE_NO_CROSSING,
         RACE_NO_CROSSING, RACE_NO_CROSSING, RACE_NO_TIME, 0},
    };
    for (const Case& c : cases) {
        a->lapsToGo = c.aToGo, b->lapsToGo = c.bToGo;
        a->finished = c.aDone, b->finished = c.bDone;
        a->distance = c.aDist, b->distance = c.bDist;
        a->prevCrossTime = c.aPrev, a->crossTime = c.aCur;
        b->prevCrossTime = c.bPrev, b->crossTime = c.bCur;
        EXPECT_EQ(carGapMs(a, b), c.gap) << c.what;
        EXPECT_EQ(carLapsBehind(a, b), c.behind) << c.what;
    }
    // The stamps still say no crossing from the last row, yet a car against itself gives 0.
    EXPECT_EQ(carGapMs(a, a), 0);
    EXPECT_EQ(carLapsBehind(a, a), 0);
    b->status = CAR_WRECKED;
    EXPECT_EQ(carGapMs(a, b), RACE_NO_TIME) << "an out car has no gap";
}

TEST_F(StatusOnOval, StandingsComparison) {
    raceEngaged();
    RaceCar* a = car(2);
    RaceCar* b = car(3);
    const int32_t L = world.length, laps = raceLaps();
    // Whole hundredths of a lap, cut off and not rounded; the product is taken in 64 bits because
    // a distance times 100 can pass 32.
    auto pct = [L](int32_t d) { return static_cast<int32_t>(int64_t{d} * 100 / L); };
    a->lapArmed = b->lapArmed = 1;
    a->finished = b->finished = 0;
    a->lapsToGo = b->lapsToGo = laps - 4;
    a->distance = L / 2, b->distance = L / 4;
    // Negative means the first car is ahead: about 25 - 50 = -25.
    EXPECT_EQ(carPositionDiff(a, b), pct(L / 4) - pct(L / 2));
    EXPECT_EQ(carOrderCompare(a, b), 2) << "a is a quarter lap ahead";
    EXPECT_EQ(carOrderCompare(b, a), -2) << "b is listed ahead of a car in front of it";
    // Half a hundredth of a lap behind a.
    b->distance = L / 2 - L / 200;
    EXPECT_EQ(carOrderCompare(b, a), 0) << "within one hundredth of a lap both ways stand";
    // One lap fewer to go is worth 100 hundredths, added to the difference in distance.
    a->lapsToGo = laps - 5;
    EXPECT_EQ(carPositionDiff(a, b), -100 + pct(b->distance) - pct(a->distance));
    b->lapArmed = 0;
    EXPECT_EQ(carPositionDiff(a, b), -100 - pct(a->distance))
        << "an unarmed car's fraction is not counted";
    a->finished = b->finished = 1;
    a->lapsToGo = b->lapsToGo = 0;
    // With both finished on equal laps the earlier stamp decides.
    a->crossTime = 500000, b->crossTime = 501000;
    EXPECT_EQ(carOrderCompare(a, b), 2);
    EXPECT_EQ(carOrderCompare(b, a), -2);
    b->crossTime = a->crossTime;
    EXPECT_EQ(carOrderCompare(a, b), 2) << "a tie is in order either way";
    EXPECT_EQ(carOrderCompare(b, a), 2);
}

TEST_F(StatusOnOval, WinningMarginText) {
    raceEngaged();
    RaceCar* leader = raceOrderHead();
    ASSERT_TRUE(leader);
    RaceCar* second = raceCarAt(leader->orderNext);
    ASSERT_TRUE(second);
    char b[32];
    EXPECT_STREQ(leaderMarginText(b), "") << "before the finish there is no margin";
    leader->finished = second->finished = 1;
    leader->lapsToGo = second->lapsToGo = 0;
    leader->crossTime = 400000, second->crossTime = 401234;
    leader->prevCrossTime = 370000, second->prevCrossTime = 371000;
    EXPECT_EQ(leaderMarginMs(), 1234);
    EXPECT_STREQ(leaderMarginText(b), "1.234sec");
    // 61234 ms after the leader, so the minute form without a unit.
    second->crossTime = 461234;
    EXPECT_STREQ(leaderMarginText(b), "1:01.234");
    // Laps still to go replace the time in the margin, although the stamps are unchanged.
    second->lapsToGo = 2;
    EXPECT_STREQ(leaderMarginText(b), "2L");
    EXPECT_EQ(leaderLapStamp(), 400000);
}

} // namespace
