// The race step: its clock, the world step's bookkeeping of every car, the drawing poses and
// the draw list, and a field that races on the sample oval without a car inside another or
// beyond the walls.
#include "tests/fixtures/race_field.h"
#include "tests/fixtures/race_world_test.h"

#include "app/app.h"
#include "sim/data/data.h"
#include "sim/race/step_local.h"
#include "sim/race/world_local.h"
#include "world3d/world3d.h"

#include <cstdlib>
#include <vector>

namespace {

class RaceStep : public RaceWorldTest {
protected:
    void TearDown() override {
        raceFieldEnd();
        g_gameOptions = g_gameOptionsDefaults;
        RaceWorldTest::TearDown();
    }

    // A car the world step ticks without a driver: whatever the test sets stays.
    RaceCar* driverless(int32_t slot) {
        RaceCar* c = car(slot);
        carSetState(c, CAT_PLAYER, 0);
        return c;
    }

    // Cars 1..n in one line from a distance, every `gap` apart, ring and order in that order.
    void line(int32_t n, int32_t from, int32_t gap) {
        for (int32_t slot = 0; slot < RACE_CAR_SLOTS; ++slot) {
            RaceCar* c = car(slot);
            c->ringNext = c->ringPrev = slot;
            c->offTrack = slot > n;
        }
        g_world.ringHead = CAR_NONE;
        for (int32_t slot = 1; slot <= n; ++slot) {
            carPlaceAt(car(slot), from + (n - slot) * gap, lineLateralAt(LINE_RACE, from));
            carRingAppend(car(slot));
        }
        carRingRebuild();
        carPosesSaveCur();
    }

    std::vector<int32_t> listed() const {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < carDrawListCount(); ++i) out.push_back(carDrawListEntry(i)->slot);
        return out;
    }
};

TEST_F(RaceStep, ThreeStepsAreTwoHundredMilliseconds) {
    raceWorldGrid(&world);
    struct Case {
        int32_t clock, steps, after;
    } const cases[] = {
        {0, 3, 200}, {0, 30, 2000}, {67, 3, 267}, {134, 1, 200}, {1000, 6, 1400},
    };
    for (const Case& c : cases) {
        g_world.raceClock = c.clock;
        for (int32_t i = 0; i < c.steps; ++i) raceStep();
        EXPECT_EQ(raceClockMs(), c.after) << c.clock << " + " << c.steps;
    }
}

TEST_F(RaceStep, StillStepsCountUpToASpeedOf194) {
    raceWorldGrid(&world);
    RaceCar* c = driverless(5);
    struct Case {
        int32_t speed, before, after;
    } const cases[] = {{194, 3, 4}, {-194, 0, 1}, {195, 7, 0}, {-195, 7, 0}, {0, 10, 11}};
    for (const Case& k : cases) {
        c->stillCount = k.before;
        c->speed = k.speed;
        worldStep();
        EXPECT_EQ(c->stillCount, k.after) << k.speed;
    }
}

TEST_F(RaceStep, DrawnPitchAndRollAreClamped) {
    raceWorldGrid(&world);
    RaceCar* c = driverless(5);
    RaceCar* slow = car(7);
    carSetState(slow, CAT_PACE, 2); // no tick, the slow filters
    c->pitchFilter = 100000;
    c->rollFilter = -100000;
    slow->pitchFilter = 200;
    worldStep();
    EXPECT_EQ(c->pitch, 264 * 271146);
    EXPECT_EQ(c->roll, -264 * 451911);
    EXPECT_EQ(slow->pitchFilter, 200 + ((15 * (0 - 200)) >> 10));
}

TEST_F(RaceStep, HalfwayPosesWrapOverTheLine) {
    raceWorldGrid(&world);
    RaceCar* c = car(3);
    c->distance = world.length - 1000;
    c->heading = 0xFFFFF000u;
    c->lateral = 100;
    carPosesSavePrev();
    c->distance = 3000;
    c->heading = 0x1000u;
    c->lateral = -101;
    carPosesInterpolate();
    const CarPoseEntry* p = carDrawingPose(3);
    EXPECT_EQ(p->distance, 1000);
    EXPECT_EQ(p->heading, 0u);
    EXPECT_EQ(p->lateral, 0);
    raceFrameTakeCurrent();
    EXPECT_EQ(carDrawingPose(3)->distance, 3000);
}

