// A TCP server with one thread per connection, at most a bounded number at once.
#include "platform/lobby/service/service.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lobbyd {
using namespace lobby;

TcpServer::TcpServer(std::string what, Log log, size_t maxConnections, size_t perAddress)
    : what_(std::move(what)), log_(std::move(log)), max_(maxConnections), perAddress_(perAddress) {}

TcpServer::~TcpServer() {
    stop();
}

bool TcpServer::start(const ServerAddr& bindTo, Handler h) {
    handler_ = std::move(h);
    listen_ = tcpListen(bindTo);
    if (!listen_.valid()) return false;
    addr_ = localAddr(listen_.fd);
    stop_ = false;
    acceptor_ = std::thread([this] { acceptLoop(); });
    logLine(log_, "%s: listening on %s", what_.c_str(), OxloAPI::AddrText(addr_).c_str());
    return true;
}

void TcpServer::acceptLoop() {
    while (!stop_) {
        pollfd p{listen_.fd, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        sockaddr_in a{};
        socklen_t len = sizeof a;
        const int fd = accept4(listen_.fd, reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC);
        if (fd < 0) continue;
        const ServerAddr peer{ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)};
        std::lock_guard<std::mutex> g(lock_);
        for (auto it = conns_.begin(); it != conns_.end();) {
            if (*it->done) {
                it->thread.join();
                it = conns_.erase(it);
            } else {
                ++it;
            }
        }
        // One machine may hold only its share, so that it cannot take every connection.
        size_t fromPeer = 0;
        for (const Conn& c : conns_) fromPeer += c.ip == peer.ip ? 1 : 0;
        if (conns_.size() >= max_ || fromPeer >= perAddress_) {
            const bool share = conns_.size() < max_;
            if (refusalLogged_ != share + 1 || refusals_ % 1000 == 0)
                logLine(log_, "%s: connection from %s refused: %s (%zu refused so far)",
                        what_.c_str(), OxloAPI::AddrText(peer).c_str(),
                        share ? "too many from that address" : "too many", refusals_ + 1);
            refusalLogged_ = share + 1;
            ++refusals_;
            ::close(fd);
            continue;
        }
        refusalLogged_ = 0;
        auto done = std::make_shared<std::atomic<bool>>(false);
        conns_.push_back({std::thread([this, fd, peer, done] {
                              handler_(fd, peer, stop_);
                              // Closed under the lock so that stop() never shuts a reused fd.
                              std::lock_guard<std::mutex> c(lock_);
                              ::close(fd);
                              *done = true;
                          }),
                          fd, peer.ip, done});
    }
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
