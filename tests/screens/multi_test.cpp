// The multiplayer screen on the data kit's layout: its widgets, the checks of its connect
// button and what leaving it keeps of the online password.
#include "tests/screens/screens_fixture.h"

#include "net/net.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Drives the multiplayer screen by firing actions at its widgets, then reads the outcome from
// g_gameOptions, g_raceOptions, the widgets' own text and visibility, and the message boxes
// gathered in asked. A test usually sets the options first, then opens the window, acts and closes
// it. SetUp copies g_gameOptions and TearDown puts it back, so tests may overwrite that record
// freely; those that change g_raceOptions keep and restore their own copy.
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
    // Sends the action straight to the named widget, with no mouse or key input. The ASSERT
    // returns from this helper alone: after a missing widget the calling test is marked failed but
    // runs on.
    void Fire(CSimWindow* s, const char* name, int32_t code = ACT_ACTIVATE, int32_t value = 0) {
        Widget* w = Find(s, name);
        ASSERT_NE(w, nullptr) << name;
        w->FireAction(code, value);
    }
    GameOptions saved{};
};

TEST_F(MultiScreen, OpensWithItsWidgetsAndHidesTheStoredPassword) {
    snprintf(g_gameOptions.hostPassword, sizeof g_gameOptions.hostPassword, "%s", "s3cret");
    // A limit of 0 is the case the spinner's field words as "Any" instead of a number.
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
    // valLatency already holds "Any" here and is still hidden: a field's text and its visibility
    // are checked apart.
    for (const char* spun : {"valLatency", "valMaxPlayers"})
        EXPECT_FALSE(Shown(s, spun)) << spun << ": a client has no host settings";
    EXPECT_FALSE(Shown(s, "lblOnlinePw")) << "no online fields without the Internet";
    Listbox* kinds = static_cast<Listbox*>(Find(s, "lstCarList"));
    ASSERT_NE(kinds, nullptr);
    // The row order matters, because the row number is what gets stored as the vehicle kind: 0 for
    // cars, 1 for trucks.
    EXPECT_STREQ(kinds->GetString(0), "Cars");
    EXPECT_STREQ(kinds->GetString(1), "Trucks");
    Close(s);
}

TEST_F(MultiScreen, ConnectRefusesWithoutUserOrWayToConnect) {
    // Each row reaches a different refusal: no way to connect, no user ID, no password. The last
    // two also tick IPX or IP, so another ticked way does not excuse incomplete Internet details.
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
        // Cleared after opening, so the count below covers just the boxes raised by the button.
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
        // Written again on each pass, since leaving with savePassword at 0 blanks it.
        snprintf(g_gameOptions.onlinePassword, sizeof g_gameOptions.onlinePassword, "%s", "pw12");
        CSimWindow* s = multiWindowGet();
        ASSERT_NE(Open(s), nullptr);
        // A client's session drove the host's slot; back in single play the player has 1.
        playerCarSlotSet(7);
        Close(s, SCREEN_BACK);
        EXPECT_STREQ(g_gameOptions.onlinePassword, keep ? "pw12" : "") << keep;
        EXPECT_EQ(playerCarSlot(), 1);
    }
}

TEST_F(MultiScreen, OnlyEnterInTheUserIdMovesOnToThePassword) {
    // The online fields are hidden while the Internet option is off.
    g_gameOptions.connectInternet = 1;
    CSimWindow* s = multiWindowGet();
    Dialog* d = static_cast<Dialog*>(Open(s));
    ASSERT_NE(d, nullptr);
    Widget* user = Find(s, "txtUserID");
    ASSERT_NE(user, nullptr);
    user->SetText("racer9");
    // The focus starts on no widget, so finding it on txtPassword later must be the work of a
    // fired action.
    d->SetFocus(nullptr);
    Fire(s, "txtUserID", ACT_FOCUS_LOST);
    EXPECT_STREQ(g_gameOptions.userId, "racer9");
    EXPECT_NE(d->focus, Find(s, "txtPassword")) << "leaving the field keeps the click's focus";
    // The same widget, now with the other action code: losing the focus stored the ID, while
    // activation also moves the focus on.
    Fire(s, "txtUserID", ACT_ACTIVATE);
    EXPECT_EQ(d->focus, Find(s, "txtPassword"));
    Close(s);
}

