// The host's LOGIN checks over a real loopback socket: test clients speak the wire format to
// a host on a port of this process's own, each machine on an address of the loopback net of
// its own (127.0.0.10 and up), with a second port where a test needs one. Their LOGINs carry
// the cookie the host gives their address, unless a case is about the LOGIN without it.
#include "tests/net/net_fixture.h"

#include "app/app.h"
#include "net/host_local.h"
#include "platform/sockets/sockets.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <vector>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int32_t kMachines = 6;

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
        g_gameOptions.hostPassword[0] = 0;
        snprintf(g_gameOptions.userId, sizeof g_gameOptions.userId, "%s", "hostess");
        for (int32_t m = 0; m < kMachines; ++m)
            for (int32_t p = 0; p < 2; ++p) ASSERT_GE(client[m][p] = openOn(ipOf(m)), 0);
    }
    void TearDown() override {
        for (auto& machine : client)
            for (int32_t s : machine) ::close(s);
        netEnd();
        g_gameOptions.hostPassword[0] = 0;
        NetSessionTest::TearDown();
    }
    static uint32_t ipOf(int32_t machine) { return 0x7F00000Au + static_cast<uint32_t>(machine); }
    static int32_t openOn(uint32_t ip) {
        const int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(ip);
        if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
        return s;
    }
    // Every LOGIN of the test goes through here: sent, taken by the host, answered.
    void send(int32_t machine, int32_t p, const char* user, const char* password,
              bool proven = true) {
        LoginPacket packet;
        if (proven)
            packet = provenLogin(user, password, ipOf(machine), boundPort(client[machine][p]));
        else
            linkLoginBuild(&packet, user, password, 77, 7);
        sendRaw(client[machine][p], &packet, sizeof packet);
    }
    void sendRaw(int32_t s, const void* data, int32_t n) {
        sockSendTo(s, data, n, 0x7F000001u, port);
        pump();
    }
    void pump() {
        uint8_t buffer[NET_GAME_BYTES];
        int32_t channel = 0, length = 0;
        while (netReceive(buffer, sizeof buffer, &channel, &length)) {
        }
    }
    // The host's answer: "ok N" for a reply giving channel N (its nonce echoed), "cookie" for
    // a cookie, the denial text, "" for none; `bytes` gets its length.
    std::string answer(int32_t machine, int32_t p, int32_t* bytes = nullptr,
                       uint8_t* cookie = nullptr) {
        uint8_t in[512];
        uint32_t ip = 0;
        uint16_t from = 0;
        int32_t full = 0;
        const int32_t n = sockRecvFrom(client[machine][p], in, sizeof in, &ip, &from, &full);
        if (bytes) *bytes = n;
        if (n == LOGIN_REPLY_BYTES && rd32(in) == LINK_LOGIN_REPLY && rd32(in + 14) == 7)
            return "ok " + std::to_string(rd16(in + 4));
        if (n == LOGIN_DENIED_BYTES && rd32(in) == LINK_LOGIN_DENIED && rd32(in + 80) == 7)
            return std::string(reinterpret_cast<const char*>(in + 4));
        if (n == COOKIE_BYTES && rd32(in) == LINK_COOKIE && rd32(in + 4) == 77 &&
            rd32(in + 8) == 7) {
            if (cookie) memcpy(cookie, in + 12, LINK_COOKIE_BYTES);
            return "cookie";
        }
        return "";
    }
    std::string login(int32_t machine, const char* user, const char* password = "", int32_t p = 0) {
        send(machine, p, user, password);
        return answer(machine, p);
    }
    // A logged-in channel through its handshake.
    void shakeHands(int32_t c) { g_sessionSeats.active[c] = 1; }
    uint16_t port = 0;
    int32_t client[kMachines][2] = {};
};

