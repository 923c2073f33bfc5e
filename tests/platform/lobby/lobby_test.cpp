// The lobby kit against lobbyd on loopback: directory, identity, routing, factory, firewall
// probe and game listings. Every server takes a port of its own choosing.
#include "platform/lobby/lobby.h"
#include "platform/lobby/lobby_local.h"
#include "platform/lobby/service/service.h"
#include "platform/vexcore/vexcore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <sodium.h>
#include <unistd.h>
#include <thread>
#include <sys/socket.h>
#include <poll.h>
#include <arpa/inet.h>

namespace {
using namespace OxloAPI;
using lobby::Bytes;
namespace fs = std::filesystem;

// Port 0 has the system pick a free port; tests read the real one back with localAddr().
const ServerAddr kLoop{0x7f000001, 0};

// mkdtemp writes the final name over the X's, so the template has to be a writable array and not a
// pointer to a literal. The destructor removes the directory with all that the service put in it.
struct TempDir {
    fs::path path;
    TempDir() {
        char tmpl[] = "/tmp/lobby_test_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
};

// The zero ports let several runs share one machine. Some values are relied on by name or number
// in the tests: the two arenas, the message of the day and the capacity of 3. The program path is
// set when SORVIK_BIN_DIR is, and the factory test insists on that variable.
lobbyd::Config testConfig(const std::string& data) {
    lobbyd::Config c;
    c.dataDir = data;
    c.dirPort = 0;
    c.firewallPort = 0;
    c.fastHash = true;
    c.arenas = {"Alpha", "Bravo"};
    c.motd = "Race clean.";
    c.roomCapacity = 3;
    if (const char* bin = getenv("SORVIK_BIN_DIR")) c.programPath = std::string(bin) + "/lobbyd";
    return c;
}

// Turns one callback into a blocking call: pass fn() to the kit, then get() waits for the
// arguments. It serves once, because a promise gives out one future and takes one value. The
// function holds this, so the Waiter must still exist when the callback runs.
template <class... A> struct Waiter {
    std::promise<std::tuple<A...>> p;
    std::function<void(A...)> fn() {
        return [this](A... a) { p.set_value(std::make_tuple(a...)); };
    }
    std::tuple<A...> get() { return p.get_future().get(); }
};

// Sets the identity up afresh and blocks until the login is decided. With create true the account
// is made on the way; with false it must already exist.
int32_t loginAs(Identity& id, const lobbyd::LobbyService& svc, const std::string& user,
                const std::string& pw, bool create) {
    id.set(user, pw, "VELDRO3", "", {svc.authAddr()});
    Waiter<int32_t> w;
    id.login(create, 5000, w.fn());
    return std::get<0>(w.get());
}

// A service with two accounts, started in the test process; the kit runs beside it.
class LobbyTest : public ::testing::Test {
protected:
    // The order matters: the service's start comes before its verifier key is loaded from
    // verifierPath(), and the key is in place before the kit receives its first certificates.
    // ASSERT stops the setup at the first step that fails.
    void SetUp() override {
        ASSERT_TRUE(Startup());
        // Starts at the real time because tests compare certificates with lobby::unixNow(). From
        // here it stands still until a test moves it.
        now = lobby::unixNow();
        svc = std::make_unique<lobbyd::LobbyService>(
            testConfig(dir.path), [this] { return now.load(); },
            [this](const std::string& s) {
                std::lock_guard<std::mutex> g(logLock);
                log += s + "\n";
            });
        std::string error;
        ASSERT_TRUE(svc->start(&error)) << error;
        ASSERT_TRUE(LoadVerifierKey(svc->verifierPath()));
        ASSERT_EQ(loginAs(ann, *svc, "Ann", "s3cret-ann", true), kOk);
        ASSERT_EQ(loginAs(bob, *svc, "bob", "s3cret-bob", true), kOk);
    }
    // A test may have stopped the service already, as the routing test does, so stop() has to bear
    // a second call.
    void TearDown() override {
        svc->stop();
        Shutdown();
    }
    // The kit hands the entries over by const reference; passing them through the Waiter copies
    // them into the result, so they can be used after the callback has returned.
    std::tuple<int32_t, std::vector<DirEntry>> read(const std::string& path, const Identity* id,
                                                    std::vector<std::string> types = {}) {
        Waiter<int32_t, std::vector<DirEntry>> w;
        DirectoryRead(path, {svc->directoryAddr()}, id, types, 0x06000617, 5000,
                      [&](int32_t c, const std::vector<DirEntry>& e) { w.fn()(c, e); });
        return w.get();
    }
    std::string logText() {
        std::lock_guard<std::mutex> g(logLock);
        return log;
    }

