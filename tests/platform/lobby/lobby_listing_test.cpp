// Game listings in the directory (bound to the address the service sees), hostile listing
// datagrams, and hostile directory replies to the kit.
#include "platform/lobby/lobby.h"
#include "platform/lobby/lobby_local.h"
#include "platform/lobby/service/service.h"

#include <gtest/gtest.h>

#include <future>

namespace {
using namespace OxloAPI;
using lobby::Bytes;

const ServerAddr kHost{0x7f000001, 5150};
const ServerAddr kOther{0x7f000001, 5151};
const std::string kArena = "/VElderon/Alpha";

// Drives a Directory by direct calls, with no socket and a clock that moves when a test adds to
// now. The clock callback holds this, so a Fixture must stay where it was built, and cfg stands
// before dir because members are built in the order declared.
struct Fixture {
    int64_t now = 1000000;
    lobbyd::Config cfg;
    lobbyd::Directory dir{cfg, [this] { return now; }, nullptr};
    Fixture() {
        // The two flags are reversed between these calls. Listings are accepted in the arena and
        // refused in "/VElderon", which the "no listings there" case relies on.
        dir.addDirectory("/VElderon", {}, true, false);
        dir.addDirectory(kArena, {}, false, true);
    }
    // The certificate check refuses whatever it is shown, so a kOk from here was earned without a
    // certificate. ParseSmallReply throws on an empty reply, so use this for requests that get an
    // answer.
    OxloMsg::SmallReply send(const Bytes& b, const ServerAddr& from) {
        const Bytes r = dir.handle(b.data(), b.size(), from, [](const Bytes&, int32_t* c) {
            *c = kBadCertificate;
            return false;
        });
        return OxloMsg::ParseSmallReply(r.data(), r.size());
    }
    // Erasing the first entry needs a non-empty result, which holds because the constructor has
    // already added the arena.
    std::vector<DirEntry> listings() {
        auto v = dir.read(kArena, {});
        v.erase(v.begin()); // the directory's own entry
        return v;
    }
};

Bytes add(uint32_t id, uint16_t lifetime, const std::string& host = "Ann's race",
          const ServerAddr& claimed = {0x0a000001, 9}) {
    return OxloMsg::SMsgDirG2AddService(id, 8, kArena, "Veldro3", host, NetAddress::from(claimed),
                                        lifetime,
                                        {{"GameInfo", Bytes(125, 7)}, {"PInfo", Bytes(126, 0)}});
}
// Carries GameInfo alone, filled with 9 where add() uses 7. One byte then tells whether the block
// was replaced, and the object count tells whether the PInfo left out here survived.
Bytes modify(uint32_t id, uint16_t lifetime) {
    return OxloMsg::SMsgDirG2ModifyService(id, 0, kArena, "Veldro3", "Ann's race", NetAddress{},
                                           lifetime, {{"GameInfo", Bytes(125, 9)}});
}

TEST(LobbyListing, SentRefreshedRemovedAndExpired) {
    Fixture f;
    auto r = f.send(add(41, 30), kHost);
    EXPECT_EQ(r.requestId, 41u); // replies answer their own request
    EXPECT_EQ(r.messageType, OxloMsg::kTypeStatusReply);
    EXPECT_EQ(r.status, kOk);
    auto l = f.listings();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].displayName, "Ann's race");
    // The address is the one the datagram came from, not the one it claims.
    EXPECT_EQ(l[0].address.server(), kHost);
    ASSERT_EQ(l[0].objects.size(), 2u);

    // Refreshed before the lifetime ends: kept, the new block replaces the old.
    f.now += 25;
    EXPECT_EQ(f.send(modify(42, 30), kHost).status, kOk);
    // This is 50 seconds after the add and 25 after the refresh. The first lifetime of 30 is over,
    // so the listing stands because the refresh carried it on to second 55.
    f.now += 25;
    l = f.listings();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].objects[0].bytes[0], 9);
    EXPECT_EQ(l[0].objects.size(), 2u);

    // Another source can neither refresh nor remove it.
    EXPECT_EQ(f.send(modify(43, 30), kOther).status, kNotFound);
    EXPECT_EQ(f.send(OxloMsg::SMsgDirG2RemoveEntity(44, kArena, "Veldro3"), kOther).status,
              kNotFound);
    EXPECT_EQ(f.listings().size(), 1u);
    // A second host lists its own race beside it.
    EXPECT_EQ(f.send(add(45, 30, "Bob's race"), kOther).status, kOk);
    EXPECT_EQ(f.listings().size(), 2u);
    // Both listings are named "Veldro3" in the same directory. The request names no owner, so the
    // sender's address decides that Ann's goes and Bob's stays.
    EXPECT_EQ(f.send(OxloMsg::SMsgDirG2RemoveEntity(46, kArena, "Veldro3"), kHost).status, kOk);
    l = f.listings();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].displayName, "Bob's race");

    // The host is killed: nothing refreshes it, and it lapses with its lifetime.
    f.now += 29;
    EXPECT_EQ(f.listings().size(), 1u);
    f.now += 2;
    EXPECT_EQ(f.listings().size(), 0u);
    // A refresh cannot bring back a lapsed listing, even from its own host; that takes a new add.
    EXPECT_EQ(f.send(modify(47, 30), kOther).status, kNotFound);
}

