// One machine of a network race test, headless, on the real session code: the link layer,
// discovery, login, the pumps, the frame and its handshake. The race itself is scripted:
// every client crosses the line every few ticks and reports each crossing to the host as a
// reliable message; the host keeps the running order from what arrives and sends it to
// every client after each change. At the end each machine prints the order it holds.
//
//   net_peer host <port> <clients> <laps>
//   net_peer client <port> <host address or "lan"> <name> <ticks per lap> <laps>
//   net_peer hostile <port> <host address> <seed>
//
// The hostile peer logs in with a wrong password first, then with the right one, tries LOGINs
// that would take a racer's place, and sends the host forged, cut, oversized, out-of-window
// and wrong-role packets of every kind, reliable messages of every type with random
// contents, and random mutations of its own real traffic, until the host ejects it or its time is
// up. The network password comes from $NET_PEER_PASSWORD; $NET_PEER_HOME is the home folder (the
// test's sample home by default).
//
// Exit status 0 when the race ran to its end, 1 on any failure (with the reason on stderr), 3
// for a client whose session sent it away ("LEFT" and its last notice on stdout). The host
// ends with "FORGED n": the datagrams it dropped for want of their link's secret.
#include "net/host_local.h"

#include "app/app.h"
#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

#include <algorithm>
#include <random>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

enum { STANDINGS = 40, CROSSING = 41 };
constexpr int32_t kTickLimit = 25000; // a run that never ends fails instead of hanging

struct Entry {
    int32_t slot, laps, lastTick;
};

int fail(const char* why) {
    fprintf(stderr, "net_peer: %s\n", why);
    return 1;
}

// Every racer's car runs a lap of its own pace, a function of the session's synchronised
// tick: each machine drives its own car so and expects every other car where its driver put
// it, within the tolerance of the extrapolation ($NET_PEER_TOLERANCE_MS).
int32_t s_tickMs = 3;
int32_t s_toleranceMs = 100;
int32_t s_lapLength = 1;

int32_t lapMs(int32_t slot) {
    return 6000 + 500 * slot;
}

// The tick as the host counts it: the net tick with its low byte the synchronised one.
int64_t syncedTick(void) {
    return static_cast<int64_t>(g_sess.netTick) +
           static_cast<int8_t>(g_sess.tickByte - static_cast<uint8_t>(g_sess.netTick));
}

int32_t scriptDistance(int32_t slot, int64_t tick) {
    const int64_t ms = (tick * s_tickMs) % lapMs(slot);
    return static_cast<int32_t>((ms < 0 ? ms + lapMs(slot) : ms) * s_lapLength / lapMs(slot));
}

struct CarCheck {
    bool seen = false; // looked at from the first time it showed up
    int32_t checks = 0, ok = 0, worstMs = 0;
};
CarCheck s_checks[NET_CAR_SLOTS];
int32_t s_stepCount = 0;
bool s_looking = true; // until the race is over and the racers begin to leave

// One driving step of this machine: its own car moved by the script, the others by the
// network, and the race synchronisation sent.
void raceStep(const std::vector<int32_t>& racers) {
    RaceCar* own = g_playerCar;
    if (!own || !g_sess.sessionRunning) return;
    const int64_t now = syncedTick();
    const int32_t slot = raceCarSlot(own);
    own->distance = scriptDistance(slot, now);
    own->lateral = 20000 * (slot % 3 - 1);
    own->heading = 0;
    own->speed = 20000;
    multiRemoteCarsTick();
    multiRaceSyncSend();
    // Once the field has settled, every other racer's car is looked at.
    if (++s_stepCount < 60 || s_stepCount % 2 || !s_looking) return;
    for (int32_t other : racers) {
        if (other == slot) continue;
        const RaceCar* car = raceCarAt(other);
        CarCheck& k = s_checks[other];
        const bool shown = car && car->lateral != LATERAL_OFF_WORLD;
        k.seen = k.seen || shown;
        if (!k.seen) continue;
        ++k.checks;
        if (!shown) continue;
        const int32_t miss = std::abs(trackDeltaSigned(scriptDistance(other, now), car->distance));
        const int32_t missMs =
            static_cast<int32_t>(static_cast<int64_t>(miss) * lapMs(other) / s_lapLength);
        k.worstMs = std::max(k.worstMs, missMs);
        if (missMs <= s_toleranceMs && std::abs(car->lateral - 20000 * (other % 3 - 1)) < 64)
            ++k.ok;
    }
}

