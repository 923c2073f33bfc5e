// The whole receive pump, host and client halves, over loopback: every datagram goes through
// the socket, the link layer (cookies, link secrets, LOGINs, GONE), the dispatch of game
// packets, the reliable channels and the frame that takes their messages, then the send pump
// answers. The first byte picks the half (bit 0: a client), whether the race runs (bit 1),
// whether the host asks for a password (bit 2) and whether the peer has shaken hands (bit 3).
// Then each datagram is a sender byte, a flags byte (bit 0: end it in the sender's link
// secret; bit 1: a LOGIN gets the host's cookie for its sender, an answer to the client's
// LOGIN its nonce), a 16-bit length and its bytes.
#include "fuzz/fuzz.h"

#include "app/app.h"
#include "net/host_local.h"
#include "net/net_local.h"
#include "platform/sockets/sockets.h"
#include "sim/race/race.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr int32_t kSenders = 3;
int32_t s_sender[kSenders] = {-1, -1, -1};
uint16_t s_senderPort[kSenders];
uint16_t s_port = 0;

void quietPut(const char*, int32_t) {}

void seed(const char* name, const std::string& bytes) {
    const std::string path = std::string(fuzz::seedFolder()) + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::exit(1);
    fclose(f);
}

std::string datagram(int sender, int flags, const void* data, size_t size) {
    std::string d(1, static_cast<char>(sender));
    d += static_cast<char>(flags);
    d += static_cast<char>(size & 0xFF);
    d += static_cast<char>(size >> 8);
    d.append(static_cast<const char*>(data), size);
    return d;
}

NetAddr senderAddress(int32_t i) {
    return netAddrIp(0x7F000001u, s_senderPort[i]);
}

void drain(void) {
    uint8_t answer[2048];
    for (int32_t s : s_sender) {
        uint32_t ip = 0;
        uint16_t port = 0;
        int32_t full = 0;
        while (sockRecvFrom(s, answer, sizeof answer, &ip, &port, &full) > 0) {
        }
    }
}

// Sender 1 as a player the host admitted (and, when it shook hands, one in the field).
void hostWithPlayer(bool shook) {
    PeerLink& p = g_link.peers[1];
    p.address = senderAddress(1);
    p.socketSlot = SOCKET_IP;
    snprintf(p.user, sizeof p.user, "%s", "ann");
    g_link.lastAddress[1] = p.address;
    linkKeyMake(g_link.key[1]);
    channelLinkOpen(1);
    g_sess.traffic[1].countdown = 0;
    if (shook) g_sessionSeats.active[1] = 1;
}

