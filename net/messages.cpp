// The one reader and writer of each reliable message's bytes (see messages.h).
#include "net/messages.h"

#include "net/host_local.h"
#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

#include <cstring>

// Turns typed message values into bytes at fixed offsets and back, one write and read pair for
// each kind of message. A reader tests its pointers and the length before it touches a byte, so a
// refused message leaves the caller's value as it was. Writers are given no buffer size: the
// caller must supply the full size the header states. The asserts tie the header's sizes to the
// constants and records used elsewhere, so a change on one side alone stops the build. Offsets in
// a pair must be changed together, and doing so changes what peers exchange.
static_assert(int32_t{MSG_RACE_SETTINGS_BYTES} == int32_t{RACE_SETTINGS_BYTES});
static_assert(int32_t{MSG_HANDSHAKE_BYTES} == int32_t{HANDSHAKE_BYTES});
static_assert(int32_t{MSG_SESSION_STATE_BYTES} == int32_t{SESSION_STATE_BYTES});
// The track settings are copied as raw memory, so the record's size must be the wire size exactly.
// The assert cannot see two fields of equal width changing places, which would alter the message
// too.
static_assert(MSG_TRACK_SETTINGS_BYTES == sizeof(TrackSettingsMessage));
static_assert(int32_t{MSG_CAR_SLOTS} == int32_t{NET_CAR_SLOTS});
// The longest name list is 46 + 44 * 32 = 1454 bytes. It covers the car files too, which need at
// most 46 + 44 * 2 * 9 = 838.
static_assert(int32_t{MSG_LIST_MAX_BYTES} <= int32_t{NAME_LIST_BYTES});
static_assert(int32_t{MSG_QUALIFY_TIMES_BYTES} == int32_t{QUAL_TIMES_BYTES});
static_assert(int32_t{MSG_RACE_STATUS_BYTES} == int32_t{RACE_STATUS_BYTES});
static_assert(int32_t{MSG_DATA_CHECK_BYTES} == int32_t{DATA_CHECK_BYTES});
static_assert(int32_t{MSG_CHAT_TEXT} == int32_t{CHAT_PAYLOAD_MAX});
static_assert(MSG_LAP_RECORD_BYTES == sizeof(LapRecord));
static_assert(MSG_SETUP_BLOCK_BYTES == sizeof(SetupBlock));
static_assert(int32_t{MSG_LAP_RECORD} == int32_t{LAP_RECORD_MESSAGE});

namespace {

// A text of a list ending in a zero inside the message at *at: copied out (cut to the
// output), *at past its zero; false when it runs to the message's end.
bool listText(const uint8_t* m, int32_t length, int32_t* at, char* out, size_t outSize) {
    // Counts the characters before the zero, testing the bound before each byte is read. With *at
    // 46 and "bob" there, n is 3, four bytes are handed on and *at becomes 50.
    int32_t n = 0;
    while (*at + n < length && m[*at + n]) ++n;
    // The zero itself must lie inside the message. On failure neither *at nor the output has been
    // changed, and a start at or past the end fails here as well.
    if (*at + n >= length) return false;
    netFieldText(out, outSize, m + *at, static_cast<size_t>(n + 1));
    *at += n + 1;
    return true;
}

// Writes at most `most` characters and a zero, so the buffer needs most + 1 bytes free from `at`.
// The return value is the offset just past the zero: where the next text goes, or the message's
// length after the last one.
int32_t listPut(uint8_t* m, int32_t at, const char* text, size_t most) {
    const size_t n = strnlen(text, most);
    memcpy(m + at, text, n);
    m[at + static_cast<int32_t>(n)] = 0;
    return at + static_cast<int32_t>(n) + 1;
}

// Holds a count to 0 to 44. The slot table lies between offsets 2 and 46, so a 45th entry would
// run into the texts, and the entry arrays end at 44 too.
int32_t listCount(int32_t count) {
    return count < 0 ? 0 : (count > MSG_CAR_SLOTS ? MSG_CAR_SLOTS : count);
}

} // namespace

// ---- race settings ----

