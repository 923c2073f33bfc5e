// One chat room: clients connect with a certificate the service signed, register under the
// name it names, and chat to the room or to chosen clients.
#include "platform/lobby/service/service.h"

#include <sodium.h>
#include <strings.h>

namespace lobbyd {
using namespace lobby;

// tcp_ takes its name from room_, so room_ must be declared before tcp_ in the class. log is
// copied, not moved, because tcp_ needs it too.
RoutingServer::RoutingServer(std::string room, std::string password, PublicKey verifier,
                             size_t capacity, Clock clock, Log log)
    : room_(std::move(room)), password_(std::move(password)), verifier_(verifier),
      capacity_(capacity), clock_(std::move(clock)), log_(log), tcp_("room " + room_, log) {}

// The callback holds this, so the object must outlive the connections tcp_ serves.
bool RoutingServer::start(const ServerAddr& bindTo) {
    return tcp_.start(bindTo, [this](int fd, const ServerAddr&, const Bytes& first,
                                     const std::atomic<bool>& stop) { serve(fd, first, stop); });
}

void RoutingServer::stop() {
    tcp_.stop();
}

size_t RoutingServer::clientCount() {
    std::lock_guard<std::mutex> g(lock_);
    return clients_.size();
}

// Client records are copied out of clients_, but the copies share one Line. Its lock keeps frames
// from different threads from mixing on the socket, and open is tested under the same lock so that
// the connection cannot be retired between test and send.
void RoutingServer::sendTo(const Client& c, const Bytes& b) {
    std::lock_guard<std::mutex> g(c.line->lock);
    if (c.line->open) sendFrame(c.fd, b);
}

namespace {
// What one room keeps for its clients, whatever they send.
constexpr size_t kMaxRoomObjects = 256;

Bytes status(uint8_t type, uint32_t id, int32_t code) {
    Writer w({kSvcRouting, type, id});
    w.i32(code);
    return w.take();
}
// The request id is 0 because no request asked for the event. A null bytes, used for deletions,
// leaves the blob out altogether.
Bytes objectEvent(uint8_t type, const std::string& objectType, const Bytes* bytes) {
    Writer w({kSvcRouting, type, 0});
    w.str(objectType, kMaxType);
    if (bytes) w.blob(*bytes, kMaxObject);
    return w.take();
}
bool samePassword(const std::string& a, const std::string& b) {
    // sodium_memcmp takes one length for both sides, so the sizes must match before it is called.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}
} // namespace

// Runs one connection from its first frame to its end. Shared state (clients_, objects_, nextId_)
// is touched under lock_, and events for other clients are built there but sent after it is
// released, so a slow receiver does not hold up the room. Where both locks are needed, lock_ comes
// before a line's lock; taking them the other way round could deadlock.
void RoutingServer::serve(int fd, const Bytes& first, const std::atomic<bool>& stop) {
    Bytes frame = first;
    auto line = std::make_shared<Line>();
    // Needs no test of open: it runs on this connection's own thread, which clears open only after
    // its last reply.
    auto reply = [&](const Bytes& b) {
        std::lock_guard<std::mutex> g(line->lock);
        sendFrame(fd, b);
    };
    // The first frame (small, read by the server) must be a connect with a valid certificate.
    std::optional<Certificate> who;
    try {
        Reader r(frame.data(), frame.size());
        if (r.header().service != kSvcRouting || r.header().type != kRtConnect) return;
        const Bytes cert = r.blob(kMaxCertificate);
        r.end();
        who = certificateCheck(cert.data(), cert.size(), verifier_, clock_());
        reply(
            status(kRtStatus, r.header().requestId, who ? OxloAPI::kOk : OxloAPI::kBadCertificate));
        if (!who) {
            logLine(log_, "room %s: certificate refused", room_.c_str());
            return;
        }
    } catch (const BadMessage&) {
        return;
    }
    // 0 means not registered, which is why 0 is never given out as a client id.
    uint16_t own = 0;
    while (!stop) {
        // A result of 0 means no frame has come yet, and going round again re-reads stop. A
        // negative one ends the session through the cleanup below.
        const int got = recvFrame(fd, &frame, 500);
        if (got == 0) continue;
        if (got < 0) break;
        try {
            Reader r(frame.data(), frame.size());
            // This break stands outside the switch, so it leaves the loop and ends the session;
            // those inside the cases only end the request.
            if (r.header().service != kSvcRouting) break;
            const uint32_t id = r.header().requestId;
            switch (r.header().type) {
            case kRtRegister: {
                const std::string name = r.str(kMaxUserName);
                const std::string pw = r.str(kMaxPassword);
                r.end();
                int32_t code = OxloAPI::kOk;
                std::vector<Client> others;
                Bytes enter;
                std::vector<Bytes> standing; // the room's objects, for the newcomer
                {
                    // Tests and insertion share one hold of the lock, so two newcomers cannot both
                    // take the last place or enter with the same account.
                    std::lock_guard<std::mutex> g(lock_);
                    if (own != 0) {
                        code = OxloAPI::kAlreadyLoggedIn;
                    } else if (strcasecmp(name.c_str(), who->user.c_str()) != 0) {
                        code = OxloAPI::kNameMismatch;
                    } else if (!password_.empty() && !samePassword(pw, password_)) {
                        code = OxloAPI::kBadRoomPassword;
                    } else if (clients_.size() >= capacity_) {
                        code = OxloAPI::kRoomFull;
                    } else {
                        for (const auto& [cid, c] : clients_)
                            if (c.userId == who->userId) code = OxloAPI::kAccountInUse;
                    }
                    if (code == OxloAPI::kOk) {
                        while (nextId_ == 0 || clients_.count(nextId_)) ++nextId_;
                        // Counting on instead of taking the lowest free id keeps a late message
                        // for someone who left from reaching a newcomer: if 5 was given last and
                        // leaves, the next client gets 6 or a later id.
                        own = nextId_++;
                        Client c;
                        c.fd = fd;
                        c.userId = who->userId;
                        c.name = who->user;
                        c.registered = true;
                        c.line = line;
                        // Copied before the newcomer is inserted, so it gets no enter event about
                        // itself.
                        for (const auto& [cid, o] : clients_) others.push_back(o);
                        clients_[own] = c;
                        Writer w({kSvcRouting, kRtEnter, 0});
                        w.u16(own).str(c.name, kMaxUserName).u32(0);
                        enter = w.take();
                        // Taken under the same lock as the insertion: an object created later
                        // finds the newcomer in clients_, so none falls between the two.
                        for (const auto& [type, o] : objects_)
                            standing.push_back(objectEvent(kRtObjectCreated, type, &o.bytes));
                    }
                }
                Writer w({kSvcRouting, kRtRegisterReply, id});
                // A refused newcomer gets id 0, but a second register on a live session gets
                // kAlreadyLoggedIn together with the id it already has.
                w.i32(code).u16(own);
                reply(w.take());
                logLine(log_, "room %s: '%s' registers: %d", room_.c_str(),
                        logSafe(who->user).c_str(), code);
                for (const auto& o : others) sendTo(o, enter);
                for (const auto& b : standing) reply(b);
                break;
            }
            case kRtObjectCreate:
            case kRtObjectModify:
            case kRtObjectDelete: {
                const uint8_t kind = r.header().type;
                const std::string type = r.str(kMaxType);
                Bytes bytes;
                if (kind != kRtObjectDelete) bytes = r.blob(kMaxObject);
                r.end();
                // Tested after the whole message is read: an unregistered client's well-formed
                // request is ignored, while a malformed one ends the session.
                if (own == 0) break;
                Bytes out;
                std::vector<Client> others;
                {
                    std::lock_guard<std::mutex> g(lock_);
                    auto it = objects_.find(type);
                    // A type is its creator's: a second create, or a change by anyone else,
                    // is ignored.
                    if (kind == kRtObjectCreate) {
                        // Leaves the switch and releases the lock. No reply is sent, so the sender
                        // is not told that its create was dropped.
                        if (it != objects_.end() || objects_.size() >= kMaxRoomObjects) break;
                        objects_[type] = RoomObject{own, bytes};
                        out = objectEvent(kRtObjectCreated, type, &bytes);
                    } else if (it == objects_.end() || it->second.owner != own) {
                        break;
                    } else if (kind == kRtObjectModify) {
                        it->second.bytes = bytes;
                        out = objectEvent(kRtObjectModified, type, &bytes);
                    } else {
                        objects_.erase(it);
                        out = objectEvent(kRtObjectDeleted, type, nullptr);
                    }
                    // The sender is left out and gets no event for its own change.
                    for (const auto& [cid, c] : clients_)
                        if (cid != own) others.push_back(c);
                }
                for (const auto& c : others) sendTo(c, out);
                break;
            }
            case kRtClientList: {
                r.end();
                // The lock is held through the reply, so the count written first matches the
                // entries that follow.
                std::lock_guard<std::mutex> g(lock_);
                if (own == 0) {
                    reply(status(kRtClientListReply, id, OxloAPI::kNotLoggedIn));
                    break;
                }
                Writer w({kSvcRouting, kRtClientListReply, id});
                w.i32(OxloAPI::kOk).u16(static_cast<uint16_t>(clients_.size()));
                for (const auto& [cid, c] : clients_) w.u16(cid).str(c.name, kMaxUserName).u32(0);
                reply(w.take());
                break;
            }
            case kRtChat8:
            case kRtChat16: {
                const bool wide = r.header().type == kRtChat16;
                // The number of recipients; 0 addresses the whole room. The receiver sees just a
                // flag, 1 for a message to chosen clients and 0 for one to all.
                const size_t n = r.u8();
                std::vector<uint16_t> to(n);
                for (auto& t : to) t = r.u16();
                Writer w({kSvcRouting, wide ? kRtChat16Recv : kRtChat8Recv, 0});
                w.u16(own).u8(n ? 1 : 0);
                if (wide)
                    w.u16str(r.u16str(kMaxChat), kMaxChat);
                else
                    w.str(r.str(kMaxChat), kMaxChat);
                r.end();
                if (own == 0) break;
                const Bytes out = w.take();
                std::vector<Client> targets;
                {
                    std::lock_guard<std::mutex> g(lock_);
                    // Walking the clients rather than the list drops unknown ids and sends one
                    // copy for a repeated id: client 3 sending to {3, 7, 7, 9} with no client 9
                    // reaches 7 once.
                    for (const auto& [cid, c] : clients_) {
                        if (cid == own) continue;
                        if (n == 0 || std::find(to.begin(), to.end(), cid) != to.end())
                            targets.push_back(c);
                    }
                }
                for (const auto& c : targets) sendTo(c, out);
                break;
            }
            default: throw BadMessage("unknown request");
            }
        } catch (const BadMessage& e) {
            logLine(log_, "room %s: bad request from '%s': %s", room_.c_str(),
                    logSafe(who->user).c_str(), e.what());
            break;
        }
    }
    {
        // Others may still hold a copy of this client: they must not write to a closed fd.
        std::lock_guard<std::mutex> g(line->lock);
        // Must come before this function returns. Waiting for the lock lets a send in progress
        // finish, and later sendTo calls see open as false and skip the fd.
        line->open = false;
    }
    if (own != 0) {
        std::vector<Client> others;
        std::vector<Bytes> gone; // the leaver's objects go with it
        {
            // Client and objects go in one hold of the lock, so a newcomer cannot be shown objects
            // whose owner has left.
            std::lock_guard<std::mutex> g(lock_);
            clients_.erase(own);
            for (const auto& [cid, o] : clients_) others.push_back(o);
            for (auto it = objects_.begin(); it != objects_.end();) {
                if (it->second.owner != own) {
                    ++it;
                    continue;
                }
                gone.push_back(objectEvent(kRtObjectDeleted, it->first, nullptr));
                it = objects_.erase(it);
            }
        }
        Writer w({kSvcRouting, kRtLeave, 0});
        w.u16(own);
        const Bytes leave = w.take();
        for (const auto& o : others) {
            // Deletions go out before the leave event, so receivers still know the owner when its
            // objects vanish.
            for (const auto& b : gone) sendTo(o, b);
            sendTo(o, leave);
        }
        logLine(log_, "room %s: '%s' left", room_.c_str(), logSafe(who->user).c_str());
    }
}

} // namespace lobbyd
