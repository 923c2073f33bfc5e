// The unreliable game packets' handlers: the hello by which both ends recognise each other
// and measure the round trip, the clock controller that keeps a client's tick in step with
// its host's, the client's car state on the host, the host's position updates on a client,
// and the latency statistics. A packet of the wrong role is dropped: a peer cannot make the
// host leave its screen.
#include "net/net_local.h"

#include "core/core_clock.h"
#include "platform/vexcore/vexcore.h"
#include "sim/race/race.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Four raw bytes without a terminator, so the tag is copied and compared by length and must not be
// passed as a C string.
char s_tag[4] = {'V', 'E', 'L', 'D'};
bool s_helloHost = false;
// The last tick byte heard from the host, which the client sends back in its keep-alive so that
// the host can measure the round trip. Zero means there is nothing to echo.
uint8_t s_pendingEcho = 0;
// An entry counts only while s_haveStep is set for the same channel. On a client both kinds of
// position packet share entry 0.
uint8_t s_lastStep[NET_CHANNELS];
bool s_haveStep[NET_CHANNELS];
int32_t s_skewFilter = 0, s_skewCount = 0, s_skewShown = 0, s_skewPackets = 0;

// pktLatencyBucket yields 0 to 63, so the histogram size must stay at 64 or more.
enum { HISTOGRAM = 66, CLIENT_RING = 9000 };
struct HostLatency {
    uint16_t counts[NET_CHANNELS][HISTOGRAM];
    int32_t samples[NET_CHANNELS];
};
struct ClientLatency {
    uint8_t ring[CLIENT_RING][4];
    int32_t write;
    bool wrapped;
    int32_t samples;
    uint16_t counts[HISTOGRAM];
};
HostLatency* s_hostLatency = nullptr;
ClientLatency* s_clientLatency = nullptr;

// Only a host sends position updates: a client's is dropped, not obeyed.
void clientPositionDropped(int32_t c) {
    static LogFlood s_dropped{"ERR: position packet from a client dropped"};
    if (logFloodTake(&s_dropped)) multiLog("ERR: position packet from client %d dropped", c);
}

// Before the session runs the step byte is not yet the reference, so the tick byte set from the
// host's hellos stands in for it.
uint8_t ownStepByte(void) {
    return g_sess.sessionRunning ? netStepByte() : g_sess.tickByte;
}

// Runs down only while the peer is recognised (state 1). Until it reaches zero, pktLatencySaveTick
// leaves the samples out of the histograms. The chat line appears once, on the step from 1 to 0.
void countDown(int32_t c) {
    ChannelTraffic& t = g_sess.traffic[c];
    if (t.countdown > 0 && g_sess.helloState[c] == 1) {
        --t.countdown;
        if (t.countdown == 0 && netIsClient()) ChatPut("Connecting ...", 1);
    }
}

// A step byte newer than the last one from the channel (not equal, not behind).
bool newerStep(int32_t c, uint8_t step) {
    // The signed byte difference copes with wrap-around: step 2 after 254 gives 4 and is newer,
    // while 250 after 254 gives -4 and is refused. The first step from a channel is taken whatever
    // its value.
    if (s_haveStep[c] && static_cast<int8_t>(step - s_lastStep[c]) <= 0) return false;
    s_haveStep[c] = true;
    s_lastStep[c] = step;
    return true;
}

void hostMeasure(int32_t c, uint8_t echo) {
    // Zero is what a client sends when it has no echo pending, so it must not be measured as a
    // tick.
    if (echo == 0 || echo == 246) return;
    // The byte subtraction survives a wrap of the counter: own step 5 and echo 250 give 11 ticks.
    // An echo that seems to lie ahead gives a negative number and counts as zero.
    int32_t rtt = static_cast<int8_t>(ownStepByte() - echo);
    if (rtt < 0) rtt = 0;
    countDown(c);
    g_sess.traffic[c].latency = static_cast<uint8_t>(rtt);
}

