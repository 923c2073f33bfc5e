// Pit stops: the player's stop at its stall (fuel and tyres really change, penalties, the
// caution's minimum), a computer car's stop from pit entry to the merge, and pit road at a
// caution.
#include "tests/fixtures/race_field.h"
#include "tests/fixtures/race_world_test.h"
#include "tests/sim/race/ai_field.h"

#include "screens/screens.h"
#include "sim/data/data.h"
#include "sim/race/ai_local.h"
#include "sim/race/crash_local.h"
#include "sim/race/pit_local.h"
#include "sim/race/race_controls.h"
#include "sim/race/race_local.h"
#include "sim/race/rules_local.h"
#include "sim/race/step_local.h"
#include "sim/race/world_local.h"

#include "platform/vexcore/vexcore.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

class PlayerStop : public RaceWorldTest {
protected:
    void SetUp() override {
        RaceWorldTest::SetUp();
        setupDefaults();
        playerPhysicsInit();
        ASSERT_TRUE(carPlaceAtStall(g_playerCar));
        playerPitBoxSetup();
        pitRequests = PitRequestBlock{};
        pitRequests.fuelToAdd = -1;
        pitRequests.defaultFuel = setupFuelLevel();
    }
    void TearDown() override {
        g_sessionKind = 0;
        RaceWorldTest::TearDown();
    }
    // Runs the player's stop from its start; the steps it took.
    int32_t stop() {
        const int32_t slot = playerCarSlot();
        pitStopSetState(slot, 1);
        int32_t steps = 0;
        for (; pitStopState(slot) != 0 && steps < 3000; ++steps) {
            pitStopSetState(slot, pitStopStep(slot));
            pitTimerUpdate();
            g_world.raceClock += 67;
        }
        return steps;
    }
};

TEST_F(PlayerStop, FuelsAndChangesTheTyresItWasAskedFor) {
    setupSetFuel(500);
    pitRequests.fuelToAdd = 2000;
    for (int32_t w : {0, 1}) pitRequests.changeTyre[w] = 1;
    for (PhysWheel& w : g_phys.wheel) w.life = w.capacity / 3;
    const int32_t steps = stop();
    EXPECT_GT(steps, 60);
    EXPECT_LT(steps, 600);
    EXPECT_EQ(setupFuelLevel(), 2000);
    EXPECT_EQ(g_phys.wheel[0].life, g_phys.wheel[0].capacity);
    EXPECT_EQ(g_phys.wheel[1].life, g_phys.wheel[1].capacity);
    EXPECT_EQ(g_phys.wheel[2].life, g_phys.wheel[2].capacity / 3);
    EXPECT_TRUE(pitTimerActive());
    EXPECT_GT(pitTimerElapsed(), steps * 60);
    // The timer lingers a while after the stop, then goes.
    for (int i = 0; i < 80; ++i) pitTimerTick();
    pitTimerUpdate();
    EXPECT_FALSE(pitTimerActive());
}

TEST_F(PlayerStop, AStopUnderCautionLastsTenSecondsAndAPenaltyIsServedAtOnce) {
    EXPECT_LT(stop(), 5); // nothing to do
    g_sessionKind = 5;
    g_raceOptions.yellows = 1;
    cautionStart();
    ASSERT_TRUE(cautionActive());
    EXPECT_GE(stop(), 150);
    cautionClear();
    ASSERT_FALSE(cautionActive());
    blackConditionSet(g_playerCar, BLACK_PENALTY_PACE);
    EXPECT_EQ(stop(), 2);
    EXPECT_EQ(blackConditionTest(g_playerCar, BLACK_PENALTY_PACE), 0u);
}

