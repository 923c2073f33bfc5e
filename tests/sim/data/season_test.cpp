// Series calendars, season files, points and standings.
#include "data_fixture.h"

#include "app/app.h"
#include "sim/race/race.h"

namespace {

// Gives each test a fresh home holding two tracks, ALPHA and BETA, and builds the track list
// before the test body runs, because calendar lines name their track and are matched against that
// list. A test then writes its .cal files with calendar(), calls seriesInit() to list them and
// calendarLoad() to read one. The season tests go further and write a season file for the loaded
// calendar, patch its bytes and read the standings back.
class Calendars : public DataHome {
protected:
    void SetUp() override {
        DataHome::SetUp();
        for (const char* t : {"ALPHA", "BETA"}) {
            put(std::string("TRACKS/") + t + "/" + t + ".DAT", "x");
            put(std::string("TRACKS/") + t + "/" + t + ".txt", std::string("TNAME ") + t + "\r\n");
        }
        ASSERT_TRUE(trackListBuild());
    }
    void calendar(const std::string& name, const std::string& text) { put(name, text); }
};

// one.cal mixes good and bad lines. The NOWHERE line is dropped because its track is not listed,
// the blank line is passed over, and "x 12 99" ends the reading, so the well-formed line after it
// is not counted: three events remain.
TEST_F(Calendars, EventLinesWithClamps) {
    calendar("one.cal", "SNAME My_Series\r\n"
                        "3 2 31 1 0 ALPHA Big_Race Spring_Race 400 Note pic.pcx 500\r\n"
                        "75 0 45 0 9 beta A B 99999999999 - - 200\r\n"
                        "4 5 6 0 0 NOWHERE X Y 1 - - 1\r\n"
                        "\r\n"
                        "5 6 7 0 0 ALPHA Short Line\r\n"
                        "x 12 99\r\n"
                        "6 7 8 0 0 ALPHA After End 1 - - 1\r\n");
    calendar("two.cal", "1 1 1 0 0 ALPHA A B 1 - - 1\r\n");
    seriesInit();
    ASSERT_EQ(seriesCount(), 2);
    // Underscores in the file stand for blanks, since fields are split at blanks; a calendar
    // without an SNAME line shows its file name instead.
    EXPECT_STREQ(seriesDisplayName(0), "My Series");
    EXPECT_STREQ(seriesDisplayName(1), "two.cal");
    EXPECT_EQ(seriesDisplayName(2), nullptr);
    ASSERT_TRUE(calendarLoad("one.cal"));
    ASSERT_EQ(calendarEventCount(), 3);
    const CalendarEvent* e = calendarEvent(0);
    EXPECT_EQ(e->number, 3);
    EXPECT_EQ(e->month, 2);
    // The day is held to 31 whatever the month, so 31 February passes unchanged.
    EXPECT_EQ(e->day, 31);
    EXPECT_EQ(e->selector, 1);
    EXPECT_EQ(e->track, trackFindByName("ALPHA"));
    EXPECT_STREQ(e->text, "Big Race");
    EXPECT_STREQ(e->name, "Spring Race");
    // The unary plus passes the macro a value; without it EXPECT_EQ would bind a reference to the
    // field itself.
    EXPECT_EQ(+e->laps, 400);
    EXPECT_STREQ(e->note, "Note");
    EXPECT_STREQ(e->picture, "pic.pcx");
    EXPECT_EQ(+e->length, 500);
    e = calendarEvent(1);
    // The second line asks for number 75, month 0 and day 45, which come back as 60, 1 and 31.
    EXPECT_EQ(e->number, 60);
    EXPECT_EQ(e->month, 1);
    EXPECT_EQ(e->day, 31);
    EXPECT_EQ(e->extra, 9);
    EXPECT_EQ(e->track, trackFindByName("BETA"));
    EXPECT_EQ(+e->laps, 9999) << "no race runs more laps";
    e = calendarEvent(2); // fewer fields: the missing ones empty
    EXPECT_STREQ(e->name, "Line");
    EXPECT_EQ(+e->laps, 0);
    EXPECT_EQ(calendarEventSelector(0), 1);
    // Indexes outside the calendar must give a harmless answer: selector 0 here, a null event
    // below.
    EXPECT_EQ(calendarEventSelector(-1), 0);
    EXPECT_EQ(calendarEvent(60), nullptr);
    // Loading the same series again reads nothing.
    calendar("one.cal", "1 1 1 0 0 ALPHA A B 1 - - 1\r\n");
    // The file now holds one event, so a count still at 3 shows the load was answered from memory.
    ASSERT_TRUE(calendarLoad("one.cal"));
    EXPECT_EQ(calendarEventCount(), 3);
    EXPECT_FALSE(calendarLoad("three.cal"));
    // A failed load leaves the calendar loaded earlier in place.
    EXPECT_EQ(calendarEventCount(), 3);
}

TEST_F(Calendars, ARebuiltSeriesListReadsItsCalendarAfresh) {
    const std::string a = "1 1 1 0 0 ALPHA A B 100 - - 400\r\n", b = "2 1 2 0 0 BETA A B 100 - - 300\r\n";
    calendar("cup.cal", a + b + "3 1 3 0 0 ALPHA A B 100 - - 200\r\n");
    seriesInit();
    ASSERT_TRUE(calendarLoad("cup.cal"));
    EXPECT_EQ(calendarEventCount(), 3);
    // The same file now holds two events (and the last line has no line end).
    calendar("cup.cal", a + "2 1 2 0 0 BETA A B 100 - - 300");
    // Without this second seriesInit() the load below would be answered from memory, as for any
    // series already loaded, and the count would stay at 3.
    seriesInit();
    ASSERT_TRUE(calendarLoad("cup.cal"));
    EXPECT_EQ(calendarEventCount(), 2);
    EXPECT_EQ(seriesCurrent(), seriesFind("cup.cal"));
    EXPECT_EQ(calendarEvent(1)->track, trackFindByName("BETA"));
    // A list that loads no calendar leaves none of the earlier one's events.
    std::filesystem::remove(home / "cup.cal");
    seriesInit();
    EXPECT_EQ(calendarEventCount(), 0);
    EXPECT_EQ(seriesCurrent(), -1);
}

// One event more than a calendar holds and, counting long.cal, 42 calendar files. Both tables must
// stop at their limits, and the calendar that is too long still loads with its first events.
TEST_F(Calendars, SixtyOneRacesAndFortyOneCalendars) {
    std::string text;
    for (int i = 1; i <= 61; ++i) text += std::to_string(i) + " 1 1 0 0 ALPHA A B 10 - - 400\r\n";
    calendar("long.cal", text);
    for (int i = 0; i < 41; ++i)
        calendar(std::string("s").append(std::to_string(100 + i)) + ".cal", "SNAME S\r\n");
    seriesInit();
    EXPECT_EQ(seriesCount(), SERIES_MAX);
    ASSERT_TRUE(calendarLoad("long.cal"));
    EXPECT_EQ(calendarEventCount(), CALENDAR_EVENTS);
    EXPECT_NE(log().find("Season calendar has too many races. Number of races truncated to 60"),
              std::string::npos);
}

// Follows one season file from creation to deletion. The file is a 153-byte header followed by 710
// bytes for each race; a block's result rows start 50 bytes in and take 15 bytes each, so (710 -
// 50) / 15 = 44 rows fit.
TEST_F(Calendars, SeasonFilesCreateWriteAndLoad) {
    calendar("cup.cal", "1 1 1 0 0 ALPHA A B 100 - - 400\r\n"
                        "2 1 2 0 0 BETA A B 100 - - 300\r\n"
                        "3 1 3 0 0 ALPHA A B 100 - - 200\r\n");
    seriesInit();
    ASSERT_TRUE(calendarLoad("cup.cal"));
    char name[] = "MYSEASON.XYZ";
    seasonSetFileName(name);
    // The extension given is thrown away and replaced by the season's own two.
    EXPECT_STREQ(seasonBaseName(), "MYSEASON");
    EXPECT_STREQ(seasonFileName(), "MYSEASON.se2");
    EXPECT_STREQ(seasonBisName(), "MYSEASON.BIS");
    // The field size has to be set before the options are stored and the file is created: 5 cars
    // give 6 car slots at byte 22, as slots are numbered from 1.
    g_raceOptions.numCars = 5;
    seasonStoreRaceOptions();
    std::filesystem::create_directories(home / "SEASONS");
    put("TRACKS/ALPHA/MYSEASON.BIS", "old save");
    ASSERT_TRUE(seasonCreate());
    // Creating a season removes a save of the same name left in a track's folder.
    EXPECT_FALSE(exists("TRACKS/ALPHA/MYSEASON.BIS"));
    std::string file = get("SEASONS/MYSEASON.se2");
    ASSERT_EQ(file.size(), 153u + 3 * 710);
    EXPECT_EQ(file.substr(0, 7), "cup.cal");
    EXPECT_EQ(file[20], 3); // races
    EXPECT_EQ(file[21], 0); // run
    EXPECT_EQ(file[22], 6); // car slots
    // A new file already has slots 1 to 5 in the first rows of each block. Row 4 of race 2, for
    // example, is at 153 + 1420 + 50 + 60 = 1683.
    for (int r = 0; r < 3; ++r)
        for (int row = 0; row < 5; ++row) EXPECT_EQ(file[153 + 710 * r + 50 + 15 * row], row + 1);
    EXPECT_TRUE(seasonFileExists(nullptr));
    EXPECT_TRUE(seasonFileExists("MYSEASON"));
    EXPECT_TRUE(seasonAnyExists());

    // Each finished race fills the next block, then the header counts it.
    ASSERT_TRUE(seasonWriteRace());
    file = get("SEASONS/MYSEASON.se2");
    EXPECT_EQ(file[21], 1);
    EXPECT_EQ(seasonRacesDone(), 1);
    // A write that cannot reach the file changes neither the file nor the count.
    std::filesystem::rename(home / "SEASONS/MYSEASON.se2", home / "SEASONS/away");
    EXPECT_FALSE(seasonWriteRace());
    EXPECT_EQ(seasonRacesDone(), 1);
    std::filesystem::rename(home / "SEASONS/away", home / "SEASONS/MYSEASON.se2");

    // Results written in place: race 0 (length 400) and race 1 (length 300).
    auto row = [&](int race, int place, int slot, int qual, int out) {
        // Race 1, place 0 lands at 153 + 710 + 50 = 913. Within a row, byte 0 is the car slot,
        // byte 1 the qualifying place and byte 10 the reason out: 0 for a finisher, 22 for a
        // disqualification, 23 for a car that did not start.
        const size_t at = 153 + 710 * race + 50 + 15 * place;
        file[at] = char(slot);
        file[at + 1] = char(qual);
        file[at + 10] = char(out);
    };
    row(0, 0, 3, 1, 0);
    row(0, 1, 1, 2, 0);
    row(0, 2, 2, 0, 22);
    row(0, 3, 4, 0, 5);
    row(0, 4, 5, 0, 23);
    row(1, 0, 1, 1, 0);
    row(1, 1, 3, 2, 0);
    row(1, 2, 2, 3, 0);
    row(1, 3, 4, 4, 0);
    row(1, 4, 5, 5, 0);
    // Byte 21 says how many blocks count as run. It stood at 1 after the single good write, so
    // race 1 would be left out without this.
    file[21] = 2;
    put("SEASONS/MYSEASON.se2", file);
    ASSERT_TRUE(loadseason());
    // Slot 3: 150 + 147 x 2/3 = 248; slot 1: 147 + 150 x 2/3 = 247.
    EXPECT_EQ(g_standings[1].slot, 3);
    EXPECT_EQ(+g_standings[1].points, 150 + 98);
    EXPECT_EQ(g_standings[1].wins, 1);
    EXPECT_EQ(g_standings[1].poles, 1);
    EXPECT_EQ(g_standings[2].slot, 1);
    EXPECT_EQ(+g_standings[2].points, 147 + 100);
    // The order below second place is not checked; the remaining cars are looked up by slot.
    for (int i = 1; i < 6; ++i) {
        const SeasonStanding& s = g_standings[i];
        if (s.slot == 2) {
            // The 96 points all come from third place in race 1, scaled by two thirds like the
            // others there.
            EXPECT_EQ(+s.points, 96); // disqualified in race 0: a start, no points
            EXPECT_EQ(s.starts, 2);
            EXPECT_EQ(s.dnf, 0);
        }
        if (s.slot == 4) {
            EXPECT_EQ(s.dnf, 1);
            EXPECT_EQ(s.starts, 2);
        }
        if (s.slot == 5) {
            EXPECT_EQ(s.starts, 1); // did not start race 0
        }
    }
    // Loading also copies results into the calendar: the winner and pole are car slots, not
    // places.
    EXPECT_EQ(calendarEvent(0)->winner, 3);
    EXPECT_EQ(calendarEvent(1)->pole, 1);

    // Counts that do not fit what they index refuse the file.
    file[22] = 60;
    put("SEASONS/MYSEASON.se2", file);
    EXPECT_FALSE(loadseason());
    EXPECT_NE(log().find("couldn't read season file header"), std::string::npos);
    // The good count goes back first, or the header would be refused again and the bad row below
    // never reached.
    file[22] = 6;
    file[153 + 50] = 40; // a slot outside the season's field
    put("SEASONS/MYSEASON.se2", file);
    ASSERT_TRUE(loadseason());
    // Slot 1 leads now, with its win in race 1: 150 x 2/3 = 100. One bad row costs its race but
    // does not fail the load.
    EXPECT_EQ(+g_standings[1].points, 100); // only race 1 counts
    ASSERT_TRUE(seasonDelete("MYSEASON.se2"));
    // The path would climb out of SEASONS to the calendar in the home folder, so a name with a
    // folder in it must be refused.
    EXPECT_FALSE(seasonDelete("../cup.cal"));
    EXPECT_TRUE(exists("cup.cal"));
    // The options are global and outlive the fixture, so they are put back for the tests that
    // follow.
    g_raceOptions = g_raceOptionsDefaults;
}

TEST_F(Calendars, AFailedSeasonWriteKeepsTheOldFile) {
    calendar("cup.cal", "1 1 1 0 0 ALPHA A B 100 - - 400\r\n"
                        "2 1 2 0 0 BETA A B 100 - - 300\r\n");
    seriesInit();
    ASSERT_TRUE(calendarLoad("cup.cal"));
    char name[] = "KEEP";
    seasonSetFileName(name);
    g_raceOptions.numCars = 4;
    seasonStoreRaceOptions();
    std::filesystem::create_directories(home / "SEASONS");
    ASSERT_TRUE(seasonCreate());
    ASSERT_TRUE(seasonWriteRace());
    const std::string before = get("SEASONS/KEEP.se2");
    ASSERT_EQ(before.size(), 153u + size_t{710} * calendarEventCount());

    // The replacing save's temporary file cannot be made: nothing reaches the old file.
    std::filesystem::create_directory(home / "SEASONS/KEEP.se2.tmp");
    EXPECT_FALSE(seasonWriteRace());
    EXPECT_EQ(seasonRacesDone(), 1);
    // Changing a byte makes the header in memory differ from the one on disk, so a write that got
    // through would show in the comparison below. The same XOR a second time restores the byte.
    g_seasonHeader.raceOptions[0] ^= 0x55;
    EXPECT_FALSE(seasonWriteHeader());
    g_seasonHeader.raceOptions[0] ^= 0x55;
    EXPECT_EQ(get("SEASONS/KEEP.se2"), before);

    // Once it can, the second race's block and the count go out together.
    std::filesystem::remove(home / "SEASONS/KEEP.se2.tmp");
    ASSERT_TRUE(seasonWriteRace());
    const std::string after = get("SEASONS/KEEP.se2");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[21], 2);
    EXPECT_EQ(after.substr(153, 710), before.substr(153, 710)) << "the first race kept";
    EXPECT_EQ(before[153 + 710 + 60], 0);
    // Offset 60 in the block is byte 10 of its first row, the reason out, and 23 there is a car
    // that did not start.
    EXPECT_EQ(after[153 + 710 + 60], 23) << "the second race's first row written";
    EXPECT_FALSE(exists("SEASONS/KEEP.se2.tmp"));
    g_raceOptions = g_raceOptionsDefaults;
}

