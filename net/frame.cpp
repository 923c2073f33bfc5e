// The multiplayer frame: the per-tick service every screen of a session calls. It finds
// silent peers, takes each complete reliable message and acts on it, and runs the host's
// deadlines (kicks that are never acknowledged, data checks that never come).
//
// Each message is checked against the role that may send it, its real length and the field
// before it touches anything: a client cannot make the host leave, authorise itself, flag
// or disqualify a car, or name a file outside a plain base name.
#include "net/host_local.h"

#include "core/core_lock.h"
#include "core/core_text.h"
#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "sound/spotter/spotter.h"

#include <cstdio>
#include <cstring>

RemoteSlots g_slots;
NetShellHooks g_netShell;

namespace {

// How long the host waits for an acknowledged kick or for a joined client's data check.
constexpr int32_t kDataCheckDeadline = 900;
constexpr int32_t kHandshakeDeadline = 900;

int32_t s_dataCheckDue[NET_CHANNELS]; // net tick by which the check must have come, 0 none
uint8_t s_stepByte = 0;

int32_t s_nameCountdown = 0;
int32_t s_namePending = 0;
bool s_nameDue = false;
uint32_t s_nameSentTick = 0;
uint8_t s_nameList[NAME_LIST_BYTES];
uint8_t s_carFileList[NAME_LIST_BYTES];

// The race simulation calls the per-car operations in every race: outside a session they
// change nothing.
bool inSession(void) {
    return netRole() != NET_SINGLE;
}

bool leaves(int32_t event, int32_t context) {
    switch (event) {
    case EVENT_LEAVE: return true;
    case EVENT_REFUSED: return context >= 3;
    case EVENT_WAIT: return context == 6;
    default: return false;
    }
}

void notice(const char* text) {
    ChatPut(text, 1);
}

void sendWeather(int32_t c) {
    uint8_t m[MSG_WEATHER_BYTES] = {};
    weatherToWire(m);
    arqSend(c, m, MSG_WEATHER, sizeof m, ARQ_COPY);
}

void nameListDone(int32_t, const void*, int32_t) {
    if (s_namePending > 0) --s_namePending;
    if (s_namePending == 0) {
        const int32_t n = multiBuildCarFileList(s_carFileList, sizeof s_carFileList, true);
        for (int32_t c = channelNextActive(0); c >= 0; c = channelNextActive(c + 1))
            arqSendWithCallback(c, s_carFileList, MSG_CAR_FILES, n, 0, nullptr);
    }
}

void nameListSend(void) {
    multiLog("Send NAMES");
    s_nameSentTick = netTickNow();
    const int32_t n = multiBuildNameList(s_nameList, sizeof s_nameList);
    s_namePending = 0;
    for (int32_t c = channelNextActive(0); c >= 0; c = channelNextActive(c + 1)) {
        if (arqSendQueueCount(c) > 8) continue;
        if (arqSendWithCallback(c, s_nameList, MSG_NAME_LIST, n, 0, nameListDone)) ++s_namePending;
    }
    s_nameCountdown = 300;
    s_nameDue = false;
}

void hostDeadlines(int32_t c) {
    const int32_t now = static_cast<int32_t>(netTickNow());
    if (arqKickOverdue(c, now)) {
        multiLog("Kick of %s[%d] not acknowledged: logged out", netDriverName(c + 2), c);
        channelLogout(c);
        return;
    }
    if (!channelIsActive(c)) {
        // A LOGIN that never finishes its handshake gives its place back (a repeat of it
        // does not push the deadline back), so bare LOGINs cannot hold the field.
        if (now - g_link.peers[c].loginTick > kHandshakeDeadline) {
            multiLog("Login of %s[%d] timed out before its handshake", g_link.peers[c].user, c);
            channelLogout(c);
        }
        return;
    }
    // Without its data check a client's track and setup would never be compared. The client
    // sends it as its weekend begins, so the time counts from the start the host sent it; a
    // player still in the race set-up (a dedicated host's hub runs meanwhile) owes none.
    if (!g_sess.sessionRunning || g_sess.dataCheckSeen[c] || !g_sess.dataCheckExpected[c]) {
        s_dataCheckDue[c] = 0;
        return;
    }
    if (s_dataCheckDue[c] == 0) {
        s_dataCheckDue[c] = now + kDataCheckDeadline;
    } else if (now - s_dataCheckDue[c] > 0) {
        s_dataCheckDue[c] = 0;
        multiLog("CHEAT: no data check from %s[%d]", netDriverName(c + 2), c);
        multiKickWithMessage(c, "Your game data is not compatible with the game server, you "
                                "have been ejected");
    }
}

void lostConnection(int32_t c) {
    ChannelTraffic& t = g_sess.traffic[c];
    const int32_t limit = g_sess.helloState[c] < 1 ? 1050 : 450;
    if (t.silence <= limit) return;
    if (sessionModeNumber() == 2)
        multiLog("LOSTCON (%s,%d)", netDriverName(c + 2), c);
    else
        multiLog("LOSTCON(r) (%s,%d)", netDriverName(c + 2), c);
    if (netIsHost()) {
        channelLogout(c);
        return;
    }
    t.silence -= 50;
    char text[96];
    snprintf(text, sizeof text, "Your connection to this server seems to have been lost! (%d)",
             multiNetTick());
    notice(text);
    multiRaiseEvent(EVENT_LEAVE);
}

// Takes and handles the waiting message of a channel; false when it must wait.
bool takeMessage(int32_t c) {
    const int32_t type = arqPeekType(c);
    if (type == 0) return true;
    static uint8_t message[ARQ_MESSAGE_MAX];
    // Types the frame does not handle stay waiting for the screen that takes them.
    static const bool kFrameTypes[32] = {false, true, false, false, true, true,  true,  true,
                                         true,  true, true,  false, true, false, true,  true,
                                         true,  true, true,  false, true, true,  true,  false,
                                         false, true, true,  true,  true, false, false, false};
    // A session state waits while a client drives: the driving frame leaves first.
    if (type == 8 && netIsClient() && g_sess.frameContext == 6) {
        multiRaiseEvent(EVENT_WAIT);
        return false;
    }
    // The replay recorder's values wait while a client drives.
    if (type == 15 && netIsClient() && g_sess.frameContext == 6) {
        multiRaiseEvent(EVENT_WAIT);
        return false;
    }
    // A placement waits while the client is outside the driving frame's reach.
    if (type == 7 && netIsClient() &&
        (g_sess.frameContext == 4 ||
         (g_netShell.startInfoReceived && g_netShell.startInfoReceived()))) {
        multiRaiseEvent(EVENT_WAIT);
        return false;
    }
    // Race settings come from the host only: a host takes a client's and drops it.
    if (type == 3 && netIsHost()) {
        arqReceiveCopy(c, message, sizeof message);
        multiLog("ERR: RCV 3 FROM %s(%d) dropped", netDriverName(c + 2), c);
        return true;
    }
    if (type < 0 || type >= 32 || !kFrameTypes[type]) {
        static int32_t logged[NET_CHANNELS];
        if (logged[c] != arqQueuedCount(c) + type) DebugPrintf("Unexpected ARQ RECVID %d \n", type);
        logged[c] = arqQueuedCount(c) + type;
        return true;
    }
    const int32_t n = arqReceiveCopy(c, message, sizeof message);
    if (n < 0) return true;
    return multiHandleMessage(c, type, message, n);
}

} // namespace

