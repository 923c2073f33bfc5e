// The whole service: sets up the directory tree and starts its servers.
#include "platform/lobby/service/service.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <csignal>
#include <fstream>
#include <poll.h>
#include <sodium.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn so that a room process gets this process's environment; POSIX leaves the
// declaration to the program.
extern char** environ;

namespace lobbyd {
using namespace lobby;

namespace {
DataObject textObject(const std::string& type, const std::string& text) {
    return {type, Bytes(text.begin(), text.end())};
}
// Makes the keys for sessions_, started_ and the login guard, so "Alice" and "alice" meet in one
// entry. The cast matters because tolower is undefined for negative char values other than EOF.
std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}
} // namespace

// Reads one "key value" pair per line, splitting at the first space, so a value may itself hold
// spaces. It stops at the first bad line with path and line number in error; settings from earlier
// lines are by then already in cfg.
bool configRead(const std::string& path, Config* cfg, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::string line;
    int n = 0;
    bool arenasGiven = false, versionsGiven = false;
    while (std::getline(in, line)) {
        ++n;
        // Files with CRLF line ends leave a '\r' that would otherwise become part of the value.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const size_t sp = line.find(' ');
        const std::string key = line.substr(0, sp);
        // A line without a space is a key with an empty value: "motd" alone clears the message,
        // while "port" alone fails in number.
        const std::string value = sp == std::string::npos ? "" : line.substr(sp + 1);
        // Takes a whole decimal number from 0 to max. *end catches trailing text ("80x" stops at
        // 'x'), errno catches overflow, and out is left alone on failure.
        auto number = [&](long max, long* out) {
            char* end = nullptr;
            errno = 0;
            const long v = strtol(value.c_str(), &end, 10);
            if (value.empty() || *end || errno || v < 0 || v > max) return false;
            *out = v;
            return true;
        };
        long v = 0;
        bool ok = true;
        if (key == "product") {
            ok = nameOk(value, kMaxName, false);
            cfg->product = value;
        } else if (key == "sibling") {
            ok = nameOk(value, kMaxName, false);
            cfg->siblingProduct = value;
        } else if (key == "sibling_room") {
            ok = nameOk(value, 59, true);
            cfg->siblingRooms.push_back(value);
        } else if (key == "arena") {
            // The first arena line drops the default arenas and later ones add to the list, so a
            // file naming two arenas ends with exactly those two. The version lines work the same
            // way.
            if (!arenasGiven) cfg->arenas.clear();
            arenasGiven = true;
            ok = nameOk(value, 59, true);
            cfg->arenas.push_back(value);
        } else if (key == "motd") {
            cfg->motd = value;
            ok = value.size() <= kMaxObject;
        } else if (key == "version") {
            if (!versionsGiven) cfg->versions.clear();
            versionsGiven = true;
            cfg->versions.push_back(value);
        } else if (key == "data") {
            cfg->dataDir = value;
        } else if (key == "bind") {
            bool good = false;
            cfg->bindIp = parseAddr(value, 1, &good).ip;
            ok = good;
        } else if (key == "port") {
            // 0 is accepted and leaves the choice of port to the system; start reads the real one
            // back for the directory. On a bad number v is still 0, but the load fails below.
            ok = number(65535, &v);
            cfg->dirPort = static_cast<uint16_t>(v);
        } else if (key == "auth_port") {
            ok = number(65535, &v);
            cfg->authPort = static_cast<uint16_t>(v);
        } else if (key == "factory_port") {
            ok = number(65535, &v);
            cfg->factoryPort = static_cast<uint16_t>(v);
        } else if (key == "firewall_port") {
            ok = number(65535, &v);
            cfg->firewallPort = static_cast<uint16_t>(v);
        } else if (key == "cert_lifetime") {
            // At most 2592000, which is thirty days in seconds. Zero is refused because a
            // certificate would expire the moment it was issued.
            ok = number(86400 * 30, &v) && v > 0;
            cfg->certLifetime = v;
        } else if (key == "room_capacity") {
            // Client ids are 16-bit and 0 is reserved, leaving 65535. A limit of 65000 keeps some
            // free, so the search for an unused id in a room can end.
            ok = number(65000, &v) && v > 0;
            cfg->roomCapacity = static_cast<size_t>(v);
        } else {
            *error = path + ":" + std::to_string(n) + ": unknown setting '" + key + "'";
            return false;
        }
        if (!ok) {
            *error = path + ":" + std::to_string(n) + ": bad value for '" + key + "'";
            return false;
        }
    }
    return true;
}

