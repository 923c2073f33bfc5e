// The qualify screen: the queue of cars without a time served at its pace, quick qualifying,
// the player's turn, leaving with the player still waiting, and the shuffle of the list.
#include "tests/screens/screens_fixture.h"

#include <algorithm>

#include "screens/race/race_local.h"

namespace {

// Drives the qualify window tick by tick through a started weekend whose current session has been
// moved on to qualifying. Each test first arranges the waiting list, the countdown or the quick
// flag, then ticks under the game lock and watches the table of times, the widgets or the current
// screen. The car at the end of m_waiting is the next one served, so who stands last decides what
// a tick does.
class Qualify : public ScreensTest {
protected:
    CQualifyWindow* q = qualifyWindow();
    void SetUp() override {
        ScreensTest::SetUp();
        ASSERT_TRUE(StartWeekend());
        gameLockEnter();
        sessionGoTo(sessionNextIndex());
        gameLockLeave();
        ASSERT_EQ(sessionCurKind(), 4);
        screenSetCurrent(weekendWindowGet(), SCREEN_PUSH);
        ASSERT_NE(Open(q), nullptr);
    }
    // Ticks until the count of qualified cars changes; the ticks taken (-1 past the limit).
    int TicksToNextTime(int limit = 200) {
        // Counts from 1, so a time that appears on the very first tick gives 1. A change in the
        // count ends the wait, whichever car caused it.
        const int32_t before = qualTableCount();
        for (int n = 1; n <= limit; ++n) {
            gameLockEnter();
            q->Tick();
            gameLockLeave();
            if (qualTableCount() != before) return n;
        }
        return -1;
    }
    // Swaps the player with the last waiting car, the one served next. The other cars keep their
    // places and the count stays the same.
    void PlayerNext() {
        CDriver* player = rosterDriver(playerCarSlot());
        CDriver** end = q->m_waiting + q->m_waitingCount;
        CDriver** at = std::find(q->m_waiting, end, player);
        ASSERT_NE(at, end);
        std::swap(*at, end[-1]);
    }
};

TEST_F(Qualify, TheCarsWithoutATimeWaitInTheQueue) {
    EXPECT_FALSE(Shown(q, "btnQualify"));
    EXPECT_EQ(q->m_waitingCount, qualTableMissing());
    EXPECT_EQ(Text(q, "valDriversList"), std::to_string(qualTableMissing()));
    EXPECT_EQ(Text(q, "lblNumberLaps"), std::to_string(qualLaps()));
    EXPECT_EQ(static_cast<Table*>(q->m_pEntryTable)->Grid()->usedRows, q->m_waitingCount);
}

TEST_F(Qualify, AComputerCarIsServedEverySixtyOneTicksOrEveryThirdWhenQuick) {
    // A player standing last would stop the queue before any time is served, so he changes places
    // with the first car.
    if (q->m_waiting[q->m_waitingCount - 1] == rosterDriver(playerCarSlot()))
        std::swap(q->m_waiting[0], q->m_waiting[q->m_waitingCount - 1]);
    EXPECT_EQ(TicksToNextTime(), 61);
    qualifyButton(nullptr, nullptr, 0, 0); // quick: the countdown restarts at once
    EXPECT_EQ(q->m_countdown, QUALIFY_QUICK_TICKS);
    EXPECT_EQ(TicksToNextTime(), 3);
    EXPECT_EQ(TicksToNextTime(), 3);
    EXPECT_EQ(Key(q, VK_TIMER_TICK), UI_HANDLED);
    EXPECT_EQ(Text(q, "valQualifyList"), std::to_string(qualTableCount()));
}

TEST_F(Qualify, ThePlayersTurnStopsTheQueue) {
    PlayerNext();
    q->m_quick = 1;
    // With the countdown run out, a computer car would be served almost at once. Twenty ticks
    // without a new time therefore show that the player's turn holds the queue.
    q->m_countdown = 0;
    EXPECT_EQ(Text(q, "lblQualifyHint"), "");
    EXPECT_EQ(TicksToNextTime(20), -1);
    EXPECT_TRUE(Shown(q, "btnQualify"));
    EXPECT_FALSE(q->m_fActive);
    // Beside QUALIFY, what the player's run is: its timed laps and the one that counts.
    EXPECT_EQ(Key(q, VK_TIMER_TICK), UI_HANDLED);
    char hint[128];
    qualifyHintText(hint, sizeof hint, qualLaps());
    EXPECT_EQ(Text(q, "lblQualifyHint"), hint);
    EXPECT_NE(std::string(hint).find(std::to_string(qualLaps()) + " timed lap"), std::string::npos);
}

TEST_F(Qualify, LeavingGivesEveryCarAPlaceThePlayersProvisional) {
    PlayerNext();
    qualifyButton(nullptr, nullptr, 2, 0);
    EXPECT_EQ(q->m_waitingCount, 0);
    EXPECT_EQ(qualTableMissing(), 0);
    EXPECT_TRUE(qualComplete());
    EXPECT_GE(qualTableIndexOf(playerCarSlot()), 0);
    EXPECT_EQ(qualTableTimeOf(playerCarSlot()), RACE_NO_TIME);
    // The order shows the word whole in the time column.
    Table* times = static_cast<Table*>(q->m_pQualifyTable);
    ASSERT_NE(times, nullptr);
    // Listing from the first place makes the table row equal to the place index used below.
    q->m_firstPlace = 0;
    gameLockEnter();
    q->Refresh();
    gameLockLeave();
    EXPECT_STREQ(times->GetCellBuffer(2, qualTableIndexOf(playerCarSlot())), "Provisional");
    EXPECT_EQ(screenCurrent(), standingsForSession());
    EXPECT_EQ(screenTransition(), SCREEN_REPLACE);
}

TEST_F(Qualify, OnceTheTimesAreGeneratedTheQueueStands) {
    qualTimesGeneratedSet(true);
    q->m_countdown = 0;
    // A hundred ticks is longer than the 61 a computer car takes, so a queue still running would
    // show up.
    EXPECT_EQ(TicksToNextTime(100), -1);
    qualTimesGeneratedSet(false);
}

TEST(QualifyShuffle, AListOfOneStaysAndLongerOnesArePermuted) {
    CDriver drivers[5];
    CDriver* one[1] = {&drivers[0]};
    qualifyShuffle(one, 1);
    EXPECT_EQ(one[0], &drivers[0]);
    CDriver* list[5];
    for (int i = 0; i < 5; ++i) list[i] = &drivers[i];
    qualifyShuffle(list, 5);
    // The pointers go into one array, so sorting them restores index order. The comparison then
    // fails if a driver is lost or doubled, but asks for no particular shuffle.
    std::vector<CDriver*> sorted(list, list + 5);
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(sorted[i], &drivers[i]);
    qualifyShuffle(list, 0);
}

} // namespace
