// The wire images: link packets are told from game packets by kind and exact length, the
// PONG never has a PING's length, and the game packet decoders stay inside the datagram.
#include "net/net_local.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> linkBytes(uint32_t kind, int32_t length) {
    std::vector<uint8_t> b(length, 0);
    wr32(b.data(), kind);
    return b;
}

TEST(LinkPackets, KindNeedsItsExactLength) {
    struct Case {
        uint32_t kind;
        int32_t length;
        uint32_t expect;
    } cases[] = {
        {LINK_PING, PING_BYTES, LINK_PING},
        {LINK_PING, PING_BYTES - 1, 0},
        {LINK_PING, PING_BYTES + 1, 0},
        {LINK_LOGIN, LOGIN_BYTES, LINK_LOGIN},
        {LINK_LOGIN, LOGIN_BYTES + 4, 0},
        {LINK_LOGIN_REPLY, LOGIN_REPLY_BYTES, LINK_LOGIN_REPLY},
        {LINK_LOGIN_REPLY, 52, 0},
        {LINK_LOGIN_DENIED, LOGIN_DENIED_BYTES, LINK_LOGIN_DENIED},
        {LINK_LOGIN_DENIED, 20, 0},
        {LINK_HOST_INFO, 20, 0},
        {LINK_COOKIE, COOKIE_BYTES, LINK_COOKIE},
        {LINK_COOKIE, COOKIE_BYTES + 8, 0},
        {LINK_GONE, GONE_BYTES, LINK_GONE},
        {LINK_GONE, GONE_BYTES - 1, 0},
        {10508, 72, 0},
    };
    for (const Case& c : cases) {
        const auto b = linkBytes(c.kind, c.length);
        EXPECT_EQ(linkKindOf(b.data(), c.length), c.expect) << c.kind << " at " << c.length;
    }
}

TEST(LinkPackets, TextFieldsMustEndInsideThePacket) {
    auto b = linkBytes(LINK_LOGIN, LOGIN_BYTES);
    memset(b.data() + 4, 'a', 32); // a user name with no terminator
    EXPECT_EQ(linkKindOf(b.data(), LOGIN_BYTES), 0u);
    auto d = linkBytes(LINK_LOGIN_DENIED, LOGIN_DENIED_BYTES);
    memset(d.data() + 4, 'x', 76);
    EXPECT_EQ(linkKindOf(d.data(), LOGIN_DENIED_BYTES), 0u);
}

// A game packet of kind 7 with step byte 41 begins with the bytes of a LOGIN REPLY: the
// length and the link's secret at its end tell them apart.
TEST(LinkPackets, GameKindsShareTheirFirstBytesWithLinkKinds) {
    uint8_t game[60] = {PKT_POSITION, 0x29, 0x05};
    EXPECT_EQ(rd16(game), LINK_LOGIN_REPLY);
    EXPECT_EQ(linkKindOf(game, sizeof game), 0u);
    uint8_t ack[4] = {PKT_ARQ_FIRST, 0x29, 0x01, 0x02};
    EXPECT_EQ(linkKindOf(ack, sizeof ack), 0u);
}