// An empty clock or log is replaced by a default. The later members are built from log_ and
// clock_, not from the parameters, which have been moved from; so those two and cfg_ must be
// declared ahead of them.
LobbyService::LobbyService(Config cfg, Clock clock, Log log)
    : cfg_(std::move(cfg)), clock_(clock ? std::move(clock) : Clock(unixNow)),
      log_(log ? std::move(log)
               : Log([](const std::string& s) { fprintf(stderr, "lobbyd: %s\n", s.c_str()); })),
      accounts_(log_, cfg_.fastHash), auth_("identity", log_), factory_("factory", log_),
      guard_(clock_) {}

LobbyService::~LobbyService() {
    stop();
}

// Brings the service up in order of need: signing key and accounts, then sockets, then directory
// entries with the real addresses, then the UDP threads. On failure it returns false with error
// set and may leave earlier parts running, which stop() or the destructor takes down.
bool LobbyService::start(std::string* error) {
    if (!signer_.loadOrCreate(cfg_.dataDir, error)) return false;
    if (!accounts_.open(cfg_.dataDir + "/accounts.db")) {
        *error = "cannot open the account database in " + cfg_.dataDir;
        return false;
    }
    // Must exist before factory_ starts, since serveFactory adds entries to it from another
    // thread.
    dir_ = std::make_unique<Directory>(cfg_, clock_, log_);
    const ServerAddr any{cfg_.bindIp, 0};

    dirSock_ = udpOpen({cfg_.bindIp, cfg_.dirPort});
    fwSock_ = udpOpen({cfg_.bindIp, cfg_.firewallPort});
    // A second socket on a port the system picks; firewallLoop sends its unsolicited answer from
    // here.
    fwOther_ = udpOpen(any);
    if (!dirSock_.valid() || !fwSock_.valid() || !fwOther_.valid()) {
        *error = "cannot open the directory or firewall ports";
        return false;
    }
    // Read back from the sockets because a configured port of 0 is replaced by a real one at bind.
    dirAddr_ = localAddr(dirSock_.fd);
    fwAddr_ = localAddr(fwSock_.fd);
    if (!auth_.start({cfg_.bindIp, cfg_.authPort},
                     [this](int fd, const ServerAddr& peer, const Bytes& first,
                            const std::atomic<bool>&) { serveAuth(fd, peer, first); }) ||
        !factory_.start({cfg_.bindIp, cfg_.factoryPort},
                        [this](int fd, const ServerAddr& peer, const Bytes& first,
                               const std::atomic<bool>&) { serveFactory(fd, peer, first); })) {
        *error = "cannot open the identity or factory ports";
        return false;
    }

    std::string versions;
    // One version per line: "1.0" and "1.1" become "1.0\n1.1\n".
    for (const auto& v : cfg_.versions) versions += v + "\n";
    const std::string product = "/" + cfg_.product;
    dir_->addDirectory("/", {textObject("Version", versions)}, false, false);
    dir_->addDirectory("/VantorServers", {}, false, false);
    dir_->addDirectory(product,
                       {textObject("Motd", cfg_.motd), textObject("ValidVersions", versions)}, true,
                       false);
    dir_->addLasting("/VantorServers", "AuthServer", "Identity", auth_.address());
    dir_->addLasting("/VantorServers", "VantorFirewallDetector", "Firewall", fwAddr_);
    dir_->addLasting(product, "VantorFactoryServer", "Factory", factory_.address());
    for (const auto& arena : cfg_.arenas) {
        // Checked here as well because arenas can come from the defaults in Config without passing
        // configRead, and the name becomes part of a directory path.
        if (!nameOk(arena, 59, true)) {
            *error = "bad arena name '" + arena + "'";
            return false;
        }
        // Arena rooms run inside this process and have no password: a certificate from signer_ is
        // what admits a client.
        auto room = std::make_unique<RoutingServer>(arena, "", signer_.publicKey(),
                                                    cfg_.roomCapacity, clock_, log_);
        if (!room->start(any)) {
            *error = "cannot open the room of arena " + arena;
            return false;
        }
        // The directory is made before the entry that goes into it, and the room is started before
        // either, so that its address is known.
        dir_->addDirectory(product + "/" + arena, {}, false, true);
        dir_->addLasting(product + "/" + arena, "VantorRoutingServer", arena, room->address());
        arenaRooms_[arena] = std::move(room);
    }
    if (!cfg_.siblingProduct.empty()) {
        const std::string sibling = "/" + cfg_.siblingProduct;
        dir_->addDirectory(sibling, {}, true, false);
        for (const auto& name : cfg_.siblingRooms) {
            auto room = std::make_unique<RoutingServer>(name, "", signer_.publicKey(),
                                                        cfg_.roomCapacity, clock_, log_);
            if (!nameOk(name, 59, true) || !room->start(any)) {
                *error = "cannot open the sibling room " + name;
                return false;
            }
            dir_->addLasting(sibling, "VantorRoutingServer", name, room->address());
            // The list owns the server and keeps it running until stop().
            siblingRooms_.push_back(std::move(room));
        }
    }
    // Cleared before the threads start, or their loops could end at once.
    stop_ = false;
    udp_ = std::thread([this] { udpLoop(); });
    fw_ = std::thread([this] { firewallLoop(); });
    logLine(log_, "directory on %s, product %s, %zu arenas; verifier key %s",
            OxloAPI::AddrText(dirAddr_).c_str(), product.c_str(), cfg_.arenas.size(),
            signer_.verifierPath().c_str());
    return true;
}