void netSetShellHooks(const NetShellHooks& hooks) {
    g_netShell = hooks;
}

void multiRaiseEvent(int32_t event) {
    if (g_sess.pendingEvent == 0 || event == EVENT_LEAVE) g_sess.pendingEvent = event;
}

uint8_t netStepByte(void) {
    return g_sess.sessionRunning ? s_stepByte : g_sess.tickByte;
}

void netStepByteSet(uint8_t value) {
    s_stepByte = value;
}

int32_t arqReceiveCopy(int32_t c, uint8_t* buffer, int32_t capacity) {
    if (arqPeekType(c) == 0) return -1;
    // A message longer than the taker's buffer arrives cut, as the taker asked.
    return arqReceive(c, 0, buffer, capacity);
}

bool multiFrame(int32_t context) {
    if (netRole() == NET_SINGLE) return true;
    gameLockEnter();
    multiFrameKeys();
    if (context != 5) g_sess.frameContext = context;
    context = g_sess.frameContext;
    if (context < 3 || context > 6) g_sess.sessionRunning = false;
    // Off the driving screen the session goes on: the race is stepped without keys or
    // drawing, so the other machines' cars and clocks do not stop with this one.
    if (g_sess.sessionRunning && context != 6 && g_netShell.stepRace) g_netShell.stepRace(0);
    if (netIsHost()) lapValidateFrame();
    for (int32_t c = peerNextConnected(0); c >= 0; c = peerNextConnected(c + 1)) {
        lostConnection(c);
        if (!peerConnected(c)) continue;
        if (netIsHost()) hostDeadlines(c);
        if (!peerConnected(c)) continue;
        if (!takeMessage(c)) {
            gameLockLeave();
            return false; // event 3: the message waits for another screen
        }
    }
    logFloodFlush();
    const int32_t event = g_sess.pendingEvent;
    gameLockLeave();
    if (netIsHost()) {
        netHostListingUpdate();
        linkHeldLoginsPoll();
    }
    if (event && leaves(event, context)) return false;
    g_sess.pendingEvent = 0;
    return true;
}

