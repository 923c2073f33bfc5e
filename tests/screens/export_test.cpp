// The standings exports as golden text files: practice, qualifying, the running race, the
// final result with and without the offline file (its integrity mark recomputed from the
// file), the season standings; a failed save that keeps the older file; and printing
// through the print command or without one.
#include "tests/screens/screens_fixture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "screens/standings/standings_local.h"

#include <cctype>

namespace fs = std::filesystem;

namespace {

// Reads the bytes as they stand, so the "\r\n" line ends the exports are checked for stay visible.
// A file that cannot be opened gives an empty string rather than an error, so a missing golden
// file shows up as a mismatch.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Fixture that fills the shared standings table with four cars, saves it through the real export
// code and compares the bytes read back with golden files. The tests work on globals, so SetUp
// puts the clock, the track names, the view flag and the table in a known state before each one.
class Exports : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        trackTextNamesClear();
        // A fixed clock keeps the date the same from run to run; with the real time a golden file
        // could not match.
        g_exportClock = [] { return std::string("Sat Jun 14 15:04:05 1997"); };
        standingsSeasonView = false;
        stateSaveCountsClear();
        // The rows mix the cases an export has to print: a leader, a car on the lead lap, a car
        // two laps down with no time, and a car with a nonzero out code and no gap. Slot and car
        // number differ in two rows (3 and 43, 12 and 115), so printing one for the other would
        // show.
        const struct {
            uint8_t slot;
            const char* name;
            int32_t number, laps, led, time, gap, lapsDown, out, start, points;
        } cars[] = {{7, "I. Jessup", 7, 25, 20, 42984, 30500, 0, 0, 2, 150},
                    {3, "R. Dunmore", 43, 25, 5, 43120, 1960, 0, 0, 1, 147},
                    {12, "T. Kessler", 115, 23, 0, RACE_NO_TIME, 500, 2, 0, 4, 144},
                    {9, "G. Fenwick", 9, 11, 0, 44001, RACE_NO_TIME, 0, 2, 3, 141}};
        standingsClear(4);
        for (int i = 0; i < 4; ++i) {
            StandingsRow& r = standingsRows[i];
            r.slot = cars[i].slot;
            r.position = (uint8_t)(i + 1);
            r.startPosition = (uint8_t)cars[i].start;
            r.carNumber = cars[i].number;
            r.laps = (int16_t)cars[i].laps;
            r.lapsLed = (int16_t)cars[i].led;
            r.timeMs = cars[i].time;
            r.gapMs = i == 0 ? 58000 : cars[i].gap;
            r.lapsDown = (int16_t)cars[i].lapsDown;
            r.outCode = (uint8_t)cars[i].out;
            r.points = cars[i].points;
            std::snprintf(r.name, sizeof r.name, "%s", cars[i].name);
            // The ranges vary with the row, so the lines can be told apart: row 0 gets 100,200
            // 300,400 500,600 700,800 and row 3 gets 103,203 300,400 500,600 700,803. A slot
            // without a driver on the roster is skipped.
            if (CDriver* d = rosterDriver(r.slot)) {
                d->SetPowerRange(100 + i, 200 + i);
                d->SetShortRange(300, 400);
                d->SetDragRange(500, 600);
                d->SetAggRange(700, 800 + i);
            }
        }
    }
    void TearDown() override {
        // The error code overload keeps remove from throwing, since most tests do not write
        // offline.cfg. Left behind, the file would add its block to a later final result saved
        // from the same folder.
        std::error_code ec;
        fs::remove(fs::path(s_home) / "offline.cfg", ec);
        ScreensTest::TearDown();
    }
    // Saves the table as the given kind and returns the file's bytes. Every call writes the same
    // golden.stn, so a caller who needs an earlier export must keep the returned string. The kind
    // stays set in standingsKind afterwards.
    std::string Export(uint8_t kind) {
        standingsKind = kind;
        EXPECT_TRUE(standingsSaveFile("golden.stn", false));
        return readFile(fs::path(s_home) / "EXPORTS" / "golden.stn");
    }
    // Compares with the golden file, the track's own signatures (the sample data's) masked.
    void Golden(const std::string& text, const char* name) {
        std::string masked = std::regex_replace(
            text, std::regex("Track Signature: [0-9a-f]+   Tire Signature: [0-9a-f]+"),
            "Track Signature: <track>   Tire Signature: <track>");
        // The two sums after the offline value cover text that contains the track signatures, so
        // they change with the track data and are masked too. The offline value itself is kept:
        // "Signature:  1f 2e 3d" becomes "Signature:  1f <a> <b>". The two spaces in the pattern
        // keep it off the track line, which has one.
        masked = std::regex_replace(
            masked, std::regex("(Signature:  [0-9a-f]+) [0-9a-f]+ [0-9a-f]+"), "$1 <a> <b>");
        const fs::path golden = fs::path(screensGoldenDir()) / name;
        // With this variable set, the golden file is rewritten from the current output and nothing
        // is compared, so such a run says nothing about whether the export is right.
        if (std::getenv("SCREENS_GOLDEN_UPDATE")) {
            std::ofstream(golden, std::ios::binary) << masked;
            return;
        }
        EXPECT_EQ(masked, readFile(golden)) << name;
    }
};

