// A hosted race in the online directory: the host's listing against a directory server the
// test plays itself (retries, answers matched to requests, refreshes) and against lobbyd (the
// browser finds the race, the removal at the end), and hostile directory replies.
#include "tests/net/net_fixture.h"

#include "app/app.h"
#include "net/host_local.h"
#include "net/oxlo_local.h"
#include "platform/lobby/lobby_local.h"
#include "platform/lobby/service/service.h"
#include "platform/sockets/sockets.h"
#include "sim/data/data.h"
#include "platform/vexcore/vexcore.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;
using namespace OxloAPI;

class OxloListingTest : public NetSessionTest {
protected:
    void SetUp() override {
        NetSessionTest::SetUp();
        netSetTransmitHook(nullptr);
        char tmpl[] = "/tmp/oxlo_listing_XXXXXX";
        home = mkdtemp(tmpl);
        saved = homedir;
        snprintf(homedir, sizeof homedir, "%s", home.c_str());
        // A dedicated host whose race is open: its PONG names a track.
        setOxloServerContext("open 1 name Listed");
        serverArgsDefaults(nullptr);
        bool begun = false;
        for (int32_t i = 0; i < 20 && !begun; ++i) {
            port = static_cast<uint16_t>(20000 + (getpid() * 11 + i * 137) % 40000);
            netSetSubstitutePort(port);
            begun = netBegin(false, true, true);
        }
        ASSERT_TRUE(begun);
        oxloSetProductPath("VElderon");
        oxloSetArena("Alpha");
        raceListClear();
    }
    void TearDown() override {
        netEnd();
        if (fake >= 0) sockClose(fake);
        netSetOxloServerAddr("");
        netDirectoryUseSet(false);
        serverArgsReset();
        oxloContextReset();
        snprintf(homedir, sizeof homedir, "%s", saved.c_str());
        fs::remove_all(home);
        NetSessionTest::TearDown();
    }
    // A directory server of the test's own on loopback.
    uint16_t openFake() {
        fake = sockUdpCreate();
        EXPECT_TRUE(sockBind(fake, 0));
        EXPECT_TRUE(sockSetNonBlocking(fake));
        uint32_t ip = 0;
        uint16_t p = 0;
        EXPECT_TRUE(sockLocalAddress(fake, &ip, &p));
        return p;
    }
    // What the fake server got since the last call: waits for `expected` datagrams (a
    // loopback datagram is there at once; the bound only keeps a broken build from hanging).
    std::vector<OxloMsg::Bytes> fakeGot(size_t expected) {
        std::vector<OxloMsg::Bytes> v;
        uint8_t b[2048];
        uint32_t ip = 0;
        uint16_t p = 0;
        int32_t full = 0;
        for (int32_t round = 0; round < (expected ? 500 : 2); ++round) {
            for (int32_t n; (n = sockRecvFrom(fake, b, sizeof b, &ip, &p, &full)) > 0;)
                v.emplace_back(b, b + n);
            if (expected && v.size() >= expected) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return v;
    }
    void receive() {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        uint8_t buffer[NET_GAME_BYTES];
        int32_t channel = 0, length = 0;
        while (netReceive(buffer, sizeof buffer, &channel, &length)) {
        }
    }
    static uint32_t idOf(const OxloMsg::Bytes& m) { return m.size() >= 8 ? rd32(m.data() + 4) : 0; }
    static OxloMsg::Bytes status(uint32_t id, int32_t code) {
        lobby::Writer w({OxloMsg::kServiceDirectory, OxloMsg::kTypeStatusReply, id});
        w.i32(code);
        return w.take();
    }
    void ticks(int32_t n) {
        for (int32_t i = 0; i < n; ++i) netHostListingUpdate();
    }
    fs::path home;
    std::string saved;
    uint16_t port = 0;
    int32_t fake = -1;
};

TEST_F(OxloListingTest, RetriedUntilAnsweredThenRefreshed) {
    const uint16_t dir = openFake();
    netSetOxloServerAddr(("127.0.0.1:" + std::to_string(dir)).c_str());
    ServerAddr s[3];
    ASSERT_EQ(netDirServers(s, 3), 1);
    ticks(1);
    auto got = fakeGot(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][2], lobby::kDirAddService);
    // No answer: the add goes again after 60 ticks, not before.
    ticks(59);
    EXPECT_TRUE(fakeGot(0).empty());
    ticks(1);
    got = fakeGot(1);
    ASSERT_EQ(got.size(), 1u);
    const uint32_t id = idOf(got[0]);

