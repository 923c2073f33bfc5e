// The reliable messages with which a host sets up and follows a network race on its
// clients (race options, name list, car files, qualifying times, race status), the host's
// check of a joining client's data, and the newest state each remote car reported. Every
// count and slot from a message is held to the message's length and to the field.
#include "net/net_local.h"

#include "core/core_options.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "sound/spotter/spotter.h"
#include "world3d/world3d.h"

#include <cstdio>
#include <cstring>

namespace {

CarStateInfo s_carState[NET_CAR_SLOTS];
bool s_haveCarState[NET_CAR_SLOTS];
char s_files[NET_CAR_SLOTS][2][9];

// Offsets of the name and car-file lists: a count, a slot table, then the texts.
constexpr int32_t kListSlots = 2;
constexpr int32_t kListTexts = 46;

// A car file name kept only when it is a plain base name (at most 8 characters).
void keepName(char out[9], const char* name) {
    const size_t n = name && netPlainBaseName(name) ? strnlen(name, 8) : 0;
    memcpy(out, name, n);
    out[n] = 0;
}

int32_t clampInt(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace

RaceStatusFromHost g_raceStatus;

void raceOptionsToWire(uint8_t out[25]) {
    const RaceOptions& ro = g_raceOptions;
    RaceOptionsMsg o{};
    o.oppStrength = ro.oppStrength;
    o.raceLength = ro.raceLength;
    o.paceLap = ro.paceLap;
    snprintf(o.season, sizeof o.season, "%.8s", ro.seasonName);
    o.numCars = static_cast<uint8_t>(clampInt(ro.numCars, 0, 255));
    o.damage = static_cast<uint8_t>(ro.damage);
    o.yellows = static_cast<uint8_t>(ro.yellows);
    raceOptionsWrite(o, out);
}

void raceOptionsFromHost(const RaceOptionsMsg& o) {
    RaceOptions& ro = g_raceOptions;
    ro.oppStrength = clampInt(o.oppStrength, 0, 100);
    ro.raceLength = clampInt(o.raceLength, 1, 100);
    ro.paceLap = o.paceLap ? 1 : 0;
    if (!o.season[0] || netPlainBaseName(o.season))
        snprintf(ro.seasonName, sizeof ro.seasonName, "%s", o.season);
    ro.numCars = clampInt(o.numCars, 2, NET_CAR_SLOTS);
    ro.damage = clampInt(o.damage, 0, 2);
    ro.yellows = o.yellows ? 1 : 0;
}

int32_t multiBuildNameList(uint8_t* buffer, int32_t capacity) {
    memset(buffer, 0, capacity);
    int32_t last = rosterFieldSize() - 1;
    if (channelHighestCarSlot() > last) last = channelHighestCarSlot();
    last = clampInt(last, 0, NET_CAR_SLOTS - 1);
    wr16(buffer, static_cast<uint32_t>(last));
    int32_t at = kListTexts;
    int32_t n = 0;
    for (int32_t slot = 1; slot <= last; ++slot) {
        const char* name = netDriverName(slot);
        const int32_t len = static_cast<int32_t>(strnlen(name, 31));
        if (at + len + 1 > capacity) break;
        buffer[kListSlots + n] = static_cast<uint8_t>(slot | (carIsHuman(slot) ? 0x80 : 0));
        memcpy(buffer + at, name, len);
        at += len + 1;
        ++n;
    }
    wr16(buffer, static_cast<uint32_t>(n));
    return at;
}

void multiReceiveNameList(const uint8_t* m, int32_t length) {
    if (length < kListTexts) return;
    memset(g_sessionHuman, 0, sizeof g_sessionHuman);
    const int32_t count = clampInt(rd16(m), 0, NET_CAR_SLOTS);
    int32_t at = kListTexts;
    for (int32_t i = 0; i < count && at < length; ++i) {
        // Each name must end inside the message; none is longer than a name field.
        char name[32];
        int32_t n = 0;
        while (at + n < length && m[at + n]) ++n;
        if (at + n >= length) break;
        netFieldText(name, sizeof name, m + at, static_cast<size_t>(n + 1));
        at += n + 1;
        const int32_t slot = m[kListSlots + i] & 0x7F;
        if (slot <= 0 || slot >= NET_CAR_SLOTS) continue;
        rosterSetDriverName(slot, name);
        g_sessionHuman[slot] = (m[kListSlots + i] & 0x80) != 0;
    }
}

int32_t multiBuildCarFileList(uint8_t* buffer, int32_t capacity, bool all) {
    memset(buffer, 0, capacity);
    int32_t at = kListTexts, n = 0;
    for (int32_t slot = 1; slot < NET_CAR_SLOTS && n < NET_CAR_SLOTS - kListSlots; ++slot) {
        if (!all && (!carIsHuman(slot) || g_slots.filesSent[slot])) continue;
        const int32_t a = static_cast<int32_t>(strlen(s_files[slot][0]));
        const int32_t b = static_cast<int32_t>(strlen(s_files[slot][1]));
        if (at + a + b + 2 > capacity) break;
        buffer[kListSlots + n++] = static_cast<uint8_t>(slot);
        memcpy(buffer + at, s_files[slot][0], a);
        at += a + 1;
        memcpy(buffer + at, s_files[slot][1], b);
        at += b + 1;
        g_slots.filesSent[slot] = true;
    }
    wr16(buffer, static_cast<uint32_t>(n));
    return at;
}

void multiReceiveCarFileList(const uint8_t* m, int32_t length) {
    if (length < kListTexts) return;
    const int32_t count = clampInt(rd16(m), 0, NET_CAR_SLOTS);
    int32_t at = kListTexts;
    for (int32_t i = 0; i < count; ++i) {
        char names[2][9] = {};
        for (int32_t k = 0; k < 2; ++k) {
            int32_t n = 0;
            while (at + n < length && m[at + n]) ++n;
            if (at + n >= length) return;
            netFieldText(names[k], 9, m + at, static_cast<size_t>(n + 1));
            at += n + 1;
        }
        const int32_t slot = m[kListSlots + i];
        if (slot <= 0 || slot >= NET_CAR_SLOTS) continue;
        for (int32_t k = 0; k < 2; ++k) keepName(s_files[slot][k], names[k]);
    }
}

const char* netCarFileOf(int32_t slot, int32_t which) {
    if (slot < 0 || slot >= NET_CAR_SLOTS || which < 0 || which > 1) return "";
    return s_files[slot][which];
}

void netCarFileSet(int32_t slot, int32_t which, const char* name) {
    if (slot < 0 || slot >= NET_CAR_SLOTS || which < 0 || which > 1) return;
    keepName(s_files[slot][which], name);
}

void multiReceiveQualifyTimes(const uint8_t* m, int32_t length) {
    if (length < 2) return;
    int32_t count = clampInt(rd16(m), 0, NET_CAR_SLOTS - 1);
    if (2 + 4 * count > length) count = (length - 2) / 4;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t slot = i + 1;
        RaceCar* car = raceCarAt(slot);
        if (!car) continue;
        const int32_t time = static_cast<int32_t>(rd32(m + 2 + 4 * i));
        car->bestQualLap = time > 0 && time < RACE_NO_TIME ? time : RACE_NO_TIME;
        qualTableSetTime(slot, car->bestQualLap);
        if (car == g_playerCar) qualOrderInsert(car);
    }
}

void multiSendAccident(int32_t channel, int32_t descriptor) {
    if (!netIsHost()) return;
    const uint8_t m[3] = {static_cast<uint8_t>(descriptor), static_cast<uint8_t>(descriptor >> 8),
                          static_cast<uint8_t>(descriptor >> 16)};
    if (channel >= 0) {
        if (channelIsActive(channel)) arqSend(channel, m, 16, sizeof m, ARQ_COPY);
        return;
    }
    for (int32_t c = channelNextActive(0); c >= 0; c = channelNextActive(c + 1))
        arqSend(c, m, 16, sizeof m, ARQ_COPY);
}

// The client's spotter makes its own call of a wreck elsewhere on the track.
void multiReceiveAccident(const uint8_t* m, int32_t length) {
    if (length < 3) return;
    spotterAccidentCall(m[0] | m[1] << 8 | m[2] << 16);
}

void multiSendQualifyTimes(void) {
    if (!netIsHost()) return;
    uint8_t m[QUAL_TIMES_BYTES] = {};
    const int32_t count = clampInt(rosterFieldSize() - 1, 0, NET_CAR_SLOTS - 1);
    wr16(m, static_cast<uint32_t>(count));
    for (int32_t slot = 1; slot <= count; ++slot) {
        const RaceCar* car = raceCarAt(slot);
        wr32(m + 2 + 4 * (slot - 1), static_cast<uint32_t>(car ? carQualTime(car) : RACE_NO_TIME));
    }
    for (int32_t c = channelNextActive(0); c >= 0; c = channelNextActive(c + 1))
        arqSend(c, m, 17, sizeof m, ARQ_COPY);
}

void multiSendRaceStatus(void) {
    if (!netIsHost()) return;
    uint8_t m[RACE_STATUS_BYTES] = {};
    m[0] = static_cast<uint8_t>(clampInt(raceCautionCount(), 0, 255));
    const RaceCar* leader = raceOrderHead();
    wr16(m + 1, static_cast<uint32_t>(leader ? carLaps(leader) : 0));
    wr16(m + 3, static_cast<uint32_t>(raceLeadChanges()));
    wr32(m + 5, static_cast<uint32_t>(leaderMarginMs()));
    for (int32_t slot = 1; slot < NET_CAR_SLOTS; ++slot) {
        const RaceCar* car = raceCarAt(slot);
        wr16(m + 9 + 2 * (slot - 1), static_cast<uint32_t>(car ? carLapsLed(car) : 0));
    }
    for (int32_t c = channelNextActive(0); c >= 0; c = channelNextActive(c + 1))
        arqSend(c, m, 10, sizeof m, ARQ_COPY);
}

void multiReceiveRaceStatus(const uint8_t* m, int32_t length) {
    if (length < 9) return;
    g_raceStatus.cautions = m[0];
    g_raceStatus.leaderLaps = rd16(m + 1);
    g_raceStatus.leadChanges = rd16(m + 3);
    g_raceStatus.marginMs = static_cast<int32_t>(rd32(m + 5));
    // One laps-led value per car slot from 1: at most the slots there are.
    const int32_t values = clampInt((length - 9) / 2, 0, NET_CAR_SLOTS - 1);
    for (int32_t i = 0; i < values; ++i)
        if (RaceCar* car = raceCarAt(i + 1)) car->lapsLed = rd16(m + 9 + 2 * i);
    raceSetOver();
}

// ---- the data check ----

void netDataCheck(int32_t c, const uint8_t* m, int32_t length) {
    if (!netIsHost() || c < 0 || c >= NET_CHANNELS || length < DATA_CHECK_BYTES) return;
    if (!channelFirstDataCheck(c)) pktLatencyResetPeer(c);
    const char* driver = netDriverName(c + 2);
    const uint32_t setup = rd32(m + 4);
    const uint32_t track = rd32(m + 16);
    const int32_t trackLen = static_cast<int32_t>(rd32(m + 24));
    const uint32_t staticData = rd32(m + 20);
    if (staticData != netStaticDataCrc())
        multiLog("POSSIBLE CHEAT: mismatched static data CRC (%u,%u) from %s[%d]",
                 netStaticDataCrc(), staticData, driver, c);
    const char* reason = nullptr;
    if (track != trackTextChecksum(0)) {
        multiLog("CHEAT: bad track CRC from %s[%d]", driver, c);
        reason = "Altered track";
    } else if (trackLen != trackLength()) {
        multiLog("CHEAT: bad track length (%d,%d) from %s[%d]", trackLen, trackLength(), driver, c);
        reason = "Modified track";
    } else if (g_gameOptions.fixedSetup && setup != setupChecksum()) {
        multiLog("CHEAT: bad fixed setup CRC (%u,%u) from %s[%d]", setup, setupChecksum(), driver,
                 c);
        reason = "Bad fixed setup";
    }
    if (!reason) {
        ++g_sess.dataCheckPasses[c];
        return;
    }
    multiEject(c, "Your game data is not compatible with the game server, you have "
                  "been ejected");
    char line[128];
    snprintf(line, sizeof line, "%s: %s:%s", reason, driver, rosterCarNumberText(c + 2));
    ChatPut(line, 1);
}

void multiSendDataCheck(void) {
    if (!netIsClient()) return;
    uint8_t m[DATA_CHECK_BYTES] = {};
    wr32(m, osTickCount());
    wr32(m + 4, g_gameOptions.fixedSetup ? setupChecksum() : 0);
    wr32(m + 16, trackTextChecksum(0));
    wr32(m + 20, staticDataCrc());
    wr32(m + 24, static_cast<uint32_t>(trackLength()));
    arqSend(0, m, 25, sizeof m, ARQ_COPY);
}

// ---- what remote cars reported ----

void netCarStateStore(int32_t slot, const CarStateInfo& state) {
    if (slot < 0 || slot >= NET_CAR_SLOTS) return;
    s_carState[slot] = state;
    s_haveCarState[slot] = true;
    g_slots.incident[slot] = state.flags & 0x0F;
}

bool netCarStateOf(int32_t slot, CarStateInfo* state) {
    if (slot < 0 || slot >= NET_CAR_SLOTS || !s_haveCarState[slot]) return false;
    *state = s_carState[slot];
    return true;
}

void netCarStatesClear(void) {
    memset(s_haveCarState, 0, sizeof s_haveCarState);
}
