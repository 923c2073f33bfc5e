// Session modes and their steps, the qualifying table, the qualifying rules, the race grid,
// the race rules at the line, the end of the race and the weekend's block of the save.
#include "tests/sim/race/control_fixture.h"

#include "sim/race/flag_local.h"
#include "sim/race/rules_local.h"
#include "sim/race/step_local.h"
#include "sim/race/world_local.h"

#include "app/app.h"
#include "sim/data/data.h"
#include "platform/vexcore/vexcore.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Both ends are covered: step 0 has an empty name, and 12, one past the table, gives an empty
// string too instead of reading beyond it.
TEST(SessionSteps, Names) {
    const char* names[12] = {
        "",           "Testing",  "Practice",      "First Practice", "Second Practice",
        "Happy Hour", "Qualify",  "First Qualify", "Second Qualify", "Warmup",
        "Race",       "Race Over"};
    for (int32_t i = 0; i < 12; ++i) EXPECT_STREQ(sessionStepNameOf(i), names[i]) << i;
    EXPECT_STREQ(sessionStepNameOf(12), "");
}

// The pace values are cars per row, the first row's distance and the column offsets. Rows are
// 240000 apart and each further column sits 500 back: the fourth car is in row 1, column 1, so
// 1500000 - 240000 - 500 = 1259500.
TEST(SessionSteps, GridSpotsFromPaceValues) {
    const int32_t L = 47520000;
    const int32_t pacea[5] = {2, 1500000, 0, -30000, 0};
    const GridSpot third = raceGridSpotFrom(pacea, L, 3), fourth = raceGridSpotFrom(pacea, L, 4);
    EXPECT_EQ(third.distance, 1260000);
    EXPECT_EQ(third.column, 0);
    EXPECT_EQ(third.offset, 0);
    EXPECT_EQ(fourth.distance, 1259500);
    EXPECT_EQ(fourth.column, 1);
    EXPECT_EQ(fourth.offset, -30000);
    const int32_t nearLine[5] = {1, 1000, 500, 0, 0};
    // The first row's 1000 lies just past the line, so the car is put at L - 1, the last point
    // before it. The second car's 1000 - 240000 is negative and wraps round by a lap length.
    EXPECT_EQ(raceGridSpotFrom(nearLine, L, 1).distance, L - 1);
    EXPECT_EQ(raceGridSpotFrom(nearLine, L, 1).offset, 500);
    EXPECT_EQ(raceGridSpotFrom(nearLine, L, 2).distance, L + 1000 - 240000);
    // A track without cars per row lines up single file instead of dividing by nothing.
    const int32_t none[5] = {0, 1500000, 0, 0, 0};
    EXPECT_EQ(raceGridSpotFrom(none, L, 2).distance, 1260000);
    EXPECT_EQ(raceGridSpotFrom(none, L, 2).column, 0);
    const int32_t three[5] = {3, 1500000, -40000, 0, 40000};
    EXPECT_EQ(raceGridSpotFrom(three, L, 6).offset, 40000);
    // Sixth of three to a row is row 1, column 2, which puts it two steps of 500 behind the row's
    // first car.
    EXPECT_EQ(raceGridSpotFrom(three, L, 6).distance, 1260000 - 1000);
}

// Ratings of 500 at full strength return the base time unchanged. The last two cases move four
// ratings at once, so they check the direction of the whole mix and not the share of one rating.
TEST(Qualifying, GeneratedTimeFromRatings) {
    EXPECT_EQ(qualTimeFromRatings(500, 500, 500, 500, 100, 100, 30000), 30000);
    // A weak field: strength 5 uses the divisor 10.
    EXPECT_EQ(qualTimeFromRatings(500, 500, 500, 500, 5, 100, 30000), 314250);
    EXPECT_LT(qualTimeFromRatings(900, 100, 900, 900, 100, 100, 30000), 30000);
    EXPECT_GT(qualTimeFromRatings(100, 900, 100, 100, 100, 100, 30000), 30000);
}

class SessionOnOval : public RaceControlTest {
protected:
    // A lap crossing at race clock t.
    void cross(RaceCar* c, int32_t t) {
        // The global clock is set as well as the argument because the rules use both: the leader's
        // first crossing sets raceClock back to 0.
        g_world.raceClock = t;
        rulesLapDone(c, t);
    }
};