// Runs twice in lobbyd, called by main and then by the destructor: the joinable tests and the
// final clear leave the second pass no thread to join and no child to signal.
void LobbyService::stop() {
    stop_ = true;
    if (udp_.joinable()) udp_.join();
    if (fw_.joinable()) fw_.join();
    auth_.stop();
    // The factory stops before the room processes are ended, so that no request adds a room while
    // the list is being emptied.
    factory_.stop();
    for (auto& [name, room] : arenaRooms_) room->stop();
    for (auto& room : siblingRooms_) room->stop();
    std::lock_guard<std::mutex> g(roomsLock_);
    for (auto& [name, s] : started_) {
        // SIGTERM wakes waitForSignal in the room process, which then stops its server and exits.
        // waitpid collects it so that no zombie is left.
        kill(s.pid, SIGTERM);
        waitpid(s.pid, nullptr, 0);
        logLine(log_, "factory: room '%s' stopped", logSafe(name).c_str());
    }
    // Once collected, a pid may be given to another process, so it must not stay here to be
    // signalled again.
    started_.clear();
}

// The name must match in case, unlike the duplicate test in startRoom. An unknown arena gives a
// default ServerAddr.
ServerAddr LobbyService::arenaRoomAddr(const std::string& arena) const {
    auto it = arenaRooms_.find(arena);
    return it == arenaRooms_.end() ? ServerAddr{} : it->second->address();
}

// Counts rooms not yet collected: a room process that has exited stays in the number until the
// next startRoom or stop.
size_t LobbyService::startedRooms() {
    std::lock_guard<std::mutex> g(roomsLock_);
    return started_.size();
}