// ---- handshake ----

uint32_t userPassHash(const char* first, const char* second) {
    const uint32_t n1 = static_cast<uint32_t>(strlen(first));
    const uint32_t a = crc32Update(first, n1, (n1 + 1) * 195936478u);
    const uint32_t b = crc32Update(second, static_cast<uint32_t>(strlen(second)), a * 11u);
    return (b & 0xFFFF0000u) | (a & 0xFFFFu);
}

void multiSendHandshake(int32_t c, const char* version) {
    HandshakeMsg h{};
    snprintf(h.role, sizeof h.role, "%s", netIsHost() ? "MASTER" : "SLAVE");
    char text[20] = {};
    if (version) {
        snprintf(text, sizeof text, "%s", version);
    } else if (netIsHost()) {
        if (!versionText(versionOfChannel(c), text))
            multiLog("Error: cannot obtain multiplayer version string");
    } else {
        snprintf(text, sizeof text, "%s", versionFullStringMake());
    }
    snprintf(h.version, sizeof h.version, "%.19s", text);
    h.slot = static_cast<uint8_t>(c + 2);
    const char* user = g_gameOptions.userId;
    rosterSetDriverName(1, user);
    rosterSetShortName(1, user);
    char abbreviated[64] = {};
    snprintf(h.driver, sizeof h.driver, "%.31s", rosterDriverName(1));
    snprintf(h.shortName, sizeof h.shortName, "%.31s", rosterShortName(1));
    snprintf(h.abbreviated, sizeof h.abbreviated, "%.31s", rosterAbbreviatedName(1, abbreviated));
    snprintf(h.owner, sizeof h.owner, "%.31s", rosterOwnerName(1));
    snprintf(h.carFile[0], sizeof h.carFile[0], "%.8s", g_gameOptions.carChoice);
    h.netTick = netTickNow();
    h.passHash =
        userPassHash(user, netIsHost() ? g_gameOptions.hostPassword : netLoginPasswordSent());
    uint8_t m[HANDSHAKE_BYTES];
    handshakeWrite(h, m);
    arqSend(c, m, MSG_HANDSHAKE, HANDSHAKE_BYTES, ARQ_COPY);
}

void multiClientHandshakeStart(void) {
    multiSendHandshake(0, nullptr);
}