TEST_F(Exports, PracticeQualifyingAndTheRunningRace) {
    g_gameOptions.lapDisplay = 1;
    Golden(Export(STANDINGS_PRACTICE), "practice.stn");
    Golden(Export(STANDINGS_QUALIFYING), "qualifying.stn");
    Golden(Export(STANDINGS_RACE), "race.stn");
    // The golden files above are made with lapDisplay 1; with 0 the last column is headed as a
    // speed. The "\r\n" in the searched text proves that the heading ends its line.
    g_gameOptions.lapDisplay = 0;
    const std::string speeds = Export(STANDINGS_PRACTICE);
    EXPECT_NE(speeds.find("Laps     Speed\r\n"), std::string::npos) << "the last column's head";
}

TEST_F(Exports, TheFinalResultWithoutTheOfflineFileHasNoMark) {
    standingsSeasonView = true;
    // Clears whatever an earlier test left in the header, so that the golden file depends on the
    // fields set here and no others.
    g_raceStats.header = RaceStatsHeader{};
    g_raceStats.header.raceTime = 1234567;
    g_raceStats.header.avgLapTime = 43500;
    std::snprintf(g_raceStats.header.margin, sizeof g_raceStats.header.margin, "0.412 sec");
    g_raceStats.header.cautions = 3;
    g_raceStats.header.leadChanges = 7;
    std::snprintf(g_raceStats.header.weather, sizeof g_raceStats.header.weather, "Clear, 71F");
    const std::string text = Export(STANDINGS_FINAL);
    Golden(text, "final.stn");
    // The bare word also matches "Track Signature" and "Tire Signature", so this shows that those
    // are absent as well as the integrity mark.
    EXPECT_EQ(text.find("Signature"), std::string::npos);
    EXPECT_EQ(text.find("AI :"), std::string::npos);
    EXPECT_EQ(Export(STANDINGS_ANALYSIS), text) << "the analysis exports the final result";
}

