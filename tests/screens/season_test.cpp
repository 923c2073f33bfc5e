// The championship, the season schedule and the online results file: the results text as a
// golden file with hostile names, its file name and compass, the championship's seasons and
// options on the data kit's layout, and the schedule's selection and buttons.
#include "tests/screens/screens_fixture.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/vexcore/vexcore.h"
#include "screens/race/season_local.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

OxloDriverSummary driver(const char* name, int32_t number, int32_t start, int32_t finish) {
    OxloDriverSummary d{};
    std::snprintf(d.name, sizeof d.name, "%s", name);
    d.number = number;
    d.startPos = start;
    d.finishPos = finish;
    d.lapsRun = 200 - finish;
    d.lapsLed = finish == 1 ? 120 : 3;
    d.qualTime = 29000 + 100 * start;
    d.avgTime = 31000 + 50 * finish;
    d.bestTime = 30000 + 10 * finish;
    d.incidents = finish - 1;
    d.outCode = finish == 4 ? 2 : 0;
    return d;
}

class OxloFile : public ScreensTest {};

TEST_F(OxloFile, TheTextMatchesItsGoldenFileWithHostileNames) {
    // The speeds are those of the first track's length.
    trackSetCurrent(0);
    ASSERT_TRUE(trackTextRead(trackDirName(0)));
    OxloRaceSummary race{};
    std::snprintf(race.trackName, sizeof race.trackName, "%s", "O'Reilly Speedway");
    race.raceLaps = 200;
    race.racePercent = 50;
    race.yellows = true;
    race.paceLap = false;
    race.damage = 'D';
    race.windSpeed = 120;
    race.temperature = 650;
    race.windAngle = 0x40000000;
    race.cars = 5;
    const std::vector<OxloDriverSummary> drivers = {
        driver("Ada Quill", 7, 2, 1),
        // A name that tries to close its field and add one of its own, and one that tries
        // to start a record of its own.
        driver("Bo' incidents '0", 14, 1, 2),
        driver("Cy\r\nname 'Zed", 3, 3, 3),
        driver("Dee Marsh", 101, 4, 4),
        driver("Never Started", 22, 0, 5),
    };
    const std::string text = oxloResultsText(race, drivers);
    const std::string golden = readFile(fs::path(screensGoldenDir()) / "results.oxlo");
    EXPECT_EQ(text, golden);
    // One line per driver who started, each with its fields only.
    size_t lines = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++lines;
    EXPECT_EQ(lines, 5u);
    size_t fields = 0;
    for (size_t at = text.find(" incidents '"); at != std::string::npos;
         at = text.find(" incidents '", at + 1))
        ++fields;
    EXPECT_EQ(fields, 4u) << "a name adds no field";
}

TEST(OxloResults, CompassDegreesAndDamageLetters) {
    const struct {
        uint32_t angle;
        int32_t degrees;
    } compass[] = {
        {0, 90}, {0x40000000, 0}, {0x80000000u, 270}, {0xC0000000u, 180}, {0x20000000, 45}};
    for (const auto& c : compass)
        EXPECT_EQ(oxloCompassDegrees((int32_t)c.angle), c.degrees) << std::hex << c.angle;
    OxloRaceSummary race{};
    race.damage = 0;
    EXPECT_NE(oxloResultsText(race, {}).find("damage 'N'"), std::string::npos);
}

