// BSD sockets under the names the network layer uses. Only what a datagram game needs: no
// streams, no blocking calls.
#include "platform/sockets/sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Holds the code of this thread's latest recorded failure. Successful calls leave it as it was, so
// it means something only straight after a call that reported one.
thread_local int32_t t_lastError = 0;

// EWOULDBLOCK needs no case because on Linux it equals EAGAIN, and a duplicate label would not
// compile. An errno without a case, such as ETIMEDOUT (110), becomes 10000 + 110 + 200 = 10310.
int32_t codeOf(int e) {
    switch (e) {
    case EINTR: return SOCK_ERR_INTR;
    case EAGAIN: return SOCK_ERR_WOULDBLOCK;
    case EBADF:
    case ENOTSOCK: return SOCK_ERR_NOTSOCK;
    case EMSGSIZE: return SOCK_ERR_MSGSIZE;
    case EADDRINUSE: return SOCK_ERR_ADDRINUSE;
    case EADDRNOTAVAIL: return SOCK_ERR_ADDRNOTAVAIL;
    case ENETDOWN: return SOCK_ERR_NETDOWN;
    case ENETUNREACH: return SOCK_ERR_NETUNREACH;
    case ECONNREFUSED:
    case ECONNRESET: return SOCK_ERR_CONNRESET;
    case ENOBUFS:
    case ENOMEM: return SOCK_ERR_NOBUFS;
    case EHOSTUNREACH: return SOCK_ERR_HOSTUNREACH;
    default: return 10000 + (e & 0xFF) + 200; // outside the named range: printed "unknown"
    }
}

// Returns false so that callers can write "call succeeded || fail()". It must run before anything
// else can overwrite errno.
bool fail(void) {
    t_lastError = codeOf(errno);
    return false;
}

sockaddr_in addrOf(uint32_t ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip);
    a.sin_port = htons(port);
    return a;
}

} // namespace

int32_t sockUdpCreate(void) {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (s < 0) {
        fail();
        return SOCK_INVALID;
    }
    return s;
}

bool sockBind(int32_t sock, uint16_t port) {
    const sockaddr_in a = addrOf(INADDR_ANY, port);
    return bind(sock, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 || fail();
}

bool sockSetNonBlocking(int32_t sock) {
    // The current flags are read first so that O_NONBLOCK is added to them rather than replacing
    // them.
    const int flags = fcntl(sock, F_GETFL, 0);
    return (flags >= 0 && fcntl(sock, F_SETFL, flags | O_NONBLOCK) == 0) || fail();
}

// Without this option the kernel refuses a send to a broadcast address.
bool sockSetBroadcast(int32_t sock) {
    const int on = 1;
    return setsockopt(sock, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 || fail();
}

// An empty datagram also returns 0, but it fills ip, port and fullLength, which a return for
// nothing waiting leaves untouched.
int32_t sockRecvFrom(int32_t sock, void* buffer, int32_t capacity, uint32_t* ip, uint16_t* port,
                     int32_t* fullLength) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    // MSG_TRUNC reports the datagram's real length, so an oversized one is known as such.
    const ssize_t n = recvfrom(sock, buffer, capacity > 0 ? static_cast<size_t>(capacity) : 0,
                               MSG_TRUNC, reinterpret_cast<sockaddr*>(&a), &len);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            t_lastError = SOCK_ERR_WOULDBLOCK;
            return 0;
        }
        fail();
        return -1;
    }
    if (ip) *ip = ntohl(a.sin_addr.s_addr);
    if (port) *port = ntohs(a.sin_port);
    if (fullLength) *fullLength = static_cast<int32_t>(n);
    // With MSG_TRUNC n can exceed what was stored: a 1500-byte datagram read into 512 bytes gives
    // fullLength 1500 and returns 512.
    return static_cast<int32_t>(n < capacity ? n : capacity);
}

int32_t sockSendTo(int32_t sock, const void* data, int32_t length, uint32_t ip, uint16_t port) {
    const sockaddr_in a = addrOf(ip, port);
    const ssize_t n = sendto(sock, data, length > 0 ? static_cast<size_t>(length) : 0, MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&a), sizeof a);
    if (n >= 0) return 1;
    // A full send buffer (ENOBUFS) counts as would-block here, so the caller sees 0 rather than
    // the -1 of an error.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) {
        t_lastError = SOCK_ERR_WOULDBLOCK;
        return 0;
    }
    fail();
    return -1;
}

// Negative handles are ignored, so SOCK_INVALID may be passed.
void sockClose(int32_t sock) {
    if (sock >= 0) close(sock);
}

// After a bind to port 0 this tells which port the kernel chose. A socket bound to INADDR_ANY
// reports address 0.
bool sockLocalAddress(int32_t sock, uint32_t* ip, uint16_t* port) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len) != 0) return fail();
    if (a.sin_family != AF_INET) {
        t_lastError = SOCK_ERR_NOTSOCK;
        return false;
    }
    if (ip) *ip = ntohl(a.sin_addr.s_addr);
    if (port) *port = ntohs(a.sin_port);
    return true;
}

// Failure leaves both *ip and the last error code unchanged, since getaddrinfo reports through its
// own return value.
bool sockResolve(const char* name, uint32_t* ip) {
    if (!name || !*name) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &res) != 0 || !res) return false;
    const auto* a = reinterpret_cast<const sockaddr_in*>(res->ai_addr);
    *ip = ntohl(a->sin_addr.s_addr);
    freeaddrinfo(res);
    return true;
}

bool sockPrimaryAddress(uint32_t* ip, uint32_t* mask) {
    *ip = INADDR_LOOPBACK;
    *mask = 0xFF000000u;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return fail();
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        // An interface may have no address at all, so the null test must come before the family is
        // read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_LOOPBACK) ||
            !(i->ifa_flags & IFF_UP))
            continue;
        *ip = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        *mask = i->ifa_netmask
                    ? ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr)
                    : 0xFFFFFF00u;
        break;
    }
    freeifaddrs(list);
    // Finding no suitable interface still counts as success, with the loopback defaults set at the
    // top left in place.
    return true;
}

int32_t sockLastError(void) {
    return t_lastError;
}
