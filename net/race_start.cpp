// The start of a network race and what a host decides for its field: the start countdown
// that waits for every machine, the placement of a car at its stall, the race settings the
// host gives its clients, the host's own data check values, the incident counters clients
// report, the remote player cars' racing and caution handlers, and the figures the client's
// system line shows.
#include "net/net_local.h"

#include "core/core_math.h"
#include "core/core_options.h"
#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "world3d/world3d.h"
#include "ui/ui.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t kArmedSteps = 451;

struct StartState {
    int32_t count;       // the driving frame's countdown (set by the session rules)
    bool armed, started; // the wait for the field
    int32_t steps;       // the host's steps left once armed
    int32_t clientCalls; // the client's calls left after the host's go
    bool clientArmed;    // the host's go has come
};
StartState s_start{0, false, false, kArmedSteps, 0, false};

struct DataCheckValues {
    uint32_t setup, staticData;
};
DataCheckValues s_hostCheck{0, 0};

bool inSession(void) {
    return netRole() != NET_SINGLE;
}

int32_t clampInt(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

void announce(const char* text) {
    ChatPut(text, 1);
    for (int32_t c = channelNextActive(0); c >= 0; c = channelNextActive(c + 1)) chatSend(c, text);
}

// Players who must be in the field before the start is armed: all of a small field, all but
// one up to 11, all but two from 12.
int32_t readyNeeded(int32_t players) {
    return players < 5 ? players : (players <= 11 ? players - 1 : players - 2);
}

bool hostRun(void) {
    const bool dedicated = isOxloServerContext();
    int32_t players = dedicated ? 0 : 1;
    int32_t ready = !dedicated && g_playerCar && g_slots.entered[raceCarSlot(g_playerCar)] ? 1 : 0;
    for (int32_t c = channelNextActive(0); c >= 0; c = channelNextActive(c + 1)) {
        ++players;
        if (c + 2 < NET_CAR_SLOTS && g_slots.entered[c + 2]) ++ready;
    }
    if (!s_start.armed) {
        if (ready < readyNeeded(players)) return false;
        s_start.armed = true;
    }
    if (ready == players && s_start.steps > 76) s_start.steps = 76;
    const int32_t n = s_start.steps;
    if (n == kArmedSteps || n == 151 || n == 76) {
        char text[32];
        snprintf(text, sizeof text, "START IN %d SECS", (n - 1) / 15);
        announce(text);
    }
    if (n == 31) {
        const int32_t value = ((netStepByte() + 60) % 256) + 256;
        for (int32_t c = channelNextActive(0); c >= 0; c = channelNextActive(c + 1)) {
            uint8_t m[MSG_CAR_EVENT_BYTES];
            carEventWrite(CarEventMsg{32, value}, m);
            arqSend(c, m, MSG_CAR_EVENT, sizeof m, ARQ_COPY);
        }
        ChatPut("Start in 2 seconds", 1);
    }
    if (--s_start.steps > 0) return false;
    for (int32_t c = channelNextActive(0); c >= 0; c = channelNextActive(c + 1))
        if (c + 2 < NET_CAR_SLOTS && !g_slots.entered[c + 2]) multiPlaceAtStall(c, false);
    s_start.started = true;
    return true;
}

bool clientRun(void) {
    if (!s_start.clientArmed) return false;
    if (s_start.clientCalls > 0) {
        if (--s_start.clientCalls > 0) return false;
    } else {
        // A go that came too late to count down from would hold the car for good.
        multiLog("CAR WAS STUCK - FREED");
        ChatPut("STUCK CAR FREED", 1);
    }
    s_start.clientArmed = false;
    const int32_t slot = g_sessionSeats.ownSlot;
    if (slot > 0 && slot < NET_CAR_SLOTS) g_slots.entered[slot] = true;
    s_start.started = true;
    return true;
}

} // namespace

// ---- the start countdown ----

int32_t multiStartCountdown(void) {
    return s_start.count;
}

void multiStartCountdownSet(int32_t count) {
    s_start.count = count < 0 ? 0 : count;
}

bool multiStartCountdownRun(void) {
    if (!inSession() || s_start.started) return true;
    return netIsHost() ? hostRun() : clientRun();
}

void multiStartCountdownReset(void) {
    s_start.armed = s_start.started = false;
    s_start.steps = kArmedSteps;
    s_start.clientCalls = 0;
    s_start.clientArmed = false;
}