// This client logged in to sender 0, its host.
void clientOfHost(bool shook) {
    const NetAddr host = senderAddress(0);
    netLoginSend(&host, false);
    g_link.loggedIn = true;
    linkKeyMake(g_link.key[0]);
    g_sess.traffic[0].countdown = 0;
    if (shook) {
        g_sessionSeats.active[0] = 1;
        g_sessionSeats.ownSlot = 2;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (fuzz::seedFolder()) {
        uint8_t hello[HELLO_BYTES];
        pktHelloEncode(hello, "VELD", false, 4, 0, 1);
        const uint8_t car[CAR_STATE_BYTES] = {PKT_CAR_STATE, 9, 0, 0x10, 1, 2, 3, 4};
        const uint8_t ack[4] = {PKT_ACK, 1, 0, 1};
        LoginPacket login;
        linkLoginBuild(&login, "bob", "pw", 5, 9);
        PingPacket ping;
        linkPingBuild(&ping, 1234, "driver");
        seed("host", std::string("\x0e", 1) + datagram(1, 1, hello, sizeof hello) +
                         datagram(1, 1, car, sizeof car) + datagram(1, 1, ack, sizeof ack) +
                         datagram(2, 0, hello, sizeof hello) +
                         datagram(2, 2, &login, sizeof login) + datagram(0, 0, &ping, sizeof ping) +
                         datagram(1, 0, &login, sizeof login));
        pktHelloEncode(hello, "VELD", true, 4, 3, 1);
        const uint8_t position[16] = {PKT_POSITION, 3, 2, 0x08, 0x10, 0x20, 0x30, 0, 0, 1};
        GonePacket gone{LINK_GONE, {}};
        LoginReplyPacket reply;
        linkLoginReplyBuild(&reply, 3, 5, 0);
        seed("client",
             std::string("\x0b", 1) + datagram(0, 1, hello, sizeof hello) +
                 datagram(0, 1, position, sizeof position) + datagram(0, 0, hello, sizeof hello) +
                 datagram(0, 1, &gone, sizeof gone) + datagram(0, 2, &reply, sizeof reply) +
                 datagram(2, 1, hello, sizeof hello));
        std::exit(0);
    }
    fuzz::beginKernel();
    appWireLayers(); // as the program does at start-up
    chatSetPutHook(quietPut);
    bool begun = false;
    for (int32_t i = 0; i < 40 && !begun; ++i) {
        s_port = static_cast<uint16_t>(20000 + (getpid() * 17 + i * 131) % 40000);
        netSetSubstitutePort(s_port);
        begun = netBegin(false, true, false);
    }
    if (!begun) {
        std::fprintf(stderr, "fuzz_netpump: no port\n");
        std::exit(1);
    }
    for (int32_t i = 0; i < kSenders; ++i) {
        s_sender[i] = sockUdpCreate();
        uint32_t ip = 0;
        if (s_sender[i] < 0 || !sockBind(s_sender[i], 0) || !sockSetNonBlocking(s_sender[i]) ||
            !sockLocalAddress(s_sender[i], &ip, &s_senderPort[i])) {
            std::fprintf(stderr, "fuzz_netpump: no sender socket\n");
            std::exit(1);
        }
    }
    arqPoolAlloc();
    pktLatencyAlloc();
    raceWorldBegin(8);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 8192) return 0;
    const uint8_t mode = data[0];
    const bool client = mode & 1;
    for (int32_t c = 0; c < NET_CHANNELS; ++c) channelLogout(c);
    memset(&g_sess, 0, sizeof g_sess);
    memset(&g_sessionSeats, 0, sizeof g_sessionSeats);
    memset(g_link.key, 0, sizeof g_link.key);
    memset(g_link.lastKey, 0, sizeof g_link.lastKey);
    linkGuardReset();
    netRoleSet(client ? NET_SLAVE : NET_MASTER);
    g_sess.active = true;
    g_sess.sessionRunning = (mode & 2) != 0;
    g_link.acceptingLogins = !client;
    g_link.loggedIn = false;
    g_link.joinAsked = false;
    g_link.maxPlayers = 8;
    g_gameOptions.maxPlayers = 8;
    std::snprintf(g_gameOptions.hostPassword, sizeof g_gameOptions.hostPassword, "%s",
                  mode & 4 ? "pw" : "");
    arqChannelInit(client ? 0 : 1);
    if (client)
        clientOfHost(mode & 8);
    else
        hostWithPlayer(mode & 8);
    size_t at = 1;
    while (at + 4 <= size) {
        const int sender = data[at] % kSenders;
        const uint8_t flags = data[at + 1];
        size_t n = data[at + 2] | size_t{data[at + 3]} << 8;
        at += 4;
        if (n > size - at) n = size - at;
        if (n > NET_RECV_BYTES) n = NET_RECV_BYTES;
        uint8_t d[NET_RECV_BYTES + LINK_KEY_BYTES];
        memcpy(d, data + at, n);
        at += n;
        int32_t length = static_cast<int32_t>(n);
        const NetAddr from = senderAddress(sender);
        if ((flags & 2) && length == LOGIN_BYTES && rd16(d) == LINK_LOGIN && !client)
            linkCookieOf(from, d + LOGIN_BYTES - LINK_COOKIE_BYTES);
        if ((flags & 2) && client && length >= 12) {
            const uint32_t kind = rd16(d);
            if (kind == LINK_COOKIE || kind == LINK_LOGIN_REPLY)
                wr32(d + (kind == LINK_COOKIE ? 8 : 14), g_link.joinNonce);
        }
        const int32_t peer = linkFindPeer(from);
        if ((flags & 1) && peer >= 0 && length > 0) {
            memcpy(d + length, g_link.key[peer], LINK_KEY_BYTES);
            length += LINK_KEY_BYTES;
        }
        if (length > 0) sockSendTo(s_sender[sender], d, length, 0x7F000001u, s_port);
        multiReceivePump();
        multiFrame(g_sess.sessionRunning ? 6 : 4); // the race is stepped by the driving frame
        multiSendPump();
    }
    drain();
    netCarsReset();
    memset(&g_slots, 0, sizeof g_slots);
    memset(g_sessionHuman, 0, sizeof g_sessionHuman);
    return 0;
}