std::string carsText(const std::vector<int32_t>& racers) {
    std::string text = "CARS";
    const int32_t own = g_playerCar ? raceCarSlot(g_playerCar) : -1;
    for (int32_t other : racers) {
        if (other == own) continue;
        const CarCheck& k = s_checks[other];
        char item[64];
        snprintf(item, sizeof item, " %d:%d/%d:%d", other, k.ok, k.checks, k.worstMs);
        text += item;
    }
    return text;
}

// One tick of the machine: receive, frame, send (the tick thread's order), on a beat of
// its own so that every machine ticks at the same rate.
bool tick(const std::vector<int32_t>* racers = nullptr) {
    static timespec s_next{};
    multiReceivePump();
    // The script is this machine's driving frame: the frame must not step the race again.
    const bool on = multiFrame(6);
    if (racers && (g_sess.tickByte & 1)) raceStep(*racers);
    multiSendPump();
    // The log reaches its file now and then, as the game's main thread writes it.
    static int32_t s_ticks = 0;
    if (++s_ticks % 200 == 0) multiLogFlush();
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (s_next.tv_sec == 0) s_next = now;
    s_next.tv_nsec += s_tickMs * 1000000L;
    if (s_next.tv_nsec >= 1000000000L) {
        s_next.tv_nsec -= 1000000000L;
        ++s_next.tv_sec;
    }
    // A machine that fell far behind takes up the beat afresh.
    if (now.tv_sec > s_next.tv_sec + 1) s_next = now;
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &s_next, nullptr);
    return on;
}

// The race world of this machine, its own car in its slot.
void raceWorld(int32_t ownSlot) {
    playerCarSlotSet(ownSlot);
    raceWorldBegin(8);
    for (int32_t s = 0; s < 8; ++s) raceCarAt(s)->lateral = LATERAL_OFF_WORLD;
    g_sess.sessionRunning = true;
}

std::string orderText(const std::vector<Entry>& order) {
    char text[256];
    int n = snprintf(text, sizeof text, "ORDER");
    for (const Entry& e : order) n += snprintf(text + n, sizeof text - n, " %d", e.slot);
    n += snprintf(text + n, sizeof text - n, " LAPS");
    for (const Entry& e : order) n += snprintf(text + n, sizeof text - n, " %d", e.laps);
    return text;
}

void sortOrder(std::vector<Entry>& order) {
    std::stable_sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) {
        return a.laps != b.laps ? a.laps > b.laps : a.lastTick < b.lastTick;
    });
}

bool startKernel(void) {
    const char* home =
        getenv("NET_PEER_HOME") ? getenv("NET_PEER_HOME") : getenv("SORVIK_TEST_HOME");
    if (!home) return false;
    setenv("SORVIK_HOME", home, 1);
    if (!errBegin() || !fileBegin() || !libfileBegin(nullptr)) return false;
    g_gameOptions = g_gameOptionsDefaults;
    g_raceOptions = g_raceOptionsDefaults;
    g_gameOptions.connectIp = 1;
    g_gameOptions.connectIpx = 0;
    g_gameOptions.connectInternet = 0;
    g_gameOptions.maxPlayers = 8;
    g_raceOptions.numCars = 8;
    // The host's password, and the one a client types to join it.
    if (const char* pw = getenv("NET_PEER_PASSWORD")) {
        snprintf(g_gameOptions.hostPassword, sizeof g_gameOptions.hostPassword, "%s", pw);
        netJoinPasswordSet(pw);
    }
    // A host shows its track in the PONG, by the lobby's room list.
    if (!trackListBuild()) return false;
    const int index = trackFindByName("CRESTON");
    if (index < 0) return false;
    trackSetCurrent(index);
    if (!trackTextRead("CRESTON") || !trackChDir() || !trackLoadTrk("CRESTON.trk")) return false;
    s_lapLength = trackLength();
    if (const char* ms = getenv("NET_PEER_TICK_MS")) s_tickMs = atoi(ms) > 0 ? atoi(ms) : 3;
    // The multiplayer log in the home's EXPORTS folder, for a failure to be read.
    if (getenv("NET_PEER_LOG")) g_prefs.multiLog = 1;
    if (const char* ms = getenv("NET_PEER_TOLERANCE_MS")) s_toleranceMs = atoi(ms);
    return s_lapLength > 0;
}