TEST_F(LoginTest, Outcomes) {
    snprintf(g_gameOptions.hostPassword, sizeof g_gameOptions.hostPassword, "%s", "secret");
    EXPECT_EQ(login(0, "ann", "wrong"), "Login denied - bad password");
    EXPECT_EQ(login(0, "ann", "secret"), "ok 0");
    EXPECT_EQ(login(1, "bob", "secret"), "ok 1");
    shakeHands(0);
    shakeHands(1);
    struct Case {
        int32_t machine;
        const char* user;
        const char* answer;
    } cases[] = {
        {2, "", "Login denied - no user name"},
        {2, "ANN", "Login denied - that name is already in this race"},
        {2, "Hostess", "Login denied - that name is already in this race"},
    };
    for (const Case& k : cases) EXPECT_EQ(login(k.machine, k.user, "secret"), k.answer) << k.user;
    // Room for the host and two clients: the third is refused.
    netSetMaxPlayers(3);
    EXPECT_EQ(login(2, "cy", "secret"), "Login denied - field full!");
    netSetMaxPlayers(8);
}

// A LOGIN that names a connected player, from her own address, that the host refuses: she
// keeps her channel, whatever it says.
TEST_F(LoginTest, ARefusedLoginLeavesTheConnectedPeerAlone) {
    struct Case {
        const char* what;
        const char* password;
        const char* answer;
    } cases[] = {
        {"wrong password", "guess", "Login denied - bad password"},
        {"muzzled", "pw", "Login denied - you have been muzzled"},
        {"refused", "pw", "Login denied - you have been removed from this race"},
        {"full field", "pw", "Login denied - field full!"},
    };
    for (const Case& k : cases) {
        snprintf(g_gameOptions.hostPassword, sizeof g_gameOptions.hostPassword, "%s", "pw");
        ASSERT_EQ(login(0, "ann", "pw"), "ok 0") << k.what;
        shakeHands(0);
        const int32_t since = g_link.peers[0].loginTick;
        tick(5);
        const std::string what = k.what;
        if (what == "muzzled") muzzleAdd("ann");
        if (what == "refused") linkRefuse(netAddrIp(ipOf(5), 1), "ann");
        if (what == "full field") netSetMaxPlayers(1);
        EXPECT_EQ(login(0, "ann", k.password), k.answer) << k.what;
        EXPECT_TRUE(channelIsActive(0)) << k.what;
        EXPECT_TRUE(peerConnected(0)) << k.what;
        EXPECT_EQ(g_link.peers[0].loginTick, since) << k.what;
        muzzleRemove("ann");
        netSetMaxPlayers(8);
        channelLogout(0);
        linkGuardReset();
    }
}

TEST_F(LoginTest, ALoginAgainFromAConnectedPeerStartsItsLinkAfresh) {
    EXPECT_EQ(login(0, "ann"), "ok 0");
    shakeHands(0);
    EXPECT_EQ(login(0, "ann"), "ok 0");
    EXPECT_FALSE(channelIsActive(0)) << "the new link has to shake hands again";
}

// A released place goes back to its player's machine (any port), not to the name alone.
TEST_F(LoginTest, APlaceIsHandedBackOnlyToTheSameMachine) {
    EXPECT_EQ(login(0, "ann"), "ok 0");
    shakeHands(0);
    channelLogout(0);
    EXPECT_EQ(login(1, "ann"), "ok 1") << "another machine does not get her place";
    channelLogout(1);
    EXPECT_EQ(login(0, "ann", "", 1), "ok 0") << "her own machine does";
}

// An ejected player stays out for the session from her machine, on any port, and by name.
TEST_F(LoginTest, ARefusalHoldsForTheMachineAndTheName) {
    EXPECT_EQ(login(0, "ann"), "ok 0");
    shakeHands(0);
    multiEject(0, "You have been ejected from this race server.");
    channelLogout(0);
    const char* out = "Login denied - you have been removed from this race";
    EXPECT_EQ(login(0, "ann"), out);
    EXPECT_EQ(login(0, "zed", "", 1), out) << "another port of her machine";
    EXPECT_EQ(login(1, "Ann"), out) << "her name from another machine";
    EXPECT_EQ(login(2, "cy").substr(0, 3), "ok ");
    // The list keeps the newest 64: the first refused goes first.
    for (uint32_t i = 0; i < 64; ++i) linkRefuse(netAddrIp(0x0A000000u + i, 1), "");
    EXPECT_EQ(login(0, "ann").substr(0, 3), "ok ");
    EXPECT_TRUE(linkRefused(netAddrIp(0x0A000000u + 63, 1), ""));
}

