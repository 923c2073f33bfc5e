// A hostile peer: datagrams and reliable messages of every kind, forged, cut short, too long,
// from the wrong role and randomly mutated, sent to a host with two real clients. The host
// keeps serving them: nobody is authorised, kicked or made to leave by it, and the sanitizers
// see nothing.
#include "tests/net/net_fixture.h"

#include "app/app.h"
#include "sim/data/data.h"

#include <cstring>
#include <random>

namespace {

constexpr int32_t kHostile = 1, kGood = 2;

class HostileTest : public NetSessionTest {
protected:
    void SetUp() override {
        NetSessionTest::SetUp();
        connectPeer(kHostile, "mallory");
        connectPeer(kGood, "alice");
        g_sessionSeats.active[kHostile] = 1;
        g_sessionSeats.active[kGood] = 1;
    }
};

TEST_F(HostileTest, WrongRoleMessagesAreDropped) {
    // Authorise yourself, then leave-the-screen kinds a host must never obey.
    uint8_t event[6];
    wr16(event, 45);
    wr32(event + 2, 1);
    multiHandleMessage(kHostile, 9, event, sizeof event);
    EXPECT_FALSE(channelIsAuthorized(kHostile));
    uint8_t position[40] = {PKT_POSITION, 1, 2};
    multiDispatch(kHostile, position, sizeof position);
    uint8_t clock[OLD_POSITION_BYTES] = {PKT_CLOCK, 1, 2};
    multiDispatch(kHostile, clock, sizeof clock);
    EXPECT_EQ(g_sess.pendingEvent, 0);
    EXPECT_TRUE(channelIsActive(kGood));
}

// A client sending the host its own race options or a placement: the leave goes to that
// client (a kick), the placement logs it out; the host and the other players stay.
TEST_F(HostileTest, HostOnlyMessagesFromAClientSendItAway) {
    uint8_t options[25] = {};
    multiHandleMessage(kHostile, 4, options, sizeof options);
    EXPECT_TRUE(arqKickOverdue(kHostile, static_cast<int32_t>(netTickNow()) + 1000));
    EXPECT_EQ(g_sess.pendingEvent, 0) << "the host does not leave its screen";
    uint8_t placement[52] = {};
    multiHandleMessage(kGood, 7, placement, sizeof placement);
    EXPECT_FALSE(peerConnected(kGood)) << "PUTSLAVE logs the sender out";
    EXPECT_EQ(g_sess.pendingEvent, 0);
    EXPECT_TRUE(peerConnected(kHostile)) << "until its kick is acknowledged";
}

TEST_F(HostileTest, AClientsWarpGraceClaimNeedsTheHostsGrant) {
    g_sess.sessionRunning = true;
    uint8_t p[CAR_STATE_BYTES] = {PKT_CAR_STATE, 5, 0, 0x10};
    multiDispatch(kHostile, p, sizeof p);
    CarStateInfo s{};
    ASSERT_TRUE(netCarStateOf(kHostile + 2, &s));
    EXPECT_EQ(s.flags & 0x10, 0);
    g_slots.warpGrace[kHostile + 2] = 15;
    p[1] = 6;
    multiDispatch(kHostile, p, sizeof p);
    ASSERT_TRUE(netCarStateOf(kHostile + 2, &s));
    EXPECT_EQ(s.flags & 0x10, 0x10);
    g_sess.sessionRunning = false;
}

TEST_F(HostileTest, ThousandsOfForgedAndMutatedPackets) {
    std::mt19937 rng(99);
    auto byte = [&] { return static_cast<uint8_t>(rng()); };
    // Real traffic to mutate: a hello, pieces of a message, an acknowledgement.
    std::vector<std::vector<uint8_t>> seeds;
    uint8_t hello[HELLO_BYTES];
    pktHelloEncode(hello, "VELD", false, 3, 0, 1);
    seeds.emplace_back(hello, hello + HELLO_BYTES);
    uint8_t text[300];
    for (uint8_t& b : text) b = byte();
    arqSend(kGood, text, 21, sizeof text, 0);
    for (int32_t i = 0; i < 8; ++i) arqSendNextPiece(kGood);
    for (const Datagram& d : sent()) seeds.push_back(d.bytes);
    seeds.push_back({PKT_ACK, 1, 2, 3});
    for (int32_t i = 0; i < 4000; ++i) {
        std::vector<uint8_t> d;
        if (i % 2) {
            d = seeds[rng() % seeds.size()];
            const int32_t flips = 1 + rng() % 4;
            for (int32_t f = 0; f < flips && !d.empty(); ++f) d[rng() % d.size()] = byte();
            if (rng() % 4 == 0) d.resize(rng() % (d.size() + 1));
        } else {
            d.resize(rng() % NET_GAME_BYTES + 1);
            for (uint8_t& b : d) b = byte();
            d[0] = static_cast<uint8_t>(1 + rng() % 9);
        }
        if (!d.empty()) multiDispatch(kHostile, d.data(), static_cast<int32_t>(d.size()));
        // Whole messages of every type, of random length and contents.
        std::vector<uint8_t> m(rng() % 400);
        for (uint8_t& b : m) b = byte();
        const int32_t type = rng() % 30;
        if (type == 22 || type == 25) continue; // an exit or a failed check ends the channel
        multiHandleMessage(kHostile, type, m.data(), static_cast<int32_t>(m.size()));
    }
    sent();
    EXPECT_EQ(g_sess.pendingEvent, 0);
    EXPECT_TRUE(channelIsActive(kGood));
    EXPECT_TRUE(peerConnected(kGood));
    EXPECT_FALSE(channelIsAuthorized(kHostile));
    EXPECT_FALSE(channelIsAuthorized(kGood));
}

TEST_F(HostileTest, HandshakeFieldsAreChecked) {
    // A client whose host names a slot no channel drives refuses the handshake.
    netRoleSet(NET_SLAVE);
    uint8_t m[HANDSHAKE_BYTES] = {};
    memcpy(m, "MASTER", 6);
    memcpy(m + 8, "ELDRON V3.01B", 13);
    m[28] = 40;
    memset(m + 29, 'n', 32); // an unterminated name
    g_sessionSeats.active[0] = 0;
    multiHandleHandshake(0, m, sizeof m);
    EXPECT_EQ(g_sess.pendingEvent, EVENT_REFUSED);
    EXPECT_FALSE(channelIsActive(0));
    g_sess.pendingEvent = 0;
    m[28] = 5;
    multiHandleHandshake(0, m, sizeof m - 1);
    EXPECT_FALSE(channelIsActive(0)) << "a short handshake is not read";
    netRoleSet(NET_MASTER);
}

// The LOGIN is the host's test of the password: a player invited past it (and so without
// the password) is taken by the handshake, whatever its hash says.
TEST_F(HostileTest, AnInvitedPlayersHandshakeIsTaken) {
    snprintf(g_gameOptions.hostPassword, sizeof g_gameOptions.hostPassword, "%s", "pw");
    g_sessionSeats.active[kHostile] = 0;
    uint8_t m[HANDSHAKE_BYTES] = {};
    memcpy(m, "SLAVE", 5);
    memcpy(m + 8, "ELDRON V3.01B", 13);
    memcpy(m + 29, "guest", 5);
    wr32(m + 183, userPassHash("guest", ""));
    EXPECT_TRUE(multiHandleHandshake(kHostile, m, sizeof m));
    EXPECT_TRUE(channelIsActive(kHostile));
    EXPECT_FALSE(arqKickOverdue(kHostile, static_cast<int32_t>(netTickNow()) + 1000));
    g_gameOptions.hostPassword[0] = 0;
}

// A revision that does not parse: the channel is marked active and answered with a handshake
// (which the peer cannot take), not kicked; the handshake counts as refused.
TEST_F(HostileTest, ABadRevisionIsAnsweredNotKicked) {
    g_sessionSeats.active[kHostile] = 0;
    sent();
    uint8_t m[HANDSHAKE_BYTES] = {};
    memcpy(m, "SLAVE", 5);
    memcpy(m + 8, "ELDRON Vjunk", 12);
    EXPECT_FALSE(multiHandleHandshake(kHostile, m, sizeof m));
    EXPECT_TRUE(channelIsActive(kHostile));
    EXPECT_EQ(g_sess.helloState[kHostile], 2);
    EXPECT_EQ(arqSendQueueCount(kHostile), 1) << "the answering handshake";
    EXPECT_FALSE(arqKickOverdue(kHostile, static_cast<int32_t>(netTickNow()) + 1000));
}

TEST(UserPassHash, MixesBothTexts) {
    EXPECT_NE(userPassHash("ann", "a"), userPassHash("ann", "b"));
    EXPECT_NE(userPassHash("ann", "a"), userPassHash("anne", "a"));
    EXPECT_EQ(userPassHash("ann", "a"), userPassHash("ann", "a"));
    EXPECT_TRUE(netPlainBaseName("CAR_01"));
    EXPECT_FALSE(netPlainBaseName("../etc"));
    EXPECT_FALSE(netPlainBaseName("toolongname"));
}

} // namespace

