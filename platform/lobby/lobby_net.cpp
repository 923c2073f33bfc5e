// Plain BSD sockets for the kit and the service: UDP datagrams and length-framed TCP.
#include "platform/lobby/lobby_local.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lobby {

namespace {
// Opens IPv4 sockets and moves datagrams and length-prefixed frames over them, with poll supplying
// the time-outs. Addresses stay in host byte order in ServerAddr and are swapped only on the way
// to or from the socket calls. A failed open gives back an invalid Socket instead of throwing.
// sendFrame and recvFrame are the two ends of the TCP framing and rest on loops that carry on
// after partial transfers. The last functions convert addresses to and from text and the six-byte
// network form.
sockaddr_in toSock(const ServerAddr& a) {
    sockaddr_in s{};
    s.sin_family = AF_INET;
    s.sin_port = htons(a.port);
    s.sin_addr.s_addr = htonl(a.ip);
    return s;
}
ServerAddr fromSock(const sockaddr_in& s) {
    return {ntohl(s.sin_addr.s_addr), ntohs(s.sin_port)};
}
// False covers a time-out and a failing poll alike. An interrupted poll starts again with the full
// time-out.
bool waitFd(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int r = poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        return r > 0;
    }
}
} // namespace

Socket& Socket::operator=(Socket&& o) noexcept {
    // Without this test, self-assignment would close the descriptor and then lose it.
    if (this != &o) {
        close();
        fd = o.fd;
        o.fd = -1;
    }
    return *this;
}
Socket::~Socket() {
    close();
}
void Socket::close() {
    if (fd >= 0) ::close(fd);
    // Resetting to -1 makes a second close, or the destructor after a close, do nothing.
    fd = -1;
}