int runHost(int32_t clients, int32_t laps) {
    if (!multiSessionOpen(true)) return fail("the host's network did not start");
    raceWorld(1);
    netDataCrcInit();
    std::vector<Entry> order;
    std::vector<int32_t> racers;
    uint8_t m[ARQ_MESSAGE_MAX];
    bool finished = false;
    for (int32_t t = 0; t < kTickLimit; ++t) {
        racers.assign(1, 1);
        for (const Entry& e : order) racers.push_back(e.slot);
        if (!tick(&racers)) return fail("the host's frame asked to leave");
        bool changed = false;
        // Every other client gets the newer position updates, the rest the older form.
        for (int32_t c = channelNextActive(0); c >= 0; c = channelNextActive(c + 1))
            if ((c & 1) && !g_link.peers[c].connType) chanSetConnType(c, 12);
        for (int32_t c = channelNextActive(0); c >= 0; c = channelNextActive(c + 1)) {
            if (arqPeekType(c) != CROSSING) continue;
            const int32_t n = arqReceive(c, CROSSING, m, sizeof m);
            const int32_t lap = n == 8 ? static_cast<int32_t>(rd32(m)) : -1;
            auto it = std::find_if(order.begin(), order.end(),
                                   [&](const Entry& e) { return e.slot == c + 2; });
            const int32_t had = it == order.end() ? 0 : it->laps;
            if (lap != had + 1 || lap > laps) {
                // Not a lap this car can have run: its driver is out of the race.
                fprintf(stderr, "net_peer: channel %d sent lap %d after %d: ejected\n", c, lap,
                        had);
                multiEject(c, "You have been removed from this race");
                if (it != order.end()) order.erase(it);
                continue;
            }
            if (it == order.end()) it = order.insert(order.end(), Entry{c + 2, 0, 0});
            it->laps = lap;
            it->lastTick = t;
            changed = true;
        }
        const bool allIn =
            static_cast<int32_t>(order.size()) == clients &&
            std::all_of(order.begin(), order.end(), [&](const Entry& e) { return e.laps == laps; });
        if (changed || (allIn && !finished)) {
            sortOrder(order);
            finished = allIn;
            s_looking = !finished;
            m[0] = finished ? 1 : 0;
            m[1] = static_cast<uint8_t>(order.size());
            for (size_t i = 0; i < order.size(); ++i) {
                m[2 + 2 * i] = static_cast<uint8_t>(order[i].slot);
                m[3 + 2 * i] = static_cast<uint8_t>(order[i].laps);
            }
            // A peer whose queue is full (one that does not acknowledge) misses this one.
            for (int32_t c = channelNextActive(0); c >= 0; c = channelNextActive(c + 1))
                arqSend(c, m, STANDINGS, 2 + 2 * static_cast<int32_t>(order.size()), ARQ_COPY);
        }
        if (finished) {
            bool delivered = true;
            for (const Entry& e : order)
                delivered = delivered && arqSendQueueCount(e.slot - 2) == 0;
            if (delivered) {
                printf("%s\n%s\nFORGED %d\n", orderText(order).c_str(), carsText(racers).c_str(),
                       linkForgedCount());
                multiEnd();
                return 0;
            }
        }
    }
    return fail("the race did not end");
}

// The last line the session showed this machine's player.
std::string s_lastNotice;
void noticeShown(const char* text, int32_t) {
    s_lastNotice = text;
}

