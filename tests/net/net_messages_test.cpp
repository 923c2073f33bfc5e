// The reliable messages' reader and writer: each message written and read back whole, its
// bytes where the peers expect them, and a message too short for its fields refused.
#include "net/messages.h"

#include "net/net_local.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The {} zeroes the record first, so unset fields and the tails of the texts start from known
// bytes. The values are picked to show a lost sign or a cut field: the temperature is negative,
// and 1500 and 359 do not fit one byte.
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
    // Four raw bytes, copied without the literal's closing zero: this field is not a text.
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
    // Nine bytes are compared, the seven letters and two zeros, so the unused tail of the track
    // field must be written as zeros too.
    EXPECT_EQ(memcmp(m + 15, "CRESTON\0\0", 9), 0);
    // -12 in 16-bit two's complement is 65536 - 12 = 65524, or 0xFFF4.
    EXPECT_EQ(rd16(m + 88), 0xFFF4u);
    EXPECT_EQ(rd32(m + 92), 359u);
    EXPECT_EQ(m[97], RACE_SETTINGS_ALLOW_AI | RACE_SETTINGS_FORCE_SMOKE);
    RaceSettingsMsg out;
    ASSERT_TRUE(raceSettingsRead(m, sizeof m, &out));
    EXPECT_TRUE(in == out);
    // A track name that fills its field whole is read cut at the field's end.
    memset(m + 15, 'A', 9);
    ASSERT_TRUE(raceSettingsRead(m, sizeof m, &out));
    // All nine bytes of the field are letters, so the reader has to add the closing zero itself,
    // and the record's track needs room for a tenth byte.
    EXPECT_STREQ(out.track, "AAAAAAAAA");
}

TEST(NetMessages, OtherMessagesRoundTrip) {
    const WeatherMsg w{-125, 1234, -5678, 0xC0000000u, 95, 7, 1};
    uint8_t wb[MSG_WEATHER_BYTES];
    weatherMsgWrite(w, wb);
    // The record's six words in order, little-endian, then the sky flag.
    EXPECT_EQ(wb[0], 0x83);
    // -125 is 0xFFFFFF83 as a 32-bit word: the low byte 0x83 goes first and 0xFF follows.
    EXPECT_EQ(wb[1], 0xFF);
    // The fourth word takes bytes 12 to 15, so the top byte of 0xC0000000 comes last. Six words of
    // four bytes end at byte 23, which puts the flag at 24.
    EXPECT_EQ(wb[15], 0xC0);
    EXPECT_EQ(wb[24], 1);
    WeatherMsg w2;
    ASSERT_TRUE(weatherMsgRead(wb, sizeof wb, &w2));
    EXPECT_TRUE(w == w2);

    SessionStateMsg s{};
    s.answer = 1;
    s.step = 4;
    s.trackVersion = 7;
    s.full = true;
    // Each place gets a different number, starting from 1, so a shifted, swapped or unwritten
    // place shows up in the comparison.
    for (int32_t i = 0; i < MSG_START_ORDER; ++i) s.order[i] = static_cast<uint8_t>(i + 1);
    uint8_t sb[MSG_SESSION_STATE_BYTES];
    ASSERT_EQ(sessionStateWrite(s, sb), MSG_SESSION_STATE_BYTES);
    SessionStateMsg s2;
    ASSERT_TRUE(sessionStateRead(sb, sizeof sb, &s2));
    EXPECT_TRUE(s == s2);
    s.full = false; // a question: three bytes, no order
    ASSERT_EQ(sessionStateWrite(s, sb), MSG_SESSION_STATE_ASK_BYTES);
    ASSERT_TRUE(sessionStateRead(sb, MSG_SESSION_STATE_ASK_BYTES, &s2));
    // s2 still holds the full message read above, so the reader must clear this flag itself and
    // not just leave it alone.
    EXPECT_FALSE(s2.full);
    EXPECT_EQ(s2.step, 4);

    const CarEventMsg e{36, -2};
    uint8_t eb[MSG_CAR_EVENT_BYTES];
    carEventWrite(e, eb);
    CarEventMsg e2;
    ASSERT_TRUE(carEventRead(eb, sizeof eb, &e2));
    EXPECT_EQ(e2.code, 36);
    // A negative value shows that the sign survives the trip.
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
    // Six bytes are the kind and five letters. x2 still holds the whole notice from the read
    // before, so the reader must close the text after "Login" or the old letters would show
    // through.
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
    // The hash starts at an odd offset, so the fields are packed without alignment. Its top bit is
    // set, which is why it is compared as unsigned.
    EXPECT_EQ(rd32(hb + 183), 0xDEADBEEFu);
    HandshakeMsg h2;
    ASSERT_TRUE(handshakeRead(hb, sizeof hb, &h2));
    EXPECT_TRUE(h == h2);

    TrackSettingsMessage t{};
    t.trackLength = 4321;
    t.speedway = 1;
    uint8_t tb[MSG_TRACK_SETTINGS_BYTES];
    trackSettingsWrite(t, tb);
    EXPECT_EQ(rd32(tb + 32), 4321u);
    EXPECT_EQ(tb[36], 1);
    TrackSettingsMessage t2{};
    ASSERT_TRUE(trackSettingsRead(tb, sizeof tb, &t2));
    EXPECT_EQ(t2.trackLength, 4321);
    EXPECT_EQ(t2.speedway, 1);

    SetupBlock fixed{};
    fixed.wheel[3].pressure = 3500;
    fixed.gear[5] = -1;
    fixed.rearWeight = 0x01020304;
    uint8_t fb[MSG_SETUP_BLOCK_BYTES];
    setupBlockWrite(fixed, fb);
    EXPECT_EQ(rd32(fb + 28), 3500u);
    EXPECT_EQ(rd32(fb + 100), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(fb + 124), 0x01020304u);
    // This can hold only while the struct has no padding between its fields and the machine stores
    // integers in the message's byte order. Reordering or resizing a field of SetupBlock breaks
    // it.
    EXPECT_EQ(memcmp(fb, &fixed, sizeof fb), 0); // the block's own layout
    SetupBlock fixed2;
    ASSERT_TRUE(setupBlockRead(fb, sizeof fb, &fixed2));
    // fixed2 starts uninitialised, so equal bytes mean that the reader filled the whole block.
    EXPECT_EQ(memcmp(&fixed, &fixed2, sizeof fixed), 0);
}

