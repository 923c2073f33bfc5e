// The multiplayer session: its start and end, the two pumps the tick thread runs every
// 33 ms (receive and dispatch; send and resend), the per-channel traffic counts and the
// rate limiter that keeps a slow peer from being flooded.
//
// The pumps run outside the game lock and take it for the whole pass: the handlers move
// cars, race values and the reliable channels that the screens also use. Whether a session
// is on is asked under the lock too: the session's end frees the reliable channel's pool
// under it.
#include "net/host_local.h"

#include "core/core_clock.h"
#include "core/core_lock.h"
#include "core/core_text.h"
#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "ui/ui_widgets.h"

#include <cstring>

// Runs a session from opening to teardown around the one shared state g_sess. multiBegin loads the
// cars and opens the network; a host starts its traffic state at once, a client only through
// multiSessionStartClient. The active flag then lets the pumps work: the receive pump advances the
// tick and hands datagrams to multiDispatch, the send pump pays off debt and sends what is due.
// netSendCounted adds to a channel's debt and netSendAllowed weighs it before a send. multiEnd
// takes everything down again.
SessionState g_sess;

namespace {

// Budget, latency and countdown are left as they are; only the counters and the limiter's running
// values return to zero.
void trafficReset(int32_t c) {
    ChannelTraffic& t = g_sess.traffic[c];
    t.sent = t.received = t.silence = t.receivedSinceSilence = 0;
    t.debt = t.pieceCooldown = t.pressure = 0;
    t.qualitySent = t.qualityReceived = 0;
}

// The session's traffic state (host at start, client once its login was accepted).
void trafficStart(void) {
    multiLogOpen();
    clockResetOverrunStats();
    for (int32_t c = 0; c < NET_CHANNELS; ++c) {
        // Bytes of debt paid off per send pump pass; at one pass every 33 ms that is roughly 880
        // bytes a second.
        g_sess.traffic[c].budget = 29;
        trafficReset(c);
    }
    pktLatencyAlloc();
    arqPoolAlloc();
    arqChannelInit(0);
    g_sess.traffic[0].latency = 15;
    // While the countdown is above zero, netSendAllowed refuses purposes 2, 4 and 5 on this
    // channel.
    g_sess.traffic[0].countdown = 15;
    g_sess.tickByte = 0;
    // From here the pumps no longer return early, so the latency store, the pool and channel 0
    // have to be set up by now.
    g_sess.active = true;
    pktHelloBuild("VELD", netRole() == NET_MASTER);
    pktHelloReset(0);
    if (netRole() == NET_MASTER) {
        const int32_t a = g_raceOptions.numCars, b = g_gameOptions.maxPlayers;
        // The smaller limit wins: 20 cars and 8 allowed players give 8.
        netSetMaxPlayers(a < b ? a : b);
    }
}

} // namespace

void multiSessionSetRunning(void) {
    gameLockEnter();
    g_sess.sessionRunning = true;
    gameLockLeave();
}

bool multiSessionRunning(void) {
    gameLockEnter();
    const bool running = g_sess.sessionRunning;
    gameLockLeave();
    return running;
}

int32_t netLocalCarSlot(void) {
    return sessionLocalSlot();
}

uint32_t netTickNow(void) {
    return g_sess.netTick;
}

int32_t multiNetTick(void) {
    return static_cast<int32_t>(g_sess.netTick);
}

bool netIsHost(void) {
    return netRole() == NET_MASTER;
}

bool netIsClient(void) {
    return netRole() == NET_SLAVE;
}

// Returns 1 when the session is open, 0 after an error box. Once the field is loaded, a later
// failure has to drop the car objects again before returning.
int32_t multiBegin(int32_t host) {
    seasonListsScan();
    const int32_t list = seasonListFind("MULTI");
    if (list < 0) {
        ErrorBox("Cannot find entry list 'multi.lst'");
        return 0;
    }
    entryListRead(list);
    const int32_t cars = raceFieldLoad();
    if (cars <= 0) {
        ErrorBox(msgText(742));
        return 0;
    }
    // 44 cars is the smallest field that is accepted.
    if (cars <= 43) {
        ErrorBox(msgText(743));
        raceFieldDropCarObjects();
        return 0;
    }
    if (!multiSessionOpen(host != 0)) {
        ErrorBox(msgText(580));
        raceFieldDropCarObjects();
        return 0;
    }
    autochatBegin();
    return 1;
}