namespace {

// The latency limit is tested when a client logs in; a racer in a lag spike is not ejected
// mid-race, and the host takes no race settings from a client.
TEST_F(HostileTest, HostDeadlinesAndRaceSettings) {
    g_gameOptions.latencyLimit = 250;
    g_sess.traffic[kHostile].latency = 20; // 333 ms one way
    g_sess.traffic[kGood].latency = 6;     // 100 ms
    multiFrame(4);
    EXPECT_FALSE(arqKickOverdue(kHostile, static_cast<int32_t>(netTickNow()) + 1000));
    EXPECT_FALSE(arqKickOverdue(kGood, static_cast<int32_t>(netTickNow()) + 1000));
    g_gameOptions.latencyLimit = 0;
}

} // namespace

namespace {

// The host's end-of-race messages go to every active channel at their full lengths.
TEST_F(HostileTest, HostSendersQueueFullMessages) {
    sent();
    multiSendRaceStatus();
    multiSendQualifyTimes();
    EXPECT_EQ(arqSendQueueCount(kGood), 2);
    arqSendNextPiece(kGood);
    auto out = sent();
    ASSERT_EQ(out.size(), 1u);
    std::vector<uint8_t> piece = out[0].bytes;
    arqScramble(piece.data(), static_cast<int32_t>(piece.size()));
    EXPECT_EQ(piece[0], PKT_ARQ_FIRST);
    EXPECT_EQ(rd16(piece.data() + 3), RACE_STATUS_BYTES);
    EXPECT_EQ(rd16(piece.data() + 7), 10);
    // A client takes a race status cut anywhere without reading past it.
    netRoleSet(NET_SLAVE);
    multiReceiveRaceStatus(piece.data() + 9, 20);
    EXPECT_EQ(g_raceStatus.cautions, piece[9]);
    netRoleSet(NET_MASTER);
}

} // namespace

namespace {

TEST_F(HostileTest, SessionStateRequests) {
    const uint8_t version = static_cast<uint8_t>(trackTextVersion());
    const uint8_t request[3] = {0, 0, version};
    multiHandleMessage(kGood, 8, request, sizeof request);
    EXPECT_EQ(arqSendQueueCount(kGood), 1) << "the host answers with its state";
    // Another data version sends that client away; the host stays where it is.
    const uint8_t other[3] = {0, 0, static_cast<uint8_t>(version + 1)};
    multiHandleMessage(kHostile, 8, other, sizeof other);
    EXPECT_EQ(g_sess.pendingEvent, 0);
    EXPECT_TRUE(arqKickOverdue(kHostile, static_cast<int32_t>(netTickNow()) + 1000));
    // On a client the same makes its screens leave.
    netRoleSet(NET_SLAVE);
    g_sessionSeats.active[0] = 1;
    multiHandleMessage(0, 8, other, sizeof other);
    EXPECT_EQ(g_sess.pendingEvent, EVENT_REFUSED);
    netRoleSet(NET_MASTER);
}

} // namespace