bool multiHandleHandshake(int32_t c, const uint8_t* m, int32_t length) {
    HandshakeMsg h;
    if (!handshakeRead(m, length, &h)) {
        multiLog("BAD HANDSHAKE: channel %d short (%d)", c, length);
        return false;
    }
    const char* role = h.role;
    const char* version = h.version;
    const char* driver = h.driver;
    const char* shortName = h.shortName;
    const bool host = netIsHost();
    if (strcmp(role, host ? "SLAVE" : "MASTER") != 0) {
        notice(msgText(host ? 47 : 46));
        if (!host) multiRaiseEvent(EVENT_LEAVE);
        return false;
    }
    if (host && sessionModeNumber() >= 3 && sessionModeNumber() <= 5) {
        multiLog("ERR: LOGIN AFTER QUAL %s, %d", driver, c);
        return false;
    }
    char line[96];
    if (!versionHasProductTag(version)) {
        snprintf(line, sizeof line, msgText(44), c);
        notice(line);
        if (!host) multiStartupError("Remote not VELDRO !", 3);
        g_sess.helloState[c] = 2;
        if (!host) multiRaiseEvent(EVENT_REFUSED);
        return false;
    }
    const int32_t revision = versionParse(version);
    versionSetChannel(c, revision);
    if (!versionIsValid(revision)) {
        snprintf(line, sizeof line, "Remote login %d incompatible (out of date - %d)", c, revision);
        notice(line);
        if (!host) multiStartupError("VELDRO revision incompatible - out of date", 3);
        g_sess.helloState[c] = 2;
        multiLog("BAD HANDSHAKE: channel %d VER %s\n", c, version);
        // Refused, but answered: the peer hears a handshake it cannot take and leaves; its
        // channel goes when it does. Its revision has no text, so neither has the answer.
        channelSetActive(c, true, "");
        multiSendHandshake(c, nullptr);
        if (!host) multiRaiseEvent(EVENT_REFUSED);
        return false;
    }
    if (host) {
        // The LOGIN was the test of the password (or of the invitation); the hash of the
        // handshake is kept with the peer's identity. Logins wait for their handshakes
        // without counting toward the field, so the field is counted again here.
        const int32_t others = channelCountActive() - (channelIsActive(c) ? 1 : 0);
        if (others + 1 >= netFieldLimit()) {
            multiLog("Disallowed handshake - max logins reached %s[%d]", driver, c);
            multiKickWithMessage(c, "Login denied - field full!");
            return false;
        }
        const int32_t slot = c + 2;
        netCarFileSet(slot, 0, h.carFile[0]);
        netCarFileSet(slot, 1, h.carFile[1]);
        const char* carFile = netCarFileOf(slot, 0);
        if (carFile[0]) {
            snprintf(line, sizeof line, "Howdy to %s in the %s car", driver, carFile);
            multiLog("INFO: Driver request %s for %s", carFile, driver);
        } else {
            snprintf(line, sizeof line, "Howdy to %s in car #%d", driver, rosterCarNumber(slot));
        }
        notice(line);
        if (slot < rosterCarCount()) {
            rosterSetDriverName(slot, driver);
            rosterSetShortName(slot, shortName);
        }
        // Marked human until the channel goes and the slot is given back to its own car.
        g_sessionHuman[slot] = true;
        g_slots.filesSent[slot] = false;
        char own[20] = {};
        versionText(revision, own);
        multiSendHandshake(c, own);
        channelSetActive(c, true, own);
        channelSetOnlineIds(c, h.onlineId, h.passHash);
        // The newcomer sees the event as it stands, not its own last one; past the set-up
        // screen it gets the track's values and the race options too.
        const bool running = g_sess.frameContext > 2;
        multiSendRaceSettings(c, running ? 1 : 0, 0);
        multiRequestNameList();
        if (running) {
            sendWeather(c);
            if (slot < rosterFieldSize())
                if (RaceCar* car = raceCarAt(slot)) carJoinRemote(car);
            multiPendingUpdateQueueAll(c);
            g_slots.warpGrace[slot] = 15;
        }
        setupSendFixed(c);
        return true;
    }
    // The slot the host gives must be one a channel can drive.
    const int32_t slot = h.slot;
    if (slot < 2 || slot > NET_CHANNELS + 1) {
        multiLog("BAD HANDSHAKE: slot %d", slot);
        multiRaiseEvent(EVENT_REFUSED);
        return false;
    }
    g_sess.netTick = h.netTick;
    g_sessionSeats.ownSlot = slot;
    rosterSetDriverName(1, driver);
    rosterSetShortName(1, shortName);
    const ChannelTraffic& t = g_sess.traffic[0];
    const int32_t e = t.latency;
    if (t.countdown > 0) {
        g_sess.traffic[0].countdown = 0;
        snprintf(line, sizeof line, msgText(52), e / 60, e * 100 / 60 % 100);
    } else if (e < 13) {
        snprintf(line, sizeof line, msgText(54), e * 100 / 60);
    } else {
        snprintf(line, sizeof line, msgText(53), e / 60, e * 100 / 60 % 100);
    }
    notice(line);
    g_sessionSeats.active[0] = 1;
    return true;
}

// ---- messages ----

void multiKickWithMessage(int32_t c, const char* text) {
    if (c < 0 || c >= NET_CHANNELS || !peerConnected(c)) return;
    ExitMsg e{};
    e.kind = 2;
    snprintf(e.text, sizeof e.text, "%.80s", text ? text : "");
    uint8_t m[MSG_EXIT_BYTES];
    exitWrite(e, m);
    arqSend(c, m, MSG_EXIT, sizeof m, ARQ_COPY | ARQ_LOGOUT_AFTER);
}

void multiEject(int32_t c, const char* text) {
    if (c < 0 || c >= NET_CHANNELS || !peerConnected(c)) return;
    multiKickWithMessage(c, text);
    // Whoever is ejected does not come back this session, from that machine or by that name.
    linkRefuse(g_link.peers[c].address, g_link.peers[c].user);
}

void multiKickNotice(int32_t c, int32_t kind) {
    ExitMsg e{};
    e.kind = static_cast<uint8_t>(kind);
    uint8_t m[MSG_EXIT_BYTES];
    exitWrite(e, m);
    arqSend(c, m, MSG_EXIT, sizeof m, netIsHost() ? ARQ_COPY | ARQ_LOGOUT_AFTER : ARQ_COPY);
}

void multiSendExit(int32_t kind) {
    g_sess.sessionRunning = false;
    ExitMsg e{};
    e.kind = static_cast<uint8_t>(netIsClient() ? 1 : kind);
    uint8_t m[MSG_EXIT_BYTES];
    exitWrite(e, m);
    if (netIsClient()) {
        arqSend(0, m, MSG_EXIT, sizeof m, ARQ_COPY);
        return;
    }
    for (int32_t c = channelNextActive(0); c >= 0; c = channelNextActive(c + 1))
        arqSend(c, m, MSG_EXIT, sizeof m, ARQ_COPY);
}