// Passes each datagram to the directory and sends back what it returns; an empty result means no
// answer. The check callback lets the directory test certificates without holding the signer.
void LobbyService::udpLoop() {
    // The extra byte makes an oversized datagram show: it fills more than kMaxRequestDatagram
    // bytes instead of looking like one of exactly the limit.
    std::vector<uint8_t> buf(kMaxRequestDatagram + 1);
    auto check = [this](const Bytes& cert, int32_t* code) {
        if (signer_.check(cert, now())) return true;
        *code = OxloAPI::kBadCertificate;
        return false;
    };
    while (!stop_) {
        ServerAddr from;
        // The timeout brings the loop back to stop_ regularly; without it stop() could wait in
        // join until the next datagram came.
        const int n = udpRecv(dirSock_.fd, buf.data(), buf.size(), &from, 200);
        if (n < 0) continue;
        const Bytes reply = dir_->handle(buf.data(), static_cast<size_t>(n), from, check);
        if (!reply.empty()) udpSend(dirSock_.fd, from, reply);
    }
}

// Each probe is echoed from the probed port and answered once more from another port: only
// the second shows that unsolicited datagrams get through.
void LobbyService::firewallLoop() {
    uint8_t buf[64];
    while (!stop_) {
        ServerAddr from;
        const int n = udpRecv(fwSock_.fd, buf, sizeof buf, &from, 200);
        if (n < 0 || n > static_cast<int>(sizeof buf)) continue;
        try {
            Reader r(buf, static_cast<size_t>(n));
            // Other messages are dropped without an answer, as are malformed ones through the
            // empty catch below.
            if (r.header().service != kSvcFirewall || r.header().type != kFwProbe) continue;
            r.end();
            // Both answers carry the probe's request id, so the client can match them to its
            // probe.
            udpSend(fwSock_.fd, from, Writer({kSvcFirewall, kFwEcho, r.header().requestId}).take());
            udpSend(fwOther_.fd, from,
                    Writer({kSvcFirewall, kFwUnsolicited, r.header().requestId}).take());
        } catch (const BadMessage&) {
        }
    }
}

// Tells the holder of a valid certificate whether a user has a live login from a given address,
// going by the sessions_ entry serveAuth wrote. userId is written only on success, so the caller
// must set it beforehand.
int32_t LobbyService::vouch(const Bytes& cert, const std::string& user, uint32_t ip,
                            uint32_t* userId) {
    const int64_t t = now();
    const auto asker = signer_.check(cert, t);
    // Stands for no login, a login from another address and an expired one alike, so the asker
    // cannot tell which it was.
    int32_t code = OxloAPI::kNotAllowed;
    if (!asker) {
        code = OxloAPI::kBadCertificate;
    } else {
        std::lock_guard<std::mutex> g(sessionsLock_);
        auto it = sessions_.find(lower(user));
        if (it != sessions_.end() && it->second.ip == ip && it->second.expiry > t) {
            *userId = it->second.userId;
            code = OxloAPI::kOk;
        }
    }
    // The address is a number with its first part in the top byte: 0x7F000001 is logged as
    // 127.0.0.1.
    logLine(log_, "identity: %s asks whether '%s' is on %u.%u.%u.%u: %d",
            asker ? logSafe(asker->user).c_str() : "?", logSafe(user).c_str(), ip >> 24,
            (ip >> 16) & 255, (ip >> 8) & 255, ip & 255, code);
    return code;
}