// The race-only schedule has an empty step 0, the race at 1 and the end at 2. Moving to the end
// changes the session kind to 6 but leaves the race's rules object engaged, so its results can
// still be read.
TEST_F(SessionOnOval, RaceOnlyModeAndItsEnd) {
    sessionModeSet(0);
    EXPECT_EQ(sessionCurKind(), 0);
    EXPECT_EQ(sessionNextIndex(), 1);
    EXPECT_FALSE(sessionIsLast());
    sessionGoTo(1);
    EXPECT_EQ(sessionCurKind(), 5);
    EXPECT_STREQ(sessionStepName(), "Race");
    EXPECT_TRUE(sessionIsLast());
    EXPECT_EQ(sessionNextIndex(), 2);
    SessionRules* engaged = rulesCurrent();
    sessionGoTo(2);
    EXPECT_TRUE(sessionIsFinished());
    EXPECT_EQ(sessionCurKind(), 6);
    EXPECT_EQ(rulesCurrent(), engaged) << "the end of the schedule engages nothing";
    sessionGoTo(9);
    EXPECT_EQ(sessionCurIndex(), 2) << "steps beyond the schedule are clamped";

    sessionModeSet(4);
    EXPECT_EQ(sessionModeNumber(), 4);
    EXPECT_EQ(sessionCurIndex(), 0) << "the current mode engaged again";
    sessionGoTo(1);
    EXPECT_EQ(sessionCurKind(), 5) << "mode 4 kept the race-only schedule";
}

TEST_F(SessionOnOval, WeekendSchedulesShareDurations) {
    sessionModeSet(1);
    EXPECT_EQ(sessionCurDuration(), -1);
    // Set under mode 1 and read back under mode 3 below, which shows that the two modes point to
    // the same schedule.
    sessionSetStepDuration(2, 50000);
    sessionModeSet(3);
    sessionGoTo(1);
    EXPECT_EQ(sessionCurKind(), 2);
    EXPECT_EQ(sessionCurDuration(), 108000);
    EXPECT_EQ(rulesTimeLeft(), 108000);
    sessionGoTo(2);
    EXPECT_EQ(sessionCurKind(), 4);
    EXPECT_EQ(sessionCurDuration(), 50000) << "modes 1 and 3 share one schedule";
    // The duration outlives a change of mode, so the usual value is written back for whatever uses
    // the schedule next.
    sessionSetStepDuration(2, 108000);

    sessionModeSet(2);
    // Kind 2 appears three times and kind 4 twice; the step's name depends on which occurrence it
    // is, as with the third practice, which is Happy Hour.
    const int32_t kinds[] = {0, 2, 4, 2, 4, 2, 5};
    const char* names[] = {
        "",    "First Practice", "First Qualify", "Second Practice", "Second Qualify", "Happy Hour",
        "Race"};
    for (int32_t i = 0; i < 7; ++i) {
        // sessionModeSet has already engaged step 0, so the loop moves on from step 1.
        if (i > 0) sessionGoTo(i);
        EXPECT_EQ(sessionCurKind(), kinds[i]) << i;
        EXPECT_STREQ(sessionStepName(), names[i]) << i;
    }
    sessionModeSet(5);
    sessionGoTo(1);
    EXPECT_EQ(sessionCurKind(), 1);
    EXPECT_EQ(sessionCurDuration(), 432000);
    EXPECT_EQ(rulesSessionType(), 0) << "testing runs under the base rules";
}

