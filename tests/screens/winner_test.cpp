// The closing screens on the data kit's layouts: the placement adjust sequence, the step
// keys that never leave, the keys that do, the champion going on to the season standings,
// and a player's car without its model drawn as nothing.
#include "tests/screens/screens_fixture.h"

#include "screens/finish/finish_local.h"

namespace {

enum { ALT = 16 };

class Closing : public ScreensTest {
protected:
    CWinWindow* w = winRaceWindow();
    void SetUp() override {
        ScreensTest::SetUp();
        winAdjustSequenceReset();
        w->m_pBack = weekendWindowGet();
        ASSERT_NE(Open(w, SCREEN_REPLACE), nullptr);
    }
};

TEST_F(Closing, TheRaceWinnerShowsThePlayersCar) {
    EXPECT_EQ(g_pSimWindow, w);
    EXPECT_TRUE(w->m_fActive);
    EXPECT_TRUE(w->m_fPopup);
    EXPECT_EQ(w->m_placement[0], 234994);
    EXPECT_EQ(w->m_view.driver, rosterDriver(playerCarSlot()));
    EXPECT_EQ(w->m_adjustStep, 512);
    ASSERT_NE(w->m_colormap, nullptr);
    // The car file's model is the 3D world's: without it nothing is drawn, nothing fails.
    w->m_view.Draw(0);
    EXPECT_EQ(Key(w, 9), UI_HANDLED);
    EXPECT_EQ(screenCurrent(), w);
}

TEST_F(Closing, TheViewDrawsThePlayersCarFromItsFile) {
    CDriver* driver = w->m_view.driver;
    ASSERT_NE(driver, nullptr);
    driver->SetFileName("ashcombe");
    if (!driver->ReadCarFile()) GTEST_SKIP() << "car files are read with their 3D models";
    const Coverage c = ViewCoverage(w, "gfxCar");
    EXPECT_GT(c.share, 0.05);
    EXPECT_TRUE(c.HoldsCentre());
    driver->SetCarObject(nullptr, false);
}

TEST_F(Closing, AltXYZZYTurnsTheAdjustModeOnAndOff) {
    const struct {
        int32_t key;
        int32_t position;
        bool adjust;
    } steps[] = {{'X', 1, false}, {'Y', 2, false}, {'Z', 3, false}, {'Z', 4, false},
                 {'Y', 0, true},  {'X', 1, true},  {'Z', 0, true},  {'X', 1, true},
                 {'Y', 2, true},  {'Z', 3, true},  {'Z', 4, true},  {'Y', 0, false}};
    for (const auto& s : steps) {
        EXPECT_EQ(Key(w, s.key, ALT), UI_HANDLED);
        EXPECT_EQ(winAdjustSequencePosition(), s.position) << (char)s.key;
        EXPECT_EQ(w->m_fAdjust != 0, s.adjust) << (char)s.key;
        EXPECT_EQ(screenCurrent(), w);
    }
}

TEST_F(Closing, TheStepKeysNeverLeave) {
    Key(w, 187); // =, outside the adjust mode
    Key(w, 189);
    Key(w, 191);
    EXPECT_EQ(w->m_adjustStep, 512);
    EXPECT_EQ(screenCurrent(), w);
    w->m_fAdjust = 1;
    Key(w, 187);
    EXPECT_EQ(w->m_adjustStep, 1024);
    Key(w, 189);
    Key(w, 189);
    EXPECT_EQ(w->m_adjustStep, 256);
    // A held key moves the car on each timer tick.
    kbdKeyDown(38, 0);
    Key(w, 9);
    kbdKeyUp(38, 0);
    EXPECT_EQ(w->m_placement[0], 234994 + 256);
    kbdKeyDown(45, 0);
    Key(w, 9);
    kbdKeyUp(45, 0);
    EXPECT_EQ((uint32_t)w->m_placement[3], 0x65CA1480u + 11650u * 256u);
    EXPECT_EQ(screenCurrent(), w);
}

TEST_F(Closing, EscapeOrAnyOtherKeyGoesBack) {
    for (int32_t key : {27, 65}) {
        screenSetCurrent(w, SCREEN_REPLACE);
        Key(w, key);
        EXPECT_EQ(screenCurrent(), weekendWindowGet()) << key;
        EXPECT_EQ(screenTransition(), SCREEN_BACK);
    }
}

TEST_F(Closing, TheChampionGoesOnToTheSeasonStandings) {
    Close(w);
    CWinWindow* champ = winChampWindow();
    champ->m_pBack = weekendWindowGet();
    ASSERT_NE(Open(champ, SCREEN_REPLACE), nullptr);
    EXPECT_EQ(champ->m_placement[0], 155130);
    EXPECT_EQ(Key(champ, 9), UI_HANDLED);
    EXPECT_EQ(screenCurrent(), champ) << "the timer tick only refreshes";
    Key(champ, 27);
    EXPECT_EQ(screenCurrent(), seasonStandingsWindowGet());
    EXPECT_EQ(screenTransition(), SCREEN_REPLACE);
    screenSetCurrent(champ, SCREEN_REPLACE);
    Key(champ, 187);
    EXPECT_EQ(screenCurrent(), seasonStandingsWindowGet()) << "even the = key goes on";
}

TEST_F(Closing, LeavingShowsThePointerAgain) {
    Close(w);
    EXPECT_FALSE(w->m_fActive);
    EXPECT_EQ(w->m_colormap, nullptr);
    EXPECT_EQ(g_pSimWindow, nullptr);
}

} // namespace
