// The socket table: three datagram sockets (slot 0 IPX, slot 1 UDP, slot 2 a spare UDP
// socket on any port) over the platform's sockets. IPX has no stack here: an IPX socket is a
// UDP socket on the port after the IPX socket number, and an IPX node is the sender's IPv4
// address and UDP port (docs/formats.md), so the IPX paths run on any IP network.
#include "net/net_local.h"

#include "platform/sockets/sockets.h"
#include "platform/vexcore/vexcore.h"

#include <cstring>

namespace {

// Kept byte-swapped, as are s_gamePort and s_substitute: 24900 is 0x6144, and swap16 turns it into
// 0x4461, which is 17505. Code that binds must swap it back first; code that fills an address
// writes it as it stands.
constexpr uint16_t kDefaultGamePort = 24900; // as placed into an address: 17505 on the wire

// Indexed by slot together with s_family; SOCK_INVALID marks a slot that is free to open.
int32_t s_socket[NET_SOCKET_SLOTS] = {SOCK_INVALID, SOCK_INVALID, SOCK_INVALID};
int32_t s_family[NET_SOCKET_SLOTS] = {0, 0, 0};
uint16_t s_gamePort = kDefaultGamePort;
// Zero means that no substitute was set. SocketBegin is what copies it into s_gamePort, so a port
// set later waits for the next SocketBegin.
uint16_t s_substitute = 0;
// Zero means not worked out yet; ipxLocalNetwork fills it on first use.
uint32_t s_ipxNetwork = 0;
int32_t s_openError = 0; // why the last socketOpen could not bind its port

// Its own inverse, so the same call converts in either direction. The cast drops the bits that the
// shift pushes above 16.
uint16_t swap16(uint16_t v) {
    return static_cast<uint16_t>(v << 8 | v >> 8);
}

// Reports a bad slot as an error. socketIsOpen and socketGetLocalAddress test the range
// themselves, because there a bad slot is an ordinary "no".
bool slotOk(int32_t slot) {
    if (slot >= 0 && slot < NET_SOCKET_SLOTS) return true;
    _Error("%s\n", "Bad socket number");
    return false;
}

// Where a record sends to over UDP; false for a family this layer does not carry.
bool udpTarget(const NetAddr& a, uint32_t* ip, uint16_t* port) {
    if (netAddrFamily(a) == FAMILY_IP) {
        *ip = netAddrIpHost(a);
        *port = netAddrPortHost(a);
        return true;
    }
    // On false the outputs are left unwritten.
    if (netAddrFamily(a) != FAMILY_IPX) return false;
    // The socket number is stored high byte first, so bytes 0x44 0x61 read as 17505.
    const uint16_t sock = static_cast<uint16_t>(a.b[12] << 8 | a.b[13]);
    bool broadcast = true;
    // Only a node of six 0xFF bytes is a broadcast. It has to be caught before the node is split
    // into address and port, which would otherwise give port 65535.
    for (int i = 6; i < 12; ++i) broadcast = broadcast && a.b[i] == 0xFF;
    if (broadcast) {
        *ip = 0xFFFFFFFFu;
        *port = ipxUdpPort(sock);
        return true;
    }
    *ip = static_cast<uint32_t>(a.b[6]) << 24 | a.b[7] << 16 | a.b[8] << 8 | a.b[9];
    // ipxSender puts the sender's real UDP port here, so a reply reaches a peer that had to bind
    // some other port. A zero port falls back to the one derived from the socket number: 17505
    // gives 17506.
    const uint16_t p = static_cast<uint16_t>(a.b[10] << 8 | a.b[11]);
    *port = p ? p : ipxUdpPort(sock);
    return true;
}

// Packs the sender so that udpTarget unpacks the same address and port: network in bytes 2 to 5,
// IPv4 address in 6 to 9, UDP port in 10 and 11, socket number in 12 and 13.
NetAddr ipxSender(uint32_t ip, uint16_t port) {
    NetAddr a{};
    wr16(a.b, FAMILY_IPX);
    const uint32_t net = ipxLocalNetwork();
    a.b[2] = static_cast<uint8_t>(net >> 24);
    a.b[3] = static_cast<uint8_t>(net >> 16);
    a.b[4] = static_cast<uint8_t>(net >> 8);
    a.b[5] = static_cast<uint8_t>(net);
    a.b[6] = static_cast<uint8_t>(ip >> 24);
    a.b[7] = static_cast<uint8_t>(ip >> 16);
    a.b[8] = static_cast<uint8_t>(ip >> 8);
    a.b[9] = static_cast<uint8_t>(ip);
    a.b[10] = static_cast<uint8_t>(port >> 8);
    a.b[11] = static_cast<uint8_t>(port);
    // This is our own game port, not one learned from the sender; udpTarget needs it only for a
    // broadcast or when the node holds no port.
    wr16(a.b + 12, s_gamePort);
    return a;
}

} // namespace

