// Inside the lobby kit and its service: the wire codec, the socket helpers and the
// certificate layout they share. Layouts are in docs/formats.md.
#pragma once

#include "platform/lobby/lobby.h"

#include <array>
#include <cstring>
#include <optional>

namespace lobby {

using OxloAPI::DataObject;
using OxloAPI::DirEntry;
using OxloAPI::ServerAddr;
using OxloMsg::BadMessage;
using OxloMsg::Bytes;

// Services of the header's second byte.
enum : uint8_t {
    kSvcDirectory = 2,
    kSvcAuth = 3,
    kSvcRouting = 4,
    kSvcFactory = 5,
    kSvcFirewall = 6,
};

// Message types per service.
enum : uint8_t {
    // directory (and the factory's replies)
    kDirStatus = 1,
    kDirMulti = 3,
    kDirGetEntity = 10,
    kDirAddService = 11,
    kDirModifyService = 12,
    kDirRemoveEntity = 13,
    // auth
    kAuthLogin = 1,
    kAuthCreate = 2,
    kAuthReply = 3,
    kAuthVouch = 4,
    kAuthVouchReply = 5,
    // routing
    kRtConnect = 1,
    kRtRegister = 2,
    kRtClientList = 3,
    kRtChat8 = 4,
    kRtChat16 = 5,
    kRtStatus = 6,
    kRtClientListReply = 7,
    kRtEnter = 8,
    kRtLeave = 9,
    kRtChat8Recv = 10,
    kRtChat16Recv = 11,
    kRtRegisterReply = 12,
    kRtObjectCreate = 13,
    kRtObjectModify = 14,
    kRtObjectDelete = 15,
    kRtObjectCreated = 16,
    kRtObjectModified = 17,
    kRtObjectDeleted = 18,
    // factory
    kFacStart = 1,
    kFacAddService = 2,
    kFacStartReply = 3,
    kFacStatus = 4,
    // firewall
    kFwProbe = 1,
    kFwEcho = 2,
    kFwUnsolicited = 3,
};

constexpr size_t kHeaderSize = 8;
constexpr size_t kMaxRequestDatagram = 1400;
constexpr size_t kMaxReplyDatagram = 65000;
constexpr size_t kMaxFrame = 65536;
// What a peer that has not logged in may send in one frame (a sealed login, a room's
// connect, a factory request all fit), and the time a whole frame may take.
constexpr size_t kMaxFrameBeforeLogin = 2048;
constexpr int kFrameMs = 10000;
constexpr size_t kMaxPath = 255;
constexpr size_t kMaxName = 63;
constexpr size_t kMaxUserName = 31;
constexpr size_t kMaxPassword = 127;
constexpr size_t kMaxType = 31;
constexpr size_t kMaxObject = 1024;
constexpr size_t kMaxObjects = 8;
constexpr size_t kMaxChat = 511;
constexpr size_t kMaxCertificate = 256;

struct Header {
    uint8_t service = 0;
    uint8_t type = 0;
    uint32_t requestId = 0;
};

// Little-endian writer; throws BadMessage when a field is over its bound.
class Writer {
public:
    explicit Writer(const Header& h);
    Writer& u8(uint8_t v);
    Writer& u16(uint16_t v);
    Writer& u32(uint32_t v);
    Writer& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    Writer& i64(int64_t v);
    Writer& raw(const void* p, size_t n);
    Writer& str(const std::string& s, size_t max);
    Writer& blob(const Bytes& b, size_t max);
    Writer& u16str(const std::u16string& s, size_t max);
    Writer& entry(const DirEntry& e);
    Writer& objects(const std::vector<DataObject>& objs);
    Bytes take() { return std::move(b_); }
    size_t size() const { return b_.size(); }

private:
    Bytes b_;
};

// Reader over a whole message; every read is checked against what is left.
class Reader {
public:
    Reader(const uint8_t* p, size_t n);
    const Header& header() const { return h_; }
    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    int32_t i32() { return static_cast<int32_t>(u32()); }
    int64_t i64();
    void raw(void* out, size_t n);
    std::string str(size_t max);
    Bytes blob(size_t max);
    std::u16string u16str(size_t max);
    DirEntry entry();
    std::vector<DataObject> objects();
    size_t left() const { return n_ - at_; }
    // The message must end here.
    void end() const;

private:
    const uint8_t* p_;
    size_t n_;
    size_t at_ = 0;
    Header h_;
};

// The fields of the service-entry requests (add and modify).
struct ServiceRequest {
    uint32_t flags = 0;
    std::string path, name, displayName;
    OxloAPI::NetAddress address;
    uint16_t lifetime = 0;
    std::vector<DataObject> objects;
};
ServiceRequest readServiceRequest(Reader& r);

// ---- certificates ----
// body: version, user id, issued, expiry, user name; then an Ed25519 signature of the body.
struct Certificate {
    uint32_t userId = 0;
    int64_t issued = 0;
    int64_t expiry = 0;
    std::string user;
};
constexpr size_t kPublicKeySize = 32;
constexpr size_t kSecretKeySize = 64;
constexpr size_t kSignatureSize = 64;
using PublicKey = std::array<uint8_t, kPublicKeySize>;
using SecretKey = std::array<uint8_t, kSecretKeySize>;

bool cryptoInit();
Bytes certificateSign(const Certificate& c, const SecretKey& sk);
// Signature, layout and (at `now`) expiry checked; nullopt when any fails.
std::optional<Certificate> certificateCheck(const uint8_t* p, size_t n, const PublicKey& pk,
                                            int64_t now);
std::optional<Certificate> certificateDecode(const uint8_t* p, size_t n);

// The login's secret part is sealed to the service's key; the reply's certificate is boxed
// under a key the client chose for this request only.
constexpr size_t kReplyKeySize = 32;
Bytes sealTo(const PublicKey& servicePk, const Bytes& plain);
std::optional<Bytes> openSealed(const PublicKey& pk, const SecretKey& sk, const Bytes& sealed);
Bytes boxWith(const uint8_t* key, const Bytes& plain);
std::optional<Bytes> openBox(const uint8_t* key, const Bytes& boxed);
void randomBytes(void* p, size_t n);
int64_t unixNow();

// ---- sockets ----
struct Socket {
    int fd = -1;
    Socket() = default;
    explicit Socket(int f) : fd(f) {}
    Socket(Socket&& o) noexcept : fd(o.fd) { o.fd = -1; }
    Socket& operator=(Socket&& o) noexcept;
    ~Socket();
    void close();
    bool valid() const { return fd >= 0; }
};

Socket udpOpen(const ServerAddr& bindTo);
Socket tcpListen(const ServerAddr& bindTo);
// Connects within the time-out; the code says why not (kUnreachable, kTimeout).
Socket tcpConnect(const ServerAddr& to, uint32_t timeoutMs, int32_t* code);
ServerAddr localAddr(int fd);
bool udpSend(int fd, const ServerAddr& to, const Bytes& b);
// Waits for a datagram up to the time-out (-1 none arrived, -2 error); fills `from`.
int udpRecv(int fd, uint8_t* buf, size_t cap, ServerAddr* from, int timeoutMs);
// Frames: u32 length then the message. sendFrame is safe from several threads on one socket
// only under the caller's lock.
bool sendFrame(int fd, const Bytes& b);
// 1 a frame, 0 time-out, -1 closed or bad. timeoutMs bounds the wait for a frame to begin;
// once begun, the whole frame must arrive within frameMs and be at most maxSize bytes.
int recvFrame(int fd, Bytes* out, int timeoutMs, size_t maxSize = kMaxFrame,
              int frameMs = kFrameMs);
ServerAddr parseAddr(const std::string& text, uint16_t defaultPort, bool* ok);

} // namespace lobby
