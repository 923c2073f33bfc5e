// The dedicated host's admin commands as its players reach them: chat lines (reliable message
// 21) of a joined player, taken by the host's message handler on a dedicated host with an
// admin password and a field of cars. The first byte picks the sending channel (of three
// joined players, bits 0-1) and whether that player first makes itself admin (bit 2); then
// each line is a length byte and its bytes.
#include "fuzz/fuzz.h"

#include "app/app.h"
#include "net/host_local.h"
#include "net/net_local.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kPlayers = 3;

bool discard(int32_t, const uint8_t*, int32_t) {
    return true;
}
void quietPut(const char*, int32_t) {}

void seed(const char* name, const std::string& bytes) {
    const std::string path = std::string(fuzz::seedFolder()) + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::exit(1);
    fclose(f);
}

std::string lines(int mode, std::initializer_list<std::string> each) {
    std::string s(1, static_cast<char>(mode));
    for (const std::string& l : each) s += static_cast<char>(l.size()) + l;
    return s;
}

void say(int32_t channel, const char* text, size_t n) {
    uint8_t payload[MSG_CHAT_TEXT + 1];
    char line[MSG_CHAT_TEXT + 1];
    const size_t k = n < MSG_CHAT_TEXT ? n : MSG_CHAT_TEXT;
    memcpy(line, text, k);
    line[k] = 0;
    const int32_t bytes = chatWrite(line, payload);
    multiHandleMessage(channel, MSG_CHAT, payload, bytes);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (fuzz::seedFolder()) {
        const std::string car = "\x1b\x83", other = "\x1b\x84";
        seed("become-admin", lines(0, {"/ADMIN letmein", "/DRP_YELLOW", "/HOLD", "/START"}));
        seed("targets", lines(4, {car + "/LAPADD", other + " /LAPREMOVE", car + "/DRP_BLACK",
                                  car + "/CLR_BLACK 4", other + "/EJECT"}));
        seed("guesses", lines(1, {"/ADMIN guess", "/admin nope", "/ADMIN letmein", "/HOLD"}));
        seed("chat", lines(6, {"hello all", car + "hi you", "/unknown", "#3 /EJECT"}));
        std::exit(0);
    }
    fuzz::beginKernel();
    appWireLayers(); // as the program does at start-up
    setOxloServerContext("admin letmein name host");
    serverArgsDefaults(nullptr);
    chatSetPutHook(quietPut);
    netSetTransmitHook(discard);
    arqPoolAlloc();
    pktLatencyAlloc();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    memset(&g_sess, 0, sizeof g_sess);
    memset(&g_sessionSeats, 0, sizeof g_sessionSeats);
    memset(&g_link, 0, sizeof g_link);
    linkGuardReset();
    adminLockoutReset();
    netRoleSet(NET_MASTER);
    g_sess.active = true;
    g_link.maxPlayers = 8;
    raceWorldBegin(8);
    static const char* const kNames[kPlayers] = {"ann", "bob", "cy"};
    for (int32_t c = 0; c < kPlayers; ++c) {
        PeerLink& p = g_link.peers[c];
        p.address = netAddrIp(0x7F00000Au + static_cast<uint32_t>(c), 5000);
        p.socketSlot = SOCKET_IP;
        snprintf(p.user, sizeof p.user, "%s", kNames[c]);
        channelLinkOpen(c);
        g_sessionSeats.active[c] = 1;
        rosterSetDriverName(c + 2, kNames[c]);
    }
    const int32_t channel = (data[0] & 3) % kPlayers;
    if (data[0] & 4) say(channel, "/ADMIN letmein", 14);
    for (size_t at = 1; at < size;) {
        const size_t n = data[at++];
        const size_t take = n < size - at ? n : size - at;
        say(channel, reinterpret_cast<const char*>(data + at), take);
        at += take;
    }
    for (int32_t c = 0; c < NET_CHANNELS; ++c) arqChannelDrop(c);
    netCarsReset();
    memset(&g_slots, 0, sizeof g_slots);
    memset(g_sessionHuman, 0, sizeof g_sessionHuman);
    return 0;
}
