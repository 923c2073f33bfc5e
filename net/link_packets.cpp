// The link packets' byte images: PING, PONG (the game-info block), LOGIN, the host's COOKIE,
// LOGIN REPLY, LOGIN DENIED and GONE, and the text-field helpers every packet reader uses. A
// packet is taken only at the exact length of its kind, with its text fields terminated
// inside it.
#include "net/host_local.h"

#include "core/core_options.h"
#include "platform/os/os.h"
#include "platform/vexcore/vexcore.h"
#include "sim/race/race.h"

#include <cstring>

namespace {

// The lobby's track rooms: the race browser shows a game's track by its place here.
const char* const kTrackRooms[17] = {
    "Creston Motor Speedway",
    "Millbrook Municipal Speedway",
    "Tallmoor International Speedway",
    "Harlow Ridge Road Racing Circuit",
    "Ashgrove Raceway",
    "Brennan County Fairgrounds",
    "Calder Falls Speedway",
    "Dunmore Park Oval",
    "Eastbury Motor Speedway",
    "Fallon Valley Raceway",
    "Glenmoor Speedbowl",
    "Hartwell Downs",
    "Ironbridge Speedway",
    "Juniper Flats Raceway",
    "Kessling International",
    "Larkspur Mile",
    "< Available >",
};

size_t fieldLength(const uint8_t* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n]) ++n;
    return n;
}

bool terminatedIn(const uint8_t* field, size_t size) {
    return fieldLength(field, size) < size;
}

} // namespace

const char* raceTrackRoomName(int32_t number) {
    return number >= 1 && number <= 17 ? kTrackRooms[number - 1] : nullptr;
}

void netFieldText(char* out, size_t outSize, const uint8_t* field, size_t fieldSize) {
    if (!out || outSize == 0) return;
    size_t n = field ? fieldLength(field, fieldSize) : 0;
    if (n > outSize - 1) n = outSize - 1;
    if (n) memcpy(out, field, n);
    out[n] = 0;
}

void netFieldName(char* out, size_t outSize, const uint8_t* field, size_t fieldSize) {
    if (!out || outSize == 0) return;
    char raw[256];
    netFieldText(raw, fieldSize + 1 < sizeof raw ? fieldSize + 1 : sizeof raw, field, fieldSize);
    vcEscapeText(out, outSize, raw, strlen(raw), VX_ESCAPE_SCREEN);
}

void netFieldPut(uint8_t* field, size_t fieldSize, const char* text) {
    memset(field, 0, fieldSize);
    if (!text || fieldSize == 0) return;
    size_t n = strlen(text);
    if (n > fieldSize - 1) n = fieldSize - 1;
    memcpy(field, text, n);
}

bool netPlainBaseName(const char* name) {
    if (!name || !*name) return false;
    size_t n = 0;
    for (; name[n]; ++n) {
        const char c = name[n];
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok || n >= 8) return false;
    }
    return true;
}

uint32_t linkKindOf(const uint8_t* data, int32_t length) {
    if (!data || length < 4) return 0;
    const uint32_t kind = rd16(data);
    switch (kind) {
    case LINK_PING: return length == PING_BYTES && terminatedIn(data + 8, 32) ? kind : 0;
    case LINK_PONG: {
        PongInfo info;
        return linkPongDecode(data, length, &info) ? kind : 0;
    }
    case LINK_LOGIN:
        return length == LOGIN_BYTES && terminatedIn(data + 4, 32) && terminatedIn(data + 36, 12)
                   ? kind
                   : 0;
    case LINK_LOGIN_REPLY: return length == LOGIN_REPLY_BYTES ? kind : 0;
    case LINK_HOST_INFO: {
        PongInfo info;
        return length >= HOST_INFO_MIN_BYTES && linkPongDecode(data + 16, length - 16, &info) ? kind
                                                                                              : 0;
    }
    case LINK_LOGIN_DENIED:
        return length == LOGIN_DENIED_BYTES && terminatedIn(data + 4, 76) ? kind : 0;
    case LINK_COOKIE: return length == COOKIE_BYTES ? kind : 0;
    case LINK_GONE: return length == GONE_BYTES ? kind : 0;
    default: return 0;
    }
}

