// The reliable messages' reader and writer: each message written and read back whole, its
// bytes where the peers expect them, and a message too short for its fields refused.
#include "net/messages.h"

#include "net/net_local.h"
#include "sim/data/data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

RaceSettingsMsg sampleSettings() {
    RaceSettingsMsg r{};
    r.full = 1;
    r.players = 11;
    r.slot = 5;
    r.damage = 2;
    r.paceLap = 1;
    r.yellows = 1;
    r.start = 1;
    r.raceLength = 50;
    memcpy(r.event, "\x01\x02\x03\x04", 4);
    r.driveMode = 1;
    r.oppStrength = 97;
    snprintf(r.track, sizeof r.track, "CRESTON");
    netFieldPut(r.eventText, sizeof r.eventText, "Spring 300");
    netFieldPut(r.eventName, sizeof r.eventName, "Creston Speedway");
    r.temperature = -12;
    r.windSpeed = 1500;
    r.windDir = 359;
    r.weather = 2;
    r.flags = RACE_SETTINGS_ALLOW_AI | RACE_SETTINGS_FORCE_SMOKE;
    return r;
}

TEST(NetMessages, RaceSettingsRoundTripAtTheirOffsets) {
    const RaceSettingsMsg in = sampleSettings();
    uint8_t m[MSG_RACE_SETTINGS_BYTES];
    raceSettingsWrite(in, m);
    EXPECT_EQ(m[0], 0);
    EXPECT_EQ(m[2], 11);
    EXPECT_EQ(m[7], 1);
    EXPECT_EQ(memcmp(m + 15, "CRESTON\0\0", 9), 0);
    EXPECT_EQ(rd16(m + 88), 0xFFF4u);
    EXPECT_EQ(rd32(m + 92), 359u);
    EXPECT_EQ(m[97], RACE_SETTINGS_ALLOW_AI | RACE_SETTINGS_FORCE_SMOKE);
    RaceSettingsMsg out;
    ASSERT_TRUE(raceSettingsRead(m, sizeof m, &out));
    EXPECT_EQ(memcmp(&in, &out, sizeof in), 0);
    // A track name that fills its field whole is read cut at the field's end.
    memset(m + 15, 'A', 9);
    ASSERT_TRUE(raceSettingsRead(m, sizeof m, &out));
    EXPECT_STREQ(out.track, "AAAAAAAAA");
}

TEST(NetMessages, OtherMessagesRoundTrip) {
    RaceOptionsMsg o{};
    o.oppStrength = 88;
    o.raceLength = 25;
    o.paceLap = 1;
    snprintf(o.season, sizeof o.season, "70SEASON");
    o.numCars = 43;
    o.damage = 1;
    o.yellows = 1;
    uint8_t ob[MSG_RACE_OPTIONS_BYTES];
    raceOptionsWrite(o, ob);
    EXPECT_EQ(ob[24], 0);
    RaceOptionsMsg o2;
    ASSERT_TRUE(raceOptionsRead(ob, sizeof ob, &o2));
    EXPECT_EQ(memcmp(&o, &o2, sizeof o), 0);

    SessionStateMsg s{};
    s.answer = 1;
    s.step = 4;
    s.trackVersion = 7;
    s.full = true;
    for (int32_t i = 0; i < MSG_START_ORDER; ++i) s.order[i] = static_cast<uint8_t>(i + 1);
    uint8_t sb[MSG_SESSION_STATE_BYTES];
    ASSERT_EQ(sessionStateWrite(s, sb), MSG_SESSION_STATE_BYTES);
    SessionStateMsg s2;
    ASSERT_TRUE(sessionStateRead(sb, sizeof sb, &s2));
    EXPECT_EQ(memcmp(&s, &s2, sizeof s), 0);
    s.full = false; // a question: three bytes, no order
    ASSERT_EQ(sessionStateWrite(s, sb), MSG_SESSION_STATE_ASK_BYTES);
    ASSERT_TRUE(sessionStateRead(sb, MSG_SESSION_STATE_ASK_BYTES, &s2));
    EXPECT_FALSE(s2.full);
    EXPECT_EQ(s2.step, 4);

    const CarEventMsg e{36, -2};
    uint8_t eb[MSG_CAR_EVENT_BYTES];
    carEventWrite(e, eb);
    CarEventMsg e2;
    ASSERT_TRUE(carEventRead(eb, sizeof eb, &e2));
    EXPECT_EQ(e2.code, 36);
    EXPECT_EQ(e2.value, -2);

    ExitMsg x{};
    x.kind = 2;
    snprintf(x.text, sizeof x.text, "Login denied - field full!");
    uint8_t xb[MSG_EXIT_BYTES];
    exitWrite(x, xb);
    ExitMsg x2;
    ASSERT_TRUE(exitRead(xb, sizeof xb, &x2));
    EXPECT_EQ(x2.kind, 2);
    EXPECT_STREQ(x2.text, x.text);
    // A notice cut short keeps the text it has.
    ASSERT_TRUE(exitRead(xb, 6, &x2));
    EXPECT_STREQ(x2.text, "Login");

    HandshakeMsg h{};
    snprintf(h.role, sizeof h.role, "SLAVE");
    snprintf(h.version, sizeof h.version, "ELDRON V3.01B");
    h.slot = 9;
    snprintf(h.driver, sizeof h.driver, "Ann Driver");
    snprintf(h.shortName, sizeof h.shortName, "Ann");
    snprintf(h.abbreviated, sizeof h.abbreviated, "A. Driver");
    snprintf(h.owner, sizeof h.owner, "Owner");
    snprintf(h.carFile[0], sizeof h.carFile[0], "CAR12");
    snprintf(h.carFile[1], sizeof h.carFile[1], "CAR13");
    h.netTick = 123456;
    h.onlineId = 7;
    h.passHash = 0xDEADBEEF;
    uint8_t hb[MSG_HANDSHAKE_BYTES];
    handshakeWrite(h, hb);
    EXPECT_EQ(hb[28], 9);
    EXPECT_EQ(rd32(hb + 183), 0xDEADBEEFu);
    HandshakeMsg h2;
    ASSERT_TRUE(handshakeRead(hb, sizeof hb, &h2));
    EXPECT_EQ(memcmp(&h, &h2, sizeof h), 0);

    TrackSettingsMessage t{};
    t.trackLength = 4321;
    t.speedway = 1;
    TrackSettingsMessage t2{};
    ASSERT_TRUE(
        trackSettingsRead(reinterpret_cast<const uint8_t*>(&t), MSG_TRACK_SETTINGS_BYTES, &t2));
    EXPECT_EQ(t2.trackLength, 4321);
    EXPECT_EQ(t2.speedway, 1);
}

