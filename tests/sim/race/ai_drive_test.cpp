// The computer drivers' lane choice, clearance and line following, their speed under the
// grip, engine and traffic limits, and the vehicle model's guards.
#include "tests/fixtures/race_world_test.h"

#include "sim/data/data.h"
#include "sim/race/ai_local.h"
#include "sim/race/pace_local.h"
#include "sim/race/pit_local.h"
#include "sim/race/world_local.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

class Drivers : public RaceWorldTest {
protected:
    std::vector<RaceCar*> cars;

    void SetUp() override {
        RaceWorldTest::SetUp();
        cars.clear();
        aiTrackSetup();
        for (int32_t slot = 0; slot < RACE_CAR_SLOTS; ++slot) {
            RaceCar* c = car(slot);
            c->ringNext = c->ringPrev = slot;
            c->offTrack = 1;
        }
        g_world.ringHead = CAR_NONE;
    }
    // A racing computer car on the track at a distance, lateral and speed.
    RaceCar* add(int32_t distance, int32_t lateral, int32_t speed) {
        RaceCar* c = car(2 + static_cast<int32_t>(cars.size()));
        carSetState(c, CAT_COMPUTER, 6);
        aiCarSetup(c);
        c->offTrack = 0;
        carPlaceAt(c, aiWrap(distance), lateral);
        c->speed = speed;
        carRingAppend(c);
        carRingRebuild();
        cars.push_back(c);
        return c;
    }
    // The field pass and every car's tick, then the movement, as the world step runs them.
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            aiFieldPass();
            for (RaceCar* c : cars) carTickRun(c);
            for (RaceCar* c : cars) {
                c->lateral += c->lateralSpeed + c->lateralAccel / 2;
                c->lateralSpeed += c->lateralAccel;
                c->heading += static_cast<BinaryAngle>(c->yawRate);
                c->advance = aiAdvance(c);
                c->distance = aiWrap(int64_t{c->distance} + c->advance);
            }
            raceResort();
        }
    }
    // The front straight, a little past the line.
    int32_t straight() const { return 1200000; }
    int32_t race(int32_t d) const { return lineLateralAt(LINE_RACE, aiWrap(d)); }
};

