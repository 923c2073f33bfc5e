// The routing (chat) client: one TCP connection, a reader thread that answers requests by
// their identifier and passes the room's events to the handlers.
#include "platform/lobby/lobby_local.h"

#include <map>
#include <mutex>
#include <sys/socket.h>
#include <thread>

namespace lobby {
// Runs a client's connection to a room. connect does the handshake inside a kitSpawn task, then
// installs the socket and starts readLoop on a thread of its own. Requests that expect an answer
// leave a callback in the pending map under their request id, and the reader takes it out when a
// reply with that id arrives; frames that report room events go to the handlers instead.
// disconnect stops the reader and closes the socket. Everything shared lives in State, and the
// generation number tells a reader whether the connection is still its own.
bool kitSpawn(std::function<void()> fn);
uint32_t kitRequestId();
} // namespace lobby

namespace OxloAPI {
using namespace lobby;

// Held by shared_ptr in the client, the connect task and the reader, so it outlives a client
// destroyed while one of them still runs. Where both mutexes are needed, lock is taken before
// sendLock. The socket is replaced or closed only with both held, so holding either one is enough
// to read it.
struct RoutingServerClient::State {
    std::mutex lock;
    std::mutex sendLock;
    Handlers handlers;
    Socket sock;
    std::thread reader;
    bool connected = false;
    bool closing = false;
    // Goes up by one with each installed connection. A reader that finds another number than the
    // one it was started with leaves without touching the newer connection.
    uint64_t generation = 0;
    // Callbacks by request id. Whoever erases an entry takes over the duty to answer it, which
    // keeps a callback from running twice.
    std::map<uint32_t, std::function<void(Reader&)>> pending;