void multiStartupError(const char* text, int32_t code) {
    multiLog("STARTUP ERROR: %s (%d)", text, code);
    DebugPrintf("STARTUP ERROR: %s (%d)\n", text, code);
}

static void handleExit(int32_t c, const uint8_t* m, int32_t length) {
    ExitMsg e;
    if (!exitRead(m, length, &e)) return;
    if (netIsHost()) {
        if (g_sess.sessionRunning) channelReleaseCar(c);
        multiKickNotice(c, 1);
        return;
    }
    if (e.kind == 1) {
        multiRaiseEvent(EVENT_LEAVE);
    } else if (e.kind == 2) {
        notice(e.text);
        multiRaiseEvent(EVENT_LEAVE);
    } else {
        multiRaiseEvent(EVENT_REFUSED);
    }
}

bool multiHandleMessage(int32_t c, int32_t type, const uint8_t* m, int32_t length) {
    const bool host = netIsHost();
    // Messages only a host sends: from a client they are dropped, never obeyed.
    const bool fromHostOnly = type == 4 || type == 5 || type == 6 || type == 7 || type == 8 ||
                              type == 10 || type == 12 || type == 14 || type == 15 || type == 16 ||
                              type == 17;
    const bool fromClientOnly = type == 25 || type == 26 || type == 27;
    static LogFlood s_early{"ERR: message before handshake"}, s_wrong{"ERR: RCV dropped"};
    if (type != 1 && !channelIsActive(c)) {
        if (logFloodTake(&s_early)) multiLog("ERR: message %d before handshake from %d", type, c);
        return true;
    }
    // A client sending the host's own messages is sent away; the host stays where it is.
    if (host && type == 4) {
        multiLog("ERR: RCV 4 FROM %s(%d): sent away", netDriverName(c + 2), c);
        multiKickNotice(c, 1);
        return true;
    }
    if (host && type == 7) {
        multiLog("ERR: RCV PUTSLAVE FROM %s(%d)", netDriverName(c + 2), c);
        channelLogout(c);
        return true;
    }
    if ((host && fromHostOnly && type != 8) || (!host && fromClientOnly)) {
        if (logFloodTake(&s_wrong))
            multiLog("ERR: RCV %d FROM %s(%d) dropped", type, netDriverName(c + 2), c);
        return true;
    }
    switch (type) {
    case 1: multiHandleHandshake(c, m, length); return true;
    case 4: {
        WeatherMsg w;
        if (weatherMsgRead(m, length, &w)) weatherFromHost(w);
        return true;
    }
    case 5: multiReceiveNameList(m, length); return true;
    case 6: multiReceiveCarFileList(m, length); return true;
    case 7: return multiHandlePlacement(m, length);
    case 8: multiHandleSessionState(c, m, length); return true;
    case 9: multiHandleCarEvent(c, m, length); return true;
    case 10: multiReceiveRaceStatus(m, length); return true;
    case 12: {
        TrackSettingsMessage t;
        if (trackSettingsRead(m, length, &t)) {
            DebugPrintf("TrackInfo Packet\n");
            trackTextReceive(&t);
        }
        return true;
    }
    case 14: {
        SetupBlock fixed;
        if (setupBlockRead(m, length, &fixed)) setupInstallFixed(&fixed);
        return true;
    }
    case 15: return true; // values of the replay recorder's; nothing here sends or keeps them
    case 16: multiReceiveAccident(m, length); return true;
    case 17: multiReceiveQualifyTimes(m, length); return true;
    case 18: {
        int32_t value;
        if (valueRead(m, length, &value)) g_sess.value18[c] = value;
        return true;
    }
    case 20: {
        DebugTextMsg text;
        if (debugTextRead(m, length, &text))
            multiLog("DBG(%s) : %s", netDriverName(c + 2), text.text);
        return true;
    }
    case 21: chatReceive(c, m, length); return true;
    case 22: handleExit(c, m, length); return true;
    case 25: netDataCheck(c, m, length); return true;
    case 26: lapRecordReceive(c, m, length); return true;
    case 27: {
        int32_t damage;
        if (valueRead(m, length, &damage)) {
            g_slots.damage[c + 2] = damage;
            multiQueueCarUpdate(c + 2);
        }
        return true;
    }
    case 28: return true;
    default: DebugPrintf("Unexpected ARQ RECVID %d \n", type); return true;
    }
}

// ---- connection quality ----

