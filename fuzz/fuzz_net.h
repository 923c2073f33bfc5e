// What the network targets share: the game's network begun as a host on a free port of its
// own, and the loopback sockets whose datagrams the targets send it.
#ifndef FUZZ_FUZZ_NET_H
#define FUZZ_FUZZ_NET_H

#include "net/net_local.h"
#include "platform/sockets/sockets.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace fuzz {

// The port the network was begun on; the process ends when no port is free. The salt keeps
// two targets running side by side on ports apart.
inline uint16_t netBeginOnFreePort(int32_t salt, const char* target) {
    for (int32_t i = 0; i < 40; ++i) {
        const auto port = static_cast<uint16_t>(20000 + (getpid() * salt + i * 131) % 40000);
        netSetSubstitutePort(port);
        if (netBegin(false, true, false)) return port;
    }
    std::fprintf(stderr, "%s: no port for the host\n", target);
    std::exit(1);
}

// count non-blocking UDP sockets on loopback ports of their own, those ports in ports.
inline void udpSenders(int32_t* sockets, uint16_t* ports, int32_t count, const char* target) {
    for (int32_t i = 0; i < count; ++i) {
        sockets[i] = sockUdpCreate();
        uint32_t ip = 0;
        if (sockets[i] < 0 || !sockBind(sockets[i], 0) || !sockSetNonBlocking(sockets[i]) ||
            !sockLocalAddress(sockets[i], &ip, &ports[i])) {
            std::fprintf(stderr, "%s: no sender socket\n", target);
            std::exit(1);
        }
    }
}

} // namespace fuzz

#endif
