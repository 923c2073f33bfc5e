// Player channels: a remote player as this machine sees it. The link is connected once a
// LOGIN was accepted, the channel active once the handshake succeeded; logging out returns
// both, clears the peer's address and frees the car.
#include "net/net_local.h"

#include "core/core_options.h"
#include "core/core_text.h"
#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

#include <cstdio>
#include <cstring>

namespace {

// Channels run from 0 to NET_CHANNELS - 1. Most functions here that index by channel test this
// first and return quietly when it fails.
bool ok(int32_t c) {
    return c >= 0 && c < NET_CHANNELS;
}

} // namespace

bool peerConnected(int32_t c) {
    return ok(c) && g_link.peers[c].connected;
}

// The search includes from itself, so a loop must continue with the returned channel plus one. A
// negative from starts at 0, and -1 means no connected peer is left.
int32_t peerNextConnected(int32_t from) {
    for (int32_t c = from < 0 ? 0 : from; c < NET_CHANNELS; ++c)
        if (g_link.peers[c].connected) return c;
    return -1;
}

bool channelIsActive(int32_t c) {
    return sessionSeatActive(c);
}

int32_t channelNextActive(int32_t from) {
    return sessionSeatNext(from);
}

int32_t channelCountActive(void) {
    return sessionSeatCount();
}

int32_t channelHighestCarSlot(void) {
    return sessionSeatHighestSlot();
}

// Only the active flags are cleared: links stay connected, no logout is logged and no car is
// released.
void channelsClearActive(void) {
    memset(g_sessionSeats.active, 0, sizeof g_sessionSeats.active);
}

// Resets the per-channel state a previous peer may have left, but does not make the channel
// active; channelSetActive does that separately.
void channelLinkOpen(int32_t c) {
    if (!ok(c)) return;
    PeerLink& p = g_link.peers[c];
    p.connected = 1;
    p.loginTick = static_cast<int32_t>(netTickNow());
    p.authorized = 0;
    p.onlineId[0] = p.onlineId[1] = 0;
    // Called for the limit and send budget that type 1 gives; the stored type goes back to 0 right
    // after. The limit depends on the family of p.address, so the address has to be set before the
    // link is opened.
    chanSetConnType(c, 1);
    p.connType = 0;
    g_sess.traffic[c].latency = 0;
    g_sess.traffic[c].countdown = 7;
    g_sess.dataCheckSeen[c] = false;
    g_sess.dataCheckExpected[c] = false;
    g_sess.dataCheckPasses[c] = 0;
    ChannelTraffic& t = g_sess.traffic[c];
    t.sent = t.received = t.silence = t.receivedSinceSilence = 0;
    t.debt = t.pieceCooldown = t.pressure = 0;
    t.qualitySent = t.qualityReceived = 0;
    arqChannelInit(c);
    pktHelloReset(c);
    pktLatencyResetPeer(c);
    if (c > g_link.highestPeer) g_link.highestPeer = c;
}

// Channel c drives car slot c + 2, so channel 0 has slot 2; slot 1 is the host's own car. Only the
// host parks cars, and only while a session runs.
void channelReleaseCar(int32_t c) {
    if (!netIsHost() || !g_sess.sessionRunning) return;
    RaceCar* car = raceCarAt(c + 2);
    if (!car) return;
    carClearRaceVars(c + 2);
    carSetState(car, CAT_PARKED, 0);
}

void channelSetActive(int32_t c, bool on, const char* text) {
    if (!ok(c)) return;
    if (on) {
        g_sessionSeats.active[c] = 1;
        multiLog("Login %s, %d %s", netDriverName(c + 2), c, text ? text : "");
        // The online listing's players change with the channels: the next listing adds anew.
        if (netIsHost()) netListingRequestAdd();
        return;
    }
    // A channel that is already inactive stops here, so the logout line, the chat message and the
    // car release happen once per login.
    if (!g_sessionSeats.active[c]) return;
    g_sessionSeats.active[c] = 0;
    const int32_t ticks = static_cast<int32_t>(netTickNow()) - g_link.peers[c].loginTick;
    multiLog("Logout %s,%d %d %s", netDriverName(c + 2), c, ticks, text ? text : "");
    if (netIsHost()) netListingRequestAdd();
    char line[128];
    snprintf(line, sizeof line, msgText(489), netDriverName(c + 2));
    ChatPut(line, 1);
    channelReleaseCar(c);
}