// Answers one request on a connection. A vouch is replied to at once; a login or create is
// unsealed, passed through the guard and the accounts, and on success answered with a certificate
// boxed under the key the client sent inside the sealed part. Malformed requests get
// kInvalidRequest.
void LobbyService::serveAuth(int fd, const ServerAddr& peer, const Bytes& frame) {
    uint32_t id = 0;
    // Holds until parsing is complete, so a request that throws is answered as invalid.
    int32_t code = OxloAPI::kInvalidRequest;
    Bytes boxed;
    try {
        Reader r(frame.data(), frame.size());
        id = r.header().requestId;
        const uint8_t type = r.header().type;
        if (r.header().service == kSvcAuth && type == kAuthVouch) {
            const Bytes cert = r.blob(kMaxCertificate);
            const std::string user = r.str(kMaxUserName);
            const uint32_t ip = r.u32();
            r.end();
            uint32_t uid = 0;
            code = vouch(cert, user, ip, &uid);
            Writer w({kSvcAuth, kAuthVouchReply, id});
            w.i32(code).u32(uid);
            sendFrame(fd, w.take());
            return;
        }
        if (r.header().service != kSvcAuth || (type != kAuthLogin && type != kAuthCreate))
            throw BadMessage("not a login");
        const Bytes sealed = r.blob(kMaxFrame);
        r.end();
        auto plain = openSealed(signer_.publicKey(), signer_.secretKey(), sealed);
        if (!plain) throw BadMessage("login not sealed to this service");
        // Clears the decrypted bytes on each way out of the block, including a throw from the
        // parsing below. It is declared after plain, so it runs while that buffer still exists.
        struct Wipe {
            Bytes& b;
            ~Wipe() { sodium_memzero(b.data(), b.size()); }
        } wipe{*plain};
        Reader s(plain->data(), plain->size());
        // The sealed part names the same request: a sealed login cannot be re-labelled.
        if (s.header().service != kSvcAuth || s.header().type != type || s.header().requestId != id)
            throw BadMessage("sealed part does not match");
        // Chosen by the client and sent sealed, so the reply can be encrypted without a key agreed
        // beforehand.
        uint8_t replyKey[kReplyKeySize];
        s.raw(replyKey, sizeof replyKey);
        const std::string user = s.str(kMaxUserName);
        std::string password = s.str(kMaxPassword);
        s.str(kMaxName); // community: one service serves one community
        std::string newPassword = s.str(kMaxPassword);
        s.end();
        uint32_t uid = 0;
        std::string name = user;
        code = OxloAPI::kOk;
        // An address or a name that keeps failing waits before its next password is tried.
        const int64_t wait = guard_.wait(peer.ip, lower(user));
        // During a wait the password is not looked at and the attempt is not counted as another
        // failure.
        if (wait > 0) {
            code = OxloAPI::kTooManyFailures;
        } else {
            // A successful create runs straight on into verify, so a new account gets its
            // certificate in the same request.
            if (type == kAuthCreate) code = accounts_.create(user, password, &uid);
            if (code == OxloAPI::kOk) code = accounts_.verify(user, password, &uid, &name);
            if (code == OxloAPI::kOk && !newPassword.empty())
                code = accounts_.setPassword(uid, newPassword);
            // Just these two results count as failures. Others, such as a refused create, neither
            // add to the count nor clear it.
            if (code == OxloAPI::kWrongPassword || code == OxloAPI::kUnknownUser)
                guard_.failed(peer.ip, lower(user));
            else if (code == OxloAPI::kOk)
                guard_.succeeded(peer.ip, lower(user));
        }
        // Wiped before logging and signing, since neither needs them.
        sodium_memzero(password.data(), password.size());
        sodium_memzero(newPassword.data(), newPassword.size());
        if (wait > 0)
            logLine(log_, "identity: %s '%s' from %s: %d (waits %lld s)",
                    type == kAuthCreate ? "create" : "login", logSafe(user).c_str(),
                    OxloAPI::AddrText(peer).c_str(), code, static_cast<long long>(wait));
        else
            logLine(log_, "identity: %s '%s' from %s: %d", type == kAuthCreate ? "create" : "login",
                    logSafe(user).c_str(), OxloAPI::AddrText(peer).c_str(), code);
        if (code == OxloAPI::kOk) {
            const int64_t t = now();
            boxed = boxWith(replyKey, signer_.issue(uid, name, t, cfg_.certLifetime));
            std::lock_guard<std::mutex> g(sessionsLock_);
            // One entry per account: a login from a second address replaces the first, and vouch
            // then refuses the old address. With t = 1000 and a lifetime of 3600 the entry ends at
            // 4600, and a vouch at 4600 already fails.
            sessions_[lower(name)] = {uid, peer.ip, t + cfg_.certLifetime};
        }
        sodium_memzero(replyKey, sizeof replyKey);
    } catch (const BadMessage& e) {
        logLine(log_, "identity: bad request: %s", e.what());
        code = OxloAPI::kInvalidRequest;
    }
    // boxed is still empty unless the login succeeded, so a refusal carries its code and an empty
    // blob.
    Writer w({kSvcAuth, kAuthReply, id});
    w.i32(code).blob(boxed, kMaxCertificate + 64);
    sendFrame(fd, w.take());
}