// A car with a damaged wheel that rolls out of its box and back while the crew works gets
// one stop: none starts again the moment the first ends, the stall timer from 0 once more.
TEST_F(PlayerStop, RollingOutOfTheBoxDuringAStopStartsNoSecondOne) {
    const int32_t slot = playerCarSlot();
    carDamageRaise(g_playerCar, 2, 1);
    ASSERT_TRUE(carDamageAnyWheel(g_playerCar));
    g_controlValues.brakeInput = 1000;
    g_playerCar->advance = 0;
    const int32_t inD = g_pit.boxFrom + (g_pit.boxTo - g_pit.boxFrom) / 2;
    const int32_t inL = g_pit.boxLatLow + (g_pit.boxLatHigh - g_pit.boxLatLow) / 2;
    auto place = [&](bool inBox) {
        g_phys.distance = inBox ? inD : g_pit.boxTo + 60000;
        g_phys.lateral = inL;
        ASSERT_EQ(inPitBox(g_phys.distance, g_phys.lateral), inBox);
    };
    playerPitArmingClear();
    place(false); // the car arrives
    playerPitStart();
    place(true);
    int32_t starts = 0, previous = 0, idle = 0, restart = -1;
    for (int32_t step = 0; step < 3000 && idle < 150; ++step) {
        if (step == 10) place(false); // rolled out a moment while the crew works
        if (step == 11) place(true);
        g_playerCar->advance = 0; // the brake held: the car stands
        playerPitStart();
        pitTimerUpdate();
        g_world.raceClock += 67;
        const int32_t state = pitStopState(slot);
        if (state != 0 && previous == 0) {
            ++starts;
            restart = pitTimerElapsed();
        }
        idle = state == 0 && starts > 0 ? idle + 1 : 0;
        previous = state;
    }
    EXPECT_EQ(idle, 150) << "the stop did not end";
    EXPECT_EQ(starts, 1) << "the timer started again at " << restart << " ms";
    g_controlValues.brakeInput = 0;
}

TEST_F(PlayerStop, ASavedStopComesBackAndADamagedOneIsRefused) {
    const std::string file = std::string("/tmp/pit_save_") + std::to_string(getpid()) + ".bin";
    auto io = [&](int32_t direction) {
        file_tag* f = nullptr;
        if (!(direction == 0 ? libfileCreate(&f, file.c_str()) : libfileOpenRead(&f, file.c_str())))
            return -1;
        stateFileUse(f);
        const int32_t r = pitStateIO(direction, 301);
        stateFileUse(nullptr);
        libfileClose(f);
        return r;
    };
    const int32_t slot = playerCarSlot();
    pitRequests.changeTyre[2] = 1;
    pitStopSetState(slot, 1);
    for (int i = 0; i < 40; ++i) pitStopSetState(slot, pitStopStep(slot));
    const int32_t state = pitStopState(slot), end = g_pit.schedule[PIT_SCHED_END];
    ASSERT_EQ(io(0), STATE_GO_ON);
    pitStopSetState(slot, 0);
    g_pit.schedule[PIT_SCHED_END] = 0;
    pitRequests.changeTyre[2] = 0;
    ASSERT_EQ(io(1), STATE_GO_ON);
    EXPECT_EQ(pitStopState(slot), state);
    EXPECT_EQ(g_pit.schedule[PIT_SCHED_END], end);
    EXPECT_EQ(pitRequests.changeTyre[2], 1);
    // A stop state no stop has: refused, and the stop as it was.
    {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(12 * 4 + 80 + 4 + 4 * slot); // the stop states follow the schedule
        const int32_t bad = 99;
        f.write(reinterpret_cast<const char*>(&bad), 4);
    }
    pitStopSetState(slot, 2);
    EXPECT_EQ(io(1), STATE_ERROR);
    EXPECT_EQ(pitStopState(slot), 2);
    std::remove(file.c_str());
}

class ComputerStop : public RaceWorldTest {
protected:
    void TearDown() override {
        raceFieldEnd();
        RaceWorldTest::TearDown();
    }
};

TEST_F(ComputerStop, EntersItsStallIsServicedAndRejoins) {
    RaceFieldOptions o;
    o.laps = 30;
    ASSERT_TRUE(raceFieldStart(&world, o)) << world.error;
    raceFieldSteps(300);
    RaceCar* c = car(g_world.orderArray[8]);
    c->failureKind = 0;
    c->fuelLapsLeft = 0;
    c->tyreWear = -130;
    carSetState(c, CAT_COMPUTER, 2);
    const PitStall* stall = carPitStall(c);
    ASSERT_NE(stall, nullptr);
    bool stood = false, left = false;
    int32_t steps = 0;
    for (; steps < 15 * 200 && !(left && carStateIs(c, 6)); ++steps) {
        raceStep();
        if (carStateIs(c, 3) && c->speed == 0) {
            stood = true;
            EXPECT_LT(std::abs(trackDeltaSigned(stall->centre, c->distance)), 90000);
        }
        if (stood && !left && carStateIs(c, 4)) {
            // Serviced: fresh tyres and a new fuel window, out from the stall.
            left = true;
            EXPECT_NEAR(c->lateral, stallLateral(stall), 12000);
            EXPECT_EQ(c->tyreWear, 0);
            EXPECT_GE(c->fuelLapsLeft, 3);
            EXPECT_EQ(pitStopState(c->slot), 0);
        }
    }
    EXPECT_TRUE(stood);
    EXPECT_TRUE(left);
    EXPECT_TRUE(carStateIs(c, 6)) << "state " << std::hex << c->stateWord;
}