// The client's half of a host packet's header: echo, estimate and the clock.
void clientClock(uint8_t hostTick, uint8_t estimate) {
    ChannelTraffic& t = g_sess.traffic[0];
    s_pendingEcho = hostTick;
    countDown(0);
    t.latency = estimate & 0x80 ? 0 : estimate;
    // The host's tick is already half a round trip old when it arrives. With own step 110, host
    // tick 100 and latency 8 the skew is 6, so this client runs ahead; a negative skew means it
    // lags.
    const int32_t skew = static_cast<int8_t>(ownStepByte() - hostTick - t.latency / 2);
    multiClockSkewAdjust(skew);
    if (++s_skewPackets % 30 == 0 && abs(skew) >= 5 && g_sess.latencyReports) {
        char line[32];
        snprintf(line, sizeof line, "SKEW %d", skew);
        ChatPut(line, 1);
    }
    // A gap this large is jumped in one go instead of being left to the gradual correction above.
    // The skew is a signed byte, so it lies between -128 and 127.
    if (abs(skew) > 100) {
        multiLog("ZAP SKEW(%d)", skew);
        const uint8_t v = static_cast<uint8_t>(hostTick + t.latency / 2);
        g_sess.tickByte = v;
        // The step byte keeps its own lowest bit while the rest is replaced: for v = 105 and an
        // even step byte the result is 104. The tick byte takes v unchanged.
        netStepByteSet(static_cast<uint8_t>((v & 0xFE) | (netStepByte() & 1)));
        ChatPut("Clock zapped", 1);
    }
}

} // namespace

// Sets the identity that pktHelloCheck compares with and forgets old steps and skew, so the first
// packet of a new session is not refused as stale. The hello states are left alone; pktHelloReset
// clears those per channel.
void pktHelloBuild(const char* tag, bool host) {
    memcpy(s_tag, tag, 4);
    s_helloHost = host;
    memset(s_haveStep, 0, sizeof s_haveStep);
    s_pendingEcho = 0;
    s_skewFilter = s_skewCount = s_skewShown = s_skewPackets = 0;
}

void pktHelloReset(int32_t c) {
    if (c < 0 || c >= NET_CHANNELS) return;
    g_sess.helloState[c] = 0;
    s_haveStep[c] = false;
}

// Works out the next state without storing it. State 0 is not yet recognised, 1 is a matching tag,
// 2 is a tag that changed after a match and 3 is a peer with our own role. A foreign tag in state
// 0 stays at 0, while 2 and 3 last until pktHelloReset. It reads up to byte 7, so the length must
// have been checked before.
uint8_t pktHelloCheck(int32_t c, const uint8_t* packet) {
    uint8_t state = g_sess.helloState[c];
    const char own = s_helloHost ? 'S' : 'R';
    if (packet[3] == own) return 3;
    const bool sameTag = memcmp(packet + 4, s_tag, 4) == 0;
    if (sameTag && state == 0) state = 1;
    if (!sameTag && state == 1) state = 2;
    return state;
}

void pktHelloSend(int32_t c, uint8_t tick, uint8_t second) {
    uint8_t p[HELLO_BYTES];
    pktHelloEncode(p, s_tag, s_helloHost, tick, second, g_sess.helloState[c]);
    netSendCounted(c, p, HELLO_BYTES);
}

// The second byte differs by role: the host tells the client its measured latency, and the client
// returns the host's tick for that measurement.
void pktKeepAlive(int32_t c) {
    if (c < 0 || c >= NET_CHANNELS) return;
    const uint8_t second = netIsHost() ? g_sess.traffic[c].latency : s_pendingEcho;
    pktHelloSend(c, ownStepByte(), second);
}

