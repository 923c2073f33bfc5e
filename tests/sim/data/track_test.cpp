// Track descriptions, the track list, the link file, the weather and the track records.
#include "data_fixture.h"

#include "app/app.h"
#include "core/core_text.h"

#include <set>

namespace {

// Parses small track descriptions written by the test itself and hands back the result. load()
// puts the text in d.txt, reads it and returns trackDesc() by reference, so values needed after
// another load have to be checked or copied first. The weather tests build on the same fixture,
// since a weather roll starts from the loaded description.
class Description : public DataHome {
protected:
    const TrackDescription& load(const std::string& text) {
        put("d.txt", text);
        // EXPECT and not ASSERT, because the fatal macros return without a value and cannot stand
        // in a function that returns one.
        EXPECT_TRUE(trackTextLoad("d.txt"));
        return trackDesc();
    }
    void SetUp() override {
        DataHome::SetUp();
        // trackTextLoad() is given a bare file name, so the home folder has to be the current one.
        enter(".");
    }
};

TEST_F(Description, EmptyFileGivesTheBuiltInValues) {
    const TrackDescription& d = load("");
    EXPECT_EQ(d.fvers, 1);
    // The built-in speeds fit the same scales as written ones: 55 x 586 + 1172 = 33402 for the pit
    // limit and 53 x 587 = 31111 for the pace car.
    EXPECT_EQ(d.pitSpeedLimit, 33402);
    EXPECT_EQ(d.paceSpeed, 31111);
    EXPECT_EQ(d.flagStandDistance, 6000000);
    EXPECT_EQ(d.cars[1], 43);
    EXPECT_EQ(d.blap, 30000);
    EXPECT_EQ(d.rels, 100);
    EXPECT_EQ(d.tires[1][2], 76000000);
    EXPECT_EQ(d.sctnsCount, 3);
    EXPECT_EQ(d.mirror[3][2], 1226000000);
    EXPECT_EQ(d.mirror[6][3], 65536);
    EXPECT_EQ(d.mirrorColour[0], 214);
    EXPECT_EQ(d.pitTicks[1], 30);
    // Angles are fractions of a full turn of 2^32, so 0x60000000 is 135 degrees.
    EXPECT_EQ(d.sunHeading, 0x60000000u);
    EXPECT_EQ(d.qualLaps, 10);
    EXPECT_EQ(d.peek, 1);
    EXPECT_EQ(d.placeCount, 0);
    // The entry after the last place is marked as the pits; with no places that is entry 0.
    EXPECT_EQ(d.placeId[0], TRACK_PLACE_PITS);
    EXPECT_FALSE(d.hasPit2);
}

TEST_F(Description, NothingLeaksFromTheTrackBefore) {
    load("BLAPT 41000\r\nLENGT 1500\r\nTEMP  800 50\r\nFNAME Somewhere Else\r\nNIGHT\r\nSPDWY 1 40 "
         "50\r\n");
    // Shows that the first file was really taken in; otherwise the zeros below would prove
    // nothing.
    EXPECT_EQ(trackValueBlapt(), 41000);
    const TrackDescription& d = load("TTYPE 2\r\n");
    EXPECT_EQ(d.blapt, 0);
    EXPECT_EQ(d.lengthThousandths, 0);
    EXPECT_EQ(d.temp[0][0], 0);
    EXPECT_STREQ(d.fullName, "");
    // Night and speedway are flags of their own and must be cleared by the next load as well.
    EXPECT_FALSE(trackIsNight());
    EXPECT_FALSE(trackOnSpeedway());
}

// One file with many keywords, some of them malformed. A bad line is logged or passed over and
// reading goes on: PITSP, after the unknown NOTAKEYWORD, still takes effect.
TEST_F(Description, KeywordLines) {
    const std::string fname(60, 'F');
    std::string ddlng = "DDLNG", didnt = "DIDNT";
    for (int i = 1; i <= 20; ++i) ddlng.append(" ").append(std::to_string(i));
    for (int i = 1; i <= 19; ++i) didnt += " 5";
    const TrackDescription& d = load("PIT  1 2 3 4 5 6 7 8\r\n"
                                     "PIT2 1 2 3 4 5 6 7\r\n"
                                     "WIND  400 10 50 5 90\r\n"
                                     "WIND2 90 0 1 2\r\n" +
                                     ddlng + "\r\n" + didnt +
                                     " 47\r\n"
                                     "GFLAG 5000\r\n"
                                     "COLOR 3 300\r\n"
                                     "PTICK 12\r\n"
                                     "PCARL 3 4\r\n"
                                     "PEEK \r\n"
                                     "PACCEL 60 500\r\n"
                                     "FNAME " +
                                     fname +
                                     "\r\n"
                                     "SUN  90 30\r\n"
                                     "SCTNS 1 2 3 4 5\r\n"
                                     "CARS  40 30\r\n"
                                     "FQUAL\r\n"
                                     "SLOWF\r\n"
                                     "NOTAKEYWORD 5\r\n"
                                     "PITSP 45\r\n");
    // Distances are 6000 units to the foot, so the approach starts 80 feet before the fourth value
    // and the entry zone 300 feet before the second.
    EXPECT_EQ(d.pit[0].approachStart, 4 - 480000);
    EXPECT_EQ(d.pit[0].entryZoneStart, 2 - 1800000);
    EXPECT_EQ(d.pit[0].stallCount, 8);
    EXPECT_TRUE(d.hasPit2);
    // PIT2 is one value short: the track still counts as having a second pit road, but its values
    // stay 0 and the line is logged.
    EXPECT_EQ(d.pit[1].entry, 0);
    EXPECT_NE(log().find("Invalid PIT or PIT2 line in track.txt file."), std::string::npos);
    EXPECT_EQ(d.wind[0][0], 400); // out of range: kept raw
    EXPECT_EQ(d.wind[0][2], 50);
    EXPECT_EQ(d.wind[1][0], static_cast<int32_t>(0xC0000000)); // 90 degrees, negated
    // The north angle is the fifth value of the WIND line, 90 degrees, and unlike the wind
    // direction it is not negated.
    EXPECT_EQ(d.northAngle, 0x40000000u);
    EXPECT_EQ(d.placeCount, 20);
    EXPECT_EQ(d.placeDistance[19], 20 * 100000);
    // Twenty places fill entries 0 to 19, and the pits mark follows them. The last identifier, 47,
    // is not a known one, so its place gets 0.
    EXPECT_EQ(d.placeId[20], TRACK_PLACE_PITS);
    EXPECT_EQ(d.placeId[18], 5);
    EXPECT_EQ(d.placeId[19], 0);
    EXPECT_NE(log().find("Invalid track section identifier"), std::string::npos);
    EXPECT_EQ(d.flagStandDistance, 5000);
    // Colour values are held between 8 and 255: 3 is raised and 300 cut.
    EXPECT_EQ(d.mirrorColour[0], 8);
    EXPECT_EQ(d.mirrorColour[1], 255);
    EXPECT_EQ(trackValuePtick(), 12);
    // A single PTICK value serves for both.
    EXPECT_EQ(trackValuePtick2(), 12);
    EXPECT_EQ(trackValuePcarl2(), 4);
    // PEEK without a value leaves the built-in 1.
    EXPECT_EQ(d.peek, 1);
    // 60 mph and 500 feet are cut to 50 and 400 before they are scaled.
    EXPECT_EQ(d.paceAccelSpeed, 50 * 586);
    EXPECT_EQ(d.paceAccelRamp, 400 * 6000);
    EXPECT_EQ(std::string(d.fullName), fname.substr(0, 50));
    EXPECT_EQ(d.sunHeading, 0xC0000000u);
    // 30 degrees is 0x15555555 of a full turn; the low 16 bits are dropped.
    EXPECT_EQ(d.sunElevation, 0x15550000u);
    EXPECT_EQ(d.sctnsCount, 5);
    EXPECT_EQ(d.cars[1], 30);
    EXPECT_TRUE(d.fastQual);
    EXPECT_TRUE(d.slowField);
    // The limit has 1172 added, which is 2 x 586, so 45 mph is enforced as 47.
    EXPECT_EQ(d.pitSpeedLimit, 45 * 586 + 1172);
}

TEST_F(Description, ShortKeywordsNeedTheirBlanks) {
    // With one blank after PIT instead of two the line is not recognised and no stalls are read.
    EXPECT_EQ(load("PIT 1 2 3 4 5 6 7 8\r\n").pit[0].stallCount, 0);
    // A keyword that lacks its value keeps the built-in one and logs the fault.
    EXPECT_EQ(load("FVERS\r\n").fvers, 1);
    EXPECT_NE(log().find("Too few parameters for FVERS line."), std::string::npos);
    // The approach zone needs version 2 and all eleven values.
    EXPECT_EQ(load("PIT  1 2 3 4 5 6 7 8 9 10 11\r\n").pit[0].approachZoneEnd, 0);
    EXPECT_EQ(load("FVERS 2\r\nPIT  1 2 3 4 5 6 7 8 9 10 11\r\n").pit[0].approachZoneEnd, 11);
    // The pace speed is the sixth value of PACEA, and only five are given.
    load("FVERS 2\r\nPACEA 1 2 3 4 5\r\n");
    EXPECT_NE(log().find("Missing pace speed."), std::string::npos);
}

// Each value here would overflow 32 bits once scaled or shifted, or lies outside what the game can
// use, so it has to be clamped before the arithmetic and not after.
TEST_F(Description, ScaledValuesAreClampedToTheirRanges) {
    const TrackDescription& d = load("PITSP 99999999\r\n"
                                     "PACEA 1 2 3 4 5 9999999\r\n"
                                     "DDLNG 100000 -5 12\r\n"
                                     "PIT  -2147483648 -2147483648 3 -2147483648 5 6 7 8\r\n"
                                     "LAPS  2147483647 -3\r\n"
                                     "GFLAG -5 2147483647\r\n"
                                     "BLAP  2147483647\r\n");
    EXPECT_EQ(d.pitSpeedMph, 500);
    EXPECT_EQ(d.pitSpeedLimit, 500 * 586 + 1172);
    EXPECT_EQ(d.paceSpeed, 500 * 587);
    // 100000 x 100000 does not fit in 32 bits; the result is the largest multiple of 100000 within
    // the longest track.
    EXPECT_EQ(d.placeDistance[0], TRK_MAX_LENGTH / 100000 * 100000);
    EXPECT_EQ(d.placeDistance[1], 0) << "a distance before the line is none";
    EXPECT_EQ(d.placeDistance[2], 1200000);
    EXPECT_EQ(d.placeCount, 2);
    // Subtracting 1800000 from the lowest 32-bit value would wrap to a positive distance, so the
    // raw value is first held to minus the longest track.
    EXPECT_EQ(d.pit[0].entryZoneStart, -TRK_MAX_LENGTH - 1800000);
    EXPECT_EQ(d.pit[0].approachStart, -TRK_MAX_LENGTH - 480000);
    EXPECT_EQ(d.laps[0], 9999);
    EXPECT_EQ(d.laps[1], 0);
    // The flag stand is drawn at random between the two values, so only its bounds can be checked.
    EXPECT_GE(d.flagStandDistance, 0);
    EXPECT_LT(d.flagStandDistance, TRK_MAX_LENGTH);
    EXPECT_EQ(d.blap, RECORD_TIME_MAX);
    g_raceOptions.raceLength = 100;
    EXPECT_EQ(trackRaceLaps(), 9999);
    g_raceOptions.raceLength = INT32_MAX; // an option record read from a damaged file
    // 9999 laps at this percentage are beyond 32 bits, and the result stops at the largest value
    // instead of wrapping.
    EXPECT_EQ(trackRaceLaps(), INT32_MAX);
    g_raceOptions.raceLength = g_raceOptionsDefaults.raceLength;
}

// With two values the position is drawn anew at each load, the low end included and the high end
// not. Forty loads must give more than 30 different positions.
TEST_F(Description, TheFlagStandIsDrawnFromItsRange) {
    std::set<int32_t> seen;
    for (int i = 0; i < 40; ++i) {
        const int32_t v = load("GFLAG 5000000 6000000\r\n").flagStandDistance;
        EXPECT_TRUE(v >= 5000000 && v < 6000000) << v;
        seen.insert(v);
    }
    EXPECT_GT(seen.size(), 30u) << "not the low end every time";
    // Equal ends leave a range of width zero, which must give the low end and not divide by it.
    EXPECT_EQ(load("GFLAG 100 100\r\n").flagStandDistance, 100);
}

TEST_F(Description, RaceLapsAndTheSpeedwayCheck) {
    load("LAPS  200\r\n");
    g_raceOptions.raceLength = 10;
    // The race length is a percentage: 200 laps at 10 give 20. At 1 per cent that would be 2, and
    // the minimum of 3 applies.
    EXPECT_EQ(trackRaceLaps(), 20);
    g_raceOptions.raceLength = 1;
    EXPECT_EQ(trackRaceLaps(), 3);
    g_raceOptions.raceLength = 10;

    load("SPDWY 1 40 50\r\nTTYPE 3\r\n");
    // 2.5 miles x 5280 feet x 6000 units is 79200000.
    trackSpeedwayCheck(79200000); // 2.5 miles
    EXPECT_TRUE(trackOnSpeedway());
    // Loaded again so that the second check starts from the flag in the description, not from what
    // the first left. At one mile the flag is cleared and the override logged.
    load("SPDWY 1 40 50\r\nTTYPE 3\r\n");
    trackSpeedwayCheck(31680000); // 1 mile
    EXPECT_FALSE(trackOnSpeedway());
    EXPECT_NE(log().find("Override on_speedway - invalid track type"), std::string::npos);
}

// The message groups tyre values by column: the first and fourth of a line go together, then the
// second and fifth, then the third and sixth. The seventh values, 7 and 17, are not in the
// checksum.
TEST_F(Description, SettingsMessageAndChecksum) {
    load("TIRES 70000 2 3 4 5 6 7\r\nTIRE2 11 12 13 14 15 16 17\r\nSPDWY 1 2 3\r\n");
    TrackSettingsMessage m;
    trackSettingsBuild(&m);
    EXPECT_EQ(m.tires1[0], 65535); // capped
    EXPECT_EQ(m.tires1[1], 4);
    EXPECT_EQ(m.tire22[1], 15);
    EXPECT_EQ(m.tire23[1], 16);
    EXPECT_EQ(m.speedway, 1);
    // The checksum runs over the capped 65535, not the 70000 in the file, taking TIRES and then
    // TIRE2 for each column. The argument 77 is the starting value of the CRC.
    const int32_t blocks[12] = {65535, 4, 11, 14, 2, 5, 12, 15, 3, 6, 13, 16};
    EXPECT_EQ(trackTextChecksum(77), crc32Update(blocks, sizeof blocks, 77));
    // A received message replaces the tyre values and the working speedway flag.
    m.tires2[0] = 999;
    m.speedway = 0;
    trackTextReceive(&m);
    // The first index is the place within the message's block and the second the column, so
    // tires2[0] arrives in tires[0][1].
    EXPECT_EQ(trackDesc().tires[0][1], 999);
    EXPECT_FALSE(trackOnSpeedway());
}

// ---- the track list ----

class TrackList : public DataHome {
protected:
    // A folder needs both files to be listed; passing false for dat makes one that must be left
    // out.
    void track(const std::string& dir, const std::string& title, bool dat = true) {
        put("TRACKS/" + dir + "/" + dir + ".txt", "FVERS 1\r\nTNAME " + title + "\r\n");
        if (dat) put("TRACKS/" + dir + "/" + dir + ".DAT", "x");
    }
};

// Six folders, three of them kept. NINECHARS is over the eight characters allowed, NODAT has no
// .DAT and NOTXT no description.
TEST_F(TrackList, ListsTracksByTitleAndDropsTheOthers) {
    track("ZETA", "zeta Ring");
    track("ALPHA", "Alpha Park! (old)");
    track("NINECHARS", "Too Long");
    track("NODAT", "No Data", false);
    track("mixed", "Mixed Case Mile");
    put("TRACKS/NOTXT/NOTXT.DAT", "x");
    ASSERT_TRUE(trackListBuild());
    ASSERT_EQ(trackCount(), 3);
    // The title ends at the exclamation mark, and the blank-separated rest is dropped with it.
    EXPECT_STREQ(trackTitle(0), "Alpha Park");
    EXPECT_STREQ(trackTitle(1), "Mixed Case Mile");
    EXPECT_STREQ(trackTitle(2), "zeta Ring");
    // The list holds the folder name in capitals, while entering the track must still find the
    // folder as it is spelt on disk, which the last check shows.
    EXPECT_STREQ(trackDirName(1), "MIXED");
    EXPECT_EQ(trackFindByName("zeta"), 2);
    // This index counts from 1, so the track at list index 2 gives 3.
    EXPECT_EQ(trackIndexOf("zeta"), 3);
    EXPECT_TRUE(trackDirExists("ALPHA"));
    EXPECT_TRUE(trackTitleExists("zeta Ring"));
    trackSetCurrent(1);
    EXPECT_TRUE(trackChDir());
    char dir[VX_MAX_PATH];
    ASSERT_TRUE(libfileGetDir(dir));
    EXPECT_EQ(std::filesystem::path(dir).filename(), "mixed");
}

TEST_F(TrackList, SixtyFiveFoldersKeepSixtyFourSorted) {
    // Created from the highest name down, so a sorted list cannot simply be the order of creation.
    // Two digits in each name make text order and number order agree.
    for (int i = 64; i >= 0; --i) {
        char n[9];
        std::snprintf(n, sizeof n, "T%02d", i);
        track(n, std::string("Track ") + n);
    }
    // One folder too many makes the build report failure, yet the list it leaves is usable and
    // full.
    EXPECT_FALSE(trackListBuild());
    EXPECT_NE(log().find("Too many tracks."), std::string::npos);
    ASSERT_EQ(trackCount(), 64);
    for (int i = 1; i < 64; ++i) EXPECT_LT(std::string(trackTitle(i - 1)), trackTitle(i));
}

// The link is read from the current track's folder and may name another listed folder. A path that
// climbs, an unknown name and an absolute path are ignored, and the call still succeeds in the
// track's own folder.
TEST_F(TrackList, LinkFileNamesOnlyAFolderUnderTracks) {
    track("ALPHA", "Alpha");
    track("BETA", "Beta");
    ASSERT_TRUE(trackListBuild());
    trackSetCurrent(trackFindByName("BETA"));
    char dir[VX_MAX_PATH];
    struct Case {
        const char* link;
        const char* folder;
    };
    const Case cases[] = {
        {"ALPHA\r\n", "ALPHA"}, {"../ALPHA", "BETA"}, {"NOWHERE", "BETA"}, {"/tmp", "BETA"}};
    for (const Case& c : cases) {
        put("TRACKS/BETA/setup.lnk", c.link);
        // After the first case the process is in ALPHA, so ending in BETA for the next shows that
        // each call starts from the current track and not from the current folder.
        EXPECT_TRUE(trackChDirLinked()) << c.link;
        ASSERT_TRUE(libfileGetDir(dir));
        EXPECT_EQ(std::filesystem::path(dir).filename(), c.folder) << c.link;
    }
}

// ---- weather ----

class Weather : public Description {};

// Option 0 takes the weather from the description. With all spreads at zero the values come out
// exactly as written, 700 and 50 being tenths of a degree and of a mile per hour.
TEST_F(Weather, RollsFromTheDescriptionWithAFixedSeed) {
    g_raceOptions.weather = 0;
    load("TEMP  700 0\r\nWIND  90 0 50 0 0\r\n");
    randomSeed(4242);
    weatherSetup(0, false);
    EXPECT_EQ(g_weather.temperature, 700);
    EXPECT_EQ(g_weather.windDirection, 0xC0000000u);
    EXPECT_EQ(g_weather.windSpeed, 50);
    EXPECT_EQ(g_weather.windX, 50 * 586 / 10); // blowing along +x: -90 + 90 degrees
    EXPECT_EQ(g_weather.windY, 0);
    // The next number after the setup shows how many were drawn: the same seed and the same count
    // give the same value.
    const uint32_t afterFlat = randomNext();

    // Spreads draw the same numbers, so the sequence does not depend on them; a direction
    // spread of 180 degrees divides by nothing.
    load("TEMP  700 50\r\nWIND  90 180 50 40 0\r\n");
    randomSeed(4242);
    weatherSetup(0, false);
    EXPECT_EQ(randomNext(), afterFlat);
    EXPECT_LE(std::abs(g_weather.temperature - 700), 49);
    EXPECT_LE(std::abs(g_weather.windSpeed - 50), 79);
    WeatherRecord first = g_weather;
    randomSeed(4242);
    weatherSetup(0, false);
    EXPECT_EQ(std::memcmp(&first, &g_weather, sizeof first), 0);

    char text[64];
    weatherSetCloudy(0x100); // only the low byte counts
    // Back to zero spreads, so that the text below can be compared exactly.
    load("TEMP  700 0\r\nWIND  90 0 50 0 0\r\n");
    weatherSetup(0, false);
    EXPECT_STREQ(weatherText(text), "Clear 70^ S 5mph");
    weatherSetCloudy(1);
    EXPECT_STREQ(weatherText(text), "Cloudy 70^ S 5mph");
}

// A roll below zero is the same wind from the other side: the speed is never negative.
TEST_F(Weather, AWindRolledBelowZeroBlowsFromTheOtherSide) {
    g_raceOptions.weather = 0;
    // A mean of 5 with a spread of 40 lets many rolls fall below zero.
    load("TEMP  700 0\r\nWIND  90 0 5 40 0\r\n");
    int turned = 0;
    // Odd seeds: an even one runs its odd neighbour's stream but for the top bit.
    for (uint32_t seed = 1; seed <= 80; seed += 2) {
        randomSeed(seed);
        weatherSetup(0, false);
        EXPECT_GE(g_weather.windSpeed, 0) << seed;
        // Half a turn is 0x80000000, and added to 0xC0000000 it wraps to 0x40000000.
        const bool back = g_weather.windDirection == 0x40000000u;
        EXPECT_TRUE(back || g_weather.windDirection == 0xC0000000u) << seed;
        turned += back;
    }
    // Without at least one turned wind among the forty seeds the checks above would not have tried
    // the case.
    EXPECT_GT(turned, 0);
}

// With option 2 the temperature and wind come from the race options and TEMP is ignored. The
// direction is used as stored, not negated like one from a WIND line.
TEST_F(Weather, OptionsChooseTheSky) {
    g_raceOptions.weather = 2;
    g_raceOptions.temperature = 555;
    g_raceOptions.windSpeed = 30;
    g_raceOptions.windDir = 0x40000000;
    load("TEMP  700 10\r\n");
    weatherSetup(1, true);
    EXPECT_TRUE(weatherIsCloudy());
    EXPECT_EQ(g_weather.temperature, 555);
    EXPECT_EQ(g_weather.windDirection, 0x40000000u);
    g_raceOptions = g_raceOptionsDefaults;
}

// Angle 0 is east and angles grow counter-clockwise, so a quarter turn is north. 0x7FFFFFFF, just
// short of half a turn, must round to the nearest point, W, and not down to NW.
TEST(Compass, PointsOfTheCompass) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "E"},           {0x7FFFFFFF, "W"},  {0x40000000, "N"}, {0x80000000, "W"},
        {0xE0000000, "SE"}, {0x20000000, "NE"}, {0xC0000000, "S"}, {0x60000000, "NW"}};
    char buf[4];
    for (auto& [angle, text] : cases) EXPECT_STREQ(compassText(buf, angle), text) << angle;
}