// Logins that never shake hands: at most two wait per machine, a repeat keeps its deadline,
// and waiting ones give way to newcomers instead of filling the field.
TEST_F(LoginTest, WaitingLoginsCannotHoldTheField) {
    EXPECT_EQ(login(0, "p0", "", 0), "ok 0");
    EXPECT_EQ(login(0, "p1", "", 1), "ok 1");
    tick(400);
    EXPECT_EQ(login(0, "p0", "", 0), "ok 0") << "answered again";
    EXPECT_EQ(g_link.peers[0].loginTick, 0) << "a repeat does not push its deadline back";
    const int32_t third = openOn(ipOf(0));
    const LoginPacket packet = provenLogin("p2", "", ipOf(0), boundPort(third));
    sendRaw(third, &packet, sizeof packet);
    ::close(third);
    EXPECT_FALSE(peerConnected(0)) << "the oldest waiting login of the machine gave way";
    EXPECT_TRUE(peerConnected(1));
    // Five more machines wait two each, more than there are places: none is told the field
    // is full, and a racer still gets in.
    for (int32_t m = 1; m < kMachines; ++m)
        for (int32_t p = 0; p < 2; ++p) {
            char name[8];
            snprintf(name, sizeof name, "w%d", 2 * m + p);
            EXPECT_EQ(login(m, name, "", p).substr(0, 3), "ok ") << m << " " << p;
        }
    EXPECT_EQ(login(0, "racer").substr(0, 3), "ok ") << "a waiting login gave way to a racer";
    int32_t connected = 0;
    for (int32_t c = 0; c < NET_CHANNELS; ++c) connected += peerConnected(c) ? 1 : 0;
    EXPECT_EQ(connected, 8) << "the host's places, no more";
    // None of them shakes hands: each place is given back by its deadline.
    tick(1000);
    multiFrame(4);
    for (int32_t c = 0; c < NET_CHANNELS; ++c) EXPECT_FALSE(peerConnected(c)) << c;
}

// Wrong passwords from one machine: the first few are free, then it waits longer each time,
// and a denial to a waiting machine goes out once a second; another machine is not held up.
TEST_F(LoginTest, PasswordGuessesAreSlowedPerMachine) {
    snprintf(g_gameOptions.hostPassword, sizeof g_gameOptions.hostPassword, "%s", "pw");
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(login(0, "eve", "guess"), "Login denied - bad password");
    const std::string waiting = login(0, "eve", "pw");
    EXPECT_EQ(waiting.substr(0, 42), "Login denied - too many bad passwords, try") << waiting;
    EXPECT_EQ(login(0, "eve", "pw"), "") << "a waiting machine is answered once a second";
    EXPECT_EQ(login(1, "ann", "pw"), "ok 0");
    tick(31);
    EXPECT_EQ(login(0, "eve", "guess"), "Login denied - bad password");
    tick(31);
    EXPECT_EQ(login(0, "eve", "pw").substr(0, 42), "Login denied - too many bad passwords, try")
        << "the wait doubled";
    tick(31);
    EXPECT_EQ(login(0, "eve", "pw"), "ok 1");
}