void linkPingBuild(PingPacket* p, uint32_t tick, const char* user) {
    memset(p, 0, sizeof *p);
    p->kind = LINK_PING;
    p->tick = tick;
    netFieldPut(reinterpret_cast<uint8_t*>(p->user), sizeof p->user, user);
}

void linkLoginBuild(LoginPacket* p, const char* user, const char* password, uint32_t tick,
                    uint32_t nonce, const uint8_t* cookie) {
    memset(p, 0, sizeof *p);
    p->kind = LINK_LOGIN;
    netFieldPut(reinterpret_cast<uint8_t*>(p->user), sizeof p->user, user);
    netFieldPut(reinterpret_cast<uint8_t*>(p->password), sizeof p->password, password);
    p->tick = tick;
    p->nonce = nonce;
    if (cookie) memcpy(p->cookie, cookie, sizeof p->cookie);
}

void linkLoginReplyBuild(LoginReplyPacket* p, int32_t channel, uint32_t tick, uint32_t maxLatency,
                         uint32_t nonce, const uint8_t* key) {
    memset(p, 0, sizeof *p);
    p->kind = LINK_LOGIN_REPLY;
    p->channel = static_cast<uint16_t>(channel);
    p->tick = tick;
    p->maxLatency = maxLatency;
    p->nonce = nonce;
    if (key) memcpy(p->key, key, sizeof p->key);
}

void linkDeniedBuild(LoginDeniedPacket* p, const char* reason, uint32_t nonce) {
    memset(p, 0, sizeof *p);
    p->kind = LINK_LOGIN_DENIED;
    netFieldPut(reinterpret_cast<uint8_t*>(p->reason), sizeof p->reason, reason);
    p->nonce = nonce;
}

void linkCookieBuild(CookiePacket* p, uint32_t tick, uint32_t nonce, const uint8_t* cookie) {
    memset(p, 0, sizeof *p);
    p->kind = LINK_COOKIE;
    p->tick = tick;
    p->nonce = nonce;
    if (cookie) memcpy(p->cookie, cookie, sizeof p->cookie);
}

int32_t linkPongEncode(uint8_t out[PONG_MAX_BYTES], const PongInfo& info) {
    memset(out, 0, PONG_MAX_BYTES);
    wr16(out, LINK_PONG);
    wr16(out + 2, info.hostTick);
    wr32(out + 4, info.echoTick);
    wr16(out + 8, info.settings);
    wr16(out + 10, info.substitutePort);
    wr32(out + 12, info.raceWord);
    wr16(out + 16, info.connWord);
    wr16(out + 18, info.leaderLap);
    memcpy(out + 20, info.slotMask, 6);
    const size_t n = strnlen(info.hostName, 31);
    memcpy(out + 26, info.hostName, n);
    const size_t m = strnlen(info.leaderName, 31);
    memcpy(out + 26 + n + 1, info.leaderName, m);
    // At most 91 bytes: never a PING's length, and never more than a PING brings.
    static_assert(26 + 31 + 31 + 3 < PING_BYTES);
    return static_cast<int32_t>(26 + n + m + 3);
}

bool linkPongDecode(const uint8_t* data, int32_t length, PongInfo* info) {
    if (!data || length < PONG_MIN_BYTES || length > PONG_MAX_BYTES || rd16(data) != LINK_PONG)
        return false;
    memset(info, 0, sizeof *info);
    info->hostTick = rd16(data + 2);
    info->echoTick = rd32(data + 4);
    info->settings = rd16(data + 8);
    info->substitutePort = rd16(data + 10);
    info->raceWord = rd32(data + 12);
    info->connWord = rd16(data + 16);
    info->leaderLap = rd16(data + 18);
    memcpy(info->slotMask, data + 20, 6);
    const uint8_t* p = data + 26;
    const size_t room = static_cast<size_t>(length - 26);
    const size_t n = fieldLength(p, room < 32 ? room : 32);
    if (n >= 32 || n >= room) return false;
    netFieldName(info->hostName, sizeof info->hostName, p, n);
    const size_t room2 = room - n - 1;
    const size_t m = fieldLength(p + n + 1, room2 < 32 ? room2 : 32);
    if (m >= 32 || m >= room2) return false;
    netFieldName(info->leaderName, sizeof info->leaderName, p + n + 1, m);
    return true;
}

