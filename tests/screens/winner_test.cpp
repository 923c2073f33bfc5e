// The closing screens on the data kit's layouts: the placement adjust sequence, the step
// keys that never leave, the keys that do, the champion going on to the season standings,
// and a player's car without its model drawn as nothing.
#include "tests/screens/screens_fixture.h"

#include "screens/finish/finish_local.h"

#include <vector>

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

// The palette current while the car's polygons go down.
std::vector<uint32_t> s_drawnIn;
void notePalette(Bitmap*, uint32_t) {
    s_drawnIn.assign(256, 0);
    paletteGetCurrent(s_drawnIn.data(), 0, 256);
}

// A view of the world that only lends its palette switch.
struct TrackPaletteProbe : TrackPaletteView {
    void Draw(int32_t) override {}
    std::vector<uint32_t> Entries() {
        std::vector<uint32_t> e(256, 0);
        Palette* outer = EnterTrackPalette();
        paletteGetCurrent(e.data(), 0, 256);
        LeaveTrackPalette(outer);
        return e;
    }
};

// At the track the car is drawn in the track's palette (its flat colours, wheels and trim,
// are indices into it), and the screen's palette is current again for the widgets after it.
class ClosingAtTrack : public ScreensTest {};

TEST_F(ClosingAtTrack, TheCarIsDrawnInTheTracksPalette) {
    ASSERT_TRUE(StartWeekend());
    CWinWindow* w = winRaceWindow();
    w->m_pBack = weekendWindowGet();
    ASSERT_NE(Open(w, SCREEN_PUSH), nullptr);
    CDriver* driver = w->m_view.driver;
    ASSERT_NE(driver, nullptr);
    if (!driver->GetCarObject() && !driver->ReadCarFile())
        GTEST_SKIP() << "car files are read with their 3D models";
    TrackPaletteProbe probe;
    ASSERT_TRUE(probe.LoadTrackPalette(weatherIsCloudy()));
    const std::vector<uint32_t> track = probe.Entries();
    probe.FreeTrackPalette();
    std::vector<uint32_t> screen(256, 0);
    paletteGetCurrent(screen.data(), 0, 256);
    ASSERT_NE(screen, track) << "the test needs the two palettes to differ";

    auto* art = dynamic_cast<TrackArt*>(Find(w, "gfxCar"));
    ASSERT_TRUE(art && art->sprite);
    const RasterProcs kept = g_rasterProcs;
    g_rasterProcs.polyBegin = notePalette;
    g_rasterProcs.polySetColor = [](uint32_t) {};
    g_rasterProcs.polyVertex = [](const PolyVertex*) {};
    g_rasterProcs.polyEnd = [] {};
    s_drawnIn.clear();
    gameLockEnter();
    art->View()->Draw();
    gameLockLeave();
    g_rasterProcs = kept;
    EXPECT_EQ(s_drawnIn, track);
    std::vector<uint32_t> after(256, 0);
    paletteGetCurrent(after.data(), 0, 256);
    EXPECT_EQ(after, screen);
}

// The race-over screen says where the race left the player: his place in the running order
// and the field's size, with the reason a car that dropped out stopped.
TEST_F(ClosingAtTrack, TheRaceOverScreenShowsThePlayersPlace) {
    ASSERT_TRUE(StartWeekend());
    gameLockEnter();
    runningOrderSnapshot();
    gameLockLeave();
    int32_t field = 0;
    const int32_t place = standingsRunningPlace(playerCarSlot(), &field);
    ASSERT_GT(place, 0);
    ASSERT_GE(field, place);
    const char* suffix = place % 10 == 1 && place != 11   ? "st"
                         : place % 10 == 2 && place != 12 ? "nd"
                         : place % 10 == 3 && place != 13 ? "rd"
                                                          : "th";
    CWinWindow* dnf = dnfWindow();
    dnf->m_pBack = weekendWindowGet();
    ASSERT_NE(Open(dnf, SCREEN_PUSH), nullptr);
    EXPECT_EQ(Text(dnf, "lblPlace"),
              "Finished " + std::to_string(place) + suffix + " of " + std::to_string(field));
    // Centred under the heading, in the screen's middle.
    const Widget* label = Find(dnf, "lblPlace");
    ASSERT_NE(label, nullptr);
    const Rect r = static_cast<const Label*>(label)->Text()->GetRect();
    EXPECT_GT(r.x1 - r.x0, 40);
    EXPECT_NEAR((r.x0 + r.x1) / 2, 400, 2) << r.x0 << ".." << r.x1;
    Close(dnf);
    RaceCar* car = raceCarAt(playerCarSlot());
    ASSERT_NE(car, nullptr);
    car->status = 2; // out: the engine
    ASSERT_NE(Open(dnf, SCREEN_PUSH), nullptr);
    EXPECT_EQ(Text(dnf, "lblPlace").rfind("Out (Engine): ", 0), 0u) << Text(dnf, "lblPlace");
    Close(dnf);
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