// Also serves a peer that connected but never became active: the seat part is skipped, and the
// link is still closed.
void channelLogout(int32_t c) {
    if (!ok(c)) return;
    if (g_sessionSeats.active[c]) {
        pktLatencySave(c);
        // Must come before the roster name is blanked below, because the logout texts look the
        // name up.
        channelSetActive(c, false, "");
        RaceCar* car = raceCarAt(c + 2);
        if (g_sess.sessionRunning && car && netIsHost()) {
            if (car->status == CAR_RUNNING) {
                const int32_t kind = sessionCurKind();
                // Kinds 2, 3 and 4 always count as not started; kind 5 does so only while the
                // start countdown is nonzero. With kind 5 and a countdown of 0 a running car
                // becomes CAR_WITHDRAWN.
                const bool early = kind == 2 || kind == 3 || kind == 4 ||
                                   (kind == 5 && multiStartCountdown() != 0);
                car->status = early ? CAR_DID_NOT_START : CAR_WITHDRAWN;
                if (kind == 2) rosterSetDriverName(c + 2, "");
            }
            RemoveFromCautionLine(car);
        }
    }
    arqChannelDrop(c);
    PeerLink& p = g_link.peers[c];
    p.connected = 0;
    // The address and the secret go with the link: whoever comes back from it logs in
    // afresh; the secret is kept only to tell a client still sending with it that it is gone.
    memset(&p.address, 0, sizeof p.address);
    memcpy(g_link.lastKey[c], g_link.key[c], LINK_KEY_BYTES);
    memset(g_link.key[c], 0, LINK_KEY_BYTES);
    g_link.goneTold[c] = 0;
    if (netIsHost()) {
        const int32_t mode = sessionModeNumber();
        if (!g_sess.sessionRunning || mode == 2 || mode == 4) multiRequestNameList();
    }
}

void channelAuthorize(int32_t c, int32_t value) {
    if (!channelIsActive(c)) return;
    g_link.peers[c].authorized = value ? 1 : 0;
    multiLog("NET Channel authorized %s[%d]: %d", netDriverName(c + 2), c, value);
}

// Logout leaves the authorized flag set; the active test hides it, and channelLinkOpen clears it
// for the next peer.
bool channelIsAuthorized(int32_t c) {
    return channelIsActive(c) && g_link.peers[c].authorized;
}

void channelSetOnlineIds(int32_t c, uint32_t identity, uint32_t hash) {
    if (!channelIsActive(c)) return;
    g_link.peers[c].onlineId[0] = identity;
    g_link.peers[c].onlineId[1] = hash;
}

bool channelFirstDataCheck(int32_t c) {
    if (!ok(c)) return false;
    const bool seen = g_sess.dataCheckSeen[c];
    g_sess.dataCheckSeen[c] = true;
    return seen;
}

// Counts active channels only, so a peer still in its handshake does not take up a place here.
bool netAcceptingPlayers(void) {
    return g_link.acceptingLogins && channelCountActive() < NET_CHANNELS;
}

void chanSetConnType(int32_t c, int32_t type) {
    if (!ok(c)) return;
    PeerLink& p = g_link.peers[c];
    p.connType = type ? 1 : 0;
    const bool ipx = netAddrFamily(p.address) == FAMILY_IPX;
    const int32_t pref = ipx ? g_prefs.ipxPacket : g_prefs.ipPacket;
    const int32_t family = ipx ? 10 : 7;
    // Type 1 takes the smaller of preference and family value, or 0 without a preference; other
    // types are capped by the preference, or by the family value if there is none.
    int32_t limit = 0;
    if (type == 1)
        limit = pref ? (family < pref ? family : pref) : 0;
    else
        limit = type < (pref ? pref : family) ? type : (pref ? pref : family);
    // Zero stays zero and anything else is held within 6 to 19. On IP, type 1 with preference 5
    // gives 5, raised to 6, and a budget of 7 * 6 + 30 = 72.
    if (limit != 0) limit = limit < 6 ? 6 : (limit > 19 ? 19 : limit);
    p.connLimit = limit;
    netSetSendBudget(c, limit ? 7 * limit + 30 : 30);
    DebugPrintf("chanSetConnType %d set conn limit %d\n", c, limit);
    DebugPrintf("Chan %d set conn limit %d\n", c, limit);
}

// Never returns null, so callers can pass the result straight to a %s format.
const char* netDriverName(int32_t slot) {
    const char* n = slot >= 0 && slot < NET_CAR_SLOTS ? rosterDriverName(slot) : nullptr;
    return n ? n : "";
}

RaceCar* netChannelCar(int32_t c) {
    return ok(c) ? raceCarAt(c + 2) : nullptr;
}