TEST(OxloResults, TheFileNameIsAPlainNameWithItsExtension) {
    const struct {
        const char* setting;
        const char* name;
    } cases[] = {
        {"results", "results.OXLO"}, {"week1.txt", "week1.txt"}, {"", ""},   {"../results", ""},
        {"/tmp/results", ""},        {"a/b.OXLO", ""},           {"..", ""}, {nullptr, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(oxloResultsFileName(c.setting), c.name) << (c.setting ? c.setting : "null");
    EXPECT_EQ(oxloResultsFileName(std::string(300, 'a').c_str()), "");
}

TEST_F(OxloFile, WrittenWholeIntoExports) {
    const fs::path exports = fs::path(s_home) / "EXPORTS";
    fs::create_directories(exports);
    const std::string text = "trackname 'X' \r\n";
    ASSERT_TRUE(oxloResultsWrite("week.OXLO", text));
    EXPECT_EQ(readFile(exports / "week.OXLO"), text);
    // Without the folder nothing is written, and the caller hears of it.
    std::error_code ec;
    fs::remove_all(exports, ec);
    EXPECT_FALSE(oxloResultsWrite("week.OXLO", text));
    EXPECT_FALSE(fs::exists(exports / "week.OXLO"));
    fs::create_directories(exports);
    // No host settings name a file here: nothing to write.
    EXPECT_FALSE(oxloResultsSave());
}

// ---- the championship ----

class Championship : public ScreensTest {
protected:
    CChampMenuWindow* c = champWindow();
    void SetUp() override {
        ScreensTest::SetUp();
        std::error_code ec;
        fs::remove_all(fs::path(s_home) / "SEASONS", ec);
    }
    void Act(int32_t which, int32_t value, Widget* widget = nullptr) {
        gameLockEnter();
        c->ChangeScheudle(which, widget, value);
        gameLockLeave();
    }
    bool SeasonFile(const char* name) {
        return fs::exists(fs::path(s_home) / "SEASONS" / (std::string(name) + ".se2"));
    }
};

TEST_F(Championship, AnEmptySeasonsFolderStartsMyseasonOnTheDefaultCalendar) {
    ASSERT_NE(Open(c), nullptr);
    EXPECT_EQ(g_pSimWindow, c);
    EXPECT_TRUE(SeasonFile("Myseason"));
    EXPECT_EQ(Text(c, "txtSeasonName"), "Myseason");
    EXPECT_STREQ(g_seasonHeader.calendarFile, "veldro.cal");
    EXPECT_EQ(int32_t(g_seasonHeader.raceCount), calendarEventCount());
    EXPECT_EQ(static_cast<Listbox*>(c->m_pSchedule)->GetCount(), seriesCount());
    EXPECT_FALSE(Enabled(c, "chkHalfTime"));
}

// The season standings before the season's first race: the season's name heads the box
// above the table; the race's texts are empty.
TEST_F(Championship, TheStandingsBeforeTheFirstRaceNameTheSeason) {
    ASSERT_NE(Open(c), nullptr);
    CSimWindow* standings = seasonStandingsWindowGet();
    ASSERT_NE(Open(standings), nullptr);
    EXPECT_EQ(Text(standings, "lblSeasonCurrent"), "Season: Myseason");
    EXPECT_EQ(Text(standings, "Event"), "Current after 0 events");
    for (const char* empty : {"Race#", "TrackName", "TrackDist", "RaceDist", "RaceDate"})
        EXPECT_EQ(Text(standings, empty), "") << empty;
}

TEST_F(Championship, TheOptionsGoIntoTheSeasonsHeaderAndBackOnDisk) {
    ASSERT_NE(Open(c), nullptr);
    RaceOptions& o = c->Options();
    const struct {
        int32_t which, value;
        const int32_t* field;
        int32_t expected;
    } cases[] = {
        {CH_DAMAGE, 2, &o.damage, 2},
        {CH_DRIVE_MODE, 1, &o.driveMode, 1},
        {CH_WEATHER, 1, &o.weather, 1},
        {CH_WIND_DIR, 2, &o.windDir, 0x40000000},
        {CH_TEMPERATURE, 72, &o.temperature, 720},
        {CH_WIND_SPEED, 9, &o.windSpeed, 90},
    };
    for (const auto& k : cases) {
        Act(k.which, k.value);
        int32_t v;
        std::memcpy(&v, k.field, sizeof v);
        EXPECT_EQ(v, k.expected) << "case " << k.which;
    }
    Act(CH_RACE, 0); // writes the header and goes on to the schedule
    g_seasonHeader = SeasonHeader{};
    ASSERT_TRUE(loadseason());
    EXPECT_EQ(int32_t(c->Options().damage), 2);
    EXPECT_EQ(int32_t(c->Options().temperature), 720);
    EXPECT_EQ(int32_t(g_seasonHeader.carSlots), int32_t(c->Options().numCars) + 1);
}

TEST_F(Championship, RandomWeatherAndARunRaceLockTheirControls) {
    ASSERT_NE(Open(c), nullptr);
    Act(CH_WEATHER, 1);
    EXPECT_TRUE(Enabled(c, "spnTemper"));
    Act(CH_WEATHER, 0);
    EXPECT_FALSE(Enabled(c, "spnTemper"));
    EXPECT_FALSE(Enabled(c, "spnWindSpeed"));
    EXPECT_FALSE(Enabled(c, "ddnWindDir"));
    gameLockEnter();
    g_seasonHeader.racesRun = 1;
    c->Refresh();
    gameLockLeave();
    EXPECT_FALSE(c->m_pEventRules->enabled);
    EXPECT_FALSE(Enabled(c, "chkDoubleFile"));
}

TEST_F(Championship, SeriesNewSwitchAndDelete) {
    ASSERT_NE(Open(c), nullptr);
    const int32_t rookie = seriesFind("ROOKIE.CAL");
    ASSERT_GE(rookie, 0);
    Act(CH_SERIES, rookie);
    EXPECT_STREQ(g_seasonHeader.calendarFile, "ROOKIE.CAL");
    EXPECT_EQ(int32_t(c->Options().seriesIndex), rookie);
    EXPECT_EQ(Text(c, "txtSchedule"), seriesDisplayName(rookie));

    // A new season through the new-file dialog; the old one's header is written first.
    g_screenFileBoxes.create = [](const char*, const char*, char* name, bool, size_t size) {
        std::snprintf(name, size, "%s", "Second");
        return (int32_t)DLG_OK;
    };
    Act(CH_NEW, 0);
    g_screenFileBoxes = screenFileBoxesStandard();
    EXPECT_TRUE(SeasonFile("Second"));
    EXPECT_STREQ(seasonBaseName(), "Second");
    ASSERT_EQ(c->m_seasons.size(), 2u);

    // Back to the first: its own series comes with it.
    const int32_t first = c->m_seasons[0] == "Myseason" ? 0 : 1;
    Act(CH_SWITCH, first);
    EXPECT_STREQ(seasonBaseName(), "Myseason");
    EXPECT_STREQ(g_seasonHeader.calendarFile, "ROOKIE.CAL");

    // Deleting one of two asks whether to delete; the only Myseason asks to reset.
    g_screenFileBoxes.erase = [](const char*, const char*, char* name, size_t size) {
        std::snprintf(name, size, "%s", "Second.se2");
        return (int32_t)DLG_OK;
    };
    answers = {DLG_OK};
    Act(CH_DELETE, 0);
    EXPECT_FALSE(SeasonFile("Second"));
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), "Are you sure you want to delete Second?");
    g_screenFileBoxes.erase = [](const char*, const char*, char* name, size_t size) {
        std::snprintf(name, size, "%s", "Myseason.se2");
        return (int32_t)DLG_OK;
    };
    answers = {DLG_CANCEL};
    Act(CH_DELETE, 0);
    g_screenFileBoxes = screenFileBoxesStandard();
    EXPECT_EQ(asked.back(), "Reset all options for Myseason?");
    EXPECT_TRUE(SeasonFile("Myseason")) << "cancel keeps it";
}

