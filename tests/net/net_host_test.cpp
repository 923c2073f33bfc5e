// The dedicated host's settings text and its admin commands.
#include "net/host_local.h"
#include "tests/net/net_fixture.h"
#include "tests/net/net_home.h"

#include "app/app.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

#include <gmock/gmock.h>

#include <cstring>
#include <string>

namespace {

// Stands in for the system clock, so that a file name built from the date and time can be compared
// exactly.
bool fixedClock(int32_t* month, int32_t* day, int32_t* year, int32_t* hour, int32_t* minute) {
    *month = 7;
    *day = 3;
    *year = 0;
    *hour = 9;
    *minute = 5;
    return true;
}

class SettingsTest : public ::testing::Test {
protected:
    // The clock goes in first and the reset follows, so each case starts from the default
    // settings.
    void SetUp() override {
        serverArgsSetClock(fixedClock);
        serverArgsReset();
    }
    void TearDown() override {
        serverArgsSetClock(nullptr);
        oxloSetMuzzleFile("");
        oxloSetInviteFile("");
        // The parser writes into global options that outlive the case, so a host password left
        // here would reach later tests.
        g_gameOptions.hostPassword[0] = 0;
    }
};

// Out-of-range values are moved to the nearest limit, even when they do not fit 32 bits (len
// 100000000000 gives 100). Of a key repeated in one text the first counts: "MAXP 10 maxp 20" gives
// 10. Races are typed from 1 and kept from 0, so 3 becomes 2. Temperature and wind speed are kept
// in tenths, so 80 becomes 800. A word where a number belongs ends at the lower limit, as "maxp
// junk" does with 2.
TEST_F(SettingsTest, EveryKeyIsReadAndClamped) {
    // The value is read through a function because the setting has to be fetched after the parse,
    // not when the table is built.
    struct Case {
        const char* text;
        int32_t (*value)();
        int32_t expected;
    } cases[] = {
        {"maxp 50", [] { return g_raceOptions.numCars; }, 44},
        {"maxp 1", [] { return g_raceOptions.numCars; }, 2},
        {"MAXP 10 maxp 20", [] { return g_raceOptions.numCars; }, 10},
        {"qu 25", [] { return OxloSessionDuration(2); }, 20},
        {"qu 1", [] { return OxloSessionDuration(2); }, 2},
        {"pr 0", [] { return OxloSessionDuration(1); }, 1},
        {"pr 500", [] { return OxloSessionDuration(1); }, 200},
        {"wu -4", [] { return OxloSessionDuration(3); }, 0},
        {"ro 2", [] { return serverArgsTrackOpenMinutes(); }, 3},
        {"ro 1000", [] { return serverArgsTrackOpenMinutes(); }, 300},
        {"race 3", [] { return g_gameOptions.raceNumber; }, 2},
        {"race 0", [] { return g_gameOptions.raceNumber; }, 0},
        {"race 100000", [] { return g_gameOptions.raceNumber; }, CALENDAR_EVENTS - 1},
        {"len 100000000000", [] { return g_raceOptions.raceLength; }, 100},
        {"len -7", [] { return g_raceOptions.raceLength; }, 1},
        {"len 50", [] { return g_raceOptions.raceLength; }, 50},
        {"temp 80", [] { return g_raceOptions.temperature; }, 800},
        {"temp 2147483647", [] { return g_raceOptions.temperature; }, 1400},
        {"temp -2147483647", [] { return g_raceOptions.temperature; }, -400},
        {"windspd 12", [] { return g_raceOptions.windSpeed; }, 120},
        {"windspd 999999999", [] { return g_raceOptions.windSpeed; }, 990},
        {"winddir 3", [] { return g_raceOptions.windDir; }, 3},
        {"winddir 40", [] { return g_raceOptions.windDir; }, 7},
        {"weather 9", [] { return g_raceOptions.weather; }, 2},
        {"mode 5", [] { return g_raceOptions.driveMode; }, 1},
        {"d 77", [] { return g_raceOptions.damage; }, 1},
        {"d 0", [] { return g_raceOptions.damage; }, 0},
        {"p 0", [] { return g_raceOptions.paceLap; }, 0},
        {"y 0", [] { return g_raceOptions.yellows; }, 0},
        {"df 1", [] { return g_raceOptions.doubleFile; }, 1},
        {"ai 1", [] { return g_gameOptions.allowAI; }, 1},
        {"fix 1", [] { return g_gameOptions.fixedSetup; }, 1},
        {"str 10", [] { return g_raceOptions.oppStrength; }, 50},
        {"str 200", [] { return g_raceOptions.oppStrength; }, 125},
        {"maxc 40", [] { return g_gameOptions.maxPlayers; }, NET_CHANNELS},
        {"maxc 0", [] { return g_gameOptions.maxPlayers; }, 1},
        {"lat 5000", [] { return g_gameOptions.latencyLimit; }, 2000},
        {"lat -1", [] { return g_gameOptions.latencyLimit; }, 0},
        {"open 1", [] { return int32_t(serverArgsOpen()); }, 1},
        {"open -3", [] { return int32_t(serverArgsOpen()); }, 0},
        {"nologin 1", [] { return int32_t(serverArgsNoLogin()); }, 1},
        {"banner hello", [] { return int32_t(serverArgsNoLogin()); }, 0},
        {"disp 1", [] { return int32_t(serverArgsDisplayOn()); }, 1},
        {"log 7", [] { return g_prefs.multiLog; }, 7},
        {"maxp junk", [] { return g_raceOptions.numCars; }, 2},
    };
    for (const Case& c : cases) {
        // Without a reset a row could pass on the value that the row before it left behind.
        serverArgsReset();
        EXPECT_TRUE(serverArgsParse(c.text, 0)) << c.text;
        EXPECT_EQ(c.value(), c.expected) << c.text;
    }
}

TEST_F(SettingsTest, TextsAndTheirLimits) {
    // Quotes hold a text with blanks together. The star in the stn value is replaced by the
    // fixture's date and time as month-day-year_hourminute, two digits each: 07-03-00_0905.
    serverArgsParse("name 'Sunday Cup' banner 'Welcome to the cup' stn race* uid driver7", 0);
    EXPECT_STREQ(serverArgsName(), "Sunday Cup");
    EXPECT_STREQ(serverArgsBanner(), "Welcome to the cup");
    EXPECT_STREQ(serverArgsStnFile(), "race07-03-00_0905");
    EXPECT_STREQ(serverArgsUserId(), "driver7");

    serverArgsParse("name abcdefghijklmnopqrstuvwxyz", 0);
    // Nineteen of the 26 letters are kept.
    EXPECT_EQ(std::string(serverArgsName()), "abcdefghijklmnopqrs");
    // A LOGIN carries eleven characters: a longer host password is cut to what can match.
    serverArgsParse("passw abcdefghijklmnop", 0);
    EXPECT_STREQ(g_gameOptions.hostPassword, "abcdefghijk");
    serverArgsParse(std::string("stn " + std::string(300, 'x')).c_str(), 0);
    EXPECT_EQ(strlen(serverArgsStnFile()), 63u);
}

// With an empty password set, an empty guess must not match, or anybody could become admin by
// sending none.
TEST_F(SettingsTest, AnEmptyAdminPasswordSetsNoAdmin) {
    serverArgsParse("admin ''", 0);
    EXPECT_FALSE(adminPasswordSet());
    EXPECT_FALSE(adminPasswordMatches(""));
    serverArgsParse("admin s3cret", 0);
    EXPECT_TRUE(adminPasswordSet());
    EXPECT_TRUE(adminPasswordMatches("s3cret"));
    // One character less or more is refused, so neither a prefix nor a longer text is enough.
    EXPECT_FALSE(adminPasswordMatches("s3cre"));
    EXPECT_FALSE(adminPasswordMatches("s3crets"));
}

TEST_F(SettingsTest, FilesNestTwoLevelsAndTheTextOverridesThem) {
    TempHome home;
    // The text opens first.cfg, which opens second.cfg; the third.cfg named there would be a third
    // level and is refused with a message.
    home.write("first.cfg", "file second.cfg\nmaxp 10\nstr 60\n");
    home.write("second.cfg", "file third.cfg qu 9\nqu 7\n");
    home.write("third.cfg", "wu 50\n");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(serverArgsParse("file first.cfg str 90", 0));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(int32_t(g_raceOptions.numCars), 10);
    // second.cfg sets qu 9 on its first line and qu 7 on its second. Across lines the later one
    // wins, unlike a key repeated within one line.
    EXPECT_EQ(OxloSessionDuration(2), 7);
    // The 5 is what the reset in SetUp left; no file that is read sets wu.
    EXPECT_EQ(OxloSessionDuration(3), 5) << "the third file is not read";
    // The file sets str 60 and the text 90; the text wins although its file key stands before str.
    EXPECT_EQ(int32_t(g_raceOptions.oppStrength), 90) << "the text's own keys win over its file's";
    EXPECT_THAT(err, testing::HasSubstr("ERROG PROCESSING ARGS - FILE third.cfg depth 2c"));

    // A file that names itself stops at the same depth; a path is no settings file.
    home.write("loop.cfg", "file loop.cfg\nmaxp 12\n");
    // The call has to return, and the maxp behind the self-reference still counts.
    EXPECT_TRUE(serverArgsParse("file loop.cfg", 0));
    EXPECT_EQ(int32_t(g_raceOptions.numCars), 12);
    testing::internal::CaptureStderr();
    serverArgsParse("file ../first.cfg maxp 5", 0);
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::HasSubstr("ERROR: COULD NOT FIND ARGS FILE ../first.cfg"));
    // The loop file left 12 here, so 5 shows that the key behind the refused file was read.
    EXPECT_EQ(int32_t(g_raceOptions.numCars), 5) << "the rest of the text still applies";
}