// Times sort upwards, equal times by slot, and cars without a time go to the end. Slot 5 starts
// last of three, then moves to the front with 95000.
TEST_F(SessionOnOval, QualifyingTableOrder) {
    sessionModeSet(1);
    qualSetLaps(1);
    qualTableAddWithoutTime(5);
    qualTableSetTime(7, 96000);
    qualTableSetTime(3, 96000);
    EXPECT_EQ(qualTableIndexOf(5), 2) << "a car without a time comes last";
    EXPECT_FALSE(qualTableRunCounts(5));
    qualTableSetTime(5, 95000);
    EXPECT_EQ(qualTableSlotAt(0), 5);
    EXPECT_EQ(qualTableTimeAt(0), 95000);
    EXPECT_TRUE(qualTableRunCounts(5)) << "with one qualifying lap the run is complete";
    EXPECT_EQ(qualTableSlotAt(1), 3) << "equal times by slot";
    EXPECT_EQ(qualTableSlotAt(2), 7);
    qualTableSetTime(3, 97000);
    EXPECT_EQ(qualTableTimeOf(3), 96000) << "a slower lap does not replace the best";
    EXPECT_EQ(qualTableTimeOf(9), RACE_NO_TIME);
    EXPECT_EQ(qualTableIndexOf(9), -1);
    EXPECT_EQ(qualTableCount(), 3);
    // The pace car takes no part, hence the 1 taken off along with the three cars entered.
    EXPECT_EQ(qualTableMissing(), world.cars - 1 - 3);
    sessionModeSet(1);
    EXPECT_EQ(qualTableCount(), 0) << "every engage empties the table";
    // The number of qualifying laps is a setting outside the table and is not reset by a mode
    // change, so it is put back to 10.
    qualSetLaps(10);
}

// The steps are taken in order because leaving the qualifying step is what fills in the times of
// the computer cars. The player, who ran no lap, is entered last, and the race step then builds
// its grid from this table.
TEST_F(SessionOnOval, SinglePlayerQualifiesAloneThenTheFieldIsTimed) {
    sessionModeSet(1);
    sessionGoTo(1);
    EXPECT_EQ(rulesSessionType(), 1);
    EXPECT_EQ(rulesCarCount(), world.cars) << "practice has the whole field";
    sessionGoTo(2);
    EXPECT_EQ(rulesCarCount(), 2) << "the pace car and the player";
    EXPECT_EQ(qualTableCount(), 0);
    sessionGoTo(3);
    EXPECT_EQ(qualTableCount(), world.cars - 1) << "times for the field as qualifying ends";
    EXPECT_EQ(qualTableIndexOf(playerCarSlot()), world.cars - 2) << "the player did not run";
    // The upper bound leaves out the last entry, which belongs to the player and has no lap time
    // to compare.
    for (int32_t p = 0; p + 1 < qualTableCount() - 1; ++p)
        EXPECT_LE(qualTableTimeAt(p), qualTableTimeAt(p + 1));
    sessionGoTo(4);
    ASSERT_TRUE(sessionIsRace());
    EXPECT_EQ(rulesCarCount(), world.cars);
    // The grid follows the table.
    for (int32_t p = 1; p < rulesCarCount(); ++p) {
        RaceCar* c = rulesCarAt(p);
        // Position 0 in the rules' order is the pace car, so position p on the grid is entry p - 1
        // of the table.
        EXPECT_EQ(c->slot, qualTableSlotAt(p - 1));
        EXPECT_EQ(carRunningPosition(c), p);
        const GridSpot spot = raceGridSpot(p);
        EXPECT_EQ(c->distance, spot.distance) << p;
        EXPECT_EQ(c->lateral, lineLateralAt(4, spot.distance) + spot.offset) << p;
    }
}