int runClient(const char* hostText, int32_t ticksPerLap, int32_t laps) {
    chatSetPutHook(noticeShown);
    if (!multiSessionOpen(false)) return fail("the client's network did not start");
    NetAddr host{};
    if (strcmp(hostText, "lan") == 0) {
        // Find the host by a broadcast PING, as the race browser does.
        for (int32_t t = 0; t < 2000 && g_link.pongsHeard == 0; ++t) {
            if (t % 100 == 0) netLanPingBroadcast();
            netPollLogin();
            usleep(3000);
        }
        if (g_link.pongsHeard == 0) return fail("no host answered the LAN ping");
        host = g_link.lastPongFrom;
    } else if (!netParseDotAddress(&host, hostText)) {
        return fail("bad host address");
    }
    netLoginSend(&host, false);
    int32_t t = 0;
    for (; t < 3000 && !netPollLogin(); ++t) {
        if (t % 300 == 299) netLoginSend(&host, false);
        usleep(3000);
    }
    if (!g_link.loggedIn) return fail("the host did not accept the login");
    multiSessionStartClient();
    multiClientHandshakeStart();
    int32_t lap = 0, since = 0;
    std::vector<Entry> order;
    std::vector<int32_t> racers;
    bool finished = false, inRace = false;
    int32_t linger = 0;
    uint8_t m[ARQ_MESSAGE_MAX];
    for (t = 0; t < kTickLimit; ++t) {
        if (!tick(inRace ? &racers : nullptr)) {
            printf("LEFT %s\n", s_lastNotice.c_str());
            fflush(stdout);
            fprintf(stderr, "net_peer: the client's frame asked to leave: %s\n",
                    s_lastNotice.c_str());
            return 3;
        }
        if (!channelIsActive(0)) continue;
        if (!inRace) {
            // In the field: the car in its slot, the host told, the data check sent.
            inRace = true;
            raceWorld(g_sessionSeats.ownSlot);
            multiSendEventToHost(33, 0);
            multiSendDataCheck();
        }
        if (lap < laps && ++since >= ticksPerLap) {
            since = 0;
            ++lap;
            uint8_t crossing[8];
            wr32(crossing, static_cast<uint32_t>(lap));
            wr32(crossing + 4, static_cast<uint32_t>(t));
            if (!arqSend(0, crossing, CROSSING, 8, ARQ_COPY)) return fail("a crossing not queued");
        }
        // The race settings the host sends a newcomer are the set-up screen's to take; this
        // client races what it was started with.
        if (arqPeekType(0) == 3) arqReceive(0, 3, m, sizeof m);
        if (arqPeekType(0) == STANDINGS) {
            const int32_t n = arqReceive(0, STANDINGS, m, sizeof m);
            if (n < 2 || n != 2 + 2 * m[1]) return fail("standings of the wrong length");
            order.clear();
            racers.assign(1, 1);
            for (int32_t i = 0; i < m[1]; ++i) {
                order.push_back(Entry{m[2 + 2 * i], m[3 + 2 * i], 0});
                racers.push_back(m[2 + 2 * i]);
            }
            finished = m[0] == 1;
            s_looking = !finished;
        }
        // Stay a little after the end so that the last acknowledgements get through.
        if (finished && ++linger > 300) {
            printf("%s\n%s\n", orderText(order).c_str(), carsText(racers).c_str());
            multiEnd();
            return 0;
        }
    }
    return fail("the race did not end");
}

// ---- the hostile peer ----

std::mt19937 s_rng;
std::vector<std::vector<uint8_t>> s_captured;

bool captureAndSend(int32_t channel, const uint8_t* data, int32_t length) {
    if (s_captured.size() < 256) s_captured.emplace_back(data, data + length);
    uint8_t framed[NET_RECV_BYTES];
    const int32_t n = netFrame(channel, data, length, framed, sizeof framed);
    return n > 0 && socketSend(SOCKET_IP, &g_link.peers[channel].address, framed, n);
}

