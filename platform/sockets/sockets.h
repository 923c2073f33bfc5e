// The socket layer the PC's WinSock gave the game, over BSD sockets: non-blocking UDP
// datagram sockets with broadcast, their bound addresses and host-name lookup. Addresses
// are an IPv4 address and a port, both in host byte order; errors are reported with the
// WinSock 1.1 codes the game prints (10035 would block, and so on).
#ifndef PLATFORM_SOCKETS_SOCKETS_H
#define PLATFORM_SOCKETS_SOCKETS_H

#include <stdint.h>

enum : int32_t {
    SOCK_INVALID = -1,
    SOCK_ERR_INTR = 10004,
    SOCK_ERR_WOULDBLOCK = 10035,
    SOCK_ERR_NOTSOCK = 10038,
    SOCK_ERR_MSGSIZE = 10040,
    SOCK_ERR_ADDRINUSE = 10048,
    SOCK_ERR_ADDRNOTAVAIL = 10049,
    SOCK_ERR_NETDOWN = 10050,
    SOCK_ERR_NETUNREACH = 10051,
    SOCK_ERR_CONNRESET = 10054,
    SOCK_ERR_NOBUFS = 10055,
    SOCK_ERR_HOSTUNREACH = 10065,
};

// A new UDP socket; SOCK_INVALID on failure.
int32_t sockUdpCreate(void);
// Binds to INADDR_ANY and the port (0 any port).
bool sockBind(int32_t sock, uint16_t port);
bool sockSetNonBlocking(int32_t sock);
bool sockSetBroadcast(int32_t sock);
// One datagram of at most capacity bytes: its length (a longer one is cut to capacity and
// its full length is reported through truncated), 0 when none waits, -1 on an error.
int32_t sockRecvFrom(int32_t sock, void* buffer, int32_t capacity, uint32_t* ip, uint16_t* port,
                     int32_t* fullLength);
// 1 sent, 0 the socket would block, -1 an error.
int32_t sockSendTo(int32_t sock, const void* data, int32_t length, uint32_t ip, uint16_t port);
void sockClose(int32_t sock);
bool sockLocalAddress(int32_t sock, uint32_t* ip, uint16_t* port);
// The first IPv4 address of a host name or dotted text; false when it does not resolve.
bool sockResolve(const char* name, uint32_t* ip);
// The first IPv4 address of this machine's interfaces that is not loopback (127.0.0.1 when
// there is none), with its netmask.
bool sockPrimaryAddress(uint32_t* ip, uint32_t* mask);
// The WinSock code of the calling thread's last failure.
int32_t sockLastError(void);

#endif