TEST_F(Championship, ACalendarThatCannotBeReadKeepsTheSeries) {
    ASSERT_NE(Open(c), nullptr);
    const int32_t rookie = seriesFind("ROOKIE.CAL");
    ASSERT_GE(rookie, 0);
    const std::string before = g_seasonHeader.calendarFile;
    std::error_code ec;
    fs::rename(fs::path(s_home) / "ROOKIE.CAL", fs::path(s_home) / "ROOKIE.bak", ec);
    ASSERT_FALSE(ec);
    Act(CH_SERIES, rookie);
    fs::rename(fs::path(s_home) / "ROOKIE.bak", fs::path(s_home) / "ROOKIE.CAL", ec);
    EXPECT_EQ(g_seasonHeader.calendarFile, before);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), "Unable to load schedule ROOKIE.CAL");
}

// ---- the season schedule ----

class Schedule : public Championship {
protected:
    CSeasonScheduleWindow* s = seasonScheduleWindow();
    // The open schedule's first race started.
    void StartRowZero() {
        gameLockEnter();
        static_cast<Table*>(Find(s, "tblSeason"))->SetSelection(0);
        s->doUpdateEventInfo();
        const bool started = s->StartRace();
        gameLockLeave();
        ASSERT_TRUE(started) << (asked.empty() ? "" : asked.back());
    }
    // The championship's RACE, then the schedule's first race started.
    void StartFirstRace() {
        ASSERT_NE(Open(c), nullptr);
        Act(CH_RACE, 0);
        ASSERT_NE(Open(s), nullptr);
        StartRowZero();
    }
};

