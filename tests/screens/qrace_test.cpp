// The quick race set-up screen on the data kit's layout: its actions as a table of event and
// outcome, the options reaching the race settings, the event arrows and the wind rows, what
// the refresh enables, and the start with its restore question.
#include "tests/screens/screens_fixture.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "screens/race/race_local.h"

namespace {

// These tests open the quick race window, fire its actions as the widgets would and check what
// reaches g_raceOptions, the widgets' state and the session that starts. Actions run under the
// game lock, which Act takes round each call. The fixture collects the questions shown in asked
// and replies from answers, so a test fills answers before it starts a weekend. Some tests write a
// saved race into a track's directory and must delete it again, or a later start would raise the
// restore question.
class QuickRace : public ScreensTest {
protected:
    CQRaceSimWindow* q = qraceWindow();
    void Act(int32_t which, int32_t value, Widget* widget = nullptr) {
        gameLockEnter();
        q->Action(which, widget, value);
        gameLockLeave();
    }
};

TEST_F(QuickRace, ItsLayoutHasEveryWidgetTheScreenNeeds) {
    ASSERT_NE(Open(q), nullptr);
    EXPECT_EQ(g_pSimWindow, q);
    EXPECT_TRUE(q->m_fActive);
    EXPECT_FALSE(Enabled(q, "chkHalfTime"));
    EXPECT_EQ(static_cast<Listbox*>(q->m_pEvent)->GetCount(), calendarEventCount());
    EXPECT_EQ(Text(q, "txtEvent"), trackTitle(calendarEvent(0)->track));
    EXPECT_EQ(Text(q, "lblEventCount"), " 4");
    EXPECT_EQ(Text(q, "lblTrackName"), "Creston Motor Speedway");
}

// Bindings of widgets a layout lacks are only log lines that read like faults.
TEST_F(QuickRace, ItsActionsBindOnlyWidgetsOfItsLayout) {
    ASSERT_NE(Open(q), nullptr);
    const ScreenDescriptor* d = q->Descriptor();
    ASSERT_NE(d, nullptr);
    int32_t bound = 0;
    // The action table ends with a null name. The count below keeps the test from passing on an
    // empty table, where the loop would check nothing.
    for (const ActionEntry* a = d->actions; a->name; ++a, ++bound)
        EXPECT_NE(Find(q, a->name), nullptr) << a->name;
    EXPECT_GT(bound, 20);
}

TEST_F(QuickRace, EachActionStoresItsSetting) {
    ASSERT_NE(Open(q), nullptr);
    // The record is packed: its fields are read by offset.
    auto field = [](size_t offset) {
        int32_t v;
        // memcpy reads the value at any address, while EXPECT_EQ would bind a reference to a field
        // that may be misaligned. The int32_t casts round other option fields serve the same end
        // by making a copy.
        std::memcpy(&v, reinterpret_cast<const uint8_t*>(&g_raceOptions) + offset, sizeof v);
        return v;
    };
    struct Case {
        int32_t which, value;
        size_t field;
        int32_t expected;
    } const cases[] = {
        {QR_DAMAGE, 2, offsetof(RaceOptions, damage), 2},
        {QR_DRIVE_MODE, 1, offsetof(RaceOptions, driveMode), 1},
        {QR_DRIVE_MODE, 0, offsetof(RaceOptions, driveMode), 0},
        {QR_WEATHER, 2, offsetof(RaceOptions, weather), 2},
        {QR_WIND_DIR, 4, offsetof(RaceOptions, windDir), (int32_t)0x80000000u},
        {QR_WIND_DIR, 1, offsetof(RaceOptions, windDir), 0x20000000},
        {QR_TEMPERATURE, 61, offsetof(RaceOptions, temperature), 610},
        {QR_WIND_SPEED, 12, offsetof(RaceOptions, windSpeed), 120},
    };
    // The record keeps finer units than the widgets: a wind row counts eighths of a turn, so 4
    // becomes 4 x 0x20000000 = 0x80000000, and temperature and wind speed are kept in tenths, so
    // 61 becomes 610.
    for (const Case& c : cases) {
        // A value other than 0 is set first, so that the drive mode action can be seen to clear
        // it.
        g_raceOptions.driveModeExtra = 7;
        Act(c.which, c.value);
        EXPECT_EQ(field(c.field), c.expected) << "case " << c.which << " value " << c.value;
        if (c.which == QR_DRIVE_MODE) {
            EXPECT_EQ(int32_t(g_raceOptions.driveModeExtra), 0);
        }
    }
    // The weekend switch sets the window's session mode and the record's start kind together: 5
    // when on, 1 when off. If they parted, the screen and the race would disagree.
    Act(QR_WEEKEND, 1);
    EXPECT_EQ(q->m_sessionMode, 5);
    EXPECT_EQ(int32_t(g_raceOptions.startKind), 5);
    Act(QR_WEEKEND, 0);
    EXPECT_EQ(q->m_sessionMode, 1);
    EXPECT_EQ(int32_t(g_raceOptions.startKind), 1);
}

TEST_F(QuickRace, TheWidgetsReachTheRaceSettings) {
    ASSERT_NE(Open(q), nullptr);
    // A spin control's new value fires its action, which stores it.
    gameLockEnter();
    static_cast<ScrollBoss*>(Find(q, "spnRacelength"))->SetValue(nullptr, 1);
    static_cast<ScrollBoss*>(Find(q, "spnNumOpps"))->SetValue(nullptr, 10);
    gameLockLeave();
    EXPECT_EQ(int32_t(g_raceOptions.raceLength), 1);
    EXPECT_EQ(int32_t(g_raceOptions.numCars), 10);
    // A ticked box keeps 1 in the record, and the refresh shows what the record holds.
    for (const char* name : {"chkPaceLap", "chkBreakdown"}) {
        auto* box = static_cast<MixedButton*>(Find(q, name));
        ASSERT_NE(box, nullptr) << name;
        gameLockEnter();
        // For the box the value is set first and the action fired after it, because the action
        // stores what the box then holds; the spin controls above need just the one call.
        box->SetValue(1);
        box->FireAction(ACT_ACTIVATE, 0);
        gameLockLeave();
    }
    EXPECT_EQ(int32_t(g_raceOptions.paceLap), 1);
    EXPECT_EQ(int32_t(g_raceOptions.breakdowns), 1);
    // The race's laps follow the length: 1 % of Creston's 267.
    EXPECT_EQ(trackRaceLaps(), 3);
    EXPECT_EQ(Text(q, "lblNumberLaps"), "Distance: 3 Laps");
}

TEST_F(QuickRace, TheEventArrowsWrapRound) {
    ASSERT_NE(Open(q), nullptr);
    const int32_t last = calendarEventCount() - 1;
    ASSERT_GT(last, 0);
    // The screen opens on event 0, so one step left has to come round to the last event, and one
    // step right from there returns to 0.
    Act(QR_EVENT_LEFT, 0);
    EXPECT_EQ(q->CurrentEvent(), last);
    EXPECT_EQ(Text(q, "txtEvent"), trackTitle(calendarEvent(last)->track));
    Act(QR_EVENT_RIGHT, 0);
    EXPECT_EQ(q->CurrentEvent(), 0);
    // A stored event past the calendar's end selects the first.
    gameLockEnter();
    // An index past the end can come from a stored event when the calendar has since become
    // shorter. It falls back to 0 rather than to the last event.
    q->SelectEvent(99);
    gameLockLeave();
    EXPECT_EQ(q->CurrentEvent(), 0);
}

// Back from a race, the screen shows the series and event the player raced, not "all.cal"'s
// event of the same number.
TEST_F(QuickRace, TheSeriesAndEventOfTheLastRaceComeBack) {
    const int32_t rookie = seriesFind("ROOKIE.CAL");
    ASSERT_GE(rookie, 0);
    ASSERT_NE(Open(q), nullptr);
    Act(QR_SERIES, rookie);
    // Event 1 is chosen because a reopened screen that had forgotten the event would show 0.
    Act(QR_EVENT_RIGHT, 0);
    ASSERT_EQ(q->CurrentEvent(), 1);
    // The title is copied while the rookie calendar is loaded; it is what tells this event from
    // event 1 of another series later on.
    const std::string raced = trackTitle(calendarEvent(1)->track);
    Close(q);
    ASSERT_NE(Open(q), nullptr);
    EXPECT_EQ(seriesCurrent(), rookie);
    EXPECT_EQ(static_cast<Listbox*>(q->m_pSchedule)->GetSelection(), rookie);
    EXPECT_EQ(q->CurrentEvent(), 1);
    EXPECT_EQ(Text(q, "txtEvent"), raced);
    // After a restart too: the start-up's own calendar does not take the series' place.
    Close(q);
    // This loads the start-up data again in place of a real restart, so the series must come back
    // from what was stored and not from the calendar in memory.
    ASSERT_TRUE(screenLoadTracksAndCars());
    ASSERT_NE(Open(q), nullptr);
    EXPECT_EQ(seriesCurrent(), rookie);
    EXPECT_EQ(q->CurrentEvent(), 1);
    EXPECT_EQ(Text(q, "txtEvent"), raced);
    // Put back as the other cases expect it.
    Act(QR_SERIES, seriesFind("all.cal"));
}

TEST(QuickRaceWind, AnAngleShowsTheNearestOfEightDirections) {
    const struct {
        int32_t angle, row;
    } cases[] = {{0, 0},           {0x10000000, 0},  {0x10000001, 1},  {0x30000000, 1},
                 {0x40000000, 2},  {0x50000001, 3},  {0x70000001, 4},  {-0x70000000, 4},
                 {-0x6FFFFFFF, 5}, {-0x30000000, 6}, {-0x10000000, 7}, {-0x0FFFFFFF, 0}};
    // Each row covers an eighth of a turn round its direction, with the upper edge still belonging
    // to it: 0x10000000 is row 0 and one more is row 1. Negative angles are the other half of the
    // circle: -0x70000000 is the same as 0x90000000, the upper edge of row 4, so one more gives
    // row 5.
    for (const auto& c : cases) EXPECT_EQ(qraceWindRow(c.angle), c.row) << std::hex << c.angle;
}

TEST_F(QuickRace, TheRefreshEnablesWhatTheSettingsAllow) {
    ASSERT_NE(Open(q), nullptr);
    // 605 tenths must appear as 60 on the control, which shows whole degrees.
    g_raceOptions.temperature = 605;
    g_raceOptions.weather = 0;
    g_raceOptions.yellows = 0;
    gameLockEnter();
    // The fields were set directly and fired no action, so the widgets learn of them only through
    // this refresh.
    q->RefreshQuiet();
    gameLockLeave();
    EXPECT_EQ(static_cast<ScrollBoss*>(q->m_pTemper)->value, 60);
    EXPECT_FALSE(q->m_pTemper->enabled) << "random weather";
    EXPECT_FALSE(q->m_pWindSpeed->enabled);
    EXPECT_FALSE(q->m_pWindDirDrop->enabled);
    EXPECT_FALSE(q->m_pDoubleFile->enabled) << "no yellow flags";
    Act(QR_WEATHER, 1);
    g_raceOptions.yellows = 1;
    // The yellow flags are switched on in the record beforehand, and the 0 passed here does not
    // switch them off again; the action brings the double-file box up to date.
    Act(QR_YELLOWS, 0);
    EXPECT_TRUE(q->m_pTemper->enabled);
    EXPECT_TRUE(q->m_pWindDirDrop->enabled);
    EXPECT_TRUE(q->m_pDoubleFile->enabled);
}

TEST_F(QuickRace, WithoutAnEntryListNothingStarts) {
    std::error_code ec;
    ASSERT_NE(Open(q), nullptr);
    std::snprintf(g_raceOptions.seasonName, sizeof g_raceOptions.seasonName, "NOSUCH");
    // The scan looks the season up again by its new name, finds nothing and leaves no current
    // entry list; without it the old list would still be in place.
    seasonListsScan();
    ASSERT_EQ(entryListCurrentFile()[0], 0);
    Act(QR_RACE, 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Please Select an Entry List!\n");
    // After the message the player is still on this screen and can choose a list.
    EXPECT_EQ(screenCurrent(), q);
}

TEST_F(QuickRace, TheStartPushesTheWeekendHub) {
    ASSERT_TRUE(StartWeekend());
    EXPECT_EQ(weekendWindowGet()->m_pBack, qraceWindowGet());
    EXPECT_EQ(sessionModeNumber(), 1);
    EXPECT_EQ(sessionCurKind(), 2) << "practice";
    EXPECT_TRUE(asked.empty()) << "no saved race: no question";
    EXPECT_FALSE(qraceRaceEntered());
}

TEST_F(QuickRace, ARefusedRestoreSaysSoAndStartsTheWeekendAfresh) {
    // A damaged save of this track's race.
    trackSetCurrent(trackFindByName("CRESTON"));
    // The save lies in the track's own directory, so the current directory must be that one before
    // the file is made, checked or deleted.
    ASSERT_TRUE(trackChDir());
    file_tag* f = nullptr;
    ASSERT_TRUE(libfileCreate(&f, "racesave.biw"));
    const char junk[40] = "not a saved race";
    libfileWrite(f, junk, sizeof junk);
    libfileClose(f);
    // The reply is queued before the start, because the question is asked and answered inside
    // StartWeekend.
    answers = {DLG_OK};
    ASSERT_TRUE(StartWeekend());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], restoreQuestion());
    EXPECT_EQ(sessionCurKind(), 2) << "the weekend starts with practice";
    EXPECT_FALSE(q->m_fRestored);
    EXPECT_FALSE(qraceRaceEntered());
    // The start may leave another directory current, so it is set again before the save is looked
    // for.
    trackChDir();
    EXPECT_TRUE(stateFileExists()) << "the player's file is kept";
    // The save is removed here because later tests use the same track and would meet the question
    // too.
    stateFileDelete();
}

