// A TCP server whose connections wait for their first frame without a thread: one thread
// accepts them and reads what they send until the frame is whole, and only then does a
// connection get a thread of its own. Connections still waiting are bounded per address and
// in all; a newcomer pushes out the oldest waiting one of its own address, or of the address
// that holds the most, so that slow connections from a few machines never keep a real client
// out.
#include "platform/lobby/service/service.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lobbyd {
using namespace lobby;

namespace {

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void setBlocking(int fd, bool on) {
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags >= 0) fcntl(fd, F_SETFL, on ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

} // namespace

TcpServer::TcpServer(std::string what, Log log, size_t maxConnections, size_t perAddress)
    : what_(std::move(what)), log_(std::move(log)), max_(maxConnections), perAddress_(perAddress) {}

TcpServer::~TcpServer() {
    stop();
}

bool TcpServer::start(const ServerAddr& bindTo, Handler h) {
    handler_ = std::move(h);
    listen_ = tcpListen(bindTo);
    if (!listen_.valid()) return false;
    setBlocking(listen_.fd, false);
    addr_ = localAddr(listen_.fd);
    stop_ = false;
    acceptor_ = std::thread([this] { acceptLoop(); });
    logLine(log_, "%s: listening on %s", what_.c_str(), OxloAPI::AddrText(addr_).c_str());
    return true;
}

void TcpServer::refused(const ServerAddr& peer, const char* why) {
    const bool again = lastRefusal_ == why;
    if (!again || refusals_ % 1000 == 0)
        logLine(log_, "%s: connection from %s %s (%zu so far)", what_.c_str(),
                OxloAPI::AddrText(peer).c_str(), why, refusals_ + 1);
    lastRefusal_ = why;
    ++refusals_;
}

void TcpServer::dropWaiting(size_t i, const char* why) {
    refused(waiting_[i].peer, why);
    ::close(waiting_[i].fd);
    waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
}

void TcpServer::admit(int fd, const ServerAddr& peer) {
    // The oldest waiting connection of the newcomer's address makes room for it, or, with
    // every place taken, the oldest of the address that holds the most.
    size_t mine = 0, oldestMine = waiting_.size();
    std::map<uint32_t, size_t> perIp;
    for (size_t i = 0; i < waiting_.size(); ++i) {
        ++perIp[waiting_[i].peer.ip];
        if (waiting_[i].peer.ip != peer.ip) continue;
        ++mine;
        if (oldestMine == waiting_.size()) oldestMine = i;
    }
    if (mine >= kWaitingPerAddress) {
        dropWaiting(oldestMine, "pushed out by a newer one from its address");
    } else if (waiting_.size() >= kWaitingMax) {
        const auto most = std::max_element(perIp.begin(), perIp.end(),
                                           [](auto& a, auto& b) { return a.second < b.second; });
        for (size_t i = 0; i < waiting_.size(); ++i)
            if (waiting_[i].peer.ip == most->first) {
                dropWaiting(i, "pushed out: too many waiting from its address");
                break;
            }
    }
    waiting_.push_back({fd, peer, {}, nowMs() + kFrameMs});
}

// Reads what the connection sent; true when it is done waiting (its frame whole, or it
// failed and was closed).
bool TcpServer::readMore(Waiting& w) {
    uint8_t buf[512];
    for (;;) {
        size_t want = sizeof buf;
        if (w.got.size() >= 4) {
            const uint32_t n = w.got[0] | (w.got[1] << 8) | (w.got[2] << 16) |
                               (static_cast<uint32_t>(w.got[3]) << 24);
            if (n < kHeaderSize || n > kMaxFrameBeforeLogin) return true;
            want = std::min(want, 4 + n - w.got.size());
            if (want == 0) return true;
        } else {
            want = 4 - w.got.size();
        }
        const ssize_t r = recv(w.fd, buf, want, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        if (r <= 0) {
            w.got.clear();
            return true;
        }
        w.got.insert(w.got.end(), buf, buf + r);
    }
}

bool TcpServer::frameWhole(const Waiting& w) {
    if (w.got.size() < 4) return false;
    const uint32_t n =
        w.got[0] | (w.got[1] << 8) | (w.got[2] << 16) | (static_cast<uint32_t>(w.got[3]) << 24);
    return n >= kHeaderSize && n <= kMaxFrameBeforeLogin && w.got.size() == 4 + n;
}

void TcpServer::serve(Waiting w) {
    std::lock_guard<std::mutex> g(lock_);
    for (auto it = conns_.begin(); it != conns_.end();) {
        if (*it->done) {
            it->thread.join();
            it = conns_.erase(it);
        } else {
            ++it;
        }
    }
    // One machine may hold only its share of the served connections too.
    size_t fromPeer = 0;
    for (const Conn& c : conns_) fromPeer += c.ip == w.peer.ip ? 1 : 0;
    if (conns_.size() >= max_ || fromPeer >= perAddress_) {
        refused(w.peer,
                conns_.size() < max_ ? "refused: too many from that address" : "refused: too many");
        ::close(w.fd);
        return;
    }
    setBlocking(w.fd, true);
    auto done = std::make_shared<std::atomic<bool>>(false);
    const int fd = w.fd;
    const ServerAddr peer = w.peer;
    Bytes first(w.got.begin() + 4, w.got.end());
    conns_.push_back({std::thread([this, fd, peer, done, first = std::move(first)] {
                          handler_(fd, peer, first, stop_);
                          // Closed under the lock so that stop() never shuts a reused fd.
                          std::lock_guard<std::mutex> c(lock_);
                          ::close(fd);
                          *done = true;
                      }),
                      fd, peer.ip, done});
}

void TcpServer::acceptLoop() {
    std::vector<pollfd> fds;
    while (!stop_) {
        fds.assign(1, pollfd{listen_.fd, POLLIN, 0});
        for (const Waiting& w : waiting_) fds.push_back({w.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), 200) < 0 && errno != EINTR) continue;
        // Who sent something, before the list changes.
        std::vector<int> ready;
        for (size_t i = 1; i < fds.size(); ++i)
            if (fds[i].revents) ready.push_back(fds[i].fd);
        for (size_t i = 0; i < waiting_.size();) {
            Waiting& w = waiting_[i];
            if (std::find(ready.begin(), ready.end(), w.fd) == ready.end() || !readMore(w)) {
                ++i;
                continue;
            }
            Waiting done = std::move(w);
            waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
            if (frameWhole(done))
                serve(std::move(done));
            else
                ::close(done.fd);
        }
        const int64_t now = nowMs();
        for (size_t i = 0; i < waiting_.size();) {
            if (now >= waiting_[i].deadline)
                dropWaiting(i, "closed: no whole request in time");
            else
                ++i;
        }
        if (!(fds[0].revents & POLLIN)) continue;
        for (;;) {
            sockaddr_in a{};
            socklen_t len = sizeof a;
            const int fd = accept4(listen_.fd, reinterpret_cast<sockaddr*>(&a), &len,
                                   SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) break;
            admit(fd, ServerAddr{ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)});
        }
    }
    for (const Waiting& w : waiting_) ::close(w.fd);
    waiting_.clear();
}

void TcpServer::stop() {
    if (!acceptor_.joinable()) return;
    stop_ = true;
    acceptor_.join();
    std::vector<Conn> conns;
    {
        std::lock_guard<std::mutex> g(lock_);
        conns.swap(conns_);
        for (auto& c : conns)
            if (!*c.done) shutdown(c.fd, SHUT_RDWR);
    }
    for (auto& c : conns) c.thread.join();
    listen_.close();
}

} // namespace lobbyd