void raceSettingsWrite(const RaceSettingsMsg& in, uint8_t m[MSG_RACE_SETTINGS_BYTES]) {
    // Byte 0 is not a field: it stays zero here and the reader passes over it. The fields fill
    // bytes 1 to 97.
    memset(m, 0, MSG_RACE_SETTINGS_BYTES);
    m[1] = in.full;
    m[2] = in.players;
    m[3] = in.slot;
    m[4] = in.damage;
    m[5] = in.paceLap;
    m[6] = in.yellows;
    m[7] = in.start;
    m[8] = in.raceLength;
    memcpy(m + 9, in.event, 4);
    m[13] = in.driveMode;
    m[14] = in.oppStrength;
    netFieldPut(m + 15, 9, in.track);
    memcpy(m + 24, in.eventText, 32);
    memcpy(m + 56, in.eventName, 32);
    // Only 16 bits go out. A temperature of -5 travels as 0xFFFB, and the reader's int16_t cast
    // makes it -5 again; without the cast it would be 65531.
    wr16(m + 88, static_cast<uint32_t>(in.temperature));
    wr16(m + 90, static_cast<uint32_t>(in.windSpeed));
    wr32(m + 92, static_cast<uint32_t>(in.windDir));
    m[96] = in.weather;
    m[97] = in.flags;
}

bool raceSettingsRead(const uint8_t* m, int32_t length, RaceSettingsMsg* out) {
    if (!m || !out || length < MSG_RACE_SETTINGS_BYTES) return false;
    // Filled as a zeroed local and handed over whole at the end, so nothing from an earlier
    // message is left in the caller's value.
    RaceSettingsMsg r{};
    r.full = m[1];
    r.players = m[2];
    r.slot = m[3];
    r.damage = m[4];
    r.paceLap = m[5];
    r.yellows = m[6];
    r.start = m[7];
    r.raceLength = m[8];
    memcpy(r.event, m + 9, 4);
    r.driveMode = m[13];
    r.oppStrength = m[14];
    netFieldText(r.track, sizeof r.track, m + 15, 9);
    // The event's texts show on the client's set-up screen as the host sent them, bar any
    // control byte.
    char text[32];
    netFieldName(text, sizeof text, m + 24, 32);
    // The cleaned text goes back into a 32-byte field, as the struct keeps these two as fields and
    // not as plain strings.
    netFieldPut(r.eventText, sizeof r.eventText, text);
    netFieldName(text, sizeof text, m + 56, 32);
    netFieldPut(r.eventName, sizeof r.eventName, text);
    r.temperature = static_cast<int16_t>(rd16(m + 88));
    r.windSpeed = static_cast<int16_t>(rd16(m + 90));
    r.windDir = static_cast<int32_t>(rd32(m + 92));
    r.weather = m[96];
    r.flags = m[97];
    *out = r;
    return true;
}

// ---- weather ----

void weatherMsgWrite(const WeatherMsg& in, uint8_t m[MSG_WEATHER_BYTES]) {
    // Six 32-bit values fill bytes 0 to 23 and the flag is byte 24. All 25 bytes are assigned, so
    // the buffer needs no clearing first.
    wr32(m, static_cast<uint32_t>(in.temperature));
    wr32(m + 4, static_cast<uint32_t>(in.windX));
    wr32(m + 8, static_cast<uint32_t>(in.windY));
    wr32(m + 12, in.windDirection);
    wr32(m + 16, static_cast<uint32_t>(in.windSpeed));
    wr32(m + 20, static_cast<uint32_t>(in.extra));
    m[24] = in.cloudy;
}

bool weatherMsgRead(const uint8_t* m, int32_t length, WeatherMsg* out) {
    if (!m || !out || length < MSG_WEATHER_BYTES) return false;
    WeatherMsg w{};
    w.temperature = static_cast<int32_t>(rd32(m));
    w.windX = static_cast<int32_t>(rd32(m + 4));
    w.windY = static_cast<int32_t>(rd32(m + 8));
    w.windDirection = rd32(m + 12);
    w.windSpeed = static_cast<int32_t>(rd32(m + 16));
    w.extra = static_cast<int32_t>(rd32(m + 20));
    w.cloudy = m[24];
    *out = w;
    return true;
}

// ---- session state ----

