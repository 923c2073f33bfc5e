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

// An entry means something only while s_haveCarState is set for its slot.
CarStateInfo s_carState[NET_CAR_SLOTS];
bool s_haveCarState[NET_CAR_SLOTS];
// Two names per slot, each of at most eight characters and a terminator. Write them through
// keepName, which holds to that size.
char s_files[NET_CAR_SLOTS][2][9];

// A car file name kept only when it is a plain base name (at most 8 characters).
void keepName(char out[9], const char* name) {
    // A null or refused name gives length 0, so the old name is replaced by an empty one and does
    // not linger.
    const size_t n = name && netPlainBaseName(name) ? strnlen(name, 8) : 0;
    memcpy(out, name, n);
    out[n] = 0;
}

int32_t clampInt(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace

// The race figures last received from the host. The laps led are not kept here but written into
// the cars by multiReceiveRaceStatus.
RaceStatusFromHost g_raceStatus;

void weatherToWire(uint8_t out[MSG_WEATHER_BYTES]) {
    const WeatherRecord& w = g_weather;
    const WeatherMsg m{w.temperature,
                       w.windX,
                       w.windY,
                       w.windDirection,
                       w.windSpeed,
                       w.extra,
                       static_cast<uint8_t>(weatherCloudyFlag() & 0xFF)};
    weatherMsgWrite(m, out);
}

void weatherFromHost(const WeatherMsg& m) {
    const WeatherRecord w{m.temperature, m.windX, m.windY, m.windDirection, m.windSpeed, m.extra};
    // Weather no track or option gives would upset the car's and the wind's arithmetic.
    if (!weatherInRange(w, m.cloudy)) {
        multiLog("ERR: weather out of range from the host dropped");
        return;
    }
    weatherReceive(w, m.cloudy);
    // The hook is optional and runs after the new weather has been stored, never for weather that
    // was dropped.
    if (g_netShell.weatherReceived) g_netShell.weatherReceived();
}

int32_t multiBuildNameList(uint8_t* buffer, int32_t capacity) {
    // The buffer must have room for the largest possible list, even if this one would be short.
    // Otherwise nothing is written and 0 is returned.
    if (capacity < MSG_LIST_MAX_BYTES) return 0;
    int32_t last = rosterFieldSize() - 1;
    // A connected player may sit in a slot above the field's size, so the list runs to the higher
    // of the two.
    if (channelHighestCarSlot() > last) last = channelHighestCarSlot();
    last = clampInt(last, 0, NET_CAR_SLOTS - 1);
    NameListMsg list{};
    for (int32_t slot = 1; slot <= last; ++slot) {
        NameListMsg::Entry& e = list.entries[list.count++];
        e.slot = static_cast<uint8_t>(slot);
        e.human = carIsHuman(slot);
        snprintf(e.name, sizeof e.name, "%s", netDriverName(slot));
    }
    return nameListWrite(list, buffer);
}

void multiReceiveNameList(const uint8_t* m, int32_t length) {
    NameListMsg list;
    if (!nameListRead(m, length, &list)) return;
    // Cleared only once the message has been read, so a malformed one leaves the flags as they
    // were. A slot the new list does not mention ends up as not human.
    memset(g_sessionHuman, 0, sizeof g_sessionHuman);
    for (int32_t i = 0; i < list.count; ++i) {
        const NameListMsg::Entry& e = list.entries[i];
        if (e.slot <= 0 || e.slot >= NET_CAR_SLOTS) continue;
        rosterSetDriverName(e.slot, e.name);
        g_sessionHuman[e.slot] = e.human;
    }
}

// With all set, computer cars and files already sent are included; otherwise only human cars whose
// files are still due. The sent mark is set while the list is being built, so a caller that throws
// the buffer away loses those entries for the next partial list.
int32_t multiBuildCarFileList(uint8_t* buffer, int32_t capacity, bool all) {
    if (capacity < MSG_LIST_MAX_BYTES) return 0;
    CarFilesMsg list{};
    // Cars not reached when the list is full keep their mark unset, and a later partial list can
    // pick them up.
    for (int32_t slot = 1;
         slot < NET_CAR_SLOTS && list.count < int32_t{NET_CAR_SLOTS} - MSG_LIST_TABLE; ++slot) {
        if (!all && (!carIsHuman(slot) || g_slots.filesSent[slot])) continue;
        CarFilesMsg::Entry& e = list.entries[list.count++];
        e.slot = static_cast<uint8_t>(slot);
        memcpy(e.file, s_files[slot], sizeof e.file);
        g_slots.filesSent[slot] = true;
    }
    return carFilesWrite(list, buffer);
}

void multiReceiveCarFileList(const uint8_t* m, int32_t length) {
    CarFilesMsg list;
    if (!carFilesRead(m, length, &list)) return;
    for (int32_t i = 0; i < list.count; ++i) {
        const CarFilesMsg::Entry& e = list.entries[i];
        if (e.slot <= 0 || e.slot >= NET_CAR_SLOTS) continue;
        // Names from the host pass the same base-name test as local ones, so a path cannot get
        // into the table.
        for (int32_t k = 0; k < 2; ++k) keepName(s_files[e.slot][k], e.file[k]);
    }
}

// Returns an empty string for a bad slot or index, never null. Otherwise the pointer leads into
// the table, and its text changes when the name is next set.
const char* netCarFileOf(int32_t slot, int32_t which) {
    if (slot < 0 || slot >= NET_CAR_SLOTS || which < 0 || which > 1) return "";
    return s_files[slot][which];
}

void netCarFileSet(int32_t slot, int32_t which, const char* name) {
    if (slot < 0 || slot >= NET_CAR_SLOTS || which < 0 || which > 1) return;
    keepName(s_files[slot][which], name);
}

void multiReceiveQualifyTimes(const uint8_t* m, int32_t length) {
    QualifyTimesMsg q;
    if (!qualifyTimesRead(m, length, &q)) return;
    for (int32_t i = 0; i < q.count; ++i) {
        const int32_t slot = i + 1;
        RaceCar* car = raceCarAt(slot);
        if (!car) continue;
        const int32_t time = q.times[i];
        // Zero, negative and too large times all become RACE_NO_TIME, so later code meets either a
        // real lap or that one mark.
        car->bestQualLap = time > 0 && time < RACE_NO_TIME ? time : RACE_NO_TIME;
        qualTableSetTime(slot, car->bestQualLap);
        // Only the player's own car is put into the qualifying order here; the other cars get just
        // their time in the table.
        if (car == g_playerCar) qualOrderInsert(car);
    }
}

// A negative channel sends to all active clients. A given channel that is not active is passed
// over silently.
void multiSendAccident(int32_t channel, int32_t descriptor) {
    if (!netIsHost()) return;
    uint8_t m[MSG_ACCIDENT_BYTES];
    accidentWrite(AccidentMsg{descriptor}, m);
    if (channel >= 0) {
        if (channelIsActive(channel)) arqSend(channel, m, MSG_ACCIDENT, sizeof m, ARQ_COPY);
        return;
    }
    for (int32_t c = channelNextActive(0); c >= 0; c = channelNextActive(c + 1))
        arqSend(c, m, MSG_ACCIDENT, sizeof m, ARQ_COPY);
}

// The client's spotter makes its own call of a wreck elsewhere on the track.
void multiReceiveAccident(const uint8_t* m, int32_t length) {
    AccidentMsg a;
    if (accidentRead(m, length, &a)) spotterAccidentCall(a.descriptor);
}

void multiSendQualifyTimes(void) {
    if (!netIsHost()) return;
    QualifyTimesMsg q{};
    // Slot 0 is not sent, so times[0] belongs to slot 1, and multiReceiveQualifyTimes adds the one
    // back.
    q.count = clampInt(rosterFieldSize() - 1, 0, NET_CAR_SLOTS - 1);
    for (int32_t slot = 1; slot <= q.count; ++slot) {
        const RaceCar* car = raceCarAt(slot);
        // An empty slot still takes its place in the array, as the position alone tells the client
        // whose time it is.
        q.times[slot - 1] = car ? carQualTime(car) : RACE_NO_TIME;
    }
    uint8_t m[MSG_QUALIFY_TIMES_BYTES];
    qualifyTimesWrite(q, m);
    for (int32_t c = channelNextActive(0); c >= 0; c = channelNextActive(c + 1))
        arqSend(c, m, MSG_QUALIFY_TIMES, sizeof m, ARQ_COPY);
}

void multiSendRaceStatus(void) {
    if (!netIsHost()) return;
    RaceStatusMsg s{};
    // The wire field is one byte: without the clamp, 256 cautions would arrive as 0.
    s.cautions = static_cast<uint8_t>(clampInt(raceCautionCount(), 0, 255));
    const RaceCar* leader = raceOrderHead();
    s.leaderLaps = static_cast<uint16_t>(leader ? carLaps(leader) : 0);
    s.leadChanges = static_cast<uint16_t>(raceLeadChanges());
    s.marginMs = leaderMarginMs();
    for (int32_t slot = 1; slot < NET_CAR_SLOTS; ++slot) {
        const RaceCar* car = raceCarAt(slot);
        s.lapsLed[slot - 1] = static_cast<uint16_t>(car ? carLapsLed(car) : 0);
    }
    uint8_t m[MSG_RACE_STATUS_BYTES];
    raceStatusWrite(s, m);
    for (int32_t c = channelNextActive(0); c >= 0; c = channelNextActive(c + 1))
        arqSend(c, m, MSG_RACE_STATUS, sizeof m, ARQ_COPY);
}

void multiReceiveRaceStatus(const uint8_t* m, int32_t length) {
    RaceStatusMsg s;
    if (!raceStatusRead(m, length, &s)) return;
    g_raceStatus.cautions = s.cautions;
    g_raceStatus.leaderLaps = s.leaderLaps;
    g_raceStatus.leadChanges = s.leadChanges;
    g_raceStatus.marginMs = s.marginMs;
    // The figures go to two places: g_raceStatus keeps a copy and the race itself takes them over
    // here.
    raceTakeHostStatus(s.cautions, s.leadChanges, s.marginMs);
    // One laps-led value per car slot from 1.
    for (int32_t i = 0; i < s.lapsLedCount; ++i)
        if (RaceCar* car = raceCarAt(i + 1)) car->lapsLed = s.lapsLed[i];
    // Receiving this message also marks the race as over on the client, and that is done last,
    // when the final figures are in place.
    raceSetOver();
}

// ---- the data check ----

void netDataCheck(int32_t c, const uint8_t* m, int32_t length) {
    DataCheckMsg d;
    if (!netIsHost() || c < 0 || c >= NET_CHANNELS || !dataCheckRead(m, length, &d)) return;
    if (!channelFirstDataCheck(c)) pktLatencyResetPeer(c);
    const char* driver = netDriverName(c + 2);
    const uint32_t setup = d.setupCrc;
    const uint32_t track = d.trackCrc;
    const int32_t trackLen = d.trackLength;
    const uint32_t staticData = d.staticCrc;
    // A difference in the static data is only logged. It sets no reason and so does not lead to
    // ejection.
    if (staticData != netStaticDataCrc())
        multiLog("POSSIBLE CHEAT: mismatched static data CRC (%u,%u) from %s[%d]",
                 netStaticDataCrc(), staticData, driver, c);
    // The first failed test supplies the reason and the rest are skipped. The setup is compared
    // only under the fixed setup option; without it multiSendDataCheck sends 0 in that field.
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
    // The ejected player gets a general text, while the chat line below names the reason, the
    // driver and the car number.
    multiEject(c, "Your game data is not compatible with the game server, you have "
                  "been ejected");
    char line[128];
    snprintf(line, sizeof line, "%s: %s:%s", reason, driver, rosterCarNumberText(c + 2));
    ChatPut(line, 1);
}

void multiSendDataCheck(void) {
    if (!netIsClient()) return;
    DataCheckMsg d{};
    d.tick = osTickCount();
    d.setupCrc = g_gameOptions.fixedSetup ? setupChecksum() : 0;
    // Track checksum and length are taken with the same functions the host uses for its
    // comparison, so a change on one side must be made on the other.
    d.trackCrc = trackTextChecksum(0);
    d.staticCrc = staticDataCrc();
    d.trackLength = trackLength();
    uint8_t m[MSG_DATA_CHECK_BYTES];
    dataCheckWrite(d, m);
    arqSend(0, m, MSG_DATA_CHECK, sizeof m, ARQ_COPY);
}

// ---- what remote cars reported ----

void netCarStateStore(int32_t slot, const CarStateInfo& state) {
    if (slot < 0 || slot >= NET_CAR_SLOTS) return;
    s_carState[slot] = state;
    s_haveCarState[slot] = true;
    // The low four bits of the flags are the incident. Higher bits are handled apart, such as 0x10
    // for the warp grace in pktCarStateReceive.
    g_slots.incident[slot] = state.flags & 0x0F;
}

// Returns false and leaves the output untouched when the slot is out of range or has not reported
// since the last clear.
bool netCarStateOf(int32_t slot, CarStateInfo* state) {
    if (slot < 0 || slot >= NET_CAR_SLOTS || !s_haveCarState[slot]) return false;
    *state = s_carState[slot];
    return true;
}

void netCarStatesClear(void) {
    // Dropping the flags is enough, because netCarStateOf does not hand out a state without one.
    memset(s_haveCarState, 0, sizeof s_haveCarState);
}