// ---- records ----

class Records : public DataHome {
protected:
    // Has to run before trackChDir(), which enters the folder of the current track.
    void track() {
        put("TRACKS/ONE/ONE.DAT", "x");
        put("TRACKS/ONE/ONE.txt", "TNAME One\r\n");
        ASSERT_TRUE(trackListBuild());
        trackSetCurrent(0);
    }
};

// The file is given out of order and with an unknown key. Saving writes the known keys in a fixed
// order, leaves out JUNK and the times never set, and turns blanks in names back into underscores.
TEST_F(Records, ReadAndWriteInTheDocumentedOrder) {
    track();
    put("TRACKS/ONE/records.txt", "FASTN Ivo_Jessup\r\nFASTT 29874\r\nRACEP 60000\r\n"
                                  "RACEL 3\r\nPLYRN Player_One\r\nQUALP 5\r\nJUNK 1\r\n");
    // recordsRead() and recordsSave() take no path, so they work on the folder entered here.
    ASSERT_TRUE(trackChDir());
    recordsRead();
    EXPECT_STREQ(recordsFastLapName(), "Ivo Jessup");
    EXPECT_EQ(recordsFastLapTime(), 29874);
    EXPECT_EQ(recordsPlayerRaceValue(), 60000);
    EXPECT_STREQ(recordsPlayerRaceName(), "Player One");
    EXPECT_EQ(g_records.qualTime, RECORD_UNSET);
    // In whole numbers 29874 x 15 / 1000 is 448.
    EXPECT_EQ(recordsLapTimeBound(), 29874 * 15 / 1000);
    ASSERT_TRUE(recordsSave());
    EXPECT_EQ(get("TRACKS/ONE/records.txt"),
              "FASTN Ivo_Jessup\r\nFASTT 29874\r\nQUALP 5\r\nRACEP 60000\r\nRACEL 3\r\n"
              "PLYRN Player_One\r\n");
    // A temporary file must not be left behind once the save has succeeded.
    EXPECT_FALSE(exists("TRACKS/ONE/records.txt.tmp"));
    // Lap times are clamped to an hour, and a negative one reads as unset; the bound then
    // stays in range.
    put("TRACKS/ONE/records.txt", "FASTT 2147483647\r\nRACEO -77\r\nRACEL -77\r\n");
    recordsRead();
    EXPECT_EQ(recordsFastLapTime(), RECORD_TIME_MAX);
    EXPECT_EQ(g_records.raceOpp, RECORD_UNSET);
    EXPECT_EQ(g_records.raceLap, -77) << "a slot is not a time";
    EXPECT_EQ(recordsLapTimeBound(), RECORD_TIME_MAX / 1000 * 15);
    put("TRACKS/ONE/records.txt", "");
    std::filesystem::remove(home / "TRACKS/ONE/records.txt");
    recordsRead();
    EXPECT_NE(log().find("can't open track records file RECORDS_TXT_FILE"), std::string::npos);
}

} // namespace
