// The one reader and writer of each reliable message's bytes (see messages.h).
#include "net/messages.h"

#include "net/net_local.h"
#include "sim/data/data.h"

#include <cstring>

static_assert(int32_t{MSG_RACE_SETTINGS_BYTES} == int32_t{RACE_SETTINGS_BYTES});
static_assert(int32_t{MSG_HANDSHAKE_BYTES} == int32_t{HANDSHAKE_BYTES});
static_assert(int32_t{MSG_SESSION_STATE_BYTES} == int32_t{SESSION_STATE_BYTES});
static_assert(MSG_TRACK_SETTINGS_BYTES == sizeof(TrackSettingsMessage));

// ---- race settings ----

void raceSettingsWrite(const RaceSettingsMsg& in, uint8_t m[MSG_RACE_SETTINGS_BYTES]) {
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
    wr16(m + 88, static_cast<uint32_t>(in.temperature));
    wr16(m + 90, static_cast<uint32_t>(in.windSpeed));
    wr32(m + 92, static_cast<uint32_t>(in.windDir));
    m[96] = in.weather;
    m[97] = in.flags;
}

bool raceSettingsRead(const uint8_t* m, int32_t length, RaceSettingsMsg* out) {
    if (!m || !out || length < MSG_RACE_SETTINGS_BYTES) return false;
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
    memcpy(r.eventText, m + 24, 32);
    memcpy(r.eventName, m + 56, 32);
    r.temperature = static_cast<int16_t>(rd16(m + 88));
    r.windSpeed = static_cast<int16_t>(rd16(m + 90));
    r.windDir = static_cast<int32_t>(rd32(m + 92));
    r.weather = m[96];
    r.flags = m[97];
    *out = r;
    return true;
}

// ---- race options ----

void raceOptionsWrite(const RaceOptionsMsg& in, uint8_t m[MSG_RACE_OPTIONS_BYTES]) {
    memset(m, 0, MSG_RACE_OPTIONS_BYTES);
    wr32(m, static_cast<uint32_t>(in.oppStrength));
    wr32(m + 4, static_cast<uint32_t>(in.raceLength));
    wr32(m + 8, static_cast<uint32_t>(in.paceLap));
    netFieldPut(m + 12, 9, in.season);
    m[21] = in.numCars;
    m[22] = in.damage;
    m[23] = in.yellows;
}

bool raceOptionsRead(const uint8_t* m, int32_t length, RaceOptionsMsg* out) {
    if (!m || !out || length < MSG_RACE_OPTIONS_MIN) return false;
    RaceOptionsMsg r{};
    r.oppStrength = static_cast<int32_t>(rd32(m));
    r.raceLength = static_cast<int32_t>(rd32(m + 4));
    r.paceLap = static_cast<int32_t>(rd32(m + 8));
    netFieldText(r.season, sizeof r.season, m + 12, 9);
    r.numCars = m[21];
    r.damage = m[22];
    r.yellows = m[23];
    *out = r;
    return true;
}

// ---- session state ----

int32_t sessionStateWrite(const SessionStateMsg& in, uint8_t m[MSG_SESSION_STATE_BYTES]) {
    memset(m, 0, MSG_SESSION_STATE_BYTES);
    m[0] = in.answer;
    m[1] = in.step;
    m[2] = in.trackVersion;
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
    r.full = length >= MSG_SESSION_STATE_BYTES;
    if (r.full) memcpy(r.order, m + 3, MSG_START_ORDER);
    *out = r;
    return true;
}

// ---- car event ----

void carEventWrite(const CarEventMsg& in, uint8_t m[MSG_CAR_EVENT_BYTES]) {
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
    if (in.text[0]) netFieldPut(m + 1, MSG_EXIT_TEXT, in.text);
}

bool exitRead(const uint8_t* m, int32_t length, ExitMsg* out) {
    if (!m || !out || length < 1) return false;
    out->kind = m[0];
    // A notice cut short keeps what text it has.
    const int32_t text = length - 1 < MSG_EXIT_TEXT ? length - 1 : MSG_EXIT_TEXT;
    netFieldText(out->text, sizeof out->text, m + 1, static_cast<size_t>(text));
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
    netFieldText(r.driver, sizeof r.driver, m + 29, 32);
    netFieldText(r.shortName, sizeof r.shortName, m + 61, 32);
    netFieldText(r.abbreviated, sizeof r.abbreviated, m + 93, 32);
    netFieldText(r.owner, sizeof r.owner, m + 125, 32);
    netFieldText(r.carFile[0], sizeof r.carFile[0], m + 157, 9);
    netFieldText(r.carFile[1], sizeof r.carFile[1], m + 166, 9);
    r.netTick = rd32(m + 175);
    r.onlineId = rd32(m + 179);
    r.passHash = rd32(m + 183);
    *out = r;
    return true;
}

// ---- track settings ----

bool trackSettingsRead(const uint8_t* m, int32_t length, TrackSettingsMessage* out) {
    if (!m || !out || length < MSG_TRACK_SETTINGS_BYTES) return false;
    memcpy(out, m, MSG_TRACK_SETTINGS_BYTES);
    return true;
}
