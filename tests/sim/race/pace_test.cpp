// The pace car: its light bar and pit request, the caution laps it counts on the pace line,
// and leaving its stall when a caution begins.
#include "tests/fixtures/race_field.h"
#include "tests/fixtures/race_world_test.h"

#include "app/app.h"
#include "sim/data/data.h"
#include "sim/race/pace_local.h"
#include "sim/race/rules_local.h"
#include "sim/race/step_local.h"
#include "sim/race/flag_local.h"
#include "sim/race/world_local.h"

namespace {

class PaceCar : public RaceWorldTest {
protected:
    void SetUp() override {
        RaceWorldTest::SetUp();
        raceWorldGrid(&world);
    }
    RaceCar* pace() { return paceCarRecord(); }
};

TEST_F(PaceCar, LightsAndPitRequest) {
    paceCarOn();
    EXPECT_EQ(paceCarLightsState(), 1);
    EXPECT_EQ(pace()->fuelLapsLeft, 0); // pulls off at the end of this lap
    paceCarOff();
    EXPECT_EQ(paceCarLightsState(), 0);
    EXPECT_EQ(pace()->fuelLapsLeft, 100); // stays out
    paceCarLightsSet(2);
    EXPECT_EQ(paceCarLightsState(), 2);
    paceCarLightsSet(7);
    EXPECT_EQ(paceCarLightsState(), 2);
}

TEST_F(PaceCar, CountsOneCautionLapAtEachHalfLap) {
    carSetState(pace(), CAT_PACE, 5);
    const int32_t half = world.length / 2;
    struct Case {
        int32_t distance, advance, added;
    } const cases[] = {
        {half - 5000, 3000, 0},  // short of it
        {half + 1000, 3000, 1},  // over it this step
        {half + 4000, 3000, 0},  // past it
        {half, 1, 1},            // onto it
        {half + 2000, -3000, 0}, // backing over it
    };
    for (const Case& c : cases) {
        const int32_t before = paceCarCautionLaps();
        pace()->distance = c.distance;
        pace()->advance = c.advance;
        paceTick(pace());
        EXPECT_EQ(paceCarCautionLaps() - before, c.added) << c.distance << " " << c.advance;
    }
}

TEST_F(PaceCar, LeavesItsStallWhenTheLightsFlash) {
    carSetState(pace(), CAT_PACE, 3);
    paceCarOn();
    paceStallTick(pace());
    EXPECT_TRUE(carStateIs(pace(), 3));
    EXPECT_TRUE(paceCarPulledOff());
    paceCarOff();
    paceStallTick(pace());
    EXPECT_TRUE(carStateIs(pace(), 4));
    EXPECT_FALSE(paceCarPulledOff());
    EXPECT_EQ(pace()->currentLine, LINE_PIT);
}

class PaceCaution : public PaceCar {
protected:
    void SetUp() override {
        PaceCar::SetUp();
        g_sessionKind = 5;
        g_raceOptions.yellows = 1;
        cautionStart();
        ASSERT_TRUE(cautionActive());
    }
    void TearDown() override {
        cautionClear();
        g_sessionKind = 0;
        g_raceOptions = g_raceOptionsDefaults;
        PaceCar::TearDown();
    }
};

TEST_F(PaceCaution, GreenOnceTheHoldIsOverAndThePaceCarIsOff) {
    carSetState(pace(), CAT_PARKED, 0); // the pace car's own ticks stay out of it
    struct Case {
        int32_t hold;
        bool pulledOff, green;
    } const cases[] = {{5, true, false}, {1, false, false}, {1, true, true}};
    for (const Case& c : cases) {
        yellowHoldCounterSet(c.hold);
        if (c.pulledOff)
            paceStallEnter(pace());
        else
            paceLeaveEnter(pace());
        worldStep();
        EXPECT_EQ(!cautionActive(), c.green) << c.hold << " " << c.pulledOff;
    }
}

TEST_F(PaceCaution, LeadingPaceCarKeepsItsLightsOnWhileTheHoldRuns) {
    RaceCar* leader = raceOrderHead();
    carPlaceAt(leader, world.length * 7 / 10, leader->lateral);
    carSetState(pace(), CAT_PACE, 1); // on the pace line, leading the field
    paceCarOn();
    yellowHoldCounterSet(100);
    worldStep();
    EXPECT_EQ(paceCarLightsState(), 0);
}

// A whole caution on the race step: a car with two bent wheels throws it, the pace car comes
// out of the pits and leads while the hold runs, then pulls off, and the field goes green.
class CautionCycle : public RaceWorldTest {
protected:
    void TearDown() override {
        raceFieldEnd();
        RaceWorldTest::TearDown();
    }
};

TEST_F(CautionCycle, PaceCarLeadsThenPullsOffForTheGreen) {
    RaceFieldOptions o;
    o.yellows = true;
    o.laps = 60;
    o.incidentLaps = 1000;
    ASSERT_TRUE(raceFieldStart(&world, o)) << world.error;
    raceFieldSteps(600);
    RaceCar* hurt = raceCarAt(raceCarAt(raceOrderHead()->orderNext)->orderNext);
    hurt->damage = 2u | 2u << 2;
    int32_t steps = 0;
    for (; !cautionActive() && steps < 30; ++steps) raceStep();
    ASSERT_TRUE(cautionActive());
    hurt->damage = 0; // mended at once, so it throws no second caution
    bool led = false;
    for (steps = 0; cautionActive() && steps < 12000; ++steps) {
        raceStep();
        led = led || paceCarLeading();
    }
    EXPECT_TRUE(led);
    EXPECT_FALSE(cautionActive()) << "no green after " << steps << " steps";
    EXPECT_TRUE(paceCarPulledOff());
}

} // namespace
