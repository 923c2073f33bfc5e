// The name lists, the race browser's list of races and its address book, and the join's
// password.
#include "net/host_local.h"
#include "tests/net/net_fixture.h"
#include "tests/net/net_home.h"

#include "app/app.h"
#include "platform/os/os.h"

#include <string>
#include <vector>

namespace {

// ---- name lists ----

TEST(NameLists, AddContainsRemove) {
    // Names are stored in lower case and sorted, so Ann and ANN become one entry ahead of zed, and
    // the empty name is not stored. Lookups ignore case but need the whole name: "an" does not
    // find "ann".
    NameList list;
    nameListAdd(list, "zed");
    nameListAdd(list, "Ann");
    nameListAdd(list, "ANN");
    nameListAdd(list, "");
    EXPECT_EQ(list.names, (std::vector<std::string>{"ann", "zed"}));
    EXPECT_TRUE(nameListContains(list, "aNn"));
    EXPECT_FALSE(nameListContains(list, "an"));
    EXPECT_TRUE(nameListRemove(list, "ZED"));
    EXPECT_FALSE(nameListRemove(list, "zed"));
    nameListAdd(list, "bob");
    // ALL is not looked up as a name here: it empties the list, and bob was added just before so
    // that there is something to clear.
    nameListRemove(list, "ALL");
    EXPECT_TRUE(list.names.empty());
    // Four bytes hold three letters and the terminator, so the lowered text is cut to "abc".
    char buffer[4];
    nameLower("ABCDEF", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "abc");
}

TEST(NameLists, ALoadedFileIsNormalisedForTheSearch) {
    TempHome home;
    // Seven lines hold text and one is empty. The second bob and the empty line vanish, and the
    // carriage return is stripped. The 300 x's are read as 254 and then 46 characters, which makes
    // six names; the shorter run sorts first because it is a prefix of the longer.
    home.write("muzzle.lst", "Zoe\nbob\r\nALICE\nbob\n\n" + std::string(300, 'x') + "\ncarl");
    NameList list;
    ASSERT_TRUE(nameListLoad("muzzle.lst", list));
    ASSERT_EQ(list.names.size(), 6u);
    EXPECT_EQ(list.names[0], "alice");
    EXPECT_EQ(list.names[1], "bob");
    EXPECT_EQ(list.names[2], "carl");
    EXPECT_EQ(list.names[3], std::string(46, 'x')) << "a long line gives two names";
    EXPECT_EQ(list.names[4], std::string(254, 'x'));
    EXPECT_EQ(list.names[5], "zoe");
    for (const char* n : {"ZOE", "alice", "Carl", "bob"})
        EXPECT_TRUE(nameListContains(list, n)) << n;

    // Saving a normalised list and loading it again must change nothing, the 254-character name
    // included.
    ASSERT_TRUE(nameListSave("saved.lst", list));
    NameList again;
    ASSERT_TRUE(nameListLoad("saved.lst", again));
    EXPECT_EQ(again.names, list.names);
    // A failed load empties the list instead of leaving the names it held before.
    EXPECT_FALSE(nameListLoad("missing.lst", again));
    EXPECT_TRUE(again.names.empty());
    // A list file name that climbs out of the directory is refused.
    EXPECT_FALSE(nameListSave("../escape.lst", list));
}

TEST(NameLists, AHostsOwnListFilesAreNotWrittenBack) {
    TempHome home;
    home.write("mine.lst", "troll\n");
    // The file names are set before loading, since muzzleListLoad reads whichever file is named at
    // that time; finding troll shows that mine.lst was used.
    oxloSetMuzzleFile("mine.lst");
    oxloSetInviteFile("guests.lst");
    ASSERT_TRUE(muzzleListLoad());
    EXPECT_TRUE(muzzleContains("TROLL"));
    buddyAdd("pal");
    inviteAdd("guest");
    // With a file of the host's own in force, both saves report false and the default files are
    // not created either.
    EXPECT_FALSE(muzzleListSave());
    EXPECT_FALSE(inviteListSave());
    EXPECT_FALSE(home.exists("muzzle.lst"));
    EXPECT_FALSE(home.exists("invite.lst"));
    // The player's buddies are kept whatever invite file the host was given.
    EXPECT_TRUE(buddyListSave());
    EXPECT_EQ(home.read("buddy.lst"), "pal\n");
    // The file names and the three lists are shared by the whole test program, so they are put
    // back by hand for the tests that follow.
    oxloSetMuzzleFile("");
    oxloSetInviteFile("");
    buddyRemove("pal");
    inviteRemove("guest");
    muzzleRemove("troll");
}

// ---- the race list ----

std::vector<uint8_t> pong(const char* host, const char* leader, int32_t track, uint16_t port = 0,
                          uint16_t settings = 0) {
    // Encodes the block a host would answer a ping with. The echoed tick lies 40 ms in the past,
    // so the round trip measured on receipt is at least 40. The track number sits from bit 23 of
    // the race word: track 1 gives 0x00800000.
    PongInfo info{};
    info.echoTick = osTickCount() - 40;
    info.settings = settings;
    info.substitutePort = port;
    info.raceWord = static_cast<uint32_t>(track) << 23;
    snprintf(info.hostName, sizeof info.hostName, "%s", host);
    snprintf(info.leaderName, sizeof info.leaderName, "%s", leader);
    uint8_t out[PONG_MAX_BYTES];
    const int32_t n = linkPongEncode(out, info);
    return {out, out + n};
}

// The race list and the join password are global, so both are cleared around the tests; a leftover
// entry would upset the counts of races they check.
class RaceListTest : public ::testing::Test {
protected:
    void SetUp() override { raceListClear(); }
    void TearDown() override {
        raceListClear();
        netJoinPasswordSet("");
    }
    void update(const std::vector<uint8_t>& b, const NetAddr& from, int32_t listed = 0) {
        raceListUpdateFromPong(b.data(), static_cast<int32_t>(b.size()), from, listed);
    }
    // Returns copies of the entries in use, which are those with lifetime left. A test may change
    // a returned entry, as RowCells does, without touching the list, and must call this again to
    // see a later update.
    std::vector<RaceEntry> used() {
        static RaceEntry all[RACE_LIST_ENTRIES];
        raceListSnapshot(all);
        std::vector<RaceEntry> out;
        for (const RaceEntry& e : all)
            if (e.lifetime > 0) out.push_back(e);
        return out;
    }
};

TEST_F(RaceListTest, APongMakesAnEntry) {
    update(pong("Creston host", "Leader", 1), netAddrIp(0x7F000001, 5000));
    auto races = used();
    ASSERT_EQ(races.size(), 1u);
    char host[33], leader[33], track[33];
    raceEntryNames(races[0], host, leader, track);
    EXPECT_STREQ(host, "Creston host");
    EXPECT_STREQ(leader, "Leader");
    EXPECT_STREQ(track, "Creston Motor Speedway");
    EXPECT_EQ(races[0].lifetime, RACE_LIFETIME_LAN);
    EXPECT_GE(races[0].roundTrip, 40);
    // The same host again updates its entry.
    update(pong("Creston host", "Other", 1), netAddrIp(0x7F000001, 5000));
    // The second PONG has the same address and host name, so the count stays at one and only the
    // leader changes.
    races = used();
    ASSERT_EQ(races.size(), 1u);
    raceEntryNames(races[0], host, leader, track);
    EXPECT_STREQ(leader, "Other");
}

TEST_F(RaceListTest, TwoHostsOfOneNameOnOneMachineStayApart) {
    // Name and IP address agree and only the port differs, which is enough to make two entries.
    update(pong("same", "", 1), netAddrIp(0x7F000001, 5000));
    update(pong("same", "", 1), netAddrIp(0x7F000001, 5001));
    EXPECT_EQ(used().size(), 2u);
}

TEST_F(RaceListTest, TrackNumbersOutsideTheRoomsUseTheBlocksText) {
    // These numbers have no track name to show, except that 17 gives a fixed text. The largest,
    // 127, fills the seven bits from 23 to 29, just below the flag at bit 30.
    for (int32_t track : {0, 17, 18, 127}) {
        raceListClear();
        update(pong("h", "", track), netAddrIp(0x7F000001, 5000));
        auto races = used();
        ASSERT_EQ(races.size(), 1u) << track;
        char host[33], leader[33], name[33];
        raceEntryNames(races[0], host, leader, name);
        EXPECT_STREQ(name, track == 17 ? "< Available >" : "") << track;
    }
}

TEST_F(RaceListTest, ShortAndHostileBlocks) {
    auto b = pong("h", "l", 1);
    // The block itself is well formed; the length passed is one byte under the minimum, and that
    // alone keeps it out of the list.
    raceListUpdateFromPong(b.data(), PONG_MIN_BYTES - 1, netAddrIp(0x7F000001, 5000), 0);
    EXPECT_TRUE(used().empty());
    // No terminators anywhere: the names stop at the block's end and at 32 characters.
    std::vector<uint8_t> junk(PONG_MAX_BYTES, 'A');
    wr32(junk.data() + 12, 0);
    raceListUpdateFromPong(junk.data(), static_cast<int32_t>(junk.size()),
                           netAddrIp(0x7F000001, 5000), 0);
    // A block of the minimum length ends three characters into the host name, so the name read
    // from it is "BBB". It comes from another address and therefore gets an entry of its own
    // beside the long block's.
    std::vector<uint8_t> shortJunk(PONG_MIN_BYTES, 'B');
    wr32(shortJunk.data() + 12, 0);
    raceListUpdateFromPong(shortJunk.data(), PONG_MIN_BYTES, netAddrIp(0x7F000002, 5000), 0);
    auto races = used();
    ASSERT_EQ(races.size(), 2u);
    char host[33], leader[33], track[33];
    raceEntryNames(races[0], host, leader, track);
    EXPECT_EQ(strlen(host), 32u);
    raceEntryNames(races[1], host, leader, track);
    EXPECT_EQ(std::string(host), "BBB");
}

TEST_F(RaceListTest, FullListTakesTheOldestAndEntriesAgeOut) {
    // Ageing after each arrival leaves host0 with the least lifetime and the last host with the
    // most, so it is certain which entry the newcomer replaces. The count below also needs host0
    // to be still alive after this many steps.
    for (int32_t i = 0; i < RACE_LIST_ENTRIES; ++i) {
        update(pong(("host" + std::to_string(i)).c_str(), "", 1), netAddrIp(0x0A000001 + i, 5000));
        raceListAge();
    }
    EXPECT_EQ(used().size(), static_cast<size_t>(RACE_LIST_ENTRIES));
    update(pong("newcomer", "", 1), netAddrIp(0x0B000001, 5000));
    auto races = used();
    ASSERT_EQ(races.size(), static_cast<size_t>(RACE_LIST_ENTRIES));
    bool firstGone = true, newcomer = false;
    for (const RaceEntry& e : races) {
        char host[33], leader[33], track[33];
        raceEntryNames(e, host, leader, track);
        if (std::string(host) == "host0") firstGone = false;
        if (std::string(host) == "newcomer") newcomer = true;
    }
    EXPECT_TRUE(firstGone && newcomer);
    // The newcomer has its full LAN lifetime left, so this many steps are just enough to end the
    // youngest entry and with it the whole list.
    for (int32_t i = 0; i < RACE_LIFETIME_LAN; ++i) raceListAge();
    EXPECT_TRUE(used().empty());
}

TEST_F(RaceListTest, AListedRaceTakesItsPortAndGameInfoIsBounded) {
    // The block holds the port as the host's socket address does (network order).
    update(pong("listed", "", 2, static_cast<uint16_t>(6100 << 8 | 6100 >> 8)),
           netAddrIp(0x0A000001, 5000), 1);
    // The PONG came from port 5000, yet the entry must hold 6100. In hexadecimal 6100 is 17D4, and
    // the block was given the swapped word D417.
    auto races = used();
    ASSERT_EQ(races.size(), 1u);
    EXPECT_TRUE(races[0].listed);
    EXPECT_EQ(races[0].lifetime, RACE_LIFETIME_LISTED);
    EXPECT_EQ(netAddrPortHost(races[0].address), 6100);
    // Oversized game info is cut to GAME_INFO_BYTES. The second call uses the same host name but
    // another address, so it matches no entry; had it matched, the length would now be 10.
    std::vector<uint8_t> info(5000, 'n');
    raceListSetGameInfo(info.data(), static_cast<int32_t>(info.size()), races[0].address, "listed");
    raceListSetGameInfo(info.data(), 10, netAddrIp(0x0A000009, 6100), "listed");
    races = used();
    EXPECT_TRUE(races[0].hasGameInfo);
    EXPECT_EQ(races[0].gameInfoLength, GAME_INFO_BYTES);
}

TEST_F(RaceListTest, AJoinPasswordGoesOnlyToARaceThatAsks) {
    netJoinPasswordSet("joinpw");
    const NetAddr open = netAddrIp(0x0A000001, 5000), locked = netAddrIp(0x0A000002, 5000);
    update(pong("open", "", 1), open);
    // Bit 0x8000 of the settings marks a race that asks for a password; the open race above is
    // sent without it.
    update(pong("locked", "", 1, 0, 0x8000), locked);
    // netLoginPasswordSent reports what the latest netLoginPasswordFor gave out, so each pair of
    // checks has to stay in this order.
    EXPECT_STREQ(netLoginPasswordFor(open), "");
    EXPECT_STREQ(netLoginPasswordSent(), "");
    EXPECT_STREQ(netLoginPasswordFor(locked), "joinpw");
    EXPECT_STREQ(netLoginPasswordSent(), "joinpw");
    // A password longer than the limit is cut to HOST_PASSWORD_MAX characters, not refused.
    netJoinPasswordSet("a-much-too-long-password");
    EXPECT_EQ(strlen(netJoinPassword()), static_cast<size_t>(HOST_PASSWORD_MAX));
}

TEST_F(RaceListTest, RowCells) {
    PongInfo info{};
    info.hostTick = 1u << 13;
    info.settings = 0x0001 | 0x0002 | 0x0008 | (1u << 4) | 0x80 | (3u << 8) | 0x8000;
    // Several cells come out of this one word: the low 50 is shown as "50%", the 4 from bit 16 is
    // the latency limit in steps of 25 ms and gives "100", and the 2 from bit 23 picks the track
    // name.
    info.raceWord = 50u | (4u << 16) | (2u << 23) | (1u << 30);
    info.connWord = 8;
    snprintf(info.hostName, sizeof info.hostName, "Cup host");
    uint8_t out[PONG_MAX_BYTES];
    const int32_t n = linkPongEncode(out, info);
    update(std::vector<uint8_t>(out, out + n), netAddrIp(0x7F000001, 5000));
    auto races = used();
    ASSERT_EQ(races.size(), 1u);
    // The measured round trip depends on the clock, so the copy is given a fixed one. Column 13
    // shows half of it, the one-way time: 80 becomes " 40".
    races[0].roundTrip = 80;
    const char* expected[RACE_COLUMNS] = {"Cup host *", "Millbrook Municipal Speedway",
                                          "127.0.0.1",  " ",
                                          "3/8",        "A",
                                          "Y",          "P",
                                          "F",          " ",
                                          "50%",        "*",
                                          "P",          " 40",
                                          "100"};
    for (int32_t c = 0; c < RACE_COLUMNS; ++c) {
        char cell[64];
        raceRowCell(races[0], c, cell, sizeof cell);
        // Only the start of the address cell is compared, so text after the IP address does not
        // fail the test.
        if (c == 2)
            EXPECT_EQ(std::string(cell).find("127.0.0.1"), 0u) << cell;
        else
            EXPECT_STREQ(cell, expected[c]) << c;
    }
    EXPECT_TRUE(raceEntryAccepting(races[0]));
    char cell[64];
    // A round trip of zero counts as not measured and shows a question mark; one of 2500 ms is
    // shown as a word instead of a number.
    races[0].roundTrip = 0;
    raceRowCell(races[0], 13, cell, sizeof cell);
    EXPECT_STREQ(cell, " ?");
    races[0].roundTrip = 2500;
    raceRowCell(races[0], 13, cell, sizeof cell);
    EXPECT_STREQ(cell, "bad!");
    races[0].lifetime = 0;
    raceRowCell(races[0], 0, cell, sizeof cell);
    EXPECT_STREQ(cell, "") << "a free entry gives empty cells";
}

// The host's latency limit is kept in milliseconds; its PONG carries it in steps of 25 ms,
// at most 625, and the race browser shows it in milliseconds again.
TEST_F(RaceListTest, TheLatencyLimitTravelsInStepsOf25Ms) {
    // linkPongMake answers only when there is a host to speak for, so the test first becomes an
    // open dedicated server with default arguments.
    setOxloServerContext("open 1");
    serverArgsDefaults(nullptr);
    const int32_t saved = g_gameOptions.latencyLimit;
    // 260 ms makes ten whole steps and comes back as 250. 2000 would make 80 steps but is held at
    // 25, which is 625. A limit of 0 leaves the cell blank.
    const struct {
        int32_t limit;
        const char* shown;
    } cases[] = {{0, ""}, {250, "250"}, {260, "250"}, {625, "625"}, {2000, "625"}};
    for (const auto& c : cases) {
        g_gameOptions.latencyLimit = c.limit;
        PongInfo info{};
        ASSERT_TRUE(linkPongMake(&info, 0)) << "an open dedicated host answers";
        uint8_t out[PONG_MAX_BYTES];
        const int32_t n = linkPongEncode(out, info);
        // Each pass starts from an empty list, so the cell read below can only come from the PONG
        // just made.
        raceListClear();
        update(std::vector<uint8_t>(out, out + n), netAddrIp(0x7F000001, 5000));
        auto races = used();
        ASSERT_EQ(races.size(), 1u);
        char cell[64];
        raceRowCell(races[0], 14, cell, sizeof cell);
        EXPECT_STREQ(cell, c.shown) << c.limit;
    }
    // The options and the server context are global, so they are restored for the tests that run
    // later.
    g_gameOptions.latencyLimit = saved;
    oxloContextReset();
}

// The players cell of a race shows the players the host takes: its field bounds the game
// option (a race of four cars takes four, not the option's 32).
TEST_F(RaceListTest, ThePlayersCellShowsTheHostsLimit) {
    setOxloServerContext("open 1");
    serverArgsDefaults(nullptr);
    const int32_t saved = g_gameOptions.maxPlayers;
    // The option stays at 32 while the field changes, so the smaller of the two is shown: 4 for a
    // field of 4, and 32 when both are 32.
    g_gameOptions.maxPlayers = 32;
    const struct {
        int32_t field;
        const char* shown;
    } cases[] = {{4, "0/4"}, {32, "0/32"}};
    for (const auto& c : cases) {
        netSetMaxPlayers(c.field);
        PongInfo info{};
        ASSERT_TRUE(linkPongMake(&info, 0));
        uint8_t out[PONG_MAX_BYTES];
        const int32_t n = linkPongEncode(out, info);
        raceListClear();
        update(std::vector<uint8_t>(out, out + n), netAddrIp(0x7F000001, 5000));
        auto races = used();
        ASSERT_EQ(races.size(), 1u);
        char cell[64];
        raceRowCell(races[0], 4, cell, sizeof cell);
        EXPECT_STREQ(cell, c.shown) << c.field;
    }
    netSetMaxPlayers(0);
    g_gameOptions.maxPlayers = saved;
    oxloContextReset();
}

TEST(RaceBrowser, PingsByHandAreRationed) {
    // The ration grows with the connections. At 4, a third ping waits 750 ms and six already sent
    // is too many however long the wait. At 8, four sent does not yet need a wait, five needs more
    // than 400 ms and 11 is over the end. At 20, the wait begins at ten sent and 21 is refused. At
    // 32, even 500 sent does not stop the next one.
    struct Case {
        int32_t connections, sent;
        uint32_t since;
        bool allowed;
    } cases[] = {
        {4, 0, 100000, true}, {4, 6, 100000, false}, {4, 2, 700, false},  {4, 2, 750, true},
        {8, 4, 10, true},     {8, 5, 400, false},    {8, 5, 500, true},   {8, 11, 9999, false},
        {20, 9, 10, true},    {20, 10, 10, false},   {20, 20, 600, true}, {20, 21, 600, false},
        {32, 500, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(raceBrowserPingAllowed(c.connections, c.sent, c.since), c.allowed)
            << c.connections << " " << c.sent << " " << c.since;
}

TEST_F(RaceListTest, TheIdleTickPingsListedRacesRoundRobin) {
    // Builds a PONG that differs from race to race only in its connection count and in the host
    // name made from it.
    auto listed = [](uint16_t conn) {
        PongInfo info{};
        info.settings = 0x80;
        info.raceWord = 1u << 30;
        info.connWord = conn;
        snprintf(info.hostName, sizeof info.hostName, "big%u", conn);
        uint8_t out[PONG_MAX_BYTES];
        const int32_t n = linkPongEncode(out, info);
        return std::vector<uint8_t>(out, out + n);
    };
    // Of these four, the races with 20 and 24 connections qualify. The one with 8 is too small,
    // and the one with 30 is big enough but was not added as a listed race.
    update(listed(20), netAddrIp(0x0A000001, 5000), 1);
    update(listed(8), netAddrIp(0x0A000002, 5000), 1);
    update(listed(24), netAddrIp(0x0A000003, 5000), 1);
    update(listed(30), netAddrIp(0x0A000004, 5000), 0);
    // The search begins after the index given, so -1 starts at the front of the list, and passing
    // the last result back moves on to the next race and wraps round at the end.
    const int32_t first = raceListNextToPing(-1);
    ASSERT_GE(first, 0);
    const int32_t second = raceListNextToPing(first);
    ASSERT_GE(second, 0);
    EXPECT_NE(first, second) << "only the two big listed races qualify";
    EXPECT_EQ(raceListNextToPing(second), first);
    // With the first race waiting, the search from the second wraps all the way round and returns
    // the second itself. Once both are waiting, nothing is left and the result is -1.
    raceListNotePing(first, 5);
    EXPECT_EQ(raceListNextToPing(second), second) << "a ping outstanding waits for its PONG";
    raceListNotePing(second, 5);
    EXPECT_EQ(raceListNextToPing(-1), -1);
}

TEST(LoginDenied, TheReasonIsBounded) {
    std::string reason(500, 'r');
    netConnectLoginDenied(reason.c_str());
    EXPECT_EQ(strlen(netConnectDeniedText()), static_cast<size_t>(LOGIN_DENIED_TEXT));
    // A shorter reason after the long one must replace it whole, with no r's left behind the new
    // text.
    netConnectLoginDenied("Login denied - bad password");
    EXPECT_STREQ(netConnectDeniedText(), "Login denied - bad password");
}

// ---- the address book ----

TEST(AddressBook, NamesWithBlanksSurviveTheFile) {
    TempHome home;
    addressBookClear();
    // The name holds blanks and an equals sign, characters that also part the fields of a line in
    // the file, so it comes back whole only if saving and loading agree on where the name ends.
    ASSERT_TRUE(addressBookAdd("Sunday Cup = fun", 1, "10.0.0.5:6000"));
    ASSERT_TRUE(addressBookAdd("ipx", 0, "0000ABCD:001122334455"));
    ASSERT_TRUE(addressBookAdd("line\nbreak", 1, "1.2.3.4\nevil 1 5.6.7.8"));
    ASSERT_TRUE(addressBookSave());
    // Loading replaces the book in memory; if it added to it, the count would be six.
    ASSERT_TRUE(addressBookLoad());
    ASSERT_EQ(addressBookCount(), 3);
    EXPECT_STREQ(addressBookAt(0)->name, "Sunday Cup = fun");
    EXPECT_EQ(addressBookAt(0)->kind, 1);
    EXPECT_STREQ(addressBookAt(0)->address, "10.0.0.5:6000");
    EXPECT_EQ(addressBookAt(1)->kind, 0);
    EXPECT_STREQ(addressBookAt(2)->name, "linebreak");
    EXPECT_STREQ(addressBookAt(2)->address, "1.2.3.4evil 1 5.6.7.8");
    // Deleting moves the later entries down, so ipx is now at 0 and two entries remain, which puts
    // index 5 out of range.
    EXPECT_TRUE(addressBookDelete(0));
    EXPECT_STREQ(addressBookAt(0)->name, "ipx");
    EXPECT_FALSE(addressBookDelete(5));
    EXPECT_TRUE(addressBookRename(0, ""));
    EXPECT_STREQ(addressBookAt(0)->name, "[unnamed]");
}

TEST(AddressBook, HoldsFiftyEntries) {
    TempHome home;
    // The file mixes two line forms: name, kind and address parted by blanks, and a name ended by
    // a tab with kind=address after it. Both must load. Its 60 lines are more than the book holds,
    // and the first ones are kept.
    std::string file = "old 1 9.9.9.9\n";
    for (int i = 1; i < 60; ++i)
        file += "host" + std::to_string(i) + "\t0=addr" + std::to_string(i) + "\n";
    home.write("address.book", file);
    ASSERT_TRUE(addressBookLoad());
    EXPECT_EQ(addressBookCount(), ADDRESS_BOOK_ENTRIES);
    EXPECT_STREQ(addressBookAt(0)->address, "9.9.9.9");
    EXPECT_STREQ(addressBookAt(1)->name, "host1");
    EXPECT_EQ(addressBookAt(1)->kind, 0);
    EXPECT_STREQ(addressBookAt(1)->address, "addr1");
    // A full book refuses a new entry instead of pushing out an old one; deleting one makes room
    // for exactly this add.
    EXPECT_FALSE(addressBookAdd("more", 1, "1.1.1.1"));
    addressBookDelete(0);
    EXPECT_TRUE(addressBookAdd("more", 1, "1.1.1.1"));
    addressBookClear();
}

} // namespace
