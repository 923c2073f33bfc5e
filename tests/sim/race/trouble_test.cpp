// Car trouble on the sample oval: the trouble classes, the caution a stopped car throws, the
// failure pick and roll, and the tow of a stranded player to its pit stall.
#include "tests/fixtures/race_world_test.h"

#include "app/app.h"
#include "sim/data/data.h"
#include "sim/race/crash_local.h"
#include "sim/race/pit_local.h"
#include "sim/race/rules_local.h"
#include "sim/race/step_local.h"
#include "sim/race/world_local.h"

namespace {

constexpr BinaryAngle DEG = 11930465u;

class Trouble : public RaceWorldTest {
protected:
    void SetUp() override {
        RaceWorldTest::SetUp();
        raceWorldGrid(&world);
        ASSERT_TRUE(crashBegin());
    }
    void TearDown() override {
        crashEnd();
        towTruckReset();
        cautionClear();
        g_sessionKind = 0;
        g_raceOptions = g_raceOptionsDefaults;
        RaceWorldTest::TearDown();
    }
    // A car racing on the back straight.
    RaceCar* racing(int32_t slot) {
        RaceCar* c = car(slot);
        carSetState(c, CAT_COMPUTER, 6);
        carPlaceAt(c, world.length / 2, lineLateralAt(LINE_RACE, world.length / 2));
        c->speed = 60000;
        c->damage = 0;
        c->inPitArea = 0;
        return c;
    }
};

TEST_F(Trouble, PickOfTheFailureTable) {
    struct Case {
        int32_t pick, kind;
    } const cases[] = {{0, 1},  {34, 1},  {35, 2},  {46, 2},  {47, 3},  {53, 4},  {60, 6},
                       {62, 8}, {64, 11}, {66, 12}, {67, 14}, {68, 17}, {69, 18}, {70, 20}};
    for (const Case& c : cases) EXPECT_EQ(failureKindForPick(c.pick), c.kind) << c.pick;
}

TEST_F(Trouble, ClassesByWhatAilsTheCar) {
    struct Case {
        const char* what;
        int32_t speed;
        BinaryAngle heading;
        uint32_t damage;
        int32_t status;
        int32_t cls;
    } const cases[] = {
        {"fine", 60000, 0, 0, CAR_RUNNING, 0},
        {"slow", 11000, 0, 0, CAR_RUNNING, 2},
        {"turned", 60000, 61 * DEG, 0, CAR_RUNNING, 3},
        {"turned the other way", 60000, 0u - 70 * DEG, 0, CAR_RUNNING, 3},
        {"a bent wheel", 60000, 0, 2u << 0, CAR_RUNNING, 4},
        {"a bent wheel, turned", 60000, 90 * DEG, 2u << 2, CAR_RUNNING, 6},
        {"two bent wheels", 60000, 0, (2u << 4) | (2u << 6), CAR_RUNNING, 7},
        {"a wheel off a computer car", 60000, 0, 3u << 6, CAR_RUNNING, 8},
        {"out of the race", 0, 90 * DEG, 0, CAR_WRECKED, 0},
    };
    for (const Case& k : cases) {
        RaceCar* c = racing(4);
        c->speed = k.speed;
        c->heading = k.heading;
        c->damage = k.damage;
        c->status = k.status;
        EXPECT_EQ(carTroubleClass(c), k.cls) << k.what;
    }
}

TEST_F(Trouble, StoppedCarInTheWayThrowsACaution) {
    g_sessionKind = 5;
    g_raceOptions.yellows = 1;
    g_raceOptions.paceLap = 0;
    struct Case {
        int32_t clock, behindGap, behindLateral;
        bool caution;
    } const cases[] = {
        {60000, 300000, 0, true},      // a faster car coming in its lane
        {60000, 300000, 50000, false}, // ... in another lane: one alone is no caution
        {60000, 600000, 0, false},     // ... still far back
        {4000, 300000, 0, false},      // the first five seconds of a race without a pace lap
    };
    for (const Case& k : cases) {
        cautionClear();
        g_world.raceClock = k.clock;
        RaceCar* stopped = racing(10);
        stopped->speed = 0;
        stopped->heading = 100 * DEG;
        RaceCar* behind = racing(11);
        behind->distance = stopped->distance - k.behindGap;
        behind->lateral = stopped->lateral + k.behindLateral;
        carRingRebuild();
        ASSERT_EQ(raceCarAt(stopped->ringNext), behind) << k.behindGap;
        troubleCautionCheck();
        EXPECT_EQ(cautionActive(), k.caution)
            << k.clock << " " << k.behindGap << " " << k.behindLateral;
    }
}

// Under green the fuel calls a computer car in: with no fuel laps left it has this lap's fuel,
// so it comes in unless this lap is its last (a lapped car's race ends with the leader's), and
// with fuel left it stays out.
TEST_F(Trouble, ComputerCarPitsForFuelUnlessItsLastLap) {
    g_sessionKind = 5;
    struct Case {
        int32_t fuelLaps, lapsToGo, leaderLapsToGo;
        bool pits;
    } const cases[] = {
        {0, 30, 30, true},  {0, 6, 6, true},  {0, 2, 2, true}, // dry with laps to run
        {0, 1, 1, false},                                      // its last lap
        {0, 3, 1, true},                                       // lapped, two laps left
        {3, 30, 30, false}, {1, 6, 6, false},                  // fuel left
    };
    RaceCar* leader = racing(2);
    g_world.orderHead = leader->slot;
    for (const Case& k : cases) {
        RaceCar* c = racing(6);
        c->lapsToGo = k.lapsToGo;
        c->fuelLapsLeft = k.fuelLaps;
        c->stintLength = 40;
        leader->lapsToGo = k.leaderLapsToGo;
        leader->finished = 0;
        EXPECT_EQ(carWantsPit(c), k.pits) << k.fuelLaps << " fuel laps, " << k.lapsToGo
                                          << " to go, the leader " << k.leaderLapsToGo;
    }
}

// Under green with fuel to the end, only damage worth a stop calls a computer car in.
TEST_F(Trouble, ComputerCarPitsForDamageWorthAStop) {
    g_sessionKind = 5;
    struct Case {
        const char* what;
        uint32_t damage;
        bool pits;
    } const cases[] = {
        {"clean", 0, false},
        {"a dented wheel", 1u << 0, false},
        {"dents all round", (1u << 2) | (1u << 8) | (1u << 14) | (1u << 24), false},
        {"a bent wheel", 2u << 4, true},
        {"a wheel off", 3u << 6, true},
        {"a mendable panel crushed", 2u << 12, true},
        {"a failure", 0x80000000u, true},
    };
    for (const Case& k : cases) {
        RaceCar* c = racing(6);
        c->damage = k.damage;
        c->lapsToGo = 5;
        c->fuelLapsLeft = 20;
        EXPECT_EQ(carWantsPit(c), k.pits) << k.what;
    }
}

// The seed after which the failure roll fails, and its pick is the delayed failure or not.
uint32_t failingSeed(bool delayed) {
    for (uint32_t seed = 1;; seed += 2) {
        randomSeed(seed);
        if ((randomNext() >> 8) % 1800000 > 50) continue;
        const bool one = failureKindForPick(raceRandom(71)) == 1;
        if (one == delayed) return seed;
    }
}

TEST_F(Trouble, DelayedFailureIsNeverThePlayers) {
    RaceCar* player = car(1);
    randomSeed(failingSeed(true));
    carFailureRoll(player);
    EXPECT_EQ(player->failureKind, 0);

    RaceCar* c = racing(12);
    randomSeed(failingSeed(true));
    carFailureRoll(c);
    EXPECT_EQ(c->failureKind, 1);
    EXPECT_GE(c->spinCount, 2);
    EXPECT_LE(c->spinCount, 6);

    RaceCar* d = racing(13);
    d->fuelLapsLeft = 9;
    randomSeed(failingSeed(false));
    carFailureRoll(d);
    EXPECT_GT(d->failureKind, 1);
    EXPECT_EQ(d->fuelLapsLeft, 1); // it pits at the next chance
    EXPECT_EQ(d->smokeSteps, -1);
}

TEST_F(Trouble, TowTimerArmsOnceWithinItsWindow) {
    g_world.raceClock = 100000;
    towTruckArmTimer();
    const int32_t t = towTruckTime();
    EXPECT_GE(t, 120000);
    EXPECT_LT(t, 140000);
    g_world.raceClock = 130000;
    towTruckArmTimer();
    EXPECT_EQ(towTruckTime(), t);
}

TEST_F(Trouble, TowBringsTheStrandedPlayerToItsStall) {
    RaceCar* player = car(1);
    ASSERT_TRUE(carStallFindDefault(player));
    playerPitBoxSetup();
    const PitStall* stall = carPitStall(player);
    // Stopped across the track a third of a lap before its stall.
    carPlaceAt(player, (stall->centre + world.length * 2 / 3) % world.length,
               lineLateralAt(LINE_RACE, 0));
    player->heading = 80 * DEG;
    carRingReposition(player);
    playerPhysicsReset();
    towTruckStart();
    ASSERT_TRUE(towStranded());
    int32_t steps = 0;
    for (; towStranded() && steps < 4000; ++steps) towTruckStep();
    EXPECT_LT(steps, 4000);
    EXPECT_EQ(pitStopState(linkOf(player)), 1);
    EXPECT_LE(std::abs(player->lateral - stallLateral(stall)), 6000);
    EXPECT_TRUE(inPitBox(player->distance, player->lateral));
    EXPECT_EQ(player->heading, 0u);
    EXPECT_EQ(playerPhysicsDistance(), player->distance);
}

} // namespace