// The race's messages: the lists with their slot table and texts, the placement in its car
// sample layout, the host's figures, and the client's checks, each at its offsets.
TEST(NetMessages, RaceMessagesRoundTripAtTheirOffsets) {
    NameListMsg names{};
    names.count = 2;
    names.entries[0] = {1, false, "Ann Driver"};
    names.entries[1] = {7, true, ""};
    memset(names.entries[1].name, 'N', sizeof names.entries[1].name); // no zero: cut to 31
    std::vector<uint8_t> nb(MSG_LIST_MAX_BYTES);
    const int32_t nn = nameListWrite(names, nb.data());
    // "Ann Driver" takes ten letters and a zero, 11 bytes; the name without a zero is cut to 31
    // letters and a zero, 32 bytes.
    EXPECT_EQ(nn, MSG_LIST_TEXTS + 11 + 32);
    EXPECT_EQ(rd16(nb.data()), 2u);
    EXPECT_EQ(nb[2], 1);
    // The slot table holds one byte per entry, with the human flag in the top bit: 0x80 | 7 =
    // 0x87. The first entry is not human, so its byte is the bare slot 1.
    EXPECT_EQ(nb[3], 0x87);
    EXPECT_EQ(nb[4], 0);
    EXPECT_EQ(memcmp(nb.data() + MSG_LIST_TEXTS, "Ann Driver\0NNNN", 15), 0);
    NameListMsg names2;
    ASSERT_TRUE(nameListRead(nb.data(), nn, &names2));
    ASSERT_EQ(names2.count, 2);
    EXPECT_EQ(names2.entries[1].slot, 7);
    EXPECT_TRUE(names2.entries[1].human);
    EXPECT_EQ(strlen(names2.entries[1].name), 31u);
    // A text running to the message's end ends the list there.
    ASSERT_TRUE(nameListRead(nb.data(), nn - 1, &names2));
    // Without its last byte the second name has no closing zero and is dropped, though the message
    // still announces two entries. The reader's count is what it really got, and the read still
    // succeeds.
    EXPECT_EQ(names2.count, 1);
    EXPECT_STREQ(names2.entries[0].name, "Ann Driver");

    CarFilesMsg files{};
    files.count = 1;
    files.entries[0] = {3, {"CAR03", "CAR03B"}};
    std::vector<uint8_t> fb(MSG_LIST_MAX_BYTES);
    const int32_t fn = carFilesWrite(files, fb.data());
    // Each car has two texts, both with their zero: "CAR03" takes 6 bytes and "CAR03B" takes 7.
    EXPECT_EQ(fn, MSG_LIST_TEXTS + 6 + 7);
    EXPECT_EQ(fb[2], 3);
    EXPECT_EQ(memcmp(fb.data() + MSG_LIST_TEXTS, "CAR03\0CAR03B\0", 13), 0);
    CarFilesMsg files2;
    ASSERT_TRUE(carFilesRead(fb.data(), fn, &files2));
    ASSERT_EQ(files2.count, 1);
    EXPECT_STREQ(files2.entries[0].file[1], "CAR03B");
    ASSERT_TRUE(carFilesRead(fb.data(), fn - 1, &files2));
    // An entry counts only when both its texts are whole. The second file has lost its zero here,
    // so the only car goes, and an empty list is still a successful read.
    EXPECT_EQ(files2.count, 0);

    // The message stores some values more coarsely than the record does, so these are chosen to
    // lose nothing: -64 * 32 is a multiple of 32, 123456 * 8 a multiple of 8, and the low 22 bits
    // of 0xC1400000 are zero. Other values would not come back equal.
    const PlacementMsg p{-64 * 32, 0xC1400000u, 123456 * 8, 9, 0x01020304u};
    uint8_t pb[MSG_PLACEMENT_BYTES];
    placementWrite(p, pb);
    EXPECT_EQ(pb[0] | pb[1] | pb[2], 0);
    // -2048 is stored divided by 32, as -64, which is 0xFFC0 in 16 bits.
    EXPECT_EQ(rd16(pb + 3), 0xFFC0u);
    // Ten bits of 0xC1400000 travel, in two places: the top two (binary 11) go into the word at
    // byte 6, and the next eight (00000101) are this byte.
    EXPECT_EQ(pb[5], 0x05);
    // One word packs three values: 123456 (0x01E240) in the low 24 bits, 9 from bit 24, and the
    // two top bits, 3, from bit 30. Together they make 0xC901E240.
    EXPECT_EQ(rd32(pb + 6), (123456u & 0xFFFFFF) | 9u << 24 | 3u << 30);
    EXPECT_EQ(rd32(pb + 10), 0x01020304u);
    EXPECT_EQ(pb[16], 63);
    PlacementMsg p2;
    ASSERT_TRUE(placementRead(pb, sizeof pb, &p2));
    EXPECT_TRUE(p2 == p);

    RaceStatusMsg st{};
    st.cautions = 4;
    st.leaderLaps = 200;
    st.leadChanges = 17;
    st.marginMs = -1;
    st.lapsLedCount = MSG_CAR_SLOTS - 1;
    for (int32_t i = 0; i < st.lapsLedCount; ++i) st.lapsLed[i] = static_cast<uint16_t>(i * 3);
    uint8_t sb[MSG_RACE_STATUS_BYTES];
    raceStatusWrite(st, sb);
    EXPECT_EQ(rd16(sb + 1), 200u);
    EXPECT_EQ(rd32(sb + 5), 0xFFFFFFFFu);
    // Value 42 sits at byte 9 + 84 = 93 and holds 42 * 3 = 126. It is the last one counted, so the
    // two bytes after it, at 95, are zero.
    EXPECT_EQ(rd16(sb + 9 + 2 * 42), 126u);
    EXPECT_EQ(rd16(sb + 95), 0u);
    RaceStatusMsg st2;
    ASSERT_TRUE(raceStatusRead(sb, sizeof sb, &st2));
    EXPECT_TRUE(st == st2);
    // Only the laps-led values the message holds whole.
    ASSERT_TRUE(raceStatusRead(sb, 9 + 5, &st2));
    // Five bytes after the nine fixed ones hold two 16-bit values and half of a third, which is
    // not counted.
    EXPECT_EQ(st2.lapsLedCount, 2);

    uint8_t ab[MSG_ACCIDENT_BYTES];
    accidentWrite(AccidentMsg{0x0A0B0C}, ab);
    EXPECT_EQ(ab[0], 0x0C);
    AccidentMsg a2;
    ASSERT_TRUE(accidentRead(ab, sizeof ab, &a2));
    EXPECT_EQ(a2.descriptor, 0x0A0B0C);

    QualifyTimesMsg q{};
    q.count = 3;
    q.times[0] = 31000;
    q.times[1] = RACE_NO_TIME;
    q.times[2] = 29999;
    uint8_t qb[MSG_QUALIFY_TIMES_BYTES];
    qualifyTimesWrite(q, qb);
    EXPECT_EQ(rd16(qb), 3u);
    // The count takes two bytes and each time four, so the third time is at 2 + 4 * 2 = 10. Byte
    // 14, just after it, is unused and must be zero.
    EXPECT_EQ(rd32(qb + 10), 29999u);
    EXPECT_EQ(qb[14], 0);
    QualifyTimesMsg q2;
    ASSERT_TRUE(qualifyTimesRead(qb, sizeof qb, &q2));
    ASSERT_EQ(q2.count, 3);
    EXPECT_EQ(q2.times[1], RACE_NO_TIME);
    // A message cut short keeps the times it has whole.
    ASSERT_TRUE(qualifyTimesRead(qb, 2 + 4 * 2 + 3, &q2));
    // Thirteen bytes leave the third time one byte short, so the count drops to 2 although the
    // message says 3.
    EXPECT_EQ(q2.count, 2);

    uint8_t vb[MSG_VALUE_BYTES];
    valueWrite(-7, vb);
    int32_t v = 0;
    ASSERT_TRUE(valueRead(vb, sizeof vb, &v));
    EXPECT_EQ(v, -7);

    uint8_t cb[MSG_CHAT_TEXT + 1];
    const std::string longLine(80, 'x');
    // A long line is cut to the text limit, and the returned length includes the closing zero, so
    // it fills cb exactly.
    EXPECT_EQ(chatWrite(longLine.c_str(), cb), MSG_CHAT_TEXT + 1);
    EXPECT_EQ(cb[MSG_CHAT_TEXT], 0);
    EXPECT_EQ(chatWrite("hi all", cb), 7);
    ChatMsg c2;
    ASSERT_TRUE(chatRead(cb, 7, &c2));
    EXPECT_STREQ(c2.text, "hi all");
    ASSERT_TRUE(chatRead(cb, 2, &c2)); // a text without its zero keeps what came
    EXPECT_STREQ(c2.text, "hi");

    uint8_t db[MSG_DEBUG_TEXT_MAX + 1];
    EXPECT_EQ(debugTextWrite("frame 12", db), 9);
    DebugTextMsg d2;
    ASSERT_TRUE(debugTextRead(db, 9, &d2));
    EXPECT_STREQ(d2.text, "frame 12");

    const DataCheckMsg dc{1000, 0xAABBCCDDu, 0x11223344u, 0x55667788u, 12345};
    uint8_t dcb[MSG_DATA_CHECK_BYTES];
    dataCheckWrite(dc, dcb);
    EXPECT_EQ(rd32(dcb + 4), 0xAABBCCDDu);
    // The OR is zero only if all three words are, so one line checks every gap between the fields.
    EXPECT_EQ(rd32(dcb + 8) | rd32(dcb + 12) | rd32(dcb + 28), 0u);
    EXPECT_EQ(rd32(dcb + 16), 0x11223344u);
    EXPECT_EQ(rd32(dcb + 24), 12345u);
    DataCheckMsg dc2;
    ASSERT_TRUE(dataCheckRead(dcb, sizeof dcb, &dc2));
    EXPECT_TRUE(dc == dc2);

    LapRecord lr{};
    lr.prevCrossTime = 60000;
    lr.crossTime = 91234;
    lr.netTick = 7777;
    lr.sessionCode = 1;
    lr.counter = -3;
    lr.stepByte = 0xE1;
    // Set last, because a field changed afterwards would no longer match its check.
    lr.check = lapRecordCheck(&lr);
    uint8_t lb[MSG_LAP_RECORD_BYTES];
    lapRecordWrite(lr, lb);
    // The record's bytes are its layout in memory: the check is over them.
    EXPECT_EQ(memcmp(lb, &lr, sizeof lb), 0);
    LapRecord lr2;
    ASSERT_TRUE(lapRecordRead(lb, sizeof lb, &lr2));
    EXPECT_EQ(memcmp(&lr, &lr2, sizeof lr), 0);
    const uint32_t check = lr2.check; // a packed field: read by value
    // The check was first worked out while its own field was still zero, and here that field is
    // filled. The two agree only if the field does not affect the result.
    EXPECT_EQ(lapRecordCheck(&lr2), check);
}