// The mutated copies start from one acceptable add request and change one thing each, so a refusal
// can be put down to that change.
TEST(LobbyListing, HostileDatagramsAreRefused) {
    Fixture f;
    const Bytes good = add(1, 30);
    Bytes trailing = good;
    trailing.push_back(0);
    Bytes cut = good;
    cut.resize(good.size() - 3);
    Bytes oversized = good;
    oversized.resize(lobby::kMaxRequestDatagram + 1);
    Bytes badMagic = good;
    badMagic[0] = 6;
    Bytes zeroLife = add(1, 0);
    Bytes noDir =
        OxloMsg::SMsgDirG2AddService(1, 8, "/VElderon", "Veldro3", "x", NetAddress{}, 30, {});
    Bytes slashName = OxloMsg::SMsgDirG2AddService(1, 8, kArena, "a/b", "x", NetAddress{}, 30, {});
    Bytes lineFeed =
        OxloMsg::SMsgDirG2AddService(1, 8, kArena, "Veldro3", "x\ny", NetAddress{}, 30, {});
    const struct {
        const char* what;
        Bytes data;
        // False where the datagram is dropped without a word, true where the sender gets a reply
        // with an error status.
        bool answered;
    } cases[] = {
        {"empty", {}, false},
        {"header only", Bytes(good.begin(), good.begin() + 8), true},
        {"cut short", cut, true},
        {"trailing byte", trailing, true},
        {"oversized", oversized, false},
        {"not ours", badMagic, false},
        {"no lifetime", zeroLife, true},
        {"no listings there", noDir, true},
        {"path in a name", slashName, true},
        {"line feed in a name", lineFeed, true},
    };
    for (const auto& c : cases) {
        const Bytes r = f.dir.handle(c.data.data(), c.data.size(), kHost,
                                     [](const Bytes&, int32_t*) { return false; });
        EXPECT_EQ(!r.empty(), c.answered) << c.what;
        if (!r.empty()) {
            EXPECT_NE(OxloMsg::ParseSmallReply(r.data(), r.size()).status, kOk) << c.what;
        }
    }
    EXPECT_TRUE(f.listings().empty());
    // Builders refuse what the parser would.
    EXPECT_THROW(
        OxloMsg::SMsgDirG2AddService(1, 8, kArena, std::string(64, 'n'), "x", NetAddress{}, 30, {}),
        OxloMsg::BadMessage);
    EXPECT_THROW(OxloMsg::SMsgDirG2AddService(1, 8, kArena, "Veldro3", "x", NetAddress{}, 30,
                                              {{"GameInfo", Bytes(1025, 0)}}),
                 OxloMsg::BadMessage);
}

