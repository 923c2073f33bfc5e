// The race browser on the data kit's layout: its widgets, the race table filled from the
// race list, selecting a protected race, and a join by typed address with a password.
#include "tests/screens/screens_fixture.h"

#include "net/host_local.h"
#include "net/net.h"
#include "net/net_local.h"
#include "platform/os/os.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {
namespace fs = std::filesystem;

// Fixture that feeds races into the race list as encoded pongs and works the screen by firing
// widget actions. The options and the race list are global, so they are put back after each test.
class RaceBrowser : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        // Taken after the base SetUp, so the copy includes whatever that leaves in the options.
        saved = g_gameOptions;
    }
    void TearDown() override {
        g_gameOptions = saved;
        g_prefs.siblingFolder[0] = 0;
        netRaceListClear();
        netRaceJoinPassword("");
        ScreensTest::TearDown();
    }
    // Calls the widget's action directly, without looking at whether it is enabled. A missing
    // widget fails the test but only returns from this helper, and the caller runs on.
    void Fire(CSimWindow* s, const char* name, int32_t code = ACT_ACTIVATE, int32_t value = 0) {
        Widget* w = Find(s, name);
        ASSERT_NE(w, nullptr) << name;
        w->FireAction(code, value);
    }
    // A race heard on the local network: track 17 is the open track room.
    static void Hear(const char* host, uint16_t settings, uint16_t port, uint16_t edition = 0) {
        PongInfo info{};
        // The edition sits in the top three bits of the tick word: edition 2 gives 2 << 13 =
        // 16384. Only 0 to 7 fit.
        info.hostTick = static_cast<uint16_t>(edition << 13);
        info.echoTick = osTickCount() - 40;
        info.settings = settings;
        info.raceWord = 17u << 23;
        info.connWord = 8;
        snprintf(info.hostName, sizeof info.hostName, "%s", host);
        snprintf(info.leaderName, sizeof info.leaderName, "%s", "Leader");
        uint8_t out[PONG_MAX_BYTES];
        const int32_t n = linkPongEncode(out, info);
        raceListUpdateFromPong(out, n, netAddrIp(0x7F000001, port), 0);
    }
    // Hear changes the race list behind the screen, so the tests send these keys before they read
    // the table.
    void RefreshBy(CSimWindow* s) {
        for (int i = 0; i < 4; ++i) Key(s, 9);
    }
    GameOptions saved{};
};

TEST_F(RaceBrowser, OpensWithItsWidgets) {
    CSimWindow* s = netConnectWindowGet();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(Open(s), nullptr);
    for (const char* name :
         {"lstIpx", "txtNodeAddr", "txtNetworkAddr", "gfxConIcon", "txtConnectingTo", "btnPing",
          "btnConnect", "btnInfo", "radConnectTo", "lstArena", "inpIPAddy", "inpSubnet",
          "inpIPXNode", "grpAddy", "grpRaces", "tblAddressbook", "HostPassword"})
        EXPECT_NE(Find(s, name), nullptr) << name;
    EXPECT_EQ(g_pSimWindow, s);
    EXPECT_FALSE(Enabled(s, "btnPing")) << "no race selected";
    EXPECT_FALSE(Enabled(s, "btnInfo"));
    EXPECT_FALSE(Shown(s, "HostPassword"));
    EXPECT_EQ(Text(s, "txtNodeAddr"), "Unknown") << "no IPX socket open";
    Close(s);
}