    // Takes only sendLock, so a send that blocks on a slow peer does not hold up the reader or
    // connected(). Whole frames are written under it, so those of several threads cannot
    // interleave.
    bool send(const Bytes& b) {
        std::lock_guard<std::mutex> g(sendLock);
        return sock.valid() && sendFrame(sock.fd, b);
    }
};

namespace {
std::vector<ClientInfo> readClients(Reader& r) {
    const size_t n = r.u16();
    // Tested before the vector is sized, counting at least eight bytes for each entry: with 80
    // bytes left, a count of 11 is refused.
    if (n > r.left() / 8) throw BadMessage("client count past the end");
    std::vector<ClientInfo> v(n);
    for (auto& c : v) {
        c.id = r.u16();
        c.name = r.str(kMaxUserName);
        c.flags = r.u32();
    }
    return v;
}

// Works on its own copy of the descriptor and its own share of the state, so it does not need the
// client object.
void readLoop(std::shared_ptr<RoutingServerClient::State> st, int fd, uint64_t gen) {
    Bytes frame;
    for (;;) {
        // The one-second wait lets an idle reader notice closing or a new generation even when no
        // data arrives.
        const int r = recvFrame(fd, &frame, 1000);
        if (r == 0) {
            std::lock_guard<std::mutex> g(st->lock);
            if (st->closing || st->generation != gen) return;
            continue;
        }
        if (r < 0) break;
        try {
            Reader m(frame.data(), frame.size());
            if (m.header().service != kSvcRouting) continue;
            RoutingServerClient::Handlers h;
            std::function<void(Reader&)> answer;
            {
                std::lock_guard<std::mutex> g(st->lock);
                // Copied so that handlers run without the lock and may call back into the client.
                // A change through setHandlers takes effect with the next frame.
                h = st->handlers;
                auto it = st->pending.find(m.header().requestId);
                // Id 0 is what this client puts on messages that expect no answer, so it is not
                // looked up.
                if (m.header().requestId != 0 && it != st->pending.end()) {
                    answer = std::move(it->second);
                    st->pending.erase(it);
                }
            }
            switch (m.header().type) {
            case kRtRegisterReply:
            case kRtClientListReply:
                if (answer) answer(m);
                break;
            case kRtEnter: {
                ClientInfo c;
                c.id = m.u16();
                c.name = m.str(kMaxUserName);
                c.flags = m.u32();
                // end() runs before the handler, so a message with surplus bytes ends the
                // connection without being delivered.
                m.end();
                if (h.clientEntered) h.clientEntered(c);
                break;
            }
            case kRtLeave: {
                const uint16_t id = m.u16();
                m.end();
                if (h.clientLeft) h.clientLeft(id);
                break;
            }
            case kRtChat8Recv: {
                const uint16_t from = m.u16();
                const bool priv = m.u8() != 0;
                const std::string text = m.str(kMaxChat);
                m.end();
                if (h.chat) h.chat(from, priv, text);
                break;
            }
            case kRtChat16Recv: {
                const uint16_t from = m.u16();
                const bool priv = m.u8() != 0;
                const std::u16string text = m.u16str(kMaxChat);
                m.end();
                if (h.chatUnicode) h.chatUnicode(from, priv, text);
                break;
            }
            case kRtObjectCreated:
            case kRtObjectModified: {
                const std::string type = m.str(kMaxType);
                const Bytes bytes = m.blob(kMaxObject);
                m.end();
                auto& fn = m.header().type == kRtObjectCreated ? h.objectCreated : h.objectModified;
                if (fn) fn(type, bytes);
                break;
            }
            case kRtObjectDeleted: {
                const std::string type = m.str(kMaxType);
                m.end();
                if (h.objectDeleted) h.objectDeleted(type);
                break;
            }
            default: break;
            }
        } catch (const BadMessage&) {
            // A damaged frame ends the connection: the stream can no longer be trusted.
            break;
        }
        // A handler may have dropped the connection; the socket is no longer ours then.
        std::lock_guard<std::mutex> g(st->lock);
        if (st->closing || st->generation != gen) return;
    }
    RoutingServerClient::Handlers h;
    std::map<uint32_t, std::function<void(Reader&)>> orphans;
    bool report = false;
    {
        std::lock_guard<std::mutex> g(st->lock);
        // With a newer generation, the connected flag and the pending requests belong to that
        // connection and must stay as they are.
        if (st->generation == gen) {
            // A connection that disconnect is closing does not count as failed, so
            // connectionFailed is not called for it.
            report = !st->closing && st->connected;
            st->connected = false;
            // Swapped out under the lock and answered after its release, since the callbacks may
            // call the client again.
            orphans.swap(st->pending);
        }
        h = st->handlers;
    }
    // Requests still waiting get a reply that fails to read: their callers see the failure.
    Writer w({kSvcRouting, kRtStatus, 0});
    // The callbacks read this as a well-formed status, so their callers receive kConnectionClosed
    // as the code.
    w.i32(kConnectionClosed);
    const Bytes closed = w.take();
    for (auto& [id, fn] : orphans) {
        // A fresh Reader for each callback, because reading moves its position.
        Reader r(closed.data(), closed.size());
        fn(r);
    }
    if (report && h.connectionFailed) h.connectionFailed();
}
} // namespace

RoutingServerClient::RoutingServerClient() : state_(std::make_shared<State>()) {}
RoutingServerClient::~RoutingServerClient() {
    disconnect();
}

void RoutingServerClient::setHandlers(Handlers h) {
    std::lock_guard<std::mutex> g(state_->lock);
    state_->handlers = std::move(h);
}

void RoutingServerClient::connect(const ServerAddr& server, const Identity& identity,
                                  uint32_t timeoutMs, CodeCallback done) {
    // Ends an earlier connection first, which can block until its reader thread has finished.
    disconnect();
    // Copied out now, because the task may run after the caller's identity is gone.
    const Bytes cert = identity.certificate();
    const std::string name = identity.userName();
    auto st = state_;
    if (!kitSpawn([st, server, cert, timeoutMs, done] {
            int32_t code = kOk;
            Socket sock = tcpConnect(server, timeoutMs, &code);
            if (!sock.valid()) {
                done(code);
                return;
            }
            const uint32_t id = kitRequestId();
            Writer w({kSvcRouting, kRtConnect, id});
            w.blob(cert, kMaxCertificate);
            Bytes reply;
            if (!sendFrame(sock.fd, w.take())) {
                done(kConnectionClosed);
                return;
            }
            // The time-out starts afresh here: the connect and the wait for the reply may each
            // take timeoutMs.
            const int r = recvFrame(sock.fd, &reply, static_cast<int>(timeoutMs));
            if (r <= 0) {
                done(r == 0 ? kTimeout : kConnectionClosed);
                return;
            }
            try {
                Reader m(reply.data(), reply.size());
                if (m.header().type != kRtStatus || m.header().requestId != id)
                    throw BadMessage("not the connect reply");
                code = m.i32();
                m.end();
            } catch (const BadMessage&) {
                code = kGeneralFailure;
            }
            if (code != kOk) {
                done(code);
                return;
            }
            {
                std::lock_guard<std::mutex> g(st->lock);
                // Assigning to a std::thread that is still joinable would terminate the program.
                // The detached reader leaves once it sees the new generation.
                if (st->reader.joinable()) st->reader.detach();
                const int fd = sock.fd;
                {
                    std::lock_guard<std::mutex> s(st->sendLock);
                    st->sock = std::move(sock);
                }
                st->connected = true;
                st->closing = false;
                const uint64_t gen = ++st->generation;
                // Started with the lock held, so the reader cannot look at the state before the
                // generation and its own thread handle are stored.
                st->reader = std::thread(readLoop, st, fd, gen);
            }
            // Called after the lock is released, so the callback may use the client at once.
            done(kOk);
        }))
        done(kGeneralFailure);
}

void RoutingServerClient::registerName(const std::string& name, const std::string& roomPassword,
                                       std::function<void(int32_t, uint16_t)> done) {
    const uint32_t id = kitRequestId();
    Bytes msg;
    try {
        Writer w({kSvcRouting, kRtRegister, id});
        w.str(name, kMaxUserName).str(roomPassword, kMaxPassword);
        msg = w.take();
    } catch (const BadMessage&) {
        // A name or password over its bound is refused here, before anything is sent.
        done(kInvalidRequest, 0);
        return;
    }
    {
        std::lock_guard<std::mutex> g(state_->lock);
        if (!state_->connected) {
            done(kNotLoggedIn, 0);
            return;
        }
        // Stored before the send, since the reply could otherwise reach the reader before its
        // callback is there.
        state_->pending[id] = [done](Reader& r) {
            int32_t code = kGeneralFailure;
            uint16_t own = 0;
            try {
                code = r.i32();
                // The closing status that readLoop makes up holds a code and no client id, so the
                // id is read only from a register reply and is otherwise 0.
                if (r.header().type == kRtRegisterReply) own = r.u16();
                r.end();
            } catch (const BadMessage&) {
                code = kGeneralFailure;
            }
            done(code, own);
        };
    }
    if (!state_->send(msg)) {
        std::function<void(Reader&)> fn;
        {
            std::lock_guard<std::mutex> g(state_->lock);
            auto it = state_->pending.find(id);
            // A missing entry means the reader has already taken the callback, so calling done
            // here would report twice.
            if (it == state_->pending.end()) return;
            state_->pending.erase(it);
        }
        done(kConnectionClosed, 0);
    }
}

void RoutingServerClient::clientList(
    std::function<void(int32_t, const std::vector<ClientInfo>&)> done) {
    const uint32_t id = kitRequestId();
    Writer w({kSvcRouting, kRtClientList, id});
    {
        std::lock_guard<std::mutex> g(state_->lock);
        if (!state_->connected) {
            done(kNotLoggedIn, {});
            return;
        }
        state_->pending[id] = [done](Reader& r) {
            int32_t code = kGeneralFailure;
            std::vector<ClientInfo> list;
            try {
                code = r.i32();
                // The list is read only after kOk; with another code, end() requires that nothing
                // follows it.
                if (r.header().type == kRtClientListReply && code == kOk) list = readClients(r);
                r.end();
            } catch (const BadMessage&) {
                code = kGeneralFailure;
                // Drops what was read before the damage, so a failure does not come with a partial
                // list.
                list.clear();
            }
            done(code, list);
        };
    }
    if (!state_->send(w.take())) {
        {
            std::lock_guard<std::mutex> g(state_->lock);
            auto it = state_->pending.find(id);
            // As in registerName, the reader has already taken this request.
            if (it == state_->pending.end()) return;
            state_->pending.erase(it);
        }
        done(kConnectionClosed, {});
    }
}

namespace {
void writeTargets(Writer& w, const std::vector<uint16_t>& to) {
    // The count travels in one byte, so 255 addressees is the limit; the exception becomes a false
    // return in chat and chatUnicode.
    if (to.size() > 255) throw BadMessage("too many addressees");
    w.u8(static_cast<uint8_t>(to.size()));
    for (uint16_t t : to) w.u16(t);
}
} // namespace

// True means that the frame was handed to the socket, not that anybody received it.
bool RoutingServerClient::chat(const std::string& text, const std::vector<uint16_t>& to) {
    try {
        Writer w({kSvcRouting, kRtChat8, 0});
        writeTargets(w, to);
        // Longer text is cut, not refused: of 600 characters the first 511 go out.
        w.str(text.substr(0, kMaxChat), kMaxChat);
        return connected() && state_->send(w.take());
    } catch (const BadMessage&) {
        return false;
    }
}

bool RoutingServerClient::chatUnicode(const std::u16string& text, const std::vector<uint16_t>& to) {
    try {
        Writer w({kSvcRouting, kRtChat16, 0});
        writeTargets(w, to);
        w.u16str(text.substr(0, kMaxChat), kMaxChat);
        return connected() && state_->send(w.take());
    } catch (const BadMessage&) {
        return false;
    }
}

namespace {
// A null bytes pointer leaves the blob out, as deletion needs, whereas an empty vector still
// writes one. A type or content over its bound throws, which the three callers turn into false.
Bytes objectRequest(uint8_t type, const std::string& objectType,
                    const std::vector<uint8_t>* bytes) {
    Writer w({kSvcRouting, type, 0});
    w.str(objectType, kMaxType);
    if (bytes) w.blob(*bytes, kMaxObject);
    return w.take();
}
} // namespace

bool RoutingServerClient::createObject(const std::string& type, const std::vector<uint8_t>& bytes) {
    try {
        return connected() && state_->send(objectRequest(kRtObjectCreate, type, &bytes));
    } catch (const BadMessage&) {
        return false;
    }
}

bool RoutingServerClient::modifyObject(const std::string& type, const std::vector<uint8_t>& bytes) {
    try {
        return connected() && state_->send(objectRequest(kRtObjectModify, type, &bytes));
    } catch (const BadMessage&) {
        return false;
    }
}

bool RoutingServerClient::deleteObject(const std::string& type) {
    try {
        return connected() && state_->send(objectRequest(kRtObjectDelete, type, nullptr));
    } catch (const BadMessage&) {
        return false;
    }
}

// Can be called repeatedly and from a handler. The steps are to mark the state, wake the reader,
// wait for it without the lock, and only then close the descriptor.
void RoutingServerClient::disconnect() {
    std::thread reader;
    {
        std::lock_guard<std::mutex> g(state_->lock);
        state_->closing = true;
        state_->connected = false;
        // Wakes a reader waiting in poll and fails a send in progress, while the descriptor number
        // stays reserved until both are done with it.
        if (state_->sock.valid()) shutdown(state_->sock.fd, SHUT_RDWR);
        // Moved out so that the join happens without the lock, which the reader itself needs in
        // order to finish.
        reader = std::move(state_->reader);
    }
    if (reader.joinable()) {
        // A handler may drop the connection from the reader thread itself.
        if (reader.get_id() == std::this_thread::get_id())
            reader.detach();
        else
            reader.join();
    }
    std::lock_guard<std::mutex> g(state_->lock);
    // A joinable reader here was installed by a connect that completed while the lock was free, so
    // the socket is now that connection's and stays open.
    if (!state_->reader.joinable()) {
        std::lock_guard<std::mutex> s(state_->sendLock);
        state_->sock.close();
    }
}

// Only a snapshot: the connection can drop right afterwards, so senders must still check the
// result of send.
bool RoutingServerClient::connected() const {
    std::lock_guard<std::mutex> g(state_->lock);
    return state_->connected;
}

} // namespace OxloAPI