TEST_F(RaceStep, DrawListTakesTheCarsInViewByDirection) {
    g_gameOptions.carsAhead = 3;
    g_gameOptions.carsBehind = 2;
    line(10, 2000000, 60000); // the player (slot 1) leads slots 2..10
    // Cars 2..10 are behind the player; make the player the middle car.
    carPlaceAt(car(1), 2000000 + 4 * 60000 + 30000, car(1)->lateral);
    carRingReposition(car(1));
    carPosesSaveCur();
    const int32_t a = car(1)->distance;
    struct Case {
        BinaryAngle heading;
        size_t count;
    } const cases[] = {
        // The viewed car takes one of the places ahead.
        {0, 3 + 2},           // ahead 3, behind 2
        {0x40000000u, 3 + 3}, // sideways: the ahead limit both ways
        {0x80000000u, 2 + 3}, // back: the limits swap
    };
    for (const Case& c : cases) {
        carDrawListBuild(a, c.heading, 7800000, true);
        EXPECT_EQ(listed().size(), c.count) << c.heading;
        EXPECT_EQ(listed().front(), 1);
    }
    // Looking forward a wrecked car ahead is drawn without taking a place.
    car(5)->status = CAR_WRECKED;
    carDrawListBuild(a, 0, 7800000, true);
    EXPECT_EQ(listed().size(), 4u + 2);
    carDrawListQueue();
    EXPECT_EQ(carDrawListCount(), 0);
}

TEST_F(RaceStep, DrawListStopsAtACarFarBehindTheView) {
    g_gameOptions.carsAhead = 10;
    g_gameOptions.carsBehind = 0;
    line(3, 2000000, 200000); // player at the front, the others 200000 and 400000 behind
    carDrawListBuild(car(1)->distance, 0, 7800000, true);
    // Walking ahead from the leader comes round to the cars behind it: they are too far.
    EXPECT_EQ(listed(), (std::vector<int32_t>{1}));
}

TEST_F(RaceStep, DrawListHoldsTheWholeFieldLookingSideways) {
    // Limits larger than the field: both ways take the cars-ahead limit.
    g_gameOptions.carsAhead = 60;
    g_gameOptions.carsBehind = 60;
    raceWorldGrid(&world);
    carPosesSaveCur();
    carDrawListBuild(car(1)->distance, 0x40000000u, 60000000, true);
    EXPECT_LE(carDrawListCount(), RACE_CAR_SLOTS);
    EXPECT_GE(carDrawListCount(), world.cars - 1);
}

// What a spectator would call wrong: a car inside another, or beyond the walls.
struct Watch {
    int32_t inside = 0, beyondWalls = 0, unsorted = 0;
    void look(const RaceWorldHome& w) {
        const RaceCar* head = raceRingHead();
        const RaceCar* c = head;
        for (int n = 0; c && n < RACE_CAR_SLOTS; ++n) {
            const RaceCar* behind = raceCarAt(c->ringNext);
            if (c != head && behind != head && behind->distance > c->distance) ++unsorted;
            if (!c->offTrack) {
                TrackWalls walls;
                trackWallsAt(&walls, c->distance, c->lateral);
                if (c->lateral < walls.leftLateral - 20000 ||
                    c->lateral > walls.rightLateral + 20000)
                    ++beyondWalls;
                for (const RaceCar* q = raceCarAt(c->trackAhead);
                     q && q != c && q->distance >= c->distance; q = raceCarAt(q->trackAhead)) {
                    if (q->distance - c->distance > 60000) break;
                    if (std::abs(q->distance - c->distance) < 40000 &&
                        std::abs(q->lateral - c->lateral) < 12000)
                        ++inside;
                }
            }
            c = behind;
            if (c == head) break;
        }
        (void)w;
    }
};

TEST_F(RaceStep, FieldRacesLapsWithoutACarInsideAnother) {
    RaceFieldOptions o;
    ASSERT_TRUE(raceFieldStart(&world, o)) << world.error;
    Watch watch;
    for (int s = 0; s < 4500; ++s) {
        raceStep();
        watch.look(world);
    }
    const RaceCar* leader = raceOrderHead();
    ASSERT_NE(leader, nullptr);
    EXPECT_GE(leader->lapsCompleted, 5);
    EXPECT_EQ(watch.unsorted, 0);
    EXPECT_EQ(watch.inside, 0);
    EXPECT_EQ(watch.beyondWalls, 0);
}

// One race from the fixture's seed and settings, as the records stand after n steps (the
// drawing's tail of each record left out).
std::vector<uint8_t> raceAfter(int32_t steps) {
    RaceWorldHome w;
    RaceFieldOptions o;
    o.yellows = true;
    if (!raceWorldHomeBegin(&w) || !raceFieldStart(&w, o)) return {};
    raceFieldSteps(steps);
    std::vector<uint8_t> out;
    for (const RaceCar& c : g_raceCars) {
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(&c);
        out.insert(out.end(), raw, raw + 548);
    }
    raceFieldEnd();
    raceWorldHomeEnd(&w);
    return out;
}

TEST(RaceSeed, SameSeedAndSettingsGiveTheSameRace) {
    const std::vector<uint8_t> a = raceAfter(1500);
    const std::vector<uint8_t> b = raceAfter(1500);
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(a == b);
}

} // namespace