// The car of the stall that follows the given one along its pit road, `n` stalls on.
RaceCar* stallNeighbour(const PitStall* from, int32_t n) {
    struct Near {
        int32_t ahead;
        RaceCar* car;
    };
    std::vector<Near> next;
    for (int32_t i = 1; i < raceCarCount(); ++i) {
        const PitStall* s = carPitStall(raceCarAt(i));
        if (s && s != from && s->road == from->road)
            next.push_back({trackDeltaForward(from->centre, s->centre), raceCarAt(i)});
    }
    std::sort(next.begin(), next.end(),
              [](const Near& x, const Near& y) { return x.ahead < y.ahead; });
    return n >= 1 && n <= static_cast<int32_t>(next.size()) ? next[n - 1].car : nullptr;
}

// A crowded pit road: a car comes into its stall's approach at a crawl (as one queued down the
// lane does) while the car of the next stall finishes its stop and leaves, and a third comes
// down the lane behind them for the stall after that. Each gets where it is going. The first
// stood for good level with its stall on the pit line, steering across with all its grip and
// none left to roll on, and held still as a car at rest; the lane behind it (under a caution
// the pace car too) stood behind it.
TEST_F(ComputerStop, ACarCrawlingIntoItsStallReachesItBesideOneLeaving) {
    RaceFieldOptions o;
    o.laps = 30;
    ASSERT_TRUE(raceFieldStart(&world, o)) << world.error;
    raceFieldSteps(300);
    RaceCar* a = car(g_world.orderArray[10]);
    const PitStall* sa = carPitStall(a);
    ASSERT_NE(sa, nullptr);
    RaceCar* b = stallNeighbour(sa, 1);
    RaceCar* c = stallNeighbour(sa, 2);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    for (RaceCar* k : {a, b, c}) {
        k->failureKind = 0;
        k->fuelLapsLeft = 0;
    }
    ASSERT_TRUE(carPlaceAtStall(b));
    carSetState(b, CAT_COMPUTER, 3);
    b->countdown = 20;
    const auto onPitLane = [](RaceCar* k, int32_t distance, int32_t speed) {
        carPlaceAt(k, distance, lineLateralAt(LINE_PIT, distance));
        carRingReposition(k);
        carSetState(k, CAT_COMPUTER, 2);
        k->currentLine = LINE_PIT;
        k->lineOffset = 0;
        k->speed = speed;
    };
    onPitLane(a, aiWrap(int64_t{sa->centre} - 45000), 400);
    onPitLane(c, aiWrap(int64_t{sa->centre} - 400000), 6000);
    const PitStall* sc = carPitStall(c);
    bool aStood = false, bOut = false, cStood = false;
    for (int32_t steps = 0; steps < 15 * 90 && !(aStood && bOut && cStood); ++steps) {
        raceStep();
        const auto stands = [](const RaceCar* k, const PitStall* s) {
            return carStateIs(k, 3) && k->speed == 0 &&
                   std::abs(trackDeltaSigned(s->centre, k->distance)) < 90000 &&
                   std::abs(k->lateral - stallLateral(s)) < 12000;
        };
        aStood = aStood || stands(a, sa);
        cStood = cStood || stands(c, sc);
        bOut = bOut || carStateIs(b, 6);
    }
    EXPECT_TRUE(aStood) << "the crawling car stands at " << a->distance << ", " << a->lateral
                        << " in state " << std::hex << a->stateWord;
    EXPECT_TRUE(bOut) << "the car leaving is in state " << std::hex << b->stateWord;
    EXPECT_TRUE(cStood) << "the car behind is in state " << std::hex << c->stateWord;
}

