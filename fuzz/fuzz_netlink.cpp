// The link packets a stranger can send: every datagram is sorted by kind and length, and a
// PONG or HOST_INFO block is decoded as the race browser would take it.
#include "fuzz/fuzz.h"

#include "net/net_local.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void seed(const char* name, const void* data, size_t size) {
    const std::string path = std::string(fuzz::seedFolder()) + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(data, 1, size, f) != size) std::exit(1);
    fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (fuzz::seedFolder()) {
        PingPacket ping;
        linkPingBuild(&ping, 1234, "driver");
        seed("ping", &ping, sizeof ping);
        LoginPacket login;
        linkLoginBuild(&login, "driver", "pw", 99);
        seed("login", &login, sizeof login);
        LoginReplyPacket reply;
        linkLoginReplyBuild(&reply, 3, 99, 250);
        seed("reply", &reply, sizeof reply);
        PongInfo info{};
        snprintf(info.hostName, sizeof info.hostName, "%s", "Host");
        snprintf(info.leaderName, sizeof info.leaderName, "%s", "Leader");
        uint8_t pong[PONG_MAX_BYTES];
        seed("pong", pong, static_cast<size_t>(linkPongEncode(pong, info)));
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > NET_RECV_BYTES) return 0;
    const int32_t n = static_cast<int32_t>(size);
    linkKindOf(data, n);
    PongInfo info;
    if (linkPongDecode(data, n, &info)) {
        char text[40];
        snprintf(text, sizeof text, "%s|%s", info.hostName, info.leaderName);
    }
    if (n > 16) linkPongDecode(data + 16, n - 16, &info);
    return 0;
}