void connectionQualityReport(void) {
    char line[96];
    if (netIsHost()) {
        for (int32_t c = channelNextActive(0); c >= 0; c = channelNextActive(c + 1)) {
            const ChannelTraffic& t = g_sess.traffic[c];
            if (t.sent <= 100) continue;
            const int32_t q = t.received * 100 / t.sent;
            if (q >= 90) continue;
            snprintf(line, sizeof line,
                     q < 75 ? "%s: Unusable connection (%d%%)" : "%s: Bad connection (%d%%)",
                     netDriverName(c + 2), q);
            notice(line);
        }
        return;
    }
    const ChannelTraffic& t = g_sess.traffic[0];
    if (!netIsClient() || t.sent <= 100) return;
    const int32_t q = t.received * 100 / t.sent;
    if (q >= 90) return;
    snprintf(line, sizeof line,
             q >= 80 ? "Connection quality: %d%%" : "Poor Connection quality: %d%%", q);
    notice(line);
    if (q < 80) notice(q >= 50 ? "You may want to exit this race!" : "You should exit this race!");
}

// ---- session state ----

void multiSendSessionState(int32_t c, int32_t answer) {
    if (c < 0 || c >= NET_CHANNELS) return;
    SessionStateMsg s{};
    s.answer = answer ? 1 : 0;
    s.step = static_cast<uint8_t>(sessionCurIndex());
    s.trackVersion = static_cast<uint8_t>(trackTextVersion());
    s.full = answer != 0;
    if (answer) {
        // The starting order, then the field size where the client's weekend hub reads it.
        const int32_t entries = prefsIsTenMode() ? 40 : NET_CAR_SLOTS;
        const int32_t* order = runningOrderSnapshot();
        for (int32_t i = 0; order && i < entries && order[i]; ++i)
            s.order[i] = static_cast<uint8_t>(order[i]);
        s.order[entries] = static_cast<uint8_t>(rosterFieldSize());
    }
    uint8_t m[SESSION_STATE_BYTES];
    const int32_t n = sessionStateWrite(s, m);
    arqSend(c, m, MSG_SESSION_STATE, n, ARQ_COPY);
}

void multiHandleSessionState(int32_t c, const uint8_t* m, int32_t length) {
    SessionStateMsg s;
    if (!sessionStateRead(m, length, &s)) return;
    if (s.trackVersion != static_cast<uint8_t>(trackTextVersion())) {
        char line[64];
        snprintf(line, sizeof line, msgText(40), trackTextVersion(), s.trackVersion);
        ChatPut(line, 1);
        // A client of other data is sent away; it cannot make the host leave its screen.
        if (netIsHost())
            multiKickWithMessage(c, "Your game data is not compatible with the game server, you "
                                    "have been ejected");
        else
            multiRaiseEvent(EVENT_REFUSED);
        return;
    }
    if (netIsHost()) {
        if (s.answer != 0) return; // answers are the host's own to give
        multiSendSessionState(c, 1);
        multiPendingUpdateQueueAll(c);
        if (setupReinstallFixed()) setupSendFixed(c);
        return;
    }
    if (s.answer != 1 || !s.full) return;
    memcpy(g_sess.lastSessionState, m, SESSION_STATE_BYTES);
    // The hub moves to the host's step with it (and checks it there).
    multiStartCountdownDisarm();
    if (g_netShell.receiveStartInfo) g_netShell.receiveStartInfo(s);
}

// ---- car events ----