TEST_F(LoginTest, JunkDoesNotEndTheReceivePass) {
    EXPECT_EQ(login(0, "ann"), "ok 0");
    // A stranger's junk comes first; the known peer's game packet behind it is still read.
    const uint8_t junk[5] = {1, 2, 3, 4, 5};
    sockSendTo(client[1][0], junk, sizeof junk, 0x7F000001u, port);
    const uint8_t game[5] = {PKT_HELLO, 0x29, 0, 0, 0};
    uint8_t framed[32];
    const int32_t n = netFrame(0, game, sizeof game, framed, sizeof framed);
    sockSendTo(client[0][0], framed, n, 0x7F000001u, port);
    uint8_t buffer[NET_GAME_BYTES];
    int32_t channel = -1, length = 0;
    ASSERT_TRUE(netReceive(buffer, sizeof buffer, &channel, &length));
    EXPECT_EQ(channel, 0);
    EXPECT_EQ(length, 5) << "the link's secret is not the game's";
}

// A known peer's position packet with step byte 41, framed, is 26 bytes long, the length of
// a LOGIN REPLY: it is the peer's game packet.
TEST_F(LoginTest, AKnownPeersGamePacketIsNotALinkPacket) {
    EXPECT_EQ(login(0, "ann"), "ok 0");
    uint8_t p[LOGIN_REPLY_BYTES - LINK_KEY_BYTES] = {PKT_POSITION, 0x29, 3};
    uint8_t framed[LOGIN_REPLY_BYTES];
    ASSERT_EQ(netFrame(0, p, sizeof p, framed, sizeof framed), LOGIN_REPLY_BYTES);
    sockSendTo(client[0][0], framed, sizeof framed, 0x7F000001u, port);
    uint8_t buffer[NET_GAME_BYTES];
    int32_t channel = -1, length = 0;
    ASSERT_TRUE(netReceive(buffer, sizeof buffer, &channel, &length));
    EXPECT_EQ(buffer[0], PKT_POSITION);
}

// A LOGIN from an address the host has not heard back from gets the cookie alone, no larger
// than the LOGIN: with the right password, a wrong one, a racer's name or none, nothing is
// tested, counted against the machine or kept, and no other datagram goes to that address.
TEST_F(LoginTest, AnUnprovenLoginGetsOnlyTheCookie) {
    snprintf(g_gameOptions.hostPassword, sizeof g_gameOptions.hostPassword, "%s", "pw");
    EXPECT_EQ(login(1, "ann", "pw"), "ok 0");
    shakeHands(0);
    const char* const cases[][2] = {{"eve", "pw"}, {"eve", "guess"}, {"ann", "pw"}, {"", ""}};
    for (int32_t round = 0; round < 10; ++round)
        for (const auto& k : cases) {
            send(0, 0, k[0], k[1], false);
            int32_t bytes = 0;
            EXPECT_EQ(answer(0, 0, &bytes), "cookie") << k[0] << "/" << k[1];
            EXPECT_LE(bytes, LOGIN_BYTES);
            EXPECT_EQ(answer(0, 0), "") << "one datagram for one";
        }
    int32_t connected = 0;
    for (int32_t c = 0; c < NET_CHANNELS; ++c) connected += peerConnected(c) ? 1 : 0;
    EXPECT_EQ(connected, 1) << "only ann";
    EXPECT_EQ(linkGuardWait(netAddrIp(ipOf(0), 1)), 0) << "forty guesses counted for nothing";
    // Nor is ann's place touched by her name from another machine.
    EXPECT_TRUE(channelIsActive(0));
    // The cookie comes back from the address it went to: the LOGIN is now taken.
    send(0, 0, "eve", "pw", false);
    uint8_t cookie[LINK_COOKIE_BYTES];
    ASSERT_EQ(answer(0, 0, nullptr, cookie), "cookie");
    LoginPacket back;
    linkLoginBuild(&back, "eve", "pw", 77, 7, cookie);
    sendRaw(client[0][0], &back, sizeof back);
    EXPECT_EQ(answer(0, 0), "ok 1");
    // From another port of the same machine the same cookie proves nothing.
    linkLoginBuild(&back, "fay", "pw", 77, 7, cookie);
    sendRaw(client[0][1], &back, sizeof back);
    EXPECT_EQ(answer(0, 1), "cookie");
}