// "No" deletes the saved race, as the question says before it is answered; "Cancel" keeps it.
class RestoreAnswer : public QuickRace, public ::testing::WithParamInterface<int32_t> {};

TEST_P(RestoreAnswer, TheQuestionSaysThatNoDeletesTheSave) {
    // rfind with position 0 matches at the very start alone, so this asks that the text begins
    // with these words.
    EXPECT_EQ(restoreQuestion().rfind("Restore game?\n\n", 0), 0u);
    EXPECT_NE(restoreQuestion().find("No deletes the saved race"), std::string::npos);
    trackSetCurrent(trackFindByName("CRESTON"));
    ASSERT_TRUE(trackChDir());
    file_tag* f = nullptr;
    ASSERT_TRUE(libfileCreate(&f, "racesave.biw"));
    // An empty file is enough: the question depends on the save being there, not on what is in it.
    libfileClose(f);
    answers = {GetParam()};
    ASSERT_TRUE(StartWeekend());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], restoreQuestion());
    trackChDir();
    // One test body serves both replies: the file must be there after Cancel and gone after No.
    EXPECT_EQ(stateFileExists(), GetParam() == DLG_CANCEL);
    stateFileDelete();
}

// Each value makes a test of its own, so one reply's failure does not hide the other's.
INSTANTIATE_TEST_SUITE_P(NoAndCancel, RestoreAnswer, ::testing::Values(DLG_NO, DLG_CANCEL));