TEST(LinkPackets, PongRoundTripAndNeverAPingsLength) {
    PongInfo in{};
    in.echoTick = 0x12345678;
    in.settings = 0x8081;
    in.raceWord = 5u << 23;
    snprintf(in.hostName, sizeof in.hostName, "%s", "Host");
    uint8_t out[PONG_MAX_BYTES];
    const int32_t n = linkPongEncode(out, in);
    EXPECT_EQ(n, 26 + 4 + 0 + 3);
    PongInfo back{};
    ASSERT_TRUE(linkPongDecode(out, n, &back));
    EXPECT_EQ(back.echoTick, in.echoTick);
    EXPECT_EQ(back.settings, in.settings);
    EXPECT_STREQ(back.hostName, "Host");

    // Names whose lengths add to 43 make 72 bytes, the length a PING once had.
    snprintf(in.hostName, sizeof in.hostName, "%s", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde");
    snprintf(in.leaderName, sizeof in.leaderName, "%s", "012345678901");
    EXPECT_EQ(linkPongEncode(out, in), 72);
    EXPECT_EQ(linkKindOf(out, 72), LINK_PONG);
    // A PONG cut inside its names is refused.
    EXPECT_FALSE(linkPongDecode(out, 30, &back));
    // The longest answers a PING, which anyone can send from anyone's address, with less.
    snprintf(in.leaderName, sizeof in.leaderName, "%s", "0123456789012345678901234567890");
    EXPECT_LE(linkPongEncode(out, in), PING_BYTES);
}

TEST(GamePackets, HelloRoundTrip) {
    uint8_t p[HELLO_BYTES];
    pktHelloEncode(p, "VELD", true, 17, 9, 1);
    HelloInfo h{};
    ASSERT_TRUE(pktHelloDecode(p, HELLO_BYTES, &h));
    EXPECT_EQ(h.tick, 17);
    EXPECT_EQ(h.second, 9);
    EXPECT_EQ(h.role, 'S');
    EXPECT_EQ(memcmp(h.tag, "VELD", 4), 0);
    EXPECT_EQ(p[8], '+');
    EXPECT_FALSE(pktHelloDecode(p, 7, &h));
}

TEST(GamePackets, CarStateNeedsItsLength) {
    uint8_t p[CAR_STATE_FULL_BYTES] = {PKT_CAR_STATE, 3, 4, 0x1F};
    wr32(p + 4, 123456);
    wr32(p + 8, static_cast<uint32_t>(-2000));
    p[16] = 7;
    CarStateInfo s{};
    ASSERT_TRUE(pktCarStateDecode(p, CAR_STATE_BYTES, &s));
    EXPECT_EQ(s.distance, 123456);
    EXPECT_EQ(s.lateral, -2000);
    EXPECT_EQ(s.ackSlot, 7);
    EXPECT_FALSE(pktCarStateDecode(p, CAR_STATE_BYTES - 1, &s));
    p[0] = PKT_CAR_STATE_FULL;
    EXPECT_FALSE(pktCarStateDecode(p, CAR_STATE_BYTES, &s));
    EXPECT_TRUE(pktCarStateDecode(p, CAR_STATE_FULL_BYTES, &s));
}

// Records of every type; one cut by the datagram's end and one naming slot 50 are not read.
TEST(GamePackets, PositionRecordsStayInsideTheDatagram) {
    uint8_t p[64] = {PKT_POSITION, 10, 4};
    int32_t at = 3;
    auto word = [&](uint32_t w) {
        wr32(p + at, w);
        at += 4;
    };
    word(0u | 5u << 2 | (1000u >> 5) << 8); // type 0, slot 5
    wr16(p + at, 100);
    p[at + 2] = 7;
    at += 3;
    word(1u | 6u << 2 | (800u >> 3) << 8); // type 1, slot 6
    word(3u << 0 | 0u);
    word(3u | 50u << 2); // type 3, slot 50: skipped
    word(0);
    word(0);
    word(3u | 9u << 2 | 12u << 8 | 2u << 20); // type 3, slot 9: laps 12, position 2
    word(0xABCD);
    word(54321);
    const int32_t full = at;
    PositionRecord r[8];
    uint8_t step = 0, estimate = 0;
    const int32_t n = pktPositionDecode(p, full, r, 8, &step, &estimate);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(step, 10);
    EXPECT_EQ(estimate, 4);
    EXPECT_EQ(r[0].slot, 5);
    EXPECT_EQ(r[0].distance, 992);
    EXPECT_EQ(r[0].lateral, 3200);
    EXPECT_EQ(r[1].slot, 6);
    EXPECT_EQ(r[1].distance, 800);
    EXPECT_EQ(r[2].slot, 9);
    EXPECT_EQ(r[2].laps, 12);
    EXPECT_EQ(r[2].position, 2);
    EXPECT_EQ(r[2].damage, 0xABCDu);
    EXPECT_EQ(r[2].value, 54321);
    // Cut inside the last record: the two before it are all that is read.
    EXPECT_EQ(pktPositionDecode(p, full - 1, r, 8, &step, &estimate), 2);
    EXPECT_EQ(pktPositionDecode(p, 2, r, 8, &step, &estimate), -1);
}

} // namespace