// Cars on their way out that stop in the pit lane one behind another, past their stalls (held
// there by the traffic ahead), go on again. Each was taken for a car standing in its stall with
// its way out blocked by the one behind it in the lane, and held for good; the last by the pace
// car behind them, which waited for them in turn.
TEST_F(ComputerStop, CarsStoppedInThePitLaneOnTheirWayOutGoOn) {
    RaceFieldOptions o;
    o.laps = 30;
    ASSERT_TRUE(raceFieldStart(&world, o)) << world.error;
    raceFieldSteps(300);
    const PitRoad& r = pitRoad(0);
    const int32_t from = aiWrap(int64_t{r.lastStall} - 150000);
    std::vector<RaceCar*> out;
    for (int32_t k = 0; k < 3; ++k) {
        RaceCar* c = car(g_world.orderArray[8 + k]);
        const int32_t d = aiWrap(int64_t{from} - 60000 * k);
        carPlaceAt(c, d, lineLateralAt(LINE_PIT, d));
        carRingReposition(c);
        carSetState(c, CAT_COMPUTER, 4);
        c->currentLine = LINE_PIT;
        c->lineOffset = 0;
        c->speed = 0;
        c->countdown = 0;
        out.push_back(c);
    }
    RaceCar* pace = car(0);
    const int32_t behind = aiWrap(int64_t{from} - 180000);
    carPlaceAt(pace, behind, lineLateralAt(LINE_PIT, behind));
    carRingReposition(pace);
    carSetState(pace, CAT_PACE, 4);
    pace->speed = 0;
    int32_t merged = 0;
    for (int32_t steps = 0; steps < 15 * 60 && merged < 3; ++steps) {
        raceStep();
        merged = 0;
        for (const RaceCar* c : out) merged += carStateIs(c, 6) || carStateIs(c, 5);
    }
    EXPECT_EQ(merged, 3);
    for (const RaceCar* c : out)
        EXPECT_TRUE(carStateIs(c, 6) || carStateIs(c, 5))
            << "state " << std::hex << c->stateWord << std::dec << " at " << c->distance;
}

// A car whose failure roll picked a mechanical failure comes in and retires in its stall
// with that failure as its reason (it showed the next kind's: an engine failure retired as
// "Electrical system failure").
TEST_F(ComputerStop, RetiresInItsStallWithTheFailureItHad) {
    RaceFieldOptions o;
    o.laps = 30;
    ASSERT_TRUE(raceFieldStart(&world, o)) << world.error;
    raceFieldSteps(300);
    struct Case {
        int32_t kind;
        const char* text;
        RaceCar* car;
    };
    Case cases[] = {
        {2, "Engine failure", nullptr}, {12, "Fire!", nullptr}, {20, "Gasket failure", nullptr}};
    int32_t place = 6;
    for (Case& k : cases) {
        k.car = car(g_world.orderArray[place++]);
        k.car->failureKind = k.kind;
        k.car->fuelLapsLeft = 0;
        carSetState(k.car, CAT_COMPUTER, 2);
    }
    for (int32_t steps = 0; steps < 15 * 200; ++steps) raceStep();
    for (const Case& k : cases) {
        EXPECT_EQ(k.car->status, k.kind) << k.text;
        EXPECT_STREQ(carStatusText(k.car->status), k.text);
    }
}

TEST_F(ComputerStop, ACautionClosesPitRoadToCarsNotYetOnIt) {
    g_sessionKind = 5;
    RaceCar* far = car(5);
    RaceCar* in = car(6);
    const PitRoad& r = pitRoad(0);
    carPlaceAt(far, aiWrap(int64_t{r.entry} - 6000000), lineLateralAt(LINE_RACE, 0));
    ASSERT_TRUE(carPlaceAtStall(in));
    for (RaceCar* c : {far, in}) {
        carSetState(c, CAT_COMPUTER, 2);
        c->fuelLapsLeft = 0;
    }
    pitRoadCloseFor(far);
    pitRoadCloseFor(in);
    EXPECT_TRUE(pitRoadClosed());
    EXPECT_TRUE(carStateIs(far, 6));
    EXPECT_EQ(far->fuelLapsLeft, 1);
    EXPECT_EQ(far->pitOpen, 0);
    EXPECT_TRUE(carStateIs(in, 2));
    EXPECT_EQ(in->pitOpen, 1);
    pitRoadOpenAll();
    EXPECT_FALSE(pitRoadClosed());
    EXPECT_EQ(far->pitOpen, 1);
    g_sessionKind = 0;
}