TEST_F(Exports, TheOfflineFileAddsItsLinesAndTheIntegrityMark) {
    standingsSeasonView = true;
    g_raceStats.header = RaceStatsHeader{};
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the export reads it. The lines starting with an asterisk are copied into the export;
    // the other two that are not blank feed the offline value worked out below.
    std::ofstream(fs::path(s_home) / "offline.cfg", std::ios::binary)
        << "* Veldro league\r\n*  Round 3\r\nleague key\r\n\r\nmore\r\n";
    const std::string text = Export(STANDINGS_FINAL);
    Golden(text, "final_offline.stn");
    ASSERT_NE(text.find("AI :   100,200 300,400 500,600 700,800"), std::string::npos);
    // The mark: the offline value, then CRC-32s over every byte after the offline block up
    // to the line feed before "Signature:", from 0 and from the offline value inverted.
    const size_t begin = text.find("*  Round 3\r\n\r\n") + std::strlen("*  Round 3\r\n\r\n");
    // Searching from the end finds the mark itself, and the covered text stops just before it
    // because a sum cannot include its own digits.
    const size_t end = text.rfind("Signature:  ");
    ASSERT_NE(end, std::string::npos);
    unsigned offline = 0, a = 0, b = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + end, "Signature:  %x %x %x", &offline, &a, &b), 3);
    // Each byte multiplies the value by 33 and is added, wrapping at 32 bits: the first letter,
    // 'l' (108), takes 1398033969 to 3185448125. The value runs on from one line to the next
    // without a separator, and the line ends and the blank line are left out.
    uint32_t expectOffline = 0x53544E31u;
    for (const char* p : {"league key", "more"})
        for (const unsigned char* c = (const unsigned char*)p; *c; ++c)
            expectOffline = expectOffline * 33u + *c;
    EXPECT_EQ(offline, expectOffline);
    const std::string covered = text.substr(begin, end - begin);
    EXPECT_EQ(a, crc32Update(covered.data(), (uint32_t)covered.size(), 0));
    // The first sum depends on the text alone, the second on the offline value too, so the same
    // table under another offline file would keep the first and change the second.
    EXPECT_EQ(b, crc32Update(covered.data(), (uint32_t)covered.size(), ~expectOffline));
    // Changing one character of the table breaks it.
    std::string edited = covered;
    // Turns 150 into 950 without changing the length. A CRC-32 detects any change confined to one
    // byte, so the two sums cannot agree by chance.
    edited[edited.find("150")] = '9';
    EXPECT_NE(a, crc32Update(edited.data(), (uint32_t)edited.size(), 0));
}