// A save of the options that fails is told, on leaving and on starting; once the disk takes
// it again nothing is said.
TEST_F(QuickRace, AFailedOptionsSaveIsToldOnLeaving) {
    ASSERT_NE(Open(q), nullptr);
    // Leaving saves two files. Each fails in turn while the other is written normally, and either
    // way there must be one message, not one per file.
    for (const char* file : {"options.cfg", "race.cfg"}) {
        asked.clear();
        vxFaultSet(VX_FAULT_WRITE, file, ENOSPC, -1);
        q->Leave();
        // The fault is cleared before the checks, since a failed ASSERT leaves the test at once
        // and would carry the fault into the next one.
        vxFaultClear();
        ASSERT_EQ(asked.size(), 1u) << file;
        EXPECT_EQ(asked[0], "Your options could not be saved: the disk is full.") << file;
    }
    asked.clear();
    q->Leave();
    EXPECT_TRUE(asked.empty());
}

TEST_F(QuickRace, AFailedOptionsSaveIsToldOnStarting) {
    vxFaultSet(VX_FAULT_RENAME, "options.cfg", EIO, -1);
    // A failed save does not hold up the start: the weekend begins and the message is the only
    // sign. Here the fault strikes the rename, so the text names another reason than the full disk
    // above.
    EXPECT_TRUE(StartWeekend());
    vxFaultClear();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Your options could not be saved: input/output error.");
}