// Every reader refuses a message a byte shorter than its fields (and a missing one), and
// leaves what it was given to fill untouched.
TEST(NetMessages, ShortMessagesAreRefused) {
    std::vector<uint8_t> bytes(256, 0x5A);
    const uint8_t* m = bytes.data();
    struct Case {
        const char* name;
        int32_t minimum;
        bool (*read)(const uint8_t*, int32_t);
    };
    const Case cases[] = {
        {"race settings", MSG_RACE_SETTINGS_BYTES,
         [](const uint8_t* p, int32_t n) {
             RaceSettingsMsg r;
             memset(&r, 0x11, sizeof r);
             const bool ok = raceSettingsRead(p, n, &r);
             return ok || r.start != 0x11;
         }},
        {"race options", MSG_RACE_OPTIONS_MIN,
         [](const uint8_t* p, int32_t n) {
             RaceOptionsMsg r;
             memset(&r, 0x11, sizeof r);
             return raceOptionsRead(p, n, &r) || r.damage != 0x11;
         }},
        {"session state", MSG_SESSION_STATE_ASK_BYTES,
         [](const uint8_t* p, int32_t n) {
             SessionStateMsg r;
             memset(&r, 0x11, sizeof r);
             return sessionStateRead(p, n, &r) || r.step != 0x11;
         }},
        {"car event", MSG_CAR_EVENT_BYTES,
         [](const uint8_t* p, int32_t n) {
             CarEventMsg r{0x11, 0x11};
             return carEventRead(p, n, &r) || r.code != 0x11;
         }},
        {"leave notice", 1,
         [](const uint8_t* p, int32_t n) {
             ExitMsg r;
             memset(&r, 0x11, sizeof r);
             return exitRead(p, n, &r) || r.kind != 0x11;
         }},
        {"handshake", MSG_HANDSHAKE_BYTES,
         [](const uint8_t* p, int32_t n) {
             HandshakeMsg r;
             memset(&r, 0x11, sizeof r);
             return handshakeRead(p, n, &r) || r.slot != 0x11;
         }},
        {"track settings", MSG_TRACK_SETTINGS_BYTES,
         [](const uint8_t* p, int32_t n) {
             TrackSettingsMessage r;
             memset(&r, 0x11, sizeof r);
             return trackSettingsRead(p, n, &r) || r.speedway != 0x11;
         }},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.read(m, c.minimum)) << c.name << " whole";
        EXPECT_FALSE(c.read(m, c.minimum - 1)) << c.name << " a byte short";
        EXPECT_FALSE(c.read(m, 0)) << c.name << " empty";
        EXPECT_FALSE(c.read(m, -5)) << c.name << " a negative length";
        EXPECT_FALSE(c.read(nullptr, c.minimum)) << c.name << " missing";
    }
}

} // namespace
