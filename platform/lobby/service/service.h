// The lobby service: directory, identity, routing (chat) servers, factory and firewall probe,
// all in one program (lobbyd). Each part is a class the tests drive on loopback.
#pragma once

#include "platform/lobby/lobby_local.h"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

struct sqlite3;

namespace lobbyd {

using lobby::Bytes;
using lobby::PublicKey;
using lobby::SecretKey;
using OxloAPI::DataObject;
using OxloAPI::DirEntry;
using OxloAPI::ServerAddr;

using Clock = std::function<int64_t()>; // seconds
using Log = std::function<void(const std::string&)>;

void logLine(const Log& log, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

struct Config {
    std::string product = "VElderon";
    // A second product's directory and its chat rooms, read by players of both titles; none
    // without a name.
    std::string siblingProduct;
    std::vector<std::string> siblingRooms;
    std::vector<std::string> arenas = {"Creston", "Tallmoor", "Harlow Ridge"};
    std::string motd = "Welcome to the lobby.";
    std::vector<std::string> versions = {"VElderon:1.0.0.0"};
    std::string dataDir = ".";
    uint32_t bindIp = 0x7f000001;
    uint16_t dirPort = OxloAPI::kDirectoryPort;
    uint16_t authPort = 0;
    uint16_t factoryPort = 0;
    uint16_t firewallPort = OxloAPI::kFirewallPort;
    int64_t certLifetime = 3600;
    size_t roomCapacity = 64;
    size_t maxRooms = 32;
    size_t maxListings = 1000;
    std::string factoryService = "RoutingServVELDRO3Chat";
    std::string programPath; // the lobbyd the factory starts; empty: this program
    bool fastHash = false;   // tests only: the cheapest hash settings
};

// Reads "lobbyd.cfg"-style lines ("key value"); false with a message on a bad line.
bool configRead(const std::string& path, Config* cfg, std::string* error);

// A room name, an arena name or a user name a path or a list file could hold.
bool nameOk(const std::string& s, size_t max, bool allowBlank);

// ---- the directory tree ----
class Directory {
public:
    Directory(const Config& cfg, Clock clock, Log log);
    // Directories and lasting entries the service sets up.
    void addDirectory(const std::string& path, std::vector<DataObject> objects, bool needsLogin,
                      bool takesListings);
    int32_t addLasting(const std::string& path, const std::string& name, const std::string& display,
                       const ServerAddr& address);
    // One datagram from `from`; the reply to send back (empty: none).
    Bytes handle(const uint8_t* data, size_t size, const ServerAddr& from,
                 const std::function<bool(const Bytes& cert, int32_t* code)>& checkCert);
    // The entries a read of `path` gives (own entry first); empty when there is no such
    // directory.
    std::vector<DirEntry> read(const std::string& path, const std::vector<std::string>& types);
    size_t listingCount(const std::string& path);

private:
    struct Service {
        DirEntry entry;
        bool lasting = false;
        int64_t expiry = 0;
        ServerAddr owner;
    };
    struct Dir {
        DirEntry self;
        bool needsLogin = false;
        bool takesListings = false;
        std::vector<Service> services;
    };
    void expireLocked(int64_t now);
    std::vector<DirEntry> readLocked(const std::string& path, const std::vector<std::string>& types,
                                     size_t budget);
    int32_t upsert(uint8_t type, const lobby::ServiceRequest& req, const ServerAddr& from);

    Config cfg_;
    Clock clock_;
    Log log_;
    std::mutex lock_;
    std::map<std::string, Dir> dirs_;
};

// ---- accounts in SQLite ----
class Accounts {
public:
    explicit Accounts(Log log, bool fastHash = false);
    ~Accounts();
    bool open(const std::string& path);
    int32_t create(const std::string& user, const std::string& password, uint32_t* id);
    // The stored name (its own case) comes back in `name`.
    int32_t verify(const std::string& user, const std::string& password, uint32_t* id,
                   std::string* name);
    int32_t setPassword(uint32_t id, const std::string& password);

private:
    bool hash(const std::string& password, std::string* out);
    Log log_;
    bool fast_;
    std::mutex lock_;
    sqlite3* db_ = nullptr;
};

// Failed logins, counted by address and by user name: after a few free ones each further
// failure doubles the wait before that address (or that name) is tried again, up to a
// quarter of an hour; an hour without a failure forgets it. Bounded in size.
class LoginGuard {
public:
    explicit LoginGuard(Clock clock) : clock_(std::move(clock)) {}
    // Seconds before a password from `ip` or for `user` is tried again; 0 now.
    int64_t wait(uint32_t ip, const std::string& user);
    void failed(uint32_t ip, const std::string& user);
    void succeeded(uint32_t ip, const std::string& user);
    static constexpr int kFreePerAddress = 5, kFreePerUser = 10;
    static constexpr int64_t kLongestWait = 900, kForget = 3600;
    static constexpr size_t kMaxKept = 4096;

private:
    struct Count {
        int failures = 0;
        int64_t last = 0, until = 0;
    };
    void fail(std::map<std::string, Count>& m, const std::string& key, int free, int64_t t);
    int64_t left(std::map<std::string, Count>& m, const std::string& key, int64_t t);
    Clock clock_;
    std::mutex lock_;
    std::map<std::string, Count> byAddress_, byUser_;
};
// A text from a peer made fit for one log line between quotes: control bytes, quotes,
// backslashes and bytes that are not well-formed UTF-8 are written as \xNN, so a name cannot
// end the line, forge another or close its quotes.
std::string logSafe(const std::string& s);
// ---- the signing key ----
class Signer {
public:
    // Loads "lobbyd.key" from the folder, or makes one (owner-only); writes "kver.pub".
    bool loadOrCreate(const std::string& folder, std::string* error);
    Bytes issue(uint32_t userId, const std::string& user, int64_t now, int64_t lifetime) const;
    std::optional<lobby::Certificate> check(const Bytes& cert, int64_t now) const;
    const PublicKey& publicKey() const { return pk_; }
    const SecretKey& secretKey() const { return sk_; }
    std::string verifierPath() const { return verifier_; }

private:
    PublicKey pk_{};
    SecretKey sk_{};
    std::string verifier_;
};

// A TCP server: connections wait for their first frame (at most kMaxFrameBeforeLogin, within
// kFrameMs) on the accepting thread, without a thread each, at most kWaitingPerAddress from
// one address and kWaitingMax in all; a newcomer pushes out the oldest waiting one of its
// own address, or of the address holding the most. A whole first frame gets the connection
// a thread of its own, at most maxConnections of them at once and perAddress from one
// address, and the handler takes it with the frame.
class TcpServer {
public:
    using Handler = std::function<void(int fd, const ServerAddr& peer, const Bytes& first,
                                       const std::atomic<bool>& stop)>;
    static constexpr size_t kWaitingPerAddress = 8, kWaitingMax = 512;
    TcpServer(std::string what, Log log, size_t maxConnections = 256, size_t perAddress = 16);
    ~TcpServer();
    bool start(const ServerAddr& bindTo, Handler h);
    void stop();
    ServerAddr address() const { return addr_; }

private:
    struct Waiting {
        int fd;
        ServerAddr peer;
        Bytes got; // the frame so far, its length word first
        int64_t deadline;
    };
    void acceptLoop();
    void admit(int fd, const ServerAddr& peer);
    void dropWaiting(size_t i, const char* why);
    bool readMore(Waiting& w);
    static bool frameWhole(const Waiting& w);
    void serve(Waiting w);
    void refused(const ServerAddr& peer, const char* why);
    std::string what_;
    Log log_;
    size_t max_;
    size_t perAddress_;
    size_t refusals_ = 0;
    const char* lastRefusal_ = nullptr; // the kind of refusal last logged
    Handler handler_;
    lobby::Socket listen_;
    ServerAddr addr_;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    std::vector<Waiting> waiting_; // the accepting thread's alone
    std::mutex lock_;
    struct Conn {
        std::thread thread;
        int fd;
        uint32_t ip;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Conn> conns_;
};

// ---- one chat room ----
class RoutingServer {
public:
    RoutingServer(std::string room, std::string password, PublicKey verifier, size_t capacity,
                  Clock clock, Log log);
    bool start(const ServerAddr& bindTo);
    void stop();
    ServerAddr address() const { return tcp_.address(); }
    size_t clientCount();

private:
    struct Line {
        std::mutex lock;
        bool open = true;
    };
    struct Client {
        int fd = -1;
        uint32_t userId = 0;
        std::string name;
        bool registered = false;
        std::shared_ptr<Line> line;
    };
    void serve(int fd, const Bytes& first, const std::atomic<bool>& stop);
    void sendTo(const Client& c, const Bytes& b);
    std::string room_, password_;
    PublicKey verifier_;
    size_t capacity_;
    Clock clock_;
    Log log_;
    TcpServer tcp_;
    std::mutex lock_;
    std::map<uint16_t, Client> clients_; // registered clients by identifier
    uint16_t nextId_ = 1;
    struct RoomObject {
        uint16_t owner = 0;
        Bytes bytes;
    };
    std::map<std::string, RoomObject> objects_; // the room's data objects by type
};

// ---- the whole service ----
class LobbyService {
public:
    LobbyService(Config cfg, Clock clock = nullptr, Log log = nullptr);
    ~LobbyService();
    bool start(std::string* error);
    void stop();

    ServerAddr directoryAddr() const { return dirAddr_; }
    ServerAddr authAddr() const { return auth_.address(); }
    ServerAddr factoryAddr() const { return factory_.address(); }
    ServerAddr firewallAddr() const { return fwAddr_; }
    ServerAddr arenaRoomAddr(const std::string& arena) const;
    std::string verifierPath() const { return signer_.verifierPath(); }
    const Signer& signer() const { return signer_; }
    Directory& directory() { return *dir_; }
    Accounts& accounts() { return accounts_; }
    size_t startedRooms();

private:
    void udpLoop();
    void firewallLoop();
    void serveAuth(int fd, const ServerAddr& peer, const Bytes& frame);
    // "Is `user` logged in from `ip`?", asked by the holder of `cert`.
    int32_t vouch(const Bytes& cert, const std::string& user, uint32_t ip, uint32_t* userId);
    void serveFactory(int fd, const ServerAddr& peer, const Bytes& frame);
    int32_t startRoom(const std::string& room, const std::string& password, ServerAddr* out);
    int64_t now() const { return clock_(); }

    Config cfg_;
    Clock clock_;
    Log log_;
    Signer signer_;
    Accounts accounts_;
    std::unique_ptr<Directory> dir_;
    lobby::Socket dirSock_, fwSock_, fwOther_;
    ServerAddr dirAddr_, fwAddr_;
    TcpServer auth_, factory_;
    LoginGuard guard_;
    std::map<std::string, std::unique_ptr<RoutingServer>> arenaRooms_;
    std::vector<std::unique_ptr<RoutingServer>> siblingRooms_;
    struct Session {
        uint32_t userId;
        uint32_t ip;
        int64_t expiry;
    };
    std::mutex sessionsLock_;
    std::map<std::string, Session> sessions_; // the latest login of each user, by lower-case name
    std::mutex roomsLock_;
    struct Started {
        int pid;
        ServerAddr addr;
    };
    std::map<std::string, Started> started_; // by lower-case room name
    std::atomic<bool> stop_{false};
    std::thread udp_, fw_;
};

// The factory's child: one routing server, its room password read from standard input.
int routingMain(int argc, char** argv);

} // namespace lobbyd
