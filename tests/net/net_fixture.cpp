#include "tests/net/net_fixture.h"

#include "app/app.h"
#include "sim/race/race.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

std::deque<Datagram> NetSessionTest::s_wire;

namespace {

bool capture(int32_t channel, const uint8_t* data, int32_t length) {
    NetSessionTest::s_wire.push_back(Datagram{channel, std::vector<uint8_t>(data, data + length)});
    return true;
}

// The session's own state that outlives a case: the remote cars' slots and samples, the lap
// checks, and the session schedule back at its start (no race running).
void sessionStateClear() {
    memset(&g_slots, 0, sizeof g_slots);
    memset(g_sessionHuman, 0, sizeof g_sessionHuman);
    for (PendingRing& r : g_slots.ring) memset(r.cell, 255, sizeof r.cell);
    netCarsReset();
    lapValidateReset();
    sessionModeSet(0);
}

} // namespace

LoginPacket provenLogin(const char* user, const char* password, uint32_t ip, uint16_t port,
                        uint32_t nonce, uint32_t tick) {
    uint8_t cookie[LINK_COOKIE_BYTES];
    linkCookieOf(netAddrIp(ip, port), cookie);
    LoginPacket p;
    linkLoginBuild(&p, user, password, tick, nonce, cookie);
    return p;
}

uint16_t boundPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    return ntohs(a.sin_port);
}

void NetSessionTest::SetUp() {
    // The shell's hooks, as the program installs them at start-up.
    appWireLayers();
    s_wire.clear();
    memset(&g_link, 0, sizeof g_link);
    memset(&g_sess, 0, sizeof g_sess);
    memset(&g_sessionSeats, 0, sizeof g_sessionSeats);
    sessionStateClear();
    netRoleSet(NET_MASTER);
    g_link.maxPlayers = 8;
    g_link.acceptingLogins = true;
    g_gameOptions.maxPlayers = 8;
    g_gameOptions.hostPassword[0] = 0;
    linkGuardReset();
    netSetTransmitHook(capture);
    arqPoolAlloc();
    pktLatencyAlloc();
    g_sess.active = true;
}

void NetSessionTest::TearDown() {
    // Nothing queued outlives the case: with the channels quiet, their queues are dropped (the
    // senders are told, so no name list stays counted as unanswered) and the name list's wait
    // between sends runs out (more than two of its waits).
    memset(g_sessionSeats.active, 0, sizeof g_sessionSeats.active);
    for (int32_t c = 0; c < NET_CHANNELS; ++c) arqChannelDrop(c);
    for (int32_t i = 0; i < 1000; ++i) multiNameListTick();
    pktLatencyFree();
    arqPoolFree();
    netSetTransmitHook(nullptr);
    netRoleSet(NET_SINGLE);
    g_sess.active = false;
    sessionStateClear();
}

std::vector<Datagram> NetSessionTest::sent() {
    std::vector<Datagram> out(s_wire.begin(), s_wire.end());
    s_wire.clear();
    return out;
}

void NetSessionTest::tick(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        ++g_sess.netTick;
        ++g_sess.tickByte;
    }
}

void NetSessionTest::connectPeer(int32_t c, const char* user) {
    PeerLink& p = g_link.peers[c];
    memset(&p, 0, sizeof p);
    p.address = netAddrIp(0x7F000001u, static_cast<uint16_t>(40000 + c));
    p.socketSlot = SOCKET_IP;
    snprintf(p.user, sizeof p.user, "%s", user);
    channelLinkOpen(c);
    g_sess.traffic[c].countdown = 0;
}