int32_t sessionStateWrite(const SessionStateMsg& in, uint8_t m[MSG_SESSION_STATE_BYTES]) {
    memset(m, 0, MSG_SESSION_STATE_BYTES);
    m[0] = in.answer;
    m[1] = in.step;
    m[2] = in.trackVersion;
    // `full` alone picks the length, whatever `answer` says. The caller must send the number of
    // bytes returned: 3, or 3 + 45 = 48 with the order.
    if (!in.full) return MSG_SESSION_STATE_ASK_BYTES;
    memcpy(m + 3, in.order, MSG_START_ORDER);
    return MSG_SESSION_STATE_BYTES;
}

bool sessionStateRead(const uint8_t* m, int32_t length, SessionStateMsg* out) {
    if (!m || !out || length < MSG_SESSION_STATE_ASK_BYTES) return false;
    SessionStateMsg r{};
    r.answer = m[0];
    r.step = m[1];
    r.trackVersion = m[2];
    // The length tells the two forms apart. Anything from 3 to 47 bytes counts as the short form,
    // so a 20-byte message gives full = false and an order of zeros, not part of an order.
    r.full = length >= MSG_SESSION_STATE_BYTES;
    if (r.full) memcpy(r.order, m + 3, MSG_START_ORDER);
    *out = r;
    return true;
}

// ---- car event ----

void carEventWrite(const CarEventMsg& in, uint8_t m[MSG_CAR_EVENT_BYTES]) {
    // The code is an int32_t in the struct but only its low 16 bits are sent: 0x12345 arrives as
    // 0x2345.
    wr16(m, static_cast<uint32_t>(in.code));
    wr32(m + 2, static_cast<uint32_t>(in.value));
}

bool carEventRead(const uint8_t* m, int32_t length, CarEventMsg* out) {
    if (!m || !out || length < MSG_CAR_EVENT_BYTES) return false;
    out->code = rd16(m);
    out->value = static_cast<int32_t>(rd32(m + 2));
    return true;
}

// ---- leave notice ----

void exitWrite(const ExitMsg& in, uint8_t m[MSG_EXIT_BYTES]) {
    memset(m, 0, MSG_EXIT_BYTES);
    m[0] = in.kind;
    // An empty text leaves the 80 bytes as the zeros set above.
    if (in.text[0]) netFieldPut(m + 1, MSG_EXIT_TEXT, in.text);
}

bool exitRead(const uint8_t* m, int32_t length, ExitMsg* out) {
    // The kind alone is enough, so the smallest notice is one byte and not MSG_EXIT_BYTES.
    if (!m || !out || length < 1) return false;
    out->kind = m[0];
    // A notice cut short keeps what text it has.
    const int32_t text = length - 1 < MSG_EXIT_TEXT ? length - 1 : MSG_EXIT_TEXT;
    // A 1-byte notice passes on 0 bytes of text, a 20-byte one 19, and anything over 81 bytes is
    // held to 80. The output has one byte more than the field for the closing zero.
    netFieldName(out->text, sizeof out->text, m + 1, static_cast<size_t>(text));
    return true;
}

// ---- handshake ----

void handshakeWrite(const HandshakeMsg& in, uint8_t m[MSG_HANDSHAKE_BYTES]) {
    memset(m, 0, MSG_HANDSHAKE_BYTES);
    netFieldPut(m, 8, in.role);
    netFieldPut(m + 8, 20, in.version);
    m[28] = in.slot;
    netFieldPut(m + 29, 32, in.driver);
    netFieldPut(m + 61, 32, in.shortName);
    netFieldPut(m + 93, 32, in.abbreviated);
    netFieldPut(m + 125, 32, in.owner);
    netFieldPut(m + 157, 9, in.carFile[0]);
    netFieldPut(m + 166, 9, in.carFile[1]);
    // The fields are packed without gaps: 8 + 20 + 1 + 4 * 32 + 2 * 9 = 175. These numbers
    // therefore start at odd offsets and must go through wr32 and rd32, not through a uint32_t
    // pointer.
    wr32(m + 175, in.netTick);
    wr32(m + 179, in.onlineId);
    wr32(m + 183, in.passHash);
}

