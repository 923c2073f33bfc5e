// Chat: references and car codes, the host's routing between its clients, muzzled senders,
// hostile payloads, the pending lines of other threads and the canned lines.
#include "net/host_local.h"
#include "tests/net/net_fixture.h"
#include "tests/net/net_home.h"

#include "app/app.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// First byte of a car code; code() below adds the second.
const char ESC = 0x1B;

// Every line shown and every chat line sent lands in these two lists in call order. SetUp empties
// them, and a case that checks several steps clears them in between.
std::vector<std::pair<std::string, int32_t>> s_shown;
std::vector<std::pair<int32_t, std::string>> s_sends;

void shown(const char* text, int32_t kind) {
    s_shown.emplace_back(text, kind);
}
void sentTo(int32_t channel, const char* text) {
    s_sends.emplace_back(channel, text);
}

// The two bytes of a car code: the escape, then the slot with its top bit set. code(3) gives 0x1B
// 0x83. The top bit keeps the second byte from being zero, which would end the C string early.
std::string code(int32_t slot) {
    return std::string{ESC, static_cast<char>(slot | 0x80)};
}

// Cars 1 to 7: the host in 1, players of channels 0 to 4 in 2 to 6, numbers 11 to 17, and
// car 4 numbered 105.
class ChatTest : public NetSessionTest {
protected:
    // The base SetUp clears the link, the seats and the role, so it has to run before any peer is
    // connected here.
    void SetUp() override {
        NetSessionTest::SetUp();
        raceWorldBegin(8);
        static const char* const names[8] = {"", "host", "ann", "bob", "cy", "dee", "eve", "ai"};
        for (int32_t s = 1; s < 8; ++s) {
            rosterSetDriverName(s, names[s]);
            // Number 105 is written with two digits, so players type and read car 4 as #05.
            rosterDriver(s)->SetCarNumber(s == 4 ? 105 : 10 + s);
        }
        // Channel c belongs to car c + 2. Only channels 0 to 3 are connected, so cars 2 to 5 have
        // a player to send to, while 6 and 7 have a name and a number but nobody behind them.
        for (int32_t c = 0; c < 4; ++c) {
            connectPeer(c, names[c + 2]);
            g_sessionSeats.active[c] = 1;
        }
        s_shown.clear();
        s_sends.clear();
        chatSetPutHook(shown);
        chatSetSendHook(sentTo);
        g_muzzleList.names.clear();
    }
    void TearDown() override {
        chatSetPutHook(nullptr);
        chatSetSendHook(nullptr);
        g_muzzleList.names.clear();
        // Undoes the server context that the admin command case sets, so that the next case does
        // not start as a dedicated host.
        oxloContextReset();
        NetSessionTest::TearDown();
    }
    // The length passed on counts the terminator, which std::string keeps behind its last
    // character.
    void receive(int32_t channel, const std::string& payload) {
        chatReceive(channel, reinterpret_cast<const uint8_t*>(payload.data()),
                    static_cast<int32_t>(payload.size()) + 1);
    }
};

// A name counts only at the start with text after it; it swallows the blank behind it and returns
// 0. A number counts anywhere, keeps its blanks, and the last one found is returned: "#05 and #13"
// gives 3. An unknown name stays as typed, while an unknown number is taken out.
TEST_F(ChatTest, ReferencesBecomeCarCodes) {
    struct Case {
        const char* typed;
        std::string parsed;
        int32_t last;
    } cases[] = {
        {"#bob hi there", code(3) + "hi there", 0},
        {"#BOB hi", code(3) + "hi", 0},
        {"#bob", "#bob", 0},
        {"#nobody hi", "#nobody hi", 0},
        {"pass #12 now", "pass " + code(2) + " now", 2},
        {"#05 and #13", code(4) + " and " + code(3), 3},
        {"who is #99 here", "who is  here", 0},
        {"#12", code(2), 2},
    };
    for (const Case& c : cases) {
        char out[CHAT_TARGETS_BYTES];
        EXPECT_EQ(chatParseTargets(c.typed, out), c.last) << c.typed;
        EXPECT_EQ(std::string(out), c.parsed) << c.typed;
    }
    // A long line of references stays inside the output.
    std::string many;
    for (int i = 0; i < 60; ++i) many += "#12";
    char out[CHAT_TARGETS_BYTES + 8];
    // The eight extra bytes are a guard: an output that runs past CHAT_TARGETS_BYTES overwrites
    // the 0x55 checked below.
    memset(out, 0x55, sizeof out);
    chatParseTargets(many.c_str(), out);
    EXPECT_LT(strlen(out), static_cast<size_t>(CHAT_TARGETS_BYTES));
    EXPECT_EQ(static_cast<unsigned char>(out[CHAT_TARGETS_BYTES]), 0x55u);
}