// Most of the forged traffic carries this peer's own link secret, so that the host reads it
// as the game's; the rest has none and must be dropped before that.
int32_t s_unframed = 0;
void sendRaw(const std::vector<uint8_t>& d) {
    if (d.empty()) return;
    uint8_t framed[NET_RECV_BYTES + LINK_KEY_BYTES];
    int32_t n = s_rng() % 4
                    ? netFrame(0, d.data(), static_cast<int32_t>(d.size()), framed, sizeof framed)
                    : 0;
    if (n == 0) {
        memcpy(framed, d.data(), d.size() < sizeof framed ? d.size() : sizeof framed);
        n = static_cast<int32_t>(d.size() < sizeof framed ? d.size() : sizeof framed);
        ++s_unframed;
    }
    socketSend(SOCKET_IP, &g_link.peers[0].address, framed, n);
}

std::vector<uint8_t> forged(void) {
    auto byte = [] { return static_cast<uint8_t>(s_rng()); };
    std::vector<uint8_t> d;
    switch (s_rng() % 8) {
    case 0: // any game kind, any length up to a socket read
        d.resize(1 + s_rng() % NET_RECV_BYTES);
        for (uint8_t& b : d) b = byte();
        d[0] = static_cast<uint8_t>(s_rng() % 10);
        break;
    case 1: { // a reliable piece out of the window, or announcing too much
        d.resize(3 + s_rng() % 60);
        for (uint8_t& b : d) b = byte();
        d[0] = static_cast<uint8_t>(4 + s_rng() % 2);
        if (d.size() >= 9) wr16(d.data() + 3, 1500 + s_rng() % 64000);
        break;
    }
    case 2: // an acknowledgement of anything, alone or in front of junk
        d = {PKT_ACK, byte(), byte(), byte()};
        if (s_rng() % 2) d.push_back(byte());
        break;
    case 3: { // packets only a host sends
        d.resize(s_rng() % 2 ? size_t{OLD_POSITION_BYTES} : 3 + 12 * (s_rng() % 20));
        for (uint8_t& b : d) b = byte();
        d[0] = s_rng() % 2 ? PKT_POSITION : PKT_CLOCK;
        break;
    }
    case 4: { // link packets a host must not take from a client
        const uint32_t kinds[] = {LINK_PING,        LINK_PONG,      LINK_LOGIN,
                                  LINK_LOGIN_REPLY, LINK_HOST_INFO, LINK_LOGIN_DENIED};
        const int32_t lengths[] = {PING_BYTES,  29 + static_cast<int32_t>(s_rng() % 60),
                                   LOGIN_BYTES, LOGIN_REPLY_BYTES,
                                   60,          LOGIN_DENIED_BYTES};
        const int32_t k = s_rng() % 6;
        d.assign(lengths[k], 0);
        for (uint8_t& b : d) b = byte() & 0x7F;
        wr32(d.data(), kinds[k]);
        break;
    }
    case 5: { // a car state claiming a warp grace, with any slot acknowledged
        d.assign(s_rng() % 2 ? size_t{CAR_STATE_BYTES} : size_t{CAR_STATE_FULL_BYTES}, 0);
        for (uint8_t& b : d) b = byte();
        d[0] = d.size() == CAR_STATE_BYTES ? PKT_CAR_STATE : PKT_CAR_STATE_FULL;
        d[3] |= 0x10;
        break;
    }
    default: // a mutation of real traffic
        if (s_captured.empty()) return d;
        d = s_captured[s_rng() % s_captured.size()];
        for (int32_t f = 1 + s_rng() % 4; f > 0 && !d.empty(); --f) d[s_rng() % d.size()] = byte();
        if (s_rng() % 4 == 0) d.resize(s_rng() % (d.size() + 1));
        break;
    }
    return d;
}