TEST_F(SettingsTest, NoPasswordIsEchoedOrLogged) {
    // One of the passwords holds a blank, so the mask has to cover the whole quoted value and not
    // just its first word.
    const char* text = "admin adm1n passw h0st upw 'on line' name host";
    testing::internal::CaptureStderr();
    serverArgsParse(text, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    for (const char* secret : {"adm1n", "h0st", "on line"})
        EXPECT_EQ(err.find(secret), std::string::npos) << secret;
    EXPECT_THAT(err, testing::HasSubstr("admin: xxxxx"));
    // The mask is five x's whatever the length of the password, so it does not give the length
    // away. Quotes, blanks, tabs and the case of the key stay as typed.
    EXPECT_EQ(serverArgsMasked(text), "admin xxxxx passw xxxxx upw 'xxxxx' name host");
    EXPECT_EQ(serverArgsMasked("  ADMIN\tx"), "  ADMIN\txxxxx");
    // Here "admin" is the value of name and not a key, so it is not masked.
    EXPECT_EQ(serverArgsMasked("name admin"), "name admin");
}

TEST_F(SettingsTest, SessionDurations) {
    serverArgsParse("pr 12 qu 8 wu 3 ro 20", 0);
    // Index 1 is pr, 2 is qu, 3 is wu and 4 is ro; index 0 gives 5, which none of these keys sets.
    // An index outside 0 to 4 gives 0.
    const int32_t expected[5] = {5, 12, 8, 3, 20};
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(OxloSessionDuration(i), expected[i]) << i;
    EXPECT_EQ(OxloSessionDuration(5), 0);
    EXPECT_EQ(OxloSessionDuration(-1), 0);
}

// ---- admin commands ----

class AdminTest : public NetSessionTest {
protected:
    // The base SetUp has to come first, since it clears the link and the seats that are filled
    // here. Channels 0 to 2 then belong to cars 2 to 4, in a field whose last car is 7.
    void SetUp() override {
        NetSessionTest::SetUp();
        setOxloServerContext("admin letmein name host");
        serverArgsDefaults(nullptr);
        raceWorldBegin(8);
        for (int32_t c = 0; c < 3; ++c) {
            connectPeer(c, c == 0 ? "ann" : (c == 1 ? "bob" : "cy"));
            g_sessionSeats.active[c] = 1;
            g_link.peers[c].loginTick = 100 + c;
            // Each player on a machine of its own.
            g_link.peers[c].address = netAddrIp(0x7F00000Au + c, 5000);
        }
        // Empties the wire of whatever the set-up sent; the result is not needed.
        sent();
    }
    void TearDown() override {
        oxloContextReset();
        NetSessionTest::TearDown();
    }
    // Reliable messages queued to a channel since the last call.
    int32_t queuedTo(int32_t c) {
        const int32_t n = arqQueuedCount(c) - seen[c];
        seen[c] = arqQueuedCount(c);
        return n;
    }
    // Starts at zero for each case, because GoogleTest builds a new fixture object for every one.
    int32_t seen[NET_CHANNELS] = {};
};

TEST_F(AdminTest, OnlyTheRightPasswordAuthorizesAndGuessesAreLimited) {
    EXPECT_FALSE(adminCommand(0, "DRP_YELLOW", -1)) << "not an admin yet";
    EXPECT_FALSE(adminCommand(0, "ADMIN letme", -1));
    EXPECT_FALSE(channelIsAuthorized(0));
    // Counts from 1 because "ADMIN letme" above was already the first failure; together they make
    // ADMIN_FAILURES_MAX.
    for (int32_t i = 1; i < ADMIN_FAILURES_MAX; ++i) adminCommand(0, "ADMIN guess", -1);
    EXPECT_TRUE(adminLockedOut(0));
    EXPECT_FALSE(adminCommand(0, "ADMIN letmein", -1)) << "locked out, even with the password";
    EXPECT_FALSE(channelIsAuthorized(0));
    // Logging in again, from another port of the same machine, does not start afresh.
    g_link.peers[0].loginTick = 999;
    // Same IP address, new port: the lockout must hold by machine and ignore both the port and the
    // login tick.
    g_link.peers[0].address = netAddrIp(0x7F00000Au, 5001);
    EXPECT_TRUE(adminLockedOut(0));
    EXPECT_FALSE(adminCommand(0, "admin letmein", -1));
    // Nor does another channel from that machine.
    g_link.peers[1].address = netAddrIp(0x7F00000Au, 5002);
    EXPECT_TRUE(adminLockedOut(1));
    // Another machine's guesses are its own, and the right password there is taken.
    g_link.peers[1].address = netAddrIp(0x7F00000Bu, 5000);
    // A single wrong guess does not lock this machine out, and the failures made from the first
    // one are not counted against it.
    EXPECT_FALSE(adminCommand(1, "ADMIN nope", -1));
    EXPECT_FALSE(adminLockedOut(1));
    EXPECT_TRUE(adminCommand(1, "admin letmein", -1));
    EXPECT_TRUE(channelIsAuthorized(1));
}

TEST_F(AdminTest, ChannelsOutsideTheTableAndOtherRolesAreRefused) {
    // NET_CHANNELS is the first index past the table, and -2 lies below -1, the one negative
    // channel that is valid.
    EXPECT_FALSE(adminCommand(NET_CHANNELS, "ADMIN letmein", -1));
    EXPECT_FALSE(adminCommand(-2, "DRP_YELLOW", -1));
    EXPECT_FALSE(adminCommand(5, "ADMIN letmein", -1)) << "no player on the channel";
    // The host's own console is the operator's.
    EXPECT_TRUE(adminCommand(-1, "LAPADD", 3));
    // Without the server context the program is no dedicated host, so the command that was just
    // accepted is now refused.
    oxloContextReset();
    EXPECT_FALSE(adminCommand(-1, "LAPADD", 3)) << "only a dedicated host takes commands";
}

TEST_F(AdminTest, CommandsNeedAUsableTarget) {
    ASSERT_TRUE(adminCommand(1, "ADMIN letmein", -1));
    RaceCar* car = raceCarAt(2);
    blackConditionSet(car, 0x0F);
    // The argument names the bits to clear: 0x0F without 4 leaves 0x0B. Without an argument all of
    // them are cleared.
    EXPECT_TRUE(adminCommand(1, "CLR_BLACK 4", 2));
    EXPECT_EQ(blackConditions(car), 0x0Bu);
    EXPECT_TRUE(adminCommand(1, "clr_black", 2));
    EXPECT_EQ(blackConditions(car), 0u);
    EXPECT_TRUE(adminCommand(1, "DRP_BLACK", 2));
    EXPECT_NE(blackConditions(car), 0u);

    RaceCar* host = raceCarAt(1);
    const uint32_t hostBits = blackConditions(host);
    // No target, the host's own car, the first slot past the field and two far beyond it. The
    // command still returns true: that says it was accepted as a command, not that it changed a
    // car.
    for (int32_t target : {-1, 1, 8, 40, 63}) {
        EXPECT_TRUE(adminCommand(1, "DRP_BLACK", target)) << target;
        EXPECT_TRUE(adminCommand(1, "LAPADD", target)) << target;
    }
    EXPECT_EQ(blackConditions(host), hostBits) << "the host's own car is no target";

    // The lap count is compared with its starting value, so one LAPADD and one LAPREMOVE must
    // cancel out.
    const int32_t laps = carLaps(raceCarAt(3));
    EXPECT_TRUE(adminCommand(1, "LAPADD", 3));
    EXPECT_EQ(carLaps(raceCarAt(3)), laps + 1);
    EXPECT_TRUE(adminCommand(1, "LAPREMOVE", 3));
    EXPECT_EQ(carLaps(raceCarAt(3)), laps);
}

TEST_F(AdminTest, EjectTakesOnlyAConnectedPlayer) {
    ASSERT_TRUE(adminCommand(1, "ADMIN letmein", -1));
    // Channel 2 is made an admin as well, so that losing the right on ejection can be seen below.
    ASSERT_TRUE(adminCommand(2, "ADMIN letmein", -1));
    // Sets the baseline, so that messages queued by the two logins are not counted as leave
    // notices.
    for (int32_t c = 0; c < 3; ++c) queuedTo(c);
    // Car 7 has no player behind it; the host's own car and no target are refused too.
    for (int32_t target : {-1, 1, 7, 34, 63}) adminCommand(1, "EJECT", target);
    for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(queuedTo(c), 0) << c;
    // Car 4 is on channel 2, which gets exactly one message; afterwards its address is refused by
    // the link.
    EXPECT_TRUE(adminCommand(1, "EJECT", 4));
    EXPECT_EQ(queuedTo(2), 1) << "the leave notice to the ejected player";
    EXPECT_FALSE(channelIsAuthorized(2)) << "an ejected admin is no longer one";
    EXPECT_TRUE(linkRefused(g_link.peers[2].address, ""));
}

} // namespace