// A code becomes "#" and the two-digit number, with a blank added only where none follows. An
// escape without its second byte, and a code whose slot has no car (50 and 63 in a field of
// eight), leave no trace.
TEST_F(ChatTest, CodesShowAsCarNumbers) {
    struct Case {
        std::string text, shown;
    } cases[] = {
        {code(2) + "hi", "#12 hi"},
        {code(2) + " hi", "#12 hi"},
        {"to " + code(4) + "now", "to #05 now"},
        {"tail" + std::string(1, ESC), "tail"},
        {code(63) + "x", "x"},
        {code(50) + "x", "x"},
    };
    for (const Case& c : cases) {
        char out[64];
        chatExpandCodes(c.text.c_str(), out, sizeof out);
        EXPECT_EQ(std::string(out), c.shown);
    }
    char out[64];
    chatExpandCodes(std::string(200, 'a').c_str(), out, sizeof out);
    EXPECT_LE(strlen(out), 63u);
}

// Channel 0 is car 2, number 12. The host shows the number as text but relays the code, so each
// receiver turns it into a number itself.
TEST_F(ChatTest, TheHostRelaysALineForEverybody) {
    receive(0, "hello all");
    ASSERT_EQ(s_shown.size(), 1u);
    EXPECT_EQ(s_shown[0].first, "#12 hello all");
    EXPECT_EQ(s_shown[0].second, 3);
    const std::vector<std::pair<int32_t, std::string>> expected = {
        {1, code(2) + "hello all"}, {2, code(2) + "hello all"}, {3, code(2) + "hello all"}};
    EXPECT_EQ(s_sends, expected) << "every other player, not the sender";
}

TEST_F(ChatTest, APrivateLineReachesOnlyItsAddressee) {
    // Car 5 is on channel 3. The addressee's code is taken off and the sender's put in its place,
    // so the receiver sees who spoke.
    receive(0, code(5) + "psst");
    EXPECT_TRUE(s_shown.empty()) << "the host shows nothing of it";
    const std::vector<std::pair<int32_t, std::string>> expected = {{3, code(2) + "psst"}};
    EXPECT_EQ(s_sends, expected);
    s_sends.clear();
    // Car 1 is the host: shown there and sent to nobody.
    receive(1, code(1) + "to you");
    ASSERT_EQ(s_shown.size(), 1u);
    EXPECT_EQ(s_shown[0].first, "#13 to you");
    EXPECT_TRUE(s_sends.empty());
}

TEST_F(ChatTest, AnAddresseeWhoLeftIsReportedToTheSenderOnly) {
    // Car 6 has a name but no connected channel, 7 has no player, and 40 and 63 lie beyond the
    // field. The report quotes the slot, not the car number, and carries no sender code.
    for (int32_t slot : {6, 7, 40, 63}) {
        s_sends.clear();
        receive(0, code(slot) + "anyone?");
        ASSERT_EQ(s_sends.size(), 1u) << slot;
        EXPECT_EQ(s_sends[0].first, 0);
        EXPECT_EQ(s_sends[0].second, "Can't find chat car(" + std::to_string(slot) + ")\n");
    }
    EXPECT_TRUE(s_shown.empty());
}