void multiHandleCarEvent(int32_t c, const uint8_t* m, int32_t length) {
    CarEventMsg event;
    if (!carEventRead(m, length, &event)) return;
    const int32_t code = event.code;
    const int32_t value = event.value;
    const bool host = netIsHost();
    // Codes a client may send to its host; every other code comes from the host.
    const bool clientCode = code == 33 || code == 34 || code == 46;
    if (host != clientCode) {
        static LogFlood s_side{"ERR: car event from the wrong side"};
        if (logFloodTake(&s_side))
            multiLog("ERR: car event %d from the wrong side (%d) dropped", code, c);
        return;
    }
    const int32_t slot = host ? c + 2 : g_sessionSeats.ownSlot;
    RaceCar* car = raceCarAt(slot);
    switch (code) {
    case 32: multiEnterField(slot, value); break;
    case 33:
        multiLog("multiEnterField %s", netDriverName(slot));
        if (slot < NET_CAR_SLOTS) g_slots.entered[slot] = true;
        g_sess.value18[c] = -1;
        if (sessionCurKind() != 5) lapTimebaseReset(slot);
        break;
    case 34:
        if (!car) break;
        multiLog("slaveInPit(%d): %s blackConditions %x", value, netDriverName(slot),
                 blackConditions(car));
        // A client can clear only its own pit-road mark, never the host's black flag.
        if (value == -1) break;
        if (value < 0 || value > 255) break;
        g_slots.inPit[slot] = value;
        pitStopSetState(slot, value);
        multiQueueCarUpdate(slot);
        if (value) RemoveFromCautionLine(car);
        break;
    case 35:
        if (car) {
            const uint32_t had = blackConditions(car);
            if ((had ^ static_cast<uint32_t>(value)) & 0x31) pitStopAbort();
            if ((value & 1) && had == 0) spotterBlackFlagCall(0);
            blackConditionClear(car, 0xFFFFFFFFu);
            blackConditionSet(car, static_cast<uint32_t>(value));
            if (!(value & 0xC)) spotterNetCarsReset();
        }
        break;
    case 36:
        flagShowBlack();
        if (value == 21 && car) carDisqualify(car);
        switch (value) {
        case 8: spotterBlackFlagCall(1); break;
        case 9: spotterBlackFlagCall(3); break;
        case 10: spotterBlackFlagCall(2); break;
        case 11: spotterBlackFlagCall(5); break;
        case 21: spotterBlackFlagCall(6); break;
        default: DebugPrintf("Unknown penalty timer value %d\n", value); break;
        }
        break;
    case 45:
        g_link.peers[0].authorized = value ? 1 : 0;
        if (value) notice("Authorized.");
        break;
    case 46: {
        char line[96];
        snprintf(line, sizeof line, "Toggle remote extrapolation for %s to %d\n",
                 netDriverName(slot), value);
        DebugPrintf("%s", line);
        chanSetConnType(c, value);
        break;
    }
    default:
        if (!raceClientCarEvent(code, value)) multiLog("car event %d (%d)", code, value);
        break;
    }
}

static int32_t sendEvent(int32_t c, int32_t code, int32_t value) {
    uint8_t m[MSG_CAR_EVENT_BYTES];
    carEventWrite(CarEventMsg{code, value}, m);
    return arqSend(c, m, MSG_CAR_EVENT, sizeof m, ARQ_COPY);
}

int32_t multiSendCarEvent(RaceCar* car, int32_t code, int32_t value) {
    if (!car || !netIsHost()) return 0;
    const int32_t c = raceCarSlot(car) - 2;
    return channelIsActive(c) ? sendEvent(c, code, value) : 0;
}
int32_t multiSendYieldFlag(RaceCar* car, int32_t value) {
    return multiSendCarEvent(car, 39, value);
}
int32_t multiSendFpTimer(RaceCar* car, int32_t value) {
    return multiSendCarEvent(car, 36, value);
}
int32_t multiSendFlagEvent(RaceCar* car, int32_t value) {
    return multiSendCarEvent(car, 38, value);
}
void multiSendEventToHost(int32_t code, int32_t value) {
    if (netIsClient() && channelIsActive(0)) sendEvent(0, code, value);
}
void multiSendInPit(int32_t value) {
    const int32_t slot = g_sessionSeats.ownSlot;
    if (slot <= 0 || slot >= NET_CAR_SLOTS || g_slots.inPit[slot] == value) return;
    g_slots.inPit[slot] = value;
    multiSendEventToHost(34, value);
}

void multiEnterField(int32_t slot, int32_t startTick) {
    if (!inSession()) return;
    multiLog("multiEnterField %s", netDriverName(slot));
    if (netIsClient() && startTick != 0) {
        multiStartCountdownArm(startTick);
        return;
    }
    if (slot >= 0 && slot < NET_CAR_SLOTS) g_slots.entered[slot] = true;
}

// ---- name list broadcast ----

void multiRequestNameList(void) {
    if (!netIsHost()) return;
    if (s_nameCountdown <= 0 && s_namePending == 0)
        nameListSend();
    else
        s_nameDue = true;
}

void multiNameListTick(void) {
    if (!netIsHost()) return;
    if (s_nameCountdown > 0) {
        if (--s_nameCountdown == 0 && s_namePending)
            multiLog("ERR: Name packet pending for %d users", s_namePending);
        return;
    }
    if (s_namePending && netTickNow() - s_nameSentTick > 3600) {
        multiLog("ERR: ZAP namePktPending for %d", s_namePending);
        s_namePending = 0;
    }
    if (s_nameDue && s_namePending == 0) nameListSend();
}

// ---- per slot state ----