// A reliable message of any type; a false lap of the race only at the end, since the host
// ejects whoever sends one.
void forgedMessage(bool late) {
    uint8_t m[400];
    for (uint8_t& b : m) b = static_cast<uint8_t>(s_rng());
    int32_t type = static_cast<int32_t>(s_rng() % (late ? 42 : 40));
    if (type == 0) type = 9;
    const int32_t length = static_cast<int32_t>(s_rng() % sizeof m);
    if (type == 9) { // the car events of the host: authorise, flags, disqualify
        const uint16_t codes[] = {45, 35, 36, 34, 1, 2, 6, 32, 39};
        wr16(m, codes[s_rng() % 9]);
        wr32(m + 2, s_rng() % 2 ? 0xFFFFFFFFu : 21u);
        arqSend(0, m, 9, 6, ARQ_COPY);
        return;
    }
    arqSend(0, m, type, length < 256 ? length : 256, ARQ_COPY);
}

int runHostile(const char* hostText, uint32_t seed) {
    s_rng.seed(seed);
    if (!multiSessionOpen(false)) return fail("the hostile peer's network did not start");
    NetAddr host{};
    if (!netParseDotAddress(&host, hostText)) return fail("bad host address");
    // The wrong password first: it must be denied.
    char password[13];
    snprintf(password, sizeof password, "%s", netJoinPassword());
    netJoinPasswordSet("guess");
    netLoginSend(&host, false);
    for (int32_t t = 0; t < 1000 && !g_link.joinDenied && !netPollLogin(); ++t) usleep(3000);
    if (!g_link.joinDenied) return fail("a wrong password was not denied");
    netJoinPasswordSet(password);
    netLoginSend(&host, false);
    for (int32_t t = 0; t < 1000 && !netPollLogin(); ++t) usleep(3000);
    if (!g_link.loggedIn) return fail("the host did not accept the hostile login");
    netSetTransmitHook(captureAndSend);
    multiSessionStartClient();
    multiClientHandshakeStart();
    int32_t sent = 0;
    for (int32_t t = 0; t < 1500 && peerConnected(0); ++t) {
        if (!tick()) break; // the host ejected it
        // Once the racers are in: LOGINs that try to take a racer's place from this port, by
        // her name with a guess and with the race's password, and with no name at all. The
        // host refuses each; the racer races on.
        if (t == 400) {
            const char* names[] = {"ann", "ann", ""};
            const char* passwords[] = {"guess", password, password};
            for (int32_t k = 0; k < 3; ++k, ++sent) {
                LoginPacket packet;
                linkLoginBuild(&packet, names[k], passwords[k], static_cast<uint32_t>(t));
                socketSend(SOCKET_IP, &g_link.peers[0].address, &packet, sizeof packet);
            }
        }
        for (int32_t k = s_rng() % 4; k > 0; --k, ++sent) sendRaw(forged());
        if (t % 5 == 0 && arqSendQueueCount(0) < 8) forgedMessage(t > 1200);
        // Whatever the host sends is taken and thrown away.
        uint8_t in[ARQ_MESSAGE_MAX];
        if (arqPeekType(0)) arqReceive(0, 0, in, sizeof in);
    }
    printf("HOSTILE sent %d forged datagrams, %d without the link's secret\n", sent, s_unframed);
    multiEnd();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return fail("usage: net_peer host|client <port> ...");
    // The race's side of the session, as the program wires it (not the shell's: the script
    // drives this machine's car, the frame must not step the race).
    netWireRace();
    if (!startKernel()) return fail("the kernel library or the track did not start");
    netSetSubstitutePort(atoi(argv[2]));
    const std::string role = argv[1];
    if (role == "host" && argc == 5) return runHost(atoi(argv[3]), atoi(argv[4]));
    if (role == "client" && argc == 7) {
        snprintf(g_gameOptions.userId, sizeof g_gameOptions.userId, "%s", argv[4]);
        return runClient(argv[3], atoi(argv[5]), atoi(argv[6]));
    }
    if (role == "hostile" && argc == 5) {
        // A name of its own: the host refuses a second driver by a name already racing.
        snprintf(g_gameOptions.userId, sizeof g_gameOptions.userId, "%s", "mallory");
        return runHostile(argv[3], static_cast<uint32_t>(atoi(argv[4])));
    }
    return fail("bad arguments");
}
