// Race flags: the caution's hold, black-flag conditions with the penalty count to
// disqualification, passing under caution, entering closed pits, the green flag, and the
// flag display's time line, lamp, flagman and pace lights.
#include "tests/sim/race/control_fixture.h"

#include "sim/race/flag_local.h"
#include "sim/race/pit_local.h"
#include "sim/race/rules_local.h"
#include "sim/race/world_local.h"

#include "app/app.h"
#include "sim/data/data.h"

#include <vector>

namespace {

// The first car costs the track type's base, and each further car adds half of the one before:
// 3600 + 1800 + 900 = 6300 for three cars on type 4. Type 3 with two cars is 2400 + 1200. No cars
// counts as one, and type -2 uses the base of type 0, so two cars give 2100 + 1050 = 3150.
TEST(CautionHold, ByTrackTypeAndCarsInvolved) {
    const struct {
        int32_t type, cars, steps;
    } cases[] = {{0, 1, 2100},
                 {1, 1, 2100},
                 {2, 1, 2400},
                 {3, 2, 3600},
                 {4, 1, 3600},
                 {4, 0, 3600},
                 {4, 3, 3600 + 1800 + 900},
                 // Types outside the table take its nearest entry.
                 {7, 1, 3600},
                 {-2, 2, 3150}};
    for (const auto& c : cases)
        EXPECT_EQ(cautionHoldSteps(c.type, c.cars), c.steps) << c.type << " " << c.cars;
}

// Each test starts with a 20-lap race engaged and the field on its pace laps. place() takes a
// position in the rules' order, not a slot; position 1 is the first car behind the pace car.
class FlagsOnOval : public RaceControlTest {
protected:
    void SetUp() override {
        RaceControlTest::SetUp();
        raceOf(20);
    }
    RaceCar* place(int32_t p) const { return rulesCarAt(p); }
};

TEST_F(FlagsOnOval, ConditionsSetClearAndTest) {
    RaceCar* c = place(4);
    blackConditionSet(c, BLACK_PASSED_CAR | BLACK_PITS_CLOSED);
    EXPECT_EQ(blackConditions(c), BLACK_PASSED_CAR | BLACK_PITS_CLOSED);
    // The test returns the asked-for bits that are set, not a plain yes or no: two are asked for
    // and the one present comes back.
    EXPECT_EQ(blackConditionTest(c, BLACK_PASSED_CAR | BLACK_PENALTY_CAR), BLACK_PASSED_CAR);
    blackConditionClear(c, BLACK_PITS_CLOSED);
    EXPECT_EQ(blackConditions(c), BLACK_PASSED_CAR);
    c->finished = 1;
    blackConditionSet(c, BLACK_PENALTY_PACE);
    EXPECT_EQ(blackConditions(c), BLACK_PASSED_CAR) << "a finished car takes no new condition";
    blackConditionsReset();
    EXPECT_EQ(blackConditions(c), 0u);
    EXPECT_EQ(blackConditions(nullptr), 0u);
}

// The condition stays set while the laps are counted at the line. Five counted laps are warnings
// that show the black flag, and the sixth takes the car out.
TEST_F(FlagsOnOval, PenaltyLapsEndInDisqualification) {
    RaceCar* player = g_playerCar;
    blackConditionSet(player, BLACK_PENALTY_PACE);
    for (int32_t lap = 1; lap <= 5; ++lap) {
        // Every step's rule check clears the passes it does not find: the count must stay.
        for (int i = 0; i < 3; ++i) carRulesCheck(player);
        carLapPenaltyCheck(player);
        EXPECT_EQ(blackPenaltyLaps(player), lap);
        EXPECT_EQ(player->status, CAR_RUNNING) << "warned on penalty lap " << lap;
        EXPECT_EQ(flagDisplayState(), FLAG_BLACK);
    }
    carLapPenaltyCheck(player);
    EXPECT_EQ(player->status, CAR_DISQUALIFIED) << "out at the sixth";
    // 20 laps give 21, the count a car has on the grid with the pace lap included, so the
    // disqualified car is scored as having run nothing.
    EXPECT_EQ(player->lapsToGo, raceLaps() + 1);
    RaceCar* last = raceOrderHead();
    while (last && last->orderNext != CAR_NONE) last = raceCarAt(last->orderNext);
    EXPECT_EQ(last, player) << "to the back of the running order";

    // Under caution nothing is counted; serving the penalty clears the count.
    RaceCar* other = place(6);
    blackConditionSet(other, BLACK_PIT_SPEEDING);
    cautionSet();
    carLapPenaltyCheck(other);
    EXPECT_EQ(blackPenaltyLaps(other), 0);
    cautionClear();
    carLapPenaltyCheck(other);
    carLapPenaltyCheck(other);
    EXPECT_EQ(blackPenaltyLaps(other), 2);
    // Clearing the condition also drops its count, so a later penalty starts from 0 again.
    blackConditionClear(other, BLACK_PIT_SPEEDING);
    EXPECT_EQ(blackPenaltyLaps(other), 0);
}

// A pass is judged against the car named by cautionAhead. During the caution it is a provisional
// condition that goes away if the car drops back; the first check after the green turns one that
// still stands into a penalty.
TEST_F(FlagsOnOval, PassingUnderCautionBecomesAPenaltyAtTheGreen) {
    RaceCar* pace = paceCarRecord();
    RaceCar* player = g_playerCar;
    RaceCar* ahead = place(1);
    // A line of three in the middle of the lap: the pace car, a car, the player.
    pace->distance = world.length / 2;
    ahead->distance = pace->distance - 200000;
    ahead->cautionAhead = pace->slot;
    // The links make the line: the player follows ahead, which follows the pace car. The rule
    // check compares the player with its link and not with whichever car is nearest.
    player->cautionAhead = ahead->slot;
    cautionSet();
    player->cautionValue = ahead->cautionValue = 0;
    // Equal lap counts leave the distance alone to decide who is in front.
    pace->lapsCompleted = player->lapsCompleted = ahead->lapsCompleted = 0;

    // The player goes by the car ahead of it: a pass of a car.
    player->distance = ahead->distance + 30000;
    carRulesCheck(player);
    EXPECT_EQ(blackConditions(player), BLACK_PASSED_CAR);
    // It falls back in line: the pass is forgiven.
    player->distance = ahead->distance - 300000;
    carRulesCheck(player);
    EXPECT_EQ(blackConditions(player), 0u);

    // Behind the pace car, it goes by the pace car and stays there until the green.
    player->cautionAhead = pace->slot;
    player->distance = pace->distance + 30000;
    ahead->distance = pace->distance + 60000; // out of the line, ahead of them
    carRulesCheck(player);
    EXPECT_EQ(blackConditions(player), BLACK_PASSED_PACE);
    greenFlag();
    EXPECT_FALSE(cautionActive());
    carRulesCheck(player);
    EXPECT_EQ(blackConditions(player), BLACK_PENALTY_PACE);
}

// The third car is put 30000 in front of the car it should follow, which earns the player a
// condition in the same position. For a computer car neither the running check nor the lap
// crossing may set one.
TEST_F(FlagsOnOval, ComputerCarsAreNotJudged) {
    RaceCar* first = place(1);
    RaceCar* third = place(3);
    // The link skips a place because the grid has two files: third follows first, not second.
    ASSERT_EQ(third->cautionAhead, first->slot) << "the grid's caution line";
    cautionSet();
    third->cautionValue = 0;
    first->lapsCompleted = third->lapsCompleted = 0;
    third->distance = first->distance + 30000;
    carRulesCheck(third);
    rulesLapDone(third, 1000);
    EXPECT_EQ(blackConditions(third), 0u);
    EXPECT_EQ(third->status, CAR_RUNNING);
}

TEST_F(FlagsOnOval, EnteringClosedPits) {
    RaceCar* player = g_playerCar;
    cautionSet();
    // With pitOpen at 0, a pit stop state other than 0 counts as entering closed pits. The check
    // sets the condition and also puts pitOpen to 1.
    player->pitOpen = 0;
    pitStopSetState(player->slot, 1);
    ASSERT_NE(carPitStopState(player), 0);
    carRulesCheck(player);
    EXPECT_TRUE(blackConditionTest(player, BLACK_PITS_CLOSED));
    EXPECT_EQ(player->pitOpen, 1);
    // The stop is ended here so that the pit state does not stay engaged after the test.
    pitStopSetState(player->slot, 0);
}

TEST_F(FlagsOnOval, GreenFlagSendsTheFieldRacing) {
    RaceCar* c = place(3);
    ASSERT_TRUE(carCategoryIs(c, CAT_COMPUTER) && carStateIs(c, 1)) << "pace laps at the start";
    cautionSet();
    // The hold and the player's cautionValue are given non-zero values first, so the zeros below
    // prove that greenFlag clears them.
    yellowHoldCounterSet(40);
    g_playerCar->cautionValue = 1;
    greenFlag();
    EXPECT_TRUE(carStateIs(c, 6));
    EXPECT_TRUE(carCategoryIs(g_playerCar, CAT_PLAYER) && carStateIs(g_playerCar, 6));
    EXPECT_EQ(g_playerCar->cautionValue, 0);
    EXPECT_EQ(yellowHoldCounter(), 0);
    EXPECT_EQ(flagDisplayState(), FLAG_GREEN);
    EXPECT_FALSE(pitRoadClosed());
}

TEST_F(FlagsOnOval, CautionStartClosesPitsAndHolds) {
    cautionStart();
    ASSERT_TRUE(cautionActive());
    EXPECT_EQ(yellowHoldCounter(), cautionHoldSteps(trackDesc().trackType, 0));
    // The order of the integer steps matters, as blap / 5 is truncated first. A blap of 30000
    // gives 6000 * 15 / 1000 = 90.
    EXPECT_EQ(cautionLapValue(), trackDesc().blap / 5 * 15 / 1000);
    EXPECT_TRUE(pitRoadClosed());
    EXPECT_TRUE(carStateIs(place(5), 6)) << "cars on their pace laps race to the line";
    g_raceOptions.yellows = 0;
    // The first caution has to be cleared, or cautionActive would still be true whatever the
    // second start did.
    cautionClear();
    cautionStart();
    EXPECT_FALSE(cautionActive()) << "no cautions with yellows off";
}

// flagStandZoneCheck reports changes: 0 for no change, 1 on entering the zone, 2 on leaving it.
// The car must therefore go from 1000 to just before the line and on to 2000 in that order. The
// flag is for the lap about to begin, so 2 laps to go shows white and 1 shows checkered.
TEST_F(FlagsOnOval, TheFlagStandShowsThePlayerItsFlag) {
    RaceCar* p = g_playerCar;
    const int32_t nearLine = world.length - 1000;
    struct Pass {
        int32_t lapsToGo;
        uint32_t conditions;
        bool caution;
        int32_t flag;
    };
    const Pass passes[] = {
        {5, 0, false, FLAG_NONE},
        {2, 0, false, FLAG_WHITE},
        {1, 0, false, FLAG_CHECKERED},
        {5, BLACK_PENALTY_CAR, false, FLAG_BLACK},
        {5, BLACK_PENALTY_CAR, true, FLAG_NONE}, // no black flag under caution
    };
    for (const Pass& pass : passes) {
        // The flag and conditions of the previous pass are removed first, since FLAG_NONE could
        // not be told from a flag left showing.
        flagShowNone();
        blackConditionsReset();
        if (pass.conditions) blackConditionSet(p, pass.conditions);
        if (pass.caution) cautionSet();
        p->lapsToGo = pass.lapsToGo;
        p->distance = 1000;
        EXPECT_EQ(flagStandZoneCheck(p), 0);
        p->distance = nearLine;
        ASSERT_EQ(flagStandZoneCheck(p), 1) << "into the stand's zone";
        flagStandTrigger(p);
        EXPECT_EQ(flagDisplayState(), pass.flag) << pass.lapsToGo << " " << pass.conditions;
        p->distance = 2000;
        EXPECT_EQ(flagStandZoneCheck(p), 2) << "out of it over the line";
        flagStandLeave(p);
        cautionClear();
    }
}

// ---- the flag display ----

TEST_F(FlagsOnOval, YellowTurnsToCautionInProgress) {
    // The animation count moves once every two steps and the change waits for a multiple of 16.
    // Step 1080 is count 540, the next multiple is 544, and that is step 1088.
    struct Run {
        bool nearStand;
        int32_t expectedStep;
    };
    // Near the stand the time line runs to step 1080 and waits for the animation count 544;
    // away from it the steps jump to 1350 at once and count 0 is already a multiple of 16.
    for (const Run run : {Run{true, 1088}, Run{false, 1}}) {
        flagStandLeave(g_playerCar);
        if (run.nearStand) flagShowGreen(); // leaves the display pending
        flagShowYellow();
        flagWidgetsUpdate();
        ASSERT_TRUE(flagDisplayActive());
        int32_t step = 0;
        // The limit of 2000 ends the loop if the display does not change, so the test fails
        // instead of hanging.
        while (flagDisplayState() == FLAG_YELLOW && step < 2000) {
            flagTick();
            ++step;
        }
        EXPECT_EQ(step, run.expectedStep) << (run.nearStand ? "near" : "away");
        EXPECT_EQ(flagDisplayState(), FLAG_CAUTION);
        // 3000 steps go well past the 1350 at which a display such as the white flag ends.
        for (int i = 0; i < 3000; ++i) flagTick();
        EXPECT_EQ(flagDisplayState(), FLAG_CAUTION) << "caution in progress stays";
    }
}

TEST_F(FlagsOnOval, DisplayEndsAfterItsTime) {
    flagStandLeave(g_playerCar);
    flagShowWhite();
    // The display has to be active before the loop, which would otherwise stop at 0 steps.
    flagWidgetsUpdate();
    int32_t steps = 0;
    while (flagDisplayActive() && steps < 2000) {
        flagTick();
        ++steps;
    }
    EXPECT_EQ(steps, 1350);
}

TEST_F(FlagsOnOval, LampWavesThroughItsFrames) {
    flagDisplayReset();
    yellowHoldCounterSet(100);
    std::vector<int32_t> frames;
    // Each frame lasts two counts, so counts 0 to 68 cover the rest frame and 34 more: frames 2 to
    // 31, then 2 to 5 as the wave starts over. Frame 1 is left out because it is the steady light
    // used for green.
    for (int32_t count = 0; count <= 2 + 2 * 33; ++count) {
        const int32_t frame = flagLampPhase(FLAG_YELLOW, count, false);
        if (frames.empty() || frames.back() != frame) frames.push_back(frame);
    }
    std::vector<int32_t> expected = {0};
    for (int32_t f = 2; f <= 31; ++f) expected.push_back(f);
    expected.insert(expected.end(), {2, 3, 4, 5});
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(flagLampMode(), 2);
    EXPECT_EQ(flagLampPhase(FLAG_GREEN, 100, false), 1) << "green lights it";
    EXPECT_EQ(flagLampMode(), 1);
}

TEST_F(FlagsOnOval, FlagmanReturnsToRest) {
    flagDisplayReset();
    flagShowWhite();
    flagWidgetsUpdate();
    int32_t frame = 0;
    for (int32_t count = 0; count < 30; ++count) frame = flagmanPhase(FLAG_WHITE, count, false);
    EXPECT_GE(frame, 5);
    EXPECT_LE(frame, 16) << "waving the flag";
    flagDisplayActiveSet(false);
    int32_t counts = 0;
    // flagmanPhase keeps its frame between calls, so the counts run on from 30. Once the display
    // is inactive he must reach the rest frame 3 within four counts.
    for (int32_t count = 30; count < 40; ++count) {
        ++counts;
        if (flagmanPhase(FLAG_WHITE, count, false) == 3) break;
    }
    EXPECT_LE(counts, 4);
}

// The phase follows the state: 0 without a caution, 1 with pit road closed, 2 with it open. Asking
// twice gives the same answer, so reading it does not move it on.
TEST_F(FlagsOnOval, PaceLightsFollowPitRoad) {
    EXPECT_EQ(paceLightPhase(false), 0);
    cautionSet();
    raceOrderHead()->lapsCompleted = 0;
    pitRoadCloseFor(place(2));
    EXPECT_EQ(paceLightPhase(false), 1);
    EXPECT_EQ(paceLightPhase(false), 1) << "pit road closed";
    pitRoadOpenAll();
    EXPECT_EQ(paceLightPhase(false), 2);
    pitRoadCloseFor(place(2));
    EXPECT_EQ(paceLightPhase(false), 1);
    cautionClear();
    EXPECT_EQ(paceLightPhase(false), 0);
}

} // namespace
