// The online lobby kit: the client side of our lobby service (directory, identity, routing
// chat, factory, firewall probe) and the small directory datagrams the game sends itself.
// Requests complete on the kit's own threads through the callbacks given; wire layouts are
// in docs/formats.md.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace OxloAPI {

// Result codes the callers rely on; texts come from ResultText.
enum : int32_t {
    kOk = 0,
    kCannotCreate = -9,
    kNotFound = -1200,
    kDuplicateName = -1203,
    kNotAllowed = -1204,
    kUnknownUser = -1506,
    kWrongPassword = -1507,
    kUserExists = -1508,
    kBadName = -1509,
    kBadCertificate = -1510,
    kTooManyFailures = -1511,
    kAccountInUse = -2000,
    kAlreadyLoggedIn = -2001,
    kNameMismatch = -2002,
    kBadRoomPassword = -2008,
    kNotLoggedIn = -2009,
    kRoomFull = -2020,
    kGeneralFailure = 100002,
    kUnreachable = 100008,
    kTimeout = 100009,
    kNoAnswerYet = 100010,
    kConnectionClosed = 100011,
    kInvalidRequest = 100014,
};

constexpr uint16_t kDirectoryPort = 6001;
constexpr uint16_t kFirewallPort = 54321;

// A server: IPv4 address and port, both in host order.
struct ServerAddr {
    uint32_t ip = 0;
    uint16_t port = 0;
    bool operator==(const ServerAddr&) const = default;
};
std::string AddrText(const ServerAddr& a);

// The 6-byte network address of a directory entry: port then IPv4 address, network order.
struct NetAddress {
    uint8_t bytes[6] = {};
    ServerAddr server() const;
    static NetAddress from(const ServerAddr& a);
};

struct DataObject {
    std::string type;
    std::vector<uint8_t> bytes;
};

struct DirEntry {
    bool isDirectory = false;
    std::string name;
    std::string displayName;
    bool hasAddress = false;
    NetAddress address;
    std::vector<DataObject> objects;
};

// Starts and stops the kit. Shutdown waits for every request still running; their callbacks
// may still fire until it returns.
bool Startup();
void Shutdown();

// The text of a result code (never null).
const char* ResultText(int32_t code);

class Identity;

// Reads a directory (its own entry first, then its children) from the first server that
// answers. Only replies from the asked server and to this request are taken.
using DirectoryCallback = std::function<void(int32_t code, const std::vector<DirEntry>& entries)>;
void DirectoryRead(const std::string& path, const std::vector<ServerAddr>& servers,
                   const Identity* identity, const std::vector<std::string>& types, uint32_t flags,
                   uint32_t timeoutMs, DirectoryCallback done);

// Loads the service's verifier key (32 raw bytes); certificates are checked against it.
bool LoadVerifierKey(const std::string& path);

using CodeCallback = std::function<void(int32_t code)>;

// A user's identity and, once logged in, the certificate the service signed for it.
class Identity {
public:
    Identity();
    ~Identity();
    Identity(const Identity&) = delete;
    Identity& operator=(const Identity&) = delete;

    void set(const std::string& user, const std::string& password, const std::string& community,
             const std::string& newPassword, const std::vector<ServerAddr>& authServers);
    // Log in (or create the account, then log in); the callback gets the code.
    void login(bool createAccount, uint32_t timeoutMs, CodeCallback done);
    // Logs in again with the kept password, replacing the certificate.
    void refresh(uint32_t timeoutMs, CodeCallback done);
    void logout();

    bool loggedIn() const;
    bool expired() const;
    uint32_t userId() const;
    int64_t expiry() const;
    std::string userName() const;
    std::vector<uint8_t> certificate() const;
    // Asks the service, as this logged-in user, whether `user` is logged in from the IPv4
    // address `ip` (host order). kOk and the user's id when it vouches; kNotAllowed when the
    // user is not logged in from there; kBadCertificate when this user's certificate fails.
    void vouch(const std::string& user, uint32_t ip, uint32_t timeoutMs,
               std::function<void(int32_t code, uint32_t userId)> done) const;

    struct State; // the kit's threads hold it past the object's own calls

private:
    std::shared_ptr<State> state_;
};

struct ClientInfo {
    uint16_t id = 0;
    std::string name;
    uint32_t flags = 0;
};

