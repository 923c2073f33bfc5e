// The online lobby on the race browser and the multiplayer screen: the user table's rows in
// each list mode, the lists a click with a modifier edits, the panel, and the arena lists.
#include "tests/screens/screens_fixture.h"

#include "net/host_local.h"
#include "net/net.h"
#include "net/net_local.h"
#include "net/oxlo_local.h"
#include "platform/os/os.h"
#include "screens/multi/multi_local.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class LobbyScreens : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        saved = g_gameOptions;
        NameList none;
        g_inviteList = none;
        g_buddyList = none;
        g_muzzleList = none;
    }
    void TearDown() override {
        g_gameOptions = saved;
        netRaceListClear();
        NameList none;
        g_inviteList = none;
        g_buddyList = none;
        g_muzzleList = none;
        ScreensTest::TearDown();
    }
    // A listed race of host `host` with the drivers of its game-info block.
    static void List(const char* host, uint16_t port, const std::vector<const char*>& drivers) {
        PongInfo info{};
        info.raceWord = 17u << 23;
        info.connWord = 8;
        snprintf(info.hostName, sizeof info.hostName, "%s", host);
        uint8_t out[PONG_MAX_BYTES];
        const int32_t n = linkPongEncode(out, info);
        const NetAddr from = netAddrIp(0x7F000001, port);
        raceListUpdateFromPong(out, n, from, 1);
        uint8_t block[GAME_INFO_BYTES] = {};
        wr32(block, 10507);
        block[4] = static_cast<uint8_t>(drivers.size());
        int32_t at = 11;
        for (const char* d : drivers) {
            snprintf(reinterpret_cast<char*>(block + at), 13, "%s", d);
            at += static_cast<int32_t>(strlen(d)) + 1;
        }
        raceListSetGameInfo(block, at + 1, from, host);
    }
    static std::vector<std::string> Names(const JoinLobby& lobby, std::vector<int32_t>* states) {
        std::vector<std::string> out;
        for (const auto& r : lobby.Rows()) {
            out.push_back(r.name);
            if (states) states->push_back(r.state);
        }
        return out;
    }
    GameOptions saved{};
};

TEST_F(LobbyScreens, UserTableListsTheRacesNamesAndEditsTheLists) {
    List("Zeta", 5000, {"ann", "bob"});
    List("alpha", 5001, {"Bob", "carl"});
    JoinLobby lobby;
    lobby.Refresh(nullptr);
    // Without a room: every name the races give, once, sorted ignoring case, greyed.
    std::vector<int32_t> states;
    EXPECT_EQ(Names(lobby, &states),
              (std::vector<std::string>{"alpha", "ann", "bob", "carl", "Zeta"}));
    EXPECT_EQ(states, (std::vector<int32_t>(5, 3)));

    // Ctrl invites, Shift makes a buddy, Alt muzzles; a second click takes the name out.
    lobby.OnUserTable(3, false, true, false); // carl
    lobby.OnUserTable(1, false, false, true); // ann
    lobby.OnUserTable(1, true, false, false);
    EXPECT_TRUE(inviteContains("carl"));
    EXPECT_TRUE(buddyContains("ann"));
    EXPECT_TRUE(muzzleContains("ann"));
    states.clear();
    Names(lobby, &states);
    EXPECT_EQ(states[1], 1) << "the picked name";
    lobby.OnUserTable(1, true, false, false);
    EXPECT_FALSE(muzzleContains("ann"));

    // The list modes go round: invite, buddy, muzzle, users; left from users is muzzle.
    lobby.OnListMode(1);
    EXPECT_EQ(Names(lobby, nullptr), (std::vector<std::string>{"carl"}));
    lobby.OnListMode(1);
    EXPECT_EQ(Names(lobby, nullptr), (std::vector<std::string>{"ann"}));
    lobby.OnListMode(1);
    EXPECT_TRUE(Names(lobby, nullptr).empty());
    lobby.OnListMode(1);
    EXPECT_EQ(lobby.m_listMode, JoinLobby::MODE_USERS);
    lobby.OnListMode(-1);
    EXPECT_EQ(lobby.m_listMode, JoinLobby::MODE_MUZZLE);
}

TEST_F(LobbyScreens, AUserNamedAllLeavesTheOtherNamesListed) {
    inviteAdd("ann");
    inviteAdd("bob");
    EXPECT_TRUE(nameListToggle(NAME_LIST_INVITE, "ALL"));
    EXPECT_FALSE(nameListToggle(NAME_LIST_INVITE, "ALL"));
    EXPECT_TRUE(inviteContains("ann"));
    EXPECT_TRUE(inviteContains("bob"));
    EXPECT_FALSE(inviteContains("all"));
}