// The second argument counts from 0: 0 is the winner with 150, 42 the last to score with 24, and
// 43 is past the table and earns 0. The name check at the end shows base names cut to eight
// characters.
TEST(Points, TableAndLengthScaling) {
    EXPECT_EQ(seasonPointsForPosition(1, 0), 150);
    EXPECT_EQ(seasonPointsForPosition(1, 42), 24);
    EXPECT_EQ(seasonPointsForPosition(1, 43), 0);
    char longName[] = "ABCDEFGHIJKL";
    seasonSetFileName(longName);
    EXPECT_STREQ(seasonBaseName(), "ABCDEFGH");
}

// ---- the sample calendars ----

class SampleCalendars : public DataHome {};

// Works on a copy of the sample home, so that whatever the game writes stays in the test's own
// folder. The track list has to be built before the calendars load, and each calendar is found by
// its file name, so the order of the list does not matter.
TEST_F(SampleCalendars, EverySeriesLoads) {
    ASSERT_FALSE(sampleHome().empty());
    // All but the log, which another test rewrites as it starts.
    for (const auto& e : std::filesystem::directory_iterator(sampleHome()))
        if (e.path().filename() != "sorvik.log")
            std::filesystem::copy(e.path(), home / e.path().filename(),
                                  std::filesystem::copy_options::recursive |
                                      std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(trackListBuild());
    EXPECT_EQ(trackCount(), 4);
    seriesInit();
    ASSERT_EQ(seriesCount(), 4);
    struct Want {
        const char* file;
        const char* name;
        int events;
    };
    const Want wants[] = {{"CV1997.CAL", "Cup Series 1997", 16},
                          {"ROOKIE.CAL", "Rookie Series", 6},
                          {"all.cal", "All Tracks", 4},
                          {"veldro.cal", "Veldro Challenge", 6}};
    for (const Want& w : wants) {
        const int i = seriesFind(w.file);
        ASSERT_GE(i, 0) << w.file;
        EXPECT_STREQ(seriesDisplayName(i), w.name);
        ASSERT_TRUE(calendarLoad(w.file));
        EXPECT_EQ(calendarEventCount(), w.events) << w.file;
        for (int e = 0; e < calendarEventCount(); ++e) {
            // Events hold an index into the track list, which must lie inside it.
            EXPECT_LT(calendarEvent(e)->track, trackCount());
            EXPECT_GT(+calendarEvent(e)->laps, 0);
            EXPECT_GT(+calendarEvent(e)->length, 0);
        }
    }
    // Every track reads its description and records from the sample home.
    for (int t = 0; t < trackCount(); ++t) {
        // Order matters: the current track decides which folder trackChDir() enters, and the
        // description and records are then read by bare name from that folder.
        trackSetCurrent(t);
        ASSERT_TRUE(trackChDir());
        ASSERT_TRUE(trackTextLoad((std::string(trackDirName(t)) + ".txt").c_str()));
        EXPECT_GT(trackDesc().lengthThousandths, 400);
        const TrackDescription& d = trackDesc();
        // The stalls of a second pit road count towards the field only where the track has one.
        EXPECT_GT(d.pit[0].stallCount + (d.hasPit2 ? d.pit[1].stallCount : 0), 40);
        EXPECT_GT(trackDesc().placeCount, 5);
        recordsRead();
        EXPECT_GT(recordsFastLapTime(), 10000);
        EXPECT_STRNE(recordsFastLapName(), "");
    }
}

} // namespace