Socket udpOpen(const ServerAddr& bindTo) {
    Socket s(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!s.valid()) return s;
    const sockaddr_in a = toSock(bindTo);
    if (bind(s.fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) s.close();
    return s;
}

Socket tcpListen(const ServerAddr& bindTo) {
    Socket s(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.valid()) return s;
    const int one = 1;
    // Lets a restarted service bind its port while old connections still sit in TIME_WAIT.
    setsockopt(s.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in a = toSock(bindTo);
    if (bind(s.fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || listen(s.fd, 64) != 0)
        s.close();
    return s;
}

// The socket starts non-blocking so that poll, not the kernel's own connect time-out, bounds the
// wait. The code is kTimeout only when that wait fails; other failures leave it at kUnreachable.
Socket tcpConnect(const ServerAddr& to, uint32_t timeoutMs, int32_t* code) {
    *code = OxloAPI::kUnreachable;
    Socket s(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!s.valid()) return s;
    const sockaddr_in a = toSock(to);
    if (connect(s.fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        if (errno != EINPROGRESS) {
            s.close();
            return s;
        }
        if (!waitFd(s.fd, POLLOUT, static_cast<int>(timeoutMs))) {
            *code = OxloAPI::kTimeout;
            s.close();
            return s;
        }
        int err = 0;
        socklen_t len = sizeof err;
        // Writability only says that the attempt has finished; SO_ERROR tells whether it
        // succeeded.
        getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) {
            s.close();
            return s;
        }
    }
    // Back to blocking mode: sendAll treats EAGAIN as a failure, so a full send buffer would
    // otherwise break a frame.
    fcntl(s.fd, F_SETFL, fcntl(s.fd, F_GETFL) & ~O_NONBLOCK);
    const int one = 1;
    setsockopt(s.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    *code = OxloAPI::kOk;
    return s;
}

// Useful after binding to port 0, when the kernel picks the port. If getsockname fails, the zeroed
// structure yields address 0 and port 0.
ServerAddr localAddr(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return fromSock(a);
}

bool udpSend(int fd, const ServerAddr& to, const Bytes& b) {
    const sockaddr_in a = toSock(to);
    return sendto(fd, b.data(), b.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a),
                  sizeof a) == static_cast<ssize_t>(b.size());
}

int udpRecv(int fd, uint8_t* buf, size_t cap, ServerAddr* from, int timeoutMs) {
    if (!waitFd(fd, POLLIN, timeoutMs)) return -1;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    // MSG_TRUNC makes n the datagram's real length, so it can exceed cap while buf holds only cap
    // bytes.
    const ssize_t n = recvfrom(fd, buf, cap, MSG_TRUNC, reinterpret_cast<sockaddr*>(&a), &len);
    if (n < 0) return -2;
    if (from) *from = fromSock(a);
    // A datagram longer than the buffer reports its whole length: the caller refuses it.
    return static_cast<int>(n);
}

namespace {
bool sendAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that would end the process.
        const ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}
// Reads n bytes by the deadline: the whole read, not each piece of it, is bounded, so a
// peer trickling a byte at a time cannot hold the reader past it.
bool recvAll(int fd, uint8_t* p, size_t n, std::chrono::steady_clock::time_point deadline) {
    while (n > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0 || !waitFd(fd, POLLIN, static_cast<int>(left))) return false;
        const ssize_t r = recv(fd, p, n, 0);
        if (r < 0 && errno == EINTR) continue;
        // Zero means that the peer closed, which in the middle of a read is a failure too.
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}
} // namespace

bool sendFrame(int fd, const Bytes& b) {
    if (b.size() > kMaxFrame) return false;
    uint8_t len[4];
    // Lowest byte first: a size of 300 goes out as 44, 1, 0, 0.
    for (int i = 0; i < 4; ++i) len[i] = static_cast<uint8_t>(b.size() >> (8 * i));
    Bytes all(len, len + 4);
    all.insert(all.end(), b.begin(), b.end());
    return sendAll(fd, all.data(), all.size());
}

int recvFrame(int fd, Bytes* out, int timeoutMs, size_t maxSize, int frameMs) {
    if (!waitFd(fd, POLLIN, timeoutMs)) return 0;
    // Once a frame has begun, all of it must follow within the frame's time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(frameMs);
    uint8_t len[4];
    if (!recvAll(fd, len, 4, deadline)) return -1;
    const uint32_t n =
        len[0] | (len[1] << 8) | (len[2] << 16) | (static_cast<uint32_t>(len[3]) << 24);
    // Checked before the resize, so a peer's length cannot cause a large allocation. A refused
    // frame's body stays unread, so after -1 the stream is out of step and the connection has to
    // be dropped.
    if (n < kHeaderSize || n > kMaxFrame || n > maxSize) return -1;
    out->resize(n);
    return recvAll(fd, out->data(), n, deadline) ? 1 : -1;
}

ServerAddr parseAddr(const std::string& text, uint16_t defaultPort, bool* ok) {
    *ok = false;
    ServerAddr a;
    std::string host = text;
    a.port = defaultPort;
    const size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        host = text.substr(0, colon);
        const std::string p = text.substr(colon + 1);
        // At most five digits keeps stoul from throwing on overflow; the range test then refuses
        // 65536 to 99999.
        if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos)
            return a;
        const unsigned long v = std::stoul(p);
        if (v == 0 || v > 65535) return a;
        a.port = static_cast<uint16_t>(v);
    }
    in_addr in{};
    if (inet_pton(AF_INET, host.c_str(), &in) != 1) return a;
    a.ip = ntohl(in.s_addr);
    *ok = true;
    return a;
}

} // namespace lobby

namespace OxloAPI {

std::string AddrText(const ServerAddr& a) {
    char buf[32];
    snprintf(buf, sizeof buf, "%u.%u.%u.%u:%u", a.ip >> 24, (a.ip >> 16) & 255, (a.ip >> 8) & 255,
             a.ip & 255, a.port);
    return buf;
}

ServerAddr NetAddress::server() const {
    ServerAddr a;
    a.port = static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
    a.ip = (static_cast<uint32_t>(bytes[2]) << 24) | (bytes[3] << 16) | (bytes[4] << 8) | bytes[5];
    return a;
}

NetAddress NetAddress::from(const ServerAddr& a) {
    NetAddress n;
    n.bytes[0] = static_cast<uint8_t>(a.port >> 8);
    n.bytes[1] = static_cast<uint8_t>(a.port);
    for (int i = 0; i < 4; ++i) n.bytes[2 + i] = static_cast<uint8_t>(a.ip >> (24 - 8 * i));
    return n;
}

} // namespace OxloAPI
