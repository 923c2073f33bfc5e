// Pit stalls along the sample tracks' pit roads, the player's pit box and the zone tests.
#include "tests/fixtures/race_world_test.h"

#include "sim/data/data.h"
#include "world3d/world3d.h"
#include "sim/race/pit_local.h"
#include "sim/race/world_local.h"

#include <vector>

namespace {

// A car is about 17 feet long; a stall must take one with room to turn in and out.
constexpr int32_t kMinStall = 18 * 6000;

class StallsOn : public RaceWorldTest, public ::testing::WithParamInterface<const char*> {
protected:
    const char* trackName() const override { return GetParam(); }
};

TEST_P(StallsOn, WholeFieldHasItsOwnStallOnAPitRoad) {
    ASSERT_EQ(world.cars, RACE_CAR_SLOTS);
    std::vector<int32_t> centres[2];
    for (int32_t i = 1; i < world.cars; ++i) {
        const PitStall* s = pitStallAt(i);
        ASSERT_NE(s, nullptr);
        const PitRoad& r = pitRoad(s->road);
        SCOPED_TRACE(testing::Message() << "stall " << i << " on road " << s->road);
        EXPECT_TRUE(pitInForward(s->centre, r.firstStall, r.lastStall));
        EXPECT_GE(trackDeltaForward(s->start, s->end), kMinStall);
        EXPECT_TRUE(onPitStalls(s->centre, stallLateral(s)));
        centres[s->road].push_back(s->centre);
    }
    // Along each road the stalls follow one another without overlapping.
    for (int r = 0; r < 2; ++r)
        for (size_t k = 1; k < centres[r].size(); ++k)
            EXPECT_GE(trackDeltaForward(centres[r][k - 1], centres[r][k]), kMinStall) << k;
    // Placing the field gives every car a different stall.
    for (int32_t i = 1; i < world.cars; ++i) ASSERT_TRUE(carPlaceAtStall(car(i))) << i;
    for (int32_t i = 1; i < world.cars; ++i) EXPECT_EQ(car(i)->pitStall, i + 1);
}

INSTANTIATE_TEST_SUITE_P(SampleTracks, StallsOn,
                         ::testing::Values("CRESTON", "TALLMOOR", "MILLBROK", "HARLOWRG"));

class PitStalls : public RaceWorldTest {
protected:
    TrackDescription& desc() { return const_cast<TrackDescription&>(trackDesc()); }
    int32_t place(int32_t i) { return pitStallAt(i)->centre; }
};

TEST_F(PitStalls, SmallFieldsSpaceAsSevenAndTwoRoadsShareTheField) {
    const PitRoad r = desc().pit[0];
    const int32_t span = trackDeltaForward(r.firstStall + 90000, r.lastStall);
    // Five cars on one road: places as for seven (eight spaces).
    g_world.carCount = 6;
    pitStallsLayout();
    EXPECT_EQ(place(2) - place(1), span / 8);
    EXPECT_EQ(place(1), r.firstStall + 90000);
    EXPECT_EQ(pitStallAt(0)->centre, aiWrap(int64_t{r.lastStall} + 135000));

    // Two roads, ten stalls on the first, thirty cars: ten there and the rest on the second.
    desc().hasPit2 = true;
    desc().pit[1] = r;
    desc().pit[0].stallCount = 10;
    g_world.carCount = 31;
    pitStallsLayout();
    int32_t onRoad[2] = {0, 0};
    for (int32_t i = 1; i <= 30; ++i) onRoad[pitStallAt(i)->road]++;
    EXPECT_EQ(onRoad[0], 10);
    EXPECT_EQ(onRoad[1], 20);
    EXPECT_EQ(pitStallAt(11)->road, 1);
    EXPECT_EQ(place(11), r.firstStall + span / 21 + 90000);
}

TEST_F(PitStalls, PitBoxExcludesItsDistanceLimits) {
    ASSERT_TRUE(carPlaceAtStall(g_playerCar));
    playerPitBoxSetup();
    const PitStall* s = carPitStall(g_playerCar);
    const int32_t lat = stallLateral(s);
    EXPECT_TRUE(inPitBox(s->centre, lat));
    EXPECT_TRUE(inPitBox(s->centre + 41999, lat + 54000));
    EXPECT_FALSE(inPitBox(s->centre + 42000, lat));
    EXPECT_FALSE(inPitBox(s->centre - 42000, lat));
    EXPECT_FALSE(inPitBox(s->centre, lat + 54001));
    // The box lies on the pit side, in the pit area.
    RaceCar* c = g_playerCar;
    EXPECT_TRUE(carInPitArea(c));
    EXPECT_TRUE(onPitStalls(c->distance, c->lateral));
    carPlaceAt(c, s->centre, lineLateralAt(LINE_RACE, s->centre));
    EXPECT_FALSE(carInPitArea(c));
}

TEST_F(PitStalls, ThePitCrewStandsAtThePlayersStallAndTurnsWithTheStop) {
    world3dWireRace(); // the stall's place reaches the pit models as a race event
    ASSERT_TRUE(pitBegin());
    ASSERT_TRUE(carPlaceAtStall(g_playerCar));
    playerPitBoxSetup();
    ObjPrimitive* crew = pitCrewObject();
    ASSERT_NE(crew, nullptr);
    ASSERT_EQ(crew->Type(), OBJ_DYNAMIC);
    ObjDYNAMIC* d = static_cast<ObjDYNAMIC*>(crew);
    TrackPose at;
    const PitStall* s = carPitStall(g_playerCar);
    DtoXYZ(&at, s->centre, stallLateral(s));
    EXPECT_EQ(d->x, at.x);
    EXPECT_EQ(d->y, at.y);
    EXPECT_EQ(d->a1, at.heading);
    // The right side is serviced from the track side, where the crew waits; the left side
    // from the other side of the car: the crew goes round at its rate, half a turn and no
    // further, and is back in its place when the stop is over.
    const BinaryAngle heading = d->a1;
    pitCrewAnimSet(crew, 3);
    EXPECT_EQ(d->a1, heading);
    pitCrewAnimSet(crew, 15);
    EXPECT_EQ(static_cast<int32_t>(d->a1 - heading), 25565281);
    pitCrewAnimSet(crew, 27);
    EXPECT_EQ(static_cast<int32_t>(d->a1 - heading), 25565281);
    for (int i = 0; i < 60; ++i) pitCrewAnimSet(crew, 16);
    EXPECT_EQ(d->a1 - heading, 0x80000000u);
    pitCrewAnimSet(crew, 0);
    EXPECT_EQ(d->a1, heading);
    pitEnd();
    EXPECT_EQ(pitCrewObject(), nullptr);
}

TEST(PitZones, ForwardIntervalsWrapAtTheLine) {
    struct Case {
        int32_t x, from, to;
        bool inside;
    } cases[] = {
        {5, 1, 9, true}, {1, 1, 9, true},  {9, 1, 9, true}, {10, 1, 9, false},
        {0, 9, 1, true}, {10, 9, 1, true}, {1, 9, 1, true}, {5, 9, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pitInForward(c.x, c.from, c.to), c.inside) << c.x << " " << c.from << " " << c.to;
}

} // namespace
