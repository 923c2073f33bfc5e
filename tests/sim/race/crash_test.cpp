// Collisions and damage on the sample oval: the wall contact at a few closing speeds, the
// contact of two cars, the severity roll, the incident timer, the spin of a computer car and
// the crash list that takes wrecks off the track.
#include "tests/fixtures/race_world_test.h"

#include "app/app.h"
#include "sim/data/data.h"
#include "sim/race/crash_local.h"
#include "sim/race/rules_local.h"
#include "sim/race/world_local.h"

#include <cstdlib>

namespace {

constexpr BinaryAngle DEG = 11930465u;

class Crash : public RaceWorldTest {
protected:
    void SetUp() override {
        RaceWorldTest::SetUp();
        raceWorldGrid(&world);
        ASSERT_TRUE(crashBegin());
    }
    void TearDown() override {
        crashEnd();
        g_sessionKind = 0;
        g_raceOptions = g_raceOptionsDefaults;
        RaceWorldTest::TearDown();
    }

    // A distance on the front straight, well clear of the pit road.
    int32_t straight() const { return world.length / 2; }

    // The body's outermost point toward positive laterals, for a heading.
    static int32_t reach(BinaryAngle heading) {
        const int64_t s = fixSin(heading), c = fixCos(heading);
        return static_cast<int32_t>((56800 * s + 17000 * c) >> 30);
    }
};

TEST_F(Crash, BodyClearOfTheWallsTouchesNothing) {
    RigidBody* b = carBody(car(3));
    const int32_t d = straight();
    TrackWalls w;
    ASSERT_TRUE(trackWallsAt(&w, d, lineLateralAt(LINE_RACE, d)));
    const int32_t middle = (w.leftLateral + w.rightLateral) / 2;
    rigidBodySetPose(b, d, middle, 0, 15427);
    rigidBodyMove(b, d + 80000, middle + 2000, 0, 0);
    EXPECT_FALSE(crashCarWall(b));
    EXPECT_EQ(b->lateral, middle + 2000);
}

TEST_F(Crash, WallImpactGrowsWithTheClosingSpeed) {
    RigidBody* b = carBody(car(3));
    const int32_t d = straight();
    TrackWalls w;
    ASSERT_TRUE(trackWallsAt(&w, d, lineLateralAt(LINE_RACE, d)));
    // Ten degrees into the outer wall: the front corner alone goes in, by the closing speed.
    struct Case {
        int32_t closing;
        bool damages, heavy;
    } const cases[] = {{3000, false, false}, {12000, true, false}, {40000, true, true}};
    int32_t last = 0;
    for (const Case& c : cases) {
        const int32_t at = w.rightLateral - reach(10 * DEG) + c.closing;
        rigidBodySetPose(b, d, at - c.closing, 10 * DEG, 15427);
        rigidBodyMove(b, d, at, 10 * DEG, 0);
        ASSERT_TRUE(crashCarWall(b)) << c.closing;
        EXPECT_GT(b->impulseMax, last);
        last = b->impulseMax;
        EXPECT_EQ(b->impulseMax > 400585, c.damages) << c.closing;
        EXPECT_EQ(b->impulseMax >= 1201758, c.heavy) << c.closing;
        // Back inside (a hard hit within a few per cent, the rest the next step), and
        // turned along the wall.
        for (const RigidBodyPoint& p : b->points)
            EXPECT_LE(p.lateral, w.rightLateral + 200 + c.closing / 10) << c.closing;
        EXPECT_LT(b->heading, 10 * DEG) << c.closing;
    }
}

struct Pair {
    RaceCar* behind;
    RaceCar* ahead;
};

class CarContact : public Crash {
protected:
    // Two cars on the straight, nose to tail, overlapping by `overlap` after this step's
    // motion; the one behind closes at `closing`.
    Pair nose(int32_t closing, int32_t overlap) {
        RaceCar* a = car(5);
        RaceCar* b = car(6);
        const int32_t d = straight(), lat = lineLateralAt(LINE_RACE, d);
        for (RaceCar* c : {a, b}) {
            carPlaceAt(c, d, lat);
            c->stepLateralSpeed = c->lateralSpeed = 0;
            c->stepYawRate = c->yawRate = 0;
            c->heading = 0;
            c->pathScale = 4096; // a straight: distance is length
            carPushTake(c);
        }
        // From the nose of the one behind to the tail of the one ahead.
        int32_t nose, tail, across;
        rigidBodyOutlinePoint(rigidBodyOutlineFor(rosterChassis(5)), 1, &nose, &across);
        rigidBodyOutlinePoint(rigidBodyOutlineFor(rosterChassis(6)), 3, &tail, &across);
        b->distance = d + nose - tail - overlap + closing;
        a->speed = a->stepSpeed = 60000 + closing;
        b->speed = b->stepSpeed = 60000;
        return {a, b};
    }
};

TEST_F(CarContact, ClosingCarsTradeSpeedAndPartByTheOverlap) {
    int32_t lastChange = 0;
    for (int32_t closing : {3000, 12000, 30000}) {
        const Pair p = nose(closing, 4000);
        ASSERT_TRUE(carCarCollide(p.behind, p.ahead)) << closing;
        const int32_t slower = 60000 + closing - p.behind->speed, faster = p.ahead->speed - 60000;
        EXPECT_GT(slower, 0) << closing;
        EXPECT_NEAR(slower, faster, 2) << closing;
        EXPECT_GT(slower, lastChange) << closing;
        lastChange = slower;
        // Pushed apart by the overlap between them.
        const int32_t apart = carPushTake(p.ahead) - carPushTake(p.behind);
        EXPECT_GE(apart, 4000) << closing;
        EXPECT_LT(apart, 4000 + 500) << closing;
    }
}

TEST_F(CarContact, ARacingCarKickedIntoATurnOfFourDegreesAStepSpins) {
    // Nose to tail: square behind (the push goes through both centres) or all but a car over,
    // so that the front corner of the car behind meets the rear corner of the other, which is
    // turning at 3 degrees a step along its line. A kick that leaves a car turning at 4 degrees
    // a step or more spins it, however light the graze.
    struct Case {
        int32_t closing, across;
        bool spins;
    } const cases[] = {{3000, 0, false}, {300, 33000, true}, {40000, 33000, true}};
    for (const Case& k : cases) {
        const Pair p = nose(k.closing, 3000);
        p.behind->lateral += k.across;
        for (RaceCar* c : {p.behind, p.ahead}) {
            carSetState(c, CAT_COMPUTER, 6);
            c->spinCount = 0;
        }
        p.ahead->yawRate = -static_cast<int32_t>(3 * DEG);
        ASSERT_TRUE(carCarCollide(p.behind, p.ahead)) << k.closing;
        EXPECT_EQ(std::abs(p.ahead->yawRate) >= static_cast<int32_t>(4 * DEG), k.spins)
            << k.closing;
        EXPECT_EQ(carStateIs(p.ahead, 7), k.spins) << k.closing;
    }
}

TEST_F(CarContact, SeparatingCarsOnlyPart) {
    const Pair p = nose(-2000, 3000); // the car behind falls back
    ASSERT_TRUE(carCarCollide(p.behind, p.ahead));
    EXPECT_EQ(p.behind->speed, 58000);
    EXPECT_EQ(p.ahead->speed, 60000);
    EXPECT_GT(carPushTake(p.ahead) - carPushTake(p.behind), 3000);
}

TEST_F(CarContact, CarsFarApartAcrossOrATowedPlayerDoNotTouch) {
    Pair p = nose(5000, 4000);
    p.ahead->lateral = p.behind->lateral + 102000;
    EXPECT_FALSE(carCarCollide(p.behind, p.ahead));
    p = nose(5000, 4000);
    EXPECT_FALSE(carCarCollide(p.behind, p.behind));
    // The player's car is slot 1: towed, it passes through.
    RaceCar* player = car(1);
    carPlaceAt(player, p.behind->distance, p.behind->lateral);
    player->stepSpeed = p.behind->stepSpeed;
    towTruckStart();
    EXPECT_FALSE(carCarCollide(player, p.ahead));
    towTruckReset();
}

TEST_F(Crash, SeverityRollBands) {
    randomSeed(7);
    struct Case {
        int32_t x, y, damage, low, high;
    } const cases[] = {
        {0, 0, 2, 1, 1},          // nothing to roll
        {56000, 56000, 2, 3, 3},  // the mean alone reaches 28000
        {30000, 30000, 1, 2, 3},  // reduced damage halves both
        {10000, 0, 2, 1, 2},      // at most 10000 + 10010 + 5000
        {-20000, 20000, 2, 2, 3}, // magnitudes
    };
    for (const Case& c : cases) {
        g_raceOptions.damage = c.damage;
        for (int i = 0; i < 50; ++i) {
            const int32_t r = damageSeverityRoll(6, c.x, c.y);
            EXPECT_GE(r, c.low) << c.x << "," << c.y;
            EXPECT_LE(r, c.high) << c.x << "," << c.y;
        }
    }
}

TEST_F(Crash, LightHitsNeverDamageAWheel) {
    RaceCar* c = car(8);
    carSetState(c, CAT_COMPUTER, 6);
    EXPECT_EQ(damageApply(c, 2, 10, 10), 0);
    EXPECT_EQ(damageApply(c, 9, 10, 10), 1);
    // Nor anything on the pace laps or in the caution line.
    carSetState(c, CAT_COMPUTER, 5);
    EXPECT_EQ(damageApply(c, 9, 60000, 60000), 0);
}

TEST_F(Crash, IncidentTimerDrawsFromItsRange) {
    struct Case {
        int32_t low, high, from, to;
    } const cases[] = {{5, 5, 5, 5}, {3, 10, 3, 9}, {-4, 2, 0, 1}, {7, 2, 7, 7}};
    for (const Case& c : cases) {
        for (int i = 0; i < 20; ++i) {
            aiIncidentTimerSet(c.low, c.high);
            EXPECT_GE(aiIncidentTimer(), c.from) << c.low << ".." << c.high;
            EXPECT_LE(aiIncidentTimer(), c.to) << c.low << ".." << c.high;
        }
    }
    aiIncidentTimerSet(2, 2);
    EXPECT_EQ(aiIncidentTimerLap(), 1);
    EXPECT_EQ(aiIncidentTimerLap(), 0);
    EXPECT_EQ(aiIncidentTimerLap(), 0);
    aiIncidentTimerSet(0, 0);
}

TEST_F(Crash, SpinIsJudgedByYawSpeedAndSlide) {
    RaceCar* c = car(9);
    carSetState(c, CAT_COMPUTER, 6);
    struct Case {
        int32_t yaw, speed, lateralSpeed, count;
        bool spinning;
        int32_t countAfter;
    } const cases[] = {
        {static_cast<int32_t>(6 * DEG), 40000, 0, 10, true, 0},     // turning fast
        {static_cast<int32_t>(1 * DEG), 300, 0, 10, true, 11},      // crawling, early
        {static_cast<int32_t>(1 * DEG), 300, 0, 30, false, 31},     // crawling too long
        {static_cast<int32_t>(1 * DEG), 40000, 3000, 5, false, 6},  // about 4 degrees of slide
        {static_cast<int32_t>(-1 * DEG), 40000, 20000, 5, true, 0}, // about 27 degrees
    };
    for (const Case& k : cases) {
        c->yawRate = k.yaw;
        c->speed = k.speed;
        c->lateralSpeed = k.lateralSpeed;
        c->heading = 0;
        c->spinCount = k.count;
        EXPECT_EQ(carSpinning(c), k.spinning) << k.yaw << " " << k.speed << " " << k.count;
        EXPECT_EQ(c->spinCount, k.countAfter);
    }
}

TEST_F(Crash, SpunCarSlowsAndRacesOn) {
    g_sessionKind = 5;
    RaceCar* c = car(9);
    carSetState(c, CAT_COMPUTER, 6);
    c->speed = c->stepSpeed = 40000;
    c->yawRate = c->stepYawRate = static_cast<int32_t>(8 * DEG);
    carEnterCrash(c);
    EXPECT_TRUE(carStateIs(c, 7));
    EXPECT_TRUE(crashListHas(c));
    int32_t steps = 0;
    for (; carStateIs(c, 7) && steps < 600; ++steps) {
        carCrashTick(c);
        c->distance = (c->distance + c->advance) % world.length;
        c->lateral += c->lateralSpeed + c->lateralAccel / 2;
        c->lateralSpeed += c->lateralAccel;
        c->heading += static_cast<BinaryAngle>(c->yawRate);
    }
    EXPECT_LT(steps, 600);
    EXPECT_FALSE(crashListHas(c));
    EXPECT_EQ(c->status, CAR_RUNNING);
    EXPECT_LT(c->speed, 40000);
}

TEST_F(Crash, SpinDecayHoldsAtASpeedOfMinusOne) {
    RaceCar* c = car(9);
    carSetState(c, CAT_COMPUTER, 7);
    c->speed = -1;
    c->lateralSpeed = 0;
    c->yawRate = static_cast<int32_t>(20 * DEG);
    carCrashTick(c);
    EXPECT_LE(c->speed, 0);
}

TEST_F(Crash, CrashListTakesAWreckOffTheTrack) {
    RaceCar* c = car(9);
    carSetState(c, CAT_COMPUTER, 6);
    c->speed = c->stepSpeed = 30000;
    carEnterCrash(c);
    car(1)->speed = 0; // the player stands: every wreck may go
    int32_t steps = 0;
    while (crashListHas(c) && steps < 400) {
        crashListCleanup();
        ++steps;
    }
    EXPECT_GE(steps, 120);
    EXPECT_FALSE(crashListHas(c));
    EXPECT_TRUE(carCategoryIs(c, CAT_PARKED));
    EXPECT_EQ(c->offTrack, 1);
    EXPECT_EQ(c->status, CAR_WRECKED);
    EXPECT_EQ(c->lateral, LATERAL_OFF_WORLD);
}

} // namespace