// A reader given a message of n bytes: true when it read one, or when it touched the record it
// was given to fill (filled with 0x11 bytes before).
template <class M>
bool readsOrTouches(bool (*read)(const uint8_t*, int32_t, M*), const uint8_t* p, int32_t n) {
    M r, before;
    memset(&r, 0x11, sizeof r);
    // memset also fills any padding, so the byte comparison below sees nothing but what the reader
    // wrote.
    memset(&before, 0x11, sizeof before);
    // A successful read returns true without comparing. False therefore means both things at once:
    // the reader refused, and the record is as it was.
    return read(p, n, &r) || memcmp(&r, &before, sizeof r) != 0;
}
// Taking the reader as a template argument gives each one a plain function with the same
// signature, whatever message it fills, so that one table can hold them all. The message type is
// deduced in the call below.
template <auto Read> bool readsOrTouches(const uint8_t* p, int32_t n) {
    return readsOrTouches(Read, p, n);
}

// Every reader refuses a message a byte shorter than its fields (and a missing one), and
// leaves what it was given to fill untouched.
TEST(NetMessages, ShortMessagesAreRefused) {
    // The buffer must be at least as long as the largest minimum in the table. A 16-bit count read
    // from it is 0x5A5A, or 23130, far more entries than a message can carry, and the lists must
    // still be accepted at their minimum.
    std::vector<uint8_t> bytes(256, 0x5A);
    const uint8_t* m = bytes.data();
    struct Case {
        const char* name;
        // The shortest length the reader accepts, which for messages of varying length is less
        // than their full size: the session state's is its three-byte question.
        int32_t minimum;
        bool (*read)(const uint8_t*, int32_t);
    };
    const Case cases[] = {
        {"race settings", MSG_RACE_SETTINGS_BYTES, readsOrTouches<raceSettingsRead>},
        {"weather", MSG_WEATHER_BYTES, readsOrTouches<weatherMsgRead>},
        {"session state", MSG_SESSION_STATE_ASK_BYTES, readsOrTouches<sessionStateRead>},
        {"car event", MSG_CAR_EVENT_BYTES, readsOrTouches<carEventRead>},
        {"leave notice", 1, readsOrTouches<exitRead>},
        {"handshake", MSG_HANDSHAKE_BYTES, readsOrTouches<handshakeRead>},
        {"track settings", MSG_TRACK_SETTINGS_BYTES, readsOrTouches<trackSettingsRead>},
        {"name list", MSG_LIST_TEXTS, readsOrTouches<nameListRead>},
        {"car files", MSG_LIST_TEXTS, readsOrTouches<carFilesRead>},
        {"placement", MSG_PLACEMENT_MIN, readsOrTouches<placementRead>},
        {"race status", MSG_RACE_STATUS_MIN, readsOrTouches<raceStatusRead>},
        {"accident", MSG_ACCIDENT_BYTES, readsOrTouches<accidentRead>},
        {"qualifying times", MSG_QUALIFY_TIMES_MIN, readsOrTouches<qualifyTimesRead>},
        {"value and damage", MSG_VALUE_BYTES, readsOrTouches<valueRead>},
        {"debug text", 1, readsOrTouches<debugTextRead>},
        {"chat", 1, readsOrTouches<chatRead>},
        {"data check", MSG_DATA_CHECK_BYTES, readsOrTouches<dataCheckRead>},
        {"setup block", MSG_SETUP_BLOCK_BYTES, readsOrTouches<setupBlockRead>},
        {"lap record", MSG_LAP_RECORD_BYTES, readsOrTouches<lapRecordRead>},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.read(m, c.minimum)) << c.name << " whole";
        EXPECT_FALSE(c.read(m, c.minimum - 1)) << c.name << " a byte short";
        EXPECT_FALSE(c.read(m, 0)) << c.name << " empty";
        // A length compared as unsigned would turn -5 into 4294967291 and pass for long enough.
        EXPECT_FALSE(c.read(m, -5)) << c.name << " a negative length";
        // The length is a good one here, so only the null pointer can cause the refusal.
        EXPECT_FALSE(c.read(nullptr, c.minimum)) << c.name << " missing";
    }
}

} // namespace