bool handshakeRead(const uint8_t* m, int32_t length, HandshakeMsg* out) {
    if (!m || !out || length < MSG_HANDSHAKE_BYTES) return false;
    HandshakeMsg r{};
    netFieldText(r.role, sizeof r.role, m, 8);
    netFieldText(r.version, sizeof r.version, m + 8, 20);
    r.slot = m[28];
    // The four names are read with netFieldName, as the event texts are. The role, version and car
    // files use netFieldText.
    netFieldName(r.driver, sizeof r.driver, m + 29, 32);
    netFieldName(r.shortName, sizeof r.shortName, m + 61, 32);
    netFieldName(r.abbreviated, sizeof r.abbreviated, m + 93, 32);
    netFieldName(r.owner, sizeof r.owner, m + 125, 32);
    netFieldText(r.carFile[0], sizeof r.carFile[0], m + 157, 9);
    netFieldText(r.carFile[1], sizeof r.carFile[1], m + 166, 9);
    r.netTick = rd32(m + 175);
    r.onlineId = rd32(m + 179);
    r.passHash = rd32(m + 183);
    *out = r;
    return true;
}

// ---- track settings ----

void trackSettingsWrite(const TrackSettingsMessage& in, uint8_t m[MSG_TRACK_SETTINGS_BYTES]) {
    // The struct's memory is the message, so its field order, packing and byte order are what
    // peers receive.
    memcpy(m, &in, MSG_TRACK_SETTINGS_BYTES);
}

bool trackSettingsRead(const uint8_t* m, int32_t length, TrackSettingsMessage* out) {
    if (!m || !out || length < MSG_TRACK_SETTINGS_BYTES) return false;
    memcpy(out, m, MSG_TRACK_SETTINGS_BYTES);
    return true;
}

// ---- name list ----

int32_t nameListWrite(const NameListMsg& in, uint8_t* m) {
    // Clears the count and the slot table only. Table bytes past the last entry stay zero, and the
    // texts are written straight after from offset 46.
    memset(m, 0, MSG_LIST_TEXTS);
    const int32_t count = listCount(in.count);
    wr16(m, static_cast<uint32_t>(count));
    int32_t at = MSG_LIST_TEXTS;
    for (int32_t i = 0; i < count; ++i) {
        const NameListMsg::Entry& e = in.entries[i];
        // The slot shares its byte with the human flag and so must stay below 128. Slot 5 driven
        // by a human goes out as 0x85, which the reader splits into 5 and true.
        m[MSG_LIST_TABLE + i] = static_cast<uint8_t>(e.slot | (e.human ? 0x80 : 0));
        at = listPut(m, at, e.name, MSG_NAME_TEXT);
    }
    return at;
}

bool nameListRead(const uint8_t* m, int32_t length, NameListMsg* out) {
    if (!m || !out || length < MSG_LIST_TEXTS) return false;
    const int32_t count = listCount(rd16(m));
    int32_t at = MSG_LIST_TEXTS, n = 0;
    // n goes up only after an entry is complete, so it is also the number of good entries. A
    // message that promises 10 names but ends inside the fourth gives 3.
    for (; n < count && at < length; ++n) {
        NameListMsg::Entry& e = out->entries[n];
        if (!listText(m, length, &at, e.name, sizeof e.name)) break;
        // The escaped text is written into e.name, so its source has to be a separate copy: an
        // escape may take more room than the character it replaces and would overwrite what is
        // still to be read.
        char raw[sizeof e.name];
        memcpy(raw, e.name, sizeof raw);
        vcEscapeText(e.name, sizeof e.name, raw, strlen(raw), VX_ESCAPE_SCREEN);
        e.slot = m[MSG_LIST_TABLE + n] & 0x7F;
        e.human = (m[MSG_LIST_TABLE + n] & 0x80) != 0;
    }
    // A shortened or even empty list still returns true, so the taker must go by count. Entries
    // from count on hold nothing to rely on.
    out->count = n;
    return true;
}

// ---- car files ----

int32_t carFilesWrite(const CarFilesMsg& in, uint8_t* m) {
    memset(m, 0, MSG_LIST_TEXTS);
    const int32_t count = listCount(in.count);
    wr16(m, static_cast<uint32_t>(count));
    int32_t at = MSG_LIST_TEXTS;
    for (int32_t i = 0; i < count; ++i) {
        const CarFilesMsg::Entry& e = in.entries[i];
        m[MSG_LIST_TABLE + i] = e.slot;
        // Both names are written even when one is empty, which costs a single zero byte. The
        // reader pairs texts by position alone, so a skipped one would shift all that follow.
        for (int32_t k = 0; k < 2; ++k) at = listPut(m, at, e.file[k], MSG_CAR_FILE_TEXT);
    }
    return at;
}

