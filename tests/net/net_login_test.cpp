// The host's LOGIN checks over a real loopback socket: a test client speaks the wire format
// to a host on a port of this process's own.
#include "tests/net/net_fixture.h"

#include "app/app.h"
#include "platform/sockets/sockets.h"

#include <cstring>
#include <string>
#include <unistd.h>

namespace {

class LoginTest : public NetSessionTest {
protected:
    void SetUp() override {
        NetSessionTest::SetUp();
        netSetTransmitHook(nullptr);
        // A port of this process's own; another program may hold one, so try a few.
        bool begun = false;
        for (int32_t i = 0; i < 20 && !begun; ++i) {
            port = static_cast<uint16_t>(20000 + (getpid() * 7 + i * 131) % 40000);
            netSetSubstitutePort(port);
            begun = netBegin(false, true, false);
        }
        ASSERT_TRUE(begun);
        netSetMaxPlayers(8);
        for (int32_t i = 0; i < 3; ++i) {
            client[i] = sockUdpCreate();
            ASSERT_TRUE(sockBind(client[i], 0));
            ASSERT_TRUE(sockSetNonBlocking(client[i]));
        }
    }
    void TearDown() override {
        for (int32_t s : client) sockClose(s);
        netEnd();
        NetSessionTest::TearDown();
    }
    // Sends a LOGIN from client i, lets the host take it, and returns the answer: "ok N"
    // for a reply giving channel N, the denial text, or "" for none.
    std::string login(int32_t i, const char* user, const char* password) {
        LoginPacket p;
        linkLoginBuild(&p, user, password, 77);
        sockSendTo(client[i], &p, sizeof p, 0x7F000001u, port);
        uint8_t buffer[NET_GAME_BYTES];
        int32_t channel = 0, length = 0;
        while (netReceive(buffer, sizeof buffer, &channel, &length)) {
        }
        uint8_t answer[512];
        uint32_t ip = 0;
        uint16_t from = 0;
        int32_t full = 0;
        const int32_t n = sockRecvFrom(client[i], answer, sizeof answer, &ip, &from, &full);
        if (n == LOGIN_REPLY_BYTES && rd32(answer) == LINK_LOGIN_REPLY)
            return "ok " + std::to_string(rd16(answer + 4));
        if (n == LOGIN_DENIED_BYTES && rd32(answer) == LINK_LOGIN_DENIED)
            return std::string(reinterpret_cast<const char*>(answer + 4));
        return "";
    }
    uint16_t port = 0;
    int32_t client[3] = {-1, -1, -1};
};

TEST_F(LoginTest, Outcomes) {
    snprintf(g_gameOptions.hostPassword, sizeof g_gameOptions.hostPassword, "%s", "secret");
    EXPECT_EQ(login(0, "ann", "wrong"), "Login denied - bad password");
    EXPECT_EQ(login(0, "ann", "secret"), "ok 0");
    EXPECT_EQ(login(1, "bob", "secret"), "ok 1");
    // Room for the host and two clients: the third is refused.
    netSetMaxPlayers(3);
    EXPECT_EQ(login(2, "cy", "secret"), "Login denied - field full!");
    netSetMaxPlayers(8);
    // An ejected peer's address stays refused, whatever it sends.
    linkRefuseAddress(g_link.peers[1].address);
    channelLogout(1);
    EXPECT_EQ(login(1, "bob", "secret"), "Login denied - you have been removed from this race");
    EXPECT_EQ(login(2, "cy", "secret").substr(0, 3), "ok ");
    g_gameOptions.hostPassword[0] = 0;
}

TEST_F(LoginTest, ALoginAgainFromAConnectedPeerStartsItsLinkAfresh) {
    EXPECT_EQ(login(0, "ann", ""), "ok 0");
    g_sess.channelActive[0] = 1;
    EXPECT_EQ(login(0, "ann", ""), "ok 0");
    EXPECT_FALSE(channelIsActive(0)) << "the new link has to shake hands again";
}

TEST_F(LoginTest, AHandshakeThatNeverComesGivesTheRecordBack) {
    EXPECT_EQ(login(0, "ann", ""), "ok 0");
    ASSERT_TRUE(peerConnected(0));
    tick(100);
    multiFrame(4);
    EXPECT_TRUE(peerConnected(0));
    tick(1000);
    multiFrame(4);
    EXPECT_FALSE(peerConnected(0));
    EXPECT_EQ(netAddrFamily(g_link.peers[0].address), 0) << "the address goes with the link";
}

TEST_F(LoginTest, JunkDoesNotEndTheReceivePass) {
    EXPECT_EQ(login(0, "ann", ""), "ok 0");
    // A stranger's junk comes first; the known peer's game packet behind it is still read.
    int32_t stranger = sockUdpCreate();
    ASSERT_TRUE(sockBind(stranger, 0));
    const uint8_t junk[5] = {1, 2, 3, 4, 5};
    sockSendTo(stranger, junk, sizeof junk, 0x7F000001u, port);
    const uint8_t game[5] = {PKT_HELLO, 0x29, 0, 0, 0};
    sockSendTo(client[0], game, sizeof game, 0x7F000001u, port);
    uint8_t buffer[NET_GAME_BYTES];
    int32_t channel = -1, length = 0;
    ASSERT_TRUE(netReceive(buffer, sizeof buffer, &channel, &length));
    EXPECT_EQ(channel, 0);
    EXPECT_EQ(length, 5);
    sockClose(stranger);
}

// A known peer's position packet with step byte 41 is 14 bytes long, the length of a LOGIN
// REPLY: it is the peer's game packet.
TEST_F(LoginTest, AKnownPeersGamePacketIsNotALinkPacket) {
    EXPECT_EQ(login(0, "ann", ""), "ok 0");
    uint8_t p[LOGIN_REPLY_BYTES] = {PKT_POSITION, 0x29, 3};
    sockSendTo(client[0], p, sizeof p, 0x7F000001u, port);
    uint8_t buffer[NET_GAME_BYTES];
    int32_t channel = -1, length = 0;
    ASSERT_TRUE(netReceive(buffer, sizeof buffer, &channel, &length));
    EXPECT_EQ(buffer[0], PKT_POSITION);
}

TEST(DotAddress, Ports) {
    struct Case {
        const char* text;
        bool ok;
        uint16_t port;
    } cases[] = {
        {"10.0.0.1:3000", true, 3000}, {"10.0.0.1:65535", true, 65535},
        {"10.0.0.1:65536", false, 0},  {"10.0.0.1:0", false, 0},
        {"10.0.0.256", false, 0},      {"10.0.0", false, 0},
        {"10.0.0.1:", false, 0},       {"10.0.0.1x", false, 0},
    };
    for (const Case& c : cases) {
        NetAddr a{};
        EXPECT_EQ(netParseDotAddress(&a, c.text), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(netAddrPortHost(a), c.port) << c.text;
        }
    }
}

} // namespace