// Starts a room as a child process running this same program with "--routing": the password goes
// in through one pipe and the port comes back through another. roomsLock_ is held throughout, so
// two requests for one name cannot both pass the duplicate test.
int32_t LobbyService::startRoom(const std::string& room, const std::string& password,
                                ServerAddr* out) {
    std::lock_guard<std::mutex> g(roomsLock_);
    for (auto it = started_.begin(); it != started_.end();) {
        // WNOHANG gives 0 for a child still running and its pid once it has exited. Without this
        // sweep, dead rooms would keep their names taken and count towards maxRooms.
        if (waitpid(it->second.pid, nullptr, WNOHANG) == it->second.pid)
            it = started_.erase(it);
        else
            ++it;
    }
    const std::string key = lower(room);
    // Arena names are reserved too, whatever their case: with an arena "Main", a room "MAIN" is a
    // duplicate.
    for (const auto& [arena, r] : arenaRooms_)
        if (lower(arena) == key) return OxloAPI::kDuplicateName;
    if (started_.count(key)) return OxloAPI::kDuplicateName;
    if (started_.size() >= cfg_.maxRooms) return OxloAPI::kCannotCreate;

    std::string program = cfg_.programPath;
    if (program.empty()) {
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) return OxloAPI::kCannotCreate;
        // readlink adds no terminating zero, so the length has to come from its result.
        program.assign(self, static_cast<size_t>(n));
    }
    int in[2], outp[2];
    // Close-on-exec keeps the original pipe ends out of the child, which gets just the copies on 0
    // and 1. If it inherited in[1], its readStdin would never see the end of input.
    if (pipe2(in, O_CLOEXEC) != 0) return OxloAPI::kCannotCreate;
    if (pipe2(outp, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return OxloAPI::kCannotCreate;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, outp[1], 1);
    const std::string bind = OxloAPI::AddrText({cfg_.bindIp, 0});
    const std::string capacity = std::to_string(cfg_.roomCapacity);
    const std::string key_path = signer_.verifierPath();
    // An argument vector, no shell: a room name is one argument whatever it holds.
    std::vector<std::string> args = {
        program,      "--routing", "--name", room,
        "--key",      key_path,    "--bind", bind.substr(0, bind.find(':')),
        "--capacity", capacity};
    // The pointers lead into the strings of args, so args must not change or go away before the
    // spawn.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The child has its own copies. With outp[1] still open here, a child that died early would
    // not show as end of file, and the wait would run to its timeout.
    close(in[0]);
    close(outp[1]);
    if (rc != 0) {
        close(in[1]);
        close(outp[0]);
        logLine(log_, "factory: cannot start %s: %s", program.c_str(), strerror(rc));
        return OxloAPI::kCannotCreate;
    }
    // The room password goes through the pipe, never the argument list.
    const bool wrote = password.empty() || write(in[1], password.data(), password.size()) ==
                                               static_cast<ssize_t>(password.size());
    // Ends the child's password input. It has to come before the wait below, because the room
    // reads its password first and prints its port afterwards.
    close(in[1]);
    std::string said;
    char c;
    pollfd p{outp[0], POLLIN, 0};
    // Ends at the newline, at 32 characters, at end of file, or when 10000 ms pass without a byte.
    // "PORT 65535" is 10 characters, so a proper line fits.
    while (said.size() < 32 && poll(&p, 1, 10000) > 0 && read(outp[0], &c, 1) == 1 && c != '\n')
        said.push_back(c);
    close(outp[0]);
    unsigned port = 0;
    if (!wrote || sscanf(said.c_str(), "PORT %u", &port) != 1 || port == 0 || port > 65535) {
        // The child may be alive but slow or confused, so it is ended and collected rather than
        // left running without an entry in started_.
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        logLine(log_, "factory: room '%s' did not start", logSafe(room).c_str());
        return OxloAPI::kCannotCreate;
    }
    *out = {cfg_.bindIp, static_cast<uint16_t>(port)};
    // Recorded only once the port is known: serveFactory compares addresses with this entry, and
    // stop() and the sweep above use its pid.
    started_[key] = {pid, *out};
    logLine(log_, "factory: room '%s' started on %s (pid %d)", logSafe(room).c_str(),
            OxloAPI::AddrText(*out).c_str(), pid);
    return OxloAPI::kOk;
}