bool carFilesRead(const uint8_t* m, int32_t length, CarFilesMsg* out) {
    if (!m || !out || length < MSG_LIST_TEXTS) return false;
    const int32_t count = listCount(rd16(m));
    int32_t at = MSG_LIST_TEXTS, n = 0;
    for (; n < count; ++n) {
        CarFilesMsg::Entry& e = out->entries[n];
        // An entry counts only if both texts are whole. If the second is cut off, the first has
        // already been stored in entries[n], but count leaves that entry out.
        if (!listText(m, length, &at, e.file[0], sizeof e.file[0]) ||
            !listText(m, length, &at, e.file[1], sizeof e.file[1]))
            break;
        e.slot = m[MSG_LIST_TABLE + n];
    }
    out->count = n;
    return true;
}

// ---- placement ----

void placementWrite(const PlacementMsg& in, uint8_t m[MSG_PLACEMENT_BYTES]) {
    memset(m, 0, MSG_PLACEMENT_BYTES);
    // The sample starts at byte 3 and takes 7 bytes: 2 for lateral, 1 for the middle of the
    // heading and 4 for the packed word. The padding sample therefore begins at 10.
    uint8_t* q = m + 3;
    wr16(q, static_cast<uint32_t>(in.lateral >> 5));
    // The cast keeps bits 22 to 29 of the heading; the two above them travel at the top of the
    // word below. For 0xC0400000 this byte is 1 and the word's top bits are 3, which the reader
    // joins into 0xC0400000 again.
    q[2] = static_cast<uint8_t>(in.heading >> 22);
    // Bits 0 to 23 hold the distance in steps of 8, bits 24 to 29 the slot and bits 30 to 31 the
    // heading's top. A distance of 1001 is sent as 125 and read as 1000. Both masks are needed, or
    // a large value would spill into its neighbour.
    wr32(q + 3, (static_cast<uint32_t>(in.distance >> 3) & 0xFFFFFF) |
                    static_cast<uint32_t>(in.slot & 0x3F) << 24 | (in.heading >> 30) << 30);
    // The padding sample: the clock in bytes 0-3, its slot byte 63 (what marks it padding).
    uint8_t* pad = m + 10;
    wr32(pad, in.clockMs);
    pad[6] = 63;
}

bool placementRead(const uint8_t* m, int32_t length, PlacementMsg* out) {
    // 17 bytes reach through the padding sample's slot byte, 10 + 7. The zeros after it, up to 52,
    // may be absent.
    if (!m || !out || length < MSG_PLACEMENT_MIN) return false;
    const uint8_t* q = m + 3;
    const uint32_t word = rd32(q + 3);
    // The int16_t cast brings back the sign before scaling. The writer's shift rounds down, so
    // 1000 returns as 992 and -33 as -64.
    out->lateral = static_cast<int16_t>(rd16(q)) * 32;
    out->heading = static_cast<uint32_t>(q[2]) << 22 | (word >> 30) << 30;
    out->distance = static_cast<int32_t>(word & 0xFFFFFF) << 3;
    out->slot = static_cast<uint8_t>(word >> 24 & 0x3F);
    out->clockMs = rd32(m + 10);
    return true;
}

// ---- race status ----

void raceStatusWrite(const RaceStatusMsg& in, uint8_t m[MSG_RACE_STATUS_BYTES]) {
    memset(m, 0, MSG_RACE_STATUS_BYTES);
    m[0] = in.cautions;
    wr16(m + 1, in.leaderLaps);
    wr16(m + 3, in.leadChanges);
    wr32(m + 5, static_cast<uint32_t>(in.marginMs));
    // All 43 values go out and lapsLedCount is not consulted; it is for the reader to set. They
    // end at byte 95, so the last two of the 97 bytes stay zero.
    for (int32_t i = 0; i < MSG_CAR_SLOTS - 1; ++i) wr16(m + 9 + 2 * i, in.lapsLed[i]);
}