TEST_F(RaceBrowser, TableShowsTheRacesAndSelectsAProtectedOne) {
    CSimWindow* s = netConnectWindowGet();
    ASSERT_NE(Open(s), nullptr);
    Hear("Open host", 0x80, 5000);
    Hear("Locked host", 0x80 | 0x8000, 5001);
    RefreshBy(s);
    Table* table = static_cast<Table*>(Find(s, "lstIpx"));
    ASSERT_NE(table, nullptr);
    std::vector<std::string> hosts;
    int32_t locked = -1;
    // Looks at every row instead of assuming an order, and skips rows with no host text. The
    // locked race's row is kept because the selection below is made by row number.
    for (int32_t r = 0; r < NET_RACE_ROWS; ++r) {
        const char* host = table->GetCellBuffer(0, r);
        if (!host || !host[0]) continue;
        hosts.push_back(host);
        EXPECT_STREQ(table->GetCellBuffer(1, r), "< Available >");
        if (strcmp(host, "Locked host") == 0) {
            locked = r;
            EXPECT_STREQ(table->GetCellBuffer(12, r), "P");
        }
    }
    // Two names exactly: a race listed twice would fail here as well as one left out.
    EXPECT_EQ(hosts.size(), 2u);
    ASSERT_GE(locked, 0);
    Fire(s, "lstIpx", ACT_LIST_SELECTED, locked);
    EXPECT_TRUE(Enabled(s, "btnPing"));
    EXPECT_TRUE(Enabled(s, "btnConnect"));
    EXPECT_TRUE(Shown(s, "HostPassword")) << "the race asks for a password";
    // With only two races listed the last row is free, and selecting it must undo what the locked
    // race switched on.
    Fire(s, "lstIpx", ACT_LIST_SELECTED, NET_RACE_ROWS - 1);
    EXPECT_FALSE(Enabled(s, "btnPing")) << "a free row clears the selection";
    EXPECT_FALSE(Shown(s, "HostPassword"));
    Close(s);
}

TEST_F(RaceBrowser, JoinsATypedAddressWithItsOwnPassword) {
    // Differs from the password typed below, so the checks at the end can tell which one was sent
    // and whether this one was overwritten.
    snprintf(g_gameOptions.hostPassword, sizeof g_gameOptions.hostPassword, "%s", "hostpw");
    g_gameOptions.connectIp = 0;
    CSimWindow* s = netConnectWindowGet();
    ASSERT_NE(Open(s), nullptr);
    // Value 1 picks the typed address, which brings up the address field but leaves the subnet
    // field hidden.
    Fire(s, "radConnectTo", ACT_RADIO_CHANGED, 1);
    EXPECT_TRUE(Shown(s, "inpIPAddy"));
    EXPECT_FALSE(Shown(s, "inpSubnet"));
    Find(s, "inpIPAddy")->SetText("127.0.0.1");
    Widget* pw = Find(s, "HostPassword");
    ASSERT_NE(pw, nullptr);
    pw->SetText("letmein");
    Fire(s, "HostPassword");
    // The messages pile up in this list, so it is emptied before each press to leave only what
    // that press caused.
    asked.clear();
    Fire(s, "btnConnect");
    EXPECT_EQ(asked, std::vector<std::string>{"TCP/IP address requested but not enabled"});
    // Nothing else changes between the two presses, so the setting alone decides between the
    // message and the login.
    g_gameOptions.connectIp = 1;
    asked.clear();
    Fire(s, "btnConnect");
    EXPECT_TRUE(asked.empty());
    EXPECT_STREQ(netLoginPasswordSent(), "letmein") << "the typed password goes to the host";
    EXPECT_STREQ(g_gameOptions.hostPassword, "hostpw") << "this machine's own password is kept";
    Close(s);
}

// With no race picked and no address typed JOIN (and Enter, its key) joins nothing: no login
// goes to "IPX 00000000:000000000000". In the online lobby the keys go to the room's chat
// entry from the start.
TEST_F(RaceBrowser, NothingToJoinJoinsNothingAndTheLobbyTakesTheKeys) {
    // IPX is switched on so that a login to the empty IPX address is not held back merely by the
    // setting.
    g_gameOptions.connectIpx = 1;
    g_gameOptions.connectInternet = 0;
    CSimWindow* s = netConnectWindowGet();
    Workspace* ws = Open(s);
    ASSERT_NE(ws, nullptr);
    // Cleared first, so a join asked for earlier cannot be mistaken for one caused by this press.
    g_link.joinAsked = false;
    Fire(s, "btnConnect");
    EXPECT_FALSE(g_link.joinAsked) << "a login went to an empty address";
    Close(s);
    // Changed while the screen is closed; the reopened screen is the one expected to give the chat
    // entry the focus.
    g_gameOptions.connectInternet = 1;
    ws = Open(s);
    ASSERT_NE(ws, nullptr);
    EXPECT_EQ(static_cast<Dialog*>(ws)->focus, Find(s, "ChatInput"));
    Close(s);
}