    // Members are destroyed in reverse order. The clock, the log and its lock, and the data
    // directory stand before svc because the service's callbacks and files use them until it is
    // gone.
    TempDir dir;
    std::atomic<int64_t> now{0};
    std::mutex logLock;
    std::string log;
    std::unique_ptr<lobbyd::LobbyService> svc;
    Identity ann, bob;
};

// An empty display name matches any, and the first match wins. Rooms in one directory share the
// name "VantorRoutingServer", so finding a certain room takes its display name too. The pointer
// leads into v and is good as long as that vector is unchanged.
const DirEntry* find(const std::vector<DirEntry>& v, const std::string& name,
                     const std::string& display = "") {
    for (const auto& e : v)
        if (e.name == name && (display.empty() || e.displayName == display)) return &e;
    return nullptr;
}
// The marker keeps an object that is absent apart from one that is present and empty.
std::string object(const DirEntry& e, const std::string& type) {
    for (const auto& o : e.objects)
        if (o.type == type) return std::string(o.bytes.begin(), o.bytes.end());
    return "<none>";
}

TEST_F(LobbyTest, LoginOutcomesAndTheCertificate) {
    Identity x;
    EXPECT_EQ(loginAs(x, *svc, "ann", "s3cret-ann", false), kOk); // names ignore case
    // The login was typed as "ann"; what comes back is the spelling the account was created with.
    EXPECT_EQ(x.userName(), "Ann");
    EXPECT_EQ(x.userId(), ann.userId());
    EXPECT_NE(ann.userId(), bob.userId());
    EXPECT_FALSE(x.expired());
    EXPECT_GT(x.expiry(), lobby::unixNow());
    struct Case {
        const char* user;
        const char* pw;
        bool create;
        int32_t code;
    } cases[] = {
        {"Ann", "wrong", false, kWrongPassword},
        {"nobody", "pw", false, kUnknownUser},
        {"ANN", "other", true, kUserExists},
        {"bad/name", "pw", true, kBadName},
        {"", "pw", true, kBadName},
        {"carl", "", true, kBadName},
    };
    // Each case starts from a fresh Identity, so the checks after it show that a failed login
    // leaves no user id and no logged-in state behind.
    for (const auto& c : cases) {
        Identity y;
        EXPECT_EQ(loginAs(y, *svc, c.user, c.pw, c.create), c.code) << c.user;
        EXPECT_FALSE(y.loggedIn());
        EXPECT_EQ(y.userId(), 0u);
    }
    // The password reaches neither the service's log nor its database in the clear.
    EXPECT_EQ(logText().find("s3cret"), std::string::npos);
    std::ifstream db(dir.path / "accounts.db", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(db)), {});
    EXPECT_EQ(all.find("s3cret-ann"), std::string::npos);
}

TEST_F(LobbyTest, AccountsSurviveARestartAndKeysStay) {
    // Copied out, because the signer belongs to the service that is replaced below.
    const std::vector<uint8_t> key(svc->signer().publicKey().begin(),
                                   svc->signer().publicKey().end());
    // Stopped by hand first: make_unique builds the new service before the assignment destroys the
    // old one, and both use the same data directory.
    svc->stop();
    svc = std::make_unique<lobbyd::LobbyService>(testConfig(dir.path), nullptr,
                                                 [](const std::string&) {});
    std::string error;
    ASSERT_TRUE(svc->start(&error)) << error;
    EXPECT_TRUE(std::equal(key.begin(), key.end(), svc->signer().publicKey().begin()));
    Identity x;
    // Logs in without creating, so the account and its id must have come from the files on disk.
    EXPECT_EQ(loginAs(x, *svc, "bob", "s3cret-bob", false), kOk);
    EXPECT_EQ(x.userId(), bob.userId());
    EXPECT_EQ(fs::status(dir.path / "lobbyd.key").permissions() & fs::perms::others_read,
              fs::perms::none);
}

// The key files are saved whole and synced or not at all: a failed write of the verifier
// leaves the old one, and a key that cannot be read is never replaced by a new one.
TEST(LobbySigner, KeyFilesAreSavedWholeOrKept) {
    TempDir dir;
    std::string error;
    lobbyd::Signer first;
    ASSERT_TRUE(first.loadOrCreate(dir.path, &error)) << error;
    const auto slurp = [&](const char* name) {
        std::ifstream in(dir.path / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    const std::string key = slurp("lobbyd.key"), verifier = slurp("kver.pub");
    ASSERT_EQ(verifier.size(), 32u);
    // A recognisable content, neither empty nor a real key, so that a save which fails halfway
    // would be seen to have touched it.
    std::ofstream(dir.path / "kver.pub", std::ios::binary) << "old";
    // Each round makes one stage of saving kver.pub fail with ENOSPC. The load must report it and
    // leave no temporary file.
    for (vxFaultOp op : {VX_FAULT_WRITE, VX_FAULT_SYNC, VX_FAULT_SYNC_FOLDER}) {
        lobbyd::Signer s;
        vxFaultSet(op, "kver.pub", ENOSPC, 1);
        EXPECT_FALSE(s.loadOrCreate(dir.path, &error)) << op;
        vxFaultClear();
        EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
        // A failed folder sync must still be reported, but the test makes no claim about the
        // file's content then; a failed write or file sync must leave "old".
        if (op != VX_FAULT_SYNC_FOLDER) {
            EXPECT_EQ(slurp("kver.pub"), "old") << op;
        }
        EXPECT_FALSE(fs::exists(dir.path / "kver.pub.tmp")) << op;
    }
    // A key file the service cannot open (here a link to itself): refused, not made anew.
    fs::remove(dir.path / "lobbyd.key");
    // Opening a link to itself fails with ELOOP for root as well, which taking away read
    // permission would not achieve.
    fs::create_symlink("lobbyd.key", dir.path / "lobbyd.key");
    lobbyd::Signer s;
    EXPECT_FALSE(s.loadOrCreate(dir.path, &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_symlink(dir.path / "lobbyd.key"));
    fs::remove(dir.path / "lobbyd.key");
    std::ofstream(dir.path / "lobbyd.key", std::ios::binary) << key;
    // The same Signer that was refused now gets the original key bytes back. It must load them and
    // write the matching verifier over "old", which shows that the refusal left it usable.
    ASSERT_TRUE(s.loadOrCreate(dir.path, &error)) << error;
    EXPECT_EQ(slurp("kver.pub"), verifier);
}

TEST_F(LobbyTest, LoginTimesOutAndMissesServers) {
    // A server that takes the connection and never answers.
    lobby::Socket mute = lobby::tcpListen(kLoop);
    Identity x;
    x.set("Ann", "s3cret-ann", "VELDRO3", "", {lobby::localAddr(mute.fd)});
    Waiter<int32_t> w;
    // The kernel completes the connection from the listen queue although nobody accepts it. The
    // login therefore gets past connecting and ends in kTimeout, where the closed port below gives
    // kUnreachable.
    x.login(false, 300, w.fn());
    EXPECT_EQ(std::get<0>(w.get()), kTimeout);
    // Nobody listening.
    const ServerAddr gone = lobby::localAddr(mute.fd);
    mute.close();
    x.set("Ann", "s3cret-ann", "VELDRO3", "", {gone});
    Waiter<int32_t> w2;
    x.login(false, 300, w2.fn());
    EXPECT_EQ(std::get<0>(w2.get()), kUnreachable);
    // The next server in the list is tried.
    x.set("Ann", "s3cret-ann", "VELDRO3", "", {gone, svc->authAddr()});
    Waiter<int32_t> w3;
    x.login(false, 2000, w3.fn());
    EXPECT_EQ(std::get<0>(w3.get()), kOk);
}

TEST_F(LobbyTest, DirectoryTreeAndAuthenticatedReads) {
    auto [code, servers] = read("/VantorServers", nullptr);
    ASSERT_EQ(code, kOk);
    // An ASSERT and not an EXPECT, because the next line dereferences what find() returns, and
    // that is null when nothing matches.
    ASSERT_TRUE(find(servers, "AuthServer"));
    EXPECT_EQ(find(servers, "AuthServer")->address.server(), svc->authAddr());
    EXPECT_TRUE(find(servers, "VantorFirewallDetector"));

    // The product directory needs a login.
    EXPECT_EQ(std::get<0>(read("/VElderon", nullptr)), kNotAllowed);
    // The types named here are the objects wanted with each entry. The first entry is the
    // directory itself, which is where the Motd and ValidVersions objects are looked up.
    auto [c2, product] = read("/VElderon", &ann, {"Motd", "ValidVersions"});
    ASSERT_EQ(c2, kOk);
    ASSERT_FALSE(product.empty());
    EXPECT_TRUE(product[0].isDirectory);
    EXPECT_EQ(product[0].name, "VElderon");
    EXPECT_EQ(object(product[0], "Motd"), "Race clean.");
    EXPECT_EQ(object(product[0], "ValidVersions"), "VElderon:1.0.0.0\n");
    ASSERT_TRUE(find(product, "Alpha"));
    EXPECT_TRUE(find(product, "Alpha")->isDirectory);
    EXPECT_TRUE(find(product, "Bravo"));
    EXPECT_TRUE(find(product, "VantorFactoryServer"));

    auto [c3, arena] = read("/VElderon/Alpha", nullptr);
    ASSERT_EQ(c3, kOk);
    const DirEntry* room = find(arena, "VantorRoutingServer", "Alpha");
    ASSERT_TRUE(room);
    EXPECT_EQ(room->address.server(), svc->arenaRoomAddr("Alpha"));
    EXPECT_EQ(std::get<0>(read("/VElderon/Nowhere", nullptr)), kNotFound);
    auto [c4, root] = read("/", nullptr, {"Version"});
    ASSERT_EQ(c4, kOk);
    EXPECT_EQ(object(root[0], "Version"), "VElderon:1.0.0.0\n");
}

TEST_F(LobbyTest, ForgedAndExpiredCertificatesAreRefused) {
    uint8_t pk[32], sk[64];
    // A key pair the service has never seen. The forged certificate has a true user id, name and
    // dates, so its signature is the one thing wrong with it.
    crypto_sign_keypair(pk, sk);
    lobby::SecretKey other;
    std::copy(sk, sk + 64, other.begin());
    lobby::Certificate c{ann.userId(), lobby::unixNow(), lobby::unixNow() + 3600, "Ann"};
    const Bytes forged = lobby::certificateSign(c, other);
    // Signed by the service's own key, but issued 7200 seconds ago for 3600, so it ran out an hour
    // ago.
    const Bytes expired = svc->signer().issue(ann.userId(), "Ann", lobby::unixNow() - 7200, 3600);
    Bytes tampered = ann.certificate();
    tampered[9] ^= 1; // another user id under Ann's signature
    for (const Bytes& bad : {forged, expired, tampered}) {
        EXPECT_FALSE(svc->signer().check(bad, lobby::unixNow()));
        // On a directory read.
        Bytes req = OxloMsg::SMsgDirG2GetEntity(77, 0, "/VElderon", {});
        // Built without a certificate, the request ends in an empty blob, which is its two length
        // bytes. They are cut off to make room for the bad certificate.
        req.resize(req.size() - 2);
        // A Writer begins with a header, so the blob is written behind a dummy one and copied from
        // kHeaderSize on.
        lobby::Writer tail({0, 0, 0});
        tail.blob(bad, lobby::kMaxCertificate);
        Bytes t = tail.take();
        req.insert(req.end(), t.begin() + lobby::kHeaderSize, t.end());
        const Bytes reply = svc->directory().handle(
            req.data(), req.size(), kLoop, [&](const Bytes& cert, int32_t* code) {
                *code = kBadCertificate;
                return bool(svc->signer().check(cert, lobby::unixNow()));
            });
        const auto r = OxloMsg::ParseSmallReply(reply.data(), reply.size());
        EXPECT_EQ(r.status, kBadCertificate);
        // On a routing connect: a raw client presenting it.
        int32_t code = 0;
        // The kit's client would present the certificate of its Identity, so the test speaks the
        // routing protocol itself to show one of its own making.
        lobby::Socket s = lobby::tcpConnect(svc->arenaRoomAddr("Alpha"), 2000, &code);
        ASSERT_TRUE(s.valid());
        lobby::Writer w({lobby::kSvcRouting, lobby::kRtConnect, 5});
        w.blob(bad, lobby::kMaxCertificate);
        ASSERT_TRUE(lobby::sendFrame(s.fd, w.take()));
        Bytes answer;
        ASSERT_EQ(lobby::recvFrame(s.fd, &answer, 5000), 1);
        lobby::Reader rr(answer.data(), answer.size());
        EXPECT_EQ(rr.i32(), kBadCertificate);
    }
}

// "Is this user logged in from this address?", asked with a certificate of the test's choice.
int32_t rawVouch(const lobbyd::LobbyService& svc, const Bytes& cert, const std::string& user,
                 uint32_t ip, uint32_t* id) {
    int32_t code = 0;
    lobby::Socket s = lobby::tcpConnect(svc.authAddr(), 2000, &code);
    // Failures of the connection come back as codes too and leave *id alone. The callers' marker
    // value then stays in place and makes their comparison fail as well.
    if (!s.valid()) return code;
    lobby::Writer w({lobby::kSvcAuth, lobby::kAuthVouch, 9});
    w.blob(cert, lobby::kMaxCertificate).str(user, lobby::kMaxUserName).u32(ip);
    if (!lobby::sendFrame(s.fd, w.take())) return kConnectionClosed;
    Bytes answer;
    if (lobby::recvFrame(s.fd, &answer, 5000) != 1) return kTimeout;
    lobby::Reader r(answer.data(), answer.size());
    EXPECT_EQ(r.header().type, lobby::kAuthVouchReply);
    EXPECT_EQ(r.header().requestId, 9u);
    code = r.i32();
    *id = r.u32();
    r.end();
    return code;
}

TEST_F(LobbyTest, TheServiceVouchesOnlyForAUserLoggedInFromThatAddress) {
    // Through the kit: Ann asks about bob, who logged in from loopback.
    Waiter<int32_t, uint32_t> w;
    ann.vouch("BOB", 0x7f000001, 5000, w.fn());
    EXPECT_EQ(w.get(), std::make_tuple(kOk, bob.userId()));
    Identity nobody; // never logged in: nothing to show the service
    nobody.set("x", "", "VELDRO3", "", {svc->authAddr()});
    Waiter<int32_t, uint32_t> w2;
    nobody.vouch("bob", 0x7f000001, 5000, w2.fn());
    EXPECT_EQ(std::get<0>(w2.get()), kBadCertificate);

    uint8_t pk[32], sk[64];
    crypto_sign_keypair(pk, sk);
    lobby::SecretKey other;
    std::copy(sk, sk + 64, other.begin());
    const int64_t t = lobby::unixNow();
    const Bytes forged = lobby::certificateSign({ann.userId(), t, t + 3600, "Ann"}, other);
    const Bytes expired = svc->signer().issue(ann.userId(), "Ann", t - 7200, 3600);
    // Valid from t + 4000 to t + 7600. The lapsed-login case moves the service's clock to t +
    // 4000, and the asker must still hold a good certificate there, or the answer would be
    // kBadCertificate and prove nothing about bob.
    const Bytes later = svc->signer().issue(ann.userId(), "Ann", t + 4000, 3600);
    struct Case {
        const char* what;
        Bytes cert;
        const char* user;
        uint32_t ip;
        int64_t clock; // seconds past the logins
        int32_t code;
    } cases[] = {
        {"vouched", ann.certificate(), "bob", 0x7f000001, 0, kOk},
        {"unknown user", ann.certificate(), "nobody", 0x7f000001, 0, kNotAllowed},
        {"an account that never logged in", ann.certificate(), "carl", 0x7f000001, 0, kNotAllowed},
        {"wrong address", ann.certificate(), "bob", 0x0a000005, 0, kNotAllowed},
        {"bob's login lapsed", later, "bob", 0x7f000001, 4000, kNotAllowed},
        {"forged certificate", forged, "bob", 0x7f000001, 0, kBadCertificate},
        {"expired certificate", expired, "bob", 0x7f000001, 0, kBadCertificate},
        {"no certificate", {}, "bob", 0x7f000001, 0, kBadCertificate},
    };
    uint32_t carl = 0;
    // Made directly in the account store, so carl exists but has no login from any address on
    // record.
    ASSERT_EQ(svc->accounts().create("carl", "pw-carl", &carl), kOk);
    for (const auto& c : cases) {
        // The service reads this clock through its callback, so the jump takes effect with the
        // next request. It is put back after the loop.
        now = t + c.clock;
        // 99 is a marker: a refusal has to overwrite it with 0, so an id that was never filled in
        // is told from one withheld.
        uint32_t id = 99;
        EXPECT_EQ(rawVouch(*svc, c.cert, c.user, c.ip, &id), c.code) << c.what;
        EXPECT_EQ(id, c.code == kOk ? bob.userId() : 0u) << c.what;
    }
    now = t;
    // The trailing 0 is the result code, kOk, from bob's successful check.
    EXPECT_NE(logText().find("identity: Ann asks whether 'bob' is on 127.0.0.1: 0"),
              std::string::npos)
        << logText();
}

// One client in a room, with its callbacks turned into a queue of short texts. The reader thread
// adds through put() and the test takes them out with next(), in order of arrival. A test that
// expects one event and gets another has thereby shown that nothing came in between.
struct Room {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::string> events;
    // Last, so that it goes first: its destructor joins the reader thread that calls put().
    RoutingServerClient client;
    Room() {
        RoutingServerClient::Handlers h;
        h.clientEntered = [this](const ClientInfo& c) { put("enter " + c.name); };
        h.clientLeft = [this](uint16_t id) { put("leave " + std::to_string(id)); };
        h.chat = [this](uint16_t from, bool priv, const std::string& t) {
            put((priv ? "private " : "room ") + std::to_string(from) + " " + t);
        };
        // Records the number of UTF-16 units and not the text: "h" with an accented "e" gives 2.
        h.chatUnicode = [this](uint16_t from, bool, const std::u16string& t) {
            put("wide " + std::to_string(from) + " " + std::to_string(t.size()));
        };
        h.connectionFailed = [this] { put("failed"); };
        h.objectCreated = [this](const std::string& t, const std::vector<uint8_t>& b) {
            put("created " + t + " " + std::to_string(b.size()));
        };
        h.objectModified = [this](const std::string& t, const std::vector<uint8_t>& b) {
            put("modified " + t + " " + std::to_string(b.size()));
        };
        h.objectDeleted = [this](const std::string& t) { put("deleted " + t); };
        client.setHandlers(h);
    }
    void put(const std::string& e) {
        std::lock_guard<std::mutex> g(lock);
        events.push_back(e);
        cv.notify_all();
    }
    std::string next() {
        // The condition is tested under the lock before sleeping, so an event that came earlier is
        // not missed. There is no time limit, so ask just for events that are sure to arrive.
        std::unique_lock<std::mutex> g(lock);
        cv.wait(g, [&] { return !events.empty(); });
        std::string e = events.front();
        events.erase(events.begin());
        return e;
    }
    int32_t connect(const ServerAddr& a, const Identity& id) {
        Waiter<int32_t> w;
        client.connect(a, id, 5000, w.fn());
        return std::get<0>(w.get());
    }
    // Connecting and registering are separate steps, and this one needs connect() first. The id
    // returned is the room's number for this client, the one seen in chat and leave events.
    std::pair<int32_t, uint16_t> reg(const std::string& name, const std::string& pw = "") {
        Waiter<int32_t, uint16_t> w;
        client.registerName(name, pw, w.fn());
        auto [c, id] = w.get();
        return {c, id};
    }
};

TEST_F(LobbyTest, RoutingRoomChatAndCodes) {
    Room a, b;
    const ServerAddr alpha = svc->arenaRoomAddr("Alpha");
    ASSERT_EQ(a.connect(alpha, ann), kOk);
    {
        Waiter<int32_t, std::vector<ClientInfo>> w;
        a.client.clientList([&](int32_t c, const std::vector<ClientInfo>& l) { w.fn()(c, l); });
        EXPECT_EQ(std::get<0>(w.get()), kNotLoggedIn);
    }
    // A refused name does not end the connection; the next attempt goes through on the same one.
    EXPECT_EQ(a.reg("bob").first, kNameMismatch); // a name the certificate does not give
    auto [ca, idA] = a.reg("Ann");
    ASSERT_EQ(ca, kOk);
    EXPECT_EQ(a.reg("Ann").first, kAlreadyLoggedIn);
    ASSERT_EQ(b.connect(alpha, bob), kOk);
    auto [cb, idB] = b.reg("bob");
    ASSERT_EQ(cb, kOk);
    // Ann's own registration put nothing in her queue, or this would read "enter Ann". The event
    // is taken here so that the chat checks below start from an empty queue.
    EXPECT_EQ(a.next(), "enter bob");
    {
        Waiter<int32_t, std::vector<ClientInfo>> w;
        b.client.clientList([&](int32_t c, const std::vector<ClientInfo>& l) { w.fn()(c, l); });
        auto [c, list] = w.get();
        ASSERT_EQ(c, kOk);
        ASSERT_EQ(list.size(), 2u);
    }
    // The same account twice in one room.
    Room again;
    ASSERT_EQ(again.connect(alpha, ann), kOk);
    EXPECT_EQ(again.reg("Ann").first, kAccountInUse);

    EXPECT_TRUE(a.client.chat("hello all", {}));
    EXPECT_EQ(b.next(), "room " + std::to_string(idA) + " hello all");
    // Naming recipients makes the message private; an empty list addresses the whole room.
    EXPECT_TRUE(b.client.chat("psst", {idA}));
    EXPECT_EQ(a.next(), "private " + std::to_string(idB) + " psst");
    EXPECT_TRUE(b.client.chatUnicode(u"h\u00e9", {}));
    EXPECT_EQ(a.next(), "wide " + std::to_string(idB) + " 2");

    b.client.disconnect();
    EXPECT_FALSE(b.client.connected());
    EXPECT_FALSE(b.client.chat("gone", {}));
    EXPECT_EQ(a.next(), "leave " + std::to_string(idB));

    // A full room: capacity 3 in the test configuration.
    Identity c, d;
    ASSERT_EQ(loginAs(c, *svc, "carl", "pw-carl-1", true), kOk);
    ASSERT_EQ(loginAs(d, *svc, "dina", "pw-dina-1", true), kOk);
    Room rc, rd, rb;
    ASSERT_EQ(rc.connect(alpha, c), kOk);
    EXPECT_EQ(rc.reg("carl").first, kOk);
    ASSERT_EQ(rb.connect(alpha, bob), kOk);
    EXPECT_EQ(rb.reg("bob").first, kOk);
    ASSERT_EQ(rd.connect(alpha, d), kOk);
    // Ann, carl and the returned bob fill the three places. The second connection for Ann is still
    // open but was never registered, so it takes none.
    EXPECT_EQ(rd.reg("dina").first, kRoomFull);

    // Both entries were queued while the room filled. Had the refused dina been announced, the
    // checks after these would meet her event.
    EXPECT_EQ(a.next(), "enter carl");
    EXPECT_EQ(a.next(), "enter bob");
    // The service going away is reported once; the others' leaving may come first.
    svc->stop();
    std::string last;
    // Carl and bob can each add a "leave" first, so "failed" should be third at the latest. The
    // bound of four ends the loop if it never comes.
    for (int i = 0; i < 4 && last != "failed"; ++i) {
        last = a.next();
        if (last != "failed") {
            EXPECT_EQ(last.rfind("leave ", 0), 0u) << last;
        }
    }
    EXPECT_EQ(last, "failed");
}

// A room's data objects: told to the others and to a newcomer, changed only by their creator,
// ignored from a client that has not registered and past the room's bound, and gone with
// their creator.
TEST_F(LobbyTest, RoomObjectsBelongToTheirCreator) {
    Room a, b;
    const ServerAddr alpha = svc->arenaRoomAddr("Alpha");
    ASSERT_EQ(a.connect(alpha, ann), kOk);
    // True means that the message was sent and not that the room accepted it; the requests for
    // another's object below return true in the same way. False, as for the long type name, means
    // that nothing went out.
    EXPECT_TRUE(a.client.createObject("GAMEearly", {1})); // not registered yet: ignored
    ASSERT_EQ(a.reg("Ann").first, kOk);
    EXPECT_TRUE(a.client.createObject("GAMEone", {1, 2, 3}));
    EXPECT_FALSE(a.client.createObject(std::string(40, 'T'), {})) << "type too long to send";
    ASSERT_EQ(b.connect(alpha, bob), kOk);
    ASSERT_EQ(b.reg("bob").first, kOk);
    EXPECT_EQ(b.next(), "created GAMEone 3") << "the standing object, and only it";
    EXPECT_EQ(a.next(), "enter bob");
    EXPECT_TRUE(b.client.modifyObject("GAMEone", {}));  // Ann's: ignored
    EXPECT_TRUE(b.client.deleteObject("GAMEone"));      // likewise
    EXPECT_TRUE(b.client.createObject("GAMEone", {9})); // taken: ignored
    EXPECT_TRUE(a.client.modifyObject("GAMEone", {4, 5}));
    EXPECT_EQ(b.next(), "modified GAMEone 2");
    EXPECT_TRUE(b.client.createObject("GAMEtwo", {}));
    // Ann's queue held nothing before this, so bob's attempts on GAMEone were not announced, and
    // neither was her own change: a creator gets no echo.
    EXPECT_EQ(a.next(), "created GAMEtwo 0");
    EXPECT_TRUE(a.client.deleteObject("GAMEone"));
    EXPECT_EQ(b.next(), "deleted GAMEone");
    // The room keeps 256 objects; bob holds one of them.
    auto named = [](int i) {
        char t[8];
        snprintf(t, sizeof t, "o%03d", i);
        return std::string(t);
    };
    // With GAMEtwo already there, o000 to o254 bring the room to 256, and o255 would be the 257th.
    for (int i = 0; i < 256; ++i) a.client.createObject(named(i), {});
    for (int i = 0; i < 255; ++i) EXPECT_EQ(b.next(), "created " + named(i) + " 0");
    // Serves as a marker. Had o255 been made, its "created" event would have reached bob ahead of
    // this one.
    EXPECT_TRUE(a.client.modifyObject(named(0), {7}));
    EXPECT_EQ(b.next(), "modified o000 1") << "the 257th was never made";
    // The others hear of the leaver's objects going before they hear of the leaving itself.
    b.client.disconnect();
    EXPECT_EQ(a.next(), "deleted GAMEtwo");
    EXPECT_EQ(a.next().rfind("leave ", 0), 0u);
}

// A second product's directory from the settings: its rooms are listed there for anyone who
// is logged in; a name no path could hold is refused.
TEST(LobbySibling, TheSecondProductsRoomsAreListed) {
    TempDir dir;
    const fs::path cfg = dir.path / "lobbyd.cfg";
    // A slash in the product name, and a room name with ".." and a slash, must each make reading
    // the settings fail.
    for (const char* bad : {"sibling a/b\n", "sibling_room ../x\n"}) {
        std::ofstream(cfg) << bad;
        lobbyd::Config c;
        std::string error;
        EXPECT_FALSE(lobbyd::configRead(cfg.string(), &c, &error)) << bad;
    }
    // The unnamed stream closes at the end of the statement, so the text is on file before
    // configRead opens it.
    std::ofstream(cfg) << "sibling Veldro3\nsibling_room Lounge\nsibling_room Pits\n";
    // The file names just the sibling settings; they are read over the test configuration, which
    // keeps its zero ports and data directory.
    lobbyd::Config c = testConfig(dir.path);
    std::string error;
    ASSERT_TRUE(lobbyd::configRead(cfg.string(), &c, &error)) << error;
    EXPECT_EQ(c.siblingProduct, "Veldro3");
    EXPECT_EQ(c.siblingRooms, (std::vector<std::string>{"Lounge", "Pits"}));
    ASSERT_TRUE(Startup());
    lobbyd::LobbyService svc(c, nullptr, [](const std::string&) {});
    ASSERT_TRUE(svc.start(&error)) << error;
    ASSERT_TRUE(LoadVerifierKey(svc.verifierPath()));
    Identity ann;
    ASSERT_EQ(loginAs(ann, svc, "Ann", "s3cret-ann", true), kOk);
    Waiter<int32_t, std::vector<DirEntry>> w;
    DirectoryRead("/Veldro3", {svc.directoryAddr()}, &ann, {}, 0, 5000,
                  [&](int32_t code, const std::vector<DirEntry>& e) { w.fn()(code, e); });
    auto [code, entries] = w.get();
    ASSERT_EQ(code, kOk);
    EXPECT_NE(find(entries, "VantorRoutingServer", "Lounge"), nullptr);
    EXPECT_NE(find(entries, "VantorRoutingServer", "Pits"), nullptr);
    svc.stop();
    Shutdown();
}

TEST_F(LobbyTest, FactoryStartsRoomsWithoutAShell) {
    // The factory starts rooms as processes of the lobbyd program, and testConfig() finds that
    // program through this variable.
    ASSERT_NE(getenv("SORVIK_BIN_DIR"), nullptr);
    auto start = [&](const std::string& service, const std::string& room, const std::string& pw,
                     const Identity& who) {
        Waiter<int32_t, ServerAddr> w;
        FactoryStartServer({svc->factoryAddr()}, who, service, room, pw, 10000, w.fn());
        return w.get();
    };
    // A name a shell would act on is one plain argument here.
    const std::string name = "Pit Row; touch hacked";
    auto [code, addr] = start("RoutingServVELDRO3Chat", name, "roomPW-771", ann);
    ASSERT_EQ(code, kOk);
    EXPECT_EQ(svc->startedRooms(), 1u);
    // A shell would have run "touch hacked" and left the file in the working directory.
    EXPECT_FALSE(fs::exists("hacked"));
    // The name is compared without regard to case, both with a started room here and with the
    // standing arena "Alpha" below.
    EXPECT_EQ(std::get<0>(start("RoutingServVELDRO3Chat", "pit row; TOUCH hacked", "", bob)),
              kDuplicateName);
    EXPECT_EQ(std::get<0>(start("RoutingServVELDRO3Chat", "alpha", "", bob)), kDuplicateName);
    EXPECT_EQ(std::get<0>(start("Other", "Room2", "", bob)), kInvalidRequest);
    EXPECT_EQ(std::get<0>(start("RoutingServVELDRO3Chat", "a/b", "", bob)), kInvalidRequest);
    Identity nobody;
    EXPECT_EQ(std::get<0>(start("RoutingServVELDRO3Chat", "Room3", "", nobody)), kBadCertificate);

    // The password is in no process's argument list.
    // A process that ends while it is read fails the read (ESRCH): it has no arguments left.
    for (const auto& p : fs::directory_iterator("/proc")) {
        // Entries of /proc that are not processes have no cmdline, so this stays empty and passes.
        // The started room is still running during the search, as the connection after it shows,
        // so its own arguments are among those looked at.
        std::string cmd;
        try {
            std::ifstream in(p.path() / "cmdline", std::ios::binary);
            cmd.assign(std::istreambuf_iterator<char>(in), {});
        } catch (const std::exception&) {
            continue;
        }
        EXPECT_EQ(cmd.find("roomPW-771"), std::string::npos) << p.path();
    }
    Room a, b;
    ASSERT_EQ(a.connect(addr, ann), kOk);
    // A wrong password refuses the registration but keeps the connection, so the right one can
    // follow on it.
    EXPECT_EQ(a.reg("Ann", "wrong").first, kBadRoomPassword);
    EXPECT_EQ(a.reg("Ann", "roomPW-771").first, kOk);

    // Registering the new room in an arena: only rooms the factory started.
    auto add = [&](const ServerAddr& at, const std::string& display) {
        Waiter<int32_t> w;
        FactoryAddService({svc->factoryAddr()}, ann, "/VElderon/Alpha", "VantorRoutingServer",
                          display, at, 5000, w.fn());
        return std::get<0>(w.get());
    };
    EXPECT_EQ(add(addr, name), kOk);
    EXPECT_EQ(add(addr, name), kDuplicateName);
    // The login server's address is real and answering, but the factory did not start it, so it
    // may not be listed as a room.
    EXPECT_EQ(add(svc->authAddr(), "Fake room"), kNotAllowed);
    auto [c2, arena] = read("/VElderon/Alpha", nullptr);
    ASSERT_EQ(c2, kOk);
    ASSERT_TRUE(find(arena, "VantorRoutingServer", name));
    EXPECT_EQ(find(arena, "VantorRoutingServer", name)->address.server(), addr);
    EXPECT_FALSE(find(arena, "VantorRoutingServer", "Fake room"));
}

TEST_F(LobbyTest, FirewallProbeOnLoopbackIsOpen) {
    Waiter<int32_t, bool> w;
    FirewallDetect({svc->firewallAddr()}, 5000, w.fn());
    auto [code, behind] = w.get();
    EXPECT_EQ(code, kOk);
    EXPECT_FALSE(behind);
    // Nobody answering.
    lobby::Socket mute = lobby::udpOpen(kLoop);
    Waiter<int32_t, bool> w2;
    // Without an answer the result is "behind a firewall" together with kTimeout, so a caller has
    // to read the code to tell a finding from a silence.
    FirewallDetect({lobby::localAddr(mute.fd)}, 300, w2.fn());
    auto [code2, behind2] = w2.get();
    EXPECT_EQ(code2, kTimeout);
    EXPECT_TRUE(behind2);
}

// ---- what keeps a stranger from wearing the service down ----

// A TCP connection to the service from a loopback address of the test's choice.
int connectFrom(uint32_t ip, const ServerAddr& to) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip);
    sockaddr_in b{};
    b.sin_family = AF_INET;
    b.sin_port = htons(to.port);
    b.sin_addr.s_addr = htonl(to.ip);
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        connect(s, reinterpret_cast<sockaddr*>(&b), sizeof b) != 0) {
        if (s >= 0) close(s);
        return -1;
    }
    return s;
}

// True once the service has closed the connection (a bounded wait for it).
bool closedByService(int fd) {
    pollfd p{fd, POLLIN, 0};
    // A closed or reset connection also counts as readable, and recv then gives 0 or -1. Data from
    // the service, or ten seconds of silence, gives false.
    if (poll(&p, 1, 10000) <= 0) return false;
    char c;
    return recv(fd, &c, 1, 0) <= 0;
}

// A frame trickled a byte at a time is given up once its frame time is over, although each
// byte came well within it.
TEST(LobbyFrames, ATrickledFrameIsGivenUpWithinOneFrameTime) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    std::atomic<bool> stop{false}, allSent{false};
    std::thread trickle([&] {
        // The first four bytes are the length, lowest byte first, so this announces 64 bytes and
        // sends 68 in all. At 20 ms a byte the whole takes about 1.4 seconds, well over the 300 ms
        // allowed.
        const uint8_t frame[4 + 64] = {64};
        for (size_t i = 0; i < sizeof frame && !stop; ++i) {
            if (send(sv[1], frame + i, 1, MSG_NOSIGNAL) != 1) return;
            usleep(20000);
        }
        allSent = true;
    });
    Bytes out;
    // 5000 bounds the wait and 300 the time for the frame. A reader that started its 300 again at
    // each byte would take in the whole frame.
    EXPECT_EQ(lobby::recvFrame(sv[0], &out, 5000, lobby::kMaxFrame, 300), -1);
    EXPECT_FALSE(allSent) << "the reader waited for the whole trickle";
    // Ends the trickle early. The thread is joined before the sockets close, because it writes to
    // sv[1] until then.
    stop = true;
    trickle.join();
    close(sv[0]);
    close(sv[1]);
}