int32_t netAddrFamily(const NetAddr& a) {
    return rd16(a.b);
}

// Takes both values in host order and stores them high byte first: port 17505 becomes 0x44 0x61 in
// bytes 2 and 3. The bytes not written stay zero.
NetAddr netAddrIp(uint32_t ip, uint16_t port) {
    NetAddr a{};
    wr16(a.b, FAMILY_IP);
    a.b[2] = static_cast<uint8_t>(port >> 8);
    a.b[3] = static_cast<uint8_t>(port);
    a.b[4] = static_cast<uint8_t>(ip >> 24);
    a.b[5] = static_cast<uint8_t>(ip >> 16);
    a.b[6] = static_cast<uint8_t>(ip >> 8);
    a.b[7] = static_cast<uint8_t>(ip);
    return a;
}

// Meaningful for FAMILY_IP records only; in an IPX record bytes 4 to 7 straddle the network and
// the node.
uint32_t netAddrIpHost(const NetAddr& a) {
    return static_cast<uint32_t>(a.b[4]) << 24 | a.b[5] << 16 | a.b[6] << 8 | a.b[7];
}

uint16_t netAddrPortHost(const NetAddr& a) {
    return static_cast<uint16_t>(a.b[2] << 8 | a.b[3]);
}

// IP records compare port and address (6 bytes). IPX records compare network and node (10 bytes)
// and ignore the socket number; the node includes the UDP port, so two programs on one machine
// still differ. Records of another family never match, even when identical.
bool netAddrSame(const NetAddr& a, const NetAddr& b) {
    if (netAddrFamily(a) != netAddrFamily(b)) return false;
    if (netAddrFamily(a) == FAMILY_IP) return memcmp(a.b + 2, b.b + 2, 6) == 0;
    if (netAddrFamily(a) == FAMILY_IPX) return memcmp(a.b + 2, b.b + 2, 10) == 0;
    return false;
}

// The offset of one lets the IPX and UDP slots be open together, on 17506 and 17505 by default.
// 65535 plus one would wrap to 0, which asks bind for any port, so it steps down instead.
uint16_t ipxUdpPort(uint16_t socketNumber) {
    return socketNumber == 0xFFFF ? 0xFFFE : static_cast<uint16_t>(socketNumber + 1);
}

uint32_t ipxLocalNetwork(void) {
    if (s_ipxNetwork == 0) {
        uint32_t ip = 0, mask = 0;
        sockPrimaryAddress(&ip, &mask);
        // The network number is the subnet part of the primary address. A result of zero becomes
        // 1, since zero would read as "not worked out yet" here.
        s_ipxNetwork = (ip & mask) ? (ip & mask) : 1;
    }
    return s_ipxNetwork;
}

// Takes the port in host order. One outside 100 to 65535 is reported and the earlier setting
// stays.
void netSetSubstitutePort(int32_t port) {
    if (port < 100 || port > 65535) {
        _Error("%s\n", "Bad substitute port!");
        return;
    }
    s_substitute = swap16(static_cast<uint16_t>(port));
}

// Byte-swapped, or 0 when none is set: port 5000 (0x1388) comes back as 34835 (0x8813).
uint16_t netSubstitutePort(void) {
    return s_substitute;
}

uint16_t socketGamePort(void) {
    return s_gamePort;
}

int32_t socketOpenError(void) {
    return s_openError;
}

// Forgets the handles without closing them, so open sockets must go through socketClose before
// this is called again. Clearing the network number makes the next use read the primary address
// afresh.
bool SocketBegin(void) {
    for (int32_t i = 0; i < NET_SOCKET_SLOTS; ++i) {
        s_socket[i] = SOCK_INVALID;
        s_family[i] = 0;
    }
    s_gamePort = s_substitute ? s_substitute : kDefaultGamePort;
    s_ipxNetwork = 0;
    // BSD sockets need no start-up; the version and socket-count checks of the old stack
    // always pass.
    return true;
}

bool socketIsOpen(int32_t slot) {
    return slot >= 0 && slot < NET_SOCKET_SLOTS && s_socket[slot] != SOCK_INVALID;
}