// The role is set before the network starts and put back to NET_SINGLE if that fails, so a failed
// open does not leave the program acting as host or client.
bool multiSessionOpen(bool host) {
    channelsClearActive();
    netRoleSet(host ? NET_MASTER : NET_SLAVE);
    g_sess.frameContext = 4;
    g_sess.sessionRunning = false;
    g_sess.pendingEvent = 0;
    memset(&g_slots, 0, sizeof g_slots);
    memset(g_sessionHuman, 0, sizeof g_sessionHuman);
    for (int32_t c = 0; c < NET_CHANNELS; ++c) g_sess.value18[c] = -1;
    if (!netBegin(g_gameOptions.connectIpx != 0, g_gameOptions.connectIp != 0,
                  g_gameOptions.connectInternet != 0)) {
        _Error("%s\n", "Cannot initialize network");
        netRoleSet(NET_SINGLE);
        return false;
    }
    if (!host) {
        // A client opens just its link to the host here. Its active flag stays false, so the pumps
        // stay idle until multiSessionStartClient.
        channelLinkOpen(0);
        return true;
    }
    trafficStart();
    return true;
}

void multiSessionStartClient(void) {
    // The check on active makes repeated calls harmless: a second start would allocate the pools
    // again and wipe the running counts.
    if (netRole() != NET_SLAVE || g_sess.active) return;
    trafficStart();
}

// The order matters: latencies are saved before their store is freed, the channel is dropped
// before its pool goes, and the role is cleared last because it decides which channels are saved.
// A client that never got as far as starting its traffic skips that block.
void multiEnd(void) {
    gameLockEnter();
    if (g_sess.active) {
        if (netRole() == NET_MASTER) {
            for (int32_t c = peerNextConnected(0); c >= 0; c = peerNextConnected(c + 1))
                pktLatencySave(c);
        } else {
            pktLatencySave(0);
        }
        arqChannelDrop(0);
        arqPoolFree();
        pktLatencyFree();
        multiLogClose();
        g_sess.active = false;
    }
    netRoleSet(NET_SINGLE);
    g_sess.sessionRunning = false;
    gameLockLeave();
    autochatEnd();
    // Runs after the lock is released; a pump that takes the lock now finds active false and
    // returns at once.
    netEnd();
    raceFieldDropCarObjects();
}

// A channel out of range reads as zeros, and null outputs are skipped.
void pktChannelStats(int32_t channel, int32_t* latency, int32_t* sent, int32_t* received) {
    const bool ok = channel >= 0 && channel < NET_CHANNELS;
    if (latency) *latency = ok ? g_sess.traffic[channel].latency : 0;
    if (sent) *sent = ok ? g_sess.traffic[channel].sent : 0;
    if (received) *received = ok ? g_sess.traffic[channel].received : 0;
}

void netSetSendBudget(int32_t channel, int32_t bytes) {
    if (channel >= 0 && channel < NET_CHANNELS) g_sess.traffic[channel].budget = bytes;
}

bool netSendCounted(int32_t channel, const void* packet, int32_t length) {
    if (channel < 0 || channel >= NET_CHANNELS || length <= 0) return false;
    uint8_t out[NET_RECV_BYTES];
    int32_t n = 0;
    // A pending acknowledgement rides in front as four bytes, which multiDispatch strips off again
    // at the other end.
    if (arqAckBuild(channel, out)) {
        n = 4;
        pktClearPendingEcho();
    }
    if (n + length > static_cast<int32_t>(sizeof out)) return false;
    memcpy(out + n, packet, length);
    n += length;
    ChannelTraffic& t = g_sess.traffic[channel];
    // The acknowledgement is charged too: a 40 byte packet with one costs 44, which a budget of 29
    // pays off in two passes (44, 15, 0). The charge is made whether or not netSend succeeds.
    t.debt += n;
    ++t.sent;
    ++t.qualitySent;
    return netSend(channel, out, n);
}

// Not a pure question: purposes 4 and 5 change pressure and cooldown, so ask for them only when a
// piece is ready to go.
bool netSendAllowed(int32_t channel, int32_t purpose) {
    if (channel < 0 || channel >= NET_CHANNELS) return false;
    ChannelTraffic& t = g_sess.traffic[channel];
    const int32_t late = clockLateTicks();
    switch (purpose) {
    case 1:
        if (g_sess.sessionRunning && channelIsActive(channel) && t.countdown == 0) return false;
        return t.debt <= 0 && late <= 0;
    case 2:
        if (t.countdown > 0 || late > 2) return false;
        // On a channel other than 0 with latency above 8, this passes only when bits 2 and 3 of
        // the tick are clear: 4 ticks in every 16.
        if (channel != 0 && t.latency > 8 && (g_sess.tickByte & 0x0C)) return false;
        return t.pressure < 4 && t.debt <= 0;
    case 3: return t.pressure < 4 && late < 3 && t.debt <= 20;
    case 4:
    case 5:
        if (t.debt > 0) {
            // A piece refused for debt raises the pressure, and at 4 or more purposes 2, 3 and the
            // default are refused, which leaves room for the piece. Two refusals in a row give 3,
            // then 6; the send pump takes off 1 per pass.
            t.pressure = t.pressure + 3 > 6 ? 6 : t.pressure + 3;
            return false;
        }
        if (t.countdown > 0 || late > 0) return false;
        if (t.pieceCooldown > 0 && g_sess.sessionRunning) return false;
        // From 0 this becomes 3, so while the session runs three send pump passes must go by
        // before the next piece.
        t.pieceCooldown = t.pieceCooldown + 3 > 4 ? 4 : t.pieceCooldown + 3;
        t.pressure = 0;
        return true;
    case 6: return t.debt <= 30;
    default: return t.pressure < 4 && t.debt <= 0;
    }
}