TEST_F(LobbyTest, ConnectionsBeforeLoginAreSmallAndSharedOut) {
    // A frame larger than any login is refused before it is read.
    int big = connectFrom(0x7f000001, svc->authAddr());
    ASSERT_GE(big, 0);
    const uint8_t length[4] = {0x00, 0x10, 0, 0}; // 4096 bytes to come
    ASSERT_EQ(send(big, length, 4, MSG_NOSIGNAL), 4);
    EXPECT_TRUE(closedByService(big));
    close(big);
    // One address holds its share of the waiting connections and no more: a newer one from
    // it pushes out its oldest; others still get in.
    std::vector<int> held;
    for (size_t i = 0; i < lobbyd::TcpServer::kWaitingPerAddress; ++i) {
        held.push_back(connectFrom(0x7f000009, svc->authAddr()));
        ASSERT_GE(held.back(), 0);
    }
    const int newer = connectFrom(0x7f000009, svc->authAddr());
    ASSERT_GE(newer, 0);
    EXPECT_TRUE(closedByService(held.front())) << "the oldest from that address";
    Identity carl;
    EXPECT_EQ(loginAs(carl, *svc, "carl", "pw-carl", true), kOk) << "from another address";
    for (int fd : held) close(fd);
    close(newer);
    EXPECT_NE(logText().find("pushed out by a newer one from its address"), std::string::npos);
}

