// The kit's requests: start-up, directory reads, identity, factory and firewall probe. Each
// request runs on a thread of the kit's own and ends in its callback.
#include "platform/lobby/lobby_local.h"

#include <sodium.h>

#include <atomic>
#include <cstdio>
#include <list>
#include <mutex>
#include <thread>

namespace lobby {

namespace {
// One request thread and its finished flag. The flag is shared with the thread because the thread
// sets it as its last act, which can come after this record is gone: Shutdown detaches the thread
// it is called on and then drops the list.
struct Task {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};
// State shared by the whole process. The first lock guards running and tasks, keyLock guards
// haveKey and key, and nextId needs neither because it is atomic. With separate locks, a key
// lookup does not wait while threads are started or joined.
struct Kit {
    std::mutex lock;
    bool running = false;
    std::list<Task> tasks;
    std::atomic<uint32_t> nextId{1};
    std::mutex keyLock;
    bool haveKey = false;
    PublicKey key{};
};
// Built on first use, so it does not depend on the start-up order of other globals. It is
// destroyed at program exit, and destroying a std::thread that was neither joined nor detached
// ends the program, so Shutdown has to run before exit once a request has been started.
Kit& kit() {
    static Kit k;
    return k;
}
} // namespace

// Runs fn on a kit thread; false (fn not run) when the kit is not started.
bool kitSpawn(std::function<void()> fn) {
    Kit& k = kit();
    std::lock_guard<std::mutex> g(k.lock);
    // Checked under the same lock that Shutdown takes to clear running, so no thread can be added
    // after Shutdown has taken the list.
    if (!k.running) return false;
    // Finished threads are collected here, on the next request, not when they end. Joining with
    // the lock held cannot deadlock, because a thread whose flag is set has already returned from
    // its callback. A thread still running may itself be waiting for this lock to start another
    // request, so it is left alone.
    for (auto it = k.tasks.begin(); it != k.tasks.end();) {
        if (*it->done) {
            it->thread.join();
            it = k.tasks.erase(it);
        } else {
            ++it;
        }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The flag is set after fn returns, so it also covers the callback that fn makes. An exception
    // that escapes fn would end the program, which is why the requests catch BadMessage inside
    // their own bodies.
    k.tasks.push_back({std::thread([fn = std::move(fn), done] {
                           fn();
                           *done = true;
                       }),
                       done});
    return true;
}

// Gives the number before the increment, so the first request gets 1. Requests started on several
// threads at once get different numbers until the 32-bit counter wraps.
uint32_t kitRequestId() {
    return kit().nextId++;
}

// Copies the key out under its lock, so the caller can go on using it while another key is loaded.
// On false, out is left as it was.
bool kitKey(PublicKey* out) {
    Kit& k = kit();
    std::lock_guard<std::mutex> g(k.keyLock);
    if (!k.haveKey) return false;
    *out = k.key;
    return true;
}

// One request and its answer over a fresh TCP connection to the first server that answers.
int32_t kitExchange(const std::vector<ServerAddr>& servers, const Bytes& request, uint8_t service,
                    uint32_t timeoutMs, Bytes* reply) {
    // An empty list gives the same code as a list on which no server could be reached. In the loop
    // below, a failure moves on to the next server and code keeps the latest reason, so the caller
    // learns why the last one tried failed, not the first. The time-out is handed to the connect
    // and the receive of each server separately, so a long list can take several times timeoutMs.
    if (servers.empty()) return OxloAPI::kUnreachable;
    int32_t code = OxloAPI::kUnreachable;
    Reader req(request.data(), request.size());
    for (const auto& s : servers) {
        Socket sock = tcpConnect(s, timeoutMs, &code);
        if (!sock.valid()) continue;
        if (!sendFrame(sock.fd, request)) {
            code = OxloAPI::kConnectionClosed;
            continue;
        }
        const int r = recvFrame(sock.fd, reply, static_cast<int>(timeoutMs));
        if (r == 0) {
            code = OxloAPI::kTimeout;
            continue;
        }
        if (r < 0) {
            code = OxloAPI::kConnectionClosed;
            continue;
        }
        try {
            Reader rep(reply->data(), reply->size());
            // A reply counts when it has the expected service and repeats the request's
            // identifier. The message type is left for the caller to check, since it differs by
            // request.
            if (rep.header().service != service ||
                rep.header().requestId != req.header().requestId) {
                code = OxloAPI::kGeneralFailure;
                continue;
            }
        } catch (const BadMessage&) {
            code = OxloAPI::kGeneralFailure;
            continue;
        }
        // kOk here means that a matching reply arrived, not that the service agreed. The service's
        // own result is still inside the reply, and the callers read it next.
        return OxloAPI::kOk;
    }
    return code;
}

} // namespace lobby

namespace OxloAPI {
using namespace lobby;

// The crypto library is made ready before running is set, so no request can start without it.
// Calling this again, or after Shutdown, just sets running once more.
bool Startup() {
    if (!cryptoInit()) return false;
    Kit& k = kit();
    std::lock_guard<std::mutex> g(k.lock);
    k.running = true;
    return true;
}

void Shutdown() {
    Kit& k = kit();
    // The list is swapped out under the lock and joined without it. A callback still running may
    // call kitSpawn, which needs the lock. It then gets false and can finish, whereas joining with
    // the lock held would leave both sides waiting.
    std::list<Task> tasks;
    {
        std::lock_guard<std::mutex> g(k.lock);
        k.running = false;
        tasks.swap(k.tasks);
    }
    for (auto& t : tasks) {
        // A callback that shuts the kit down cannot wait for itself.
        if (t.thread.get_id() == std::this_thread::get_id())
            t.thread.detach();
        else
            t.thread.join();
    }
}

// Gives string literals, so the pointer stays valid for the life of the program. Codes may come
// straight from a server's reply, and one not listed here gets the default text.
const char* ResultText(int32_t code) {
    switch (code) {
    case kOk: return "Success";
    case kCannotCreate: return "The server could not be created";
    case kNotFound: return "Directory entry not found";
    case kDuplicateName: return "An entry of that name exists already";
    case kNotAllowed: return "Not allowed without a valid login";
    case kUnknownUser: return "Unknown user";
    case kWrongPassword: return "Wrong password";
    case kUserExists: return "That user name is taken";
    case kBadName: return "User name or password not acceptable";
    case kBadCertificate: return "Login certificate refused";
    case kTooManyFailures: return "Too many failed logins; try again later";
    case kAccountInUse: return "The account is in use already";
    case kAlreadyLoggedIn: return "Already logged in";
    case kNameMismatch: return "Name does not match the login";
    case kBadRoomPassword: return "Incorrect room password";
    case kNotLoggedIn: return "Not logged in";
    case kRoomFull: return "The room is full";
    case kGeneralFailure: return "General server failure";
    case kUnreachable: return "Server unreachable";
    case kTimeout: return "Timed out";
    case kNoAnswerYet: return "No answer yet";
    case kConnectionClosed: return "Connection closed unexpectedly";
    case kInvalidRequest: return "Request format is invalid";
    default: return "Unknown result";
    }
}

bool LoadVerifierKey(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    PublicKey key{};
    uint8_t extra;
    // The file must hold exactly the key: the second read has to find nothing. With a 32-byte key,
    // a 31-byte file fails the first test and a 33-byte file fails the second. The key in use is
    // replaced after both pass, so a failed load keeps the earlier one.
    const bool ok =
        fread(key.data(), 1, key.size(), f) == key.size() && fread(&extra, 1, 1, f) == 0;
    fclose(f);
    if (!ok) return false;
    Kit& k = kit();
    std::lock_guard<std::mutex> g(k.keyLock);
    k.key = key;
    k.haveKey = true;
    return true;
}

// Builds the request on the caller's thread and then asks over UDP on a kit thread. The identity
// is read before the call returns, so it need not outlive it. When the request cannot be built or
// the kit is not started, done runs on the caller's thread before this returns, so a caller must
// not hold a lock that its callback takes.
void DirectoryRead(const std::string& path, const std::vector<ServerAddr>& servers,
                   const Identity* identity, const std::vector<std::string>& types, uint32_t flags,
                   uint32_t timeoutMs, DirectoryCallback done) {
    Bytes request;
    const uint32_t id = kitRequestId();
    try {
        // The count is sent as a single byte, so the list is bounded before the cast below.
        if (types.size() > kMaxObjects) throw BadMessage("too many types");
        Writer w({kSvcDirectory, kDirGetEntity, id});
        w.u32(flags).str(path, kMaxPath).u8(static_cast<uint8_t>(types.size()));
        for (const auto& t : types) w.str(t, kMaxType);
        // Without an identity, or with one not logged in, an empty certificate is sent.
        w.blob(identity ? identity->certificate() : Bytes{}, kMaxCertificate);
        request = w.take();
    } catch (const BadMessage&) {
        done(kInvalidRequest, {});
        return;
    }
    const bool started = kitSpawn([request, servers, timeoutMs, done, id] {
        Socket sock = udpOpen({0, 0});
        // The empty list must be caught here because the slice below divides by the number of
        // servers.
        if (!sock.valid() || servers.empty()) {
            done(kUnreachable, {});
            return;
        }
        // One byte more than the largest reply allowed, so that a datagram over the limit shows as
        // too long instead of passing as a whole one cut short.
        std::vector<uint8_t> buf(kMaxReplyDatagram + 1);
        // Each server in turn gets the whole time-out split evenly, asked twice.
        const uint32_t slice = std::max<uint32_t>(timeoutMs / (2 * servers.size()), 1);
        // With 6000 ms and three servers a slice is 1000 ms: two rounds of three waits. Both
        // rounds send the same bytes with the same identifier, so a server's late answer to the
        // first round is still taken when it is asked in the second.
        for (int round = 0; round < 2; ++round) {
            for (const auto& server : servers) {
                if (!udpSend(sock.fd, server, request)) continue;
                const auto until =
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(slice);
                for (;;) {
                    // The time left is worked out again for each datagram, so stray or malformed
                    // ones use up the slice but cannot lengthen it.
                    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                          until - std::chrono::steady_clock::now())
                                          .count();
                    if (left <= 0) break;
                    ServerAddr from;
                    const int n =
                        udpRecv(sock.fd, buf.data(), buf.size(), &from, static_cast<int>(left));
                    if (n == -1) break;
                    if (n < 0 || static_cast<size_t>(n) > kMaxReplyDatagram) continue;
                    // A reply from another server in the list is dropped too, while this one is
                    // being waited for.
                    if (!(from == server)) continue;
                    try {
                        auto reply = OxloMsg::ParseSmallReply(buf.data(), static_cast<size_t>(n));
                        if (reply.requestId != id || reply.serviceType != kSvcDirectory) continue;
                        // A successful read is answered by entries, so a bare status of success
                        // carries no result and the wait goes on. A status with an error code is a
                        // full answer: it is reported below and the remaining servers are not
                        // asked.
                        if (reply.messageType == kDirStatus && reply.status == kOk) continue;
                        done(reply.status, reply.entries);
                        return;
                    } catch (const BadMessage&) {
                        continue;
                    }
                }
            }
        }
        done(kTimeout, {});
    });
    if (!started) done(kGeneralFailure, {});
}

// ---- identity ----

struct Identity::State {
    mutable std::mutex lock;
    std::string user, password, community, newPassword;
    std::vector<ServerAddr> auth;
    Bytes cert;
    Certificate parsed;
};

Identity::Identity() : state_(std::make_shared<State>()) {}
// The lock is needed even here, because a login thread may be copying these fields from the shared
// state at this moment.
Identity::~Identity() {
    std::lock_guard<std::mutex> g(state_->lock);
    sodium_memzero(state_->password.data(), state_->password.size());
    sodium_memzero(state_->newPassword.data(), state_->newPassword.size());
}

// Stores the values for the next login and contacts no server. A certificate already held stays in
// place, so until a new login or a logout userName and userId still describe the earlier user.
void Identity::set(const std::string& user, const std::string& password,
                   const std::string& community, const std::string& newPassword,
                   const std::vector<ServerAddr>& authServers) {
    std::lock_guard<std::mutex> g(state_->lock);
    state_->user = user;
    state_->password = password;
    state_->community = community;
    state_->newPassword = newPassword;
    state_->auth = authServers;
}

namespace {
void identityLogin(const std::shared_ptr<Identity::State>& st, bool create, uint32_t timeoutMs,
                   const CodeCallback& done);
}

void Identity::login(bool createAccount, uint32_t timeoutMs, CodeCallback done) {
    // The thread captures the shared state and not this object, so the Identity may be destroyed
    // while the login is still running.
    auto st = state_;
    if (!kitSpawn([st, createAccount, timeoutMs, done] {
            identityLogin(st, createAccount, timeoutMs, done);
        }))
        done(kGeneralFailure);
}

// The old certificate stays usable during the exchange and is kept if the new login fails.
void Identity::refresh(uint32_t timeoutMs, CodeCallback done) {
    login(false, timeoutMs, std::move(done));
}

// Purely local: the certificate is dropped and nothing is sent to the service.
void Identity::logout() {
    std::lock_guard<std::mutex> g(state_->lock);
    state_->cert.clear();
    state_->parsed = {};
}
// True for an expired certificate as well; expired tells the two apart.
bool Identity::loggedIn() const {
    std::lock_guard<std::mutex> g(state_->lock);
    return !state_->cert.empty();
}
bool Identity::expired() const {
    std::lock_guard<std::mutex> g(state_->lock);
    // No certificate counts as expired, and so does one whose expiry equals the current second.
    return state_->cert.empty() || state_->parsed.expiry <= unixNow();
}
uint32_t Identity::userId() const {
    std::lock_guard<std::mutex> g(state_->lock);
    return state_->cert.empty() ? 0 : state_->parsed.userId;
}
int64_t Identity::expiry() const {
    std::lock_guard<std::mutex> g(state_->lock);
    return state_->parsed.expiry;
}
std::string Identity::userName() const {
    std::lock_guard<std::mutex> g(state_->lock);
    // The name in the certificate wins over the one given to set, as it is the one the service
    // signed.
    return state_->cert.empty() ? state_->user : state_->parsed.user;
}
Bytes Identity::certificate() const {
    std::lock_guard<std::mutex> g(state_->lock);
    return state_->cert;
}

void Identity::vouch(const std::string& user, uint32_t ip, uint32_t timeoutMs,
                     std::function<void(int32_t code, uint32_t userId)> done) const {
    std::vector<ServerAddr> auth;
    {
        // The lock is held just for this copy. certificate() below takes the same mutex, which is
        // not recursive, so calling it inside this scope would deadlock.
        std::lock_guard<std::mutex> g(state_->lock);
        auth = state_->auth;
    }
    Bytes request;
    try {
        Writer w({kSvcAuth, kAuthVouch, kitRequestId()});
        w.blob(certificate(), kMaxCertificate).str(user, kMaxUserName).u32(ip);
        request = w.take();
    } catch (const BadMessage&) {
        done(kBadName, 0);
        return;
    }
    if (!kitSpawn([auth, request, timeoutMs, done] {
            Bytes reply;
            uint32_t id = 0;
            int32_t code = kitExchange(auth, request, kSvcAuth, timeoutMs, &reply);
            if (code == kOk) {
                try {
                    Reader r(reply.data(), reply.size());
                    if (r.header().type != kAuthVouchReply) throw BadMessage("not a vouch reply");
                    code = r.i32();
                    id = r.u32();
                    // A reply with bytes left over is refused like a short one, and its code is
                    // then replaced by a general failure.
                    r.end();
                } catch (const BadMessage&) {
                    code = kGeneralFailure;
                }
            }
            done(code, code == kOk ? id : 0);
        }))
        done(kGeneralFailure, 0);
}

namespace {
// Runs on a kit thread for login, account creation and refresh. The loaded key is used twice, to
// seal the request and to check the certificate that comes back, so LoadVerifierKey must have
// succeeded first. One exchange serves creation too: its reply already carries the certificate.
void identityLogin(const std::shared_ptr<Identity::State>& st, bool create, uint32_t timeoutMs,
                   const CodeCallback& done) {
    PublicKey key;
    if (!kitKey(&key)) {
        done(kBadCertificate);
        return;
    }
    std::string user, password, community, newPassword;
    std::vector<ServerAddr> auth;
    {
        // Everything is copied at once, so a set during the exchange cannot mix old and new
        // values, and the lock is not held while waiting on the network.
        std::lock_guard<std::mutex> g(st->lock);
        user = st->user;
        password = st->password;
        community = st->community;
        newPassword = st->newPassword;
        auth = st->auth;
    }
    uint8_t replyKey[kReplyKeySize];
    // A fresh random key for this one exchange. It travels inside the sealed part, and the service
    // boxes the certificate with it, so a reply boxed under some other key does not open below.
    randomBytes(replyKey, sizeof replyKey);
    const uint32_t id = kitRequestId();
    Bytes request;
    try {
        // The sealed part is a whole message of its own, with the same type and identifier as the
        // outer one.
        Writer secret({kSvcAuth, create ? kAuthCreate : kAuthLogin, id});
        secret.raw(replyKey, sizeof replyKey);
        secret.str(user, kMaxUserName).str(password, kMaxPassword);
        secret.str(community, kMaxName).str(newPassword, kMaxPassword);
        Bytes plain = secret.take();
        Writer w({kSvcAuth, create ? kAuthCreate : kAuthLogin, id});
        w.blob(sealTo(key, plain), kMaxFrame - 64);
        sodium_memzero(plain.data(), plain.size());
        request = w.take();
    } catch (const BadMessage&) {
        done(kBadName);
        return;
    }
    // sodium_memzero is used because a compiler may drop an ordinary clear of memory that is not
    // read again.
    sodium_memzero(password.data(), password.size());
    Bytes reply;
    int32_t code = kitExchange(auth, request, kSvcAuth, timeoutMs, &reply);
    if (code == kOk) {
        try {
            Reader r(reply.data(), reply.size());
            if (r.header().type != kAuthReply) throw BadMessage("not a login reply");
            code = r.i32();
            // The box is read before the code is looked at, so a refusal must carry this field as
            // well or the reply counts as malformed.
            Bytes boxed = r.blob(kMaxCertificate + 64);
            r.end();
            if (code == kOk) {
                auto cert = openBox(replyKey, boxed);
                std::optional<Certificate> c;
                // Two steps must succeed: the box opens with the reply key, and the certificate
                // passes the check against the key at the current time. If either fails, c stays
                // empty and the identity keeps what it had.
                if (cert) c = certificateCheck(cert->data(), cert->size(), key, unixNow());
                if (!c) {
                    code = kBadCertificate;
                } else {
                    // Both forms are replaced under one lock, so no getter can pair the new bytes
                    // with the old expiry or user.
                    std::lock_guard<std::mutex> g(st->lock);
                    st->cert = *cert;
                    st->parsed = *c;
                }
            }
        } catch (const BadMessage&) {
            code = kGeneralFailure;
        }
    }
    sodium_memzero(replyKey, sizeof replyKey);
    done(code);
}
} // namespace

// ---- factory ----

void FactoryStartServer(const std::vector<ServerAddr>& factories, const Identity& identity,
                        const std::string& serviceName, const std::string& roomName,
                        const std::string& roomPassword, uint32_t timeoutMs,
                        std::function<void(int32_t, const ServerAddr&)> done) {
    // The certificate is copied into the request now, so the identity may change or go away once
    // this returns. A field too long for the message ends in kInvalidRequest on the caller's
    // thread.
    Bytes request;
    try {
        Writer w({kSvcFactory, kFacStart, kitRequestId()});
        w.blob(identity.certificate(), kMaxCertificate);
        w.str(serviceName, kMaxName).str(roomName, kMaxName).str(roomPassword, kMaxPassword);
        request = w.take();
    } catch (const BadMessage&) {
        done(kInvalidRequest, {});
        return;
    }
    if (!kitSpawn([factories, request, timeoutMs, done] {
            Bytes reply;
            int32_t code = kitExchange(factories, request, kSvcFactory, timeoutMs, &reply);
            ServerAddr started;
            if (code == kOk) {
                try {
                    Reader r(reply.data(), reply.size());
                    if (r.header().type != kFacStartReply) throw BadMessage("not a start reply");
                    code = r.i32();
                    OxloAPI::NetAddress a;
                    r.raw(a.bytes, 6);
                    r.end();
                    // Set after the whole reply has been read, so a malformed one leaves the
                    // address at zero. The callback must look at the code before using the
                    // address.
                    started = a.server();
                } catch (const BadMessage&) {
                    code = kGeneralFailure;
                }
            }
            done(code, started);
        }))
        done(kGeneralFailure, {});
}

void FactoryAddService(const std::vector<ServerAddr>& factories, const Identity& identity,
                       const std::string& path, const std::string& name,
                       const std::string& displayName, const ServerAddr& address,
                       uint32_t timeoutMs, CodeCallback done) {
    Bytes request;
    try {
        Writer w({kSvcFactory, kFacAddService, kitRequestId()});
        w.blob(identity.certificate(), kMaxCertificate);
        w.str(path, kMaxPath).str(name, kMaxName).str(displayName, kMaxName);
        // Converts from host order to the six bytes the message carries, port first.
        const auto a = OxloAPI::NetAddress::from(address);
        w.raw(a.bytes, 6);
        request = w.take();
    } catch (const BadMessage&) {
        done(kInvalidRequest);
        return;
    }
    if (!kitSpawn([factories, request, timeoutMs, done] {
            Bytes reply;
            int32_t code = kitExchange(factories, request, kSvcFactory, timeoutMs, &reply);
            if (code == kOk) {
                try {
                    Reader r(reply.data(), reply.size());
                    if (r.header().type != kFacStatus) throw BadMessage("not a status");
                    code = r.i32();
                    r.end();
                } catch (const BadMessage&) {
                    code = kGeneralFailure;
                }
            }
            done(code);
        }))
        done(kGeneralFailure);
}

// ---- firewall ----

void FirewallDetect(const std::vector<ServerAddr>& detectors, uint32_t timeoutMs,
                    std::function<void(int32_t, bool)> done) {
    // Sends a probe to all detectors from one socket, then listens on that socket for two kinds of
    // answer: an echo, which shows that a detector was reached, and an unsolicited datagram, which
    // shows that such traffic gets in. The failure paths report true, so a caller that ignores the
    // code assumes a firewall.
    if (!kitSpawn([detectors, timeoutMs, done] {
            Socket sock = udpOpen({0, 0});
            if (!sock.valid() || detectors.empty()) {
                done(kUnreachable, true);
                return;
            }
            const uint32_t id = kitRequestId();
            Writer w({kSvcFirewall, kFwProbe, id});
            const Bytes probe = w.take();
            for (const auto& d : detectors) udpSend(sock.fd, d, probe);
            bool echo = false, unsolicited = false;
            uint8_t buf[64];
            const auto until =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
            while (!unsolicited) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      until - std::chrono::steady_clock::now())
                                      .count();
                if (left <= 0) break;
                // Once the echo is in, the unsolicited datagram has had its chance soon after.
                const int wait =
                    echo ? std::min<int>(static_cast<int>(left), 1000) : static_cast<int>(left);
                ServerAddr from;
                const int n = udpRecv(sock.fd, buf, sizeof buf, &from, wait);
                if (n == -1) {
                    // Silence after an echo settles the matter. Without one the loop goes on until
                    // the deadline.
                    if (echo) break;
                    continue;
                }
                if (n < 0 || n > static_cast<int>(sizeof buf)) continue;
                try {
                    Reader r(buf, static_cast<size_t>(n));
                    if (r.header().service != kSvcFirewall || r.header().requestId != id) continue;
                    if (r.header().type == kFwEcho) {
                        bool known = false;
                        // An echo must come from an address that was probed. The unsolicited
                        // datagram below is matched by service and identifier alone, so it may
                        // arrive from an address not in the list.
                        for (const auto& d : detectors) known = known || d == from;
                        echo = echo || known;
                    } else if (r.header().type == kFwUnsolicited) {
                        unsolicited = true;
                    }
                } catch (const BadMessage&) {
                }
            }
            // Three outcomes: nothing heard gives kTimeout and true, an echo alone gives kOk and
            // true, and an unsolicited datagram gives kOk and false, even when no echo came.
            if (!echo && !unsolicited)
                done(kTimeout, true);
            else
                done(kOk, !unsolicited);
        }))
        done(kGeneralFailure, true);
}

} // namespace OxloAPI