void multiReceivePump(void) {
    gameLockEnter();
    if (!g_sess.active) {
        gameLockLeave();
        return;
    }
    // Advanced once per pass and before any datagram is read, so the handlers work with the new
    // tick; the send pump takes its every-other-pass rhythm from it.
    ++g_sess.tickByte;
    ++g_sess.netTick;
    multiNameListTick();
    uint8_t buffer[NET_GAME_BYTES];
    int32_t channel = 0, length = 0;
    // Bounded: a flood of datagrams cannot hold the tick thread in one pass.
    for (int32_t guard = 0; guard < 512 && netReceive(buffer, sizeof buffer, &channel, &length);
         ++guard) {
        // A client talks to the host alone, so whatever channel is reported becomes channel 0.
        if (netRole() == NET_SLAVE) channel = 0;
        multiDispatch(channel, buffer, length);
    }
    gameLockLeave();
}

void multiDispatch(int32_t channel, const uint8_t* datagram, int32_t size) {
    if (channel < 0 || channel >= NET_CHANNELS || !datagram || size <= 0) return;
    ChannelTraffic& t = g_sess.traffic[channel];
    ++t.received;
    ++t.qualityReceived;
    // Any datagram ends the silence, even one whose kind is rejected below.
    t.silence = 0;
    ++t.receivedSinceSilence;
    const uint8_t* p = datagram;
    int32_t left = size;
    // An acknowledgement may ride in front of another packet; at most a few in a row.
    for (int32_t guard = 0; guard < 8 && left > 0; ++guard) {
        const int32_t kind = p[0];
        if (kind == 0 || kind > 8) return;
        if (kind == PKT_ACK) {
            if (left < 4) return;
            arqAckReceive(channel, p);
            pktClearPendingEcho();
            pktLatencySaveTick(channel, kind, left > 1 ? p[1] : 0, g_sess.tickByte, t.latency);
            p += 4;
            left -= 4;
            continue;
        }
        switch (kind) {
        case PKT_HELLO: pktHelloReceive(channel, p, left); break;
        case PKT_CLOCK: pktClockReceive(channel, p, left); break;
        case PKT_CAR_STATE: pktCarStateReceive(channel, p, left); break;
        case PKT_ARQ_FIRST:
        case PKT_ARQ_MORE:
            arqDataReceive(channel, p, left);
            pktClearPendingEcho();
            break;
        case PKT_POSITION: pktPositionParse(channel, p, left); break;
        case PKT_CAR_STATE_FULL: pktCarStateFullReceive(channel, p, left); break;
        default: break;
        }
        pktLatencySaveTick(channel, kind, left > 1 ? p[1] : 0, g_sess.tickByte, t.latency);
        // Only acknowledgements can be followed by more: any other packet takes the rest of the
        // datagram. Of 44 bytes with an acknowledgement in front, the handler gets 40.
        return;
    }
}

void multiSendPump(void) {
    gameLockEnter();
    if (!g_sess.active) {
        gameLockLeave();
        return;
    }
    for (int32_t c = peerNextConnected(0); c >= 0; c = peerNextConnected(c + 1)) {
        ChannelTraffic& t = g_sess.traffic[c];
        // Held at zero, so an idle channel saves up no credit for a later burst.
        t.debt = t.debt - t.budget < 0 ? 0 : t.debt - t.budget;
        if (t.pieceCooldown > 0) --t.pieceCooldown;
        if (t.pressure > 0) --t.pressure;
    }
    // Every other pass, so silence counts in steps of about 66 ms.
    if ((g_sess.tickByte & 1) == 0) {
        for (int32_t c = peerNextConnected(0); c >= 0; c = peerNextConnected(c + 1)) {
            ChannelTraffic& t = g_sess.traffic[c];
            ++t.silence;
            if (t.silence > 4) t.receivedSinceSilence = 0;
            // Tested for equality so that one silence is logged once, after about 4 seconds; the
            // line only logs. Channel c belongs to car slot c + 2.
            if (t.silence == 60) multiLog("DROP %d (%s,%d)", t.silence, netDriverName(c + 2), c);
            // arqInFlight has to come first, because asking for purpose 5 already changes the
            // limiter's state.
            if (arqInFlight(c) && netSendAllowed(c, 5)) {
                arqSendNextPiece(c);
                pktClearPendingEcho();
            }
            // Asked after the piece, since purpose 1 needs a debt of zero: whatever was charged to
            // the channel in this pass holds the keep-alive back.
            if (netSendAllowed(c, 1)) pktKeepAlive(c);
        }
    }
    gameLockLeave();
}