// A listed race's details: its session, smoke, the leader's lap and the players named in its
// game-info block, shown in place of the table until INFO or RACE LIST is pressed again.
TEST_F(RaceBrowser, InfoShowsTheSelectedRacesDetails) {
    CSimWindow* s = netConnectWindowGet();
    ASSERT_NE(Open(s), nullptr);
    // One case: the packed words that go into the pong and the rows expected from them. In the
    // first, 42 << 6 in connWord reads as "Race: 42 Laps"; in the second, a leaderLap of 9000
    // reads as "1:30.000", so it counts hundredths of a second. The empty row parts the details
    // from the player names.
    struct Race {
        const char* host;
        uint16_t settings, connWord, leaderLap;
        uint32_t raceWord;
        std::vector<std::string> rows;
    } const races[] = {
        {"Cup host",
         0x80 | 0x40,
         static_cast<uint16_t>(8 | 42 << 6),
         1,
         17u << 23 | 3u << 14,
         {"Race: 42 Laps", "Leader", "Forced smoke", "Yellow Flag", "", "ann", "bob"}},
        {"Club host",
         0x80,
         12,
         9000,
         17u << 23 | 1u << 30 | 12u << 7,
         {"Practice Session", "12 Minutes Left", "1:30.000", "", "ann", "bob"}},
    };
    // Three players claimed, two named: the names stop where the block does.
    const uint8_t info[] = {0x0B, 0x29, 0,   0,   3, 0x0C, 0,   0,   0, 0,
                            0,    'a',  'n', 'n', 0, 'b',  'o', 'b', 0, 0};
    for (size_t i = 0; i < sizeof races / sizeof races[0]; ++i) {
        const Race& r = races[i];
        // Both cases use one address, so the earlier race has to go first. The new one is then
        // alone in the list and can be selected as row 0.
        netRaceListClear();
        PongInfo pong{};
        pong.settings = r.settings;
        pong.raceWord = r.raceWord;
        pong.connWord = r.connWord;
        pong.leaderLap = r.leaderLap;
        snprintf(pong.hostName, sizeof pong.hostName, "%s", r.host);
        snprintf(pong.leaderName, sizeof pong.leaderName, "%s", "Leader");
        uint8_t out[PONG_MAX_BYTES];
        const int32_t n = linkPongEncode(out, pong);
        const NetAddr at = netAddrIp(0x0A000001, 5000);
        raceListUpdateFromPong(out, n, at, 1);
        // Comes after the pong that lists the race, and carries the same address and host name so
        // the block belongs to that race.
        raceListSetGameInfo(info, sizeof info, at, r.host);
        RefreshBy(s);
        Fire(s, "lstIpx", ACT_LIST_SELECTED, 0);
        ASSERT_TRUE(Enabled(s, "btnInfo")) << r.host << ": the race sent its game info";
        Fire(s, "btnInfo");
        EXPECT_TRUE(Shown(s, "tblUserNames"));
        EXPECT_FALSE(Shown(s, "lstIpx")) << "the details take the table's place";
        EXPECT_EQ(Text(s, "lblUN_Title"), std::string("Race: ") + r.host);
        Table* rows = static_cast<Table*>(Find(s, "tblUserNames"));
        ASSERT_NE(rows, nullptr);
        std::vector<std::string> shown;
        for (int32_t k = 0; k < rows->Grid()->usedRows; ++k)
            shown.push_back(rows->GetCellBuffer(0, k));
        // The whole list is compared, so a row made up for the third, unnamed player would fail.
        EXPECT_EQ(shown, r.rows) << r.host;
        // The first race is left by pressing btnInfo again and the second by btnHideUsers, so both
        // ways back to the table are tried.
        if (i == 0) {
            Fire(s, "btnInfo");
        } else {
            Fire(s, "btnHideUsers");
        }
        EXPECT_FALSE(Shown(s, "tblUserNames"));
        EXPECT_TRUE(Shown(s, "lstIpx"));
    }
    Close(s);
}