bool raceStatusRead(const uint8_t* m, int32_t length, RaceStatusMsg* out) {
    if (!m || !out || length < MSG_RACE_STATUS_MIN) return false;
    RaceStatusMsg r{};
    r.cautions = m[0];
    r.leaderLaps = rd16(m + 1);
    r.leadChanges = rd16(m + 3);
    r.marginMs = static_cast<int32_t>(rd32(m + 5));
    // An odd byte at the end is dropped by the division: a 12-byte message holds one value. A full
    // one works out at (97 - 9) / 2 = 44, one more than the array has, hence the limit that
    // follows.
    const int32_t values = (length - MSG_RACE_STATUS_MIN) / 2;
    r.lapsLedCount = values < MSG_CAR_SLOTS - 1 ? values : MSG_CAR_SLOTS - 1;
    for (int32_t i = 0; i < r.lapsLedCount; ++i) r.lapsLed[i] = rd16(m + 9 + 2 * i);
    *out = r;
    return true;
}

// ---- accident ----

void accidentWrite(const AccidentMsg& in, uint8_t m[MSG_ACCIDENT_BYTES]) {
    // Low byte first, 24 bits in all. The descriptor must lie in 0 to 0xFFFFFF to come back
    // unchanged, as the reader fills the top byte with zeros.
    m[0] = static_cast<uint8_t>(in.descriptor);
    m[1] = static_cast<uint8_t>(in.descriptor >> 8);
    m[2] = static_cast<uint8_t>(in.descriptor >> 16);
}

bool accidentRead(const uint8_t* m, int32_t length, AccidentMsg* out) {
    if (!m || !out || length < MSG_ACCIDENT_BYTES) return false;
    out->descriptor = m[0] | m[1] << 8 | m[2] << 16;
    return true;
}

// ---- qualifying times ----

void qualifyTimesWrite(const QualifyTimesMsg& in, uint8_t m[MSG_QUALIFY_TIMES_BYTES]) {
    // The full 178 bytes are cleared since the message has a fixed size: 43 times end at byte 174,
    // and unused places are sent as zeros.
    memset(m, 0, MSG_QUALIFY_TIMES_BYTES);
    const int32_t count =
        in.count < 0 ? 0 : (in.count > MSG_CAR_SLOTS - 1 ? MSG_CAR_SLOTS - 1 : in.count);
    wr16(m, static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i) wr32(m + 2 + 4 * i, static_cast<uint32_t>(in.times[i]));
}

bool qualifyTimesRead(const uint8_t* m, int32_t length, QualifyTimesMsg* out) {
    if (!m || !out || length < MSG_QUALIFY_TIMES_MIN) return false;
    int32_t count = rd16(m);
    if (count > MSG_CAR_SLOTS - 1) count = MSG_CAR_SLOTS - 1;
    // The count is cut to the times that are wholly present. If 43 are announced in a 20-byte
    // message, (20 - 2) / 4 gives 4. Places in out->times beyond that keep what they held.
    if (2 + 4 * count > length) count = (length - 2) / 4;
    out->count = count;
    for (int32_t i = 0; i < count; ++i) out->times[i] = static_cast<int32_t>(rd32(m + 2 + 4 * i));
    return true;
}

// ---- value and damage ----

void valueWrite(int32_t value, uint8_t m[MSG_VALUE_BYTES]) {
    wr32(m, static_cast<uint32_t>(value));
}

bool valueRead(const uint8_t* m, int32_t length, int32_t* out) {
    if (!m || !out || length < MSG_VALUE_BYTES) return false;
    *out = static_cast<int32_t>(rd32(m));
    return true;
}

// ---- debug text and chat ----

int32_t debugTextWrite(const char* text, uint8_t m[MSG_DEBUG_TEXT_MAX + 1]) {
    // A null text is sent as an empty one, a single zero byte. The return value includes the zero
    // and is at most 128.
    return listPut(m, 0, text ? text : "", MSG_DEBUG_TEXT_MAX);
}

bool debugTextRead(const uint8_t* m, int32_t length, DebugTextMsg* out) {
    if (!m || !out || length < 1) return false;
    netFieldText(out->text, sizeof out->text, m, static_cast<size_t>(length));
    return true;
}

int32_t chatWrite(const char* text, uint8_t m[MSG_CHAT_TEXT + 1]) {
    return listPut(m, 0, text ? text : "", MSG_CHAT_TEXT);
}