TEST_F(LobbyTest, FailedLoginsAreSlowedAndNamesLoggedEscaped) {
    // From one address: five free failures, then a wait that doubles, during which not even
    // the right password is tried.
    for (int i = 0; i < 6; ++i) {
        Identity x;
        EXPECT_EQ(loginAs(x, *svc, "Ann", "guess", false), kWrongPassword) << i;
    }
    // The clock has not moved since the sixth failure, so the right password meets the wait and is
    // refused untried.
    Identity y;
    EXPECT_EQ(loginAs(y, *svc, "Ann", "s3cret-ann", false), kTooManyFailures);
    EXPECT_FALSE(y.loggedIn());
    // Two seconds outlast the first wait. The wrong guess then starts a longer one, which still
    // holds after one second and is over after three; the refused attempt in between does not
    // stretch it.
    now += 2;
    EXPECT_EQ(loginAs(y, *svc, "Ann", "guess", false), kWrongPassword);
    now += 1;
    EXPECT_EQ(loginAs(y, *svc, "Ann", "s3cret-ann", false), kTooManyFailures) << "the wait doubled";
    now += 2;
    EXPECT_EQ(loginAs(y, *svc, "Ann", "s3cret-ann", false), kOk);
    // A name that would end the log line and forge another stays on its own line.
    Identity z;
    EXPECT_EQ(loginAs(z, *svc, "x\nidentity: login 'root': 0\x1b[2J", "pw", false), kUnknownUser);
    const std::string log = logText();
    EXPECT_EQ(log.find("\nidentity: login 'root'"), std::string::npos) << log;
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    // Quotes are escaped along with control characters, because the log puts the name in quotes
    // and a bare one would seem to end it.
    EXPECT_NE(log.find("x\\x0aidentity: login \\x27root\\x27: 0\\x1b[2J"), std::string::npos)
        << log;
}