// The host's go: a count of calls from the value's distance ahead of this step byte.
void multiStartCountdownArm(int32_t value) {
    int32_t ahead = static_cast<int8_t>(value - netStepByte());
    if (ahead < 1 || ahead > 80) ahead = 2;
    s_start.clientCalls = ahead / 2;
    s_start.clientArmed = true;
    ChatPut("Start in 2 seconds", 1);
}

void multiStartCountdownDisarm(void) {
    s_start.clientCalls = 0;
    s_start.clientArmed = false;
}

// ---- placement at the stall ----

void multiSendPlacement(int32_t c, RaceCar* car) {
    if (!car || c < 0 || c >= NET_CHANNELS) return;
    PlacementMsg p{};
    p.lateral = car->lateral;
    p.heading = static_cast<uint32_t>(car->heading);
    p.distance = car->distance;
    p.slot = static_cast<uint8_t>(raceCarSlot(car));
    p.clockMs = static_cast<uint32_t>(raceClockMs());
    uint8_t m[MSG_PLACEMENT_BYTES];
    placementWrite(p, m);
    arqSend(c, m, MSG_PLACEMENT, sizeof m, ARQ_COPY);
}

void multiPlaceAtStall(int32_t c, bool disqualified) {
    RaceCar* car = raceCarAt(c + 2);
    if (!car) return;
    DebugPrintf("Putting %s to pit!\n", netDriverName(c + 2));
    const int32_t before = car->distance;
    carPlaceAtStall(car);
    if (car->distance > before) ++car->lapsToGo;
    if (disqualified) carDisqualify(car);
    multiSendPlacement(c, car);
    RemoveFromCautionLine(car);
    multiSetWarpGrace(car);
    netCarReset(c + 2);
}

// A client's car put into its stall by the host; false while the screen cannot take it.
bool multiHandlePlacement(const uint8_t* m, int32_t length) {
    PlacementMsg p;
    if (!placementRead(m, length, &p) || !g_playerCar) return true;
    const int32_t lateral = p.lateral;
    const int32_t heading = static_cast<int32_t>(p.heading);
    const int32_t distance = p.distance;
    netCarSampleIn(g_playerCar, netStepByte(), distance, lateral, heading);
    RaceCar* car = g_playerCar;
    carClearRaceVars(raceCarSlot(car));
    car->distance = distance;
    car->lateral = lateral;
    car->heading = static_cast<BinaryAngle>(heading);
    car->inPitArea = 0;
    playerPhysicsReset();
    return true;
}

// ---- race settings ----

namespace {

// The field's smoke is forced on for everyone when the host forces it.
bool fieldSmokeForced(void) {
    return g_prefs.forceSmoke || effectsGetForceSmoke();
}

// The track's values of the race settings (type 12), from the track's description.
void trackSettingsSend(int32_t c) {
    TrackSettingsMessage t;
    trackSettingsBuild(&t);
    uint8_t m[MSG_TRACK_SETTINGS_BYTES];
    trackSettingsWrite(t, m);
    arqSend(c, m, MSG_TRACK_SETTINGS, sizeof m, 1);
}

void forcedSmokeNotice(void) {
    if (effectsGetForceSmoke() && !g_prefs.forceSmoke) ChatPut("Forcing smoke for field!", 1);
}

} // namespace

void multiSendRaceSettings(int32_t c, int32_t full, int32_t start) {
    // Race settings are the host's to give: a client's, authorised or not, has no taker.
    if (!netIsHost()) {
        multiLog("race settings from a client not sent");
        return;
    }
    if (c < 0 || c >= NET_CHANNELS) return;
    if (rosterFieldSize() < 2) rosterSetFieldSize(2);
    // The track's values go first, so the settings that name the track find them there.
    if (full) trackSettingsSend(c);
    forcedSmokeNotice();
    uint8_t m[RACE_SETTINGS_BYTES];
    raceSettingsEncode(m, c, full, start);
    if (arqSend(c, m, MSG_RACE_SETTINGS, sizeof m, ARQ_COPY) && start) g_sess.dataCheckExpected[c] = true;
}