TEST_F(Exports, TheSeasonStandings) {
    ASSERT_TRUE(trackListBuild());
    g_seasonHeader = SeasonHeader{};
    g_seasonHeader.racesRun = 2;
    g_seasonHeader.raceCount = 4;
    // One more than the three rows filled below, because the standings are stored from index 1;
    // the printing test likewise sets 2 for a single row.
    g_seasonHeader.carSlots = 4;
    g_raceStats.header.laps = 200;
    const struct {
        uint8_t slot;
        int32_t points, bonus;
        uint8_t wins, top5, top10, poles, starts, dnf;
    } rows[] = {{7, 295, 10, 1, 2, 2, 1, 2, 0},
                {3, 290, 5, 1, 2, 2, 0, 2, 0},
                {12, 180, 0, 0, 1, 2, 1, 2, 1}};
    for (int i = 0; i < 3; ++i) {
        SeasonStanding& s = g_standings[i + 1];
        s.slot = rows[i].slot;
        s.points = rows[i].points;
        s.bonus = rows[i].bonus;
        s.wins = rows[i].wins;
        s.top5 = rows[i].top5;
        s.top10 = rows[i].top10;
        s.poles = rows[i].poles;
        s.starts = rows[i].starts;
        s.dnf = rows[i].dnf;
        // The standings rows hold a slot but no name, so the full names are put on the roster
        // under the same slots.
        rosterSetDriverName(rows[i].slot, i == 0   ? "Ivo Jessup"
                                          : i == 1 ? "Royce Dunmore"
                                                   : "Tom Kessler");
    }
    ASSERT_TRUE(standingsSaveFile("season.stn", true));
    Golden(readFile(fs::path(s_home) / "EXPORTS" / "season.stn"), "season.stn");
    // Every line keeps to the page (80 columns) at every sample track, the longest name whole
    // ("Tallmoor International Speedway" after the date and the race number).
    for (int i = 0; i < trackCount(); ++i) {
        // Cleared before each track is read, so that names from the previous one cannot stand in
        // for names this track lacks.
        trackTextNamesClear();
        trackSetCurrent(i);
        ASSERT_TRUE(trackTextRead(trackDirName(i))) << trackDirName(i);
        ASSERT_TRUE(standingsSaveFile("season.stn", true));
        const std::string text = readFile(fs::path(s_home) / "EXPORTS" / "season.stn");
        // Looking backwards from position 0 can match only at the very start, so this is a "begins
        // with" test.
        EXPECT_EQ(text.rfind("Season Standings", 0), 0u) << "the title first";
        EXPECT_NE(text.find(trackFullName()), std::string::npos) << trackFullName();
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(line.size(), 81u) << trackDirName(i) << ": " << line; // and its '\r'
    }
    trackTextNamesClear();
    // The loop left the last track's version in season.stn. Writing it again without track names
    // gives the refused save below an older file that can be compared with the golden one.
    ASSERT_TRUE(standingsSaveFile("season.stn", true));
    // With no race run there is nothing to write: no file is made, an older one is kept, and
    // saving or printing tells the player so instead of writing an empty file.
    g_seasonHeader.racesRun = 0;
    EXPECT_FALSE(standingsSaveFile("empty.stn", true));
    EXPECT_FALSE(fs::exists(fs::path(s_home) / "EXPORTS" / "empty.stn"));
    EXPECT_FALSE(standingsSaveFile("season.stn", true));
    Golden(readFile(fs::path(s_home) / "EXPORTS" / "season.stn"), "season.stn");
    // A printout left from before would make the last check of this test fail although nothing was
    // written.
    fs::remove(fs::path(s_home) / "EXPORTS" / kPrintFileName);
    asked.clear();
    seasonStandingsPrint(nullptr, nullptr, 0, 0);
    seasonStandingsSave(nullptr, nullptr, 0, 0);
    ASSERT_EQ(asked.size(), 2u);
    for (const std::string& a : asked) EXPECT_NE(a.find("no race"), std::string::npos) << a;
    EXPECT_FALSE(fs::exists(fs::path(s_home) / "EXPORTS" / kPrintFileName));
}

TEST_F(Exports, AFailedSaveKeepsTheOlderFile) {
    const fs::path dir = fs::path(s_home) / "EXPORTS";
    std::ofstream(dir / "keep.stn", std::ios::binary) << "the older export";
    // The temporary file's place is taken: the save cannot be made whole.
    fs::create_directory(dir / "keep.stn.tmp");
    standingsKind = STANDINGS_RACE;
    EXPECT_FALSE(standingsSaveFile("keep.stn", false));
    EXPECT_EQ(readFile(dir / "keep.stn"), "the older export");
    // With the directory gone the same call succeeds, which shows that the blocked temporary file
    // caused the failure and not the table.
    fs::remove_all(dir / "keep.stn.tmp");
    EXPECT_TRUE(standingsSaveFile("keep.stn", false));
    EXPECT_NE(readFile(dir / "keep.stn"), "the older export");
}