bool socketOpen(int32_t slot, int32_t family, bool anyPortWhenTaken) {
    if (!slotOk(slot)) return false;
    if (s_socket[slot] != SOCK_INVALID) {
        _Error("%s\n", "Socket in use");
        return false;
    }
    // Checked before a socket is created, so a refused family leaves the slot free. 10047 is the
    // code wsaErrorName shows as WSAEAFNOSUPPORT.
    if (family != FAMILY_IP && family != FAMILY_IPX) {
        wsaErrorPrint(10047, "socket()");
        return false;
    }
    const int32_t s = sockUdpCreate();
    s_socket[slot] = s;
    if (s == SOCK_INVALID) {
        wsaErrorPrint(sockLastError(), "socket()");
        return false;
    }
    // socketRecv and socketGetLocalAddress choose the form of the address record by this.
    s_family[slot] = family;
    const uint16_t port = swap16(s_gamePort);
    // With the default game port: 17506 for IPX, 17505 for UDP, and 0 for the spare slot, which
    // lets the system pick.
    const uint16_t bindPort =
        family == FAMILY_IPX ? ipxUdpPort(port) : (slot == SOCKET_SPARE ? 0 : port);
    s_openError = 0;
    if (!sockBind(s, bindPort)) {
        s_openError = sockLastError();
        wsaErrorPrint(s_openError, "bind()");
        // Another program (another copy of the game) holds the port: a client can talk from
        // any port, since its host answers whichever it hears it from.
        if (s_openError != SOCK_ERR_ADDRINUSE || !anyPortWhenTaken || !sockBind(s, 0)) return false;
        uint32_t ip = 0;
        uint16_t own = 0;
        sockLocalAddress(s, &ip, &own);
        DebugPrintf("Port %u is in use (another copy of the game?): this one uses port %u\n",
                    bindPort, own);
        // The second bind worked, so socketOpenError must not go on reporting the first failure.
        s_openError = 0;
    }
    // socketRecv relies on this to return at once when nothing is waiting.
    if (!sockSetNonBlocking(s)) {
        wsaErrorPrint(sockLastError(), "ioctlsocket()");
        return false;
    }
    // Without this the system refuses the sends that udpTarget aims at the broadcast address.
    if (!sockSetBroadcast(s)) {
        wsaErrorPrint(sockLastError(), "bcast-setsockopt()");
        return false;
    }
    return true;
}

// Returns 0 alike for an error, an empty queue and an empty datagram. The outputs from and
// fullLength are written only when the result is above zero, and either may be null.
int32_t socketRecv(int32_t slot, NetAddr* from, void* buffer, int32_t capacity,
                   int32_t* fullLength) {
    if (!slotOk(slot)) return 0;
    if (s_socket[slot] == SOCK_INVALID) {
        _Error("%s\n", "Receiving on nonexistent socket");
        return 0;
    }
    uint32_t ip = 0;
    uint16_t port = 0;
    int32_t full = 0;
    const int32_t n = sockRecvFrom(s_socket[slot], buffer, capacity, &ip, &port, &full);
    if (n < 0) {
        wsaErrorPrint(sockLastError(), "recvfrom()");
        return 0;
    }
    if (n == 0) {
        // An empty datagram reads as nothing as well; say so only when one really came.
        if (sockLastError() != SOCK_ERR_WOULDBLOCK && full == 0 && ip != 0)
            DebugPrintf("recv'ing on closed conn?\n");
        return 0;
    }
    if (fullLength) *fullLength = full;
    // The sender is given in the slot's own family, so passing the record back to socketSend
    // answers the same address and port.
    if (from) *from = s_family[slot] == FAMILY_IPX ? ipxSender(ip, port) : netAddrIp(ip, port);
    return n;
}

// True means only that the send raised no error, not that the datagram arrived. The record's
// family decides the target; it is not compared with the slot's.
bool socketSend(int32_t slot, const NetAddr* to, const void* data, int32_t length) {
    if (!slotOk(slot)) return false;
    if (s_socket[slot] == SOCK_INVALID) {
        _Error("%s\n", "Sending on nonexistent socket");
        return false;
    }
    uint32_t ip = 0;
    uint16_t port = 0;
    if (!to || !udpTarget(*to, &ip, &port)) {
        wsaErrorPrint(10047, "sendto()");
        return false;
    }
    const int32_t r = sockSendTo(s_socket[slot], data, length, ip, port);
    if (r >= 0) return true; // would block: the datagram is simply dropped
    wsaErrorPrint(sockLastError(), "sendto()");
    return false;
}