void raceSettingsEncode(uint8_t m[RACE_SETTINGS_BYTES], int32_t c, int32_t full, int32_t start) {
    const RaceOptions& ro = g_raceOptions;
    RaceSettingsMsg r{};
    r.full = full ? 1 : 0;
    r.players = static_cast<uint8_t>(clampInt(rosterFieldSize() - 1, 1, NET_CAR_SLOTS - 1));
    r.slot = static_cast<uint8_t>(c + 2);
    r.damage = static_cast<uint8_t>(clampInt(ro.damage, 0, 255));
    r.paceLap = static_cast<uint8_t>(ro.paceLap ? 1 : 0);
    r.yellows = static_cast<uint8_t>(ro.yellows ? 1 : 0);
    r.start = static_cast<uint8_t>(start ? 1 : 0);
    r.raceLength = static_cast<uint8_t>(clampInt(ro.raceLength, 0, 255));
    r.driveMode = static_cast<uint8_t>(ro.driveMode ? 1 : 0);
    r.oppStrength = static_cast<uint8_t>(clampInt(ro.oppStrength, 0, 255));
    snprintf(r.track, sizeof r.track, "%.9s",
             trackCurrent() >= 0 ? trackDirName(trackCurrent()) : "");
    // The set-up screen's event: its bytes 2 to 5 and its two texts.
    if (const uint8_t* e = g_netShell.raceEvent ? g_netShell.raceEvent() : nullptr) {
        memcpy(r.event, e + 2, 4);
        char text[34];
        netFieldText(text, sizeof text, e + offsetof(CalendarEvent, text), sizeof text);
        netFieldPut(r.eventText, sizeof r.eventText, text);
        netFieldText(text, sizeof text, e + offsetof(CalendarEvent, name), sizeof text);
        netFieldPut(r.eventName, sizeof r.eventName, text);
    }
    r.temperature = static_cast<int16_t>(ro.temperature);
    r.windSpeed = static_cast<int16_t>(ro.windSpeed);
    r.windDir = ro.windDir;
    r.weather =
        static_cast<uint8_t>(ro.weather == 0 && weatherIsCloudy() ? 2 : clampInt(ro.weather, 0, 2));
    r.flags = static_cast<uint8_t>((ro.doubleFile ? RACE_SETTINGS_DOUBLE_FILE : 0) |
                                   (g_gameOptions.allowAI ? RACE_SETTINGS_ALLOW_AI : 0) |
                                   (g_gameOptions.fixedSetup ? RACE_SETTINGS_FIXED_SETUP : 0) |
                                   (ro.breakdowns ? RACE_SETTINGS_BREAKDOWNS : 0) |
                                   (fieldSmokeForced() ? RACE_SETTINGS_FORCE_SMOKE : 0));
    raceSettingsWrite(r, m);
}

bool multiApplyRaceSettings(const RaceSettingsMsg& m) {
    if (!netIsClient()) return false;
    RaceOptions& ro = g_raceOptions;
    if (m.track[0]) {
        // A track name from the host names a folder here: a plain base name it must be.
        const int index = netPlainBaseName(m.track) ? trackFindByName(m.track) : -1;
        if (index < 0) return false;
        trackSetCurrent(index);
        if (!trackTextRead(m.track))
            _Error("trackTextRead() failed, but no error handling available :(");
    }
    ro.damage = clampInt(m.damage, 0, 2);
    ro.paceLap = m.paceLap ? 1 : 0;
    ro.yellows = m.yellows ? 1 : 0;
    ro.raceLength = clampInt(m.raceLength, 1, 100);
    ro.driveMode = m.driveMode ? 1 : 0;
    ro.oppStrength = clampInt(m.oppStrength, 0, 100);
    ro.temperature = m.temperature;
    ro.windSpeed = clampInt(m.windSpeed, 0, 2000);
    ro.windDir = clampInt(m.windDir, 0, 359);
    ro.weather = clampInt(m.weather, 0, 2);
    weatherSetCloudy((m.weather & 2) ? 1 : 0);
    ro.vehicleKind = 0;
    ro.doubleFile = (m.flags & RACE_SETTINGS_DOUBLE_FILE) ? 1 : 0;
    g_gameOptions.allowAI = (m.flags & RACE_SETTINGS_ALLOW_AI) ? 1 : 0;
    g_gameOptions.fixedSetup = (m.flags & RACE_SETTINGS_FIXED_SETUP) ? 1 : 0;
    ro.breakdowns = (m.flags & RACE_SETTINGS_BREAKDOWNS) ? 1 : 0;
    effectsSetForceSmoke((m.flags & RACE_SETTINGS_FORCE_SMOKE) != 0);
    forcedSmokeNotice();
    // The field from the wire: two cars at least, never more than there are slots.
    const int32_t players = clampInt(m.players, 1, NET_CAR_SLOTS - 1);
    g_gameOptions.maxPlayers = players;
    rosterSetFieldSize(players + 1);
    g_sess.sessionCarCount = players + 1;
    return true;
}