TEST_F(QuickRace, NoRestoreQuestionForATestSession) {
    trackSetCurrent(trackFindByName("CRESTON"));
    ASSERT_TRUE(trackChDir());
    file_tag* f = nullptr;
    ASSERT_TRUE(libfileCreate(&f, "racesave.biw"));
    libfileClose(f);
    // A save of this very track is there, so the question is held back by the session mode 5
    // alone.
    ASSERT_TRUE(StartWeekend(5));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(sessionModeNumber(), 5);
    trackChDir();
    stateFileDelete();
}

TEST_F(QuickRace, ThePlayersTableKeepsItsRowsWhenEverySlotIsHuman) {
    ASSERT_NE(Open(q), nullptr);
    // The table is made from a record filled in by hand, with no window or layout file. Names are
    // written with a limit of 17 bytes, 16 characters and the closing zero.
    std::vector<uint8_t> bytes(LAYOUT_FIELDS_SIZE, 0);
    LayoutRecord r{};
    std::snprintf(reinterpret_cast<char*>(r.bytes), 17, "tblPlayers");
    r.bytes[LR_TYPE] = WT_TABLE;
    r.SetI32(LR_WIDTH, 200);
    r.SetI32(LR_HEIGHT, 200);
    r.SetI32(LR_VALUE326, 32);
    r.bytes[LR_TEXT224] = 0xFF;
    std::snprintf(r.MutableText(LR_FONT), 17, "HELV12F");
    Table table(&r);
    ASSERT_TRUE(table.AddColumn(13, 4, JUSTIFY_LEFT));
    // Slot 33 gets a name of its own, so it can be recognised in whichever row it lands.
    rosterSetDriverName(33, "Last Of Many");
    // With each slot human there are more players than the 32 rows. The last row shows slot 32,
    // and slot 33 is left out rather than written past the grid.
    qraceFillPlayers(&table, 32, [](int32_t) { return true; });
    EXPECT_EQ(table.Grid()->usedRows, 32);
    EXPECT_STREQ(table.GetCellBuffer(0, 31), rosterDriverName(32));
    // Now slot 33 is the only human and moves up to row 0, so rows follow the players found and
    // not the slot numbers. Row 1 must be empty, which shows that the names of the former fill are
    // cleared.
    qraceFillPlayers(&table, 32, [](int32_t slot) { return slot == 33; });
    EXPECT_STREQ(table.GetCellBuffer(0, 0), "Last Of Many");
    EXPECT_STREQ(table.GetCellBuffer(0, 1), "");
}

} // namespace

