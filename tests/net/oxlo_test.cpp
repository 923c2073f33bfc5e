// The online glue against lobbyd on loopback: arenas, name lists, the login and its codes,
// the arena's room and its chat through the lobby queue.
#include "tests/net/net_fixture.h"

#include "net/host_local.h"
#include "net/net_local.h"
#include "net/oxlo_local.h"

#include "app/app.h"
#include "platform/lobby/service/service.h"
#include "platform/vexcore/vexcore.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;
using namespace OxloAPI;

struct TempHome {
    fs::path path;
    std::string saved;
    TempHome() {
        char tmpl[] = "/tmp/oxlo_test_XXXXXX";
        path = mkdtemp(tmpl);
        saved = homedir;
        snprintf(homedir, sizeof homedir, "%s", path.c_str());
    }
    ~TempHome() {
        snprintf(homedir, sizeof homedir, "%s", saved.c_str());
        fs::remove_all(path);
    }
    void write(const char* name, const std::string& text) {
        std::ofstream(path / name, std::ios::binary) << text;
    }
    std::string read(const char* name) {
        std::ifstream in(path / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
};

TEST(OxloArena, ConfigFileAndNames) {
    TempHome home;
    home.write("arena.cfg", "Only one line\n");
    ASSERT_TRUE(arenaCfgRead());
    const std::vector<std::string> builtIn = {"Creston", "Tallmoor", "Harlow Ridge"};
    EXPECT_EQ(arenaList(), builtIn);
    EXPECT_NE(std::find(builtIn.begin(), builtIn.end(), arenaCurrent()), builtIn.end());

    home.write("arena.cfg", "Bravo\r\nAlpha\nBravo\nbad/name\n");
    ASSERT_TRUE(arenaCfgRead());
    EXPECT_STREQ(arenaCurrent(), "Bravo");
    EXPECT_EQ(arenaList(), (std::vector<std::string>{"Alpha", "Bravo"}));
    EXPECT_EQ(arenaCurrentIndex(), 1);

    // Names that would become paths or break the file are refused everywhere.
    for (const char* bad : {"a/b", "..", "line\nfeed", "back\\slash", ""}) {
        EXPECT_FALSE(arenaNameOk(bad)) << bad;
        arenaSetCurrent(bad);
        EXPECT_STREQ(arenaCurrent(), "Bravo");
    }
    arenaSetCurrent(std::string(80, 'x').c_str());
    EXPECT_EQ(strlen(arenaCurrent()), static_cast<size_t>(ARENA_NAME_MAX));

    // Names from the directory replace the list once; the file is written only after that.
    arenaSetCurrent("Delta");
    arenaListAdd("Delta");
    arenaListAdd("Delta");
    arenaListAdd("../etc");
    arenaListAdd("Echo");
    EXPECT_EQ(arenaList(), (std::vector<std::string>{"Delta", "Echo"}));
    arenaCfgWrite();
    EXPECT_EQ(home.read("arena.cfg"), "Delta\nDelta\nEcho\n");
    // A write that does not reach the disk leaves the old file.
    arenaListAdd("Foxtrot");
    vxFaultSet(VX_FAULT_SYNC, "arena.cfg", EIO, 1);
    arenaCfgWrite();
    vxFaultClear();
    EXPECT_EQ(home.read("arena.cfg"), "Delta\nDelta\nEcho\n");
    EXPECT_FALSE(fs::exists(home.path / "arena.cfg.tmp"));
}

TEST(OxloNames, TheLoginFilter) {
    muzzleRemove("ALL");
    inviteRemove("ALL");
    const NetAddr at = netAddrIp(0x0A000005, 2000), elsewhere = netAddrIp(0x0A000006, 2000);
    muzzleAdd("Loud");
    EXPECT_EQ(oxloUserFilter("LOUD", at), 1);
    inviteAdd("Friend");
    // Invited by name only: a login naming itself so gets no pass.
    EXPECT_EQ(oxloUserFilter("friend", at), 0);
    oxloSetVerifiedUser("Friend", 0x0A000005, true);
    EXPECT_EQ(oxloUserFilter("friend", at), 2);
    // Vouched for at one address only: the same name from another gets no pass.
    EXPECT_EQ(oxloUserFilter("friend", elsewhere), 0);
    oxloSetVerifiedUser("Friend", 0x0A000005, false);
    EXPECT_EQ(oxloUserFilter("friend", at), 0);
    EXPECT_EQ(oxloUserFilter(std::string(300, 'f').c_str(), at), 0);
    muzzleRemove("ALL");
    inviteRemove("ALL");
}

// The sibling title beside the home folder, or in the folder the preference names (below the
// home folder, or absolute): found only as an executable file, started in its folder as an
// online client, and this program's current folder left alone.
TEST(SiblingTitle, FoundAndStartedWhereItIsInstalled) {
    TempHome top;
    fs::create_directories(top.path / "home");
    snprintf(homedir, sizeof homedir, "%s", (top.path / "home").c_str());
    const fs::path here = fs::current_path();
    auto install = [&](const fs::path& folder) {
        fs::create_directories(folder);
        std::ofstream(folder / "trellick") << "#!/bin/sh\necho \"$PWD $*\" > started\n";
        fs::permissions(folder / "trellick", fs::perms::owner_read | fs::perms::owner_write);
    };
    auto startedIn = [](const fs::path& folder) {
        for (int i = 0; i < 1000 && !fs::exists(folder / "started"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::ifstream in(folder / "started");
        std::string line;
        std::getline(in, line);
        return line;
    };
    EXPECT_FALSE(siblingTitleFound()) << "nothing installed";
    EXPECT_FALSE(siblingTitleStart());
    const fs::path beside = top.path / "TRELLICK"; // names are found in any case
    install(beside);
    EXPECT_FALSE(siblingTitleFound()) << "not executable";
    fs::permissions(beside / "trellick", fs::perms::owner_exec, fs::perm_options::add);
    EXPECT_TRUE(siblingTitleFound());
    ASSERT_TRUE(siblingTitleStart());
    EXPECT_EQ(startedIn(beside), beside.string() + " -oxlo");
    EXPECT_EQ(fs::current_path(), here);

    const struct {
        const char* setting;
        fs::path folder;
    } chosen[] = {
        {"SIBLING_FOLDER other", top.path / "home" / "other"},
        {nullptr, top.path / "elsewhere"},
    };
    for (const auto& c : chosen) {
        if (c.setting)
            prefsParseLine(c.setting);
        else
            prefsParseLine(("SIBLING_FOLDER " + c.folder.string()).c_str());
        EXPECT_FALSE(siblingTitleFound()) << c.folder << ": the one beside is not it";
        install(c.folder);
        fs::permissions(c.folder / "trellick", fs::perms::owner_exec, fs::perm_options::add);
        EXPECT_TRUE(siblingTitleFound()) << c.folder;
        ASSERT_TRUE(siblingTitleStart());
        EXPECT_EQ(startedIn(c.folder), c.folder.string() + " -oxlo");
    }
    g_prefs.siblingFolder[0] = 0;
}

// The glue logged in to a service of the test's own.
class OxloLogin : public ::testing::Test {
protected:
    void SetUp() override {
        lobbyd::Config c;
        c.dataDir = home.path;
        c.dirPort = 0;
        c.firewallPort = 0;
        c.fastHash = true;
        c.arenas = {"Alpha", "Bravo"};
        c.motd = "Race clean.";
        c.roomCapacity = roomCapacity;
        if (withSibling) {
            c.siblingProduct = "Veldro3";
            c.siblingRooms = {"Lounge"};
        }
        if (const char* bin = getenv("SORVIK_BIN_DIR"))
            c.programPath = std::string(bin) + "/lobbyd";
        svc = std::make_unique<lobbyd::LobbyService>(c, nullptr, [](const std::string&) {});
        std::string error;
        ASSERT_TRUE(svc->start(&error)) << error;
        uint32_t id = 0;
        ASSERT_EQ(svc->accounts().create("Ann", "pw-ann-1", &id), kOk);
        ASSERT_EQ(svc->accounts().create("bob", "pw-bob-1", &id), kOk);
        ASSERT_EQ(svc->accounts().create("carl", "pw-carl-1", &id), kOk);
        oxloSetWaitMs(5000);
        oxloBegin();
    }
    void TearDown() override {
        g_prefs.siblingFolder[0] = 0;
        oxloEnd();
        svc->stop();
        netSetOxloServerAddr("");
    }
    void useService() { netSetOxloServerAddr(AddrText(svc->directoryAddr()).c_str()); }
    std::vector<OxloMessage> drain() {
        std::vector<OxloMessage> v;
        OxloMessage m;
        while (oxloPopMessage(&m)) v.push_back(m);
        return v;
    }
    // Waits until a record with the code arrives; the ones before it are kept in `seen`. The
    // bound (20 s) only catches a record that never comes: the test fails and gets code -1.
    OxloMessage waitFor(int32_t code) {
        OxloMessage m;
        for (int i = 0; i < 4000; ++i) {
            while (oxloPopMessage(&m)) {
                seen.push_back(m);
                if (m.code == code) return m;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "no record with code " << code;
        m = {};
        m.code = -1;
        return m;
    }
    static bool has(const std::vector<OxloMessage>& v, int32_t code, const char* text) {
        for (const auto& m : v)
            if (m.code == code && strcmp(m.text, text) == 0) return true;
        return false;
    }
    // A user of the kit in the arena's room, as another player's program would be.
    struct Player {
        Identity id;
        RoutingServerClient room;
        std::mutex lock;
        std::vector<std::pair<bool, std::string>> heard; // private?, text
        Player(lobbyd::LobbyService& svc, const char* user, const char* pw) {
            id.set(user, pw, "VELDRO3", "", {svc.authAddr()});
            std::promise<int32_t> login;
            id.login(false, 5000, [&](int32_t c) { login.set_value(c); });
            EXPECT_EQ(login.get_future().get(), kOk);
            RoutingServerClient::Handlers h;
            h.chat = [this](uint16_t, bool priv, const std::string& t) {
                std::lock_guard<std::mutex> g(lock);
                heard.emplace_back(priv, t);
            };
            room.setHandlers(h);
            std::promise<int32_t> conn;
            room.connect(svc.arenaRoomAddr("Alpha"), id, 5000,
                         [&](int32_t c) { conn.set_value(c); });
            EXPECT_EQ(conn.get_future().get(), kOk);
            std::promise<int32_t> reg;
            room.registerName(user, "", [&](int32_t c, uint16_t) { reg.set_value(c); });
            EXPECT_EQ(reg.get_future().get(), kOk);
        }
        // The next line heard (the bound keeps a broken build from hanging).
        std::pair<bool, std::string> next() {
            for (int i = 0; i < 1000; ++i) {
                {
                    std::lock_guard<std::mutex> g(lock);
                    if (!heard.empty()) {
                        auto l = heard.front();
                        heard.erase(heard.begin());
                        return l;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return {false, "(nothing)"};
        }
    };
    // Ann logged in and in Alpha's room.
    void annInAlpha() {
        useService();
        ASSERT_EQ(oxloLogin("Ann", "pw-ann-1", nullptr, true), 0);
        drain();
        arenaSetCurrent("Alpha");
        oxloRequestArena("Alpha");
        waitFor(11);
        waitFor(12);
    }
    // Runs a typed line and waits for the notice it should give.
    void typed(const char* line, const char* notice) {
        if (*line) {
            EXPECT_TRUE(oxloChatCommand(line)) << line;
        }
        OxloMessage m;
        std::string passed; // the notices gone by, for the failure's message
        do {
            m = waitFor(20);
            if (m.code == 20 && strcmp(m.text, notice) != 0)
                passed += std::string(" '") + m.text + "'";
        } while (m.code == 20 && strcmp(m.text, notice) != 0);
        EXPECT_STREQ(m.text, notice) << line << "; notices before it:" << passed;
    }
    size_t roomCapacity = 64;
    bool withSibling = true;
    TempHome home;
    std::unique_ptr<lobbyd::LobbyService> svc;
    std::vector<OxloMessage> seen;
};

TEST_F(OxloLogin, CodesAndTheArenaList) {
    // No directory server anywhere.
    EXPECT_EQ(oxloLogin("Ann", "pw-ann-1", nullptr, true), 23);
    useService();
    EXPECT_EQ(oxloLogin("Ann", "wrong", nullptr, true), 3);
    EXPECT_EQ(oxloLogin("nobody", "pw", nullptr, true), 2);
    EXPECT_EQ(oxloUserId(), 0u);
    EXPECT_EQ(oxloLogin("Ann", "pw-ann-1", oxloLoginStatusCallback, true), 0);
    EXPECT_NE(oxloUserId(), 0u);
    const auto q = drain();
    ASSERT_FALSE(q.empty());
    EXPECT_EQ(q[0].code, 0); // the login's outcome comes first
    EXPECT_TRUE(has(q, 8, "Got arenas"));
    EXPECT_TRUE(has(q, 15, "Alpha"));
    EXPECT_TRUE(has(q, 15, "Bravo"));
    EXPECT_FALSE(has(q, 15, "VElderon"));
    EXPECT_TRUE(has(q, 20, "Race clean."));
    // Logging in again shows the message of the day no more.
    EXPECT_EQ(oxloLogin("Ann", "pw-ann-1", nullptr, true), 0);
    EXPECT_FALSE(has(drain(), 20, "Race clean."));
    // A queue record keeps 255 characters of a longer text.
    oxloPostMessage(std::string(400, 'q').c_str(), 20);
    EXPECT_EQ(strlen(drain()[0].text), 255u);
    // Lists nobody changed are not written into the home folder.
    oxloEnd();
    EXPECT_FALSE(fs::exists(home.path / "muzzle.lst"));
    EXPECT_FALSE(fs::exists(home.path / "buddy.lst"));
    oxloBegin();
}

TEST_F(OxloLogin, ArenaRoomChatAndMuzzle) {
    useService();
    ASSERT_EQ(oxloLogin("Ann", "pw-ann-1", nullptr, true), 0);
    drain();
    oxloRequestArena("Alpha");
    waitFor(9); // the arena's directory was read
    waitFor(11);
    EXPECT_STREQ(waitFor(12).text, "1 user in this chat room");
    EXPECT_FALSE(oxloArenaRequestPending());

    // Bob joins with the kit and talks.
    Identity bob;
    bob.set("bob", "pw-bob-1", "VELDRO3", "", {svc->authAddr()});
    std::promise<int32_t> login;
    bob.login(false, 5000, [&](int32_t c) { login.set_value(c); });
    ASSERT_EQ(login.get_future().get(), kOk);
    RoutingServerClient room;
    std::promise<int32_t> conn;
    room.connect(svc->arenaRoomAddr("Alpha"), bob, 5000, [&](int32_t c) { conn.set_value(c); });
    ASSERT_EQ(conn.get_future().get(), kOk);
    std::promise<int32_t> reg;
    room.registerName("bob", "", [&](int32_t c, uint16_t) { reg.set_value(c); });
    ASSERT_EQ(reg.get_future().get(), kOk);
    waitFor(12); // entered
    room.chat("hello Ann", {});
    EXPECT_STREQ(waitFor(14).text, "bob: hello Ann\n");
    // Wide lines have no private form.
    std::promise<uint16_t> annId;
    room.clientList([&](int32_t, const std::vector<ClientInfo>& list) {
        uint16_t id = 0;
        for (const auto& c : list)
            if (c.name == "Ann") id = c.id;
        annId.set_value(id);
    });
    const uint16_t ann = annId.get_future().get();
    room.chatUnicode(u"wide", {ann});
    EXPECT_STREQ(waitFor(14).text, "bob: wide\n");
    // Hostile lines reach Ann's screen with their control bytes made visible, in both widths
    // and in private; the line's own end is the only line break.
    const struct {
        const char* said;
        const char* shown;
    } hostile[] = {
        {"a\nbob: forged line", "bob: a\\x0abob: forged line\n"},
        {"\x1b[2J\x1b[31mred\a", "bob: \\x1b[2J\\x1b[31mred\\x07\n"},
        {"cr\r\tdel\x7f", "bob: cr\\x0d\\x09del\\x7f\n"},
        {"caf\xe9 \xff", "bob: caf\xe9 \xff\n"}, // a glyph of the font each
    };
    for (const auto& h : hostile) {
        room.chat(h.said, {});
        EXPECT_STREQ(waitFor(14).text, h.shown) << h.said;
    }
    room.chat("\x1b[5m", {ann});
    EXPECT_STREQ(waitFor(14).text, "[ bob ]: \\x1b[5m\n");
    room.chatUnicode(u"w\x1b[1m\x07", {});
    const std::string wide = waitFor(14).text;
    EXPECT_EQ(wide.find_first_of("\x1b\x07"), std::string::npos) << wide;

    // Muzzled: neither 8- nor 16-bit lines get through. Bob's round trip puts his lines on
    // Ann's connection before Carl's marker, so the marker is the next line she sees.
    muzzleAdd("BOB");
    room.chat("loud", {});
    room.chatUnicode(u"loud too", {});
    std::promise<int32_t> sync;
    room.clientList([&](int32_t c, const std::vector<ClientInfo>&) { sync.set_value(c); });
    ASSERT_EQ(sync.get_future().get(), kOk);
    Identity carl;
    carl.set("carl", "pw-carl-1", "VELDRO3", "", {svc->authAddr()});
    std::promise<int32_t> login2;
    carl.login(false, 5000, [&](int32_t c) { login2.set_value(c); });
    ASSERT_EQ(login2.get_future().get(), kOk);
    RoutingServerClient room2;
    std::promise<int32_t> conn2;
    room2.connect(svc->arenaRoomAddr("Alpha"), carl, 5000, [&](int32_t c) { conn2.set_value(c); });
    ASSERT_EQ(conn2.get_future().get(), kOk);
    std::promise<int32_t> reg2;
    room2.registerName("carl", "", [&](int32_t c, uint16_t) { reg2.set_value(c); });
    ASSERT_EQ(reg2.get_future().get(), kOk);
    room2.chat("marker", {});
    EXPECT_STREQ(waitFor(14).text, "carl: marker\n");
    muzzleRemove("ALL");
    room2.disconnect();

    // The listing's refresh is on once the directory was used; the end of a session leaves
    // the arena chat and the login.
    EXPECT_TRUE(netGameListingRefresh());
    EXPECT_EQ(netListingCountdown(), 0);
    netHostListingRemove();
    EXPECT_TRUE(has(drain(), 20, "Disconnected from arena chat"));
    EXPECT_EQ(oxloUserId(), 0u);
    room.disconnect();
}

TEST_F(OxloLogin, CommandsWhisperAndTheShortForms) {
    annInAlpha();
    Player bob(*svc, "bob", "pw-bob-1");
    waitFor(12); // entered
    typed("/muzzle", "Badly formatted command!");
    typed("/chat", "Already connected to arena chat");
    typed(",to my buddies", "Could not find user for private chat");

    EXPECT_TRUE(oxloChatCommand(".bob just you"));
    EXPECT_EQ(bob.next(), std::make_pair(true, std::string("just you")));
    EXPECT_TRUE(oxloChatCommand("/whisper BOB   quietly"));
    EXPECT_EQ(bob.next(), std::make_pair(true, std::string("quietly")));
    EXPECT_TRUE(oxloChatCommand("/buddy Bob"));
    EXPECT_TRUE(buddyContains("bob"));
    EXPECT_TRUE(oxloChatCommand(", buddies only"));
    EXPECT_EQ(bob.next(), std::make_pair(true, std::string("buddies only")));
    EXPECT_TRUE(oxloChatCommand(">everyone"));
    EXPECT_EQ(bob.next(), std::make_pair(false, std::string("everyone")));
    EXPECT_TRUE(oxloSendChat("from the browser"));
    EXPECT_EQ(bob.next(), std::make_pair(false, std::string("from the browser")));
    // Not commands: plain text, and a "/" word nobody knows.
    EXPECT_FALSE(oxloChatCommand("hello"));
    EXPECT_FALSE(oxloChatCommand("/frobnicate"));
    EXPECT_TRUE(oxloChatCommand("/unbuddy bob"));
    EXPECT_FALSE(buddyContains("bob"));

    typed("/nochat", "Disconnected from arena chat");
    typed(",anyone", "Not connected to arena chat");
    EXPECT_FALSE(oxloSendChat("lost"));
    // The reconnect runs on the lobby worker and reports through the queue.
    typed("/chat", "Connecting to arena chat ... ");
    waitFor(11);
    EXPECT_TRUE(oxloRoomConnected());
    typed("/users", "Enabling display of enter/exit messages");
    EXPECT_TRUE(gameoptsShowEnterExit());
    typed("/nousers", "Disabled display of enter/exit messages");
    EXPECT_FALSE(gameoptsShowEnterExit());
    // The room's user list follows the reconnect on the reader thread.
    std::vector<std::string> users;
    for (int i = 0; i < 1000 && (users = oxloDumpUsers()).size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(users, (std::vector<std::string>{"Ann", "bob"}));
    bob.room.disconnect();
}

// The room's "GAME" data objects are its games: listed to a newcomer, changed and withdrawn by
// their announcer, and gone when it leaves; other objects and others' changes are no games.
TEST_F(OxloLogin, TheRoomsGamesAreListedChangedAndRemoved) {
    using Games = std::map<std::string, std::vector<uint8_t>>;
    auto gamesBecome = [](const Games& want) {
        for (int i = 0; i < 1000 && oxloRoomGames() != want; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return oxloRoomGames() == want;
    };
    annInAlpha();
    Player bob(*svc, "bob", "pw-bob-1");
    ASSERT_TRUE(bob.room.createObject("GAMEOval 200", {1, 2}));
    ASSERT_TRUE(bob.room.createObject("Motd", {9}));
    EXPECT_TRUE(gamesBecome({{"Oval 200", {1, 2}}}));
    // Changed while Ann is away: back in, her glue hears of it from the room.
    typed("/nochat", "Disconnected from arena chat");
    ASSERT_TRUE(bob.room.modifyObject("GAMEOval 200", {2}));
    std::promise<int32_t> sync; // the round trip puts the change before Ann's return
    bob.room.clientList([&](int32_t c, const std::vector<ClientInfo>&) { sync.set_value(c); });
    ASSERT_EQ(sync.get_future().get(), kOk);
    EXPECT_EQ(oxloRoomGames(), (Games{{"Oval 200", {1, 2}}}));
    typed("/chat", "Connecting to arena chat ... ");
    waitFor(11);
    EXPECT_TRUE(gamesBecome({{"Oval 200", {2}}})) << "listed to the newcomer";

    Player carl(*svc, "carl", "pw-carl-1");
    ASSERT_TRUE(carl.room.modifyObject("GAMEOval 200", {6})); // not carl's: ignored
    ASSERT_TRUE(carl.room.createObject("GAMEOval 200", {7})); // taken: ignored
    ASSERT_TRUE(bob.room.modifyObject("GAMEOval 200", {3, 4, 5}));
    ASSERT_TRUE(bob.room.createObject("GAMEClub 50", {}));
    EXPECT_TRUE(gamesBecome({{"Oval 200", {3, 4, 5}}, {"Club 50", {}}}));
    ASSERT_TRUE(bob.room.deleteObject("GAMEClub 50"));
    EXPECT_TRUE(gamesBecome({{"Oval 200", {3, 4, 5}}}));
    ASSERT_TRUE(carl.room.createObject("GAMECarl's", {8}));
    EXPECT_TRUE(gamesBecome({{"Oval 200", {3, 4, 5}}, {"Carl's", {8}}}));
    bob.room.disconnect();
    EXPECT_TRUE(gamesBecome({{"Carl's", {8}}})) << "the leaver's games go with it";
    carl.room.disconnect();
    EXPECT_TRUE(gamesBecome({}));
}

TEST_F(OxloLogin, ANewRoomIsStartedEnteredAndJoined) {
    annInAlpha();
    typed("/createroom", "Badly formatted command!");
    typed("/createroom Pit", "Creating chat room");
    typed("", "Started chat server");
    typed("", "Joining new chat room");
    waitFor(11);
    EXPECT_EQ(svc->startedRooms(), 1u);
    // The room is in the arena's directory for everybody else.
    std::promise<std::vector<DirEntry>> read;
    DirectoryRead("/VElderon/Alpha", {svc->directoryAddr()}, nullptr, {}, 0, 5000,
                  [&](int32_t, const std::vector<DirEntry>& e) { read.set_value(e); });
    bool listed = false;
    for (const auto& e : read.get_future().get())
        listed = listed || (e.name == "VantorRoutingServer" && e.displayName == "Pit");
    EXPECT_TRUE(listed);
    typed("/createroom Pit", "Creating chat room");
    typed("", "Duplicate chat room name.  Please change it.");
    typed("/joinroom Nowhere", "Cannot find chat room 'Nowhere'.");
    typed("/joinroom Alpha", "Joining chat room Alpha");
    waitFor(11);
}

// Slow connections from 25 addresses, 16 each, that send a byte every two seconds and never
// a whole request, and connect again at once whenever they are cut: the identity service
// still logs a real player in, each time within 2 s. They are held for LOBBY_HOLD_SECONDS
// (12 by default: past the 10 s in which a request must be whole, so that they are cut and
// come back).
TEST_F(OxloLogin, SlowConnectionsFromManyAddressesKeepNoLoginOut) {
    useService();
    const char* hold = getenv("LOBBY_HOLD_SECONDS");
    const int seconds = hold && atoi(hold) > 0 ? atoi(hold) : 12;
    constexpr int kAddresses = 25, kEach = 16;
    std::atomic<bool> done{false};
    std::atomic<int> open{0}, most{0}, reconnects{0};
    std::thread slow([&] {
        struct Slow {
            int fd = -1;
            uint32_t ip = 0;
            int sent = 0;
        };
        std::vector<Slow> conns(kAddresses * kEach);
        auto connectOne = [&](Slow& c) {
            c.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in me{}, to{};
            me.sin_family = to.sin_family = AF_INET;
            me.sin_addr.s_addr = htonl(c.ip);
            to.sin_addr.s_addr = htonl(svc->authAddr().ip);
            to.sin_port = htons(svc->authAddr().port);
            bind(c.fd, reinterpret_cast<sockaddr*>(&me), sizeof me);
            connect(c.fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
            c.sent = 0;
        };
        for (size_t i = 0; i < conns.size(); ++i) {
            conns[i].ip = 0x7F000100u + 1 + static_cast<uint32_t>(i / kEach);
            connectOne(conns[i]);
        }
        // A length word of a small request, then its bytes one at a time.
        const uint8_t trickle[] = {64, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        while (!done) {
            int alive = 0;
            for (Slow& c : conns) {
                uint8_t b;
                const ssize_t r = recv(c.fd, &b, 1, MSG_DONTWAIT);
                const bool cut = r == 0 || (r < 0 && errno != EAGAIN && errno != ENOTCONN);
                const ssize_t w = cut ? -1
                                      : send(c.fd, trickle + c.sent % sizeof trickle, 1,
                                             MSG_NOSIGNAL | MSG_DONTWAIT);
                if (cut ||
                    (w < 0 && errno != EAGAIN && errno != ENOTCONN && errno != EINPROGRESS)) {
                    close(c.fd);
                    connectOne(c);
                    ++reconnects;
                    continue;
                }
                if (w == 1) ++c.sent;
                ++alive;
            }
            open = alive;
            if (alive > most) most = alive;
            for (int i = 0; i < 20 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        for (Slow& c : conns) close(c.fd);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int logins = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(oxloLogin("Ann", "pw-ann-1", nullptr, true), 0);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - t0)
                            .count();
        EXPECT_LT(ms, 2000) << "login " << logins << " with " << open << " slow ones open";
        ++logins;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    done = true;
    slow.join();
    // The service keeps eight waiting from each address; the rest it cut, and they came back.
    // (How many this side sees open at once is a race between its scan and the service's
    // accepts, each newcomer pushing out an older one of its address: printed, not held.)
    EXPECT_GT(reconnects, kAddresses * kEach);
    EXPECT_GT(logins, seconds / 2);
    printf("%d logins past %d slow connections (%d open at most, %d at the end, %d cut and back)\n",
           logins, kAddresses * kEach, most.load(), open.load(), reconnects.load());
}

// An executable "trellick" in a folder of the home folder, found through the preference.
void installSibling(TempHome& home) {
    fs::create_directories(home.path / "sib");
    home.write("sib/trellick", "#!/bin/sh\n");
    fs::permissions(home.path / "sib/trellick", fs::perms::owner_all);
    snprintf(g_prefs.siblingFolder, sizeof g_prefs.siblingFolder, "sib");
}

// The sibling title's chat rooms are read only where it is installed, and joined by name; a
// service without its directory says so.
TEST_F(OxloLogin, TheSiblingTitlesRoomsAreFoundWhereItIsInstalled) {
    useService();
    ASSERT_EQ(oxloLogin("Ann", "pw-ann-1", nullptr, true), 0);
    EXPECT_FALSE(has(drain(), 20, "Found Trellick Chat Rooms")) << "not installed";
    typed("/joinroom Lounge", "Cannot find chat room 'Lounge'.");

    installSibling(home);
    ASSERT_TRUE(siblingTitleFound());
    ASSERT_EQ(oxloLogin("Ann", "pw-ann-1", nullptr, true), 0);
    EXPECT_TRUE(has(drain(), 20, "Found Trellick Chat Rooms"));
    typed("/joinroom Lounge", "Joining chat room Lounge");
    waitFor(11);
}

class OxloNoSibling : public OxloLogin {
protected:
    void SetUp() override {
        withSibling = false;
        OxloLogin::SetUp();
    }
};

TEST_F(OxloNoSibling, AServiceWithoutTheSiblingsDirectorySaysSo) {
    installSibling(home);
    useService();
    ASSERT_EQ(oxloLogin("Ann", "pw-ann-1", nullptr, true), 0);
    const auto q = drain();
    EXPECT_TRUE(has(q, 20, "Could not find alternate arenas directory"));
    EXPECT_TRUE(has(q, 8, "Got arenas")) << "the title's own arenas all the same";
}

class OxloFullRoom : public OxloLogin {
protected:
    void SetUp() override {
        roomCapacity = 1;
        OxloLogin::SetUp();
    }
};

TEST_F(OxloFullRoom, AFullRoomIsRefusedAndTheNextRequestTaken) {
    useService();
    ASSERT_EQ(oxloLogin("Ann", "pw-ann-1", nullptr, true), 0);
    drain();
    Player bob(*svc, "bob", "pw-bob-1"); // the only place in the room
    oxloRequestArena("Alpha");
    typed("", "This arena chat room is full.  Please try another one");
    for (int i = 0; i < 1000 && oxloArenaRequestPending(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    bob.room.disconnect();
    // Bob's leaving reaches the room in its own time: ask until the room takes Ann.
    bool in = false;
    for (int attempt = 0; attempt < 50 && !in; ++attempt) {
        oxloRequestArena("Alpha");
        for (int i = 0; i < 1000 && oxloArenaRequestPending(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        in = oxloRoomConnected();
    }
    EXPECT_TRUE(in);
    EXPECT_FALSE(has(seen, 20, "Arena request pending - ignored!"));
}

} // namespace

// A dedicated host logs in with its own identity, or not at all with "nologin".
TEST_F(OxloLogin, TheHostsSettingsChooseTheIdentity) {
    useService();
    setOxloServerContext("uid bob upw pw-bob-1");
    serverArgsDefaults(nullptr);
    EXPECT_TRUE(netOxloLogin(0));
    EXPECT_NE(oxloUserId(), 0u);
    setOxloServerContext("uid bob upw wrong");
    serverArgsDefaults(nullptr);
    EXPECT_FALSE(netOxloLogin(0));
    netSetOxloServerAddr("");
    setOxloServerContext("nologin 1");
    serverArgsDefaults(nullptr);
    EXPECT_TRUE(netOxloLogin(0));
    serverArgsReset();
    oxloContextReset();
}

namespace {

// The host's LOGIN handling with the glue logged in: LOGINs come from real loopback sockets,
// each bound to an address of its own choosing.
class HeldLogin : public OxloLogin {
protected:
    void SetUp() override {
        OxloLogin::SetUp();
        useService();
        ASSERT_EQ(oxloLogin("Ann", "pw-ann-1", nullptr, true), 0);
        memset(&g_link, 0, sizeof g_link);
        netRoleSet(NET_MASTER);
        g_gameOptions.maxPlayers = 8;
        arqPoolAlloc();
        pktLatencyAlloc();
        bool begun = false;
        for (int32_t i = 0; i < 20 && !begun; ++i) {
            port = static_cast<uint16_t>(20000 + (getpid() * 11 + i * 137) % 40000);
            netSetSubstitutePort(port);
            begun = netBegin(false, true, false);
        }
        ASSERT_TRUE(begun);
        netSetMaxPlayers(8);
        snprintf(g_gameOptions.hostPassword, sizeof g_gameOptions.hostPassword, "secret");
        muzzleRemove("ALL");
        inviteRemove("ALL");
    }
    void TearDown() override {
        muzzleRemove("ALL");
        inviteRemove("ALL");
        g_gameOptions.hostPassword[0] = 0;
        netEnd();
        pktLatencyFree();
        arqPoolFree();
        netRoleSet(NET_SINGLE);
        OxloLogin::TearDown();
    }
    // A socket on `ip` (host order).
    static int socketOn(uint32_t ip) {
        const int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(ip);
        EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        return s;
    }
    // The host's answer so far: "ok" for a reply, the denial text, or "" for none.
    static std::string answer(int s) {
        uint8_t buffer[512];
        const ssize_t n = recv(s, buffer, sizeof buffer, 0);
        if (n == LOGIN_REPLY_BYTES && rd32(buffer) == LINK_LOGIN_REPLY) return "ok";
        if (n == LOGIN_DENIED_BYTES && rd32(buffer) == LINK_LOGIN_DENIED)
            return reinterpret_cast<const char*>(buffer + 4);
        return "";
    }
    void hostTick() {
        uint8_t buffer[NET_GAME_BYTES];
        int32_t channel = 0, length = 0;
        while (netReceive(buffer, sizeof buffer, &channel, &length)) {
        }
        linkHeldLoginsPoll();
    }
    // True once the host's socket holds a datagram (its receive queue in /proc/net/udp): the
    // tick that follows reads it. Loopback usually delivers within sendto, but not always.
    bool queuedAtHost() const {
        for (int i = 0; i < 2000; ++i) {
            std::ifstream udp("/proc/net/udp");
            std::string line;
            std::getline(udp, line); // the heading
            while (std::getline(udp, line)) {
                unsigned local = 0, tx = 0, rx = 0;
                char address[16];
                if (sscanf(line.c_str(), "%*d: %8[0-9A-Fa-f]:%x %*s %*x %x:%x", address, &local,
                           &tx, &rx) == 4 &&
                    local == port && rx > 0)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    uint16_t port = 0;
};

TEST_F(HeldLogin, AnInvitedUserPassesWithoutThePasswordOnlyWhenTheServiceVouches) {
    Player bob(*svc, "bob", "pw-bob-1"); // logged in from 127.0.0.1
    inviteAdd("bob");
    inviteAdd("carl");
    inviteAdd("loud");
    muzzleAdd("loud");
    struct Case {
        const char* what;
        const char* user;
        const char* password;
        uint32_t from;
        bool held;
        const char* outcome;
    } cases[] = {
        {"vouched for", "bob", "", 0x7f000001, true, "ok"},
        {"invited, never logged in", "carl", "guess", 0x7f000001, true,
         "Login denied - bad password"},
        {"invited, logged in elsewhere", "bob", "", 0x7f000002, true,
         "Login denied - bad password"},
        {"not invited", "dave", "", 0x7f000001, false, "Login denied - bad password"},
        {"invited with the password", "carl", "secret", 0x7f000001, false, "ok"},
        {"invited and muzzled", "loud", "", 0x7f000001, false,
         "Login denied - you have been muzzled"},
    };
    for (const auto& c : cases) {
        const int s = socketOn(c.from);
        const LoginPacket p = provenLogin(c.user, c.password, c.from, boundPort(s));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(0x7f000001);
        // Sent twice, as a joining player does: the second is held with the first.
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(sendto(s, &p, sizeof p, 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                      static_cast<ssize_t>(sizeof p));
        ASSERT_TRUE(queuedAtHost()) << c.what;
        hostTick();
        std::string got = answer(s);
        // Only a held LOGIN waits for the service (which may answer within the tick, and
        // then the repeated LOGIN is answered by the usual rules as well).
        if (!c.held) {
            EXPECT_FALSE(got.empty()) << c.what << ": answered at once";
        }
        for (int i = 0; i < 1000 && got.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            hostTick();
            got = answer(s);
        }
        EXPECT_EQ(got, c.outcome) << c.what;
        if (c.held) {
            hostTick();
            const std::string again = answer(s);
            EXPECT_TRUE(again.empty() || again == c.outcome) << c.what << ": " << again;
        }
        close(s);
    }
}

} // namespace