TEST_F(ChatTest, NobodySpeaksAsAnotherCar) {
    // Codes behind the addressee become plain text before the host relays the line.
    receive(0, "hi" + code(3) + "x" + std::string(1, ESC));
    // The first code addresses the host, so this line is only shown there; the second one has to
    // end up as plain text.
    receive(0, code(1) + code(3) + "fake");
    for (const auto& s : s_sends) {
        EXPECT_EQ(s.second.substr(0, 2), code(2)) << "the sender code is the host's";
        // The search starts at 1 to step over the escape of the sender's own code.
        EXPECT_EQ(s.second.find(ESC, 1), std::string::npos) << s.second;
    }
    for (const auto& s : s_shown) EXPECT_EQ(s.first.find(ESC), std::string::npos);
    // The loops above pass on empty lists too, so this makes sure that something was relayed.
    ASSERT_FALSE(s_sends.empty());
    EXPECT_EQ(s_sends[0].second, code(2) + "hi#13 x");
}

TEST_F(ChatTest, HostilePayloadsStayInBounds) {
    std::string junk(300, 'a');
    // Here the length covers the 300 letters alone, so no terminator lies inside the payload.
    chatReceive(0, reinterpret_cast<const uint8_t*>(junk.data()),
                static_cast<int32_t>(junk.size()));
    ASSERT_EQ(s_shown.size(), 1u);
    EXPECT_LE(s_shown[0].first.size(), 64u);
    for (const auto& s : s_sends) EXPECT_LE(s.second.size(), static_cast<size_t>(CHAT_PAYLOAD_MAX));
    const uint8_t lone[1] = {0x1B};
    chatReceive(0, lone, 1);
    // NET_CHANNELS is the first index past the table. This call and the two below it expect
    // nothing afterwards; they only have to return.
    chatReceive(NET_CHANNELS, lone, 1);
    chatReceive(0, lone, 0);
    chatReceive(0, nullptr, 10);
}

TEST_F(ChatTest, AMuzzledPlayerIsNotHeard) {
    // The muzzled name matches in any case, and it silences both the public and the addressed
    // line.
    muzzleAdd("ANN");
    receive(0, "spam");
    receive(0, code(3) + "spam");
    EXPECT_TRUE(s_shown.empty());
    EXPECT_TRUE(s_sends.empty());
    receive(1, "fine");
    EXPECT_EQ(s_sends.size(), 3u);
}

TEST_F(ChatTest, AClientLineGoesToTheAdminCommands) {
    setOxloServerContext("admin letmein");
    serverArgsDefaults(nullptr);
    receive(1, "/ADMIN letmein");
    EXPECT_TRUE(channelIsAuthorized(1));
    EXPECT_TRUE(s_sends.empty()) << "a command is nobody's chat";
    EXPECT_TRUE(s_shown.empty());
    // "#14 /EJECT" as a player types it: the blank behind the car is not the command's.
    receive(1, code(4) + " /EJECT");
    EXPECT_TRUE(s_sends.empty()) << "the command is not relayed to its target";
    EXPECT_TRUE(linkRefused(g_link.peers[2].address, "")) << "car 4's player is ejected";
}

TEST_F(ChatTest, TheHostsOwnLines) {
    chatInput(-1, "#bob are you there");
    const std::vector<std::pair<int32_t, std::string>> expected = {{1, code(1) + "are you there"}};
    EXPECT_EQ(s_sends, expected);
    s_sends.clear();
    // An unknown name, a name with no text behind it and an unknown number all end in the same
    // notice to the host.
    for (const char* bad : {"#nobody hi", "#bob", "#77 hi"}) {
        s_shown.clear();
        chatInput(-1, bad);
        ASSERT_EQ(s_shown.size(), 1u) << bad;
        EXPECT_EQ(s_shown[0].first, "Can't find requested chat car!");
        EXPECT_EQ(s_shown[0].second, 1);
    }
    EXPECT_TRUE(s_sends.empty());
    chatInput(-1, "everyone");
    // The host sits on no channel, so all four players get its line; a player's own line goes to
    // three.
    EXPECT_EQ(s_sends.size(), 4u);
}