TEST_F(SessionOnOval, OpenAndTimedQualifyingLaps) {
    sessionModeSet(1);
    sessionGoTo(2);
    RaceCar* p = g_playerCar;
    // The open session: 1024 laps, a lap counts once laps to go fall below that.
    qualSetFormat(0);
    rulesSessionTypeSet(2);
    ASSERT_EQ(rulesTotalLaps(), 1024);
    // One more than the session's 1024 laps, so the first crossing brings it to 1024 and starts
    // the clock. The second crossing gives 31000 - 1000 = 30000 and the third 60500 - 31000 =
    // 29500.
    p->lapsToGo = 1025;
    p->bestQualLap = RACE_NO_TIME;
    g_world.raceClock = 1000;
    rulesLapDone(p, 1000);
    EXPECT_EQ(p->lapsToGo, 1024);
    EXPECT_EQ(qualTableTimeOf(p->slot), RACE_NO_TIME) << "the crossing that starts the run";
    rulesLapDone(p, 31000);
    EXPECT_EQ(qualTableTimeOf(p->slot), 30000);
    rulesLapDone(p, 60500);
    EXPECT_EQ(qualTableTimeOf(p->slot), 29500);
    EXPECT_EQ(carQualPosition(p), 1);

    // A timed run of two laps: green, white, checkered; only its laps count.
    qualSetFormat(2);
    qualSetLaps(2);
    rulesSessionTypeSet(4);
    // Three for a run of two laps, as the crossing that takes the green uses up one.
    p->lapsToGo = 3;
    p->bestQualLap = RACE_NO_TIME;
    rulesLapDone(p, 100000);
    EXPECT_EQ(flagDisplayState(), FLAG_GREEN);
    rulesLapDone(p, 129000);
    EXPECT_EQ(flagDisplayState(), FLAG_WHITE);
    EXPECT_EQ(p->bestQualLap, 29000);
    rulesLapDone(p, 157000);
    EXPECT_EQ(flagDisplayState(), FLAG_CHECKERED);
    EXPECT_EQ(p->bestQualLap, 28000);
    EXPECT_TRUE(qualCarIsRunDone(p));
    // This lap would be 180000 - 157000 = 23000, faster than the best, so the test would see it if
    // it were wrongly counted.
    rulesLapDone(p, 180000);
    EXPECT_EQ(p->bestQualLap, 28000) << "laps after the run are not timed";
    EXPECT_EQ(p->lapsToGo, 0);
    qualSetLaps(10);
}

// A whole race of three laps, crossing by crossing. Laps to go start at 4, the leader's first
// crossing restarts the clock, and every later time is measured from there. The state built up by
// one crossing is used by the next, so the order cannot be changed.
TEST_F(SessionOnOval, RaceGridAndCountdownToTheFinish) {
    raceOf(3);
    RaceCar* leader = rulesCarAt(1);
    RaceCar* second = rulesCarAt(2);
    RaceCar* last = rulesCarAt(rulesCarCount() - 1);
    EXPECT_EQ(raceOrderHead(), leader);
    EXPECT_EQ(leader->lapsToGo, 4) << "the race laps and the pace lap";
    EXPECT_TRUE(carCategoryIs(leader, CAT_COMPUTER) && carStateIs(leader, 1));
    EXPECT_TRUE(carCategoryIs(paceCarRecord(), CAT_PACE) && carStateIs(paceCarRecord(), 1));
    EXPECT_EQ(raceEndState(), 0);

    cross(leader, 90000); // the start: the race clock begins at the leader's crossing
    EXPECT_EQ(g_world.raceClock, 0);
    EXPECT_EQ(leader->lapsToGo, 3);
    EXPECT_EQ(leader->crossTime, 0);
    cross(second, 400);
    EXPECT_EQ(second->timeBehind, 400);
    cross(leader, 30000);
    EXPECT_EQ(leader->bestLap, 30000);
    EXPECT_EQ(raceFastestLap(), 30000);
    EXPECT_EQ(leader->lapsLed, 1);
    EXPECT_EQ(raceLeadChanges(), 0);
    // The lap is 29900 - 400 = 29500 as the car started its lap at 400, which beats the leader's
    // 30000 although it crosses only just before that time.
    cross(second, 29900);
    EXPECT_EQ(raceFastestCar(), second);
    // The second car takes the lead.
    orderSwap(second, leader);
    // The snapshot is taken between the swap and the crossing, so the crossing sees the new leader
    // and counts one lead change.
    runningOrderSnapshot();
    cross(second, 59000);
    EXPECT_EQ(raceLeadChanges(), 1);
    EXPECT_EQ(second->lapsToGo, 1);
    EXPECT_EQ(flagDisplayState(), FLAG_WHITE) << "the leader's white flag";
    EXPECT_EQ(raceEndState(), 2);
    cross(leader, 59500);
    cross(second, 88000);
    EXPECT_TRUE(second->finished);
    EXPECT_EQ(raceEndState(), 3);
    EXPECT_EQ(flagDisplayState(), FLAG_CHECKERED);
    // The time limit is counted from the winner's finish: 88000 + 240000 = 328000.
    EXPECT_EQ(raceEndTime(), 88000 + 240000);
    // Everyone else finishes at the next crossing, laps down or not.
    EXPECT_FALSE(last->finished);
    const int32_t lastToGo = last->lapsToGo;
    // This is the car's first crossing of the whole test. It takes one lap off and finishes the
    // car with laps still to go, because the winner is already in.
    cross(last, 89000);
    EXPECT_TRUE(last->finished);
    EXPECT_EQ(last->lapsToGo, lastToGo - 1);
    cross(leader, 89500);
    EXPECT_TRUE(leader->finished);
    // The first leader led the lap ending at 30000 and the second car those ending at 59000 and
    // 88000, so 1 + 2 = 3.
    EXPECT_EQ(second->lapsLed + leader->lapsLed, raceLaps()) << "every lap after the start led";
}

