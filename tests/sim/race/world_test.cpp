// The race world on the sample 1.5-mile oval with the default field: set-up, the rings,
// passing and the re-sort after movement, lap crossings.
#include "tests/fixtures/race_world_test.h"

#include "core/core_text.h"
#include "sim/data/data.h"
#include "sim/race/rules_local.h"
#include "sim/race/world_local.h"

#include <cstring>
#include <vector>

namespace {

class WorldOnOval : public RaceWorldTest {
protected:
    void TearDown() override {
        g_sessionKind = 0;
        RaceWorldTest::TearDown();
    }

    // Slots along ring-next from the head (each car the one physically behind the last).
    std::vector<int32_t> ringOrder() const {
        std::vector<int32_t> out;
        const RaceCar* head = raceRingHead();
        const RaceCar* c = head;
        do {
            out.push_back(c->slot);
            c = raceCarAt(c->ringNext);
        } while (c != head && out.size() <= RACE_CAR_SLOTS);
        return out;
    }
    std::vector<int32_t> trackOrder() const {
        std::vector<int32_t> out;
        const RaceCar* anchor = raceCarAt(g_world.trackAnchor);
        const RaceCar* c = anchor;
        do {
            out.push_back(c->slot);
            c = raceCarAt(c->trackBehind);
        } while (c && c != anchor && out.size() <= RACE_CAR_SLOTS);
        return out;
    }
    std::vector<int32_t> runningOrder() const {
        std::vector<int32_t> out;
        for (const RaceCar* c = raceOrderHead(); c && out.size() <= RACE_CAR_SLOTS;
             c = raceCarAt(c->orderNext))
            out.push_back(c->slot);
        return out;
    }
    // Moves the car by an advance, as the world step does before its lap tests.
    void move(int32_t slot, int32_t advance) {
        RaceCar* c = car(slot);
        c->advance = advance;
        c->distance += advance;
        if (c->distance >= world.length) carLapCrossing(c);
        if (c->distance < 0) carLapUndone(c);
    }
    void stillAll() {
        for (int i = 0; i < world.cars; ++i) car(i)->advance = 0;
    }
};

TEST_F(WorldOnOval, SetUpGivesEveryRecordItsStartState) {
    EXPECT_EQ(world.cars, 44); // the pace car and the default list's 43
    EXPECT_EQ(g_playerCar, car(1));
    EXPECT_EQ(car(1)->stateWord, CAT_PLAYER << 4 | 5);
    EXPECT_EQ(car(0)->stateWord, CAT_PACE << 4);
    for (int i = 0; i < RACE_CAR_SLOTS; ++i) {
        const RaceCar* c = car(i);
        EXPECT_EQ(c->slot, i);
        EXPECT_EQ(c->ringNext, i);
        EXPECT_EQ(c->ringPrev, i);
        EXPECT_EQ(c->orderNext, CAR_NONE);
        EXPECT_EQ(c->bestLap, RACE_NO_TIME);
        EXPECT_EQ(c->clockStamp, RACE_NO_TIME);
        EXPECT_EQ(c->lapArmed, 1);
        EXPECT_EQ(c->pitOpen, 1);
        if (i > 1) {
            EXPECT_EQ(c->stateWord, 0) << i;
        }
    }
    // Number texts come from the roster, and the drivers' ratings with them.
    char expect[4] = {};
    std::strncpy(expect, rosterCarNumberText(12), 3);
    EXPECT_STREQ(car(12)->number, expect);
    EXPECT_STRNE(rosterDriverName(12), "");
    EXPECT_GT(rosterDriver(12)->GetAggMax(), rosterDriver(12)->GetAggMin());
}

TEST_F(WorldOnOval, NextSessionStartsFromTheSameRecords) {
    // What a session leaves in the records, and the state it leaves the cars in, is gone at the
    // next set-up: the records and the random stream come out as from the set-up before.
    randomSeed(77);
    raceWorldBegin(world.cars);
    const std::vector<RaceCar> fresh(g_raceCars, g_raceCars + RACE_CAR_SLOTS);
    const uint32_t freshDraw = randomNext();
    for (int i = 2; i < 12; ++i) {
        RaceCar* c = car(i);
        carSetState(c, CAT_COMPUTER, i % 2 ? 1 : 6); // the pacing state's exit draws
        c->trafficLimit = c->stintLength = c->phase = 9 + i;
        c->driverFlags = 0x00500000;
        c->lapsCompleted = 3;
        c->wheelAngle = 0x1234;
        c->skidLevel[2] = 40;
    }
    car(0)->lapsCompleted = 2;
    randomSeed(77);
    raceWorldBegin(world.cars);
    EXPECT_EQ(randomNext(), freshDraw);
    for (int i = 0; i < RACE_CAR_SLOTS; ++i)
        EXPECT_EQ(std::memcmp(&fresh[i], car(i), sizeof(RaceCar)), 0) << "slot " << i;
}

TEST_F(WorldOnOval, GridGivesSortedRings) {
    raceWorldGrid(&world);
    const std::vector<int32_t> ring = ringOrder();
    ASSERT_EQ(ring.size(), 44u);
    // Along ring-next the distances fall, except from the head to the car with the
    // largest distance.
    for (size_t i = 1; i + 1 < ring.size(); ++i)
        EXPECT_GE(car(ring[i])->distance, car(ring[i + 1])->distance) << i;
    for (int32_t s : ring) EXPECT_GE(car(s)->distance, raceRingHead()->distance);
    EXPECT_EQ(trackOrder().size(), 44u);
    const std::vector<int32_t> order = runningOrder();
    ASSERT_EQ(order.size(), 43u);
    EXPECT_EQ(order.front(), 1);
    // The array ends with 0 after the 43 cars and the table gives each car its place.
    const int32_t* slots = runningOrderSlots();
    const int32_t* places = runningOrderPlaces();
    EXPECT_EQ(slots[43], 0);
    for (int p = 0; p < 43; ++p) EXPECT_EQ(places[slots[p]], p);
    EXPECT_EQ(places[0], -1);
}

// A car out of the running stays in the distance ring and leaves the on-track ring, and a
// walk that starts at it still finds the field.
TEST_F(WorldOnOval, WithdrawnPlayerLeavesOnlyTheTrackRing) {
    raceWorldGrid(&world);
    playerCarWithdraw();
    EXPECT_EQ(car(1)->status, CAR_WITHDRAWN);
    EXPECT_EQ(car(1)->lateral, LATERAL_OFF_WORLD);
    EXPECT_TRUE(carCategoryIs(car(1), CAT_PARKED));
    EXPECT_EQ(ringOrder().size(), 44u);
    const std::vector<int32_t> onTrack = trackOrder();
    EXPECT_EQ(onTrack.size(), 43u);
    for (int32_t s : onTrack) EXPECT_NE(s, 1);
    EXPECT_NE(car(1)->trackAhead, 1);
    EXPECT_FALSE(car(car(1)->trackAhead)->offTrack);
}

// Who takes whose place when one car passes the one directly ahead of it.
TEST_F(WorldOnOval, PassTakesThePlaceOnlyOnTheSameLapOrAtTheLine) {
    struct Case {
        const char* what;
        int32_t aDistance, bDistance, aLaps, bLaps;
        bool bFinished, takes;
    };
    const Case cases[] = {
        {"same lap", 2000000, 1990000, 5, 5, false, true},
        {"a car a lap down gets by", 2000000, 1990000, 6, 5, false, false},
        {"at the line, crossing first", 1000, 12000000, 4, 5, false, true},
        {"at the line, a lap down", 1000, 12000000, 5, 5, false, false},
        {"past a finished car", 2000000, 1990000, 5, 5, true, false},
    };
    g_sessionKind = 5;
    for (const Case& k : cases) {
        raceWorldGrid(&world);
        RaceCar* b = car(5);
        RaceCar* a = raceCarAt(b->ringNext);
        ASSERT_EQ(a->orderPrev, b->slot);
        a->distance = k.aDistance, b->distance = k.bDistance;
        a->lapsToGo = k.aLaps, b->lapsToGo = k.bLaps;
        b->finished = k.bFinished;
        carPass(a, b);
        EXPECT_EQ(a->ringNext, b->slot) << k.what;
        EXPECT_EQ(b->ringPrev, a->slot) << k.what;
        EXPECT_EQ(a->orderNext == b->slot, k.takes) << k.what;
        b->finished = 0;
    }
}

TEST_F(WorldOnOval, PassInAOneCarRingChangesNothing) {
    RaceCar* a = car(3);
    carRingAppend(a);
    carPass(a, a);
    EXPECT_EQ(a->ringNext, 3);
    EXPECT_EQ(a->ringPrev, 3);
    EXPECT_EQ(raceRingHead(), a);
}

// The re-sort after a step finds exactly the passes that the advances made, across the
// line too, and takes no car past another for moving the field's numbering.
TEST_F(WorldOnOval, ResortFindsThePassesOfTheStep) {
    g_sessionKind = 5;
    raceWorldGrid(&world);
    stillAll();
    // The third car drives 300000 this step: past the two cars of the row ahead (240000).
    const std::vector<int32_t> before = runningOrder();
    const int32_t third = before[2];
    move(third, 300000);
    raceResort();
    runningOrderSnapshot();
    std::vector<int32_t> after = runningOrder();
    EXPECT_EQ(after[0], third);
    EXPECT_EQ(after[1], before[0]);
    EXPECT_EQ(after[2], before[1]);
    EXPECT_EQ(std::vector<int32_t>(after.begin() + 3, after.end()),
              std::vector<int32_t>(before.begin() + 3, before.end()));

    // The whole field moves on one lap's worth over the line in turn: nobody passes.
    for (int step = 0; step < 200; ++step) {
        for (int32_t s : ringOrder()) move(s, 70000);
        raceResort();
    }
    runningOrderSnapshot();
    EXPECT_EQ(runningOrder(), after);
    const std::vector<int32_t> ring = ringOrder();
    for (size_t i = 1; i + 1 < ring.size(); ++i)
        EXPECT_GE(car(ring[i])->distance, car(ring[i + 1])->distance);
}

TEST_F(WorldOnOval, ResortOfACarPutDownElsewhereRebuildsWithoutPasses) {
    g_sessionKind = 5;
    raceWorldGrid(&world);
    stillAll();
    const std::vector<int32_t> before = runningOrder();
    RaceCar* last = car(before.back());
    carPlaceAt(last, last->distance + 2000000, last->lateral);
    raceResort();
    EXPECT_EQ(runningOrder(), before);
    const std::vector<int32_t> ring = ringOrder();
    for (size_t i = 1; i + 1 < ring.size(); ++i)
        EXPECT_GE(car(ring[i])->distance, car(ring[i + 1])->distance);
}

// The lap wrap keeps the distance on the lap whatever the advance, backwards too.
TEST_F(WorldOnOval, LapWrapIsAModulo) {
    struct Case {
        int64_t distance;
        int32_t expect;
    };
    const int32_t L = world.length;
    const Case cases[] = {
        {L, 0},      {int64_t(L) + 150, 150},  {2 * int64_t(L) + 300, 300},
        {-5, L - 5}, {-int64_t(L) - 5, L - 5},
    };
    for (const Case& k : cases) {
        RaceCar* c = car(9);
        c->distance = static_cast<int32_t>(k.distance);
        c->advance = 100;
        if (c->distance >= L)
            carLapCrossing(c);
        else
            carLapUndone(c);
        EXPECT_EQ(c->distance, k.expect) << k.distance;
        EXPECT_GE(c->distance, 0);
        EXPECT_LT(c->distance, L);
    }
    // A car moving backwards over the line must cross again before its lap counts.
    RaceCar* c = car(9);
    c->lapArmed = 1;
    c->distance = -10;
    carLapUndone(c);
    EXPECT_EQ(c->lapArmed, 0);
    c->distance = L + 10;
    carLapCrossing(c);
    EXPECT_EQ(c->lapArmed, 1);
}

// A crossing inside a step is placed by interpolation: an advance of 600 that ends 150 past
// the line in a 67 ms step crosses 50 ms into it; the client's lap record carries it.
TEST_F(WorldOnOval, ClientCrossingIsTimedInsideTheStepAndChecked) {
    RaceCar* me = g_playerCar;
    g_world.raceClock = 100000;
    g_world.stepLength = 67;
    g_clientLaps.lastCrossTime = 40000;
    me->lapArmed = 0;
    me->distance = world.length + 150;
    me->advance = 600;
    clientLapCrossing(me);
    EXPECT_EQ(me->lapArmed, 1); // the first crossing only arms the lap
    EXPECT_EQ(g_clientLaps.lastCrossTime, 40000);
    me->distance = world.length + 150;
    clientLapCrossing(me);
    EXPECT_EQ(g_clientLaps.lastCrossTime, 100050);
    EXPECT_EQ(g_clientLaps.prevCrossTime, 40000);
    EXPECT_EQ(me->distance, 150);

    LapRecord r{};
    r.crossTime = 100050;
    r.check = lapRecordCheck(&r);
    const uint32_t check = r.check;
    r.check = 0;
    EXPECT_EQ(lapRecordCheck(&r), check); // the check field itself does not count
    r.crossTime++;
    EXPECT_NE(lapRecordCheck(&r), check);
}

TEST_F(WorldOnOval, ClientLastLapNeedsAWholeSecond) {
    struct Case {
        int32_t last, prev, expect;
    };
    const Case cases[] = {
        {5000, 4000, 1000},
        {5000, 4001, RACE_NO_TIME},
        {5000, RACE_NO_CROSSING, RACE_NO_TIME},
        {0x1000000 + 2000, 1000, RACE_NO_TIME},
        {RACE_NO_CROSSING, RACE_NO_CROSSING, RACE_NO_TIME},
    };
    for (const Case& k : cases) {
        g_clientLaps.lastCrossTime = k.last;
        g_clientLaps.prevCrossTime = k.prev;
        EXPECT_EQ(clientLastLapTime(), k.expect) << k.last << " " << k.prev;
    }
}

TEST_F(WorldOnOval, MotionResetClearsTimesAndSkids) {
    RaceCar* c = car(4);
    c->crossTime = 1234, c->prevCrossTime = 99, c->lapsToGo = 7, c->speed = 100;
    c->skidLevel[2] = 50;
    carMotionReset(c);
    EXPECT_EQ(c->crossTime, RACE_NO_CROSSING);
    EXPECT_EQ(c->prevCrossTime, RACE_NO_CROSSING);
    EXPECT_EQ(c->lapsToGo, 0);
    EXPECT_EQ(c->speed, 0);
    for (int32_t l : c->skidLevel) EXPECT_EQ(l, -1);
}

TEST_F(WorldOnOval, CornersTurnWithTheHeading) {
    struct Case {
        int32_t kind, chassis;
        BinaryAngle heading;
        int32_t x, y;
    };
    const Case cases[] = {
        {0, 0, 0, 30000, 14250},
        {2, 1, 0, 30000, -14250},
        {3, 2, 0, -28000, -15500},
        {4, 3, 0, -28000, 15500},
        {7, 0, 0, 0, 0},
        {0, 0, 0x40000000u, -14250, 30000},
        {4, 0, 0x80000000u, 28327, -16017},
    };
    for (const Case& k : cases) {
        int32_t x = 0, y = 0;
        carCornerXY(k.kind, k.chassis, 1000, 2000, k.heading, &x, &y);
        EXPECT_NEAR(x, 1000 + k.x, 1) << k.kind << " " << k.heading;
        EXPECT_NEAR(y, 2000 + k.y, 1) << k.kind << " " << k.heading;
    }
}

} // namespace