    // Answers that do not belong to the request in flight change nothing: another id, or
    // the right id from another port than the server's.
    const NetAddr server = netAddrIp(0x7F000001u, dir);
    auto answer = [](const OxloMsg::Bytes& m, const NetAddr& from) {
        return oxloHandleDirReply(m.data(), static_cast<int32_t>(m.size()), from);
    };
    EXPECT_TRUE(answer(status(id + 1000, kOk), server));
    EXPECT_FALSE(answer(status(id, kOk), netAddrIp(0x7F000001u, static_cast<uint16_t>(dir + 1))));
    EXPECT_FALSE(netListingRegistered());
    EXPECT_TRUE(answer(status(id, kOk), server));
    EXPECT_TRUE(netListingRegistered());
    // Answered: the next send is a modify, 300 ticks on (outside a race).
    ticks(299);
    EXPECT_TRUE(fakeGot(0).empty());
    ticks(1);
    got = fakeGot(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][2], lobby::kDirModifyService);
    // A refusal makes the next send an add again.
    answer(status(idOf(got[0]), kNotFound), server);
    EXPECT_FALSE(netListingRegistered());
    EXPECT_TRUE(netGameListingRefresh());
    ticks(1);
    got = fakeGot(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][2], lobby::kDirAddService);
}

TEST_F(OxloListingTest, HostileRepliesAreRefused) {
    const uint16_t dir = openFake();
    netSetOxloServerAddr(("127.0.0.1:" + std::to_string(dir)).c_str());
    netGameListQuery();
    auto got = fakeGot(1);
    ASSERT_EQ(got.size(), 1u);
    const uint32_t query = idOf(got[0]);
    const NetAddr server = netAddrIp(0x7F000001u, dir);

    // A listed race as the directory would send it, with its blocks of the given sizes.
    auto reply = [&](uint32_t id, int32_t pongBytes, int32_t infoBytes, uint16_t hostPort) {
        PongInfo info{};
        ASSERT_TRUE(linkPongMake(&info, 0));
        uint8_t pong[PONG_MAX_BYTES + 8] = {};
        linkPongEncode(pong, info);
        DirEntry e;
        e.name = "Veldro3";
        e.displayName = "Listed";
        e.hasAddress = true;
        e.address = NetAddress::from({0x7F000001u, hostPort});
        e.objects.push_back({"GameInfo", OxloMsg::Bytes(pong, pong + pongBytes)});
        if (infoBytes) {
            OxloMsg::Bytes gi(static_cast<size_t>(infoBytes), 0);
            wr32(gi.data(), 10507);
            e.objects.push_back({"PInfo", gi});
        }
        lobby::Writer w({OxloMsg::kServiceDirectory, OxloMsg::kTypeMultiEntityReply, id});
        w.i32(kOk).u16(1).entry(e);
        const auto m = w.take();
        EXPECT_TRUE(oxloHandleDirReply(m.data(), static_cast<int32_t>(m.size()), server));
    };
    auto listed = [] {
        RaceEntry races[RACE_LIST_ENTRIES];
        raceListSnapshot(races);
        int32_t n = 0;
        for (const auto& r : races) n += r.lifetime > 0 && r.listed ? 1 : 0;
        return n;
    };
    auto gameInfo = [] {
        RaceEntry races[RACE_LIST_ENTRIES];
        raceListSnapshot(races);
        for (const auto& r : races)
            if (r.lifetime > 0 && r.listed) return r.hasGameInfo;
        return false;
    };
    reply(query + 7, 73, 0, 30001); // answers nothing asked
    reply(query, 126, 0, 30002);    // a host block over 125 bytes
    reply(query, 1, 0, 30003);      // too short to hold a kind
    EXPECT_EQ(listed(), 0);
    reply(query, 125, 428, 30004); // the race is taken, its 428-byte game info is not
    EXPECT_EQ(listed(), 1);
    EXPECT_FALSE(gameInfo());
    reply(query, 125, 427, 30004);
    EXPECT_TRUE(gameInfo());

    // Only the directory server's own address is heard, and only whole replies.
    lobby::Writer w({OxloMsg::kServiceDirectory, OxloMsg::kTypeMultiEntityReply, query});
    w.i32(kOk).u16(0);
    const auto empty = w.take();
    EXPECT_FALSE(oxloHandleDirReply(empty.data(), static_cast<int32_t>(empty.size()),
                                    netAddrIp(0x7F000001u, static_cast<uint16_t>(dir + 1))));
    EXPECT_FALSE(oxloHandleDirReply(empty.data(), 7, server));
    const OxloMsg::Bytes pong(73, 5);
    EXPECT_FALSE(oxloHandleDirReply(pong.data(), 73, server));
}