void pktHelloReceive(int32_t c, const uint8_t* packet, int32_t length) {
    HelloInfo h;
    if (c < 0 || c >= NET_CHANNELS || !pktHelloDecode(packet, length, &h)) return;
    const uint8_t state = pktHelloCheck(c, packet);
    // Stored before the countdown below, because countDown reads it: the hello that brings about
    // state 1 already counts.
    g_sess.helloState[c] = state;
    static LogFlood s_invalid{"NP_INVALID"};
    if (state == 2 && logFloodTake(&s_invalid)) multiLog("NP_INVALID(%d)", c);
    // A client leaves the session on a bad state, whereas the host merely ignores the packet.
    if (state >= 2) {
        if (netIsClient()) multiRaiseEvent(EVENT_LEAVE);
        return;
    }
    if (netIsClient()) {
        s_pendingEcho = h.tick;
        if (h.second != 246) {
            countDown(0);
            g_sess.traffic[0].latency = h.second & 0x80 ? 0 : h.second;
        }
        if (state == 1) {
            const int32_t est = g_sess.traffic[0].latency;
            // The skew must be taken before the tick byte is overwritten, since ownStepByte may
            // return that same byte. Once the session runs, the step byte is no longer set here
            // and only the gradual adjustment acts on it.
            multiClockSkewAdjust(static_cast<int8_t>(ownStepByte() - h.tick - est / 2));
            const uint8_t v = static_cast<uint8_t>(h.tick + est / 2);
            g_sess.tickByte = v;
            if (!g_sess.sessionRunning) netStepByteSet(v);
        }
        return;
    }
    hostMeasure(c, h.second);
}

void pktClearPendingEcho(void) {
    s_pendingEcho = 0;
}

uint8_t pktPendingEcho(void) {
    return s_pendingEcho;
}

// Combines a quick and a slow correction. The filter halves its old value and adds 256 times the
// clamped skew, so a steady skew of 4 settles near 2048. The count moves by one for each call with
// a nonzero skew and adds 64 per step, which answers a small lasting drift.
void multiClockSkewAdjust(int32_t skew) {
    s_skewShown = skew;
    const int32_t clamped = skew < -15 ? -15 : (skew > 15 ? 15 : skew);
    s_skewFilter = s_skewFilter - s_skewFilter / 2 + 256 * clamped;
    // Once the skew has changed sign, a leftover of the old sign would push the clock the wrong
    // way. A filter of 4000 with a skew of -1 becomes 1744 and is cut to zero.
    if (skew < 0) {
        --s_skewCount;
        if (s_skewFilter > 0) s_skewFilter = 0;
    } else if (skew > 0) {
        ++s_skewCount;
        if (s_skewFilter < 0) s_skewFilter = 0;
    }
    // Fewer than four packets since a silence halve the reach of the slow part, from 2048 to 1024.
    const int32_t limit = g_sess.traffic[0].receivedSinceSilence < 4 ? 16 : 32;
    s_skewCount = s_skewCount < -limit ? -limit : (s_skewCount > limit ? limit : s_skewCount);
    clockSetSkewAdjust(s_skewFilter + 64 * s_skewCount);
}

int32_t multiClockSkewShown(void) {
    return s_skewShown;
}

void pktClockReceive(int32_t c, const uint8_t* packet, int32_t length) {
    if (netIsHost()) {
        clientPositionDropped(c);
        return;
    }
    PositionRecord records[16];
    uint8_t step = 0, estimate = 0;
    const int32_t n = pktPositionDecode(packet, length, records, 16, &step, &estimate);
    // The decoder goes first so that a malformed packet cannot change the remembered step.
    if (n < 0 || !newerStep(0, step)) return;
    clientClock(step, estimate);
    pktPositionApply(records, n, step);
}

void pktPositionParse(int32_t c, const uint8_t* packet, int32_t length) {
    if (netIsHost()) {
        clientPositionDropped(c);
        return;
    }
    PositionRecord records[64];
    uint8_t step = 0, estimate = 0;
    const int32_t n = pktPositionDecode(packet, length, records, 64, &step, &estimate);
    // Only a repeat of the last step byte is dropped here, while pktClockReceive also refuses an
    // older one.
    if (n < 0 || (s_haveStep[0] && s_lastStep[0] == step)) return;
    s_haveStep[0] = true;
    s_lastStep[0] = step;
    clientClock(step, estimate);
    pktPositionApply(records, n, step);
}

