// The caution line and the pace laps: the chain behind the pace car, its order, the two
// lines, and the field lining up behind the pace car in its files.
#include "tests/fixtures/race_field.h"
#include "tests/fixtures/race_world_test.h"
#include "tests/sim/race/ai_field.h"

#include "sim/data/data.h"
#include "sim/race/ai_local.h"
#include "sim/race/pace_local.h"
#include "sim/race/pit_local.h"
#include "sim/race/rules_local.h"
#include "sim/race/world_local.h"

#include <cstdlib>
#include <vector>

namespace {

class CautionLine : public RaceWorldTest {
protected:
    void SetUp() override {
        RaceWorldTest::SetUp();
        g_sessionKind = 5;
        cautionLineRaceStart();
        // The pace car is out leading the field.
        carSetState(car(0), CAT_PACE, 1);
        ASSERT_FALSE(paceCarPulledOff());
    }
    void TearDown() override {
        g_sessionKind = 0;
        RaceWorldTest::TearDown();
    }
    // The chain from the head along the links behind.
    std::vector<int32_t> chain() {
        std::vector<int32_t> out;
        for (RaceCar* c = cautionLineHead(); c && out.size() < 50; c = carLink(c->cautionBehind))
            out.push_back(c->slot);
        return out;
    }
    void put(int32_t slot, int32_t distance, int32_t laps) {
        carPlaceAt(car(slot), distance, lineLateralAt(LINE_RACE, distance));
        car(slot)->lapsCompleted = laps;
    }
};

TEST_F(CautionLine, CarsJoinInCautionOrderAndLeaveClosingTheGap) {
    const int32_t L = world.length;
    put(0, L / 2, 1);
    for (int32_t slot : {2, 3, 4}) car(slot)->cautionValue = 1;
    put(3, L / 2 - 600000, 0);
    put(2, L / 2 - 200000, 0);
    put(4, L / 2 - 1200000, -1); // a lap down
    for (int32_t slot : {4, 3, 2}) AddToCautionLine(car(slot));
    EXPECT_EQ(chain(), (std::vector<int32_t>{0, 2, 3, 4}));
    EXPECT_EQ(car(2)->cautionValue, 0);
    EXPECT_TRUE(carIsAhead(car(2), car(3)));
    EXPECT_TRUE(carIsAhead(car(3), car(4)));
    EXPECT_FALSE(carIsAhead(car(4), car(2)));
    // Taking a car out links its neighbours; taking the first makes the next the first.
    RemoveFromCautionLine(car(3));
    EXPECT_EQ(chain(), (std::vector<int32_t>{0, 2, 4}));
    EXPECT_EQ(car(3)->cautionValue, 1);
    RemoveFromCautionLine(car(0));
    EXPECT_EQ(cautionLineHead(), car(2));
    EXPECT_EQ(car(2)->cautionAhead, CAR_NONE);
}

TEST_F(CautionLine, LappedCarsFormTheSecondLine) {
    const int32_t L = world.length;
    put(0, L / 2, 1);
    put(2, L / 2 - 200000, 0);
    put(3, L / 2 - 400000, 0);
    car(3)->lapsBehind = 1;
    for (int32_t slot : {2, 3}) {
        car(slot)->cautionValue = 1;
        AddToCautionLine(car(slot));
    }
    cautionTwoLinesClear();
    cautionTwoLinesPlace(car(3));
    EXPECT_EQ(car(3)->secondLine, 1);
    EXPECT_EQ(cautionPaceLeader(1), car(3));
    EXPECT_EQ(car(3)->cautionAhead, 0);
    // The lead-lap car keeps its place in the first line.
    cautionTwoLinesPlace(car(2));
    EXPECT_EQ(car(2)->secondLine, 0);
    EXPECT_EQ(car(2)->cautionAhead, 0);
    // A line number past the three the track may have joins the last.
    car(4)->cautionValue = 1;
    cautionLineAppend(car(4), 7);
    EXPECT_EQ(cautionPaceLeader(2), car(4));
    EXPECT_EQ(cautionPaceLeader(7), nullptr);
}

class PaceLaps : public RaceWorldTest {
protected:
    void TearDown() override {
        raceFieldEnd();
        RaceWorldTest::TearDown();
    }
    TrackDescription& desc() { return const_cast<TrackDescription&>(trackDesc()); }

    // The field behind the pace car on the pace lap, in its files: every car follows its
    // caution-line predecessor at no less than a car's length, within its file.
    void paceLap(int32_t files) {
        desc().paceCarsPerRow = files;
        RaceFieldOptions o;
        o.paceLap = true;
        ASSERT_TRUE(raceFieldStart(&world, o)) << world.error;
        FieldRun run;
        fieldWatch(&run);
        for (int s = 0; s < 15 * 20; ++s) {
            raceStep();
            fieldWatch(&run);
        }
        EXPECT_EQ(run.contacts, 0);
        EXPECT_EQ(run.offTrack, 0);
        int32_t inLine = 0;
        for (int32_t slot = 1; slot < world.cars; ++slot) {
            RaceCar* c = car(slot);
            if (c->offTrack || !carStateIs(c, 1)) continue;
            inLine++;
            const int32_t d = aiWrap(c->distance);
            const int32_t file = files == 2 || files == 3 ? (c->driverFlags >> 20) & 3 : 0;
            EXPECT_NEAR(c->lateral - lineLateralAt(LINE_PACE, d), trackDesc().paceColumns[file],
                        15000)
                << "car " << slot;
            const RaceCar* p = carLink(c->cautionAhead);
            ASSERT_NE(p, nullptr) << "car " << slot;
            EXPECT_GT(trackDeltaForward(d, aiWrap(p->distance)), 100000) << "car " << slot;
        }
        EXPECT_GT(inLine, 35);
    }
};

TEST_F(PaceLaps, FieldFollowsThePaceCarInTwoFiles) {
    paceLap(2);
}

TEST_F(PaceLaps, FieldFollowsThePaceCarInOneFile) {
    paceLap(1);
}

} // namespace