TEST_F(Exports, TheSaveDialogProposesTheTrackAndSession) {
    const std::string track = trackDirName(trackCurrent());
    std::string lower = track;
    // The cast matters: tolower is undefined for a negative char other than EOF.
    for (char& c : lower) c = char(std::tolower((unsigned char)c));
    const struct {
        uint8_t kind;
        const char* session;
    } cases[] = {{STANDINGS_PRACTICE, "practice"},
                 {STANDINGS_QUALIFYING, "qualifying"},
                 {STANDINGS_RACE, "race"},
                 {STANDINGS_FINAL, "race"},
                 {STANDINGS_ANALYSIS, "race"}}; // the analysis saves the final result
    char name[FILE_BOX_NAME_SIZE];
    for (const auto& c : cases) {
        standingsKind = c.kind;
        standingsDefaultName(name, sizeof name, false);
        EXPECT_EQ(std::string(name), lower + "_" + c.session) << int(c.kind);
    }
    standingsDefaultName(name, sizeof name, true);
    std::string season = seasonBaseName();
    for (char& c : season) c = char(std::tolower((unsigned char)c));
    EXPECT_EQ(std::string(name), season);

    // The dialog proposes the name chosen last only for the table saved then: the race's
    // result after a qualifying export is the race's, not the qualifying file's.
    standingsKind = STANDINGS_QUALIFYING;
    EXPECT_EQ(std::string(standingsSaveName(false)), lower + "_qualifying");
    // standingsSaveName returns the writable buffer that holds the proposal, and writing into it
    // stands for the player's choice. The choice lasts while the same table is asked for; a change
    // of kind brings back the default name.
    std::snprintf(standingsSaveName(false), FILE_BOX_NAME_SIZE, "%s", "mine.stn"); // chosen
    EXPECT_EQ(std::string(standingsSaveName(false)), "mine.stn") << "the same table again";
    standingsKind = STANDINGS_FINAL;
    EXPECT_EQ(std::string(standingsSaveName(false)), lower + "_race");
    standingsKind = STANDINGS_ANALYSIS;
    EXPECT_EQ(std::string(standingsSaveName(false)), lower + "_race");
    EXPECT_EQ(std::string(standingsSaveName(true)), season);
}

TEST_F(Exports, ASaveTellsWhereItWasWritten) {
    ASSERT_TRUE(exportsDirEnter());
    const std::string text = screenSavedText("The standings are saved", "millbrok_race.stn");
    EXPECT_EQ(text.find("The standings are saved as millbrok_race.stn in "), 0u) << text;
    EXPECT_NE(text.find((fs::path(s_home) / "EXPORTS").string()), std::string::npos) << text;
    // The player's box says it.
    asked.clear();
    screenSavedNotice("The replay is saved", "run.rpl");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("run.rpl"), std::string::npos);
}

TEST_F(Exports, PrintingHandsTheStandingsToThePrintQueue) {
    g_seasonHeader = SeasonHeader{};
    g_seasonHeader.racesRun = 1;
    g_seasonHeader.carSlots = 2;
    g_standings[1].slot = 7;
    // A print command of the test's own that keeps what it was given.
    const fs::path script = fs::path(s_home) / "fake_lp.sh";
    const fs::path printed = fs::path(s_home) / "printed.txt";
    // The script insists on "--" as its first argument and exits with 3 otherwise, then copies the
    // file named second. The stream closes with this statement, which has to come before the
    // script is run.
    std::ofstream(script) << "#!/bin/sh\n[ \"$1\" = \"--\" ] || exit 3\ncp \"$2\" \""
                          << printed.string() << "\"\n";
    fs::permissions(script, fs::perms::owner_all);
    // g_printCommand keeps just a pointer, so this string has to live as long as the command is in
    // use.
    const std::string command = script.string();
    const char* saved = g_printCommand;
    g_printCommand = command.c_str();
    seasonStandingsPrint(nullptr, nullptr, 0, 0);
    // A printout that went says so.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("went to the printer"), std::string::npos) << asked[0];
    asked.clear();
    const std::string file = readFile(fs::path(s_home) / "EXPORTS" / kPrintFileName);
    EXPECT_NE(file, "");
    // Also shows that the print command has finished by the time seasonStandingsPrint returns,
    // since the copy is read straight away.
    EXPECT_EQ(readFile(printed), file);
    // Without a print queue the standings are still written, and the player is told.
    g_printCommand = "sorvik-no-such-print-command";
    seasonStandingsPrint(nullptr, nullptr, 0, 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("not available"), std::string::npos);
    g_printCommand = saved;
}

} // namespace