void pktCarStateReceive(int32_t c, const uint8_t* packet, int32_t length) {
    if (netIsClient()) {
        multiRaiseEvent(EVENT_LEAVE);
        return;
    }
    CarStateInfo s;
    // newerStep stands last because it records the step: a packet refused by an earlier test must
    // not make a later good one look stale.
    if (c < 0 || c >= NET_CHANNELS || !channelIsActive(c) || !g_sess.sessionRunning ||
        !pktCarStateDecode(packet, length, &s) || !newerStep(c, s.step))
        return;
    hostMeasure(c, s.echo);
    const int32_t slot = c + 2;
    // The client's warp-grace bit counts only while a grace this host gave still runs.
    if ((s.flags & 0x10) && g_slots.warpGrace[slot] == 0) s.flags &= ~0x10;
    // An acknowledged slot outside the field means that nothing is acknowledged.
    if (s.ackSlot < NET_CAR_SLOTS) multiPendingUpdateAck(c, s.ackSlot);
    netCarStateStore(slot, s);
    g_slots.reportedSpeed[slot] = s.speed;
    RaceCar* car = raceCarAt(slot);
    if (!car || slot >= NET_CAR_SLOTS) return;
    // A car not in the field yet during a race is placed where its driver says, untouchable.
    if ((s.flags & 0x10) || (sessionCurKind() == 5 && !g_slots.entered[slot]))
        multiSetWarpGrace(car);
    if (s.full)
        netCarSampleInFull(car, s.step, s.distance, s.lateral, s.heading, s.vx, s.vy, s.ax, s.ay,
                           s.yawRate);
    else
        netCarSampleIn(car, s.step, s.distance, s.lateral, s.heading);
    // Tested after the grace may have been granted above, so the packet that starts a grace can
    // also place the car.
    if (multiCarInWarpGrace(car)) {
        car->distance = s.distance;
        car->lateral = s.lateral;
        car->heading = static_cast<BinaryAngle>(s.heading);
        netCarReset(slot);
    }
    if (s.flags & 0x40) RemoveFromCautionLine(car);
}

// One handler serves both forms, as pktCarStateDecode tells them apart by the first byte.
void pktCarStateFullReceive(int32_t c, const uint8_t* packet, int32_t length) {
    pktCarStateReceive(c, packet, length);
}

// ---- latency statistics ----

int32_t pktLatencyBucket(int32_t estimate) {
    // Estimates of 3 ticks or less share bucket 0 and those of 66 or more share bucket 63; 10 goes
    // to bucket 7.
    const int32_t b = estimate - 3;
    return b < 0 ? 0 : (b > 63 ? 63 : b);
}

// May be called again, since a block that exists is kept. If calloc fails the pointer stays null,
// which the other latency functions test for.
void pktLatencyAlloc(void) {
    if (netIsHost() && !s_hostLatency)
        s_hostLatency = static_cast<HostLatency*>(calloc(1, sizeof(HostLatency)));
    if (netIsClient() && !s_clientLatency)
        s_clientLatency = static_cast<ClientLatency*>(calloc(1, sizeof(ClientLatency)));
}

void pktLatencyFree(void) {
    free(s_hostLatency);
    free(s_clientLatency);
    s_hostLatency = nullptr;
    s_clientLatency = nullptr;
}

void pktLatencyResetPeer(int32_t c) {
    if (c < 0 || c >= NET_CHANNELS) return;
    if (s_hostLatency) {
        memset(s_hostLatency->counts[c], 0, sizeof s_hostLatency->counts[c]);
        s_hostLatency->samples[c] = 0;
    }
    // A client has a single peer, the host on channel 0, so the whole block is cleared, ring
    // included.
    if (s_clientLatency && c == 0) memset(s_clientLatency, 0, sizeof *s_clientLatency);
}