void multiQueueCarUpdate(int32_t slot) {
    if (slot <= 0 || slot >= NET_CAR_SLOTS) return;
    for (int32_t c = peerNextConnected(0); c >= 0; c = peerNextConnected(c + 1)) {
        PendingRing& r = g_slots.ring[c];
        int32_t at = r.write;
        for (int32_t i = 0; i < NET_CAR_SLOTS; ++i, at = (at + 1) % NET_CAR_SLOTS) {
            if (r.cell[at] == slot) break;
            if (r.cell[at] == 255) {
                r.cell[at] = static_cast<uint8_t>(slot);
                r.write = (at + 1) % NET_CAR_SLOTS;
                break;
            }
        }
    }
}

void multiPendingUpdateQueueAll(int32_t c) {
    if (c < 0 || c >= NET_CHANNELS) return;
    PendingRing& r = g_slots.ring[c];
    const int32_t cars = rosterCarCount();
    for (int32_t i = 0; i < NET_CAR_SLOTS; ++i)
        r.cell[i] = i + 1 < cars && i + 1 < NET_CAR_SLOTS ? static_cast<uint8_t>(i + 1) : 255;
    r.write = r.read = 0;
}

int32_t multiPendingUpdateTake(int32_t c) {
    if (c < 0 || c >= NET_CHANNELS) return 255;
    PendingRing& r = g_slots.ring[c];
    for (int32_t i = 0; i < NET_CAR_SLOTS; ++i)
        if (r.cell[i] == c + 2) return c + 2;
    for (int32_t i = 0; i < NET_CAR_SLOTS; ++i) {
        const int32_t at = (r.read + 1 + i) % NET_CAR_SLOTS;
        if (r.cell[at] == 0) r.cell[at] = 255;
        if (r.cell[at] != 255) {
            r.read = at;
            return r.cell[at];
        }
    }
    return 255;
}

void multiPendingUpdateAck(int32_t c, int32_t slot) {
    if (c < 0 || c >= NET_CHANNELS || slot < 0 || slot >= NET_CAR_SLOTS) return;
    PendingRing& r = g_slots.ring[c];
    for (uint8_t& cell : r.cell)
        if (cell == slot) {
            cell = 255;
            return;
        }
}

void multiSetWarpGrace(RaceCar* car) {
    if (!inSession()) return;
    const int32_t slot = car ? raceCarSlot(car) : -1;
    if (slot >= 0 && slot < NET_CAR_SLOTS) g_slots.warpGrace[slot] = 15;
}
bool multiCarInWarpGrace(const RaceCar* car) {
    if (!inSession()) return false;
    const int32_t slot = car ? raceCarSlot(car) : -1;
    return slot >= 0 && slot < NET_CAR_SLOTS && g_slots.warpGrace[slot] != 0;
}
bool multiCarNoWarpGrace(const RaceCar* car) {
    return !multiCarInWarpGrace(car);
}
bool multiCarNoWarpGraceLap(const RaceCar* car) {
    return !multiCarInWarpGrace(car);
}

void multiClearCarPitState(RaceCar* car) {
    if (!inSession()) return;
    const int32_t slot = car ? raceCarSlot(car) : -1;
    if (slot < 0 || slot >= NET_CAR_SLOTS) return;
    pitStopSetState(slot, 0);
    g_slots.inPit[slot] = 0;
}

bool multiPlayerHasBlackFlag(void) {
    return inSession() && g_playerCar && (blackConditions(g_playerCar) & 0x31) != 0;
}

void multiNewSessionCars(void) {
    if (!inSession()) return;
    multiStartCountdownReset();
    netCarsReset();
    for (int32_t i = 0; i < NET_CAR_SLOTS; ++i) {
        g_slots.inPit[i] = 0;
        g_slots.incident[i] = 0;
        g_slots.blackSent[i] = 0;
        g_slots.entered[i] = false;
        g_slots.backwards[i] = 0;
    }
    for (int32_t c = peerNextConnected(0); c >= 0; c = peerNextConnected(c + 1)) {
        if (c + 2 < NET_CAR_SLOTS) g_slots.warpGrace[c + 2] = 15;
        multiPendingUpdateQueueAll(c);
    }
}

void multiNewSessionTiming(void) {
    if (!inSession()) return;
    if (g_playerCar) multiSetWarpGrace(g_playerCar);
    const int32_t lap = trackDesc().blapt;
    g_slots.lineWindow =
        lap > 0 ? static_cast<int32_t>(static_cast<int64_t>(trackLength()) * 16 / lap) : 0;
    for (int32_t c = 0; c < NET_CHANNELS; ++c) g_sess.value18[c] = -1;
}

void multiSendRaceOptions(void) {
    if (!netIsHost()) return;
    for (int32_t c = channelNextActive(0); c >= 0; c = channelNextActive(c + 1)) sendWeather(c);
}

bool carIsHuman(int32_t slot) {
    return sessionSeatHuman(slot);
}