// The sibling title's button is there only where the title is installed, and asks before it
// ends this program; without the title it says it could not run it.
TEST_F(RaceBrowser, TheSiblingTitlesButtonFollowsItsInstallation) {
    const fs::path folder = fs::path(s_home) / "sibling";
    snprintf(g_prefs.siblingFolder, sizeof g_prefs.siblingFolder, "sibling");
    CSimWindow* s = netConnectWindowGet();
    ASSERT_NE(Open(s), nullptr);
    ASSERT_NE(Find(s, "btnOtherGame"), nullptr);
    EXPECT_FALSE(Enabled(s, "btnOtherGame")) << "not installed";
    // The action is fired although the button is disabled, so the handler itself has to cope with
    // the missing title.
    Fire(s, "btnOtherGame");
    EXPECT_EQ(asked, std::vector<std::string>{"Could not run Trellick!"});
    Close(s);

    fs::create_directories(folder);
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // its permissions change. The next line makes it executable for its owner.
    std::ofstream(folder / "trellick") << "#!/bin/sh\n";
    fs::permissions(folder / "trellick", fs::perms::owner_all);
    ASSERT_NE(Open(s), nullptr);
    EXPECT_TRUE(Enabled(s, "btnOtherGame"));
    asked.clear();
    // The reply to the coming question. Cancel keeps the test running, where a yes would mean
    // ending the program.
    answers = {DLG_CANCEL};
    Fire(s, "btnOtherGame");
    EXPECT_EQ(asked, std::vector<std::string>{"Shut down Veldro Elderon and start Trellick?"});
    EXPECT_EQ(g_pSimWindow, s) << "cancelled: still here";
    Close(s);
    fs::remove_all(folder);
}

// A race of the trucks expansion offers the store's page, which opens only on Yes.
TEST_F(RaceBrowser, ATrucksRaceOffersTheStorePage) {
    // Static, so the lambda below can reach it without capturing anything. It outlives a single
    // run of the test and is therefore emptied first.
    static std::vector<std::string> pages;
    pages.clear();
    // Records the address instead of opening a browser, and reports success.
    g_screenBoxes.openWebPage = [](const char* url) {
        pages.emplace_back(url);
        return true;
    };
    CSimWindow* s = netConnectWindowGet();
    ASSERT_NE(Open(s), nullptr);
    Hear("Truck host", 0x80, 5002, 2);
    RefreshBy(s);
    Table* table = static_cast<Table*>(Find(s, "lstIpx"));
    ASSERT_NE(table, nullptr);
    int32_t row = -1;
    for (int32_t r = 0; r < NET_RACE_ROWS && row < 0; ++r)
        if (const char* host = table->GetCellBuffer(0, r); host && !strcmp(host, "Truck host"))
            row = r;
    ASSERT_GE(row, 0);
    EXPECT_STREQ(table->GetCellBuffer(3, row), "T");
    Fire(s, "lstIpx", ACT_LIST_SELECTED, row);
    const std::string offer = "Brenmark Trucks Expansion Pack not installed.  Would you like to "
                              "order it directly from the Zelmora Store?";
    snprintf(g_prefs.storePage, sizeof g_prefs.storePage, "%s", "https://example.org/trucks");
    // Cancel comes before OK, and the pages are only compared after both. A single entry there
    // shows that Cancel opened nothing and OK opened the page once.
    for (int32_t answer : {DLG_CANCEL, DLG_OK}) {
        asked.clear();
        answers = {answer};
        Fire(s, "btnConnect");
        EXPECT_EQ(asked, std::vector<std::string>{offer}) << answer;
    }
    EXPECT_EQ(pages, std::vector<std::string>{"https://example.org/trucks"});
    // Without the setting the player is told what to set.
    g_prefs.storePage[0] = 0;
    asked.clear();
    answers = {DLG_OK};
    // The offer is still made first; only after the OK does the missing setting come up, so the
    // two messages are expected in that order.
    Fire(s, "btnConnect");
    EXPECT_EQ(asked, (std::vector<std::string>{
                         offer, "No web page is set: add a STORE_PAGE line to ve.ini."}));
    // Still the one page from the loop above: this OK opened none.
    EXPECT_EQ(pages.size(), 1u);
    Close(s);
}

} // namespace