void socketClose(int32_t slot) {
    if (!slotOk(slot)) return;
    if (s_socket[slot] == SOCK_INVALID) {
        _Error("%s\n", "Trying to close nonexistent socket");
        return;
    }
    sockClose(s_socket[slot]);
    s_socket[slot] = SOCK_INVALID;
    s_family[slot] = 0;
}

// SocketBegin acquires nothing that needs undoing; sockets are closed one at a time by
// socketClose.
void socketEnd(void) {}

// The game port is already in the swapped form, so it is written unchanged. An IP record for the
// spare slot keeps its port, as that slot is not bound to the game port.
void socketSetPort(NetAddr* address, int32_t slot) {
    if (!address) return;
    const int32_t family = netAddrFamily(*address);
    if (family == FAMILY_IP && slot != SOCKET_SPARE)
        wr16(address->b + 2, s_gamePort);
    else if (family == FAMILY_IPX)
        wr16(address->b + 12, s_gamePort);
}

bool socketGetLocalAddress(int32_t slot, NetAddr* address) {
    uint32_t ip = 0;
    uint16_t port = 0;
    if (slot < 0 || slot >= NET_SOCKET_SLOTS || s_socket[slot] == SOCK_INVALID ||
        !sockLocalAddress(s_socket[slot], &ip, &port)) {
        DebugPrintf("Couldn't get socket local addresses\n");
        return false;
    }
    if (s_family[slot] == FAMILY_IPX) {
        // For IPX only the port of the bound socket is kept; the node is built from the primary
        // address, the same source as the network number.
        uint32_t primary = 0, mask = 0;
        sockPrimaryAddress(&primary, &mask);
        *address = ipxSender(primary, port);
    } else {
        *address = netAddrIp(ip, port);
    }
    DebugPrintf("Got local address\n");
    return true;
}

// Returns string literals, so the result stays valid and must not be freed.
const char* wsaErrorName(int32_t code) {
    switch (code) {
    case 10004: return "WSAEINTR";
    case 10009: return "WSAEBADF";
    case 10013: return "WSAEACCES";
    case 10014: return "WSAEFAULT";
    case 10022: return "WSAEINVAL";
    case 10024: return "WSAEMFILE";
    case 10035: return "WSAEWOULDBLOCK";
    case 10036: return "WSAEINPROGRESS";
    case 10037: return "WSAEALREADY";
    case 10038: return "WSAENOTSOCK";
    case 10039: return "WSAEDESTADDRREQ";
    case 10040: return "WSAEMSGSIZE";
    case 10041: return "WSAEPROTOTYPE";
    case 10042: return "WSAENOPROTOOPT";
    case 10043: return "WSAEPROTONOSUPPORT";
    case 10044: return "WSAESOCKTNOSUPPORT";
    case 10045: return "WSAEOPNOTSUPP";
    case 10046: return "WSAEPFNOSUPPORT";
    case 10047: return "WSAEAFNOSUPPORT";
    case 10048: return "WSAEADDRINUSE";
    case 10049: return "WSAEADDRNOTAVAIL";
    case 10050: return "WSAENETDOWN";
    case 10051: return "WSAENETUNREACH";
    case 10052: return "WSAENETRESET";
    case 10053: return "WSAECONNABORTED";
    case 10054: return "WSAECONNRESET";
    case 10055: return "WSAENOBUFS";
    case 10056: return "WSAEISCONN";
    case 10057: return "WSAENOTCONN";
    case 10058: return "WSAESHUTDOWN";
    case 10059: return "WSAETOOMANYREFS";
    case 10060: return "WSAETIMEDOUT";
    case 10061: return "WSAECONNREFUSED";
    case 10062: return "WSAELOOP";
    case 10063: return "WSAENAMETOOLONG";
    case 10064: return "WSAEHOSTDOWN";
    case 10065: return "WSAEHOSTUNREACH";
    case 10066: return "WSAENOTEMPTY";
    case 10067: return "WSAEPROCLIM";
    case 10068: return "WSAEUSERS";
    case 10069: return "WSAEDQUOT";
    case 10070: return "WSAESTALE";
    case 10071: return "WSAEREMOTE";
    case 10091: return "WSASYSNOTREADY";
    case 10092: return "WSAVERNOTSUPPORTED";
    case 10093: return "WSANOTINITIALISED";
    case 10101: return "WSAEDISCON";
    default: return "unknown";
    }
}

void wsaErrorPrint(int32_t code, const char* label) {
    DebugPrintf("WSAErr (%s): %s\n", label, wsaErrorName(code));
}
