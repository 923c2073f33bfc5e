// A peer's game traffic as a host or a client takes it: the first byte picks the role and
// whether the rest is a stream of datagrams or of whole reliable messages, each one a length
// byte (and a type byte) followed by its bytes.
#include "fuzz/fuzz.h"

#include "app/app.h"
#include "net/net_local.h"
#include "sim/race/race.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool discard(int32_t, const uint8_t*, int32_t) {
    return true;
}

void seed(const char* name, const std::string& bytes) {
    const std::string path = std::string(fuzz::seedFolder()) + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::exit(1);
    fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    appWireLayers(); // as the program does at start-up
    fuzz::beginKernel();
    if (fuzz::seedFolder()) {
        uint8_t hello[HELLO_BYTES];
        pktHelloEncode(hello, "VELD", true, 5, 3, 1);
        seed("hello", std::string("\x00", 1) + static_cast<char>(HELLO_BYTES) +
                          std::string(reinterpret_cast<char*>(hello), HELLO_BYTES));
        const uint8_t car[CAR_STATE_BYTES] = {PKT_CAR_STATE, 9, 0, 0x10, 1, 2, 3, 4};
        seed("carstate", std::string("\x00", 1) + static_cast<char>(CAR_STATE_BYTES) +
                             std::string(reinterpret_cast<const char*>(car), sizeof car));
        std::string event = "\x02\x06\x09";
        event += std::string("\x2d\x00\x01\x00\x00\x00", 6);
        seed("event", event);
        // A host's position updates of both forms, as a running client takes them.
        memset(&g_sess, 0, sizeof g_sess);
        memset(&g_sessionSeats, 0, sizeof g_sessionSeats);
        netRoleSet(NET_MASTER);
        g_sessionSeats.active[1] = 1;
        raceWorldBegin(8);
        for (int32_t s = 0; s < 8; ++s) raceCarAt(s)->distance = 90000 * s;
        pktPositionPrepare();
        uint8_t p[POSITION_MAX_BYTES + 16];
        netStepByteSet(2);
        int32_t n = pktPositionBuild(1, p, 8);
        seed("position", std::string("\x05", 1) + static_cast<char>(n) +
                             std::string(reinterpret_cast<char*>(p), n));
        n = pktOldPositionBuild(1, p);
        seed("oldposition", std::string("\x05", 1) + static_cast<char>(n) +
                                std::string(reinterpret_cast<char*>(p), n));
        std::exit(0);
    }
    netSetTransmitHook(discard);
    arqPoolAlloc();
    raceWorldBegin(8);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    memset(&g_sess, 0, sizeof g_sess);
    memset(&g_sessionSeats, 0, sizeof g_sessionSeats);
    memset(&g_link, 0, sizeof g_link);
    netRoleSet(mode & 1 ? NET_SLAVE : NET_MASTER);
    g_sess.active = true;
    g_sess.sessionRunning = (mode & 4) != 0;
    pktLatencyAlloc();
    const int32_t c = mode & 1 ? 0 : 1;
    g_link.peers[c].connected = 1;
    g_link.peers[c].address = netAddrIp(0x7F000001u, 4000);
    arqChannelInit(c);
    g_sessionSeats.active[c] = 1;
    size_t at = 1;
    while (at < size) {
        const size_t n = data[at++];
        if (mode & 2) {
            if (at >= size) break;
            const int32_t type = data[at++];
            const size_t take = n < size - at ? n : size - at;
            multiHandleMessage(c, type, data + at, static_cast<int32_t>(take));
            at += take;
        } else {
            const size_t take = n < size - at ? n : size - at;
            if (take) multiDispatch(c, data + at, static_cast<int32_t>(take));
            at += take;
        }
    }
    // What arrived moves the remote cars and is answered, as a driving step does.
    multiRemoteCarsTick();
    multiRaceSyncSend();
    netCarsReset();
    memset(&g_slots, 0, sizeof g_slots);
    memset(g_sessionHuman, 0, sizeof g_sessionHuman);
    arqChannelDrop(c);
    pktLatencyFree();
    return 0;
}