TEST_F(Drivers, ClearanceFromTheCarsAround) {
    const int32_t d = straight();
    const int32_t mid = (lineLateralAt(LINE_MINRACE, d) + lineLateralAt(LINE_MAXRACE, d)) / 2;
    // The room a car leaves itself (pair A) from the other car's lateral, by where that car
    // is; a slower car straight ahead makes it brake and closes neither side (it is followed),
    // one ahead and half a lane over closes its side.
    struct Case {
        const char* what;
        int32_t ahead, across, speed; // of the other car, from the car's
        bool narrowsLow, narrowsHigh, brakes;
    } cases[] = {
        {"alongside below", 30000, -70000, 60000, true, false, false},
        {"alongside above", 30000, 70000, 60000, false, true, false},
        {"slower just ahead", 200000, 0, 40000, false, false, true},
        {"slower ahead, half a lane over", 200000, 45000, 40000, false, true, true},
        {"far ahead", 3000000, 0, 60000, false, false, false},
        {"nose beside, behind", -90000, -45000, 60000, true, false, false},
        {"well behind", -400000, -45000, 60000, false, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TearDown();
        SetUp();
        RaceCar* a = add(d, mid, 60000);
        add(d + k.ahead, mid + k.across, k.speed);
        aiFieldPass();
        const int32_t lanes[1] = {AI_LANE_HERE}, offsets[1] = {0};
        aiBoundsSet(a, lineLateralAt(LINE_MINPANIC, d), lineLateralAt(LINE_MAXPANIC, d));
        const LaneBounds before = *aiBounds();
        aiLanesClear(a, 0, 1);
        aiLanesEvaluate(a, 0, 1, lanes, offsets);
        const LaneBounds& b = *aiBounds();
        EXPECT_EQ(b.aMin > before.aMin, k.narrowsLow);
        EXPECT_EQ(b.aMax < before.aMax, k.narrowsHigh);
        if (k.narrowsLow) {
            EXPECT_GE(b.aMin, mid + k.across + a->sideClearance - 1000);
        }
        if (k.narrowsHigh) {
            EXPECT_LE(b.aMax, mid + k.across - a->sideClearance + 1000);
        }
        EXPECT_EQ(aiLane(0)->trafficLimit < 0, k.brakes);
    }
}

TEST_F(Drivers, LaneChoiceHoldsTheRaceLineAndPassesASlowerCar) {
    const int32_t d = straight();
    RaceCar* a = add(d, race(d), 65000);
    step();
    EXPECT_EQ(a->currentLine, LINE_RACE);
    EXPECT_FALSE(a->driverFlags & AIF_LINE_CHANGE);
    // A much slower car on the race line ahead: out to a passing groove, on either side.
    RaceCar* slow = add(d + 1500000, race(d + 1500000), 50000);
    slow->speedCap = 50000;
    int32_t closest = 1 << 30;
    for (int i = 0; i < 200; ++i) {
        step();
        slow->speed = 50000;
        if (std::abs(trackDeltaSigned(slow->distance, a->distance)) < 110000)
            closest = std::min(closest, std::abs(a->lateral - slow->lateral));
    }
    EXPECT_GT(trackDeltaSigned(slow->distance, a->distance), 110000) << "passed";
    EXPECT_GT(closest, 40000) << "room to pass";
}

TEST_F(Drivers, LineFollowingConvergesWithoutOscillating) {
    const int32_t d = straight();
    RaceCar* a = add(d, race(d) + 60000, 60000);
    int32_t worst = 0, sign = 0, crossings = 0;
    for (int i = 0; i < 60; ++i) {
        step();
        const int32_t e = a->lateral - race(a->distance);
        const int32_t s = e > 2000 ? 1 : (e < -2000 ? -1 : 0);
        if (s != 0 && sign != 0 && s != sign) crossings++;
        if (s != 0) sign = s;
        if (i > 40) worst = std::max(worst, std::abs(e));
    }
    EXPECT_LE(crossings, 1);
    EXPECT_LT(worst, 3000);
}

// The engine curve: a car at rest pulls away, the curve joins at its two break points and
// falls off beyond the second, on a short track and a speedway alike.
TEST_F(Drivers, TheEngineCurvePullsAwayAndJoinsAtItsBreakPoints) {
    RaceCar* c = add(straight(), race(straight()), 0);
    c->fuelTerm = -11;
    c->dragAccel = 0;
    c->normalLoad = 853; // one g
    auto at = [c](int32_t speed) {
        c->totalSpeed = speed;
        driveSet(c);
        return c->drive;
    };
    for (const int32_t power : {599, 620}) {
        c->power = power;
        const int32_t second = trackOnSpeedway() ? 52830 : 83354;
        EXPECT_GT(at(0), power / 3) << "from rest, power " << power;
        EXPECT_NEAR(at(29349), at(29350), 2) << "the first break point";
        EXPECT_NEAR(at(second - 1), at(second), 2) << "the second break point";
        EXPECT_LT(at(2 * second), at(second) * 2 / 3) << "beyond it";
        EXPECT_LT(at(second), 853) << "under a g of drive";
    }
}

TEST_F(Drivers, SpeedUnderGripEngineAndTraffic) {
    // On the straight with an unreachable target the engine sets the pace: a top speed the
    // car holds, below the target.
    RaceCar* a = add(straight(), race(straight()), 40000);
    a->speedCap = 146000;
    int32_t top = 0;
    for (int i = 0; i < 400; ++i) {
        a->distance = straight();
        a->lateral = race(straight());
        step();
        top = std::max(top, a->speed);
    }
    EXPECT_LT(top, 146000);
    EXPECT_GT(top, 70000);
    EXPECT_LT(std::abs(a->accel), 30);
    // Traffic: a car stopped ahead in its path brings it to a halt behind it.
    TearDown();
    SetUp();
    RaceCar* b = add(straight(), race(straight()), 60000);
    RaceCar* wall = add(straight() + 1500000, race(straight() + 1500000), 0);
    wall->speedCap = 0;
    for (int i = 0; i < 200; ++i) {
        step();
        wall->distance = aiWrap(straight() + 1500000);
        wall->speed = 0;
    }
    const int32_t gap = trackDeltaSigned(b->distance, wall->distance);
    EXPECT_LT(std::abs(b->lateral - wall->lateral) > 40000 ? 0 : b->speed, 2000);
    EXPECT_GT(std::abs(b->lateral - wall->lateral) > 40000 ? 200000 : gap, 110000);
}

TEST_F(Drivers, BankedAndFlatTurnsTakeTheirLineSpeed) {
    // The middle of the first turn: banked on the oval, the car holds the line at its
    // target speed with grip to spare.
    const int32_t d = straight() + 6000000;
    RaceCar* a = add(d, race(d), 0);
    a->speed = aiTargetSpeed(a, lineSpeedAt(LINE_RACE, d));
    int32_t off = 0;
    for (int i = 0; i < 45; ++i) {
        step();
        off = std::max(off, std::abs(a->lateral - race(a->distance)));
    }
    EXPECT_LT(off, 6000);
    EXPECT_LT(std::abs(a->lateralError), a->grip);
    EXPECT_NEAR(a->speed, aiTargetSpeed(a, lineSpeedAt(LINE_RACE, a->distance)), 2000);
    // The car points where it goes: the yaw stays a small angle per step.
    EXPECT_LT(std::abs(a->yawRate), 0x01000000);
}

TEST_F(Drivers, GuardsAgainstDegenerateValues) {
    // Equal rating bounds: the one value, no division by an empty range.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(aiRatingFactor(500, 500), (500 - 499) * 172 / 499 + 4096);
    EXPECT_EQ(aiUniformDraw(300, 300), 300);
    // No braking at all still gives a finite stopping distance.
    EXPECT_GT(aiStopDistance(30000, 0), 0);
    EXPECT_LE(aiStopDistance(0, 100), 0);
    // A straight section: the path is the track whatever the lateral; past the turn centre
    // the ratio stops at four.
    int32_t r, s, c;
    turnRatioAt(200000, 500, 0, 0, &r, &s, &c);
    EXPECT_EQ(r, 4096);
    EXPECT_EQ(s, 4096);
    turnRatioAt(5000000, 0, 4000000, 1, &r, &s, &c);
    EXPECT_EQ(r, 16384);
    EXPECT_EQ(s, 1024);
    // A lap of more than 32 pacing segments (a five-mile road course) shares the last.
    const int32_t units = 5 * 5280 * 6000 / 500;
    EXPECT_EQ(aiPacingSegment(units - 1, units), AI_PACING_SEGMENTS - 1);
    EXPECT_EQ(aiPacingSegment(7920 * 3 + 5, units), 3);
    turnRatioAt(-400000, 0, 4000000, 1, &r, &s, &c);
    EXPECT_LT(r, 4096);
    EXPECT_GT(s, 4096);
}

TEST_F(Drivers, UniformFieldAndPaceCarRampWithoutDivisionByNothing) {
    // Every driver alike: the field's span of Short ratings is empty; a stop still changes
    // the pace by at most 30 either way.
    driverRatingBoundsReset();
    driverShortBoundsWiden(500);
    RaceCar* a = add(straight(), race(straight()), 60000);
    for (int i = 0; i < 20; ++i) {
        const int32_t before = a->pacing;
        aiPitStopService(a);
        EXPECT_LE(std::abs(a->pacing - before), 30);
    }
    // The pace car under its lights with a PACCEL speed and no ramp, standing at the flag
    // stand: the ramp is the distance still to go, nothing, and the target the caution speed.
    TrackDescription& t = const_cast<TrackDescription&>(trackDesc());
    t.paceAccelSpeed = 10 * 586;
    t.paceAccelRamp = 0;
    RaceCar* pace = car(0);
    carSetState(pace, CAT_PACE, 1);
    aiCarSetup(pace);
    pace->offTrack = 0;
    carPlaceAt(pace, aiWrap(t.flagStandDistance),
               lineLateralAt(LINE_PACE, aiWrap(t.flagStandDistance)));
    pace->currentLine = LINE_PACE;
    pace->trafficLimit = AI_NO_TRAFFIC_LIMIT;
    carRingAppend(pace);
    carRingRebuild();
    paceCarOff();
    aiFieldPass();
    aiDrive(pace);
    EXPECT_GT(pace->accel, 0);
}

// A car far off its line with an absurd lateral speed loses it whichever way it moves (a car
// spun round resumes with its lateral speed reversed).
TEST_F(Drivers, AnAbsurdLateralSpeedIsTakenOffEitherWay) {
    for (const int32_t v : {64792, -64792}) {
        RaceCar* a = add(straight() + 3000000 * static_cast<int32_t>(cars.size()),
                         race(straight()) + 150000, 60000);
        aiFieldPass();
        a->lateralSpeed = v;
        aiDrive(a);
        EXPECT_EQ(a->lateralSpeed, 0) << v;
    }
}

// A car squeezed between two others (no room left between them) drops in behind the one
// ahead of it instead of holding its speed between them.
TEST_F(Drivers, ACarSqueezedBetweenTwoDropsBack) {
    const int32_t d = straight();
    RaceCar* a = add(d, race(d), 60000);
    RaceCar* ahead = add(d + 60000, race(d) + 200000, 40000);
    aiFieldPass();
    const int32_t lanes[2] = {LINE_RACE, LINE_RACE};
    const int32_t offsets[2] = {0, 0};
    aiBoundsSet(a, race(d) - 300000, race(d) + 300000);
    aiLanesClear(a, 0, 2);
    aiLanesEvaluate(a, 0, 2, lanes, offsets);
    ASSERT_EQ(aiLane(0)->blocking, 0) << "nothing ahead in the lane itself";
    LaneBounds& b = *aiBounds();
    b.aMin = race(d) + 10000;
    b.aMax = race(d) - 10000;
    b.aMinCar = ahead;
    aiLaneFallback(a, 2, lanes, offsets);
    EXPECT_LE(a->trafficLimit, aiFollowAccel(a, ahead, a->followGap));
    EXPECT_LT(a->trafficLimit, 0);
}

// The short oval's pit lanes lie behind walls along its straights.
class DriversBesidePitWalls : public Drivers {
protected:
    const char* trackName() const override { return "MILLBROK"; }
    // A computer car along the back pit road, bound for the first stall of the front road.
    RaceCar* boundForTheFrontRoad() {
        const PitRoad& back = pitRoad(1);
        int32_t front = 1;
        while (pitStallAt(front) && pitStallAt(front)->road != 0) ++front;
        EXPECT_TRUE(pitStallAt(front));
        RaceCar* a = add(aiWrap(int64_t{back.entry} + 300000), 0, 55000);
        step(); // racing, so that the car has its grip
        a->pitStall = front + 1;
        pitStallAssign(a, front);
        carSetState(a, CAT_COMPUTER, 2);
        return a;
    }
};

// A car that has slid far past its lateral limits comes back at a sideways speed a car can
// have, not across the track in one step.
TEST_F(Drivers, ACarFarOutsideItsLimitsComesBackGradually) {
    const int32_t d = straight() + 9000000;
    const int32_t hi = lineLateralAt(LINE_MAXPANIC, d);
    RaceCar* a = add(d, hi + 250000, 20000);
    aiFieldPass();
    a->lateralSpeed = 0;
    aiDrive(a);
    EXPECT_LT(a->lateralSpeed, 0) << "back towards the track";
    EXPECT_GE(a->lateralSpeed, -11740);
}

// Beside a pit wall the car on the track keeps its centre half a car inside the wall; the
// stall line beyond it is the bound only where the pit lane opens onto the track.
TEST_F(DriversBesidePitWalls, APitWallBoundsTheCarsOnTheTrack) {
    const PitRoad& r = pitRoad(0);
    const int32_t d = aiWrap(int64_t{r.firstStall} + (r.lastStall - r.firstStall) / 2);
    RaceCar* a = add(d, race(d), 30000);
    TrackWalls w;
    ASSERT_TRUE(trackWallsAt(&w, d, a->lateral));
    int32_t lo, hi;
    aiLateralLimits(a, &lo, &hi);
    if (pitSideNegative()) {
        ASSERT_LT(r.stallLateral, w.leftLateral) << "a wall between the track and the stalls";
        EXPECT_GE(lo, w.leftLateral + 17000);
    } else {
        ASSERT_GT(r.stallLateral, w.rightLateral) << "a wall between the track and the stalls";
        EXPECT_LE(hi, w.rightLateral - 17000);
    }
}

// Along the other pit road the pit line runs down that road's lane: a car bound for the first
// road races on there, not yet committed to its turn-in, rather than heading for the pit line
// through the second road's entry and on behind its wall.
TEST_F(DriversBesidePitWalls, ACarBoundForOnePitRoadKeepsOutOfTheOthersLane) {
    ASSERT_EQ(pitRoadCount(), 2);
    const PitRoad& back = pitRoad(1);
    RaceCar* a = boundForTheFrontRoad();
    // Just near enough its turn-in to head over, where the pit line still lies on the track
    // and then turns off into the other road's lane.
    const int32_t b = aiWrap(int64_t{aiPitEntryPoint(a)} - aiPitEntryLead(a));
    const int32_t d = aiWrap(int64_t{b} - 3500000);
    carPlaceAt(a, d, race(d));
    carRingRebuild();
    const int32_t side = pitSideNegative() ? -1 : 1;
    const auto beyond = [side](int32_t lateral, int32_t bound) {
        return int64_t{lateral - bound} * side > 0;
    };
    const int32_t panic = lineLateralAt(pitSideNegative() ? LINE_MINPANIC : LINE_MAXPANIC, d);
    ASSERT_TRUE(pitInForward(d, back.entry, back.exit));
    ASSERT_FALSE(beyond(lineLateralAt(LINE_PIT, d), panic)) << "the pit line is on the track";
    ASSERT_TRUE(beyond(lineLateralAt(LINE_PIT, aiWrap(int64_t{d} + 900000)), panic))
        << "and leaves it";
    for (int n = 0; n < 60; ++n) {
        step();
        ASSERT_FALSE(a->currentLine == LINE_PIT ||
                     ((a->driverFlags & AIF_LINE_CHANGE) && a->lineChangeLine == LINE_PIT))
            << "step " << n;
        const int32_t edge =
            lineLateralAt(pitSideNegative() ? LINE_MINPANIC : LINE_MAXPANIC, a->distance);
        ASSERT_FALSE(beyond(a->lateral, edge)) << "on the track at step " << n;
    }
}

// Its turn-in may lie along the other pit road: the car then heads over to the pit line held
// at the track's edge, keeps its turn-in and takes its own road's entry, on the track all the
// way past the other road.
TEST_F(DriversBesidePitWalls, ACarBoundForOnePitRoadTurnsInAlongTheOther) {
    ASSERT_EQ(pitRoadCount(), 2);
    const PitRoad& back = pitRoad(1);
    RaceCar* a = boundForTheFrontRoad();
    const int32_t b = aiWrap(int64_t{aiPitEntryPoint(a)} - aiPitEntryLead(a));
    ASSERT_TRUE(pitInForward(b, back.entry, back.exit)) << "the turn-in lies along the other";
    carPlaceAt(a, b, race(b));
    carRingRebuild();
    const int32_t side = pitSideNegative() ? -1 : 1;
    const int32_t entry = carPitRoad(a).entry;
    bool reached = false;
    for (int n = 0; n < 400 && !reached; ++n) {
        step();
        ASSERT_FALSE(a->driverFlags & AIF_PAST_TURN_IN) << "step " << n;
        const int32_t x = aiWrap(a->distance);
        if (pitInForward(x, back.entry, back.exit)) {
            const int32_t edge =
                lineLateralAt(pitSideNegative() ? LINE_MINPANIC : LINE_MAXPANIC, x);
            ASSERT_LE(int64_t{a->lateral - edge} * side, 0) << "on the track at step " << n;
        }
        reached = pitInForward(x, entry, aiWrap(int64_t{entry} + 300000));
    }
    ASSERT_TRUE(reached);
    EXPECT_EQ(a->currentLine, LINE_PIT) << "down its own pit road";
}

// A car standing in its stall waits while a car comes down the pit lane behind it, and
// pulls out once the lane is clear.
TEST_F(Drivers, ACarWaitsInItsStallForACarComingDownThePitLane) {
    RaceCar* out = add(0, 0, 0);
    ASSERT_TRUE(carPlaceAtStall(out));
    carRingReposition(out);
    carSetState(out, CAT_COMPUTER, 4);
    out->speed = 0;
    out->countdown = 0;
    const int32_t stall = out->distance;
    RaceCar* coming = add(aiWrap(int64_t{stall} - 450000), 0, 32000);
    coming->lateral = lineLateralAt(LINE_PIT, coming->distance);
    carRingRebuild();
    for (RaceCar* c : cars) c->inPitArea = carInPitArea(c) ? 1 : 0;
    ASSERT_TRUE(out->inPitArea);
    aiFieldPass();
    carTickRun(out);
    EXPECT_EQ(out->speed, 0);
    EXPECT_FALSE(out->driverFlags & AIF_LINE_CHANGE) << "held in the stall";

    // The lane behind is clear: the car starts out.
    carPlaceAt(coming, aiWrap(int64_t{stall} + 6000000), race(int64_t{stall} + 6000000));
    coming->inPitArea = 0;
    carRingRebuild();
    aiFieldPass();
    carTickRun(out);
    EXPECT_TRUE(out->driverFlags & AIF_LINE_CHANGE) << "out of the stall";
}

// A car pulling out of its stall that stands in the lane edging sideways (a queue ahead of it)
// keeps its heading: its travel pointed across the lane and turned it broadside there, where
// it blocked the lane both ways. Rolling, it turns along its travel as ever.
TEST_F(Drivers, ACarEdgingSidewaysAtRestKeepsItsHeading) {
    RaceCar* out = add(0, 0, 0);
    ASSERT_TRUE(carPlaceAtStall(out));
    carRingReposition(out);
    carSetState(out, CAT_COMPUTER, 4);
    out->inPitArea = 1;
    aiFieldPass();
    struct Case {
        int32_t speed, lateralSpeed;
        bool turns;
    } const cases[] = {
        {0, 2000, false}, {0, -2000, false}, {600, 3000, false}, {20000, 3000, true}};
    for (const Case& k : cases) {
        out->heading = 0;
        out->speed = k.speed;
        out->lateralSpeed = k.lateralSpeed;
        out->totalSpeed = static_cast<int32_t>(std::hypot(k.speed, k.lateralSpeed));
        aiDrive(out);
        EXPECT_EQ(out->yawRate != 0, k.turns) << k.speed << ", " << k.lateralSpeed;
    }
}

TEST(DraftTest, TwoCarsFarApartAcrossNeverDraftAndAFullPushGivesNoMore) {
    RaceCar p{}, q{};
    q.advance = 90000;
    draftApply(&p, &q, 37501, 60000);
    EXPECT_EQ(p.draftShare, 0);
    draftApply(&p, &q, 0, 60000);
    EXPECT_GT(p.draftShare, 0);
    EXPECT_GT(p.draftGain, 0);
    RaceCar r{};
    q.pushShare = 614;
    const int32_t push = q.pushGain;
    draftApply(&r, &q, 0, 60000);
    EXPECT_EQ(q.pushGain, push);
}

} // namespace