// Along pit road from its entry: the first distance where the pit wall stands between the
// track and the stalls, with the wall's lateral on the track's side.
bool pitWallStart(const PitRoad& r, int32_t* distance, int32_t* wallLateral) {
    const int32_t stall = r.stallLateral, track = lineLateralAt(LINE_RACE, r.entry);
    for (int32_t d = r.entry, n = 0; n < 3000; d = aiWrap(int64_t{d} + 6000), ++n) {
        TrackWalls w;
        trackWallsAt(&w, d, track);
        if (stall > w.rightLateral || stall < w.leftLateral) {
            *distance = d;
            *wallLateral = stall > w.rightLateral ? w.rightLateral : w.leftLateral;
            return true;
        }
    }
    return false;
}

// A computer car that comes along pit road on the track's side of the pit wall (held there
// by the traffic in the lane) cannot reach its stall: it gives the stop up and races on, one
// lap to its next stop, rather than slide through the wall to its stall.
TEST_F(ComputerStop, ACarWalledOffFromItsStallGivesTheStopUp) {
    g_sessionKind = 5;
    const PitRoad& r = pitRoad(0);
    int32_t d = 0, wall = 0;
    ASSERT_TRUE(pitWallStart(r, &d, &wall));
    RaceCar* c = car(6);
    ASSERT_TRUE(carStallFindDefault(c));
    const int32_t towardsTrack = r.stallLateral > wall ? -1 : 1;
    carPlaceAt(c, aiWrap(int64_t{d} + 60000), wall + towardsTrack * 30000);
    carSetState(c, CAT_COMPUTER, 2);
    c->currentLine = LINE_PIT;
    c->lineOffset = c->lateral - lineLateralAt(LINE_PIT, c->distance);
    c->speed = 20000;
    c->fuelLapsLeft = 0;
    carTickRun(c);
    EXPECT_TRUE(carStateIs(c, 6)) << "state " << std::hex << c->stateWord;
    EXPECT_EQ(c->fuelLapsLeft, 1);
    g_sessionKind = 0;
}

// A car kept to its lines is held by the walls of the run it drove in: a step that would take
// it through the pit wall, the outer wall or onto the end of the pit wall leaves it against
// that wall with its side on the wall's line; a step inside the run is left alone.
TEST_F(ComputerStop, TheWallsHoldACarOnItsLines) {
    const PitRoad& r = pitRoad(0);
    int32_t d = 0, wall = 0;
    ASSERT_TRUE(pitWallStart(r, &d, &wall));
    const int32_t in = r.stallLateral > wall ? 1 : -1; // towards the pit lane
    const int32_t along = aiWrap(int64_t{d} + 120000);
    TrackWalls track;
    trackWallsAt(&track, along, lineLateralAt(LINE_RACE, along));
    const int32_t outer = in > 0 ? track.leftLateral : track.rightLateral;
    struct Case {
        const char* what;
        int32_t distance, from, to;
        bool held;
        int32_t at;
    } const cases[] = {
        {"across the track", along, wall - in * 90000, wall - in * 40000, false, wall - in * 40000},
        {"through the pit wall", along, wall - in * 30000, wall + in * 40000, true,
         wall - in * 17000},
        {"through the outer wall", along, outer + in * 30000, outer - in * 20000, true,
         outer + in * 17000},
    };
    for (const Case& k : cases) {
        RaceCar* c = car(7);
        carPlaceAt(c, k.distance, k.to);
        c->lateralSpeed = in * 5000;
        EXPECT_EQ(carWallHold(c, k.from), k.held) << k.what;
        EXPECT_EQ(c->lateral, k.at) << k.what;
        if (k.held) {
            EXPECT_EQ(c->lateralSpeed, 0) << k.what;
        }
    }
    // Onto the end of the pit wall: out of it, on the side its centre is nearer.
    RaceCar* c = car(7);
    TrackWalls w;
    trackWallsAt(&w, d, wall + in * 3000);
    const int32_t lane = in > 0 ? w.leftLateral : w.rightLateral;
    carPlaceAt(c, d, lane - in * 2000);
    ASSERT_TRUE(carWallHold(c, lane - in * 2000));
    EXPECT_EQ(c->lateral, lane + in * 17000);
}

} // namespace