TEST_F(ChatTest, AClientSendsToItsHostAndShowsWhatComes) {
    netRoleSet(NET_SLAVE);
    chatInput(-1, "#bob hi");
    chatInput(-1, "#nobody hi");
    // A client sends everything on channel 0 and leaves the addressee's code in front. Putting the
    // sender's code there is the host's work.
    const std::vector<std::pair<int32_t, std::string>> expected = {{0, code(3) + "hi"}};
    EXPECT_EQ(s_sends, expected);
    s_shown.clear();
    receive(0, code(3) + "hey");
    ASSERT_EQ(s_shown.size(), 1u);
    EXPECT_EQ(s_shown[0].first, "#13 hey");
    EXPECT_EQ(s_shown[0].second, 0);
    muzzleAdd("bob");
    receive(0, code(3) + "hey");
    // The list was not cleared after the first line, so a size of 1 means that the second added
    // nothing.
    EXPECT_EQ(s_shown.size(), 1u) << "a muzzled driver is not shown";
}

// In the network race set-up a client has no race world yet: it knows the cars from the
// host's list of names, and a line that names one still reaches the host.
TEST_F(ChatTest, AClientNamesCarsBeforeTheRaceIsLoaded) {
    netRoleSet(NET_SLAVE);
    // Takes away the eight cars that SetUp made; the names and numbers set there are what the
    // references are matched against.
    raceWorldBegin(0);
    rosterSetFieldSize(0);
    ASSERT_EQ(raceCarCount(), 0);
    // Marks cars 1 to 3 as taken by people. Cars 5 and up still have names and numbers but must
    // not be found, so "#15" and "#dee" each give a notice.
    for (int32_t s = 1; s < NET_CAR_SLOTS; ++s) g_sessionHuman[s] = s <= 3;
    chatInput(-1, "#bob /EJECT");
    chatInput(-1, "#13 /EJECT");
    chatInput(-1, "#15 hi");
    chatInput(-1, "#dee hi");
    // The name at the start swallows its blank, the number does not, hence the blank in the second
    // line only.
    const std::vector<std::pair<int32_t, std::string>> expected = {{0, code(3) + "/EJECT"},
                                                                   {0, code(3) + " /EJECT"}};
    EXPECT_EQ(s_sends, expected) << "cars 5 and up are nobody's yet";
    ASSERT_EQ(s_shown.size(), 2u);
    EXPECT_EQ(s_shown[0].first, "Can't find requested chat car!");
    s_shown.clear();
    receive(0, code(3) + "hey");
    ASSERT_EQ(s_shown.size(), 1u);
    EXPECT_EQ(s_shown[0].first, "#13 hey");
    memset(g_sessionHuman, 0, sizeof g_sessionHuman);
}

TEST_F(ChatTest, LinesOfOtherThreadsWaitForTheMainThread) {
    chatSetPutHook(nullptr);
    // The queue may still hold lines from earlier cases, so the counts are compared with this one.
    const int32_t before = chatQueuedCount();
    ChatPut(std::string(150, 'q').c_str(), 1);
    ChatPut("second", 2);
    EXPECT_EQ(chatQueuedCount(), before + 2);
    chatDrainQueue(0, 0);
    EXPECT_EQ(chatQueuedCount(), before + 2) << "only the main thread drains";
}

TEST_F(ChatTest, CannedLines) {
    TempHome home;
    std::string file;
    // Twelve lines with the third one blank: index 2 has no text, and 10 and 11 lie past the ten
    // that are kept.
    for (int i = 0; i < 12; ++i) file += i == 2 ? "\n" : "line " + std::to_string(i) + "\n";
    home.write("autochat.txt", file);
    ASSERT_TRUE(autochatLoad());
    EXPECT_STREQ(autochatLine(9), "line 9");
    EXPECT_EQ(autochatLine(10), nullptr);
    EXPECT_EQ(autochatLine(2), nullptr);
    // A blank line, a negative index and one past the end are all ignored.
    chatSendCanned(2);
    chatSendCanned(-1);
    chatSendCanned(10);
    EXPECT_TRUE(s_sends.empty());
    chatSendCanned(3);
    EXPECT_EQ(s_sends.size(), 4u);
    ASSERT_FALSE(s_shown.empty());
    EXPECT_EQ(s_shown.back(), std::make_pair(std::string("line 3"), 3));
    autochatEnd();
    EXPECT_EQ(autochatLine(3), nullptr);
}

} // namespace