// Datagrams from a racer's address without her link's secret (a forged hello from the
// network, a replay of another session's) are dropped and counted; the link stays quiet
// for them, so a dead client is not kept alive by them either.
TEST_F(LoginTest, GameDatagramsWithoutTheLinksSecretAreDropped) {
    EXPECT_EQ(login(0, "ann"), "ok 0");
    shakeHands(0);
    uint8_t hello[HELLO_BYTES];
    pktHelloEncode(hello, "XXXX", false, 3, 0, 1);
    uint8_t wrongKey[HELLO_BYTES + LINK_KEY_BYTES];
    memcpy(wrongKey, hello, HELLO_BYTES);
    memset(wrongKey + HELLO_BYTES, 0x5A, LINK_KEY_BYTES);
    const int32_t before = linkForgedCount();
    for (const auto& d : {std::vector<uint8_t>(hello, hello + HELLO_BYTES),
                          std::vector<uint8_t>(wrongKey, wrongKey + sizeof wrongKey)}) {
        sockSendTo(client[0][0], d.data(), static_cast<int32_t>(d.size()), 0x7F000001u, port);
        uint8_t buffer[NET_GAME_BYTES];
        int32_t channel = -1, length = 0;
        EXPECT_FALSE(netReceive(buffer, sizeof buffer, &channel, &length));
    }
    EXPECT_EQ(linkForgedCount(), before + 2);
    EXPECT_TRUE(channelIsActive(0));
}

// A client still sending on a link the host dropped is told, with the link's own secret, in a
// datagram no larger than its own, and not more than once a second.
TEST_F(LoginTest, ADroppedLinksClientIsToldItIsGone) {
    EXPECT_EQ(login(0, "ann"), "ok 0");
    shakeHands(0);
    uint8_t key[LINK_KEY_BYTES];
    memcpy(key, g_link.key[0], sizeof key);
    uint8_t ack[4] = {PKT_ACK, 1, 2, 3};
    uint8_t framed[16];
    const int32_t n = netFrame(0, ack, sizeof ack, framed, sizeof framed);
    channelLogout(0);
    for (int32_t i = 0; i < 3; ++i) sendRaw(client[0][0], framed, n);
    uint8_t in[64];
    uint32_t ip = 0;
    uint16_t from = 0;
    int32_t full = 0;
    ASSERT_EQ(sockRecvFrom(client[0][0], in, sizeof in, &ip, &from, &full), GONE_BYTES);
    EXPECT_EQ(rd32(in), LINK_GONE);
    EXPECT_EQ(memcmp(in + 4, key, LINK_KEY_BYTES), 0);
    EXPECT_LE(GONE_BYTES, n);
    EXPECT_EQ(sockRecvFrom(client[0][0], in, sizeof in, &ip, &from, &full), 0) << "once a second";
    // Another port of the machine, with the same bytes, is nobody's link.
    sendRaw(client[0][1], framed, n);
    EXPECT_EQ(answer(0, 1), "");
}

// A player back from another port of her machine under her own name takes her place back at
// once when her old link is only waiting or has gone quiet; a live one keeps it.
TEST_F(LoginTest, ARejoinFromAnotherPortTakesBackAQuietLink) {
    EXPECT_EQ(login(0, "ann"), "ok 0");
    EXPECT_EQ(login(0, "ann", "", 1), "ok 0")
        << "her login still waiting: given up for the new one";
    shakeHands(0);
    EXPECT_EQ(login(0, "ann"), "Login denied - that name is already in this race")
        << "her link is alive";
    EXPECT_EQ(login(1, "ann"), "Login denied - that name is already in this race")
        << "another machine";
    g_sess.traffic[0].silence = 30;
    EXPECT_EQ(login(0, "ann"), "ok 0") << "quiet two seconds: her new port takes it";
    EXPECT_EQ(g_link.peers[0].address.b[3], boundPort(client[0][0]) & 0xFF);
    // From her own address and port under another name (the game restarted there): at once.
    shakeHands(0);
    EXPECT_EQ(login(0, "ann2"), "ok 0");
}