// The counts by user name hold whatever address the guesses come from; a success forgets.
TEST(LoginGuard, ByAddressAndByName) {
    int64_t t = 1000;
    lobbyd::LoginGuard g([&] { return t; });
    // One failure from each of many addresses, so no address has more than one against it and the
    // count can build up under the name alone.
    for (uint32_t ip = 1; ip <= lobbyd::LoginGuard::kFreePerUser; ++ip) g.failed(ip, "ann");
    EXPECT_EQ(g.wait(99, "ann"), 0);
    g.failed(11, "ann");
    EXPECT_EQ(g.wait(99, "ann"), 1) << "another address, the same name";
    EXPECT_EQ(g.wait(99, "bob"), 0);
    // Eve's failures are then asked about under the name "zed", which has none, so the wait found
    // belongs to address 7. Thirty failures are enough for the doubling to run into the ceiling.
    for (int i = 0; i < 30; ++i) g.failed(7, "eve");
    EXPECT_EQ(g.wait(7, "zed"), lobbyd::LoginGuard::kLongestWait) << "the wait has a ceiling";
    t += lobbyd::LoginGuard::kForget + 1;
    EXPECT_EQ(g.wait(7, "zed"), 0) << "an hour without failures forgets";
    g.failed(11, "ann");
    g.succeeded(11, "ann");
    EXPECT_EQ(g.wait(11, "ann"), 0);
}

} // namespace