// One connection to one routing (chat) server.
class RoutingServerClient {
public:
    struct Handlers {
        std::function<void(const ClientInfo&)> clientEntered;
        std::function<void(uint16_t id)> clientLeft;
        std::function<void(uint16_t from, bool isPrivate, const std::string& text)> chat;
        std::function<void(uint16_t from, bool isPrivate, const std::u16string& text)> chatUnicode;
        std::function<void(const std::string& type, const std::vector<uint8_t>&)> objectCreated;
        std::function<void(const std::string& type)> objectDeleted;
        std::function<void(const std::string& type, const std::vector<uint8_t>&)> objectModified;
        std::function<void()> connectionFailed;
    };
    RoutingServerClient();
    ~RoutingServerClient();
    RoutingServerClient(const RoutingServerClient&) = delete;
    RoutingServerClient& operator=(const RoutingServerClient&) = delete;

    void setHandlers(Handlers h);
    void connect(const ServerAddr& server, const Identity& identity, uint32_t timeoutMs,
                 CodeCallback done);
    void registerName(const std::string& name, const std::string& roomPassword,
                      std::function<void(int32_t code, uint16_t ownId)> done);
    void clientList(std::function<void(int32_t code, const std::vector<ClientInfo>&)> done);
    // No targets: the whole room.
    bool chat(const std::string& text, const std::vector<uint16_t>& to);
    bool chatUnicode(const std::u16string& text, const std::vector<uint16_t>& to);
    // The room's data objects, one a type: the others in the room hear of each change, a
    // newcomer of those standing. Only the client that created an object may change or delete
    // it, and it goes when that client leaves. False when not sent.
    bool createObject(const std::string& type, const std::vector<uint8_t>& bytes);
    bool modifyObject(const std::string& type, const std::vector<uint8_t>& bytes);
    bool deleteObject(const std::string& type);
    void disconnect();
    bool connected() const;

    struct State; // the kit's threads hold it past the object's own calls

private:
    std::shared_ptr<State> state_;
};

// Asks a factory to start a routing server for a new room; the room password goes to the
// started server through a pipe, never its argument list.
void FactoryStartServer(const std::vector<ServerAddr>& factories, const Identity& identity,
                        const std::string& serviceName, const std::string& roomName,
                        const std::string& roomPassword, uint32_t timeoutMs,
                        std::function<void(int32_t code, const ServerAddr& started)> done);
// Adds a lasting service entry (a new room) to a directory, as the logged-in user.
void FactoryAddService(const std::vector<ServerAddr>& factories, const Identity& identity,
                       const std::string& path, const std::string& name,
                       const std::string& displayName, const ServerAddr& address,
                       uint32_t timeoutMs, CodeCallback done);

// Whether unsolicited datagrams reach this machine: the answer is true when they do not.
void FirewallDetect(const std::vector<ServerAddr>& detectors, uint32_t timeoutMs,
                    std::function<void(int32_t code, bool behindFirewall)> done);

} // namespace OxloAPI

namespace OxloMsg {

// A message that cannot be built or read.
struct BadMessage : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr uint8_t kMagic = 5;
constexpr uint8_t kServiceDirectory = 2;
constexpr uint8_t kTypeStatusReply = 1;
constexpr uint8_t kTypeMultiEntityReply = 3;

using Bytes = std::vector<uint8_t>;

// The game's own directory datagrams (it sends them over UDP itself). Each carries a request
// identifier that the reply echoes.
Bytes SMsgDirG2GetEntity(uint32_t requestId, uint32_t flags, const std::string& path,
                         const std::vector<std::string>& types);
Bytes SMsgDirG2AddService(uint32_t requestId, uint32_t flags, const std::string& path,
                          const std::string& name, const std::string& displayName,
                          const OxloAPI::NetAddress& address, uint16_t lifetime,
                          const std::vector<OxloAPI::DataObject>& objects);
Bytes SMsgDirG2ModifyService(uint32_t requestId, uint32_t flags, const std::string& path,
                             const std::string& name, const std::string& displayName,
                             const OxloAPI::NetAddress& address, uint16_t lifetime,
                             const std::vector<OxloAPI::DataObject>& objects);
Bytes SMsgDirG2RemoveEntity(uint32_t requestId, const std::string& path, const std::string& name);

// A small directory reply: a status reply or a multi-entity reply.
struct SmallReply {
    uint8_t serviceType = 0;
    uint8_t messageType = 0;
    uint32_t requestId = 0;
    int32_t status = 0;
    std::vector<OxloAPI::DirEntry> entries; // multi-entity replies only
};
// Throws BadMessage for anything that is not a whole, well-formed small reply.
SmallReply ParseSmallReply(const uint8_t* data, size_t size);

} // namespace OxloMsg
