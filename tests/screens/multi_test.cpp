// The multiplayer screen on the data kit's layout: its widgets, the checks of its connect
// button and what leaving it keeps of the online password.
#include "tests/screens/screens_fixture.h"

#include "net/net.h"

#include <cstring>

namespace {

class MultiScreen : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        saved = g_gameOptions;
    }
    void TearDown() override {
        g_gameOptions = saved;
        ScreensTest::TearDown();
    }
    void Fire(CSimWindow* s, const char* name, int32_t code = ACT_ACTIVATE, int32_t value = 0) {
        Widget* w = Find(s, name);
        ASSERT_NE(w, nullptr) << name;
        w->FireAction(code, value);
    }
    GameOptions saved{};
};

TEST_F(MultiScreen, OpensWithItsWidgetsAndHidesTheStoredPassword) {
    snprintf(g_gameOptions.hostPassword, sizeof g_gameOptions.hostPassword, "%s", "s3cret");
    g_gameOptions.latencyLimit = 0;
    g_gameOptions.multiHost = 0;
    g_gameOptions.connectInternet = 0;
    CSimWindow* s = multiWindowGet();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(Open(s), nullptr);
    for (const char* name : {"lblDialer", "lblAnswerer", "grpHost", "Password", "chkIPX", "chkIP",
                             "chkInet", "lstCarChoice", "lstTrkChoice", "lstArena", "valLatency",
                             "txtCarChoice", "txtTrkChoice", "lstCarList", "btnConnect"})
        EXPECT_NE(Find(s, name), nullptr) << name;
    EXPECT_EQ(g_pSimWindow, s);
    EXPECT_EQ(Text(s, "Password"), "") << "the host's password is never shown";
    EXPECT_EQ(Text(s, "valLatency"), "Any");
    EXPECT_FALSE(Shown(s, "lblPassword")) << "a client has no host settings";
    for (const char* spun : {"valLatency", "valMaxPlayers"})
        EXPECT_FALSE(Shown(s, spun)) << spun << ": a client has no host settings";
    EXPECT_FALSE(Shown(s, "lblOnlinePw")) << "no online fields without the Internet";
    Listbox* kinds = static_cast<Listbox*>(Find(s, "lstCarList"));
    ASSERT_NE(kinds, nullptr);
    EXPECT_STREQ(kinds->GetString(0), "Cars");
    EXPECT_STREQ(kinds->GetString(1), "Trucks");
    Close(s);
}

TEST_F(MultiScreen, ConnectRefusesWithoutUserOrWayToConnect) {
    struct Case {
        int32_t ipx, ip, inet;
        const char* user;
        const char* password;
        const char* box;
    } cases[] = {
        {0, 0, 0, "", "", "Please select at least one option in the 'Connect Via' checkboxes!"},
        {1, 0, 1, "", "pw",
         "You must create an Internet User ID for Internet racing. Then enter "
         "your user ID in the 'Player Info' selection area"},
        {0, 1, 1, "racer", "",
         "You must create an Internet User ID for Internet racing. Then "
         "enter your password in the 'Player Info' selection area"},
    };
    for (const Case& c : cases) {
        g_gameOptions.connectIpx = c.ipx;
        g_gameOptions.connectIp = c.ip;
        g_gameOptions.connectInternet = c.inet;
        snprintf(g_gameOptions.userId, sizeof g_gameOptions.userId, "%s", c.user);
        snprintf(g_gameOptions.onlinePassword, sizeof g_gameOptions.onlinePassword, "%s",
                 c.password);
        CSimWindow* s = multiWindowGet();
        ASSERT_NE(Open(s), nullptr);
        asked.clear();
        Fire(s, "btnConnect");
        ASSERT_EQ(asked.size(), 1u) << c.box;
        EXPECT_EQ(asked[0], c.box);
        EXPECT_EQ(netRole(), NET_SINGLE) << "no session begun";
        EXPECT_EQ(g_pSimWindow, s) << "the player stays on the screen";
        Close(s);
    }
}

TEST_F(MultiScreen, LeavingBackKeepsTheOnlinePasswordOnlyWhenAsked) {
    for (int32_t keep : {0, 1}) {
        g_gameOptions.savePassword = keep;
        snprintf(g_gameOptions.onlinePassword, sizeof g_gameOptions.onlinePassword, "%s", "pw12");
        CSimWindow* s = multiWindowGet();
        ASSERT_NE(Open(s), nullptr);
        Close(s, SCREEN_BACK);
        EXPECT_STREQ(g_gameOptions.onlinePassword, keep ? "pw12" : "") << keep;
    }
}

TEST_F(MultiScreen, HostChoiceShowsTheHostSettings) {
    g_gameOptions.multiHost = 0;
    CSimWindow* s = multiWindowGet();
    ASSERT_NE(Open(s), nullptr);
    Fire(s, "radDOA", ACT_RADIO_CHANGED, 1);
    EXPECT_EQ(int32_t{g_gameOptions.multiHost}, 1);
    EXPECT_TRUE(Shown(s, "lblPassword"));
    EXPECT_TRUE(Shown(s, "valMaxPlayers"));
    EXPECT_TRUE(Shown(s, "valLatency"));
    Fire(s, "radDOA", ACT_RADIO_CHANGED, 0);
    EXPECT_EQ(int32_t{g_gameOptions.multiHost}, 0);
    EXPECT_FALSE(Shown(s, "lblPassword"));
    // The refresh after the choice fills the spinners' fields again: they stay hidden.
    EXPECT_FALSE(Shown(s, "valMaxPlayers"));
    EXPECT_FALSE(Shown(s, "valLatency"));
    // The latency limit is kept in milliseconds, in steps of 25 up to two seconds.
    Fire(s, "radDOA", ACT_RADIO_CHANGED, 1);
    Widget* spin = Find(s, "spnLatency");
    ASSERT_NE(spin, nullptr);
    static_cast<ScrollBoss*>(spin)->SetValue(250);
    EXPECT_EQ(int32_t{g_gameOptions.latencyLimit}, 250);
    EXPECT_EQ(Text(s, "valLatency"), "250");
    static_cast<ScrollBoss*>(spin)->SetValue(2000);
    EXPECT_EQ(int32_t{g_gameOptions.latencyLimit}, 2000);
    Close(s);
}

TEST_F(MultiScreen, TheVehicleListSetsTheVehicleKind) {
    const RaceOptions before = g_raceOptions;
    CSimWindow* s = multiWindowGet();
    ASSERT_NE(Open(s), nullptr);
    Fire(s, "lstCarList", ACT_LIST_SELECTED, 1);
    EXPECT_EQ(int32_t{g_raceOptions.vehicleKind}, 1);
    Fire(s, "lstCarList", ACT_LIST_SELECTED, 0);
    EXPECT_EQ(int32_t{g_raceOptions.vehicleKind}, 0);
    Close(s);
    g_raceOptions = before;
}

} // namespace