TEST_F(SessionOnOval, TheRestartAtThePaceCarsLine) {
    raceOf(10);
    RaceCar* leader = rulesCarAt(1);
    cross(leader, 90000); // the start
    cautionStart();
    ASSERT_TRUE(pitRoadClosed());
    RaceCar* pace = paceCarRecord();
    // The pace car's crossing reads the hold counter. While it is above 0 nothing changes; at 0
    // the same crossing turns the lights off and opens pit road, so the field can pit before the
    // restart.
    yellowHoldCounterSet(30);
    cross(pace, 1000);
    EXPECT_TRUE(pitRoadClosed()) << "the hold runs: the pace car stays out";
    EXPECT_EQ(paceCarLightsState(), 0);
    yellowHoldCounterSet(0);
    cross(pace, 31000);
    EXPECT_EQ(paceCarLightsState(), 1) << "lights off: in at the end of this lap";
    EXPECT_FALSE(pitRoadClosed()) << "pit road opens for the restart";
}

TEST_F(SessionOnOval, PitCountdownAndPenaltiesAtTheLine) {
    raceOf(10);
    RaceCar* c = rulesCarAt(5);
    // The leader has to cross first, since this is the crossing that starts the race.
    cross(rulesCarAt(1), 90000);
    c->fuelLapsLeft = 5;
    cautionSet();
    c->lapsCompleted = 3; // the crossing makes it 4
    // Enough laps are left that none of the three crossings below finishes the car.
    c->lapsToGo = 8;
    rulesLapDone(c, 1000);
    EXPECT_EQ(c->fuelLapsLeft, 5) << "under caution not on even lap counts";
    // Lap 4 left the count at 5 and lap 5 takes it to 4, so under caution it drops on every second
    // lap. Under green the next crossing takes it to 3.
    rulesLapDone(c, 31000);
    EXPECT_EQ(c->fuelLapsLeft, 4) << "but on odd ones";
    cautionClear();
    rulesLapDone(c, 61000);
    EXPECT_EQ(c->fuelLapsLeft, 3);

    // A car that passed the pace car under caution is out at its last crossing.
    RaceCar* d = rulesCarAt(7);
    blackConditionSet(d, BLACK_PASSED_PACE);
    // The first crossing leaves one lap to go and the car still running. The second is its last,
    // and the condition it still carries disqualifies it there.
    d->lapsToGo = 2;
    rulesLapDone(d, 70000);
    EXPECT_EQ(d->status, CAR_RUNNING);
    rulesLapDone(d, 100000);
    EXPECT_EQ(d->status, CAR_DISQUALIFIED);
}

TEST_F(SessionOnOval, RaceEndsFourMinutesAfterTheLeaderOnceThePlayerIsIn) {
    raceOf(3);
    RaceCar* leader = rulesCarAt(1);
    leader->finished = 1;
    raceEndTimeSet(leader);
    const int32_t end = raceEndTime();
    EXPECT_FALSE(raceOverCheck());
    // Both conditions are needed: the clock past the end time and the player finished. One is met
    // here and the race is still on.
    g_world.raceClock = end + 1;
    EXPECT_FALSE(raceOverCheck()) << "the player is still out there";
    g_playerCar->finished = 1;
    // The race's end takes its records: the player's best lap is "Your best" in the hub.
    recordsClear();
    g_playerCar->bestLap = 31500;
    EXPECT_TRUE(raceOverCheck());
    EXPECT_TRUE(raceIsOver());
    EXPECT_EQ(recordsPlayerRaceValue(), 31500);
    EXPECT_STREQ(recordsPlayerRaceName(), rosterDriverName(playerCarSlot()));
    raceOverReset();
    EXPECT_FALSE(raceIsOver());
    EXPECT_EQ(raceEndTime(), 0);
    // Everyone in: over without waiting.
    for (int32_t i = 1; i < world.cars; ++i) raceCarAt(i)->finished = 1;
    // At clock 0 the time limit cannot be what ends the race, so the result comes from the whole
    // field having finished. Slot 0, the pace car, is not needed for that.
    g_world.raceClock = 0;
    EXPECT_TRUE(raceOverCheck());
}