int32_t multiTakeSetupMessage(int32_t c, RaceSettingsMsg* settings) {
    static uint8_t message[ARQ_MESSAGE_MAX];
    const int32_t type = arqPeekType(c);
    if (type != MSG_RACE_SETTINGS && type != MSG_TRACK_SETTINGS) return NET_SETUP_NONE;
    const int32_t n = arqReceiveCopy(c, message, sizeof message);
    if (type == MSG_TRACK_SETTINGS) {
        TrackSettingsMessage t;
        if (!trackSettingsRead(message, n, &t)) {
            multiLog("ERR: short track settings (%d) from %d dropped", n, c);
            return NET_SETUP_NONE;
        }
        DebugPrintf("TrackInfo Packet\n");
        trackTextReceive(&t);
        return NET_SETUP_TRACK_SETTINGS;
    }
    RaceSettingsMsg r;
    if (!settings || !raceSettingsRead(message, n, &r)) {
        multiLog("ERR: short race settings (%d) from %d dropped", n, c);
        return NET_SETUP_NONE;
    }
    *settings = r;
    return multiApplyRaceSettings(r) ? NET_SETUP_SETTINGS : NET_SETUP_REFUSED;
}

bool multiDropRaceSettings(int32_t c, int32_t* start) {
    if (arqPeekType(c) != MSG_RACE_SETTINGS) return false;
    uint8_t message[RACE_SETTINGS_BYTES] = {};
    arqReceive(c, MSG_RACE_SETTINGS, message, sizeof message);
    RaceSettingsMsg r{};
    raceSettingsRead(message, sizeof message, &r);
    if (start) *start = r.start;
    return true;
}

// ---- the data check ----

void netDataCrcInit(void) {
    memset(g_sess.dataCheckPasses, 0, sizeof g_sess.dataCheckPasses);
    s_hostCheck.setup = g_gameOptions.fixedSetup ? setupChecksum() : 0;
    s_hostCheck.staticData = staticDataCrc();
}

uint32_t netStaticDataCrc(void) {
    return s_hostCheck.staticData ? s_hostCheck.staticData : staticDataCrc();
}

// ---- incidents a client reports ----

int32_t multiSlaveIncident(RaceCar* car) {
    const int32_t slot = car ? raceCarSlot(car) : -1;
    if (!netIsHost() || slot < 0 || slot >= NET_CAR_SLOTS) return 0;
    const int32_t reported = g_slots.incident[slot];
    int32_t& accepted = g_slots.incidentAccepted[slot];
    int32_t& tick = g_slots.incidentTick[slot];
    const int32_t now = static_cast<int32_t>(netTickNow());
    const bool race = sessionCurKind() == KIND_RACE;
    if (reported > accepted) {
        if (race && !s_start.started) {
            accepted = reported;
            tick = now;
        } else if (now - tick < 150) {
            accepted = reported;
            tick = now;
        } else if (race && car->status == CAR_RUNNING && reported > 2) {
            multiLog("INFO: slaveIncident %s %d(%d)", netDriverName(slot), reported, accepted);
            accepted = reported;
            tick = now;
        }
    } else if (reported < accepted && now - tick > 211) {
        accepted = reported;
        tick = now;
    }
    return reported;
}

// ---- the remote player cars' state handlers ----

namespace {

int32_t pitStateOf(int32_t slot) {
    return netIsHost() ? pitStopState(slot) : g_slots.inPit[slot];
}

} // namespace

// What both handlers of a remote player's car do first: the start-line flags, and the flag
// rules once the start countdown has run out.
void remoteCarCommon(RaceCar* car, int32_t slot) {
    const int32_t window = g_slots.lineWindow;
    g_slots.pastLine[slot] = window > 0 && car->distance < window;
    g_slots.beforeLine[slot] = window > 0 && car->distance > trackLength() - window;
    if (multiStartCountdown() == 0) carRulesCheck(car);
}