void pktLatencySaveTick(int32_t c, int32_t kind, int32_t second, int32_t tickByte,
                        int32_t estimate) {
    if (c < 0 || c >= NET_CHANNELS) return;
    const int32_t b = pktLatencyBucket(estimate);
    if (netIsHost()) {
        if (!s_hostLatency) {
            DebugPrintf("No PSINFO in pktLatencySaveTick!\n");
            return;
        }
        if (g_sess.traffic[c].countdown > 0) return;
        ++s_hostLatency->samples[c];
        // The counter stops at 65534 instead of wrapping to zero, while samples goes on counting.
        if (s_hostLatency->counts[c][b] < 65534) ++s_hostLatency->counts[c][b];
        return;
    }
    if (!s_clientLatency) {
        DebugPrintf("No PCINFO in pktLatencySaveTick!\n");
        return;
    }
    // The ring takes each estimate, even during the countdown; the histogram below waits until it
    // is over. When the ring is full the oldest entry is overwritten.
    ClientLatency& l = *s_clientLatency;
    uint8_t* e = l.ring[l.write];
    e[0] = static_cast<uint8_t>(kind);
    e[1] = static_cast<uint8_t>(second);
    e[2] = static_cast<uint8_t>(tickByte);
    e[3] = static_cast<uint8_t>(estimate);
    if (++l.write >= CLIENT_RING) {
        l.write = 0;
        l.wrapped = true;
    }
    if (g_sess.traffic[0].countdown == 0) {
        ++l.samples;
        if (l.counts[b] < 65534) ++l.counts[b];
    }
}

void pktLatencyHistogramDump(const uint16_t* counts, int32_t total) {
    if (total < 1) total = 1;
    for (int32_t k = 0; k < 64; ++k) {
        if (!counts[k]) continue;
        char line[128];
        // The label turns the bucket back into ticks and then into hundredths of a second at 60
        // ticks a second: bucket 9 is 12 ticks and prints as .20.
        int32_t n = snprintf(line, sizeof line, ".%02d (%5d) : ", (k + 3) * 100 / 60, counts[k]);
        // The bar is the bucket's share of the total on a scale of 69 stars, so 50 of 200 draws
        // 17. Raising total to at least 1 avoids a division by zero.
        int32_t bar = counts[k] * 69 / total;
        bar = bar > 69 ? 69 : bar;
        for (int32_t i = 0; i < bar && n < static_cast<int32_t>(sizeof line) - 1; ++i)
            line[n++] = '*';
        line[n] = 0;
        multiLogPuts(line);
    }
}

void pktLatencySave(int32_t c) {
    if (c < 0 || c >= NET_CHANNELS) return;
    DebugPrintf("Got to pktLatencySave\n");
    const ChannelTraffic& t = g_sess.traffic[c];
    const int32_t quality = t.received * 100 / (t.sent > 0 ? t.sent : 1);
    int32_t ticks = static_cast<int32_t>(netTickNow()) - g_link.peers[c].loginTick;
    // A short stay is treated as 9000 ticks, which avoids a zero divisor and keeps a brief visit
    // from being blown up into a large rate.
    ticks = ticks < 9000 ? 9000 : ticks;
    // Scales the count to 54000 ticks, so 1800 packets in 18000 ticks give 5400. The product needs
    // 64 bits: a count above 39768 would overflow 32.
    const int32_t e1 = static_cast<int32_t>(static_cast<int64_t>(t.sent) * 54000 / ticks);
    const int32_t e2 = static_cast<int32_t>(static_cast<int64_t>(t.received) * 54000 / ticks);
    const int32_t e3 = static_cast<int32_t>(static_cast<int64_t>(t.silence) * 54000 / ticks);
    if (netIsHost() && s_hostLatency) {
        multiLog("Latency Info for %s[%d] %d.%d.%d %d ", netDriverName(c + 2), c, e1, e2, e3,
                 quality);
        multiLogPuts("");
        multiLogPuts("");
        pktLatencyHistogramDump(s_hostLatency->counts[c], s_hostLatency->samples[c]);
    } else if (netIsClient() && s_clientLatency) {
        DebugPrintf("Dumping latencies\n");
        multiLog("Latency Info %d.%d.%d %d ", e1, e2, e3, quality);
        multiLogPuts("");
        multiLogPuts("");
        pktLatencyHistogramDump(s_clientLatency->counts, s_clientLatency->samples);
        DebugPrintf("Dumped them\n");
    }
    DebugPrintf("Exit pktLatencySave\n");
}