// A joining client takes only the answers to its own LOGIN (its nonce echoed) from the host
// it asked, and once in, only game datagrams that end in the secret the host gave it: a forged
// cookie, reply, hello or GONE from the host's address changes nothing.
TEST_F(LoginTest, AJoiningClientTakesOnlyItsHostsAnswers) {
    netRoleSet(NET_SLAVE);
    const int32_t host = client[0][0];
    const NetAddr hostAddress = netAddrIp(ipOf(0), boundPort(host));
    netLoginSend(&hostAddress, false);
    uint8_t in[128];
    uint32_t ip = 0;
    uint16_t from = 0;
    int32_t full = 0;
    ASSERT_EQ(sockRecvFrom(host, in, sizeof in, &ip, &from, &full), LOGIN_BYTES);
    LoginPacket login;
    memcpy(&login, in, sizeof login);
    EXPECT_STREQ(login.user, "hostess");
    auto hostSends = [&](const void* d, int32_t n) {
        sockSendTo(host, d, n, ip, from);
        netPollLogin();
    };
    const uint8_t cookie[LINK_COOKIE_BYTES] = {1, 2, 3, 4, 5, 6, 7, 8};
    CookiePacket c;
    linkCookieBuild(&c, login.tick, login.nonce + 1, cookie);
    hostSends(&c, sizeof c);
    EXPECT_EQ(sockRecvFrom(host, in, sizeof in, &ip, &from, &full), 0) << "not its nonce";
    linkCookieBuild(&c, login.tick, login.nonce, cookie);
    hostSends(&c, sizeof c);
    ASSERT_EQ(sockRecvFrom(host, in, sizeof in, &ip, &from, &full), LOGIN_BYTES);
    memcpy(&login, in, sizeof login);
    EXPECT_EQ(memcmp(login.cookie, cookie, sizeof cookie), 0) << "the cookie sent back";
    const uint8_t key[LINK_KEY_BYTES] = {9, 8, 7, 6, 5, 4, 3, 2};
    LoginReplyPacket r;
    linkLoginReplyBuild(&r, 3, login.tick, 0, login.nonce ^ 0x100, key);
    hostSends(&r, sizeof r);
    EXPECT_FALSE(g_link.loggedIn) << "a reply to someone else's LOGIN";
    LoginDeniedPacket d;
    linkDeniedBuild(&d, "Login denied - bad password", login.nonce + 9);
    hostSends(&d, sizeof d);
    EXPECT_FALSE(g_link.joinDenied) << "a denial of someone else's LOGIN";
    linkLoginReplyBuild(&r, 3, login.tick, 0, login.nonce, key);
    hostSends(&r, sizeof r);
    ASSERT_TRUE(g_link.loggedIn);
    EXPECT_EQ(memcmp(g_link.key[0], key, sizeof key), 0);
    g_sessionSeats.active[0] = 1;

    // In the race: a hello of another session from the host's address, bare or with a guessed
    // secret, is dropped; the host's own is taken.
    uint8_t hello[HELLO_BYTES + LINK_KEY_BYTES];
    pktHelloEncode(hello, "XXXX", true, 3, 0, 1);
    uint8_t buffer[NET_GAME_BYTES];
    int32_t channel = -1, length = 0;
    const int32_t before = linkForgedCount();
    sockSendTo(host, hello, HELLO_BYTES, ip, from);
    memset(hello + HELLO_BYTES, 0x77, LINK_KEY_BYTES);
    sockSendTo(host, hello, sizeof hello, ip, from);
    EXPECT_FALSE(netReceive(buffer, sizeof buffer, &channel, &length));
    EXPECT_EQ(linkForgedCount(), before + 2);
    memcpy(hello + HELLO_BYTES, key, LINK_KEY_BYTES);
    sockSendTo(host, hello, sizeof hello, ip, from);
    ASSERT_TRUE(netReceive(buffer, sizeof buffer, &channel, &length));
    EXPECT_EQ(length, HELLO_BYTES);
    // The host's word that the link is gone counts only with the link's secret.
    g_sess.pendingEvent = 0;
    GonePacket g{LINK_GONE, {}};
    hostSends(&g, sizeof g);
    EXPECT_EQ(g_sess.pendingEvent, 0);
    memcpy(g.key, key, sizeof key);
    hostSends(&g, sizeof g);
    EXPECT_EQ(g_sess.pendingEvent, EVENT_LEAVE);
    g_sess.pendingEvent = 0;
    netRoleSet(NET_MASTER);
}