void multiRemoteCarTickGreen(RaceCar* car) {
    const int32_t slot = car ? raceCarSlot(car) : -1;
    if (slot < 2 || slot >= NET_CAR_SLOTS || !channelIsActive(slot - 2)) return;
    remoteCarCommon(car, slot);
    const int32_t pit = pitStateOf(slot) ? 1 : 0;
    if (pit != g_slots.keptPitState[slot]) {
        g_slots.keptPitState[slot] = pit;
        if (!pit && sessionCurKind() == KIND_QUAL && g_slots.reportedSpeed[slot] < -73)
            qualCarRunDone(car);
    }
    if (g_slots.reportedSpeed[slot] < 586)
        ++g_slots.slowSteps[slot];
    else
        g_slots.slowSteps[slot] = 0;
    g_slots.pitCheckMark[slot] = false;
}

void multiRemoteCarTickCaution(RaceCar* car) {
    const int32_t slot = car ? raceCarSlot(car) : -1;
    if (slot < 2 || slot >= NET_CAR_SLOTS || !channelIsActive(slot - 2)) return;
    remoteCarCommon(car, slot);
    if (car == raceOrderHead() && !g_slots.pitCheckMark[slot] && car->pitOpen &&
        carOnPitRoad(car)) {
        aiCarsPitCheck();
        g_slots.pitCheckMark[slot] = true;
    }
    const int32_t pit = pitStateOf(slot) ? 1 : 0;
    if (pit != g_slots.keptPitState[slot]) {
        g_slots.keptPitState[slot] = pit;
        if (!pit)
            AddToCautionLine(car);
        else
            cautionPassCheck(car);
    }
    const RaceCar* ahead = carRingAhead(car);
    const bool slow = g_slots.reportedSpeed[slot] < 586 || g_sess.traffic[slot - 2].silence > 75;
    if (slow && ahead && carSpeed(ahead) > 5860) {
        if (++g_slots.slowSteps[slot] > 75) RemoveFromCautionLine(car);
    } else if (g_slots.slowSteps[slot] > 0) {
        g_slots.slowSteps[slot] = 0;
        if (!pit && cautionActive()) AddToCautionLine(car);
    }
}

// ---- the session's cars ----

void multiPlayerCarsRelease(void) {
    if (!netIsHost()) return;
    bool released = false;
    for (int32_t slot = 2; slot <= 33 && slot < NET_CAR_SLOTS; ++slot) {
        if (channelIsActive(slot - 2) || !g_sessionHuman[slot]) continue;
        g_sessionHuman[slot] = false;
        g_slots.filesSent[slot] = false;
        netCarFileSet(slot, 0, "");
        netCarFileSet(slot, 1, "");
        // The departed driver's entry becomes the computer car of the slot's own file.
        if (slot < rosterCarCount()) rosterEntryReload(slot, trackIsLong(trackLength()));
        released = true;
    }
    if (released) multiRequestNameList();
}

int32_t multiSessionCarCount(void) {
    const int32_t n = g_sess.sessionCarCount;
    return n >= 2 ? clampInt(n, 2, NET_CAR_SLOTS) : rosterFieldSize();
}

// ---- the system line ----

int32_t channelLatency(int32_t c) {
    return c >= 0 && c < NET_CHANNELS && g_sess.active ? g_sess.traffic[c].latency : 0;
}

int32_t channelSilence(int32_t c) {
    return c >= 0 && c < NET_CHANNELS && g_sess.active ? g_sess.traffic[c].silence : 0;
}

int32_t multiClockSkew(void) {
    return g_sess.active ? multiClockSkewShown() : 0;
}

// ---- the frame's keys ----

void multiFrameKeys(void) {
    const bool alt = kbdIsDown(OS_VK_MENU), ctrl = kbdIsDown(OS_VK_CONTROL);
    if (alt && kbdWasPressed('E')) {
        g_sess.newExtrapolation = !g_sess.newExtrapolation;
        ChatPut(g_sess.newExtrapolation ? "Enable new extrapolation" : "Disable new extrapolation",
                1);
    }
    if (!(alt || ctrl) || !kbdWasPressed('Y')) return;
    if (alt) {
        g_sess.latencyReports = !g_sess.latencyReports;
        ChatPut(g_sess.latencyReports ? "Latency reports ON" : "Latency reports OFF", 1);
    }
    ChannelTraffic& t = g_sess.traffic[0];
    const int32_t e = t.latency;
    const int32_t sent = t.sent > 0 ? t.sent : 1;
    char line[96];
    snprintf(line, sizeof line, "Latency: %d.%2d(%d) quality: %d totSend: %d", e / 60,
             e * 100 / 60 % 100, e, t.received * 100 / sent, t.sent);
    ChatPut(line, 1);
    if (t.sent > 60) t.sent = t.received = 0;
    kbdClearPressed();
}
