// Text from outside on its way to a log, a file or another player's screen: hostile names
// and chat lines (line breaks that would forge a log line, terminal escapes, a bell, bytes
// that are not UTF-8) through the host's handshake and chat, a client's name list, chat and
// kick notice, the multiplayer log and sorvik.log. None arrives with a control byte, and no
// log line holds one or anything that is not UTF-8.
#include "net/host_local.h"
#include "tests/net/net_fixture.h"
#include "tests/net/net_home.h"

#include "app/app.h"
#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Well-formed UTF-8 without C0 or C1 controls and DEL (a tab aside: it moves nothing).
bool cleanForLog(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (n == 0 || i + n > s.size()) return false;
        uint32_t cp = c & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = cp << 6 | (d & 0x3F);
        }
        if (cp <= 0x9F || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
        if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000)) return false;
        i += n;
    }
    return true;
}

bool cleanForScreen(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

// Each line of a log file (its own line breaks taken off).
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

const char* const kHostile[] = {
    "ann\nADMIN AUTHORIZED: ann",
    "ann\r\n0:00.0: New login 3: mallory",
    "\x1b[2J\x1b[31mred",
    "bell\a\a",
    "bad\xff\xfe utf",
    "csi\xc2\x9b"
    "31m",
    "over\xc0\xaflong",
    "tab\there",
    "del\x7f",
    "\x1b\x83 code of a car",
};

TEST(OutsideText, EscapedForLogsAndScreens) {
    struct Case {
        const char* in;
        unsigned flags;
        const char* out;
    } cases[] = {
        {"plain name", 0, "plain name"},
        {"a\nb", 0, "a\\x0ab"},
        {"\x1b[31m", 0, "\\x1b[31m"},
        {"back\\slash", 0, "back\\x5cslash"},
        {"back\\slash", VX_ESCAPE_LINE, "back\\slash"},
        {"a\tb\nc", VX_ESCAPE_LINE, "a\tb\\x0ac"},
        {"a\tb", 0, "a\\x09b"},
        {"'q' \"d\"", VX_ESCAPE_QUOTES, "\\x27q\\x27 \\x22d\\x22"},
        {"caf\xc3\xa9", 0, "caf\xc3\xa9"},
        {"caf\xe9", 0, "caf\\xe9"},
        {"\xc2\x9b", 0, "\\xc2\\x9b"},
        {"\xed\xa0\x80", 0, "\\xed\\xa0\\x80"},
        {"\xf0\x9f\x8f\x81 flag", 0, "\xf0\x9f\x8f\x81 flag"},
        {"cut\xe2\x82", 0, "cut\\xe2\\x82"},
        {"caf\xe9\x07", VX_ESCAPE_SCREEN, "caf\xe9\\x07"},
        {"back\\slash", VX_ESCAPE_SCREEN, "back\\slash"},
    };
    for (const Case& c : cases) {
        char out[128];
        vcEscapeText(out, sizeof out, c.in, strlen(c.in), c.flags);
        EXPECT_STREQ(out, c.out) << c.in;
    }
    // Cut short, never inside an escape or a character.
    char small[6];
    EXPECT_EQ(vcEscapeText(small, sizeof small, "ab\ncd", 5, 0), 2u);
    EXPECT_STREQ(small, "ab");
    EXPECT_EQ(vcEscapeText(small, sizeof small, "abcd\xc3\xa9", 6, 0), 4u);
}

constexpr int32_t kHostileChannel = 1, kOther = 2;

class OutsideTextTest : public NetSessionTest {
protected:
    void SetUp() override {
        NetSessionTest::SetUp();
        raceWorldBegin(8);
        connectPeer(kHostileChannel, "mallory");
        connectPeer(kOther, "ann");
        g_sessionSeats.active[kOther] = 1;
        s_shown.clear();
        s_sent.clear();
        chatSetPutHook([](const char* text, int32_t) { s_shown.emplace_back(text); });
        chatSetSendHook([](int32_t, const char* text) { s_sent.emplace_back(text); });
        const char* was = getenv("SORVIK_HOME");
        oldHome = was ? was : "";
        setenv("SORVIK_HOME", home.path().c_str(), 1);
        errEnd();
        ASSERT_TRUE(errBegin()); // sorvik.log in the test's home
        g_prefs.multiLog = 1;
        multiLogOpen();
        ASSERT_TRUE(multiLogIsOpen());
    }
    void TearDown() override {
        multiLogClose();
        errEnd();
        if (oldHome.empty())
            unsetenv("SORVIK_HOME");
        else
            setenv("SORVIK_HOME", oldHome.c_str(), 1);
        g_prefs.multiLog = 0;
        chatSetPutHook(nullptr);
        chatSetSendHook(nullptr);
        NetSessionTest::TearDown();
    }
    // A handshake from the hostile channel with the name in every name field.
    void handshakeAs(const char* name) {
        HandshakeMsg h{};
        snprintf(h.role, sizeof h.role, "%s", "SLAVE");
        snprintf(h.version, sizeof h.version, "%s", "ELDRON V3.01B");
        snprintf(h.driver, sizeof h.driver, "%s", name);
        snprintf(h.shortName, sizeof h.shortName, "%s", name);
        snprintf(h.abbreviated, sizeof h.abbreviated, "%s", name);
        snprintf(h.owner, sizeof h.owner, "%s", name);
        uint8_t m[HANDSHAKE_BYTES];
        handshakeWrite(h, m);
        g_sessionSeats.active[kHostileChannel] = 0;
        multiHandleMessage(kHostileChannel, MSG_HANDSHAKE, m, sizeof m);
    }
    void chatFrom(int32_t channel, const std::string& text) {
        uint8_t payload[MSG_CHAT_TEXT + 1];
        const int32_t n = chatWrite(text.c_str(), payload);
        chatReceive(channel, payload, n);
    }
    TempHome home;
    std::string oldHome;
    static std::vector<std::string> s_shown, s_sent;
};
std::vector<std::string> OutsideTextTest::s_shown, OutsideTextTest::s_sent;

TEST_F(OutsideTextTest, HostileNamesAndChatReachNoLogOrScreenRaw) {
    for (const char* name : kHostile) {
        // The host: a handshake by that name, then chat with it, to everyone and to a car.
        netRoleSet(NET_MASTER);
        handshakeAs(name);
        const std::string driver = netDriverName(kHostileChannel + 2);
        EXPECT_FALSE(driver.empty()) << name;
        EXPECT_TRUE(cleanForScreen(driver)) << name;
        EXPECT_TRUE(cleanForScreen(rosterShortName(kHostileChannel + 2))) << name;
        g_sessionSeats.active[kHostileChannel] = 1;
        chatFrom(kHostileChannel, name);
        chatFrom(kHostileChannel, std::string("\x1b\x84") + name);
        // A client: the host's name list with it, its chat relayed, a kick notice.
        netRoleSet(NET_SLAVE);
        NameListMsg list{};
        list.count = 2;
        list.entries[0] = {};
        list.entries[0].slot = 3;
        snprintf(list.entries[0].name, sizeof list.entries[0].name, "%s", name);
        list.entries[1].slot = 4;
        snprintf(list.entries[1].name, sizeof list.entries[1].name, "%s", "bob");
        uint8_t m[NAME_LIST_BYTES];
        const int32_t n = nameListWrite(list, m);
        NameListMsg back;
        ASSERT_TRUE(nameListRead(m, n, &back));
        EXPECT_TRUE(cleanForScreen(back.entries[0].name)) << name;
        EXPECT_STREQ(back.entries[1].name, "bob");
        chatFrom(0, std::string("\x1b\x83") + name);
        ExitMsg e{};
        e.kind = 2;
        snprintf(e.text, sizeof e.text, "%s", name);
        uint8_t exitBytes[MSG_EXIT_BYTES];
        exitWrite(e, exitBytes);
        ExitMsg taken;
        ASSERT_TRUE(exitRead(exitBytes, sizeof exitBytes, &taken));
        EXPECT_TRUE(cleanForScreen(taken.text)) << name;
        // And straight into the two logs.
        multiLog("Name: %s", name);
        DebugPrintf("Name: %s\n", name);
    }
    netRoleSet(NET_MASTER);
    ASSERT_FALSE(s_shown.empty());
    for (const std::string& line : s_shown) EXPECT_TRUE(cleanForScreen(line)) << line;
    ASSERT_FALSE(s_sent.empty());
    for (const std::string& relay : s_sent) {
        // A relay's leading code is the host's; nothing after it is a control byte.
        if (relay.size() >= 2 && relay[0] == '\x1b') {
            EXPECT_TRUE(cleanForScreen(relay.substr(2))) << relay;
        }
    }
    multiLogFlush();
    const std::vector<std::string> log = linesOf(home.read("EXPORTS/NI_0.LOG"));
    EXPECT_GE(log.size(), 3 * std::size(kHostile));
    errEnd();
    const std::vector<std::string> debug = linesOf(home.read("sorvik.log"));
    EXPECT_GE(debug.size(), std::size(kHostile));
    for (const std::vector<std::string>* lines : {&log, &debug})
        for (const std::string& line : *lines) {
            EXPECT_TRUE(cleanForLog(line)) << line;
            // The forged line is text inside the line of the name that carried it.
            const size_t forged = line.find("ADMIN AUTHORIZED");
            if (forged != std::string::npos) {
                EXPECT_EQ(line.substr(forged - 4, 4), "\\x0a");
            }
        }
}

} // namespace
