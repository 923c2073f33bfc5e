#include "tests/net/net_fixture.h"

#include "app/app.h"

#include <cstring>

std::deque<Datagram> NetSessionTest::s_wire;

namespace {

bool capture(int32_t channel, const uint8_t* data, int32_t length) {
    NetSessionTest::s_wire.push_back(Datagram{channel, std::vector<uint8_t>(data, data + length)});
    return true;
}

} // namespace

void NetSessionTest::SetUp() {
    s_wire.clear();
    memset(&g_link, 0, sizeof g_link);
    memset(&g_sess, 0, sizeof g_sess);
    g_sess.role = NET_MASTER;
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
    pktLatencyFree();
    arqPoolFree();
    netSetTransmitHook(nullptr);
    g_sess.role = NET_SINGLE;
    g_sess.active = false;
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
