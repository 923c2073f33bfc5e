// The race browser on the data kit's layout: its widgets, the race table filled from the
// race list, selecting a protected race, and a join by typed address with a password.
#include "tests/screens/screens_fixture.h"

#include "net/host_local.h"
#include "net/net.h"
#include "net/net_local.h"
#include "platform/os/os.h"

#include <cstring>
#include <vector>

namespace {

class RaceBrowser : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        saved = g_gameOptions;
    }
    void TearDown() override {
        g_gameOptions = saved;
        netRaceListClear();
        netRaceJoinPassword("");
        ScreensTest::TearDown();
    }
    void Fire(CSimWindow* s, const char* name, int32_t code = ACT_ACTIVATE, int32_t value = 0) {
        Widget* w = Find(s, name);
        ASSERT_NE(w, nullptr) << name;
        w->FireAction(code, value);
    }
    // A race heard on the local network: track 17 is the open track room.
    static void Hear(const char* host, uint16_t settings, uint16_t port) {
        PongInfo info{};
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
    EXPECT_EQ(hosts.size(), 2u);
    ASSERT_GE(locked, 0);
    Fire(s, "lstIpx", ACT_LIST_SELECTED, locked);
    EXPECT_TRUE(Enabled(s, "btnPing"));
    EXPECT_TRUE(Enabled(s, "btnConnect"));
    EXPECT_TRUE(Shown(s, "HostPassword")) << "the race asks for a password";
    Fire(s, "lstIpx", ACT_LIST_SELECTED, NET_RACE_ROWS - 1);
    EXPECT_FALSE(Enabled(s, "btnPing")) << "a free row clears the selection";
    EXPECT_FALSE(Shown(s, "HostPassword"));
    Close(s);
}

TEST_F(RaceBrowser, JoinsATypedAddressWithItsOwnPassword) {
    snprintf(g_gameOptions.hostPassword, sizeof g_gameOptions.hostPassword, "%s", "hostpw");
    g_gameOptions.connectIp = 0;
    CSimWindow* s = netConnectWindowGet();
    ASSERT_NE(Open(s), nullptr);
    Fire(s, "radConnectTo", ACT_RADIO_CHANGED, 1);
    EXPECT_TRUE(Shown(s, "inpIPAddy"));
    EXPECT_FALSE(Shown(s, "inpSubnet"));
    Find(s, "inpIPAddy")->SetText("127.0.0.1");
    Widget* pw = Find(s, "HostPassword");
    ASSERT_NE(pw, nullptr);
    pw->SetText("letmein");
    Fire(s, "HostPassword");
    asked.clear();
    Fire(s, "btnConnect");
    EXPECT_EQ(asked, std::vector<std::string>{"TCP/IP address requested but not enabled"});
    g_gameOptions.connectIp = 1;
    asked.clear();
    Fire(s, "btnConnect");
    EXPECT_TRUE(asked.empty());
    EXPECT_STREQ(netLoginPasswordSent(), "letmein") << "the typed password goes to the host";
    EXPECT_STREQ(g_gameOptions.hostPassword, "hostpw") << "this machine's own password is kept";
    Close(s);
}

} // namespace