// Guessing from more machines than the guard holds does not start the machines beyond it
// afresh: they share one record, and all of them wait.
TEST(LinkGuard, MoreMachinesThanItHoldsStillWait) {
    memset(&g_sess, 0, sizeof g_sess);
    g_sess.netTick = 5000;
    linkGuardReset();
    constexpr uint32_t kMachines = 300;
    auto machine = [](uint32_t i) { return netAddrIp(0x0A000000u + i, 2000); };
    for (int32_t round = 0; round < 5; ++round)
        for (uint32_t i = 0; i < kMachines; ++i)
            if (linkGuardWait(machine(i)) == 0) linkGuardFailure(machine(i));
    int32_t waiting = 0;
    for (uint32_t i = 0; i < kMachines; ++i) waiting += linkGuardWait(machine(i)) > 0 ? 1 : 0;
    EXPECT_EQ(waiting, static_cast<int32_t>(kMachines));
    linkGuardSuccess(machine(kMachines - 1));
    EXPECT_GT(linkGuardWait(machine(kMachines - 2)), 0) << "nobody clears the shared record";
    linkGuardSuccess(machine(0));
    EXPECT_EQ(linkGuardWait(machine(0)), 0) << "a machine of its own is cleared";
    linkGuardReset();
}

// Two copies on one machine: with the game port taken, a client's socket takes another port
// and a host's fails, saying the port is in use.
TEST_F(LoginTest, AClientTakesAnotherPortWhenTheGamePortIsTaken) {
    netEnd(); // the fixture's host held the port; now another program does
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    const int other = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_TRUE(SocketBegin());
    EXPECT_FALSE(socketOpen(SOCKET_IP, FAMILY_IP, false)) << "a host needs its port";
    EXPECT_EQ(socketOpenError(), SOCK_ERR_ADDRINUSE);
    socketClose(SOCKET_IP);
    ASSERT_TRUE(socketOpen(SOCKET_IP, FAMILY_IP, true));
    NetAddr local{};
    ASSERT_TRUE(socketGetLocalAddress(SOCKET_IP, &local));
    EXPECT_NE(netAddrPortHost(local), port);
    EXPECT_NE(netAddrPortHost(local), 0);
    EXPECT_EQ(socketOpenError(), 0);
    socketClose(SOCKET_IP);
    ::close(other);
    ASSERT_TRUE(netBegin(false, true, false)); // for the fixture's end
}

// What a peer can make this machine log: one line a second, the rest counted.
TEST(LogFlood, OneLineASecondWithACount) {
    memset(&g_sess, 0, sizeof g_sess);
    memset(&g_sessionSeats, 0, sizeof g_sessionSeats);
    static LogFlood f{"test flood"}; // kept in the list of floods: it must outlive the test
    int32_t written = 0;
    for (int32_t i = 0; i < 1000; ++i) written += logFloodTake(&f) ? 1 : 0;
    EXPECT_EQ(written, 1);
    EXPECT_EQ(f.held, 999);
    g_sess.netTick += 30;
    logFloodFlush();
    EXPECT_EQ(f.held, 0) << "the count is written once its second is over";
    EXPECT_TRUE(logFloodTake(&f));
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