TEST_F(MultiScreen, HostChoiceShowsTheHostSettings) {
    g_gameOptions.multiHost = 0;
    CSimWindow* s = multiWindowGet();
    ASSERT_NE(Open(s), nullptr);
    Fire(s, "radDOA", ACT_RADIO_CHANGED, 1);
    // The braces pass a copy of the field: the record is packed, and EXPECT_EQ takes its arguments
    // by reference.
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
    // No action is fired here: setting the control's value must by itself reach both the record
    // and the field. 250 is ten steps of 25, and 2000 below is the upper end.
    static_cast<ScrollBoss*>(spin)->SetValue(250);
    EXPECT_EQ(int32_t{g_gameOptions.latencyLimit}, 250);
    EXPECT_EQ(Text(s, "valLatency"), "250");
    static_cast<ScrollBoss*>(spin)->SetValue(2000);
    EXPECT_EQ(int32_t{g_gameOptions.latencyLimit}, 2000);
    Close(s);
}

TEST_F(MultiScreen, TheVehicleListSetsTheVehicleKind) {
    // The fixture's SetUp saves g_gameOptions but not this record, so the test restores it itself.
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

// The car lists name the driver files of the network entry list as the kit wrote it: a
// length word and the file name, each entry.
std::vector<std::string> multiListDrivers(const std::string& home) {
    std::ifstream in(std::filesystem::path(home) / "cars" / "MULTI.LST", std::ios::binary);
    // A file that cannot be opened gives no bytes, and so an empty list of names.
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> names;
    // Needs a whole four-byte length word before reading on, and stops at 43 names even if more
    // follow.
    for (size_t at = 0; at + 4 <= bytes.size() && names.size() < 43;) {
        // Takes the low two bytes of the length word, low byte first. The uint8_t casts keep bytes
        // above 127 from turning negative.
        const uint32_t n = uint8_t(bytes[at]) | uint32_t(uint8_t(bytes[at + 1])) << 8;
        // A zero length or an entry running past the end stops the reading; the names found so far
        // are kept.
        if (n == 0 || at + 4 + n > bytes.size()) break;
        std::string name = bytes.substr(at + 4, n);
        // Cuts at the first dot or after eight characters, whichever comes first: "jessup.car"
        // gives "jessup". With no dot, find returns npos and the limit of eight applies.
        names.push_back(name.substr(0, std::min(name.find('.'), size_t{8})));
        // Steps over the length word and the name: a ten-character name moves on by 14 bytes.
        at += 4 + n;
    }
    return names;
}

// Reads rows until GetString returns null. A null widget gives an empty vector, just as an empty
// list does.
std::vector<std::string> lines(Widget* w) {
    std::vector<std::string> out;
    Listbox* list = static_cast<Listbox*>(w);
    for (int i = 0; list && list->GetString(i); ++i) out.emplace_back(list->GetString(i));
    return out;
}

TEST_F(MultiScreen, TheCarListsNameTheNetworkDriversAndTheFieldTakesFileNames) {
    const std::vector<std::string> drivers = multiListDrivers(s_home);
    // An ASSERT, because the rows below index into drivers.
    ASSERT_EQ(drivers.size(), 43u) << "the kit's network list fills the field";
    const RaceOptions before = g_raceOptions;
    CSimWindow* s = multiWindowGet();
    ASSERT_NE(Open(s), nullptr);
    EXPECT_EQ(lines(Find(s, "lstCarChoice")), drivers);
    EXPECT_EQ(lines(Find(s, "lstTrkChoice")), drivers);
    EXPECT_EQ(int32_t{g_raceOptions.vehicleKind}, 0) << "the kind list shows cars";
    Fire(s, "lstCarChoice", ACT_LIST_SELECTED, 2);
    EXPECT_STREQ(g_gameOptions.carChoice, drivers[2].c_str());
    Fire(s, "lstTrkChoice", ACT_LIST_SELECTED, 5);
    EXPECT_STREQ(g_gameOptions.trackChoice, drivers[5].c_str());
    for (const char* name : {"txtCarChoice", "txtTrkChoice"}) {
        InputField* field = static_cast<InputField*>(Find(s, name));
        ASSERT_NE(field, nullptr) << name;
        // Emptied first, so that the text at the end consists of the accepted keys alone.
        field->SetText("");
        // The field takes letters, digits and the underscore. A plain minus, a space, the keypad's
        // decimal point and a shifted 3 must return 0.
        const struct {
            int32_t key, modifiers, taken;
        } keys[] = {
            {'K', KEY_SHIFT, 1},     {'7', 0, 1},         {OS_VK_OEM_MINUS, KEY_SHIFT, 1},
            {OS_VK_OEM_MINUS, 0, 0}, {OS_VK_SPACE, 0, 0}, {OS_VK_DECIMAL, KEY_NUMLOCK, 0},
            {'3', KEY_SHIFT, 0},     {'X', 0, 1},
        };
        for (const auto& k : keys)
            EXPECT_EQ(field->InsertKey(k.key, k.modifiers), k.taken)
                << name << ": key " << k.key << " modifiers " << k.modifiers;
        // Shifted K, 7, shifted minus and plain X make "K7_x": case follows Shift, and refused
        // keys leave nothing behind.
        EXPECT_STREQ(field->EditedText(), "K7_x") << name;
    }
    Close(s);
    g_raceOptions = before;

    // Without the network list both car lists stay empty.
    const std::filesystem::path list = std::filesystem::path(s_home) / "cars" / "MULTI.LST";
    // Moved away while the screen is closed. The same window is then opened again, so empty lists
    // show that opening fills them anew and keeps no earlier rows.
    std::filesystem::rename(list, list.string() + ".away");
    ASSERT_NE(Open(s), nullptr);
    EXPECT_TRUE(lines(Find(s, "lstCarChoice")).empty());
    EXPECT_TRUE(lines(Find(s, "lstTrkChoice")).empty());
    Close(s);
    std::filesystem::rename(list.string() + ".away", list);
    g_raceOptions = before;
}

TEST_F(MultiScreen, CreateUserOpensTheRegistrationPageOnOk) {
    // Static, so that the lambda below can use it without a capture; it outlives the test, hence
    // the clear.
    static std::vector<std::string> pages;
    pages.clear();
    g_screenBoxes.openWebPage = [](const char* url) {
        pages.emplace_back(url);
        return url[0] != 0;
    };
    const std::string question =
        "Create user will exit out of the game to the Oxlo web site.  Press OK to continue";
    CSimWindow* s = multiWindowGet();
    ASSERT_NE(Open(s), nullptr);
    // opened is the running total of pages, not the count for one row: Cancel leaves it at 0, OK
    // makes it 1, and the empty page must leave it at 1. The hook records even an empty address,
    // so a call with one would show as 2.
    const struct {
        const char* page;
        int32_t answer;
        std::vector<std::string> told;
        size_t opened;
    } cases[] = {
        {"https://example.org/join", DLG_CANCEL, {question}, 0},
        {"https://example.org/join", DLG_OK, {question}, 1},
        {"", DLG_OK, {question, "No web page is set: add a REGISTER_PAGE line to ve.ini."}, 1},
    };
    for (const auto& c : cases) {
        snprintf(g_prefs.registerPage, sizeof g_prefs.registerPage, "%s", c.page);
        asked.clear();
        // The reply that the question box will get.
        answers = {c.answer};
        Fire(s, "btnCreateUser");
        EXPECT_EQ(asked, c.told) << c.page << " " << c.answer;
        EXPECT_EQ(pages.size(), c.opened) << c.page << " " << c.answer;
    }
    EXPECT_EQ(pages.front(), "https://example.org/join");
    // A browser that does not start is told.
    g_screenBoxes.openWebPage = [](const char*) { return false; };
    // Set again because the last case left the page empty, which would end in the other message.
    snprintf(g_prefs.registerPage, sizeof g_prefs.registerPage, "%s", "https://example.org/join");
    asked.clear();
    answers = {DLG_OK};
    Fire(s, "btnCreateUser");
    EXPECT_EQ(asked, (std::vector<std::string>{question, "Could not open the web page."}));
    // g_prefs is outside the record the fixture restores, so the page is blanked here.
    g_prefs.registerPage[0] = 0;
    Close(s);
}

} // namespace