// Handles starting a room and adding a directory entry for one. Each branch reads its message to
// the end before judging the certificate, so malformed input is reported as invalid whoever sent
// it.
void LobbyService::serveFactory(int fd, const ServerAddr& peer, const Bytes& frame) {
    uint32_t id = 0;
    // Kept outside the try because the reply's layout depends on it even after a throw; a type
    // that is not kFacAddService gets the start reply.
    uint8_t type = 0;
    int32_t code = OxloAPI::kInvalidRequest;
    ServerAddr started;
    try {
        Reader r(frame.data(), frame.size());
        id = r.header().requestId;
        type = r.header().type;
        if (r.header().service != kSvcFactory) throw BadMessage("not a factory request");
        const Bytes cert = r.blob(kMaxCertificate);
        const auto who = signer_.check(cert, now());
        if (type == kFacStart) {
            const std::string service = r.str(kMaxName);
            const std::string room = r.str(kMaxName);
            std::string password = r.str(kMaxPassword);
            r.end();
            if (!who)
                code = OxloAPI::kBadCertificate;
            else if (service != cfg_.factoryService || !nameOk(room, kMaxName, true))
                code = OxloAPI::kInvalidRequest;
            else
                code = startRoom(room, password, &started);
            sodium_memzero(password.data(), password.size());
            logLine(log_, "factory: start of room '%s' for %s: %d", logSafe(room).c_str(),
                    who ? logSafe(who->user).c_str() : OxloAPI::AddrText(peer).c_str(), code);
        } else if (type == kFacAddService) {
            const std::string path = r.str(kMaxPath);
            const std::string name = r.str(kMaxName);
            const std::string display = r.str(kMaxName);
            OxloAPI::NetAddress a;
            r.raw(a.bytes, 6);
            r.end();
            // The entry's address must equal that of a room in started_, port included, so a
            // client cannot list a server of its own.
            bool ours = false;
            {
                std::lock_guard<std::mutex> g(roomsLock_);
                for (const auto& [k, s] : started_) ours = ours || s.addr == a.server();
            }
            if (!who)
                code = OxloAPI::kBadCertificate;
            else if (!nameOk(name, kMaxName, false) || !nameOk(display, kMaxName, true))
                code = OxloAPI::kInvalidRequest;
            else if (!ours) // only rooms this factory started can be entered
                code = OxloAPI::kNotAllowed;
            else
                code = dir_->addLasting(path, name, display, a.server());
            logLine(log_, "factory: entry %s/%s for %s: %d", logSafe(path).c_str(),
                    logSafe(display).c_str(), who ? logSafe(who->user).c_str() : "?", code);
        } else {
            throw BadMessage("unknown factory request");
        }
    } catch (const BadMessage& e) {
        logLine(log_, "factory: bad request from %s: %s", OxloAPI::AddrText(peer).c_str(),
                e.what());
        code = OxloAPI::kInvalidRequest;
    }
    if (type == kFacAddService) {
        Writer w({kSvcFactory, kFacStatus, id});
        w.i32(code);
        sendFrame(fd, w.take());
    } else {
        Writer w({kSvcFactory, kFacStartReply, id});
        // started keeps its default value unless startRoom succeeded, so the address has meaning
        // only beside kOk.
        const auto a = OxloAPI::NetAddress::from(started);
        w.i32(code).raw(a.bytes, 6);
        sendFrame(fd, w.take());
    }
}

} // namespace lobbyd