TEST_F(Schedule, TheNextRaceIsSelectedAndOnlyItCanBeStarted) {
    ASSERT_NE(Open(c), nullptr);
    Act(CH_RACE, 0);
    ASSERT_NE(Open(s), nullptr);
    auto* table = static_cast<Table*>(Find(s, "tblSeason"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Grid()->usedRows, calendarEventCount());
    int32_t row = -1;
    table->GetValue(&row);
    EXPECT_EQ(row, 0);
    EXPECT_TRUE(Enabled(s, "btnRace"));
    EXPECT_FALSE(Enabled(s, "btnResults"));
    EXPECT_EQ(Text(s, "lblRace#"), "1");
    // A later race: neither.
    gameLockEnter();
    table->SetSelection(2);
    s->doUpdateEventInfo();
    gameLockLeave();
    EXPECT_FALSE(Enabled(s, "btnRace"));
    EXPECT_FALSE(Enabled(s, "btnResults"));
    EXPECT_EQ(int32_t(g_gameOptions.raceNumber), 2);
    EXPECT_TRUE(seasonIsActive());
    Close(s);
    EXPECT_FALSE(seasonIsActive());
}

TEST_F(Schedule, TwoSeasonRacesAreRecordedMarkedAndCounted) {
    ASSERT_NO_FATAL_FAILURE(StartFirstRace());
    EXPECT_EQ(screenCurrent(), weekendWindowGet());
    // The race's result goes into the season file, as the weekend hub writes it.
    runningOrderSnapshot();
    ASSERT_TRUE(seasonWriteRace());
    EXPECT_EQ(seasonRacesDone(), 1);
    trackUnload();
    Close(s, SCREEN_PUSH);
    ASSERT_NE(Open(s, SCREEN_BACK), nullptr);
    auto* table = static_cast<Table*>(Find(s, "tblSeason"));
    int32_t row = -1;
    table->GetValue(&row);
    EXPECT_EQ(row, 0) << "the race chosen before stays chosen";
    EXPECT_EQ(~table->Grid()->states[0], 3) << "the run race is marked";
    EXPECT_EQ(table->Grid()->states[1], 0);
    gameLockEnter();
    table->SetSelection(0);
    s->doUpdateEventInfo();
    gameLockLeave();
    EXPECT_FALSE(Enabled(s, "btnRace"));
    EXPECT_TRUE(Enabled(s, "btnResults"));
    EXPECT_NE(Text(s, "valTotalLaps"), "");

    // The second race: the next row starts, and the file counts both.
    gameLockEnter();
    table->SetSelection(1);
    s->doUpdateEventInfo();
    const bool second = s->StartRace();
    gameLockLeave();
    ASSERT_TRUE(second) << (asked.empty() ? "" : asked.back());
    runningOrderSnapshot();
    ASSERT_TRUE(seasonWriteRace());
    trackUnload();
    Close(s, SCREEN_PUSH);
    g_seasonHeader = SeasonHeader{};
    ASSERT_TRUE(loadseason());
    EXPECT_EQ(int32_t(g_seasonHeader.racesRun), 2);
    int32_t points = 0, starts = 0;
    for (int i = 1; i < g_seasonHeader.carSlots; ++i) {
        points += int32_t(g_standings[i].points);
        starts += g_standings[i].starts;
    }
    EXPECT_GT(points, 0) << "the standings count the races";
    EXPECT_EQ(starts, 2 * (int32_t(g_seasonHeader.carSlots) - 1)) << "every car started both";
    EXPECT_GE(int32_t(g_standings[1].points), int32_t(g_standings[2].points)) << "leader first";
    ASSERT_NE(Open(s, SCREEN_BACK), nullptr);
    table = static_cast<Table*>(Find(s, "tblSeason"));
    EXPECT_EQ(~table->Grid()->states[1], 3);
}

// A season race's hub names the event and its track in the session panel, whole in the
// narrow face where the label's own font runs past the panel's edge (cut at a blank with
// "..." after it only where even that would).
TEST_F(Schedule, TheHubsEventLineFitsTheSessionPanel) {
    ASSERT_NO_FATAL_FAILURE(StartFirstRace());
    CSimWindow* hub = weekendWindowGet();
    ASSERT_NE(Open(hub), nullptr);
    Widget* label = Find(hub, "txtEvent");
    const LayoutRecord* r = label->record;
    const Font* font = r ? fontFind(r->FontName()) : nullptr;
    ASSERT_NE(font, nullptr);
    const std::string whole = std::string(calendarEvent(0)->name) + " at " + trackFullName();
    ASSERT_GT(fontTextWidthOf(font, whole.c_str()), r->Width()) << whole;
    EXPECT_EQ(Text(hub, "txtEvent"), whole) << "the event line was cut";
    const Font* used = static_cast<TextSprite*>(label->sprite)->GetFont();
    ASSERT_NE(used, nullptr);
    EXPECT_LE(fontTextWidthOf(used, whole.c_str()), r->Width());
    trackUnload();
}

// A season race's result the disk does not take is offered again: OK tries once more, Cancel
// goes on to the standings without it.
TEST_F(Schedule, AResultThatCannotBeSavedIsOfferedAgainOrGivenUp) {
    const char* question = "The race result could not be saved to the season. Try again?";
    const struct {
        int32_t failedWrites;
        std::deque<int32_t> answers;
        size_t asked;
        int32_t racesDone;
    } cases[] = {
        {-1, {DLG_OK, DLG_CANCEL}, 2, 0}, // the disk stays full: given up knowingly
        {1, {DLG_OK}, 1, 1},              // freed before the second try
    };
    CWeekendSimWindow* hub = weekendWindow();
    ASSERT_NE(Open(c), nullptr);
    Act(CH_RACE, 0);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.failedWrites);
        ASSERT_NE(Open(s, SCREEN_BACK), nullptr);
        ASSERT_NO_FATAL_FAILURE(StartRowZero());
        ASSERT_NE(Open(hub), nullptr);
        gameLockEnter();
        while (!sessionIsFinished()) hub->Button(HUB_NEXT_SESSION, nullptr);
        gameLockLeave();
        asked.clear();
        answers = k.answers;
        vxFaultSet(VX_FAULT_WRITE, "*.se2", ENOSPC, k.failedWrites);
        gameLockEnter();
        hub->Button(HUB_EXIT, nullptr);
        gameLockLeave();
        vxFaultClear();
        EXPECT_EQ(asked, std::vector<std::string>(k.asked, question));
        EXPECT_EQ(seasonRacesDone(), k.racesDone);
        EXPECT_EQ(screenCurrent(), seasonStandingsWindowGet()) << "the season goes on";
        Close(hub, SCREEN_REPLACE);
        Close(s, SCREEN_PUSH);
        g_seasonHeader = SeasonHeader{};
        ASSERT_TRUE(loadseason());
        EXPECT_EQ(int32_t(g_seasonHeader.racesRun), k.racesDone) << "the file as the count says";
    }
}

} // namespace