namespace {

// The layouts name every widget their screens find, the network set-up's and the replay
// part's of the hub included, which no test opens with their screen yet.
TEST_F(QuickRace, TheLayoutsHoldTheWidgetsTheirScreensFind) {
    const struct {
        const char* win;
        const char* lyt;
        std::vector<const char*> names;
    } layouts[] = {
        {"network.win",
         "network.lyt",
         {"lblTrackName",  "lstEvent",      "txtEvent",    "sclWeather",  "spnTemper",
          "ddnWindDir",    "btnRace",       "grpSchedule", "lstSchedule", "txtSchedule",
          "chkDoubleFile", "UnusedOptions", "RaceOptions", "tblPlayers",  "gfxConIcon",
          "chkAllowAI",    "chkFixedSetup", "ChatGroup",   "chatWidget",  "ChatInput",
          "btnChat",       "btnExit"}},
        {"weekend.win",
         "weekend.lyt",
         {"insetBg",       "txtDamage",     "gfxReplay",  "lbl_CurrLap",   "lblspeed",
          "gfxFullHires",  "gfxFlag",       "txtSession", "txtEvent",      "txtDistance",
          "lblLaps",       "lblMode",       "lblMode2",   "EventRls",      "PlayrLst",
          "PStand",        "RStand",        "txtNumOpps", "chkAllowAI",    "txtOppStrength",
          "txtDrivMode",   "chkPaceLap",    "chkYellows", "chkDoubleFile", "chkBreakdown",
          "chkFixedSetup", "lblWeather",    "tblPStand",  "tblRStand",     "lstDriver",
          "lstCamera",     "lbl_TrackTime", "btnCarPrev", "btnCarNext",    "btnCrashPrev",
          "btnCrashNext",  "btnStart",      "btnRewind",  "btnPlay",       "btnCamUp",
          "btnCamDwn",     "btnForward",    "btnEnd",     "btnsave",       "btncut",
          "btnFullScreen", "btnExport",     "btnOptions", "ChatGroup",     "chatWidget",
          "ChatInput",     "btnChat"}},
        {"csstand.win", "csstand.lyt", {"btnSave", "btnPrint", "btnExit"}},
    };
    // Just the end mark: the windows are made from their layouts alone, so no action is bound and
    // no screen code runs.
    const ActionEntry none[] = {{nullptr, 0, nullptr, 0}};
    for (const auto& l : layouts) {
        ScreenDescriptor d{l.win, nullptr, none, l.lyt, nullptr, nullptr, nullptr};
        // A layout that fails to load stops the test here, since the dialog and the searches below
        // depend on it.
        ASSERT_TRUE(WinLoadLayout(&d)) << l.win;
        Dialog* w = dialogCreate(&d);
        ASSERT_NE(w, nullptr) << l.lyt;
        // EXPECT lets the loop go on, so one run names each widget a layout lacks.
        for (const char* name : l.names)
            EXPECT_NE(w->FindWidget(name), nullptr) << l.lyt << ": " << name;
        // The window is closed before its description is freed, as it was created from that
        // description.
        wmCloseWindow(w);
        winFreeDescription(&d);
    }
}

} // namespace
