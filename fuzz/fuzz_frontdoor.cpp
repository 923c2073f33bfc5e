// The network front door: datagrams from strangers and peers on loopback, read by netReceive
// as a host (LOGIN, a LOGIN again from a known peer, PINGs) or as a joining client (the
// host's COOKIE, LOGIN REPLY, LOGIN DENIED or GONE, PONGs). The first byte picks the role,
// whether the host asks for a password and whether the senders prove themselves as a real
// join would (bit 2); then each datagram is a sender byte, a 16-bit length and its bytes.
// The host's own answers are read and dropped.
#include "fuzz/fuzz.h"

#include "app/app.h"
#include "net/net_local.h"
#include "platform/sockets/sockets.h"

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

bool discard(int32_t, const uint8_t*, int32_t) {
    return true;
}

void seed(const char* name, const std::string& bytes) {
    const std::string path = std::string(fuzz::seedFolder()) + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::exit(1);
    fclose(f);
}

std::string datagram(int sender, const void* data, size_t size) {
    std::string d(1, static_cast<char>(sender));
    d += static_cast<char>(size & 0xFF);
    d += static_cast<char>(size >> 8);
    d.append(static_cast<const char*>(data), size);
    return d;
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

void receiveAll(void) {
    uint8_t buffer[NET_GAME_BYTES];
    int32_t channel = 0, length = 0;
    for (int guard = 0; guard < 64 && netReceive(buffer, sizeof buffer, &channel, &length);
         ++guard) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (fuzz::seedFolder()) {
        LoginPacket login;
        linkLoginBuild(&login, "driver", "pw", 99);
        LoginPacket other;
        linkLoginBuild(&other, "second", "", 100);
        seed("host-logins", std::string("\x06", 1) + datagram(1, &login, sizeof login) +
                                datagram(2, &other, sizeof other) +
                                datagram(1, &login, sizeof login));
        PingPacket ping;
        linkPingBuild(&ping, 1234, "driver");
        seed("host-ping", std::string("\x00", 1) + datagram(2, &ping, sizeof ping));
        LoginReplyPacket reply;
        linkLoginReplyBuild(&reply, 3, 99, 250);
        seed("client-reply", std::string("\x05", 1) + datagram(0, &reply, sizeof reply));
        LoginDeniedPacket denied{};
        uint8_t* d = reinterpret_cast<uint8_t*>(&denied);
        const int32_t kind = LINK_LOGIN_DENIED;
        std::memcpy(d, &kind, 4);
        std::snprintf(reinterpret_cast<char*>(d + 4), sizeof denied - 4, "%s",
                      "Login denied - field full!");
        seed("client-denied", std::string("\x05", 1) + datagram(0, &denied, sizeof denied) +
                                  datagram(0, &reply, sizeof reply));
        std::exit(0);
    }
    fuzz::beginKernel();
    bool begun = false;
    for (int32_t i = 0; i < 40 && !begun; ++i) {
        s_port = static_cast<uint16_t>(20000 + (getpid() * 13 + i * 131) % 40000);
        netSetSubstitutePort(s_port);
        begun = netBegin(false, true, false);
    }
    if (!begun) {
        std::fprintf(stderr, "fuzz_frontdoor: no port for the host\n");
        std::exit(1);
    }
    for (int32_t i = 0; i < kSenders; ++i) {
        s_sender[i] = sockUdpCreate();
        uint32_t ip = 0;
        if (s_sender[i] < 0 || !sockBind(s_sender[i], 0) || !sockSetNonBlocking(s_sender[i]) ||
            !sockLocalAddress(s_sender[i], &ip, &s_senderPort[i])) {
            std::fprintf(stderr, "fuzz_frontdoor: no sender socket\n");
            std::exit(1);
        }
    }
    arqPoolAlloc();
    pktLatencyAlloc();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    const bool client = mode & 1;
    for (int32_t c = 0; c < NET_CHANNELS; ++c) channelLogout(c);
    memset(&g_sess, 0, sizeof g_sess);
    memset(&g_sessionSeats, 0, sizeof g_sessionSeats);
    netRoleSet(client ? NET_SLAVE : NET_MASTER);
    g_sess.active = true;
    g_link.acceptingLogins = !client;
    g_link.loggedIn = false;
    linkGuardReset(); // no refusal or password wait carried from the last input
    g_link.maxPlayers = 8;
    g_gameOptions.maxPlayers = 8;
    std::snprintf(g_gameOptions.hostPassword, sizeof g_gameOptions.hostPassword, "%s",
                  mode & 2 ? "pw" : "");
    if (client) {
        // Sender 0 is the host this client asked to join.
        const NetAddr host = netAddrIp(0x7F000001u, s_senderPort[0]);
        netSetTransmitHook(discard);
        netLoginSend(&host, false);
        netSetTransmitHook(nullptr);
    } else {
        g_link.joinAsked = false;
    }
    size_t at = 1;
    while (at + 3 <= size) {
        const int sender = data[at] % kSenders;
        size_t n = data[at + 1] | size_t{data[at + 2]} << 8;
        at += 3;
        if (n > size - at) n = size - at;
        // With bit 2 of the mode, what the senders send is what the senders of a real join
        // would: a LOGIN brings back the cookie of its sender's address, an answer to the
        // client's LOGIN its nonce.
        uint8_t d[NET_RECV_BYTES];
        if (n > sizeof d) n = sizeof d;
        memcpy(d, data + at, n);
        if ((mode & 4) && n == LOGIN_BYTES && rd16(d) == LINK_LOGIN && !client)
            linkCookieOf(netAddrIp(0x7F000001u, s_senderPort[sender]),
                         d + LOGIN_BYTES - LINK_COOKIE_BYTES);
        if ((mode & 4) && client && n >= 16) {
            const uint32_t kind = rd16(d);
            if (kind == LINK_COOKIE) wr32(d + 8, g_link.joinNonce);
            if (kind == LINK_LOGIN_REPLY && n == LOGIN_REPLY_BYTES) wr32(d + 14, g_link.joinNonce);
            if (kind == LINK_LOGIN_DENIED && n == LOGIN_DENIED_BYTES)
                wr32(d + 80, g_link.joinNonce);
        }
        if (n > 0) sockSendTo(s_sender[sender], d, static_cast<int32_t>(n), 0x7F000001u, s_port);
        at += n;
        receiveAll();
    }
    receiveAll();
    drain();
    // What a client learned of its join is read as the join screen would.
    if (client && g_link.joinDenied) {
        char text[sizeof g_link.joinDeniedText + 1];
        std::snprintf(text, sizeof text, "%s", g_link.joinDeniedText);
    }
    return 0;
}