bool linkPongMake(PongInfo* info, uint32_t echoTick) {
    memset(info, 0, sizeof *info);
    const GameOptions& go = g_gameOptions;
    const RaceOptions& ro = g_raceOptions;
    const bool dedicated = isOxloServerContext();
    info->hostTick = static_cast<uint16_t>(osTickCount() & 0x1FFF) | (1u << 13);
    info->echoTick = echoTick;
    uint32_t s = 0;
    s |= ro.yellows ? 1u : 0u;
    s |= ro.paceLap ? 2u : 0u;
    s |= ro.driveMode ? 4u : 0u;
    s |= go.fixedSetup ? 8u : 0u;
    s |= static_cast<uint32_t>(ro.damage < 0 ? 0 : (ro.damage > 2 ? 2 : ro.damage)) << 4;
    s |= g_prefs.forceSmoke ? 0x40u : 0u;
    s |= netAcceptingPlayers() ? 0x80u : 0u;
    const uint32_t players = static_cast<uint32_t>(channelCountActive() + (dedicated ? 0 : 1));
    s |= (players & 0x3F) << 8;
    s |= ro.doubleFile ? 0x4000u : 0u;
    s |= go.hostPassword[0] ? 0x8000u : 0u;
    info->settings = static_cast<uint16_t>(s);
    info->substitutePort = netSubstitutePort();
    uint32_t r = static_cast<uint32_t>(ro.raceLength) & 0x7F;
    const bool running = g_sess.sessionRunning;
    if (running) {
        const int32_t minutes = rulesTimeLeft() / 60000;
        r |= static_cast<uint32_t>(minutes < 0 ? 0 : (minutes > 127 ? 127 : minutes)) << 7;
    }
    uint32_t kind = 0;
    switch (sessionCurKind()) {
    case 4: kind = 1; break;
    case 3: kind = 2; break;
    case 5: kind = 3; break;
    default: break;
    }
    r |= kind << 14;
    const int32_t latency = go.latencyLimit / 25;
    r |= static_cast<uint32_t>(latency < 0 ? 0 : (latency > 25 ? 25 : latency)) << 16;
    int32_t track = 0;
    if (dedicated && serverArgsRaceOpen() && !running) {
        track = 17;
    } else {
        const char* name = trackFullName();
        for (int32_t i = 0; i < 16 && name; ++i)
            if (strcmp(name, kTrackRooms[i]) == 0) track = i + 1;
    }
    r |= static_cast<uint32_t>(track) << 23;
    r |= dedicated ? 1u << 30 : 0u;
    info->raceWord = r;
    const RaceCar* leader = raceOrderHead();
    // The players the host takes (its field's size bounds the game option), as it admits them.
    const int32_t limit = netFieldLimit() > 0 ? netFieldLimit() : go.maxPlayers;
    const int32_t maxConn = limit < 0 ? 0 : limit;
    uint32_t conn = static_cast<uint32_t>(maxConn) & 0x3F;
    if (sessionCurKind() == 5 && leader)
        conn |= static_cast<uint32_t>(carLaps(leader) < 0 ? 0 : carLaps(leader) & 0x3FF) << 6;
    info->connWord = static_cast<uint16_t>(conn);
    if (running && leader) {
        if (cautionActive()) {
            info->leaderLap = 1;
        } else {
            const int32_t last = carLastLapTime(leader);
            if (last >= 1000 && last <= 16777215)
                info->leaderLap = static_cast<uint16_t>(last / 10);
        }
    }
    uint8_t mask[8] = {};
    channelSlotMask(mask);
    memcpy(info->slotMask, mask, 6);
    const char* host = dedicated ? serverArgsHostName() : netDriverName(playerCarSlot());
    netFieldPut(reinterpret_cast<uint8_t*>(info->hostName), sizeof info->hostName, host);
    if (running && leader && info->leaderLap > 1)
        netFieldPut(reinterpret_cast<uint8_t*>(info->leaderName), sizeof info->leaderName,
                    netDriverName(raceCarSlot(leader)));
    return track != 0;
}