// Each test gets its own temporary directory, removed in TearDown, and saves and restores through
// the same session.bin inside it. The field size is put back to full as well, since one test makes
// it smaller.
class SessionSave : public SessionOnOval {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        SessionOnOval::SetUp();
        char tmpl[] = "/tmp/session_save_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        rosterSetFieldSize(RACE_CAR_SLOTS);
        std::filesystem::remove_all(dir);
        SessionOnOval::TearDown();
    }
    // Direction 0 creates the file and writes, any other value opens it and reads; -1 means that
    // it could not be opened. The file is handed over through stateFileUse and taken back before
    // it is closed, so no closed file stays in use.
    int32_t io(int32_t direction) {
        const std::string path = (dir / "session.bin").string();
        file_tag* f = nullptr;
        const bool open =
            direction == 0 ? libfileCreate(&f, path.c_str()) : libfileOpenRead(&f, path.c_str());
        if (!open) return -1;
        stateFileUse(f);
        const int32_t r = sessionStateIO(direction, 301);
        stateFileUse(nullptr);
        libfileClose(f);
        return r;
    }
};

TEST_F(SessionSave, RestoresTheWeekendUpToTheRace) {
    sessionModeSet(1);
    sessionGoTo(1);
    sessionGoTo(2);
    sessionGoTo(3);
    int32_t times[RACE_CAR_SLOTS];
    // The times are copied now because the sessionModeSet(0) further down empties the table. What
    // is compared after the restore can then only have come from the file.
    for (int32_t s = 0; s < RACE_CAR_SLOTS; ++s) times[s] = qualTableTimeOf(s);
    sessionGoTo(4);
    ASSERT_EQ(io(0), STATE_GO_ON);
    EXPECT_EQ(sessionStateContinue(0, 301), STATE_END) << "the race has not run two laps";
    sessionModeSet(0);
    ASSERT_EQ(io(1), STATE_GO_ON);
    EXPECT_EQ(sessionModeNumber(), 1);
    EXPECT_EQ(sessionCurKind(), 5);
    for (int32_t s = 1; s < world.cars; ++s) EXPECT_EQ(qualTableTimeOf(s), times[s]) << s;
    EXPECT_EQ(sessionStateContinue(1, 301), STATE_END);
}

TEST_F(SessionSave, SchedulesWithoutQualifyingAndRefusesADamagedFieldSize) {
    // Neither schedule has a qualifying step. The save is made at step 0, and the restore moves on
    // to the race in mode 0, or to the end of the schedule in mode 5, which has no race.
    for (const int32_t mode : {0, 5}) {
        sessionModeSet(mode);
        ASSERT_EQ(io(0), STATE_GO_ON);
        ASSERT_EQ(io(1), STATE_GO_ON) << "the restore of mode " << mode << " ends";
        EXPECT_EQ(sessionCurKind(), mode == 0 ? 5 : 6);
    }
    // A field size no session has is refused, and the roster keeps its own.
    sessionModeSet(0);
    // 12 differs from the full field, so the last check can tell a kept size from a reset one.
    rosterSetFieldSize(12);
    ASSERT_EQ(io(0), STATE_GO_ON);
    {
        // Opened for update so the rest of the save stays as written; just the four bytes at
        // offset 4, the field size, are replaced.
        std::FILE* f = std::fopen((dir / "session.bin").c_str(), "r+b");
        ASSERT_TRUE(f);
        const int32_t huge = 100000;
        std::fseek(f, 4, SEEK_SET);
        std::fwrite(&huge, 4, 1, f);
        std::fclose(f);
    }
    EXPECT_EQ(io(1), STATE_ERROR);
    EXPECT_EQ(rosterFieldSize(), 12);
}

} // namespace