TEST(LobbyListing, ReplyParserRefusesDamage) {
    lobby::Writer w({lobby::kSvcDirectory, lobby::kDirMulti, 9});
    DirEntry e;
    e.name = "Veldro3";
    e.displayName = "host";
    e.hasAddress = true;
    e.objects = {{"GameInfo", Bytes(10, 1)}};
    // The body is a status, an entry count and the entries. After 8 bytes of header and 4 of
    // status, the count begins at offset 12, the byte damaged further down.
    w.i32(0).u16(1).entry(e);
    const Bytes good = w.take();
    auto r = OxloMsg::ParseSmallReply(good.data(), good.size());
    ASSERT_EQ(r.entries.size(), 1u);
    EXPECT_EQ(r.entries[0].objects[0].bytes.size(), 10u);
    // Runs over each proper prefix, from no bytes to one short of the whole, so a missing bounds
    // check on a field would show up as a parse that does not throw.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_THROW(OxloMsg::ParseSmallReply(good.data(), n), OxloMsg::BadMessage) << n;
    Bytes count = good;
    count[12] = 0xff; // more entries than the datagram holds
    EXPECT_THROW(OxloMsg::ParseSmallReply(count.data(), count.size()), OxloMsg::BadMessage);
    // Well formed, but a request: the parser has to look at the message type and not just the
    // layout.
    Bytes request = OxloMsg::SMsgDirG2RemoveEntity(1, "/", "x");
    EXPECT_THROW(OxloMsg::ParseSmallReply(request.data(), request.size()), OxloMsg::BadMessage);
    Bytes huge(lobby::kMaxReplyDatagram + 1, 0);
    EXPECT_THROW(OxloMsg::ParseSmallReply(huge.data(), huge.size()), OxloMsg::BadMessage);
}

// A directory server of the test's own that answers with whatever the case gives.
TEST(LobbyListing, KitTakesOnlyTheAskedServersAnswer) {
    ASSERT_TRUE(Startup());
    lobby::Socket server = lobby::udpOpen({0x7f000001, 0});
    lobby::Socket stranger = lobby::udpOpen({0x7f000001, 0});
    const ServerAddr at = lobby::localAddr(server.fd);
    // The callback writes here through a reference, so this must outlive the read. It must also be
    // called once, since a second set_value throws.
    std::promise<std::pair<int32_t, size_t>> done;
    DirectoryRead("/VantorServers", {at}, nullptr, {}, 0x0600061B, 20000,
                  [&](int32_t c, const std::vector<DirEntry>& e) {
                      done.set_value({c, e.size()});
                  });
    uint8_t buf[2048];
    ServerAddr client;
    // The test thread now plays the server. The request supplies the two things a believable
    // answer needs: the client's address and the request id.
    const int n = lobby::udpRecv(server.fd, buf, sizeof buf, &client, 10000);
    ASSERT_GT(n, 8);
    const uint32_t id = lobby::Reader(buf, static_cast<size_t>(n)).header().requestId;
    auto reply = [&](uint32_t rid, int32_t status, uint16_t count) {
        lobby::Writer w({lobby::kSvcDirectory, lobby::kDirMulti, rid});
        w.i32(status).u16(count);
        DirEntry e;
        e.name = "AuthServer";
        for (int i = 0; i < count; ++i) w.entry(e);
        return w.take();
    };
    // Wrong source, wrong request, damaged and oversized replies are all passed over...
    lobby::udpSend(stranger.fd, client, reply(id, 0, 1));
    lobby::udpSend(server.fd, client, reply(id + 1, 0, 1));
    // Claims two entries and lacks its last byte, so source and request id are right and the
    // damage alone can rule it out.
    Bytes cut = reply(id, 0, 2);
    cut.pop_back();
    lobby::udpSend(server.fd, client, cut);
    Bytes big = reply(id, 0, 1);
    big.resize(lobby::kMaxReplyDatagram + 10);
    lobby::udpSend(server.fd, client, big);
    // ...and the real one is taken.
    lobby::udpSend(server.fd, client, reply(id, 0, 3));
    // The bad replies carry one or two entries and the good one three, so the count shows which
    // datagram was taken.
    auto [code, count] = done.get_future().get();
    EXPECT_EQ(code, kOk);
    EXPECT_EQ(count, 3u);

    // Nobody answers at all.
    std::promise<int32_t> silent;
    // The stranger's socket is still open but nobody reads it, so the request is delivered and the
    // read has to end by its own timeout of 200.
    DirectoryRead("/VantorServers", {lobby::localAddr(stranger.fd)}, nullptr, {}, 0, 200,
                  [&](int32_t c, const std::vector<DirEntry>&) { silent.set_value(c); });
    EXPECT_EQ(silent.get_future().get(), kTimeout);
    Shutdown();
}

} // namespace