TEST_F(OxloListingTest, GameInfoBlockStaysWithinItsBound) {
    uint8_t block[GAME_INFO_BYTES + 16];
    memset(block, 0xEE, sizeof block);
    for (int32_t c = 0; c < NET_CHANNELS; ++c) {
        g_sessionSeats.active[c] = 1;
        rosterSetDriverName(c + 2, "Twelve-Chars-And-More");
    }
    const int32_t n = gameInfoBuild(block);
    EXPECT_LE(n, GAME_INFO_BYTES);
    EXPECT_EQ(rd32(block), 10507u);
    EXPECT_EQ(block[4], NET_CHANNELS);
    EXPECT_EQ(block[n - 1], 0);
    EXPECT_EQ(block[GAME_INFO_BYTES], 0xEE); // nothing written past the block
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block + 11)), "Twelve-Chars");
    memset(g_sessionSeats.active, 0, sizeof g_sessionSeats.active);
}

// The host lists its race with lobbyd, a browser's query finds it with its game info, and
// the end of the session takes it out again.
TEST_F(OxloListingTest, ListedFoundAndRemovedWithTheService) {
    lobbyd::Config c;
    c.dataDir = home;
    c.dirPort = 0;
    c.firewallPort = 0;
    c.fastHash = true;
    c.arenas = {"Alpha"};
    auto svc = std::make_unique<lobbyd::LobbyService>(c, nullptr, [](const std::string&) {});
    std::string error;
    ASSERT_TRUE(svc->start(&error)) << error;
    netSetOxloServerAddr(AddrText(svc->directoryAddr()).c_str());
    ServerAddr s[3];
    ASSERT_EQ(netDirServers(s, 3), 1);
    ticks(1);
    for (int32_t i = 0; i < 100 && !netListingRegistered(); ++i) receive();
    ASSERT_TRUE(netListingRegistered());
    EXPECT_EQ(svc->directory().listingCount("/VElderon/Alpha"), 1u);

    netGameListQuery();
    NetAddr local{};
    ASSERT_TRUE(socketGetLocalAddress(SOCKET_IP, &local));
    RaceEntry races[RACE_LIST_ENTRIES];
    bool found = false;
    for (int32_t i = 0; i < 100 && !found; ++i) {
        receive();
        raceListSnapshot(races);
        for (const auto& r : races)
            found = found || (r.lifetime > 0 && r.listed && r.hasGameInfo &&
                              netAddrPortHost(r.address) == netAddrPortHost(local));
    }
    EXPECT_TRUE(found);

    netHostListingRemove();
    for (int32_t i = 0; i < 100 && svc->directory().listingCount("/VElderon/Alpha") > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(svc->directory().listingCount("/VElderon/Alpha"), 0u);
    svc->stop();
}

} // namespace

// The browser's "this machine" line: an interface's address (never the 127.0.1.1 a Linux host
// name often resolves to) with the game socket's port, and nothing once the lobby is off.
TEST_F(OxloListingTest, ThisMachinesAddressIsAnInterfacesWithTheGamePort) {
    NetAddr bound{};
    ASSERT_TRUE(socketGetLocalAddress(SOCKET_IP, &bound));
    char text[48];
    netLocalAddressText(text, sizeof text);
    const std::string shown = text;
    const std::string portPart = ":" + std::to_string(netAddrPortHost(bound));
    ASSERT_GT(shown.size(), portPart.size());
    EXPECT_EQ(shown.substr(shown.size() - portPart.size()), portPart);
    EXPECT_NE(shown.rfind("127.0.1.", 0), 0u) << shown;
    EXPECT_NE(shown.rfind("0.0.0.0", 0), 0u) << shown;
    netDirectoryUseSet(false);
    netLocalAddressText(text, sizeof text);
    EXPECT_STREQ(text, "");
}