TEST_F(LobbyScreens, BrowserShowsTheLobbyOnlyForTheInternet) {
    for (int32_t internet : {0, 1}) {
        g_gameOptions.connectInternet = internet;
        g_gameOptions.connectIp = 1;
        CSimWindow* s = netConnectWindowGet();
        ASSERT_NE(Open(s), nullptr);
        EXPECT_EQ(Shown(s, "lstArena"), internet != 0);
        EXPECT_EQ(Shown(s, "btnUsers"), internet != 0);
        EXPECT_FALSE(Shown(s, "tblMode")) << "the panel starts hidden";
        if (internet) {
            Find(s, "btnUsers")->FireAction(ACT_ACTIVATE, 0);
            EXPECT_TRUE(Shown(s, "tblMode"));
            EXPECT_TRUE(Shown(s, "lblChatMode"));
            EXPECT_FALSE(Shown(s, "btnUsers"));
            Find(s, "btnHideUsers")->FireAction(ACT_ACTIVATE, 0);
            EXPECT_FALSE(Shown(s, "tblMode"));
            EXPECT_TRUE(Shown(s, "btnUsers"));
        }
        Close(s);
    }
}

// USERS and INFO share one panel in the race table's place: each shows its own widgets only,
// switches the other mode away, and HIDE brings the races back from either.
TEST_F(LobbyScreens, UsersAndInfoShareOnePanel) {
    g_gameOptions.connectInternet = 1;
    g_gameOptions.connectIp = 1;
    CSimWindow* s = netConnectWindowGet();
    ASSERT_NE(Open(s), nullptr);
    List("LobbyCup", 5000, {"ann", "bob"});
    for (int i = 0; i < 4; ++i) Key(s, 9);
    Find(s, "lstIpx")->FireAction(ACT_LIST_SELECTED, 0);
    ASSERT_TRUE(Enabled(s, "btnInfo"));
    struct Step {
        const char* button;
        bool users, race;
    } const steps[] = {
        {"btnUsers", true, false},      {"btnInfo", false, true},       {"btnUsers", true, false},
        {"btnHideUsers", false, false}, {"btnInfo", false, true},       {"btnInfo", false, false},
        {"btnInfo", false, true},       {"btnHideUsers", false, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.button) + " after the steps before");
        Find(s, step.button)->FireAction(ACT_ACTIVATE, 0);
        const bool shown = step.users || step.race;
        EXPECT_EQ(Shown(s, "btnHideUsers"), shown);
        EXPECT_EQ(Shown(s, "lstIpx"), !shown) << "the panel takes the race table's place";
        for (const char* w : {"tblMode", "lblChatMode", "btnmodeleft", "btnmoderite"})
            EXPECT_EQ(Shown(s, w), step.users) << w;
        for (const char* w : {"tblUserNames", "lblUN_Title"})
            EXPECT_EQ(Shown(s, w), step.race) << w;
        EXPECT_EQ(Shown(s, "btnUsers"), !step.users);
    }
    // The details are the selected race's.
    Find(s, "btnInfo")->FireAction(ACT_ACTIVATE, 0);
    EXPECT_EQ(Text(s, "lblUN_Title"), "Race: LobbyCup");
    // The address book closes the panel and offers no USERS; the races offer it again, and
    // HIDE from there leaves the address book hidden.
    Find(s, "btnShowAddy")->FireAction(ACT_ACTIVATE, 0);
    EXPECT_FALSE(Shown(s, "tblUserNames"));
    EXPECT_FALSE(Shown(s, "btnUsers"));
    EXPECT_TRUE(Shown(s, "tblAddressbook"));
    Find(s, "btnUsers")->FireAction(ACT_ACTIVATE, 0);
    EXPECT_FALSE(Shown(s, "tblMode")) << "no panel over the address book";
    Find(s, "btnShowRaces")->FireAction(ACT_ACTIVATE, 0);
    EXPECT_TRUE(Shown(s, "btnUsers"));
    Find(s, "btnUsers")->FireAction(ACT_ACTIVATE, 0);
    Find(s, "btnHideUsers")->FireAction(ACT_ACTIVATE, 0);
    EXPECT_TRUE(Shown(s, "lstIpx"));
    EXPECT_FALSE(Shown(s, "tblAddressbook"));
    Close(s);
}

TEST_F(LobbyScreens, ArenaListsShowTheNamesAndTheCurrentArena) {
    arenaCfgRead();
    arenaSetCurrent("Beta");
    arenaListAdd("Alpha");
    arenaListAdd("Beta");
    arenaListAdd("Gamma");
    g_gameOptions.connectInternet = 1;
    CSimWindow* s = netConnectWindowGet();
    ASSERT_NE(Open(s), nullptr);
    Listbox* list = static_cast<Listbox*>(Find(s, "lstArena"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_STREQ(list->GetString(2), "Gamma");
    EXPECT_EQ(list->GetSelection(), 1);
    // Choosing another arena makes it the current one.
    list->FireAction(ACT_LIST_SELECTED, 2);
    EXPECT_STREQ(arenaCurrent(), "Gamma");
    Close(s);
}

TEST_F(LobbyScreens, LeavingTheMultiplayerScreenKeepsTheArenasInArenaCfg) {
    arenaCfgRead();
    CSimWindow* s = multiWindowGet();
    ASSERT_NE(Open(s), nullptr);
    arenaListAdd("Alpha");
    arenaListAdd("Bravo");
    arenaSetCurrent("Bravo");
    Close(s, SCREEN_BACK);
    FILE* f = fopen((std::string(homedir) + "/arena.cfg").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char text[64] = {};
    fread(text, 1, sizeof text - 1, f);
    fclose(f);
    EXPECT_STREQ(text, "Bravo\nAlpha\nBravo\n");
    remove((std::string(homedir) + "/arena.cfg").c_str());
}

} // namespace