bool chatRead(const uint8_t* m, int32_t length, ChatMsg* out) {
    if (!m || !out || length < 1) return false;
    // At most 63 bytes are taken so that the zero set below fits in text[63]. That zero closes the
    // text even if the message carries none.
    const int32_t n = length < MSG_CHAT_TEXT ? length : MSG_CHAT_TEXT;
    memcpy(out->text, m, static_cast<size_t>(n));
    out->text[n] = 0;
    return true;
}

// ---- data check ----

void dataCheckWrite(const DataCheckMsg& in, uint8_t m[MSG_DATA_CHECK_BYTES]) {
    // Bytes 8 to 15 and 28 to 31 belong to no field. They are sent as zeros and the reader skips
    // them, so trackCrc must stay at 16.
    memset(m, 0, MSG_DATA_CHECK_BYTES);
    wr32(m, in.tick);
    wr32(m + 4, in.setupCrc);
    wr32(m + 16, in.trackCrc);
    wr32(m + 20, in.staticCrc);
    wr32(m + 24, static_cast<uint32_t>(in.trackLength));
}

bool dataCheckRead(const uint8_t* m, int32_t length, DataCheckMsg* out) {
    if (!m || !out || length < MSG_DATA_CHECK_BYTES) return false;
    out->tick = rd32(m);
    out->setupCrc = rd32(m + 4);
    out->trackCrc = rd32(m + 16);
    out->staticCrc = rd32(m + 20);
    out->trackLength = static_cast<int32_t>(rd32(m + 24));
    return true;
}

// ---- setup block ----

void setupBlockWrite(const SetupBlock& in, uint8_t m[MSG_SETUP_BLOCK_BYTES]) {
    const uint8_t* from = reinterpret_cast<const uint8_t*>(&in);
    // The block is treated as 32 values of four bytes, with no knowledge of its fields. A field of
    // another width in SetupBlock would not fit this scheme.
    for (int32_t at = 0; at < MSG_SETUP_BLOCK_BYTES; at += 4) {
        int32_t v;
        // memcpy moves the value in and out of the struct's bytes, which avoids reading them
        // through a pointer of another type. wr32 then sets the wire's byte order.
        memcpy(&v, from + at, 4);
        wr32(m + at, static_cast<uint32_t>(v));
    }
}

bool setupBlockRead(const uint8_t* m, int32_t length, SetupBlock* out) {
    if (!m || !out || length < MSG_SETUP_BLOCK_BYTES) return false;
    uint8_t* to = reinterpret_cast<uint8_t*>(out);
    for (int32_t at = 0; at < MSG_SETUP_BLOCK_BYTES; at += 4) {
        const int32_t v = static_cast<int32_t>(rd32(m + at));
        memcpy(to + at, &v, 4);
    }
    return true;
}

// ---- lap record ----

void lapRecordWrite(const LapRecord& in, uint8_t m[MSG_LAP_RECORD_BYTES]) {
    wr32(m, static_cast<uint32_t>(in.prevCrossTime));
    wr32(m + 4, static_cast<uint32_t>(in.crossTime));
    wr32(m + 8, static_cast<uint32_t>(in.netTick));
    wr32(m + 12, static_cast<uint32_t>(in.sessionCode));
    wr32(m + 16, static_cast<uint32_t>(in.counter));
    // One byte here puts the check at offset 21 and the total at 25. The record has that same
    // size, so it has no padding between its fields.
    m[20] = in.stepByte;
    // The check is carried as it stands: this pair neither computes nor compares it.
    wr32(m + 21, in.check);
}

bool lapRecordRead(const uint8_t* m, int32_t length, LapRecord* out) {
    if (!m || !out || length < MSG_LAP_RECORD_BYTES) return false;
    LapRecord r{};
    r.prevCrossTime = static_cast<int32_t>(rd32(m));
    r.crossTime = static_cast<int32_t>(rd32(m + 4));
    r.netTick = static_cast<int32_t>(rd32(m + 8));
    r.sessionCode = static_cast<int32_t>(rd32(m + 12));
    r.counter = static_cast<int32_t>(rd32(m + 16));
    r.stepByte = m[20];
    r.check = rd32(m + 21);
    *out = r;
    return true;
}
